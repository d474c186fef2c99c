// INI text (settings files, cutter lists): decoding by byte-order mark, UTF-16 by its zero bytes or
// UTF-8 line by line, sections, lines and the kept comments.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    TMemIniFile ini;
    bool readable = true;
    const QString text = TMemIniFile::DecodeText(fuzz::Bytes(data, size), &readable);
    fuzz::Check(!readable || !text.contains(QChar(0)), "text read as readable holds a NUL");
    ini.SetText(text);
    const QStringList sections = ini.ReadSections();
    for (const QString& sec : sections) {
        fuzz::Check(ini.SectionExists(sec), "listed section not found");
        for (const QString& key : ini.ReadSection(sec)) {
            (void)ini.ReadString(sec, key);
            (void)ini.ReadInteger(sec, key, 7);
            (void)ini.ReadFloat(sec, key, 0.5);
            (void)ini.ReadBool(sec, key, true);
        }
    }
    // Written lines read back to the same sections.
    TMemIniFile again;
    again.SetStrings(ini.GetStrings());
    fuzz::Check(again.ReadSections().size() <= sections.size(), "written INI grew sections");
    fuzz::Check(again.GetStrings() == ini.GetStrings(), "written INI does not read back the same");
    if (!sections.isEmpty()) {
        ini.EraseSection(sections.front());
        ini.WriteString(sections.back(), QStringLiteral("k"), QStringLiteral("v"));
        fuzz::Check(ini.ReadString(sections.back(), QStringLiteral("k")) == QStringLiteral("v"), "written value lost");
    }
    return 0;
}

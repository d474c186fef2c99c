// Fuzz target: the cutter list file ("count=", "activeIndex=", "cutter_<i>=" JSON lines) and a single
// cutter's JSON object. A refused file must leave the list as it was; an accepted one must save and
// load back to the same text.
#include "cutting/KestoCuttersClass.h"
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);

    TCutterList list;
    list.AddNewCutter(true, QStringLiteral("kept"));
    list.SetActiveCutterIndex(0);
    if (!list.LoadFromStringList(lines)) {
        if (list.Count() != 1 || list.GetCutter(0)->UserAlias() != QLatin1String("kept") ||
            list.ActiveCutterIndex() != 0)
            std::abort(); // a refused file changed the list
    } else {
        const QStringList saved = list.SaveToStringList();
        TCutterList again;
        if (!again.LoadFromStringList(saved) || again.SaveToStringList() != saved)
            std::abort(); // what was saved does not load back the same
    }
    (void)list.GetCurrentCutterDesc();
    (void)list.GetWifiHost();
    if (auto c = TKestoCutter::LoadFromString(text))
        (void)TKestoCutter::LoadFromString(c->EncodeAsString());
    return 0;
}

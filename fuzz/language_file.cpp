// A language file (".lng": INI sections, message pairs, menu captions) loaded by the translator.
#include "FuzzSupport.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // Built once per process and reused for each input; the process id keeps fuzzers running side
    // by side from overwriting each other's file.
    static const QString path = QDir::tempPath() + QStringLiteral("/corvane-fuzz-%1.lng").arg(qint64(getpid()));
    {
        // The inner block ends the life of f, which flushes and closes the file before
        // LoadTranslations opens the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TTransMan man;
    if (man.LoadTranslations(path)) {
        (void)man.TranslateMenu(QStringLiteral("MID_FILE"));
        (void)man.TranslateLongDate(QDate(2026, 2, 3));
        (void)TransStr(QStringLiteral("Open"));
        (void)TransStrSubst(QStringLiteral("[count] files in [name]"), {QStringLiteral("3"), QStringLiteral("x")});
        if (const TMemIniFile* ini = man.Translations())
            for (const QString& sec : ini->ReadSections())
                (void)ini->ReadSectionValues(sec);
    }
    // Reached after a failed load as well, and while man still exists, so no word list set during
    // this input carries over to the next one in the same process.
    SetTransWordList(nullptr);
    return 0;
}

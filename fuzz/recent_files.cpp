// "RecentFiles.txt" and "KVRPreferences.ini" read from untrusted bytes.
#include "controls/menu/RecentFileUtils.h"
#include "document/ShapeDocEditor.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One directory serves all runs; opening with WriteOnly truncates the file, so a shorter input
    // leaves no tail of an earlier one.
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TMruList list(dir.path());
    {
        // The inner block closes the file and so flushes the bytes before ReloadList reads them.
        QFile f(list.MruFilename());
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(bytes);
    }
    list.ReloadList(false);
    list.SortList();
    QStringList sl;
    for (int32_t i = 0; i < list.Count(); ++i)
        list.GetItem(i)->SaveToSL(sl);

    TPreferenceData prefs;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    prefs.LoadFromSL(&lines);
    prefs.SaveToSL();
    return 0;
}

// Fuzz target: the atlas text parser and the atlas's "DataContent" stream reader. Both must reject
// anything malformed with an exception and never crash.
#include "controls/kit/BitmapAtlas.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        ParseAtlasFileText(bytes);
    } catch (const Exception&) {
    }
    try {
        TAtlas atlas;
        TMemoryStream s(bytes);
        atlas.LoadFromStream(s);
        atlas.GetScalesString();
        for (const auto& [name, rect] : atlas.AreasToArray())
            atlas.GetRect(name, 2.0f);
    } catch (const Exception&) {
    }
    return 0;
}

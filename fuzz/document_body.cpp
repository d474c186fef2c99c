// Fuzz target: a design-document body ("CDOC" entry) read by the document reader, then used as the
// editor uses it (DocFuzz.h): what loaded must write and read back.
#include "DocFuzz.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream ms(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    int32_t code = 0;
    TShapeDoc::CanLoadDocFromStream(&ms, code);
    TRefPtr<TShapeDoc> doc = TShapeDoc::LoadDocFromStream(&ms);
    if (doc)
        fuzz::UseDocument(*doc);
    return 0;
}

// Fuzz target: a ".kvr" design file as the editing frame reads it: the ZIP container, its "CDOC" entry
// (size capped, read into memory only) and the document body inside. Reading must never crash or
// allocate past the cap; a body that loads is used as the editor uses it and must write and read back
// (DocFuzz.h). The design library's first-entry reader runs over the same bytes.
#include "DocFuzz.h"
#include "document/files/KvrArchive.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray archive(reinterpret_cast<const char*>(data), qsizetype(size));
    // A smaller cap than the program's keeps each run short; the checks are the same.
    constexpr int64_t cap = int64_t(16) * 1024 * 1024;
    QString firstName;
    if (ReadFirstZipEntry(archive, firstName, cap).size() > cap)
        std::abort();
    QByteArray body;
    const TKvrReadStatus st = ReadKvrBody(archive, body, cap);
    if (st != TKvrReadStatus::Ok) {
        if (!body.isEmpty())
            std::abort(); // a refused archive handed out bytes
        return 0;
    }
    if (body.size() > cap)
        std::abort();
    (void)ReadKvrEntry(archive, "PREVIEW", cap);
    TMemoryStream ms(body);
    int32_t code = 0;
    if (!TShapeDoc::CanLoadDocFromStream(&ms, code))
        return 0;
    TRefPtr<TShapeDoc> doc = TShapeDoc::LoadDocFromStream(&ms);
    if (doc)
        fuzz::UseDocument(*doc);
    return 0;
}

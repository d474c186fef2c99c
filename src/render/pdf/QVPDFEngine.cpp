/*
 * Frames numbered PDF objects and writes them to the destination stream as they come, noting the
 * offset of each one when it starts. Those offsets later become the cross-reference table, so
 * SaveXREFAndTrailer has to follow the last object and precede EndSaving, which clears them. While
 * no destination is set, writes are silently dropped, but object numbers are still handed out.
 */
#include "render/pdf/QVPDFEngine.h"
#include "platform/Stream.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <zlib.h>

QByteArray FormatPdfNumber(double value)
{
    if (!std::isfinite(value))
        value = 0; // a PDF number is always finite
    // to_chars ignores the C locale, which QCoreApplication sets from the environment (a comma
    // would be the separator under many of them); the result is the exactly rounded "%.6f".
    char buf[512];
    // The longest double needs a sign, 309 digits, a point and 6 decimals, which fits the buffer.
    // The point is there even for whole numbers, so 100 becomes "100.000000" and is cut back to
    // "100" without losing its own zeros.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    QByteArray s(buf, r.ec == std::errc() ? qsizetype(r.ptr - buf) : 0);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s;
}

QByteArray PdfObjRef(int32_t id) { return QByteArray::number(id) + " 0 R"; }

void TPdfEngineQV::BeginSaving(TStream* ADestStream)
{
    FDestStream = ADestStream;
    FSaving = ADestStream != nullptr;
}

void TPdfEngineQV::EndSaving()
{
    FDestStream = nullptr;
    FSaving = false;
    FNextObjID = 0;
    FObjPosList.clear();
}

int32_t TPdfEngineQV::GetUnusedObjID() { return ++FNextObjID; }

void TPdfEngineQV::SaveToStream(const QByteArray& st, bool CR)
{
    if (!FSaving)
        return;
    if (!st.isEmpty())
        FDestStream->WriteBuffer(st.constData(), st.size());
    if (CR)
        FDestStream->WriteBuffer("\r\n", 2);
}

void TPdfEngineQV::SaveHeader() { SaveToStream("%PDF-1.5\r\n"); }

void TPdfEngineQV::StartObj(int32_t ID, bool IsDictionary)
{
    if (!FSaving)
        return;
    // The offset is taken before the first byte of "N 0 obj", where a cross-reference entry has to
    // point. It is the stream's own position, so it suits a file whose header starts at position
    // 0.
    FObjPosList.push_back({ID, FDestStream->Position()});
    if (IsDictionary)
        SaveToStream(QByteArray::number(ID) + " 0 obj\r\n<<", false);
    else
        SaveToStream(QByteArray::number(ID) + " 0 obj");
}

void TPdfEngineQV::CloseObj(bool IsDictionary) { SaveToStream(IsDictionary ? ">>\nendobj\n" : "\nendobj\n"); }

// Also closes the dictionary, so StartObj needs IsDictionary true and Length must already be
// written.
void TPdfEngineQV::StartObjStream() { SaveToStream(">>\nstream"); }

void TPdfEngineQV::CloseStreamAndObj() { SaveToStream("\nendstream\nendobj\n"); }

void TPdfEngineQV::DumpStreamToStream(const TMemoryStream* AData)
{
    if (FSaving && AData)
        SaveToStream(AData->Data(), false);
}

QByteArray TPdfEngineQV::FlateCompress(const QByteArray& data)
{
    // Worst-case size for the buffer; compress2 replaces len with the real size, to which the
    // result is cut.
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    const int rc =
        compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return QByteArray();
    out.resize(qsizetype(len));
    return out;
}

std::unique_ptr<TMemoryStream> TPdfEngineQV::FlateCompress(const TMemoryStream& MsIn)
{
    return std::make_unique<TMemoryStream>(FlateCompress(MsIn.Data()));
}

QByteArray TPdfEngineQV::StartNewShadingObj()
{
    const int32_t n = GetUnusedObjID();
    const QByteArray name = "Sh" + QByteArray::number(n);
    if (!FShadingLinks.isEmpty())
        FShadingLinks += ' ';
    FShadingLinks += "/" + name + " " + PdfObjRef(n);
    // The object is left open: the caller adds the entries and calls CloseObj.
    StartObj(n, true);
    return name;
}

void TPdfEngineQV::SaveXREFAndTrailer(int32_t CatalogID, int32_t InfoID)
{
    if (!FSaving)
        return;
    const int64_t p = FDestStream->Position();
    std::vector<TObjIDPos> sorted = FObjPosList;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TObjIDPos& a, const TObjIDPos& b) { return a.ObjID < b.ObjID; });
    // One more than the objects, for the free entry 0: six objects give "0 7" and Size 7.
    const QByteArray size = QByteArray::number(qsizetype(sorted.size()) + 1);
    SaveToStream("xref");
    SaveToStream("0 " + size);
    SaveToStream("0000000000 65535 f");
    // An entry's row is its object number, so the numbers started must run from 1 without gaps or
    // repeats. An object at offset 12 gives "0000000012 00000 n", which is 20 bytes with CR LF,
    // the fixed entry length.
    for (const TObjIDPos& o : sorted)
        SaveToStream(QByteArray::number(o.StreamPos).rightJustified(10, '0') + " 00000 n");
    SaveToStream("trailer");
    SaveToStream("<<");
    SaveToStream("/Size " + size);
    SaveToStream("/Root " + PdfObjRef(CatalogID));
    SaveToStream("/Info " + PdfObjRef(InfoID));
    SaveToStream(">>");
    SaveToStream("startxref");
    SaveToStream(QByteArray::number(p));
    SaveToStream("%%EOF");
}

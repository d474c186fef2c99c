/*
 * Writes and reads the parts of a chunked design body: the file header, the 32-byte chunk headers
 * and the payloads behind them. Writers build a payload in memory first, because its length stands
 * in the header ahead of it. Readers of variable payloads copy RLen bytes out and parse the copy,
 * so a parser cannot move the body stream. State outlives the calls: the record id counter, the
 * picture budget of the thread, and the shared bitmaps with their name ids, which make a picture's
 * first occurrence a bitmap chunk and later ones references that rely on it.
 */
#include "document/files/DocBody.h"
#include "curves/BezierCurve.h"
#include "document/files/BrushStream.h"
#include "document/files/QoiCodec.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QImage>
#include <QRegularExpression>
#include <cstring>

namespace {
// The last id given. 0 means none yet, which is why an id argument of 0 can stand for "draw a new
// one".
uint32_t GRecordID = 0;
}

// --- File header ----------------------------------------------------------------------------------

void WriteDocFileHeader(TStream& s)
{
    // Five 32-bit numbers make up the 20 bytes of DocFileHeaderSize; a field added here has to
    // change that constant too.
    TLEWriter w;
    w.U32(DocMagic);
    w.U32(DocFormatCode);
    w.U32(0);
    w.U32(1);
    w.U32(DocVersion);
    s.WriteBuffer(w.Data().constData(), w.Data().size());
}

int32_t ReadDocFileHeader(TStream& s)
{
    uint8_t b[DocFileHeaderSize];
    if (s.Read(b, DocFileHeaderSize) != DocFileHeaderSize)
        return 1;
    TLEReader r(b);
    const uint32_t magic = r.U32();
    const uint32_t code = r.U32();
    // The third and fourth words are not checked, but they must be consumed so that the next read
    // takes the version at offset 16.
    r.U32();
    r.U32();
    const uint32_t version = r.U32();
    if (magic != DocMagic || code != DocFormatCode)
        return 1;
    // Only a higher version is refused; an equal or lower one, 0 included, counts as readable.
    return version > DocVersion ? 2 : 0;
}

// --- Chunk headers --------------------------------------------------------------------------------

void WriteChunkHeader(TStream& s, const TRHeader& h)
{
    uint8_t b[ChunkHeaderSize];
    const uint32_t fields[6] = {h.RSig, h.OID, h.RType, h.RLen, h.URID, h.RTag};
    // Shifting the bytes out gives little-endian on any host: field 3 (RLen) with value 0x0102
    // lands at offset 12 as 02 01 00 00.
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 4; ++i)
            b[4 * f + i] = uint8_t(fields[f] >> (8 * i));
    std::memcpy(b + 24, h.Res, 8);
    s.WriteBuffer(b, ChunkHeaderSize);
}

bool ReadChunkHeader(TStream& s, TRHeader& h)
{
    uint8_t b[ChunkHeaderSize];
    if (s.Read(b, ChunkHeaderSize) != ChunkHeaderSize)
        return false;
    // The fields are decoded before they are judged, so h is overwritten even when the result is
    // false; only a short read leaves it untouched.
    DecodeChunkHeader(b, h);
    return IsChunkHeaderValid(h, s);
}

void DecodeChunkHeader(const uint8_t* p, TRHeader& h)
{
    TLEReader r(p);
    h.RSig = r.U32();
    h.OID = r.U32();
    h.RType = r.U32();
    h.RLen = r.U32();
    h.URID = r.U32();
    h.RTag = r.U32();
    std::memcpy(h.Res, p + 24, 8);
}

bool IsChunkHeaderValid(const TRHeader& h, const TStream& s)
{
    // Meant for a stream standing just behind the header, where Remaining counts from the payload
    // on. The widening cast keeps lengths of 2^31 and more positive.
    return h.RSig == ChunkSig && int64_t(h.RLen) <= s.Remaining();
}

TRHeader InitBeginChunkHeader(uint32_t classID, uint32_t id)
{
    TRHeader h;
    // RLen and OID keep their defaults unless set, so a begin chunk has length 0 and a payload
    // chunk from InitChunkHeader has class 0.
    h.RSig = ChunkSig;
    h.OID = classID;
    h.RType = rtBegin;
    h.URID = id != 0 ? id : NextRecordID();
    return h;
}

TRHeader InitChunkHeader(uint32_t kind, uint32_t id)
{
    TRHeader h;
    h.RSig = ChunkSig;
    h.RType = kind;
    h.URID = id != 0 ? id : NextRecordID();
    return h;
}

uint32_t NextRecordID() { return ++GRecordID; }
void ResetRecordIDCounter() { GRecordID = 0; }
uint32_t RecordIDCounter() { return GRecordID; }
void SetRecordIDCounter(uint32_t Last) { GRecordID = Last; }

bool SkipToEndChunk(const TRHeader& beginHeader, TStream& s)
{
    for (;;) {
        TRHeader h;
        if (!ReadChunkHeader(s, h))
            return false;
        // The URID is compared before the length, since the end chunk being looked for has RLen 0
        // itself and would otherwise stop the search as a failure.
        if (h.URID == beginHeader.URID)
            return true;
        if (h.RLen == 0)
            return false;
        s.SetPosition(s.Position() + h.RLen);
    }
}

bool SkipChunkPayload(TStream& s, const TRHeader& h)
{
    if (h.RLen == 0 || int64_t(h.RLen) > s.Remaining())
        return false;
    s.SetPosition(s.Position() + h.RLen);
    return true;
}

// For a record of 32 bytes, a payload of 40 gives its first 32 and leaves the stream at start +
// 40; a payload of 20 fills 20 bytes, leaves 12 zeros and returns 20. Records can thus grow at
// their end without breaking readers of either size.
int32_t ReadChunkBlock(TStream& s, int64_t length, uint8_t* dest, int32_t size)
{
    if (length <= 0 || size <= 0)
        return 0;
    if (length == size)
        return s.Read(dest, size) == size ? size : 0;
    const int64_t start = s.Position();
    std::memset(dest, 0, size_t(size));
    const int32_t n = int32_t(std::min<int64_t>(length, size));
    if (s.Read(dest, n) != n)
        return 0;
    if (start + length > s.Size())
        return 0;
    s.SetPosition(start + length);
    return n;
}

bool ReadChunkPayload(TStream& s, const TRHeader& h, QByteArray& out)
{
    // Checked before the resize, so a length larger than the stream allocates nothing. A length of
    // 0 passes with an empty result, which is why callers test RLen themselves.
    if (int64_t(h.RLen) > s.Remaining())
        return false;
    out.resize(qsizetype(h.RLen));
    return s.Read(out.data(), h.RLen) == int64_t(h.RLen);
}

TObjectChunkWriter::TObjectChunkWriter(TStream& s, uint32_t classID)
    : FStream(s), FHeader(InitBeginChunkHeader(classID, 0))
{
    // Written on construction, so the payload chunks and nested objects must be written while this
    // writer lives.
    WriteChunkHeader(FStream, FHeader);
}

TObjectChunkWriter::~TObjectChunkWriter()
{
    // The copy keeps the URID, by which ReadObjectChunk recognises the end of its own object.
    // Nothing may leave the destructor: an exception escaping while another unwinds would end the
    // process.
    TRHeader end = FHeader;
    end.RType = rtEnd;
    try {
        WriteChunkHeader(FStream, end);
    } catch (const Exception&) {
        // A stream that refuses the end chunk has already failed the save.
    }
}

// --- Writers --------------------------------------------------------------------------------------

void WriteVarChunk(TStream& s, uint32_t kind, const QByteArray& payload, uint32_t tag)
{
    // A chunk of length 0 would make payload readers give nil and SkipChunkPayload fail the
    // object, so an empty payload is left out, and no id is drawn for it.
    if (payload.isEmpty())
        return;
    TRHeader h = InitChunkHeader(kind);
    h.RLen = uint32_t(payload.size());
    h.RTag = tag;
    WriteChunkHeader(s, h);
    s.WriteBuffer(payload.constData(), payload.size());
}

void WriteFixedChunk(TStream& s, uint32_t kind, const QByteArray& record, uint32_t tag)
{
    TRHeader h = InitChunkHeader(kind);
    h.RLen = uint32_t(record.size());
    h.RTag = tag;
    WriteChunkHeader(s, h);
    s.WriteBuffer(record.constData(), record.size());
}

QByteArray EncodeTextPayload(const QStringList& lines)
{
    // The mark alone is 3 bytes, so even an empty list gives a payload that WriteVarChunk writes.
    QByteArray b("\xEF\xBB\xBF");
    for (const QString& l : lines) {
        b.append(l.toUtf8());
        b.append("\r\n");
    }
    return b;
}

QStringList SplitTextLines(const QString& text)
{
    // CR LF comes first in the pattern so that it counts as one break, not two. "a\r\n\r\n" splits
    // into "a", "", "" and loses the last entry, leaving "a" and one empty line; an empty text
    // keeps its single empty entry.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // A break at the very end closes the last line rather than opening an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty() && !text.isEmpty())
        lines.removeLast();
    return lines;
}

void WriteTextChunk(TStream& s, const QStringList& lines, uint32_t tag)
{
    WriteVarChunk(s, rtText, EncodeTextPayload(lines), tag);
}

void WriteTextChunk(TStream& s, const QStringList* lines, uint32_t tag)
{
    if (lines)
        WriteTextChunk(s, *lines, tag);
}

void WriteStringChunk(TStream& s, const QString& text, uint32_t tag)
{
    if (!text.isEmpty())
        WriteTextChunk(s, SplitTextLines(text), tag);
}

void WriteCurveChunk(TStream& s, const TBezierCurve* curve, uint32_t tag)
{
    if (!curve)
        return;
    TMemoryStream ms;
    curve->SaveToStream(&ms);
    WriteVarChunk(s, rtCurve, ms.Data(), tag);
}

void WritePathChunk(TStream& s, const TGPGraphicsPath* path, uint32_t tag)
{
    if (!path)
        return;
    TMemoryStream ms;
    path->SaveToStream(&ms);
    WriteVarChunk(s, rtPath, ms.Data(), tag);
}

void WriteFillBrushChunk(TStream& s, const TBrush* brush, uint8_t defaultKind, uint32_t tag)
{
    if (!brush || brush->Kind == TBrushKind::None)
        return;
    WriteVarChunk(s, rtFillBrush, FillBrushToComponentStream(*brush, TBrushKind(defaultKind)), tag);
}

void WriteStrokeBrushChunk(TStream& s, const TStrokeBrush* brush, uint8_t defaultKind, uint32_t tag)
{
    // Unlike the fill writer, this one does not test for kind None: such a stroke brush is still
    // encoded.
    if (!brush)
        return;
    WriteVarChunk(s, rtStrokeBrush, StrokeBrushToComponentStream(*brush, TBrushKind(defaultKind)), tag);
}

void WriteBitmapChunk(TStream& s, const ISharedBM& sbm)
{
    if (!sbm || !sbm->BM())
        return;
    WriteVarChunk(s, rtBitmap, QoiEncode(*sbm->BM()), tagNone);
}

void WriteStreamChunk(TStream& s, TStream* source, uint32_t tag)
{
    if (!source || source->Size() <= 0)
        return;
    QByteArray b(qsizetype(source->Size()), Qt::Uninitialized);
    // The source is read from its start whatever its position, which is put back afterwards so
    // that its owner notices nothing.
    const int64_t keep = source->Position();
    source->SetPosition(0);
    const int64_t n = source->Read(b.data(), b.size());
    source->SetPosition(keep);
    b.resize(qsizetype(n));
    WriteVarChunk(s, rtStream, b, tag);
}

uint64_t BodyBitmapHash(const ISharedBM& sbm)
{
    if (!sbm || !sbm->BM())
        return 0;
    const QImage* bm = sbm->BM();
    // These two formats already hold the straight 32-bit pixels a reader gets back; others,
    // premultiplied ones among them, are converted first so that writer and reader arrive at the
    // same hash.
    if (bm->format() == QImage::Format_ARGB32 || bm->format() == QImage::Format_RGB32)
        return sbm->Hash64();
    return BitmapHash64(bm->convertToFormat(QImage::Format_ARGB32));
}

void WriteSharedBitmap(TStream& s, const ISharedBM& sbm)
{
    if (!sbm)
        return;
    // The name id is the only mark that a bitmap has been written. It has to be empty when a body
    // starts, or the picture is stored as a reference without its bitmap chunk.
    if (!sbm->GetNameID().isEmpty()) {
        TLEWriter w;
        w.U64(BodyBitmapHash(sbm));
        WriteFixedChunk(s, rtBitmapRef, w.Data());
        return;
    }
    if (!sbm->BM())
        return;
    // A hash of 0x1A2B becomes "0000000000001A2B". Setting the name here turns the next call for
    // this bitmap into a reference.
    sbm->SetNameID(QByteArray::number(qulonglong(BodyBitmapHash(sbm)), 16).toUpper().rightJustified(16, '0'));
    WriteBitmapChunk(s, sbm);
}

// --- Readers --------------------------------------------------------------------------------------

bool ReadTextChunk(TStream& s, const TRHeader& h, QStringList& lines)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return false;
    QString text;
    if (b.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(b.constData() + 3, b.size() - 3);
    else
        text = QString::fromLatin1(b); // never written by this system
    lines = SplitTextLines(text);
    return true;
}

QString TextFirstLine(const QStringList& lines) { return lines.isEmpty() ? QString() : lines.first(); }

QString TextTrimmed(const QStringList& lines)
{
    // Only empty lines at the end go: "a", "", "b", "" becomes "a", an empty line and "b", each
    // closed by CR LF. A list of nothing but empty lines gives an empty string.
    qsizetype n = lines.size();
    while (n > 0 && lines[n - 1].isEmpty())
        --n;
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        out += lines[i];
        out += QStringLiteral("\r\n");
    }
    return out;
}

TBezierCurvePtr ReadCurveChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    TMemoryStream ms(b);
    TBezierCurvePtr c = TBezierCurve::LoadBezierFromStream(&ms);
    // Writers store no curve without points: a shape read with one would change or vanish on its
    // next save, so it is refused like any curve that does not parse.
    if (c && c->PtCount() == 0)
        return nullptr;
    return c;
}

std::unique_ptr<TGPGraphicsPath> ReadPathChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    TMemoryStream ms(b);
    auto path = std::make_unique<TGPGraphicsPath>();
    // A parser that raises is answered like one that returns false, with nil; the body stream
    // already stands behind the payload, so the object's reader can go on.
    try {
        if (path->LoadFromStream(&ms, int64_t(h.RLen)) && path->Count() > 0)
            return path;
    } catch (const Exception&) {
    }
    return nullptr;
}

std::unique_ptr<TShapeFillBrush> ReadFillBrushChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    return FillBrushFromComponentStream(b);
}

std::unique_ptr<TShapeStrokeBrush> ReadStrokeBrushChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    return StrokeBrushFromComponentStream(b);
}

namespace {
// The outermost living budget of this thread, or null. Other threads have their own and do not
// share its count.
thread_local TBodyPictureBudget* CurrentPictureBudget = nullptr;
}

TBodyPictureBudget::TBodyPictureBudget(int64_t maxPixels) : FMax(maxPixels), FOuter(CurrentPictureBudget)
{
    // FOuter took the pointer before this line, so it is null only for the outermost budget.
    // Nested ones point straight at that one and must go before it does.
    if (!FOuter)
        CurrentPictureBudget = this;
}

TBodyPictureBudget::~TBodyPictureBudget()
{
    // True only for the outermost budget; the end of a nested one leaves the limit in force.
    if (CurrentPictureBudget == this)
        CurrentPictureBudget = nullptr;
}

bool TBodyPictureBudget::Charge(int64_t pixels)
{
    if (!Fits(pixels))
        return false;
    if (TBodyPictureBudget* b = CurrentPictureBudget; b && pixels > 0)
        b->FSpent += pixels;
    return true;
}

int64_t BodyDeclaredPicturePixels(TStream& s)
{
    const int64_t keep = s.Position();
    int64_t total = 0;
    // The caller's position must be the start of the file header, which is stepped over unread.
    s.SetPosition(keep + DocFileHeaderSize);
    TRHeader h;
    while (ReadChunkHeader(s, h)) {
        // Begin and end chunks are passed without tracking nesting, so pictures inside nested
        // objects are counted too.
        if (h.RType == rtBegin || h.RType == rtEnd)
            continue;
        // Taken before the picture header is read, because that read moves the position.
        const int64_t next = s.Position() + int64_t(h.RLen);
        if (h.RType == rtBitmap && h.RLen >= 14) {
            QByteArray head(14, '\0');
            if (s.Read(head.data(), 14) != 14)
                break;
            const int64_t declared = QoiDeclaredPixels(head);
            // The same range test as in ReadBitmapChunk, so the sum counts the sizes that would be
            // charged there.
            if (declared > 0 && declared <= QoiMaxPixels)
                total += declared;
        }
        if (next > s.Position() + s.Remaining())
            break;
        s.SetPosition(next);
    }
    s.SetPosition(keep);
    return total;
}

bool TBodyPictureBudget::Fits(int64_t pixels)
{
    TBodyPictureBudget* b = CurrentPictureBudget;
    if (!b || pixels <= 0)
        return true;
    // Subtracting from the limit avoids an overflow that adding to FSpent could cause. With a
    // limit of 128,000,000 and 120,000,000 spent, 8,000,000 still fits and 8,000,001 is refused. A
    // refusal sets the flag but spends nothing, so a smaller picture may still fit later.
    if (pixels > b->FMax - b->FSpent) {
        b->FExceeded = true;
        return false;
    }
    return true;
}

ISharedBM ReadBitmapChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    // A header the decoder refuses anyway allocates nothing and costs nothing.
    const int64_t declared = QoiDeclaredPixels(b);
    // Charged by declared size before decoding allocates the pixels. The charge stays when
    // decoding then fails, and a picture that SharedImages() already holds is charged again.
    if (declared > 0 && declared <= QoiMaxPixels && !TBodyPictureBudget::Charge(declared))
        throw TPictureBudgetExceeded();
    QImage img = QoiDecode(b);
    if (img.isNull())
        return nullptr;
    return SharedImages().AddSBM(TSharedBM::Create(std::make_unique<QImage>(std::move(img))));
}

TChunkAction ReadPictureChunk(TStream& s, const TRHeader& h, ISharedBM& picture)
{
    if (h.RType == rtBitmap) {
        if (h.RLen == 0)
            return TChunkAction::Fail;
        // A picture that does not decode leaves nil here but still counts as handled, so the
        // object goes on without it.
        picture = ReadBitmapChunk(s, h);
        return TChunkAction::Handled;
    }
    if (h.RType != rtBitmapRef)
        return TChunkAction::Unknown;
    uint8_t b[8];
    if (h.RLen != 8 || s.Read(b, 8) != 8)
        return TChunkAction::Fail;
    // The lookup finds only what SharedImages() holds, so the bitmap chunk must have been read
    // before its references.
    picture = SharedImages().GetHashedBM(TLEReader(b).U64());
    return TChunkAction::Handled;
}

std::unique_ptr<TMemoryStream> ReadStreamChunk(TStream& s, const TRHeader& h)
{
    QByteArray b;
    if (h.RLen == 0 || !ReadChunkPayload(s, h, b))
        return nullptr;
    return std::make_unique<TMemoryStream>(b);
}

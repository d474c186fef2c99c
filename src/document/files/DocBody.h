#pragma once
// The chunked binary body of a design document (archive entry "CDOC"): a 20-byte file header, then
// objects made of a begin chunk, payload chunks and nested objects, and an end chunk. Every chunk
// starts with a 32-byte header; all numbers little-endian, coordinates job millimetres.
// The body is outside input: every reader checks lengths and counts against the bytes that are
// left before it allocates, and answers nil or false instead of raising.
#include "document/files/DocRecords.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>

class TStream;
class TMemoryStream;
class TBezierCurve;
class TGPGraphicsPath;
struct TBezierCurveFree;
struct TBrush;
struct TStrokeBrush;
struct TShapeFillBrush;
struct TShapeStrokeBrush;
class ISharedBMIntf;
using ISharedBM = std::shared_ptr<ISharedBMIntf>;

// --- File header ---------------------------------------------------------------------------------
inline constexpr uint32_t DocMagic = 0x4E575844; // "NWXD", bytes 44 58 57 4E on disk
inline constexpr uint32_t DocFormatCode = 0x0E47C30A;
inline constexpr uint32_t DocVersion = 3; // bodies above this version are newer
inline constexpr int32_t DocFileHeaderSize = 20;

void WriteDocFileHeader(TStream& s);
// 0 readable, 1 not a document (short or wrong magic or format code), 2 newer version. Consumes
// the bytes it could read.
int32_t ReadDocFileHeader(TStream& s);

// --- Chunk header --------------------------------------------------------------------------------
inline constexpr uint32_t ChunkSig = 0x1E4E9CAD;
inline constexpr int32_t ChunkHeaderSize = 32;

// Chunk kinds (RType).
enum : uint32_t {
    rtBegin = 3,        // opens an object of class OID; no payload
    rtEnd = 4,          // closes the object whose begin chunk has the same URID
    rtBitmap = 10,      // QOI image
    rtCurve = 11,       // Bezier curve stream
    rtPath = 12,        // shape path stream
    rtText = 14,        // UTF-8 lines with byte-order mark
    rtPageMedia = 15,   // TShapePageSizeData
    rtDocFlags = 16,    // TDocShapeData
    rtFillBrush = 20,   // component stream of a fill brush
    rtStrokeBrush = 21, // component stream of a stroke brush
    rtFrame = 22,       // TPosVector
    rtStream = 23,      // opaque bytes of the writing object
    rtBounds = 24,      // TBounds2D
    rtBitmapRef = 25,   // 64-bit hash of a bitmap written earlier in the body
    rtShapeBlock = 100, // TShapeData
    rtLogoData = 110,   // TLogoData (also the warped shape's record)
    rtGroupData = 120,  // TGroupData
};

// Tags (RTag) of general payload kinds.
enum : uint32_t {
    tagNone = 0,
    tagLogoBaseCurve = 101, // also the warped curve of a warped shape
    tagLogoCutCurve = 102,
    tagFontSettings = 200,
    tagUserText = 201,
    tagShapeName = 202,
    tagLayerList = 203,
    tagGradPva = 204,
    tagArcSettings = 205,
    tagPathSettings = 206,
    tagPathTextGeo = 207,
    tagWarpSrcCurve = 208,
    tagGroupWarp = 211,
    tagWarpChain = 212,
    tagGradSrcBounds = 213,
    tagJobNotes = 214,
    tagCutLog = 215,
};

// Class ids (OID of begin and end chunks). 204 is also a tag; the two fields never meet.
enum : uint32_t {
    cidWarpGroup = 204,
    cidShapeDoc = 1000,
    cidTestShape = 1010, // base class: never written, skipped when read
    cidBezierShape = 1011,
    cidLogoShape = 1012,
    cidGroupShape = 1014,
    cidSimpleText = 1020,
    cidLogoGroup = 1021,
    cidArcText = 2001,
    cidPathText = 2002,
    cidWarpShape = 2003,
};

struct TRHeader {
    uint32_t RSig = 0;
    uint32_t OID = 0;
    uint32_t RType = 0;
    uint32_t RLen = 0;
    uint32_t URID = 0;
    uint32_t RTag = 0;
    uint8_t Res[8] = {};
};

void WriteChunkHeader(TStream& s, const TRHeader& h);
// The header's fields from 32 bytes, unchecked.
void DecodeChunkHeader(const uint8_t* p, TRHeader& h);
// Reads 32 bytes (consumed whenever they could be read); true when all arrived and the header is
// valid.
bool ReadChunkHeader(TStream& s, TRHeader& h);
// Right signature and the payload fits in what is left of the stream.
bool IsChunkHeaderValid(const TRHeader& h, const TStream& s);
// A begin header of class classID; id 0 draws NextRecordID.
TRHeader InitBeginChunkHeader(uint32_t classID, uint32_t id = 0);
// A payload header of the kind; id 0 draws NextRecordID. The caller sets RLen and RTag.
TRHeader InitChunkHeader(uint32_t kind, uint32_t id = 0);

// The process-wide object-id counter: NextRecordID increments and returns it; the reset makes the
// next id 1. The editing frame resets it before writing each design file.
uint32_t NextRecordID();
void ResetRecordIDCounter();
// The last id given; a writer that works in steps sets its own between them.
uint32_t RecordIDCounter();
void SetRecordIDCounter(uint32_t Last);

// Reads headers forward, skipping payloads, until one with beginHeader's URID (true, stream behind
// it). False at an unreadable or invalid header, or at one with RLen 0 and another URID (a nested
// begin or end: nesting is not tracked).
bool SkipToEndChunk(const TRHeader& beginHeader, TStream& s);
// Skips a payload of a kind the reader does not know; false (the object fails) when RLen is 0.
bool SkipChunkPayload(TStream& s, const TRHeader& h);
// Reads a fixed record of `size` bytes from a payload of `length` bytes: equal lengths read as
// they are; a longer payload is read in its known prefix and the rest skipped; a shorter one is
// completed with zeros. Returns the bytes read, 0 on failure (length 0 or too few bytes).
int32_t ReadChunkBlock(TStream& s, int64_t length, uint8_t* dest, int32_t size);
// Copies exactly h.RLen payload bytes into out; false when they are not all there.
bool ReadChunkPayload(TStream& s, const TRHeader& h, QByteArray& out);

// Reads a fixed record (DocRecords.h) from a payload of h.RLen bytes; false when nothing was read.
template <class R>
bool ReadRecordChunk(TStream& s, const TRHeader& h, R& r)
{
    uint8_t buf[R::Size];
    if (ReadChunkBlock(s, int64_t(h.RLen), buf, R::Size) == 0)
        return false;
    DecodeRecord(buf, r);
    return true;
}

// What an object's reader did with one chunk.
enum class TChunkAction {
    Handled, // the payload was consumed
    Unknown, // skipped by its length (a zero length fails the object)
    Fail,    // the object fails
};
enum class TObjectReadResult { EndFound, NoEnd, Failed };

// A fixed record the object needs: Fail when nothing could be read, else Handled with seen set.
template <class R>
TChunkAction ReadRequiredRecord(TStream& s, const TRHeader& h, R& r, bool& seen)
{
    if (!ReadRecordChunk(s, h, r))
        return TChunkAction::Fail;
    seen = true;
    return TChunkAction::Handled;
}
// One turn of the loop every object reader runs behind its begin header: the next chunk header is
// read; the end chunk with the begin header's URID ends the object (end chunks of other objects are
// passed over), a header that cannot be read ends it without an end, and every other chunk goes to
// onChunk. onChunk must not raise.
enum class TObjectChunkStep { More, EndFound, NoEnd, Failed };
template <class F>
TObjectChunkStep ReadObjectChunk(TStream& s, const TRHeader& begin, F&& onChunk)
{
    TRHeader h;
    if (!ReadChunkHeader(s, h))
        return TObjectChunkStep::NoEnd;
    if (h.RType == rtEnd)
        return h.URID == begin.URID ? TObjectChunkStep::EndFound : TObjectChunkStep::More;
    switch (onChunk(h)) {
    case TChunkAction::Handled: return TObjectChunkStep::More;
    case TChunkAction::Unknown: return SkipChunkPayload(s, h) ? TObjectChunkStep::More : TObjectChunkStep::Failed;
    case TChunkAction::Fail: break;
    }
    return TObjectChunkStep::Failed;
}
// The whole loop: chunks until the object's end chunk or until a header cannot be read.
template <class F>
TObjectReadResult ReadObjectChunks(TStream& s, const TRHeader& begin, F&& onChunk)
{
    for (;;) {
        switch (ReadObjectChunk(s, begin, onChunk)) {
        case TObjectChunkStep::More: break;
        case TObjectChunkStep::EndFound: return TObjectReadResult::EndFound;
        case TObjectChunkStep::NoEnd: return TObjectReadResult::NoEnd;
        case TObjectChunkStep::Failed: return TObjectReadResult::Failed;
        }
    }
}

// Writes begin and end chunks of one object: the end chunk (the begin header with RType 4) is
// written when the writer goes, also while an exception from the object's payload unwinds.
class TObjectChunkWriter {
public:
    TObjectChunkWriter(TStream& s, uint32_t classID);
    ~TObjectChunkWriter();
    TObjectChunkWriter(const TObjectChunkWriter&) = delete;
    TObjectChunkWriter& operator=(const TObjectChunkWriter&) = delete;
    const TRHeader& Header() const { return FHeader; }

private:
    TStream& FStream;
    TRHeader FHeader;
};

// --- Payload writers: nothing for nil or an empty payload ----------------------------------------
void WriteVarChunk(TStream& s, uint32_t kind, const QByteArray& payload, uint32_t tag);
// A fixed-size record; written whatever its content.
void WriteFixedChunk(TStream& s, uint32_t kind, const QByteArray& record, uint32_t tag = 0);
void WriteTextChunk(TStream& s, const QStringList& lines, uint32_t tag);
void WriteTextChunk(TStream& s, const QStringList* lines, uint32_t tag);
// Split at CR LF, CR or LF; nothing for an empty string.
void WriteStringChunk(TStream& s, const QString& text, uint32_t tag);
void WriteCurveChunk(TStream& s, const TBezierCurve* curve, uint32_t tag);
void WritePathChunk(TStream& s, const TGPGraphicsPath* path, uint32_t tag);
// Nothing for a brush of kind None as well. defaultKind: the kind the brush was created with.
void WriteFillBrushChunk(TStream& s, const TBrush* brush, uint8_t defaultKind, uint32_t tag);
void WriteStrokeBrushChunk(TStream& s, const TStrokeBrush* brush, uint8_t defaultKind, uint32_t tag);
// Kind 10, tag 0; nothing without a bitmap or when encoding fails.
void WriteBitmapChunk(TStream& s, const ISharedBM& sbm);
// Kind 23 with every byte of source (from its start).
void WriteStreamChunk(TStream& s, TStream* source, uint32_t tag);

// Text payload: byte-order mark, then every line followed by CR LF.
QByteArray EncodeTextPayload(const QStringList& lines);
QStringList SplitTextLines(const QString& text);

// All the pictures one design body may decode, in pixels (4 bytes each: 512 MB in all; seven
// pictures of an A3 page at 300 dpi).
inline constexpr int64_t BodyMaxPicturePixels = 128'000'000;

// While one lives, the bitmap chunks read on this thread share one pixel budget, charged from each
// picture's declared size before it is decoded. Nested budgets leave the outermost in charge.
class TBodyPictureBudget {
public:
    explicit TBodyPictureBudget(int64_t maxPixels = BodyMaxPicturePixels);
    ~TBodyPictureBudget();
    TBodyPictureBudget(const TBodyPictureBudget&) = delete;
    TBodyPictureBudget& operator=(const TBodyPictureBudget&) = delete;
    // Of the budget in charge (the outermost).
    int64_t Spent() const { return (FOuter ? FOuter : this)->FSpent; }
    // True once the budget in charge refused a picture.
    bool Exceeded() const { return (FOuter ? FOuter : this)->FExceeded; }
    // Charges the outermost budget of this thread; false (and nothing charged) past it. True without
    // a budget.
    static bool Charge(int64_t pixels);
    // Whether the budget in charge has room for that many more pixels (nothing charged; a refusal
    // marks it exceeded). True without a budget.
    static bool Fits(int64_t pixels);

private:
    int64_t FMax;
    int64_t FSpent = 0;
    bool FExceeded = false;
    TBodyPictureBudget* FOuter;
};

// The pixels the bitmap chunks of a body declare in their picture headers, summed (headers the
// decoder refuses anyway count nothing), walking the chunk headers from the stream's position after
// the file header to the first unreadable one. Nothing is decoded; the position is kept.
int64_t BodyDeclaredPicturePixels(TStream& s);

struct TPictureBudgetExceeded : std::exception {
    const char* what() const noexcept override { return "the pictures exceed the design's pixel budget"; }
};

// --- Payload readers: called just behind the header; each consumes exactly RLen bytes and gives
// nil (or false) when RLen is 0 or the payload does not parse ------------------------------------
bool ReadTextChunk(TStream& s, const TRHeader& h, QStringList& lines);
QString TextFirstLine(const QStringList& lines);
// Trailing empty lines dropped, every line followed by CR LF.
QString TextTrimmed(const QStringList& lines);
std::unique_ptr<TBezierCurve, TBezierCurveFree> ReadCurveChunk(TStream& s, const TRHeader& h);
std::unique_ptr<TGPGraphicsPath> ReadPathChunk(TStream& s, const TRHeader& h);
std::unique_ptr<TShapeFillBrush> ReadFillBrushChunk(TStream& s, const TRHeader& h);
std::unique_ptr<TShapeStrokeBrush> ReadStrokeBrushChunk(TStream& s, const TRHeader& h);
// Decoded, then registered with SharedImages(), which answers an image already held for the same
// pixels. Inside a TBodyPictureBudget the declared size is charged first; past the budget it
// raises TPictureBudgetExceeded and nothing is decoded.
ISharedBM ReadBitmapChunk(TStream& s, const TRHeader& h);
std::unique_ptr<TMemoryStream> ReadStreamChunk(TStream& s, const TRHeader& h);
// Kinds 10 and 25 of an object that carries a picture: the decoded, shared picture, or the one an
// earlier bitmap chunk of the body stored under the hash (nil when there is none). Fail for an empty
// bitmap payload or a reference of other than 8 bytes; Unknown for any other kind.
TChunkAction ReadPictureChunk(TStream& s, const TRHeader& h, ISharedBM& picture);

// The 64-bit hash a bitmap reference stores: the hash of the pixels a reader decodes from the
// bitmap chunk (QOI keeps straight alpha, so premultiplied pixels are hashed as they come back).
uint64_t BodyBitmapHash(const ISharedBM& sbm);
// Writes the picture of a shape: a bitmap chunk the first time the shared bitmap is met in a body
// (its name becomes the hash as 16 upper-case hex digits), a kind-25 reference every further time.
void WriteSharedBitmap(TStream& s, const ISharedBM& sbm);

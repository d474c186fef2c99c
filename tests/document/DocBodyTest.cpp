// The chunk layer of the design-document body: header bytes, chunk rules, payload layouts.
#include "DocFixtures.h"
#include "document/files/BrushStream.h"
#include "document/files/DocBody.h"
#include "document/files/QoiCodec.h"
#include "document/files/ShapeLoaders.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

QByteArray Hex(const char* s) { return QByteArray::fromHex(s); }

// Lays out the 20-byte body header as five little-endian 32-bit words: magic, format code, 0, 1,
// version. The version therefore sits at byte offset 16, which a test below relies on to alter a
// saved body in place.
QByteArray HeaderBytes(uint32_t magic, uint32_t code, uint32_t version)
{
    TLEWriter w;
    w.U32(magic);
    w.U32(code);
    w.U32(0);
    w.U32(1);
    w.U32(version);
    return w.Data();
}

// Gives only the 32 header bytes. The length is what the header claims; no payload is added, so a
// caller must append the bytes itself, or leave them out to build a chunk that lies about its
// size.
QByteArray ChunkBytes(uint32_t oid, uint32_t kind, uint32_t len, uint32_t urid, uint32_t tag = 0)
{
    TMemoryStream ms;
    TRHeader h;
    h.RSig = ChunkSig;
    h.OID = oid;
    h.RType = kind;
    h.RLen = len;
    h.URID = urid;
    h.RTag = tag;
    WriteChunkHeader(ms, h);
    return ms.Data();
}

} // namespace

TEST(DocBodyHeader, NewDocumentBodyStartsWithHeaderAndDocumentBeginChunk)
{
    auto doc = MakeRef<TShapeDoc>();
    const QByteArray body = SaveBody(doc.Get());
    // Compared with raw hex instead of the named constants, so that a changed constant or byte
    // order shows up here: version 3, for one, has to appear as 03 00 00 00.
    EXPECT_EQ(body.left(20), Hex("4458574e"
                                 "0ac3470e"
                                 "00000000"
                                 "01000000"
                                 "03000000"));
    // Begin chunk: signature, class 1000, kind 3, length 0, id 1, tag 0, reserved zeros.
    EXPECT_EQ(body.mid(20, 32), ChunkBytes(1000, 3, 0, 1));
    // The last chunk closes the document with the same id.
    EXPECT_EQ(body.right(32), ChunkBytes(1000, 4, 0, 1));
}

TEST(DocBodyHeader, VersionAndMagicDecideWhetherTheBodyCanBeLoaded)
{
    struct Case {
        QByteArray bytes;
        bool ok;
        // 0 when the body can be loaded, 1 when it is not a complete header of this format (wrong
        // magic, wrong format code, too short), 2 when only the version is beyond 3.
        int32_t code;
    };
    // The refused values lie right at the limits: version 4 is one past the newest, magic and
    // format code are each off by one, and 19 bytes are one short of a header. Version 0x80000000
    // would be negative as a signed number and so pass a plain "not above 3" comparison; it must
    // count as too new.
    const Case cases[] = {
        {HeaderBytes(DocMagic, DocFormatCode, 0), true, 0},
        {HeaderBytes(DocMagic, DocFormatCode, 3), true, 0},
        {HeaderBytes(DocMagic, DocFormatCode, 4), false, 2},
        {HeaderBytes(DocMagic, DocFormatCode, 0x80000000u), false, 2},
        {HeaderBytes(0x4E575845, DocFormatCode, 3), false, 1},
        {HeaderBytes(DocMagic, 0x0E47C30B, 3), false, 1},
        {HeaderBytes(DocMagic, DocFormatCode, 3).left(19), false, 1},
    };
    for (const Case& c : cases) {
        // Two foreign bytes in front make the header start at offset 2, so a check that reads from
        // the stream's start, or goes back to 0 instead of where it began, is caught.
        TMemoryStream ms(QByteArray("xy") + c.bytes);
        ms.SetPosition(2);
        int32_t code = -1;
        EXPECT_EQ(TShapeDoc::CanLoadDocFromStream(&ms, code), c.ok) << c.bytes.toHex().constData();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ms.Position(), 2);
    }
    int32_t code = -1;
    EXPECT_FALSE(TShapeDoc::CanLoadDocFromStream(nullptr, code));
    EXPECT_EQ(code, 1);
    // The reader refuses the same bodies.
    auto doc = MakeRef<TShapeDoc>();
    QByteArray newer = SaveBody(doc.Get());
    EXPECT_TRUE(LoadBody(newer));
    // Offset 16 is the low byte of the little-endian version word, so this turns version 3 into 4
    // and leaves the rest of the body intact.
    newer[16] = 4;
    EXPECT_FALSE(LoadBody(newer));
    EXPECT_FALSE(TShapeDoc::LoadDocFromStream(nullptr));
}

TEST(DocBodyChunks, HeaderIsValidOnlyWithSignatureAndPayloadInsideTheStream)
{
    // The length is the header's claim and extra the payload bytes really present behind it. A
    // claim of 5 with 4 present fails, and 0xFFFFFFFF must fail too, although it would be -1, less
    // than the bytes left, if taken as signed.
    struct Case {
        uint32_t sig;
        uint32_t len;
        int extra;
        bool valid;
    };
    const Case cases[] = {{ChunkSig, 0, 0, true},
                          {ChunkSig, 4, 4, true},
                          {ChunkSig, 5, 4, false},
                          {0x1E4E9CAC, 0, 0, false},
                          {ChunkSig, 0xFFFFFFFFu, 100, false}};
    for (const Case& c : cases) {
        QByteArray b = ChunkBytes(0, 11, c.len, 7);
        // The signature is the header's first field, so overwriting the first four bytes changes
        // nothing else.
        std::memcpy(b.data(), &c.sig, 4);
        b.append(QByteArray(c.extra, 'x'));
        TMemoryStream ms(b);
        TRHeader h;
        EXPECT_EQ(ReadChunkHeader(ms, h), c.valid) << c.len;
        // The 32 header bytes are consumed whether or not the header is valid; a caller that wants
        // to look at them again has to seek back itself.
        EXPECT_EQ(ms.Position(), 32);
    }
    TMemoryStream shortStream(ChunkBytes(0, 11, 0, 7).left(31));
    TRHeader h;
    EXPECT_FALSE(ReadChunkHeader(shortStream, h));
}

TEST(DocBodyChunks, FixedBlocksAreCutOrCompletedToTheirSize)
{
    struct Case {
        int64_t length;
        int available;
        int32_t result;
        // Where the stream must stand afterwards; -1 leaves the position unchecked, as for the two
        // truncated payloads.
        int64_t endPos;
        // How many bytes at the record's end must have been zeroed: a payload of 100 for a record
        // of 106 leaves 6, at indexes 100 to 105.
        int zeroTail;
    };
    // Record of 106 bytes (the shape block).
    const Case cases[] = {
        {106, 106, 106, 106, 0}, // exact
        {110, 110, 106, 110, 0}, // newer writer: known prefix, rest skipped
        {100, 100, 100, 100, 6}, // older writer: zero-completed
        {0, 10, 0, 0, 0},        // empty payload fails
        {106, 50, 0, -1, 0},     // truncated fails
        {110, 108, 0, -1, 0},    // longer payload beyond the stream fails
    };
    for (const Case& c : cases) {
        TMemoryStream ms(QByteArray(c.available, '\x11'));
        uint8_t rec[106];
        // Filled with a non-zero pattern first, so that a zero tail can only come from the read
        // and not from memory that happened to be clear.
        std::memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(ReadChunkBlock(ms, c.length, rec, 106), c.result) << c.length;
        if (c.endPos >= 0) {
            EXPECT_EQ(ms.Position(), c.endPos);
        }
        for (int i = 0; i < c.zeroTail; ++i)
            EXPECT_EQ(rec[105 - i], 0);
    }
}

TEST(DocBodyChunks, ObjectIdsRunFromOneAfterTheReset)
{
    // The counter is shared by all header makers, so the exact numbers below hold only from a
    // fresh reset. A plain chunk and a begin chunk each draw the next id, while an id passed in,
    // such as 99, is used as given.
    ResetRecordIDCounter();
    EXPECT_EQ(NextRecordID(), 1u);
    EXPECT_EQ(InitChunkHeader(14).URID, 2u);
    EXPECT_EQ(InitBeginChunkHeader(1011).URID, 3u);
    EXPECT_EQ(InitBeginChunkHeader(1011, 99).URID, 99u);
    EXPECT_EQ(InitBeginChunkHeader(1011, 99).RType, uint32_t(rtBegin));
}

TEST(DocBodyText, NameIsStoredAsBomLineWithCrLf)
{
    auto doc = MakeRef<TShapeDoc>();
    auto s = MakeRectShape(0, 0, 1, 1);
    s->SetName(QStringLiteral("A"));
    TMemoryStream ms;
    ResetRecordIDCounter();
    s->SaveToStream(ms);
    const QByteArray b = ms.Data();
    // The payload searched for is the UTF-8 byte order mark, the letter A and CR LF: 3 + 1 + 2 = 6
    // bytes, the length expected in the header below.
    const qsizetype at = b.indexOf(Hex("efbbbf410d0a"));
    ASSERT_GT(at, 32);
    // The header lies in the 32 bytes before the payload. The slice takes 32 + 6 = 38 bytes
    // because a header whose payload is not in the stream would be reported as invalid.
    TMemoryStream hs(b.mid(at - 32, 38));
    TRHeader h;
    ASSERT_TRUE(ReadChunkHeader(hs, h));
    EXPECT_EQ(h.RType, uint32_t(rtText));
    EXPECT_EQ(h.RTag, uint32_t(tagShapeName));
    EXPECT_EQ(h.RLen, 6u);
}

TEST(DocBodyText, NameKeepsFirstLineAndNotesKeepTrailingCrLf)
{
    auto doc = MakeRef<TShapeDoc>();
    auto s = MakeRectShape(0, 0, 1, 1);
    s->SetName(QStringLiteral("first\nsecond"));
    doc->ShapeList()->Add(s.Detach());
    doc->SetJobNotes(QStringLiteral("a\r\nb\r\n\r\n"));
    auto back = LoadBody(SaveBody(doc.Get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(ShapeAt(*back->ShapeList(), 0)->Name(), QStringLiteral("first"));
    // Of the two line ends that close the text one is dropped: the empty last line goes, the line
    // end after b stays.
    EXPECT_EQ(back->JobNotes(), QStringLiteral("a\r\nb\r\n"));
}

TEST(DocBodyObjects, UnknownChunkWithPayloadIsSkippedAndEmptyOneFailsTheShape)
{
    auto s = MakeRectShape(0, 0, 4, 4);
    TMemoryStream ms;
    ResetRecordIDCounter();
    s->SaveToStream(ms);
    const QByteArray shape = ms.Data();
    // Insert an unknown chunk just behind the begin chunk.
    for (uint32_t len : {5u, 0u}) {
        // The first 32 bytes are the shape's begin header, so the stranger becomes the first chunk
        // inside the object. With length 5 it is stepped over and the shape loads; with length 0
        // the whole shape is given up.
        QByteArray b = shape.left(32) + ChunkBytes(0, 77, len, 500) + QByteArray(int(len), 'z') + shape.mid(32);
        TMemoryStream in(b);
        TRHeader h;
        // The loader takes a begin header that has already been read and goes on from the stream's
        // position behind it.
        ASSERT_TRUE(ReadChunkHeader(in, h));
        TRefPtr<TShape> loaded = LoadShapeFromHeader(h, in);
        EXPECT_EQ(bool(loaded), len != 0) << len;
    }
}

TEST(DocBodyObjects, UnknownClassIsSkippedToItsEndChunk)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeRectShape(0, 0, 4, 4).Detach());
    const QByteArray body = SaveBody(doc.Get());
    // The document's first chunks: header 20, begin 32, flags 32+3, media 32+40, layers chunk.
    const QByteArray stranger =
        ChunkBytes(5555, 3, 0, 900) + ChunkBytes(0, 11, 3, 901) + "abc" + ChunkBytes(5555, 4, 0, 900);
    // Only the first 12 bytes are searched for, that is signature, class and kind. The object id
    // comes later in the header and depends on what was written before, so it must stay out of the
    // match.
    const qsizetype shapeAt = body.indexOf(ChunkBytes(1011, 3, 0, 0).left(12));
    ASSERT_GT(shapeAt, 0);
    const QByteArray mixed = body.left(shapeAt) + stranger + body.mid(shapeAt);
    auto back = LoadBody(mixed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ShapeList()->Count(), 1);
    // Class 1010 is the base class: nil without reading further.
    TMemoryStream base(ChunkBytes(1010, 3, 0, 1));
    TRHeader h;
    ASSERT_TRUE(ReadChunkHeader(base, h));
    EXPECT_FALSE(LoadShapeFromHeader(h, base));
}

TEST(DocBodyObjects, UnknownClassHoldingAShapeStopsAtTheNestedHeaderAndTheDocumentGoesOn)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeRectShape(0, 0, 4, 4).Detach());
    const QByteArray body = SaveBody(doc.Get());
    const qsizetype shapeAt = body.indexOf(ChunkBytes(1011, 3, 0, 0).left(12));
    // The document's own end chunk is the last 32 bytes; the wrapper has to close before it, or
    // the document would end inside the unknown object.
    const qsizetype docEnd = body.size() - 32;
    // The shape wrapped in an object of an unknown class.
    const QByteArray wrapped = body.left(shapeAt) + ChunkBytes(4242, 3, 0, 900) + body.mid(shapeAt, docEnd - shapeAt) +
                               ChunkBytes(4242, 4, 0, 900) + body.mid(docEnd);
    auto back = LoadBody(wrapped);
    ASSERT_TRUE(back);
    // Skipping stopped at the shape's begin header; its chunks were then read at document level.
    EXPECT_EQ(back->ShapeList()->Count(), 0);
}

TEST(DocBodyObjects, LoaderTableCanBeExtendedByClassId)
{
    // An id no built-in kind uses.
    constexpr uint32_t cidTrial = 4711;
    // Static, so that the lambda can count its calls without capturing anything.
    static int calls;
    calls = 0; // (the test may run again in one process)
    RegisterShapeLoader(cidTrial, [](TStream& s, const TRHeader& h) -> TRefPtr<TShape> {
        ++calls;
        // A loader is entered with the begin header consumed and has to take the stream past the
        // matching end chunk itself, even when it makes its shape from nothing in the stream.
        SkipToEndChunk(h, s);
        return TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1));
    });
    TMemoryStream ms(ChunkBytes(cidTrial, 3, 0, 1) + ChunkBytes(cidTrial, 4, 0, 1));
    TRHeader h;
    ASSERT_TRUE(ReadChunkHeader(ms, h));
    EXPECT_TRUE(LoadShapeFromHeader(h, ms));
    EXPECT_EQ(calls, 1);
    // The table outlives the test, so the trial entry is taken out again; registering a null
    // loader removes it, as the lookup below confirms.
    RegisterShapeLoader(cidTrial, nullptr);
    EXPECT_EQ(FindShapeLoader(cidTrial), nullptr);
    EXPECT_NE(FindShapeLoader(cidSimpleText), nullptr);
    EXPECT_NE(FindShapeLoader(cidBezierShape), nullptr);
}

TEST(DocBodyObjects, EndChunkIsWrittenWhenTheObjectRaises)
{
    TMemoryStream ms;
    ResetRecordIDCounter();
    try {
        TObjectChunkWriter obj(ms, 1011);
        // Leaving the block by exception destroys the writer, and that must still put out the end
        // chunk. Begin and end then carry the same id, 1, and the stream keeps its pairing.
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ms.Data(), ChunkBytes(1011, 3, 0, 1) + ChunkBytes(1011, 4, 0, 1));
}

// --- Extended floats and brushes -------------------------------------------------------------------

TEST(ExtendedFloat, KnownValuesHaveTheirX87Bytes)
{
    struct Case {
        double v;
        const char* hex;
    };
    // The first eight bytes are the mantissa, lowest byte first and with its leading one stored;
    // the last two are sign and exponent, biased by 16383. So 3.0 = 1.5 * 2^1 has the top mantissa
    // byte c0 and exponent 0x4000, and -2.0 has exponent 0x4000 with the sign bit, 0xC000, stored
    // as 00 c0.
    const Case cases[] = {{1.0, "0000000000000080ff3f"},
                          {0.0, "00000000000000000000"},
                          {-2.0, "000000000000008000c0"},
                          {0.5, "0000000000000080fe3f"},
                          {3.0, "00000000000000c00040"}};
    for (const Case& c : cases) {
        uint8_t b[10];
        DoubleToExtended80(c.v, b);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b), 10).toHex(), QByteArray(c.hex)) << c.v;
        EXPECT_EQ(Extended80ToDouble(b), c.v);
    }
    // Every single survives the round trip exactly.
    for (float f : {0.17638889f, 1e-30f, 3.4e38f, -7.25f, 1.4e-45f}) {
        uint8_t b[10];
        DoubleToExtended80(f, b);
        // The smallest value, 1.4e-45f, is subnormal as a float but an ordinary number once
        // widened to double, so it too must come back unchanged.
        EXPECT_EQ(float(Extended80ToDouble(b)), f);
    }
}

TEST(BrushStream, StrokeOfKindNoneHasNoKindEntryAndReadsBackSolid)
{
    TStrokeBrush none;
    none.Kind = TBrushKind::None;
    none.Color = 0;
    const QByteArray b = StrokeBrushToComponentStream(none, TBrushKind::None);
    // An object with no entries at all: 4 signature bytes, a length byte, the 6 letters of the
    // class name and 3 zeros make 14. The size is given explicitly because the text contains zero
    // bytes.
    EXPECT_EQ(b, QByteArray("TPF0\x06TSaver\x00\x00\x00", 14));
    const auto back = StrokeBrushFromComponentStream(b);
    ASSERT_TRUE(back);
    // The kind does not survive: with no entry to say otherwise the reader gives Solid, so a
    // stroke of kind None cannot be told from a solid one by this stream alone.
    EXPECT_EQ(back->Kind, TBrushKind::Solid);
    EXPECT_EQ(back->Color, 0u);
}

TEST(BrushStream, FillOfKindNoneWritesNoChunk)
{
    TMemoryStream ms;
    TBrush none;
    none.Kind = TBrushKind::None;
    WriteFillBrushChunk(ms, &none, uint8_t(TBrushKind::None), 0);
    WriteFillBrushChunk(ms, nullptr, uint8_t(TBrushKind::None), 0);
    EXPECT_EQ(ms.Size(), 0);
    TStrokeBrush stroke;
    WriteStrokeBrushChunk(ms, &stroke, uint8_t(TBrushKind::None), 0);
    // Strokes differ from fills here: the same None argument still yields a chunk, with a payload
    // behind its 32-byte header.
    EXPECT_GT(ms.Size(), 32);
}

TEST(BrushStream, EntriesRoundTrip)
{
    // The fractions used (2.5, 1.5, 0.5, 0.25) are exact in binary, so the comparisons below can
    // ask for equality instead of a tolerance.
    TStrokeBrush s;
    s.Kind = TBrushKind::Solid;
    s.Color = 0xFF102030;
    s.Thickness = 2.5f;
    s.Cap = TStrokeCap::Round;
    s.Join = TStrokeJoin::Bevel;
    s.SetCustomDash({3, 1.5f}, 0.5f);
    const auto sb = StrokeBrushFromComponentStream(StrokeBrushToComponentStream(s, TBrushKind::None));
    ASSERT_TRUE(sb);
    EXPECT_EQ(sb->Color, s.Color);
    EXPECT_EQ(sb->Thickness, 2.5f);
    EXPECT_EQ(sb->Cap, TStrokeCap::Round);
    EXPECT_EQ(sb->Join, TStrokeJoin::Bevel);
    EXPECT_EQ(sb->Dash, TStrokeDash::Custom);
    EXPECT_EQ(sb->CustomDash, (std::vector<float>{3, 1.5f}));
    EXPECT_EQ(sb->DashOffset, 0.5f);

    TBrush g;
    g.Kind = TBrushKind::Gradient;
    g.Gradient.Points = {{0xFFFF0000, 0}, {0x8000FF00, 0.25f}, {0xFF0000FF, 1}};
    g.Gradient.StopPosition = {1, 0.5f};
    const auto gb = FillBrushFromComponentStream(FillBrushToComponentStream(g, TBrushKind::None));
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->Kind, TBrushKind::Gradient);
    ASSERT_EQ(gb->Gradient.Points.size(), 3u);
    EXPECT_EQ(gb->Gradient.Points[1].Color, 0x8000FF00u);
    EXPECT_EQ(gb->Gradient.Points[1].Offset, 0.25f);
    EXPECT_EQ(gb->Gradient.StopPosition.X, 1.0f);
    EXPECT_EQ(gb->Gradient.StopPosition.Y, 0.5f);

    TBrush solid = TBrush::MakeSolid(0xFFAABBCC);
    const auto fb = FillBrushFromComponentStream(FillBrushToComponentStream(solid, TBrushKind::None));
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->Kind, TBrushKind::Solid);
    EXPECT_EQ(fb->Color, 0xFFAABBCCu);
}

TEST(BrushStream, MalformedStreamsGiveNil)
{
    TStrokeBrush s;
    s.SetCustomDash({1, 2}, 0);
    const QByteArray good = StrokeBrushToComponentStream(s, TBrushKind::None);
    // Every proper prefix is tried, from nothing up to all but the last byte, so a cut inside a
    // name, a value or the closing zeros must each give nil.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(StrokeBrushFromComponentStream(good.left(n))) << n;
    // A dash count far beyond the binary's bytes.
    QByteArray huge = good;
    // Steps over the 10 letters of the name, one type byte and the 4-byte size of the binary,
    // which leads to the dash count. The four bytes then written make it 0x7FFFFFFF, while the
    // stated size stays as it was.
    const qsizetype at = huge.indexOf("CustomDash") + 10 + 1 + 4;
    huge[at] = char(0xFF);
    huge[at + 1] = char(0xFF);
    huge[at + 2] = char(0xFF);
    huge[at + 3] = char(0x7F);
    EXPECT_FALSE(StrokeBrushFromComponentStream(huge));
    EXPECT_FALSE(FillBrushFromComponentStream(QByteArray("TPF1\x06TSaver\x00\x00\x00", 14)));
}

// --- QOI ----------------------------------------------------------------------------------------------

TEST(QoiCodec, PicturesRoundTripExactly)
{
    const ISharedBM bm = MakePicture(37, 11, 5);
    const QByteArray q = QoiEncode(*bm->BM());
    EXPECT_TRUE(q.startsWith("qoif"));
    const QImage back = QoiDecode(q);
    ASSERT_FALSE(back.isNull());
    // Image equality also compares the pixel format, so the source is first brought to the
    // decoder's ARGB32.
    EXPECT_EQ(back, bm->BM()->convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(BitmapHash64(back), bm->Hash64());
}

TEST(QoiCodec, BadSignatureOrImpossibleSizeGivesNull)
{
    const QByteArray q = QoiEncode(*MakePicture(4, 4, 1)->BM());
    QByteArray badSig = q;
    badSig[0] = 'x';
    EXPECT_TRUE(QoiDecode(badSig).isNull());
    QByteArray huge = q;
    // The width is big-endian from offset 4, so this is its highest byte: 4 becomes 0x7F000004.
    huge[4] = char(0x7F); // width about two billion
    EXPECT_TRUE(QoiDecode(huge).isNull());
    QByteArray beyond = q; // both sides past 2^31: their product leaves int64
    // Width 0xE50000FF times height 0xFFFFFF7F is about 1.65e19, above the int64 limit of about
    // 9.22e18. A size check that multiplies first would wrap to a negative number and let the
    // picture through.
    beyond.replace(4, 8, QByteArray("\xE5\x00\x00\xFF\xFF\xFF\xFF\x7F", 8));
    EXPECT_TRUE(QoiDecode(beyond).isNull());
    QByteArray noEnd = q;
    // Spoils only the last byte of the closing marker; the pixels before it are complete, yet the
    // picture is refused.
    noEnd[noEnd.size() - 1] = 0;
    EXPECT_TRUE(QoiDecode(noEnd).isNull());
    for (int n = 0; n < q.size(); ++n)
        EXPECT_TRUE(QoiDecode(q.left(n)).isNull()) << n;
}

// The body read a slice at a time gives the document the whole read gives, and refuses what it
// refuses: every slice size, from a chunk a step to the whole body in one.
TEST(DocBodyReader, ReadsInSlicesTheDocumentTheWholeReadGives)
{
    TRefPtr<TShapeDoc> rich = MakeRichDoc();
    for (int i = 0; i < 40; ++i)
        AddShapeOwned(*rich->ShapeList(), MakeRectShape(float(i), 0, float(i) + 5, 5));
    const QByteArray body = SaveBody(rich.Get());
    // The reference is the body loaded in one go and saved again, not the original bytes, so the
    // slices are measured against the whole read and not against what a load and save may alter.
    const QByteArray whole = SaveBody(LoadBody(body).Get());
    ASSERT_FALSE(whole.isEmpty());
    for (const int64_t slice : {int64_t(1), int64_t(64), int64_t(4096), INT64_MAX}) {
        SCOPED_TRACE(slice);
        TMemoryStream ms(body);
        TDocBodyReader reader(ms);
        EXPECT_FALSE(reader.Complete());
        int32_t steps = 0;
        // The step limit turns a reader that makes no progress into a failed assertion below
        // instead of an endless loop.
        while (!reader.ReadBytes(slice) && steps < 100000)
            ++steps;
        ASSERT_TRUE(reader.Complete());
        EXPECT_EQ(reader.Position(), reader.Size());
        if (slice == 1)
            EXPECT_GT(reader.Steps(), rich->ShapeList()->Count()) << "a step reads at least a chunk, never the rest";
        if (slice == INT64_MAX)
            EXPECT_EQ(reader.Steps(), 1);
        TRefPtr<TShapeDoc> doc = reader.TakeDoc();
        ASSERT_TRUE(doc);
        // Taking hands the document over, so a second call finds none.
        EXPECT_FALSE(reader.TakeDoc()) << "taken once";
        EXPECT_EQ(doc->ShapeList()->Count(), rich->ShapeList()->Count());
        EXPECT_EQ(SaveBody(doc.Get()), whole);
    }
    // Cut bodies: nil both ways, whatever the slice.
    for (const qsizetype keep : {qsizetype(0), qsizetype(10), body.size() / 3, body.size() - 1}) {
        SCOPED_TRACE(keep);
        const QByteArray cut = body.left(keep);
        EXPECT_FALSE(LoadBody(cut));
        for (const int64_t slice : {int64_t(1), INT64_MAX}) {
            TMemoryStream ms(cut);
            TDocBodyReader reader(ms);
            // A failed read also has to report that it is finished, otherwise this loop would
            // never end on a cut body; the failure shows only in the missing document.
            while (!reader.ReadBytes(slice)) {}
            EXPECT_FALSE(reader.TakeDoc());
            // A body that is merely cut short must not be reported as one with pictures that are
            // too large.
            EXPECT_FALSE(reader.PicturesTooLarge());
        }
    }
    // A reader dropped halfway leaves nothing behind.
    {
        TMemoryStream ms(body);
        auto reader = std::make_unique<TDocBodyReader>(ms);
        reader->ReadBytes(body.size() / 2);
        EXPECT_FALSE(reader->Complete());
        EXPECT_FALSE(reader->TakeDoc()) << "no document before the end";
        reader.reset();
    }
}

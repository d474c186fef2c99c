// Bad bodies lose nothing: truncations, byte flips and huge counts give nil or a document without
// the broken shape, never a crash, an exception or a huge allocation.
#include "DocFixtures.h"
#include "document/files/BrushStream.h"
#include "document/files/QoiCodec.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

struct TChunkAt {
    qsizetype At;
    TRHeader Header;
    int Depth; // 1 for the document's own chunks, more inside shapes
};

// Every chunk header of a body, where it stands and how deep it is nested.
std::vector<TChunkAt> ChunkHeaders(const QByteArray& body)
{
    std::vector<TChunkAt> out;
    TMemoryStream ms(body);
    ms.SetPosition(20);
    TRHeader h;
    int depth = 0;
    while (ReadChunkHeader(ms, h)) {
        if (h.RType == rtEnd)
            --depth;
        out.push_back({qsizetype(ms.Position()) - 32, h, depth});
        if (h.RType == rtBegin)
            ++depth;
        else if (h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    return out;
}

void PutU32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// A w by h QOI picture of one colour, written as runs (about w * h / 62 bytes).
QByteArray OneColourQoi(uint32_t w, uint32_t h)
{
    QByteArray q("qoif");
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i)
            q += char(v >> (8 * i));
    q += char(4);
    q += char(0);
    q += QByteArray("\xFF\x10\x20\x30\xFF", 5);
    for (int64_t left = int64_t(w) * h - 1; left > 0; left -= 62)
        q += char(0xC0 | int(std::min<int64_t>(left, 62) - 1));
    q += QByteArray(7, '\0');
    q += char(1);
    return q;
}

// A body of `count` logos whose pictures are w by h (each its own bitmap chunk).
QByteArray BodyWithPictures(int count, uint32_t w, uint32_t h)
{
    auto doc = MakeRef<TShapeDoc>();
    for (int i = 0; i < count; ++i)
        doc->ShapeList()->Add(MakeLogo(MakePicture(3, 3, 10 + i), true).Detach());
    QByteArray body = SaveBody(doc.Get());
    const QByteArray picture = OneColourQoi(w, h);
    int replaced = 0;
    const std::vector<TChunkAt> chunks = ChunkHeaders(body);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        if (it->Header.RType != rtBitmap)
            continue;
        body.replace(it->At + 32, it->Header.RLen, picture);
        PutU32(body, it->At + 12, uint32_t(picture.size()));
        ++replaced;
    }
    EXPECT_EQ(replaced, count);
    return body;
}

int ShapeCount(const QByteArray& body)
{
    auto doc = LoadBody(body);
    return doc ? doc->ShapeList()->Count() : -1;
}

} // namespace

TEST(HostileBody, EveryTruncationGivesNilOrAShorterDocument)
{
    auto doc = MakeRichDoc();
    const QByteArray body = SaveBody(doc.Get());
    const int full = ShapeCount(body);
    ASSERT_EQ(full, doc->ShapeList()->Count());
    for (qsizetype n = 0; n < body.size(); ++n) {
        // Without its end chunk the document never loads.
        EXPECT_EQ(ShapeCount(body.left(n)), -1) << n;
    }
}

TEST(HostileBody, ByteFlipsNeverCrash)
{
    auto doc = MakeRichDoc();
    const QByteArray body = SaveBody(doc.Get());
    std::mt19937 rng(17);
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = body;
        const int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; ++k)
            b[qsizetype(rng() % uint32_t(b.size()))] ^= char(1 << (rng() % 8));
        const int n = ShapeCount(b);
        EXPECT_LE(n, doc->ShapeList()->Count() + 1);
    }
    // Every single byte set to 0xFF in turn.
    for (qsizetype i = 0; i < body.size(); ++i) {
        QByteArray b = body;
        b[i] = char(0xFF);
        ShapeCount(b);
    }
}

TEST(HostileBody, HugeLengthsAndCountsInEachRecordDropOnlyTheirShape)
{
    auto doc = MakeRichDoc();
    const QByteArray body = SaveBody(doc.Get());
    const int full = ShapeCount(body);
    int inShapes = 0;
    for (const TChunkAt& c : ChunkHeaders(body)) {
        const TRHeader& h = c.Header;
        if (h.RType == rtBegin || h.RType == rtEnd)
            continue;
        // A payload length beyond the stream ends the reading of the object (and of the document,
        // which then misses its end chunk).
        QByteArray b = body;
        PutU32(b, c.At + 12, 0x7FFFFFF0u);
        EXPECT_LE(ShapeCount(b), full) << h.RType;
        // A huge count at the start of the payload (points of curves and paths, picture sizes,
        // dash counts) or inside it: a shape's record costs at most that shape.
        if (h.RLen >= 8) {
            for (qsizetype off : {qsizetype(0), qsizetype(1), qsizetype(4)}) {
                QByteArray m = body;
                PutU32(m, c.At + 32 + off, 0x7FFFFFFFu);
                const int n = ShapeCount(m);
                if (c.Depth > 1) {
                    ++inShapes;
                    EXPECT_GE(n, full - 1) << h.RType << " at " << off;
                }
                EXPECT_LE(n, full) << h.RType << " at " << off;
            }
        }
    }
    EXPECT_GT(inShapes, 30);
}

TEST(HostileBody, HugePictureDimensionsAreRefusedBeforeAllocation)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeLogo(MakePicture(3, 3, 4), true).Detach());
    const QByteArray body = SaveBody(doc.Get());
    const qsizetype q = body.indexOf("qoif");
    ASSERT_GT(q, 0);
    QByteArray b = body;
    for (int i = 4; i < 12; ++i)
        b[q + i] = char(0x7F);
    auto back = LoadBody(b);
    ASSERT_TRUE(back);
    // The logo keeps its outlines; its picture is gone.
    ASSERT_EQ(back->ShapeList()->Count(), 1);
    EXPECT_FALSE(static_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 0))->Image());
}

TEST(HostileBody, DeepNestingIsRefused)
{
    // Ten thousand nested group begin chunks: refused without exhausting the stack.
    TMemoryStream ms;
    WriteDocFileHeader(ms);
    TRHeader doc = InitBeginChunkHeader(cidShapeDoc, 1);
    WriteChunkHeader(ms, doc);
    for (uint32_t i = 0; i < 10000; ++i)
        WriteChunkHeader(ms, InitBeginChunkHeader(cidGroupShape, 2 + i));
    doc.RType = rtEnd;
    WriteChunkHeader(ms, doc);
    EXPECT_FALSE(LoadBody(ms.Data()));
}

TEST(HostileBody, FailedLoadLeavesTheOpenDocumentUntouched)
{
    auto open = MakeRichDoc();
    const QByteArray before = SaveBody(open.Get());
    QByteArray bad = before;
    bad.chop(1);
    EXPECT_FALSE(LoadBody(bad));
    EXPECT_EQ(SaveBody(open.Get()), before);
}

// Writes the fuzz seed corpora (valid bodies of this writer) when CORVANE_FUZZ_SEED_DIR is set.
TEST(HostileBody, SeedCorpusCanBeWritten)
{
    const QByteArray dir = qgetenv("CORVANE_FUZZ_SEED_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_FUZZ_SEED_DIR not set";
    const QString root = QString::fromLocal8Bit(dir);
    auto write = [&](const QString& target, const QString& name, const QByteArray& data) {
        QDir().mkpath(root + QLatin1Char('/') + target);
        QFile f(root + QLatin1Char('/') + target + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    auto empty = MakeRef<TShapeDoc>();
    write(QStringLiteral("document_body"), QStringLiteral("empty.cdoc"), SaveBody(empty.Get()));
    write(QStringLiteral("document_body"), QStringLiteral("rich.cdoc"), SaveBody(MakeRichDoc().Get()));
    auto one = MakeRef<TShapeDoc>();
    one->ShapeList()->Add(MakeLineShape(0, 0, 10, 0).Detach());
    write(QStringLiteral("document_body"), QStringLiteral("line.cdoc"), SaveBody(one.Get()));
    TStrokeBrush s;
    s.SetCustomDash({2, 1}, 0);
    s.Join = TStrokeJoin::Round;
    write(QStringLiteral("document_brush_stream"), QStringLiteral("stroke.bin"),
          StrokeBrushToComponentStream(s, TBrushKind::None));
    TBrush g;
    g.Kind = TBrushKind::Gradient;
    g.Gradient.Style = TGradientStyle::Radial;
    write(QStringLiteral("document_brush_stream"), QStringLiteral("gradient.bin"),
          FillBrushToComponentStream(g, TBrushKind::None));
    write(QStringLiteral("document_qoi"), QStringLiteral("small.qoi"), QoiEncode(*MakePicture(9, 7, 2)->BM()));
}

TEST(HostileBody, PicturesOverTheDesignBudgetAreRefusedFromTheirDeclaredSizes)
{
    // Each picture is under the per-picture cap; together they are not. Refused before any is
    // decoded: the budget in charge has spent nothing.
    const QByteArray big = BodyWithPictures(10, 7999, 8000);
    EXPECT_EQ(BodyDeclaredPicturePixels(*std::make_unique<TMemoryStream>(big)), 10 * int64_t(7999) * 8000);
    {
        TBodyPictureBudget outer;
        TMemoryStream ms(big);
        bool tooLarge = false;
        EXPECT_FALSE(TShapeDoc::LoadDocFromStream(&ms, &tooLarge));
        EXPECT_TRUE(tooLarge);
        EXPECT_EQ(outer.Spent(), 0);
        EXPECT_TRUE(outer.Exceeded());
    }
    // Around the figure, with a smaller budget in charge: all that fit load and are charged once.
    const struct {
        int Count;
        bool Loads;
    } cases[] = {{1, true}, {4, true}, {5, false}, {40, false}};
    for (const auto& c : cases) {
        TBodyPictureBudget outer(1'000'000);
        TMemoryStream ms(BodyWithPictures(c.Count, 500, 500));
        bool tooLarge = !c.Loads;
        const TRefPtr<TShapeDoc> doc = TShapeDoc::LoadDocFromStream(&ms, &tooLarge);
        EXPECT_EQ(doc != nullptr, c.Loads) << c.Count;
        EXPECT_EQ(tooLarge, !c.Loads) << c.Count;
        EXPECT_EQ(outer.Spent(), c.Loads ? c.Count * 250000 : 0) << c.Count;
        if (doc)
            for (int i = 0; i < c.Count; ++i) {
                auto* logo = static_cast<TLogoShape*>(ShapeAt(*doc->ShapeList(), i));
                ASSERT_TRUE(logo->Image()) << c.Count;
                EXPECT_EQ(logo->Image()->BM()->size(), QSize(500, 500));
            }
    }
}

// With no budget of the caller's in charge, the body's own refuses the same: read whole or a slice
// at a time.
TEST(HostileBody, PicturesOverTheDesignBudgetAreRefusedWithoutABudgetOfTheCallers)
{
    const QByteArray big = BodyWithPictures(10, 7999, 8000);
    {
        TMemoryStream ms(big);
        bool tooLarge = false;
        EXPECT_FALSE(TShapeDoc::LoadDocFromStream(&ms, &tooLarge));
        EXPECT_TRUE(tooLarge);
    }
    TMemoryStream ms(big);
    TDocBodyReader reader(ms);
    while (!reader.ReadBytes(1)) {}
    EXPECT_FALSE(reader.TakeDoc());
    EXPECT_TRUE(reader.PicturesTooLarge());
}

TEST(HostileBody, PicturesTheWalkCannotSeeStillShareTheBudget)
{
    // Charged one by one as they are decoded: the third of 400 x 400 is refused before decoding.
    TBodyPictureBudget outer(400'000);
    EXPECT_TRUE(TBodyPictureBudget::Charge(160'000));
    EXPECT_TRUE(TBodyPictureBudget::Charge(160'000));
    EXPECT_FALSE(TBodyPictureBudget::Charge(160'000));
    EXPECT_EQ(outer.Spent(), 320'000);
    EXPECT_TRUE(outer.Exceeded());
    TBodyPictureBudget inner(10);
    EXPECT_TRUE(inner.Exceeded()); // the outer one is in charge
    EXPECT_EQ(inner.Spent(), 320'000);
}

// Text shapes: their settings lists, their stored objects and how they load, copy and flatten.
#include "DocFixtures.h"
#include "curves/GeoCurveClass.h"
#include "document/files/ShapeLoaders.h"
#include "document/TextShapes.h"
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TGeoCurve> BaseLine(std::initializer_list<TPointF> pts)
{
    auto g = std::make_unique<TGeoCurve>();
    g->SetClosed(false);
    g->BeginUpdate(1e-4f);
    for (const TPointF& p : pts)
        g->RawLineto(p);
    g->CloseCurrentContour(false);
    g->EndUpdate();
    return g;
}

template <class T>
TRefPtr<T> MakeText(const QString& text)
{
    auto t = MakeRef<T>(MakeRectCurve(10, 10, 60, 30));
    t->SetUserText(text);
    t->SetFontName(QStringLiteral("Sans"));
    t->SetFontSize(12.5f);
    t->SetCol(0xFF112233);
    return t;
}

TRefPtr<TSimplePathText> MakePathText()
{
    auto t = MakeText<TSimplePathText>(QStringLiteral("along"));
    t->SetBaseGeo(BaseLine({{0, 0}, {50, 0}, {100, 20}}));
    t->SetOffset(1.5f);
    t->SetStartPos(0.125f);
    t->SetBasePos(0.5f);
    t->SetPathStyle(2);
    return t;
}

QByteArray CurveBytes(const TBezierCurve* c)
{
    TMemoryStream ms;
    if (c)
        c->SaveToStream(&ms);
    return ms.Data();
}

// The shape written as one object, ids from 1.
QByteArray TextShapeObjectBytes(TShape* s)
{
    ResetRecordIDCounter();
    TMemoryStream ms;
    s->SaveToStream(ms);
    return ms.Data();
}

// Loads one object written by ObjectBytes through the class-id dispatch.
TRefPtr<TShape> LoadObject(const QByteArray& b)
{
    TMemoryStream ms(b);
    TRHeader h;
    if (!ReadChunkHeader(ms, h))
        return nullptr;
    return LoadShapeFromHeader(h, ms);
}

// The payload of the first chunk of that kind and tag.
QByteArray ChunkPayload(const QByteArray& b, uint32_t kind, uint32_t tag)
{
    TMemoryStream ms(b);
    TRHeader h;
    while (ReadChunkHeader(ms, h)) {
        if (h.RType == rtBegin || h.RType == rtEnd)
            continue;
        QByteArray p;
        if (!ReadChunkPayload(ms, h, p))
            break;
        if (h.RType == kind && h.RTag == tag)
            return p;
    }
    return QByteArray();
}

QStringList ChunkLines(const QByteArray& b, uint32_t kind, uint32_t tag)
{
    const QByteArray p = ChunkPayload(b, kind, tag);
    if (p.isEmpty())
        return {};
    return SplitTextLines(QString::fromUtf8(p.mid(3)));
}

// Every byte of the first chunk of that kind and tag: (offset of its header, its length).
std::pair<qsizetype, uint32_t> FindChunk(const QByteArray& b, uint32_t kind, uint32_t tag)
{
    TMemoryStream ms(b);
    TRHeader h;
    while (ReadChunkHeader(ms, h)) {
        const qsizetype at = qsizetype(ms.Position()) - ChunkHeaderSize;
        if (h.RType == kind && h.RTag == tag)
            return {at, h.RLen};
        if (h.RType != rtBegin && h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    return {-1, 0};
}

class GermanLocale {
public:
    GermanLocale() : FSaved(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    ~GermanLocale()
    {
        QLocale::setDefault(FSaved);
        std::setlocale(LC_NUMERIC, "C");
    }

private:
    QLocale FSaved;
};

// Another test of this binary uses 1020 as its example of a registered id and then unregisters it;
// the built-in text loaders are put back before each text body test.
class TextBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterShapeLoader(cidSimpleText, &TSimpleText::LoadShapeFromStream);
        RegisterShapeLoader(cidArcText, &TSimpleArcText::LoadShapeFromStream);
        RegisterShapeLoader(cidPathText, &TSimplePathText::LoadShapeFromStream);
    }
};

} // namespace

// --- Settings lists -------------------------------------------------------------------------------

TEST(TextSettings, DefaultArcTextStoresArcKeysAfterFontKeysWithDecimalPointsUnderAnyLocale)
{
    const QStringList expected = {
        QStringLiteral("FontSize=0"),
        QStringLiteral("FontName="),
        QStringLiteral("FontBold=0"),
        QStringLiteral("FontItalic=0"),
        QStringLiteral("FontAlign=0"),
        QStringLiteral("PureRadius=100"),
        QStringLiteral("StartAngle=-1.57079637050629"),
        QStringLiteral("BasePos=0.25"),
        QStringLiteral("BotAdjust=0"),
        QStringLiteral("LineSpace=1"),
        QStringLiteral("ArcStyle=0"),
    };
    for (bool german : {false, true}) {
        std::unique_ptr<GermanLocale> de;
        if (german)
            de = std::make_unique<GermanLocale>();
        auto arc = MakeRef<TSimpleArcText>(MakeRectCurve(0, 0, 10, 10));
        EXPECT_EQ(arc->SettingsLines(), expected) << german;
        // The stored object carries the same list under the arc tag.
        arc->SetUserText(QStringLiteral("x"));
        EXPECT_EQ(ChunkLines(TextShapeObjectBytes(arc.Get()), rtText, tagArcSettings), expected) << german;
    }
}

TEST(TextSettings, PathTextStoresPathKeysAfterFontKeysAndStartsCentred)
{
    auto t = MakeRef<TSimplePathText>();
    EXPECT_EQ(t->FontAlign(), 1);
    t->SetFontSize(12.25f);
    t->SetFontBold(true);
    t->SetOffset(-2.5f);
    EXPECT_EQ(t->SettingsLines(),
              QStringList({QStringLiteral("FontSize=12.25"), QStringLiteral("FontName="), QStringLiteral("FontBold=-1"),
                           QStringLiteral("FontItalic=0"), QStringLiteral("FontAlign=1"), QStringLiteral("Offset=-2.5"),
                           QStringLiteral("StartPos=0"), QStringLiteral("BasePos=0"), QStringLiteral("PathStyle=0")}));
}

TEST(TextSettings, ReadingKeepsFieldsWhoseValueIsMissingOrDoesNotParse)
{
    struct Case {
        const char* Line;
        float Size;
        bool Bold;
        int32_t Align;
        const char* Name;
    };
    // Starting values: size 7, bold, align 2, name "Old".
    const Case cases[] = {
        {"FontBold=-1", 7, true, 2, ""},    {"FontBold=True", 7, false, 2, ""},
        {"FontBold=1", 7, false, 2, ""},    {"FontSize=12.5", 12.5f, false, 2, ""},
        {"FontSize=12,5", 7, false, 2, ""}, {"FontSize=", 7, false, 2, ""},
        {"fontsize=3", 3, false, 2, ""},    {"FontAlign=x", 7, false, 2, ""},
        {"FontAlign=4", 7, false, 4, ""},   {"FontName=Serif=Bold", 7, false, 2, "Serif=Bold"},
    };
    for (const Case& c : cases) {
        for (bool german : {false, true}) {
            std::unique_ptr<GermanLocale> de;
            if (german)
                de = std::make_unique<GermanLocale>();
            auto t = MakeRef<TSimpleText>();
            t->SetFontSize(7);
            t->SetFontBold(true);
            t->SetFontAlign(2);
            t->SetFontName(QStringLiteral("Old"));
            t->ApplySettingsLines({QString::fromLatin1(c.Line)});
            EXPECT_EQ(t->FontSize(), c.Size) << c.Line;
            EXPECT_EQ(t->FontBold(), c.Bold) << c.Line;
            EXPECT_EQ(t->FontAlign(), c.Align) << c.Line;
            // The name is always assigned, empty when missing.
            EXPECT_EQ(t->FontName(), QString::fromLatin1(c.Name)) << c.Line;
        }
    }
}

TEST(TextSettings, JobFontSizeIsTheFontHeightThroughTheFrame)
{
    auto t = MakeText<TSimpleText>(QStringLiteral("a"));
    t->SetFontSize(0);
    EXPECT_EQ(t->JobFontSize(), 0);
    t->SetFontSize(10);
    t->Transform({{5, 5}, {0, 3}, {-3, 0}}); // turned a quarter and scaled by 3
    // Single-precision frame products: a few units in the last place of 30.
    EXPECT_NEAR(t->JobFontSize(), 30, 1e-4);
}

// --- Stored objects -------------------------------------------------------------------------------

TEST_F(TextBody, EachKindReloadsItsSettingsOutlineAndTextAndWritesTheSameBytesAgain)
{
    auto simple = MakeText<TSimpleText>(QStringLiteral("two\r\nlines\r\n"));
    simple->SetFontItalic(true);
    simple->SetFontAlign(2);
    simple->SetName(QStringLiteral("label"));
    auto arc = MakeText<TSimpleArcText>(QStringLiteral("round"));
    arc->SetPureRadius(42.5f);
    arc->SetStartAngle(0.75f);
    arc->SetArcStyle(3);
    auto stroke = std::make_unique<TShapeStrokeBrush>();
    stroke->Color = 0xFF00FF00;
    stroke->Thickness = 0.25f;
    arc->SetStrokeBrush(std::move(stroke));
    auto path = MakePathText();

    for (TSimpleText* t : {static_cast<TSimpleText*>(simple.Get()), static_cast<TSimpleText*>(arc.Get()),
                               static_cast<TSimpleText*>(path.Get())}) {
        const QByteArray bytes = TextShapeObjectBytes(t);
        ASSERT_FALSE(bytes.isEmpty());
        TRefPtr<TShape> back = LoadObject(bytes);
        ASSERT_TRUE(back) << t->ClassID();
        EXPECT_EQ(back->ClassID(), t->ClassID());
        auto* b = dynamic_cast<TSimpleText*>(back.Get());
        ASSERT_TRUE(b);
        EXPECT_EQ(b->SettingsLines(), t->SettingsLines());
        // Only the simple and the path text end every line with a break.
        const QString text = t->UserText();
        EXPECT_EQ(b->UserText(),
                  t == arc.Get() || text.endsWith(QStringLiteral("\r\n")) ? text : text + QStringLiteral("\r\n"));
        EXPECT_EQ(b->Name(), t->Name());
        EXPECT_EQ(b->Col(), t->Col());
        EXPECT_EQ(CurveBytes(b->Curve()), CurveBytes(t->Curve()));
        // A loaded stroke brush starts from the reader's kind, so its second save is the fixed point;
        // without brushes the first save is already.
        const QByteArray second = TextShapeObjectBytes(b);
        if (!t->StrokeBrush()) {
            EXPECT_EQ(second, bytes) << t->ClassID();
        }
        TRefPtr<TShape> third = LoadObject(second);
        ASSERT_TRUE(third);
        EXPECT_EQ(TextShapeObjectBytes(third.Get()), second) << t->ClassID();
    }
    TRefPtr<TShape> arcBack = LoadObject(TextShapeObjectBytes(arc.Get()));
    auto* backArc = dynamic_cast<TSimpleArcText*>(arcBack.Get());
    ASSERT_TRUE(backArc);
    ASSERT_TRUE(backArc->StrokeBrush());
    EXPECT_EQ(backArc->StrokeBrush()->Color, 0xFF00FF00u);
    TRefPtr<TShape> backPath = LoadObject(TextShapeObjectBytes(path.Get()));
    auto* bp = dynamic_cast<TSimplePathText*>(backPath.Get());
    ASSERT_TRUE(bp && bp->BaseGeo());
    EXPECT_EQ(bp->BaseGeo()->Nodes().size(), path->BaseGeo()->Nodes().size());
}

TEST_F(TextBody, ObjectLayoutFollowsTheStoredOrder)
{
    auto path = MakePathText();
    path->SetName(QStringLiteral("n"));
    const QByteArray b = TextShapeObjectBytes(path.Get());
    TMemoryStream ms(b);
    TRHeader h;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    while (ReadChunkHeader(ms, h)) {
        seen.emplace_back(h.RType, h.RTag);
        if (h.RType != rtBegin && h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{rtBegin, 0},
                                                                 {rtShapeBlock, 0},
                                                                 {rtCurve, 0},
                                                                 {rtText, tagPathSettings},
                                                                 {rtText, tagUserText},
                                                                 {rtText, tagShapeName},
                                                                 {rtStream, tagPathTextGeo},
                                                                 {rtEnd, 0}};
    EXPECT_EQ(seen, expected);
    // The base path: one 74-byte record and 12 bytes per node.
    EXPECT_EQ(FindChunk(b, rtStream, tagPathTextGeo).second,
              uint32_t(GeoCurveRecSize + CurvePtRecSize * int(path->BaseGeo()->Nodes().size())));
}

TEST_F(TextBody, UserTextComesBackWithLineBreaksAfterEveryLineExceptOnArcs)
{
    struct Case {
        QString Typed;
        QString Simple;
        QString Arc;
    };
    const Case cases[] = {
        {QStringLiteral("one"), QStringLiteral("one\r\n"), QStringLiteral("one")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\nb")},
        {QStringLiteral("\r\n\r\ntop"), QStringLiteral("\r\n\r\ntop\r\n"), QStringLiteral("top")},
    };
    for (const Case& c : cases) {
        TRefPtr<TShape> s = LoadObject(TextShapeObjectBytes(MakeText<TSimpleText>(c.Typed).Get()));
        TRefPtr<TShape> a = LoadObject(TextShapeObjectBytes(MakeText<TSimpleArcText>(c.Typed).Get()));
        ASSERT_TRUE(s && a);
        EXPECT_EQ(static_cast<TSimpleText*>(s.Get())->UserText(), c.Simple);
        EXPECT_EQ(static_cast<TSimpleText*>(a.Get())->UserText(), c.Arc);
    }
}

TEST_F(TextBody, TextWithoutUserTextOrOutlineIsNotSaved)
{
    EXPECT_TRUE(TextShapeObjectBytes(MakeText<TSimpleText>(QString()).Get()).isEmpty());
    auto noCurve = MakeRef<TSimpleArcText>();
    noCurve->SetUserText(QStringLiteral("x"));
    EXPECT_TRUE(TextShapeObjectBytes(noCurve.Get()).isEmpty());
}

TEST_F(TextBody, ObjectsMissingARequiredPartFailToLoad)
{
    const QByteArray good = TextShapeObjectBytes(MakePathText().Get());
    ASSERT_TRUE(LoadObject(good));
    // A chunk cut out entirely: the settings, the user text, the outline, the block, the base path.
    for (auto [kind, tag] : {std::pair{rtText, uint32_t(tagPathSettings)}, std::pair{rtText, uint32_t(tagUserText)},
                             std::pair{rtCurve, uint32_t(tagNone)}, std::pair{rtShapeBlock, uint32_t(tagNone)},
                             std::pair{rtStream, uint32_t(tagPathTextGeo)}}) {
        const auto [at, len] = FindChunk(good, kind, tag);
        ASSERT_GE(at, 0) << kind;
        QByteArray b = good;
        b.remove(at, ChunkHeaderSize + len);
        EXPECT_FALSE(LoadObject(b)) << kind << "/" << tag;
    }
    // Settings of another kind's tag do not count: a simple text's list stored under the arc tag.
    QByteArray simple = TextShapeObjectBytes(MakeText<TSimpleText>(QStringLiteral("x")).Get());
    const auto [sat, slen] = FindChunk(simple, rtText, tagFontSettings);
    ASSERT_GE(sat, 0);
    simple[sat + 20] = char(tagArcSettings);
    EXPECT_FALSE(LoadObject(simple));
}

TEST_F(TextBody, BasePathRecordsOutsideTheirLimitsMakeNoBasePath)
{
    const QByteArray good = TextShapeObjectBytes(MakePathText().Get());
    const auto [at, len] = FindChunk(good, rtStream, tagPathTextGeo);
    ASSERT_GE(at, 0);
    const qsizetype countAt = at + ChunkHeaderSize + 2 + 12 + 24; // Filled, Closed, three ints, the frame
    auto withCount = [&](int32_t n) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[countAt + i] = char(uint32_t(n) >> (8 * i));
        return b;
    };
    // Zero nodes, more nodes than the record holds, a negative count.
    const int32_t nodes = int32_t(MakePathText()->BaseGeo()->Nodes().size());
    for (int32_t n : {0, nodes + 1, 1000001, -1, int32_t(0x7FFFFFFF)})
        EXPECT_FALSE(LoadObject(withCount(n))) << n;
    // A record shorter than 74 bytes.
    QByteArray shortRec = good;
    shortRec.remove(at + ChunkHeaderSize + 40, len - 40);
    for (int i = 0; i < 4; ++i)
        shortRec[at + 12 + i] = char(uint32_t(40) >> (8 * i));
    EXPECT_FALSE(LoadObject(shortRec));
}

TEST_F(TextBody, EveryTruncationOfEachKindLoadsNothing)
{
    for (TRefPtr<TSimpleText> t : {TRefPtr<TSimpleText>(MakeText<TSimpleText>(QStringLiteral("a"))),
                                       TRefPtr<TSimpleText>(MakeText<TSimpleArcText>(QStringLiteral("b"))),
                                       TRefPtr<TSimpleText>(MakePathText())}) {
        const QByteArray b = TextShapeObjectBytes(t.Get());
        for (qsizetype n = 0; n < b.size(); ++n)
            EXPECT_FALSE(LoadObject(b.left(n))) << t->ClassID() << " at " << n;
    }
}

TEST_F(TextBody, DocumentWithTextsLoadsThemThroughTheClassTable)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeText<TSimpleText>(QStringLiteral("s")).Detach());
    doc->ShapeList()->Add(MakeText<TSimpleArcText>(QStringLiteral("a")).Detach());
    doc->ShapeList()->Add(MakePathText().Detach());
    const QByteArray body = SaveBody(doc.Get());
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 3);
    EXPECT_EQ(ShapeAt(*back->ShapeList(), 0)->ClassID(), cidSimpleText);
    EXPECT_EQ(ShapeAt(*back->ShapeList(), 1)->ClassID(), cidArcText);
    EXPECT_EQ(ShapeAt(*back->ShapeList(), 2)->ClassID(), cidPathText);
    EXPECT_EQ(SaveBody(back.Get()), body);
}

// --- Copies ---------------------------------------------------------------------------------------

TEST(TextCopies, CloneCarriesSettingsAndAnOwnBasePathButNoBrushes)
{
    auto path = MakePathText();
    path->SetFontItalic(true);
    path->SetName(QStringLiteral("p"));
    path->Zorder = 4;
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    path->SetFillBrush(std::move(fill));
    TRefPtr<TShape> c = path->Clone();
    auto* pc = dynamic_cast<TSimplePathText*>(c.Get());
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->SettingsLines(), path->SettingsLines());
    EXPECT_EQ(pc->UserText(), path->UserText());
    EXPECT_EQ(pc->Name(), path->Name());
    EXPECT_EQ(pc->Zorder, 4);
    EXPECT_EQ(pc->GetID(), path->GetID());
    EXPECT_FALSE(pc->FillBrush());
    ASSERT_TRUE(pc->BaseGeo());
    EXPECT_NE(pc->BaseGeo(), path->BaseGeo());
    EXPECT_NE(pc->Curve(), path->Curve());

    auto arc = MakeText<TSimpleArcText>(QStringLiteral("x"));
    arc->SetBotAdjust(0.5f);
    arc->SetLineSpace(1.25f);
    TRefPtr<TShape> ac = arc->Clone();
    ASSERT_EQ(ac->ClassID(), cidArcText);
    EXPECT_EQ(static_cast<TSimpleText*>(ac.Get())->SettingsLines(), arc->SettingsLines());
}

TEST(TextCopies, FlattenedTextIsAPlainPathWithTheSameOutlineAndColour)
{
    auto t = MakeText<TSimpleArcText>(QStringLiteral("flat"));
    t->SetName(QStringLiteral("n"));
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    t->FlattenTo(list);
    ASSERT_EQ(list.Count(), 1);
    TShape* f = ShapeAt(list, 0);
    EXPECT_EQ(f->ClassID(), cidBezierShape);
    EXPECT_EQ(f->Col(), t->Col());
    EXPECT_EQ(f->Name(), QStringLiteral("n"));
    EXPECT_EQ(CurveBytes(f->GetBzr()), CurveBytes(t->Curve()));
    // An outline without area flattens to nothing.
    auto line = MakeRef<TSimpleText>(MakePolyline({{0, 0}, {10, 0}}));
    line->SetUserText(QStringLiteral("x"));
    EXPECT_FALSE(line->FlatClone());
    EXPECT_FALSE(MakeRef<TSimpleText>()->FlatClone());
}

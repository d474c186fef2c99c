#include "cutting/RawGeoPathBuilder.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using corvane::test::Near;

namespace {

std::unique_ptr<TSimpleContour> BuilderLine(TPointF a, TPointF b)
{
    auto c = std::make_unique<TSimpleContour>();
    c->AddPt(a);
    c->AddPt(b);
    c->SetToolNo(3);
    return c;
}

} // namespace

TEST(FlattenPath, RectangleGivesOneClosedContourOfFivePoints)
{
    TPathData pd;
    pd.FromSvg(QStringLiteral("M0,0 L10,0 L10,5 L0,5 Z"));
    auto list = FlattenPathToContours(&pd, 0.05f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Count(), 5);
    EXPECT_EQ(list[0]->FirstPt(), list[0]->LastPt());
}

TEST(FlattenPath, OpenFiguresAndStrayEntries)
{
    TPathData pd;
    pd.MoveTo({0, 0});
    pd.LineTo({5, 0});
    pd.LineTo({5, 5});
    pd.ClosePath();
    pd.LineTo({9, 9}); // after a close, before the next move: ignored
    pd.MoveTo({20, 0});
    pd.LineTo({30, 0});
    auto list = FlattenPathToContours(&pd, 0.05f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Count(), 4);
    EXPECT_EQ(list[1]->LastPt(), TPointF(30, 0));

    TPathData truncated;
    truncated.MoveTo({0, 0});
    truncated.LineTo({1, 0});
    truncated.MoveTo({5, 5});
    truncated.Entries().push_back({TPathPointKind::CurveTo, {6, 6}});
    truncated.Entries().push_back({TPathPointKind::CurveTo, {7, 7}});
    auto cut = FlattenPathToContours(&truncated, 0.05f);
    ASSERT_EQ(cut.size(), 2u); // stops at the incomplete curve, keeps what was built
    EXPECT_EQ(cut[1]->Count(), 1);

    TPathData one;
    one.MoveTo({1, 1});
    EXPECT_TRUE(FlattenPathToContours(&one, 0.05f).empty());
    EXPECT_TRUE(FlattenPathToContours(nullptr, 0.05f).empty());
}

TEST(FlattenPath, QuarterCircleStaysWithinTheTolerance)
{
    // Cubic quarter circle of radius 10. The cubic itself is the reference: points lie on it and
    // every chord's midpoint is within Tol of it (checked against a dense sampling, 0.001 mm slack
    // for the sampling step).
    const double k = 0.5522847498307936 * 10;
    const TPointF p0(10, 0), p1(10, float(k)), p2(float(k), 10), p3(0, 10);
    TPathData pd;
    pd.MoveTo(p0);
    pd.CurveTo(p1, p2, p3);
    auto list = FlattenPathToContours(&pd, 0.05f);
    ASSERT_EQ(list.size(), 1u);
    const TSimpleContour& c = *list[0];
    ASSERT_GT(c.Count(), 4);
    auto eval = [&](double t) {
        const double u = 1 - t;
        return TPointF(float(u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X),
                       float(u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y));
    };
    std::vector<TPointF> dense;
    for (int i = 0; i <= 20000; ++i)
        dense.push_back(eval(i / 20000.0));
    auto distToCurve = [&](const TPointF& q) {
        double best = 1e9;
        for (const auto& d : dense)
            best = std::min(best, std::sqrt(double(PtDistSqr(d, q))));
        return best;
    };
    for (int i = 0; i < c.Count(); ++i) {
        EXPECT_LT(distToCurve(c.PtAt(i)), 0.002);
        if (i > 0) {
            EXPECT_FALSE(c.PtAt(i) == c.PtAt(i - 1));
            const TPointF m((c.PtAt(i).X + c.PtAt(i - 1).X) / 2, (c.PtAt(i).Y + c.PtAt(i - 1).Y) / 2);
            EXPECT_LT(distToCurve(m), 0.05 + 0.002);
        }
    }
}

TEST(DashPieces, DashAndGapAlongAStraightLine)
{
    struct Case {
        float length, dash, gap;
        std::vector<std::pair<float, float>> pieces;
    };
    const Case cases[] = {
        {12, 3, 2, {{0, 3}, {5, 8}, {10, 12}}},
        {10, 3, 2, {{0, 3}, {5, 8}}},
        {2, 3, 2, {{0, 2}}},
    };
    for (const Case& k : cases) {
        auto line = BuilderLine({0, 0}, {k.length, 0});
        auto pieces = TRawGeoPathBuilder::BuildDashContour(line.get(), k.dash, k.gap);
        ASSERT_TRUE(pieces);
        ASSERT_EQ(pieces->size(), k.pieces.size()) << k.length;
        for (size_t i = 0; i < k.pieces.size(); ++i) {
            const TSimpleContour& p = *(*pieces)[i];
            EXPECT_EQ(p.ToolNo(), 3);
            // Exact in binary for these lengths; 1e-5 for float rounding of the cursor.
            EXPECT_TRUE(Near(p.FirstPt(), TPointF(k.pieces[i].first, 0), 1e-5));
            EXPECT_TRUE(Near(p.LastPt(), TPointF(k.pieces[i].second, 0), 1e-5));
        }
    }
}

TEST(DashPieces, DashArrayRules)
{
    auto line = BuilderLine({0, 0}, {12, 0});
    EXPECT_FALSE(TRawGeoPathBuilder::BuildDashArrayContour(line.get())); // no dash array
    line->SetDashArray({0.05f, 2});
    auto none = TRawGeoPathBuilder::BuildDashArrayContour(line.get());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty()); // dash below 0.1: not cut at all
    line->SetDashArray({3, 0.01f});
    auto solid = TRawGeoPathBuilder::BuildDashArrayContour(line.get());
    ASSERT_TRUE(solid);
    ASSERT_EQ(solid->size(), 1u);
    EXPECT_EQ((*solid)[0]->Count(), 2);
    line->SetDashArray({3, 2});
    EXPECT_EQ(TRawGeoPathBuilder::BuildDashArrayContour(line.get())->size(), 3u);
}

// A dash or gap of undefined length (NaN) is taken as one too short: the walk ends instead of
// stepping for ever by undefined amounts.
TEST(DashPieces, UndefinedDashOrGapEndsTheWalk)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float dash, gap;
        size_t pieces;
        double counted;
    };
    const Case cases[] = {
        {nan, 2, 0, 0}, // cuts nothing, like a dash under 0.1
        {3, nan, 1, 1}, // the line whole, like a gap under 0.05
        {nan, nan, 0, 0},
    };
    for (const Case& k : cases) {
        auto line = BuilderLine({0, 0}, {12, 0});
        line->SetDashArray({k.dash, k.gap});
        EXPECT_EQ(TRawGeoPathBuilder::DashPieces(line.get()), k.counted) << k.dash << " " << k.gap;
        auto pieces = TRawGeoPathBuilder::BuildDashArrayContour(line.get());
        ASSERT_TRUE(pieces);
        EXPECT_EQ(pieces->size(), k.pieces) << k.dash << " " << k.gap;
    }
}

TEST(DashPieces, NonFiniteStretchIsLeftOutInsteadOfLoopingForEver)
{
    // A stretch of infinite or undefined length cannot be walked: it adds nothing, the walk goes
    // on from the cursor and the finite rest is dashed as usual.
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {inf, std::numeric_limits<float>::quiet_NaN()}) {
        auto c = std::make_unique<TSimpleContour>();
        c->AddPt(0, 0);
        c->AddPt(bad, 0);
        c->AddPt(0, 0);
        c->AddPt(4, 0);
        auto pieces = TRawGeoPathBuilder::BuildDashContour(c.get(), 3, 2);
        ASSERT_TRUE(pieces);
        for (const auto& p : *pieces)
            for (const auto& q : p->List()) {
                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
            }
        ASSERT_EQ(pieces->size(), 1u);
        EXPECT_EQ((*pieces)[0]->LastPt(), TPointF(3, 0));
    }
}

// A line of many stretches each shorter than the least step (a finely flattened curve) is dashed
// by its length, as a single stretch of the same length would be.
TEST(DashPieces, ShortStretchesAreWalkedOnce)
{
    auto c = std::make_unique<TSimpleContour>();
    for (int i = 0; i <= 1000; ++i)
        c->AddPt(float(i) * 0.04f, 0);
    auto pieces = TRawGeoPathBuilder::BuildDashContour(c.get(), 10, 10);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 2u);
    EXPECT_NEAR((*pieces)[0]->FirstPt().X, 0, 1e-3);
    EXPECT_NEAR((*pieces)[0]->LastPt().X, 10, 0.05);
    EXPECT_NEAR((*pieces)[1]->FirstPt().X, 20, 0.05);
    EXPECT_NEAR((*pieces)[1]->LastPt().X, 30, 0.05);
}

TEST(DashPieces, DashesFollowCorners)
{
    auto c = std::make_unique<TSimpleContour>();
    c->AddPt(0, 0);
    c->AddPt(2, 0);
    c->AddPt(2, 4);
    auto pieces = TRawGeoPathBuilder::BuildDashContour(c.get(), 3, 1);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 2u);
    const std::vector<TPointF> first = {{0, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ((*pieces)[0]->BuildPoint2DList(), first);
    EXPECT_TRUE(Near((*pieces)[1]->FirstPt(), TPointF(2, 2), 1e-6));
    EXPECT_TRUE(Near((*pieces)[1]->LastPt(), TPointF(2, 4), 1e-6));
}

TEST(PathTests, ClosedCompoundAndCircle)
{
    TPathData open;
    open.FromSvg(QStringLiteral("M0,0 L10,0 L0.05,0"));
    EXPECT_TRUE(TFMPathUtil::IsPathClosed(&open, 0.1f));
    EXPECT_FALSE(TFMPathUtil::IsPathClosed(&open, 0.01f));
    EXPECT_FALSE(TFMPathUtil::IsPathClosed(nullptr, 0.1f));

    TPathData two;
    two.FromSvg(QStringLiteral("M0,0 L1,0 M5,5 L6,6"));
    EXPECT_TRUE(TFMPathUtil::IsCompoundPath(&two));
    EXPECT_EQ(TFMPathUtil::ExtractSubPaths(&two).size(), 2u);
    EXPECT_FALSE(TFMPathUtil::IsCompoundPath(&open));

    TPathData circle;
    circle.AddEllipse(TRectF(0, 0, 20, 20));
    EXPECT_TRUE(TFMPathUtil::IsPathACircle(&circle, 10, 0.1f));
    EXPECT_FALSE(TFMPathUtil::IsPathACircle(&circle, 12, 0.1f));
}

TEST(OffsetLines, BothSidesOfAnOpenPolyline)
{
    auto c = std::make_unique<TSimpleContour>();
    c->AddPt(0, 0);
    c->AddPt(10, 0);
    c->AddPt(10, 10);
    std::unique_ptr<TSimpleContour> top, bottom;
    ASSERT_TRUE(TRawGeoPathBuilder::BuildOffsetContours(c.get(), 1, top, bottom));
    // Top is at the direction angle minus 90 degrees: y - 1 along the first segment.
    EXPECT_TRUE(Near(top->FirstPt(), TPointF(0, -1), 1e-5));
    EXPECT_TRUE(Near(top->PtAt(1), TPointF(11, -1), 1e-5));
    EXPECT_TRUE(Near(top->LastPt(), TPointF(11, 10), 1e-5));
    EXPECT_TRUE(Near(bottom->FirstPt(), TPointF(0, 1), 1e-5));
    EXPECT_TRUE(Near(bottom->PtAt(1), TPointF(9, 1), 1e-5));
    EXPECT_TRUE(Near(bottom->LastPt(), TPointF(9, 10), 1e-5));

    auto dot = std::make_unique<TSimpleContour>();
    dot->AddPt(1, 1);
    EXPECT_FALSE(TRawGeoPathBuilder::BuildOffsetContours(dot.get(), 1, top, bottom));
    EXPECT_FALSE(top);
}

TEST(ClosePoints, RemovalCanTakeTheFirstPoint)
{
    TSimpleContourVec list;
    auto a = std::make_unique<TSimpleContour>();
    a->AddPt(0, 0);
    a->AddPt(0.05f, 0);
    a->AddPt(5, 0);
    auto b = std::make_unique<TSimpleContour>();
    b->AddPt(0, 0);
    b->AddPt(0.01f, 0);
    list.push_back(std::move(a));
    list.push_back(std::move(b));
    EXPECT_TRUE(TRawGeoPathBuilder::RemoveClosePtsList(list, 0.1f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Count(), 2);
    EXPECT_EQ(list[0]->FirstPt(), TPointF(0.05f, 0));
}

// A job keeps every flattened figure until it is encoded: each list is made once at its size,
// with room for the one start point the encoder may add to a closed figure, and no more.
TEST(FlattenPath, EachFigureIsHeldInAListOfItsOwnSize)
{
    struct Case {
        const char* svg;
        size_t figures;
    };
    const Case cases[] = {
        {"M0,0 L10,0 L10,5 L0,5 Z", 1},
        {"M0,0 L3,1 L6,0 L9,1 L12,0 L15,1 L18,0 L21,1 L24,0", 1},
        {"M10,0 C10,5.5 5.5,10 0,10 C-5.5,10 -10,5.5 -10,0 C-10,-5.5 -5.5,-10 0,-10 C5.5,-10 10,-5.5 10,0 Z", 1},
        {"M0,0 L1,0 L1,1 Z M5,5 C6,9 9,9 10,5 M20,0 L21,0", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.svg);
        TPathData pd;
        pd.FromSvg(QString::fromLatin1(k.svg));
        const auto list = FlattenPathToContours(&pd, 0.05f);
        ASSERT_EQ(list.size(), k.figures);
        for (const auto& c : list)
            EXPECT_EQ(c->List().capacity(), c->List().size() + 1);
    }
}

// The pieces of a dashed line are counted from its length before any is made; a line that would
// make more than the dash step allows is refused, not cut whole or in millions of pieces.
TEST(DashPieces, PiecesAreCountedAheadAndTooManyAreRefused)
{
    struct Case {
        std::vector<TPointF> pts;
        float dash, gap;
    };
    const Case cases[] = {
        {{{0, 0}, {12, 0}}, 3, 2},
        {{{0, 0}, {10, 0}, {10, 7.5f}, {0, 7.5f}}, 1, 0.5f},
        {{{0, 0}, {0.05f, 0}}, 1, 1},
        {{{0, 0}, {40, 30}}, 0.1f, 0.05f},
        // the walk leaves a point of undefined place out and goes on from the last one it reached
        {{{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {10, 7.5f}, {0, 7.5f}}, 1, 0.5f},
        {{{0, 0}, {std::numeric_limits<float>::infinity(), 1}, {0, 12}}, 1, 1},
    };
    for (const Case& c : cases) {
        TSimpleContour sc;
        for (const TPointF& p : c.pts)
            sc.AddPt(p);
        sc.SetDashArray({c.dash, c.gap});
        const auto pieces = TRawGeoPathBuilder::BuildDashContour(&sc, c.dash, c.gap);
        ASSERT_TRUE(pieces);
        // a dash piece for each period of dash and gap begun, give or take the last
        EXPECT_NEAR(double(pieces->size()), TRawGeoPathBuilder::DashPieces(&sc), 1.0);
    }
    TSimpleContour longLine;
    longLine.AddPt(0, 0);
    longLine.AddPt(2e6f, 0); // 2 km in 0.1 mm dashes and 0.05 mm gaps: 13 million pieces
    longLine.SetDashArray({0.1f, 0.05f});
    EXPECT_GT(TRawGeoPathBuilder::DashPieces(&longLine), TRawGeoPathBuilder::kMaxDashPieces);
    EXPECT_FALSE(TRawGeoPathBuilder::BuildDashArrayContour(&longLine));
}

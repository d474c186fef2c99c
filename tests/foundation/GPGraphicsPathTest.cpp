/*
 * Checks how a path turns drawing calls into a list of MoveTo, LineTo, CurveTo and Close entries,
 * and how that list is saved and loaded as a binary record. The build tests compare entry kinds,
 * points and bounds. The record tests go from exact bytes to round trips, damaged input and an
 * older, shorter point layout. A refused load must change neither the path nor the stream
 * position.
 */
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include "platform/gui/PathDataQt.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <bit>
#include <limits>

using corvane::test::Near;

namespace {

std::vector<TPathPointKind> Kinds(const TPathData& p)
{
    std::vector<TPathPointKind> k;
    for (const auto& e : p.Entries())
        k.push_back(e.Kind);
    return k;
}

QByteArray SavedPath(const TGPGraphicsPath& p)
{
    TMemoryStream s;
    p.SaveToStream(&s);
    return s.Data();
}

constexpr auto Mo = TPathPointKind::MoveTo;
constexpr auto Li = TPathPointKind::LineTo;
constexpr auto Cu = TPathPointKind::CurveTo;
constexpr auto Cl = TPathPointKind::Close;

// The 17-byte record of a single MoveTo at (1, 2) with fill winding on.
const QByteArray kSingleMove = QByteArray::fromHex("01"
                                                   "01000000"
                                                   "00000000"
                                                   "0000803F"
                                                   "00000040");

} // namespace

TEST(GPGraphicsPathBuild, FiguresOpenOnlyWhereThePathDoesNotEnd)
{
    TGPGraphicsPath p;
    p.AddLine(0, 0, 1, 0);
    // Starts at the last point (1, 0), so it continues the figure with one LineTo; the line from
    // (5, 5) below does not match (1, 1) and needs its own MoveTo.
    p.AddLine(TPointF(1, 0), TPointF(1, 1));
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li, Li}));
    p.AddLine(5, 5, 6, 6);
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li, Li, Mo, Li}));
    p.CloseFigure();
    EXPECT_EQ(p.Entries().back().Point, TPointF(5, 5)); // Close carries the figure start
    // Close ends the figure, so its stored point does not count as a last point to continue from.
    EXPECT_FALSE(p.EqualsLastPt(TPointF(5, 5)));
    p.AddLine(5, 5, 7, 7); // after a Close a new figure opens even at the same point
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li, Li, Mo, Li, Cl, Mo, Li}));
    p.StartFigure();
    // This bezier starts at the last point (7, 7), so even after StartFigure it adds three CurveTo
    // entries and no MoveTo.
    p.AddBezier(7, 7, 8, 8, 9, 8, 10, 7);
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li, Li, Mo, Li, Cl, Mo, Li, Cu, Cu, Cu}));
    p.AddBezierPts(TPointF(0, 0), TPointF(1, 1), TPointF(2, 1), TPointF(3, 0));
    EXPECT_EQ(p.Count(), 15);
    EXPECT_EQ(p.Entries()[11], (TPathPoint{Mo, TPointF(0, 0)}));
    EXPECT_FALSE(TGPGraphicsPath().EqualsLastPt(TPointF(0, 0)));
}

TEST(GPGraphicsPathBuild, PolylinesRectanglesEllipses)
{
    TGPGraphicsPath p;
    const TPointF one[] = {{1, 1}};
    p.AddLines(one, 1);
    p.AddLines(nullptr, 5);
    EXPECT_TRUE(p.IsEmpty());
    p.AddLines(std::vector<TPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li, Li, Li}));

    TGPGraphicsPath r;
    // TGPRectF takes a position and a size, so the right and bottom edges are 1 + 3 = 4 and 2 + 4
    // = 6; the TRectF further down gives these edges directly.
    r.gpAddRectangle(TGPRectF(1, 2, 3, 4));
    EXPECT_EQ(Kinds(r), (std::vector{Mo, Li, Li, Li, Cl}));
    EXPECT_EQ(r.Entries()[0].Point, TPointF(1, 2));
    EXPECT_EQ(r.Entries()[1].Point, TPointF(4, 2));
    EXPECT_EQ(r.Entries()[2].Point, TPointF(4, 6));
    EXPECT_EQ(r.Entries()[3].Point, TPointF(1, 6));
    TGPGraphicsPath rf;
    rf.AddRectF(TRectF(1, 2, 4, 6));
    EXPECT_EQ(static_cast<const TPathData&>(rf), static_cast<const TPathData&>(r));

    TGPRectF b;
    TGPGraphicsPath e;
    e.gpAddEllipse(10, 20, 30, 40);
    e.gpGetBounds(b);
    EXPECT_EQ(b, TGPRectF(10, 20, 30, 40)); // the control points stay inside the box
    TGPGraphicsPath rr;
    rr.gpAddRoundRect(TGPRectF(0, 0, 10, 10), 2, 3);
    rr.gpGetBounds(b);
    EXPECT_EQ(b, TGPRectF(0, 0, 10, 10));
    EXPECT_EQ(Kinds(rr).front(), Mo);
    EXPECT_EQ(Kinds(rr).back(), Cl);
    EXPECT_GT(rr.Count(), 5); // round corners are curves
}

TEST(GPGraphicsPathBuild, TextOutlinesNearTheBaseline)
{
    TGPGraphicsPath p;
    p.SimpleAddText(10, TPointF(5, 50), QString());
    EXPECT_TRUE(p.IsEmpty());

    // The outliner is shared by all paths through a static setter, so the test removes it at the
    // end and later tests start without one.
    InstallQtTextOutliner();
    p.SimpleAddText(10, TPointF(5, 50), QStringLiteral("Hi"));
    ASSERT_FALSE(p.IsEmpty());
    TGPRectF b;
    p.gpGetBounds(b);
    // Any substitute font: capitals stand on the baseline (about y = 50) and are less than a font
    // size tall; the text starts at x = 5 within a fraction of the size.
    EXPECT_GT(b.X, 4.5f);
    EXPECT_LT(b.X, 8.0f);
    EXPECT_GT(b.Y, 50 - 10.0f);
    EXPECT_LT(b.Y, 50 - 5.0f);
    EXPECT_TRUE(Near(b.Y + b.Height, 50, 1.5));
    EXPECT_LT(b.X + b.Width, 5 + 3 * 10.0f);
    TPathData::SetTextOutliner(nullptr);
}

TEST(GPGraphicsPathOps, CloneAndTransform)
{
    TGPGraphicsPath p;
    p.AddLine(0, 0, 1, 2);
    p.FFillWinding = true;
    p.FToolID = 7;
    p.FDashArray = {1, 2};
    // Only a non-null value to compare: Clone must leave this field null in the copy and the tool
    // id and dash array at their defaults, while entries and fill winding are copied.
    p.FSrcRef = reinterpret_cast<TRefObj*>(&p);
    const auto c = p.Clone();
    EXPECT_EQ(static_cast<const TPathData&>(*c), static_cast<const TPathData&>(p));
    EXPECT_TRUE(c->FFillWinding);
    EXPECT_EQ(c->FToolID, 0);
    EXPECT_TRUE(c->FDashArray.empty());
    EXPECT_EQ(c->FSrcRef, nullptr);
    EXPECT_EQ(TGPGraphicsPath::Clone(nullptr), nullptr);

    p.Transform(nullptr);
    EXPECT_EQ(p.Entries()[1].Point, TPointF(1, 2));
    // The matrix maps (x, y) to (2x + y + 10, 3y + 20), so (0, 0) goes to (10, 20) and (1, 2) to
    // (14, 26).
    p.Transform(TMatrixObj::Create(TViewMatrix(2, 0, 1, 3, 10, 20)));
    EXPECT_EQ(p.Entries()[0].Point, TPointF(10, 20));
    EXPECT_EQ(p.Entries()[1].Point, TPointF(2 + 2 + 10, 6 + 20));
}

TEST(GPGraphicsPathOps, Conversions)
{
    EXPECT_EQ(GPRectToBounds(TGPRectF(1, 2, 3, 4)), MakeBoundsXY(1, 2, 4, 6));
    EXPECT_EQ(RectFToGPRect(TRectF(1, 2, 4, 6)), TGPRectF(1, 2, 3, 4));
    EXPECT_EQ(MakeColorRGB(0x12, 0x34, 0x56), 0xFF123456u);
}

// A record is one fill byte, a 4-byte little-endian count, then 12 bytes per entry: a 4-byte kind
// and two floats. One entry takes 5 + 12 = 17 bytes, and an empty path writes nothing at all.
TEST(GPGraphicsPathRecord, ExactBytes)
{
    EXPECT_TRUE(SavedPath(TGPGraphicsPath()).isEmpty());
    TGPGraphicsPath p;
    p.MoveTo(TPointF(1, 2));
    p.FFillWinding = true;
    EXPECT_EQ(SavedPath(p), kSingleMove);

    TMemoryStream s(kSingleMove);
    TGPGraphicsPath q;
    ASSERT_TRUE(q.LoadFromStream(&s));
    EXPECT_TRUE(q.FFillWinding);
    EXPECT_EQ(Kinds(q), std::vector{Mo});
    EXPECT_EQ(q.Entries()[0].Point, TPointF(1, 2));
    EXPECT_EQ(s.Position(), 17);
}

TEST(GPGraphicsPathRecord, RoundTripsBitForBit)
{
    TGPGraphicsPath p;
    // The points hold values that a careless conversion would spoil: negative zero, a subnormal,
    // the largest float, infinity and a NaN with its own payload.
    p.AddLine(0, -0.0f, 1e-45f, std::numeric_limits<float>::max());
    p.AddBezier(1e-45f, std::numeric_limits<float>::max(), -1, 2.5f, std::numeric_limits<float>::infinity(),
                std::bit_cast<float>(0x7FC01234u), 3, 4);
    p.CloseFigure();
    p.AddLine(0.1f, 0.2f, 0.3f, 0.4f);
    const QByteArray first = SavedPath(p);
    ASSERT_EQ(first.size(), 5 + 12 * p.Count());

    TMemoryStream s(first);
    TGPGraphicsPath q;
    // Set to true first so the load has to clear it from the record's fill byte.
    q.FFillWinding = true;
    ASSERT_TRUE(q.LoadFromStream(&s));
    EXPECT_FALSE(q.FFillWinding);
    EXPECT_EQ(SavedPath(q), first);
    // Bits are compared because -0.0f equals 0.0f and a NaN does not equal itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(q.Entries()[0].Point.Y), std::bit_cast<uint32_t>(-0.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(q.Entries()[3].Point.Y), 0x7FC01234u);
}

TEST(GPGraphicsPathRecord, MissingStreamOrFillByte)
{
    TGPGraphicsPath p;
    p.AddLine(0, 0, 1, 1);
    TMemoryStream nothing;
    EXPECT_FALSE(p.LoadFromStream(&nothing));
    EXPECT_FALSE(p.LoadFromStream(nullptr));
    EXPECT_EQ(p.Count(), 2);
}

TEST(GPGraphicsPathRecord, RefusesBadRecordsUntouched)
{
    // Each record breaks one rule, and each begins with fill byte 01. The call mid(5) drops the
    // fill byte and count of kSingleMove and keeps its single 12-byte entry, too little for a
    // count of 2 in either point layout (24 or 18 bytes).
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"zero count", QByteArray::fromHex("01"
                                           "00000000")},
        {"negative count", QByteArray::fromHex("01"
                                               "FFFFFFFF") +
                               kSingleMove.mid(5)},
        {"huge count", QByteArray::fromHex("01"
                                           "FFFFFF7F") +
                           kSingleMove.mid(5)},
        {"count beyond the data", QByteArray::fromHex("01"
                                                      "02000000") +
                                      kSingleMove.mid(5)},
        {"kind 4", QByteArray::fromHex("01"
                                       "01000000"
                                       "04000000"
                                       "0000803F"
                                       "00000040")},
        {"count cut short", QByteArray::fromHex("010100")},
    };
    for (const auto& c : cases) {
        TGPGraphicsPath p;
        p.AddLine(3, 4, 5, 6);
        const TPathData before = p;
        // Two leading bytes put the record at position 2, so a reader that rewound to 0 after a
        // refusal would be caught.
        TMemoryStream s(QByteArray("xy") + c.Bytes);
        s.SetPosition(2);
        EXPECT_FALSE(p.LoadFromStream(&s)) << c.Name;
        EXPECT_EQ(static_cast<const TPathData&>(p), before) << c.Name;
        EXPECT_FALSE(p.FFillWinding) << c.Name;
        EXPECT_EQ(s.Position(), 2) << c.Name;
    }
    // Only the low byte of the kind word is the kind.
    TMemoryStream upper(QByteArray::fromHex("00"
                                            "01000000"
                                            "01FFFFFF"
                                            "0000803F"
                                            "00000040"));
    TGPGraphicsPath p;
    ASSERT_TRUE(p.LoadFromStream(&upper));
    EXPECT_EQ(Kinds(p), std::vector{Li});
    // A record size smaller than the entries refuses the record even when the stream has more.
    TMemoryStream bounded(kSingleMove + kSingleMove);
    // The limit of 16 is one byte short of the 17-byte record, although the stream holds 34.
    EXPECT_FALSE(p.LoadFromStream(&bounded, 16));
    EXPECT_EQ(bounded.Position(), 0);
}

TEST(GPGraphicsPathRecord, ReadsLegacyNineBytePoints)
{
    const QByteArray legacy = QByteArray::fromHex("01"
                                                  "02000000"
                                                  "00"
                                                  "0000803F"
                                                  "00000040"
                                                  "01"
                                                  "00004040"
                                                  "00008040");
    TGPGraphicsPath p;
    TMemoryStream s(legacy);
    // Two 12-byte entries would need 5 + 24 = 29 bytes but the stream has 23, which is 5 + 2 * 9,
    // so the layout with a one-byte kind is read.
    ASSERT_TRUE(p.LoadFromStream(&s));
    EXPECT_TRUE(p.FFillWinding);
    EXPECT_EQ(Kinds(p), (std::vector{Mo, Li}));
    EXPECT_EQ(p.Entries()[1].Point, TPointF(3, 4));
    EXPECT_EQ(s.Position(), legacy.size());
    // Written back in the 12-byte form only.
    EXPECT_EQ(SavedPath(p).size(), 5 + 24);

    // Inside a larger stream the record's size tells the form.
    TMemoryStream embedded(legacy + QByteArray(40, '\x07'));
    TGPGraphicsPath q;
    // The stream now holds 63 bytes, enough for the 12-byte form, so without the size of 23 the
    // two forms could not be told apart by length.
    ASSERT_TRUE(q.LoadFromStream(&embedded, legacy.size()));
    EXPECT_EQ(static_cast<const TPathData&>(q), static_cast<const TPathData&>(p));
    EXPECT_EQ(embedded.Position(), legacy.size());
}

// Damaged and hostile stored curves: frames and points that are not finite, records cut short, and
// values so large that turn measures overflow. A refused record leaves its target as it was.
#include "curves/BezUtils.h"
#include "curves/BezierCurve.h"
#include "curves/GeoCurveClass.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

QByteArray GeoRecordOfSquare()
{
    auto c = std::make_unique<TGeoCurve>(nullptr);
    c->BeginUpdate(1e-4f);
    c->RawAddBox(MakeBoundsXY(0, 0, 1, 1));
    c->EndUpdate();
    TGeoCurveRec rec;
    TCurvePtArray nodes;
    c->GetGeoRecData(rec, nodes);
    TMemoryStream ms;
    WriteGeoCurveRec(ms, rec, nodes);
    return ms.Data();
}

void PutF32(QByteArray& b, int at, float v) { std::memcpy(b.data() + at, &v, 4); }

// A Bezier record: frame, flags, then (x, y, flag) points.
QByteArray BezierRecord(const std::vector<float>& frame, const std::vector<TPointF>& pts)
{
    TMemoryStream ms;
    ms.WriteI32(int32_t(pts.size()));
    for (float v : frame)
        ms.WriteF32(v);
    ms.WriteU8(1);
    ms.WriteU8(1);
    for (size_t i = 0; i < pts.size(); ++i) {
        ms.WriteF32(pts[i].X);
        ms.WriteF32(pts[i].Y);
        ms.WriteI32(1 | (i == 0 ? bzFirstPt : 0) | (i + 1 == pts.size() ? bzLastPt | bzClosed : 0));
    }
    return ms.Data();
}

QByteArray Saved(const TBezierCurve& c)
{
    TMemoryStream s;
    c.SaveToStream(&s);
    return s.Data();
}

const std::vector<float> kIdentity = {0, 0, 1, 0, 0, 1};
const std::vector<TPointF> kTriangle = {{0, 0}, {10, 0}, {5, 8}};
} // namespace

TEST(GeoCurveRecordHostile, FrameThatIsNotFiniteIsRefused)
{
    const QByteArray good = GeoRecordOfSquare();
    // The frame is six floats at offset 14: origin, width and height vectors.
    for (int k = 0; k < 6; ++k)
        for (float bad : {kNaN, kInf, -kInf}) {
            QByteArray b = good;
            PutF32(b, 14 + 4 * k, bad);
            TMemoryStream s(b);
            TGeoCurveRec rec;
            rec.ColorNo = 42;
            TCurvePtArray nodes(2);
            EXPECT_THROW(ReadGeoCurveRec(s, rec, nodes), EReadError) << k;
            EXPECT_EQ(rec.ColorNo, 42);
            EXPECT_EQ(nodes.size(), 2u);
        }
    TMemoryStream s(good);
    TGeoCurveRec rec;
    TCurvePtArray nodes;
    ReadGeoCurveRec(s, rec, nodes);
    rec.JTM.WidthVec.X = kNaN;
    EXPECT_THROW(TGeoCurve::CreateFromRec(rec, nodes), EReadError);
}

TEST(GeoCurveRecordHostile, FrameThatScalesANodePastTheFloatRangeIsRefused)
{
    // Nodes and frame are each finite; their sum is not. The square's corner (1, 1) through two
    // frame numbers of 3.4e38 on one axis leaves float. Frame floats start at offset 14: origin x, y,
    // width x, y, height x, y.
    const QByteArray good = GeoRecordOfSquare();
    struct Case {
        int at1, at2;
        float v;
    } cases[] = {{14, 22, 3.4e38f}, {26, 34, 3e38f}, {18, 34, -3.4e38f}, {22, 30, -2e38f}};
    for (const auto& k : cases) {
        QByteArray b = good;
        PutF32(b, k.at1, k.v);
        PutF32(b, k.at2, k.v);
        TMemoryStream s(b);
        TGeoCurveRec rec;
        TCurvePtArray nodes;
        EXPECT_THROW(ReadGeoCurveRec(s, rec, nodes), EReadError) << k.at1 << " " << k.at2;
    }
    TMemoryStream s(good);
    TGeoCurveRec rec;
    TCurvePtArray nodes;
    ReadGeoCurveRec(s, rec, nodes);
    rec.JTM.WidthVec = {3e38f, 0};
    rec.JTM.HeightVec = {3e38f, 0};
    EXPECT_THROW(TGeoCurve::CreateFromRec(rec, nodes), EReadError);
}

TEST(BezierRecordHostile, NonFiniteValuesAreRefusedAndTheCurveKept)
{
    struct Case {
        const char* what;
        QByteArray record;
    };
    const Case cases[] = {
        {"NaN point", BezierRecord(kIdentity, {{0, 0}, {kNaN, 1}, {5, 8}})},
        {"infinite point", BezierRecord(kIdentity, {{0, 0}, {10, -kInf}, {5, 8}})},
        {"NaN in the frame", BezierRecord({0, 0, 1, kNaN, 0, 1}, kTriangle)},
        {"infinite origin", BezierRecord({kInf, 0, 1, 0, 0, 1}, kTriangle)},
        {"frame scaling a point past float", BezierRecord({0, 0, 1e30f, 0, 0, 1}, {{0, 0}, {1e10f, 1}, {5, 8}})},
        {"origin plus point past float", BezierRecord({3.4e38f, 0, 1, 0, 0, 1}, {{0, 0}, {3.4e38f, 1}, {5, 8}})},
        {"points cut short", BezierRecord({3, 4, 2, 0, 0, 2}, kTriangle).left(31 + 12 + 6)},
    };
    TBezierCurvePtr c = NewBezierCurve();
    {
        TMemoryStream first(BezierRecord(kIdentity, {{1, 1}, {2, 1}, {2, 2}}));
        ASSERT_TRUE(c->LoadFromStream(&first));
    }
    const QByteArray before = Saved(*c);
    for (const Case& k : cases) {
        TMemoryStream s(k.record);
        EXPECT_FALSE(c->LoadFromStream(&s)) << k.what;
        EXPECT_EQ(Saved(*c), before) << k.what; // neither the frame nor any point taken
    }
}

TEST(BezierRecordHostile, LargestFloatsStillLoadAndSplitByTurn)
{
    // A point at 3e38 is finite and is kept; the turn measure of a cubic reaching it overflows,
    // which must split nothing rather than convert an infinite count.
    TMemoryStream s(BezierRecord(kIdentity, {{0, 0}, {3e38f, 0}, {0, 3e38f}}));
    TBezierCurvePtr c = NewBezierCurve();
    ASSERT_TRUE(c->LoadFromStream(&s));
    EXPECT_EQ(c->PtCount(), 3);
    TCubicBezier far;
    far.Pts[0] = {0, 0};
    far.Pts[1] = {3e38f, -3e38f};
    far.Pts[2] = {-3e38f, 3e38f};
    far.Pts[3] = {1, 0};
    BzrCalcCoeffs(far);
    TCubicBezier o[3];
    const int n = BzrSplitByTurn(far, o[0], o[1], o[2]);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 3);
}

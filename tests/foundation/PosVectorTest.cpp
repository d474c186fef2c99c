/*
 * Checks frames made of an origin, a width vector and a height vector, which act as affine maps,
 * and their conversion to matrices, corner triples, quads and a stream record. A point maps to
 * origin + x * width + y * height, and PosVecFromPt goes the other way. Frames without an inverse
 * give fixed results instead of throwing. The skewed frame shared by several tests has four
 * nonzero vector components, so a swapped row or sign shows up.
 */
#include "foundation/geometry/PosVector.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <random>

using corvane::test::Near;

namespace {
constexpr double kPosVectorPi = std::numbers::pi;
// Its determinant is 2*3 - 0.5*(-1) = 6.5, so it can be inverted.
const TPosVector kSkewed{{10, -5}, {2, 0.5f}, {-1, 3}};
} // namespace

TEST(PosVectorFrames, ConstructionAndMapping)
{
    EXPECT_EQ(MakePosVector(2, 3, 4, 5), (TPosVector{{4, 5}, {2, 0}, {0, 3}}));
    // The skew of 0.5 leans the height vector to (1.5, 3) before the quarter turn takes it to (-3,
    // 1.5).
    const TPosVector r = MakePosVectorRot(2, 3, 4, 5, float(kPosVectorPi / 2), 0.5f);
    // Float rotation by a float quarter turn: within 1e-6 of the exact vectors.
    EXPECT_TRUE(Near(r.WidthVec, TPointF(0, 2), 1e-6));
    EXPECT_TRUE(Near(r.HeightVec, TPointF(-3, 1.5f), 1e-6));
    EXPECT_EQ(r.OriginPt, TPointF(4, 5));

    const TBounds2D b = MakeBoundsXY(1, 2, 4, 8);
    EXPECT_EQ(BoundsToPosVec(b, false), (TPosVector{{1, 2}, {3, 0}, {0, 6}}));
    // With true, the two vectors hold the corner points (4, 2) and (1, 8) themselves instead of
    // offsets from the origin.
    EXPECT_EQ(BoundsToPosVec(b, true), (TPosVector{{1, 2}, {4, 2}, {1, 8}}));

    // (10, -5) + (2, 0.5) + (-1, 3) = (11, -1.5).
    EXPECT_EQ(PosVecToPt(kSkewed, TPointF(1, 1)), TPointF(11, -1.5f));
    EXPECT_EQ(PosVecToPt(IdentityPosVector, TPointF(3, 4)), TPointF(3, 4));
    EXPECT_EQ(PosVecScale(MakePosVector(2, 2, 0, 0)), 2);
    EXPECT_EQ(PosVecScale(IdentityPosVector), 1);
}

TEST(PosVectorFrames, PureAndJobRoundTrip)
{
    // Random points through a skewed frame and back: within a few float ulps of values up to 100.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-100, 100);
    for (int i = 0; i < 1000; ++i) {
        const TPointF p(dist(rng), dist(rng));
        EXPECT_TRUE(Near(PosVecFromPt(kSkewed, PosVecToPt(kSkewed, p)), p, 1e-4));
    }
    // Parallel vectors give determinant 0, and the result is then 2^31 in both coordinates.
    // PosVecInverse below answers the same condition with the identity frame.
    const TPosVector singular{{0, 0}, {1, 1}, {1, 1}};
    EXPECT_EQ(PosVecFromPt(singular, TPointF(3, 4)), TPointF(2147483648.0f, 2147483648.0f));
}

TEST(PosVectorFrames, InverseAndCompose)
{
    EXPECT_EQ(PosVecInverse(TPosVector{{5, 5}, {1, 2}, {2, 4}}), IdentityPosVector);
    const TPosVector id = PosVecCompose(kSkewed, PosVecInverse(kSkewed));
    // Float rounding of 1/det with det 6.5: well inside 1e-5.
    EXPECT_TRUE(Near(id.OriginPt, TPointF(0, 0), 1e-5));
    EXPECT_TRUE(Near(id.WidthVec, TPointF(1, 0), 1e-6));
    EXPECT_TRUE(Near(id.HeightVec, TPointF(0, 1), 1e-6));
    // Compose applies the first frame, then the second.
    const TPosVector scale = MakePosVector(2, 2, 0, 0), shift = MakePosVector(1, 1, 10, 0);
    EXPECT_EQ(PosVecToPt(PosVecCompose(scale, shift), TPointF(1, 1)), TPointF(12, 2));
    // Shifting first gives (11, 1), which doubles to (22, 2); scaling first gave (2, 2) and then
    // (12, 2).
    EXPECT_EQ(PosVecToPt(PosVecCompose(shift, scale), TPointF(1, 1)), TPointF(22, 2));
    const TPosVector rs = PosVecRotateScale(MakePosVector(1, 1, 3, 4), float(kPosVectorPi / 2), 2);
    // Only the two vectors are turned and scaled; the origin stays where it was.
    EXPECT_EQ(rs.OriginPt, TPointF(3, 4));
    EXPECT_TRUE(Near(rs.WidthVec, TPointF(0, 2), 1e-6));
    EXPECT_TRUE(Near(rs.HeightVec, TPointF(-2, 0), 1e-6));
}

TEST(PosVectorFrames, EqualityAndMatrices)
{
    EXPECT_TRUE(PosVecEqual(kSkewed, kSkewed));
    TPosVector moved = kSkewed;
    moved.OriginPt.X += 1e-3f;
    EXPECT_FALSE(PosVecEqual(kSkewed, moved));
    const TViewMatrix v = PosVecToViewMatrix(kSkewed);
    // The order is width vector, height vector, origin.
    EXPECT_EQ(v, TViewMatrix(2, 0.5f, -1, 3, 10, -5));
    EXPECT_EQ(ViewMatrixToPosVec(v), kSkewed);
    EXPECT_EQ(MatrixObjToPosVec(PosVecToMatrixObj(kSkewed)), kSkewed);
    const IMatrix m = PosVecToMatrixObj(kSkewed);
    EXPECT_EQ(m->toPt(1, 1), PosVecToPt(kSkewed, TPointF(1, 1)));
    EXPECT_EQ(MatrixObjToPosVec(nullptr), IdentityPosVector);
}

TEST(PosVectorCorners, TriplesAndQuads)
{
    const TBounds2D b = MakeBoundsXY(1, 2, 4, 8);
    const TCornerTriple t = BoundsToCorners(b);
    EXPECT_EQ(t, (TCornerTriple{{1, 2}, {4, 2}, {1, 8}}));
    EXPECT_EQ(BoundsCornerTriple(b), t);
    const TTransformedBounds q = CornersToQuad(t);
    // The fourth corner is (4, 2) + (1, 8) - (1, 2) = (4, 8), and the fifth point repeats the
    // first to close the outline.
    EXPECT_EQ(q, (TTransformedBounds{TPointF(1, 2), TPointF(4, 2), TPointF(4, 8), TPointF(1, 8), TPointF(1, 2)}));
    EXPECT_EQ(QuadBounds(q), b);
    EXPECT_EQ(CornersBounds(t), b);

    const TPosVector f = AffineBoundsToBounds(MakeBoundsXY(0, 0, 1, 1), MakeBoundsXY(10, 20, 30, 60));
    EXPECT_EQ(f, (TPosVector{{10, 20}, {20, 0}, {0, 40}}));
    const TCornerTriple collinear{{0, 0}, {1, 1}, {2, 2}};
    // Three points on one line do not determine an affine map, so the result is the identity.
    EXPECT_EQ(AffineFrom3Pts(collinear, t), IdentityPosVector);

    // A general triple: the frame maps each source corner onto its destination.
    const TCornerTriple src{{1, 1}, {3, 2}, {0, 4}}, dst{{5, 5}, {9, -1}, {2, 7}};
    const TPosVector g = AffineFrom3Pts(src, dst);
    // In a corner triple WidthVec and HeightVec are points, so they are mapped with the origin
    // included.
    const TCornerTriple mapped = PosVecMapCorners(g, src);
    EXPECT_TRUE(Near(mapped.OriginPt, dst.OriginPt, 1e-5));
    EXPECT_TRUE(Near(mapped.WidthVec, dst.WidthVec, 1e-5));
    EXPECT_TRUE(Near(mapped.HeightVec, dst.HeightVec, 1e-5));

    // A rotated quad: the bounds include the fourth corner.
    const TCornerTriple diamond{{0, 0}, {1, 1}, {-1, 1}};
    // The missing corner is (1, 1) + (-1, 1) - (0, 0) = (0, 2); without it the bounds would end at
    // y = 1.
    EXPECT_EQ(CornersBounds(diamond), MakeBoundsXY(-1, 0, 1, 2));
}

TEST(PosVectorRecord, SixFloatsLittleEndian)
{
    TMemoryStream s;
    WritePosVector(s, kSkewed);
    ASSERT_EQ(s.Size(), 24);
    // 10 is 0x41200000 and -5 is 0xC0A00000 as floats, stored lowest byte first, with the origin
    // leading the record.
    EXPECT_EQ(s.Data().left(8), QByteArray::fromHex("000020410000a0c0"));
    s.SetPosition(0);
    EXPECT_EQ(ReadPosVector(s), kSkewed);
    // 20 bytes hold five of the six floats, so the read has to fail instead of returning a partly
    // filled frame.
    TMemoryStream shortStream(QByteArray(20, '\0'));
    EXPECT_THROW(ReadPosVector(shortStream), EReadError);
}

#pragma once
// The job frame of a shape (origin point, width vector, height vector) and the closed corner quad.
// A pure point (u, v) lies at OriginPt + u WidthVec + v HeightVec on the page.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <array>

class TStream;

struct TPosVector {
    TPointF OriginPt;
    TPointF WidthVec;
    TPointF HeightVec;
    friend constexpr bool operator==(const TPosVector& a, const TPosVector& b)
    {
        return a.OriginPt == b.OriginPt && a.WidthVec == b.WidthVec && a.HeightVec == b.HeightVec;
    }
};

// The same record read as a corner triple: P0 (origin corner) in OriginPt, P1 (along the width) in
// WidthVec, P2 (along the height) in HeightVec.
using TCornerTriple = TPosVector;

// A closed quadrilateral: the fifth point repeats the first.
using TTransformedBounds = std::array<TPointF, 5>;

inline constexpr TPosVector IdentityPosVector{{0, 0}, {1, 0}, {0, 1}};

// Stored form: six little-endian floats OriginPt.X, OriginPt.Y, WidthVec.X, WidthVec.Y,
// HeightVec.X, HeightVec.Y. Reading raises EReadError when fewer than 24 bytes remain.
void WritePosVector(TStream& s, const TPosVector& f);
TPosVector ReadPosVector(TStream& s);

// --- Frames ------------------------------------------------------------------------------------
TPosVector MakePosVector(float w, float h, float x, float y);
// WidthVec (w, 0) and HeightVec (skew h, h), both rotated by angle (radians).
TPosVector MakePosVectorRot(float w, float h, float x, float y, float angle, float skew);
// Origin at B.Min with the width and height as vectors; with asCorners a corner triple instead.
TPosVector BoundsToPosVec(const TBounds2D& b, bool asCorners);
// Pure to job, in doubles rounded once to 32 bits (inline: a shape's path maps every point).
inline TPointF PosVecToPt(const TPosVector& f, const TPointF& p)
{
    return {float(f.OriginPt.X + double(p.X) * f.WidthVec.X + double(p.Y) * f.HeightVec.X),
            float(f.OriginPt.Y + double(p.X) * f.WidthVec.Y + double(p.Y) * f.HeightVec.Y)};
}
// Job to pure; (2147483648, 2147483648) for a singular frame.
TPointF PosVecFromPt(const TPosVector& f, const TPointF& p);
float PosVecScale(const TPosVector& f);
// a first, then b.
TPosVector PosVecCompose(const TPosVector& a, const TPosVector& b);
// IdentityPosVector for a singular frame.
TPosVector PosVecInverse(const TPosVector& f);
TPosVector PosVecRotateScale(const TPosVector& f, float angle, float k);
bool PosVecEqual(const TPosVector& a, const TPosVector& b);
TViewMatrix PosVecToViewMatrix(const TPosVector& f);
TPosVector ViewMatrixToPosVec(const TViewMatrix& v);
IMatrix PosVecToMatrixObj(const TPosVector& f);
// IdentityPosVector for null.
TPosVector MatrixObjToPosVec(const IMatrix& m);

// --- Corner triples ------------------------------------------------------------------------------
// P0 = Min, P1 = (Max.X, Min.Y), P2 = (Min.X, Max.Y).
TCornerTriple BoundsToCorners(const TBounds2D& b);
inline TCornerTriple BoundsCornerTriple(const TBounds2D& b) { return BoundsToCorners(b); }
// The frame F with PosVecToPt(F, S.Pi) = D.Pi; IdentityPosVector for collinear source corners.
TPosVector AffineFrom3Pts(const TCornerTriple& s, const TCornerTriple& d);
// The frame that maps bounds a onto bounds b.
TPosVector AffineBoundsToBounds(const TBounds2D& a, const TBounds2D& b);
TCornerTriple PosVecMapCorners(const TPosVector& f, const TCornerTriple& t);
TTransformedBounds CornersToQuad(const TCornerTriple& t);
TBounds2D CornersBounds(const TCornerTriple& t);
TBounds2D QuadBounds(const TTransformedBounds& q);

#include "cutting/RawGeoPathBuilder.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace {

// The platform's point comparison: equal within a relative resolution of 1e-4.
bool SameCoord(float a, float b)
{
    const double res = std::max(std::min(std::fabs(double(a)), std::fabs(double(b))) * 1e-4, 1e-4);
    return std::fabs(double(a) - b) <= res;
}

bool SamePoint(const TPointF& a, const TPointF& b) { return SameCoord(a.X, b.X) && SameCoord(a.Y, b.Y); }

// Recursion cap: 2^20 pieces per cubic, far below what a sane tolerance needs; stops runaway
// subdivision on degenerate input.
constexpr int kMaxFlattenDepth = 20;
// Cutters step 1/40 mm: a cubic gets no more pieces than its length has steps.
constexpr double kPlotterStepMM = 0.025;
// No cutter reaches 100 m from the origin. Control points beyond are clipped to that reach (they
// cannot be cut) so that floats keep the precision the flatness test needs to end.
constexpr float kCutterReachMM = 1.0e5f;

float ClipToReach(float v)
{
    return v > kCutterReachMM ? kCutterReachMM : (v >= -kCutterReachMM ? v : -kCutterReachMM); // NaN too
}

TPointF ClipToReach(const TPointF& p) { return TPointF(ClipToReach(p.X), ClipToReach(p.Y)); }

// Subdivision depth for at most one piece per plotter step of the control polygon's length.
int FlattenDepthLimit(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3)
{
    auto dist = [](const TPointF& a, const TPointF& b) { return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y); };
    const double len = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
    int depth = 0;
    for (double pieces = 1; depth < kMaxFlattenDepth && pieces * kPlotterStepMM < len; pieces *= 2)
        ++depth;
    return depth;
}

void FlattenCubicTo(TSimpleContour& c, const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3,
                    float L, int depth, int maxDepth)
{
    const double ux = 3.0 * p1.X - 2.0 * p0.X - p3.X, uy = 3.0 * p1.Y - 2.0 * p0.Y - p3.Y;
    const double vx = 3.0 * p2.X - 2.0 * p3.X - p0.X, vy = 3.0 * p2.Y - 2.0 * p3.Y - p0.Y;
    const double flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
    if (flat <= L || depth >= maxDepth) {
        c.AddPt(p3);
        return;
    }
    auto mid = [](const TPointF& a, const TPointF& b) {
        return TPointF(float((double(a.X) + b.X) / 2), float((double(a.Y) + b.Y) / 2));
    };
    const TPointF p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const TPointF p012 = mid(p01, p12), p123 = mid(p12, p23);
    const TPointF m = mid(p012, p123);
    FlattenCubicTo(c, p0, p01, p012, m, L, depth + 1, maxDepth);
    FlattenCubicTo(c, m, p123, p23, p3, L, depth + 1, maxDepth);
}

void FlattenCubic(TSimpleContour& c, const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3,
                  float L)
{
    const TPointF q0 = ClipToReach(p0), q1 = ClipToReach(p1), q2 = ClipToReach(p2), q3 = ClipToReach(p3);
    FlattenCubicTo(c, q0, q1, q2, q3, L, 0, FlattenDepthLimit(q0, q1, q2, q3));
}

TPointF DirPt(double angle, double len) { return TPointF(float(std::cos(angle) * len), float(std::sin(angle) * len)); }

using ptmath::f32::Add;

} // namespace

TSimpleContourVec FlattenPathToContours(const TPathData* pd, float Tol)
{
    TSimpleContourVec result;
    if (!pd || pd->Count() < 2)
        return result;
    const float L = float(16.0 * double(Tol) * Tol);
    // Each figure is flattened into one scratch contour and then copied into a list of its own
    // size plus one point (the start the encoder may put on an edge of a closed figure): one
    // allocation a figure and no spare room kept, where growing each list by doubling took a
    // dozen allocations for a circle and left a third of the room unused.
    TSimpleContour scratch;
    bool open = false;
    auto finish = [&] {
        if (!open)
            return;
        open = false;
        auto c = std::make_unique<TSimpleContour>();
        auto& pts = c->List();
        pts.reserve(scratch.List().size() + 1);
        pts.assign(scratch.List().begin(), scratch.List().end());
        result.push_back(std::move(c));
    };
    TPointF start, current;
    const int n = pd->Count();
    for (int i = 0; i < n; ++i) {
        const TPathPoint& e = pd->Points(i);
        switch (e.Kind) {
        case TPathPointKind::MoveTo:
            finish();
            start = current = e.Point;
            scratch.Clear();
            scratch.AddPt(e.Point);
            open = true;
            break;
        case TPathPointKind::LineTo:
            if (open) {
                current = e.Point;
                scratch.AddPt(e.Point);
            }
            break;
        case TPathPointKind::Close:
            if (open && !SamePoint(current, start))
                scratch.AddPt(start);
            finish();
            break;
        case TPathPointKind::CurveTo:
            if (!open)
                break;
            if (i + 2 >= n) {
                finish();
                return result;
            }
            FlattenCubic(scratch, current, e.Point, pd->Points(i + 1).Point, pd->Points(i + 2).Point, L);
            current = pd->Points(i + 2).Point;
            i += 2;
            break;
        }
    }
    finish();
    return result;
}

std::vector<std::unique_ptr<TPathData>> TFMPathUtil::ExtractSubPaths(const TPathData* pd)
{
    std::vector<std::unique_ptr<TPathData>> r;
    if (!pd || pd->Count() <= 1)
        return r;
    for (const auto& e : pd->Entries()) {
        if (r.empty() || e.Kind == TPathPointKind::MoveTo)
            r.push_back(std::make_unique<TPathData>());
        r.back()->Entries().push_back(e);
    }
    return r;
}

bool TFMPathUtil::IsCompoundPath(const TPathData* pd)
{
    if (!pd)
        return false;
    for (int i = 1; i < pd->Count(); ++i)
        if (pd->Points(i).Kind == TPathPointKind::MoveTo)
            return true;
    return false;
}

bool TFMPathUtil::IsPathClosed(const TPathData* pd, float MinDist)
{
    if (!pd || pd->Count() < 2)
        return false;
    const int n = pd->Count();
    const TPointF first = pd->Points(0).Point;
    const TPointF last =
        pd->Points(n - 1).Kind == TPathPointKind::Close ? pd->Points(n - 2).Point : pd->Points(n - 1).Point;
    return PtDistSqr(first, last) <= double(MinDist) * MinDist;
}

bool TFMPathUtil::IsPathACircle(const TPathData* pd, float ReqRadius, float MaxErr)
{
    if (!pd)
        return false;
    auto list = FlattenPathToContours(pd, 0.05f);
    if (list.size() != 1)
        return false;
    TSimpleContour& c = *list.front();
    if (c.Count() <= 3)
        return false;
    const TBounds2D b = c.Bounds();
    const double d = 2.0 * ReqRadius;
    if (std::fabs((double(b.Max.X) - b.Min.X) - d) > MaxErr || std::fabs((double(b.Max.Y) - b.Min.Y) - d) > MaxErr)
        return false;
    const TPointF centre(float((double(b.Min.X) + b.Max.X) / 2), float((double(b.Min.Y) + b.Max.Y) / 2));
    const double lo = (double(ReqRadius) - MaxErr) * (double(ReqRadius) - MaxErr);
    const double hi = (double(ReqRadius) + MaxErr) * (double(ReqRadius) + MaxErr);
    for (const auto& p : c.List()) {
        const double d2 = PtDistSqr(p.Pt(), centre);
        if (d2 < lo || d2 > hi)
            return false;
    }
    return true;
}

std::optional<TSimpleContourVec> TRawGeoPathBuilder::BuildDashArrayContour(const TSimpleContour* sc)
{
    if (!sc || sc->Count() < 2 || sc->DashArray().size() < 2)
        return std::nullopt;
    return BuildDashContour(sc, sc->DashArray()[0], sc->DashArray()[1]);
}

namespace {

// Dash pieces of a line: one for each period of dash and gap begun over the length the dash step
// walks (a stretch of non-finite length is left out and the walk goes on from where it was).
double DashPiecesOf(const TSimpleContour* sc, float BlackW, float WhiteW)
{
    if (!sc || sc->Count() < 2 || !(BlackW >= 0.1f)) // (an undefined dash or gap is taken as too short)
        return 0;
    if (!(WhiteW >= 0.05f))
        return 1;
    double length = 0;
    TPointF cursor = sc->PtAt(0);
    for (int32_t i = 1; i < sc->Count(); ++i) {
        const double c = std::sqrt(PtDistSqr(cursor, sc->PtAt(i)));
        if (std::isfinite(c)) {
            length += c;
            cursor = sc->PtAt(i);
        }
    }
    return std::floor(length / (double(BlackW) + double(WhiteW))) + 1;
}

} // namespace

double TRawGeoPathBuilder::DashPieces(const TSimpleContour* sc)
{
    if (!sc || sc->Count() < 2 || sc->DashArray().size() < 2)
        return 1;
    return DashPiecesOf(sc, sc->DashArray()[0], sc->DashArray()[1]);
}

std::optional<TSimpleContourVec> TRawGeoPathBuilder::BuildDashContour(const TSimpleContour* sc, float BlackW,
                                                                      float WhiteW)
{
    if (!sc || sc->Count() < 2)
        return std::nullopt;
    TSimpleContourVec list;
    if (!(BlackW >= 0.1f)) // (an undefined dash or gap is taken as too short: it never ends the walk)
        return list;
    if (!(WhiteW >= 0.05f)) {
        list.push_back(sc->Clone());
        return list;
    }
    if (DashPiecesOf(sc, BlackW, WhiteW) > kMaxDashPieces)
        return std::nullopt;
    bool penDown = true;
    double s = 0;
    TPointF cursor = sc->PtAt(0);
    auto newPiece = [&]() {
        auto c = std::make_unique<TSimpleContour>();
        c->SetToolNo(sc->ToolNo());
        TSimpleContour* raw = c.get();
        list.push_back(std::move(c));
        return raw;
    };
    TSimpleContour* piece = newPiece();
    piece->AddPt(cursor);
    for (int32_t i = 1; i < sc->Count(); ++i) {
        const TPointF P = sc->PtAt(i);
        double c = std::sqrt(PtDistSqr(cursor, P));
        // A stretch of non-finite length cannot be walked: it is left out and the cursor stays.
        if (!std::isfinite(c))
            continue;
        for (;;) {
            // Too short to step: the cursor stays and the next stretch is measured from it, so
            // this one is not added to the walked length here as well.
            if (c < 0.05)
                break;
            // (a dash or gap may have been used up exactly at a corner, or past it by short stretches)
            const double r = std::max((penDown ? double(BlackW) : double(WhiteW)) - s, 0.0);
            if (c <= r) {
                s += c;
                if (penDown)
                    piece->AddPt(P);
                cursor = P;
                break;
            }
            const double f = r / c;
            cursor =
                TPointF(float(cursor.X + (double(P.X) - cursor.X) * f), float(cursor.Y + (double(P.Y) - cursor.Y) * f));
            if (!penDown)
                piece = newPiece();
            piece->AddPt(cursor);
            s = 0;
            penDown = !penDown;
            if (r > 0 && c - r == c) // a length too large to step through
                break;
            c -= r;
        }
    }
    return list;
}

void TRawGeoPathBuilder::CalcOffsetPts(const TPointF& p0, const TPointF& p1, const TPointF& p2, float offset,
                                       TPointF& pt1, TPointF& pt2, TPointF& pb1, TPointF& pb2)
{
    if (std::fabs(offset) <= 0.025f) {
        pt1 = pt2 = pb1 = pb2 = p1;
        return;
    }
    const double a = std::atan2(double(p1.Y) - p0.Y, double(p1.X) - p0.X);
    const double b = std::atan2(double(p2.Y) - p1.Y, double(p2.X) - p1.X);
    double g = b - a;
    if (g > M_PI)
        g -= 2 * M_PI;
    else if (g < -M_PI)
        g += 2 * M_PI;
    double m = offset * std::tan(g / 2);
    const double len1 = std::sqrt(PtDistSqr(p0, p1)), len2 = std::sqrt(PtDistSqr(p1, p2));
    if (std::fabs(m) > len1)
        m = std::copysign(len1, m);
    if (std::fabs(m) > len2)
        m = std::copysign(len2, m);
    const double bevel = 2.356194490192345;
    if (g > bevel) {
        pt1 = Add(p1, DirPt(a - M_PI / 2, offset));
        pt2 = Add(p1, DirPt(b - M_PI / 2, offset));
    } else {
        pt1 = pt2 = Add(Add(p1, DirPt(a - M_PI / 2, offset)), DirPt(a, m));
    }
    if (g < -bevel) {
        pb1 = Add(p1, DirPt(a - M_PI / 2, -offset));
        pb2 = Add(p1, DirPt(b - M_PI / 2, -offset));
    } else {
        pb1 = pb2 = Add(Add(p1, DirPt(a - M_PI / 2, -offset)), DirPt(a, -m));
    }
}

bool TRawGeoPathBuilder::BuildOffsetContours(const TSimpleContour* sc, float Offset,
                                             std::unique_ptr<TSimpleContour>& TopSc,
                                             std::unique_ptr<TSimpleContour>& BottomSC)
{
    TopSc.reset();
    BottomSC.reset();
    if (!sc)
        return false;
    auto src = sc->Clone();
    if (!src)
        return false;
    src->RemoveDuplicatePts(0.001f);
    const int32_t n = src->Count();
    if (n < 2)
        return false;
    auto top = std::make_unique<TSimpleContour>();
    auto bottom = std::make_unique<TSimpleContour>();
    for (auto* c : {top.get(), bottom.get()}) {
        c->SetToolNo(sc->ToolNo());
        c->SetBlockNo(sc->BlockNo());
    }
    auto addSide = [](TSimpleContour& c, const TPointF& a, const TPointF& b) {
        if (PtDistSqr(a, b) < 0.000625)
            c.AddPt(float((double(a.X) + b.X) / 2), float((double(a.Y) + b.Y) / 2));
        else {
            c.AddPt(a);
            c.AddPt(b);
        }
    };
    auto vertex = [&](const TPointF& p0, const TPointF& p1, const TPointF& p2) {
        TPointF t1, t2, b1, b2;
        CalcOffsetPts(p0, p1, p2, Offset, t1, t2, b1, b2);
        addSide(*top, t1, t2);
        addSide(*bottom, b1, b2);
    };
    if (src->IsClosed() && n > 2) {
        for (int32_t i = 0; i <= n - 2; ++i)
            vertex(src->PtAt(i == 0 ? n - 2 : i - 1), src->PtAt(i), src->PtAt(i + 1));
        top->AddPt(top->FirstPt());
        bottom->AddPt(bottom->FirstPt());
    } else {
        auto ends = [&](const TPointF& p, double a) {
            top->AddPt(Add(p, DirPt(a - M_PI / 2, Offset)));
            bottom->AddPt(Add(p, DirPt(a + M_PI / 2, Offset)));
        };
        const TPointF p0 = src->PtAt(0), p1 = src->PtAt(1);
        ends(p0, std::atan2(double(p1.Y) - p0.Y, double(p1.X) - p0.X));
        for (int32_t i = 1; i < n - 1; ++i)
            vertex(src->PtAt(i - 1), src->PtAt(i), src->PtAt(i + 1));
        const TPointF q0 = src->PtAt(n - 2), q1 = src->PtAt(n - 1);
        ends(q1, std::atan2(double(q1.Y) - q0.Y, double(q1.X) - q0.X));
    }
    TopSc = std::move(top);
    BottomSC = std::move(bottom);
    return true;
}

bool TRawGeoPathBuilder::RemoveClosePts(TSimpleContour* sc, float MinDist)
{
    if (!sc || sc->Count() < 2)
        return false;
    auto& pts = sc->List();
    bool changed = false;
    TPointF ref = pts.back().Pt();
    const double lim = double(MinDist) * MinDist;
    for (int32_t i = sc->Count() - 2; i >= 0; --i) {
        const TPointF p = pts[size_t(i)].Pt();
        if (PtDistSqr(p, ref) > lim) {
            ref = p;
        } else {
            pts.erase(pts.begin() + i);
            changed = true;
        }
    }
    if (changed)
        sc->InvalidateBounds();
    return changed;
}

bool TRawGeoPathBuilder::RemoveClosePtsList(TSimpleContourVec& TL, float MinDist)
{
    bool changed = false;
    for (int32_t i = int32_t(TL.size()) - 1; i >= 0; --i) {
        if (RemoveClosePts(TL[size_t(i)].get(), MinDist))
            changed = true;
        if (!TL[size_t(i)] || TL[size_t(i)]->Count() < 2) {
            TL.erase(TL.begin() + i);
            changed = true;
        }
    }
    return changed;
}

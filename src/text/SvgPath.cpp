/*
 * Reads path text into sub-paths of segments and later writes those as moves, lines, cubics and
 * closes. Parse carries the current point through the commands and stores absolute points, so a
 * segment needs no pen state to be written. What is left open until writing is what depends on a
 * neighbour: a smooth segment asks its parent for the segment before it and mirrors that one's
 * last control point. Writing must run in order from the sub-path's move, because the point-list
 * writers take the pen to be at the start of their list and do not write that start.
 */
#include "text/SvgPath.h"
#include "foundation/geometry/Geometry2D.h"
#include "platform/Exceptions.h"
#include <cmath>

namespace {
constexpr double kSvgPathPi = 3.14159265358979323846;

// The point as far beyond about as c is before it: (7, 2) about (10, 0) gives (13, -2). A point
// mirrored about itself stays put, which the smooth curves rely on when they have no predecessor
// to follow.
TPointD Reflect(const TPointD& c, const TPointD& about) { return {2 * about.X - c.X, 2 * about.Y - c.Y}; }

// Far-out numbers of a path saturate: a box built from them can overflow.
bool IsFiniteRect(const TRectWH& r)
{
    // The far edges are tested as sums, since two finite numbers can still add up to infinity.
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Left + r.Width) &&
           std::isfinite(r.Top + r.Height);
}

// Takes a single digit, not a number, because arc flags may be written without separators: in
// "0110" the flags are 0 and 1 and the 10 is left for the x that follows. Any digit but 0 counts
// as set.
bool ReadFlag(TSvgScan& sc, bool& f)
{
    sc.SkipBlanksAndComma();
    if (sc.AtEnd() || *sc.p < '0' || *sc.p > '9')
        return false;
    f = *sc.p != '0';
    ++sc.p;
    return true;
}

bool ReadPt(TSvgScan& sc, TPointD& p)
{
    // If y is missing the scanner goes back to before x, so a failed read consumes nothing; p may
    // already hold the x.
    const char* save = sc.p;
    if (sc.ReadNextNumber(p.X) && sc.ReadNextNumber(p.Y))
        return true;
    sc.p = save;
    return false;
}
} // namespace

// --- Point lists ---------------------------------------------------------------------------------

TPointF PointDToF(const TPointD& p) { return {float(p.X), float(p.Y)}; }

TPointD LerpPointD(const TPointD& a, const TPointD& b, double t)
{
    return {a.X * (1 - t) + b.X * t, a.Y * (1 - t) + b.Y * t};
}

bool IsSamePathPoint(const TPathData* pd, const TPointD& p)
{
    if (!pd)
        return false;
    // Both sides are compared as floats, since the path data gives its points back as floats; a
    // double compared directly could differ by the rounding alone.
    const TPointF l = pd->LastPoint(), q = PointDToF(p);
    return std::fabs(double(l.X) - q.X) <= 0.001 && std::fabs(double(l.Y) - q.Y) <= 0.001;
}

void AddCBezierPts(TPathData* pd, const TPathD& pts)
{
    if (!pd || pts.empty())
        return;
    const size_t n = pts.size() - 1;
    // A list must be a start and then whole triples, so 4, 7 or 10 points. Any other length, such
    // as 6, becomes one line to its last point, left out when the pen is already there.
    if (n < 3 || n % 3 != 0) {
        if (!IsSamePathPoint(pd, pts.back()))
            pd->LineTo(PointDToF(pts.back()));
        return;
    }
    TPointD q = pts[0];
    for (size_t i = 1; i + 2 < pts.size(); i += 3) {
        const TPointD &c1 = pts[i], &c2 = pts[i + 1], &e = pts[i + 2];
        // Handles lying on their own ends make a straight piece, so a line says the same with
        // less.
        if (q == c1 && c2 == e)
            pd->LineTo(PointDToF(e));
        else
            pd->CurveTo(PointDToF(c1), PointDToF(c2), PointDToF(e));
        q = e;
    }
}

// Expects a start followed by pairs of control point and end; an unpaired last point is ignored.
void AddQBezierPts(TPathData* pd, const TPathD& pts)
{
    if (!pd || pts.empty())
        return;
    TPointD q = pts[0];
    for (size_t i = 1; i + 1 < pts.size(); i += 2) {
        const TPointD &c = pts[i], &e = pts[i + 1];
        if (q == c && c == e)
            pd->LineTo(PointDToF(e));
        else {
            const TPointF qf = PointDToF(q), cf = PointDToF(c), ef = PointDToF(e);
            // The cubic handles lie two thirds of the way from each end to the quadratic's control
            // point: with x values 0, 3 and 6 they come to 2 and 4.
            pd->CurveTo(PtLerp(qf, cf, 0.6666667f), PtLerp(ef, cf, 0.6666667f), ef);
        }
        q = e;
    }
}

// Expects the start, the first control point, then pairs of second control point and end. The
// first control point of later curves is not in the list but mirrored from the curve before.
void AddCSplinePts(TPathData* pd, const TPathD& pts)
{
    if (!pd || pts.size() < 4)
        return;
    // Rounds an odd count down, so a last point without its partner is dropped: 5 points give one
    // curve, as 4 do.
    const size_t n = pts.size() & ~size_t(1);
    TPointD c1 = pts[1];
    for (size_t i = 2; i + 1 < n; i += 2) {
        const TPointD &c2 = pts[i], &e = pts[i + 1];
        pd->CurveTo(PointDToF(c1), PointDToF(c2), PointDToF(e));
        c1 = Reflect(c2, e);
    }
}

// Gives 3n + 1 points for n cubics, running from a1 with growing angle to a2, or an empty list
// when there is nothing to draw. An arc the other way has to be asked for with its ends exchanged
// and then reversed, as WriteToPathData does.
TPathD ArcToCubicPts(const TRectWH& rect, double a1, double a2)
{
    TPathD r;
    // An arc whose box or angles overflowed has no pieces.
    if (a1 == a2 || rect.IsEmpty() || !IsFiniteRect(rect) || !std::isfinite(a1) || !std::isfinite(a2))
        return r;
    // An eighth of a degree: angles this near a multiple of 90 degrees are snapped to it, so that
    // rounding in atan2 does not add a sliver of arc. Both -pi and pi become pi, so the same
    // direction compares equal.
    constexpr double tol = kSvgPathPi / 1440;
    auto norm = [](double a) {
        a = std::remainder(a, 2 * kSvgPathPi); // into [-pi, pi]
        if (std::fabs(a) <= tol)
            a = 0;
        else if (std::fabs(a - kSvgPathPi) <= tol || std::fabs(a + kSvgPathPi) <= tol)
            a = kSvgPathPi;
        else if (std::fabs(a - kSvgPathPi / 2) <= tol)
            a = kSvgPathPi / 2;
        else if (std::fabs(a + kSvgPathPi / 2) <= tol)
            a = -kSvgPathPi / 2;
        return a;
    };
    // Kept because snapping can hide which way round the arc went. From 0.05 to -0.05 degrees both
    // ends snap to 0, but this is 359.9 degrees and a full turn results; from -0.05 to 0.05 it is
    // 0.1 and nothing is drawn.
    double rawSweep = std::remainder(a2 - a1, 2 * kSvgPathPi); // before snapping, within one turn
    if (rawSweep < 0)
        rawSweep += 2 * kSvgPathPi;
    a1 = norm(a1);
    a2 = norm(a2);
    double sweep = a2 - a1;
    // The angle must grow, so an end below the start lies in the next turn: 90 to 0 degrees is -90
    // + 360 = 270.
    if (a1 > a2)
        sweep += 2 * kSvgPathPi;
    if (a1 == a2) {
        // Snapping joined the ends: a short arc vanishes, but one that goes almost all the way
        // round (a circle drawn as one arc to a point just beside its start) is a full turn.
        if (rawSweep <= kSvgPathPi)
            return r;
        sweep = 2 * kSvgPathPi;
    }
    const TPointD c{rect.Left + rect.Width / 2, rect.Top + rect.Height / 2};
    const double rx = rect.Width / 2, ry = rect.Height / 2;
    // Pieces of at most 45 degrees: a quarter turn gives 2 pieces and so 7 points.
    const int n = std::max(1, int(std::ceil(sweep / (kSvgPathPi / 4))));
    const double h = sweep / (2 * n);
    // Equals 1 / cos(h), the distance from the centre at which the tangents at both ends of a
    // piece meet. For a 45 degree piece h is 22.5 degrees and this is about 1.082. Odd entries of
    // q are these meeting points, even ones lie on the unit circle.
    const double far = std::cos(h) + std::tan(h) * std::sin(h);
    std::vector<TPointD> q(size_t(2 * n + 1));
    for (int k = 0; k <= 2 * n; ++k) {
        const double a = a1 + sweep * k / (2 * n), rad = (k % 2) ? far : 1.0;
        q[size_t(k)] = {std::cos(a) * rad, std::sin(a) * rad};
    }
    r.push_back(q[0]);
    for (int i = 0; i < n; ++i) {
        const TPointD &q0 = q[size_t(2 * i)], &q1 = q[size_t(2 * i + 1)], &q2 = q[size_t(2 * i + 2)];
        // Each piece is a quadratic through q0, q1, q2 raised to a cubic, with the same two thirds
        // as in AddQBezierPts.
        r.push_back(LerpPointD(q0, q1, 2.0 / 3));
        r.push_back(LerpPointD(q2, q1, 2.0 / 3));
        r.push_back(q2);
    }
    // Everything so far was on the unit circle; scaling the control points too is enough, as a
    // Bezier curve follows such a mapping of its points.
    for (TPointD& p : r)
        p = {p.X * rx + c.X, p.Y * ry + c.Y};
    return r;
}

// Finds the ellipse's centre from its two end points, working in axes turned by angleRad with the
// origin midway between them. The rectangle returned is the ellipse's before rotation, so angleRad
// must be applied again when drawing.
TRectWH GetSvgArcRect(const TPointD& p1, const TPointD& p2, double rx, double ry, double angleRad, bool largeArc,
                      bool sweep)
{
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0 || p1 == p2)
        return {};
    const double ca = std::cos(angleRad), sa = std::sin(angleRad);
    const double dx = (p1.X - p2.X) / 2, dy = (p1.Y - p2.Y) / 2;
    const double x1 = ca * dx + sa * dy, y1 = -sa * dx + ca * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too short to span the end points are enlarged in proportion until they just do. From
    // (0, 0) to (10, 0) with radii 3, lambda is 25/9, the radii become 5 and the centre falls
    // midway, at (5, 0).
    if (lambda > 1) {
        const double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After enlarging, num should be 0 but may round to just below; taking 0 then avoids the root
    // of a negative number.
    double f = (den > 0 && num > 0) ? std::sqrt(num / den) : 0;
    // Two ellipses fit, one centre on each side of the chord, and the flags choose. From (0, 0) to
    // (10, 10) with radii 10, differing flags give the centre (0, 10), equal ones (10, 0).
    if (largeArc == sweep)
        f = -f;
    const double cx1 = f * rx * y1 / ry, cy1 = -f * ry * x1 / rx;
    const double cx = ca * cx1 - sa * cy1 + (p1.X + p2.X) / 2;
    const double cy = sa * cx1 + ca * cy1 + (p1.Y + p2.Y) / 2;
    const TRectWH r{cx - rx, cy - ry, 2 * rx, 2 * ry};
    return IsFiniteRect(r) ? r : TRectWH{};
}

// --- Segments --------------------------------------------------------------------------------------

bool TSvgPathSeg::IsCurved() const
{
    switch (fSegType) {
    case TSvgPathSegType::stArc:
    case TSvgPathSegType::stQBezier:
    case TSvgPathSegType::stCBezier:
    case TSvgPathSegType::stQSpline:
    case TSvgPathSegType::stCSpline: return true;
    default: return false;
    }
}

// For a smooth quadratic the value is computed at the first call and kept, so its control points
// and those of its chain must be complete before then.
TPointD TSvgPathSeg::GetLastCtrlPt() const
{
    if (fSegType == TSvgPathSegType::stQSpline) {
        if (!fLastCtrlKnown) {
            // From the earliest smooth quadratic of the chain not yet known, forwards: each needs
            // only its predecessor's, which is then known.
            int first = fIdx;
            while (fParent && first > 0) {
                const TSvgPathSeg* prev = fParent->GetSeg(first - 1);
                if (prev->fSegType != TSvgPathSegType::stQSpline || prev->fLastCtrlKnown)
                    break;
                --first;
            }
            for (int k = first; k <= fIdx; ++k) {
                const TSvgPathSeg* s = fParent ? fParent->GetSeg(k) : this;
                const TPathD c = s->SmoothQuadCtrls();
                // SmoothQuadCtrls asks the predecessor for its last control point; going forwards
                // that is already stored, so the call returns at once instead of descending the
                // chain.
                s->fLastCtrl = c.empty() ? s->fFirstPt : c.back();
                s->fLastCtrlKnown = true;
            }
        }
        return fLastCtrl;
    }
    if (fCtrlPts.size() >= 2)
        return fCtrlPts[fCtrlPts.size() - 2];
    return fFirstPt;
}

TPointD TSvgPathSeg::GetPrevCtrlPt() const
{
    if (fIdx > 0 && fParent) {
        const TSvgPathSeg* prev = fParent->GetSeg(fIdx - 1);
        const TSvgPathSegType t = prev->SegType();
        const bool cubic = t == TSvgPathSegType::stCBezier || t == TSvgPathSegType::stCSpline;
        const bool quad = t == TSvgPathSegType::stQBezier || t == TSvgPathSegType::stQSpline;
        // Cubics follow cubics and quadratics follow quadratics. After anything else the start
        // point is returned, and mirrored about itself it puts the control point on the start.
        if ((fSegType == TSvgPathSegType::stCSpline && cubic) || (fSegType == TSvgPathSegType::stQSpline && quad))
            return prev->GetLastCtrlPt();
    }
    return fFirstPt;
}

// One control point for each end, each mirrored from the one before. With a previous control point
// (5, 5), start (10, 0) and ends (20, 0) and (30, 0) they are (15, -5) and (25, 5).
TPathD TSvgPathSeg::SmoothQuadCtrls() const
{
    TPathD r;
    TPointD c = Reflect(GetPrevCtrlPt(), fFirstPt);
    TPointD from = fFirstPt;
    for (const TPointD& e : fCtrlPts) {
        r.push_back(c);
        from = e;
        c = Reflect(c, from);
    }
    return r;
}

void TSvgPathSeg::WriteToPathData(TPathData* pd) const
{
    if (!pd)
        return;
    switch (fSegType) {
    case TSvgPathSegType::stLine:
    case TSvgPathSegType::stHorz:
    case TSvgPathSegType::stVert:
        for (const TPointD& p : fCtrlPts)
            if (!IsSamePathPoint(pd, p))
                pd->LineTo(PointDToF(p));
        break;
    case TSvgPathSegType::stClose: pd->ClosePath(); break;
    case TSvgPathSegType::stCBezier:
    case TSvgPathSegType::stQBezier: {
        TPathD pts{fFirstPt};
        pts.insert(pts.end(), fCtrlPts.begin(), fCtrlPts.end());
        if (fSegType == TSvgPathSegType::stCBezier)
            AddCBezierPts(pd, pts);
        else
            AddQBezierPts(pd, pts);
        break;
    }
    case TSvgPathSegType::stCSpline: {
        TPathD pts{fFirstPt, Reflect(GetPrevCtrlPt(), fFirstPt)};
        pts.insert(pts.end(), fCtrlPts.begin(), fCtrlPts.end());
        AddCSplinePts(pd, pts);
        break;
    }
    case TSvgPathSegType::stQSpline: {
        const TPathD ctrls = SmoothQuadCtrls();
        TPathD pts{fFirstPt};
        for (size_t i = 0; i < fCtrlPts.size(); ++i) {
            pts.push_back(ctrls[i]);
            pts.push_back(fCtrlPts[i]);
        }
        AddQBezierPts(pd, pts);
        break;
    }
    case TSvgPathSegType::stArc: {
        const TArcInfo& ai = fArcInfo;
        const double w = ai.rec.Width, h = ai.rec.Height;
        const TPointD c{ai.rec.Left + w / 2, ai.rec.Top + h / 2};
        const double ca = std::cos(ai.rectAngle), sa = std::sin(ai.rectAngle);
        auto angleOf = [&](const TPointD& p) {
            // Rotated by -rectAngle about the centre, then the ellipse's parametric angle.
            const double dx = p.X - c.X, dy = p.Y - c.Y;
            const double x = ca * dx + sa * dy, y = -sa * dx + ca * dy;
            // Scaling y by w / h turns the ellipse into a circle before the angle is taken: with
            // half axes 10 and 5 the point (0, 5) becomes (0, 10), 90 degrees.
            return std::atan2((w / h) * y, x);
        };
        const double a1 = angleOf(ai.startPos), a2 = angleOf(ai.endPos);
        TPathD pts;
        if (ai.sweepClockW)
            pts = ArcToCubicPts(ai.rec, a1, a2);
        else {
            // ArcToCubicPts runs one way only, so this arc is built from its end to its start and
            // turned round; a reversed list of cubic points describes the same curves.
            pts = ArcToCubicPts(ai.rec, a2, a1);
            std::reverse(pts.begin(), pts.end());
        }
        if (ai.rectAngle != 0)
            for (TPointD& p : pts) {
                const double dx = p.X - c.X, dy = p.Y - c.Y;
                p = {c.X + ca * dx - sa * dy, c.Y + sa * dx + ca * dy};
            }
        // Starts at the first curve's end, since pts[0] is where the pen already is; an empty list
        // writes nothing.
        for (size_t k = 3; k < pts.size(); k += 3)
            pd->CurveTo(PointDToF(pts[k - 2]), PointDToF(pts[k - 1]), PointDToF(pts[k]));
        break;
    }
    default: break;
    }
}

// --- Sub-paths and paths ---------------------------------------------------------------------------

TSvgPathSeg* TSvgSubPath::GetSeg(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("TSvgSubPath.GetSeg range error"));
    return fSegs[size_t(index)].get();
}

TPointD TSvgSubPath::GetFirstPt() const { return fSegs.empty() ? TPointD{} : fSegs.front()->FirstPt(); }

// The index is taken before the segment is added and so equals its position, which looking up the
// predecessor depends on. The sub-path owns the segment; the returned pointer stays good as more
// are added, because the vector holds pointers. Kinds that are not drawn, such as stMove, raise.
TSvgPathSeg* TSvgSubPath::AddSeg(TSvgPathSegType t, const TPointD& startPt, const TPathD& pts)
{
    int extend;
    switch (t) {
    case TSvgPathSegType::stLine:
    case TSvgPathSegType::stHorz:
    case TSvgPathSegType::stVert:
    case TSvgPathSegType::stQSpline: extend = 1; break;
    case TSvgPathSegType::stCBezier: extend = 3; break;
    case TSvgPathSegType::stCSpline:
    case TSvgPathSegType::stQBezier: extend = 2; break;
    case TSvgPathSegType::stArc:
    case TSvgPathSegType::stClose: extend = 0; break;
    default: throw Exception(QStringLiteral("TSvgSubPath.AddSeg error"));
    }
    auto seg = std::make_unique<TSvgPathSeg>(this, Count(), startPt, t, extend);
    seg->CtrlPts() = pts;
    fSegs.push_back(std::move(seg));
    return fSegs.back().get();
}

// Leaves the control points empty: the arc's whole shape is in fArcInfo, and its curves are made
// at writing.
TSvgPathSeg* TSvgSubPath::AddASeg(const TPointD& startPt, const TPointD& endPt, const TRectWH& rec, double angle,
                                  bool sweepClockW)
{
    TSvgPathSeg* s = AddSeg(TSvgPathSegType::stArc, startPt, {});
    s->fArcInfo = {rec, startPt, endPt, angle, sweepClockW};
    return s;
}

TSvgPathSeg* TSvgSubPath::AddZSeg(const TPointD& startPt, const TPointD& firstPt)
{
    isClosed = true;
    return AddSeg(TSvgPathSegType::stClose, startPt, {firstPt});
}

void TSvgSubPath::WriteToPathData(TPathData* pd) const
{
    if (!pd || fSegs.empty())
        return;
    pd->MoveTo(PointDToF(fSegs.front()->FirstPt()));
    for (const auto& s : fSegs)
        s->WriteToPathData(pd);
}

TSvgSubPath* TSvgPath::GetPath(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("TSvgPath.GetPath range error"));
    return fSubPaths[size_t(index)].get();
}

TSvgSubPath* TSvgPath::AddPath()
{
    fSubPaths.push_back(std::make_unique<TSvgSubPath>(this));
    return fSubPaths.back().get();
}

std::unique_ptr<TPathData> TSvgPath::BuildPathData() const
{
    auto pd = std::make_unique<TPathData>();
    WriteToPathData(pd.get());
    return pd;
}

void TSvgPath::WriteToPathData(TPathData* pd) const
{
    for (const auto& sp : fSubPaths)
        sp->WriteToPathData(pd);
}

// A null sp means no sub-path is open, as after a move or a close; the next drawing command then
// opens one at cur. Whatever was complete before malformed text stays in the path.
void TSvgPath::Parse(const QByteArray& text)
{
    Clear();
    TSvgScan sc(text);
    TPointD cur;
    TSvgSubPath* sp = nullptr;
    char pendingL = 0; // an M's further coordinates read as lines
    for (;;) {
        char cmd;
        // The implied command is used once and takes no byte from the text: "M0 0 10 0 10 10"
        // moves to (0, 0), then comes back here as L and reads two line ends.
        if (pendingL)
            cmd = std::exchange(pendingL, char(0));
        else {
            sc.SkipBlanksAndComma();
            if (sc.AtEnd())
                break;
            cmd = *sc.p;
            // strchr also finds the terminating zero of its list, so a zero byte has to be refused
            // separately.
            if (!strchr("ACHLMQSTVZachlmqstvz", cmd) || cmd == 0)
                break;
            ++sc.p;
        }
        const bool rel = cmd >= 'a';
        const char up = rel ? char(cmd - 32) : cmd;
        if (up == 'M') {
            TPointD p;
            if (!ReadPt(sc, p))
                break;
            if (rel)
                p = {cur.X + p.X, cur.Y + p.Y};
            cur = p;
            // A move alone adds no sub-path, so of several moves in a row only the last has an
            // effect on what is drawn.
            sp = nullptr;
            if (sc.IsNumPending()) {
                sp = AddPath();
                pendingL = rel ? 'l' : 'L';
            }
            continue;
        }
        if (up == 'Z') {
            if (sp && sp->Count() > 0) {
                const TPointD first = sp->GetFirstPt();
                sp->AddZSeg(cur, first);
                // The pen returns to the start of the closed figure, from which a following
                // relative command counts: after "M0 0L10 0L10 10Z", "l5 5" opens a new sub-path
                // from (0, 0) to (5, 5).
                cur = first;
            }
            sp = nullptr;
            continue;
        }
        if (!sp)
            sp = AddPath();
        // Saved because cur moves on with each set read, while the segment needs the point at
        // which the command began.
        const TPointD start = cur;
        if (up == 'A') {
            bool stop = false;
            while (sc.IsNumPending()) {
                double rx, ry, rot;
                bool large, sweep;
                TPointD e;
                if (!sc.ReadNextNumber(rx) || !sc.ReadNextNumber(ry) || !sc.ReadNextNumber(rot) ||
                    !ReadFlag(sc, large) || !ReadFlag(sc, sweep) || !ReadPt(sc, e)) {
                    stop = true;
                    break;
                }
                if (rel)
                    e = {cur.X + e.X, cur.Y + e.Y};
                const double ang = rot * kSvgPathPi / 180;
                const TRectWH rec = GetSvgArcRect(cur, e, rx, ry, ang, large, sweep);
                const TPointD from = cur;
                cur = e;
                if (rec.IsEmpty()) {
                    if (sc.IsNumPending())
                        stop = true;
                    break;
                }
                sp->AddASeg(from, e, rec, ang, sweep);
            }
            if (stop)
                break;
            continue;
        }
        TSvgPathSegType t;
        int per;
        switch (up) {
        case 'L':
            t = TSvgPathSegType::stLine;
            per = 1;
            break;
        case 'H':
            t = TSvgPathSegType::stHorz;
            per = 1;
            break;
        case 'V':
            t = TSvgPathSegType::stVert;
            per = 1;
            break;
        case 'C':
            t = TSvgPathSegType::stCBezier;
            per = 3;
            break;
        case 'S':
            t = TSvgPathSegType::stCSpline;
            per = 2;
            break;
        case 'Q':
            t = TSvgPathSegType::stQBezier;
            per = 2;
            break;
        default:
            t = TSvgPathSegType::stQSpline;
            per = 1;
            break; // T
        }
        TPathD pts;
        bool broken = false;
        while (sc.IsNumPending()) {
            // All points of a relative set count from where the set starts, not from one another;
            // the next set counts from this one's end.
            const TPointD base = cur;
            // Points are gathered apart so that an incomplete set leaves nothing behind: "C1 1 2 2
            // 3 3 4 4" keeps its first curve and drops the lone (4, 4).
            TPathD set;
            for (int k = 0; k < per; ++k) {
                TPointD p;
                if (up == 'H' || up == 'V') {
                    double v;
                    if (!sc.ReadNextNumber(v)) {
                        broken = true;
                        break;
                    }
                    // The coordinate not given is filled in from the current point, so these
                    // segments hold full points and are written like other lines.
                    p = up == 'H' ? TPointD{rel ? base.X + v : v, base.Y} : TPointD{base.X, rel ? base.Y + v : v};
                } else {
                    if (!ReadPt(sc, p)) {
                        broken = true;
                        break;
                    }
                    if (rel)
                        p = {base.X + p.X, base.Y + p.Y};
                }
                set.push_back(p);
            }
            if (broken)
                break;
            pts.insert(pts.end(), set.begin(), set.end());
            cur = set.back();
        }
        // All sets of one command share a segment, and the complete ones are added even when a
        // broken set is about to end the reading.
        if (!pts.empty())
            sp->AddSeg(t, start, pts);
        if (broken)
            break;
    }
}

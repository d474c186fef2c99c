/*
 * Turns glyph boxes into proxies grouped in lines and works out where each proxy sits: in stacked
 * rows, round a circle or along a curve. BuildProxyLines makes the lines, a packer borrows them
 * through SetProxyLines, and its Repack writes the results into the proxies. Each Repack runs
 * LayoutLine on a line before placing it, because alignment needs the line's width. Ascent and
 * descent are measured per line and decide how far apart neighbouring lines stand.
 */
#include "text/TextPackerClass.h"
#include "curves/GeoCurveClass.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PosVector.h"
#include "text/FontGlyphExtractor.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kTextPackerClassPi = 3.14159265358979323846;
} // namespace

TProxyChar* CreateProxyChar(float FontSize, TPureGlyphBox* Box)
{
    if (!Box || (Box->PureAdvance() == 0 && Box->Char() != 13 && !Box->PurePath()))
        return nullptr;
    auto* p = new TProxyChar();
    p->SetOwner(Box);
    p->SetChar(Box->Char());
    p->SetCharCode(Box->GID());
    p->SetIsSOL(Box->Char() == 13);
    p->SetIsWS(Box->PurePath() == nullptr);
    p->SetAscent(FontSize * Box->PureAscent());
    p->SetDescent(FontSize * Box->PureDescent());
    p->SetBaseShift(0);
    p->SetBlackWidth((Box->PureAdvance() + Box->PureKern()) * FontSize);
    // A blank's end kern cancels its width: a width of 4 gets an end kern of -4.
    if (p->IsWS())
        p->SetEndKern(-p->BlackWidth());
    return p;
}

std::unique_ptr<TReleaseList> BuildProxyLines(float FontSize, const TReleaseList* Boxes, int32_t Align)
{
    auto lines = std::make_unique<TReleaseList>();
    if (!Boxes)
        return lines;
    TProxyLine* line = nullptr;
    for (int32_t i = 0; i < Boxes->Count(); ++i) {
        TProxyChar* p = CreateProxyChar(FontSize, Boxes->ItemAs<TPureGlyphBox>(i));
        if (!p)
            continue;
        // The return itself opens the new line, so A, 13, B gives [A] and [13, B]. A leading
        // return opens the first line instead of leaving an empty one before it, and a trailing
        // return makes a line of its own.
        if (!line || p->Char() == 13) {
            line = new TProxyLine();
            line->SetAlign(Align);
            lines->Add(line);
            p->SetMidKern(0);
            p->SetIsSOL(true);
        }
        line->ProxyList()->Add(p);
    }
    return lines;
}

// --- Rows ------------------------------------------------------------------------------------------

TProxyLine* TTextPacker::GetLines(int32_t Index) const
{
    return (FProxyLines && Index >= 0 && Index < FProxyLines->Count()) ? FProxyLines->ItemAs<TProxyLine>(Index)
                                                                       : nullptr;
}

// The U value of a proxy is the sum of the advances before it: widths 3 and 4 with mid kerns 0 and
// 1 get U values 0 and 3 and a line width of 8. An empty line keeps the width it had.
void TTextPacker::LayoutLine(TProxyLine* Line)
{
    float sum = 0;
    for (int32_t i = 0; i < Line->Count(); ++i) {
        TProxyChar* p = Line->GetProxy(i);
        p->SetNewLine(i == 0);
        p->SetPathUvalue(sum);
        sum += p->BlackWidth() + p->MidKern();
    }
    if (Line->Count() > 0)
        Line->SetLineWidth(sum);
}

// The first pass stacks the baselines and finds the widest line, the second aligns the lines
// within that width. With ascent 10, descent 3, line space 1 and no extra, the baselines fall at
// 0, 13 and 26.
void TTextPacker::Repack()
{
    float Y = 0, W = 0;
    for (int32_t l = 0; l < LineCount(); ++l) {
        TProxyLine* line = GetLines(l);
        if (TProxyChar* first = line->GetProxy(0); first && first->Char() == 13)
            first->SetMidKern(0);
        LayoutLine(line);
        // LayoutLine has just set the width of a non-empty line afresh, so the indent does not
        // pile up over repeated calls.
        line->SetLineWidth(line->LineWidth() + line->Indent());
        float maxA, maxD;
        line->MeasureRangeHeight(0, line->Count() - 1, maxA, maxD);
        if (l > 0)
            Y += (line->LineSpace() + line->ExtraLS()) * maxA;
        line->JustifyRangeHeight(0, line->Count() - 1, maxA, maxD, Y);
        Y += maxD;
        W = std::max(W, line->LineWidth());
    }
    // W is known only after every line was measured, hence the second loop. For W = 100 and a line
    // of 60, align 2 starts at 20 and align 3 at 40.
    for (int32_t l = 0; l < LineCount(); ++l) {
        TProxyLine* line = GetLines(l);
        float x = 0;
        if (line->Align() == 2)
            x = (W - line->LineWidth()) * 0.5f;
        else if (line->Align() == 3)
            x = W - line->LineWidth();
        if (FOriginPack)
            x += line->Indent();
        line->JustifyRangeWidth(0, line->Count() - 1, x);
    }
}

// --- Arc -------------------------------------------------------------------------------------------

void TArcTextPacker::PlaceLineAbove(TProxyLine* Line, float Off)
{
    // A zero radius would divide by zero below, so a tiny one stands in for it.
    float r = FRadius + Off;
    if (IsZeroUlps(r))
        r = 0.001f;
    // The angle the whole line spans. Align 2 starts half of it before the start angle, align 3
    // all of it, and any other value starts right at the angle.
    const float e = IsZeroUlps(Line->LineWidth()) ? 0.0f : Line->LineWidth() / r;
    double a = FStartAngle;
    if (Line->Align() == 2)
        a -= e / 2;
    else if (Line->Align() == 3)
        a -= e;
    for (int32_t i = 0; i < Line->Count(); ++i) {
        TProxyChar* p = Line->GetProxy(i);
        const float w = p->BlackWidth() + p->MidKern();
        p->SetCellWidth(w);
        p->SetIsBelow(false);
        // The cell stands on the tangent at its own middle. At the top (m = -pi/2) the turn is 0,
        // and with r = 10 and w = 4 the cell origin is (-2, -10).
        const double m = a + (w / r) / 2;
        p->SetPathAngle(float(m + kTextPackerClassPi / 2));
        // Half a cell back along the reading direction from the cell's middle on the circle.
        p->SetCellPosX(float(r * std::cos(m) + std::cos(m + kTextPackerClassPi / 2) * (-w / 2.0)));
        p->SetCellPosY(float(r * std::sin(m) + std::sin(m + kTextPackerClassPi / 2) * (-w / 2.0)));
        a += w / r;
    }
}

void TArcTextPacker::PlaceLineBelow(TProxyLine* Line, float Off)
{
    float r = std::max(FRadius + Off, 0.0f);
    if (IsZeroUlps(r))
        r = 0.001f;
    const float e = IsZeroUlps(Line->LineWidth()) ? 0.0f : Line->LineWidth() / r;
    // The lower text is anchored opposite the start angle, so a start of -pi/2 puts it at the
    // bottom. Reading runs towards smaller angles here, which is why alignment adds to the angle
    // where the upper line subtracts.
    double a = FStartAngle + kTextPackerClassPi;
    if (Line->Align() == 2)
        a += e / 2;
    else if (Line->Align() == 3)
        a += e;
    for (int32_t i = 0; i < Line->Count(); ++i) {
        TProxyChar* p = Line->GetProxy(i);
        const float w = p->BlackWidth() + p->MidKern();
        p->SetCellWidth(w);
        p->SetIsBelow(true);
        // At the bottom (m = pi/2) the turn is a full circle, so the glyph is upright; with r = 10
        // and w = 4 the cell origin is (-2, 10).
        const double m = a - (w / r) / 2;
        p->SetPathAngle(float(m + 3 * kTextPackerClassPi / 2));
        p->SetCellPosX(float(r * std::cos(m) - std::cos(m + kTextPackerClassPi / 2) * (-w / 2.0)));
        p->SetCellPosY(float(r * std::sin(m) - std::sin(m + kTextPackerClassPi / 2) * (-w / 2.0)));
        a -= w / r;
    }
}

void TArcTextPacker::Repack()
{
    if (FPathStyle < 0 || FPathStyle > 2)
        FPathStyle = 0;
    const int32_t n = LineCount();
    std::vector<float> A(size_t(n), 0), D(size_t(n), 0);
    for (int32_t l = 0; l < n; ++l) {
        TProxyLine* line = GetLines(l);
        LayoutLine(line);
        line->MeasureRangeHeight(0, line->Count() - 1, A[size_t(l)], D[size_t(l)]);
        // The rows are justified at height 0 because their distance from each other is given to
        // the placing methods as a radial offset.
        line->JustifyRangeHeight(0, line->Count() - 1, A[size_t(l)], D[size_t(l)], 0);
    }
    const float LS = FLineSpace;
    // The last line sits on the circle and earlier ones lie further out. With two lines of ascent
    // 10, descent 3 and all spacing factors 1, the first line gets offset 13.
    if (FPathStyle == 1) {
        float off = 0;
        for (int32_t l = n - 1; l >= 0; --l) {
            TProxyLine* line = GetLines(l);
            if (l != n - 1)
                off += D[size_t(l)];
            PlaceLineAbove(line, off);
            off += (line->LineSpace() + line->ExtraLS()) * A[size_t(l)] * LS;
        }
    } else if (FPathStyle == 2) {
        // The first line sits on the circle and later ones lie further out, so descent is added
        // after a line and ascent before the next.
        float off = 0;
        for (int32_t l = 0; l < n; ++l) {
            TProxyLine* line = GetLines(l);
            if (l > 0)
                off += (line->LineSpace() + line->ExtraLS()) * A[size_t(l)] * LS;
            PlaceLineBelow(line, off);
            off += D[size_t(l)];
        }
    } else if (n > 0) {
        const int32_t H = (n + 1) / 2;
        std::vector<float> pa(static_cast<size_t>(H)), pd(static_cast<size_t>(H));
        for (int32_t k = 0; k < H; ++k) {
            const int32_t up = H - 1 - k, low = H + k;
            // Lines at the same distance from the middle share the larger ascent and descent, so
            // both halves step by the same amounts.
            pa[size_t(k)] = std::max(A[size_t(up)], low < n ? A[size_t(low)] : 0.0f);
            pd[size_t(k)] = std::max(D[size_t(up)], low < n ? D[size_t(low)] : 0.0f);
        }
        // Lower glyphs rise towards the centre, so their first baseline is pushed outward: pa[0] =
        // 10 and no base shift give 6.2.
        float upOff = 0, lowOff = pa[0] * (FBaseShift + 0.62f);
        for (int32_t k = 0; k < H; ++k) {
            // Up points outward in the upper half and inward in the lower, so the two halves add
            // ascent and descent in opposite order. With 10 and 3 and FLineSpace 1, the upper
            // offsets are 0 and 13, the lower ones 6.2 and 19.2.
            if (k > 0) {
                upOff += pd[size_t(k)] * LS;
                lowOff += pa[size_t(k)] * LS;
            }
            TProxyLine* upper = GetLines(H - 1 - k);
            TProxyLine* lower = GetLines(H + k);
            upper->JustifyRangeHeight(0, upper->Count() - 1, pa[size_t(k)], pd[size_t(k)], 0);
            PlaceLineAbove(upper, upOff);
            if (lower) {
                lower->JustifyRangeHeight(0, lower->Count() - 1, pa[size_t(k)], pd[size_t(k)], 0);
                PlaceLineBelow(lower, lowOff);
            }
            upOff += pa[size_t(k)] * LS;
            lowOff += pd[size_t(k)] * LS;
        }
    }
}

// --- Path ------------------------------------------------------------------------------------------

void TPathTextPacker::Repack()
{
    // Works from the last line, which runs on the curve itself, to the first, which stands
    // furthest off it.
    float off = 0;
    const int32_t n = LineCount();
    for (int32_t l = n - 1; l >= 0; --l) {
        TProxyLine* line = GetLines(l);
        LayoutLine(line);
        float maxA, maxD;
        line->MeasureRangeHeight(0, line->Count() - 1, maxA, maxD);
        line->JustifyRangeHeight(0, line->Count() - 1, maxA, maxD, 0);
        if (l != n - 1)
            off += maxD;
        PlaceLine(line, off);
        off += (line->LineSpace() + line->ExtraLS()) * maxA;
    }
}

// Only the first contour is followed. Without a curve the proxies keep the positions they had.
void TPathTextPacker::PlaceLine(TProxyLine* Line, float Off)
{
    if (!FSrcPath || FSrcPath->ContourCount() == 0)
        return;
    TGeoContour* C = FSrcPath->GetContour(0);
    // Whole turns are dropped but the sign stays: 1.25 becomes 0.25 and -1.25 becomes -0.25.
    FStartLength = FStartLength - std::trunc(FStartLength);
    float L = C->JobLength();
    if (IsZeroUlps(L))
        L = 1;
    // Brings a sample beyond either end round to the other: with L = 100, -5 reads at 95 and 105
    // at 5.
    auto wrap = [L](double len) {
        double f = len / L;
        f -= std::floor(f);
        double r = f * L;
        while (r < 0)
            r += L;
        return r;
    };
    auto at = [&](double len, TPointF& pt, TPointF& gr) {
        float t = C->CalcTValFromLen(float(wrap(len)));
        if (t < 0)
            t = 0;
        C->JobEvaluate(t, pt, gr);
        return t;
    };
    const double s0 = C->CalcLengthTo(C->GetAutoRefTVal(PosVecToMatrixObj(FSrcPath->JTM())));
    // A flipped line is laid from its last glyph, so its start and end swap and the align mode
    // changes sign.
    const int32_t mode = FFlipped ? -FAlignmode : FAlignmode;
    // With s0 = 50 and a line width of 20, mode -1 starts at 50, mode 1 at 30 and any other mode
    // at 40.
    double s = mode == -1 ? s0 : mode == 1 ? s0 - Line->LineWidth() : s0 - Line->LineWidth() / 2.0;
    s += double(FStartLength) * L;
    // Into 0..L by whole turns at once: a contour of almost no length (1e-10) would take
    // billions of single steps, or never end once L is below the precision of s.
    if (s > L) {
        s -= std::floor(s / L) * L;
        if (s == 0)
            s = L;
    } else if (s < 0)
        s -= std::floor(s / L) * L;
    s = std::clamp(s, 0.0, double(L));
    const int32_t n = Line->Count();
    for (int32_t k = 0; k < n; ++k) {
        // The curve is still walked forward when flipped; taking the proxies in reverse and
        // negating the tangent below makes the text read the other way.
        TProxyChar* p = Line->GetProxy(FFlipped ? n - 1 - k : k);
        const float w = p->BlackWidth() + p->MidKern();
        p->SetCellWidth(w);
        const double a = p->CellAscent();
        TPointF pl, gl, pr, gr, pm, gm;
        // Sampling a fifth of the ascent beyond both cell edges as well as the middle evens out
        // the glyph's turn at corners.
        const float tLeft = at(s - 0.2 * a, pl, gl);
        at(s + w + 0.2 * a, pr, gr);
        at(s + w / 2.0, pm, gm);
        // The mean of the three samples: the middle of left and right, a third towards the middle.
        const double mx = (double(pl.X) + pr.X) / 2, my = (double(pl.Y) + pr.Y) / 2;
        const double px = mx + (pm.X - mx) / 3, py = my + (pm.Y - my) / 3;
        const double gmx = (double(gl.X) + gr.X) / 2, gmy = (double(gl.Y) + gr.Y) / 2;
        double gx = gmx + (gm.X - gmx) / 3, gy = gmy + (gm.Y - gmy) / 3;
        if (FFlipped) {
            gx = -gx;
            gy = -gy;
        }
        const double ang = std::atan2(gy, gx);
        p->SetPathAngle(float(ang));
        // Half a cell back along the reading direction, then Off at right angles to it: for angle
        // 0, w = 4 and Off = 13 the origin is (px - 2, py - 13).
        p->SetCellPosX(float(px - w / 2.0 * std::cos(ang) + Off * std::cos(ang - kTextPackerClassPi / 2)));
        p->SetCellPosY(float(py - w / 2.0 * std::sin(ang) + Off * std::sin(ang - kTextPackerClassPi / 2)));
        if (Off == 0) {
            const double kc = C->JobEvaluateCurvature(tLeft);
            // The clamp keeps the step within a quarter of the cell width either way. A curvature
            // of -0.1 with w = 4 gives q = 0.2 and a step of 4.2.
            const double q = std::clamp(-(kc * w) / 2, -1.0, 1.0);
            s += q * w / 4 + w;
        } else if (w != 0) {
            TPointF p1, d1, p2, d2;
            at(s + w / 2.0, p1, d1);
            at(s + 1.5 * w, p2, d2);
            // A zero gradient gives a zero vector instead of a division by zero.
            auto unit = [this](const TPointF& d) {
                const double len = std::hypot(double(d.X), double(d.Y));
                const double k = len > 0 ? (FFlipped ? -1 : 1) / len : 0;
                return std::pair<double, double>(d.X * k, d.Y * k);
            };
            const auto [u1x, u1y] = unit(d1);
            const auto [u2x, u2y] = unit(d2);
            const double ext = Off + a;
            const double q1x = p1.X + u1x * ext, q1y = p1.Y + u1y * ext;
            const double q2x = p2.X + u2x * ext, q2y = p2.Y + u2y * ext;
            const double num = p->Ascent() + std::hypot(double(p2.X) - p1.X, double(p2.Y) - p1.Y);
            const double den = p->Ascent() + std::hypot(q2x - q1x, q2y - q1y);
            // On a straight run both distances agree, f is 1 and the step is the cell width. Where
            // the direction turns, the probe ends can spread wider than the curve points, and f
            // below 1 then shortens the step.
            const double f = den > 0 ? num / den : 1;
            s += f * w;
        }
    }
}

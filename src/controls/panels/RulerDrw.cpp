/*
 * Draws a ruler in integer box coordinates through a painter that has been mapped onto a canvas
 * rectangle. Both public render calls choose colours and scaling and then meet in one routine,
 * which measures text, picks a step wide enough for the labels, and draws ticks and labels step by
 * step. The drawing primitives drop or clip what lies outside the box, so the loops may run past
 * both ends. The mapping holds only between BeginUpdate and EndUpdate, so rendering belongs
 * between them.
 */
#include "controls/panels/RulerDrw.h"

#include "foundation/base/FloatMath.h"
#include "foundation/text/UserLocale.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Halves go down.
int32_t RoundHalfDownI(double v) { return int32_t(std::clamp(std::ceil(v - 0.5), -2147483648.0, 2147483647.0)); }

} // namespace

TBMBox::TBMBox(QPainter* aCanvas, const TRect& aBounds, bool aRot90)
    : FBounds(aBounds), FCanvas(aCanvas), FRot90(aRot90), FWidth(aRot90 ? aBounds.Height() : aBounds.Width()),
      FHeight(aRot90 ? aBounds.Width() : aBounds.Height())
{
}

void TBMBox::BeginUpdate()
{
    if (!FCanvas)
        return;
    FCanvas->save();
    FSaved = true;
    QTransform t;
    if (!FRot90) {
        t = QTransform::fromTranslate(FBounds.Left, FBounds.Top);
    } else {
        // Box (0, 0) to (Left, B), (W, 0) to (Left, 0), (0, H) to (Right, B); B = Bottom - Top.
        const double B = FBounds.Bottom - FBounds.Top;
        // An empty box gets a zero factor here instead of a division by zero.
        const double sx = FWidth ? -B / FWidth : 0, sy = FHeight ? double(FBounds.Right - FBounds.Left) / FHeight : 0;
        t = QTransform(0, sx, sy, 0, FBounds.Left, B);
    }
    // Combining keeps the transform the caller had set: box coordinates pass through t first and
    // then through that one.
    FCanvas->setTransform(t, true);
    FCanvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
}

void TBMBox::Rot180()
{
    if (!FCanvas)
        return;
    const double w = FRot90 ? FBounds.Height() : FBounds.Width();
    const double h = FRot90 ? FBounds.Width() : FBounds.Height();
    // Sends (x, y) to (w - x, h - y) before the mapping from BeginUpdate applies, so the box turns
    // in place. Without a preceding BeginUpdate nothing would undo it.
    FCanvas->setTransform(QTransform(-1, 0, 0, -1, w, h), true);
}

void TBMBox::EndUpdate()
{
    // FSaved is a flag and not a count, so each BeginUpdate needs its own EndUpdate before the
    // next one. A second EndUpdate does nothing.
    if (FCanvas && FSaved) {
        FCanvas->restore();
        FSaved = false;
    }
}

void TBMBox::Clear(uint32_t col)
{
    if (FCanvas)
        FCanvas->fillRect(QRectF(0, 0, FWidth, FHeight), QColor::fromRgba(col));
}

void TBMBox::HorzLines(int32_t x1, int32_t y, int32_t x2, uint32_t col)
{
    if (!FCanvas || y < 0 || y > FHeight)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (x1 > FWidth || x2 < 0)
        return;
    x1 = std::clamp(x1, 0, FWidth);
    x2 = std::clamp(x2, 0, FWidth);
    FCanvas->setPen(QPen(QColor::fromRgba(col), 1));
    // The half pixel puts the pen on the centre of a pixel row: y = 19 fills the row from 19 to
    // 20.
    FCanvas->drawLine(QPointF(x1, y + 0.5), QPointF(x2, y + 0.5));
}

void TBMBox::VertLineS(int32_t x, int32_t y1, int32_t y2, uint32_t col)
{
    if (!FCanvas || x < 0 || x > FWidth)
        return;
    if (y1 > y2)
        std::swap(y1, y2);
    if (y1 > FHeight || y2 < 0)
        return;
    y1 = std::clamp(y1, 0, FHeight);
    y2 = std::clamp(y2, 0, FHeight);
    FCanvas->setPen(QPen(QColor::fromRgba(col), 1));
    // Here the half pixel goes left: x names the right edge of the filled column, so x = FWidth
    // still lands in the last column of the box.
    FCanvas->drawLine(QPointF(x - 0.5, y1), QPointF(x - 0.5, y2));
}

void TBMBox::TextoutW(int32_t x, int32_t y, const QString& text)
{
    if (!FCanvas || text.isEmpty())
        return;
    // The opacity, pen and clip below are for this text alone; restoring keeps them from leaking
    // into later lines. Intersecting the clip can only narrow the one the caller has set.
    FCanvas->save();
    FCanvas->setOpacity(1);
    FCanvas->setPen(QColor::fromRgba(FTextColor));
    FCanvas->setClipRect(QRectF(0, 0, FWidth, FHeight), Qt::IntersectClip);
    FCanvas->drawText(QRectF(x, y, std::max(0, FWidth - x), std::max(0, FHeight - y)),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    FCanvas->restore();
}

int32_t TBMBox::TextwidthW(const QString& text) const
{
    return FCanvas ? int32_t(std::lround(QFontMetricsF(FCanvas->font()).horizontalAdvance(text))) : 0;
}

int32_t TBMBox::TextHeightW(const QString& text) const
{
    return FCanvas ? int32_t(std::lround(QFontMetricsF(FCanvas->font()).boundingRect(text).height())) : 0;
}

void TBMBox::SetFont(float pointSize, bool bold)
{
    if (!FCanvas)
        return;
    QFont f = FCanvas->font();
    f.setPointSizeF(pointSize > 0 ? pointSize : 1);
    f.setBold(bold);
    FCanvas->setFont(f);
}

// --- TRulerDrw ---------------------------------------------------------------------------------------

TRulerDrw::TRulerDrw() : OnCalcRulerStep(&TRulerDrw::NiceRulerStep) {}

TRect TRulerDrw::BoundsRect() const
{
    // The sizes come from the last render and are 0 before the first one.
    return Flipped ? TRect(0, 0, FRulerHeight, FRulerWidth) : TRect(0, 0, FRulerWidth, FRulerHeight);
}

// Splits the logarithm into a power of ten and a fraction, then compares the fraction with log10
// of 2 and of 5. For 30 the fraction is 0.477, which gives 5 * 10 = 50; 150 gives 200 and 80 gives
// 100. An exact power of ten moves up too: 1 gives 2. Zero, negative and NaN input gives step 0,
// which the renderer takes as a sign to stop.
void TRulerDrw::NiceRulerStep(double JobValue, double& StepSize, int32_t& TickCount)
{
    TickCount = 10;
    if (!(JobValue > 0)) {
        StepSize = 0;
        return;
    }
    const double e = std::log10(JobValue) + 1000;
    const double d = std::floor(e) - 1000;
    const double f = e - std::floor(e);
    if (f < 0.3010299956639812)
        StepSize = 2 * std::pow(10.0, d);
    else if (f < 0.6989700043360189)
        StepSize = 5 * std::pow(10.0, d);
    else
        StepSize = std::pow(10.0, d + 1);
}

void TRulerDrw::RenderRulerTo(TBMBox* bm, float Minx, float Maxx, float OrgX)
{
    Render(bm, Minx, Maxx, OrgX, 10, {0xFF000000, 0xFFC0C0C0, 0xFF000000, 0xFF808080, 0xFF555555},
           ScreenScale != 0 ? ScreenScale : 1, 1);
}

void TRulerDrw::RenderThemeRulerTo(bool IsDark, TBMBox* bm, float Minx, float Maxx, float OrgX, float CScale)
{
    if (bm && (ForceBGColor != 0 || IsDark) && bm->Width() >= 2)
        bm->Clear(ForceBGColor != 0 ? ForceBGColor : 0x60B0B0B0);
    const TColors c = IsDark ? TColors{0xFF909090, 0xFF989898, 0xFFD0D0D0, 0xFF808080, 0xFFD0D0D0}
                             : TColors{0xFF000000, 0xFFC0C0C0, 0xFF000000, 0xFF808080, 0xFF555555};
    Render(bm, Minx, Maxx, OrgX, 10 * CScale, c, 1, CScale > 0 ? CScale : 1);
}

void TRulerDrw::Render(TBMBox* bm, double Minx, double Maxx, double OrgX, float fontSize, const TColors& col,
                       double stepDiv, double px)
{
    // Lengths and gaps below are in ruler pixels; px device pixels each.
    const auto P = [px](double v) { return int32_t(std::lround(v * px)); };
    if (!bm)
        return;
    FRulerWidth = bm->Width();
    FRulerHeight = bm->Height();
    if (FRulerWidth < 2)
        return;
    if (!OnCalcRulerStep)
        OnCalcRulerStep = &TRulerDrw::NiceRulerStep;
    if (!OnFormatRulerText)
        OnFormatRulerText = [](double x) { return FormatUserNumber(x, 'f', 3, true); };
    double span = Maxx - Minx;
    // A range that runs downwards is mirrored so that the code below sees rising values; labels
    // flip the sign back. From 10 to 0 becomes -10 to 0, and the left end is still labelled 10.
    const bool negated = span < 0;
    if (negated) {
        span = -span;
        Minx = -Minx;
        Maxx = -Maxx;
        OrgX = -OrgX;
    }
    const int32_t W = FRulerWidth, y0 = FRulerHeight - 1;
    bm->SetFont(fontSize, false);
    bm->HorzLines(0, y0, W, col.baseline);
    const int32_t h0 = bm->TextwidthW(QStringLiteral("0")) / 2;
    bm->SetTextColor(col.text);
    if (span > MaxSize || span < MinSize) {
        const QString msg = span > 0 ? TooBigText : TooSmallText;
        bm->TextoutW((W - bm->TextwidthW(msg)) / 2, P(4), msg);
        return;
    }
    const int32_t capW = bm->TextwidthW(UnitDesc);
    double leftLimit = -1e30, rightLimit = 1e30;
    if (Flipped) {
        bm->TextoutW(P(9), P(2), UnitDesc);
        leftLimit = capW + P(11);
    } else {
        bm->TextoutW(W - capW - P(9), P(2), UnitDesc);
        rightLimit = W - capW - P(11);
    }
    const double scale = SafeDivD(W, span);
    const double a = Minx - OrgX, b = Maxx - OrgX;
    QString widest = QStringLiteral("1000 ");
    double labelW = bm->TextwidthW(widest);
    // The smallest step wanted, in ruler units: room for a label and at least 50 ruler pixels. For
    // 0 to 100 on 500 px, with px and stepDiv 1 and narrow labels, scale is 5 and t is 10;
    // NiceRulerStep turns that into 20, or 100 px.
    double t = std::max(labelW / scale, P(50) / scale);
    double step = 0;
    int32_t ticks = 0;
    int64_t i0 = 0, i1 = 0;
    for (int guard = 0; guard < 64; ++guard) {
        OnCalcRulerStep(t / stepDiv, step, ticks);
        if (!(step > 0) || ticks <= 0)
            return;
        // The margin reaches one step beyond the edge, because the label at a step's end is drawn
        // by the step before it. With a = 0 and step 20, lo is -1, and that round draws the label
        // for 0.
        const double lo = std::floor(a / step - 0.1), hi = std::ceil(b / step + 0.1);
        // A ruler shows a few dozen labels; anything wider is a broken step function.
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > 100000)
            return;
        i0 = int64_t(lo);
        i1 = int64_t(hi);
        const int32_t stepPx = RoundHalfDownI(step * scale);
        for (int64_t i = i0; i <= i1; ++i) {
            const double v = double(i) * step;
            const QString s = OnFormatRulerText(negated ? -v : v);
            if (s.size() > widest.size())
                widest = s;
        }
        labelW = std::max(labelW, double(bm->TextwidthW(widest)));
        // Matters only if the step rounded to 0 px: asking for more than the last step forces a
        // larger one in the next round.
        t = std::max(labelW / scale, step + P(5) / scale);
        if (stepPx > 0)
            break;
        if (guard == 63)
            return;
    }
    for (int64_t i = i0; i <= i1; ++i) {
        int32_t x = 0, len = 0;
        // Covers the part after i up to and including i + 1. With step 20 and ten ticks, i = 0
        // puts a tick of length 6 at 10 and one of length 8 at 20. After the loop x and len belong
        // to that last tick, which the label and zero mark below use.
        for (int32_t k = 1; k <= ticks; ++k) {
            const double v = (double(i) + double(k) / ticks) * step;
            x = RoundHalfDownI((v - a) * scale);
            if (Flipped)
                x = W - x;
            len = P(k == ticks ? 8 : (2 * k == ticks ? 6 : 4));
            bm->VertLineS(x, y0 - len, y0, col.tick);
        }
        const double v = double(i + 1) * step;
        const double shown = negated ? -v : v;
        const int32_t lx = x - h0;
        // Tests with the width of the widest label, not of this one, so that labels stay clear of
        // the unit caption and the edge.
        if (lx > leftLimit && lx + labelW < rightLimit) {
            const QString text = OnFormatRulerText(shown);
            if (std::fabs(v) < 1e-9) {
                bm->VertLineS(x + 1, y0 - len, y0, col.zeroNeighbour);
                bm->VertLineS(x - 1, y0 - len, y0, col.zeroNeighbour);
                bm->VertLineS(x, y0 - len, y0, col.zero);
                bm->SetFont(fontSize, true);
                bm->TextoutW(lx, P(2), text);
                bm->SetFont(fontSize, false);
            } else if (!(HideNegVals && shown < 0)) {
                bm->TextoutW(lx, P(2), text);
            }
        }
    }
}

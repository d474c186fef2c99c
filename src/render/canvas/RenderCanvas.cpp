/*
 * Draws lines, paths, gradients, bitmaps and clips on a QPainter that is either borrowed or opened
 * on an image. Paths are turned into QPainterPath by FillGeometry, and brushes and strokes into
 * their Qt counterparts, while short-lived scope objects set opacity and antialiasing for one call
 * and put them back. Clips are kept in a stack of device-space paths that is applied afresh at
 * each push or pop, and saved states note how often that happened so that RestoreState knows when
 * to apply it again. Without a painter the drawing calls do nothing.
 */
#include "render/canvas/RenderCanvas.h"
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>

QColor ARGBToColor(uint32_t c) { return QColor::fromRgba(c); }

// Caps other than round become flat. Qt measures dash lengths in pen widths, so a dash entry of 3
// on a 2 unit pen is 6 units long.
QPen StrokeBrushToPen(const TStrokeBrush& s)
{
    if (s.Kind == TBrushKind::None)
        return QPen(Qt::NoPen);
    QPen pen(ARGBToColor(s.Color));
    pen.setWidthF(s.Thickness);
    pen.setCapStyle(s.Cap == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap);
    switch (s.Join) {
    case TStrokeJoin::Round: pen.setJoinStyle(Qt::RoundJoin); break;
    case TStrokeJoin::Bevel: pen.setJoinStyle(Qt::BevelJoin); break;
    default:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10); // the usual GPU-canvas default
        break;
    }
    switch (s.Dash) {
    case TStrokeDash::Dash: pen.setStyle(Qt::DashLine); break;
    case TStrokeDash::Dot: pen.setStyle(Qt::DotLine); break;
    case TStrokeDash::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case TStrokeDash::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case TStrokeDash::Custom: {
        QList<qreal> pattern;
        for (float v : s.CustomDash)
            pattern.append(std::max<qreal>(v, 1e-3)); // Qt needs positive entries
        // A pattern of 3, 1, 2 becomes 3, 1, 2, 3, 1, 2, so dashes and gaps swap roles on the
        // second round. Qt needs an even count.
        if (pattern.size() % 2)
            pattern += pattern; // an odd list repeats, as in SVG
        // An empty custom pattern leaves the pen solid.
        if (pattern.isEmpty())
            break;
        pen.setDashPattern(pattern);
        pen.setDashOffset(s.DashOffset);
        break;
    }
    default: break;
    }
    return pen;
}

// Copied element by element: both types multiply row vectors, with the translation in m31 and m32.
// The way back narrows Qt's doubles to float.
QTransform MatrixToQTransform(const TMatrix& m)
{
    return QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
}

TMatrix QTransformToMatrix(const QTransform& t)
{
    TMatrix m;
    m.m11 = float(t.m11());
    m.m12 = float(t.m12());
    m.m13 = float(t.m13());
    m.m21 = float(t.m21());
    m.m22 = float(t.m22());
    m.m23 = float(t.m23());
    m.m31 = float(t.m31());
    m.m32 = float(t.m32());
    m.m33 = float(t.m33());
    return m;
}

// Turns antialiasing off for one call when the path has too many entries for the device, and puts
// the hint back.
class TLongPathScope {
public:
    // The limit grows with the sum of the device's sides, so a 1920 x 1080 image allows 3000 times
    // the constant. Without a device there is no limit. The canvas must have a painter, so callers
    // check that before they make the scope.
    TLongPathScope(TRenderCanvas& c, const TPathData& path) : FP(c.Canvas())
    {
        const QPaintDevice* dev = FP->device();
        const int64_t limit = dev ? int64_t(kRenderSmoothEntriesPerPixel) * (dev->width() + dev->height()) : INT64_MAX;
        if (path.Count() > limit && FP->testRenderHint(QPainter::Antialiasing)) {
            FP->setRenderHint(QPainter::Antialiasing, false);
            FRestore = true;
            // Counted only when the hint was really switched off, not when antialiasing was off
            // already.
            c.FPlainPathEntries += path.Count();
        }
    }
    ~TLongPathScope()
    {
        if (FRestore)
            FP->setRenderHint(QPainter::Antialiasing, true);
    }
    // A copy would put the hint back a second time, possibly in the middle of another call.
    TLongPathScope(const TLongPathScope&) = delete;
    TLongPathScope& operator=(const TLongPathScope&) = delete;

private:
    QPainter* FP;
    bool FRestore = false;
};

namespace {

// Sets the painter's opacity for one call and puts the previous one back.
class OpacityScope {
public:
    // Replaces the painter's opacity rather than multiplying it, so whatever was set before has no
    // effect on the call.
    OpacityScope(QPainter* p, float opacity) : FP(p), FOld(p->opacity()) { p->setOpacity(opacity); }
    ~OpacityScope() { FP->setOpacity(FOld); }

private:
    QPainter* FP;
    qreal FOld;
};

QColor ScaledAlpha(uint32_t c, float opacity)
{
    if (opacity < 1.0f) {
        // Truncates: full alpha 255 at opacity 0.5 gives 127. An opacity of 1 or more leaves the
        // colour as it is.
        const uint32_t a = uint32_t(std::trunc(double(c >> 24) * double(opacity)));
        c = (c & 0x00FFFFFFu) | (std::min<uint32_t>(a, 255) << 24);
    }
    return ARGBToColor(c);
}

// Gradient stops: alpha scaled by the opacity, end stops added so the gradient covers 0..1, radial
// offsets turned round (offset 0 on the rim).
QGradientStops MakeStops(const TGradient& g, float opacity, bool radial)
{
    QGradientStops stops;
    if (g.Points.empty())
        return stops;
    std::vector<std::pair<double, QColor>> v;
    // First and last mean list order, not smallest and largest offset, so the points are expected
    // in ascending order.
    if (g.Points.front().Offset > 0)
        v.emplace_back(0.0, ScaledAlpha(g.Points.front().Color, opacity));
    for (const auto& p : g.Points)
        v.emplace_back(std::clamp<double>(p.Offset, 0.0, 1.0), ScaledAlpha(p.Color, opacity));
    if (g.Points.back().Offset < 1)
        v.emplace_back(1.0, ScaledAlpha(g.Points.back().Color, opacity));
    if (radial) {
        for (auto& s : v)
            s.first = 1.0 - s.first;
        // Turning the offsets round reverses the order, and equal offsets must swap too. Points A
        // then B at 0.5 form a hard edge that has to read B then A from the centre; the stable
        // sort below then keeps that order.
        std::reverse(v.begin(), v.end());
    }
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& s : v)
        stops.append(QGradientStop(s.first, s.second));
    return stops;
}

// A brush painting the gradient on the unit square, mapped to the canvas by gm.
QBrush MakeGradientBrush(const TGradient& g, float opacity, const QTransform& gm, bool ownAxis)
{
    QBrush brush;
    if (g.Style == TGradientStyle::Radial) {
        const TGradientTransform& t = g.RadialTransform;
        // Radii are half the scale, so a scale of 1 gives 0.5 and the ellipse just fills the unit
        // square when centred on its middle.
        const double rx = t.Scale.X / 2.0, ry = t.Scale.Y / 2.0;
        // A unit circle, scaled to the ellipse's radii and moved to its centre.
        const double fx = rx != 0 ? t.Position.X / rx : 0, fy = ry != 0 ? t.Position.Y / ry : 0;
        // The focal point is given in the unit circle, hence the division by the radius: a
        // position of 0.25 with radius 0.5 is 0.5 here and becomes 0.25 again after the scaling
        // below. A zero radius falls back to the centre.
        QRadialGradient rg(QPointF(0, 0), 1.0, QPointF(fx, fy));
        rg.setStops(MakeStops(g, opacity, true));
        rg.setSpread(QGradient::PadSpread);
        brush = QBrush(rg);
        QTransform local;
        local.translate(t.RotationCenter.X, t.RotationCenter.Y);
        // Qt applies the last call first, so points are scaled and then moved. With radii 0.5 and
        // centre (0.5, 0.5), the rim point (1, 0) lands on (1, 0.5) before gm maps it to the
        // canvas.
        local.scale(rx, ry);
        brush.setTransform(local * gm);
    } else {
        const QPointF a = ownAxis ? g.StartPosition.ToQt() : QPointF(0, 0.5);
        const QPointF b = ownAxis ? g.StopPosition.ToQt() : QPointF(1, 0.5);
        QLinearGradient lg(a, b);
        lg.setStops(MakeStops(g, opacity, false));
        lg.setSpread(QGradient::PadSpread);
        brush = QBrush(lg);
        brush.setTransform(gm);
    }
    return brush;
}

// Maps (0, 0) to the top-left corner and (1, 1) to the bottom-right.
QTransform UnitToBounds(const TRectF& b) { return QTransform(b.Width(), 0, 0, b.Height(), b.Left, b.Top); }

} // namespace

// The painter stays the caller's and has to outlive this object, whose destructor still restores
// clips and states on it. The two hints are left switched on.
TRenderCanvas::TRenderCanvas(QPainter* aCanvas) : FCanvas(aCanvas)
{
    if (!FCanvas)
        return;
    FCanvas->setRenderHint(QPainter::Antialiasing, true);
    FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A null pointer or empty image leaves the object without a painter. Otherwise the image must live
// until the destructor has ended the painter on it.
TRenderCanvas::TRenderCanvas(QImage* bm)
{
    if (!bm || bm->isNull())
        return;
    FOwnPainter = std::make_unique<QPainter>(bm);
    FCanvas = FOwnPainter.get();
    FCanvas->setRenderHint(QPainter::Antialiasing, true);
    FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

TRenderCanvas::~TRenderCanvas()
{
    // Order matters: the clip stack goes first so that the owner's clip is put back, then states
    // that were never restored are undone, and only then may an owned painter end.
    ClearAllClipPaths();
    if (FCanvas)
        while (FSaveDepth > 0) {
            FCanvas->restore();
            --FSaveDepth;
        }
    if (FOwnPainter)
        FOwnPainter->end();
    FCanvas = nullptr;
}

int TRenderCanvas::SaveState()
{
    if (!FCanvas)
        return 0;
    FCanvas->save();
    FSavedClipsApplied.push_back(FClipsApplied);
    // The returned token is the depth before this save, so the first one is 0. The clip count
    // stored above lets RestoreState see whether the stack was applied since.
    return FSaveDepth++;
}

void TRenderCanvas::RestoreState(int state)
{
    // Restoring an outer state also undoes the inner ones, and their tokens then fall out of range
    // and are ignored: after saves 0, 1 and 2, RestoreState(0) undoes all three and a later
    // RestoreState(2) does nothing.
    if (!FCanvas || state < 0 || state >= FSaveDepth)
        return;
    // Compared before the entries are dropped. If the save noted 4 and a ClipPath since then made
    // it 5, the clip that the painter brings back is out of date.
    const bool clipsChanged =
        size_t(state) >= FSavedClipsApplied.size() || FSavedClipsApplied[size_t(state)] != FClipsApplied;
    while (FSaveDepth > state) {
        FCanvas->restore();
        --FSaveDepth;
    }
    FSavedClipsApplied.resize(std::min(FSavedClipsApplied.size(), size_t(state)));
    // The clip stack is not part of a saved state: the painter's restored clip is the stack's only
    // when the stack was not set since that save. Without a stack the painter's own clip is right.
    if (FClipCount > 0 && clipsChanged)
        ApplyClips();
}

TMatrix TRenderCanvas::GetMatrix() const { return FCanvas ? QTransformToMatrix(FCanvas->transform()) : TMatrix(); }

void TRenderCanvas::SetMatrix(const TMatrix& m)
{
    if (FCanvas)
        FCanvas->setTransform(MatrixToQTransform(m));
}

// Only kind and colour change; a gradient or bitmap held by the brush stays in it.
void TRenderCanvas::SetFill(uint32_t aCol)
{
    FBrush.Kind = TBrushKind::Solid;
    FBrush.Color = aCol;
}

// Starts from a fresh stroke, so dash, cap and join go back to their defaults.
void TRenderCanvas::SetPen(uint32_t aCol, float aThickness)
{
    FStroke = TStrokeBrush();
    FStroke.Color = aCol;
    FStroke.Thickness = aThickness;
}

void TRenderCanvas::FillRect(const TRectF& aRect, uint32_t aColor)
{
    if (!FCanvas)
        return;
    // The colour's own alpha alone decides how strongly it covers; the painter's opacity is set
    // aside.
    OpacityScope o(FCanvas, 1);
    FCanvas->fillRect(aRect.ToQt(), ARGBToColor(aColor));
}

void TRenderCanvas::FillRect(const TRect& aRect, uint32_t aColor)
{
    FillRect(TRectF(float(aRect.Left), float(aRect.Top), float(aRect.Right), float(aRect.Bottom)), aColor);
}

void TRenderCanvas::DrawLine(const TPointF& aPt1, const TPointF& aPt2, float aOpacity)
{
    DrawLine(aPt1, aPt2, FStroke, aOpacity);
}

void TRenderCanvas::DrawLine(const TPointF& aPt1, const TPointF& aPt2, const TStrokeBrush& aBrush, float aOpacity)
{
    // Written as a negated comparison so that NaN is refused as well. A width of 0 has to be kept
    // out because Qt draws it as a line one pixel wide at any scale.
    if (!FCanvas || aBrush.Kind == TBrushKind::None || !(aBrush.Thickness > 0))
        return;
    OpacityScope o(FCanvas, aOpacity);
    FCanvas->setPen(StrokeBrushToPen(aBrush));
    FCanvas->drawLine(aPt1.ToQt(), aPt2.ToQt());
}

void TRenderCanvas::DrawLine(const TPointF& aPt1, const TPointF& aPt2, uint32_t aColor, float aThickness,
                             float aOpacity)
{
    // The colour and thickness stay behind as the current stroke, so a later DrawLine without a
    // brush uses them.
    SetPen(aColor, aThickness);
    DrawLine(aPt1, aPt2, aOpacity);
}

void TRenderCanvas::DrawPath(const TPathData* aPath, uint32_t aColor, float aThickness, float aOpacity)
{
    SetPen(aColor, aThickness);
    DrawPath(aPath, FStroke, aOpacity);
}

void TRenderCanvas::DrawPath(const TPathData* aPath, const TStrokeBrush& aStroke, float aOpacity)
{
    if (!FCanvas || !aPath || aStroke.Kind == TBrushKind::None || !(aStroke.Thickness > 0))
        return;
    OpacityScope o(FCanvas, aOpacity);
    TLongPathScope plain(*this, *aPath);
    // The fill rule has no influence on an outline, so either value would do here. strokePath
    // leaves the painter's current pen alone.
    FCanvas->strokePath(FillGeometry(*aPath, true), StrokeBrushToPen(aStroke));
}

void TRenderCanvas::FillPath(const TPathData* aPath, float aOpacity, bool windingFill)
{
    FillPath(aPath, FBrush, aOpacity, windingFill);
}

void TRenderCanvas::FillPath(const TPathData* aPath, uint32_t aColor, float aOpacity, bool windingFill)
{
    // The colour stays behind as the current fill for later calls.
    SetFill(aColor);
    FillPath(aPath, FBrush, aOpacity, windingFill);
}

void TRenderCanvas::FillPath(const TPathData* aPath, const TBrush& aBrush, float aOpacity, bool windingFill)
{
    if (!FCanvas || !aPath)
        return;
    TLongPathScope plain(*this, *aPath);
    // The path's own bounds place gradients and bitmaps, so these move and stretch with the shape.
    FillGeometryWith(FillGeometry(*aPath, windingFill), aBrush, aOpacity, aPath->GetBounds());
}

void TRenderCanvas::FillGeometryWith(const QPainterPath& geo, const TBrush& aBrush, float aOpacity,
                                     const TRectF& bounds)
{
    // Opacity is applied by the painter here, which is why the gradient stops are made with
    // opacity 1; scaling both would fade the fill twice.
    OpacityScope o(FCanvas, aOpacity);
    switch (aBrush.Kind) {
    case TBrushKind::Solid: FCanvas->fillPath(geo, ARGBToColor(aBrush.Color)); break;
    case TBrushKind::Gradient:
        // Placed on the path's bounds, along the gradient's own axis.
        FCanvas->fillPath(geo, MakeGradientBrush(aBrush.Gradient, 1, UnitToBounds(bounds), true));
        break;
    case TBrushKind::Bitmap: {
        const QImage& img = aBrush.Bitmap;
        if (img.isNull())
            break;
        // The image is drawn once at its own size from the top-left corner and cut off at the
        // path; what it does not reach stays unpainted. The plain save and restore brings the clip
        // back without touching the clip stack or its count.
        if (aBrush.WrapMode == TWrapMode::TileOriginal) {
            FCanvas->save();
            FCanvas->setClipPath(geo, Qt::IntersectClip);
            FCanvas->drawImage(QPointF(bounds.Left, bounds.Top), img);
            FCanvas->restore();
            break;
        }
        // A textured brush repeats, starting at the top-left of the bounds. Stretching scales it
        // so that one tile covers them exactly: a 50 pixel image on bounds 200 wide is scaled by
        // 4.
        QBrush b(img);
        QTransform t;
        t.translate(bounds.Left, bounds.Top);
        if (aBrush.WrapMode == TWrapMode::TileStretch)
            t.scale(bounds.Width() / img.width(), bounds.Height() / img.height());
        b.setTransform(t);
        FCanvas->fillPath(geo, b);
        break;
    }
    default: break;
    }
}

void TRenderCanvas::FillPathGR(const TPathData* aPath, const TBrush* aBrush, float aOpacity, const TMatrix& GM,
                               bool windingFill)
{
    if (!aPath || !aBrush)
        return;
    // Works on a copy because the linear fill rewrites the gradient's axis. Only the gradient is
    // taken over, and the kind is set here, so the kind of the caller's brush does not matter.
    TBrush tmp;
    tmp.Kind = TBrushKind::Gradient;
    tmp.Gradient = aBrush->Gradient;
    if (tmp.Gradient.Style == TGradientStyle::Radial)
        FillPathRadialGradient(aPath, windingFill, &tmp, GM, aOpacity);
    else
        FillPathLinearGradient(aPath, windingFill, &tmp, GM, aOpacity);
}

bool TRenderCanvas::FillPathLinearGradient(const TPathData* aPath, bool windingFill, TBrush* aBrush,
                                           const TMatrix& aGradMatrix, float aOpacity)
{
    if (!aBrush || aBrush->Kind != TBrushKind::Gradient || aBrush->Gradient.Style != TGradientStyle::Linear)
        return false;
    // The axis is overwritten in the caller's brush with the horizontal middle of the unit square,
    // so direction and length come from the matrix alone.
    aBrush->Gradient.StartPosition = TPointF(0, 0.5f);
    aBrush->Gradient.StopPosition = TPointF(1, 0.5f);
    return GradientFill(aPath, windingFill, aBrush, aGradMatrix, aOpacity, TGradientStyle::Linear);
}

bool TRenderCanvas::FillPathRadialGradient(const TPathData* aPath, bool windingFill, const TBrush* aBrush,
                                           const TMatrix& aGradMatrix, float aOpacity)
{
    return GradientFill(aPath, windingFill, aBrush, aGradMatrix, aOpacity, TGradientStyle::Radial);
}

bool TRenderCanvas::GradientFill(const TPathData* aPath, bool windingFill, const TBrush* aBrush, const TMatrix& gm,
                                 float aOpacity, TGradientStyle style)
{
    // Two entries or fewer enclose no area. False means that nothing was drawn; the negated test
    // also refuses a NaN opacity.
    if (!FCanvas || !aPath || aPath->Count() <= 2 || !(aOpacity > 0) || !aBrush)
        return false;
    if (aBrush->Kind != TBrushKind::Gradient || aBrush->Gradient.Style != style || aBrush->Gradient.Points.empty())
        return false;
    OpacityScope o(FCanvas, 1); // the opacity is in the stops' alpha
    TLongPathScope plain(*this, *aPath);
    FCanvas->fillPath(FillGeometry(*aPath, windingFill),
                      MakeGradientBrush(aBrush->Gradient, aOpacity, MatrixToQTransform(gm), true));
    return true;
}

void TRenderCanvas::DrawBitmap(const QImage* aBitmap, const TRectF& srcRect, const TRectF& dstRect, float aOpacity,
                               bool highSpeed)
{
    if (!FCanvas || !aBitmap || aBitmap->isNull())
        return;
    OpacityScope o(FCanvas, aOpacity);
    const bool smooth = FCanvas->testRenderHint(QPainter::SmoothPixmapTransform);
    // High speed picks the nearest pixel instead of smoothing. The hint found before is put back
    // below, as it may have been changed by the painter's owner.
    FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
    FCanvas->drawImage(dstRect.ToQt(), *aBitmap, srcRect.ToQt());
    FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void TRenderCanvas::DrawBitmapAffine(const QImage* aBitmap, const TRectF& srcRect, const TRectF& dstRect,
                                     const TMatrix& TM, float aOpacity)
{
    if (!FCanvas || !aBitmap)
        return;
    const int state = SaveState();
    // The image passes through TM first and then through the transform already in force; the other
    // order would apply TM in device space.
    FCanvas->setTransform(MatrixToQTransform(TM) * FCanvas->transform());
    DrawBitmap(aBitmap, srcRect, dstRect, aOpacity, false);
    // No clip was pushed in between, so this restores the transform without applying the clip
    // stack again.
    RestoreState(state);
}

std::unique_ptr<TPathData> TRenderCanvas::BuildEllipse(const TRectF& R)
{
    constexpr float k = 0.2761424f; // half the circle factor 0.5522848
    const float cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
    // Width times k is the radius times 0.5523: for a width of 100 the control points lie 27.6
    // from the centre line, which makes four curves follow an ellipse closely.
    const float kx = R.Width() * k, ky = R.Height() * k;
    auto p = std::make_unique<TPathData>();
    // Starts at the left and runs over the top, right and bottom back to the start, one curve per
    // quarter.
    p->MoveTo({R.Left, cy});
    p->CurveTo({R.Left, cy - ky}, {cx - kx, R.Top}, {cx, R.Top});
    p->CurveTo({cx + kx, R.Top}, {R.Right, cy - ky}, {R.Right, cy});
    p->CurveTo({R.Right, cy + ky}, {cx + kx, R.Bottom}, {cx, R.Bottom});
    p->CurveTo({cx - kx, R.Bottom}, {R.Left, cy + ky}, {R.Left, cy});
    p->ClosePath();
    return p;
}

void TRenderCanvas::ClipPath(const TPathData* aPath, bool windingFill)
{
    if (!FCanvas || !aPath)
        return;
    if (FClipCount == 0) {
        // The owner's clip as it is now; the stack intersects it and the last pop puts it back.
        FBaseClip.reset();
        FBaseRect = QRect();
        if (FCanvas->hasClipping()) {
            // clipPath answers in the current coordinates, so it is mapped to device pixels, where
            // later matrix changes cannot move it.
            FBaseClip = std::make_unique<QPainterPath>(FCanvas->transform().map(FCanvas->clipPath()));
            // A rectangle on whole pixels goes back as a rectangle: Qt clips to it without a clip
            // mask, and thin lines keep its direct path.
            const QRectF b = FBaseClip->boundingRect();
            QPainterPath r;
            r.addRect(b);
            // Both tests are needed: an ellipse can have whole-pixel bounds without being a
            // rectangle, and a rectangle starting at 0.5 would shift if rounded.
            if (b == QRectF(b.toRect()) && *FBaseClip == r)
                FBaseRect = b.toRect();
        }
    }
    ++FClipCount;
    // Stored in device pixels with the matrix of this moment, so the clip stays in place when the
    // matrix changes afterwards.
    FClips.push_back(FCanvas->transform().map(FillGeometry(*aPath, windingFill)));
    ApplyClips();
}

void TRenderCanvas::PopClip()
{
    // A pop without a matching push is ignored.
    if (FClipCount <= 0)
        return;
    --FClipCount;
    FClips.pop_back();
    // Qt can narrow a clip but not take one narrowing back, so the remaining stack is built again
    // from the base.
    ApplyClips();
}

void TRenderCanvas::ClearAllClipPaths()
{
    while (FClipCount > 0)
        PopClip();
}

void TRenderCanvas::ApplyClips()
{
    if (!FCanvas)
        return;
    // This count is what SaveState notes and RestoreState compares, so every change of the stack
    // has to pass through here.
    ++FClipsApplied;
    const QTransform world = FCanvas->transform();
    // The stored clips are in device pixels and would be transformed twice under the world matrix,
    // which is put back at the end.
    FCanvas->resetTransform();
    if (FClips.empty() && !FBaseClip) {
        FCanvas->setClipping(false);
    } else {
        // The first clip set replaces whatever the painter has, and the rest narrow it. With a
        // base path and two pushed clips that is one replace and two intersects.
        bool first = true;
        if (!FBaseRect.isEmpty()) {
            FCanvas->setClipRect(FBaseRect, Qt::ReplaceClip);
            first = false;
        } else if (FBaseClip) {
            FCanvas->setClipPath(*FBaseClip, Qt::ReplaceClip);
            ++FClipPathsSet;
            first = false;
        }
        for (const auto& c : FClips) {
            FCanvas->setClipPath(c, first ? Qt::ReplaceClip : Qt::IntersectClip);
            ++FClipPathsSet;
            first = false;
        }
    }
    FCanvas->setTransform(world);
}

namespace {

// Atomic because figures may be added on several threads, as the per-thread buffers allow; relaxed
// order is enough for a mere tally.
std::atomic<int64_t> GFiguresAddedWhole{0};

// Figures added as one polygon each: the first point, then the lines but those on the point
// before (QPainterPath::lineTo drops them too). Taken only when every figure comes to at least
// five points and the path holds no curve and no point that is not finite, so that lineTo's
// convexity mark (set on three- or four-element paths) never applies and the elements come out
// as point by point.
constexpr int kWholeFigureLeast = 5;

// QPointF's fuzzy equality on coordinates that were floats: two different floats are never
// within its relative bound, so only a difference from zero of at most 1e-12 counts as the same.
inline bool SameCoord(float a, float b)
{
    return a == b || ((a == 0 || b == 0) && std::fabs(double(a) - double(b)) <= 1e-12);
}

struct TFigureBuffers {
    QPolygonF All, One;
    std::vector<std::pair<int, bool>> Ends; // each figure's end in All, and whether it closes
};

TFigureBuffers& FigureBuffers()
{
    // One set per thread needs no lock, and the buffers keep their capacity from one path to the
    // next.
    thread_local TFigureBuffers b;
    return b;
}

bool AddFiguresWhole(QPainterPath& qp, const std::vector<TPathPoint>& e)
{
    TFigureBuffers& b = FigureBuffers();
    b.Ends.clear();
    // Each entry adds at most one point, so this size is never exceeded and the raw pointer stays
    // good while the loop fills it.
    b.All.resize(qsizetype(e.size()));
    QPointF* const all = b.All.data();
    int n = 0, start = -1; // the current figure's start in All; -1 outside a figure
    float lx = 0, ly = 0;
    const auto end = [&](bool close) {
        // One short figure refuses the whole path: a start and four distinct lines pass with 5
        // points, a triangle does not.
        if (n - start < kWholeFigureLeast)
            return false;
        b.Ends.emplace_back(n, close);
        start = -1;
        return true;
    };
    for (const TPathPoint& p : e) {
        const float x = p.Point.X, y = p.Point.Y;
        // Nothing has been added to qp yet, so the caller can still go point by point from an
        // empty path. The same holds for each false return.
        if (p.Kind == TPathPointKind::CurveTo || !std::isfinite(x) || !std::isfinite(y))
            return false;
        switch (p.Kind) {
        case TPathPointKind::MoveTo:
            // A new start ends the figure before it without closing it.
            if (start >= 0 && !end(false))
                return false;
            start = n;
            all[n++] = QPointF(x, y);
            lx = x;
            ly = y;
            break;
        case TPathPointKind::LineTo:
            // Lines outside a figure are dropped, as AddPointByPoint does. A repeated point is not
            // stored and so does not count towards the five.
            if (start >= 0 && !(SameCoord(x, lx) && SameCoord(y, ly))) {
                all[n++] = QPointF(x, y);
                lx = x;
                ly = y;
            }
            break;
        case TPathPointKind::Close:
            if (start >= 0 && !end(true))
                return false;
            break;
        case TPathPointKind::CurveTo: break;
        }
    }
    if ((start >= 0 && !end(false)) || b.Ends.empty())
        return false;
    int from = 0;
    for (const auto& [to, close] : b.Ends) {
        // A single figure fills the buffer and is passed on without a copy. Otherwise each is cut
        // out in turn: ends 6 and 11 give points 0 to 5 and 6 to 10.
        if (from == 0 && to == n) {
            b.All.resize(n);
            qp.addPolygon(b.All);
        } else {
            b.One.resize(to - from);
            std::copy(all + from, all + to, b.One.data());
            qp.addPolygon(b.One);
        }
        // addPolygon leaves the outline open, so the closing line has to be asked for.
        if (close)
            qp.closeSubpath();
        from = to;
    }
    GFiguresAddedWhole.fetch_add(int64_t(b.Ends.size()), std::memory_order_relaxed);
    return true;
}

} // namespace

int64_t TRenderCanvas::FiguresAddedWhole() { return GFiguresAddedWhole.load(std::memory_order_relaxed); }

namespace {

void AddPointByPoint(QPainterPath& qp, const std::vector<TPathPoint>& e)
{
    // A line or curve needs a figure begun by MoveTo; after a Close they are skipped until the
    // next one.
    bool inFigure = false;
    for (size_t i = 0; i < e.size(); ++i) {
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo:
            qp.moveTo(e[i].Point.ToQt());
            inFigure = true;
            break;
        case TPathPointKind::LineTo:
            if (inFigure)
                qp.lineTo(e[i].Point.ToQt());
            break;
        case TPathPointKind::CurveTo:
            // A curve takes three entries in a row, two control points and the end point; one cut
            // short at the end of the path is left out.
            if (inFigure && i + 2 < e.size())
                qp.cubicTo(e[i].Point.ToQt(), e[i + 1].Point.ToQt(), e[i + 2].Point.ToQt());
            // With the loop's own step this passes all three entries, also when the curve was not
            // drawn: a curve at index 1 continues at 4.
            i += 2;
            break;
        case TPathPointKind::Close:
            if (inFigure)
                qp.closeSubpath();
            inFigure = false;
            break;
        }
    }
}

} // namespace

QPainterPath TRenderCanvas::FillGeometry(const TPathData& aPath, bool windingFill)
{
    QPainterPath qp;
    qp.setFillRule(windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    qp.reserve(int(aPath.Entries().size()));
    // Point by point, lineTo checks each point and marks the path's caches stale each time.
    if (!AddFiguresWhole(qp, aPath.Entries()))
        AddPointByPoint(qp, aPath.Entries());
    return qp;
}

// Always takes the slow route, whatever the figures, and so leaves the FiguresAddedWhole count
// alone; for paths that FillGeometry adds whole, the elements are meant to match.
QPainterPath TRenderCanvas::PointByPointFillGeometry(const TPathData& aPath, bool windingFill)
{
    QPainterPath qp;
    qp.setFillRule(windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    qp.reserve(int(aPath.Entries().size()));
    AddPointByPoint(qp, aPath.Entries());
    return qp;
}

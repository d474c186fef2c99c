/*
 * Turns the calls a painter makes into a list of ops and plays that list back on another painter.
 * The engine's updateState and draw functions append to FOps in the order they arrive, and that
 * order alone ties a drawing call to its state. FPen and FBrush follow the state while recording,
 * because path and rectangle ops note whether a pen or brush was set. Calls with pixmaps or text
 * add no op and clear FFaithful instead.
 */
#include "render/gl/PaintRecording.h"

namespace {

// A pen of its own: a copy shares the original's data, which Qt fills in lazily (dash patterns).
QPen OwnPen(const QPen& p)
{
    QPen r(p.brush(), p.widthF(), p.style(), p.capStyle(), p.joinStyle());
    r.setMiterLimit(p.miterLimit());
    // setDashPattern turns any pen into a custom dash one, so it is called for that style alone;
    // the constructor already carries a built-in style such as DashLine.
    if (p.style() == Qt::CustomDashLine)
        r.setDashPattern(p.dashPattern());
    r.setDashOffset(p.dashOffset());
    r.setCosmetic(p.isCosmetic());
    return r;
}

// A path of its own: a copy shares the original's data and its lazily made caches.
QPainterPath OwnPath(const QPainterPath& p)
{
    QPainterPath r = p;
    // Writing element 0 back at its own position changes no geometry, but the non-const call
    // detaches the path from the original. An empty path has no element to write and stays a plain
    // copy.
    if (r.elementCount() > 0) {
        const QPainterPath::Element e = r.elementAt(0);
        r.setElementPositionAt(0, e.x, e.y);
    }
    return r;
}

// The op needs elements of its own, as the painter's array need not outlive the call. A count of 0
// or less gives an empty vector without reading the pointer.
template <class T> std::vector<T> Copy(const T* a, int n) { return n > 0 ? std::vector<T>(a, a + n) : std::vector<T>(); }

// Joins the lambdas given to std::visit into one object, whose call operator is chosen by the op's
// type. A new type in TOp needs its lambda in Replay, or the visit does not compile.
template <class... F> struct TOverload : F... {
    using F::operator()...;
};
template <class... F> TOverload(F...) -> TOverload<F...>;

} // namespace

// FEngine is built before FOps and the pens, so the reference may be stored here but not used yet.
TRecordingEngine::TRecordingEngine(TPaintRecording& Rec) : QPaintEngine(QPaintEngine::AllFeatures), FRec(Rec) {}

void TRecordingEngine::updateState(const QPaintEngineState& S)
{
    const QPaintEngine::DirtyFlags f = S.state();
    auto& ops = FRec.FOps;
    if (f & DirtyPen) {
        FRec.FPen = OwnPen(S.pen());
        ops.emplace_back(TPaintRecording::TPenOp{FRec.FPen});
    }
    if (f & DirtyBrush) {
        FRec.FBrush = S.brush();
        ops.emplace_back(TPaintRecording::TBrushOp{FRec.FBrush});
    }
    if (f & DirtyBrushOrigin)
        ops.emplace_back(TPaintRecording::TBrushOriginOp{S.brushOrigin()});
    if (f & DirtyBackground)
        ops.emplace_back(TPaintRecording::TBackgroundOp{S.backgroundBrush()});
    if (f & DirtyBackgroundMode)
        ops.emplace_back(TPaintRecording::TBackgroundModeOp{S.backgroundMode()});
    // Must come before the clip ops: on replay a painter reads a clip region or path in the
    // coordinates of the transform set at that moment.
    if (f & DirtyTransform)
        ops.emplace_back(TPaintRecording::TTransformOp{S.transform()});
    if (f & DirtyClipEnabled)
        ops.emplace_back(TPaintRecording::TClipEnabledOp{S.isClipEnabled()});
    if (f & DirtyClipRegion)
        ops.emplace_back(TPaintRecording::TClipRegionOp{S.clipRegion(), S.clipOperation()});
    if (f & DirtyClipPath)
        ops.emplace_back(TPaintRecording::TClipPathOp{OwnPath(S.clipPath()), S.clipOperation()});
    if (f & DirtyHints)
        ops.emplace_back(TPaintRecording::THintsOp{S.renderHints()});
    if (f & DirtyCompositionMode) {
        ops.emplace_back(TPaintRecording::TCompositionOp{S.compositionMode()});
        // Going back to source over later does not set the flag again, since something may have
        // been drawn in the other mode.
        if (S.compositionMode() != QPainter::CompositionMode_SourceOver)
            FRec.FSourceOverOnly = false;
    }
    if (f & DirtyOpacity)
        ops.emplace_back(TPaintRecording::TOpacityOp{S.opacity()});
}

void TRecordingEngine::drawPath(const QPainterPath& Path)
{
    // The flags hold what was asked for: a pen with NoBrush is replayed as strokePath, NoPen with
    // a brush as fillPath.
    FRec.FOps.emplace_back(TPaintRecording::TPathOp{OwnPath(Path), FRec.FPen.style() != Qt::NoPen,
                                                    FRec.FBrush.style() != Qt::NoBrush});
}

void TRecordingEngine::drawRects(const QRectF* Rects, int Count)
{
    FRec.FOps.emplace_back(TPaintRecording::TRectsFOp{Copy(Rects, Count), FRec.FPen.style() != Qt::NoPen});
}

void TRecordingEngine::drawRects(const QRect* Rects, int Count)
{
    // Integer shapes have ops apart from the floating-point ones, so the replay calls the same
    // overload of QPainter as the recorded call used.
    FRec.FOps.emplace_back(TPaintRecording::TRectsOp{Copy(Rects, Count), FRec.FPen.style() != Qt::NoPen});
}

void TRecordingEngine::drawLines(const QLineF* Lines, int Count)
{
    FRec.FOps.emplace_back(TPaintRecording::TLinesFOp{Copy(Lines, Count)});
}

void TRecordingEngine::drawLines(const QLine* Lines, int Count)
{
    FRec.FOps.emplace_back(TPaintRecording::TLinesOp{Copy(Lines, Count)});
}

void TRecordingEngine::drawEllipse(const QRectF& R) { FRec.FOps.emplace_back(TPaintRecording::TEllipseFOp{R}); }

void TRecordingEngine::drawEllipse(const QRect& R) { FRec.FOps.emplace_back(TPaintRecording::TEllipseOp{R}); }

void TRecordingEngine::drawPoints(const QPointF* Points, int Count)
{
    FRec.FOps.emplace_back(TPaintRecording::TPointsFOp{Copy(Points, Count)});
}

void TRecordingEngine::drawPoints(const QPoint* Points, int Count)
{
    FRec.FOps.emplace_back(TPaintRecording::TPointsOp{Copy(Points, Count)});
}

void TRecordingEngine::drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode)
{
    FRec.FOps.emplace_back(TPaintRecording::TPolygonFOp{Copy(Points, Count), Mode});
}

void TRecordingEngine::drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode)
{
    FRec.FOps.emplace_back(TPaintRecording::TPolygonOp{Copy(Points, Count), Mode});
}

void TRecordingEngine::drawImage(const QRectF& R, const QImage& Image, const QRectF& SR, Qt::ImageConversionFlags Flags)
{
    // The QImage shares its pixels until written to: a caller that paints on its image afterwards
    // detaches it, and the op keeps the pixels as recorded.
    FRec.FOps.emplace_back(TPaintRecording::TImageOp{R, Image, SR, Flags});
}

// One such call spoils the whole recording, as nothing sets the flag back to true.
void TRecordingEngine::drawPixmap(const QRectF&, const QPixmap&, const QRectF&) { FRec.FFaithful = false; }

void TRecordingEngine::drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) { FRec.FFaithful = false; }

void TRecordingEngine::drawTextItem(const QPointF&, const QTextItem&) { FRec.FFaithful = false; }

// Takes the metrics of Target and keeps no reference to it, so Target may go away before the
// replay.
TPaintRecording::TPaintRecording(const QImage& Target)
    : FEngine(*this), FWidth(Target.width()), FHeight(Target.height()), FDpiX(Target.logicalDpiX()),
      FDpiY(Target.logicalDpiY()), FPhysDpiX(Target.physicalDpiX()), FPhysDpiY(Target.physicalDpiY()),
      FDepth(Target.depth()), FDpr(Target.devicePixelRatio())
{
}

TPaintRecording::~TPaintRecording() = default;

int TPaintRecording::metric(PaintDeviceMetric M) const
{
    switch (M) {
    case PdmWidth: return FWidth;
    case PdmHeight: return FHeight;
    // Pixels to millimetres through inches: 960 pixels at 96 dpi are 10 inches, so 254 mm. A
    // resolution of 0 gives 0 instead of a division by zero.
    case PdmWidthMM: return FDpiX > 0 ? qRound(FWidth * 25.4 / FDpiX) : 0;
    case PdmHeightMM: return FDpiY > 0 ? qRound(FHeight * 25.4 / FDpiY) : 0;
    case PdmNumColors: return 0;
    case PdmDepth: return FDepth;
    case PdmDpiX: return FDpiX;
    case PdmDpiY: return FDpiY;
    case PdmPhysicalDpiX: return FPhysDpiX;
    case PdmPhysicalDpiY: return FPhysDpiY;
    case PdmDevicePixelRatio: return int(FDpr);
    // The plain ratio above is cut to a whole number, 1.5 to 1; this one keeps the fraction in
    // fixed point, 1.5 * 65536 = 98304.
    case PdmDevicePixelRatioScaled: return int(FDpr * devicePixelRatioFScale());
    }
    return 0;
}

namespace {

// Rectangles outlined with the pen in force, or filled with Brush (a fill asked for as such).
template <class Op>
void ReplayRects(QPainter& P, const Op& O, const QBrush& Brush)
{
    // With a pen, drawRects also fills with the brush set on P; Brush is used just for the op
    // without one.
    if (O.Pen)
        P.drawRects(O.Rects.data(), int(O.Rects.size()));
    else
        for (const auto& r : O.Rects)
            P.fillRect(r, Brush);
}

template <class Op>
void ReplayPolygon(QPainter& P, const Op& O)
{
    const int n = int(O.Points.size());
    // A polyline stays open and unfilled, while the other modes close the shape. Whatever is
    // neither polyline, convex nor winding is filled odd-even.
    if (O.Mode == QPaintEngine::PolylineMode)
        P.drawPolyline(O.Points.data(), n);
    else if (O.Mode == QPaintEngine::ConvexMode)
        P.drawConvexPolygon(O.Points.data(), n);
    else
        P.drawPolygon(O.Points.data(), n, O.Mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
}

} // namespace

void TPaintRecording::Replay(QPainter& P, const std::atomic<bool>* Stop) const
{
    // The pen and brush in force, for a fill or a stroke asked for as such.
    QPen pen = P.pen();
    // Both start as P's own and follow the pen and brush ops, because strokePath, fillPath and
    // fillRect take them as arguments.
    QBrush brush = P.brush();
    for (const TOp& op : FOps) {
        // Relaxed is enough, as the flag guards no other data. Stopping here leaves the image
        // partly drawn.
        if (Stop && Stop->load(std::memory_order_relaxed))
            return;
        std::visit(TOverload{
                       [&](const TPenOp& o) {
                           pen = o.Pen;
                           P.setPen(o.Pen);
                       },
                       [&](const TBrushOp& o) {
                           brush = o.Brush;
                           P.setBrush(o.Brush);
                       },
                       [&](const TBrushOriginOp& o) { P.setBrushOrigin(o.Origin); },
                       [&](const TBackgroundOp& o) { P.setBackground(o.Brush); },
                       [&](const TBackgroundModeOp& o) { P.setBackgroundMode(o.Mode); },
                       [&](const TTransformOp& o) { P.setTransform(o.T); },
                       [&](const TClipEnabledOp& o) { P.setClipping(o.On); },
                       [&](const TClipRegionOp& o) { P.setClipRegion(o.Region, o.Op); },
                       [&](const TClipPathOp& o) { P.setClipPath(o.Path, o.Op); },
                       [&](const THintsOp& o) {
                           // setRenderHints(hints, true) only adds, so the old hints are cleared
                           // first; otherwise antialiasing from an earlier op would outlast an op
                           // without it.
                           P.setRenderHints(~QPainter::RenderHints(), false);
                           P.setRenderHints(o.Hints, true);
                       },
                       [&](const TCompositionOp& o) { P.setCompositionMode(o.Mode); },
                       [&](const TOpacityOp& o) { P.setOpacity(o.Opacity); },
                       [&](const TPathOp& o) {
                           // With both flags or neither, drawPath uses what is set on P.
                           if (o.Pen && !o.Brush)
                               P.strokePath(o.Path, pen);
                           else if (o.Brush && !o.Pen)
                               P.fillPath(o.Path, brush);
                           else
                               P.drawPath(o.Path);
                       },
                       [&](const TRectsFOp& o) { ReplayRects(P, o, brush); },
                       [&](const TRectsOp& o) { ReplayRects(P, o, brush); },
                       [&](const TLinesFOp& o) { P.drawLines(o.Lines.data(), int(o.Lines.size())); },
                       [&](const TLinesOp& o) { P.drawLines(o.Lines.data(), int(o.Lines.size())); },
                       [&](const TEllipseFOp& o) { P.drawEllipse(o.R); },
                       [&](const TEllipseOp& o) { P.drawEllipse(o.R); },
                       [&](const TPointsFOp& o) { P.drawPoints(o.Points.data(), int(o.Points.size())); },
                       [&](const TPointsOp& o) { P.drawPoints(o.Points.data(), int(o.Points.size())); },
                       [&](const TPolygonFOp& o) { ReplayPolygon(P, o); },
                       [&](const TPolygonOp& o) { ReplayPolygon(P, o); },
                       [&](const TImageOp& o) { P.drawImage(o.R, o.Image, o.SR, o.Flags); },
                   },
                   op);
    }
}

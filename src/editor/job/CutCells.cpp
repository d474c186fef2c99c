// The cut-cell panel of cut mode and the send dialog's preview of what will be sent.
#include "editor/job/CutCells.h"

#include "document/LogoShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "editor/job/JobHost.h"
#include "editor/job/CutJob.h"
#include "editor/view/EditorHost.h"
#include "foundation/base/LogClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLGraphics.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace CutCells {

// Routes the panel's paint and pointer events to the cell panel.
class TThumbsFilter : public QObject {
public:
    explicit TThumbsFilter(std::function<bool(QEvent*)> f) : FHandle(std::move(f)) {}

protected:
    // A true result from the handler ends the event here, so the panel widget's own handling of it
    // does not run; false lets it go on to the widget.
    bool eventFilter(QObject*, QEvent* e) override { return FHandle(e); }

private:
    std::function<bool(QEvent*)> FHandle;
};

// b fitted into r, centred, aspect kept; the empty bounds for an empty b or r.
TBounds2D FitInto(const TBounds2D& b, const TBounds2D& r)
{
    const float bw = BoundsWidth(b), bh = BoundsHeight(b), rw = BoundsWidth(r), rh = BoundsHeight(r);
    // Written as negated comparisons so that a NaN width or height is turned away along with zero
    // and negative ones; the division below then has a positive divisor.
    if (!(bw > 0) || !(bh > 0) || !(rw > 0) || !(rh > 0))
        return InvalidBounds;
    // The smaller ratio keeps both sides inside r. A 200 x 100 box in a 100 x 100 one gives
    // min(0.5, 1) = 0.5, so it becomes 100 x 50 and is moved down by 25 to sit centred.
    const float k = std::min(rw / bw, rh / bh);
    const float w = bw * k, h = bh * k;
    const float x = r.Min.X + (rw - w) / 2, y = r.Min.Y + (rh - h) / 2;
    return MakeBoundsXY(x, y, x + w, y + h);
}

// Rounds each edge to a whole device pixel at s pixels per unit and returns it in logical units.
// At s = 1.5 an edge at 10.5 is 15.75 pixels, rounded to 16, which is 10.67 again in logical
// units. Thin frames drawn on such edges keep an even width.
QRectF SnapRect(const TRectF& r, double s)
{
    const auto snap = [s](double v) { return std::round(v * s) / s; };
    return QRectF(QPointF(snap(r.Left), snap(r.Top)), QPointF(snap(r.Right), snap(r.Bottom)));
}

// Draws one shape and keeps its exception from leaving, so the loops that call it go on with the
// next shape. Exceptions not derived from std::exception are caught too, but have no text to log.
void DrawGuarded(TShape* s, TGLGraphics* gr, const IMatrix& M)
{
    try {
        s->DrawTo(gr, M);
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Shape drawing failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogMsg(QStringLiteral("Shape drawing failed"));
    }
}

} // namespace CutCells

using namespace CutCells;

// The handlers are installed here once, so Job must already have its panel; without one this
// object gets no events. The three references are kept, so what they name has to outlive the panel
// object.
TCutCellPanel::TCutCellPanel(IEditorHost& Host, IJobHost& PanelHost, TCutJob& Job)
    : FHost(Host), FPanelHost(PanelHost), FJob(Job)
{
    InstallThumbsHandlers();
}

// The filter goes with the panel object; Qt drops a destroyed filter from the widget's list.
TCutCellPanel::~TCutCellPanel() = default;

void TCutCellPanel::InstallThumbsHandlers()
{
    QWidget* thumbs = FJob.ThumbsPanel();
    if (!thumbs)
        return;
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor
    // would not appear on plain hovering.
    thumbs->setMouseTracking(true);
    FThumbsFilter = std::make_unique<TThumbsFilter>([this](QEvent* e) {
        switch (e->type()) {
        case QEvent::Paint: {
            QWidget* panel = FJob.ThumbsPanel();
            // Qt allows a painter on a widget only during its paint event, which is why it is made
            // here and passed down by reference.
            QPainter p(panel);
            p.setRenderHint(QPainter::Antialiasing);
            FHost.Guard(QStringLiteral("pbThumbsPaint"), [&] { pbThumbsPaint(p, float(panel->devicePixelRatioF())); });
            // The paint is done: returning true keeps the widget's own paint handler from running
            // after it.
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* m = static_cast<QMouseEvent*>(e);
            FHost.Guard(QStringLiteral("pbThumbsMouseDown"),
                        [&] { pbThumbsMouseDown(float(m->position().x()), float(m->position().y())); });
            return true;
        }
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(e);
            pbThumbsMouseMove(float(m->position().x()), float(m->position().y()));
            return true;
        }
        default: return false;
        }
    });
    thumbs->installEventFilter(FThumbsFilter.get());
}

TRectF TCutCellPanel::GetCellBounds(int32_t Index) const
{
    if (Index < 0 || Index >= int32_t(FJob.Cells().size()))
        return TRectF();
    return FJob.Cells()[size_t(Index)].CellBounds;
}

// Left and top edges belong to a cell, right and bottom ones do not. With the cells TCutJob
// builds, the first covers y 15 to 176 and the second starts at 191, so a point at y 180 lies
// between them and gives -1.
int32_t TCutCellPanel::CellAt(float X, float Y) const
{
    for (size_t i = 0; i < FJob.Cells().size(); ++i) {
        const TRectF& r = FJob.Cells()[i].CellBounds;
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return int32_t(i);
    }
    return -1;
}

// Compares the colour of the list's top-level shapes without looking into groups. The result keeps
// the list's order, which is also the drawing order, and its pointers are borrowed from the list.
std::vector<TShape*> TCutCellPanel::GetShapesOfColour(uint32_t Col) const
{
    TRefList* const Shapes = FHost.ShapeList();
    std::vector<TShape*> list;
    if (!Shapes)
        return list;
    // A registration-mark job's cells both show the job's one group.
    if (FHost.IsArmsJob()) {
        if (Shapes->Count() > 0)
            list.push_back(ShapeAt(*Shapes, 0));
        return list;
    }
    for (int32_t i = 0; i < Shapes->Count(); ++i)
        if (TShape* s = ShapeAt(*Shapes, i); s->Col() == Col)
            list.push_back(s);
    return list;
}

// Shapes with no valid bounds are passed over. If none is left the result is InvalidBounds, which
// DrawCutCellPicture takes as nothing to draw.
TBounds2D TCutCellPanel::GetListBounds(const std::vector<TShape*>& List)
{
    TBounds2D b = InvalidBounds;
    for (TShape* s : List)
        if (BoundsValid(s->JobBounds()))
            b = BoundsUnion(b, s->JobBounds());
    return b;
}

void TCutCellPanel::pbThumbsPaint(QPainter& Canvas, float CanvasScale)
{
    TRefList* const Shapes = FHost.ShapeList();
    // Pictures of cells no longer there go.
    FPictures.resize(std::min(FPictures.size(), FJob.Cells().size()));
    if (!Shapes || Shapes->Count() == 0)
        return;
    for (int32_t i = 0; i < int32_t(FJob.Cells().size()); ++i)
        DrawCutCell(i, Canvas, CanvasScale);
}

void TCutCellPanel::DrawCutCell(int32_t Index, QPainter& Canvas, float CanvasScale)
{
    if (Index < 0 || Index >= int32_t(FJob.Cells().size()))
        return;
    const TJobCell& cell = FJob.Cells()[size_t(Index)];
    const double s = CanvasScale > 0 ? CanvasScale : 1;
    Canvas.save();
    // Caption sizes are in pixels at the panel's scale (points are 3/4 of them at 96 dpi).
    QFont f = Canvas.font();
    f.setPointSizeF(14 * 0.75);
    Canvas.setFont(f);
    // Measured before a long name shrinks the font, so the size line below keeps the same distance
    // in every cell.
    const double h = QFontMetricsF(f).height();
    const TRectF& pb = cell.PicBounds;
    DrawKeptCellPicture(Index, TRectF(pb.Left + 10, pb.Top + 10, pb.Right - 10, pb.Bottom - 10), cell, Canvas);
    Canvas.setBrush(Qt::NoBrush);
    // Pen widths are divided by the scale to stay 2 and 1 device pixels thick: at a scale of 2 the
    // selected frame's pen is 1 logical unit wide.
    Canvas.setPen(cell.IsSelected ? QPen(QColor::fromRgba(0xFF0080FF), 2 / s)
                                  : QPen(QColor::fromRgba(0xFF808080), 1 / s));
    Canvas.drawRect(SnapRect(pb, s));
    QRectF tr(cell.TextBounds.Left, cell.TextBounds.Top, cell.TextBounds.Width(), h + 1);
    // A long name or size ("Contours de découpe", "10.635 in x 10.635 in") is drawn smaller rather
    // than cut off at the cell's sides.
    auto fitFont = [&tr](QFont& Font, const QString& Text) {
        // Scales the font by the overshoot and takes 5% more off, since text width does not follow
        // point size exactly. A text 150 wide in a 125 wide cell has 121 to use: 10.5 pt becomes
        // 10.5 * 0.95 * 121 / 150, about 8 pt. Eight turns at most keep the loop from running on
        // when the text never fits.
        for (int i = 0; i < 8 && QFontMetricsF(Font).horizontalAdvance(Text) > tr.width() - 4; ++i)
            Font.setPointSizeF(Font.pointSizeF() * 0.95 * (tr.width() - 4) / QFontMetricsF(Font).horizontalAdvance(Text));
    };
    fitFont(f, cell.LayerText);
    Canvas.setFont(f);
    // Green tells that the cell's colour has been cut; TCutJob::SetHasCutCurrCol sets the flag.
    Canvas.setPen(QColor::fromRgba(cell.HasCut ? 0xFF00A000 : 0xFF000000));
    Canvas.drawText(tr, Qt::AlignHCenter | Qt::AlignTop, cell.LayerText);
    tr.translate(0, h + 4);
    f.setPointSizeF(11.5 * 0.75);
    fitFont(f, cell.SizeText);
    Canvas.setFont(f);
    Canvas.setPen(QColor::fromRgba(0xFF808080));
    Canvas.drawText(tr, Qt::AlignHCenter | Qt::AlignTop, cell.SizeText);
    Canvas.restore();
}

// Raw bytes of address, colour, frame and bounds, shape after shape. Two keys are equal only for
// the same shapes in the same order with these values unchanged, so moving, recolouring, adding or
// removing a shape makes the picture be drawn again.
std::vector<uint8_t> TCutCellPanel::ShapesKey(const std::vector<TShape*>& List) const
{
    std::vector<uint8_t> key;
    key.reserve(List.size() * (sizeof(TShape*) + sizeof(uint32_t) + sizeof(TPosVector) + sizeof(TBounds2D)));
    auto put = [&key](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        key.insert(key.end(), b, b + n);
    };
    for (const TShape* s : List) {
        const uint32_t col = s->Col();
        put(&s, sizeof(s));
        put(&col, sizeof(col));
        put(&s->JTM(), sizeof(TPosVector));
        put(&s->JobBounds(), sizeof(TBounds2D));
    }
    return key;
}

void TCutCellPanel::DrawKeptCellPicture(int32_t Index, const TRectF& R, const TJobCell& Cell, QPainter& Canvas)
{
    // Logical to device pixels, with every scale the device adds (its pixel ratio, a grab's).
    const QTransform D = Canvas.deviceTransform();
    const QPaintDevice* dev = Canvas.device();
    const double s = dev ? dev->devicePixelRatioF() : 1;
    // A kept picture can only be laid back pixel for pixel under a plain scale and shift. A
    // rotated or sheared canvas, a matrix with no inverse or an empty rectangle is drawn directly
    // and nothing is kept.
    if (D.type() > QTransform::TxScale || !D.isInvertible() || !(s > 0) ||
        !(R.Right > R.Left) || !(R.Bottom > R.Top)) {
        DrawCutCellPicture(R, Cell, Canvas);
        ++FPicturesDrawn;
        return;
    }
    // The picture's device pixels, whole ones around it.
    const QRectF d = D.mapRect(QRectF(R.Left, R.Top, R.Width(), R.Height()));
    // Floor and ceil take in partly covered pixels at the edges. QRect's two corners are both
    // inside it, hence the -1: device x from 10.5 to 120.25 gives pixels 10 to 120, a width of
    // 111.
    const QRect px(QPoint(int(std::floor(d.left())), int(std::floor(d.top()))),
                   QPoint(int(std::ceil(d.right())) - 1, int(std::ceil(d.bottom())) - 1));
    if (px.isEmpty())
        return;
    // Grown before the reference below is taken, because a later resize could move the elements
    // and leave that reference dangling.
    if (FPictures.size() < FJob.Cells().size())
        FPictures.resize(FJob.Cells().size());
    TCellPicture& k = FPictures[size_t(Index)];
    const std::vector<TShape*> list = GetShapesOfColour(Cell.Col);
    std::vector<uint8_t> shapes = ShapesKey(list);
    const int32_t kind = (Cell.IsPrintLayer ? 1 : 0) | (Cell.IsContourLayer ? 2 : 0);
    // Modes that change how the shapes are drawn though the shapes stay as they are; each has its
    // own bit, so a change in one of them shows in the comparison.
    const int32_t states = (FHost.IsCutMode() ? 1 : 0) | (FHost.IsArmsJob() ? 2 : 0) | (ShapeUnit().GlobalCutMode ? 4 : 0);
    const TRectF area = ShapeUnit().CutAreaRect;
    const void* filter = reinterpret_cast<const void*>(ShapeUnit().LogoRenderFilter);
    const int32_t hints = int32_t(Canvas.renderHints());
    // A whole-pixel shift (the panel's place in the window, a grab's) moves the pixels, no more.
    const QTransform placed(D.m11(), 0, 0, D.m22(), D.dx() - std::floor(D.dx()), D.dy() - std::floor(D.dy()));
    // All inputs of the drawing must match. The generation is part of it because the key holds
    // addresses, and a shape made after a rebuild can get the address of a freed one.
    const bool same = !k.Image.isNull() && k.Generation == FJob.CellsGeneration() && k.Col == Cell.Col &&
                      k.Kind == kind && k.States == states && std::memcmp(&k.CutArea, &area, sizeof(TRectF)) == 0 &&
                      k.LogoFilter == filter && k.List == FHost.ShapeList() && k.Shapes == shapes &&
                      std::memcmp(&k.Rect, &R, sizeof(TRectF)) == 0 && k.Device == placed &&
                      k.Image.devicePixelRatio() == s && k.Hints == hints;
    if (!same) {
        // Drawn as on the device itself: the same pixel ratio (the shapes size some lines by
        // it), the same hints, the same place within whole pixels.
        QImage img(px.size(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(s);
        // A new QImage holds undefined pixels; clearing it to transparent lets the panel's
        // background show around the shapes.
        img.fill(Qt::transparent);
        {
            // The block ends this painter before the image is moved into the kept picture.
            QPainter p(&img);
            p.setRenderHints(Canvas.renderHints());
            // Maps logical units to device pixels, shifts the picture's corner to 0 and divides by
            // s, because a painter on an image with that pixel ratio multiplies by s itself. With
            // D a scale of 2, s = 2 and the corner at pixel 20, logical 15 becomes 30, then 10,
            // then 5, and lands on image pixel 10.
            p.setWorldTransform(D * QTransform::fromTranslate(-px.left(), -px.top()) * QTransform::fromScale(1 / s, 1 / s));
            DrawCutCellPicture(R, Cell, p);
        }
        ++FPicturesDrawn;
        // The values follow the order of TCellPicture's members; a member added there needs its
        // value at the same place here. The key is moved away only now, after the comparison has
        // used it.
        k = TCellPicture{FJob.CellsGeneration(), Cell.Col, kind, states, area, filter, FHost.ShapeList(),
                         std::move(shapes), R, placed, hints, std::move(img)};
    }
    // Laid on the device pixel for pixel: the logical rectangle that covers those device pixels.
    Canvas.drawImage(D.inverted().mapRect(QRectF(px)), k.Image);
}

void TCutCellPanel::DrawCutCellPicture(const TRectF& R, const TJobCell& Cell, QPainter& Canvas)
{
    const std::vector<TShape*> list = GetShapesOfColour(Cell.Col);
    const TBounds2D b = GetListBounds(list);
    if (!BoundsValid(b))
        return;
    const TBounds2D fit = FitInto(b, RectFToBounds(R));
    if (!BoundsValid(fit))
        return;
    // Takes the joint bounds of the colour's shapes onto the fitted rectangle, so they keep their
    // positions to each other and fill the cell together.
    const IMatrix m = PosVecToMatrixObj(AffineBoundsToBounds(b, fit));
    TGLGraphics gr(&Canvas, false);
    TDrawState ds;
    ds.IsCutMode = FHost.IsCutMode();
    ds.IsArmsJob = FHost.IsArmsJob();
    // The two cells of a registration-mark job show the same group; these flags make one the
    // filled artwork and the other the cut lines. A colour cell has neither set.
    ds.IsFillOnly = Cell.IsPrintLayer;
    ds.IsCutOnly = Cell.IsContourLayer;
    ds.ClipRect = R;
    gr.SetDrawState(&ds);
    FHost.ResetLayerAttrCache();
    for (TShape* s : list)
        DrawGuarded(s, &gr, m);
}

void TCutCellPanel::pbThumbsMouseMove(float X, float Y)
{
    if (FJob.ThumbsPanel())
        FJob.ThumbsPanel()->setCursor(CellAt(X, Y) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A click between cells changes nothing. SetActiveCell comes first because it selects the shapes
// of the cell's colour, and the recount and the transform box after it work on that selection.
void TCutCellPanel::pbThumbsMouseDown(float X, float Y)
{
    const int32_t i = CellAt(X, Y);
    if (i < 0)
        return;
    FJob.SetActiveCell(i);
    FHost.RecountSelection();
    FHost.RebuildTransformBox(FHost.EditMode() == TEditMode::Object && FHost.SelCount() > 0);
    FHost.doRedraw();
    if (FJob.ThumbsPanel())
        FJob.ThumbsPanel()->update();
    GlobalPropertyHub().StateChanged();
}

// --- Send preview ---------------------------------------------------------------------------------------

bool TCutCellPanel::RenderSendToCutPreview(QPainter& aCanvas, float vw, float vh, bool ASelAll, bool AWF)
{
    TRefList* const Shapes = FHost.ShapeList();
    // 10 units are left free on each side, so a width or height of 20 or less has no room for a
    // picture.
    if (!Shapes || !(vw > 20) || !(vh > 20))
        return false;
    // The root of the determinant is the canvas scale: a factor of 2 both ways has determinant 4
    // and gives 2. A degenerate transform falls back to 1, which keeps the divisions by scale
    // defined.
    const double cs = std::sqrt(std::abs(aCanvas.worldTransform().determinant()));
    const double scale = cs > 0 ? cs : 1;
    const TRectF T = [&] {
        const QRectF q = SnapRect(TRectF(10, 10, vw - 10, vh - 10), scale);
        return TRectF(float(q.left()), float(q.top()), float(q.right()), float(q.bottom()));
    }();
    const TBounds2D A = FHost.GetInnerArea();
    const TPaperSize& page = UserPaperSize();
    const bool usePage = page.Enabled;
    const TBounds2D src = usePage ? MakeBoundsXY(0, 0, page.PageWidthMM, page.PageHeightMM) : A;
    const TBounds2D F = FitInto(src, RectFToBounds(T));
    if (!BoundsValid(F))
        return false;
    const IMatrix M = PosVecToMatrixObj(AffineBoundsToBounds(src, F));
    const TRectF Fr = BoundsToRectF(F);

    TDrawState ds;
    TBounds2D test;
    if (usePage) {
        ds.IsArmsJob = true;
        ds.IsCutOnly = AWF;
        test = BoundsInflate(FHost.CalcPrintArtworkBounds(), 5);
    } else {
        ds.IsCutMode = true;
        ds.IsWireFrame = AWF;
        test = A;
    }
    ds.ClipRect = TRectF(0, 0, vw, vh);
    // Decides which pass a shape is drawn in: it must be chosen and lie wholly inside the test
    // area. When that area is invalid, no shape counts as sent and the preview returns false.
    const auto sent = [&](TShape* s) {
        return (s->Selected || ASelAll) && BoundsValid(test) && BoundsInsideTol(s->JobBounds(), test, 0);
    };

    auto& unit = ShapeUnit();
    // The filter is shared by all shape drawing, so the old one is kept and put back on both ways
    // out of the function.
    const auto oldFilter = unit.LogoRenderFilter;
    if (!usePage)
        unit.LogoRenderFilter = &TCutJob::CanRenderSendToCutShape;
    bool any = false;
    aCanvas.save();
    try {
        aCanvas.fillRect(QRectF(Fr.Left, Fr.Top, Fr.Width(), Fr.Height()), QColor::fromRgba(0xFFF8F8F8));
        TGLGraphics gr(&aCanvas, false);
        gr.SetDrawState(&ds);
        FHost.ResetLayerAttrCache();
        // The first pass draws what stays behind. The white veil laid over it fades it, and the
        // second pass then draws the sent shapes on top at full strength.
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            if (TShape* s = ShapeAt(*Shapes, i); FPanelHost.IsShapeLayerVisible(s) && !sent(s))
                DrawGuarded(s, &gr, M);
        const QRectF all(0, 0, vw, vh);
        if (usePage) {
            aCanvas.fillRect(all, QColor::fromRgba(0xE8FFFFFF));
        } else {
            // Each veil lets about a quarter through. Shapes left behind lie under two of them and
            // keep about 6% of their strength, while the grid drawn in between lies under one and
            // keeps about 25%.
            aCanvas.fillRect(all, QColor::fromRgba(0xC0FFFFFF));
            TPageDrawer grid;
            grid.SetUseGrid(true);
            grid.SetCanvas(&aCanvas, M);
            grid.DrawGrid(BoundsToRectF(A), 12.7f, 1);
            aCanvas.fillRect(all, QColor::fromRgba(0xC0FFFFFF));
        }
        FHost.ResetLayerAttrCache();
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            if (TShape* s = ShapeAt(*Shapes, i); FPanelHost.IsShapeLayerVisible(s) && sent(s)) {
                DrawGuarded(s, &gr, M);
                any = true;
            }
        aCanvas.setBrush(Qt::NoBrush);
        aCanvas.setPen(QPen(QColor::fromRgba(0xFFC0C0C0), 1 / scale));
        aCanvas.drawRect(SnapRect(Fr, scale));
        if (usePage)
            FPanelHost.DrawPrintAreaFrame(aCanvas, M);
    } catch (...) {
        // Shape failures end in DrawGuarded; for an exception from elsewhere in the block, the
        // filter and the canvas state are put back before it goes on to the caller.
        unit.LogoRenderFilter = oldFilter;
        aCanvas.restore();
        throw;
    }
    unit.LogoRenderFilter = oldFilter;
    aCanvas.restore();
    return any;
}

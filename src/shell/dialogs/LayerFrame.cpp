/*
 * Paints the rows of a layer tree into a scrolled paint box, turns presses into tree calls, and
 * runs renaming and dragging. RowLook decides what a row looks like and PaintRow draws it, in
 * columns that HitTest and NameBox must agree with. A press goes through HitTest to the tree's
 * ClickCellBtn, then RefreshLayers resizes the box before listeners are told. A press on a name or
 * an empty part also arms a drag, held in FMD, FHasMoved, FFirstIndex and FHotCellIndex until
 * release. A rename runs from OpenRename to EditNameExit, and RefreshLayers keeps the open edit on
 * its item.
 */
#include "shell/dialogs/LayerFrame.h"

#include "controls/kit/ValueEntryFlag.h"
#include "document/LayerTreeProxy.h"
#include "foundation/base/CutTool.h"
#include "text/ui/PaintBoxWidget.h"
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace {

// Serves both as the side of a full-size icon cell and as the unit box the icon shapes are written
// for. Their coordinates are literal numbers up to 24, so changing this value alone would rescale
// the drawings against their boxes.
constexpr float kIcon = 24;

// Colours are ARGB with full alpha, which leaves 0 free to mean that PaintRow draws no dot.
uint32_t ToolDotColor(int32_t ToolNo)
{
    switch (ToolNo) {
    case ctFold: return 0xFFC0C000;
    case ctCut: return 0xFF0000C0;
    case ctFoldPrint: return 0xFFFFFF00;
    case ctCutPrint: return 0xFF00FFFF;
    case ctPerf: return 0xFF009000;
    case ctPerfPrint: return 0xFF00C000;
    default: return 0; // transparent
    }
}

// Maps a shape type to an index of DrawLayerIcon. A type without a case gives -1, and PaintRow
// then fills a box with the shape's colour instead.
int32_t KindIconOf(int32_t ShapeType)
{
    switch (ShapeType) {
    case 1: return 19;
    case 2: return 17;
    case 3: return 16;
    case 4: return 20;
    case 5: return 22;
    default: return -1;
    }
}

// Opacity of a visibility or lock icon: a state the shape's layer has itself shows on the layer row.
float StateOpacity(bool IsLayer, bool State, bool LayerHasState)
{
    // With the state on, a shape gets 1 when the state is its own and 0 when its layer has it too,
    // so the icon vanishes from the shape row.
    if (State)
        return IsLayer ? 1.0f : (LayerHasState ? 0.0f : 1.0f);
    // With the state off the icon is only dimmed, to 0.7 on a layer and 0.25 on a shape, so the
    // button stays visible.
    return IsLayer ? 0.7f : 0.25f;
}

} // namespace

// Scales the painter so that the 24-unit shapes fill Box, and leaves the painter's state as it
// found it. An index without a case draws nothing. The pen scales too: in an 18-unit box the
// factor is 0.75, so the 1.6 line comes out 1.2 wide.
void DrawLayerIcon(QPainter& P, int32_t Index, const QRectF& Box, qreal Opacity, uint32_t Ink)
{
    // Leaving before save keeps save and restore paired.
    if (Opacity <= 0)
        return;
    P.save();
    // Multiplies rather than replaces, so an opacity the caller has already set still counts.
    P.setOpacity(P.opacity() * Opacity);
    P.setRenderHint(QPainter::Antialiasing, true);
    // Drawn in a 24-unit box.
    P.translate(Box.topLeft());
    P.scale(Box.width() / kIcon, Box.height() / kIcon);
    const QColor ink = QColor::fromRgba(Ink);
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    switch (Index) {
    case 0:
    case 1: { // eye, struck through when hidden
        QPainterPath eye;
        eye.moveTo(3, 12);
        eye.quadTo(12, 3, 21, 12);
        eye.quadTo(12, 21, 3, 12);
        P.drawPath(eye);
        P.setBrush(ink);
        P.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        if (Index == 1)
            P.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    }
    case 2:
    case 3: { // padlock, open or shut
        P.drawRoundedRect(QRectF(6, 11, 12, 9), 1.5, 1.5);
        QPainterPath shackle;
        // The shut shackle rises from the left leg at x 8.5, sweeps clockwise over the top and
        // comes down at 15.5. The open one starts on the right leg at 15.5 and ends in the air at
        // 22.5, outside the body.
        if (Index == 3) {
            shackle.moveTo(8.5, 11);
            shackle.lineTo(8.5, 8);
            shackle.arcTo(QRectF(8.5, 4.5, 7, 7), 180, -180);
            shackle.lineTo(15.5, 11);
        } else {
            shackle.moveTo(15.5, 11);
            shackle.lineTo(15.5, 8);
            shackle.arcTo(QRectF(15.5, 4.5, 7, 7), 180, -180);
        }
        P.drawPath(shackle);
        break;
    }
    case 4: // chevron down
        P.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    case 12: // chevron right
        P.drawPolyline(QPolygonF({QPointF(10, 7), QPointF(15, 12), QPointF(10, 17)}));
        break;
    case 7: // pen in a square
        P.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        P.drawLine(QPointF(8, 16), QPointF(16, 8));
        P.drawLine(QPointF(8, 16), QPointF(7.5, 16.5));
        break;
    case 16: // focus frame
        for (const QPolygonF& c : {QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}),
                                   QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}),
                                   QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}),
                                   QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)})})
            P.drawPolyline(c);
        break;
    case 17: // picture
        P.drawRect(QRectF(3.5, 5.5, 17, 13));
        P.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 11), QPointF(14, 15), QPointF(16, 13), QPointF(19, 17)}));
        P.drawEllipse(QPointF(15.5, 9), 1.5, 1.5);
        break;
    case 19: // crop frame
        P.drawPolyline(QPolygonF({QPointF(7, 3), QPointF(7, 17), QPointF(21, 17)}));
        P.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(17, 7), QPointF(17, 21)}));
        break;
    case 20: { // folder
        QPainterPath f;
        f.moveTo(3, 7);
        f.lineTo(9, 7);
        f.lineTo(11, 9);
        f.lineTo(21, 9);
        f.lineTo(21, 19);
        f.lineTo(3, 19);
        f.closeSubpath();
        P.drawPath(f);
        break;
    }
    case 22: // the program's own picture: a cut outline with its blade mark
        P.drawEllipse(QPointF(12, 12), 8, 8);
        P.drawLine(QPointF(12, 12), QPointF(19, 5));
        break;
    default: break;
    }
    P.restore();
}

// Wires the paint box and the edit to the handlers, then sizes the box to the rows. The tree is
// held by a plain pointer and is not deleted here, so it has to outlive its use by the panel.
TFrameLayers::TFrameLayers(QWidget* parent) : QWidget(parent), FTree(&GlobalLayerTree())
{
    setObjectName(QStringLiteral("FrameLayers"));
    resize(390, 448);
    sbLayers = new QScrollArea(this);
    sbLayers->setObjectName(QStringLiteral("sbLayers"));
    sbLayers->setGeometry(8, 8, 249, 332);
    sbLayers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the box's size alone, so FitPaintBoxWidth and RefreshLayers have to
    // set width and height themselves.
    sbLayers->setWidgetResizable(false);
    sbLayers->setFrameShape(QFrame::NoFrame);
    pbLayers = new TPaintBoxWidget;
    pbLayers->setObjectName(QStringLiteral("pbLayers"));
    sbLayers->setWidget(pbLayers);
    sbLayers->viewport()->installEventFilter(this);
    // As a child of the paint box the edit scrolls with the rows, and its position is in the same
    // units as theirs.
    EditName = new QLineEdit(pbLayers);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->installEventFilter(this);
    EditName->hide();
    LayerCellHeight = 30;

    pbLayers->OnPaint = [this](QPainter& p) { pbLayersPaint(p); };
    // On a release Qt's buttons() no longer contains the button let go, so button() is added back.
    // A double click event sets the double flag, which pbLayersMouseDown needs to open a rename.
    const auto shift = [](QMouseEvent* e) {
        return ShiftStateFromQt(e->modifiers(), e->buttons() | e->button(), e->type() == QEvent::MouseButtonDblClick);
    };
    pbLayers->OnMouseDown = [this, shift](QMouseEvent* e) {
        pbLayersMouseDown(e->button(), shift(e), float(e->position().x()), float(e->position().y()));
    };
    pbLayers->OnMouseMove = [this, shift](QMouseEvent* e) {
        pbLayersMouseMove(shift(e), float(e->position().x()), float(e->position().y()));
    };
    pbLayers->OnMouseUp = [this, shift](QMouseEvent* e) {
        pbLayersMouseUp(e->button(), shift(e), float(e->position().x()), float(e->position().y()));
    };
    FitPaintBoxWidth();
    RefreshLayers();
}

// The value entry flag is kept outside the panel, so a panel destroyed during a rename has to
// clear it here.
TFrameLayers::~TFrameLayers()
{
    if (FEditShowing)
        SetValueEntryActive(false);
}

// Null is allowed and leaves no rows. An open rename goes through FollowRenamedItem, which closes
// it if its item is not in the new tree.
void TFrameLayers::SetTree(TLayerTree* Tree)
{
    FTree = Tree;
    RefreshLayers();
}

int32_t TFrameLayers::RowCount() const { return FTree ? int32_t(FTree->Items.size()) : 0; }

// Takes the width from the viewport and keeps the height. It also runs when the viewport is
// resized, for instance when the vertical scroll bar appears and narrows it.
void TFrameLayers::FitPaintBoxWidth()
{
    pbLayers->resize(sbLayers->viewport()->width(), pbLayers->height());
    // The rename edit keeps its right edge one unit inside the box.
    if (FEditShowing)
        EditName->resize(std::max(0, pbLayers->width() - 1 - EditName->x()), EditName->height());
}

// Call this after each change in the number or order of rows: the box height follows the row
// count, so 12 rows of 30 make it 360 high. The open edit is moved in the same pass, because its
// row may have shifted.
void TFrameLayers::RefreshLayers()
{
    FitPaintBoxWidth();
    pbLayers->resize(pbLayers->width(), int(std::lround(RowCount() * LayerCellHeight)));
    FollowRenamedItem();
    pbLayers->update();
}

// The row now holding the item under rename, -1 when it has left the tree. Items without a source
// (trees not built from a document) are known by their row only.
int32_t TFrameLayers::RowOfRenamedItem() const
{
    if (!FTree || FEditTag < 0)
        return -1;
    if (!FEditSrc)
        return FEditTag < RowCount() ? FEditTag : -1;
    // A row matches when it is of the same sort, layer or shape, and stems from the same source
    // object. A missing reference yields null, which cannot match because FEditSrc is set by this
    // point.
    const auto holds = [this](const TTreeItem& item) {
        if (item.isLayer != FEditIsLayer)
            return false;
        const TRefObj* src = item.isLayer ? (item.LayerRef ? item.LayerRef->Src.Get() : nullptr)
                                          : (item.ShapeRef ? item.ShapeRef->Src.Get() : nullptr);
        return src == FEditSrc.Get();
    };
    // The remembered row is tried first, so the edit stays put when nothing moved and the full
    // search runs only after a shift.
    if (FEditTag < RowCount() && holds(*FTree->Items[size_t(FEditTag)]))
        return FEditTag;
    for (int32_t r = 0; r < RowCount(); ++r)
        if (holds(*FTree->Items[size_t(r)]))
            return r;
    return -1;
}

// After a rebuild the open edit moves to its item's row, or closes when the item is gone.
void TFrameLayers::FollowRenamedItem()
{
    if (!FEditShowing)
        return;
    const int32_t row = RowOfRenamedItem();
    // Stored before closing: with -1 in FEditTag, EditNameExit finds no row and writes the text
    // nowhere.
    FEditTag = row;
    if (row < 0) {
        EditName->clearFocus();
        EditName->hide();
        // Losing the focus already ends the edit through eventFilter. This call covers an edit
        // that had no focus, and otherwise returns at once.
        EditNameExit();
        return;
    }
    EditName->move(EditName->x(), int(std::lround(row * LayerCellHeight)));
}

// Row is set from Y alone, so a point between two cells returns lhNone with a valid Row. Callers
// rely on that: such a press can still start a drag, and a drag needs only the row.
int32_t TFrameLayers::HitTest(float X, float Y, int32_t& Row) const
{
    Row = -1;
    const float H = LayerCellHeight;
    // Negative Y has to be refused here, since truncation would turn -5 / 30 into row 0.
    if (!FTree || H <= 0 || Y < 0)
        return lhNone;
    const int32_t r = int32_t(std::trunc(Y / H));
    if (r < 0 || r >= RowCount())
        return lhNone;
    Row = r;
    const TTreeItem& item = *FTree->Items[size_t(r)];
    const float top = r * H, w = float(pbLayers->width());
    const auto centred = [&](float x, float size) { return QRectF(x, top + (H - size) / 2, size, size); };
    const QPointF p(X, Y);
    struct TBox {
        QRectF R;
        int32_t Code;
    };
    // The cell positions repeat those in PaintRow and have to change together with them. With rows
    // 30 high, a 24-unit cell covers 3 to 27 below the row's top, and the strips above and below
    // it hit nothing.
    std::vector<TBox> boxes{{centred(4, kIcon), lhVisible}, {centred(28, kIcon), lhLock}};
    if (item.isLayer) {
        boxes.push_back({centred(52, kIcon), lhExpand});
        boxes.push_back({QRectF(77, top + (H - kIcon) / 2, w - 2 - 77, kIcon), lhName});
    } else {
        boxes.push_back({centred(61, 10), lhTool});
        boxes.push_back({centred(79, 18), lhKind});
        boxes.push_back({QRectF(105, top + (H - kIcon) / 2, w - 2 - 105, kIcon), lhName});
    }
    // Boxes are half open: a box's right and bottom edges belong to what follows.
    for (const TBox& b : boxes)
        if (p.x() >= b.R.left() && p.x() < b.R.right() && p.y() >= b.R.top() && p.y() < b.R.bottom())
            return b.Code;
    return lhNone;
}

// Gives the name's rectangle for painting and for placing the edit, with the same left edges and
// right margin as in HitTest. In a box 249 wide a layer's name gets 249 - 2 - 77 = 170 units. A
// row outside the tree is treated as a shape row.
QRectF TFrameLayers::NameBox(int32_t Row) const
{
    const bool layer = FTree && Row >= 0 && Row < RowCount() && FTree->Items[size_t(Row)]->isLayer;
    const float left = layer ? 77 : 105, H = LayerCellHeight;
    return QRectF(left, Row * H + (H - kIcon) / 2, pbLayers->width() - 2 - left, kIcon);
}

// Works out a row's look without painting anything. A row outside the tree gets the default look
// with an empty name.
TLayerRowLook TFrameLayers::RowLook(int32_t Row) const
{
    TLayerRowLook look;
    if (!FTree || Row < 0 || Row >= RowCount())
        return look;
    const TTreeItem& item = *FTree->Items[size_t(Row)];
    // For a shape row this is the layer it belongs to, needed below to tell the layer's hidden and
    // locked states from the shape's own.
    const TLayerObj* L = item.isLayer ? item.LayerRef : item.ParLayerRef;
    const TLayerTreeShape* S = item.ShapeRef;
    const bool selected = item.isLayer ? (L && L->Selected) : (S && S->Selected);
    look.Background = IsDARK ? 0xFF5A5B5E : 0xFFFFFFFF;
    // The light scheme's selection colour has alpha 0x20, about one eighth, and only tints;
    // PaintRow therefore fills the plain background first.
    if (selected)
        look.Background = IsDARK ? 0xFF707070 : 0x200080FF;
    // Comes after the selection so that the row under rename is white in both schemes.
    if (FEditShowing && FEditTag == Row)
        look.Background = 0xFFFFFFFF;
    const bool hidden = item.IsHidden(), locked = item.IsLocked();
    look.VisIcon = hidden ? 1 : 0;
    look.VisOpacity = StateOpacity(item.isLayer, hidden, !item.isLayer && L && L->Hidden);
    look.LockIcon = locked ? 3 : 2;
    look.LockOpacity = StateOpacity(item.isLayer, locked, !item.isLayer && L && L->Locked);
    if (item.isLayer) {
        look.ExpandIcon = L && L->Expanded ? 4 : 12;
        look.TopLine = Row > 0;
    } else if (S) {
        // Tools up to ctPrintOnly get no dot, and neither do later ones that ToolDotColor has no
        // case for.
        look.ToolColor = S->ToolNo > ctPrintOnly ? ToolDotColor(S->ToolNo) : 0;
        look.ToolOpacity = hidden ? 0.35f : 1.0f;
        look.KindIcon = KindIconOf(S->ShapeType);
        look.KindColor = S->Color;
    }
    const QString name = item.isLayer ? (L ? L->Name : QString()) : (S ? S->Name : QString());
    // The substitute counts rows from 1 over layers and shapes together, so an unnamed item in row
    // 2 reads "Item 3". It is display only: OpenRename offers the stored, empty name.
    look.Name = name.isEmpty() ? QStringLiteral("Item %1").arg(Row + 1) : name;
    if (item.isLayer && L && L->IsActive) {
        look.Bold = true;
        look.ActiveMark = true;
        look.NameColor = IsDARK ? 0xFF99D9EA : 0xFF000050;
    } else if (!item.isLayer && (hidden || locked)) {
        look.NameColor = IsDARK ? 0xFFC0C0C0 : 0xFF808080;
    } else {
        look.NameColor = IsDARK ? 0xFFFFFFFF : 0xFF000000;
    }
    return look;
}

// Paints the rows in view, then the drop line on top of them.
void TFrameLayers::pbLayersPaint(QPainter& P)
{
    P.setRenderHint(QPainter::Antialiasing, true);
    const int32_t n = RowCount();
    const float H = LayerCellHeight;
    if (n == 0 || H <= 0)
        return;
    // The scrolled box has a negative y, so its negation is the first visible unit. Scrolled by 95
    // in a viewport 332 high, rows 95 / 30 = 3 to 427 / 30 = 14 are painted, including those cut
    // off at either end.
    const float top = float(-pbLayers->y()), visible = float(sbLayers->viewport()->height());
    const int32_t first = std::max(0, int32_t(std::trunc(top / H)));
    const int32_t last = std::min(n - 1, int32_t(std::trunc((top + visible) / H)));
    for (int32_t r = first; r <= last; ++r)
        PaintRow(P, r);
    // The line marks the upper edge of the row the dragged item would go before. An index of -1
    // means no valid target, hence no line.
    if (FMD && FHasMoved && FHotCellIndex >= 0) {
        const double s = pbLayers->devicePixelRatioF();
        // Snaps to a device pixel: at a ratio of 1.25 row 1 starts at 37.5 device pixels, which
        // rounds to 38 and gives 30.4.
        double y = std::round(FHotCellIndex * H * s) / s;
        // A drop after the last row would fall outside the box. With five rows of 30 the edge at
        // 150 becomes 147, then 148 below, and the line, 2 units thick, covers 147 to 149.
        if (y > pbLayers->height() - 3)
            y = pbLayers->height() - 3;
        y += 1;
        P.setPen(QPen(QColor::fromRgba(0xFF0080FF), 2));
        P.drawLine(QPointF(4, y), QPointF(pbLayers->width() - 4, y));
    }
}

// Row has to be valid, as the item is fetched without a check; pbLayersPaint clamps its range for
// this.
void TFrameLayers::PaintRow(QPainter& P, int32_t Row)
{
    const TLayerRowLook look = RowLook(Row);
    const TTreeItem& item = *FTree->Items[size_t(Row)];
    const float H = LayerCellHeight, top = Row * H, w = float(pbLayers->width());
    const QRectF rowRect(0, top, w, H);
    // The opaque base has to come first, because the selection colour may be translucent.
    P.fillRect(rowRect, QColor::fromRgba(IsDARK ? 0xFF5A5B5E : 0xFFFFFFFF));
    P.fillRect(rowRect, QColor::fromRgba(look.Background));
    const auto centred = [&](float x, float size) { return QRectF(x, top + (H - size) / 2, size, size); };
    DrawLayerIcon(P, look.VisIcon, centred(4, kIcon), look.VisOpacity, Ink());
    DrawLayerIcon(P, look.LockIcon, centred(28, kIcon), look.LockOpacity, Ink());
    if (item.isLayer) {
        DrawLayerIcon(P, look.ExpandIcon, centred(52, kIcon), 1, Ink());
    } else {
        if (look.ToolColor) {
            P.save();
            P.setOpacity(look.ToolOpacity);
            P.setPen(Qt::NoPen);
            P.setBrush(QColor::fromRgba(look.ToolColor));
            P.drawEllipse(centred(61, 10));
            P.restore();
        }
        if (look.KindIcon >= 0) {
            DrawLayerIcon(P, look.KindIcon, centred(79, 18), 1, Ink());
        } else {
            P.setPen(Qt::NoPen);
            // Alpha is forced to full, so the box is solid whatever the top byte of the shape's
            // colour holds.
            P.setBrush(QColor::fromRgba(0xFF000000u | look.KindColor));
            P.drawRoundedRect(centred(79, 18).adjusted(1, 1, -1, -1), 3, 3);
        }
    }
    const QRectF nameBox = NameBox(Row);
    QFont f = font();
    f.setBold(look.Bold);
    // The edit lies over this row's name, so the text is not painted beneath it.
    if (!(FEditShowing && FEditTag == Row)) {
        P.setFont(f);
        P.setPen(QColor::fromRgba(look.NameColor));
        const QString text = QFontMetricsF(f).elidedText(look.Name, Qt::ElideRight, nameBox.width());
        P.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    if (look.ActiveMark) {
        // Measured in the bold font set above, with one space as the gap between name and mark.
        const qreal tw = QFontMetricsF(f).horizontalAdvance(look.Name + QLatin1Char(' '));
        QRectF mark(nameBox.left() - 1 + tw, nameBox.top(), kIcon, kIcon);
        mark.translate(0.5, -1);
        DrawLayerIcon(P, 7, mark.adjusted(3.5, 3.5, -3.5, -3.5), 0.75, Ink());
    }
    if (look.TopLine) {
        P.setPen(QPen(QColor::fromRgba(0xFFB0B0B0), 1));
        P.drawLine(QPointF(0, top + 0.5), QPointF(w, top + 0.5));
    }
}

uint32_t TFrameLayers::Ink() const
{
    if (IconColor)
        return IconColor;
    return IsDARK ? 0xFFE0E0E0 : 0xFF404040;
}

// Tells the tree's listener, if there is one, about a change made by the user. Call it once the
// model is already changed, because the listener may read the tree at once.
void TFrameLayers::NotifyTreeChanged()
{
    if (FTree && FTree->OnUserTreeChanged)
        FTree->OnUserTreeChanged();
}

void TFrameLayers::NotifySelChanged()
{
    if (FTree && FTree->OnUserSelChanged)
        FTree->OnUserSelChanged();
}

// Ends an open rename, then handles the press as a rename request, a cell click, the start of a
// drag or a tool menu request. The drag state is cleared first, so the early returns leave no drag
// behind.
void TFrameLayers::pbLayersMouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y)
{
    FMD = false;
    FHasMoved = false;
    FFirstX = X;
    FFirstY = Y;
    FFirstIndex = -1;
    FHotCellIndex = -1;
    if (Button == Qt::RightButton && OnRightClickNotify) {
        const QPointF g = pbLayers->mapToGlobal(QPointF(X, Y));
        OnRightClickNotify(TPointF(g));
        return;
    }
    // The edit is committed before the row is looked up, because its notification may cause the
    // rows to be rebuilt.
    if (FEditShowing) {
        EditName->clearFocus();
        EditName->hide();
        EditNameExit();
    }
    int32_t row = -1;
    const int32_t code = HitTest(X, Y, row);
    if (!FTree || row < 0)
        return;
    // Returning here keeps the double press from reaching ClickCellBtn and from arming a drag.
    if (code == lhName && (Shift & ssDouble)) {
        OpenRename(row);
        return;
    }
    bool treeChanged = false, selChanged = false;
    // Rows may have come or gone, so the panel is refreshed before anyone is told. When both flags
    // are set only the tree change is announced.
    if (FTree->ClickCellBtn(row, code, uint16_t(Shift), treeChanged, selChanged)) {
        RefreshLayers();
        if (treeChanged)
            NotifyTreeChanged();
        else if (selChanged)
            NotifySelChanged();
    }
    // Only the name and the empty parts start a drag; the buttons do not.
    if (code == lhName || code == lhNone) {
        FHotCellIndex = row;
        FFirstIndex = row;
        FMD = true;
    } else if (code == lhTool && OnClickToolNotify) {
        OnClickToolNotify(row, lhTool, {X, Y});
    }
}

// Turns the pointer position into a drop target, the index of the row to insert before. A target
// equal to RowCount means after the last row.
void TFrameLayers::pbLayersMouseMove(TShiftState, float X, float Y)
{
    if (!FTree)
        return;
    // Only vertical travel counts, and it has to exceed 5 units: from a press at 40, moving to 45
    // is still a click and 46 is a drag.
    if (FMD && !FHasMoved && std::fabs(Y - FFirstY) > 5) {
        FHasMoved = true;
        pbLayers->setCursor(Qt::DragMoveCursor);
    }
    if (!(FMD && FHasMoved) || FFirstIndex < 0 || FFirstIndex >= RowCount())
        return;
    const bool layerDrag = FTree->Items[size_t(FFirstIndex)]->isLayer;
    int32_t row = -1;
    HitTest(X, Y, row);
    int32_t target;
    if (row >= 0) {
        if (layerDrag) {
            target = -1;
            // A layer can only go before another layer, so the search climbs from the row under
            // the pointer. With layers in rows 0 and 3, pointing at shape row 2 gives target 0 and
            // at row 4 gives 3.
            for (int32_t i = row; i >= 0; --i)
                if (FTree->Items[size_t(i)]->isLayer) {
                    target = i;
                    break;
                }
        } else {
            // Row 0 is not offered to shapes, so the lowest target is just below it.
            target = std::max(row, 1);
        }
    } else {
        // Off the rows, above the top means the first allowed place and below the bottom means the
        // end.
        target = layerDrag ? 0 : 1;
        if (Y >= pbLayers->height())
            target = RowCount();
    }
    // Inserting before the next row would leave the item where it is, so this counts as no target.
    if (target == FFirstIndex + 1)
        target = -1;
    if (target != FHotCellIndex) {
        FHotCellIndex = target;
        pbLayers->update();
    }
}

// Carries out the drop, if there was a drag with a target, and clears the drag state in either
// case.
void TFrameLayers::pbLayersMouseUp(Qt::MouseButton, TShiftState, float, float)
{
    if (!FMD)
        return;
    pbLayers->unsetCursor();
    // The flags are cleared before the tree is touched, so a listener or repaint during the drop
    // no longer sees a drag.
    FMD = false;
    const bool moved = FHasMoved;
    FHasMoved = false;
    // No target (just below itself, or no layer above) moves nothing.
    if (moved && FTree && FFirstIndex >= 0 && FFirstIndex < RowCount() && FHotCellIndex >= 0) {
        const bool changed = FTree->Items[size_t(FFirstIndex)]->isLayer
                                 ? FTree->DragDropLayerItem(FFirstIndex, FHotCellIndex)
                                 : FTree->DragDropShapeItems(FFirstIndex, FHotCellIndex);
        if (changed) {
            RefreshLayers();
            NotifyTreeChanged();
        }
    }
    FHotCellIndex = -1;
    pbLayers->update();
}

// A press on the viewport outside the rows clears the selection. An edit still open here is
// dropped without being stored, since tag -1 leaves EditNameExit no row to write to.
void TFrameLayers::sbLayersMouseDown()
{
    FEditTag = -1;
    EditName->hide();
    EditNameExit();
    if (FTree && FTree->SetSelShape(nullptr, 0))
        NotifySelChanged();
    pbLayers->update();
}

// Places the edit over the name and remembers which item it belongs to. Row has to be valid; the
// caller has it from HitTest.
void TFrameLayers::OpenRename(int32_t Row)
{
    const QRectF box = NameBox(Row);
    const float H = LayerCellHeight;
    EditName->setGeometry(int(box.left()), int(std::lround(Row * H)), int(pbLayers->width() - 1 - box.left()), int(H));
    FEditTag = Row;
    const TTreeItem& item = *FTree->Items[size_t(Row)];
    FEditIsLayer = item.isLayer;
    // The source is held as well as the row, so RowOfRenamedItem can find the item again after a
    // rebuild.
    FEditSrc =
        item.isLayer ? (item.LayerRef ? item.LayerRef->Src : nullptr) : (item.ShapeRef ? item.ShapeRef->Src : nullptr);
    EditName->setText(item.isLayer ? (item.LayerRef ? item.LayerRef->Name : QString())
                                   : (item.ShapeRef ? item.ShapeRef->Name : QString()));
    FEditShowing = true;
    pbLayers->update();
    EditName->show();
    EditName->selectAll();
    EditName->setFocus();
    SetValueEntryActive(true);
    pbLayers->update();
}

// The single end of a rename, reached by focus loss, Enter, Escape, another press or the loss of
// the item. It stores the text if the item still has a row, and does nothing when no edit is open.
void TFrameLayers::EditNameExit()
{
    if (!FEditShowing)
        return;
    // Cleared first because hiding the edit can take its focus and call this method again.
    FEditShowing = false;
    EditName->hide();
    SetValueEntryActive(false);
    const int32_t row = RowOfRenamedItem();
    if (row >= 0) {
        TTreeItem& item = *FTree->Items[size_t(row)];
        QString* name = item.isLayer ? (item.LayerRef ? &item.LayerRef->Name : nullptr)
                                     : (item.ShapeRef ? &item.ShapeRef->Name : nullptr);
        // An unchanged name is not announced, so opening and leaving the edit does not count as a
        // change.
        if (name && EditName->text() != *name) {
            *name = EditName->text();
            NotifyTreeChanged();
        }
    }
    // Released only now, as RowOfRenamedItem above still needs it.
    FEditSrc.Reset();
    pbLayers->update();
}

bool TFrameLayers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditName) {
        switch (event->type()) {
        case QEvent::FocusIn: SetValueEntryActive(true); break;
        case QEvent::FocusOut: EditNameExit(); break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // The tag goes before the focus does, since focus loss would otherwise store the
                // text that Escape is meant to discard.
                if (key == Qt::Key_Escape)
                    FEditTag = -1;
                EditName->clearFocus();
                EditName->hide();
                EditNameExit();
                // The key is swallowed, so it does not travel on and act on the surrounding
                // window.
                return true;
            }
            break;
        }
        default: break;
        }
    } else if (watched == sbLayers->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            sbLayersMouseDown();
        else if (event->type() == QEvent::Resize)
            FitPaintBoxWidth();
    }
    return QWidget::eventFilter(watched, event);
}

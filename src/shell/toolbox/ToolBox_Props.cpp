// The properties panel: the colour view (wheel, swatch and hex text, colour menu, fill or stroke, eye
// dropper), the layers view hosting the layers panel, the tool and dash indicators with their menus,
// the More menu and the size and position edits. It never touches shapes: it sets hub properties,
// triggers hub actions, calls the document editor's selection and visibility operations and raises
// OnColorChange / OnColorPreview. Positions are pixels of rProperties; the wheel works in the device
// pixels of its paint box.
#include "shell/toolbox/ToolBox.h"
#include "foundation/base/CutTool.h"
#include "shell/toolbox/ToolBox_Controls.h"

#include "controls/kit/ControlOpacity.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/kit/ValueEdit.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/dialogs/ColorText.h"
#include "shell/dialogs/ColorWheelClassSR.h"
#include "shell/dialogs/KestoHexClrDlg.h"
#include "shell/dialogs/LayerFrame.h"
#include "text/ui/PaintBoxWidget.h"
#include "platform/gui/FormFont.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>

using namespace toolbox;

namespace {
// Heights of the whole panel in its two views. The size row is set 62 pixels above the lower edge,
// so it starts at 334 in the colour view and at 380 in the layers view.
constexpr int KColorViewHeight = 396;
constexpr int KLayersViewHeight = 442;
constexpr int KSizeRowHeight = 62;
// Text colour of the tab whose view is hidden; the tab in front uses KTextDark. Colours here are
// 0xAARRGGBB, so a value of 0 is fully transparent.
constexpr uint32_t KTabDim = 0xFF404040;
constexpr uint32_t KLayerHostFill = 0xFF5A5B5E;
constexpr uint32_t KLayerIconColor = 0xFFD0D0D0;

// One entry of the tool menu. Tag is the number written to PID_iToolNo when the item is picked,
// and ShowToolIndicator compares it with the published value to find the item to check. An Image
// below 0 leaves the item without an icon.
struct TToolItem {
    const char* Name;
    int32_t Tag;
    const char* Text;
    int Image;
    uint32_t Color; // 0: the ring of the default tool
};
// In menu order; separators follow the first item and "Full cut  (perf)".
constexpr TToolItem KTools[] = {
    {"MenuItemTool0", ctPrintOnly, "(__Default (Cut)__)", -1, 0},
    {"MenuItemTool2", ctCut, "(__Cut tool__)", 1, 0xFF0000C0},
    {"MenuItemTool1", ctFold, "(__Fold / Score__)", 0, 0xFFC0C000},
    {"MenuItemTool5", ctPerf, "(__Full cut  (perf)__)", 8, 0xFF009000},
    {"MenuItemCutPrint", ctCutPrint, "(__Cut + Print__)", 5, 0xFF0000C0},
    {"MenuItemFoldPrint", ctFoldPrint, "(__Fold + Print__)", 4, 0xFFC0C000},
    {"MenuItemPerfPrint", ctPerfPrint, "(__Perf + Print__)", 9, 0xFF00C000},
};

// One entry of the dash menu. Tag travels through PID_iDashNo as the tool tags do through
// PID_iToolNo; Image serves both as the menu icon and as the glyph of the dash indicator.
struct TDashItem {
    const char* Name;
    int32_t Tag;
    const char* Text;
    int Image;
};
constexpr TDashItem KDashes[] = {
    {"MenuItemDash0", 0, "(__Solid line__)", 2},
    {"MenuItemDash1", 1, "(__Small dash__)", 6},
    {"MenuItemDash2", 2, "(__Large dash__)", 3},
    {"MenuItemDash3", 3, "(__Custom dash__)", 7},
};

// The result tells whether the hub has a value under this name. Callers use it to grey a control
// without a value, so a missing property stays distinct from one that is false.
bool ToolBoxPropsPeekBool(const char* Name, bool& Value)
{
    return GlobalPropertyHub().PeekPropVal(PropID(Name), Value);
}
bool PeekInt(const char* Name, int32_t& Value) { return GlobalPropertyHub().PeekPropVal(PropID(Name), Value); }
// Asks for the action without running it; RebuildProperties uses this to enable the delete button
// of the layers view.
bool ToolBoxPropsActionPublished(const char* Name)
{
    return GlobalPropertyHub().PeekActionVal(PropID(Name)) != nullptr;
}
void Trigger(const char* Name, QObject* Sender) { GlobalPropertyHub().TriggerAction(PropID(Name), Sender); }

// The item starts with empty text and gets its real text from SetKeyedText, which works with the
// translation key. The menu is the context object of the connection, so the callback is
// disconnected when the menu dies.
QAction* AddItem(QMenu* Menu, const char* Name, const QString& Text, std::function<void()> Run)
{
    QAction* a = Menu->addAction(QString());
    a->setObjectName(QString::fromLatin1(Name));
    SetKeyedText(a, Text);
    QObject::connect(a, &QAction::triggered, Menu, [Run = std::move(Run)] { Run(); });
    return a;
}

// The owner is the Qt parent and deletes the menu; no caller has to.
QMenu* MakeMenu(QWidget* Owner, const char* Name)
{
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    return m;
}

// A drawn icon: Draw paints into the icon's rectangle.
TShapeBox* MakeIcon(QWidget* Parent, const char* Name, int X, int Y, int W, int H,
                    std::function<void(QPainter&, const QRectF&)> Draw)
{
    auto* b = new TShapeBox(Parent, QString::fromLatin1(Name), TShapeBox::skNone);
    b->setGeometry(X, Y, W, H);
    // The rectangle is taken at paint time and inset by 2 pixels on each side: a 20 by 20 icon
    // draws in 16 by 16. The inset keeps thick pens and antialiased edges from being clipped.
    b->OnPaint = [Draw = std::move(Draw)](TShapeBox* s, QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, QRectF(s->rect()).adjusted(2, 2, -2, -2));
    };
    return b;
}

// The dot takes no mouse presses, so a press on it reaches the box it sits in, whose handler does
// the work.
TShapeBox* MakeDot(QWidget* Parent, const char* Name, int X, int Y, int Size)
{
    auto* d = new TShapeBox(Parent, QString::fromLatin1(Name), TShapeBox::skRoundRect);
    d->setGeometry(X, Y, Size, Size);
    d->XRadius = -1; // a circle
    d->StrokeWidth = 1.5f;
    d->SetHitTest(false);
    return d;
}

// Opacity 1 under the mouse, Away otherwise.
void HoverOpacity(QWidget* W, float Away)
{
    // Set once by hand, because no Leave event arrives before the mouse has first entered.
    SetControlOpacity(W, Away);
    new TEventHook(W, [W, Away](QObject*, QEvent* e) {
        if (e->type() == QEvent::Enter)
            SetControlOpacity(W, 1);
        else if (e->type() == QEvent::Leave)
            SetControlOpacity(W, Away);
        return false;
    });
}

// The property is given both by name and by id. RebuildProperties uses the id to fetch the
// published value, so both must come from the same Prop. The lower limit is negative because the
// position edits are built here too. The increment is a starting value: the position edits later
// take the editor's nudge distance, the size edits keep it.
TValueEdit* MakeSizeEdit(QWidget* Parent, const char* Name, const char* Prop, int X, int Y)
{
    auto* e = new TValueEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetValueType(vtLength);
    e->SetValueMin(-10000);
    e->SetValueMax(10000);
    e->SetIncrement(6.35);
    e->SetDataPropName(QString::fromLatin1(Prop));
    e->SetPID_Value(uint32_t(PropID(Prop)));
    e->setGeometry(X, Y, 110, 24);
    return e;
}
} // namespace

// --- Construction -------------------------------------------------------------------------------------------

void TToolBox::BuildPropertyControls()
{
    QWidget* panel = FrProperties;
    PropertiesCollapseTitle->resize(160, PropertiesCollapseTitle->height());
    // This hidden check box holds which view is shown. The tabs merely set it, and since toggled
    // fires on a change alone, pressing the tab already in front does nothing.
    cLayers = MakeCheck(panel, "cLayers", QStringLiteral("(__Layers__)"), 0, 0, 80, 20);
    cLayers->hide();
    QObject::connect(cLayers, &QCheckBox::toggled, this, [this] { cLayersChange(); });

    // The tabs: the white marker lies under the label of the view shown.
    RectTabMarker = new TShapeBox(panel, QStringLiteral("RectTabMarker"), TShapeBox::skRoundRect);
    RectTabMarker->Fill = 0xFFFFFFFF;
    RectTabMarker->XRadius = 3;
    RectTabMarker->setGeometry(0, 28, 75, 24);
    RectTabMarker->SetHitTest(false);
    // The labels are created after the marker, and Qt stacks later siblings higher, so the text
    // stays readable above the white marker.
    lbColorPicker =
        MakeLabel(panel, "lbColorPicker", QStringLiteral("(__COLOR PICKER__)"), 0, 28, 75, 24, Qt::AlignCenter);
    lbLayers = MakeLabel(panel, "lbLayers", QStringLiteral("(__LAYERS__)"), 75, 28, 75, 24, Qt::AlignCenter);
    for (TTextLabel* l : {lbColorPicker, lbLayers}) {
        QFont f = l->font();
        f.setPixelSize(FormPixels(9));
        f.setBold(true);
        l->setFont(f);
    }
    lbColorPicker->OnMouseDown = [this](TTextLabel*) { cLayers->setChecked(false); };
    lbLayers->OnMouseDown = [this](TTextLabel*) { cLayers->setChecked(true); };

    lbMore =
        MakeLabel(panel, "lbMore", QStringLiteral("(__More..__)"), 190, 4, 52, 22, Qt::AlignRight | Qt::AlignVCenter);
    HoverOpacity(lbMore, 0.7f);
    // The menu does not exist yet at this point. The handler reads the member when the label is
    // pressed, by which time BuildMoreMenu has filled it.
    lbMore->OnMouseDown = [this](TTextLabel* l) { PopupBelow(PopupMenuMore, l); };

    // The order matters: BuildToolAndDash takes its parent and positions from LayoutColPick,
    // LayoutToolSel and pbStroke, which BuildColorView creates.
    BuildColorView();
    BuildLayersView();
    BuildToolAndDash();
    BuildSizeRow();
    BuildMoreMenu();
    // No toggle has fired yet, so the first view is arranged by hand. It touches both views, both
    // indicators and the size row, and must therefore come last.
    cLayersChange();
}

void TToolBox::BuildColorView()
{
    // The view starts at the top of the panel and so also covers the tab row, while its own
    // controls begin at 56. MaskToChildren later cuts it down to those controls, which leaves the
    // tabs visible and clickable.
    LayoutColPick = MakeRow(FrProperties, "LayoutColPick", 0, 0, 250, KColorViewHeight);

    PaintBoxColSel = new TPaintBoxWidget(LayoutColPick);
    PaintBoxColSel->setObjectName(QStringLiteral("PaintBoxColSel"));
    PaintBoxColSel->setGeometry(5, 56, 160, 160);
    // Without tracking, Qt sends moves only while a button is down, and the cursor could not
    // change when hovering over the wheel.
    PaintBoxColSel->setMouseTracking(true);
    // The size matches the 160 by 160 paint box. The pixel ratio is the one at construction; a
    // later change is noticed when painting, through ValidateScaleAndSize.
    FColWheel = std::make_unique<TColorWheelDrawerSR>(160, float(devicePixelRatioF()));
    FColPB = std::make_unique<TNativePaintboxWrapper>();
    PaintBoxColSel->OnPaint = [this](QPainter& p) { PaintBoxColSelPaint(p); };
    PaintBoxColSel->OnMouseDown = [this](QMouseEvent* e) { PaintBoxColSelMouseDown(e); };
    PaintBoxColSel->OnMouseMove = [this](QMouseEvent* e) { PaintBoxColSelMouseMove(e); };
    PaintBoxColSel->OnMouseUp = [this](QMouseEvent* e) { PaintBoxColSelMouseUp(e); };

    // The swatch is more than display: its Fill is the colour that the copy item stores and that
    // the colour dialog starts with.
    rFillCol = new TShapeBox(LayoutColPick, QStringLiteral("rFillCol"), TShapeBox::skRoundRect);
    rFillCol->XRadius = 4;
    rFillCol->Stroke = 0xFFB0B0B0;
    rFillCol->setGeometry(172, 60, 70, 34);
    rFillCol->setCursor(Qt::PointingHandCursor);
    lbCol = MakeLabel(LayoutColPick, "lbCol", QString(), 172, 96, 70, 18, Qt::AlignCenter);
    lbCol->setCursor(Qt::PointingHandCursor);
    rFillCol->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            ColorDialogClick();
    };
    lbCol->OnMouseDown = [this](TTextLabel*) { ColorDialogClick(); };

    // Colour menu.
    ColorMenuIcon = MakeIcon(LayoutColPick, "PaintBox2", 172, 118, 20, 20, [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(KTextDark));
        // Three bars, 2 pixels high and 5.5 apart: in the 16 pixel drawing area they start at 2,
        // 7.5 and 13, so the last one ends at 15, still inside.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(r.left() + 1, r.top() + 2 + i * 5.5, r.width() - 2, 2));
    });
    SetKeyedHint(ColorMenuIcon, QStringLiteral("(__Color options__)"));
    ColorMenu = MakeMenu(this, "PopupMenu1");
    MenuItemCopyColor = AddItem(ColorMenu, "MenuItemCopyColor", QStringLiteral("(__Copy this color__)"), [this] {
        // Forcing the alpha byte keeps a copied colour apart from 0, which means that nothing was
        // copied. Black, for example, is kept as 0xFF000000.
        FColBuffCol = rFillCol->Fill | 0xFF000000u;
        MenuItemApplyColor->setEnabled(true);
    });
    MenuItemApplyColor = AddItem(ColorMenu, "MenuItemApplyColor", QStringLiteral("(__Apply current color__)"), [this] {
        if (FColBuffCol == 0)
            return;
        {
            // While the bracket is open, handlers that test FUpdateCount write nothing to the hub.
            // It closes before OnColorChange is raised, so the receiver does not run inside an
            // update.
            TUpdateBracket updating(FUpdateCount);
            FColWheel->SetNewColor(FColBuffCol);
            ShowWheelColor();
            PaintBoxColSel->update();
        }
        Raise(OnColorChange, this);
    });
    MenuItemApplyColor->setEnabled(false);
    MenuItemSelSameColor = AddItem(ColorMenu, "MenuItemSelSameColor", QStringLiteral("(__Select same color__)"),
                                   [this] { Trigger("AID_SelByColor", this); });
    // The right button is left out because it opens the menu through the context menu request
    // below, at the mouse position instead of under the icon.
    ColorMenuIcon->OnMouseDown = [this](TShapeBox* s, QMouseEvent* e) {
        if (e->button() != Qt::RightButton)
            PopupBelow(ColorMenu, s);
    };
    ColorMenuIcon->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ColorMenuIcon, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { ColorMenu->popup(ColorMenuIcon->mapToGlobal(at)); });

    // Snapping to the fixed colours.
    cSnapCol = MakeCheck(LayoutColPick, "cSnapCol", QStringLiteral("(__Snap__)"), 0, 0, 60, 20);
    SetKeyedHint(cSnapCol, QStringLiteral("(__Snap colors to nearest fixed color.__)"));
    cSnapCol->hide();
    SnapColorIcon = MakeIcon(LayoutColPick, "PaintBox1", 197, 118, 20, 20, [](QPainter& p, const QRectF& r) {
        // A magnet.
        p.setPen(QPen(QColor::fromRgba(KTextDark), 3, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath u;
        u.moveTo(r.left() + 3, r.top() + 2);
        u.lineTo(r.left() + 3, r.center().y());
        // Qt counts angles counter-clockwise from three o'clock, so a start at 180 with a sweep of
        // 180 runs from the left leg through the bottom to the right leg.
        u.arcTo(QRectF(r.left() + 3, r.top() + 3, r.width() - 6, r.height() - 6), 180, 180);
        u.lineTo(r.right() - 3, r.top() + 2);
        p.drawPath(u);
    });
    SetKeyedHint(SnapColorIcon, QStringLiteral("(__Snap selected color to system colors__)"));
    SnapColorIcon->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            cSnapCol->setChecked(!cSnapCol->isChecked());
    };
    QObject::connect(cSnapCol, &QCheckBox::toggled, this,
                     [this](bool on) { SetControlOpacity(SnapColorIcon, on ? 1.0f : 0.5f); });
    // The box starts unchecked and no toggle has fired, so the dimmed look has to be set here.
    SetControlOpacity(SnapColorIcon, 0.5f);

    dEyeDropper = MakeIcon(LayoutColPick, "dEyeDropper", 222, 118, 20, 20, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor::fromRgba(KTextDark), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 2, r.bottom() - 2), QPointF(r.right() - 5, r.top() + 5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(KTextDark));
        p.drawEllipse(QRectF(r.right() - 7, r.top(), 7, 7));
    });
    SetKeyedHint(dEyeDropper, QStringLiteral("(__Color Picker|Set selection to match the color you pick. If you hold "
                                             "down SHIFT when clicking on a shape, all shapes the same color will be "
                                             "selected.__)"));
    dEyeDropper->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        // The press just asks for the mode. The icon dims once RebuildProperties finds the
        // property published as true.
        if (e->button() == Qt::LeftButton)
            SetHubBool("PID_bEditMode_EyeDropper", true);
    };
    dSelectByColor = MakeIcon(LayoutColPick, "dSelectByColor", 172, 142, 20, 20, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor::fromRgba(KTextDark), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF0000C0));
        p.drawEllipse(r.adjusted(5, 5, -5, -5));
    });
    SetKeyedHint(dSelectByColor, QStringLiteral("(__Select shapes by color.__)"));
    dSelectByColor->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            Trigger("AID_SelectByColor", this);
    };

    // Fill or stroke: each button holds its marker and its label, which let the mouse through.
    const auto fillButton = [this](const char* Name, const char* MarkerName, const char* LabelName, const QString& Text,
                                   int Y, TShapeBox*& Marker, TTextLabel*& Label, bool Solid) {
        // The marker and the label are handed back through the reference parameters into members,
        // so that RebuildProperties can fill and grey them later.
        auto* b = new TShapeBox(LayoutColPick, QString::fromLatin1(Name), TShapeBox::skRoundRect);
        b->Fill = 0xFFFFFFFF;
        b->XRadius = 4;
        // Narrow enough to end where the panel's scroll bar begins.
        b->setGeometry(170, Y, 72, 24);
        Marker = MakeDot(b, MarkerName, 5, 5, 14);
        Marker->Stroke = KTextDark;
        Label = MakeLabel(b, LabelName, Text, 21, 0, 51, 24);
        QFont f = Label->font();
        f.setPixelSize(FormPixels(11));
        Label->setFont(f);
        Label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handler does not touch the markers: it sets the property, and RebuildProperties
        // moves the filled dot when the hub reports the value. With no fill published the button
        // is disabled and the press is ignored.
        b->OnMouseDown = [this, Solid](TShapeBox* s, QMouseEvent* e) {
            if (e->button() == Qt::LeftButton && s->isEnabled())
                SetHubBool("PID_bSolidFill", Solid);
        };
        return b;
    };
    pbFill = fillButton("pbFill", "eFillCol", "lbFill", QStringLiteral("(__FILL__)"), 222, eFillCol, lbFill, true);
    pbStroke = fillButton("pbStroke", "Ellipse2", "lbStroke", QStringLiteral("(__STROKE__)"), 250, eStrokeCol, lbStroke,
                          false);

    // Where the tool indicator sits in the colour view.
    LayoutToolSel = MakeRow(LayoutColPick, "LayoutToolSel", 5, 222, 160, 24);
    LayoutToolSel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the swatch and the hex text the wheel's starting colour.
    ShowWheelColor();
}

void TToolBox::BuildLayersView()
{
    LayoutLayers = MakeRow(FrProperties, "LayoutLayers", 0, 0, 250, KLayersViewHeight);
    rLayer = new TShapeBox(LayoutLayers, QStringLiteral("rLayer"), TShapeBox::skRect);
    rLayer->Fill = KLayerHostFill;
    rLayer->setGeometry(5, 56, 240, 262);
    dAddLayer = MakeButton(LayoutLayers, "dAddLayer", nullptr, QStringLiteral("+"), 5, 325, 30, 24,
                           [this] { Trigger("AID_AddLayer", this); });
    dDelLayer = MakeButton(LayoutLayers, "dDelLayer", nullptr, QStringLiteral("-"), 39, 325, 30, 24,
                           [this] { Trigger("AID_DelLayer", this); });
    // Stays disabled until a rebuild finds AID_DelLayer published.
    dDelLayer->setEnabled(false);

    // The layers panel lives in its host; its list fills it.
    FLayerFrame = new TFrameLayers(rLayer);
    FLayerFrame->setGeometry(rLayer->rect());
    FLayerFrame->sbLayers->setGeometry(FLayerFrame->rect());
    FLayerFrame->sbLayers->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FLayerFrame->IsDARK = true;
    // The space below the rows shows the host's dark fill.
    QPalette dark = FLayerFrame->sbLayers->palette();
    dark.setColor(QPalette::Window, QColor::fromRgba(KLayerHostFill));
    dark.setColor(QPalette::Base, QColor::fromRgba(KLayerHostFill));
    FLayerFrame->sbLayers->setPalette(dark);
    FLayerFrame->sbLayers->viewport()->setPalette(dark);
    FLayerFrame->sbLayers->viewport()->setAutoFillBackground(true);
    FLayerFrame->IconColor = KLayerIconColor;
    // The layers panel shares the menu of the tool indicator, so a pick there sets PID_iToolNo as
    // well. The point arrives in coordinates of pbLayers and is mapped to the screen. The menu is
    // built later and looked up when needed.
    FLayerFrame->OnClickToolNotify = [this](int32_t, int32_t, TPointF Pt) {
        PopupMenuTool->popup(FLayerFrame->pbLayers->mapToGlobal(Pt.ToQt()).toPoint());
    };
    FLayerFrame->OnRightClickNotify = [](TPointF ScreenPt) {
        // The editor is looked up on each click, and without one the click is dropped. The screen
        // point is stored before the handler is called, because the handler is passed the editor
        // alone.
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed)
            return;
        ed->LastScreenPopupPt = ScreenPt;
        if (ed->OnDoEditContextMenu)
            ed->OnDoEditContextMenu(ed);
    };
    FLayerFrame->RefreshLayers();
}

void TToolBox::BuildToolAndDash()
{
    // Tool indicator: the checked tool's dot and text; a press opens the tool menu below it.
    ToolIndicatorBox = new TShapeBox(LayoutColPick, QStringLiteral("Layout2"), TShapeBox::skNone);
    // Copies the placeholder's rectangle; cLayersChange returns the box to that position when the
    // colour view comes back.
    ToolIndicatorBox->setGeometry(LayoutToolSel->geometry());
    ToolIndicator = MakeDot(ToolIndicatorBox, "ToolIndicator", 4, 5, 14);
    lbToolText = MakeLabel(ToolIndicatorBox, "lbToolText", QStringLiteral("(__None__)"), 24, 0, 136, 24);
    lbToolText->setAttribute(Qt::WA_TransparentForMouseEvents);
    HoverOpacity(ToolIndicatorBox, 0.8f);
    ToolIndicatorBox->OnMouseDown = [this](TShapeBox* s, QMouseEvent* e) {
        if (e->button() != Qt::RightButton)
            PopupBelow(PopupMenuTool, s);
    };
    PopupMenuTool = MakeMenu(this, "PopupMenuTool");
    for (const TToolItem& t : KTools) {
        const int32_t tag = t.Tag;
        QAction* a =
            AddItem(PopupMenuTool, t.Name, QString::fromLatin1(t.Text), [this, tag] { SetHubInt("PID_iToolNo", tag); });
        // Qt toggles a checkable action when it is triggered, so the marks can drift from the hub.
        // ShowToolIndicator therefore sets them all again from the published value.
        a->setCheckable(true);
        a->setData(tag);
        if (t.Image >= 0)
            a->setIcon(ToolBoxImage(t.Image));
        if (tag == 0 || tag == 5)
            PopupMenuTool->addSeparator();
    }

    // Dash indicator.
    LayoutDash = new TShapeBox(LayoutColPick, QStringLiteral("LayoutDash"), TShapeBox::skNone);
    // Lines up with the stroke button at y 250, as the tool indicator lines up with the fill
    // button at 222.
    LayoutDash->setGeometry(LayoutToolSel->x(), pbStroke->y(), 160, 24);
    DashGlyph = new TShapeBox(LayoutDash, QStringLiteral("Glyph1"), TShapeBox::skNone);
    DashGlyph->setGeometry(2, 2, 20, 20);
    DashGlyph->SetHitTest(false);
    // The image index is kept as a dynamic property of the glyph, where the paint handler reads it
    // and ShowDashIndicator writes it. At -1 nothing is drawn.
    DashGlyph->setProperty("ImageIndex", -1);
    DashGlyph->OnPaint = [](TShapeBox* s, QPainter& p) {
        const int index = s->property("ImageIndex").toInt();
        if (index >= 0)
            ToolBoxImage(index).paint(&p, s->rect().adjusted(2, 2, -2, -2));
    };
    lbDashText = MakeLabel(LayoutDash, "lbDashText", QString(), 26, 0, 134, 24);
    lbDashText->setAttribute(Qt::WA_TransparentForMouseEvents);
    HoverOpacity(LayoutDash, 0.8f);
    LayoutDash->OnMouseDown = [this](TShapeBox* s, QMouseEvent* e) {
        if (e->button() != Qt::RightButton)
            PopupBelow(PopupMenuDash, s);
    };
    PopupMenuDash = MakeMenu(this, "PopupMenuDash");
    for (const TDashItem& d : KDashes) {
        const int32_t tag = d.Tag;
        QAction* a =
            AddItem(PopupMenuDash, d.Name, QString::fromLatin1(d.Text), [this, tag] { SetHubInt("PID_iDashNo", tag); });
        a->setCheckable(true);
        a->setData(tag);
        a->setIcon(ToolBoxImage(d.Image));
    }
    // Both indicators start as unpublished, which means hidden and with the text for none. The
    // calls walk through the menus' actions, so the menus must be filled first.
    ShowToolIndicator(false, 0);
    ShowDashIndicator(false, 0);
}

void TToolBox::BuildSizeRow()
{
    // The row belongs to the panel and not to a view, so both views share it; cLayersChange moves
    // it to the lower edge of the view shown.
    LayoutSize = MakeRow(FrProperties, "LayoutSize", 0, KColorViewHeight - KSizeRowHeight, 250, KSizeRowHeight);
    // Captions above their edits.
    lbSize1 = MakeLabel(LayoutSize, "lbSize1", QStringLiteral("(__Width__)"), 8, 0, 110, 14);
    lbSize2 = MakeLabel(LayoutSize, "lbSize2", QStringLiteral("(__Height__)"), 132, 0, 110, 14);
    for (TTextLabel* l : {lbSize1, lbSize2}) {
        QFont f = l->font();
        f.setPixelSize(FormPixels(11));
        l->setFont(f);
    }
    csEditWidth = MakeSizeEdit(LayoutSize, "csEditWidth", "PID_fSelWidth", 8, 14);
    csEditHeight = MakeSizeEdit(LayoutSize, "csEditHeight", "PID_fSelHeight", 132, 14);
    // The position edits take turns with the size edits in the same places.
    csEditLeft = MakeSizeEdit(LayoutSize, "csEditLeft", "PID_fSelPosX", 8, 14);
    csEditTop = MakeSizeEdit(LayoutSize, "csEditTop", "PID_fSelPosY", 132, 14);
    for (TValueEdit* e : {csEditWidth, csEditHeight, csEditLeft, csEditTop}) {
        // Passes a user's edit on to the hub. RebuildProperties fills these fields inside an
        // update bracket, and the test keeps such values from being written back as if they had
        // been typed.
        e->SetOnUserDataChanged([this](TValueEdit* Sender) {
            if (FUpdateCount <= 0)
                GlobalPropertyHub().SetProperty(Sender->GetDataValue(), 0);
        });
        e->setEnabled(false);
        WatchValueEntry(e);
    }
    cPosition = MakeCheck(LayoutSize, "cPosition", QStringLiteral("(__Position__)"), 8, 40, 110, 20);
    SetKeyedHint(cPosition,
                 QStringLiteral("(__View and edit either the Width and Height or the Top and Left position.__)"));
    QObject::connect(cPosition, &QCheckBox::toggled, this, [this] { DoMGS_RebuildGUI(QString()); });

    // Holds the state of the padlock, which draws it and toggles it. It is checked before the
    // toggled handler is connected, so the default is not written to the hub.
    cPropResize = MakeCheck(LayoutSize, "cPropResize", QStringLiteral("(__Proportional resize__)"), 0, 0, 120, 20);
    cPropResize->setChecked(true);
    cPropResize->hide();
    PropLock = MakeIcon(LayoutSize, "PropLock", 222, 39, 20, 22, [this](QPainter& p, const QRectF& r) {
        // A padlock, its shackle closed while proportional resizing is on.
        const bool closed = cPropResize->isChecked();
        p.setPen(QPen(QColor::fromRgba(KTextDark), 2));
        p.setBrush(Qt::NoBrush);
        const QRectF body(r.left() + 2, r.center().y(), r.width() - 4, r.height() / 2);
        // With the 20 by 22 icon the body spans x 4 to 16. The closed shackle spans 6 to 14,
        // inside the body; the open one is shifted by 5 to span 11 to 19 and hangs over the right
        // edge.
        const QRectF shackle(body.left() + 2 + (closed ? 0 : 5), r.top() + 1, body.width() - 4, body.height());
        // Qt measures arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse. The legs are drawn separately, the right one only when the lock is closed.
        p.drawArc(shackle, 0, 180 * 16);
        if (closed)
            p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
        p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(KTextDark));
        p.drawRoundedRect(body, 2, 2);
    });
    SetKeyedHint(PropLock, QStringLiteral("(__Resize proportionally__)"));
    PropLock->OnMouseDown = [this](TShapeBox* s, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton && s->isEnabled())
            cPropResize->setChecked(!cPropResize->isChecked());
    };
    // The padlock is repainted on each toggle, but the hub is written only for a user's click, not
    // when RebuildProperties sets the box from the hub.
    QObject::connect(cPropResize, &QCheckBox::toggled, this, [this](bool on) {
        ShowPropLock();
        if (FUpdateCount <= 0)
            SetHubBool("PID_bPropResize", on);
    });

    cIsLayer = MakeCheck(LayoutSize, "cIsLayer", QStringLiteral("(__Layer Marks__)"), 0, 0, 120, 20);
    SetKeyedHint(cIsLayer, QStringLiteral("(__Add alignment boxes around each color to make it easier to assemble the "
                                          "artwork in the correct location.__)"));
    cIsLayer->hide();
    // Uses the same guard as proportional resizing, because RebuildProperties sets this box from
    // PID_bLayerMarks.
    QObject::connect(cIsLayer, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdateCount <= 0)
            SetHubBool("PID_bLayerMarks", on);
    });
    ShowSizeEdits();
}

void TToolBox::BuildMoreMenu()
{
    PopupMenuMore = MakeMenu(this, "PopupMenuMore");
    // Turns an editor method without arguments into a menu callback. The editor is looked up when
    // the item is picked, not when the menu is built, so the item acts on the editor of that
    // moment and does nothing when there is none.
    const auto withEditor = [](void (TShapeDocEditor::*Op)()) {
        return [Op] {
            if (TShapeDocEditor* ed = GlobalDocEditor())
                (ed->*Op)();
        };
    };
    // The same for selecting by tool. The number is captured by value, as the parameter is gone by
    // the time the item is picked.
    const auto selectTool = [](int32_t Tool) {
        return [Tool] {
            if (TShapeDocEditor* ed = GlobalDocEditor())
                ed->UpdateSel_SelectTool(Tool);
        };
    };
    AddItem(PopupMenuMore, "MenuItemSelCurrColor", QStringLiteral("(__Select current color__)"),
            [this] { Trigger("AID_SelByColor", this); });
    AddItem(PopupMenuMore, "MenuItemSelectAll", QStringLiteral("(__Select All__)"),
            withEditor(&TShapeDocEditor::UpdateSel_SelectAll));
    AddItem(PopupMenuMore, "MenuItemInvertSel", QStringLiteral("(__Invert Selection__)"),
            withEditor(&TShapeDocEditor::UpdateSel_Toggle));
    AddItem(PopupMenuMore, "MenuItemSelCurrLayer", QStringLiteral("(__Select current layer__)"),
            [this] { SelectCurrentLayer(); });
    AddItem(PopupMenuMore, "MenuItemSelectByColor", QStringLiteral("(__Select shapes by color__)"),
            [this] { Trigger("AID_SelectByColor", this); });
    PopupMenuMore->addSeparator();
    AddItem(PopupMenuMore, "MenuItemSelCut", QStringLiteral("(__Select Cut Contours__)"), selectTool(2));
    AddItem(PopupMenuMore, "MenuItemSelFold", QStringLiteral("(__Select Fold lines__)"), selectTool(1));
    AddItem(PopupMenuMore, "MenuItemSelDieCut", QStringLiteral("(__Select Die Cut lines__)"), selectTool(5));
    PopupMenuMore->addSeparator();
    // QMenu::addMenu does not take ownership of a menu passed to it, so the submenu is given
    // PopupMenuMore as its parent. Its caption there is the text of its menuAction, which is why
    // the key goes on that.
    QMenu* lock = MakeMenu(PopupMenuMore, "MenuItemLockUnlock");
    SetKeyedText(lock->menuAction(), QStringLiteral("(__Lock / Unlock__)"));
    PopupMenuMore->addMenu(lock);
    AddItem(lock, "MenuItemLockSelected", QStringLiteral("(__Lock selected__)"),
            withEditor(&TShapeDocEditor::UA_LockSelected));
    AddItem(lock, "MenuItemUnlockAll", QStringLiteral("(__Unlock All__)"), withEditor(&TShapeDocEditor::UA_UnlockAll));
    QMenu* hide = MakeMenu(PopupMenuMore, "MenuItemHideShow");
    SetKeyedText(hide->menuAction(), QStringLiteral("(__Hide / Show__)"));
    PopupMenuMore->addMenu(hide);
    AddItem(hide, "MenuItemHideSelected", QStringLiteral("(__Hide Selected__)"),
            withEditor(&TShapeDocEditor::UA_HideSelected));
    AddItem(hide, "MenuItemUnhideAll", QStringLiteral("(__Show (unhide) All__)"),
            withEditor(&TShapeDocEditor::UA_UnhideAll));
}

// --- Colour picker or layers --------------------------------------------------------------------------------

bool TToolBox::ShowsLayers() const { return cLayers->isChecked(); }

void TToolBox::cLayersChange()
{
    // Switches everything that depends on the view. Both indicators exist once and travel between
    // the views; the steps that set masks come after the moves because the masks follow the
    // children's places.
    const bool layers = cLayers->isChecked();
    LayoutColPick->setVisible(!layers);
    LayoutLayers->setVisible(layers);
    lbColorPicker->Color = layers ? KTabDim : KTextDark;
    lbLayers->Color = layers ? KTextDark : KTabDim;
    lbColorPicker->update();
    lbLayers->update();
    RectTabMarker->move(layers ? 75 : 0, RectTabMarker->y());
    if (layers) {
        // setParent puts a widget at the origin of its new parent, so the move has to follow it.
        // Here the tool indicator goes to y 325 beside the layer buttons and the dash indicator to
        // 325 + 24 + 2 = 351.
        ToolIndicatorBox->setParent(LayoutLayers);
        ToolIndicatorBox->move(77, 325);
        LayoutDash->setParent(LayoutLayers);
        LayoutDash->move(77, ToolIndicatorBox->y() + ToolIndicatorBox->height() + 2);
    } else {
        ToolIndicatorBox->setParent(LayoutColPick);
        ToolIndicatorBox->move(LayoutToolSel->pos());
        LayoutDash->setParent(LayoutColPick);
        LayoutDash->move(LayoutToolSel->x(), pbStroke->y());
    }
    // Reparenting hides a widget: the rebuild decides whether the indicators show.
    ToolIndicatorBox->setVisible(ToolIndicatorBox->property("shown").toBool());
    // The wish is kept in the "shown" property because isVisible would also be false for an
    // indicator that is merely inside a hidden view.
    LayoutDash->setVisible(LayoutDash->property("shown").toBool());
    const int height = layers ? KLayersViewHeight : KColorViewHeight;
    FrProperties->resize(FrProperties->width(), height);
    LayoutSize->move(0, height - KSizeRowHeight);
    // The views start at the panel's top and reach its lower edge, so they overlap the size row;
    // it has to be lifted above them.
    LayoutSize->raise();
    MaskToChildren(LayoutColPick);
    MaskToChildren(LayoutLayers);
    if (FLayoutHint) // during construction the edit tools are stacked once at the end
        StackEditTools();
}

// --- Colour wheel -------------------------------------------------------------------------------------------

QString TToolBox::ColorHexText(uint32_t Col) { return QStringLiteral("#") + ColorToHexText(Col); }

// Reads "$" followed by one to eight hex digits in either case. Col is written only on success, so
// the caller's value survives bad input.
bool TToolBox::ColorFromSelColorMsg(const QString& Value, uint32_t& Col)
{
    // The length is tested first, so that the first character exists when it is read. At most
    // eight digits are let through, which is exactly what 32 bits hold.
    if (Value.size() < 2 || Value.size() > 9 || Value[0] != u'$')
        return false;
    uint32_t c = 0;
    for (qsizetype i = 1; i < Value.size(); ++i) {
        const char16_t ch = Value[i].unicode();
        uint32_t d = 0;
        if (ch >= u'0' && ch <= u'9')
            d = ch - u'0';
        else if (ch >= u'a' && ch <= u'f')
            d = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F')
            d = ch - u'A' + 10;
        else
            return false;
        // Each digit moves the earlier ones up by four bits: "$1aF" gives 0x1, then 0x1A, then
        // 0x1AF, which is 431.
        c = (c << 4) | d;
    }
    Col = c;
    return true;
}

uint32_t TToolBox::CurrentColor() const { return FColWheel->GetCurrColor(); }

void TToolBox::ShowWheelColor()
{
    // The colour is read back from the wheel, not taken from the caller, so the swatch and the
    // text show what the wheel really holds.
    const uint32_t c = FColWheel->GetCurrColor();
    rFillCol->Fill = c;
    rFillCol->update();
    lbCol->SetText(ColorHexText(c));
}

void TToolBox::SetCurrentColor(uint32_t aCol)
{
    // Takes over a colour from outside. It raises no OnColorChange, so showing a colour is not
    // mistaken for a user's pick.
    TUpdateBracket updating(FUpdateCount);
    // The wheel shows colours opaque; taking its own colour again would only round its hue.
    if ((aCol | 0xFF000000u) != FColWheel->GetCurrColor())
        FColWheel->SetNewColor(aCol | 0xFF000000u);
    ShowWheelColor();
    PaintBoxColSel->update();
}

bool TToolBox::SnapColors(Qt::KeyboardModifiers Modifiers) const
{
    // Shift inverts the setting: with snapping off it snaps while held, with snapping on it
    // suspends it. The two are compared as booleans, so exactly one of them has to be true.
    return bool(Modifiers & Qt::ShiftModifier) != cSnapCol->isChecked();
}

void TToolBox::PaintBoxColSelPaint(QPainter& P)
{
    // The wrapper is given the box in window coordinates, so a moved box counts as a change just
    // as a resized one does.
    const QPoint origin = PaintBoxColSel->mapTo(PaintBoxColSel->window(), QPoint(0, 0));
    const TRectF abs(float(origin.x()), float(origin.y()), float(origin.x() + PaintBoxColSel->width()),
                     float(origin.y() + PaintBoxColSel->height()));
    // A true result means the scale or the place has changed, and what the wheel has drawn so far
    // no longer fits.
    if (FColPB->ValidateScaleAndSize(float(PaintBoxColSel->devicePixelRatioF()), abs))
        FColWheel->Invalidate(true);
    // The wrapper's matrix places native pixels in window units; the painter works in the box's own.
    P.setTransform(FColPB->GetNativeMatrix() * QTransform::fromTranslate(-abs.Left, -abs.Top));
    FColWheel->RenderToNativeCanvas(KPanelFill, P, FColPB->Scale());
    // Tells a drag in progress that the wheel has really been drawn; PaintBoxColSelMouseMove
    // clears it before asking for a repaint.
    FPaintedColorWheel = true;
}

void TToolBox::PaintBoxColSelMouseDown(QMouseEvent* E)
{
    // Remembers the colour before the drag, so that the release can tell whether anything changed
    // in the end.
    FOldCol = FColWheel->GetCurrColor();
    // The wheel tests hits in its own device pixels, while Qt reports the mouse in units of the
    // box. At a scale of 2 the two differ by that factor, so each mouse handler converts first.
    const TPointF p = FColPB->GetNativePos(float(E->position().x()), float(E->position().y()));
    if (FColWheel->MouseDown(p.X, p.Y) != TColorWheelSRNode::None) {
        PaintBoxColSel->setCursor(Qt::ArrowCursor);
        PaintBoxColSel->update();
    }
}

void TToolBox::PaintBoxColSelMouseMove(QMouseEvent* E)
{
    const TPointF p = FColPB->GetNativePos(float(E->position().x()), float(E->position().y()));
    // With no button down this is plain hovering: the cursor shows whether a press here would grab
    // something, and the colour stays as it is.
    if (!(E->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        PaintBoxColSel->setCursor(FColWheel->NodeHitTest(p.X, p.Y) != TColorWheelSRNode::None ? Qt::PointingHandCursor
                                                                                              : Qt::ArrowCursor);
        return;
    }
    // Moves are dropped in three cases: this handler is already running further up the stack, the
    // press grabbed no part of the wheel, or the previous move has not been painted yet.
    if (FInWheelMove || FColWheel->CurrMouseNode() == TColorWheelSRNode::None || FColWheel->PaintPending())
        return;
    if (!FColWheel->MouseMove(p.X, p.Y, SnapColors(E->modifiers())))
        return;
    {
        TUpdateBracket updating(FUpdateCount);
        FColWheel->SetPaintPending();
        // Cleared before the repaint is requested, so a value of true afterwards can only come
        // from a paint that happened since.
        FPaintedColorWheel = false;
        PaintBoxColSel->update();
        ShowWheelColor();
    }
    // The preview follows only as fast as the wheel is drawn.
    QPointer<QWidget> alive(this);
    FInWheelMove = true;
    // update() merely queues the repaint; this lets it run now. Further mouse moves may be
    // delivered here as well, and FInWheelMove turns them away.
    QApplication::processEvents();
    if (!alive)
        return;
    FInWheelMove = false;
    // Without a paint in between no preview is raised, and the receiver is spared colours that the
    // wheel has not shown.
    if (FPaintedColorWheel)
        Raise(OnColorPreview, this);
}

void TToolBox::PaintBoxColSelMouseUp(QMouseEvent* E)
{
    const TPointF p = FColPB->GetNativePos(float(E->position().x()), float(E->position().y()));
    // Ends the drag with the same snapping rule as the moves, so the final colour matches what was
    // previewed at that point.
    if (!FColWheel->MouseUp(p.X, p.Y, SnapColors(E->modifiers())))
        return;
    PaintBoxColSel->update();
    {
        TUpdateBracket updating(FUpdateCount);
        ShowWheelColor();
    }
    // A drag that ends on the colour it started from raises nothing. The comparison comes after
    // the bracket has closed, so the receiver runs outside the update.
    if (FColWheel->GetCurrColor() != FOldCol)
        Raise(OnColorChange, this);
}

// --- Colour dialog ------------------------------------------------------------------------------------------

void TToolBox::ColorDialogClick()
{
    // The press on the swatch starts this pick: the colour shown now is the one to compare with
    // (the wheel may have followed the selection since its own last press).
    FOldCol = FColWheel->GetCurrColor();
    std::vector<uint32_t> jobColors;
    // Without an editor the list stays empty and the dialog still opens.
    if (TShapeDocEditor* ed = GlobalDocEditor())
        jobColors = ed->ExtractJobColors();
    uint32_t chosen = 0;
    {
        // The dialog lives in its own block, so it is destroyed before the colour is applied and
        // OnColorChange is raised; the choice is copied out first.
        THexColorDlg d(FLayoutEditTools->window());
        TransMan().TranslateForm(&d);
        d.setStyleSheet(styleSheet());
        d.ColorWheel->SetSelectedColor(rFillCol->Fill);
        d.SetJobColors(std::move(jobColors));
        // Leaving the dialog by another way than OK keeps the wheel and the swatch, and nothing is
        // raised.
        if (ShowFormModal(&d) != mrOk)
            return;
        chosen = d.ColorWheel->SelectedColor();
    }
    {
        TUpdateBracket updating(FUpdateCount);
        FColWheel->SetNewColor(chosen | 0xFF000000u);
        ShowWheelColor();
        PaintBoxColSel->update();
    }
    // The colour is read back from the wheel, so confirming the colour already shown counts as no
    // change.
    if (FColWheel->GetCurrColor() != FOldCol)
        Raise(OnColorChange, this);
}

// --- Menus and hub ------------------------------------------------------------------------------------------

void TToolBox::PopupBelow(QMenu* Menu, QWidget* Anchor)
{
    // The point at the anchor's full height is the first row below it, so the menu opens flush
    // under its lower left corner. popup() returns at once; the picked item runs through its own
    // connection.
    Menu->popup(Anchor->mapToGlobal(QPoint(0, Anchor->height())));
}

void TToolBox::SetHubInt(const char* Name, int32_t Value)
{
    // The value is wrapped in a new data object that is handed over as a unique_ptr, so nothing
    // has to be freed here.
    GlobalPropertyHub().SetProperty(std::make_unique<TDataInt>(PropID(Name), Value), 0);
}

void TToolBox::SelectCurrentLayer()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    TShapeDoc* doc = ed ? ed->CurrDoc() : nullptr;
    if (!doc)
        return;
    // The editor answers 0 both for layer 0 and for no active layer: ask the layers themselves.
    bool anyActive = false;
    // With layer 0 active the id is 0 and a layer is marked, so layer 0 is selected. With none
    // active the id is 0 too, but no layer is marked and the selection stays.
    for (int32_t i = 0; i < doc->LayerList()->Count(); ++i)
        anyActive = anyActive || doc->LayerList()->ItemAs<TLayer>(i)->IsActive;
    const int32_t id = ed->GetActiveLayerID();
    if (anyActive && id >= 0)
        ed->UpdateSel_SelLayerID(id);
}

// --- Rebuild from the hub -----------------------------------------------------------------------------------

void TToolBox::ShowToolIndicator(bool Published, int32_t Tool)
{
    // Starts as false, so without a published page kind the default item is called a cut.
    bool paper = false;
    ToolBoxPropsPeekBool("PID_bPageIsPaper", paper);
    const QList<QAction*> items = PopupMenuTool->actions();
    QAction* checked = nullptr;
    for (QAction* a : items) {
        if (a->isSeparator())
            continue;
        // The default tool's caption depends on the page. It is renamed here, before the label
        // below copies the checked item's text, or the label would show the old wording.
        if (a->data().toInt() == 0)
            SetKeyedText(a, paper ? QStringLiteral("(__Default (Print)__)") : QStringLiteral("(__Default (Cut)__)"));
        // Unpublished clears the mark on each item, whatever number was passed. The callers pass 0
        // then, which is also the tag of a real item, so the flag has to be tested as well.
        a->setChecked(Published && a->data().toInt() == Tool);
        if (a->isChecked())
            checked = a;
    }
    uint32_t fill = 0, stroke = 0;
    if (checked) {
        for (const TToolItem& t : KTools)
            if (t.Tag == Tool) {
                // The default tool has colour 0 and is drawn as an empty dark ring. The others get
                // their colour for both fill and outline.
                fill = t.Color;
                stroke = t.Color ? t.Color : KTextDark;
            }
        // The label takes over the key along with the text, so it remains tied to the same
        // translation as the menu item.
        lbToolText->setProperty("TransKey", checked->property("TransKey"));
        lbToolText->SetText(checked->text());
    } else
        SetKeyedText(lbToolText, QStringLiteral("(__None__)"));
    ToolIndicator->Fill = fill;
    ToolIndicator->Stroke = stroke;
    ToolIndicator->update();
    // Remembered for cLayersChange, which has to restore the visibility after moving the indicator
    // to the other view.
    ToolIndicatorBox->setProperty("shown", Published);
    ToolIndicatorBox->setVisible(Published);
    // The view is masked to what it shows.
    MaskToChildren(ToolIndicatorBox->parentWidget());
}

void TToolBox::ShowDashIndicator(bool Published, int32_t Dash)
{
    QAction* checked = nullptr;
    for (QAction* a : PopupMenuDash->actions()) {
        a->setChecked(Published && a->data().toInt() == Dash);
        if (a->isChecked())
            checked = a;
    }
    // Stays at -1 when no item is checked, which leaves the glyph empty; this covers an
    // unpublished dash as well as a number that is not in the table.
    int image = -1;
    for (const TDashItem& d : KDashes)
        if (checked && d.Tag == Dash)
            image = d.Image;
    DashGlyph->setProperty("ImageIndex", image);
    DashGlyph->update();
    if (checked) {
        lbDashText->setProperty("TransKey", checked->property("TransKey"));
        lbDashText->SetText(checked->text());
    } else
        SetKeyedText(lbDashText, QStringLiteral("(__None__)"));
    LayoutDash->setProperty("shown", Published);
    LayoutDash->setVisible(Published);
    MaskToChildren(LayoutDash->parentWidget());
}

void TToolBox::ShowSizeEdits()
{
    // One check box decides which pair is visible, because both pairs lie in the same places. The
    // captions change with it, so the labels stay true to the edits below them.
    const bool position = cPosition->isChecked();
    csEditWidth->setVisible(!position);
    csEditHeight->setVisible(!position);
    csEditLeft->setVisible(position);
    csEditTop->setVisible(position);
    SetKeyedText(lbSize1, position ? QStringLiteral("(__Left (x)__)") : QStringLiteral("(__Width__)"));
    SetKeyedText(lbSize2, position ? QStringLiteral("(__Top (y)__)") : QStringLiteral("(__Height__)"));
}

void TToolBox::ShowPropLock()
{
    // The padlock has no enabled state of its own; it follows the hidden check box.
    PropLock->setEnabled(cPropResize->isEnabled());
    PropLock->update();
}

void TToolBox::RebuildProperties()
{
    // Held for the whole rebuild. Setting a check box fires its toggled handler, and without the
    // bracket each value read from the hub would be written back to it as a user's change.
    TUpdateBracket updating(FUpdateCount);
    TPropertyHub& hub = GlobalPropertyHub();
    bool b = false;
    int32_t n = 0;

    // Dimmed to 0.4 while the eye dropper is active. The value is looked at only if the property
    // is published, since b may still hold an older result.
    SetControlOpacity(dEyeDropper, ToolBoxPropsPeekBool("PID_bEditMode_EyeDropper", b) && b ? 0.4f : 1.0f);
    dDelLayer->setEnabled(ToolBoxPropsActionPublished("AID_DelLayer"));

    // When the property is not published the box is greyed but keeps its last check mark, so the
    // padlock keeps its shape too.
    if (ToolBoxPropsPeekBool("PID_bPropResize", b)) {
        cPropResize->setEnabled(true);
        cPropResize->setChecked(b);
    } else
        cPropResize->setEnabled(false);
    // Needed although the toggled handler also calls it: the enabled state can change while the
    // check mark stays the same, and then no signal fires.
    ShowPropLock();

    // A published 0 and a missing tool are different cases, so the flag is passed along with the
    // number.
    const bool hasTool = PeekInt("PID_iToolNo", n);
    ShowToolIndicator(hasTool, hasTool ? n : 0);

    if (ToolBoxPropsPeekBool("PID_bLayerMarks", b)) {
        cIsLayer->setEnabled(true);
        cIsLayer->setChecked(b);
    } else
        cIsLayer->setEnabled(false);

    // The hidden pair is filled as well, so switching between size and position finds current
    // values in both.
    for (TValueEdit* e : {csEditWidth, csEditHeight, csEditLeft, csEditTop}) {
        const TData* v = hub.PeekPublishedData(0, int32_t(e->GetPID_Value()));
        e->SetDataValue(v);
        if (!v) // greyed without a value: none left over from another selection or document
            e->clear();
    }
    if (TShapeDocEditor* ed = GlobalDocEditor()) {
        // The position edits step by the same distance as the editor's nudge. The edit keeps its
        // previous step when there is no editor.
        csEditLeft->SetIncrement(ed->NudgeValue());
        csEditTop->SetIncrement(ed->NudgeValue());
    }
    ShowSizeEdits();

    // Three cases: published true fills the first dot, published false the second, and unpublished
    // leaves both empty and greys the buttons.
    const bool hasFill = ToolBoxPropsPeekBool("PID_bSolidFill", b);
    const bool solid = hasFill && b;
    eFillCol->Fill = solid ? KTextDark : 0;
    eStrokeCol->Fill = hasFill && !solid ? KTextDark : 0;
    for (QWidget* w : std::initializer_list<QWidget*>{pbFill, pbStroke, eFillCol, eStrokeCol, lbFill, lbStroke}) {
        w->setEnabled(hasFill);
        w->update();
    }

    const bool hasDash = PeekInt("PID_iDashNo", n);
    ShowDashIndicator(hasDash, hasDash ? n : 0);

    // The editor refreshes its proxy layers first, so that the panel's list is then built from the
    // refreshed state.
    if (TShapeDocEditor* ed = GlobalDocEditor())
        ed->RefreshProxyLayers();
    FLayerFrame->RefreshLayers();
}

// The tool box as a whole: creation, the edit-tools stack, the hub rebuild, print mode, mouse
// hints, its published action and the value-entry flag. Cut settings are in ToolBox_Cut.cpp,
// page and print settings in ToolBox_Page.cpp.
#include "shell/toolbox/ToolBox.h"
#include "editor/job/CutJob.h"
#include "shell/toolbox/ToolBox_Controls.h"

#include "controls/kit/ControlOpacity.h"
#include "controls/kit/GuardedCall.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/kit/ValueEdit.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "render/canvas/PrinterMetrics.h"
#include "shell/dialogs/ColorWheelClassSR.h"
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTime>
#include <algorithm>

using namespace toolbox;

// The static is made on the first call, so no initialisation order between source files matters.
// Callers read and write the one value through the reference.
int32_t& GlobalCurrentCutterID()
{
    static int32_t id = 0;
    return id;
}

bool& ToolboxValueEntryActive()
{
    static bool active = false;
    return active;
}

// OnPopup runs before the list opens, so entries it changes are already in place when the list
// shows. hidePopup has the reverse order: the list closes first, then OnClosePopup runs.
void TToolBoxCombo::showPopup()
{
    if (OnPopup)
        OnPopup();
    QComboBox::showPopup();
}

void TToolBoxCombo::hidePopup()
{
    QComboBox::hidePopup();
    if (OnClosePopup)
        OnClosePopup();
}

namespace {
// Callers give Value its default before the call and use the result to tell whether the hub had
// the property.
bool PeekBool(const char* Name, bool& Value) { return GlobalPropertyHub().PeekPropVal(PropID(Name), Value); }
bool PeekFloat(const char* Name, float& Value) { return GlobalPropertyHub().PeekPropVal(PropID(Name), Value); }
bool ActionPublished(const char* Name) { return GlobalPropertyHub().PeekActionVal(PropID(Name)) != nullptr; }

} // namespace

TToolBox::TToolBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormKestoToolboxes"));
    resize(700, 1000);
    // Held until the constructor ends, so handlers that test FUpdateCount treat the values set
    // while building as the program's own and not as the user's.
    TUpdateBracket updating(FUpdateCount);
    BuildEditTools();
    BuildCutTools();
    // Needs the controls of both panels, so it follows the two Build calls. FDockable is filled
    // after it, when the panel pointers are set.
    FormCreate();
    for (QWidget* w : {FLayoutEditTools, FLayoutCutTools, FrPageSize, FRSmallPageSize, FrProperties, FrSmallProperties,
                       FLayoutHint, FRPrintTB, FRCutTB})
        FDockable.emplace_back(w);
}

TToolBox::~TToolBox()
{
    // The subscribed handlers capture this, so they must be gone before the object is.
    TMessageBus::Global().Unsubscribe(this);
    // The flag is program-wide and would stay set if the form went while one of its entries had
    // the focus.
    ToolboxValueEntryActive() = false;
    // Docked panels live in the main window's layout: take back those still there so they go with
    // the form (a main window destroyed first has taken its own).
    for (const QPointer<QWidget>& w : FDockable)
        if (w && !isAncestorOf(w))
            w->setParent(this);
}

// --- Creation -----------------------------------------------------------------------------------------------

void TToolBox::BuildEditTools()
{
    FLayoutEditTools = MakeRow(this, "LayoutEditTools", 0, 0, 250, 900);
    // The lambda hands the OnSendToCutter member to Raise at click time, so the owner may bind the
    // event long after construction.
    rSendDesign = MakeButton(FLayoutEditTools, "rSendDesign", "lbSendDesign", QStringLiteral("(__SEND DESIGN__)"), 10,
                             8, 230, 40, [this] { Raise(OnSendToCutter, this); });
    BuildPagePanel();
    BuildPropertiesPanel();
    BuildMouseHint();
}

void TToolBox::BuildPropertiesPanel()
{
    // The colour, tool, dash, layer and size controls are built by ToolBox_Props.cpp.
    FrProperties = new TShapeBox(FLayoutEditTools, QStringLiteral("rProperties"), TShapeBox::skRoundRect);
    static_cast<TShapeBox*>(FrProperties)->Fill = KPanelFill;
    static_cast<TShapeBox*>(FrProperties)->XRadius = 6;
    FrProperties->setGeometry(0, 0, 250, 396);
    PropertiesCollapseTitle = MakeLabel(FrProperties, "Label17", QStringLiteral("(__PROPERTIES__)"), 24, 4, 200, 22);
    auto* arrowOpen = MakeArrow(FrProperties, "PathPropertiesOpen", true, 8, 10);
    PropertiesCollapseTitle->OnMouseDown = [this](TTextLabel*) { SetPropertiesCollapsed(true); };
    DimOnHover(PropertiesCollapseTitle, arrowOpen);

    // The collapsed header starts under the form and not under the panel. The parent is what marks
    // a variant as in use: StackEditTools takes whichever one has FLayoutEditTools as its parent.
    FrSmallProperties = new TShapeBox(this, QStringLiteral("rSmallProperties"), TShapeBox::skRoundRect);
    static_cast<TShapeBox*>(FrSmallProperties)->Fill = KPanelFill;
    static_cast<TShapeBox*>(FrSmallProperties)->XRadius = 6;
    FrSmallProperties->setGeometry(0, 0, 250, 30);
    PropertiesExpandTitle = MakeLabel(FrSmallProperties, "Label31", QStringLiteral("(__PROPERTIES__)"), 24, 4, 110, 22);
    auto* arrowClosed = MakeArrow(FrSmallProperties, "PathPropertiesClosed", false, 8, 10);
    PropertiesExpandTitle->OnMouseDown = [this](TTextLabel*) { SetPropertiesCollapsed(false); };
    DimOnHover(PropertiesExpandTitle, arrowClosed);
    // A second send button for the collapsed state; it raises the same event as rSendDesign.
    SendDesignButton = MakeButton(FrSmallProperties, "RoundRect14", "Label14", QStringLiteral("(__SEND DESIGN__)"), 140,
                                  3, 104, 24, [this] { Raise(OnSendToCutter, this); });
    FrSmallProperties->hide();
    BuildPropertyControls();
}

void TToolBox::BuildMouseHint()
{
    FLayoutHint = MakeRow(this, "LayoutMouseHint", 0, 0, 250, 120);
    rHint = new TShapeBox(FLayoutHint, QStringLiteral("rHint"), TShapeBox::skRoundRect);
    rHint->Fill = 0xFFFFFFE8;
    rHint->Stroke = 0xFFC0C0C0;
    rHint->XRadius = 6;
    rHint->setGeometry(8, 0, 234, 100);
    lbHintTitle = MakeLabel(rHint, "lbHintTitle", QString(), 10, 6, 214, 20);
    QFont bold = lbHintTitle->font();
    bold.setBold(true);
    lbHintTitle->setFont(bold);
    lbHintTitle->FitToWidth = true; // one line above the explanation
    lbHintBody = MakeLabel(rHint, "lbHintBody", QString(), 10, 28, 214, 40, Qt::AlignLeft | Qt::AlignTop);
}

void TToolBox::BuildCutTools()
{
    FLayoutCutTools = MakeRow(this, "LayoutCutTools", 260, 0, 318, 700);
    // The caption comes back through the last argument because the hover handlers below recolour
    // it together with the shape.
    BackToDesignButton = MakeButton(
        FLayoutCutTools, "RoundRect10", "Label10", QStringLiteral("(__BACK TO DESIGN__)"), 10, 0, 298, 36,
        [this] { Raise(OnReturnToDesign, this); }, &BackToDesignLabel);
    BackToDesignButton->Fill = 0xFFE0E0E0;
    BackToDesignLabel->Color = KTextDark;
    BackToDesignButton->OnMouseEnter = [this](TShapeBox* s) {
        s->Fill = 0xFF808080;
        BackToDesignLabel->Color = 0xFFFFFFFF;
        s->update();
    };
    BackToDesignButton->OnMouseLeave = [this](TShapeBox* s) {
        s->Fill = 0xFFE0E0E0;
        BackToDesignLabel->Color = KTextDark;
        s->update();
    };
    BuildCutPanel();
    BuildPrintPanel();
}

void TToolBox::FormCreate()
{
    // Step 2: the printer-size label starts empty.
    lbPrnSize->SetText(QString());
    // Step 3: page defaults.
    csMatH->SetValueMax(4572);
    csMatW->SetValue(304.8);
    csMatH->SetValue(304.8);
    // Matches the 304.8 just put into both entries, so the remembered roll and the shown size
    // start equal.
    FOldMediaW = FOldMediaH = 304.8f;
    FillMatNames();
    // Step 4: the tool list starts hidden, the Talvo picture sits where the Merixa picture is.
    cbTool->hide();
    PathTalvo->move(PathTalvo->x(), PathMerixa->y());
    PathTalvo->hide();
    NumForce->setValue(0);
    NumSpeed->setValue(0);
    // The handlers are called by hand so that each slider and label fits its switch from the
    // start, whether or not a change signal came.
    SwitchChange(SwitchForce, SliderForce, lbForce);
    SwitchChange(SwitchSpeed, SliderSpeed, lbSpeed);
    ShowTool(0);
    // Each message handler runs inside GuardedCall, under its own name. The subscriptions last
    // until the destructor removes them all by the this key.
    TMessageBus::Global().Subscribe(this, MSG_REBUILDGUI, [this](const QString& v) {
        GuardedCall(QStringLiteral("DoMGS_RebuildGUI"), [&] { DoMGS_RebuildGUI(v); });
    });
    TMessageBus::Global().Subscribe(this, MSG_MOUSEINFOHINT, [this](const QString& v) {
        GuardedCall(QStringLiteral("DoMSG_MOUSEINFOHINT"), [&] { DoMSG_MOUSEINFOHINT(v); });
    });
    TMessageBus::Global().Subscribe(this, MSG_PRINTMODE, [this](const QString& v) {
        GuardedCall(QStringLiteral("DoMSG_PrintModeChanged"), [&] { DoMSG_PrintModeChanged(v); });
    });
    FLayoutHint->setParent(FLayoutEditTools);
    FLayoutHint->hide();
    // Content taller than the panel's view scrolls: by the wheel anywhere over the panel, or the bar.
    FEditScrollBar = new QScrollBar(Qt::Vertical, FLayoutEditTools);
    FEditScrollBar->setObjectName(QStringLiteral("EditToolsScrollBar"));
    FEditScrollBar->hide();
    // StackEditTools sets the bar's range and value itself inside an update bracket. The count
    // test ignores those signals, so only a move of the bar by the user leads back into stacking.
    connect(FEditScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (FUpdateCount <= 0)
            SetEditToolsScroll(v);
    });
    // Returning true eats the wheel event, and that happens only while the bar shows; otherwise
    // the event goes on to the panel as usual.
    new TEventHook(FLayoutEditTools, [this](QObject*, QEvent* e) {
        if (e->type() != QEvent::Wheel || !FEditScrollBar->isVisible())
            return false;
        const int steps = static_cast<QWheelEvent*>(e)->angleDelta().y();
        // One wheel notch is 120 units and scrolls 40 pixels. Turning up gives a positive delta
        // and so a smaller offset: from 100, one notch up leads to 60. The clamp keeps the result
        // between 0 and the bar's maximum.
        SetEditToolsScroll(std::clamp(FEditScroll - steps * 40 / 120, 0, FEditScrollBar->maximum()));
        return true;
    });
    FCutScrollBar = new QScrollBar(Qt::Vertical, FLayoutCutTools);
    FCutScrollBar->setObjectName(QStringLiteral("CutToolsScrollBar"));
    FCutScrollBar->hide();
    connect(FCutScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (FUpdateCount <= 0)
            SetCutToolsScroll(v);
    });
    new TEventHook(FLayoutCutTools, [this](QObject*, QEvent* e) {
        if (e->type() != QEvent::Wheel || !FCutScrollBar->isVisible())
            return false;
        const int steps = static_cast<QWheelEvent*>(e)->angleDelta().y();
        // Same arithmetic as in the edit panel: 40 pixels a notch, held within the bar's range.
        SetCutToolsScroll(std::clamp(FCutScroll - steps * 40 / 120, 0, FCutScrollBar->maximum()));
        return true;
    });
    // Step 5, printers, and the printer's paper label (empty meanwhile) wait for the first showing of
    // a panel.
    lbPrinterSize->SetText(QString());
    // Both panels get the hook because either may be shown first. It returns false, so the show
    // event still reaches the panel.
    for (QWidget* w : {FLayoutEditTools, FLayoutCutTools})
        new TEventHook(w, [this](QObject*, QEvent* e) {
            if (e->type() == QEvent::Show)
                SetupPrinters();
            return false;
        });
    // Step 6: the print-and-cut handler once (it only sets the look while updating).
    cIsPrintAndCutChange();
    // Step 7, and the cut panel's rows for the blade and switches it starts with.
    StackEditTools();
    UpdateCutPanelLayout();
    for (QWidget* w :
         {static_cast<QWidget*>(csMatW), static_cast<QWidget*>(csMatH), static_cast<QWidget*>(csMarkMargin)})
        WatchValueEntry(w);
    WatchValueEntry(cbPaperSize);
    cbPaperSize->OnPopup = [] { ToolboxValueEntryActive() = true; };
    cbPaperSize->OnClosePopup = [] { ToolboxValueEntryActive() = false; };
}

void TToolBox::FillMatNames()
{
    // Clearing and refilling moves the current row, which must not pass for a choice by the user.
    TUpdateBracket updating(FUpdateCount);
    const QStringList matNames = {
        TransStr("(__Standard Kesto Mat (12in x 12in)__)"), TransStr("(__Large Kesto Mat (12in x 24in)__)"),
        TransStr("(__Generic Mat (4.5in x 6in)__)"), TransStr("(__Generic Mat (12in x 15in)__)"),
        TransStr("(__Generic Mat (24n x 24in)__)")};
    for (QComboBox* c : {cbMatSizes_NT, ComboBoxMatSizeCut_NT, ComboBoxMat2_NT}) {
        // clear() drops the selection, so the row is read first and put back afterwards. A list
        // with no row yet reports -1 and ends on row 0. The three lists get the same names in the
        // same order, so a row number means the same mat in each.
        const int keep = c->currentIndex();
        c->clear();
        c->addItems(matNames);
        c->setCurrentIndex(keep >= 0 && keep < c->count() ? keep : 0);
    }
}

void TToolBox::Retranslate()
{
    // Covers what is still below the form. Docked panels are no longer its descendants, so the
    // loop takes those one by one; the isAncestorOf test keeps a panel from being done twice.
    RetranslateKeyed(this);
    for (const QPointer<QWidget>& w : FDockable)
        if (w && !isAncestorOf(w))
            RetranslateKeyed(w);
    FillMatNames();
    // Before the printers are set up, an empty cbPrinter says nothing about whether there is a
    // printer, so the placeholders wait.
    if (FPrintersSetUp)
        ShowPrinterPlaceholders(cbPrinter->count() == 0);
}

void TToolBox::WatchValueEntry(QWidget* W)
{
    // The hook only observes and returns false, so the entry still gets its events. When the focus
    // goes from one watched entry to another, the first one's FocusOut comes before the second
    // one's FocusIn, and the flag ends up set.
    new TEventHook(W, [](QObject*, QEvent* e) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)
            ToolboxValueEntryActive() = true;
        else if (e->type() == QEvent::FocusOut)
            ToolboxValueEntryActive() = false;
        return false;
    });
}

void TToolBox::Raise(const TNotifyEvent& Event, QObject* Sender)
{
    // Calling an empty std::function throws, so an event that nobody has bound is passed over.
    if (Event)
        Event(Sender);
}

// --- Stacking the edit-tools panel --------------------------------------------------------------------------

void TToolBox::SetPageCollapsed(bool Collapsed)
{
    QWidget* in = Collapsed ? FRSmallPageSize : FrPageSize;
    QWidget* out = Collapsed ? FrPageSize : FRSmallPageSize;
    // The outgoing panel is parked under the form, hidden, and keeps its state for the next
    // switch.
    out->hide();
    out->setParent(this);
    in->setParent(FLayoutEditTools);
    // Changing a widget's parent hides it, so show() has to follow setParent().
    in->show();
    // The two variants differ in height, so everything below the page panel has to be placed
    // again.
    StackEditTools();
}

void TToolBox::SetPropertiesCollapsed(bool Collapsed)
{
    QWidget* in = Collapsed ? FrSmallProperties : FrProperties;
    QWidget* out = Collapsed ? FrProperties : FrSmallProperties;
    // Same exchange as in SetPageCollapsed: hide and park one variant, adopt and show the other,
    // then stack.
    out->hide();
    out->setParent(this);
    in->setParent(FLayoutEditTools);
    in->show();
    StackEditTools();
}

void TToolBox::StackEditTools()
{
    // The variant in use is the one whose parent is this panel; no separate collapsed flag is
    // kept.
    QWidget* page = FrPageSize->parentWidget() == FLayoutEditTools ? FrPageSize : FRSmallPageSize;
    QWidget* props = FrProperties->parentWidget() == FLayoutEditTools ? FrProperties : FrSmallProperties;
    // Places in the content, unscrolled.
    const int sendY = 8, pageY = 60, propsY = page->height() + 75;
    // The page panel starts at 60 and the properties 15 below its end. With a page panel 200 high,
    // propsY is 275, and properties 396 high give a content height of 275 + 396 + 8 = 679.
    int contentH = propsY + props->height() + 8;
    // The hint box keeps to the bottom of the panel's view (of the main window while none is given),
    // below the properties.
    QWidget* mainForm = FLayoutEditTools->window();
    // Tests isVisibleTo and not isVisible, so a hint counts even while the panel itself is not on
    // the screen. An undocked panel still has the form as its window and gets no hint.
    const bool hint = mainForm != this && FLayoutHint->isVisibleTo(FLayoutEditTools);
    int hintY = 0;
    if (hint) {
        FLayoutHint->setParent(FLayoutEditTools);
        const int bottom =
            FEditViewH > 0
                ? FEditViewH - FLayoutHint->height()
                : FLayoutEditTools->mapFrom(mainForm, QPoint(0, mainForm->height() - 50 - FLayoutHint->height())).y();
        // The lower of the two places wins. With propsY 275, properties 396 high, a view of 600
        // and a hint of 120, the bottom place is 480 but the properties need 683, so the hint goes
        // to 683 and the content grows to 803.
        hintY = std::max(propsY + props->height() + 12, bottom);
        contentH = std::max(contentH, hintY + FLayoutHint->height());
    }
    FEditContentH = contentH;
    // A given view height is taken as it is and the content scrolls inside it. Without one the
    // panel grows to fit its content but is not made smaller again here.
    if (FEditViewH > 0)
        FLayoutEditTools->resize(FLayoutEditTools->width(), FEditViewH);
    else if (contentH > FLayoutEditTools->height())
        FLayoutEditTools->resize(FLayoutEditTools->width(), contentH);
    // The part of the content that does not fit: content of 803 in a view of 600 leaves 203 pixels
    // to scroll, and 0 means everything fits.
    const int room = std::max(0, contentH - FLayoutEditTools->height());
    // Collapsing a panel or enlarging the view can leave the old offset too large, so it is
    // limited again on each stacking, before anything is moved by it.
    FEditScroll = std::clamp(FEditScroll, 0, room);
    const int s = FEditScroll;
    rSendDesign->move(rSendDesign->x(), sendY - s);
    page->move(0, pageY - s);
    props->move(0, propsY - s);
    if (hint) {
        FLayoutHint->move(-8, hintY - s);
        FLayoutHint->show();
    }
    {
        // Without the bracket, setRange and setValue would signal a new value and call
        // SetEditToolsScroll from inside this method.
        TUpdateBracket updating(FUpdateCount);
        FEditScrollBar->setRange(0, room);
        FEditScrollBar->setPageStep(std::max(1, FLayoutEditTools->height()));
        FEditScrollBar->setValue(s);
    }
    FEditScrollBar->setGeometry(FLayoutEditTools->width() - 7, 0, 7, FLayoutEditTools->height());
    FEditScrollBar->setVisible(room > 0);
    // The bar overlaps the right edge of the panels, so it has to lie above them.
    FEditScrollBar->raise();
    // Last, because it works on the children's final places.
    MaskToChildren(FLayoutEditTools);
}

void TToolBox::SetEditToolsViewHeight(int Height)
{
    if (Height == FEditViewH)
        return;
    // Zero and negative heights both mean that no view height is given.
    FEditViewH = std::max(0, Height);
    StackEditTools();
}

void TToolBox::SetEditToolsScroll(int Y)
{
    if (Y == FEditScroll)
        return;
    // Stored as it comes; StackEditTools limits it to the scrollable range, so a Y of 500 with 203
    // pixels of room ends as 203.
    FEditScroll = Y;
    StackEditTools();
}

void TToolBox::StackCutTools()
{
    constexpr int panelY = 46; // below the back button
    QWidget* panel = FPrintMode ? FRPrintTB : FRCutTB;
    if (!FCutScrollBar || !panel) { // still being built
        MaskToChildren(FLayoutCutTools);
        return;
    }
    if (FCutViewH > 0)
        FLayoutCutTools->resize(FLayoutCutTools->width(), FCutViewH);
    // Only the panel in use counts: one 700 high in a view of 500 leaves 46 + 700 - 500 = 246
    // pixels to scroll.
    const int room = std::max(0, panelY + panel->height() - FLayoutCutTools->height());
    FCutScroll = std::clamp(FCutScroll, 0, room);
    const int s = FCutScroll;
    BackToDesignButton->move(BackToDesignButton->x(), -s);
    // Both panels are moved although one is hidden, so the other is already in place when print
    // mode changes.
    FRCutTB->move(FRCutTB->x(), panelY - s);
    FRPrintTB->move(FRPrintTB->x(), panelY - s);
    {
        // Keeps the bar's own signals from calling SetCutToolsScroll while the panel is being
        // stacked.
        TUpdateBracket updating(FUpdateCount);
        FCutScrollBar->setRange(0, room);
        FCutScrollBar->setPageStep(std::max(1, FLayoutCutTools->height()));
        FCutScrollBar->setValue(s);
    }
    FCutScrollBar->setGeometry(FLayoutCutTools->width() - 7, 0, 7, FLayoutCutTools->height());
    FCutScrollBar->setVisible(room > 0);
    FCutScrollBar->raise();
    MaskToChildren(FLayoutCutTools);
}

void TToolBox::SetCutToolsViewHeight(int Height)
{
    if (Height == FCutViewH)
        return;
    // As for the edit panel, 0 stands for no given height; StackCutTools then leaves the panel's
    // height alone.
    FCutViewH = std::max(0, Height);
    StackCutTools();
}

void TToolBox::SetCutToolsScroll(int Y)
{
    if (Y == FCutScroll)
        return;
    // Not limited here; StackCutTools does that before it uses the offset.
    FCutScroll = Y;
    StackCutTools();
}

// --- Print mode ---------------------------------------------------------------------------------------------

void TToolBox::SetPrintMode(bool Value)
{
    // Set first, because StackCutTools reads it to choose the panel whose height decides the
    // scrolling.
    FPrintMode = Value;
    if (Value) {
        FRCutTB->hide();
        // The print panel follows the cut panel to whatever parent that one has now. The change of
        // parent hides it, so show() comes after.
        FRPrintTB->setParent(FRCutTB->parentWidget());
        FRPrintTB->move(FRCutTB->pos());
        FRPrintTB->show();
    } else {
        FRPrintTB->hide();
        FRCutTB->show();
    }
    StackCutTools();
}

// Only the text "1" turns print mode on; any other value, an empty one included, turns it off.
void TToolBox::DoMSG_PrintModeChanged(const QString& Value) { SetPrintMode(Value == QStringLiteral("1")); }

// --- Mouse hints --------------------------------------------------------------------------------------------

void TToolBox::DoMSG_MOUSEINFOHINT(const QString& Value)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    // An empty message is how a hint is taken away. It also goes when there is no editor or the
    // user has hints switched off.
    if (!ed || !ed->Prefs().ShowHints || Value.isEmpty()) {
        FLayoutHint->hide();
        MaskToChildren(FLayoutEditTools);
        return;
    }
    if (FLayoutEditTools->window() == this)
        return; // not docked into a main form yet
    // The first bar splits title from body and later ones stay in the body: "Move|Drag|Drop" gives
    // the title "Move" and the body "Drag|Drop". Without a bar the whole text is the title.
    const qsizetype bar = Value.indexOf(u'|');
    QString title = bar < 0 ? Value : Value.left(bar);
    QString body = bar < 0 ? QString() : Value.mid(bar + 1);
    if (body.isEmpty())
        body = QStringLiteral("dummy text here ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    lbHintTitle->SetText(title);
    lbHintBody->SetText(body);
    const QFontMetrics fm(lbHintBody->font());
    // Measures the wrapped height at the label's width. The added "Ty" makes the measured text a
    // little longer than the shown one, which leaves some slack at the end of the last line.
    const int textH = fm.boundingRect(QRect(0, 0, lbHintBody->width() - 1, 500), Qt::TextWordWrap | Qt::AlignLeft,
                                      body + QStringLiteral("Ty"))
                          .height();
    lbHintBody->resize(lbHintBody->width(), textH + 16);
    // The boxes grow from the inside out. A text height of 30 gives a body of 46, a hint box of 28
    // + 46 + 12 - 16 = 70 and an outer row of 90.
    rHint->resize(rHint->width(), lbHintBody->y() + lbHintBody->height() + 12 - 16);
    FLayoutHint->resize(FLayoutHint->width(), rHint->y() + rHint->height() + 20);
    // Must come before StackEditTools, which places the hint only when it is not hidden.
    FLayoutHint->show();
    StackEditTools();
}

void TToolBox::ShowHintsChange()
{
    // During a rebuild the check box is being set from the preference, so nothing is written back
    // then.
    if (FUpdateCount <= 0)
        if (TShapeDocEditor* ed = GlobalDocEditor())
            ed->Prefs().ShowHints = cShowHints->isChecked();
    // Hidden for either state of the box; after switching hints on, the next hint message brings
    // it back.
    FLayoutHint->hide();
    MaskToChildren(FLayoutEditTools);
}

// --- Published action ---------------------------------------------------------------------------------------

void TToolBox::Publish_Actions(TActionDatalist* Datalist, bool Replace)
{
    // With no list to publish into, or no valid paper size, the page set-up action is not offered
    // at all.
    if (!Datalist || !IsCurrPaperSizeValid())
        return;
    bool arms = false, cutMode = false;
    PeekBool("PID_bIsArmsJob", arms);
    PeekBool("PID_bIsCutMode", cutMode);
    // An arms job takes precedence, even in cut mode, and opens the print settings. Otherwise the
    // action sets the job size from the printer, and plain cut mode publishes nothing.
    if (arms)
        Datalist->PublishAction(PropID("AID_PageSetup"), TActionProc(this, &TToolBox::dPrintSettingsClick),
                                Replace);
    else if (!cutMode)
        Datalist->PublishAction(PropID("AID_PageSetup"),
                                TActionProc(this, &TToolBox::dSetJobSizeFromPrnClick), Replace);
}

// --- Rebuild from the hub -----------------------------------------------------------------------------------

void TToolBox::DoMGS_RebuildGUI(const QString&)
{
    // Everything below copies hub values into controls. The bracket marks these changes as the
    // program's own, so handlers that check the count do not treat them as user input.
    TUpdateBracket updating(FUpdateCount);
    if (TShapeDocEditor* ed = GlobalDocEditor())
        cShowHints->setChecked(ed->Prefs().ShowHints);

    const TPointF job = TCutJob::ArmsJobSize;
    // The size needed is the job plus 20 in width and 30 in height: a job of 100 x 150 asks for
    // 120 x 180. A job of 0 x 0 leaves the label empty.
    lbJobSzForPrn->SetText(job.X != 0 || job.Y != 0 ? TransStr(QStringLiteral("(__Need:__)")) + QStringLiteral(" ") +
                                                          SizeText(job.X + 20, job.Y + 30)
                                                    : QString());
    // Starts true, so the label turns red only when the hub says outright that shapes lie off the
    // page.
    bool onPage = true;
    PeekBool("PID_bShapesOnPage", onPage);
    lbPrinterSize->Color = onPage ? KTextDark : KRed;
    lbPrinterSize->update();

    SendToPrinterButton->setEnabled(ActionPublished("AID_SendToPrint"));
    const bool canCut = ActionPublished("AID_SendToCut");
    // A rebuild that arrives while a job is being sent must not enable the button again, hence the
    // FSending test.
    SendToCutterButton->setEnabled(canCut && !FSending);
    AreaTestButton->setEnabled(canCut);
    dForceTest->setEnabled(true);

    bool b = false;
    float f = 0;
    if (PeekBool("PID_bUsePageMarks", b))
        cPageMarks->setChecked(b);
    if (PeekFloat("PID_fMarkPadding", f))
        csMarkMargin->SetValue(f);
    // When the hub lacks the property the box is disabled and keeps its tick; there is no value to
    // show.
    if (PeekBool("PID_bDarkMatBG", b)) {
        cUseDarkMat->setEnabled(true);
        cUseDarkMat->setChecked(b);
    } else
        cUseDarkMat->setEnabled(false);
    if (PeekBool("PID_bShowPageGrid", b)) {
        cNoPageGrid->setEnabled(true);
        // The box says "no grid" while the property says "show grid", so the value is turned
        // round.
        cNoPageGrid->setChecked(!b);
    } else
        cNoPageGrid->setEnabled(false);

    bool useMat = false;
    PeekBool("PID_bPageIsMat", useMat);
    cUseMat->setChecked(useMat);
    UpdateMatVisibility();
    ShowMatSwitch(useMat);
    float mw = 0, mh = 0;
    const bool hasW = PeekFloat("PID_fMatWidth", mw);
    const bool hasH = PeekFloat("PID_fMatHeight", mh);
    if (hasW)
        csMatW->SetValue(mw);
    if (hasH)
        csMatH->SetValue(mh);
    // The roll in use (also one a document brought) is the roll that switching the mat off puts back.
    if (!useMat && hasW && mw > 0)
        FOldMediaW = mw;
    if (!useMat && hasH && mh > 0)
        FOldMediaH = mh;
    // The size can be typed only for a roll whose size the hub holds. On a mat the size comes from
    // the list, whose matching row is selected just below.
    csMatW->setEnabled(hasW && !useMat);
    csMatH->setEnabled(hasH && !useMat);
    if (useMat)
        SelectMatEntryForSize();

    bool paper = false;
    PeekBool("PID_bPageIsPaper", paper);
    // The box is set first because the handler is called by hand right after it to bring the look
    // into line, even when the tick did not change.
    cIsPrintAndCut->setChecked(paper);
    cIsPrintAndCutChange();

    UpdateCutPanelLayout();
    UpdatePaperSizeList();
    RebuildProperties();
}

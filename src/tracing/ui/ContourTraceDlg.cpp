/*
 * Runs a wizard dialog that turns a picture into cutting contours in three steps: masking,
 * smoothing and offsetting. FViewMode says which step is current, and Next and Back move it
 * together with the page in MyTabs. The heavy work is done by the model in FTraceMan: Connect
 * hands it the picture, DoTrace and DoSmooth make the curves, ComputeCutContour builds the cutting
 * contour from them, and DoFinished packs everything into FContourResult. Long runs stay
 * interruptible because their progress callbacks pump events while FBusy and an application-wide
 * event filter hold other commands back. Slider changes mostly just set flags, which IdleHandler
 * turns into one recomputation later.
 */
#include "tracing/ui/ContourTraceDlg.h"

#include "controls/menu/AppIdleHook.h"
#include "controls/kit/DevicePixelFrame.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/kit/ToolIcons.h"
#include "curves/CompoundGeo.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/LogClass.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "platform/gui/PathDataQt.h"
#include "render/gl/GLGraphics.h"
#include "tracing/ContourTraceModel.h"
#include "weld/job/GeoContourManager.h"
#include "foundation/text/TransText.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The steps' stack with its frame on the outermost device pixels it is given (at a fractional screen
// scale the style's top line was cut).
class TStepStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    // At whole-number scales the style's own frame is used unchanged. The hand-made road fills the
    // style option exactly as QFrame would, so both roads draw the same shape and state and differ
    // in where the lines land.
    void paintEvent(QPaintEvent* e) override
    {
        if (!HasFractionalScale(*this)) {
            QStackedWidget::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        PaintShapedFrameOnDevicePixels(*this, p, opt);
    }
};

} // namespace

// While a trace or a smoothing runs, the progress callbacks let the event loop run briefly so the
// window repaints and the stop button can be pressed. This filter keeps every other input (and the
// closing of windows) away, so no command of the wizard or of the main window starts meanwhile.
class TTraceInputGuard : public QObject {
public:
    // The stop widget is only referred to, so it must outlive the guard. The callback is copied in
    // and may be empty, in which case Escape is swallowed without any effect.
    TTraceInputGuard(QWidget* stop, std::function<void()> onAbort) : FStop(stop), FOnAbort(std::move(onAbort)) {}

protected:
    // Installed on the application object, so it sees events for every widget of the program and
    // not just the dialog's. Returning true ends an event here. Types not listed, such as paint
    // and timer events, pass through, which is what keeps the window repainting during a run.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        // Shortcuts are matched apart from the normal key delivery, so blocking key presses alone
        // would still let a menu command start in the middle of a run.
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride: return true;
        case QEvent::Close:
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
                // A close event arrives already accepted, and QWidget::close() looks at that state
                // afterwards. Swallowing the event without ignore() would therefore still let the
                // window close.
                e->ignore();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            // A key press passes through the window object first and then reaches the widget.
            // Testing for a widget makes one press of Escape request the abort once, on the second
            // of these deliveries.
            if (o->isWidgetType() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                if (FOnAbort)
                    FOnAbort();
                return true;
            }
            // Any other key is judged like mouse input, so Space on the focused stop button still
            // presses it.
            [[fallthrough]];
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            // Window-level events go on to the widget under the mouse, where they are judged.
            if (!o->isWidgetType())
                return false;
            // Input goes through when its target is the stop widget or lies inside it. With no
            // stop widget all of the listed input to widgets is swallowed.
            return !(FStop && (o == FStop || FStop->isAncestorOf(static_cast<QWidget*>(o))));
        default: return false;
        }
    }

private:
    QWidget* FStop;
    std::function<void()> FOnAbort;
};

namespace {

// Keeps a counter raised for a scope, also when it is left by an exception.
struct TCountScope {
    // Held by reference, so the counter must outlive the scope. Counting instead of a plain flag
    // lets scopes nest: the outer one still holds the counter above zero when the inner one ends.
    int32_t& C;
    explicit TCountScope(int32_t& c) : C(c) { ++C; }
    ~TCountScope() { --C; }
};

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

QLabel* Note(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #606060;"));
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The button takes no keyboard focus, so clicking a tool leaves the focus where it was, for
// example in a spin box or on Next.
QToolButton* ToolBtn(const QString& text, const char* name, QWidget* parent, bool checkable = false)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(false);
    b->setMinimumHeight(30);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A tool icon of the program's outlines (48 x 48 box) in the wizard's icon colour, 27 pixels.
QIcon WizardIcon(const QString& name)
{
    // A name without a readable outline gives a null icon. SetIcon then leaves the button as it
    // is, with its caption alone.
    TPathData path;
    if (!path.FromSvg(GetToolIconPathString(name)))
        return {};
    QIcon icon;
    // One pixmap for normal screens and one for double density, so the icon stays sharp on both.
    // The 48-unit box is scaled by 27 / 48 = 0.5625 for the 27-pixel pixmap and by 1.125 for the
    // 54-pixel one.
    for (const int scale : {1, 2}) {
        QPixmap pm(27 * scale, 27 * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(27.0 * scale / 48, 27.0 * scale / 48);
        p.fillPath(PathDataToPainterPath(path), QColor::fromRgba(0xFF6386BFu));
        p.end();
        // Set after painting has ended. Were the ratio set earlier, the painter would work in
        // logical units and apply the factor of two a second time.
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

void SetIcon(QToolButton* b, const char* name)
{
    const QIcon icon = WizardIcon(QLatin1String(name));
    if (icon.isNull())
        return;
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    // The choice rests on the caption at this moment, so the text must be set before the icon.
    b->setToolButtonStyle(b->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// A track bar with its spin box beside it; both always show one value.
QWidget* SliderPair(const QString& caption, int lo, int hi, int v, QSlider*& tb, QSpinBox*& sb, const char* tbName,
                    const char* sbName, QWidget* parent)
{
    // Gives both widgets back through tb and sb; the returned parent widget owns them. Each one
    // passes its changes to the other, and the comparison ends the echo after one round. Code that
    // wants to follow the value need only connect to the slider, since typing in the spin box
    // moves the slider too.
    auto* w = new QWidget(parent);
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(caption, w), 0, 0, 1, 2);
    tb = Named(new QSlider(Qt::Horizontal, w), tbName);
    tb->setRange(lo, hi);
    tb->setValue(v);
    sb = Named(new QSpinBox(w), sbName);
    sb->setRange(lo, hi);
    sb->setValue(v);
    sb->setFixedWidth(64);
    g->addWidget(tb, 1, 0);
    g->addWidget(sb, 1, 1);
    // Connected after the initial setValue calls, so building the pair sets off no exchange
    // between the two.
    QObject::connect(tb, &QSlider::valueChanged, sb, [sb](int x) {
        if (sb->value() != x)
            sb->setValue(x);
    });
    QObject::connect(sb, qOverload<int>(&QSpinBox::valueChanged), tb, [tb](int x) {
        if (tb->value() != x)
            tb->setValue(x);
    });
    return w;
}

void SetSwatch(QWidget* w, uint32_t argb)
{
    // The alpha byte is masked off and the rest padded to six hex digits, as the style sheet
    // needs: 0xFF0000FF becomes #0000ff, where an unpadded number would give just #ff.
    w->setStyleSheet(QStringLiteral("background-color: #%1; border: 1px solid #808080;")
                         .arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
}

} // namespace

// --- Result -----------------------------------------------------------------------------------------

TContourResult::TContourResult() = default;
TContourResult::~TContourResult() = default;

// --- Form -------------------------------------------------------------------------------------------

TContourTraceDlg::TContourTraceDlg(QWidget* parent)
    : QDialog(parent), FPB(std::make_unique<TNativePaintboxWrapper>()),
      FTraceMan(std::make_unique<TContourTraceModel>())
{
    setObjectName(QStringLiteral("FrmCntTrace"));
    setWindowTitle(QStringLiteral("Create Cut Contours"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(1015, 675);
    // Passing null installs the built-in clock. It has to be there before Now() is first called,
    // because calling an empty std::function throws.
    SetClock(nullptr);
    // The controls get their starting values before any signal is connected, so building them
    // triggers no handler. From WireControls on, a change made in code does reach the handlers
    // unless FUpdatingScreen is raised.
    BuildControls();
    WireControls();

    // Creation: hidden tab headers (a stack), notes shown and their tools hidden.
    ColorRangePanel->hide();
    lbColorNote->show();
    DrawToolsPanel->hide();
    lbDrawNote->show();
    // These boxes are already unchecked, and Qt sends no toggled signal when the state stays the
    // same. That is why the panels and notes belonging to them are shown or hidden by hand here.
    cbColorRange->setChecked(false);
    cbBleed->setChecked(false);
    BleedPanel->hide();
    ProgressBar->hide();
    BusyIndicator->hide();
    btnWireframe->hide();
    PickSwatch->hide();
    btnDelPick->hide();
    lbHint->clear();

    SetViewSizeFromWrapper();
    FSketchTool = stNone;
    SelectPaintMode(1);
    cbShowGrid->setChecked(true);
    ShowGridChanged();
    // Has to precede ShowStepButtons, which chooses the visible tool buttons by this mode.
    FViewMode = vmMask;
    MyTabs->setCurrentIndex(0);
    AdaptMaskControls(false);
    ShowStepButtons();
    UpdateMaskButtons();
    // An error reported by the model is kept instead of shown, because it may come in the middle
    // of a run, when the input guard would swallow the clicks meant for a message box. DoTrace,
    // DoSmooth and ComputeCutContour show it when they are through. A later error replaces an
    // earlier one that has not been shown.
    FTraceMan->OnError = [this](const QString& s) { FPendingError = s; };
    AppIdleSubscribe(this, TIdleEvent(this, &TContourTraceDlg::IdleHandler));

    // Shown on top of other windows, once more when the one-shot timer fires.
    FShowTimer = new QTimer(this);
    FShowTimer->setSingleShot(true);
    FShowTimer->setInterval(1000);
    connect(FShowTimer, &QTimer::timeout, this, [this] {
        raise();
        activateWindow();
    });
}

TContourTraceDlg::~TContourTraceDlg()
{
    // The idle hook holds a handler bound to this object, so it is taken out before any member
    // goes away.
    AppIdleUnsubscribe(this);
    if (FInputGuard)
        qApp->removeEventFilter(FInputGuard.get());
    FContourResult.Reset();
}

// Qt's parent ownership deletes all of these widgets with the dialog, so the members pointing to
// them are plain pointers. Object names equal the member names and serve to find a control from
// outside.
void TContourTraceDlg::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 0, 8, 8);
    root->setSpacing(4);

    // Tool bar.
    ToolBar = Named(new QWidget(this), "ToolBar");
    ToolBar->setFixedHeight(41);
    auto* tl = new QHBoxLayout(ToolBar);
    tl->setContentsMargins(0, 5, 0, 5);
    btnPan = ToolBtn(QStringLiteral("Pan"), "btnPan", ToolBar, true);
    btnZoom = ToolBtn(QStringLiteral("Zoom"), "btnZoom", ToolBar, true);
    btnZoomIn = ToolBtn(QStringLiteral("Zoom In"), "btnZoomIn", ToolBar);
    btnZoomOut = ToolBtn(QStringLiteral("Zoom Out"), "btnZoomOut", ToolBar);
    btnViewAll = ToolBtn(QStringLiteral("View All"), "btnViewAll", ToolBar);
    btnUndo = ToolBtn(QStringLiteral("Undo"), "btnUndo", ToolBar);
    btnRedo = ToolBtn(QStringLiteral("Redo"), "btnRedo", ToolBar);
    btnWireframe = ToolBtn(QStringLiteral("Wireframe view"), "btnWireframe", ToolBar, true);
    for (QToolButton* b : {btnPan, btnZoom, btnZoomIn, btnZoomOut, btnViewAll})
        tl->addWidget(b);
    tl->addSpacing(16);
    for (QToolButton* b : {btnUndo, btnRedo, btnWireframe})
        tl->addWidget(b);
    tl->addStretch(1);
    root->addWidget(ToolBar);

    auto* body = new QHBoxLayout();
    body->setSpacing(10);
    root->addLayout(body, 1);

    // Paint box with its scroll bars (608 x 573 together).
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    auto* view = new QGridLayout();
    view->setSpacing(0);
    PaintBox = Named(new TTracePaintBox(this, this), "PaintBox");
    PaintBox->setFixedSize(592, 557);
    sbHorz = Named(new QScrollBar(Qt::Horizontal, this), "sbHorz");
    sbVert = Named(new QScrollBar(Qt::Vertical, this), "sbVert");
    sbHorz->setFixedHeight(16);
    sbVert->setFixedWidth(16);
    btnCorner = Named(new QToolButton(this), "btnCorner");
    btnCorner->setFixedSize(16, 16);
    btnCorner->setToolTip(TransStr(QStringLiteral("(__View All__)")));
    btnCorner->setFocusPolicy(Qt::NoFocus);
    view->addWidget(PaintBox, 0, 0);
    view->addWidget(sbVert, 0, 1);
    view->addWidget(sbHorz, 1, 0);
    view->addWidget(btnCorner, 1, 1);
    left->addLayout(view);
    auto* status = new QHBoxLayout();
    lbHint = Named(new QLabel(this), "lbHint");
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(14);
    BusyIndicator = Named(new QWidget(this), "BusyIndicator");
    auto* bl = new QHBoxLayout(BusyIndicator);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new QLabel(TransStr(QStringLiteral("(__Working...__)")), BusyIndicator));
    btnStop = Named(new QPushButton(QStringLiteral("Stop"), BusyIndicator), "btnStop");
    bl->addWidget(btnStop);
    status->addWidget(lbHint, 1);
    status->addWidget(ProgressBar, 1);
    status->addWidget(BusyIndicator);
    left->addLayout(status);
    left->addStretch(1);
    body->addLayout(left);

    // Steps (a stack: the tabs' headers are hidden).
    auto* right = new QVBoxLayout();
    MyTabs = Named(new TStepStack(this), "MyTabs");
    // The height matches the view on the left, where the 557-pixel paint box and the 16-pixel
    // scroll bar also make 573, so both columns end on the same line.
    MyTabs->setFixedSize(372, 573);
    MyTabs->setFrameShape(QFrame::StyledPanel);
    right->addWidget(MyTabs);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnNext = Named(new QPushButton(QStringLiteral("Next"), this), "btnNext");
    btnCancel->setMinimumWidth(100);
    btnNext->setMinimumWidth(100);
    btnNext->setDefault(true);
    // The wizard opens with the focus on Next: Enter goes on rather than cancelling.
    btnNext->setFocus();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnNext);
    right->addLayout(buttons);
    body->addLayout(right);

    // Mask step.
    auto* mask = Named(new QWidget(MyTabs), "TabMask");
    auto* ml = new QVBoxLayout(mask);
    ml->setSpacing(6);
    ml->addWidget(Heading(TransStr(QStringLiteral("(__Remove background__)")), mask));
    ml->addWidget(SliderPair(TransStr(QStringLiteral("(__Mask Tolerance__)")), 0, 100, 25, tbMaskTol, sbMaskTol,
                             "tbMaskTol", "sbMaskTol", mask));
    lbOpacity = Named(new QLabel(QStringLiteral("Preview opacity"), mask), "lbOpacity");
    ml->addWidget(lbOpacity);
    tbOpacity = Named(new QSlider(Qt::Horizontal, mask), "tbOpacity");
    tbOpacity->setRange(0, 100);
    tbOpacity->setValue(55);
    ml->addWidget(tbOpacity);
    cbShowGrid = Named(new QCheckBox(QStringLiteral("Show Grid"), mask), "cbShowGrid");
    ml->addWidget(cbShowGrid);
    lbGridNote = Note(QStringLiteral("(View tinted mask layer or grid layer)"), mask, "lbGridNote");
    ml->addWidget(lbGridNote);
    swUseArtMask = Named(new QCheckBox(QStringLiteral("Use Artwork mask"), mask), "swUseArtMask");
    ml->addWidget(swUseArtMask);
    ml->addSpacing(6);
    ml->addWidget(Heading(TransStr(QStringLiteral("(__Advanced Masking tools__)")), mask));
    cbColorRange = Named(new QCheckBox(QStringLiteral("Select Color Range"), mask), "cbColorRange");
    ml->addWidget(cbColorRange);
    lbColorNote = Note(QStringLiteral("Use the mouse to select colors in the artwork that you want to be "
                                      "included/removed from the traced result"),
                       mask, "lbColorNote");
    ml->addWidget(lbColorNote);
    ColorRangePanel = Named(new QWidget(mask), "ColorRangePanel");
    {
        auto* g = new QGridLayout(ColorRangePanel);
        g->setContentsMargins(16, 0, 0, 0);
        btnPickRemove = ToolBtn(QStringLiteral("Remove"), "btnPickRemove", ColorRangePanel, true);
        btnPickInclude = ToolBtn(QStringLiteral("Include"), "btnPickInclude", ColorRangePanel, true);
        g->addWidget(btnPickRemove, 0, 0);
        g->addWidget(btnPickInclude, 0, 1);
        PickSwatch = Named(new QLabel(ColorRangePanel), "PickSwatch");
        PickSwatch->setFixedSize(28, 22);
        btnDelPick = ToolBtn(QStringLiteral("Delete"), "btnDelPick", ColorRangePanel);
        g->addWidget(PickSwatch, 0, 2);
        g->addWidget(btnDelPick, 0, 3);
        g->addWidget(new QLabel(TransStr(QStringLiteral("(__Color Tolerance__)")), ColorRangePanel), 1, 0, 1, 2);
        tbColorTol = Named(new QSlider(Qt::Horizontal, ColorRangePanel), "tbColorTol");
        tbColorTol->setRange(0, 100);
        tbColorTol->setValue(40);
        lbColorTol = Named(new QLabel(QStringLiteral("40"), ColorRangePanel), "lbColorTol");
        g->addWidget(tbColorTol, 2, 0, 1, 3);
        g->addWidget(lbColorTol, 2, 3);
    }
    ml->addWidget(ColorRangePanel);
    cbDrawTools = Named(new QCheckBox(QStringLiteral("Drawing tools"), mask), "cbDrawTools");
    ml->addWidget(cbDrawTools);
    lbDrawNote = Note(QStringLiteral("Manually select parts of the artwork to remove/keep using simple drawing "
                                     "shape tools."),
                      mask, "lbDrawNote");
    ml->addWidget(lbDrawNote);
    DrawToolsPanel = Named(new QWidget(mask), "DrawToolsPanel");
    {
        auto* g = new QGridLayout(DrawToolsPanel);
        g->setContentsMargins(16, 0, 0, 0);
        btnSketch = ToolBtn(QStringLiteral("Sketch"), "btnSketch", DrawToolsPanel, true);
        btnLasso = ToolBtn(QStringLiteral("Lasso"), "btnLasso", DrawToolsPanel, true);
        btnCurve = ToolBtn(QStringLiteral("Curve"), "btnCurve", DrawToolsPanel, true);
        btnRect = ToolBtn(QStringLiteral("Rectangle"), "btnRect", DrawToolsPanel, true);
        // Two tools a row: four with their captions in one row leave "Rectangle" too little room in
        // French, Spanish, Italian and Dutch.
        g->addWidget(btnSketch, 0, 0, 1, 2);
        g->addWidget(btnLasso, 0, 2, 1, 2);
        g->addWidget(btnCurve, 1, 0, 1, 2);
        g->addWidget(btnRect, 1, 2, 1, 2);
        rbRemove = Named(new QRadioButton(QStringLiteral("Remove brush"), DrawToolsPanel), "rbRemove");
        rbInclude = Named(new QRadioButton(QStringLiteral("Include brush"), DrawToolsPanel), "rbInclude");
        g->addWidget(rbRemove, 2, 0, 1, 2);
        g->addWidget(rbInclude, 2, 2, 1, 2);
    }
    ml->addWidget(DrawToolsPanel);
    SetIcon(btnSketch, "freedraw");
    SetIcon(btnLasso, "lasso");
    SetIcon(btnCurve, "pen");
    SetIcon(btnRect, "square");
    SetIcon(btnPickRemove, "eyedropper");
    SetIcon(btnPickInclude, "eyedropper");
    auto* ir = new QHBoxLayout();
    btnInvert = Named(new QPushButton(QStringLiteral("Invert last drawing"), mask), "btnInvert");
    btnResetAll = Named(new QPushButton(QStringLiteral("Reset All"), mask), "btnResetAll");
    btnInvert->setEnabled(false);
    btnResetAll->setEnabled(false);
    ir->addWidget(btnInvert);
    ir->addWidget(btnResetAll);
    ml->addLayout(ir);
    ml->addStretch(1);
    MyTabs->addWidget(mask);

    // Smoothing step.
    auto* smooth = Named(new QWidget(MyTabs), "TabSmooth");
    auto* sl = new QVBoxLayout(smooth);
    sl->setSpacing(8);
    sl->addWidget(Heading(TransStr(QStringLiteral("(__Traced Contours__)")), smooth));
    sl->addWidget(SliderPair(TransStr(QStringLiteral("(__Smoothing level__)")), 0, 100, 60, tbSmooth, sbSmooth,
                             "tbSmooth", "sbSmooth", smooth));
    sl->addWidget(SliderPair(TransStr(QStringLiteral("(__Minimum contour area__)")), 1, 500, 25, tbMinArea, sbMinArea,
                             "tbMinArea", "sbMinArea", smooth));
    cbHoles = Named(new QCheckBox(QStringLiteral("Include holes"), smooth), "cbHoles");
    cbHoles->setChecked(true);
    sl->addWidget(cbHoles);
    btnResmooth = Named(new QPushButton(QStringLiteral("Re-smooth contours"), smooth), "btnResmooth");
    // The enabled state of this button also serves as the mark that the curves lag behind the
    // settings. A moved smoothing slider and an unsuccessful smoothing turn it on, a successful
    // one turns it off, and both BtnNextClick and IdleHandler read it to decide whether to smooth.
    btnResmooth->setEnabled(false);
    sl->addWidget(btnResmooth);
    sl->addStretch(1);
    MyTabs->addWidget(smooth);

    // Offset step.
    auto* os = Named(new QWidget(MyTabs), "TabOffset");
    auto* ol = new QVBoxLayout(os);
    ol->setSpacing(6);
    ol->addWidget(Heading(TransStr(QStringLiteral("(__Cutting Contours__)")), os));
    ol->addWidget(SliderPair(TransStr(QStringLiteral("(__Contour Offset__)")), 0, 100, 0, tbOffset, sbOffset,
                             "tbOffset", "sbOffset", os));
    cbInset = Named(new QCheckBox(QStringLiteral("Inset"), os), "cbInset");
    ol->addWidget(cbInset);
    cbOSHoles = Named(new QCheckBox(QStringLiteral("Include holes"), os), "cbOSHoles");
    cbOSHoles->setChecked(true);
    ol->addWidget(cbOSHoles);
    ol->addSpacing(6);
    cbBleed = Named(new QCheckBox(QStringLiteral("Include Contour bleed"), os), "cbBleed");
    ol->addWidget(cbBleed);
    ol->addWidget(Note(TransStr(QStringLiteral("(__Adding a bleed helps eliminate alignment issues when cutting by "
                                               "adding a slight border around the artwork.__)")),
                       os));
    BleedPanel = Named(new QWidget(os), "BleedPanel");
    {
        auto* g = new QGridLayout(BleedPanel);
        g->setContentsMargins(16, 0, 0, 0);
        g->addWidget(new QLabel(TransStr(QStringLiteral("(__Bleed color__)")), BleedPanel), 0, 0);
        BleedColorBox = Named(new QToolButton(BleedPanel), "BleedColorBox");
        BleedColorBox->setFixedSize(48, 22);
        btnBleedPick = ToolBtn(QStringLiteral("Pick"), "btnBleedPick", BleedPanel, true);
        btnBleedPick->setToolTip(TransStr(QStringLiteral("(__Pick the bleed colour from the image__)")));
        g->addWidget(BleedColorBox, 0, 1);
        g->addWidget(btnBleedPick, 0, 2);
        g->addWidget(new QLabel(TransStr(QStringLiteral("(__Bleed offset__)")), BleedPanel), 1, 0);
        sbBleedOS = Named(new QSpinBox(BleedPanel), "sbBleedOS");
        sbBleedOS->setRange(0, 100);
        sbBleedOS->setValue(4);
        g->addWidget(sbBleedOS, 1, 1, 1, 2);
        cbInnerBleed = Named(new QCheckBox(QStringLiteral("Include small inner bleed"), BleedPanel), "cbInnerBleed");
        cbInnerBleed->setChecked(true);
        g->addWidget(cbInnerBleed, 2, 0, 1, 3);
        auto* n = Note(TransStr(QStringLiteral("(__Use this setting if your artwork border is all the same color, to "
                                               "improve the print quality.__)")),
                       BleedPanel);
        g->addWidget(n, 3, 0, 1, 3);
    }
    ol->addWidget(BleedPanel);
    SetIcon(btnBleedPick, "eyedropper");
    cbClip = Named(new QCheckBox(QStringLiteral("Clip artwork (hide background)"), os), "cbClip");
    cbClip->setChecked(true);
    ol->addWidget(cbClip);
    ol->addStretch(1);
    MyTabs->addWidget(os);
    // Kept for the end because it touches both the swatch and the paint box, which must exist by
    // then.
    SetBleedColor(0xFFFFFFFFu);
}

// Handlers that do real work go through RunCommand, so an exception ends there. Those that code
// may trigger while it sets up controls test FUpdatingScreen first, which keeps such changes from
// being taken for the user's.
void TContourTraceDlg::WireControls()
{
    connect(btnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { AbortWork(); });
    connect(btnResmooth, &QPushButton::clicked, this, [this] { ReSmoothClick(); });

    // Tool bar.
    connect(btnZoom, &QToolButton::pressed, this, [this] { ZoomBtnPressed(); });
    connect(btnZoom, &QToolButton::released, this, [this] { RunCommand("Zoom", [this] { ZoomBtnReleased(); }); });
    connect(btnPan, &QToolButton::pressed, this, [this] { PanBtnPressed(); });
    connect(btnPan, &QToolButton::released, this, [this] { RunCommand("Pan", [this] { PanBtnReleased(); }); });
    // Makes a slot from a zoom method of the model: run it, then refresh the view. The returned
    // lambda has its own copies of this and f, so it stays valid after this function has ended.
    auto zoomCmd = [this](void (TContourTraceModel::*f)()) {
        return [this, f] {
            RunCommand("Zoom", [this, f] {
                (FTraceMan.get()->*f)();
                Refresh();
            });
        };
    };
    connect(btnZoomIn, &QToolButton::clicked, this, zoomCmd(&TContourTraceModel::ZoomIn));
    connect(btnZoomOut, &QToolButton::clicked, this, zoomCmd(&TContourTraceModel::ZoomOut));
    connect(btnViewAll, &QToolButton::clicked, this, zoomCmd(&TContourTraceModel::ZoomToAll));
    connect(btnCorner, &QToolButton::pressed, this, [this] { RunCommand("View All", [this] { CornerPressed(); }); });
    connect(btnCorner, &QToolButton::released, this, [this] { RunCommand("View All", [this] { CornerReleased(); }); });
    connect(btnUndo, &QToolButton::clicked, this, [this] { RunCommand("Undo", [this] { MaskUndo(); }); });
    connect(btnRedo, &QToolButton::clicked, this, [this] { RunCommand("Redo", [this] { MaskRedo(); }); });
    connect(btnWireframe, &QToolButton::toggled, this, [this] { PaintBox->update(); });
    connect(sbHorz, &QScrollBar::valueChanged, this, [this](int v) { ScrollHorz(v); });
    connect(sbVert, &QScrollBar::valueChanged, this, [this](int v) { ScrollVert(v); });

    // Mask step.
    connect(tbMaskTol, &QSlider::valueChanged, this, [this] {
        if (FUpdatingScreen == 0)
            PaintBox->update();
    });
    connect(tbOpacity, &QSlider::valueChanged, this, [this] { PaintBox->update(); });
    connect(cbShowGrid, &QCheckBox::toggled, this, [this] { ShowGridChanged(); });
    connect(swUseArtMask, &QCheckBox::toggled, this,
            [this] { RunCommand("Use Artwork mask", [this] { UseArtMaskChanged(); }); });
    connect(cbColorRange, &QCheckBox::toggled, this,
            [this] { RunCommand("Select Color Range", [this] { ColorRangeChanged(); }); });
    connect(cbDrawTools, &QCheckBox::toggled, this, [this] { DrawToolsChanged(); });
    connect(tbColorTol, &QSlider::valueChanged, this,
            [this] { RunCommand("Color Tolerance", [this] { ColorTolChanged(); }); });
    connect(btnDelPick, &QToolButton::clicked, this,
            [this] { RunCommand("Delete pick", [this] { DeleteLastPick(); }); });
    const std::pair<QToolButton*, int32_t> tools[] = {{btnSketch, stSketch},         {btnLasso, stLasso},
                                                      {btnCurve, stCurve},           {btnRect, stRect},
                                                      {btnPickRemove, stPickRemove}, {btnPickInclude, stPickInclude}};
    // Clicking the tool that is already active selects stNone and so switches it off. The tag is
    // copied into the capture under its own name because a structured binding cannot be captured
    // directly in C++17.
    for (const auto& [b, tag] : tools) {
        b->setProperty("Tag", tag);
        connect(b, &QToolButton::clicked, this, [this, tag = tag] { SelectTool(FSketchTool == tag ? stNone : tag); });
    }
    // A change of choice makes both radio buttons send toggled, one with false. Testing for on
    // lets the newly chosen button alone set the mode.
    connect(rbRemove, &QRadioButton::toggled, this, [this](bool on) {
        if (on && FUpdatingScreen == 0)
            SelectPaintMode(1);
    });
    connect(rbInclude, &QRadioButton::toggled, this, [this](bool on) {
        if (on && FUpdatingScreen == 0)
            SelectPaintMode(2);
    });
    connect(btnInvert, &QPushButton::clicked, this, [this] { RunCommand("Invert", [this] { InvertLastDrawing(); }); });
    connect(btnResetAll, &QPushButton::clicked, this, [this] { RunCommand("Reset All", [this] { ResetAllMasks(); }); });

    // Smoothing step.
    connect(tbSmooth, &QSlider::valueChanged, this, [this] {
        if (FUpdatingScreen > 0)
            return;
        btnResmooth->setEnabled(true);
        // Every further move of the slider starts the quiet time again, so dragging it does not
        // smooth at each position. IdleHandler does the smoothing once the slider has rested long
        // enough.
        FSmoothTimer = Now();
        FNeedResmooth = true;
    });
    connect(tbMinArea, &QSlider::valueChanged, this, [this] {
        if (FUpdatingScreen == 0)
            RunCommand("Minimum contour area", [this] { Refresh(); });
    });
    connect(cbHoles, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdatingScreen > 0)
            return;
        FTraceMan->WantHoles = on;
        RunCommand("Include holes", [this] { Refresh(); });
    });

    // Offset step.
    auto needOS = [this] {
        // Just notes the need. However many slider steps arrive before the next idle pass, the
        // contour is computed once, with the values the controls have by then.
        if (FUpdatingScreen == 0)
            FNeedOS = true;
    };
    connect(tbOffset, &QSlider::valueChanged, this, needOS);
    connect(cbInset, &QCheckBox::toggled, this, needOS);
    connect(cbOSHoles, &QCheckBox::toggled, this, needOS);
    connect(cbBleed, &QCheckBox::toggled, this, [this](bool on) {
        BleedPanel->setVisible(on);
        PaintBox->update();
    });
    for (QCheckBox* c : {cbInnerBleed, cbClip})
        connect(c, &QCheckBox::toggled, this, [this] { PaintBox->update(); });
    // The width of the bleed, like the inner bleed and the clipping, has no part in the cutting
    // contour. A repaint is therefore enough, and DoFinished reads the values when it fills the
    // result.
    connect(sbBleedOS, qOverload<int>(&QSpinBox::valueChanged), this, [this] { PaintBox->update(); });
    connect(BleedColorBox, &QToolButton::clicked, this, [this] {
        RunCommand("Bleed color", [this] {
            QColorDialog dlg(QColor::fromRgba(FBleedCol), this);
            dlg.setObjectName(QStringLiteral("BleedColorDialog"));
            // Alpha is forced to full, so a choice of 0x80FF0000 is stored as 0xFFFF0000. Leaving
            // the dialog in any other way keeps the old colour.
            if (ShowFormModal(&dlg) == mrOk)
                SetBleedColor(dlg.currentColor().rgba() | 0xFF000000u);
        });
    });
    connect(btnBleedPick, &QToolButton::clicked, this,
            [this](bool on) { SelectZoomPanMode(on ? zpBleedPick : zpNone); });
}

// The barrier between the wizard's work and Qt's event loop, which does not support exceptions
// escaping from a slot. It also receives what DoTrace and DoSmooth throw again after tidying up.
// The name in what goes into the log alone; the user sees the message of the exception.
void TContourTraceDlg::RunCommand(const char* what, const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Trace wizard, %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        LogMsg(QStringLiteral("Trace wizard, %1: unknown error").arg(QLatin1String(what)));
        ShowError(TransStr(QStringLiteral("(__unknown error__)")));
    }
}

void TContourTraceDlg::ShowError(const QString& msg) { ModalMessageDlg(msg, mtError, mbOK); }

void TContourTraceDlg::ShowPendingError()
{
    if (FPendingError.isEmpty())
        return;
    // The text is taken out before the box opens. The box runs an event loop of its own, and with
    // the member already empty nothing called from there can show the same message again.
    const QString msg = std::exchange(FPendingError, QString());
    ShowError(msg);
}

// A supplied clock must count in milliseconds, since its differences are compared with the
// millisecond limits. Its starting point does not matter. The built-in one shares its timer with
// every copy of the function, so the timer lives as long as any copy does.
void TContourTraceDlg::SetClock(std::function<int64_t()> aClock)
{
    if (aClock) {
        FClock = std::move(aClock);
        return;
    }
    auto t = std::make_shared<QElapsedTimer>();
    t->start();
    FClock = [t] { return int64_t(t->elapsed()); };
}

int64_t TContourTraceDlg::Now() const { return FClock(); }

// Squaring gives fine control at the low end of the slider: 25 gives 0.0625 * 255, rounded to 16,
// 50 gives 64 and 100 gives 255. The lower limit makes 0 come out as 1, and values outside 0 to
// 100 are clamped first.
uint8_t TContourTraceDlg::MaskTolerance255(int32_t v)
{
    const double f = double(std::clamp(v, 0, 100)) / 100;
    return uint8_t(std::max(1, int(std::lround(f * f * 255))));
}

// The offset grows with the picture's diagonal, so one setting looks alike on small and large
// pictures. Full scale is 2.5 percent of it: for 3000 x 4000 pixels the diagonal is 5000, so 100
// gives 125 pixels and 20 gives 25. An inset is the same distance with a negative sign. The
// squares are formed in double, where large sizes cannot overflow an int.
float TContourTraceDlg::OffsetInPixels(int32_t v, int32_t W, int32_t H, bool Inset)
{
    const double d = std::sqrt(double(W) * W + double(H) * H);
    const float os = float(double(v) / 200 * 0.05 * d);
    return Inset ? -os : os;
}

uint8_t TContourTraceDlg::CurrTol255() const { return MaskTolerance255(tbMaskTol->value()); }

float TContourTraceDlg::CurrOffset() const
{
    // Without a picture there is no diagonal to measure. DoFinished relies on reading the offset
    // before it lets the picture go.
    if (FSrcBM.isNull())
        return 0;
    return OffsetInPixels(sbOffset->value(), FSrcBM.width(), FSrcBM.height(), cbInset->isChecked());
}

void TContourTraceDlg::SetBleedColor(uint32_t c)
{
    FBleedCol = c;
    SetSwatch(BleedColorBox, c);
    PaintBox->update();
}

// --- Connect, refresh ---------------------------------------------------------------------------

void TContourTraceDlg::SetViewSizeFromWrapper()
{
    // The position is taken relative to the dialog, not the screen. The wrapper gets it with the
    // pixel ratio first, and the model is then given the wrapper's native size in place of the
    // widget's logical 592 x 557.
    const QPoint o = PaintBox->mapTo(this, QPoint(0, 0));
    FPB->ValidateScaleAndSize(
        float(PaintBox->devicePixelRatioF()),
        TRectF(float(o.x()), float(o.y()), float(o.x() + PaintBox->width()), float(o.y() + PaintBox->height())));
    FTraceMan->SetViewWidth(FPB->NativeWidth());
    FTraceMan->SetViewHeight(FPB->NativeHeight());
}

void TContourTraceDlg::Connect(const QImage& aSrcBM)
{
    RunCommand("Connect", [&] {
        FSrcBM = aSrcBM;
        FTraceMan->SetSrcBM(FSrcBM);
        if (!FSrcBM.isNull()) {
            // The view size has to be known before ZoomToAll can fit the picture into it. The
            // alpha question below likewise needs the model to have the picture already.
            SetViewSizeFromWrapper();
            FTraceMan->ZoomToAll();
            AdaptMaskControls(FTraceMan->SrcHasAlpha());
        }
        Refresh();
        setWindowTitle(windowTitle() + QStringLiteral("  ") +
                       TransStrSubst(QStringLiteral("(__([width] x [height] pixels)__)"),
                                     {QString::number(FSrcBM.width()), QString::number(FSrcBM.height())}));
    });
}

void TContourTraceDlg::AdaptMaskControls(bool hasAlpha)
{
    // Raised so that the handlers which test it ignore these changes. The starting values depend
    // on transparency: with an alpha channel the artwork mask is on, the tolerance is 50 and
    // clipping is off; without one the tolerance is 25 and clipping is on.
    TCountScope u(FUpdatingScreen);
    swUseArtMask->setVisible(hasAlpha);
    swUseArtMask->setChecked(hasAlpha);
    FTraceMan->UseSrcAlpha = hasAlpha;
    tbMaskTol->setValue(hasAlpha ? 50 : 25);
    cbClip->setChecked(!hasAlpha);
}

void TContourTraceDlg::Refresh()
{
    FLastX = FLastY = -1000;
    FTraceMan->ValidateZoom();
    FTraceMan->ValidateABMap();
    // This queues a repaint without painting at once, so several refreshes within one command end
    // in a single paint, after the zoom has been brought up to date.
    PaintBox->update();
    UpdateScrollBars();
}

void TContourTraceDlg::ShowStepButtons()
{
    // Follows FViewMode, so it must run after each change of step. BtnNextClick gets this from its
    // scope object, BtnCancelClick calls it at its end.
    btnUndo->setVisible(FViewMode == vmMask);
    btnRedo->setVisible(FViewMode == vmMask);
    btnWireframe->setVisible(FViewMode == vmOffset);
}

// --- Steps --------------------------------------------------------------------------------------

void TContourTraceDlg::BtnNextClick()
{
    if (FBusy > 0)
        return;
    RunCommand("Next", [this] {
        // The step decides for itself whether to smooth, so a smoothing still waiting for its
        // quiet time must not follow it from the idle pass.
        FNeedResmooth = false;
        if (FViewMode == vmOffset) {
            DoFinished();
            return;
        }
        btnNext->setEnabled(false);
        btnCancel->setEnabled(false);
        // Gives the buttons back on every way out: the normal end, the early return after an
        // unsuccessful smoothing, and an exception. By then FViewMode holds the step really
        // reached, which may be the mask step again if the trace failed.
        struct TReenable {
            TContourTraceDlg* F;
            ~TReenable()
            {
                F->ShowStepButtons();
                F->btnNext->setEnabled(true);
                F->btnCancel->setEnabled(true);
            }
        } reenable{this};
        SelectTool(stNone);
        if (FViewMode == vmMask) {
            btnCancel->setText(TransStr(QStringLiteral("(__Back__)")));
            FViewMode = vmTracing;
            Refresh();
            MyTabs->setCurrentIndex(1);
            DoTrace();
        } else if (FViewMode == vmSmooth) {
            // A smoothing level changed within the quiet time (or a smoothing that failed or was
            // stopped) is applied before the cutting contour is built from the curves.
            if (btnResmooth->isEnabled()) {
                DoSmooth();
                // Still enabled means that the smoothing did not succeed. The wizard stays in this
                // step, so no cutting contour is built from outdated curves.
                if (btnResmooth->isEnabled())
                    return;
            }
            {
                // Copying the holes setting would otherwise raise FNeedOS and make the idle pass
                // repeat the computation done a few lines below.
                TCountScope u(FUpdatingScreen);
                cbOSHoles->setChecked(cbHoles->isChecked());
            }
            MyTabs->setCurrentIndex(2);
            FViewMode = vmOffset;
            FTraceMan->WantHoles = cbHoles->isChecked();
            FTraceMan->ProcessNewSrcGeos();
            ComputeCutContour();
            Refresh();
            btnNext->setText(TransStr(QStringLiteral("(__Finished__)")));
            // A result of 0 means no estimate, and the colour stays as it was. The estimate is
            // made each time this step is entered, so it replaces a colour picked on an earlier
            // visit.
            if (const uint32_t c = FTraceMan->EstimateBleedColorFromGeo())
                SetBleedColor(c);
        }
    });
}

void TContourTraceDlg::BtnCancelClick()
{
    if (FBusy > 0)
        return;
    RunCommand("Back", [this] {
        // In the first step the button closes the wizard and sets no result; DoFinished is where
        // FContourResult gets filled, and it closes with mrYes. In the later steps the same button
        // goes back one step.
        if (FViewMode == vmMask) {
            done(mrOk);
            return;
        }
        SelectTool(stNone);
        if (FViewMode == vmSmooth) {
            btnCancel->setText(TransStr(QStringLiteral("(__Cancel__)")));
            FViewMode = vmMask;
            Refresh();
            MyTabs->setCurrentIndex(0);
        } else if (FViewMode == vmOffset) {
            btnNext->setText(TransStr(QStringLiteral("(__Next__)")));
            MyTabs->setCurrentIndex(1);
            // The cutting contour belongs to the offset step and is dropped on leaving it.
            // BtnNextClick computes it afresh when the user comes forward again.
            FTraceMan->SetGeoRes(nullptr);
            FViewMode = vmSmooth;
            FTraceMan->WantHoles = cbHoles->isChecked();
            FTraceMan->InvalidateZoom();
            Refresh();
        }
        ShowStepButtons();
        UpdateMaskButtons();
    });
}

void TContourTraceDlg::ReSmoothClick()
{
    if (FBusy > 0)
        return;
    RunCommand("Re-smooth contours", [this] { DoSmooth(); });
}

// Nothing stops at this point. The flag is handed to the running work by ProgressTick at the next
// progress callback, and BeginProgress clears it so that an old request cannot end the next run.
void TContourTraceDlg::AbortWork() { FAbortRequested = true; }

// Must be paired with EndProgress on every way out, exceptions included, or the program's input
// stays blocked. The upper limit is at least 1 because Qt shows a range of 0 to 0 as an endless
// busy animation; DoSmooth starts with 0 and gets its real range from SmoothProgress.
void TContourTraceDlg::BeginProgress(int32_t aMax)
{
    ProgressBar->setRange(0, std::max(aMax, 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
    MyTabs->setEnabled(false);
    ToolBar->setEnabled(false);
    const TRect& va = FTraceMan->ViewArea();
    // Starts with no height at the top of the view. TraceProgress then moves its lower edge down
    // as rows are finished.
    FProgressRect = TRectF(float(va.Left), float(va.Top), float(va.Right), float(va.Top));
    FAbortRequested = false;
    FProgressTotalTimer = FProgressTimer = Now();
    FProgressShown = true;
    if (!FInputGuard) {
        FInputGuard = std::make_unique<TTraceInputGuard>(btnStop, [this] { AbortWork(); });
        qApp->installEventFilter(FInputGuard.get());
    }
}

void TContourTraceDlg::EndProgress()
{
    if (FInputGuard) {
        qApp->removeEventFilter(FInputGuard.get());
        FInputGuard.reset();
    }
    FProgressShown = false;
    ProgressBar->setValue(0);
    ProgressBar->hide();
    MyTabs->setEnabled(true);
    ToolBar->setEnabled(true);
    BusyIndicator->hide();
}

void TContourTraceDlg::ProgressTick(bool& abort)
{
    const int64_t t = Now();
    // The indicator with the stop button appears when a run has lasted a while, so quick runs do
    // not make it flash up.
    if (t - FProgressTotalTimer > KBusyIndicatorMS && !BusyIndicator->isVisible()) {
        BusyIndicator->show();
        btnStop->setEnabled(true);
    }
    // Limits how often the window is brought up to date, since callbacks may come far more often
    // than is worth painting. repaint() draws at once, where update() would wait for the event
    // loop, and the event handling that follows is held to about 10 ms a time.
    if (t - FProgressTimer >= KProgressRepaintMS) {
        FProgressTimer = t;
        PaintBox->repaint();
        ProgressBar->repaint();
        // Only the stop button and Escape get through (the input guard); see the class comment.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The flag is set here but not cleared, so an abort the caller has already requested stays in
    // force.
    if (FAbortRequested)
        abort = true;
}

void TContourTraceDlg::TraceProgress(int32_t y, bool& abort)
{
    if (Now() - FProgressTotalTimer >= KProgressBandMS) {
        // Puts row y through the view's linear mapping: with VSY 20, VS 0.5 and y 300 the band
        // ends at 20 + 150 = 170. Short traces finish before the time limit and show no band.
        FProgressRect.Bottom = FTraceMan->VSY + FTraceMan->VS * float(y);
        ProgressBar->setValue(y);
    }
    ProgressTick(abort);
}

void TContourTraceDlg::SmoothProgress(int32_t pos, int32_t max, bool& abort)
{
    // The range comes before the position because QProgressBar ignores a value outside its current
    // range, and the range left by BeginProgress(0) ends at 1.
    ProgressBar->setRange(0, std::max(max, 1));
    ProgressBar->setValue(pos);
    ProgressBar->show();
    ProgressTick(abort);
}

void TContourTraceDlg::DoTrace()
{
    TContourTraceModel* M = FTraceMan.get();
    if (!M->SrcBM())
        return;
    // A stop from an earlier run must not linger, because the flag is read again after the trace
    // to tell a stopped run from a picture the tracer refuses.
    M->SetAbortFlag(false);
    M->OnTraceProgressEvent = [this](const IContourImage&, int32_t y, bool& abort) { TraceProgress(y, abort); };
    M->CurrTol255 = CurrTol255();
    FViewMode = vmTracing;
    M->ZoomToAll();
    bool ok = false;
    try {
        // While this is raised, Next, Back, closing and the idle work all turn back at once,
        // although events are being handled inside the trace. It ends with the try block, also
        // when an exception leaves it.
        TCountScope busy(FBusy);
        BeginProgress(M->SrcBM()->height());
        M->ValidateZoom();
        PaintBox->repaint();
        ok = M->PerformTrace();
        EndProgress();
    } catch (...) {
        // The window is put back into the first step before the exception goes on, so the message
        // RunCommand shows appears over a usable wizard.
        EndProgress();
        btnCancel->setText(TransStr(QStringLiteral("(__Cancel__)")));
        MyTabs->setCurrentIndex(0);
        FViewMode = vmMask;
        Refresh();
        throw;
    }
    PaintBox->update();
    if (ok) {
        FViewMode = vmSmooth;
        // Works because the busy scope has already ended: DoSmooth returns at once while FBusy is
        // above zero. The mode is moved on first, so the new curves belong to the smoothing step.
        DoSmooth();
    } else {
        // Back in the first step "Cancel" closes the wizard again, so it reads "Cancel".
        btnCancel->setText(TransStr(QStringLiteral("(__Cancel__)")));
        MyTabs->setCurrentIndex(0);
        FViewMode = vmMask;
        // Neither stopped nor failed: the tracer does not take this picture (one pixel high or
        // wide, or too large for its grid).
        if (!M->AbortFlag() && FPendingError.isEmpty())
            FPendingError = TransStr(QStringLiteral("(__This picture cannot be traced: it is too small or too large.__)"));
    }
    Refresh();
    // Comes after the refresh, so the message stands over the settled window. An error from the
    // smoothing has already been shown and cleared by DoSmooth and does not appear twice.
    ShowPendingError();
}

void TContourTraceDlg::DoSmooth()
{
    TContourTraceModel* M = FTraceMan.get();
    if (!M->SrcBM() || FBusy > 0)
        return;
    bool ok = false;
    {
        // The inner block ends the busy state before the refresh and a possible message box, which
        // would otherwise run with the wizard's commands still locked.
        TCountScope busy(FBusy);
        FNeedResmooth = false;
        try {
            BeginProgress(0);
            M->OnSmoothProgressEvent = [this](int32_t p, int32_t mx, bool& abort) { SmoothProgress(p, mx, abort); };
            // The slider's 0 to 100 becomes 0 to 1, so the starting value of 60 is passed as 0.6.
            M->SmoothValue = float(tbSmooth->value()) / 100;
            M->MinArea = float(tbMinArea->value());
            M->WantHoles = cbHoles->isChecked();
            FViewMode = vmSmooth;
            PaintBox->repaint();
            ok = M->PerformSmooth();
            EndProgress();
        } catch (...) {
            EndProgress();
            btnResmooth->setEnabled(true);
            Refresh();
            throw;
        }
    }
    // After a stopped or unsuccessful run the button stays available, which also makes Next try
    // the smoothing again before it goes on.
    btnResmooth->setEnabled(!ok);
    Refresh();
    ShowPendingError();
}

void TContourTraceDlg::ComputeCutContour()
{
    TContourTraceModel* M = FTraceMan.get();
    if (!M->SrcBM())
        return;
    const float offset = CurrOffset();
    // The slider starts at 1, but the cutting contour uses no limit below 10: a setting of 4
    // counts as 10, while 25 stays 25.
    const float a = float(std::max(tbMinArea->value(), 10));
    TCountScope busy(FBusy);
    M->WantHoles = cbHoles->isChecked();
    M->MinArea = a;
    // The old contour is dropped before the new one is built, so an exception on the way leaves
    // none instead of one that no longer fits the settings. If there is no base geometry, the
    // filter is still called, with an empty compound.
    M->SetGeoRes(nullptr);
    auto cg = MakeRef<TCompoundGeo>();
    if (auto base = M->BuildBaseGeo())
        cg->AddCurve(std::move(base));
    M->SetGeoRes(M->FilterOffsetAndWeldGeos(cg.Get(), offset, a, cbHoles->isChecked(), cbOSHoles->isChecked()));
    cbOSHoles->show();
    ShowPendingError();
}

void TContourTraceDlg::DoFinished()
{
    // An earlier result goes first, so that each early exit below leaves the caller with none.
    FContourResult.Reset();
    TContourTraceModel* M = FTraceMan.get();
    if (!M->SrcBM()) {
        done(mrCancel);
        return;
    }
    // An offset, inset or holes change the idle pass has not taken yet (Enter in the offset's spin
    // box, or "Finished" straight after a change): the cutting contour follows the controls.
    if (FNeedOS) {
        FNeedOS = false;
        ComputeCutContour();
    }
    // Read before the picture is released further down, because CurrOffset returns 0 once FSrcBM
    // is null.
    const float offset = CurrOffset();
    const float side = float(sbMinArea->value());
    std::unique_ptr<TGPGraphicsPath> base;
    if (TRefPtr<TCompoundGeo> cg =
            TContourTraceModel::GetFilteredBaseGeo(M->GeoMan()->RawGeo(), cbOSHoles->isChecked(), side * side)) {
        // Just curve 0 is read afterwards, so the pieces have to be combined before the path is
        // built. If the filter gives nothing or no curve is left, base stays null and the check
        // below ends the wizard without a result.
        cg->CombineAll();
        if (cg->GeoCount() > 0)
            base = cg->GetGeoCurve(0)->BuildPath(0.25f, nullptr);
    }
    if (!base || base->IsEmpty()) {
        // Nothing traced or everything filtered out: no result, and the user is told why.
        ModalMessageDlg(TransStr(QStringLiteral("(__No contour large enough to cut was traced, so nothing is placed.__)")),
                        mtInformation, mbOK);
        done(mrCancel);
        return;
    }
    auto r = MakeRef<TContourResult>();
    auto bm = std::make_unique<TGLBitmap>();
    // The result gets a deep copy of the pixels, so it does not depend on the dialog's picture,
    // which is released below.
    bm->SetBM(std::make_unique<QImage>(FSrcBM.copy()));
    r->ABitmap = TSharedGLBM::Create(std::move(bm));
    r->OffetVal = offset;
    r->BleedCol = FBleedCol;
    r->BleedOS = float(sbBleedOS->value());
    r->ABasePath = std::move(base);
    r->WantClip = cbClip->isChecked();
    r->InnerBleed = cbInnerBleed->isChecked();
    r->WantBleed = cbBleed->isChecked();
    M->WantHoles = cbOSHoles->isChecked();
    const float a = std::max(side, 10.0f);
    M->MinArea = a * a;
    // Without a cutting contour this path is left unset, while the base path has been checked and
    // is there in every result.
    if (M->GeoRes())
        r->ACutPath = M->GeoRes()->BuildPath(0.25f, nullptr);
    // Published when all fields are filled, so a failure further up leaves no half-made result
    // behind.
    FContourResult = r;
    FSrcBM = QImage();
    done(mrYes);
}

void TContourTraceDlg::IdleHandler(QObject*, bool&)
{
    // Events are also handled inside a trace or a smoothing, so an idle pass may come while one is
    // running. It then leaves the flags standing, and a later pass takes them up.
    if (FPainting || FBusy > 0)
        return;
    RunCommand("Idle", [this] {
        if (FNeedOS) {
            // Cleared before the work, so a computation that throws is reported once and not tried
            // again on every idle pass.
            FNeedOS = false;
            ComputeCutContour();
            Refresh();
        }
        if (FNeedResmooth) {
            // The request lapses if the user has left the smoothing page or the curves have been
            // brought up to date meanwhile, for example by the button.
            if (MyTabs->currentIndex() != 1 || !btnResmooth->isEnabled())
                FNeedResmooth = false;
            else if (const int64_t left = ResmoothDelayMS - (Now() - FSmoothTimer); left < 0) {
                FNeedResmooth = false;
                DoSmooth();
            } else {
                // The loop may sleep until the next event: wake it when the quiet time is over.
                QTimer::singleShot(int(left) + 1, this, [] {});
            }
        }
    });
}

void TContourTraceDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    raise();
    activateWindow();
    // Starts the one-shot timer again at each showing, so the second raise happens every time the
    // dialog appears.
    FShowTimer->start();
}

void TContourTraceDlg::closeEvent(QCloseEvent* e)
{
    // Holds for any close that gets this far, on the same condition that makes Next and Back turn
    // away. Closing in the middle of a run would end the dialog while its own methods are still on
    // the call stack.
    if (FBusy > 0) {
        e->ignore();
        return;
    }
    // From here on no idle pass starts a computation for a window that is closing.
    AppIdleUnsubscribe(this);
    QDialog::closeEvent(e);
}

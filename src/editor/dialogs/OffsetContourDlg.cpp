// The cutting-contour dialog. Lengths are job millimetres; the preview draws in native pixels of
// Preview (logical pixels times the device ratio).
#include "editor/dialogs/OffsetContourDlg.h"

#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/kit/ValueEdit.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/LogoShape.h"
#include "document/ShapeBooleans.h"
#include "foundation/text/ColorNames.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/TransText.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLGraphics.h"
#include "weld/job/CurveConverters.h"
#include "platform/gui/FormFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Colours are 0xAARRGGBB, the layout QColor::fromRgba reads; the leading FF makes them opaque.
constexpr uint32_t PreviewBGColor = 0xFFE0E0E0;
constexpr uint32_t PrintCutContourColor = 0xFF0080FF;
constexpr uint32_t DieCutContourColor = 0xFF008000;
constexpr uint32_t PreviewFrameColor = 0xFFC0C0C0;
// A drag of this many native pixels or less is a click.
constexpr int32_t ZoomDragSlop = 8;
// Zoom steps grow or shrink the view by 70 native pixels on each side.
constexpr float ZoomStepPx = 70;

// A paint box that hands painting and the mouse to the dialog in native pixels.
class TPreviewBox : public QWidget {
public:
    using QWidget::QWidget;
    // Callbacks may be left empty: every event handler tests its own before calling it.
    std::function<void(QPainter&)> OnPaint;
    std::function<void(Qt::MouseButton, float, float)> OnDown, OnUp;
    std::function<void(float, float)> OnMove;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!OnPaint)
            return;
        QPainter p(this);
        // Undoes Qt's scaling so that one painter unit is one native pixel. At a ratio of 1.5 a
        // box 508 logical pixels wide is painted as 762 units, matching NativeWidth and the mouse
        // positions.
        const double dpr = devicePixelRatioF();
        p.scale(1 / dpr, 1 / dpr);
        OnPaint(p);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (OnDown)
            OnDown(e->button(), Native(e->position().x()), Native(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (OnMove)
            OnMove(Native(e->position().x()), Native(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (OnUp)
            OnUp(e->button(), Native(e->position().x()), Native(e->position().y()));
    }

private:
    // Logical to native pixels, keeping the fraction: at a ratio of 2, 100.5 becomes 201. The
    // dialog does the rounding.
    float Native(double v) const { return float(v * devicePixelRatioF()); }
};

// A label that checks its option when clicked.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (OnClick)
            OnClick();
    }
};

QColor OffsetContourDlgArgb(uint32_t c) { return QColor::fromRgba(c); }

QIcon Swatch(uint32_t rgb)
{
    QPixmap pm(16, 12);
    // The alpha is forced to opaque, so a colour given as plain RGB does not come out transparent.
    pm.fill(OffsetContourDlgArgb(0xFF000000u | rgb));
    return QIcon(pm);
}

} // namespace

// Initial values are set before the handlers for offset, corner style and holes are connected, so
// filling the controls starts no contour computation. The first one is started by the probe box's
// first paint. Keep that order when adding an option.
TOffsetContourDlg::TOffsetContourDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOffset"));
    setWindowTitle(TransStr(QStringLiteral("(__Build Cutting Contours__)")));
    setFixedSize(897, 598);

    auto* preview = new TPreviewBox(this);
    Preview = preview;
    Preview->setObjectName(QStringLiteral("PaintBox1"));
    Preview->setGeometry(16, 18, 508, 508);
    // With tracking on, moves also arrive while no button is held; PreviewMouseMove drops those by
    // testing FMD.
    Preview->setMouseTracking(true);
    preview->OnPaint = [this](QPainter& p) { PaintPreview(p); };
    preview->OnDown = [this](Qt::MouseButton b, float x, float y) { PreviewMouseDown(b, x, y); };
    preview->OnMove = [this](float x, float y) { PreviewMouseMove(x, y); };
    preview->OnUp = [this](Qt::MouseButton b, float x, float y) { PreviewMouseUp(b, x, y); };

    const int32_t x0 = 544;
    // Frames the chosen one of the two main options; rPrintAndCutChange moves it between them.
    rPrintCut = new QFrame(this);
    rPrintCut->setObjectName(QStringLiteral("rPrintCut"));
    rPrintCut->setStyleSheet(QStringLiteral("QFrame#rPrintCut { border: 1px solid #0080FF; border-radius: 6px; }"));
    rPrintCut->setGeometry(x0 - 8, 75, 345, 100);

    auto* title = new QLabel(TransStr(QStringLiteral("(__Cutting Contour Options__)")), this);
    title->setObjectName(QStringLiteral("Label10"));
    QFont f = title->font();
    // Converts 13 points to pixels at 96 per inch, 13 * 96 / 72 = 17.33, before FormPixels is
    // applied.
    f.setPixelSize(FormPixels(13 * 96 / 72.0));
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #24529D;"));
    title->setGeometry(x0, 18, 330, 24);
    auto* intro = new QLabel(TransStr(QStringLiteral("(__Decide what you want to do with the contours...__)")), this);
    intro->setObjectName(QStringLiteral("Label2"));
    intro->setGeometry(x0, 46, 330, 22);

    rPrintAndCut = new QRadioButton(TransStr(QStringLiteral("(__Print and Cut Logo__)")), this);
    rPrintAndCut->setObjectName(QStringLiteral("rPrintAndCut"));
    rPrintAndCut->setGeometry(x0, 80, 330, 22);
    auto* l4 = new TClickLabel(
        TransStr(QStringLiteral("(__This option will create a Print and Cut logo using the existing shapes for "
                                "printing and the cutting contour for cutting.__)")),
        this);
    // Checking one radio button unchecks the other, as both have the dialog as parent and are
    // exclusive by default. The toggled handlers then run just as for a click on the button
    // itself.
    l4->OnClick = [this] { rPrintAndCut->setChecked(true); };
    l4->setObjectName(QStringLiteral("Label4"));
    l4->setWordWrap(true);
    l4->setGeometry(x0 + 20, 104, 310, 64);
    rCutOnly = new QRadioButton(TransStr(QStringLiteral("(__Editable Contour (Cut only)__)")), this);
    rCutOnly->setObjectName(QStringLiteral("rCutOnly"));
    rCutOnly->setGeometry(x0, 187, 330, 22);
    auto* l5 =
        new TClickLabel(TransStr(QStringLiteral(
                            "This option will allow you to choose the color layers you want to cut out onto various "
                            "media  as a new curve shape.")),
                        this);
    l5->OnClick = [this] { rCutOnly->setChecked(true); };
    l5->setObjectName(QStringLiteral("Label5"));
    l5->setWordWrap(true);
    l5->setGeometry(x0 + 20, 211, 310, 64);

    auto* offsetCaption = new QLabel(TransStr(QStringLiteral("(__Offset Amount__)")), this);
    offsetCaption->setObjectName(QStringLiteral("Label1"));
    offsetCaption->setGeometry(x0, 296, 140, 24);
    csOS = new TValueEdit(this);
    csOS->setObjectName(QStringLiteral("csOS"));
    csOS->SetValueType(vtLength);
    csOS->SetIncrement(0.1);
    csOS->SetValueMin(-2.5);
    csOS->SetValueMax(25.4);
    csOS->SetSpinButtonsVisible(true);
    csOS->SetValue(0);
    csOS->DoMSG_SizeUnitsChanged(GlobalWorkSpace().GetUnitSymbol());
    csOS->setGeometry(x0 + 150, 296, 150, 26);
    // Installed last, so SetValue(0) and the unit change above cannot reach UpdateContour while
    // the dialog is still being built.
    csOS->SetOnUserDataChanged([this](TValueEdit*) { UpdateContour(); });

    auto* cornerCaption = new QLabel(TransStr(QStringLiteral("(__Corner Style__)")), this);
    cornerCaption->setObjectName(QStringLiteral("Label3"));
    cornerCaption->setGeometry(x0, 332, 140, 24);
    cbCornerStyle = new QComboBox(this);
    cbCornerStyle->setObjectName(QStringLiteral("cbCornerStyle"));
    // SharpCorners reads the index, so "Round" must stay at 0 and "Sharp" at 1.
    cbCornerStyle->addItem(TransStr(QStringLiteral("(__Round__)")));
    cbCornerStyle->addItem(TransStr(QStringLiteral("(__Sharp__)")));
    cbCornerStyle->setCurrentIndex(0);
    cbCornerStyle->setGeometry(x0 + 150, 332, 150, 26);

    cWantHoles = new QCheckBox(TransStr(QStringLiteral("(__Include Holes__)")), this);
    cWantHoles->setObjectName(QStringLiteral("cWantHoles"));
    cWantHoles->setGeometry(x0, 368, 300, 22);
    cDieCut = new QCheckBox(TransStr(QStringLiteral("(__Die Cut__)")), this);
    cDieCut->setObjectName(QStringLiteral("cDieCut"));
    cDieCut->setGeometry(x0, 396, 300, 22);
    cUseCustomDash = new QCheckBox(TransStr(QStringLiteral("(__Use Custom Dash__)")), this);
    cUseCustomDash->setObjectName(QStringLiteral("cUseCustomDash"));
    cUseCustomDash->setGeometry(x0 + 20, 422, 280, 22);
    // The colour row takes the same place as the die-cut box, and "Bring to Front" overlaps the
    // custom dash box. This works because rPrintAndCutChange shows only the controls of the chosen
    // mode.
    lbColor = new QLabel(TransStr(QStringLiteral("(__Contour Color__)")), this);
    lbColor->setObjectName(QStringLiteral("lbColor"));
    lbColor->setGeometry(x0, 396, 140, 24);
    cbColor = new QComboBox(this);
    cbColor->setObjectName(QStringLiteral("cbColor"));
    // Each item carries its colour as an unsigned 24-bit RGB value without alpha. SetContourColor
    // searches for exactly this form, so both must mask alike.
    for (int32_t i = 0; i < NamedColorCount; ++i) {
        const TNamedColor& c = NamedColor(i);
        cbColor->addItem(Swatch(c.Color), TransStr(QString::fromLatin1(c.Key)), QVariant(uint(c.Color & 0xFFFFFF)));
    }
    cbColor->setGeometry(x0 + 150, 396, 150, 26);
    SetContourColor(0xFF000000);
    cSendToFront = new QCheckBox(TransStr(QStringLiteral("(__Bring to Front__)")), this);
    cSendToFront->setObjectName(QStringLiteral("cSendToFront"));
    cSendToFront->setGeometry(x0, 430, 300, 22);
    CWireframe = new QCheckBox(TransStr(QStringLiteral("(__Wireframe__)")), this);
    CWireframe->setObjectName(QStringLiteral("CWireframe"));
    CWireframe->setGeometry(x0, 462, 300, 22);

    // In a row from the left, each as wide as its caption needs (40 at least).
    int32_t toolX = 16;
    // Places each button after the previous one with a gap of 4: if the first is 40 wide, the
    // second starts at 16 + 40 + 4 = 60. The running position is captured by reference, so the
    // order of the calls is the order on screen.
    auto makeTool = [this, &toolX](const char* name, const QString& text, bool checkable) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(checkable);
        const int32_t w = std::max(40, b->sizeHint().width());
        b->setGeometry(toolX, 538, w, 34);
        toolX += w + 4;
        return b;
    };
    DPan = makeTool("DPan", TransStr(QStringLiteral("(__Pan__)")), true);
    dZoom = makeTool("dZoom", TransStr(QStringLiteral("(__Zoom__)")), true);
    DZoomIn = makeTool("DZoomIn", QStringLiteral("+"), false);
    DZoomOut = makeTool("DZoomOut", QStringLiteral("-"), false);
    DZoomAll = makeTool("DZoomAll", TransStr(QStringLiteral("(__Fit__)")), false);

    auto* icon = new TPreviewBox(this);
    FirstPaintProbe = icon;
    FirstPaintProbe->setObjectName(QStringLiteral("PaintBox2"));
    FirstPaintProbe->setGeometry(490, 538, 34, 34);
    // Draws nothing (a frame there would pass for a button without a command): its first paint
    // starts the first computation.
    icon->OnPaint = [this](QPainter&) { FirstPaintProbePaint(); };

    dApply = new QPushButton(TransStr(QStringLiteral("(__Apply__)")), this);
    dApply->setObjectName(QStringLiteral("dApply"));
    dApply->setGeometry(640, 540, 110, 34);
    dApply->setEnabled(false);
    dCancle = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    dCancle->setObjectName(QStringLiteral("dCancle"));
    dCancle->setGeometry(762, 540, 110, 34);

    connect(rPrintAndCut, &QRadioButton::toggled, this, [this] { rPrintAndCutChange(); });
    connect(rCutOnly, &QRadioButton::toggled, this, [this] { rPrintAndCutChange(); });
    connect(cDieCut, &QCheckBox::toggled, this, [this] { cDieCutChange(); });
    connect(cUseCustomDash, &QCheckBox::toggled, this, [this] { RepaintPreview(); });
    connect(cbCornerStyle, &QComboBox::currentIndexChanged, this, [this] { UpdateContour(); });
    connect(cWantHoles, &QCheckBox::toggled, this, [this] { UpdateContour(); });
    connect(CWireframe, &QCheckBox::toggled, this, [this] { RepaintPreview(); });
    connect(cbColor, &QComboBox::currentIndexChanged, this, [this] { RepaintPreview(); });
    // The argument is the state after the click, so clicking an active tool again returns to mode
    // 0. SetZoomPanMode also releases the other tool's button.
    connect(DPan, &QToolButton::clicked, this, [this](bool on) { SetZoomPanMode(on ? 2 : 0); });
    connect(dZoom, &QToolButton::clicked, this, [this](bool on) { SetZoomPanMode(on ? 1 : 0); });
    connect(DZoomIn, &QToolButton::clicked, this, [this] { DZoomInClick(); });
    connect(DZoomOut, &QToolButton::clicked, this, [this] { DZoomOutClick(); });
    connect(DZoomAll, &QToolButton::clicked, this, [this] { DZoomAllClick(); });
    // The contour is tested again although the button is enabled only when there is one; the
    // dialog never closes with result 1 without a contour.
    connect(dApply, &QPushButton::clicked, this, [this] {
        if (FFinalGeo)
            done(1);
    });
    connect(dCancle, &QPushButton::clicked, this, [this] { reject(); });

    FVS = 1;
    // PaintPreview draws nothing while FPB is null, so the wrapper must exist before the dialog is
    // shown.
    FPB = std::make_unique<TNativePaintboxWrapper>();
    FPB->ValidateScaleAndSize(float(Preview->devicePixelRatioF()),
                              TRectF(16, 18, 16 + float(Preview->width()), 18 + float(Preview->height())));
    // Done after the connections, so toggled already arranges the controls. The direct call
    // repeats this with the same outcome, as the method only derives state from the buttons.
    rPrintAndCut->setChecked(true);
    rPrintAndCutChange();
}

TOffsetContourDlg::~TOffsetContourDlg() = default;

// --- Options ------------------------------------------------------------------------------------------------

double TOffsetContourDlg::OffsetValue() const { return csOS->Value(); }
bool TOffsetContourDlg::SharpCorners() const { return cbCornerStyle->currentIndex() == 1; }
bool TOffsetContourDlg::WantHoles() const { return cWantHoles->isChecked(); }
bool TOffsetContourDlg::IsCutOnly() const { return rCutOnly->isChecked(); }
// The die-cut box keeps its tick while hidden in cut-only mode, so the mode has to be tested too.
bool TOffsetContourDlg::IsDieCut() const { return !IsCutOnly() && cDieCut->isChecked(); }
// Built on IsDieCut, so a tick left in the hidden dash box counts for nothing once die cut is off
// or the mode is cut-only.
bool TOffsetContourDlg::UseCustomDash() const { return IsDieCut() && cUseCustomDash->isChecked(); }
bool TOffsetContourDlg::SendToFront() const { return cSendToFront->isChecked(); }

// The result is always opaque; with no current item, or one without data, it is black
// (0xFF000000).
uint32_t TOffsetContourDlg::ContourColor() const
{
    const QVariant v = cbColor->currentData();
    return 0xFF000000u | (v.isValid() ? (v.toUInt() & 0xFFFFFF) : 0);
}

// The alpha is dropped before the search: 0x80FF0000 selects the item holding 0xFF0000. A colour
// not in the list is appended with its own swatch, so a later call with the same colour finds that
// item instead of adding another.
void TOffsetContourDlg::SetContourColor(uint32_t Col)
{
    const uint32_t rgb = Col & 0xFFFFFF;
    int32_t i = cbColor->findData(QVariant(uint(rgb)));
    if (i < 0) {
        cbColor->addItem(Swatch(rgb), ColorNameOf(rgb), QVariant(uint(rgb)));
        i = cbColor->count() - 1;
    }
    cbColor->setCurrentIndex(i);
}

// Both radio buttons are connected here, so a switch runs this twice. That does no harm, as
// everything follows from rCutOnly alone. The mode changes how the contour is shown, not its
// geometry, so a repaint is enough.
void TOffsetContourDlg::rPrintAndCutChange()
{
    const bool cutOnly = rCutOnly->isChecked();
    lbColor->setVisible(cutOnly);
    cbColor->setVisible(cutOnly);
    cSendToFront->setVisible(cutOnly);
    cDieCut->setVisible(!cutOnly);
    cUseCustomDash->setVisible(!cutOnly && cDieCut->isChecked());
    // Either position puts the frame's top 5 pixels above its radio button: 75 for the button at
    // 80, 182 for the one at 187.
    rPrintCut->move(rPrintCut->x(), cutOnly ? 182 : 75);
    // Kept at the bottom of the stacking order; above the radio button and its text, the frame
    // would take their clicks.
    rPrintCut->lower();
    if (FirstContourPending != 1)
        RepaintPreview();
}

void TOffsetContourDlg::cDieCutChange()
{
    // The dash option belongs to die cutting, so it shows only while die cut is ticked in
    // print-and-cut mode. The contour itself does not depend on either box and is not recomputed.
    cUseCustomDash->setVisible(!rCutOnly->isChecked() && cDieCut->isChecked());
    RepaintPreview();
}

// --- Contour ----------------------------------------------------------------------------------------------

void TOffsetContourDlg::Connect(const TReleaseList* BzrShapeList)
{
    FShapelist.clear();
    FInShapeBounds = InvalidBounds;
    // A null base is the signal for BuildBaseGeos to start afresh; without this the outlines of
    // the previous shapes would be used again.
    FBaseGeos = nullptr;
    FFinalGeo.reset();
    if (BzrShapeList)
        for (int32_t i = 0; i < BzrShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*BzrShapeList, i);
            // Only curve and logo shapes take part. The others are left out of the bounds as well,
            // so they do not affect the first view.
            if (!dynamic_cast<TBezierShape*>(s) && !dynamic_cast<TLogoShape*>(s))
                continue;
            FShapelist.push_back(s);
            FInShapeBounds = BoundsUnion(FInShapeBounds, s->JobBounds());
        }
    // A margin of 10 mm is added here and another 5 mm by FitToBounds. Without valid bounds the
    // view is left as it was.
    if (BoundsValid(FInShapeBounds))
        FitToBounds(BoundsInflate(FInShapeBounds, 10));
    dApply->setEnabled(false);
}

// Collects the outlines that every offset starts from. They depend only on the shapes, so they are
// built once after Connect and reused while the user changes the offset, corners or holes. A
// non-null FBaseGeos means "already built", even when no shape gave a curve.
void TOffsetContourDlg::BuildBaseGeos()
{
    if (FBaseGeos)
        return;
    FBaseGeos = MakeRef<TCompoundGeo>();
    std::vector<std::unique_ptr<TGeoCurve>> open;
    for (TShape* s : FShapelist) {
        TBezierCurve* curve = nullptr;
        if (auto* bz = dynamic_cast<TBezierShape*>(s))
            curve = bz->GetBzr();
        else if (auto* logo = dynamic_cast<TLogoShape*>(s))
            curve = logo->CutCurve() ? logo->CutCurve() : logo->BaseCurve();
        if (!curve)
            continue;
        std::unique_ptr<TGeoCurve> g = BezierCurveToQuadGeo(curve);
        if (!g)
            continue;
        // Closed curves are first welded with themselves under their shape's own fill rule,
        // winding or not, because that rule is no longer at hand once all outlines are united. A
        // curve whose weld gives nothing is left out.
        if (curve->IsClosed()) {
            if (std::unique_ptr<TGeoCurve> w = TShapeBooleans::SelfWeldOutline(g.get(), s->IsWindingFill()))
                FBaseGeos->AddCurve(std::move(w));
        } else {
            // Open curves have no area to unite. They are marked as thin lines and held back, so
            // UniteOutlines sees only closed outlines, and are added again after the weld.
            g->SetIsThinLine(true);
            open.push_back(std::move(g));
        }
    }
    // Without a weld the closed outlines stay apart and the open lines are dropped.
    if (std::unique_ptr<TGeoCurve> welded = TShapeBooleans::UniteOutlines(FBaseGeos.Get())) {
        // A new compound replaces the old one, so the separate outlines do not remain beside their
        // welded union.
        auto joined = MakeRef<TCompoundGeo>();
        joined->AddCurve(std::move(welded));
        for (auto& g : open)
            joined->AddCurve(std::move(g));
        FBaseGeos = joined;
    }
}

// Runs for changes that alter the geometry: offset, corner style and holes, and once after the
// first paint. Options that alter only the drawing call RepaintPreview instead.
void TOffsetContourDlg::UpdateContour()
{
    // The old contour goes first, so a failure leaves none and "Apply" cannot hand over one that
    // no longer fits the options.
    FFinalGeo.reset();
    // Failures are logged and stop here; this runs from Qt event handlers, through which
    // exceptions must not pass.
    try {
        BuildBaseGeos();
        FFinalGeo = TShapeBooleans::CuttingContour(FBaseGeos.Get(), float(OffsetValue()), WantHoles(), SharpCorners());
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Cutting contour failed: ") + QString::fromUtf8(e.what()));
        FFinalGeo.reset();
    } catch (...) {
        LogMsg(QStringLiteral("Cutting contour failed"));
        FFinalGeo.reset();
    }
    RepaintPreview();
    dApply->setEnabled(FFinalGeo != nullptr);
}

void TOffsetContourDlg::FirstPaintProbePaint()
{
    if (FirstContourPending != 1)
        return;
    // Cleared before the timer is set, so further paints of the probe box cannot queue a second
    // computation.
    FirstContourPending = 0;
    // Computed once the paint pass is over, so the dialog shows before the offset runs.
    QTimer::singleShot(0, this, [this] { UpdateContour(); });
}

// --- View ---------------------------------------------------------------------------------------------------

int32_t TOffsetContourDlg::NativeWidth() const
{
    // Rounded to whole native pixels: 508 logical pixels at a ratio of 1.25 give 635. The minimum
    // of 1 lets the zoom steps divide by the width.
    return std::max(1, int32_t(std::lround(Preview->width() * Preview->devicePixelRatioF())));
}
int32_t TOffsetContourDlg::NativeHeight() const
{
    return std::max(1, int32_t(std::lround(Preview->height() * Preview->devicePixelRatioF())));
}

// Sets the view, which maps a job coordinate to native pixels as FVS * x + FVSX (FVSY for y). The
// smaller of the two ratios makes both sides fit, and the space left over is halved to centre the
// area. With a 508 x 508 preview and an area from (0, 0) to (100, 50) after the margin, FVS is
// min(5.08, 10.16) = 5.08, FVSX is 0 and FVSY is (508 - 254) / 2 = 127.
void TOffsetContourDlg::FitToBounds(TBounds2D B)
{
    B = BoundsInflate(BoundsNormalize(B), 5);
    const float bw = BoundsWidth(B), bh = BoundsHeight(B);
    // Invalid, empty or non-finite areas fall back to scale 1 at the origin instead of dividing by
    // zero. Writing !(bw > 0) rather than bw <= 0 also catches NaN.
    if (!BoundsValid(B) || !(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) {
        FVS = 1;
        FVSX = FVSY = 0;
        RepaintPreview();
        return;
    }
    const float w = float(NativeWidth()), h = float(NativeHeight());
    FVS = std::min(w / bw, h / bh);
    FVSX = -FVS * B.Min.X + (w - FVS * bw) / 2;
    FVSY = -FVS * B.Min.Y + (h - FVS * bh) / 2;
    RepaintPreview();
}

void TOffsetContourDlg::DZoomInClick()
{
    const float w = float(NativeWidth()), h = float(NativeHeight());
    // The vertical step is scaled by h / w so that height grows by the same factor as width and
    // one k serves both axes.
    const float e = ZoomStepPx * h / w;
    // (0, 0, w, h) onto (-70, -e, w + 70, h + e): one scale about the centre.
    const float k = (w + 2 * ZoomStepPx) / w;
    FVS *= k;
    // Keeps the centre in place. For a width of 508, k = 648 / 508 = 1.2756, and the pixel at 254
    // goes to 254 * 1.2756 - 70 = 254.
    FVSX = FVSX * k - ZoomStepPx;
    FVSY = FVSY * k - e;
    RepaintPreview();
}

// The exact inverse of DZoomInClick, with the same k and e: one step in and one step out restore
// scale and position, apart from rounding. Change both together.
void TOffsetContourDlg::DZoomOutClick()
{
    const float w = float(NativeWidth()), h = float(NativeHeight());
    const float e = ZoomStepPx * h / w;
    const float k = (w + 2 * ZoomStepPx) / w;
    FVS /= k;
    FVSX = (FVSX + ZoomStepPx) / k;
    FVSY = (FVSY + e) / k;
    RepaintPreview();
}

void TOffsetContourDlg::DZoomAllClick()
{
    // The contour too: a large offset reaches past the shapes' margin.
    TBounds2D B = BoundsInflate(FInShapeBounds, 10);
    if (FFinalGeo)
        if (const TBounds2D c = FFinalGeo->JobBounds(); BoundsValid(c))
            B = BoundsValid(B) ? BoundsUnion(B, c) : c;
    // When neither the shapes nor the contour have valid bounds, FitToBounds resets the view.
    FitToBounds(B);
}

// Mode 0 is no tool, 1 is zoom and 2 is pan. The buttons are connected through clicked, which
// setChecked does not emit, so setting them here does not call back into this method.
void TOffsetContourDlg::SetZoomPanMode(int32_t Mode)
{
    FZoomPanMode = Mode;
    DPan->setChecked(Mode == 2);
    dZoom->setChecked(Mode == 1);
    UpdatePreviewCursor();
}

void TOffsetContourDlg::UpdatePreviewCursor()
{
    if (FZoomPanMode == 2) {
        Preview->setCursor(Qt::PointingHandCursor);
    } else if (FZoomPanMode == 1) {
        // The registry entry or its cached cursor may be missing; a plain cross is shown then.
        TzCustomCursorData* d = CustomCursorReg().GetCustomCursorData(crZoomIn);
        const QCursor* q = d ? d->CachedIcon() : nullptr;
        Preview->setCursor(q ? *q : QCursor(Qt::CrossCursor));
    } else {
        Preview->setCursor(Qt::ArrowCursor);
    }
}

void TOffsetContourDlg::PreviewMouseDown(Qt::MouseButton, float X, float Y)
{
    FMD = true;
    // Start and last position begin equal, so a press released on the spot counts as a drag of
    // zero length.
    FFirstX = FLastX = int32_t(std::lround(X));
    FFirstY = FLastY = int32_t(std::lround(Y));
    RepaintPreview();
}

void TOffsetContourDlg::PreviewMouseMove(float X, float Y)
{
    if (!FMD)
        return;
    FLastX = int32_t(std::lround(X));
    FLastY = int32_t(std::lround(Y));
    // Only the zoom band follows the mouse. Panning is applied at release, so a repaint during a
    // pan would show nothing new.
    if (FZoomPanMode == 1)
        RepaintPreview();
}

void TOffsetContourDlg::PreviewMouseUp(Qt::MouseButton Button, float X, float Y)
{
    // A release without a press seen by this box is ignored; the start position would be stale.
    if (!FMD)
        return;
    FMD = false;
    FLastX = int32_t(std::lround(X));
    FLastY = int32_t(std::lround(Y));
    if (FZoomPanMode == 2) {
        // The view offsets are in native pixels, like the mouse, so the drag distance is added
        // without using the scale.
        FVSX += float(FLastX - FFirstX);
        FVSY += float(FLastY - FFirstY);
    } else if (FZoomPanMode == 1) {
        // Exceeding the slop in one direction is enough for a drag: 9 across and 0 down zooms to
        // the band, while 8 by 8 is still a click.
        if (std::abs(FLastX - FFirstX) > ZoomDragSlop || std::abs(FLastY - FFirstY) > ZoomDragSlop) {
            // Inverts the view mapping, job = (pixel - offset) / scale: with FVS 5.08 and FVSX 0,
            // pixel 254 is 50 mm. MakeBoundsNorm lets the drag run in any direction.
            const TBounds2D job = MakeBoundsNorm({(float(FFirstX) - FVSX) / FVS, (float(FFirstY) - FVSY) / FVS},
                                                 {(float(FLastX) - FVSX) / FVS, (float(FLastY) - FVSY) / FVS});
            FitToBounds(job);
            // A band zoom ends zoom mode, whereas clicks leave it on so that several steps can
            // follow.
            SetZoomPanMode(0);
        } else if (Button == Qt::RightButton) {
            DZoomOutClick();
        } else {
            DZoomInClick();
        }
    }
    RepaintPreview();
}

// --- Preview ----------------------------------------------------------------------------------------------

void TOffsetContourDlg::RepaintPreview()
{
    // Only schedules a paint. Qt merges repeated requests, so callers may ask more than once for
    // one change.
    if (Preview)
        Preview->update();
}

void TOffsetContourDlg::DrawShapes(QPainter& Canvas, bool Wireframe)
{
    TGLGraphics gr(&Canvas, false);
    TDrawState ds;
    ds.IsWireFrame = Wireframe;
    gr.SetDrawState(&ds);
    const IMatrix vm = TMatrixObj::Create(FVS, FVS, FVSX, FVSY);
    for (TShape* s : FShapelist) {
        // Each shape has its own handler, so one that fails to draw is logged and the rest still
        // appear.
        try {
            s->DrawTo(&gr, vm);
        } catch (const std::exception& e) {
            LogMsg(QStringLiteral("Contour preview: ") + QString::fromUtf8(e.what()));
        }
    }
}

// First lays a translucent white veil over all that is already on the canvas, then draws the
// contour on top at full strength. The veil comes even without a contour, so the shapes look the
// same before and after the computation. Whatever should appear faded must therefore be drawn
// before this call.
void TOffsetContourDlg::DrawContour(QPainter& Canvas, uint32_t Col, bool Wireframe, bool CutOnly)
{
    const QRectF all(0, 0, NativeWidth(), NativeHeight());
    Canvas.save();
    // A higher opacity fades more: at 0.75 the background grey of 224 becomes about 247. Wireframe
    // uses less, so its thin lines remain visible.
    Canvas.setOpacity(Wireframe ? 0.55 : 0.75);
    Canvas.fillRect(all, Qt::white);
    Canvas.restore();
    if (!FFinalGeo)
        return;
    // The view matrix is applied while the path is built, so the path is already in native pixels
    // and a pen of width 1 stays one pixel at any zoom.
    std::unique_ptr<TGPGraphicsPath> path = FFinalGeo->BuildPath(0.25f, TMatrixObj::Create(FVS, FVS, FVSX, FVSY));
    if (!path)
        return;
    const QPainterPath qp = PathDataToPainterPath(*path, false);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    // Cut-only shows the contour as a filled area in the chosen colour; in wireframe or
    // print-and-cut mode it is stroked, so the shapes beneath stay visible.
    if (CutOnly && !Wireframe) {
        Canvas.fillPath(qp, OffsetContourDlgArgb(Col));
    } else {
        // The box is hidden in cut-only mode, so testing its visibility keeps a leftover tick from
        // dashing that contour. For die cutting the fixed die-cut colour replaces the one passed
        // in.
        const bool dashed = cDieCut->isVisible() && cDieCut->isChecked();
        QPen pen(OffsetContourDlgArgb(dashed ? DieCutContourColor : Col), 1);
        if (dashed)
            pen.setStyle(Qt::DashLine);
        Canvas.strokePath(qp, pen);
    }
    Canvas.restore();
}

void TOffsetContourDlg::PaintPreview(QPainter& Canvas)
{
    // FPainting keeps a paint from starting inside another one.
    if (!FPB || FPainting)
        return;
    FPainting = true;
    ++FPreviewPaints;
    try {
        const int32_t w = NativeWidth(), h = NativeHeight();
        Canvas.fillRect(QRect(0, 0, w, h), OffsetContourDlgArgb(PreviewBGColor));
        const bool wf = CWireframe->isChecked();
        const bool cutOnly = rCutOnly->isChecked();
        // The order decides what lies on top. In print-and-cut or wireframe the shapes come first,
        // fade under the veil and get the contour over them. In plain cut-only the filled contour
        // comes first and the shapes are drawn over it at full strength, since the fill would
        // otherwise cover them.
        if (wf || !cutOnly) {
            DrawShapes(Canvas, wf);
            DrawContour(Canvas, cutOnly ? ContourColor() : PrintCutContourColor, wf, cutOnly);
        } else {
            DrawContour(Canvas, ContourColor(), wf, cutOnly);
            DrawShapes(Canvas, wf);
        }
        Canvas.setPen(QPen(OffsetContourDlgArgb(PreviewFrameColor), 1));
        Canvas.setBrush(Qt::NoBrush);
        // The half-pixel offset centres the one-pixel pen on a pixel row; the two nested
        // rectangles together make a frame two pixels wide.
        Canvas.drawRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0));
        Canvas.drawRect(QRectF(1.5, 1.5, w - 3.0, h - 3.0));
        if (FZoomPanMode == 1 && FMD) {
            // Normalized, so a drag up or to the left also gives a band with positive width and
            // height.
            const QRectF band = QRectF(QPointF(FFirstX, FFirstY), QPointF(FLastX, FLastY)).normalized();
            Canvas.setPen(QPen(Qt::white, 1));
            Canvas.drawRect(band);
            // Dashes over the solid white line leave white gaps, so the band shows on light and
            // dark artwork.
            QPen dash(OffsetContourDlgArgb(PrintCutContourColor), 1);
            dash.setStyle(Qt::DashLine);
            Canvas.setPen(dash);
            Canvas.drawRect(band);
        }
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Contour preview: ") + QString::fromUtf8(e.what()));
    }
    // Also reached after a caught exception; if the flag stayed set, every later paint would
    // return at once.
    FPainting = false;
}

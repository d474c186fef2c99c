// The cone warp dialog. Band coordinates: u runs along the band (0..1 of the sector angle), v across
// it (1 at the top edge); the 3D view's v runs down from the top rim instead.
#include "editor/dialogs/ConeWarpDlg.h"

#include "controls/kit/ValueEdit.h"
#include "document/warp/WarpMesh.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/text/TransText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Lets the user set up a cone by its two rims and side length, place artwork on it and see the
// result flat or as a turning cup. Connect takes the artwork and any earlier cone data and fills
// the fields. From then on each user edit goes through UpdateParams, which limits the values,
// feeds them to the shape FWC, fits the artwork and writes the accepted numbers back to the
// fields. It also leaves the artwork's place on the band in JPos, which both painters read.
// FIgnoreCount holds off the edit handler while fields are written by code, and FPainted paces the
// mouse rotation to the painting.
constexpr double Pi = std::numbers::pi;
// The circumference of a 300 mm rim, 300 * Pi, so both kinds of rim field end at the same cone.
constexpr double MaxCircumference = 942.4777961;
// Samples per edge of the outlines, cells per side of the meshes.
constexpr int32_t EdgeSamples = 101;
constexpr int32_t Mesh2D = 40;
constexpr int32_t Mesh3D = 80;

// A place along the gradient from 0 to 1 and its ARGB colour.
struct TGradStop {
    double Pos;
    uint32_t Col;
};
// The first and last colours are equal, so the shading shows no jump where the texture's two ends
// meet on the cup.
constexpr TGradStop GradStops[] = {{0, 0xFF7A7A7A},      {0.2453, 0xFF9A9A9A}, {0.3354, 0xFFCCCCCC},
                                   {0.4255, 0xFFF0F0F0}, {0.5745, 0xFFE4E4E4}, {0.8323, 0xFF828282},
                                   {1, 0xFF7A7A7A}};

QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

// The mesh's rasteriser copies pixels; the artwork's transparent parts must show what is under it.
// Winding as for TWarpMesh::WarpImageTo.
void WarpOver(const TWarpMesh& Mesh, const QImage& Tex, QImage& Dst, const IMatrix& View, int32_t Winding)
{
    // The layer starts out transparent, so pixels the mesh does not reach leave Dst as it was when
    // the layer is drawn over it.
    QImage layer(Dst.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    Mesh.WarpImageTo(Tex, layer, View, true, Winding, 0);
    QPainter p(&Dst);
    p.drawImage(0, 0, layer);
}

// The preview: paints and reports the mouse in native pixels.
class TConePreviewBox : public QWidget {
public:
    using QWidget::QWidget;
    // Gets the wanted width and height in device pixels and answers the picture; nothing is
    // painted while it is unset.
    std::function<QImage(int32_t, int32_t)> OnRender;
    std::function<void(float, float)> OnDown, OnMove;
    std::function<void()> OnUp;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!OnRender)
            return;
        // At a ratio of 1.5 a box 614 wide asks for 921 pixels. Giving the image the same ratio
        // makes it cover 614 logical units again, without being rescaled.
        const double dpr = devicePixelRatioF();
        QImage img = OnRender(int32_t(std::lround(width() * dpr)), int32_t(std::lround(height() * dpr)));
        img.setDevicePixelRatio(dpr);
        QPainter p(this);
        p.drawImage(QPointF(0, 0), img);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Only the left button starts a drag, while releasing any button ends it.
        if (OnDown && e->button() == Qt::LeftButton)
            OnDown(Native(e->position().x()), Native(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (OnMove)
            OnMove(Native(e->position().x()), Native(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (OnUp)
            OnUp();
    }

private:
    // Brings mouse positions into the pixels of the rendered image: at a ratio of 2, position 10
    // becomes 20.
    float Native(double v) const { return float(v * devicePixelRatioF()); }
};

// A copy of Src scaled to W x H with a transparent border of one pixel (two wider, three taller).
QImage PaddedLevel(const QImage& Src, int32_t W, int32_t H)
{
    // A 100 x 50 picture gives 102 x 53. It is drawn at (1, 1), so the odd extra row lies at the
    // bottom. Sizes below 1 are raised to 1.
    QImage out(std::max(W, 1) + 2, std::max(H, 1) + 3, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(1, 1, std::max(W, 1), std::max(H, 1)), Src);
    return out;
}

// Makes a length field with its range set before its first value; the 100 set here lies within all
// the ranges passed below. The unit call brings the new field to the unit now in use.
TValueEdit* MakeLengthEdit(QWidget* parent, const char* name, double inc, double mn, double mx, int32_t x, int32_t y)
{
    auto* e = new TValueEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetValueType(vtLength);
    e->SetIncrement(inc);
    e->SetValueMin(mn);
    e->SetValueMax(mx);
    e->SetSpinButtonsVisible(true);
    e->SetValue(100);
    e->DoMSG_SizeUnitsChanged(GlobalWorkSpace().GetUnitSymbol());
    e->setGeometry(x, y, 150, 26);
    return e;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int32_t x, int32_t y)
{
    auto* l = new QLabel(TransStr(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, 140, 26);
    return l;
}

} // namespace

// Builds the controls, wires them and then brings visibility into line. There is no cone until
// Connect has run; UpdateParams and dAcceptClick return early without one, and RenderPreview
// paints just the backdrop.
TConeWarpDlg::TConeWarpDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CutWarpFrm"));
    setWindowTitle(TransStr(QStringLiteral("(__Cone Warp__)")));
    setFixedSize(941, 642);

    auto* preview = new TConePreviewBox(this);
    Preview = preview;
    Preview->setObjectName(QStringLiteral("PaintBox1"));
    Preview->setGeometry(16, 52, 614, 539);
    preview->OnRender = [this](int32_t w, int32_t h) { return RenderPreview(w, h); };
    preview->OnDown = [this](float x, float y) { PreviewMouseDown(x, y); };
    preview->OnMove = [this](float x, float y) { PreviewMouseMove(x, y); };
    preview->OnUp = [this] { PreviewMouseUp(); };

    ViewTabs = new QTabBar(this);
    ViewTabs->setObjectName(QStringLiteral("TMSFNCTabSet1"));
    ViewTabs->addTab(TransStr(QStringLiteral("(__3D Projection__)")));
    ViewTabs->addTab(TransStr(QStringLiteral("(__2D (Unwrapped)__)")));
    ViewTabs->setGeometry(16, 16, 614, 32);

    const int32_t x0 = 650, x1 = 780;
    rDiameter = new QRadioButton(TransStr(QStringLiteral("(__Diameter__)")), this);
    rDiameter->setObjectName(QStringLiteral("rDiameter"));
    rDiameter->setGeometry(x0, 16, 120, 24);
    rDiameter->setChecked(true);
    rCircumfrance = new QRadioButton(TransStr(QStringLiteral("(__Circumference__)")), this);
    rCircumfrance->setObjectName(QStringLiteral("rCircumfrance"));
    rCircumfrance->setGeometry(x1, 16, 140, 24);

    lbTop = MakeLabel(this, "lbTop", QStringLiteral("Top"), x0, 56);
    csEditTop = MakeLengthEdit(this, "csEditTop", 5, 0, 300, x1, 56);
    // Lies exactly over csEditTop, as csBotCirc does over csBottom; rDiameterChange shows one of
    // each pair.
    csTopCirc = MakeLengthEdit(this, "csTopCirc", 5, 0, MaxCircumference, x1, 56);
    lbBottom = MakeLabel(this, "lbBottom", QStringLiteral("Bottom"), x0, 92);
    csBottom = MakeLengthEdit(this, "csBottom", 5, 0, 300, x1, 92);
    csBotCirc = MakeLengthEdit(this, "csBotCirc", -5, 0, MaxCircumference, x1, 92);
    lbLength = MakeLabel(this, "lbLength", QStringLiteral("Length"), x0, 128);
    csLength = MakeLengthEdit(this, "csLength", 5, 10, 300, x1, 128);

    lbArtwork = MakeLabel(this, "lbArtwork", QStringLiteral("Artwork Size:"), x0, 180);
    lbWidth = MakeLabel(this, "lbWidth", QStringLiteral("Width"), x0, 212);
    csJobWidth = MakeLengthEdit(this, "csJobWidth", 5, 0, 300, x1, 212);
    ResetSizeButton = new QPushButton(TransStr(QStringLiteral("(__Reset Size__)")), this);
    ResetSizeButton->setObjectName(QStringLiteral("Button3"));
    ResetSizeButton->setGeometry(x0, 248, 120, 28);
    FullSizeButton = new QPushButton(TransStr(QStringLiteral("(__Full Size__)")), this);
    FullSizeButton->setObjectName(QStringLiteral("Button4"));
    FullSizeButton->setGeometry(x1, 248, 120, 28);
    cAutoCenter = new QCheckBox(TransStr(QStringLiteral("(__Auto Position__)")), this);
    cAutoCenter->setObjectName(QStringLiteral("cAutoCenter"));
    cAutoCenter->setGeometry(x0, 290, 260, 24);
    lbPosY = MakeLabel(this, "lbPosY", QStringLiteral("Position"), x0, 322);
    csJobPosY = MakeLengthEdit(this, "csJobPosY", -5, 0, 300, x1, 322);
    csJobPosY->SetValue(0);
    cAddTopAlign = new QCheckBox(TransStr(QStringLiteral("(__Add top mark__)")), this);
    cAddTopAlign->setObjectName(QStringLiteral("cAddTopAlign"));
    cAddTopAlign->setGeometry(x0, 366, 260, 24);

    // Each slider needs the same range as its spin box, because the two copy their values to each
    // other.
    auto makeRotation = [this](const char* name, int32_t mn, int32_t mx, int32_t v, int32_t y) {
        auto* t = new QSlider(Qt::Horizontal, this);
        t->setObjectName(QString::fromLatin1(name));
        t->setRange(mn, mx);
        t->setSingleStep(5);
        t->setPageStep(5);
        t->setValue(v);
        t->setGeometry(650, y, 270, 24);
        return t;
    };
    auto makeSpin = [this](const char* name, int32_t mn, int32_t mx, int32_t v) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(mn, mx);
        s->setSingleStep(5);
        s->setValue(v);
        s->hide();
        return s;
    };
    lbXRot = MakeLabel(this, "lbXRot", QStringLiteral("X Rotation"), x0, 410);
    XRotationSlider = makeRotation("TrackBar2", -180, 180, 0, 436);
    XRotationBox = makeSpin("SpinBox1", -180, 180, 0);
    lbYRot = MakeLabel(this, "lbYRot", QStringLiteral("Y Rotation"), x0, 466);
    YRotationSlider = makeRotation("TrackBar1", -70, 70, 20, 492);
    YRotationBox = makeSpin("SpinBox8", -70, 70, 20);

    // This hidden box holds which view is shown: the tabs set it and Is3DView reads it. It starts
    // unchecked, so the dialog is in the flat view until Connect checks it.
    c3Dview = new QCheckBox(this);
    c3Dview->setObjectName(QStringLiteral("c3Dview"));
    c3Dview->hide();
    rGrad = new QWidget(this);
    rGrad->setObjectName(QStringLiteral("rGrad"));
    rGrad->hide();

    dAccept = new QPushButton(TransStr(QStringLiteral("(__Apply__)")), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setGeometry(700, 596, 105, 32);
    dAccept->setDefault(true);
    dCancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    dCancel->setGeometry(815, 596, 105, 32);

    for (TValueEdit* e : {csEditTop, csBottom, csTopCirc, csBotCirc, csLength, csJobWidth, csJobPosY})
        e->SetOnUserDataChanged([this](TValueEdit*) { EditChanged(); });
    // The two radio buttons exclude each other, so watching one of them catches a switch in either
    // direction.
    connect(rDiameter, &QRadioButton::toggled, this, [this] { rDiameterChange(); });
    connect(cAutoCenter, &QCheckBox::toggled, this, [this] {
        cAutoCenterChange();
        EditChanged();
    });
    connect(c3Dview, &QCheckBox::toggled, this, [this] { c3DviewChange(); });
    // The tab sets the box and c3DviewChange sets the tab in turn; the round ends because neither
    // signals an unchanged value.
    connect(ViewTabs, &QTabBar::currentChanged, this, [this](int i) { c3Dview->setChecked(i == 0); });
    connect(ResetSizeButton, &QPushButton::clicked, this, [this] { ResetSizeClick(); });
    connect(FullSizeButton, &QPushButton::clicked, this, [this] { FullSizeClick(); });
    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Track bars and spin boxes mirror each other; Qt sends no signal for an unchanged value.
    auto mirror = [this](QSlider* t, QSpinBox* s) {
        connect(t, &QSlider::valueChanged, this, [this, s](int v) {
            s->setValue(v);
            Repaint();
        });
        // Closes the loop from spin box to slider; the slider's own handler then asks for the
        // repaint.
        connect(s, qOverload<int>(&QSpinBox::valueChanged), t, &QSlider::setValue);
    };
    mirror(XRotationSlider, XRotationBox);
    mirror(YRotationSlider, YRotationBox);

    // Signals fire only on a change, so the first state has to be applied by hand.
    rDiameterChange();
    c3DviewChange();
}

TConeWarpDlg::~TConeWarpDlg() = default;

bool TConeWarpDlg::Is3DView() const { return c3Dview->isChecked(); }

// Starts the dialog on one artwork, given by its size and optionally its picture. With ConeData
// the earlier settings are loaded, without it a default cone is used. The image must be valid
// during this call, when BuildReductions copies it; painting uses the copies and tests the pointer
// only for null.
void TConeWarpDlg::Connect(const TPointF& ASrcSize, const QImage* ASrcImg, int32_t APad, const TWarpCone2DRec* ConeData)
{
    FSrcSize = ASrcSize;
    FSrcBM = ASrcImg && !ASrcImg->isNull() ? ASrcImg : nullptr;
    FPad = 0;
    (void)APad; // the preview keeps no margin around the artwork
    BuildReductions();
    FWC = MakeRef<TWarpShapeCone2D>();
    FWC->RecalcJtmFromSrc(MakeBoundsXY(0, 0, FSrcSize.X, FSrcSize.Y));
    // The fields are filled one by one, and an edit handler running in between would calculate
    // from a mix of old and new values. It is a count and not a flag because UpdateParams raises
    // it too.
    ++FIgnoreCount;
    if (ConeData) {
        FWC->SetWarpData(*ConeData);
        csEditTop->SetValue(ConeData->TopDiameterMM);
        csBottom->SetValue(ConeData->BottomDiameterMM);
        // Both kinds of rim field are filled, so switching between them shows the same cone: a
        // diameter of 100 appears as 314.16.
        csTopCirc->SetValue(double(ConeData->TopDiameterMM) * Pi);
        csBotCirc->SetValue(double(ConeData->BottomDiameterMM) * Pi);
        csLength->SetValue(ConeData->HeightMM);
        csJobWidth->SetValue(ConeData->ArtworkWidthMM);
        csJobPosY->SetValue(ConeData->ArtworkTopMM);
    } else {
        csEditTop->SetValue(120);
        csBottom->SetValue(100);
        csTopCirc->SetValue(120 * Pi);
        csBotCirc->SetValue(100 * Pi);
        csLength->SetValue(130);
        csJobWidth->SetValue(110);
    }
    c3Dview->setChecked(true);
    ViewTabs->setCurrentIndex(0);
    cAutoCenter->setChecked(true);
    --FIgnoreCount;
    // Called directly because the box sends no signal if it was already checked.
    cAutoCenterChange();
    UpdateParams();
    Repaint();
}

// Prepares the artwork at full, half, quarter and eighth size, so that a small preview can sample
// a picture near its own size.
void TConeWarpDlg::BuildReductions()
{
    // Cleared first, so a Connect without a picture does not keep the previous one's levels.
    FSrcBMPad = FSrcBM2 = FSrcBM4 = FSrcBM8 = QImage();
    if (!FSrcBM)
        return;
    int32_t w = FSrcBM->width(), h = FSrcBM->height();
    FSrcBMPad = PaddedLevel(*FSrcBM, w, h);
    QImage* levels[] = {&FSrcBM2, &FSrcBM4, &FSrcBM8};
    const QImage* prev = FSrcBM;
    for (QImage* level : levels) {
        // Whole-number halving: a width of 1001 gives 500, 250 and 125. The lower bound of 1 keeps
        // very thin artwork from vanishing.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        QImage plain = prev->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        *level = PaddedLevel(plain, w, h);
        prev = level;
    }
}

// Looks from the smallest level up and takes the first one wide enough. A source 1000 wide has
// levels of 127, 252 and 502 pixels with their borders, so a target of 200 gets the 252 one and a
// target of 600 the full size.
const QImage& TConeWarpDlg::ReductionFor(float PixelWidth) const
{
    for (const QImage* level : {&FSrcBM8, &FSrcBM4, &FSrcBM2})
        if (!level->isNull() && float(level->width()) >= PixelWidth)
            return *level;
    return FSrcBMPad;
}

void TConeWarpDlg::EditChanged()
{
    if (FIgnoreCount > 0)
        return;
    UpdateParams();
    Repaint();
}

// Turns the fields into a valid cone and artwork place. The cone comes first, because the room for
// the artwork is known only after it has been recalculated; then the artwork is fitted and
// everything is written back. Call it after setting a field by code.
void TConeWarpDlg::UpdateParams()
{
    if (!FWC)
        return;
    // The write-back below must not start this calculation again through EditChanged.
    ++FIgnoreCount;
    const bool circ = rCircumfrance->isChecked();
    // Only the visible kind of field is read, and circumferences are turned into diameters, so all
    // that follows works in diameters.
    double top = circ ? csTopCirc->Value() / Pi : csEditTop->Value();
    double bot = circ ? csBotCirc->Value() / Pi : csBottom->Value();
    // This is the length along the slanted side, not the upright height, so it limits how far the
    // rims can differ. With a bottom of 100 and a length of 50, a top of 300 is cut to 2 * (50 +
    // 50 - 0.001) = 199.998.
    const double len = csLength->Value();
    // The cone takes rims of 1 to 300 mm; the edits show what it takes.
    top = std::clamp(top, 1.0, 300.0);
    bot = std::clamp(bot, 1.0, 300.0);
    // The rims' radius difference may not exceed the side length.
    if (bot > top && bot / 2 > top / 2 + len - 0.001)
        bot = 2 * (top / 2 + len - 0.001);
    else if (top / 2 > bot / 2 + len - 0.001)
        top = 2 * (bot / 2 + len - 0.001);
    // Starts from the shape's present record, so the fields not set here keep their values.
    TWarpCone2DRec wd = FWC->WarpData();
    wd.TopDiameterMM = float(top);
    wd.BottomDiameterMM = float(bot);
    wd.HeightMM = float(len);
    FWC->SetWarpData(wd);
    // Radius, RHeight and Alpha are read right after this and must belong to the new rims.
    FWC->RecalcState();
    const double radius = FWC->Radius(), rh = FWC->RHeight(), alpha = FWC->Alpha();

    // The artwork fits the middle arc and the band's width, keeping its proportions.
    const double d = alpha * (radius + rh / 2);
    // d is the arc length halfway across the band, angle times radius. With an angle of 0.5, a
    // radius of 200 and a band 100 wide it is 0.5 * 250 = 125, so a wanted width of 150 becomes
    // 125.
    double W = std::min(csJobWidth->Value(), d);
    // The height follows from the artwork's proportions. A source without width would divide by
    // zero and gets the whole band instead.
    double e = FSrcSize.X > 0 ? W * FSrcSize.Y / FSrcSize.X : rh;
    // If the height does not fit, the band decides and the width shrinks with it: 100 x 300
    // artwork at width 60 would be 180 high, so on a band of 130 it becomes 43.3 x 130.
    if (e > rh) {
        W = FSrcSize.Y > 0 ? rh * FSrcSize.X / FSrcSize.Y : W;
        e = rh;
    }
    // Measured from the top edge. Centred artwork 80 high on a band of 130 starts at 25.
    double y = csJobPosY->Value();
    if (cAutoCenter->isChecked())
        y = (rh - e) / 2;
    if (y + e > rh)
        y = rh - e;
    y = std::max(y, 0.0);

    // The fields now show what was accepted, which may differ from what was typed. Both kinds of
    // rim field are set, so the hidden pair stays in step.
    csJobWidth->SetValue(W);
    csJobPosY->SetValue(y);
    csEditTop->SetValue(top);
    csBottom->SetValue(bot);
    csTopCirc->SetValue(top * Pi);
    csBotCirc->SetValue(bot * Pi);

    FWC->RecalcJtmFromSrc(MakeBoundsXY(0, 0, FSrcSize.X, FSrcSize.Y));
    wd.ArtworkWidthMM = float(W);
    wd.ArtworkTopMM = float(y);
    FWC->SetWarpData(wd);
    // The artwork rectangle follows from the new width and place.
    FWC->RecalcState();
    if (d > 0 && rh > 0) {
        // JPos holds fractions of the band, with 0 at the top. Artwork 110 wide on an arc of 220
        // runs from 0.25 to 0.75; 80 high from 25 on a band of 130, it runs from 0.19 to 0.81.
        const float top01 = float(y / rh);
        JPos = TRectF(float(0.5 - W / d / 2), top01, float(0.5 + W / d / 2), top01 + float(e / rh));
    } else {
        // An empty rectangle makes both painters leave the artwork out.
        JPos = TRectF(0, 0, 0, 0);
    }
    --FIgnoreCount;
}

// Only visibility changes here; the values need no conversion because UpdateParams keeps both
// pairs equal.
void TConeWarpDlg::rDiameterChange()
{
    const bool diam = rDiameter->isChecked();
    csEditTop->setVisible(diam);
    csBottom->setVisible(diam);
    csTopCirc->setVisible(!diam);
    csBotCirc->setVisible(!diam);
}

void TConeWarpDlg::cAutoCenterChange() { csJobPosY->setEnabled(!cAutoCenter->isChecked()); }

void TConeWarpDlg::c3DviewChange()
{
    const bool v3 = c3Dview->isChecked();
    // The rotations only turn the cup.
    for (QWidget* w : {static_cast<QWidget*>(XRotationSlider), static_cast<QWidget*>(lbXRot),
                       static_cast<QWidget*>(YRotationSlider), static_cast<QWidget*>(lbYRot)})
        w->setVisible(v3);
    Preview->setCursor(v3 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (ViewTabs->currentIndex() != (v3 ? 0 : 1))
        ViewTabs->setCurrentIndex(v3 ? 0 : 1);
    Repaint();
}

void TConeWarpDlg::Repaint()
{
    if (Preview)
        Preview->update();
}

// Goes back to the artwork's own width; the height follows in UpdateParams, which may still reduce
// both to fit.
void TConeWarpDlg::ResetSizeClick()
{
    csJobWidth->SetValue(FSrcSize.X);
    UpdateParams();
    Repaint();
}

void TConeWarpDlg::FullSizeClick()
{
    // Asks for more than is expected to fit and leaves it to UpdateParams to cut the width to the
    // arc or the band.
    csJobWidth->SetValue(1000);
    UpdateParams();
    Repaint();
}

// Commits the fields, recalculates and only then copies the results, so the caller gets the
// limited values and not the raw input.
void TConeWarpDlg::dAcceptClick()
{
    if (!FWC)
        return;
    // Values typed but not yet confirmed count as well.
    for (TValueEdit* e : {csEditTop, csBottom, csTopCirc, csBotCirc, csLength, csJobWidth, csJobPosY})
        e->CommitText();
    UpdateParams();
    WarpRes = FWC->WarpData();
    UseTopAlignPt = cAddTopAlign->isChecked();
    // The middle of the band's top edge. It is set whether or not the mark is wanted;
    // UseTopAlignPt tells that.
    TopAlignPt = FWC->InterpolateArc(0.5f, 1);
    done(1);
}

// --- Preview ---------------------------------------------------------------------------------------------

QImage TConeWarpDlg::RenderPreview(int32_t W, int32_t H)
{
    // A QImage without width or height is null and cannot be painted on, hence at least one pixel
    // each way.
    QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_ARGB32_Premultiplied);
    const bool v3 = Is3DView();
    img.fill(Argb(v3 ? Backdrop3D : Backdrop2D));
    if (FWC) {
        if (v3)
            Paint3D(img);
        else
            Paint2D(img);
    }
    // Lets the next mouse step of a rotation through.
    FPainted = true;
    return img;
}

// Draws the unrolled band scaled to the image: first the grid, then the outline, and then the
// artwork with a dashed frame on top.
void TConeWarpDlg::Paint2D(QImage& Dst)
{
    const TWarpShapeCone2D& c = *FWC;
    std::vector<TPointF> band;
    band.push_back(c.InterpolateArc(0, 1));
    for (int32_t i = 0; i <= 40; ++i)
        band.push_back(c.InterpolateArc(float(i) / 40, 0));
    for (int32_t n = 40; n >= 0; --n)
        band.push_back(c.InterpolateArc(float(n) / 40, 1));
    // The bounds are taken from points all along both arcs, because a curved edge can reach beyond
    // its corners.
    TBounds2D b = InvalidBounds;
    for (const TPointF& p : band)
        b = BoundsAddPt(b, p);
    if (!BoundsValid(b))
        return;
    // Leaves 20 pixels free on each side. An image of 40 pixels or less then gives no positive
    // scale, and the test below stops the drawing.
    const float aw = float(Dst.width() - 40), ah = float(Dst.height() - 40);
    const float bw = std::max(BoundsWidth(b), 1e-3f), bh = std::max(BoundsHeight(b), 1e-3f);
    const float s = std::min(aw / bw, ah / bh);
    if (!(s > 0))
        return;
    // Scales without turning and puts the middle of the bounds in the middle of the image. For
    // bounds from 0 to 200, a scale of 2 and a width of 614 the origin is 107, so 100 lands on
    // 307.
    const TPosVector view{
        {float(Dst.width()) / 2 - s * (b.Min.X + b.Max.X) / 2, float(Dst.height()) / 2 - s * (b.Min.Y + b.Max.Y) / 2},
        {s, 0},
        {0, s}};
    auto toScreen = [&](const TPointF& p) { return PosVecToPt(view, p).ToQt(); };
    // Samples f from 0 to 1 with both ends included; 101 samples are steps of 0.01, and fewer than
    // two would divide by zero. With start false the side is joined to the path so far, which lets
    // four calls make one closed outline.
    auto arcPath = [&](const std::function<TPointF(float)>& f, int32_t samples, QPainterPath& path, bool start) {
        for (int32_t k = 0; k < samples; ++k) {
            const QPointF q = toScreen(f(float(k) / float(samples - 1)));
            if (start && k == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
    };

    QPainter p(&Dst);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Argb(0xFF808080), 0.5));
    for (int32_t i = 0; i <= 20; ++i)
        p.drawLine(toScreen(c.InterpolateArc(float(i) / 20, 0)), toScreen(c.InterpolateArc(float(i) / 20, 1)));
    // Each of the 11 arcs is drawn in 20 short pieces, one per grid column, with six points each.
    for (int32_t i = 0; i < 20; ++i)
        for (int32_t j = 0; j <= 10; ++j) {
            QPainterPath piece;
            arcPath([&](float t) { return c.InterpolateArc((float(i) + t) / 20, float(j) / 10); }, 6, piece, true);
            p.drawPath(piece);
        }

    // The band's outline: bottom edge, right side, top edge back, left side.
    QPainterPath outline;
    arcPath([&](float t) { return c.InterpolateArc(t, 0); }, EdgeSamples, outline, true);
    arcPath([&](float t) { return c.InterpolateArc(1, t); }, EdgeSamples, outline, false);
    arcPath([&](float t) { return c.InterpolateArc(1 - t, 1); }, EdgeSamples, outline, false);
    arcPath([&](float t) { return c.InterpolateArc(0, 1 - t); }, EdgeSamples, outline, false);
    outline.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(outline);

    if (!(JPos.Right - JPos.Left > 0) || !(JPos.Bottom - JPos.Top > 0))
        return;
    QPainterPath art;
    // InterpolateTexture takes positions within the artwork, so the same walk round the unit
    // square gives the artwork's curved edge.
    arcPath([&](float t) { return c.InterpolateTexture(t, 0); }, EdgeSamples, art, true);
    arcPath([&](float t) { return c.InterpolateTexture(1, t); }, EdgeSamples, art, false);
    arcPath([&](float t) { return c.InterpolateTexture(1 - t, 1); }, EdgeSamples, art, false);
    arcPath([&](float t) { return c.InterpolateTexture(0, 1 - t); }, EdgeSamples, art, false);
    art.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setOpacity(0.434251);
    p.fillPath(art, Argb(0xFFFFFFF8));
    p.setOpacity(1);
    if (FSrcBM) {
        // WarpOver opens its own painter on Dst, and an image can have only one active painter at
        // a time.
        p.end();
        const auto mesh = MakeRef<TWarpMesh>(
            MakeBoundsXY(0, 0, 1, 1), IdentityPosVector,
            [&c](const TPointF& q) { return c.InterpolateTexture(q.X, q.Y); }, Mesh2D);
        // Flat: every cell faces the viewer, whichever way the band turns.
        WarpOver(*mesh, ReductionFor(mesh->DstSize().X * s), Dst, PosVecToMatrixObj(view), 0);
        // A newly begun painter has default settings, so the smoothing has to be switched on
        // again.
        p.begin(&Dst);
        p.setRenderHint(QPainter::Antialiasing);
    }
    QPen dash(Argb(0xFF0080FF), 2);
    dash.setStyle(Qt::DashLine);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawPath(art);
}

// Projects a point of the cup's wall to image pixels: u goes once round, v runs from the top rim
// (0) to the bottom rim (1). The point is placed on the cone around the cup's centre, turned,
// tilted and then drawn in perspective.
TPointF TConeWarpDlg::Project3D(float u, float v, int32_t W, int32_t H) const
{
    // The diameter fields are right even when circumferences are being edited, since UpdateParams
    // sets both.
    const double Dt = csEditTop->Value(), Db = csBottom->Value(), L = csLength->Value();
    const double dr = Dt / 2 - Db / 2;
    // The upright height from the slanted side: rims of 120 and 100 differ by 10 in radius, so a
    // side of 130 stands 129.6 high. The lower bound keeps a rounding error from giving the root
    // of a negative number.
    const double h = std::sqrt(std::max(L * L - dr * dr, 0.0));
    const double r = (Db * v + Dt * (1 - v)) / 2;
    // The quarter turn brings u = 0.5, the middle of the artwork, to the front at zero rotation
    // and puts the seam at the back.
    const double th = double(u) * 2 * Pi + Pi / 2;
    double X = r * std::cos(th), Y = h / 2 - h * v, Z = r * std::sin(th);
    const double ax = XRotationSlider->value() * Pi / 180, ay = YRotationSlider->value() * Pi / 180;
    const double X1 = X * std::cos(ax) - Z * std::sin(ax);
    const double Z1 = X * std::sin(ax) + Z * std::cos(ax);
    // A positive tilt turns the top rim towards the viewer, so the cup is seen from above.
    const double Z2 = Z1 * std::cos(ay) - Y * std::sin(ay);
    const double Y2 = Z1 * std::sin(ay) + Y * std::cos(ay);
    // The eye is 500 from the cup's centre. A point 60 nearer is enlarged by 500 / 440 = 1.14.
    double zd = Z2 + 500;
    if (zd == 0)
        zd = 1;
    // Fits the diagonal of height and larger rim into the image height less 80 pixels. As the
    // angles play no part, the cup keeps its scale while it turns.
    const double S = (double(H) - 80) / std::sqrt(h * h + std::max(Dt, Db) * std::max(Dt, Db));
    // Y is negated because image rows count downwards.
    return {float(S * X1 * 500 / zd + W / 2.0), float(S * (-Y2 * 500 / zd) + H / 2.0)};
}

// Maps the unit square onto the part R of the wall, so one function serves the whole cup and the
// artwork. With R from 0.25 to 0.75 across, u = 0.5 stays at 0.5.
TPointF TConeWarpDlg::MeshPoint3D(const TRectF& R, float u, float v, int32_t W, int32_t H) const
{
    if (!(R.Right - R.Left > 0) || !(R.Bottom - R.Top > 0))
        return {0, 0};
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    return Project3D(R.Left + u * (R.Right - R.Left), R.Top + v * (R.Bottom - R.Top), W, H);
}

// Draws the bare cup's surface: grey shading round the wall with thin grid lines, 30 pixels apart
// one way and 13.3 the other. Rows past the sixteenth fall outside the 200 pixels and are clipped.
void TConeWarpDlg::BuildGradTexture()
{
    FGradBM = QImage(1200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&FGradBM);
    QLinearGradient g(0, 0, 1200, 0);
    for (const TGradStop& s : GradStops)
        g.setColorAt(s.Pos, Argb(s.Col));
    p.fillRect(FGradBM.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 0.06125));
    for (int32_t i = 0; i < 40; ++i) {
        p.drawLine(QPointF(i * 30.0, 0), QPointF(i * 30.0, 200));
        const double y = i * 400.0 / 30;
        p.drawLine(QPointF(0, y), QPointF(1200, y));
    }
}

void TConeWarpDlg::Paint3D(QImage& Dst)
{
    const int32_t W = Dst.width(), H = Dst.height();
    if (FGradBM.isNull())
        BuildGradTexture();
    // MeshPoint3D already answers image pixels, so the meshes need no further transform.
    const IMatrix identity = TMatrixObj::Create();
    const TRectF whole(0, 0, 1, 1);
    const auto surface = MakeRef<TWarpMesh>(
        MakeBoundsXY(0, 0, 1, 1), IdentityPosVector,
        [&](const TPointF& q) { return MeshPoint3D(whole, q.X, q.Y, W, H); }, Mesh3D);
    // The inside first (cells seen from behind), then the outside over it.
    surface->WarpImageTo(FGradBM, Dst, identity, true, -1, 0);
    surface->WarpImageTo(FGradBM, Dst, identity, true, 1, 0);
    if (!FSrcBM || !(JPos.Right - JPos.Left > 0) || !(JPos.Bottom - JPos.Top > 0))
        return;
    const TRectF art = JPos;
    const auto artMesh = MakeRef<TWarpMesh>(
        MakeBoundsXY(0, 0, 1, 1), IdentityPosVector, [&](const TPointF& q) { return MeshPoint3D(art, q.X, q.Y, W, H); },
        Mesh3D);
    // Only the winding of the outer wall is drawn, so artwork on the far side stays hidden. It
    // goes through WarpOver so the grey wall shows through its transparent parts.
    WarpOver(*artMesh, ReductionFor(artMesh->DstSize().X), Dst, identity, 1);
}

// Remembers where the drag began and the angles at that moment. Setting FPainted keeps the first
// move from being held back.
void TConeWarpDlg::PreviewMouseDown(float X, float Y)
{
    if (!Is3DView())
        return;
    FMD = true;
    FFirstPt = {X, Y};
    FFirstRX = XRotationSlider->value();
    FFirstRY = YRotationSlider->value();
    FPainted = true;
}

void TConeWarpDlg::PreviewMouseMove(float X, float Y)
{
    // A new step waits until the last one was painted.
    if (!FMD || !FPainted)
        return;
    // Cleared before the sliders move; RenderPreview sets it again.
    FPainted = false;
    // Counted from the start of the drag and not from the last step, so rounding does not add up:
    // 100 pixels are 40 degrees. The slider keeps the angle within its range.
    XRotationSlider->setValue(FFirstRX + int32_t(std::lround(0.4 * (X - FFirstPt.X))));
    YRotationSlider->setValue(FFirstRY + int32_t(std::lround(0.4 * (Y - FFirstPt.Y))));
    // Needed even though the sliders repaint on a change: a move too small to change either would
    // otherwise leave FPainted false and stall the drag.
    Repaint();
}

void TConeWarpDlg::PreviewMouseUp() { FMD = false; }

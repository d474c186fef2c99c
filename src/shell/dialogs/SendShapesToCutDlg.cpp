/*
 * Lets the user choose which artwork goes to the cutter and how it is positioned, beside a live
 * preview. The preview is drawn through the OnRenderCutPreview callback, whose result also decides
 * whether Send is enabled, so that state follows painting. The last rendering is kept in FKept and
 * reused until its size, scale, placement, hints or one of the two preview choices changes. The
 * dialog sends nothing itself: its buttons end it with mrOk or mrCancel.
 */
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "controls/kit/DevicePixelFrame.h"
#include "foundation/ui/ModalWrappers.h"
#include "text/ui/PaintBoxWidget.h"
#include "foundation/text/TransText.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>

namespace {

template <class T>
T* Named(T* w, const char* Name)
{
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The options' pane with its frame on the outermost device pixels it is given (at a fractional screen
// scale the style's top and left lines were cut).
class TOptionsPages : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

protected:
    // At a fractional scale only the pane's frame is drawn here, into the rectangle that
    // PaintOnDevicePixels passes back; the tab bar and the page are child widgets and paint
    // themselves.
    void paintEvent(QPaintEvent* e) override
    {
        if (!HasFractionalScale(*this)) {
            QTabWidget::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionTabWidgetFrame opt;
        initStyleOption(&opt);
        const QRect pane = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &opt, this);
        PaintOnDevicePixels(*this, p, pane, [&](const QRect& r) {
            opt.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
        });
    }
};

} // namespace

TSendJobDlg::TSendJobDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSendJob"));
    setWindowTitle(QStringLiteral("Send Artwork to Cutter"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(743, 467);

    // The options sit on one page of a tab control whose tabs are not shown.
    OptionsPages = Named(new TOptionsPages(this), "TabControl1");
    OptionsPages->tabBar()->hide();
    // Focus given to the tab control goes to its hidden tab bar, where keys reach nothing.
    OptionsPages->setFocusPolicy(Qt::NoFocus);
    OptionsPages->tabBar()->setFocusPolicy(Qt::NoFocus);
    OptionsPages->setGeometry(10, 10, 300, 400);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("TabItem1"));
    OptionsPages->addTab(page, QString());

    lbSentTitle = Named(new QLabel(QStringLiteral("Send Artwork Options"), page), "lbSentTitle");
    lbSentTitle->setGeometry(10, 10, 280, 20);
    QFont bold = lbSentTitle->font();
    bold.setBold(true);
    lbSentTitle->setFont(bold);
    lbSentHint = Named(new QLabel(QStringLiteral("Choose what artwork you want to send"), page), "lbSentHint");
    lbSentHint->setGeometry(10, 30, 280, 20);
    rSelectAll = Named(new QRadioButton(QStringLiteral("All artwork (that fits on the page)"), page), "rSelectAll");
    rSelectAll->setGeometry(20, 56, 270, 22);
    rSelOnly = Named(new QRadioButton(QStringLiteral("Selected artwork only"), page), "rSelOnly");
    rSelOnly->setGeometry(20, 82, 270, 22);
    // All five radio buttons share one parent, which by itself would make them a single exclusive
    // set; two button groups keep the selection and the position choices independent.
    auto* selGroup = new QButtonGroup(this);
    selGroup->setObjectName(QStringLiteral("RadioSelectionGroup"));
    selGroup->addButton(rSelectAll);
    selGroup->addButton(rSelOnly);
    // Set before the signals are connected: rSelOnlyChange uses Preview and dSend, which do not
    // exist yet.
    rSelOnly->setChecked(true);

    lbPosTitle = Named(new QLabel(QStringLiteral("Positioning Options"), page), "lbPosTitle");
    lbPosTitle->setGeometry(10, 130, 280, 20);
    lbPosTitle->setFont(bold);
    lbPosHint = Named(new QLabel(QStringLiteral("Decide how you want to position the artwork"), page), "lbPosHint");
    lbPosHint->setGeometry(10, 150, 280, 20);
    rOrigin = Named(new QRadioButton(QStringLiteral("Move each color layer to origin"), page), "rOrigin");
    rOrigin->setGeometry(20, 176, 270, 22);
    rKeepTogether =
        Named(new QRadioButton(QStringLiteral("Keep relative positions of each layer"), page), "rKeepTogether");
    rKeepTogether->setGeometry(20, 202, 270, 22);
    rAbsolute = Named(new QRadioButton(QStringLiteral("Use current mat/page location"), page), "rAbsolute");
    rAbsolute->setGeometry(20, 228, 270, 22);
    auto* posGroup = new QButtonGroup(this);
    posGroup->setObjectName(QStringLiteral("RadioPosGroup"));
    posGroup->addButton(rOrigin);
    posGroup->addButton(rKeepTogether);
    posGroup->addButton(rAbsolute);
    rOrigin->setChecked(true);
    cSendAsSameCol = Named(new QCheckBox(QStringLiteral("Don't separate by color"), page), "cSendAsSameCol");
    cSendAsSameCol->setGeometry(20, 264, 270, 22);

    Preview = Named(new TPaintBoxWidget(this), "PaintBox1");
    Preview->setGeometry(320, 10, 413, 400);
    Preview->OnPaint = [this](QPainter& p) { PreviewPaint(p); };
    cWireFramePrev = Named(new QCheckBox(QStringLiteral("Wireframe preview"), this), "cWireFramePrev");
    cWireFramePrev->setGeometry(320, 425, 200, 22);

    dSend = Named(new QPushButton(QStringLiteral("Send"), this), "dSend");
    dSend->setGeometry(533, 422, 95, 30);
    dSend->setDefault(true);
    dCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "dCancel");
    dCancel->setGeometry(638, 422, 95, 30);

    connect(dSend, &QPushButton::clicked, this, [this] { dSendClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    connect(rSelectAll, &QRadioButton::toggled, this, [this] { rSelOnlyChange(); });
    connect(rSelOnly, &QRadioButton::toggled, this, [this] { rSelOnlyChange(); });
    connect(cWireFramePrev, &QCheckBox::toggled, this, [this] { cWireFramePrevChange(); });
}

TSendJobDlg::~TSendJobDlg() = default;

void TSendJobDlg::SetIsPrintAndCut(bool Value)
{
    setWindowTitle(Value ? TransStr(QStringLiteral("(__Send Print and Cut artwork__)"))
                         : TransStr(QStringLiteral("(__Send Cut Only artwork__)")));
}

void TSendJobDlg::dSendClick() { done(mrOk); }

void TSendJobDlg::dCancelClick() { done(mrCancel); }

// repaint() runs PreviewPaint before it returns, and that sets whether dSend is enabled; only then
// is the button repainted. processEvents lets other pending handlers run inside this call.
void TSendJobDlg::rSelOnlyChange()
{
    // Paint at once, so Send follows what the new choice would send.
    update();
    Preview->repaint();
    QApplication::processEvents();
    dSend->repaint();
}

void TSendJobDlg::cWireFramePrevChange() { Preview->update(); }

// Without a callback the box is plain grey and Send keeps its state. Otherwise the rendering
// normally goes into an image in device pixels, which is then laid on the canvas. The artwork is
// not part of the comparison below, so a change to it alone does not bring a new rendering.
void TSendJobDlg::PreviewPaint(QPainter& Canvas)
{
    const QRectF box(0, 0, Preview->width(), Preview->height());
    const QColor grey = QColor::fromRgba(0xFF808080);
    if (!OnRenderCutPreview) {
        Canvas.fillRect(box, grey);
        return;
    }
    const bool all = rSelectAll->isChecked();
    const bool wireFrame = cWireFramePrev->isChecked();
    // Logical to device pixels, with every scale the device adds (its pixel ratio, a grab's).
    const QTransform D = Canvas.deviceTransform();
    const QPaintDevice* dev = Canvas.device();
    const double s = dev ? dev->devicePixelRatioF() : 1;
    // The kept image serves only shifts and scales. Under rotation or shear, or with an unusable
    // transform, ratio or box, the callback draws straight on the canvas and nothing is kept.
    if (D.type() > QTransform::TxScale || !D.isInvertible() || !(s > 0) || box.isEmpty()) {
        Canvas.fillRect(box, grey);
        Canvas.save();
        const bool any = OnRenderCutPreview(Canvas, float(box.width()), float(box.height()), all, wireFrame);
        Canvas.restore();
        dSend->setEnabled(any);
        return;
    }
    const QRectF d = D.mapRect(box);
    // Rounded outwards to whole pixels; QRect's second corner is inclusive, hence the - 1. A box
    // at (320, 10) of 413 x 400 at scale 1.25 covers 400 to 916.25 by 12.5 to 512.5, giving pixels
    // 400 to 916 and 12 to 512, so 517 x 501.
    const QRect px(QPoint(int(std::floor(d.left())), int(std::floor(d.top()))),
                   QPoint(int(std::ceil(d.right())) - 1, int(std::ceil(d.bottom())) - 1));
    if (px.isEmpty())
        return;
    // A whole-pixel shift (the box's place in the window, a grab's) moves the pixels, no more.
    const QTransform placed(D.m11(), 0, 0, D.m22(), D.dx() - std::floor(D.dx()), D.dy() - std::floor(D.dy()));
    const int hints = int(Canvas.renderHints());
    TKeptPreview& k = FKept;
    // Each of these can change the pixels, so all must match. In the example above, placed holds
    // the offsets 0 and 0.5, which a move by whole pixels leaves alone. The null test covers the
    // first paint.
    const bool same = !k.Image.isNull() && k.Image.size() == px.size() && k.Image.devicePixelRatio() == s &&
                      k.Placed == placed && k.Hints == hints && k.All == all && k.WireFrame == wireFrame;
    if (!same) {
        // Drawn as on the device itself: the same pixel ratio, hints and place within whole pixels.
        QImage img(px.size(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(s);
        img.fill(Qt::transparent);
        bool any = false;
        {
            // The painter has its own block because it must be finished before the image is moved
            // into FKept.
            QPainter p(&img);
            p.setRenderHints(Canvas.renderHints());
            // Left to right: logical to device pixels, the image's corner to the origin, then a
            // division by s, since the painter multiplies by the image's pixel ratio again. In the
            // example the box's top edge goes from 0 to 12.5, 0.5 and 0.4, and the painter makes
            // that 0.5 once more.
            p.setWorldTransform(D * QTransform::fromTranslate(-px.left(), -px.top()) *
                                QTransform::fromScale(1 / s, 1 / s));
            p.fillRect(box, grey);
            p.save();
            any = OnRenderCutPreview(p, float(box.width()), float(box.height()), all, wireFrame);
            p.restore();
        }
        // The callback's answer is kept with the pixels, because a paint served from the kept
        // image does not call it and still sets Send.
        k = TKeptPreview{std::move(img), placed, hints, all, wireFrame, any};
    }
    // Laid on the device pixel for pixel: the logical rectangle that covers those device pixels.
    Canvas.drawImage(D.inverted().mapRect(QRectF(px)), k.Image);
    dSend->setEnabled(k.Any);
}

/*
 * Asks whether an image is imported for print and cut or as a background, and at what resolution,
 * beside a scaled preview. The resolution lives in one record shared by the whole program: the
 * constructor reads it, and Next and the destructor write it. Connect takes the image and renders
 * the preview once, so painting only copies it. The radio buttons hold the choice; press areas set
 * them and frames follow them.
 */
#include "shell/dialogs/LoadImgDlg.h"

#include "foundation/ui/ModalWrappers.h"
#include "text/ui/ChoiceFrame.h"
#include "text/ui/PaintBoxWidget.h"
#include "foundation/text/TransText.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

// Runs parallel to kDPIItems, entry by entry: item 3 is "150 DPI" and gives 150. The 0 of item 0
// stands for the automatic choice, so both lists have to be extended together.
constexpr float kDPIs[] = {0, 72, 96, 150, 200, 300};
const char* const kDPIItems[] = {"Auto (Default)", "72 DPI", "96 DPI", "150 DPI", "200 DPI", "300 DPI"};

struct TImageInState {
    int32_t Item = 0;
    float DPI = 0;
};
// Created on first use and kept until the program ends, so the choice outlives each dialog but not
// the program.
TImageInState& LoadImgState()
{
    static TImageInState s;
    return s;
}

// The frame shows only; presses go to the area under it.
QFrame* ChoiceFrame(QWidget* parent, const char* name, const QRect& r)
{
    QFrame* f = MakeChoiceFrame(parent, name, r);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

} // namespace

// An index outside the list, such as the -1 of an empty selection, gives 0, the same value as the
// automatic item.
float ImageInDPIOfItem(int32_t Item) { return Item >= 0 && Item < int32_t(std::size(kDPIs)) ? kDPIs[Item] : 0; }

int32_t ImageInLastDPIIndex() { return LoadImgState().Item; }

float ImageInDPI() { return LoadImgState().DPI; }

// Stores both values as given; the caller has to see that the DPI belongs to the item, as
// StoreResolution does.
void SetImageInResolution(int32_t Item, float DPI) { LoadImgState() = {Item, DPI}; }

void ResetImageInState() { LoadImgState() = {}; }

// Builds the controls at fixed positions, restores the remembered resolution and connects the
// signals last.
TImageImportDlg::TImageImportDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImageInFrm"));
    setWindowTitle(QStringLiteral("Import Image"));
    setFixedSize(850, 561);
    PreviewBox = new TPaintBoxWidget(this);
    PreviewBox->setObjectName(QStringLiteral("PaintBox1"));
    // BuildPreview takes its picture size from this geometry.
    PreviewBox->setGeometry(8, 8, 520, 500);
    lbImgInf = new QLabel(QStringLiteral("(no image loaded)"), this);
    lbImgInf->setObjectName(QStringLiteral("lbImgInf"));
    lbImgInf->setAlignment(Qt::AlignCenter);
    lbImgInf->setGeometry(8, 516, 520, 24);

    OptionsPages = new QTabWidget(this);
    OptionsPages->setObjectName(QStringLiteral("TabControl1"));
    OptionsPages->setGeometry(540, 8, 302, 490);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemOptions"));
    OptionsPages->addTab(page, QStringLiteral("Import Options"));
    auto* heading = new QLabel(QStringLiteral("Import Options"), page);
    heading->setObjectName(QStringLiteral("lbHeading"));
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    heading->setFont(hf);
    heading->setGeometry(10, 8, 280, 28);
    auto* sub = new QLabel(QStringLiteral("Decide what you want to do with this image..."), page);
    sub->setObjectName(QStringLiteral("lbSubHeading"));
    sub->setWordWrap(true);
    sub->setGeometry(10, 38, 280, 36);

    // Two choices, each a press area holding its radio button and explanation, with a frame
    // around the chosen one.
    const QRect boxes[] = {QRect(6, 84, 288, 128), QRect(6, 222, 288, 128)};
    rPrintCut = ChoiceFrame(page, "rPrintCut", boxes[0]);
    rCutBox = ChoiceFrame(page, "rCutBox", boxes[1]);
    AreaPrintCut = new QWidget(page);
    AreaPrintCut->setObjectName(QStringLiteral("AreaPrintCut"));
    AreaCutOnly = new QWidget(page);
    AreaCutOnly->setObjectName(QStringLiteral("AreaCutOnly"));
    rPrintAndCut = new QRadioButton(QStringLiteral("Print and Cut"), AreaPrintCut);
    rPrintAndCut->setObjectName(QStringLiteral("rPrintAndCut"));
    rCutOnly = new QRadioButton(QStringLiteral("Background Image"), AreaCutOnly);
    rCutOnly->setObjectName(QStringLiteral("rCutOnly"));
    LbDrawToolInfo = new QLabel(
        QStringLiteral(
            "This option will allow you to print out this artwork and trace around it to cut out the decal."),
        AreaPrintCut);
    LbDrawToolInfo->setObjectName(QStringLiteral("LbDrawToolInfo"));
    CutOnlyInfo =
        new QLabel(QStringLiteral("This option will let you bring in the image so that you can use it as part of the "
                                  "background in a Print and Cut job."),
                   AreaCutOnly);
    CutOnlyInfo->setObjectName(QStringLiteral("Label3"));
    // The three arrays run in the same order, so index 0 is Print and Cut throughout and index 1
    // the background choice.
    QWidget* areas[] = {AreaPrintCut, AreaCutOnly};
    QRadioButton* radios[] = {rPrintAndCut, rCutOnly};
    QLabel* infos[] = {LbDrawToolInfo, CutOnlyInfo};
    for (int i = 0; i < 2; ++i) {
        // The area is 2 units smaller on each side, 284 by 124 inside a frame of 288 by 128, which
        // leaves the frame's border free around it.
        areas[i]->setGeometry(boxes[i].adjusted(2, 2, -2, -2));
        radios[i]->setGeometry(8, 6, 260, 24);
        infos[i]->setWordWrap(true);
        infos[i]->setGeometry(28, 34, 250, 84);
        infos[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        areas[i]->installEventFilter(this);
        // A label gets the presses on its own text first, so it is watched as well as the area.
        infos[i]->installEventFilter(this);
    }
    // The two buttons sit in different areas: one group keeps them exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(rPrintAndCut);
    group->addButton(rCutOnly);
    // The areas were created after the frames and would lie over them; raising puts the frames on
    // top.
    rPrintCut->raise();
    rCutBox->raise();

    auto* dpiLabel = new QLabel(QStringLiteral("Resolution (DPI)"), page);
    dpiLabel->setObjectName(QStringLiteral("lbDPI"));
    dpiLabel->setGeometry(10, 370, 280, 22); // the choice on a line of its own below
    cbDPI = new QComboBox(page);
    cbDPI->setObjectName(QStringLiteral("cbDPI"));
    for (const char* item : kDPIItems)
        cbDPI->addItem(QLatin1String(item));
    cbDPI->setGeometry(10, 394, 280, 26);

    dBack = new QPushButton(QStringLiteral("Cancel"), this);
    dBack->setObjectName(QStringLiteral("dBack"));
    dBack->setGeometry(648, 516, 92, 32);
    // Dialog buttons are automatic defaults in Qt, so a focused Cancel would otherwise take over
    // Enter from Next.
    dBack->setAutoDefault(false);
    dNext = new QPushButton(QStringLiteral("Next"), this);
    dNext->setObjectName(QStringLiteral("dNext"));
    dNext->setGeometry(750, 516, 92, 32);
    dNext->setDefault(true);

    // Creation: the remembered resolution (the first item when it cannot be selected), Print and
    // Cut chosen, no tab headers.
    rPrintCut->hide();
    rCutBox->hide();
    const int32_t remembered = ImageInLastDPIIndex();
    cbDPI->setCurrentIndex(remembered >= 0 && remembered < cbDPI->count() ? remembered : 0);
    rPrintAndCut->setChecked(true);
    // The toggled signals are connected further down, so the first frame has to be shown by hand.
    ChoiceChange();
    OptionsPages->tabBar()->hide();
    // Focus given to the tab control goes to its hidden tab bar, where keys reach nothing.
    OptionsPages->setFocusPolicy(Qt::NoFocus);
    OptionsPages->tabBar()->setFocusPolicy(Qt::NoFocus);

    PreviewBox->OnPaint = [this](QPainter& p) {
        if (FPrev)
            p.drawImage(QPointF(0, 0), *FPrev);
    };
    // Switching toggles both buttons, so ChoiceChange runs twice. It reads their state afresh each
    // time, so the order of the two signals does not matter.
    QObject::connect(rPrintAndCut, &QRadioButton::toggled, this, [this] { ChoiceChange(); });
    QObject::connect(rCutOnly, &QRadioButton::toggled, this, [this] { ChoiceChange(); });
    QObject::connect(dNext, &QPushButton::clicked, this, [this] { dNextClick(); });
    QObject::connect(dBack, &QPushButton::clicked, this, [this] { dBackClick(); });
}

// Cancel and the window's close button also end here, so the resolution is remembered even when
// the import is abandoned. The combo box still exists, because child widgets are deleted after
// this body.
TImageImportDlg::~TImageImportDlg() { StoreResolution(); }

void TImageImportDlg::StoreResolution()
{
    const int32_t item = cbDPI->currentIndex();
    // With nothing selected the earlier record is kept.
    if (item >= 0)
        SetImageInResolution(item, ImageInDPIOfItem(item));
}

// A null pointer and an empty image are treated alike, as no image. The source is used through the
// caller's pointer, while the preview keeps its own pixels.
void TImageImportDlg::Connect(const QImage* Bitmap)
{
    FSrcBM = Bitmap && !Bitmap->isNull() ? Bitmap : nullptr;
    BuildPreview();
    if (FSrcBM)
        lbImgInf->setText(TransStrSubst(QStringLiteral("(__([width] x [height] pixels)__)"),
                                        {QString::number(FSrcBM->width()), QString::number(FSrcBM->height())}));
    else
        lbImgInf->setText(TransStr(QStringLiteral("(__(no image loaded)__)")));
    PreviewBox->update();
}

// Renders the image centred on a grey ground the size of the preview box.
void TImageImportDlg::BuildPreview()
{
    // The old preview goes first, so each early return leaves none rather than one of a previous
    // image.
    FPrev.reset();
    if (!FSrcBM)
        return;
    const int w = PreviewBox->width(), h = PreviewBox->height();
    if (w <= 0 || h <= 0)
        return;
    auto prev = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
    if (prev->isNull())
        return;
    prev->fill(QColor::fromRgba(0xFFE0E0E0));
    const double boxW = w - 60.0, boxH = h - 60.0;
    if (boxW > 0 && boxH > 0) {
        // The smaller ratio keeps the proportions and fits both sides. In a box of 520 by 500 the
        // room is 460 by 440, so an image of 1840 by 880 is scaled by 0.25 to 460 by 220 and
        // placed at 30, 140. Small images are enlarged in the same way.
        const double scale = std::min(boxW / FSrcBM->width(), boxH / FSrcBM->height());
        const double dw = FSrcBM->width() * scale, dh = FSrcBM->height() * scale;
        // The painter ends with this block, before the finished picture is handed over.
        QPainter p(prev.get());
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF((w - dw) / 2, (h - dh) / 2, dw, dh), *FSrcBM);
    }
    FPrev = std::move(prev);
}

void TImageImportDlg::dNextClick()
{
    // Stored before closing, so a caller that reads ImageInDPI while the dialog still exists gets
    // the new value.
    StoreResolution();
    done(mrOk);
}

void TImageImportDlg::dBackClick() { done(mrCancel); }

// False means the background choice, as the group keeps one of the two checked.
bool TImageImportDlg::IsPrintAndCut() const { return rPrintAndCut->isChecked(); }

// Derives both frames from the buttons, so it can be called at any time and any number of times.
void TImageImportDlg::ChoiceChange()
{
    rPrintCut->setVisible(rPrintAndCut->isChecked());
    rCutBox->setVisible(rCutOnly->isChecked());
}

bool TImageImportDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Checking one button unchecks the other through the group, and pressing the chosen area again
    // changes nothing. The press is not swallowed but goes on to the widget.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == AreaPrintCut || watched == LbDrawToolInfo)
            rPrintAndCut->setChecked(true);
        else if (watched == AreaCutOnly || watched == CutOnlyInfo)
            rCutOnly->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

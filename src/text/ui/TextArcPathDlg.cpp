/*
 * Runs a dialog that edits one text object, laid either on a circle or along a path, with a live
 * preview. Connect takes the object over, fills the form from it and fits the view. After that,
 * edits travel two ways: a changed control goes through ApplyControls and Rebuild into the object,
 * while a drag on the preview goes through DragTo into the object and back into the matching
 * control. FUpdateCount stops the second way from setting off the first. Painting, hit testing and
 * dragging share one view, the scale FVS with the offsets FVSX and FVSY, and the handle index
 * FHotNode.
 */
#include "text/ui/TextArcPathDlg.h"
#include "controls/kit/ValueEdit.h"
#include "curves/GeoCurveClass.h"
#include "foundation/units/DecimalRounding.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/text/UserLocale.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/gui/PathDataQt.h"
#include "text/TBFontListGrid.h"
#include "text/TextComposeClass.h"
#include "text/ui/PaintBoxWidget.h"
#include "foundation/text/TransText.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// How close, in radians, a dragged start angle must come to a quarter turn before DragTo snaps it
// there.
constexpr double kSnapRad = 0.017453292519943295; // one degree

// Takes 0xAARRGGBB and multiplies the colour's own alpha by opacity. 0x80F04000 at opacity 0.5 has
// alpha 128/255, about 0.5, and ends at about 0.25.
QColor TextArcPathDlgArgb(uint32_t c, double opacity = 1)
{
    QColor q = QColor::fromRgba(c);
    q.setAlphaF(q.alphaF() * opacity);
    return q;
}

// The range and step are in the unit the control shows, so callers convert: angles in degrees,
// fractions as percentages, lengths in job units. Only vtNumber gets the formatter below; the
// length type keeps its own.
TValueEdit* ValueEdit(QWidget* parent, const char* name, TEditValueType type, double lo, double hi, double step)
{
    auto* e = new TValueEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetValueType(type);
    e->SetValueMin(lo);
    e->SetValueMax(hi);
    e->SetIncrement(step);
    e->SetSpinButtonsVisible(true);
    e->setMinimumHeight(28);
    if (type == vtNumber) {
        // Degrees and percentages: plain numbers to two decimals (the stored angle is a float).
        e->SetOnFormatValueFunction([](TValueEdit*, double v) {
            double r = DecimalRound(v, 2);
            if (r == 0)
                r = 0; // no "-0"
            return FormatUserNumber(r, 'g', 12, false);
        });
    }
    return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, bool on = false)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    return c;
}

// A cosmetic pen keeps its width in device pixels under whatever transform the painter has. Qt
// counts dash lengths in pen widths, so at width 1 the dashes and gaps are 8 pixels each.
QPen DashedPen(const QColor& c, double width = 1)
{
    QPen pen(c, width);
    pen.setCosmetic(true);
    pen.setDashPattern({8, 8});
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Brought into -2 pi..2 pi by one turn.
double OneTurn(double a)
{
    // One turn is added or taken off, not a full reduction: 5 pi becomes 3 pi and is still
    // outside. The caller's angle must therefore be less than two turns beyond the range's edge.
    if (a > 2 * kPi)
        a -= 2 * kPi;
    else if (a < -2 * kPi)
        a += 2 * kPi;
    return a;
}
} // namespace

// Builds the widgets first, gives them their starting values, and connects the signals last, so
// the starting values set nothing off. The font grid is created after the three widgets it is
// given, and before ShowFontCount, which reads its list.
TTextFitDlg::TTextFitDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextFitForm"));
    setWindowTitle(QStringLiteral("Text on Arc"));
    setMinimumSize(500, 500);
    resize(997, 680);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    // Preview with its zoom buttons and view options.
    auto* left = new QVBoxLayout;
    auto* white = new QWidget(this);
    white->setObjectName("PreviewBack");
    white->setStyleSheet(QStringLiteral("QWidget#PreviewBack { background: white; border: 1px solid #C0C0C0; }"));
    auto* wl = new QVBoxLayout(white);
    wl->setContentsMargins(1, 1, 1, 1);
    Preview = new TPaintBoxWidget(white);
    Preview->setObjectName("PaintBox1");
    Preview->setMinimumSize(200, 200);
    wl->addWidget(Preview);
    left->addWidget(white, 1);
    auto* viewRow = new QHBoxLayout;
    DZoomIn = new QPushButton(QStringLiteral("+"), this);
    DZoomIn->setObjectName("DZoomIn");
    DZoomOut = new QPushButton(QStringLiteral("-"), this);
    DZoomOut->setObjectName("DZoomOut");
    DZoomAll = new QPushButton(QStringLiteral("Zoom All"), this);
    DZoomAll->setObjectName("DZoomAll");
    for (QPushButton* b : {DZoomIn, DZoomOut})
        b->setFixedWidth(36);
    cWireframe = Check(this, "cWireframe", QStringLiteral("Wireframe"));
    cDrwBG = Check(this, "cDrwBG", QStringLiteral("Background"));
    cAutoWeld = Check(this, "cAutoWeld", QStringLiteral("Auto-Weld"), true);
    for (QWidget* w :
         {static_cast<QWidget*>(DZoomIn), static_cast<QWidget*>(DZoomOut), static_cast<QWidget*>(DZoomAll)})
        viewRow->addWidget(w);
    viewRow->addSpacing(16);
    for (QWidget* w : {cWireframe, cDrwBG, cAutoWeld})
        viewRow->addWidget(w);
    viewRow->addStretch(1);
    left->addLayout(viewRow);
    root->addLayout(left, 1);

    // Settings column.
    auto* right = new QVBoxLayout;
    auto* column = new QWidget(this);
    column->setFixedWidth(330);
    column->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    // The tab bar and the page stack are separate widgets joined only by index, so tabs must be
    // added in the order of the pages: properties is 0, fonts is 1.
    TabSet = new QTabBar(column);
    TabSet->setObjectName("TabSet");
    TabSet->addTab(TransStr(QStringLiteral("(__Properties__)")));
    TabSet->addTab(TransStr(QStringLiteral("(__Font Style__)")));
    TabSet->setExpanding(true);
    right->addWidget(TabSet);
    Pages = new QStackedWidget(column);
    right->addWidget(Pages, 1);

    LayoutProps = new QWidget;
    auto* props = new QVBoxLayout(LayoutProps);
    props->setContentsMargins(0, 8, 0, 0);
    LayoutArc = new QWidget(LayoutProps);
    LayoutArc->setObjectName("LayoutArc");
    auto* arc = new QFormLayout(LayoutArc);
    arc->setContentsMargins(0, 0, 0, 0);
    MemoArcText = new QPlainTextEdit(LayoutArc);
    MemoArcText->setObjectName("MemoArcText");
    MemoArcText->setPlaceholderText(TransStr(QStringLiteral("(__Type Arc Text here.. (can be multi-line)__)")));
    MemoArcText->setFixedHeight(110);
    arc->addRow(MemoArcText);
    csRadius = ValueEdit(LayoutArc, "csRadius", vtLength, 1, 5000, 1);
    csRadius->SetValue(100);
    arc->addRow(TransStr(QStringLiteral("(__Radius__)")), csRadius);
    csAngle = ValueEdit(LayoutArc, "csAngle", vtNumber, -720, 720, 5);
    arc->addRow(TransStr(QStringLiteral("(__Angle (Degrees)__)")), csAngle);
    csArcBasePos = ValueEdit(LayoutArc, "csArcBasePos", vtNumber, -100, 100, 5);
    csArcBasePos->SetValue(25);
    arc->addRow(TransStr(QStringLiteral("(__Baseline Position__)")), csArcBasePos);
    cArcCentered = Check(LayoutArc, "cArcCentered", QStringLiteral("Centered"), true);
    arc->addRow(cArcCentered);
    cbArcStyle = new QComboBox(LayoutArc);
    cbArcStyle->setObjectName("cbArcStyle");
    // The list index is the object's style number: 0 is both, 1 above only, 2 below only.
    // FillControls, ApplyControls, the picture beside the list and the start handle rely on this
    // order.
    cbArcStyle->addItems({QStringLiteral("Above + Below"), QStringLiteral("Above only"), QStringLiteral("Below only")});
    // The picture beside the list: a circle with the text's place (above, below or both) marked.
    imgArcStyle = new TPaintBoxWidget(LayoutArc);
    imgArcStyle->setObjectName("imgArcStyle");
    imgArcStyle->setFixedSize(40, 32);
    imgArcStyle->OnPaint = [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF c(10, 6, 20, 20);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.drawEllipse(c);
        p.setPen(QPen(QColor(0x00, 0x80, 0xFF), 3, Qt::SolidLine, Qt::FlatCap));
        // QPainter measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
        // 50 to 130 degrees is the cap over the circle, 230 to 310 the one under it, so style 0
        // draws both.
        const int style = cbArcStyle->currentIndex();
        if (style != 2)
            p.drawArc(c.adjusted(-4, -4, 4, 4), 50 * 16, 80 * 16);
        if (style != 1)
            p.drawArc(c.adjusted(-4, -4, 4, 4), 230 * 16, 80 * 16);
    };
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(cbArcStyle, 1);
    styleRow->addWidget(imgArcStyle);
    arc->addRow(styleRow);
    csArcBotAdj = ValueEdit(LayoutArc, "csArcBotAdj", vtNumber, -100, 100, 5);
    arc->addRow(TransStr(QStringLiteral("(__Bottom Adjustment__)")), csArcBotAdj);
    csLineSpace = ValueEdit(LayoutArc, "csLineSpace", vtNumber, 50, 200, 5);
    csLineSpace->SetValue(100);
    arc->addRow(TransStr(QStringLiteral("(__Line Space__)")), csLineSpace);

    LayoutPath = new QWidget(LayoutProps);
    LayoutPath->setObjectName("LayoutPath");
    auto* path = new QFormLayout(LayoutPath);
    path->setContentsMargins(0, 0, 0, 0);
    EditPathText = new QLineEdit(LayoutPath);
    EditPathText->setObjectName("EditPathText");
    EditPathText->setPlaceholderText(TransStr(QStringLiteral("(__Enter text here..__)")));
    path->addRow(EditPathText);
    csPathOS = ValueEdit(LayoutPath, "csPathOS", vtLength, 0, 200, 1);
    path->addRow(TransStr(QStringLiteral("(__Path Offset__)")), csPathOS);
    csPathStartPos = ValueEdit(LayoutPath, "csPathStartPos", vtNumber, -100, 100, 1);
    path->addRow(TransStr(QStringLiteral("(__Start Position__)")), csPathStartPos);
    csBasePosPath = ValueEdit(LayoutPath, "csBasePosPath", vtNumber, 0, 100, 5);
    csBasePosPath->SetValue(25);
    path->addRow(TransStr(QStringLiteral("(__Baseline Position (%)__)")), csBasePosPath);
    cFlipPath = Check(LayoutPath, "cFlipPath", QStringLiteral("Flip Text"));
    path->addRow(cFlipPath);
    cPathCentered = Check(LayoutPath, "cPathCentered", QStringLiteral("Centered"), true);
    path->addRow(cPathCentered);
    props->addWidget(LayoutArc);
    props->addWidget(LayoutPath);
    props->addStretch(1);
    // Both forms start hidden. Connect shows the one that fits the object's type, and neither when
    // there is no object.
    LayoutArc->hide();
    LayoutPath->hide();
    Pages->addWidget(LayoutProps);

    LayoutFonts = new QWidget;
    auto* fonts = new QVBoxLayout(LayoutFonts);
    fonts->setContentsMargins(0, 8, 0, 0);
    cUsrLngFilter = Check(LayoutFonts, "cUsrLngFilter", QStringLiteral("Show fonts for my Language"), true);
    fonts->addWidget(cUsrLngFilter);
    EditNav = new QLineEdit(LayoutFonts);
    EditNav->setObjectName("EditNav");
    EditNav->setFixedHeight(2);
    // The edit is made fully transparent rather than hidden, because Qt gives keyboard focus only
    // to visible widgets. It is handed to the font grid further down.
    auto* navFade = new QGraphicsOpacityEffect(EditNav);
    navFade->setOpacity(0);
    EditNav->setGraphicsEffect(navFade);
    fonts->addWidget(EditNav);
    sbGrid = new QScrollArea(LayoutFonts);
    sbGrid->setObjectName("sbGrid");
    sbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pbGrid = new QWidget;
    pbGrid->setObjectName("pbGrid");
    // A scroll area leaves its content's size alone unless setWidgetResizable is on, so the
    // content needs a size of its own from the start.
    pbGrid->resize(300, 10);
    sbGrid->setWidget(pbGrid);
    fonts->addWidget(sbGrid, 1);
    lbFontCount = new QLabel(LayoutFonts);
    lbFontCount->setObjectName("lbFontCount");
    fonts->addWidget(lbFontCount);
    Pages->addWidget(LayoutFonts);

    auto* faceRow = new QHBoxLayout;
    faceRow->addWidget(new QLabel(TransStr(QStringLiteral("(__Size__)")), column));
    csEditFontSize = ValueEdit(column, "csEditFontSize", vtLength, 1, 500, 1);
    csEditFontSize->SetValue(10);
    faceRow->addWidget(csEditFontSize, 1);
    dBold = new QPushButton(QStringLiteral("B"), column);
    dBold->setObjectName("dBold");
    dItalic = new QPushButton(QStringLiteral("i"), column);
    dItalic->setObjectName("dItalic");
    // One button of the pair shows its letter in bold and the other in italics; the comparison
    // with b picks which.
    for (QPushButton* b : {dBold, dItalic}) {
        b->setCheckable(true);
        b->setFixedWidth(34);
        QFont f = b->font();
        f.setBold(b == dBold);
        f.setItalic(b == dItalic);
        b->setFont(f);
        faceRow->addWidget(b);
    }
    right->addLayout(faceRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    dApply = new QPushButton(QStringLiteral("Apply"), column);
    dApply->setObjectName("dApply");
    dApply->setDefault(true);
    dCancel = new QPushButton(QStringLiteral("Cancel"), column);
    dCancel->setObjectName("dCancel");
    for (QPushButton* b : {dApply, dCancel}) {
        b->setMinimumSize(96, 32);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    root->addWidget(column);

    FFontGrid = std::make_unique<TFontListGrid>(sbGrid, pbGrid, EditNav, QStringLiteral("EN"),
                                                QStringLiteral("Sample Abc123."));
    FFontGrid->SetIsLngFiltered(true);
    FFontGrid->SetPreviewFntSz(16.5f);
    FFontGrid->OnSelectFont = [this] { FontSelected(); };
    ShowFontCount();

    Preview->OnPaint = [this](QPainter& p) { PaintPreview(p); };
    // Pointer positions are passed on in widget pixels. The handlers turn them into job or shape
    // units themselves, with the view in force at that moment.
    Preview->OnMouseDown = [this](QMouseEvent* e) {
        PreviewMouseDown({float(e->position().x()), float(e->position().y())});
    };
    Preview->OnMouseMove = [this](QMouseEvent* e) {
        PreviewMouseMove({float(e->position().x()), float(e->position().y())}, e->modifiers() & Qt::ShiftModifier);
    };
    Preview->OnMouseUp = [this](QMouseEvent* e) {
        PreviewMouseUp({float(e->position().x()), float(e->position().y())});
    };
    Preview->OnMouseEnter = [this] { PreviewMouseEnter(); };
    Preview->OnMouseLeave = [this] { PreviewMouseLeave(); };

    // Whichever control changes, ApplyControls copies the whole form into the object, so a new
    // control needs a connection here, a line in FillControls and a line in ApplyControls.
    for (TValueEdit* e : {csEditFontSize, csRadius, csAngle, csArcBasePos, csArcBotAdj, csLineSpace, csPathOS,
                       csPathStartPos, csBasePosPath})
        e->SetOnUserDataChanged([this](TValueEdit*) { ApplyControls(); });
    // Qt raises textChanged and toggled for changes made by code as well as by the user, which is
    // why Connect fills the form with FUpdateCount raised.
    connect(MemoArcText, &QPlainTextEdit::textChanged, this, [this] { ApplyControls(); });
    connect(EditPathText, &QLineEdit::textChanged, this, [this] { ApplyControls(); });
    for (QCheckBox* c : {cArcCentered, cFlipPath, cPathCentered})
        connect(c, &QCheckBox::toggled, this, [this] { ApplyControls(); });
    // The picture paints from the list's current index, so it is refreshed even when ApplyControls
    // returns early during filling.
    connect(cbArcStyle, &QComboBox::currentIndexChanged, this, [this] {
        imgArcStyle->update();
        ApplyControls();
    });
    // clicked comes only from the user, unlike toggled, so the setChecked calls in FillControls
    // and ToggleFace do not flip the face again.
    connect(dBold, &QPushButton::clicked, this, [this] { ToggleFace(true); });
    connect(dItalic, &QPushButton::clicked, this, [this] { ToggleFace(false); });
    connect(cUsrLngFilter, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    connect(TabSet, &QTabBar::currentChanged, Pages, &QStackedWidget::setCurrentIndex);
    connect(DZoomIn, &QPushButton::clicked, this, [this] { DoZoomIn(); });
    connect(DZoomOut, &QPushButton::clicked, this, [this] { DoZoomOut(); });
    connect(DZoomAll, &QPushButton::clicked, this, [this] { DoZoomAll(); });
    // These options affect only how the preview is drawn, so a repaint is enough and the text is
    // not rebuilt.
    for (QCheckBox* c : {cWireframe, cDrwBG})
        connect(c, &QCheckBox::toggled, Preview, qOverload<>(&QWidget::update));
    connect(dApply, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(dCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TTextFitDlg::~TTextFitDlg()
{
    // Gives back the reference the dialog holds on the text object.
    SetTextObj(nullptr);
    // The grid goes while the widgets it was given still exist; QDialog's destructor deletes those
    // children afterwards.
    FFontGrid.reset();
}

// Null when there is no object or when it is of the other kind. The code that differs between
// circle and path branches on this and on PathObj.
TTextComposeArc* TTextFitDlg::Arc() const { return dynamic_cast<TTextComposeArc*>(FTextObj); }
TTextComposePath* TTextFitDlg::PathObj() const { return dynamic_cast<TTextComposePath*>(FTextObj); }

// No reference is added here, so the pointer passed in must bring one with it. It is released when
// another object, or null, takes its place.
void TTextFitDlg::SetTextObj(TTextComposeShape* v)
{
    // Setting the same object again must not reach the Release below, which could destroy the
    // object while its pointer is kept.
    if (v == FTextObj)
        return;
    if (FTextObj)
        FTextObj->Release();
    FTextObj = v;
}

void TTextFitDlg::UpdateUsrLng(const QString& aLID, const QString& aPrvTxt) { FFontGrid->UpdateUsrLng(aLID, aPrvTxt); }

// Makes ATextObj the edited object; null leaves an empty dialog with neither form shown. The scale
// has to be known before FillControls, which uses it for lengths, and the view is fitted last,
// once the text is built.
void TTextFitDlg::Connect(TTextComposeShape* ATextObj)
{
    csEditFontSize->SetValueType(vtLength);
    SetTextObj(ATextObj);
    TabSet->setCurrentIndex(0);
    Pages->setCurrentIndex(0);
    LayoutArc->setVisible(Arc() != nullptr);
    LayoutPath->setVisible(PathObj() != nullptr);
    setWindowTitle(PathObj() ? TransStr(QStringLiteral("(__Text on Path__)")) : TransStr(QStringLiteral("(__Text on Arc__)")));
    // The object keeps its lengths in shape units, while the controls show them in job units. With
    // a scale of 2, a radius of 50 in the object shows as 100, and FJScaleInv takes an entered 100
    // back to 50.
    FJScale = FTextObj ? PosVecScale(FTextObj->JTM()) : 1;
    // Written as a negation so that NaN is caught along with zero and negative values. The inverse
    // below would otherwise be unusable.
    if (!(FJScale > 0))
        FJScale = 1;
    FJScaleInv = 1 / FJScale;
    if (FTextObj) {
        // Without the raised count, the first control filled could set off ApplyControls, which
        // would write the still unfilled controls, holding the previous object's values, into the
        // new object.
        ++FUpdateCount;
        const QString family = FTextObj->FontName().isEmpty() ? QStringLiteral("Arial") : FTextObj->FontName();
        const int idx = int(FFontGrid->CurrFontList().indexOf(family));
        // A family missing from the list gives -1, and the first row is marked instead. The text
        // keeps its own family, since FontSelected does not apply anything while the count is
        // raised.
        FFontGrid->SetCurrFontIndex(idx < 0 ? 0 : idx);
        pbGrid->update();
        FillControls();
        FTextObj->ValidatePureTextPath();
        --FUpdateCount;
    }
    DoZoomAll();
}

// The reverse of ApplyControls: lengths times FJScale, fractions times 100, angles in degrees. It
// needs an object and must run with FUpdateCount raised, as in Connect.
void TTextFitDlg::FillControls()
{
    csEditFontSize->SetValue(FTextObj->FontSize() * FJScale);
    dBold->setChecked(FTextObj->FontBold());
    dItalic->setChecked(FTextObj->FontItalic());
    if (TTextComposeArc* a = Arc()) {
        MemoArcText->setPlainText(a->Text());
        csRadius->SetValue(a->Radius() * FJScale);
        // The object's angle is in radians from the x axis, with y pointing down on the screen.
        // The control counts from the top of the circle, so -pi/2 shows as 0 and 0 shows as 90.
        csAngle->SetValue((a->StartAngle() + kPi / 2) * 180 / kPi);
        csArcBasePos->SetValue(a->BaseShift() * 100);
        cArcCentered->setChecked(a->Centered());
        // A style outside the list's three entries would leave the list without a usable
        // selection, so it is brought to the nearest one.
        cbArcStyle->setCurrentIndex(std::clamp(a->Style(), 0, 2));
        csArcBotAdj->SetValue(a->BottomAdjust() * 100);
        csLineSpace->SetValue(a->LineSpace() * 100);
    } else if (TTextComposePath* p = PathObj()) {
        EditPathText->setText(p->Text());
        csPathOS->SetValue(p->Offset() * FJScale);
        csPathStartPos->SetValue(p->StartPos() * 100);
        csBasePosPath->SetValue(p->BaseShift() * 100);
        cFlipPath->setChecked(p->Flipped());
        cPathCentered->setChecked(p->Alignment() == 0);
    }
}

// The glyphs are dropped before the text path is validated, so the path is made from the new font
// and text. Drags, which leave font and text alone, invalidate only the text path.
void TTextFitDlg::Rebuild()
{
    if (FTextObj) {
        FTextObj->InvalidateGlyphs();
        FTextObj->ValidatePureTextPath();
    }
    Preview->update();
}

void TTextFitDlg::ApplyControls()
{
    // The count is above zero while code, not the user, is setting controls.
    if (FUpdateCount > 0 || !FTextObj)
        return;
    // The family changes only when one is chosen in the list (FontSelected): for a family it lacks
    // the list marks its first one, which the text does not take.
    FTextObj->SetFontSize(float(csEditFontSize->Value() * FJScaleInv));
    if (TTextComposeArc* a = Arc()) {
        a->SetBaseShift(float(csArcBasePos->Value() / 100));
        a->SetRadius(float(csRadius->Value() * FJScaleInv));
        // Undoes the shift made in FillControls: 90 degrees in the control becomes 0 radians, and
        // 0 becomes -pi/2.
        a->SetStartAngle(float(csAngle->Value() * kPi / 180 - kPi / 2));
        a->SetStyle(cbArcStyle->currentIndex());
        a->SetBottomAdjust(float(csArcBotAdj->Value() / 100));
        a->SetLineSpace(float(csLineSpace->Value() / 100));
        a->SetCentered(cArcCentered->isChecked());
        a->SetText(MemoArcText->toPlainText());
    } else if (TTextComposePath* p = PathObj()) {
        const float off = float(csPathOS->Value() * FJScaleInv);
        // The test must come before SetOffset, which replaces the value it compares with. Changes
        // up to 0.01 shape units keep the present offset curve, so typing text does not have it
        // made anew.
        if (std::fabs(off - p->Offset()) > 0.01f)
            p->InvalidateOffsetGeo();
        p->SetOffset(off);
        p->SetBaseShift(float(csBasePosPath->Value() / 100));
        p->SetStartPos(float(csPathStartPos->Value() / 100));
        p->SetFlipped(cFlipPath->isChecked());
        // The box yields only two alignments, 0 when checked and -1 when not. FillControls shows
        // it checked for 0 alone.
        p->SetAlignment(cPathCentered->isChecked() ? 0 : -1);
        p->SetText(EditPathText->text());
    }
    Rebuild();
}

void TTextFitDlg::ToggleFace(bool bold)
{
    if (!FTextObj)
        return;
    if (bold)
        FTextObj->SetFontBold(!FTextObj->FontBold());
    else
        FTextObj->SetFontItalic(!FTextObj->FontItalic());
    // A click has already flipped the button by itself. Both buttons are set again from the
    // object, so they show the object's state even if it did not take the change.
    dBold->setChecked(FTextObj->FontBold());
    dItalic->setChecked(FTextObj->FontItalic());
    Rebuild();
}

void TTextFitDlg::FontSelected()
{
    const QString family = FFontGrid->ActiveFont();
    // The title is set before the test below, so it names the marked family even when that family
    // is not applied to the text.
    setWindowTitle(family);
    if (FUpdateCount > 0 || !FTextObj)
        return;
    FTextObj->SetFontName(family);
    Rebuild();
}

// Changes which fonts are listed, not the text's font. The title then names the grid's active
// font, which can differ from the text's.
void TTextFitDlg::FilterChanged()
{
    FFontGrid->SetIsLngFiltered(cUsrLngFilter->isChecked());
    ShowFontCount();
    setWindowTitle(FFontGrid->ActiveFont());
}

// --- View ------------------------------------------------------------------------------------------

TPointF TTextFitDlg::JobToScreen(const TPointF& job) const
{
    // The view is one scale for both axes plus an offset in pixels. With FVS 2 and FVSX 10, job x
    // 5 lands on pixel 20, and ScreenToJob gives (20 - 10) / 2 = 5 again.
    return {float(double(job.X) * FVS + FVSX), float(double(job.Y) * FVS + FVSY)};
}

TPointF TTextFitDlg::ScreenToJob(const TPointF& scr) const
{
    return {float((double(scr.X) - FVSX) / FVS), float((double(scr.Y) - FVSY) / FVS)};
}

QTransform TTextFitDlg::ShapeToScreen() const
{
    const TPosVector f = FTextObj ? FTextObj->JTM() : IdentityPosVector;
    const QTransform frame(f.WidthVec.X, f.WidthVec.Y, f.HeightVec.X, f.HeightVec.Y, f.OriginPt.X, f.OriginPt.Y);
    // QTransform applies the left factor first: shape to job through the object's frame, then job
    // to pixels through the view. The factors cannot be swapped.
    return frame * QTransform(FVS, 0, 0, FVS, FVSX, FVSY);
}

TPointF TTextFitDlg::ScreenToShape(const TPointF& scr) const
{
    const TPointF job = ScreenToJob(scr);
    // Without an object there is no frame to undo, so the job position is returned as it is.
    return FTextObj ? PosVecFromPt(FTextObj->JTM(), job) : job;
}

// Fits the object's bounds into the preview and centres them. The view is first reset to scale 1
// at the origin, which is what remains without an object, with invalid bounds or with a box of no
// width or height.
void TTextFitDlg::DoZoomAll()
{
    FVS = 1;
    FVSX = FVSY = 0;
    if (!FTextObj) {
        Preview->update();
        return;
    }
    TBounds2D b = FTextObj->ApproxBounds();
    if (BoundsValid(b)) {
        b = BoundsInflate(BoundsNormalize(b), 5);
        const double bw = double(b.Max.X) - b.Min.X, bh = double(b.Max.Y) - b.Min.Y;
        const double w = Preview->width(), h = Preview->height();
        if (bw > 0 && bh > 0) {
            // The smaller ratio makes both directions fit, and the offsets share out the space
            // left over. A box from -5,-5 to 95,45 in a 500 by 500 preview gives scale 5, FVSX 25
            // and FVSY 25 + 125 = 150, so it fills pixels 125 to 375 in height.
            FVS = float(std::min(w / bw, h / bh));
            FVSX = float(-double(FVS) * b.Min.X + (w - FVS * bw) / 2);
            FVSY = float(-double(FVS) * b.Min.Y + (h - FVS * bh) / 2);
        }
    }
    Preview->update();
}

void TTextFitDlg::DoZoomIn()
{
    // A width of zero would make the division below fail, hence the lower limit of 1.
    const double w = std::max(1, Preview->width()), h = std::max(1, Preview->height());
    // Scaling by k and then moving back by 70 and c keeps the preview's middle in place. At 700 by
    // 350, k is 1.2 and c is 35: the middle 350 goes to 420 - 70 = 350, and 175 to 210 - 35 = 175.
    const double k = (w + 140) / w, c = 70 * h / w;
    FVS = float(FVS * k);
    FVSX = float(FVSX * k - 70);
    FVSY = float(FVSY * k - c);
    Preview->update();
}

void TTextFitDlg::DoZoomOut()
{
    const double w = std::max(1, Preview->width()), h = std::max(1, Preview->height());
    // The same k and c as in DoZoomIn, applied in reverse, so one step out undoes one step in
    // while the preview keeps its size.
    const double k = (w + 140) / w, c = 70 * h / w;
    FVS = float(FVS / k);
    FVSX = float((FVSX + 70) / k);
    FVSY = float((FVSY + c) / k);
    Preview->update();
}

// --- Handles -------------------------------------------------------------------------------------

TPointF TTextFitDlg::ArcStartHandle() const
{
    // Gives pixels, unlike PathStartHandle, which gives a job position. It must be called only
    // when the object is a circle text, because the pointer is not tested.
    const TTextComposeArc* a = Arc();
    // For text below only, the handle sits on the opposite side: a start angle of -pi/2 puts it at
    // the bottom of the circle instead of the top. DragTo takes the same half turn off again.
    const double ang = a->StartAngle() + (a->Style() == 2 ? kPi : 0);
    const TPointF shape{float(a->Radius() * std::cos(ang)), float(a->Radius() * std::sin(ang))};
    return JobToScreen(PosVecToPt(a->JTM(), shape));
}

// Finds the text's starting point on the first contour of the offset curve, in job units. False,
// with job untouched, when the object is not a path text or has no such contour.
bool TTextFitDlg::PathStartHandle(TPointF& job) const
{
    TTextComposePath* p = PathObj();
    if (!p || !p->OffsetGeo() || p->OffsetGeo()->ContourCount() == 0)
        return false;
    TGeoContour* c = p->OffsetGeo()->GetContour(0);
    const double len = c->JobLength();
    // The start position is counted from the contour's own reference point, so that point's
    // distance along the contour comes first.
    double s = c->CalcLengthTo(c->GetAutoRefTVal(PosVecToMatrixObj(p->OffsetGeo()->JTM())));
    // Whole turns in the start position are dropped, so 1.25 counts as 0.25. On a length of 200
    // with the reference at 180, that gives 180 + 50 = 230, which wraps to 30 below.
    s += (double(p->StartPos()) - std::trunc(double(p->StartPos()))) * len;
    if (len > 0) {
        s = std::fmod(s, len);
        // fmod keeps the sign of its first argument, so a start before the contour's beginning
        // comes out negative: -40 on a length of 200 becomes 160.
        if (s < 0)
            s += len;
    }
    float t = c->CalcTValFromLen(float(s));
    if (t < 0)
        t = 0;
    TPointF pt, gr;
    c->JobEvaluate(t, pt, gr);
    job = PosVecToPt(p->JTM(), pt);
    return true;
}

// Says which handle lies under a pixel position: 0 none, 1 the circle's centre, 2 the circle or
// the offset curve, 3 the text's start. Where they overlap, the start wins because it is tested
// last.
int TTextFitDlg::HitTest(const TPointF& pt) const
{
    auto d2 = [](const TPointF& a, const TPointF& b) {
        const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
        return dx * dx + dy * dy;
    };
    int hot = 0;
    if (TTextComposeArc* a = Arc()) {
        const TPointF centre = JobToScreen(a->JTM().OriginPt);
        const double dc = d2(pt, centre);
        // Distances are compared squared, so 64 means within 8 pixels at any zoom.
        if (dc < 64)
            hot = 1;
        const TPointF m = ScreenToShape(pt);
        const double r = std::hypot(double(m.X), double(m.Y));
        TPointF onCircle = a->JTM().OriginPt;
        // The pointer's direction from the centre, stretched to the radius, gives the nearest
        // point on the circle: (30, 40) with radius 100 becomes (60, 80). Exactly at the centre
        // there is no direction, and the centre itself stands in.
        if (r > 0)
            onCircle = PosVecToPt(a->JTM(), {float(m.X * a->Radius() / r), float(m.Y * a->Radius() / r)});
        const double dr = d2(pt, JobToScreen(onCircle));
        // On a circle only a few pixels wide, both centre and circle are in reach. The nearer one
        // is taken, and the centre keeps a tie.
        if (dr < 64 && (hot != 1 || dr < dc))
            hot = 2;
        if (d2(pt, ArcStartHandle()) < 64)
            hot = 3;
    } else if (TTextComposePath* p = PathObj()) {
        if (TGeoCurve* off = p->OffsetGeo()) {
            // The curve is in shape units; its frame is set to the object's for the test.
            off->SetJTM(p->JTM());
            const TPointF job = ScreenToJob(pt);
            // One pixel expressed in job units, so the reach on the curve looks the same at any
            // zoom.
            const float tol = 1 / FVS;
            if (off->HitTest(job, tol, 5) == chtBorder)
                hot = 2;
            // The curve must go back to the identity frame. PathStartHandle and PaintPreview add
            // the object's frame themselves and count on the curve being in shape units.
            off->SetJTM(IdentityPosVector);
        }
        TPointF start;
        if (PathStartHandle(start) && d2(pt, JobToScreen(start)) < 64)
            hot = 3;
    }
    return hot;
}

// Moves what FHotNode names to the pointer, then sets the matching control with FUpdateCount
// raised, so that ApplyControls does not write the form back over the dragged value. The caller
// repaints.
void TTextFitDlg::DragTo(const TPointF& pt, bool shift)
{
    if (TTextComposeArc* a = Arc()) {
        const TPointF m = ScreenToShape(pt);
        if (FHotNode == 1) {
            const TPointF j0 = ScreenToJob(FFirstPt), j1 = ScreenToJob(pt);
            const TPointF o = a->JTM().OriginPt;
            // Only the step since the last move is added, as PreviewMouseMove sets FFirstPt
            // forward after each one. At scale 2, ten pixels move the centre by 5 job units.
            a->SetJTMOrigin({float(double(o.X) + j1.X - j0.X), float(double(o.Y) + j1.Y - j0.Y)});
        } else if (FHotNode == 2) {
            const float r = float(std::hypot(double(m.X), double(m.Y)));
            // Steps of up to 0.001 shape units are passed over, which spares rebuilding the text
            // for a pointer that hardly moved.
            if (std::fabs(r - a->Radius()) > 0.001f) {
                a->SetRadius(r);
                a->InvalidatePureTextPath();
                a->ValidatePureTextPath();
                ++FUpdateCount;
                csRadius->SetValue(r * FJScale);
                --FUpdateCount;
            }
        } else if (FHotNode == 3) {
            // atan2 gives -pi to pi, and the half turn for style 2 lowers that to -2 pi at the
            // least. The control therefore receives between -270 and 270 degrees, inside its
            // range.
            double ang = std::atan2(double(m.Y), double(m.X)) - (a->Style() == 2 ? kPi : 0);
            ang = OneTurn(ang);
            // The angle snaps to the quarter turns by default, and holding Shift frees it.
            if (!shift) {
                for (double target : {kPi / 2, -kPi / 2, kPi, -kPi, 0.0, kPi})
                    if (std::fabs(ang - target) < kSnapRad)
                        ang = target;
            }
            a->SetStartAngle(float(ang));
            a->InvalidatePureTextPath();
            a->ValidatePureTextPath();
            ++FUpdateCount;
            csAngle->SetValue((ang + kPi / 2) * 180 / kPi);
            --FUpdateCount;
        }
    } else if (TTextComposePath* p = PathObj()) {
        const TPointF m = ScreenToShape(pt);
        if (FHotNode == 2 && p->BaseGeo()) {
            TGeoCurve* base = p->BaseGeo();
            float t = 0, dist2 = 3.4e38f, rx = 0, ry = 0;
            if (!base->NearestPt(m, t, dist2, rx, ry))
                return;
            bool inside = false;
            if (base->ContourCount() > 0 && base->Closed() && base->Filled())
                inside = base->GetContour(0)->HitTest(m, 0.0001f, 1) == chtInside;
            const float d = inside ? 0.0f : float(std::hypot(double(m.X) - rx, double(m.Y) - ry));
            if (std::fabs(d - p->Offset()) > 0.01f) {
                p->SetOffset(d);
                // A new distance changes both the offset curve and the text on it, so both are
                // dropped before the text path is validated.
                p->InvalidateOffsetGeo();
                p->InvalidatePureTextPath();
                p->ValidatePureTextPath();
                ++FUpdateCount;
                csPathOS->SetValue(d * FJScale);
                --FUpdateCount;
            }
        } else if (FHotNode == 3 && p->OffsetGeo() && p->OffsetGeo()->ContourCount() > 0) {
            TGeoContour* c = p->OffsetGeo()->GetContour(0);
            const double L = c->RawLength();
            // The length is a divisor below, and a contour of no length has no positions to choose
            // from.
            if (L == 0)
                return;
            float t = 0, dist2 = 3.4e38f, rx = 0, ry = 0;
            if (!c->NearestPt(m, t, dist2, rx, ry))
                return;
            // On an open line's outline, on the way out like the reference: the text keeps its side.
            t = c->OutwardTVal(t);
            double s =
                c->CalcLengthTo(t) - c->CalcLengthTo(c->GetAutoRefTVal(PosVecToMatrixObj(p->OffsetGeo()->JTM())));
            // Brings the distance from the reference point into one round of the contour: -30 on a
            // length of 200 becomes 170.
            s = std::fmod(s, L);
            if (s < 0)
                s += L;
            double f = s / L;
            // The second half of the round is shown as negative, so the control stays between -50
            // and 50. A distance of 150 on a length of 200 is 0.75 and becomes -25.
            if (f > 0.5)
                f -= 1;
            double v = 100 * f;
            // On a path Shift turns the snapping on, to quarters of the length, the other way
            // round from the circle's start angle.
            if (shift) {
                for (double target : {0.0, -25.0, 25.0, 50.0})
                    if (std::fabs(v - target) < 1)
                        v = target;
                // Half the length back and half the length on are the same place, so a value such
                // as -49.6 snaps to 50.
                if (std::fabs(v + 50) < 1)
                    v = 50;
            }
            ++FUpdateCount;
            csPathStartPos->SetValue(v);
            --FUpdateCount;
            p->SetStartPos(float(v / 100));
            p->InvalidatePureTextPath();
            p->ValidatePureTextPath();
        }
    }
}

void TTextFitDlg::PreviewMouseDown(const TPointF& pt)
{
    // No hit test is made here: the drag takes the handle that FHotNode holds from the last move,
    // the one shown as highlighted.
    FMD = true;
    FFirstPt = pt;
}

void TTextFitDlg::PreviewMouseMove(const TPointF& pt, bool shift)
{
    if (!FPainted || !FTextObj)
        return;
    if (FMD) {
        // With no handle under the pointer the drag moves the view, so the offsets take the step
        // in pixels as it is.
        if (FHotNode == 0) {
            FVSX += pt.X - FFirstPt.X;
            FVSY += pt.Y - FFirstPt.Y;
        } else {
            DragTo(pt, shift);
        }
        // DragTo and the view's move both count from the previous position, so this has to follow
        // them.
        FFirstPt = pt;
        Preview->update();
        return;
    }
    // Reached only with no button down. During a drag FHotNode stays as it was, so the handle is
    // kept even when the pointer runs ahead of it.
    const int hot = HitTest(pt);
    Preview->setCursor(hot == 1 || hot == 3 ? Qt::PointingHandCursor : hot == 2 ? Qt::UpArrowCursor : Qt::ArrowCursor);
    if (hot != FHotNode) {
        FHotNode = hot;
        Preview->update();
    }
}

void TTextFitDlg::PreviewMouseUp(const TPointF& pt)
{
    // Cleared before the test below, so that a drag ends even when there is no object.
    FMD = false;
    if (!FPainted || !FTextObj)
        return;
    // The drag may have left the pointer away from its handle, so the highlight is found afresh.
    const int hot = HitTest(pt);
    if (hot != FHotNode) {
        FHotNode = hot;
        Preview->update();
    }
}

void TTextFitDlg::PreviewMouseEnter()
{
    FMouseOver = true;
    // The handles are drawn only while the pointer is over the preview, so entering and leaving
    // both need a repaint.
    Preview->update();
}

void TTextFitDlg::PreviewMouseLeave()
{
    FMouseOver = false;
    Preview->update();
}

// --- Painting ------------------------------------------------------------------------------------

void TTextFitDlg::PaintPreview(QPainter& p)
{
    FPainted = true;
    const QRectF box(0, 0, Preview->width(), Preview->height());
    p.fillRect(box, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    const QTransform view(FVS, 0, 0, FVS, FVSX, FVSY);
    if (cDrwBG->isChecked()) {
        if (FOnRenderBG) {
            // The callback draws with the same painter, so its state is saved around the call. The
            // matrix carries the view's scale and offsets.
            p.save();
            FOnRenderBG(p, Preview->rect(), TMatrixObj::Create(FVS, FVS, FVSX, FVSY));
            p.restore();
            // A half transparent white over the background fades it, so the text stands out.
            p.fillRect(box, QColor(255, 255, 255, 128));
        } else {
            // With no callback set, a rounded box of 100 by 50 job units stands in as background
            // and follows the zoom.
            QPainterPath r;
            r.addRoundedRect(QRectF(0, 0, 100, 50), 20, 20);
            p.fillPath(view.map(r), TextArcPathDlgArgb(0xFF0000C0));
        }
    }
    if (!FTextObj)
        return;
    const QTransform M = ShapeToScreen();
    const double hover = FMouseOver ? 1.0 : 0.5;
    auto drawText = [&] {
        const TPathData* tp = FTextObj->PureTextPath();
        if (!tp)
            return;
        // The outline is turned into pixels here and the painter keeps no transform, so pen widths
        // and handle sizes do not grow with the zoom.
        const QPainterPath qp = M.map(PathDataToPainterPath(*tp, true));
        if (cWireframe->isChecked()) {
            QPen pen(TextArcPathDlgArgb(FTextObj->Col()), 1);
            pen.setCosmetic(true);
            p.strokePath(qp, pen);
        } else {
            p.fillPath(qp, TextArcPathDlgArgb(FTextObj->Col()));
        }
    };
    auto disc = [&](const QPointF& c, bool hot) {
        const double r = hot ? 7 : 6;
        p.setPen(Qt::NoPen);
        p.setBrush(TextArcPathDlgArgb(0xFF008000, hot ? 1.0 : 0.5));
        p.drawEllipse(c, r, r);
    };

    if (TTextComposeArc* a = Arc()) {
        const float R = a->Radius();
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), R, R);
        p.setBrush(Qt::NoBrush);
        p.setPen(
            DashedPen(FHotNode == 2 ? TextArcPathDlgArgb(0x80F04000, hover) : TextArcPathDlgArgb(0xFFB0B0B0, hover)));
        // The order sets what covers what: the circle lies under the text, and the handles are
        // drawn over both.
        p.drawPath(M.map(circle));
        drawText();
        if (FMouseOver) {
            const QPointF c = M.map(QPointF(0, 0));
            // While the centre is dragged, lines across the whole preview help to line it up.
            if (FMD && FHotNode == 1) {
                p.setPen(DashedPen(TextArcPathDlgArgb(0xFF000080, 0.5)));
                p.drawLine(QPointF(0, c.y()), QPointF(box.width(), c.y()));
                p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), box.height()));
            }
            p.setPen(DashedPen(TextArcPathDlgArgb(0xFF000000, 0.2)));
            // These lines pass through the object's frame, so they turn and scale with it. The
            // small cross drawn after them is sized in pixels.
            p.drawLine(M.map(QPointF(-R / 4, 0)), M.map(QPointF(R / 4, 0)));
            p.drawLine(M.map(QPointF(0, -R / 4)), M.map(QPointF(0, R / 4)));
            const bool hotC = FHotNode == 1;
            const double h = hotC ? 6 : 4;
            QPen cross(TextArcPathDlgArgb(0xFF000080, 0.7), hotC ? 2 : 1);
            p.setPen(cross);
            p.drawLine(c - QPointF(h, 0), c + QPointF(h, 0));
            p.drawLine(c - QPointF(0, h), c + QPointF(0, h));
            const TPointF s = ArcStartHandle();
            if (FHotNode == 3) {
                p.setPen(DashedPen(TextArcPathDlgArgb(0xFF000000, 0.15)));
                p.drawLine(c, QPointF(s.X, s.Y));
            }
            disc(QPointF(s.X, s.Y), FHotNode == 3);
        }
    } else if (TTextComposePath* pt = PathObj()) {
        if (!pt->BaseGeo())
            return;
        const IMatrix frame = PosVecToMatrixObj(pt->JTM());
        auto curvePath = [&](TGeoCurve* c, float tol) {
            // The frame already brings the curve into job units, so only the view is applied to
            // the result. ShapeToScreen would apply the frame a second time.
            std::unique_ptr<TGPGraphicsPath> gp = c->BuildPath(tol * tol, frame);
            return gp ? view.map(PathDataToPainterPath(*gp, true)) : QPainterPath();
        };
        p.setBrush(Qt::NoBrush);
        // With no offset only the offset curve is drawn, further down, after the text.
        if (pt->Offset() > 0) {
            p.setPen(DashedPen(TextArcPathDlgArgb(0xFF000000, 0.25)));
            p.drawPath(curvePath(pt->BaseGeo(), 0.25f));
        }
        drawText();
        if (pt->OffsetGeo()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(DashedPen(FHotNode == 2 ? TextArcPathDlgArgb(0x80F04000, FMouseOver ? 0.8 : 0.4)
                                             : TextArcPathDlgArgb(0x40000000, FMouseOver ? 0.8 : 0.4)));
            p.drawPath(curvePath(pt->OffsetGeo(), 0.025f));
        }
        TPointF start;
        if (FMouseOver && PathStartHandle(start)) {
            const TPointF s = JobToScreen(start);
            disc(QPointF(s.X, s.Y), FHotNode == 3);
        }
    }
}

void TTextFitDlg::ShowFontCount()
{
    lbFontCount->setText(
        TransStrSubst(QStringLiteral("(__([count] fonts)__)"), {QString::number(FFontGrid->CurrFontList().size())}));
}

// Closed while a button is down on the preview, the release goes nowhere: the drag ends here, or
// the next showing would drag with the button up.
void TTextFitDlg::hideEvent(QHideEvent* e)
{
    FMD = false;
    // Forgets the highlighted handle too. Otherwise a press at the next showing, before any move,
    // would drag that handle instead of the view.
    FHotNode = 0;
    QDialog::hideEvent(e);
}

// A spontaneous show comes from the window system, such as restoring a minimised window; the view
// is not fitted then, so the user's zoom stays.
void TTextFitDlg::showEvent(QShowEvent* e)
{
    ShowFontCount(); // in the language of this showing
    QDialog::showEvent(e);
    // Connect fitted the view before the layout sized the preview; fit again at its shown size.
    if (!e->spontaneous())
        DoZoomAll();
}

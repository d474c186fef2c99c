/*
 * Shows a toolbar whose buttons open a balloon of sub buttons above the bar, one balloon at a
 * time, fading in and out. The constructor builds it from text rows: first the top buttons, then
 * the popup layouts, and then the area is sized and masked to fit them. Hovering and clicking lead
 * to RequestPopupFor, which stores the wanted button and may start a fade; when a fade has run
 * out, it is called again to serve the stored request. Layouts move between a hidden store and the
 * balloon, and a layout's Tag equals the ToolID of its top button.
 */
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/PanelShapes.h"
#include "controls/kit/ToolIcons.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "platform/Exceptions.h"
#include "platform/gui/PathDataQt.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kBarFill = 0xFF585858;
constexpr int kNodeEditID = 524686709;

// An entry's place in kLayouts selects its rows in the list given to the constructor, and its Tag
// is the ToolID of the top button it belongs to. The two differ: with the standard rows, the entry
// at index 10 has tag 12 and holds the rows that start with "eraser", while "LayoutEraser" at
// index 2 holds the shape rows. Tags 6, 9 and 15 match no top button.
struct TLayoutDef {
    const char* Name;
    int Tag;
};
// Popup layouts in build order; LayoutCont (tag 11) is never built.
const TLayoutDef kLayouts[] = {
    {"LayoutSelect", 0},      {"LayoutPen", 1},   {"LayoutEraser", 2}, {"LayoutText", 3},          {"LayoutWeld", 5},
    {"LayoutPaintBucket", 6}, {"LayoutScale", 7}, {"LayoutGroup", 8},  {"LayoutRasterEffects", 9}, {"LayoutAlign", 10},
    {"LayoutBrush", 12},      {"LayoutWarp", 14}, {"LayoutMisc", 15}};
// Tool id (= popup tag) of each top row, in bar order.
const int kTopTags[] = {0, 4, 12, 1, 2, 3, 11, 5, 14, 7, 8, 10};

// A vertical separator line of a popup.
class TSeparatorLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(0.7 * AbsoluteOpacity(this));
        p.setPen(QPen(QColor::fromRgba(0xFFC0C0C0), 1));
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    }
};

// Splits at the first two commas; parts that are not there stay empty. "pen,(__Pen
// tool__),PID_bEditMode_Pen" gives Icon "pen", Caption "(__Pen tool__)" and IdName
// "PID_bEditMode_Pen", while "pen,(__Draw__)" leaves IdName empty. A caption must not contain a
// comma, as the text after it would be taken for the id.
TToolRow SplitRow(const QString& row, bool withId)
{
    TToolRow r;
    const qsizetype c1 = row.indexOf(u',');
    if (c1 < 0) {
        r.Icon = row;
        return r;
    }
    r.Icon = row.left(c1);
    const qsizetype c2 = row.indexOf(u',', c1 + 1);
    if (c2 < 0) {
        r.Caption = row.mid(c1 + 1);
        return r;
    }
    r.Caption = row.mid(c1 + 1, c2 - c1 - 1);
    if (withId)
        r.IdName = row.mid(c2 + 1);
    return r;
}
} // namespace

TToolRow ParsePopupRow(const QString& row) { return SplitRow(row, true); }

TToolRow ParseTopRow(const QString& row) { return SplitRow(row, true); }

// The order is tied to kTopTags, which gives the button at the same index its ToolID, so a row
// added or moved here needs the same change there.
const QStringList& TKestoPopupToolForm::TopRows()
{
    static const QStringList rows = {"select,(__Select__)",
                                     "nodeedit,(__Edit Curves__)",
                                     "eraser,(__Eraser Tools__)",
                                     "pen,(__Draw__)",
                                     "square,(__Draw Shapes__)",
                                     "text,(__Text__)",
                                     "contour,(__Build Contours__)",
                                     "weld,(__Weld__)",
                                     "unknown,(__Warps (distortions)__)",
                                     "scale,(__Scale__)",
                                     "group,(__Arrange__)",
                                     "spaceobjects,(__Space objects__)"};
    return rows;
}

// Each inner list fills the layout at the same index of kLayouts, so the empty list in the middle
// has to stay to keep the lists after it in step. The entry "|" stands for a separator line.
const std::vector<QStringList>& TKestoPopupToolForm::StandardPopupRows()
{
    static const std::vector<QStringList> rows = {
        {"select,(__Touch Select__),PID_bTightSelModeOff", "select_bounds,(__Bounds Select__),PID_bTightSelMode"},
        {"pen,(__Pen tool__),PID_bEditMode_Pen", "freedraw,(__Sketch tool__),PID_bEditMode_Sketch",
         "vbrush,(__Vector Brush__),PID_bEditMode_Vecbrush"},
        {"square,(__Create Square__),PID_bEditMode_NewSquare", "circle,(__Create Circle__),PID_bEditMode_NewCircle",
         "eart,(__Create Heart__),PID_bEditMode_NewHeart", "star,(__Create Star__),PID_bEditMode_NewStar", "|",
         "custompoly,(__Custom Polygon__),PID_bEditMode_CustomPoly",
         "customrect,(__Rounded Rectangle__),PID_bEditMode_CustomRect",
         "customstar,(__Custom Star__),PID_bEditMode_CustomStar"},
        {"text,(__Text mode__),AID_AddText", "textarc,(__Text on Arc__),AID_ArcText",
         "textpath,(__Text on Path__),AID_PathText"},
        {"weld,(__Weld__),AID_Weld", "subtract,(__Punch-out (remove)__),AID_PunchOut",
         "trim,(__Stamp (keep)__),AID_Trim", "intersect,(__Intersect__),AID_IntersectWeld",
         "divide,(__Slice intersect__),AID_SliceWeld", "|", "make_compound,(__Make Compound__),AID_CombinePaths",
         "releaseCompound,(__Release Compound__),AID_BreakPaths", "|", "colorweld,(__Color Layer Weld__),AID_LayerWeld",
         "baseweld,(__Base Layer Weld__),AID_BaseWeld"},
        {"paintbucket,Smart Fill,x", "eyedropper,Color Picker,x"},
        {"rotate,(__Rotate__),AID_Rotate", "mirrorhorizontal,(__Mirror - Horizontal__),AID_MirrorX",
         "mirrorvertical,(__Mirror - Vertical__),AID_MirrorY", "|", "multiply,(__Duplicate (Multiple)__),AID_Duplicate",
         "tarray,(__Tile Array__),AID_TileArray", "rarray,(__Rotated Array__),AID_RotArray"},
        {"group,(__Group__),AID_Group", "ungroup,(__Ungroup__),AID_Ungroup",
         "ungroup_all,(__Ungroup Paths__),AID_UngroupPaths", "|", "SendToBack,(__Bring to Front__),AID_SendToFront",
         "bringToFront,(__Send to Back__),AID_SendToBack"},
        {},
        {"alignleft,(__Align - Left__),PID_bAlignLeft",
         "aligncentrehorizontal,(__Align - Center (Left-Right)__),PID_bAlignCenterX",
         "alignright,(__Align - Right__),PID_bAlignRight", "aligntop,(__Align - Top__),PID_bAlignTop",
         "aligncentrevertical,(__Align - Center (Up-Down)__),PID_bAlignCenterY",
         "alignbottom,(__Align - Bottom__),PID_bAlignBottom", "|",
         "spaceobjects,(__Space Objects Apart__),PID_bDistributeX"},
        {"eraser,(__Eraser brush__),PID_bEdit_EraseBrush", "cutslice,(__Knife tool__),PID_bEdit_KnifeTool",
         "hbrush,(__Hole eraser__),PID_bEdit_HoleBrush", "sbrush,(__Slice brush__),PID_bEdit_SliceBrush"},
        {"wmesh,(__Warp - Mesh__),AID_WarpMesh", "wflag,(__Warp - Flag__),AID_WarpFlag",
         "wglobe,(__Warp - Globe__),AID_WarpGlobe", "wtube,(__Warp - Tube__),AID_WarpTube",
         "warc,(__Warp - Circle__),AID_WarpCircle", "w3d,(__Warp - 3D__),AID_Warp3D", "|",
         "wcone,(__Fit to Cone__),AID_ConeWarp"},
        {}};
    return rows;
}

namespace {
std::unique_ptr<TPathData> CreateToolIconPath(const QString& name)
{
    const QString text = GetToolIconPathString(name);
    if (text.isEmpty())
        return nullptr;
    auto p = std::make_unique<TPathData>();
    if (!p->FromSvg(text))
        return nullptr;
    return p;
}

QFont HintFont()
{
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(16);
    return f;
}
} // namespace

TKestoPopupToolForm::TKestoPopupToolForm(std::vector<QStringList> PopupRows, QWidget* parent)
    : QWidget(parent), FPopupRows(std::move(PopupRows))
{
    setObjectName(QStringLiteral("KestoPopupToolForm"));
    resize(600, 400);

    FLayoutBottomTools = new QWidget(this);
    FLayoutBottomTools->setObjectName(QStringLiteral("LayoutBottomTools"));
    FLayoutBottomTools->setGeometry(0, 0, 553, 145);

    // As the first child it lies under the bar and the other pieces, and it takes the pointer only
    // while a popup is showing. Entering it means that the pointer has left those pieces, which
    // closes the balloon.
    FPathHide = new TShapeBox(FLayoutBottomTools, QStringLiteral("PathHide"), TShapeBox::skPath);
    TPathData unit;
    unit.AddRectangle(TRectF(0, 0, 1, 1));
    FPathHide->SetPath(unit);
    FPathHide->setGeometry(0, 0, 547, 136);
    FPathHide->OnMouseEnter = [this](TShapeBox* s) { PathHideMouseEnter(s); };

    FBottomToolbar = new TShapeBox(FLayoutBottomTools, QStringLiteral("BottomToolbar"), TShapeBox::skRoundRect);
    FBottomToolbar->setGeometry(16, 56, 505, 53);
    FBottomToolbar->Fill = kBarFill;
    FBottomToolbar->Stroke = 0xFFFFFFFF;
    FBottomToolbar->OnMouseEnter = [this](TShapeBox* s) { BottomToolbarMouseEnter(s); };
    FBottomToolbar->OnMouseMove = [this](TShapeBox*, QMouseEvent* e) {
        BottomToolbarMouseMove(float(e->position().x()), float(e->position().y()));
    };

    FTopButtonRow = new QWidget(FBottomToolbar);
    FTopButtonRow->setObjectName(QStringLiteral("Layout3"));
    FTopButtonRow->setGeometry(21, 7, 463, 42);
    FPopupUnderline = new TShapeBox(FTopButtonRow, QStringLiteral("Rectangle8"), TShapeBox::skRect);
    FPopupUnderline->setGeometry(0, 37, 24, 1);
    FHoverUnderline = new TShapeBox(FTopButtonRow, QStringLiteral("Rectangle1"), TShapeBox::skRect);
    FHoverUnderline->setGeometry(0, 37, 24, 1);
    for (TShapeBox* r : {FPopupUnderline, FHoverUnderline}) {
        r->Fill = 0xFFFFFFFF;
        r->SetHitTest(false);
    }

    // Pieces that hang outside the bar are children of the area, placed in the bar's coordinates
    // (a Qt child is clipped to its parent).
    FPathBlock = new TShapeBox(FLayoutBottomTools, QStringLiteral("PathBlock"), TShapeBox::skPath);
    TPathData wedge;
    wedge.MoveTo({0, 0});
    wedge.LineTo({1, 0});
    wedge.LineTo({0.2f, 0.3f});
    wedge.LineTo({0, 1});
    wedge.ClosePath();
    FPathBlock->SetPath(wedge);
    FPathBlock->setGeometry(FBottomToolbar->x(), FBottomToolbar->y() + 8, 105, 25);

    // Starting 41 pixels above the bar with a height of 53, the balloon reaches 12 pixels into it.
    // The buttons begin 7 pixels below the bar's top, so no gap is left between button and balloon
    // in which the pointer would enter FPathHide.
    FpbToolPopup = new TShapeBox(FLayoutBottomTools, QStringLiteral("pbToolPopup"), TShapeBox::skNone);
    FpbToolPopup->setGeometry(FBottomToolbar->x(), FBottomToolbar->y() - 41, 100, 53);
    FpbToolPopup->OnPaint = [this](TShapeBox*, QPainter& p) { pbToolPopupPaint(p); };

    FlbToolHint = new TTextLabel(FLayoutBottomTools, QStringLiteral("lbToolHint"));
    FlbToolHint->setGeometry(FBottomToolbar->x() + 24, FBottomToolbar->y() + 56, 200, 29);
    FlbToolHint1 = new TTextLabel(FLayoutBottomTools, QStringLiteral("lbToolHint1"));
    FlbToolHint1->setGeometry(FBottomToolbar->x() + 160, FBottomToolbar->y() + 56, 177, 29);
    for (TTextLabel* l : {FlbToolHint, FlbToolHint1}) {
        l->setFont(HintFont());
        l->FitToWidth = true; // one line: a longer hint is drawn smaller
        l->Color = 0xFF626262;
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    FPopupLayoutStore = new QWidget(this);
    FPopupLayoutStore->setObjectName(QStringLiteral("Rectangle5"));
    FPopupLayoutStore->setGeometry(0, 200, 600, 60);
    // Only these layouts enter FPopupLayouts. LayoutCont is created below but not listed, so
    // LayoutForTag(11) returns null.
    for (const TLayoutDef& d : kLayouts) {
        auto* l = new TTagLayout(FPopupLayoutStore, QString::fromLatin1(d.Name), d.Tag);
        l->resize(10, 40);
        FPopupLayouts.push_back(l);
    }
    (new TTagLayout(FPopupLayoutStore, QStringLiteral("LayoutCont"), 11))->resize(10, 40);

    FFadeAni = new TFloatAnimation(
        this, QStringLiteral("PopupFadeLevel"), [this](float v) { SetPopupFadeLevel(v); },
        [this] { return FFadeLevel; });
    FFadeAni->StartValue = 0;
    FFadeAni->StopValue = 1;
    FFadeAni->StartFromCurrent = true;
    FFadeAni->OnFinish = [this] { FadeAniFinish(); };

    FFadeDurationBox = new QDoubleSpinBox(this);
    FFadeDurationBox->setObjectName(QStringLiteral("SpinBox5"));
    FFadeDurationBox->setPrefix(QStringLiteral("Duration (sec) "));
    FFadeDurationBox->setSingleStep(0.05);
    FFadeDurationBox->setValue(0.2);
    FFadeDelayBox = new QDoubleSpinBox(this);
    FFadeDelayBox->setObjectName(QStringLiteral("SpinBox6"));
    FFadeDelayBox->setPrefix(QStringLiteral("Delay (sec) "));
    FFadeDelayBox->setSingleStep(0.05);
    FFadeDelayBox->setValue(0.1);
    FcBlockPath = new QCheckBox(QStringLiteral("Show Blocking area"), this);
    FcBlockPath->setObjectName(QStringLiteral("cBlockPath"));
    connect(FcBlockPath, &QCheckBox::toggled, this, [this] { cBlockPathChange(); });
    FcBottomHint = new QCheckBox(QStringLiteral("Show Bottom Hint"), this);
    FcBottomHint->setObjectName(QStringLiteral("cBottomHint"));
    FcBottomHint->setChecked(true);
    FdBuildBtns = new QPushButton(QStringLiteral("Build Bnts"), this);
    FdBuildBtns->setObjectName(QStringLiteral("dBuildBtns"));
    connect(FdBuildBtns, &QPushButton::clicked, this, [this] { dBuildBtnsClick(); });
    FdBuildPopups = new QPushButton(QStringLiteral("dBuildPopups"), this);
    FdBuildPopups->setObjectName(QStringLiteral("dBuildPopups"));
    connect(FdBuildPopups, &QPushButton::clicked, this, [this] { dBuildPopupsClick(); });

    // FormCreate.
    dBuildBtnsClick();
    dBuildPopupsClick();
    // Reads the widths of the buttons and the layouts, so both have to be built before it.
    FitAreaToPieces();
    FlbToolHint1->hide();
    FlbToolHint1->SetText(QString());
    FPopupUnderline->hide();
    FHoverUnderline->hide();
    FPopupLayoutStore->hide();
    FlbToolHint->SetText(QString());
    FcBlockPath->setChecked(false);
    cBlockPathChange();
    FpbToolPopup->hide();
    SetControlOpacity(FpbToolPopup, 1);
    FPathHide->SetHitTest(false);
    for (QObject* o : FLayoutBottomTools->children())
        o->installEventFilter(this);
    MaskBottomTools();
}

bool TKestoPopupToolForm::eventFilter(QObject* Watched, QEvent* E)
{
    if (Watched->parent() == FLayoutBottomTools) {
        const QEvent::Type t = E->type();
        if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize)
            MaskBottomTools();
    }
    return QWidget::eventFilter(Watched, E);
}

// Limits the area to its visible pieces, so that pointer and view pass through the gaps to what
// lies below. isVisibleTo also counts pieces while the form itself is not shown yet, as at the end
// of the constructor.
void TKestoPopupToolForm::MaskBottomTools()
{
    // The hiding area counts only while it takes the pointer (a balloon is up).
    QRegion r;
    for (QObject* o : FLayoutBottomTools->children())
        if (auto* w = qobject_cast<QWidget*>(o);
            w && !w->isWindow() && w->isVisibleTo(FLayoutBottomTools) && !(w == FPathHide && !FPathHide->HitTest()))
            r += w->geometry();
    // setMask with an empty region would remove the mask and make the whole area take the pointer,
    // so a single pixel is left instead.
    FLayoutBottomTools->setMask(r.isEmpty() ? QRegion(0, 0, 1, 1) : r);
}

TKestoPopupToolForm::~TKestoPopupToolForm()
{
    // FormClose: the fade stops where it is, without its handler touching half-destroyed pieces.
    if (FFadeAni) {
        FFadeAni->OnFinish = nullptr;
        FFadeAni->StopAtCurrent();
    }
}

// Keeps the untranslated caption beside the translated hint, because RetranslateBtns translates
// from it again. The three handlers serve top and popup buttons alike and tell them apart by their
// parent widget.
TIconBtnPB* TKestoPopupToolForm::NewButton(QWidget* parent, const TToolRow& row)
{
    auto* b = new TIconBtnPB(parent);
    b->SetToolName(row.Icon);
    b->SetOrigToolHint(row.Caption);
    b->SetToolHint(TransStr(row.Caption));
    b->SetSrcIcon(CreateToolIconPath(row.Icon));
    b->setCursor(Qt::PointingHandCursor);
    b->SetOnMouseEnter([this](TIconBtnPB* s) { ToolButtonMouseEnter(s); });
    b->SetOnMouseLeave([this](TIconBtnPB* s) { ToolButtonMouseLeave(s); });
    b->SetOnMouseDown([this](TIconBtnPB* s) { ToolButtonMouseDown(s); });
    return b;
}

// Works once per form. With 12 rows and buttons 38 wide and 4 apart, x ends at 504. The row is
// widened from 463 to 500 so that the last button is not clipped, and the bar becomes int(21 + 504
// + 26.5 - 10) = 541 wide.
void TKestoPopupToolForm::dBuildBtnsClick()
{
    if (FBtnsBuilt)
        return;
    FBtnsBuilt = true;
    FdBuildBtns->setEnabled(false);
    // findChildren<T> cannot tell classes without their own meta object apart: cast each child.
    for (QWidget* w : FTopButtonRow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete dynamic_cast<TIconBtnPB*>(w);
    FTopBtnList.clear();
    int x = 0;
    for (qsizetype i = 0; i < TopRows().size(); ++i) {
        const TToolRow row = ParseTopRow(TopRows()[i]);
        TIconBtnPB* b = NewButton(FTopButtonRow, row);
        b->setObjectName(QStringLiteral("TopBtn_") + row.Icon);
        b->resize(38, 40);
        b->SetIconSzHotAdd(4);
        b->SetToolID(kTopTags[i]);
        b->move(x, 0);
        x += b->width() + 4;
        FTopBtnList.push_back(b);
        // These two carry an action of their own, so ValidateBtns can enable them without a sub
        // button.
        if (row.Icon == u"nodeedit")
            b->SetActionID(uint32_t(kNodeEditID));
        else if (row.Icon == u"contour")
            b->SetActionID(uint32_t(PropNameToID(QStringLiteral("AID_MakePrintAndCutLogo"))));
    }
    // The new buttons were created after the underlines and would otherwise cover them.
    FPopupUnderline->raise();
    FHoverUnderline->raise();
    FTopButtonRow->resize(std::max(FTopButtonRow->width(), x - 4), FTopButtonRow->height()); // the last button too
    FBottomToolbar->resize(int(FTopButtonRow->x() + x + FBottomToolbar->height() / 2.0 - 10), FBottomToolbar->height());
}

void TKestoPopupToolForm::FitAreaToPieces()
{
    // A child is clipped to its parent: the docked area must hold the bar, every balloon, the
    // blocking wedge and the hint lines wherever they are placed.
    const int barX = FBottomToolbar->x() + FTopButtonRow->x();
    int right = FBottomToolbar->x() + FBottomToolbar->width();
    const int hintHalf = std::max(FlbToolHint->width(), FlbToolHint1->width()) / 2;
    for (TIconBtnPB* b : FTopBtnList) {
        // Each piece is measured where it would stand for this button. For the last one, at x =
        // 462 and 38 wide, the hint needs 37 + 462 + 19 + 100 = 618 and the wedge 37 + 462 + 38 +
        // 105 = 642. The balloon's 8 and 18 are the offset and margin used in ShowPopupFor and
        // have to change together with them.
        right = std::max(right, barX + b->x() + b->width() / 2 + hintHalf);
        right = std::max(right, barX + b->x() + b->width() + FPathBlock->width());
        if (TTagLayout* L = PopupLayoutOfBtn(b))
            right = std::max(right, barX + b->x() + 8 + L->width() + 18);
    }
    const int w = std::max(553, right + 6);
    FLayoutBottomTools->resize(w, FLayoutBottomTools->height());
    FPathHide->resize(w - 6, FPathHide->height());
}

void TKestoPopupToolForm::dBuildPopupsClick()
{
    if (FPopupsBuilt)
        return;
    FPopupsBuilt = true;
    FdBuildPopups->setEnabled(false);
    FBtnList.clear();
    for (size_t i = 0; i < FPopupLayouts.size(); ++i) {
        TTagLayout* L = FPopupLayouts[i];
        qDeleteAll(L->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        int x = 0;
        static const QStringList kNoRows;
        const QStringList& rows = i < FPopupRows.size() ? FPopupRows[i] : kNoRows;
        for (qsizetype c = 0; c < rows.size(); ++c) {
            if (rows[c] == u"|") {
                auto* line = new TSeparatorLine(L);
                line->setGeometry(x + 1, 6, 4, 25);
                x += 4;
                continue;
            }
            const TToolRow row = ParsePopupRow(rows[c]);
            TIconBtnPB* b = NewButton(L, row);
            b->resize(36, 36);
            b->SetIconSzHotAdd(5);
            // The id comes from the layout's index and the row's place, separators included: in
            // the standard weld list, at index 4, "make_compound" is row 6 and gets 406. Ids stay
            // unique as long as no list has more than 100 rows.
            b->SetToolID(int32_t(100 * i + c));
            b->setObjectName(QStringLiteral("PopupBtn_%1").arg(b->ToolID()));
            b->SetActionID(uint32_t(PropNameToID(row.IdName)));
            b->SetParentTID(L->Tag);
            b->move(x, 0);
            x += b->width();
            FBtnList.push_back(b);
        }
        L->resize(x, L->height());
    }
}

TTagLayout* TKestoPopupToolForm::LayoutForTag(int tag) const
{
    for (TTagLayout* l : FPopupLayouts)
        if (l->Tag == tag)
            return l;
    return nullptr;
}

TIconBtnPB* TKestoPopupToolForm::TopButtonByTool(int32_t toolID) const
{
    for (TIconBtnPB* b : FTopBtnList)
        if (b->ToolID() == toolID)
            return b;
    return nullptr;
}

TIconBtnPB* TKestoPopupToolForm::PopupButtonByTool(int32_t toolID) const
{
    for (TIconBtnPB* b : FBtnList)
        if (b->ToolID() == toolID)
            return b;
    return nullptr;
}

// The button's x is relative to the row, while the label is a sibling of the bar, so both offsets
// are added. For a button 38 wide at 84 and a label 200 wide: 84 + 21 - 100 + 19 = 24, and 16 more
// for the bar gives 40, which puts both centres at 140.
void TKestoPopupToolForm::CenterHintUnder(TTextLabel* label, TIconBtnPB* b)
{
    const float x = b->x() + FTopButtonRow->x() - label->width() / 2.0f + b->width() / 2.0f;
    label->move(FBottomToolbar->x() + int(x), label->y());
}

// Hover ------------------------------------------------------------------------------------------

void TKestoPopupToolForm::ToolButtonMouseEnter(QWidget* Sender)
{
    if (FOnToolEnter)
        FOnToolEnter(Sender);
    auto* b = dynamic_cast<TIconBtnPB*>(Sender);
    if (!b)
        return;
    b->SetHotLevel(1);
    const QString hint = b->ToolHint().isEmpty() ? b->ToolName() : b->ToolHint();
    if (b->parentWidget() == FTopButtonRow) {
        FlbToolHint->SetText(hint);
        const int id = b->ToolID();
        // Tools 0, 4 and 11 show their hint and an underline at once, through FlbToolHint1; the
        // others use FlbToolHint, whose opacity goes with the balloon's fade.
        if (id == 0 || id == 4 || id == 11) {
            FlbToolHint1->SetText(FlbToolHint->Text());
            FlbToolHint->SetText(QString());
            CenterHintUnder(FlbToolHint1, b);
            FlbToolHint1->show();
            SetControlOpacity(FlbToolHint1, 1);
            SetControlOpacity(FHoverUnderline, 1);
            FHoverUnderline->move(b->x() + 8, FHoverUnderline->y());
            FHoverUnderline->show();
        }
        if (b == FCurrBtnPB) {
            SetControlOpacity(FlbToolHint, ControlOpacity(FpbToolPopup));
            CenterHintUnder(FlbToolHint, b);
        } else {
            SetControlOpacity(FlbToolHint, 0);
        }
        RequestPopupFor(b);
    } else {
        FlbToolHint->SetText(hint);
        SetControlOpacity(FlbToolHint, ControlOpacity(FpbToolPopup));
        FlbToolHint->setVisible(FcBottomHint->isChecked());
    }
}

void TKestoPopupToolForm::ToolButtonMouseLeave(QWidget* Sender)
{
    auto* b = dynamic_cast<TIconBtnPB*>(Sender);
    if (!b)
        return;
    b->SetHotLevel(0);
    FlbToolHint->SetText(QString());
    const int id = b->ToolID();
    // The id alone does not tell a top button, as popup ids start at 0 too: with the standard rows
    // the first layout holds ids 0 and 1. Hence the test of the parent.
    if (b->parentWidget() == FTopButtonRow && (id == 0 || id == 4 || id == 11)) {
        FlbToolHint1->hide();
        SetControlOpacity(FHoverUnderline, 0);
        FHoverUnderline->hide();
    }
}

void TKestoPopupToolForm::BottomToolbarMouseEnter(QWidget* Sender)
{
    if (FOnToolEnter)
        FOnToolEnter(Sender);
}

// With the row at (21, 7) and 42 high, a pointer on the bar left of x = 21, right of the row or
// below y = 49 asks for no popup.
void TKestoPopupToolForm::BottomToolbarMouseMove(float X, float Y)
{
    // Moving up toward the balloon keeps it.
    if (X < FTopButtonRow->x() || X > FTopButtonRow->x() + FTopButtonRow->width() ||
        Y > FTopButtonRow->y() + FTopButtonRow->height())
        RequestPopupFor(nullptr);
}

void TKestoPopupToolForm::PathHideMouseEnter(QWidget* Sender)
{
    if (FOnToolEnter)
        FOnToolEnter(Sender);
    RequestPopupFor(nullptr);
}

// Popups and fades -------------------------------------------------------------------------------

void TKestoPopupToolForm::RequestPopupFor(TIconBtnPB* B)
{
    // B is the button to open, or null to close. The request is stored in any case, and the
    // current state decides what happens now; what has to wait is picked up by FadeAniFinish.
    // Moving from one button to another with an open balloon thus fades the old one out, and the
    // end of that fade calls back here to open the new one.
    TTagLayout* L = PopupLayoutOfBtn(B);
    const bool running = FFadeAni->Running();
    const bool fadingIn = running && FFadeAni->StopValue == 1;
    const bool fadingOut = running && FFadeAni->StopValue != 1;
    FPendingBtnPB = B;
    FPendingLayout = L;
    if (L == FCurrLayout) {
        if (fadingOut)
            FadeBackIn();
    } else if (FpbToolPopup->isVisible() && FCurrLayout) {
        // A fade-out already running is left alone, as its end serves the stored request.
        if (!running)
            FadeOutFromFull();
        else if (fadingIn)
            FadeOutFromCurrent();
    } else if (L) {
        if (fadingIn)
            FadeOutFromCurrent();
        else if (!running)
            ShowPopupFor(B);
    }
}

void TKestoPopupToolForm::ShowPopupFor(TIconBtnPB* B)
{
    TTagLayout* L = PopupLayoutOfBtn(B);
    if (!B || FFadeAni->Running() || !L)
        return;
    FCurrLayout = L;
    FCurrBtnPB = B;
    FpbToolPopup->hide();
    SetControlOpacity(FpbToolPopup, 0);
    FFadeLevel = 0;
    SetControlOpacity(FlbToolHint, 0);
    FlbToolHint->SetText(B->ToolHint().isEmpty() ? B->ToolName() : B->ToolHint());
    FlbToolHint->hide();
    CenterHintUnder(FlbToolHint, B);
    AttachPopupLayout(L);
    // The wedge starts at the button's right edge and lies over the upper part of the buttons that
    // follow while the balloon is up.
    FPathBlock->move(FBottomToolbar->x() + B->x() + B->width() + FTopButtonRow->x(), FPathBlock->y());
    FPathBlock->hide();
    FpbToolPopup->move(FBottomToolbar->x() + B->x() + FTopButtonRow->x() + 8, FpbToolPopup->y());
    // The margin is 9 pixels on each side of the layout, which AttachPopupLayout puts at x = 9:
    // three buttons of 36 give 108 + 18 = 126.
    FpbToolPopup->resize(L->width() + 18, FpbToolPopup->height());
    SetControlOpacity(FPopupUnderline, 0);
    FPopupUnderline->move(B->x() + 8, FPopupUnderline->y());
    FpbToolPopup->show();
    FpbToolPopup->raise();
    FPopupUnderline->show();
    FlbToolHint->show();
    FFadeLevel = 0;
    FFadeAni->StopValue = 1;
    FFadeAni->Duration = FFadeDurationBox->value();
    FFadeAni->Start();
}

void TKestoPopupToolForm::AttachPopupLayout(TTagLayout* L)
{
    // The layout shown before goes back to the store, so the balloon holds one layout at a time.
    // setParent hides a widget, so show() has to follow each move; in the hidden store it makes
    // nothing appear on the screen.
    for (QWidget* w : FpbToolPopup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != L) {
            w->setParent(FPopupLayoutStore);
            w->show();
        }
    L->hide();
    L->setParent(FpbToolPopup);
    L->move(9, 3);
    FpbToolPopup->resize(L->width() + 18, FpbToolPopup->height());
    L->show();
}

// Stops a running fade without its finish handling and fades toward stop from the current level,
// taking the configured time scaled by the distance still to travel.
void TKestoPopupToolForm::RefadeFromCurrent(float stop)
{
    if (!FCurrLayout)
        return;
    // Stopping can run the finish handler, which would clear the current popup or start another
    // fade before this one is set up. The flag makes FadeAniFinish return at once.
    FIgnoreAniStop = true;
    FFadeAni->StopAtCurrent();
    FIgnoreAniStop = false;
    FFadeAni->Delay = 0;
    // With a duration of 0.2 and a level of 0.25, fading out takes 0.2 * 0.25 = 0.05 seconds and
    // fading in 0.2 * 0.75 = 0.15, so the average speed stays the same.
    FFadeAni->Duration = FFadeDurationBox->value() * std::fabs(stop - FFadeLevel);
    FFadeAni->StopValue = stop;
    FFadeAni->Start();
}

void TKestoPopupToolForm::FadeBackIn() { RefadeFromCurrent(1); }

void TKestoPopupToolForm::FadeOutFromCurrent() { RefadeFromCurrent(0); }

void TKestoPopupToolForm::FadeOutFromFull()
{
    // RequestPopupFor comes here with a visible balloon and no fade running, which is the case
    // once a fade-in has ended at 1.
    CV_ASSERT_MSG(FCurrLayout && FFadeLevel == 1, "KestoPopupToolForm", QStringLiteral("not fully showing"));
    CV_ASSERT_MSG(!FFadeAni->Running(), "KestoPopupToolForm", QStringLiteral("cant fadeout while busy"));
    FFadeAni->Delay = 0;
    FFadeAni->Duration = FFadeDurationBox->value() * FFadeLevel;
    FFadeAni->StopValue = 0;
    FFadeAni->Start();
}

void TKestoPopupToolForm::SetPopupFadeLevel(float x)
{
    FFadeLevel = x;
    SetControlOpacity(FpbToolPopup, x);
    SetControlOpacity(FPopupUnderline, x);
    // Tools 4 and 11 get the underline and the hint but neither balloon nor wedge.
    const bool balloon = x > 0 && FCurrBtnPB && FCurrBtnPB->ToolID() != 4 && FCurrBtnPB->ToolID() != 11;
    FpbToolPopup->setVisible(balloon);
    FPopupUnderline->setVisible(x > 0);
    FPathBlock->setVisible(balloon);
    SetControlOpacity(FlbToolHint, x);
    // Above level 0 the area behind the pieces takes the pointer and can close the balloon.
    // Switching this sends no show, hide, move or resize event that the event filter would see, so
    // the mask is rebuilt explicitly.
    FPathHide->SetHitTest(FFadeLevel != 0);
    MaskBottomTools();
}

void TKestoPopupToolForm::FadeAniFinish()
{
    if (FIgnoreAniStop)
        return;
    // Cleared before the stored request is served, or RequestPopupFor would still take the
    // faded-out layout for the current one and not open it again.
    if (FFadeLevel == 0) {
        FCurrBtnPB = nullptr;
        FCurrLayout = nullptr;
    }
    // This delay holds back the next opening: ShowPopupFor leaves Delay as it is, while the fades
    // that close or turn back set it to 0.
    FFadeAni->Delay = FFadeDelayBox->value();
    RequestPopupFor(FPendingBtnPB);
}

// Clicks and validation --------------------------------------------------------------------------

void TKestoPopupToolForm::ToolButtonMouseDown(QWidget* Sender)
{
    // The request at most starts a fade-out, so the clicked sub button still has its layout as
    // parent when SelectSubButton looks for it.
    RequestPopupFor(nullptr);
    auto* b = dynamic_cast<TIconBtnPB*>(Sender);
    if (!b)
        return;
    if (b->parentWidget() != FTopButtonRow)
        SelectSubButton(b);
    if (FOnToolBtnClick)
        FOnToolBtnClick(b);
}

// Makes the clicked button the one its top button stands for from now on. The layout is its parent
// both in the store and in the balloon, and the layout's Tag leads to the top button; a tag that
// has none changes nothing.
void TKestoPopupToolForm::SelectSubButton(TIconBtnPB* clicked)
{
    auto* L = dynamic_cast<TTagLayout*>(clicked->parentWidget());
    if (!L)
        return;
    if (TIconBtnPB* top = TopButtonByTool(L->Tag)) {
        top->SetActiveTID(clicked->ToolID());
        top->SetSubBtn(clicked);
    }
}

TIconBtnPB* TKestoPopupToolForm::FindEnabledSubBtn(TIconBtnPB* top) const
{
    if (top->SubBtn() && top->SubBtn()->isEnabled())
        return top->SubBtn();
    for (TIconBtnPB* b : FBtnList)
        if (b->isEnabled() && b->ParentTID() == top->ToolID())
            return b;
    return nullptr;
}

// An action counts as available when the hub holds published data for its id; a popup button with
// ActionID 0 keeps its state.
void TKestoPopupToolForm::ValidateBtns()
{
    if (FBtnList.empty())
        return;
    const TPropertyHub& hub = GlobalPropertyHub();
    for (TIconBtnPB* b : FBtnList)
        if (b->ActionID() != 0)
            b->setEnabled(hub.PeekPublishedData(0, int32_t(b->ActionID())) != nullptr);
    // Top buttons come second, as FindEnabledSubBtn looks at the new state of the sub buttons. One
    // with an action of its own and no sub button follows that action. The others are enabled
    // while they have an enabled sub button, and they switch to the first such one if the chosen
    // one has been disabled.
    for (TIconBtnPB* top : FTopBtnList) {
        if (top->ActionID() != 0 && !top->SubBtn()) {
            top->setEnabled(hub.PeekPublishedData(0, int32_t(top->ActionID())) != nullptr);
            continue;
        }
        TIconBtnPB* sub = FindEnabledSubBtn(top);
        top->setEnabled(sub != nullptr);
        if (sub)
            top->SetSubBtn(sub);
    }
}

// The buttons of the layout last opened are under the balloon and the other popup buttons under
// the store, so all three roots are searched, at any depth.
void TKestoPopupToolForm::RetranslateBtns()
{
    for (QWidget* root : {FTopButtonRow, static_cast<QWidget*>(FpbToolPopup), FPopupLayoutStore})
        for (QWidget* w : root->findChildren<QWidget*>())
            if (auto* b = dynamic_cast<TIconBtnPB*>(w))
                b->SetToolHint(TransStr(b->OrigToolHint()));
    FTopButtonRow->update();
}

// Painting and options ---------------------------------------------------------------------------

void TKestoPopupToolForm::pbToolPopupPaint(QPainter& p)
{
    const auto outline = BuildBalloonPath(float(FpbToolPopup->width() - 2), 42);
    if (!outline)
        return;
    const QPainterPath qp = PathDataToPainterPath(*outline);
    p.setOpacity(AbsoluteOpacity(FpbToolPopup));
    p.fillPath(qp, QColor::fromRgba(kBarFill));
    p.strokePath(qp, QPen(Qt::white, 1));
}

// Unchecked, the wedge has neither fill nor outline but keeps its place, also in the area's mask,
// while the balloon is up.
void TKestoPopupToolForm::cBlockPathChange()
{
    FPathBlock->Stroke = 0;
    if (FcBlockPath->isChecked()) {
        FPathBlock->Fill = 0xFF37D04C;
        SetControlOpacity(FPathBlock, 0.5f);
    } else {
        FPathBlock->Fill = 0;
        SetControlOpacity(FPathBlock, 1);
    }
    FPathBlock->update();
}

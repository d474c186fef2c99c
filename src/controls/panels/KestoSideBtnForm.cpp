/*
 * Runs a side panel made of a column of seven cells, a footer with a design button and two links,
 * a tab that slides the panel, a library page beside it and a hidden debug panel. FEditMode splits
 * the behaviour into page mode and design mode. A click goes through CellMouseDown and
 * StartCellTransition, FCellAni moves the highlight, and FinishClick settles the state and asks
 * for the page through OnLoadWebPageProc. SetSideSlideValue derives the whole slide layout from
 * one value between 0 (shut) and 1 (open). The constructor leaves the column empty; SetupBtnState
 * builds the cells and picks the first one.
 */
#include "controls/panels/KestoSideBtnForm.h"
#include "controls/panels/CellPBClass.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/PanelShapes.h"
#include "controls/kit/ToolIcons.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// Durations and delays in seconds.
constexpr double kSlideDuration = 0.3;
// Counted from the pointer's first move over a cell in design mode, see CellMouseMove.
constexpr int kHoverExpandMs = 500;
// A move over d cells lasts base + per-cell * d / 6: three cells apart gives 0.2 + 0.1 * 3 / 6 =
// 0.25 s, the full six give 0.3 s. The delay comes on top.
constexpr double kTransitionDelay = 0.1, kTransitionBase = 0.2, kTransitionPerCell = 0.1;
constexpr double kHoverDuration = 0.2;
constexpr double kFadeOutDuration = 0.3;
constexpr double kFadeInDelay = 0.05, kFadeInDuration = 0.5;

constexpr uint32_t kPanelColor = 0xFF595B5D;
constexpr uint32_t kHighlightColor = 0xFFECEEEE;
constexpr uint32_t kActiveCellColor = 0xFF5A5B5E;
constexpr uint32_t kIdleCellColor = 0xFFFFFFFF; // -1
// Doubles as the y of the column inside pbLeft and as the start value in GetCellBgRange, so the
// highlight and the cells shift together when it changes.
constexpr int kColumnTopMargin = 10;
constexpr int kColumnWidth = 89;
// Row number in kCells; it has to follow the design library row if the table is reordered.
constexpr int kDesignLibCell = 3;

// One row per cell, where the row number is the cell index. BottomAdd does two jobs:
// CellMetricsFor adds it below the cell, and BuildCells gives rows where it is 0 a one-line
// caption.
struct TCellDef {
    const char* Caption;
    const char* Icon;
    float TopPad;
    float BottomAdd;
    float HotIconSize;
};
// The order matters beyond the display: CellMetricsFor treats rows 3 to 5 and row 5 specially by
// number, and page requests pass the row number on.
const TCellDef kCells[] = {{"(__HOME PAGE__)", "SIDE_HOMEPAGE", 4.2f, 0, 45.33f},
                           {"(__TUTORIALS__)", "SIDE_TUTORIALS", 9.2f, 0, 40.77f},
                           {"(__INSPIRATION__)", "SIDE_INSPIRATION", 6.5f, 0, 40.79f},
                           {"(__DESIGN LIBRARY__)", "SIDE_DESIGNLIB", 9.5f, 14, 40.78f},
                           {"(__MATERIAL LIBRARY__)", "SIDE_MATERIALLIB", 14.7f, 12, 38.95f},
                           {"(__KESTO CUTTER__)", "SIDE_KESTOCUTTER", 2.0f, 12, 40.74f},
                           {"(__MY PAGE__)", "SIDE_MYPAGE", 18.0f, 0, 37.59f}};
constexpr int kCellCount = int(std::size(kCells));

QFont Calibri(float px, bool bold = false)
{
    QFont f(QStringLiteral("Calibri"));
    // Qt rejects a pixel size of 0 or less, so small values are held at 1. Fractions are rounded:
    // 13.22 becomes 13 and 7.2 becomes 7.
    f.setPixelSize(std::max(1, qRound(px)));
    f.setBold(bold);
    return f;
}

// Shows each key typed into the debug edit: code, character and the modifier letters.
class TKeyEcho : public QObject {
public:
    TKeyEcho(QObject* parent, TTextLabel* target) : QObject(parent), FTarget(target) {}

protected:
    // Returns false for each event, so the edit still receives the key after it was shown. Shift+A
    // gives "65 , A  S".
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            QString mods;
            if (k->modifiers() & Qt::ShiftModifier)
                mods += u'S';
            if (k->modifiers() & Qt::ControlModifier)
                mods += u'C';
            if (k->modifiers() & Qt::AltModifier)
                mods += u'A';
            FTarget->SetText(QString::number(k->key()) + QStringLiteral(" , ") + k->text() + QStringLiteral("  ") +
                             mods);
        }
        return false;
    }

private:
    TTextLabel* FTarget;
};

// Eases both ends of a 0 to 1 range: 0.25 gives 0.15625 and 0.5 stays 0.5. The input must already
// be clamped, as values outside the range are not held back.
float SmoothStep(float v) { return v * v * (3 - 2 * v); }
} // namespace

// Builds the pieces first and calls SetEditMode(false) near the end, because that call runs
// through SetSideSlideValue and touches the footer, tab, grip, library page and animations. Moving
// it up would dereference pointers that are not set yet.
TKestoSideBtnForm::TKestoSideBtnForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KestoSideBtnForm"));
    resize(700, 560);

    FpbLeft = new TShapeBox(this, QStringLiteral("pbLeft"), TShapeBox::skNone);
    FpbLeft->setGeometry(0, 45, 100, 451);
    FpbLeft->OnPaint = [this](TShapeBox*, QPainter& p) { pbLeftPaint(p); };

    FCellColumn = new QWidget(FpbLeft);
    FCellColumn->setObjectName(QStringLiteral("Layout1"));

    FFooterBlock = new QWidget(FpbLeft);
    FFooterBlock->setObjectName(QStringLiteral("Layout3"));
    FFooterBlock->setGeometry(7, 312, 85, 131);

    FPathEditBtn = new TShapeBox(FFooterBlock, QStringLiteral("PathEditBtn"), TShapeBox::skRoundRect);
    FPathEditBtn->setGeometry(1, 8, 82, 27);
    FPathEditBtn->Stroke = 0xFFFFFFFF;
    FPathEditBtn->StrokeWidth = 2;
    FPathEditBtn->XRadius = 6;
    FPathEditBtn->setCursor(Qt::PointingHandCursor);
    SetControlOpacity(FPathEditBtn, 0.7f);
    FPathEditBtn->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            PathEditBtnMouseDown();
    };
    FPathEditBtn->OnMouseEnter = [this](TShapeBox*) { PathEditBtnMouseEnter(); };
    FPathEditBtn->OnMouseLeave = [this](TShapeBox*) { PathEditBtnMouseLeave(); };
    FPathEditBtn->OnMouseMove = [this](TShapeBox*, QMouseEvent*) {
        // Only while the debug panel shows: a hidden edit would take the window's keys.
        if (!FEditMode && FKeyEchoEdit && FKeyEchoEdit->isVisible())
            FKeyEchoEdit->setFocus();
    };
    FDesignCaption = new TTextLabel(FPathEditBtn, QStringLiteral("Label5"));
    FDesignCaption->setGeometry(0, 0, 82, 27);
    FDesignCaption->SetText(TransStr(QStringLiteral("(__DESIGN__)")));
    FDesignCaption->setFont(Calibri(13.22f));
    FDesignCaption->Color = 0xFFFFFFFF;
    // The label covers the whole button, so without this it would take the presses and hover
    // events meant for PathEditBtn.
    FDesignCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    FPrivacyLink = new TTextLabel(FFooterBlock, QStringLiteral("Label1"));
    FPrivacyLink->setGeometry(0, 44, 85, 12);
    FPrivacyLink->SetText(TransStr(QStringLiteral("(__PRIVACY POLICY__)")));
    FPrivacyLink->OnMouseDown = [this](TTextLabel*) { PrivacyLinkMouseDown(); };
    FTermsLink = new TTextLabel(FFooterBlock, QStringLiteral("Label2"));
    FTermsLink->setGeometry(0, 58, 85, 12);
    FTermsLink->SetText(TransStr(QStringLiteral("(__TERMS AND CONDITIONS__)")));
    FTermsLink->OnMouseDown = [this](TTextLabel*) { TermsLinkMouseDown(); };
    for (TTextLabel* l : {FPrivacyLink, FTermsLink}) {
        l->setFont(Calibri(7.2f));
        l->FitToWidth = true;
        l->Color = 0xFFFFFFFF;
        l->setCursor(Qt::PointingHandCursor);
    }
    auto* upperFootnote = new TTextLabel(FFooterBlock, QStringLiteral("Label3"));
    upperFootnote->setGeometry(0, 80, 85, 22);
    auto* lowerFootnote = new TTextLabel(FFooterBlock, QStringLiteral("Label4"));
    lowerFootnote->setGeometry(0, 104, 85, 22);
    for (TTextLabel* l : {upperFootnote, lowerFootnote}) {
        l->setFont(Calibri(7.12f));
        l->Color = 0xFFFFFFFF;
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    FSideTabPath = new TShapeBox(this, QStringLiteral("SideTabPath"), TShapeBox::skPath);
    TPathData bump;
    bump.MoveTo({0, 0});
    bump.CurveTo({0, 12}, {28, 10}, {28, 24});
    bump.LineTo({28, 40});
    bump.CurveTo({28, 54}, {0, 52}, {0, 64});
    bump.ClosePath();
    FSideTabPath->SetPath(bump);
    FSideTabPath->resize(28, 64);
    FSideTabPath->Fill = kActiveCellColor;
    FSideTabPath->setCursor(Qt::PointingHandCursor);
    FSideTabPath->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            SideTabPathMouseDown();
    };
    FSideTabPath->OnMouseEnter = [this](TShapeBox*) { SideTabPathMouseEnter(); };
    FSideTabPath->OnMouseLeave = [this](TShapeBox*) { SideTabPathMouseLeave(); };
    FSideTabGrip = new TShapeBox(FSideTabPath, QStringLiteral("SideTabGrip"), TShapeBox::skNone);
    FSideTabGrip->setGeometry(0, 0, 28, 64);
    // The grip spans the whole tab; with hit testing off, the pointer reaches SideTabPath and its
    // handlers.
    FSideTabGrip->SetHitTest(false);
    FSideTabGrip->Stroke = 0xFFFFFFFF;
    SetControlOpacity(FSideTabGrip, 0.7f);
    FSideTabGrip->OnPaint = [this](TShapeBox* g, QPainter& p) {
        // The chevron (0,0)-(0.5,0.5)-(0,1) of 4.5 x 8 at (11, 29.5), turned with the slide.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(g->Stroke), g->StrokeWidth));
        // Turning about the chevron's own centre (13.25, 33.5) keeps it in place: it points right
        // at rotation 0, when the panel is shut, and left at 180, when it is open.
        const QPointF c(11 + 2.25, 29.5 + 4);
        p.translate(c);
        p.rotate(FGripRotation);
        p.translate(-c);
        QPainterPath chevron;
        chevron.moveTo(11, 29.5);
        chevron.lineTo(11 + 4.5, 29.5 + 4);
        chevron.lineTo(11, 29.5 + 8);
        p.drawPath(chevron);
    };

    FLayoutDesLib = new QWidget(this);
    FLayoutDesLib->setObjectName(QStringLiteral("LayoutDesLib"));
    FLayoutDesLib->setGeometry(0, 45, 0, 451);
    auto* bg = new TShapeBox(FLayoutDesLib, QStringLiteral("RectDesLibBG"), TShapeBox::skRect);
    bg->Fill = kHighlightColor;
    for (int i = 3; i <= 9; ++i) {
        if (i == 8)
            continue; // six tiles
        auto* tile = new TShapeBox(bg, QStringLiteral("Rectangle%1").arg(i), TShapeBox::skRect);
        tile->Fill = 0xFFD0D2D2;
        // The count of tiles so far gives the row, so the skipped number leaves no gap: y runs 10,
        // 70, 130 up to 310.
        tile->setGeometry(10, 10 + int(FDesLibTiles.size()) * 60, 80, 50);
        FDesLibTiles.push_back(tile);
    }
    FRectWhiteLine = new TShapeBox(FLayoutDesLib, QStringLiteral("RectWhiteLine"), TShapeBox::skRect);
    FRectWhiteLine->Fill = 0xFFFFFFFF;

    FTimerHoverExpandSide = new QTimer(this);
    FTimerHoverExpandSide->setObjectName(QStringLiteral("TimerHoverExpandSide"));
    // The timer repeats by itself; its handler stops it on the first tick.
    FTimerHoverExpandSide->setSingleShot(false);
    connect(FTimerHoverExpandSide, &QTimer::timeout, this, [this] { TimerHoverExpandSideTimer(); });

    FAniHover = new TFloatAnimation(
        this, QStringLiteral("HoverValue"), [this](float v) { SetHoverValue(v); }, [this] { return FHoverValue; });
    FAniHover->Curve = SinusoidalCurve();
    FAniHover->OnFinish = [this] { AniHoverFinish(); };
    FCellAni = new TFloatAnimation(
        this, QStringLiteral("CellTransitionState"), [this](float v) { SetCellTransitionState(v); },
        [this] { return FCellTransitionState; });
    FCellAni->Curve = SinusoidalCurve();
    FCellAni->Delay = kTransitionDelay;
    FCellAni->OnFinish = [this] { CellAniFinish(); };
    FEditAni = new TFloatAnimation(
        this, QStringLiteral("EditFade"), [this](float v) { SetEditFade(v); }, [this] { return FEditFade; });
    FEditAni->Curve = CubicInCurve();
    FEditAni->Delay = kFadeInDelay;
    FEditAni->Duration = kFadeInDuration;
    FSideAni = new TFloatAnimation(
        this, QStringLiteral("SideSlideValue"), [this](float v) { SetSideSlideValue(v); },
        [this] { return FSideSlideValue; });
    // Runs from open to shut. RevealSide sets Inverse when the panel has to open instead.
    FSideAni->StartValue = 1;
    FSideAni->StopValue = 0;
    FSideAni->Curve = SinusoidalCurve();
    FSideAni->Duration = kSlideDuration;
    FDesLibAni = new TFloatAnimation(
        this, QStringLiteral("DesLibSlideVal"), [this](float v) { SetDesLibSlideVal(v); },
        [this] { return FDesLibSlideVal; });
    FDesLibAni->Duration = 0.3;
    // From here on the library page follows the side slide, provided design mode is still on.
    // Until then SetSideSlideValue holds the page at 0.
    FDesLibAni->OnFinish = [this] { FDesLibSlideEnabled = FEditMode; };

    FLayoutDebug = new QWidget(this);
    FLayoutDebug->setObjectName(QStringLiteral("LayoutDebug"));
    FLayoutDebug->setGeometry(200, 150, 400, 300);
    FLayoutDebug->hide();
    FDebugDump = new QPlainTextEdit(FLayoutDebug);
    FDebugDump->setObjectName(QStringLiteral("Memo1"));
    FDebugDump->setGeometry(0, 60, 400, 240);
    auto* b1 = new QPushButton(QStringLiteral("Dump"), FLayoutDebug);
    b1->setObjectName(QStringLiteral("Button1"));
    b1->setGeometry(0, 0, 90, 24);
    connect(b1, &QPushButton::clicked, this, [this] { DumpDebugState(); });
    auto* b2 = new QPushButton(QStringLiteral("Cell 3"), FLayoutDebug);
    b2->setObjectName(QStringLiteral("Button2"));
    b2->setGeometry(95, 0, 90, 24);
    // Sets the active cell directly, without a transition, and passes NoSwitch so that the current
    // mode stays as it is.
    connect(b2, &QPushButton::clicked, this, [this] {
        FActiveCell = kDesignLibCell;
        ApplyActiveCell(true);
        StackCells();
        FpbLeft->update();
    });
    auto* b3 = new QPushButton(QStringLiteral("Toggle EM"), FLayoutDebug);
    b3->setObjectName(QStringLiteral("Button3"));
    b3->setGeometry(190, 0, 90, 24);
    connect(b3, &QPushButton::clicked, this, [this] {
        // Flips the mode by hand instead of through SetEditMode, so neither the fade nor the slide
        // value changes. The sticky flag keeps OnPopupOnBottomToolEnter from shutting the panel.
        FEditMode = !FEditMode;
        CellDrawState().CellDesignMode = FEditMode;
        FStickyExpand = true;
        FSideTabPath->setVisible(FEditMode);
        FPathEditBtn->setVisible(!FEditMode);
        if (OnEditModeChanged)
            OnEditModeChanged(this);
        DumpDebugState();
    });
    for (int i = 1; i <= 3; ++i) {
        auto* t = new QSlider(Qt::Horizontal, FLayoutDebug);
        t->setObjectName(QStringLiteral("TrackBar%1").arg(i));
        t->setRange(0, 100);
        t->setGeometry(0, 28 + (i - 1) * 10, 400, 10);
        connect(t, &QSlider::valueChanged, this, [this, i](int v) {
            if (i == 1)
                PlaceDesLib(v / 100.0f);
            else
                SetSideSlideValue(v / 100.0f);
            // The second track bar places the library page again, because SetSideSlideValue has
            // just put it at 0 if FDesLibSlideEnabled is off. The first bar moves the page alone
            // and the third the slide alone.
            if (i == 2)
                PlaceDesLib(v / 100.0f);
        });
    }
    // Buttons 4 and 5 run their track bar to the far end it is not near, linearly.
    auto animateTrack = [this](const QString& name, double seconds) {
        // Looks the slider up by name, so the track bars must exist before this lambda is called.
        // The animation is created once and reused by each press through the returned function.
        auto* t = FLayoutDebug->findChild<QSlider*>(name);
        auto* ani = new TFloatAnimation(
            t, name + QStringLiteral("Value"), [t](float v) { t->setValue(qRound(v)); },
            [t] { return float(t->value()); });
        ani->StartFromCurrent = true;
        ani->Duration = seconds;
        return [t, ani] {
            // The middle value 50 counts as the low half and runs to 100; 51 runs to 0.
            ani->StopValue = t->value() > 50 ? 0 : 100;
            ani->Start();
        };
    };
    const auto track1 = animateTrack(QStringLiteral("TrackBar1"), 0.3);
    const auto track2 = animateTrack(QStringLiteral("TrackBar2"), 0.2);
    auto addButton = [this](int n, const QString& text, std::function<void()> run) {
        auto* b = new QPushButton(text, FLayoutDebug);
        b->setObjectName(QStringLiteral("Button%1").arg(n));
        b->setGeometry(0 + (n - 4) * 70, 300 - 24, 66, 22);
        connect(b, &QPushButton::clicked, this, std::move(run));
    };
    addButton(4, QStringLiteral("Track 1"), track1);
    addButton(5, QStringLiteral("Track 2"), track2);
    // Replays the entry into design mode step by step: the slide must end before the cell
    // transition is waited for, and the library track starts last.
    addButton(6, QStringLiteral("Des Lib"), [this, track1] {
        FTimerHoverExpandSide->stop();
        FSideAni->WhenStopped([this, track1] {
            FCellAni->WhenStopped([this, track1] {
                SetEditMode(true);
                StackCells();
                FTargetCell = kDesignLibCell;
                StartCellTransition();
                track1();
            });
        });
    });
    addButton(7, QStringLiteral("Cell 3"), [this] {
        TCellPB* c = FindCellByIndex(kDesignLibCell);
        if (!c)
            return;
        FDebugDump->appendPlainText(QStringLiteral("index %1").arg(FCellColumn->children().indexOf(c)));
        FDebugDump->appendPlainText(QStringLiteral("ci : %1").arg(c->CellIndex()));
        FDebugDump->appendPlainText(c->Text());
        FDebugDump->appendPlainText(QStringLiteral("HL: %1").arg(double(c->HoverLevel())));
        FDebugDump->appendPlainText(QString::number(c->CellColor(), 16).toUpper());
        FDebugDump->appendPlainText(QStringLiteral("cell scale: %1").arg(double(c->CellScale())));
    });

    FKeyEchoEdit = new QLineEdit(FLayoutDebug);
    FKeyEchoEdit->setObjectName(QStringLiteral("Edit1"));
    FKeyEchoEdit->setGeometry(290, 0, 100, 24);
    // Keeps the edit empty, so it serves for key presses alone. clear() emits textChanged once
    // more, and the empty check ends that second call.
    connect(FKeyEchoEdit, &QLineEdit::textChanged, FKeyEchoEdit, [this] {
        if (!FKeyEchoEdit->text().isEmpty())
            FKeyEchoEdit->clear();
    });
    // The echo is written into the privacy link's label and replaces its caption until
    // RetranslateCells sets it again. The filter is a child of the edit and is deleted with it.
    FKeyEchoEdit->installEventFilter(new TKeyEcho(FKeyEchoEdit, FPrivacyLink));

    // FormCreate.
    SetEditMode(false);
    FLayoutDesLib->resize(0, FLayoutDesLib->height());
    FLayoutDesLib->hide();
    FRectWhiteLine->setGeometry(0, 0, 2, FLayoutDesLib->height());
    bg->setGeometry(0, 0, FLayoutDesLib->width(), FLayoutDesLib->height());
    PlaceColumn();
}

// OnFinish is cleared before each stop so that stopping an animation cannot start a finish
// handler, such as the one that begins a new hover fade, on a form that is going away.
TKestoSideBtnForm::~TKestoSideBtnForm()
{
    for (TFloatAnimation* a : {FAniHover, FCellAni, FEditAni, FSideAni, FDesLibAni}) {
        a->OnFinish = nullptr;
        a->StopAtCurrent();
    }
}

// Cells --------------------------------------------------------------------------------------------

TCellMetrics TKestoSideBtnForm::CellMetricsFor(int i) const
{
    // Derives the open-state values (suffix 1) from the closed ones: the top padding grows by a
    // tenth and the text padding by 0.3 of itself. Row 3 gets PadTop 9.5, PadTop1 10.45 and 14
    // more at the bottom in both states. The index must be a valid row, as it is not checked here.
    TCellMetrics m = DefaultCellMetrics();
    const TCellDef& d = kCells[i];
    m.PadTop = d.TopPad;
    if (i >= 3 && i <= 5) {
        m.PadBot += d.BottomAdd;
        m.PadBot1 += d.BottomAdd;
    }
    m.PadTop1 = m.PadTop * 1.1f;
    m.IconSize1 = d.HotIconSize;
    m.PadText1 = m.PadText * 1.3f;
    // Shifts 8 from the top to the bottom of the open cell while their sum stays the same. PadTop1
    // becomes 2.2 - 8 = -5.8, so a negative value is expected here.
    if (i == 5) {
        m.PadTop1 -= 8;
        m.PadBot1 += 8;
    }
    return m;
}

// Returns the cells in child order, which is the order BuildCells creates them in. StackCells and
// GetCellBgRange take it as the order from top to bottom; since raise() and lower() reorder a Qt
// parent's children, calling them on a cell would move it in the column.
std::vector<TCellPB*> TKestoSideBtnForm::Cells() const
{
    std::vector<TCellPB*> out;
    for (QObject* o : FCellColumn->children())
        if (auto* c = dynamic_cast<TCellPB*>(o))
            out.push_back(c);
    return out;
}

TCellPB* TKestoSideBtnForm::FindCellByIndex(int index) const
{
    for (TCellPB* c : Cells())
        if (c->CellIndex() == index)
            return c;
    return nullptr;
}

// Compares with exactly 1, so a cell that is part way through opening or closing is not found.
TCellPB* TKestoSideBtnForm::FindActiveCellPB() const
{
    for (TCellPB* c : Cells())
        if (c->CellScale() == 1)
            return c;
    return nullptr;
}

// Replaces the whole column. The bare pointers to cells are cleared right after the deletion,
// since the hover and transition code would otherwise use deleted widgets.
void TKestoSideBtnForm::BuildCells()
{
    // Cells() hands out its own vector, so deleting a cell does not disturb this loop although it
    // changes children().
    for (TCellPB* c : Cells())
        delete c;
    FDesLibPB = nullptr;
    FOldPB = FCurrPB = nullptr;
    FOldHoverCtrl = FNewHoverCtrl = FCurrHoverCtrl = FPendingHoverCtrl = nullptr;
    int y = 0;
    for (int i = 0; i < kCellCount; ++i) {
        auto* c = new TCellPB(FCellColumn);
        c->setObjectName(QStringLiteral("Cell%1").arg(i));
        c->SetCell(std::make_unique<TCellObj>(CellMetricsFor(i)));
        c->Cell()->SetCellWidth(kColumnWidth);
        c->SetCellIndex(i);
        c->setGeometry(0, y, kColumnWidth, 66);
        c->SetOnGetIconPathData([](const QString& n) { return GetSideIconPathString(n); });
        // The untranslated key stays with the cell, so RetranslateCells can translate it again
        // after a language change.
        c->SetOrigText(QString::fromLatin1(kCells[i].Caption));
        c->SetIconName(QString::fromLatin1(kCells[i].Icon));
        c->SetOneLineCaption(kCells[i].BottomAdd == 0); // the cells with room below take two lines
        c->SetText(TransStr(c->OrigText()));
        c->SetCellColor(kIdleCellColor);
        c->SetOnMouseDown([this](TCellPB* s) { CellMouseDown(s); });
        c->SetOnMouseEnter([this](TCellPB* s) { CellMouseEnter(s); });
        c->SetOnMouseLeave([this](TCellPB* s) { CellMouseLeave(s); });
        c->SetOnMouseMove([this](TCellPB* s) { CellMouseMove(s); });
        c->RecalcCellSize();
        y += c->height();
        c->setCursor(Qt::PointingHandCursor);
        c->show();
        if (i == kDesignLibCell)
            FDesLibPB = c;
    }
    StackCells();
}

// Puts the cells one under another using their current heights. It has to run after whatever
// changes a height, which is why each step of the cell transition calls it. As y keeps adding up,
// the cells after a hidden one are hidden too.
void TKestoSideBtnForm::StackCells()
{
    int y = 0;
    for (TCellPB* c : Cells()) {
        c->move(c->x(), y);
        y += c->height();
        // Cells that reach the footer are hidden.
        c->setVisible(y < FFooterBlock->y());
    }
}

// Gives the highlight's range in pbLeft coordinates for the time when the given cell is open and
// those above it are closed, whatever their heights are now. With closed cells 60 high, cell 2
// would start at 10 + 2 * 60 = 130. Returns false and leaves top and bottom untouched for null or
// a cell not in the column.
bool TKestoSideBtnForm::GetCellBgRange(TCellPB* cell, float& top, float& bottom) const
{
    if (!cell)
        return false;
    float y = kColumnTopMargin;
    for (TCellPB* c : Cells()) {
        if (c == cell) {
            top = std::round(y);
            bottom = std::round(y + c->Cell()->CellHeight1());
            return true;
        }
        y += c->Cell()->CellHeight0();
    }
    return false;
}

void TKestoSideBtnForm::SetColumnMargins(int left)
{
    FColumnLeftMargin = left;
    PlaceColumn();
}

void TKestoSideBtnForm::PlaceColumn()
{
    // Centred horizontally within the margins; its height follows pbLeft.
    const int x = FColumnLeftMargin + (FpbLeft->width() - FColumnLeftMargin - kColumnWidth) / 2;
    // With pbLeft 100 wide, a margin of 0 gives x = 11 / 2 = 5 and a margin of 3 gives 3 + 8 / 2 =
    // 7. When shut to 55 the x turns negative, so the column is cut on both sides rather than
    // squeezed.
    FCellColumn->setGeometry(x, kColumnTopMargin, kColumnWidth, std::max(0, FpbLeft->height() - kColumnTopMargin - 4));
}

// Brings cells, highlight and mode in line with FActiveCell in one step, without animation. A
// negative FActiveCell means no cell is active and selects design mode; a valid index selects page
// mode. NoSwitch or FNoEditSwitching leaves mode and margins alone.
void TKestoSideBtnForm::ApplyActiveCell(bool NoSwitch)
{
    if (FActiveCell >= kCellCount)
        return;
    if (TCellPB* a = FindActiveCellPB()) {
        a->SetCellColor(kIdleCellColor);
        a->SetCellScale(0);
    }
    FCurrPB = nullptr;
    TCellPB* active = FActiveCell >= 0 ? FindCellByIndex(FActiveCell) : nullptr;
    if (active) {
        active->SetCellScale(1);
        active->SetCellColor(kActiveCellColor);
    }
    // The pair -1, -1 is the empty range: pbLeftPaint draws no highlight unless the bottom lies
    // below the top.
    FCellBgTopPos = FCellBgBotPos = -1;
    if (active)
        GetCellBgRange(active, FCellBgTopPos, FCellBgBotPos);
    if (!FNoEditSwitching && !NoSwitch) {
        if (FActiveCell < 0) {
            SetEditMode(true);
            SetColumnMargins(0);
        } else {
            SetEditMode(false);
            SetColumnMargins(3);
        }
    }
    StackCells();
    FpbLeft->update();
}

// Sets the starting state and rebuilds the column. The indexes are stored before BuildCells and
// ApplyActiveCell, which opens the matching cell and picks the mode; that mode then decides
// whether the tab hidden here shows again.
void TKestoSideBtnForm::SetupBtnState(int aStartingIndex)
{
    FActiveCell = FTargetCell = aStartingIndex;
    FActiveCellIndex = aStartingIndex;
    FSideSlideValue = 1;
    if (OnSetParentCtrlVis)
        OnSetParentCtrlVis(QStringLiteral("pathTLGray"), true, false, -1);
    FSideTabPath->hide();
    SetCellAlphaRanges(1);
    BuildCells();
    ApplyActiveCell(false);
}

// Starts moving the highlight from the active cell to FTargetCell, which the caller sets first.
// Nothing starts when both are the same or either is out of range.
void TKestoSideBtnForm::StartCellTransition()
{
    // Without an active cell there is no highlight to move from, so the target is taken over at
    // once and design mode ends.
    if (FActiveCell < 0) {
        FActiveCell = FTargetCell;
        SetEditMode(false);
        return;
    }
    if (FActiveCell == FTargetCell || FActiveCell >= kCellCount || FTargetCell < 0 || FTargetCell >= kCellCount)
        return;
    const int d = std::abs(FActiveCell - FTargetCell);
    FOldPB = FindCellByIndex(FActiveCell);
    FCurrPB = FindCellByIndex(FTargetCell);
    if (FOldPB) {
        FOldPB->SetCellScale(1);
        FOldPB->SetCellColor(kIdleCellColor);
    }
    if (FCurrPB) {
        FCurrPB->SetCellScale(0);
        FCurrPB->SetCellColor(kActiveCellColor);
    }
    // Starts from where the highlight is drawn now, not from the old cell's computed range, so an
    // interrupted move carries on without a jump.
    FOldYpos = FCellBgTopPos;
    FOldYBot = FCellBgBotPos;
    if (!GetCellBgRange(FCurrPB, FNewYpos, FNewYBot))
        FNewYpos = FNewYBot = -1;
    // Holds the destination from the start of the move, while FActiveCell keeps the old cell until
    // CellAniFinish copies it over.
    FActiveCellIndex = FTargetCell;
    FCellTransitionState = 0;
    FCellAni->Delay = kTransitionDelay;
    FCellAni->Duration = kTransitionBase + kTransitionPerCell * d / 6.0;
    FCellAni->Start();
}

void TKestoSideBtnForm::CellAniFinish() { FActiveCell = FActiveCellIndex; }

// Blends the highlight between the old and new range: from 10 to 110, x = 0.5 gives 60. The setter
// is also called directly with 1 to show the end of a move at once.
void TKestoSideBtnForm::SetCellTransitionState(float x)
{
    FCellTransitionState = x;
    FCellBgTopPos = x * FNewYpos + (1 - x) * FOldYpos;
    FCellBgBotPos = x * FNewYBot + (1 - x) * FOldYBot;
    // In page mode the last argument tells how far the highlight is from the top of the column: 0
    // at y 10, 0.5 at 15, and 1 from 20 on. In design mode -1 is passed instead.
    if (OnSetParentCtrlVis) {
        if (!FEditMode)
            OnSetParentCtrlVis(QStringLiteral("pathTLGray"), true, true,
                               std::clamp((FCellBgTopPos - kColumnTopMargin) / 10.0f, 0.0f, 1.0f));
        else
            OnSetParentCtrlVis(QStringLiteral("pathTLGray"), true, false, -1);
    }
    // The cells open and close in the last 60 % of the move.
    const float b = std::max(0.0f, (x - 0.4f) / 0.6f);
    // Both cells use the same b, so one closes as the other opens: up to x = 0.4 neither moves,
    // and at 0.7 both are half way.
    if (FOldPB)
        FOldPB->SetCellScale(1 - b);
    if (FCurrPB)
        FCurrPB->SetCellScale(b);
    StackCells();
    FpbLeft->update();
}

// Painting ------------------------------------------------------------------------------------------

void TKestoSideBtnForm::pbLeftPaint(QPainter& p)
{
    const QRectF box(0, 0, FpbLeft->width(), FpbLeft->height());
    p.setPen(Qt::NoPen);
    p.setOpacity(AbsoluteOpacity(FpbLeft));
    const QColor panel = QColor::fromRgba(kPanelColor);
    // In design mode the panel's top right corner is rounded; in page mode it is a plain rectangle
    // that the highlight runs out of on the right.
    if (FEditMode) {
        QPainterPath bg;
        constexpr qreal r = 11;
        bg.moveTo(box.topLeft());
        bg.lineTo(box.right() - r, box.top());
        bg.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        bg.lineTo(box.bottomRight());
        bg.lineTo(box.bottomLeft());
        bg.closeSubpath();
        p.fillPath(bg, panel);
    } else {
        p.fillRect(box, panel);
    }
    const float top = FCellBgTopPos, bottom = FCellBgBotPos;
    if (!(bottom > top))
        return;
    // The highlight fades with the slide and is gone when the panel is shut.
    const float s = SmoothStep(std::clamp(FSideSlideValue, 0.0f, 1.0f));
    const QColor light = QColor::fromRgba(kHighlightColor);
    const qreal right = box.right();
    // A tab shape open to the right: rounded at its left corners, 5 pixels in from the edge, and
    // flush with the panel's right side.
    QPainterPath hl;
    constexpr qreal r = 10;
    hl.moveTo(right, top);
    hl.lineTo(5 + r, top);
    hl.quadTo(5, top, 5, top + r);
    hl.lineTo(5, bottom - r);
    hl.quadTo(5, bottom, 5 + r, bottom);
    hl.lineTo(right, bottom);
    hl.closeSubpath();
    const qreal base = p.opacity();
    p.setOpacity(base * s);
    p.fillPath(hl, light);
    // Concave joints so the highlight flows into the page area like a tab.
    if (top > kColumnTopMargin + 10) {
        p.setOpacity(base * s);
        p.fillRect(QRectF(QPointF(right - 10, std::max<qreal>(top - 10, kColumnTopMargin)), QPointF(right, top + 1)),
                   light);
        // A circle in the panel colour is painted over the light strip, and what remains of the
        // strip forms the concave corner. It uses the full base opacity, as it has to hide the
        // strip. The first cell starts at 10 and gets no upper joint.
        p.setOpacity(base);
        p.setBrush(panel);
        p.drawEllipse(QRectF(QPointF(right - 21, top - 21), QPointF(right, top)));
    }
    p.setOpacity(base * s);
    p.fillRect(QRectF(QPointF(right - 10, bottom - 1), QPointF(right, bottom + 10)), light);
    p.setOpacity(base);
    p.setBrush(panel);
    p.drawEllipse(QRectF(QPointF(right - 21, bottom), QPointF(right, bottom + 21)));
}

// Hover ---------------------------------------------------------------------------------------------

void TKestoSideBtnForm::CellMouseEnter(TCellPB* Sender)
{
    // In design mode the rest before the panel opens starts with the pointer's first move over the
    // cell: a menu closing above the shut panel leaves the pointer on a cell without the user
    // having moved there.
    FCellRestArmed = FEditMode;
    if (!FEditMode)
        FpbLeft->setFocus();
    Sender->setCursor(Qt::PointingHandCursor);
    HoverTo(Sender);
}

// Starts the wait on the first move after entering. Later moves over the same cell find the flag
// cleared and do not restart it.
void TKestoSideBtnForm::CellMouseMove(TCellPB*)
{
    if (!FEditMode || !FCellRestArmed)
        return;
    FCellRestArmed = false;
    FTimerHoverExpandSide->setInterval(kHoverExpandMs);
    FTimerHoverExpandSide->start();
}

// Leaving takes back the pending opening of the panel as well as the hover level.
void TKestoSideBtnForm::CellMouseLeave(TCellPB*)
{
    FCellRestArmed = false;
    if (FEditMode)
        FTimerHoverExpandSide->stop();
    HoverTo(nullptr);
}

// Fades the hover from the current control to c, where null means fading out alone. One fade runs
// at a time; a request that comes during it is kept for AniHoverFinish, and a later one replaces
// it, so controls passed over quickly are skipped.
void TKestoSideBtnForm::HoverTo(QWidget* c)
{
    if (FAniHover->Running()) {
        FPendingHoverCtrl = c;
        return;
    }
    FPendingHoverCtrl = nullptr;
    FOldHoverCtrl = FCurrHoverCtrl;
    FNewHoverCtrl = c;
    FHoverValue = 0;
    FAniHover->Delay = 0;
    FAniHover->Duration = kHoverDuration;
    FAniHover->Start();
}

// Raises the new control and lowers the old one by the same step. Cells take the level itself;
// other widgets take an opacity from 0.4 at level 0 to 1 at level 1.
void TKestoSideBtnForm::SetHoverValue(float x)
{
    FHoverValue = x;
    auto apply = [](QWidget* w, float level) {
        if (!w)
            return;
        if (auto* cell = dynamic_cast<TCellPB*>(w))
            cell->SetHoverLevel(level);
        else
            SetControlOpacity(w, 0.4f + 0.6f * level);
    };
    // When old and new are the same control, it gets the rising level alone.
    if (FOldHoverCtrl != FNewHoverCtrl)
        apply(FOldHoverCtrl, 1 - x);
    apply(FNewHoverCtrl, x);
}

// Makes the new control the current one and then serves the waiting request. HoverTo queues while
// FAniHover runs, so this counts on Running() being false by the time OnFinish is called.
void TKestoSideBtnForm::AniHoverFinish()
{
    FHoverValue = 0;
    FCurrHoverCtrl = FNewHoverCtrl;
    FOldHoverCtrl = FNewHoverCtrl = nullptr;
    if (QWidget* pending = FPendingHoverCtrl) {
        FPendingHoverCtrl = nullptr;
        HoverTo(pending);
    } else if (FCurrHoverCtrl && !FCurrHoverCtrl->underMouse()) {
        // A leave during the fade was stored as null, which looks the same as no request. Asking
        // whether the pointer is still there catches that case and fades the control out again.
        HoverTo(nullptr);
    }
}

// Sliding ---------------------------------------------------------------------------------------------

void TKestoSideBtnForm::TimerHoverExpandSideTimer()
{
    // The width is checked because RevealSide would shut a panel that has been opened in the
    // meantime.
    FTimerHoverExpandSide->stop();
    if (FpbLeft->width() < 80)
        RevealSide();
}

// Toggles the panel: below 80 wide it opens, otherwise it shuts. As the width is 55 + 45 * v, a
// slide value up to about 0.54 counts as shut.
void TKestoSideBtnForm::RevealSide()
{
    FSideAni->Inverse = FpbLeft->width() < 80;
    FSideAni->Delay = 0;
    FSideAni->Duration = kSlideDuration;
    FSideAni->Start();
}

// Writes to the shared draw state instead of to each cell. At 0 the idle captions are fully
// transparent while idle icons keep 0.49.
void TKestoSideBtnForm::SetCellAlphaRanges(float v)
{
    TCellDrawState& st = CellDrawState();
    st.CellIconAlphaIdle = Lerp(0.49f, 0.61f, v);
    st.CellIconAlphaHot = Lerp(0.8f, 1, v);
    st.CellTextAlphaIdle = Lerp(0, 0.61f, v);
    st.CellTextAlphaHot = Lerp(0.8f, 1, v);
}

// Lays out everything that depends on the slide: draw state, width, column, tab, grip, opacities,
// footer and library page. The width comes first because the steps after it read it: v = 0 gives
// 55, 0.5 gives 78, 1 gives 100.
void TKestoSideBtnForm::SetSideSlideValue(float v)
{
    FSideSlideValue = v;
    CellDrawState().CellSlideValue = v;
    SetCellAlphaRanges(v);
    FpbLeft->resize(qRound(Lerp(55, 100, v)), FpbLeft->height());
    PlaceColumn();
    // PlaceDesLib replaces the x at the end of this method; the y set here stays.
    FSideTabPath->move(FpbLeft->x() + FpbLeft->width() - 7, FpbLeft->y() + 50);
    FGripRotation = v * 180;
    FSideTabGrip->update();
    SetControlOpacity(FCellColumn, v);
    SetControlOpacity(FFooterBlock, v);
    // Opacity 0 alone would leave the links and the button open to clicks, so the footer is really
    // hidden when the panel is shut.
    FFooterBlock->setVisible(v > 0);
    DoResized();
    FpbLeft->update();
    SetDesLibSlideVal(FDesLibSlideEnabled ? v : 0);
}

void TKestoSideBtnForm::SetDesLibSlideVal(float x)
{
    FDesLibSlideVal = x;
    PlaceDesLib(x);
}

// Slides the library page out from pbLeft's right edge and keeps the tab at the outer edge of
// whichever reaches further.
void TKestoSideBtnForm::PlaceDesLib(float x)
{
    // The page waits for the first quarter of the slide: x = 0.25 still gives 0, 0.5 gives a third
    // and 1 gives 1.
    const float a = std::clamp(4 * x / 3 - 1.0f / 3, 0.0f, 1.0f);
    const int w = FLayoutDesLib->width();
    // The page overlaps pbLeft by 10 pixels. With pbLeft at 0 and 100 wide and a page 200 wide, a
    // = 0 puts it at -110 with its right edge at 90, and a = 1 puts it at 90 with its right edge
    // at 290; the tab then goes from 93 to 283.
    FLayoutDesLib->move(FpbLeft->x() + qRound(FpbLeft->width() - 10 - (1 - a) * w), FLayoutDesLib->y());
    for (TShapeBox* t : FDesLibTiles)
        SetControlOpacity(t, a);
    const int right = std::max(FLayoutDesLib->x() + w - FpbLeft->x(), FpbLeft->width());
    FSideTabPath->move(FpbLeft->x() + right - 7, FSideTabPath->y());
}

void TKestoSideBtnForm::DoResized()
{
    // The footer is anchored to pbLeft's bottom and right.
    FFooterBlock->move(FpbLeft->width() - 85 - 8, FpbLeft->height() - 131 - 8);
    StackCells();
}

// Design mode -----------------------------------------------------------------------------------------

void TKestoSideBtnForm::SetEditMode(bool v)
{
    // A change of mode drops the sticky flag. Entering design mode starts the fade from 0 and
    // leaves the panel's width alone; leaving it sets the fade to 1 and opens the panel at once.
    FStickyExpand = false;
    FEditMode = v;
    CellDrawState().CellDesignMode = v;
    FSideTabPath->setVisible(v);
    FPathEditBtn->setVisible(!v);
    if (v) {
        FEditFade = 0;
        FEditAni->Inverse = false;
        FEditAni->StartValue = 0;
        FEditAni->StopValue = 1;
        FEditAni->Delay = kFadeInDelay;
        FEditAni->Duration = kFadeInDuration;
        FEditAni->Start();
    } else {
        SetEditFade(1);
        // The slide has to be stopped first, or its next step would overwrite the open state set
        // below.
        FSideAni->StopAtCurrent();
        SetSideSlideValue(1);
    }
    if (OnEditModeChanged)
        OnEditModeChanged(this);
    DumpDebugState();
}

void TKestoSideBtnForm::SetEditFade(float v)
{
    FEditFade = v;
    if (OnEditFadeChanged)
        OnEditFadeChanged(this);
}

// Clicks ----------------------------------------------------------------------------------------------

void TKestoSideBtnForm::CellMouseDown(TCellPB* Sender, bool pointerOverCell)
{
    // Read once at the start: the callers lower the counter again as soon as this method returns,
    // long before the animations end.
    const bool programmatic = FProgrammaticNav > 0;
    // A click while an earlier click's animations run is ignored.
    if (FClickChain)
        return;
    const bool wasDesign = FEditMode;
    FTimerHoverExpandSide->stop();
    // In design mode a click cuts short a running slide or transition, so the check below does not
    // turn it away because of them. In page mode such a click is dropped.
    if (wasDesign) {
        FSideAni->StopAtCurrent();
        FCellAni->StopAtCurrent();
        SetHoverValue(1);
    }
    if (FCellAni->Running() || FSideAni->Running() || !Sender || (!programmatic && !pointerOverCell))
        return;
    // In page mode the active cell's page is already open. In design mode the same click goes
    // through, because it leads back to that page.
    if (!wasDesign && Sender->CellIndex() == FActiveCell && !programmatic)
        return;
    // BuildCells may delete the cell while the animations run, so the callbacks hold a guarded
    // pointer that turns null.
    QPointer<TCellPB> cell(Sender);
    FClickChain = true;

    // Last part of each click: switch to page mode, move the highlight, then finish when the move
    // is over. OnLoadWebPageProc gets -1 before the move and the real index from FinishClick. If
    // the cell is gone, the chain flag is released so that later clicks work.
    auto selectCell = [this, cell, wasDesign] {
        if (!cell) {
            FClickChain = false;
            return;
        }
        SetEditMode(false);
        if (!wasDesign)
            StackCells();
        FTargetCell = cell->CellIndex();
        StartCellTransition();
        if (OnLoadWebPageProc)
            OnLoadWebPageProc(-1);
        FCellAni->WhenStopped([this, cell] { FinishClick(cell); });
    };

    if (wasDesign) {
        // The page is put back and uncoupled before the slide changes below; otherwise
        // SetSideSlideValue(1) would push it fully out.
        SetDesLibSlideVal(0);
        FDesLibSlideEnabled = false;
        if (OnSetParentCtrlVis)
            OnSetParentCtrlVis(QStringLiteral("Rulers"), true, false, -1);
        // From the shut panel the open state is shown at once instead of sliding. The edit fade
        // runs from 1 to 0 in the meantime, and selectCell waits for both the transition and the
        // fade.
        if (FpbLeft->width() < 80) {
            FSideAni->StopAtCurrent();
            FTargetCell = cell->CellIndex();
            StartCellTransition();
            SetSideSlideValue(1);
            if (OnSetParentCtrlVis)
                OnSetParentCtrlVis(QStringLiteral("LayoutGL"), true, false, -1);
            SetCellTransitionState(1);
            FEditAni->Inverse = false;
            FEditAni->StartValue = 1;
            FEditAni->StopValue = 0;
            FEditAni->Delay = 0;
            FEditAni->Duration = kFadeOutDuration;
            FEditAni->Curve = CubicInCurve();
            FEditAni->Start();
            FCellAni->WhenStopped([this, selectCell] {
                FEditAni->WhenStopped([this, selectCell] {
                    // Gives FEditAni its fade-in values back without starting it; selectCell then
                    // sets the fade to 1 through SetEditMode(false).
                    FEditAni->StartValue = 0;
                    FEditAni->StopValue = 1;
                    FEditAni->Duration = kFadeInDuration;
                    FEditAni->Delay = kFadeInDelay;
                    selectCell();
                });
            });
            return;
        }
    }
    selectCell();
}

void TKestoSideBtnForm::FinishClick(TCellPB* cell)
{
    // Released before the calls below, so a page handler that navigates again is not turned away
    // by the flag.
    FClickChain = false;
    ApplyActiveCell(false);
    if (cell && OnLoadWebPageProc)
        OnLoadWebPageProc(cell->CellIndex());
}

// Acts like a click on the cell with this index. Negative indexes and the cell the highlight is
// on, or already moving to, are ignored. The counter lets CellMouseDown skip its pointer checks.
void TKestoSideBtnForm::GoToCellPB(int index)
{
    if (index < 0 || index == FActiveCellIndex)
        return;
    if (TCellPB* c = FindCellByIndex(index)) {
        ++FProgrammaticNav;
        CellMouseDown(c);
        --FProgrammaticNav;
    }
}

// Does not compare with the current cell, so calling it while the design library is active still
// runs the click and requests the page again.
void TKestoSideBtnForm::GoToDesignLib()
{
    if (!FDesLibPB)
        return;
    ++FProgrammaticNav;
    CellMouseDown(FDesLibPB);
    --FProgrammaticNav;
}

// Enters design mode from the footer button: the library page starts at 0 and uncoupled from the
// slide, the highlight moves to the design library cell, and FDesLibAni brings the page out. When
// that ends, its OnFinish couples the page to the slide.
void TKestoSideBtnForm::PathEditBtnMouseDown()
{
    FStickyExpand = false;
    SetDesLibSlideVal(0);
    FDesLibSlideEnabled = false;
    SetEditMode(true);
    SetColumnMargins(0);
    StackCells();
    FpbLeft->update();
    FTargetCell = kDesignLibCell;
    StartCellTransition();
    FDesLibAni->Start();
    FSideAni->WhenStopped([this] {
        FDesLibAni->WhenStopped([this] {
            StackCells();
            FpbLeft->update();
        });
    });
}

void TKestoSideBtnForm::PathEditBtnMouseEnter()
{
    SetControlOpacity(FPathEditBtn, 1);
    FPathEditBtn->Fill = 0xFF808080;
    FPathEditBtn->update();
}

void TKestoSideBtnForm::PathEditBtnMouseLeave()
{
    SetControlOpacity(FPathEditBtn, 0.7f);
    FPathEditBtn->Fill = 0;
    FPathEditBtn->update();
}

void TKestoSideBtnForm::SideTabPathMouseDown()
{
    // Opening from fully shut with the tab marks the panel as sticky, so entering the bottom tools
    // does not shut it. A click in any other position clears the mark.
    FStickyExpand = FSideSlideValue == 0;
    RevealSide();
}

void TKestoSideBtnForm::SideTabPathMouseEnter()
{
    SetControlOpacity(FSideTabGrip, 1);
    FSideTabGrip->StrokeWidth = 2;
    FSideTabGrip->update();
}

void TKestoSideBtnForm::SideTabPathMouseLeave()
{
    SetControlOpacity(FSideTabGrip, 0.7f);
    FSideTabGrip->StrokeWidth = 1;
    FSideTabGrip->update();
}

// Makes room when the pointer reaches the bottom tools: in design mode an open panel is shut,
// unless it is sticky. The width check matters, as RevealSide would open a shut one.
void TKestoSideBtnForm::OnPopupOnBottomToolEnter(QObject*)
{
    if (FpbLeft->width() > 80 && FEditMode && !FStickyExpand)
        RevealSide();
}

// Clears the active cell, which makes ApplyActiveCell drop the highlight and enter design mode
// unless FNoEditSwitching is set. RevealSide comes after that and toggles, so a panel that is
// already open shuts.
void TKestoSideBtnForm::RightTabRevealEditMode()
{
    FActiveCell = -1;
    ApplyActiveCell(false);
    RevealSide();
}

// Changes the mode alone: it opens the panel through SetEditMode but requests no page and leaves
// the active cell as it is.
void TKestoSideBtnForm::ReturnToWebBrowser()
{
    if (FEditMode)
        SetEditMode(false);
}

void TKestoSideBtnForm::PrivacyLinkMouseDown()
{
    GlobalPropertyHub().TriggerAction(PropNameToID(QStringLiteral("AID_DoUrlPrivacyPolicy")), this);
}

void TKestoSideBtnForm::TermsLinkMouseDown()
{
    GlobalPropertyHub().TriggerAction(PropNameToID(QStringLiteral("AID_DoUrlTermsConditions")), this);
}

// Cells are translated from their stored keys, the button and links from the same literals as in
// the constructor, so a new key has to be changed in both places.
void TKestoSideBtnForm::RetranslateCells()
{
    for (TCellPB* c : Cells()) {
        c->SetText(TransStr(c->OrigText()));
        c->update();
    }
    FDesignCaption->SetText(TransStr(QStringLiteral("(__DESIGN__)")));
    FPrivacyLink->SetText(TransStr(QStringLiteral("(__PRIVACY POLICY__)")));
    FTermsLink->SetText(TransStr(QStringLiteral("(__TERMS AND CONDITIONS__)")));
    FCellColumn->update();
}

void TKestoSideBtnForm::DumpDebugState()
{
    // SetEditMode calls this on each change of mode; with the debug panel hidden it costs no more
    // than this check.
    if (!FDebugDump || !FLayoutDebug->isVisible())
        return;
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    QStringList lines;
    lines << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    lines << QStringLiteral("ActiveCell\t%1").arg(FActiveCell);
    lines << QStringLiteral("ActiveCellIndex \t%1").arg(FActiveCellIndex);
    lines << QStringLiteral("TargetCell\t%1").arg(FTargetCell);
    lines << QStringLiteral("CellTransitionState\t%1").arg(double(FCellTransitionState));
    lines << QStringLiteral("HoverValue\t%1").arg(double(FHoverValue));
    lines << QStringLiteral("SideSlideValue\t%1").arg(double(FSideSlideValue));
    lines << QStringLiteral("ActiveCellIndex\t%1").arg(FActiveCellIndex);
    lines << QStringLiteral("EditFade\t%1").arg(double(FEditFade));
    lines << QStringLiteral("EditMode\t%1").arg(b(FEditMode));
    lines << QStringLiteral("StickyExpand\t%1").arg(b(FStickyExpand));
    lines << QStringLiteral("CellBgTopPos\t%1").arg(double(FCellBgTopPos));
    lines << QStringLiteral("CellBgBotPos\t%1").arg(double(FCellBgBotPos));
    // Replaces the whole text, including lines that the "Cell 3" button has appended.
    FDebugDump->setPlainText(lines.join(u'\n'));
}

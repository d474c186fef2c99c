// The cut-settings panel RCutTB: cutter model and connection, blade type and offset, force and
// speed of the three cutter tools with their drag bars, the mirror, weed-box and save-to-file boxes,
// the test buttons and SEND TO CUTTER.
#include "shell/toolbox/ToolBox.h"
#include "shell/toolbox/ToolBox_Controls.h"

#include "controls/kit/ControlOpacity.h"
#include "controls/kit/ValueEdit.h"
#include "cutting/KestoCuttersClass.h"
#include "foundation/base/FloatMath.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "render/canvas/PrinterMetrics.h"
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

using namespace toolbox;

namespace {
// Upper limits of the number boxes and the scale of the bars. BuildForceSpeedRow also tells its
// two rows apart by comparing with KMaxForce, so the two values must stay different.
constexpr double KMaxForce = 160;
constexpr double KMaxSpeed = 13;
constexpr float KMatWMaxMerixa = 342.9f;
constexpr float KMatWMaxTalvo = 635.0f;

QDoubleSpinBox* MakeNumber(QWidget* Parent, const char* Name, double Max, int Decimals, double Step, int X, int Y,
                           int W, int H)
{
    auto* n = new QDoubleSpinBox(Parent);
    n->setObjectName(QString::fromLatin1(Name));
    n->setRange(0, Max);
    n->setDecimals(Decimals);
    n->setSingleStep(Step);
    n->setGeometry(X, Y, W, H);
    return n;
}

// The filled part of a force or speed bar; its right corners are rounded only once it is nearly full.
TShapeBox* MakeBar(QWidget* Parent, const char* Name)
{
    auto* bar = new TShapeBox(Parent, QString::fromLatin1(Name), TShapeBox::skNone);
    bar->Fill = 0xFF5A5B5E;
    bar->SetHitTest(false);
    bar->setProperty("AllCorners", false);
    bar->OnPaint = [](TShapeBox* s, QPainter& p) {
        const QRectF r = s->rect();
        if (r.width() <= 0)
            return;
        // The radius is limited by the width as well as the height, so a very short bar still
        // closes properly: at 18 high and 6 wide it is 3, and from 18 wide on it is 9.
        const qreal rad = std::min(r.height() / 2, r.width() / 2);
        QPainterPath path;
        if (s->property("AllCorners").toBool())
            path.addRoundedRect(r, rad, rad);
        else {
            // Square right end, rounded left end. The path runs from the top right along the top,
            // around the two left corners and back along the bottom; arc angles count
            // counter-clockwise from three o'clock.
            path.moveTo(r.right(), r.top());
            path.lineTo(r.left() + rad, r.top());
            path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 90, 90);
            path.lineTo(r.left(), r.bottom() - rad);
            path.arcTo(QRectF(r.left(), r.bottom() - 2 * rad, 2 * rad, 2 * rad), 180, 90);
            path.lineTo(r.right(), r.bottom());
            path.closeSubpath();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(s->Fill));
        p.drawPath(path);
    };
    return bar;
}

} // namespace

// --- Construction -------------------------------------------------------------------------------------------

void TToolBox::BuildCutPanel()
{
    // The fixed positions given here are only a starting layout. UpdateCutPanelLayout later moves
    // the rows from LayoutNoFS downwards according to the blade and the cNoFS box.
    auto* panel = new TShapeBox(FLayoutCutTools, QStringLiteral("RCutTB"), TShapeBox::skRoundRect);
    panel->Fill = KPanelFill;
    panel->XRadius = 6;
    panel->setGeometry(0, 46, 318, 600);
    // Moving over the panel's background lets the speed bar go back to its resting look.
    panel->OnMouseMove = [this](TShapeBox*, QMouseEvent*) { SetControlOpacity(RectSpeed, 0.5f); };
    FRCutTB = panel;

    // Cutter and connection.
    PathMerixa = new TShapeBox(panel, QStringLiteral("PathMerixa"), TShapeBox::skRoundRect);
    PathMerixa->setGeometry(10, 8, 60, 40);
    PathTalvo = new TShapeBox(panel, QStringLiteral("PathTalvo"), TShapeBox::skRoundRect);
    PathTalvo->setGeometry(10, 14, 60, 40);
    // Both pictures start hidden, and SetCutterID shows the one that belongs to the chosen cutter.
    for (TShapeBox* pic : {PathMerixa, PathTalvo}) {
        pic->Fill = 0xFF808080;
        pic->XRadius = 4;
        SetControlOpacity(pic, 0.7f);
        pic->hide();
        pic->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
            if (e->button() == Qt::LeftButton)
                ModelPictureClick();
        };
        pic->OnMouseEnter = [](TShapeBox* s) { SetControlOpacity(s, 0.8f); };
        pic->OnMouseLeave = [](TShapeBox* s) { SetControlOpacity(s, 0.7f); };
    }
    LabelConnectionNT =
        MakeLabel(panel, "LabelConnectionNT", QStringLiteral("(__No Cutter Selected__)"), 80, 8, 228, 20);
    LabelConnectionNT->OnMouseDown = [this](TTextLabel*) { LabelConnectionClick(); };
    lbPort1_NT = MakeLabel(panel, "lbPort1_NT", QStringLiteral("(__Not set__)"), 80, 30, 170, 18);
    lbPort1_NT->setProperty("Tag", 0);
    lbPort1_NT->OnMouseDown = [this](TTextLabel*) { Raise(OnConfigurePort, this); };
    PortSettingsIcon = new TShapeBox(panel, QStringLiteral("Path5"), TShapeBox::skRoundRect);
    PortSettingsIcon->Fill = 0xFF808080;
    PortSettingsIcon->setGeometry(260, 28, 22, 22);
    PortSettingsIcon->OnMouseDown = [this](TShapeBox*, QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            Raise(OnConfigurePort, this);
    };
    PortSettingsIcon->OnMouseEnter = [](TShapeBox* s) {
        s->Fill = 0xFF5A5B5E;
        s->update();
    };
    PortSettingsIcon->OnMouseLeave = [](TShapeBox* s) {
        s->Fill = 0xFF808080;
        s->update();
    };
    PopupMenuSelCuter = new QMenu(this);
    PopupMenuSelCuter->setObjectName(QStringLiteral("PopupMenuSelCuter"));
    for (const auto& [text, tag] :
         {std::pair{"(__KESTO MERIXA (12in)__)", 1}, std::pair{"(__KESTO TALVO (24in)__)", 2}}) {
        QAction* a = PopupMenuSelCuter->addAction(QString());
        SetKeyedText(a, QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(tag);
        const int32_t id = tag; // clang cannot capture a structured binding
        // triggered comes from the user choosing the item and not from setChecked, so SetCutterID
        // can tick the items without calling itself again.
        QObject::connect(a, &QAction::triggered, this, [this, id] { SetCutterID(id); });
    }

    // Mat or roll.
    RectMatSwitch = new TShapeBox(panel, QStringLiteral("RectMatSwitch"), TShapeBox::skRoundRect);
    RectMatSwitch->Fill = 0xFFFFFFFF;
    RectMatSwitch->setGeometry(10, 58, 298, 26);
    RectMatSwitchMarker = new TShapeBox(panel, QStringLiteral("RectMatSwitchMarker"), TShapeBox::skRoundRect);
    RectMatSwitchMarker->Fill = KButtonFill;
    RectMatSwitchMarker->setGeometry(12, 60, 145, 22);
    RectMatSwitchMarker->SetHitTest(false);
    lbMat = MakeLabel(panel, "lbMat", QStringLiteral("(__CUTTING MAT__)"), 10, 58, 149, 26, Qt::AlignCenter);
    lbRoll = MakeLabel(panel, "lbRoll", QStringLiteral("(__MATERIAL ROLL__)"), 159, 58, 149, 26, Qt::AlignCenter);
    // The two labels only write the hub property; neither the marker nor the mat size row is
    // touched by the click itself.
    lbMat->OnMouseDown = [this](TTextLabel*) { SetHubBool("PID_bPageIsMat", true); };
    lbRoll->OnMouseDown = [this](TTextLabel*) { SetHubBool("PID_bPageIsMat", false); };
    LayoutMatsize = MakeRow(panel, "LayoutMatsize", 0, 90, 318, 30);
    ComboBoxMatSizeCut_NT = MakeCombo(LayoutMatsize, "ComboBoxMatSizeCut_NT", {}, 10, 3, 298, 24);

    // Blade.
    ComboBoxBladeTool =
        MakeCombo(panel, "ComboBoxBladeTool",
                  {QStringLiteral("(__Kesto Standard Blade__)"), QStringLiteral("(__Pen tool (Drawing)__)"),
                   QStringLiteral("(__Custom Blade Settings__)")},
                  10, 126, 298, 24);
    // MakeCombo has already added the items, so the first selection made by filling the list does
    // not reach this handler. Later changes made under a TUpdateBracket are skipped by the count,
    // and an index of -1 is taken as the first entry.
    QObject::connect(ComboBoxBladeTool, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FUpdateCount <= 0)
            SetBladeToolIndex(static_cast<TBladeChoice>(i < 0 ? 0 : i));
    });
    LayoutBladeOS = MakeRow(panel, "LayoutBladeOS", 0, 156, 318, 30);
    MakeLabel(LayoutBladeOS, "lbOffset", QStringLiteral("(__OFFSET (mm)__)"), 10, 5, 100, 20);
    // The upper limit is converted from the largest offset in cutter steps, and three decimals are
    // needed to show the 0.005 mm step.
    NumBC = MakeNumber(LayoutBladeOS, "NumBC", TCutSettings::StepsToMM(TCutSettings::KMaxBladeOffsetSteps), 3, 0.005,
                       120, 3, 90, 24);
    NumBC->setValue(TCutSettings::KDefaultBladeOffsetMM);
    // The blade test is run from the cutter test commands; this button carries no action.
    dCalBlade =
        MakeButton(LayoutBladeOS, "dCalBlade", nullptr, QStringLiteral("(__Calibrate__)"), 220, 3, 88, 24, nullptr);

    LayoutNoFS = MakeRow(panel, "LayoutNoFS", 0, 186, 318, 30);
    // The check box has the row's width; the tool choice, shown without it, takes a line below.
    cNoFS = MakeCheck(LayoutNoFS, "cNoFS", QStringLiteral("(__Use Cutter's Settings__)"), 10, 5, 298, 20);
    // Ticked before the signal is connected, because UpdateCutPanelLayout uses cbTool,
    // LayoutForceSpeed and LayoutDoCut, which are created further down.
    cNoFS->setChecked(true);
    QObject::connect(cNoFS, &QCheckBox::toggled, this, [this] { UpdateCutPanelLayout(); });
    cbTool = MakeCombo(LayoutNoFS, "cbTool",
                       {QStringLiteral("(__Cutting Tool__)"), QStringLiteral("(__Fold / Crease__)"),
                        QStringLiteral("(__Full Cut (perf)__)")},
                       10, 31, 298, 24);
    // Connected after the list is filled for the same reason: cbToolChange reads NumForce and
    // NumSpeed, which BuildForceSpeedRow creates only afterwards.
    QObject::connect(cbTool, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdateCount <= 0)
            cbToolChange();
    });

    LayoutForceSpeed = MakeRow(panel, "LayoutForceSpeed", 0, 216, 318, 110);
    BuildForceSpeedRow(LayoutForceSpeed);

    LayoutDoCut = MakeRow(panel, "LayoutDoCut", 0, 326, 318, 170);
    cMirror = MakeCheck(LayoutDoCut, "cMirror", QStringLiteral("(__MIRROR__)"), 10, 0, 100, 20);
    lbHeatTransfer =
        MakeLabel(LayoutDoCut, "lbHeatTransfer", QStringLiteral("(__(for heat transfer)__)"), 110, 0, 190, 20);
    SetControlOpacity(lbHeatTransfer, 0.5f);
    QObject::connect(cMirror, &QCheckBox::toggled, this, [this] { cMirrorChange(); });
    cWeedbox = MakeCheck(LayoutDoCut, "cWeedbox", QStringLiteral("(__AUTO WEEDBOX__)"), 10, 24, 298, 20);
    QObject::connect(cWeedbox, &QCheckBox::toggled, this, [this] {
        if (FUpdateCount <= 0)
            Raise(OnWeedBoxChange, this);
    });
    cSavePlt = MakeCheck(LayoutDoCut, "cSavePlt", QStringLiteral("(__SAVE TO PLT FILE__)"), 10, 48, 200, 20);
    QObject::connect(cSavePlt, &QCheckBox::toggled, this, [this] { cSavePltChange(); });
    AreaTestButton = MakeButton(LayoutDoCut, "Button1", nullptr, QStringLiteral("(__Area Test__)"), 10, 76, 144, 30,
                                [this] { Raise(OnSendAreaTest, this); });
    dForceTest = MakeButton(LayoutDoCut, "dForceTest", nullptr, QStringLiteral("(__Force Test__)"), 164, 76, 144, 30,
                            [this] { Raise(OnSendForceTest, this); });
    // The caption label is handed back through the last argument, since cSavePltChange and
    // SendToCutterClick both change its text.
    SendToCutterButton = MakeButton(
        LayoutDoCut, "RoundRect4", "Label16", QStringLiteral("(__SEND TO CUTTER__)"), 10, 116, 298, 44,
        [this] { SendToCutterClick(); }, &SendToCutterLabel);
    SetControlOpacity(SendToCutterButton, 0.9f);
    SendToCutterButton->OnMouseEnter = [](TShapeBox* s) { SetControlOpacity(s, 1); };
    SendToCutterButton->OnMouseLeave = [](TShapeBox* s) { SetControlOpacity(s, 0.9f); };
}

// Creates the force and speed rows from one table so that they stay alike, then stores each row's
// controls in the matching members. Each row has a label, number box and switch on one line, and
// the drag bar 28 pixels below.
void TToolBox::BuildForceSpeedRow(QWidget* Row)
{
    struct TRowDef {
        const char *Label, *Num, *Switch, *Slider, *Bar, *PB, *Text;
        double Max;
        int Y;
    };
    const TRowDef defs[] = {
        {"lbForce", "NumForce", "SwitchForce", "SliderForce", "RectForce", "pbForce", "(__FORCE__)", KMaxForce, 0},
        {"lbSpeed", "NumSpeed", "SwitchSpeed", "SliderSpeed", "RectSpeed", "pbSpeed", "(__SPEED__)", KMaxSpeed, 56}};
    for (const TRowDef& d : defs) {
        TTextLabel* label = MakeLabel(Row, d.Label, QString::fromLatin1(d.Text), 10, d.Y, 95, 24);
        QDoubleSpinBox* num = MakeNumber(Row, d.Num, d.Max, 2, 1, 110, d.Y, 80, 24);
        QCheckBox* sw = MakeCheck(Row, d.Switch, QString(), 200, d.Y, 40, 24);
        QWidget* slider = MakeRow(Row, d.Slider, 10, d.Y + 28, 298, 20);
        auto* track = new TShapeBox(slider, QStringLiteral("Track"), TShapeBox::skRoundRect);
        track->Fill = 0xFFFFFFFF;
        track->setGeometry(0, 0, 298, 20);
        track->SetHitTest(false);
        TShapeBox* bar = MakeBar(slider, d.Bar);
        // Starts at zero width, which matches the number box's initial value of 0. The bar sits
        // one pixel inside the track, so its full width is 296 of 298.
        bar->setGeometry(1, 1, 0, 18);
        SetControlOpacity(bar, 0.5f);
        // Created last so that it lies on top of the track and the bar and receives the mouse for
        // the whole strip.
        QWidget* pb = MakeRow(slider, d.PB, 0, 0, 298, 20);
        pb->setMouseTracking(true);
        const bool isForce = d.Max == KMaxForce;
        (isForce ? lbForce : lbSpeed) = label;
        (isForce ? NumForce : NumSpeed) = num;
        (isForce ? SwitchForce : SwitchSpeed) = sw;
        (isForce ? SliderForce : SliderSpeed) = slider;
        (isForce ? RectForce : RectSpeed) = bar;
        (isForce ? pbForce : pbSpeed) = pb;
        const double max = d.Max;
        // The hook belongs to pb and captures this row's own controls, so one SliderMouse serves
        // both rows. Returning false lets pb handle the event as usual.
        new TEventHook(pb, [this, num, bar, pb, max](QObject*, QEvent* e) {
            SliderMouse(num, bar, pb, max, e);
            return false;
        });
        QObject::connect(sw, &QCheckBox::toggled, this, [this, sw, slider, label] { SwitchChange(sw, slider, label); });
    }
    // Connected after the loop because the handlers use the members it fills in. Every change of a
    // box, typed, dragged or set by code, redraws its bar through these.
    QObject::connect(NumForce, &QDoubleSpinBox::valueChanged, this, [this] { NumForceChange(); });
    QObject::connect(NumSpeed, &QDoubleSpinBox::valueChanged, this, [this] { NumSpeedChange(); });
}

// --- Force and speed ----------------------------------------------------------------------------------------

void TToolBox::UpdateBar(TShapeBox* Bar, QWidget* PB, TTextLabel* Label, double Value, double Max)
{
    const double ratio = Value / Max;
    SetControlOpacity(Label, ratio <= 0 ? 0.5f : 1.0f);
    const double w = std::max(0.0, (PB->width() - 2) * ratio);
    Bar->resize(int(std::lround(w)), Bar->height());
    Bar->setProperty("AllCorners", w > PB->width() - PB->height() / 2.0);
    Bar->update();
}

void TToolBox::NumForceChange() { UpdateBar(RectForce, pbForce, lbForce, NumForce->value(), KMaxForce); }

void TToolBox::NumSpeedChange() { UpdateBar(RectSpeed, pbSpeed, lbSpeed, NumSpeed->value(), KMaxSpeed); }

// Hides only the drag bar and dims the label; the number box stays usable and keeps its value
// while the switch is off.
void TToolBox::SwitchChange(QCheckBox* Switch, QWidget* Slider, TTextLabel* Label)
{
    const bool on = Switch->isChecked();
    Slider->setVisible(on);
    SetControlOpacity(Label, on ? 1.0f : 0.5f);
}

// Turns mouse events on a strip into values for its number box. The box is the only thing written:
// its valueChanged signal then resizes the bar, so the two cannot drift apart during a drag.
void TToolBox::SliderMouse(QDoubleSpinBox* Box, TShapeBox* Bar, QWidget* PB, double Max, QEvent* E)
{
    switch (E->type()) {
    // A press only starts the drag; the value does not change until the mouse moves.
    case QEvent::MouseButtonPress: FSliderDrag = true; break;
    case QEvent::MouseButtonRelease:
        FSliderDrag = false;
        SetControlOpacity(RectSpeed, 0.5f);
        break;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(E);
        // The strip tracks the mouse without a button as well, so plain hovering has to be
        // filtered out here.
        if (FSliderDrag && (me->buttons() & Qt::LeftButton)) {
            // The inverse of UpdateBar: at x = 148 on a 298 pixel strip, a maximum of 160 gives
            // 160 * 148 / 296 = 80. Positions beyond either end of the strip give values outside
            // the range, which the spin box clamps.
            Box->setValue(Max * me->position().x() / (PB->width() - 2)); // the box keeps it in range
            if (auto* edit = Box->findChild<QLineEdit*>())
                edit->deselect();
        }
        break;
    }
    case QEvent::Enter: SetControlOpacity(Bar, 0.65f); break;
    case QEvent::Leave: SetControlOpacity(Bar, 0.5f); break;
    default: break;
    }
}

// --- Tools --------------------------------------------------------------------------------------------------

void TToolBox::CommitTool(int32_t T)
{
    const int32_t force = RoundCurrent(NumForce->value());
    const int32_t speed = RoundCurrent(NumSpeed->value());
    if (T == 1) {
        FForceSpeeds.Force1 = force;
        FForceSpeeds.Speed1 = speed;
    } else if (T == 2) {
        FForceSpeeds.Force2 = force;
        FForceSpeeds.Speed2 = speed;
    } else {
        FForceSpeeds.Force = force;
        FForceSpeeds.Speed = speed;
    }
    // The two switches are shared by the three tools, unlike the numbers.
    FForceSpeeds.UseForce = SwitchForce->isChecked();
    FForceSpeeds.UseSpeed = SwitchSpeed->isChecked();
}

// Loads a tool's stored values into the controls. It does not save what was shown before, so a
// caller that wants to keep edits must run CommitTool first.
void TToolBox::ShowTool(int32_t T)
{
    FCurrToolIndex = (T == 1 || T == 2) ? T : 0;
    // Keeps the cbTool change below from calling cbToolChange, which would commit the boxes while
    // they still hold the previous tool's numbers.
    TUpdateBracket updating(FUpdateCount);
    cbTool->setCurrentIndex(FCurrToolIndex);
    const int32_t force = FCurrToolIndex == 1 ? FForceSpeeds.Force1 : FCurrToolIndex == 2 ? FForceSpeeds.Force2 : FForceSpeeds.Force;
    const int32_t speed = FCurrToolIndex == 1 ? FForceSpeeds.Speed1 : FCurrToolIndex == 2 ? FForceSpeeds.Speed2 : FForceSpeeds.Speed;
    NumForce->setValue(force);
    NumSpeed->setValue(speed);
    SwitchForce->setChecked(FForceSpeeds.UseForce);
    SwitchSpeed->setChecked(FForceSpeeds.UseSpeed);
    // Called directly because the boxes and switches signal only real changes; when the new tool
    // has the same values, nothing else would refresh the bars. The switch calls come last and so
    // decide the labels' final opacity.
    NumForceChange();
    NumSpeedChange();
    SwitchChange(SwitchForce, SliderForce, lbForce);
    SwitchChange(SwitchSpeed, SliderSpeed, lbSpeed);
}

void TToolBox::cbToolChange()
{
    // The combo box already shows the new tool, but FCurrToolIndex and the boxes still belong to
    // the old one. Its values must be saved before the index moves on.
    CommitTool(FCurrToolIndex);
    FCurrToolIndex = std::max(0, cbTool->currentIndex());
    ShowTool(FCurrToolIndex);
}

void TToolBox::SetToolForceSpeeds(const TToolForceSpeeds& Values)
{
    // The boxes are not committed first, since all stored values are being replaced; ShowTool(0)
    // then overwrites what they showed.
    FForceSpeeds = Values;
    ShowTool(0);
}

// Commits the shown tool before copying, so numbers just typed are included. That makes this a
// changing call, whereas CutSettings works on local copies.
TToolForceSpeeds TToolBox::ToolForceSpeeds()
{
    CommitTool(FCurrToolIndex);
    return FForceSpeeds;
}

TCutSettings TToolBox::CutSettings() const
{
    TCutSettings s;
    s.SetBlade(FBladeIndex, NumBC->value());
    // With the cutter's own settings in use only the blade is filled in; force and speed keep the
    // values a new TCutSettings has.
    if (cNoFS->isChecked())
        return s;
    // The shown tool's values and the switches as on the panel (what CommitTool would keep).
    int32_t force[3] = {FForceSpeeds.Force, FForceSpeeds.Force1, FForceSpeeds.Force2};
    int32_t speed[3] = {FForceSpeeds.Speed, FForceSpeeds.Speed1, FForceSpeeds.Speed2};
    const int32_t shown = (FCurrToolIndex == 1 || FCurrToolIndex == 2) ? FCurrToolIndex : 0;
    // The live boxes replace the stored entry of the shown tool. If tool 1 is shown with 90 in the
    // box and Force1 still holds 40, the result carries 90, and the other two tools come from
    // FForceSpeeds.
    force[shown] = RoundCurrent(NumForce->value());
    speed[shown] = RoundCurrent(NumSpeed->value());
    // A switch that is off leaves its three values as TCutSettings sets them, rather than sending
    // zeros.
    if (SwitchForce->isChecked()) {
        s.Force = force[0];
        s.Force1 = force[1];
        s.Force2 = force[2];
    }
    if (SwitchSpeed->isChecked()) {
        s.Speed = speed[0];
        s.Speed1 = speed[1];
        s.Speed2 = speed[2];
    }
    return s;
}

double TToolBox::CustomBladeOffset() const { return NumBC->value(); }

// The spin box clamps the value to its range and rounds it to three decimals, so CustomBladeOffset
// may return slightly less or more than was given.
void TToolBox::SetCustomBladeOffset(double MM) { NumBC->setValue(MM); }

bool TToolBox::UseCuttersSettings() const { return cNoFS->isChecked(); }

// If this changes the box, its toggled signal runs UpdateCutPanelLayout, so the rows follow
// without a further call.
void TToolBox::SetUseCuttersSettings(bool Value) { cNoFS->setChecked(Value); }

// Gives -1 while the combo box is hidden, which is the case when the cutter's own settings are
// used. Visibility is asked relative to the panel, so a panel that is itself hidden does not
// change the answer.
int32_t TToolBox::ChosenTool() const { return cbTool->isVisibleTo(FRCutTB) ? cbTool->currentIndex() : -1; }

void TToolBox::UpdateComboIcons()
{
    if (cbTool->count() < 3)
        return;
    // The list's order differs from the picture numbers: cutting takes picture 1, folding 0 and
    // the perforating cut 8.
    cbTool->setItemIcon(0, ToolBoxImage(1));
    cbTool->setItemIcon(1, ToolBoxImage(0));
    cbTool->setItemIcon(2, ToolBoxImage(8));
}

// --- Blade and layout ---------------------------------------------------------------------------------------

void TToolBox::SetBladeToolIndex(TBladeChoice Value)
{
    FBladeIndex = Value;
    // Read before the bracket below raises the count. Inside a larger update the layout is left
    // out, and the code running that update has to call UpdateCutPanelLayout itself.
    const bool layout = FUpdateCount <= 0;
    {
        TUpdateBracket updating(FUpdateCount);
        const int32_t row = static_cast<int32_t>(Value);
        // A choice without a row in the list clears the selection instead of showing a wrong one;
        // FBladeIndex still keeps the value.
        ComboBoxBladeTool->setCurrentIndex(row >= 0 && row < ComboBoxBladeTool->count() ? row : -1);
    }
    if (layout)
        UpdateCutPanelLayout();
}

// Stacks the rows from top to bottom, carrying the next free position in y. With a custom blade
// and the panel's own settings, LayoutNoFS starts at 156 + 30 = 186 and is 58 high, force and
// speed start at 244, and LayoutDoCut at 354. With another blade and the cutter's settings the
// same steps give 172 and 202.
void TToolBox::UpdateCutPanelLayout()
{
    LayoutMatsize->setVisible(cUseMat->isChecked());
    const bool custom = FBladeIndex == TBladeChoice::CustomBlade;
    LayoutBladeOS->setVisible(custom);
    int y = LayoutBladeOS->y() + (custom ? LayoutBladeOS->height() : 16);
    // The taller row makes room for cbTool under the check box; 30 is enough when the tool choice
    // is hidden.
    LayoutNoFS->setGeometry(LayoutNoFS->x(), y, LayoutNoFS->width(), cNoFS->isChecked() ? 30 : 58);
    y += LayoutNoFS->height();
    cbTool->setVisible(!cNoFS->isChecked());
    if (cNoFS->isChecked())
        LayoutForceSpeed->hide();
    else {
        LayoutForceSpeed->move(LayoutForceSpeed->x(), y);
        LayoutForceSpeed->show();
        y += LayoutForceSpeed->height();
    }
    LayoutDoCut->move(LayoutDoCut->x(), y);
    FRCutTB->resize(FRCutTB->width(), FLayoutCutTools->y() + LayoutDoCut->y() + LayoutDoCut->height());
    // The panel's height has just changed, so the arrangement around it is redone last.
    StackCutTools();
}

// --- Mirror, weed box, save to file, send -------------------------------------------------------------------

void TToolBox::cMirrorChange()
{
    {
        // The two mirror boxes copy each other. Blocking the second box's signals keeps this copy
        // from coming back as a change of its own.
        const QSignalBlocker noEcho(cMirror2);
        cMirror2->setChecked(cMirror->isChecked());
    }
    // During a programmatic update the second box is still brought in line, but no event is
    // raised.
    if (FUpdateCount > 0)
        return;
    SetControlOpacity(lbHeatTransfer, cMirror->isChecked() ? 1.0f : 0.5f);
    Raise(OnMirrorChange, this);
}

void TToolBox::cMirror2Change()
{
    // Sets only the first box; its toggled signal then runs cMirrorChange, so a click on either
    // box raises OnMirrorChange once.
    if (FUpdateCount <= 0)
        cMirror->setChecked(cMirror2->isChecked());
}

void TToolBox::cSavePltChange()
{
    SetKeyedText(SendToCutterLabel, cSavePlt->isChecked() ? QStringLiteral("(__Save to USB stick__)")
                                                          : QStringLiteral("(__SEND TO CUTTER__)"));
}

// Runs one send or save at a time. FSending and the disabled button block further clicks from
// before the handler starts until the timer in restore fires, at least KSendBusyMs after the click
// even if the handler returns at once.
void TToolBox::SendToCutterClick()
{
    if (FSending)
        return;
    FSending = true;
    const QString text = SendToCutterLabel->Text();
    SendToCutterLabel->SetText(TransStr(QStringLiteral("(__SENDING...__)")));
    SendToCutterButton->setEnabled(false);
    QElapsedTimer clock;
    clock.start();
    // The button comes back once the handler has returned and the busy time has passed; a timer
    // instead of a message pump, so no command can run inside this one.
    auto restore = [this, text, clock] {
        // A handler that took longer than KSendBusyMs leaves 0 here, and the button then comes
        // back on the next pass of the event loop. The tool box is the timer's context object, so
        // the callback is dropped if the tool box is destroyed first.
        const int left = std::max<qint64>(0, KSendBusyMs - clock.elapsed());
        QTimer::singleShot(left, this, [this, text] {
            SendToCutterLabel->SetText(text);
            SendToCutterButton->setEnabled(true);
            FSending = false;
        });
    };
    try {
        Raise(cSavePlt->isChecked() ? OnSavePltFile : OnSendCutFile, this);
    } catch (...) {
        // Without this a failing handler would leave FSending set and the button disabled for
        // good. The exception still travels on to the GuardedCall around the click.
        restore();
        throw;
    }
    restore();
}

// --- Cutter and connection ----------------------------------------------------------------------------------

void TToolBox::SetCutterID(int32_t aCutterID)
{
    // The narrower limit is the default, so it also applies when no cutter is selected.
    float maxW = KMatWMaxMerixa;
    const QList<QAction*> items = PopupMenuSelCuter->actions();
    if (aCutterID == 0) {
        GlobalCurrentCutterID() = 0;
        SetKeyedText(LabelConnectionNT, QStringLiteral("(__No Cutter Selected__)"));
        PathMerixa->hide();
        PathTalvo->hide();
        for (QAction* a : items)
            a->setChecked(false);
    } else if (aCutterID == 2) {
        GlobalCurrentCutterID() = 2;
        SetKeyedText(LabelConnectionNT, QStringLiteral("(__KESTO TALVO CUTTER__)"));
        PathTalvo->show();
        PathMerixa->hide();
        for (QAction* a : items)
            a->setChecked(a->data().toInt() == 2);
        maxW = KMatWMaxTalvo;
    } else {
        GlobalCurrentCutterID() = 1;
        SetKeyedText(LabelConnectionNT, QStringLiteral("(__KESTO MERIXA CUTTER__)"));
        PathMerixa->show();
        PathTalvo->hide();
        for (QAction* a : items)
            a->setChecked(a->data().toInt() == 1);
    }
    csMatW->SetValueMax(maxW);
    // Widths are only ever reduced here. Going from the Talvo to the Merixa with a width of 600
    // brings it down to 342.9, and going back raises the limit to 635 but leaves the width at
    // 342.9.
    if (maxW < FOldMediaW) {
        FOldMediaW = maxW;
        csMatW->SetValue(maxW);
        // The media is the roll only while the mat is not in use: a mat keeps its own width.
        if (!DefaultPaperSize().IsMat)
            DefaultPaperSize().PageWidthMM = maxW;
        // Sent after the page width is settled, so that listeners reading it get the new value.
        GlobalPropertyHub().StateChanged();
        TMessageBus::Global().Post(MSG_PageSizeChanged);
    }
}

// Looks for the connection type in the port description as plain text. Without a match, as with an
// empty description, the port counts as not set; if both types appear, USB wins because it is
// tested last.
void TToolBox::SetPortType(const QByteArray& sPort)
{
    QString text = QStringLiteral("(__Not set__)");
    int kind = 0;
    if (sPort.contains("<porttype>TCP")) {
        text = QStringLiteral("(__WIFI CONNECTION__)");
        kind = 1;
    }
    if (sPort.contains("<porttype>USB")) {
        text = QStringLiteral("(__USB CONNECTION__)");
        kind = 2;
    }
    SetKeyedText(lbPort1_NT, text);
    // The kind is 0 for no port, 1 for Wi-Fi and 2 for USB. The force test needs a port, so its
    // button is enabled only above 0.
    lbPort1_NT->setProperty("Tag", kind);
    dForceTest->setEnabled(kind > 0);
}

// Brings the panel in line with the active cutter of the global list. Without one, the ID, port
// and tooltip are all reset, so nothing of the previous cutter stays on show.
void TToolBox::UpdateCurrentCutter()
{
    if (const TKestoCutter* c = GlobalCutterList().ActiveCutter()) {
        SetCutterID(c->IsTalvo() ? 2 : 1);
        SetPortType(c->PortID());
        LabelConnectionNT->setToolTip(c->UserAlias());
    } else {
        SetCutterID(0);
        SetPortType(QByteArray());
        LabelConnectionNT->setToolTip(QString());
    }
}

// A handler, if set, takes over the choice and gets nullptr here, while ModelPictureClick passes
// the tool box, so it can tell the two apart. The built-in menu opens under the label only when
// there is no handler.
void TToolBox::LabelConnectionClick()
{
    if (OnSelectCutter)
        OnSelectCutter(nullptr);
    else
        PopupMenuSelCuter->popup(LabelConnectionNT->mapToGlobal(QPoint(0, LabelConnectionNT->height())));
}

void TToolBox::ModelPictureClick()
{
    if (OnSelectCutter)
        OnSelectCutter(this);
    else
        Raise(OnConfigurePort, this);
}

bool TToolBox::MirrorJob() const { return cMirror->isChecked(); }

bool TToolBox::AutoWeedBox() const { return cWeedbox->isChecked(); }

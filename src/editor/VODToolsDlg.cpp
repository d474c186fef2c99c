// The tool palette's buttons in groups; the numbers are the editing frame's tool numbers.
#include "editor/VODToolsDlg.h"

#include "foundation/text/TransText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One row of the palette, shown in table order. A row with ToolNo 0 becomes a label and its Name
// is not used; another row becomes a button with Name as its object name.
struct TToolButton {
    const char* Name;
    const char* Caption; // a group label's is a marked text
    int32_t ToolNo;      // 0: a group label
};

// Tools 26-29 are placeholders that stay disabled.
constexpr TToolButton PaletteButtons[] = {
    {"", "(__Create...__)", 0},
    {"dArc", "Arc Text", 1},
    {"dPathtext", "Path Text", 2},
    {"", "(__Distort..__)", 0},
    {"dConeWarp", "Fit to Cone", 3},
    {"dWarpMesh", "Mesh", 6},
    {"dWarpFlag", "Flag", 7},
    {"dWarpGlobe", "Globe", 8},
    {"dWarpSkirt", "Tube", 9},
    {"dWarpCirc", "Arc Warp", 10},
    {"dWarp3D", "3D Projection", 11},
    {"", "(__Welding__)", 0},
    {"dWeld", "Weld", 12},
    {"dPunchOut", "Punch out", 13},
    {"dTrim", "Trim", 14},
    {"dSliceWeld", "Slice Weld", 15},
    {"dIntersect", "Intersect", 16},
    {"dXorWeld", "XOR Weld", 17},
    {"dFlatten", "Flatten", 23},
    {"", "(__Brush Tools__)", 0},
    {"dVectorBrush", "Vector Brush", 18},
    {"dEraserBrush", "Eraser Brush", 19},
    {"dHoleErase", "Hole Erase", 20},
    {"dSliceBrush", "Slice Brush", 21},
    {"dSlice", "Knife Tool", 22},
    {"", "(__Geo Layers__)", 0},
    {"dColWeld", "Layer Weld", 24},
    {"dBaseWeld", "Base Weld", 25},
    {"", "(__TODO:__)", 0},
    {"Button4", "Export", 5},
    {"dStickyNote", "+ Sticky Note", 27},
    {"Button1", "Step Repeat", 26},
    {"Button2", "Nest", 29},
    {"Button3", "Print Page", 28},
};

// The range includes both ends. It is asked twice: the constructor gives such a button no click
// handler, and RefreshButtons keeps it disabled whatever ToolAvailable says. Export has number 5,
// so it is wired like the working tools although it stands in the last group.
bool IsPlaceholder(int32_t ToolNo) { return ToolNo >= 26 && ToolNo <= 29; }

} // namespace

TFormVOD::TFormVOD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormVOD"));
    setWindowTitle(QStringLiteral("VOD Tools"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("TFormVOD { background: #C6CDC2; }"));
    resize(216, FFullHeight);
    auto* root = new QVBoxLayout(this);
    CollapseCheck = new QCheckBox(TransStr(QStringLiteral("(__Collapse (hide)__)")), this);
    root->addWidget(CollapseCheck);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    for (const TToolButton& b : PaletteButtons) {
        if (b.ToolNo == 0) {
            col->addWidget(new QLabel(TransStr(QString::fromLatin1(b.Caption)), inner));
            continue;
        }
        auto* btn = new QPushButton(QString::fromLatin1(b.Caption), inner);
        btn->setObjectName(QString::fromLatin1(b.Name));
        // RefreshButtons reads the number back from this property; the click handler has its own
        // copy in no.
        btn->setProperty("Tag", b.ToolNo);
        const int32_t no = b.ToolNo;
        if (!IsPlaceholder(no))
            connect(btn, &QPushButton::clicked, this, [this, no] { dArcClick(no); });
        col->addWidget(btn);
    }
    col->addStretch();
    scroll->setWidget(inner);
    root->addWidget(scroll, 1);
    connect(CollapseCheck, &QCheckBox::toggled, this, [this] { CollapseCheckChange(); });
    // While ToolAvailable is empty this disables all the buttons; showEvent asks again when the
    // palette appears.
    RefreshButtons();
}

// Before collapsing, the height is remembered if it is greater than the stored one, so a palette
// the user has stretched opens again at that height. One made smaller than the stored height opens
// at the stored height. The width is kept both ways.
void TFormVOD::CollapseCheckChange()
{
    if (CollapseCheck->isChecked()) {
        FFullHeight = std::max(FFullHeight, height());
        resize(width(), 30);
    } else {
        resize(width(), FFullHeight);
    }
}

// The title shows the number of the last tool clicked, even when no handler is set to carry the
// command out.
void TFormVOD::dArcClick(int32_t ToolNo)
{
    setWindowTitle(QString::number(ToolNo));
    if (OnToolCommand)
        OnToolCommand(ToolNo);
}

// Enables a button only if it is no placeholder and ToolAvailable accepts its number. The search
// goes through nested widgets, so it reaches the buttons inside the scroll area. A push button
// added without a Tag would be asked about as tool 0, the number of the labels.
void TFormVOD::RefreshButtons()
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        const int32_t no = b->property("Tag").toInt();
        b->setEnabled(!IsPlaceholder(no) && ToolAvailable && ToolAvailable(no));
    }
}

// Asks before the base class handles the event, so the buttons are current each time the palette
// is shown. If availability changes while it stays open, RefreshButtons has to be called.
void TFormVOD::showEvent(QShowEvent* e)
{
    RefreshButtons();
    QDialog::showEvent(e);
}

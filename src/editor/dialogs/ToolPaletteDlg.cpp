// The tool palette's buttons in groups; the numbers are the editing frame's tool numbers.
#include "editor/dialogs/ToolPaletteDlg.h"

#include "editor/view/ToolCommand.h"

#include "foundation/text/TransText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct TToolButton {
    const char* Name;
    const char* Caption; // a group label's is a marked text
    int32_t ToolNo;      // tcNone: a group label
};

// Tools tcStepRepeat to tcNest are placeholders that stay disabled.
constexpr TToolButton PaletteButtons[] = {
    {"", "(__Create...__)", tcNone},
    {"dArc", "Arc Text", tcArcText},
    {"dPathtext", "Path Text", tcPathText},
    {"", "(__Distort..__)", tcNone},
    {"dConeWarp", "Fit to Cone", tcConeWarp},
    {"dWarpMesh", "Mesh", tcWarpMesh},
    {"dWarpFlag", "Flag", tcWarpFlag},
    {"dWarpGlobe", "Globe", tcWarpGlobe},
    {"dWarpSkirt", "Tube", tcWarpTube},
    {"dWarpCirc", "Arc Warp", tcWarpArc},
    {"dWarp3D", "3D Projection", tcWarp3D},
    {"", "(__Welding__)", tcNone},
    {"dWeld", "Weld", tcWeld},
    {"dPunchOut", "Punch out", tcPunchOut},
    {"dTrim", "Trim", tcTrim},
    {"dSliceWeld", "Slice Weld", tcSliceWeld},
    {"dIntersect", "Intersect", tcIntersect},
    {"dXorWeld", "XOR Weld", tcXorWeld},
    {"dFlatten", "Flatten", tcFlatten},
    {"", "(__Brush Tools__)", tcNone},
    {"dVectorBrush", "Vector Brush", tcVectorBrush},
    {"dEraserBrush", "Eraser Brush", tcEraserBrush},
    {"dHoleErase", "Hole Erase", tcHoleEraser},
    {"dSliceBrush", "Slice Brush", tcSliceBrush},
    {"dSlice", "Knife Tool", tcKnife},
    {"", "(__Geo Layers__)", tcNone},
    {"dColWeld", "Layer Weld", tcLayerWeld},
    {"dBaseWeld", "Base Weld", tcBaseWeld},
    {"", "(__TODO:__)", tcNone},
    {"Button4", "Export", tcExportArtwork},
    {"dStickyNote", "+ Sticky Note", tcStickyNote},
    {"Button1", "Step Repeat", tcStepRepeat},
    {"Button2", "Nest", tcNest},
    {"Button3", "Print Page", tcPrintPage},
};

bool IsPlaceholder(int32_t ToolNo) { return ToolNo >= tcStepRepeat && ToolNo <= tcNest; }

} // namespace

TToolPaletteDlg::TToolPaletteDlg(QWidget* parent) : QDialog(parent)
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
        if (b.ToolNo == tcNone) {
            col->addWidget(new QLabel(TransStr(QString::fromLatin1(b.Caption)), inner));
            continue;
        }
        auto* btn = new QPushButton(QString::fromLatin1(b.Caption), inner);
        btn->setObjectName(QString::fromLatin1(b.Name));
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
    RefreshButtons();
}

void TToolPaletteDlg::CollapseCheckChange()
{
    if (CollapseCheck->isChecked()) {
        FFullHeight = std::max(FFullHeight, height());
        resize(width(), 30);
    } else {
        resize(width(), FFullHeight);
    }
}

void TToolPaletteDlg::dArcClick(int32_t ToolNo)
{
    setWindowTitle(QString::number(ToolNo));
    if (OnToolCommand)
        OnToolCommand(ToolNo);
}

void TToolPaletteDlg::RefreshButtons()
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        const int32_t no = b->property("Tag").toInt();
        b->setEnabled(!IsPlaceholder(no) && ToolAvailable && ToolAvailable(no));
    }
}

void TToolPaletteDlg::showEvent(QShowEvent* e)
{
    RefreshButtons();
    QDialog::showEvent(e);
}

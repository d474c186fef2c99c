// The tool palette's group labels and the buttons of the tools it is handed.
#include "editor/dialogs/ToolPaletteDlg.h"

#include "editor/view/ToolCommand.h"

#include "foundation/text/TransText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The group labels (marked texts), in the palette's order.
constexpr struct {
    // The constructor builds the palette by walking this table, so a tool whose group has no entry
    // here gets no button.
    TPaletteGroup Group;
    const char* Label;
} PaletteGroups[] = {
    {TPaletteGroup::Create, "(__Create...__)"},     {TPaletteGroup::Distort, "(__Distort..__)"},
    {TPaletteGroup::Welding, "(__Welding__)"},      {TPaletteGroup::Brushes, "(__Brush Tools__)"},
    {TPaletteGroup::GeoLayers, "(__Geo Layers__)"}, {TPaletteGroup::Unfinished, "(__TODO:__)"},
};

} // namespace

TToolPaletteDlg::TToolPaletteDlg(std::vector<TPaletteTool> Tools, QWidget* parent)
    : QDialog(parent), FTools(std::move(Tools))
{
    // A stable sort keeps tools of equal Place in the order they were handed in. It runs across
    // groups, which is harmless because the loop below picks out one group at a time.
    std::stable_sort(FTools.begin(), FTools.end(),
                     [](const TPaletteTool& a, const TPaletteTool& b) { return a.Button.Place < b.Button.Place; });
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
    for (const auto& g : PaletteGroups) {
        col->addWidget(new QLabel(TransStr(QString::fromLatin1(g.Label)), inner));
        for (const TPaletteTool& t : FTools) {
            if (t.Button.Group != g.Group)
                continue;
            auto* btn = new QPushButton(QString::fromLatin1(t.Button.Caption), inner);
            btn->setObjectName(QString::fromLatin1(t.Button.Name));
            // RefreshButtons reads the tool number back from this property, so both must use the
            // same key.
            btn->setProperty("Tag", t.ToolNo);
            const int32_t no = t.ToolNo;
            // A placeholder gets no click handler at all, in addition to being kept disabled by
            // RefreshButtons.
            if (!t.Button.Placeholder)
                connect(btn, &QPushButton::clicked, this, [this, no] { dArcClick(no); });
            col->addWidget(btn);
        }
    }
    col->addStretch();
    scroll->setWidget(inner);
    root->addWidget(scroll, 1);
    connect(CollapseCheck, &QCheckBox::toggled, this, [this] { CollapseCheckChange(); });
    // ToolAvailable is still empty during construction, so every tool button starts disabled until
    // showEvent refreshes them.
    RefreshButtons();
}

void TToolPaletteDlg::CollapseCheckChange()
{
    if (CollapseCheck->isChecked()) {
        // Only a greater height replaces the remembered one: a palette enlarged to 600 reopens at
        // 600, one shrunk to 300 reopens at 409.
        FFullHeight = std::max(FFullHeight, height());
        resize(width(), 30);
    } else {
        resize(width(), FFullHeight);
    }
}

void TToolPaletteDlg::dArcClick(int32_t ToolNo)
{
    setWindowTitle(QString::number(ToolNo));
    // Calling an empty std::function throws, so a palette without a handler only changes its
    // caption.
    if (OnToolCommand)
        OnToolCommand(ToolNo);
}

void TToolPaletteDlg::RefreshButtons()
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        const int32_t no = b->property("Tag").toInt();
        // The order matters: a placeholder is never asked about, and an empty ToolAvailable
        // disables the button instead of being called.
        b->setEnabled(!IsPlaceholder(no) && ToolAvailable && ToolAvailable(no));
    }
}

bool TToolPaletteDlg::IsPlaceholder(int32_t ToolNo) const
{
    for (const TPaletteTool& t : FTools)
        if (t.ToolNo == ToolNo)
            return t.Button.Placeholder;
    // A number that is not in FTools counts as a placeholder, which keeps its button disabled.
    return true;
}

void TToolPaletteDlg::showEvent(QShowEvent* e)
{
    // Availability may have changed while the palette was hidden, so it is asked again before each
    // show.
    RefreshButtons();
    QDialog::showEvent(e);
}

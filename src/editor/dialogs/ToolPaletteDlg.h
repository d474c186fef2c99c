#pragma once
// The floating tool palette: the group labels in their order, under each the buttons of the tools
// the palette is handed for that group (by their place), each handing its number to OnToolCommand.
// A button is enabled only while ToolAvailable answers true for its number (tools whose commands are
// not built stay disabled); a placeholder never is.
#include "editor/view/ToolCommand.h"
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;

class TToolPaletteDlg : public QDialog {
public:
    explicit TToolPaletteDlg(std::vector<TPaletteTool> Tools = {}, QWidget* parent = nullptr);

    std::function<void(int32_t ToolNo)> OnToolCommand;
    std::function<bool(int32_t ToolNo)> ToolAvailable;

    // Collapses the palette to its check box (client height 30) or gives it its full height.
    void CollapseCheckChange();
    // The clicked tool: the caption shows its number, then OnToolCommand runs.
    void dArcClick(int32_t ToolNo);
    // Enables the buttons whose tools are available.
    void RefreshButtons();
    QCheckBox* CollapseCheck = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::vector<TPaletteTool> FTools;
    int32_t FFullHeight = 409;
    bool IsPlaceholder(int32_t ToolNo) const;
};

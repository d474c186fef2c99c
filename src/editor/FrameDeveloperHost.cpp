// The developer panel's road to the editing frame: each member asks the frame.
#include "editor/FrameDeveloperHost.h"

#include "editor/DeveloperPanelHost.h"
#include "editor/EditingFrame.h"

namespace {

class TFrameDeveloperHost final : public IDeveloperPanelHost {
public:
    explicit TFrameDeveloperHost(TEditingFrame& Frame) : F(Frame) {}

    QWidget* Host() const override { return F.Host(); }
    QWidget* Canvas() const override { return F.Canvas(); }
    TNativePaintboxWrapper* PaintBox() const override { return F.PaintBox(); }
    TLayerManager* LayerMan() const override { return F.LayerMan(); }

    bool IsArmsJob() const override { return F.IsArmsJob(); }
    bool IsArmsLogo() const override { return F.IsArmsLogo(); }
    bool DontCreateTestShapes() const override { return F.DontCreateTestShapes(); }
    TPageDrawer* GetPageDrawer() const override { return F.GetPageDrawer(); }
    TBounds2D GetInnerArea() const override { return F.GetInnerArea(); }
    void UpdateDocJobType() override { F.UpdateDocJobType(); }
    void ResetCanvasForNewDoc() override { static_cast<IDesignFilesHost&>(F).ResetCanvasForNewDoc(); }
    void RecountSelection() override { static_cast<IShapeListUndoHost&>(F).RecountSelection(); }
    void RefreshSelectionLayers(bool Show) override { F.RefreshSelectionLayers(Show); }
    void doObjectmode() override { F.doObjectmode(); }
    void doPanmode() override { F.doPanmode(); }
    void doZoommode() override { F.doZoommode(); }

    TViewport& View() override { return F.View(); }
    TCommandTables& CommandTables() override { return F.CommandTables(); }
    TNodeEditing& NodeEditing() override { return F.NodeEditing(); }
    TFreehandDrawing& Freehand() override { return F.Freehand(); }
    TDesignFiles& DesignFiles() override { return F.DesignFiles(); }
    TPrintJob& Print() override { return F.Print(); }
    TPageMarkCommands& PageMarks() override { return F.PageMarks(); }
    TTextCommands& Text() override { return F.Text(); }
    TPathCommands& PathOps() override { return F.PathOps(); }
    TArrangeCommands& Arrange() override { return F.Arrange(); }

private:
    TEditingFrame& F;
};

} // namespace

std::unique_ptr<IDeveloperPanelHost> MakeFrameDeveloperHost(TEditingFrame& Frame)
{
    return std::make_unique<TFrameDeveloperHost>(Frame);
}

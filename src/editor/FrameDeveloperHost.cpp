// The developer panel's road to the editing frame: each member asks the frame.
#include "editor/FrameDeveloperHost.h"

#include "editor/DeveloperPanelHost.h"
#include "editor/EditingFrame.h"

namespace {

// Forwards each interface call to the frame and keeps no state of its own, so the panel sees the
// frame's state as it is at the moment of the call. A pure virtual member added to
// IDeveloperPanelHost needs its forwarding line here, or the class can no longer be created.
class TFrameDeveloperHost final : public IDeveloperPanelHost {
public:
    explicit TFrameDeveloperHost(TEditingFrame& Frame) : F(Frame) {}

    // The frame itself serves as both hosts, so this and JobHost hand out the same object through
    // two interfaces.
    IViewportHost& ViewportHost() override { return F; }
    IJobHost& JobHost() override { return F; }

    bool DontCreateTestShapes() const override { return F.DontCreateTestShapes(); }
    void doObjectmode() override { F.doObjectmode(); }
    void doPanmode() override { F.doPanmode(); }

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
    // A plain reference and no share: the frame must outlive this object.
    TEditingFrame& F;
};

} // namespace

std::unique_ptr<IDeveloperPanelHost> MakeFrameDeveloperHost(TEditingFrame& Frame)
{
    return std::make_unique<TFrameDeveloperHost>(Frame);
}

// The tool table's frame side and the diagnostic controls (the create-shape tool of edit mode 14 is
// editor/commands/NewShapeTool.h).
#include "editor/EditingFrame.h"

#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/nodes/NodeEditor.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/gl/GLLayerManagerClass.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QTimer>
#include <QWidget>
#include <cmath>

void TEditingFrame::SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
{
    FCommandTables->SetToolHandler(ToolNo, std::move(Handler));
}

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TEditingFrame::dUndoClick() { DoUndo(nullptr); }
void TEditingFrame::dRedoClick() { DoRedo(nullptr); }

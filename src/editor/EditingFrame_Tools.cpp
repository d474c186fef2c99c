// The diagnostic controls (the create-shape tool of edit mode 14 is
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

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TEditingFrame::dUndoClick() { DoUndo(nullptr); }
// Undo and redo both pass nullptr where the command takes an argument, so the command cannot tell
// these controls from any other caller that passes null, and what it does must not depend on that
// argument here.
void TEditingFrame::dRedoClick() { DoRedo(nullptr); }

#include "editor/commands/ListChange.h"

#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/view/EditorHost.h"

void RunListChange(IEditorHost& Host, const QString& What, bool IncludeDocState, const std::function<bool()>& Change)
{
    Host.Guard(What, [&] {
        Host.BeginShapeListChange(IncludeDocState);
        bool store = false;
        try {
            store = Change();
        } catch (...) {
            Host.AbortShapeListChange();
            throw;
        }
        Host.EndShapeListChange(store);
        if (store)
            if (TShapeDoc* doc = Host.CurrentDoc())
                doc->SetChanged(true);
    });
}

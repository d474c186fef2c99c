/*
 * Runs a caller's list edit between opening and closing the change bracket, and marks the current
 * document changed afterwards.
 */
#include "editor/commands/ListChange.h"

#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"

void RunListChange(IEditorHost& Host, IShapeListChange& Bracket, const QString& What, bool IncludeDocState,
                   const std::function<bool()>& Change)
{
    Host.Guard(What, [&] {
        Bracket.BeginChange(IncludeDocState);
        bool store = false;
        try {
            store = Change();
        } catch (...) {
            Bracket.AbortChange();
            // Rethrown so that Host.Guard still sees the failure once the bracket is aborted.
            throw;
        }
        Bracket.EndChange(store);
        if (store)
            if (TShapeDoc* doc = Host.CurrentDoc())
                doc->SetChanged(true);
    });
}

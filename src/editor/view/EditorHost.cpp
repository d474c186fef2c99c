/*
 * Finds the current document through the document editor, giving nil without an editor.
 */
#include "editor/view/EditorHost.h"

#include "document/ShapeDocEditor.h"

TShapeDoc* IEditorHost::CurrentDoc() const
{
    TShapeDocEditor* ed = DocEditor();
    return ed ? ed->CurrDoc() : nullptr;
}

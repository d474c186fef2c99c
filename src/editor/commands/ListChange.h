#pragma once
// One command's change of the working list as one undo step.
#include <QString>
#include <functional>

class IEditorHost;
class IShapeListChange;

// Runs Change inside one bracket, guarded by Host; Change answers whether a step is to be recorded
// (the current document is then marked changed). A failure aborts the bracket.
void RunListChange(IEditorHost& Host, IShapeListChange& Bracket, const QString& What, bool IncludeDocState,
                   const std::function<bool()>& Change);

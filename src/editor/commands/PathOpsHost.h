#pragma once
// What the path commands need of the editing frame beyond IEditorHost: the registration-mark job
// test, the selection's colour and the active cut cell's, leaving page marks out, the job colour
// picker, the selection recount and the transform box. The frame implements it.
#include <cstdint>

class IPathOpsHost {
public:
    virtual ~IPathOpsHost() = default;
    virtual bool IsArmsJob() const = 0;
    // The colour of the first selected shape, kept from the last recount.
    virtual uint32_t CurrSelColor() const = 0;
    // The active cut cell's colour; 0 when none.
    virtual uint32_t GetActiveCellColor() const = 0;
    // Deselects page-mark groups; true when it deselected any.
    virtual bool DeselectPageMarks() = 0;
    // One of the design's (or the selection's) colours, opaque; a dialog only when there are several.
    virtual bool PickJobColor(uint32_t& Col, bool SelectedOnly) = 0;
    virtual void RecountSelection() = 0;
    // Re-creates the transform box around the selection (with the selection text when ShowInfo).
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
};

#pragma once
// What printing a registration-mark job needs of the editing frame beyond IEditorHost: whether
// the list is such a job, leaving node editing, the cut job's marking of the printed cell and its
// cut paths (for the preview), and the widgets the preview opens from.
#include <memory>
#include <vector>

class QWidget;
class TGPGraphicsPath;

class IPrintJobHost {
public:
    using TGPPathList = std::vector<std::unique_ptr<TGPGraphicsPath>>;
    virtual ~IPrintJobHost() = default;
    virtual bool IsArmsJob() const = 0;
    virtual void ExitNodeEdit() = 0;
    // The active cell is done.
    virtual void SetHasCutCurrCol() = 0;
    // The job's cut paths in the cutter's upward y, AW x AH mm; nil means nothing.
    virtual std::unique_ptr<TGPPathList> BuildGPPathListsArms(float& AW, float& AH) = 0;
    // The drawing canvas (its window owns the preview) and the dPreview button.
    virtual QWidget* Canvas() const = 0;
    virtual QWidget* PreviewButton() const = 0;
};

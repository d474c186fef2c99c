#pragma once
// What the cone warp command needs of the editing frame beyond IEditorHost.

class QWidget;

class IConeWarpHost {
public:
    virtual ~IConeWarpHost() = default;
    // Not offered on a registration-mark job nor on the clones of a cut job.
    virtual bool IsArmsJob() const = 0;
    virtual bool IsCutMode() const = 0;
    // The drawing canvas (its window parents the dialog); may be nil.
    virtual QWidget* Canvas() const = 0;
};

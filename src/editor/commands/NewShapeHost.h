#pragma once
// What the new-shape tool needs of the editing frame beyond IEditorHost.

class INewShapeHost {
public:
    virtual ~INewShapeHost() = default;
    // No shapes are drawn on a registration-mark job, and in cut mode only squares and circles.
    virtual bool IsArmsJob() const = 0;
    virtual bool IsCutMode() const = 0;
};

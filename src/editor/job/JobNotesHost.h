#pragma once
// What the job notes need of the editing frame beyond IEditorHost: the canvas the notes badge
// sits on.
class QWidget;

class IJobNotesHost {
public:
    virtual ~IJobNotesHost() = default;
    // The drawing canvas; nil once it is gone.
    virtual QWidget* Canvas() const = 0;
};

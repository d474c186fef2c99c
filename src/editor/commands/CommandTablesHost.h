#pragma once
// What the command tables (CommandTables.h) need of the editing frame beyond IEditorHost: the
// canvas, whose window a tool activates and beside which the tool palette first shows.
class QWidget;

class ICommandTablesHost {
public:
    virtual ~ICommandTablesHost() = default;
    virtual QWidget* Canvas() const = 0;
};

/*
 * Builds command rows by chaining: a static maker fills a fresh row, and each && step changes that
 * temporary and moves it on, so a named row must go through std::move to be extended.
 */
#include "editor/view/CommandRow.h"

std::function<void()> CommandToolHandler(const TCommandRow& Row)
{
    if (Row.RunTool)
        return Row.RunTool;
    // The handler is copied into the closure, so the result stays usable after Row is gone.
    if (Row.Run)
        return [run = Row.Run] { run(nullptr); };
    return {};
}

TCommandRow TCommandRow::ForAction(const char* Name, TActionProc Handler, TCommandCondition Condition)
{
    TCommandRow r;
    r.Action = Name;
    r.Run = Handler;
    r.When = Condition;
    return r;
}

TCommandRow TCommandRow::ForTool(int32_t ToolNo, std::function<void()> Handler)
{
    TCommandRow r;
    r.Tool = ToolNo;
    r.RunTool = std::move(Handler);
    return r;
}

TCommandRow TCommandRow::AndTool(int32_t ToolNo, std::function<void()> Handler) &&
{
    Tool = ToolNo;
    RunTool = std::move(Handler);
    return std::move(*this);
}

TCommandRow TCommandRow::OpensDialog() &&
{
    ToolOpensDialog = true;
    return std::move(*this);
}

TCommandRow TCommandRow::OnPalette(TPaletteButton Button) &&
{
    Palette = Button;
    return std::move(*this);
}

/*
 * Holds the one process-wide runner in a function-local static, built on first use; while empty,
 * the command is unavailable.
 */
#include "shell/dialogs/CutterDialogSeam.h"

namespace {

TSelectCutterDialogRunner& Runner()
{
    static TSelectCutterDialogRunner r;
    return r;
}

} // namespace

void SetSelectCutterDialogRunner(TSelectCutterDialogRunner R) { Runner() = std::move(R); }

const TSelectCutterDialogRunner& SelectCutterDialogRunner() { return Runner(); }

bool SelectCutterDialogAvailable() { return bool(Runner()); }

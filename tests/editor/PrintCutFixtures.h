#pragma once
// The frame with hub helpers for the page-marks and print-and-cut tests, and the cutting-contour
// dialog shown offscreen until its first contour is computed.
#include "EditingFrameFixtures.h"
#include "editor/dialogs/OffsetContourDlg.h"
#include "foundation/hub/Datalists.h"
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

// Shows the dialog and waits (at most 5 s) for the first computation its first paint starts.
inline bool ShowAndCompute(TOffsetContourDlg& dlg)
{
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    for (int i = 0; i < 1000 && dlg.FirstContourPending == 1; ++i)
        QTest::qWait(5);
    // The computation runs from a zero-time timer after the paint.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return dlg.FirstContourPending == 0;
}

class PrintCutFrameTest : public EditingFrameTest {
protected:
    static int32_t Id(const char* name) { return PropNameToID(QString::fromLatin1(name)); }
    // Runs an action as the hub offers it; false when it is not offered now.
    bool Run(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(Id(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    void SetBool(const char* pid, bool v)
    {
        TDataBool d(Id(pid), v);
        EXPECT_TRUE(Frame->SetProperty(&d));
    }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    void Undo() { ASSERT_TRUE(Run("AID_Undo")); }
    void Redo() { ASSERT_TRUE(Run("AID_Redo")); }
    // Answers the next cutting-contour dialog: Setup may change the options before Apply; the
    // dialog's own result is returned (1 only when Apply could close it).
    void ScriptContourDialog(std::function<void(TOffsetContourDlg&)> Setup, bool Apply = true)
    {
        Dialogs->PushFormHandler([Setup, Apply](QDialog& d) -> TModalResult {
            auto* dlg = dynamic_cast<TOffsetContourDlg*>(&d);
            if (!dlg || !ShowAndCompute(*dlg))
                return mrCancel;
            if (Setup)
                Setup(*dlg);
            if (!Apply)
                return mrCancel;
            dlg->dApply->click();
            return dlg->result() == 1 ? 1 : mrCancel;
        });
    }
};

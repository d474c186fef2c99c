#pragma once
// Shared set-up of the dialog tests: a fixed user locale (US English), a scripted dialog service,
// job units of one millimetre shown in millimetres, and pictures of the dialogs for a look by eye.
#include "foundation/units/GlobalUnits.h"
#include "foundation/LocaleFixture.h"
#include "foundation/ui/ModalWrappers.h"
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace texttest {

class DialogTest : public FixedLocaleTest {
protected:
    void SetUp() override
    {
        FixedLocaleTest::SetUp();
        auto s = std::make_unique<TScriptedDialogService>();
        FService = s.get();
        SetDialogService(std::move(s));
        ResetGlobalWorkSpace();
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(utMM);
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        ResetGlobalWorkSpace();
        FixedLocaleTest::TearDown();
    }
    TScriptedDialogService* FService = nullptr;
};

// The widget as a PNG in the temporary folder's "corvane_dialog_shots".
inline void Shot(QWidget& w, const char* name)
{
    const QString dir = QDir::tempPath() + "/corvane_dialog_shots";
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
}

} // namespace texttest

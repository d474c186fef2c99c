#pragma once
// Runs a test under a fixed user locale and restores the previous one afterwards.
#include "foundation/text/UserLocale.h"
#include <gtest/gtest.h>

class FixedLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = UserLocale();
        SetUserLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { SetUserLocale(FSaved); }

private:
    QLocale FSaved;
};

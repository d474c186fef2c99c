#include "foundation/base/CutTool.h"
#include <gtest/gtest.h>

// The cut tool is stored in documents and sent to the hub as these numbers; the job tool is what the
// cut maker's force and speed choice reads. Renumbering either breaks saved files and cut jobs.
TEST(CutTool, StoredNumbersStay)
{
    EXPECT_EQ(int32_t(ctPrintOnly), 0);
    EXPECT_EQ(int32_t(ctFold), 1);
    EXPECT_EQ(int32_t(ctCut), 2);
    EXPECT_EQ(int32_t(ctFoldPrint), 3);
    EXPECT_EQ(int32_t(ctCutPrint), 4);
    EXPECT_EQ(int32_t(ctPerf), 5);
    EXPECT_EQ(int32_t(ctPerfPrint), 6);
}

TEST(CutTool, JobToolNumbersStay)
{
    EXPECT_EQ(int32_t(jtFold), 1);
    EXPECT_EQ(int32_t(jtBlade), 2);
    EXPECT_EQ(int32_t(jtPerf), 3);
}

// The cursor service: positive numbers show the registered custom cursors, everything else (zero,
// negative numbers, positive numbers without a cursor) reaches the standard service.
#include "shell/services/CustomCursorServer.h"

#include "render/canvas/CustomCursorDataClass.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Records what reaches the fallback.
class TRecordingService : public ICursorService {
public:
    explicit TRecordingService(std::vector<int32_t>& log) : FLog(log) {}
    void SetCursor(int32_t c) override
    {
        FLog.push_back(c);
        FCursor = c;
    }
    int32_t GetCursor() const override { return FCursor; }

private:
    std::vector<int32_t>& FLog;
    int32_t FCursor = 0;
};
} // namespace

TEST(CursorService, ACustomNumberShowsTheRegisteredCursor)
{
    ASSERT_GE(CustomCursorReg().Count(), 1);
    QWidget w;
    std::vector<int32_t> fallback;
    TCustomCursorServiceWin s(&w, std::make_unique<TRecordingService>(fallback));
    s.SetCursor(crRepoRotate);
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(s.GetCursor(), crRepoRotate);
    EXPECT_TRUE(fallback.empty());
}

TEST(CursorService, OtherNumbersReachTheStandardService)
{
    QWidget w;
    std::vector<int32_t> fallback;
    TCustomCursorServiceWin s(&w, std::make_unique<TRecordingService>(fallback));
    s.SetCursor(0);
    s.SetCursor(-21);
    EXPECT_EQ(s.GetCursor(), -21); // from the fallback
    s.SetCursor(9999);             // no such custom cursor
    EXPECT_EQ(fallback, (std::vector<int32_t>{0, -21, 9999}));
    EXPECT_EQ(s.GetCursor(), 9999);
}

TEST(CursorService, StandardNumbersMapOntoQtShapes)
{
    QWidget w;
    TCustomCursorServiceWin s(&w, nullptr); // the standard service as fallback
    s.SetCursor(-21);
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    s.SetCursor(-22);
    EXPECT_EQ(w.cursor().shape(), Qt::SizeAllCursor);
    s.SetCursor(-7);
    EXPECT_EQ(w.cursor().shape(), Qt::SizeVerCursor);
    s.SetCursor(0);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor); // the default
    EXPECT_EQ(TStandardCursorService::ShapeOf(-12345), Qt::ArrowCursor);
}

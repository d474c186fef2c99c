// Cut mode on screen: what the background render tells the shapes and the page drawer, the cut-cell
// panel (pictures, captions, clicks) and the send dialog's preview.
#include "EditingFrameFixtures.h"
#include "document/BezierShape.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/gl/GLRepoClass.h"
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Records whether the logo filter was set while it drew.
class TFilterProbeShape : public TBezierShape {
public:
    using TBezierShape::TBezierShape;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override
    {
        SawFilter = ShapeUnit().LogoRenderFilter != nullptr;
        TBezierShape::DrawTo(gr, VM);
    }
    bool SawFilter = false;
};

// Per channel; cell outlines are solid 1 or 2 px lines and picture fills are flat, so a small fuzz
// only absorbs antialiasing at the probed edge.
bool CutPanelNear(QRgb a, QRgb b, int fuzz = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= fuzz && std::abs(qGreen(a) - qGreen(b)) <= fuzz &&
           std::abs(qBlue(a) - qBlue(b)) <= fuzz;
}

int CutPanelCountNear(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += CutPanelNear(img.pixel(x, y), c) ? 1 : 0;
    return n;
}

// Pixels of one pure hue (red or blue): the cut view draws thin, possibly darkened outlines, so the
// hue is what a probe can rely on; the cell frames' $0080FF has too much green to count as blue.
int CountHue(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    const bool red = qRed(c) > qBlue(c);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int main = red ? qRed(p) : qBlue(p), other = red ? qBlue(p) : qRed(p);
            n += main > 100 && other < 80 && qGreen(p) < 80 ? 1 : 0;
        }
    return n;
}

} // namespace

class CutPanelTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Frame->ValidatePaintBox();
    }
    TShapeDocEditor& Ed() { return *GlobalDocEditor(); }
    void EnterCutMode()
    {
        Ed().SetIsCutMode(true);
        Frame->CutJob().BackupShapes();
        Frame->CutJob().MoveToMatOrigin(false);
    }
    void TearDown() override
    {
        Frame->CutJob().RestoreShapes();
        Ed().SetIsCutMode(false);
        EditingFrameTest::TearDown();
    }
    QRect CellRect(int i) const
    {
        const TRectF r = Frame->CutCells().GetCellBounds(i);
        return QRect(QPoint(int(r.Left), int(r.Top)), QPoint(int(r.Right) - 1, int(r.Bottom) - 1));
    }
};

TEST_F(CutPanelTest, BackgroundRenderTellsShapesTheAreaAndThePageItsJobBounds)
{
    const TBounds2D inner = Frame->GetInnerArea();
    ASSERT_TRUE(BoundsValid(inner));
    AddShape(MakeRectShape(10, 10, 20, 20));
    AddShape(MakeRectShape(inner.Max.X - 5, 30, inner.Max.X + 5, 40));   // overlaps the area: counts
    AddShape(MakeRectShape(inner.Max.X + 50, 30, inner.Max.X + 60, 40)); // outside: does not
    ShapeUnit().CutAreaRect = TRectF(0, 0, 1, 1);
    Frame->doRedraw();
    const TRectF avail = Frame->CutJob().GetAvailBounds();
    EXPECT_EQ(ShapeUnit().CutAreaRect, avail);
    const TRectF jb = Frame->GetPageDrawer()->JobBounds();
    EXPECT_FLOAT_EQ(jb.Left, 10);
    EXPECT_FLOAT_EQ(jb.Top, 10);
    EXPECT_FLOAT_EQ(jb.Right, inner.Max.X + 5);
    EXPECT_FLOAT_EQ(jb.Bottom, 40);
}

TEST_F(CutPanelTest, CellsShowTheirColourAndAClickMakesACellActive)
{
    AddShape(MakeRectShape(10, 10, 60, 40, 0xFFFF0000));
    AddShape(MakeRectShape(70, 10, 90, 60, 0xFF0000FF));
    EnterCutMode();
    ASSERT_EQ(Frame->CutJob().Cells().size(), 2u);
    QWidget* panel = Frame->CutJob().ThumbsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Frame->CutJob().ActiveCellIndex(), 0);
    const uint32_t first = Frame->CutJob().Cells()[0].Col, second = Frame->CutJob().Cells()[1].Col;

    QImage img = panel->grab().toImage();
    // Kept for looking at: the panel and the canvas in cut mode.
    img.save(QDir::temp().filePath(QStringLiteral("corvane_cut_cells.png")));
    Frame->View().doZoomAll(0);
    Window->grab().save(QDir::temp().filePath(QStringLiteral("corvane_cut_frame.png")));
    // Each picture shows its own colour only; the active cell has the blue outline.
    EXPECT_GT(CountHue(img, CellRect(0), first), 50);
    EXPECT_EQ(CountHue(img, CellRect(0), second), 0);
    EXPECT_GT(CountHue(img, CellRect(1), second), 50);
    EXPECT_EQ(CountHue(img, CellRect(1), first), 0);
    const TRectF pic0 = Frame->CutJob().Cells()[0].PicBounds, pic1 = Frame->CutJob().Cells()[1].PicBounds;
    const int midY0 = int((pic0.Top + pic0.Bottom) / 2), midY1 = int((pic1.Top + pic1.Bottom) / 2);
    EXPECT_TRUE(CutPanelNear(img.pixel(int(pic0.Left), midY0), 0xFF0080FF, 60));
    EXPECT_TRUE(CutPanelNear(img.pixel(int(pic1.Left), midY1), 0xFF808080, 60));

    EXPECT_EQ(Frame->CutCells().CellAt(5, 5), -1); // above the first cell
    QTest::mouseClick(panel, Qt::LeftButton, {}, CellRect(1).center());
    EXPECT_EQ(Frame->CutJob().ActiveCellIndex(), 1);
    EXPECT_EQ(Ed().ActiveCol(), second);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_TRUE(Frame->Repo()->RepoShowing());
    img = panel->grab().toImage();
    EXPECT_TRUE(CutPanelNear(img.pixel(int(pic1.Left), midY1), 0xFF0080FF, 60));

    // A click between cells changes nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Frame->CutJob().ActiveCellIndex(), 1);
}

TEST_F(CutPanelTest, SendPreviewTellsWhetherAnythingWillBeSent)
{
    const TBounds2D inner = Frame->GetInnerArea();
    TShape* in = AddShape(MakeRectShape(10, 10, 60, 60, 0xFFFF0000));
    AddShape(MakeRectShape(inner.Max.X - 5, 30, inner.Max.X + 5, 40, 0xFF00FF00)); // partly outside
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    const auto render = [&](bool selAll) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        return Frame->CutCells().RenderSendToCutPreview(p, 300, 300, selAll, false);
    };
    in->Selected = false;
    EXPECT_FALSE(render(false)); // nothing selected
    EXPECT_TRUE(render(true));
    // The sent shape is drawn above the veil, the rest under it: both leave a trace.
    EXPECT_GT(CutPanelCountNear(img, img.rect(), 0xFFFF0000), 50);
    in->Selected = true;
    EXPECT_TRUE(render(false));

    // Only the partly outside shape: drawn under the veil, never sent.
    in->SetIsHidden(true);
    EXPECT_FALSE(render(true));
    EXPECT_EQ(ShapeUnit().LogoRenderFilter, nullptr);
}

TEST_F(CutPanelTest, SendPreviewFiltersLogosOnlyWithoutThePageAndRestoresTheFilter)
{
    auto probe = MakeRef<TFilterProbeShape>(MakeRectCurve(10, 10, 20, 20));
    TFilterProbeShape* raw = probe.Get();
    AddShape(std::move(probe), true);
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        EXPECT_TRUE(Frame->CutCells().RenderSendToCutPreview(p, 200, 200, true, false));
    }
    EXPECT_TRUE(raw->SawFilter);
    EXPECT_EQ(ShapeUnit().LogoRenderFilter, nullptr);

    UserPaperSize().Enabled = true;
    raw->SawFilter = true;
    {
        QPainter p(&img);
        Frame->CutCells().RenderSendToCutPreview(p, 200, 200, true, false);
    }
    EXPECT_FALSE(raw->SawFilter);
    EXPECT_EQ(ShapeUnit().LogoRenderFilter, nullptr);
}

// What the editing frame paints: the background bitmap with mat and shapes, hidden shapes left out,
// a shape whose drawing fails, rulers over the layers, the backfill of live scrolling and the
// background colour. Pixels are probed on the layer manager's background bitmap or a grab of the
// docked canvas, with the fuzz stated at each probe.
#include "EditingFrameFixtures.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/PicturePlayer.h"
#include "support/DevicePixels.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <functional>
#include <stdexcept>

namespace {

// A shape whose drawing always fails.
class TThrowingShape : public TBezierShape {
public:
    using TBezierShape::TBezierShape;
    void DrawTo(TGLGraphics*, const IMatrix&) override { throw std::runtime_error("broken shape"); }
};

// Colour distance per channel; antialiasing and blending move edge pixels, so probes sit inside areas.
bool CanvasPaintNear(QRgb a, QRgb b, int fuzz)
{
    return std::abs(qRed(a) - qRed(b)) <= fuzz && std::abs(qGreen(a) - qGreen(b)) <= fuzz &&
           std::abs(qBlue(a) - qBlue(b)) <= fuzz;
}

class CanvasPaintTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        Window->resize(800, 600);
        QApplication::processEvents();
        Frame->ValidatePaintBox();
        Frame->View().doZoomAll(0);
    }
    // A background pixel right of the fitted page: the fit keeps 270 px (at screen scale) free there.
    QRgb BgOutside()
    {
        const QImage* bm = Frame->LayerMan()->Background()->BM();
        return bm->pixel(bm->width() - 5, bm->height() / 2);
    }
    // The background pixel under a job point.
    QRgb BgAt(float x, float y)
    {
        const TPointF p = Frame->View().ScreenVM()->toPt(x, y);
        return Frame->LayerMan()->Background()->BM()->pixel(int(p.X), int(p.Y));
    }
    // The frame's window inside a shown outer widget, so that a test can place it in a window; the
    // window leaves it with the test.
    struct TWindowInOuter {
        QWidget* W;
        QWidget Outer;
        TWindowInOuter(QWidget* Window, QSize Size) : W(Window)
        {
            W->setParent(&Outer);
            Outer.resize(Size);
            Outer.show();
        }
        ~TWindowInOuter() { W->setParent(nullptr); }
    };
    QRgb GrabAt(const QImage& img, float x, float y)
    {
        // The grab is in device pixels, like the view matrix.
        const TPointF p = Frame->View().ScreenVM()->toPt(x, y);
        return img.pixel(int(p.X), int(p.Y));
    }
};

} // namespace

TEST_F(CanvasPaintTest, BackgroundShowsMatAndVisibleShapes)
{
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000));
    Frame->doRedraw();
    ASSERT_NE(Frame->LayerMan()->Background(), nullptr);
    // Fuzz 8 per channel: the shape fill is drawn antialiased over the mat.
    EXPECT_TRUE(CanvasPaintNear(BgAt(75, 75), qRgb(255, 0, 0), 8)) << std::hex << BgAt(75, 75);
    // On the mat away from the shape: not the shape's red.
    EXPECT_FALSE(CanvasPaintNear(BgAt(200, 200), qRgb(255, 0, 0), 60));
    // Outside the mat and its margins the background colour shows.
    EXPECT_TRUE(CanvasPaintNear(BgOutside(), qRgb(255, 255, 255), 2)) << std::hex << BgOutside();
}

// Zoom to all and redraws asked for inside a batch (nested too) are done once as the outermost batch
// ends, to the view a plain zoom to all gives; a paint inside a batch draws what it holds first.
TEST_F(CanvasPaintTest, ABatchFitsAndDrawsOnceAsItEnds)
{
    AddShape(MakeRectShape(300, 200, 420, 260, 0xFFFF0000));
    TViewport& v = Frame->View();
    const int64_t fits = v.ZoomAllFits(), renders = Frame->BackgroundRenders();
    {
        const TViewport::TBatch outer(v);
        {
            const TViewport::TBatch inner(v);
            EXPECT_TRUE(v.doZoomAll(0));
            Frame->doRedraw();
        }
        EXPECT_TRUE(v.doZoomAll(25));
        Frame->doRedraw();
        EXPECT_EQ(v.ZoomAllFits(), fits);
        EXPECT_EQ(Frame->BackgroundRenders(), renders);
    }
    EXPECT_EQ(v.ZoomAllFits() - fits, 1);
    EXPECT_EQ(Frame->BackgroundRenders() - renders, 1);
    EXPECT_TRUE(CanvasPaintNear(BgAt(360, 230), qRgb(255, 0, 0), 8));
    const float vs = v.ViewScale(), vx = v.ViewX(), vy = v.ViewY();
    v.doZoomAll(0);
    EXPECT_EQ(v.ViewScale(), vs);
    EXPECT_EQ(v.ViewX(), vx);
    EXPECT_EQ(v.ViewY(), vy);

    const int64_t before = Frame->BackgroundRenders();
    QImage shown;
    {
        const TViewport::TBatch batch(v);
        v.SetViewTransform(vs, vx + 60, vy + 30);
        EXPECT_EQ(Frame->BackgroundRenders(), before);
        QImage canvas(Frame->PaintBox()->NativeWidth(), Frame->PaintBox()->NativeHeight(), QImage::Format_ARGB32);
        QPainter p(&canvas);
        Frame->CanvasPaint(p, Frame->PaintBox()->Scale());
        EXPECT_EQ(Frame->BackgroundRenders() - before, 1);
        shown = Frame->LayerMan()->Background()->BM()->copy();
    }
    EXPECT_EQ(Frame->BackgroundRenders() - before, 1);
    // What the paint showed is the moved view as a redraw outside a batch draws it.
    Frame->doRedraw();
    EXPECT_EQ(*Frame->LayerMan()->Background()->BM(), shown);
}

TEST_F(CanvasPaintTest, HiddenShapesAreNotDrawnIntoTheBackground)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000));
    s->SetIsHidden(true);
    Frame->doRedraw();
    EXPECT_FALSE(CanvasPaintNear(BgAt(75, 75), qRgb(255, 0, 0), 60));
    s->SetIsHidden(false);
    Frame->doRedraw();
    EXPECT_TRUE(CanvasPaintNear(BgAt(75, 75), qRgb(255, 0, 0), 8));
}

TEST_F(CanvasPaintTest, AShapeWhoseDrawingFailsLeavesTheCanvasPainting)
{
    AddShape(MakeRef<TThrowingShape>(MakeRectCurve(150, 150, 200, 200)));
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000));
    EXPECT_NO_THROW(Frame->doRedraw());
    // The good shape is drawn all the same.
    EXPECT_TRUE(CanvasPaintNear(BgAt(75, 75), qRgb(255, 0, 0), 8));
    Frame->SetHasPainted(false);
    const QImage img = Window->grab().toImage();
    EXPECT_TRUE(Frame->HasPainted());
    EXPECT_TRUE(Frame->Canvas()->isEnabled());
    EXPECT_TRUE(CanvasPaintNear(GrabAt(img, 75, 75), qRgb(255, 0, 0), 8));
    // And the next pass still paints: a zoom and a grab go through.
    Frame->SetHasPainted(false);
    Frame->View().doZoomIn(0.15f);
    Window->grab();
    EXPECT_TRUE(Frame->HasPainted());
}

TEST_F(CanvasPaintTest, RulersAreDrawnOverTheLayersWhileShown)
{
    const QImage with = Window->grab().toImage();
    Frame->View().SetRulersShown(false);
    const QImage without = Window->grab().toImage();
    // The left ruler strip at mid-height: ticks and the light strip differ from the bare view. The
    // whole strip column is compared, so a single antialiased tick does not decide.
    const int h = with.height();
    int differing = 0;
    for (int y = 40; y < h - 40; ++y)
        for (int x = 0; x < 20; ++x)
            differing += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(differing, 50);
    // Far from both rulers nothing changes.
    EXPECT_EQ(with.pixel(with.width() / 2, h / 2), without.pixel(without.width() / 2, h / 2));
}

TEST_F(CanvasPaintTest, LiveScrollBackfillShowsPageAndShapes)
{
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000));
    Frame->doRedraw();
    // Shift the layers by 40 px and repaint without settling: the uncovered strip is backfilled.
    const QRgb before = BgAt(75, 75);
    Frame->LayerMan()->MouseScroll(0, 40, true);
    QImage img(Frame->GetClientRect().Right, Frame->GetClientRect().Bottom, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        Frame->LayerMan()->DoRepaintArea(&gr, Frame->GetClientRect());
    }
    // The view offset did not change, so the strip at the top (0..40 px) shows the view as is: the
    // backfill paints the colour outside the page there, never black.
    EXPECT_NE(img.pixel(img.width() / 2, 10), qRgb(0, 0, 0));
    EXPECT_TRUE(CanvasPaintNear(before, qRgb(255, 0, 0), 8));
}

TEST_F(CanvasPaintTest, BackgroundColourRefitsTheViewAndFillsOutsideThePage)
{
    const float s = Frame->View().ViewScale();
    Frame->View().doZoomIn(0.15f);
    Frame->View().SetCurrBGColor(0xFF203040);
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), s);
    EXPECT_EQ(Frame->LayerMan()->BackFillColor(), 0xFF203040u);
    EXPECT_TRUE(CanvasPaintNear(BgOutside(), qRgb(0x20, 0x30, 0x40), 2)) << std::hex << BgOutside();
}

TEST_F(CanvasPaintTest, ViewBackgroundPaintsPageAndVisibleShapesThroughAGivenMatrix)
{
    AddShape(MakeRectShape(10, 10, 30, 30, 0xFFFF0000));
    TShape* hidden = AddShape(MakeRectShape(40, 10, 60, 30, 0xFF00FF00));
    hidden->SetIsHidden(true);
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        // 2 px per millimetre, no offset.
        Frame->RenderViewBackground(p, TRect(0, 0, 200, 100), TMatrixObj::Create(2.0f, 2.0f, 0.0f, 0.0f));
    }
    // Fuzz 8: antialiased fill over the mat.
    EXPECT_TRUE(CanvasPaintNear(img.pixel(40, 40), qRgb(255, 0, 0), 8)) << std::hex << img.pixel(40, 40);
    EXPECT_FALSE(CanvasPaintNear(img.pixel(100, 40), qRgb(0, 255, 0), 60));
    EXPECT_NE(img.pixel(150, 90), qRgb(0, 0, 0)); // everything inside R is painted
}

// --- A large design's background drawn in steps from the event loop --------------------------------

namespace {

class CanvasStepsTest : public CanvasPaintTest {
protected:
    // Overlapping fills in colours with alpha, dashed strokes, pictures and a group: drawing order
    // shows in every overlap.
    void AddMixedDesign()
    {
        for (int i = 0; i < 24; ++i) {
            const float x = float(10 + (i * 37) % 230), y = float(10 + (i * 53) % 190);
            AddShape(MakeRectShape(x, y, x + 40 + float(i % 5) * 9, y + 30 + float(i % 3) * 11,
                                   0x80000000u | (uint32_t(i) * 0x0A1B2Cu & 0xFFFFFFu)));
        }
        for (int i = 0; i < 8; ++i) {
            auto line = MakeLineShape(float(5 + i * 29), 5, float(250 - i * 17), 215);
            auto stroke = std::make_unique<TShapeStrokeBrush>();
            stroke->Color = 0xFF102030u + uint32_t(i) * 0x112233u;
            stroke->Thickness = 0.5f + float(i);
            if (i % 2)
                stroke->SetCustomDash({2, 1, 0.5f}, 0.25f);
            line->SetStrokeBrush(std::move(stroke));
            line->SetIsSolid(false);
            AddShape(std::move(line));
        }
        for (int i = 0; i < 3; ++i) {
            TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, i), i == 1);
            logo->Transform(MatrixObjToPosVec(TMatrixObj::Create(3.0f, 3.0f, float(30 + i * 60), float(60 + i * 25))));
            AddShape(std::move(logo));
        }
        auto group = MakeRef<TGroupShape>();
        group->AddChild(TRefPtr<TShape>(MakeRectShape(100, 100, 140, 160, 0xC000C0C0)));
        group->AddChild(TRefPtr<TShape>(MakeRectShape(120, 90, 190, 130, 0xC0C000C0)));
        group->RecalcBounds();
        AddShape(std::move(group));
    }
    QImage AsDrawn() const { return Frame->LayerMan()->BackgroundAsDrawn()->BM()->copy(); }
    // The picture drawn whole at once (no steps left), to hold a stepped drawing against.
    QImage DrawnAtOnce()
    {
        Frame->SetBackgroundStepShapes(0);
        Frame->doRedraw();
        EXPECT_FALSE(Frame->BackgroundPending());
        return AsDrawn();
    }
    // Handles events until the steps are done, waiting for the player between them; false if they
    // do not end.
    bool RunSteps()
    {
        for (int i = 0; i < 100000 && Frame->BackgroundPending(); ++i) {
            QApplication::processEvents();
            if (TPicturePlayer* player = Frame->BackgroundPlayer())
                player->WaitIdle();
        }
        return !Frame->BackgroundPending();
    }
};

} // namespace

TEST_F(CanvasStepsTest, StepsDrawThePixelsOfOneDrawing)
{
    AddMixedDesign();
    const int32_t n = Frame->ShapeList()->Count();
    Frame->doRedraw();
    ASSERT_FALSE(Frame->BackgroundPending()); // a small design is drawn at once
    const QImage whole = AsDrawn();
    const int64_t shapesOnce = Frame->BackgroundShapesDrawn();

    Frame->SetBackgroundStepShapes(4);
    const int64_t steps = Frame->BackgroundSteps(), renders = Frame->BackgroundRenders();
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    EXPECT_NE(AsDrawn(), whole); // only the first shapes so far
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(AsDrawn(), whole);
    EXPECT_EQ(Frame->BackgroundSteps() - steps, (n + 3) / 4 - 1);
    EXPECT_EQ(Frame->BackgroundRenders() - renders, 1);
    EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapesOnce, shapesOnce);

    // A reader of the background gets it finished.
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    EXPECT_EQ(Frame->LayerMan()->Background()->BM()->copy(), whole);
    EXPECT_FALSE(Frame->BackgroundPending());
}

TEST_F(CanvasStepsTest, ANewDrawingOrViewBetweenStepsStartsAgain)
{
    AddMixedDesign();
    Frame->View().doZoomIn(0.15f);
    Frame->doRedraw();
    const QImage zoomed = AsDrawn();
    Frame->View().doZoomAll(0);
    Frame->doRedraw();
    const QImage fitted = AsDrawn();
    ASSERT_NE(zoomed, fitted);

    Frame->SetBackgroundStepShapes(5);
    // A zoom while steps remain: the drawing starts again at the new view.
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    QApplication::processEvents();
    Frame->View().doZoomIn(0.15f);
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(AsDrawn(), zoomed);

    // A shape added while steps remain: drawn with the rest.
    Frame->View().doZoomAll(0);
    ASSERT_TRUE(Frame->BackgroundPending());
    AddShape(MakeRectShape(60, 60, 200, 80, 0xFFFF0000));
    Frame->doRedraw();
    ASSERT_TRUE(RunSteps());
    const QImage withRed = AsDrawn();
    EXPECT_EQ(withRed, DrawnAtOnce());
    EXPECT_NE(withRed, fitted);
}

// The steps after the first are recorded on the window's thread and drawn by the player; a design of
// more shapes than a first step takes has every shape drawn there. Counts show where the work went.
TEST_F(CanvasStepsTest, TheWindowsThreadRecordsTheStepsAndThePlayerDrawsThem)
{
    AddMixedDesign();
    const int32_t n = Frame->ShapeList()->Count();
    Frame->doRedraw();
    ASSERT_FALSE(Frame->BackgroundPending());
    const QImage whole = AsDrawn();

    Frame->SetBackgroundStepShapes(4);
    const int64_t shapes = Frame->BackgroundShapesDrawn(), recorded = Frame->BackgroundShapesRecorded();
    const int64_t steps = Frame->BackgroundSteps(), replayed = Frame->BackgroundStepsReplayed();
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    ASSERT_TRUE(RunSteps());
    EXPECT_EQ(AsDrawn(), whole);
    EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapes, n);
    EXPECT_EQ(Frame->BackgroundShapesRecorded() - recorded, n - 4) << "the first step is drawn here";
    EXPECT_EQ(Frame->BackgroundSteps() - steps, (n + 3) / 4 - 1);
    EXPECT_EQ(Frame->BackgroundStepsReplayed() - replayed, Frame->BackgroundSteps() - steps);

    // More shapes than a first step takes: none drawn here.
    for (int i = 0; i < TEditingFrame::kBackgroundFirstStepShapes; ++i) {
        const float x = float(5 + (i * 7) % 240), y = float(5 + (i * 11) % 200);
        AddShapeOwned(*Frame->ShapeList(), MakeRectShape(x, y, x + 6, y + 4, 0xC0000000u | (uint32_t(i) * 0x050A0Fu & 0xFFFFFFu)));
    }
    const int32_t big = Frame->ShapeList()->Count();
    Frame->SetBackgroundStepShapes(100);
    const int64_t shapes2 = Frame->BackgroundShapesDrawn(), recorded2 = Frame->BackgroundShapesRecorded();
    const int64_t replayed2 = Frame->BackgroundStepsReplayed();
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    ASSERT_TRUE(RunSteps());
    const QImage stepped = AsDrawn();
    EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapes2, big);
    EXPECT_EQ(Frame->BackgroundShapesRecorded() - recorded2, big);
    EXPECT_EQ(Frame->BackgroundStepsReplayed() - replayed2, (big + 99) / 100);
    // Drawn whole in one step it is the same picture, drawn at once.
    EXPECT_EQ(DrawnAtOnce(), stepped);
    EXPECT_NE(stepped, whole);
}

// A large design's first step is shown as soon as the player has drawn it: the view does not stay
// an empty page until several steps are done.
TEST_F(CanvasStepsTest, TheFirstStepIsShownOnceThePlayerHasDrawnIt)
{
    for (int i = 0; i < 2 * TEditingFrame::kBackgroundFirstStepShapes; ++i) {
        const float x = float(5 + (i * 7) % 240), y = float(5 + (i * 11) % 200);
        AddShapeOwned(*Frame->ShapeList(), MakeRectShape(x, y, x + 6, y + 4, 0xC0000000u | (uint32_t(i) * 0x050A0Fu & 0xFFFFFFu)));
    }
    Frame->SetBackgroundStepShapes(100);
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    const QImage page = AsDrawn(); // the page alone: every shape goes to the player
    TPicturePlayer* player = Frame->BackgroundPlayer();
    ASSERT_NE(player, nullptr);
    player->WaitIdle(); // the first step drawn, no later one recorded yet
    player->Hold(true);
    for (int i = 0; i < 100000 && AsDrawn() == page; ++i)
        QApplication::processEvents();
    EXPECT_NE(AsDrawn(), page);
    EXPECT_TRUE(Frame->BackgroundPending());
    EXPECT_GE(Frame->BackgroundStepsReplayed(), 1);
    player->Hold(false);
    ASSERT_TRUE(RunSteps());
    const QImage stepped = AsDrawn();
    EXPECT_EQ(DrawnAtOnce(), stepped);
}

// The player's picture is the one drawn here, at every zoom, with gradient fills, pictures, alpha,
// thin and thick, solid and dashed strokes.
TEST_F(CanvasStepsTest, ThePlayersPictureIsTheOneDrawnHereAtEveryZoom)
{
    AddMixedDesign();
    auto grad = MakeRectShape(150, 20, 230, 90);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    grad->SetFillBrush(std::move(fill));
    grad->SetGradPva({{150, 20}, {230, 20}, {150, 90}});
    AddShape(std::move(grad));
    AddShape(MakeDashedLineShape(-10, 160, 260, 120));
    struct TCase {
        const char* Name;
        std::function<void()> Zoom;
    };
    const TCase cases[] = {
        {"fitted", [&] { Frame->View().doZoomAll(0); }},
        {"zoomed in", [&] { Frame->View().doZoomIn(0.15f); }},
        {"zoomed in further", [&] { Frame->View().doZoomIn(0.4f); }},
        {"zoomed out", [&] { Frame->View().doZoomOut(0.5f); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Zoom();
        const QImage here = DrawnAtOnce();
        Frame->SetBackgroundStepShapes(3);
        const int64_t replayed = Frame->BackgroundStepsReplayed();
        Frame->doRedraw();
        ASSERT_TRUE(RunSteps());
        EXPECT_GT(Frame->BackgroundStepsReplayed(), replayed);
        EXPECT_EQ(AsDrawn(), here);
    }
    Frame->SetBackgroundStepShapes(0);
}

// A change while the player draws, caught with the player held before a recording or with its
// pictures handed back but not yet taken: the picture that ends is the one drawn from scratch after
// the change, and nothing of the dropped drawing reaches the view.
TEST_F(CanvasStepsTest, AChangeWhileThePlayerDrawsEndsInTheDrawingFromScratch)
{
    struct TCase {
        const char* Name;
        std::function<void()> Change;
    };
    const TCase cases[] = {
        {"zoom", [&] { Frame->View().doZoomIn(0.15f); }},
        {"edit",
         [&] {
             AddShape(MakeRectShape(60, 60, 200, 80, 0xFFFF0000));
             Frame->doRedraw();
         }},
        {"resize",
         [&] {
             Window->resize(640, 520);
             QApplication::processEvents();
             Frame->ValidatePaintBox();
         }},
        {"a new drawing", [&] { Frame->doRedraw(); }},
    };
    for (const bool held : {true, false})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (held ? ", held" : ", handed back"));
            Frame->ShapeList()->FreeRefs();
            AddMixedDesign();
            Window->resize(800, 600);
            QApplication::processEvents();
            Frame->ValidatePaintBox();
            Frame->View().doZoomAll(0);
            Frame->SetBackgroundStepShapes(1);
            Frame->doRedraw();
            ASSERT_TRUE(Frame->BackgroundPending());
            TPicturePlayer* player = Frame->BackgroundPlayer();
            ASSERT_NE(player, nullptr);
            player->Hold(held);
            // Some steps recorded (all of them when held), none taken by the view.
            for (int i = 0; i < (held ? 1000 : TEditingFrame::kBackgroundStepsShown * 2); ++i)
                Frame->DrawBackgroundStep(false);
            player->WaitIdle();
            const int64_t steps = Frame->BackgroundSteps();
            EXPECT_GT(steps, 0);
            c.Change();
            player->Hold(false);
            ASSERT_TRUE(RunSteps());
            const QImage stepped = AsDrawn();
            EXPECT_EQ(stepped, DrawnAtOnce());
        }
}

// Finishing the drawing (as any reader of the finished background does) leaves the picture complete
// on return, whether the player is held, has recordings queued or steps remain to be recorded.
TEST_F(CanvasStepsTest, FinishingLeavesThePictureCompleteWhateverThePlayerIsDoing)
{
    AddMixedDesign();
    Frame->doRedraw();
    const QImage whole = AsDrawn();
    for (const int recordedSteps : {0, 3, 1000}) {
        SCOPED_TRACE(recordedSteps);
        Frame->SetBackgroundStepShapes(2);
        Frame->doRedraw();
        ASSERT_TRUE(Frame->BackgroundPending());
        Frame->BackgroundPlayer()->Hold(true);
        for (int i = 0; i < recordedSteps; ++i)
            Frame->DrawBackgroundStep(false);
        Frame->FinishBackground();
        EXPECT_FALSE(Frame->BackgroundPending());
        EXPECT_EQ(AsDrawn(), whole);
        Frame->BackgroundPlayer()->Hold(false);
        // A picture handed back late changes nothing.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        EXPECT_EQ(AsDrawn(), whole);
    }
    // The frame goes while the player holds recordings: they go with it, undrawn, and no call of
    // the player reaches the frame gone (the window hidden: its canvas would paint through it).
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    Frame->BackgroundPlayer()->Hold(true);
    for (int i = 0; i < 5; ++i)
        Frame->DrawBackgroundStep(false);
    Window->hide();
    Frame.reset();
    QApplication::processEvents();
}

// At a fractional screen scale the canvas's place in the window decides its native size, which can
// fall a device row or column short of what the window asks the canvas to cover. Every device pixel
// of the canvas is still painted: none keeps what was there before (a marker colour here), and in cut
// mode the outermost corner pixels belong to the white rounded corners, not to the dark view.
TEST_F(CanvasPaintTest, EveryDevicePixelOfTheCanvasIsPaintedAtItsPlaceInTheWindow)
{
    TWindowInOuter placed(Window.get(), QSize(900, 900));
    QWidget& outer = placed.Outer;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    const QWidget* pb = Frame->Canvas();
    const qreal dpr = pb->devicePixelRatioF();
    const QRgb marker = qRgb(255, 0, 255);
    struct Case {
        QPoint at;
        QSize size;
        bool cut;
    } cases[] = {
        {{0, 0}, {800, 600}, false}, {{3, 77}, {803, 714}, false}, {{1, 1}, {802, 714}, false},
        {{1, 1}, {801, 601}, false}, {{5, 61}, {799, 599}, false}, {{7, 3}, {797, 603}, false},
        {{3, 77}, {803, 714}, true}, {{1, 1}, {802, 714}, true}, {{1, 1}, {801, 601}, true},
    };
    for (const Case& c : cases) {
        GlobalDocEditor()->SetIsCutMode(c.cut);
        ASSERT_EQ(Frame->IsCutMode(), c.cut);
        Window->setGeometry(QRect(c.at, c.size));
        QApplication::processEvents();
        Frame->ValidatePaintBox();
        const QPoint org = pb->mapTo(&outer, QPoint(0, 0));
        const QImage img = corvane::test::RenderOverMarker(outer, marker);
        const QRect dev = corvane::test::DeviceRect(org, pb->size(), dpr);
        const int unpainted = corvane::test::PixelsLeft(img, dev, marker);
        const std::string where = "canvas at " + std::to_string(org.x()) + "," + std::to_string(org.y()) + " size " +
                                  std::to_string(pb->width()) + "x" + std::to_string(pb->height()) + " scale " +
                                  std::to_string(dpr) + (c.cut ? " in cut mode" : "");
        EXPECT_EQ(unpainted, 0) << where;
        if (c.cut) {
            for (const QPoint corner : {dev.topLeft(), dev.topRight(), dev.bottomLeft(), dev.bottomRight()}) {
                EXPECT_EQ(img.pixel(corner), qRgb(255, 255, 255)) << where << " corner " << corner.x() << "," << corner.y();
            }
        }
    }
    GlobalDocEditor()->SetIsCutMode(false);
}

// A press on a device pixel of the window lands on the native pixel the canvas painted there, wherever
// the canvas sits: at a fractional screen scale its place in the window can start inside a device pixel.
// The first red column and row of a filled square, in the native background and in a picture of the
// window, show where native pixels were painted.
TEST_F(CanvasPaintTest, APressLandsOnTheNativePixelPaintedUnderThePointer)
{
    TWindowInOuter placed(Window.get(), QSize(900, 700));
    QWidget& outer = placed.Outer;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    QWidget* pb = Frame->Canvas();
    const qreal dpr = pb->devicePixelRatioF();
    const QRgb red = qRgb(255, 0, 0);
    TShape* square = AddShape(MakeRectShape(0, 0, 40, 40, 0xFFFF0000));
    // The first red pixel along a line through the square, or -1.
    const auto firstRed = [&](const QImage& img, QPoint from, QPoint step, int n) {
        for (int i = 0; i < n; ++i, from += step)
            if (img.pixel(from) == red)
                return i;
        return -1;
    };
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 3), QPoint(3, 2), QPoint(5, 7)}) {
        Window->setGeometry(QRect(at, QSize(800, 600)));
        QApplication::processEvents();
        Frame->ValidatePaintBox();
        Frame->View().SetViewTransform(1, 0, 0);
        const TPointF o = Frame->View().ScreenVM()->toPt(0, 0);
        Frame->View().SetViewTransform(1, 100 - o.X, 100 - o.Y);
        // Without the selection box over the square's edges.
        square->Selected = false;
        Frame->DoSelectionChanged();
        Frame->doRedraw();
        QImage img(outer.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        outer.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage& bm = *Frame->LayerMan()->Background()->BM();
        const TPointF mid = Frame->View().ScreenVM()->toPt(20, 20);
        const int nx = firstRed(bm, QPoint(0, int(mid.Y)), QPoint(1, 0), bm.width());
        const int ny = firstRed(bm, QPoint(int(mid.X), 0), QPoint(0, 1), bm.height());
        const QPoint org = pb->mapTo(&outer, QPoint(0, 0));
        const QRect dev = corvane::test::DeviceRect(org, pb->size(), dpr);
        const int dx = firstRed(img, QPoint(dev.left(), dev.top() + int(mid.Y)), QPoint(1, 0), dev.width());
        const int dy = firstRed(img, QPoint(dev.left() + int(mid.X), dev.top()), QPoint(0, 1), dev.height());
        const std::string where = "canvas at " + std::to_string(org.x()) + "," + std::to_string(org.y()) +
                                  " scale " + std::to_string(dpr);
        ASSERT_GT(nx, 0) << where;
        ASSERT_GT(ny, 0) << where;
        ASSERT_GT(dx, 0) << where;
        ASSERT_GT(dy, 0) << where;
        // The pointer on a device pixel: the window reports its corner in logical units.
        for (const int d : {0, -1, 1}) {
            const QPoint device(dev.left() + dx + d, dev.top() + dy + d);
            const QPointF local = QPointF(device) / dpr - QPointF(org);
            QMouseEvent press(QEvent::MouseButtonPress, local, pb->mapToGlobal(local), Qt::LeftButton,
                              Qt::LeftButton, {});
            QCoreApplication::sendEvent(pb, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, local, pb->mapToGlobal(local), Qt::LeftButton,
                                Qt::NoButton, {});
            QCoreApplication::sendEvent(pb, &release);
            const TPointF got = Frame->View().ScreenVM()->toPt(Frame->Pointer().FirstMouse.Pt);
            EXPECT_EQ(std::lround(got.X), nx + d) << where << " device column " << device.x();
            EXPECT_EQ(std::lround(got.Y), ny + d) << where << " device row " << device.y();
        }
    }
}

namespace {

// Overlapping squares in colours with alpha (drawing order shows), n of them from index from.
TRefPtr<TGroupShape> SquaresGroup(int from, int n)
{
    auto g = MakeRef<TGroupShape>();
    for (int i = from; i < from + n; ++i) {
        const float x = float(10 + (i * 23) % 220), y = float(10 + (i * 41) % 180);
        g->AddChild(TRefPtr<TShape>(
            MakeRectShape(x, y, x + 25, y + 18, 0x90000000u | (uint32_t(i) * 0x0B1D2Fu & 0xFFFFFFu))));
    }
    g->RecalcBounds();
    return g;
}

} // namespace

// A large group is drawn member by member, so a step ends within it; the pixels stay one drawing's.
TEST_F(CanvasStepsTest, StepsEndWithinALargeGroup)
{
    constexpr int kBig = TEditingFrame::kBackgroundGroupSplit + 16;
    struct TCase {
        const char* Name;
        std::function<std::vector<TRefPtr<TShape>>()> Build; // the list's shapes
        int Shapes; // drawn one by one
    };
    const TCase cases[] = {
        {"one large group", [] { return std::vector<TRefPtr<TShape>>{SquaresGroup(0, kBig)}; }, kBig},
        {"between shapes",
         [] {
             return std::vector<TRefPtr<TShape>>{MakeRectShape(5, 5, 120, 90, 0xA0FF0000), SquaresGroup(0, kBig),
                                                 MakeRectShape(60, 40, 200, 150, 0xA00000FF)};
         },
         kBig + 2},
        {"nested in a group with a small group",
         [] {
             auto outer = SquaresGroup(0, 3);
             outer->AddChild(TRefPtr<TShape>(SquaresGroup(3, kBig)));
             outer->AddChild(TRefPtr<TShape>(SquaresGroup(200, 5)));
             outer->RecalcBounds();
             return std::vector<TRefPtr<TShape>>{TRefPtr<TShape>(outer)};
         },
         3 + kBig + 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Frame->ShapeList()->FreeRefs();
        for (TRefPtr<TShape>& shape : c.Build())
            AddShape(std::move(shape));
        const QImage whole = DrawnAtOnce();

        Frame->SetBackgroundStepShapes(7);
        const int64_t steps = Frame->BackgroundSteps(), shapes = Frame->BackgroundShapesDrawn();
        Frame->doRedraw();
        ASSERT_TRUE(Frame->BackgroundPending());
        EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapes, 7);
        ASSERT_TRUE(RunSteps());
        EXPECT_EQ(AsDrawn(), whole);
        EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapes, c.Shapes);
        EXPECT_EQ(Frame->BackgroundSteps() - steps, (c.Shapes + 6) / 7 - 1);
    }
    Frame->SetBackgroundStepShapes(0);
}

// Few shapes of many points each: their drawing is long by the points alone, so the player draws
// them all, in steps that end by the bytes the shapes hold; a first step that reaches the end of the
// page but holds more than a step's share is drawn by the player too, not replayed here.
TEST_F(CanvasStepsTest, ShapesOfManyPointsAreDrawnByThePlayer)
{
    constexpr int kZigzags = 40, kZigzagPoints = 4000;
    struct TCase {
        const char* Name;
        std::function<void()> Build;
        int Shapes;
        int64_t LeastSteps; // after the first
    };
    const int kSmall = TEditingFrame::kBackgroundFirstStepShapes + 20;
    const int64_t zigzagBytes = MakeZigzagShape(0, 0, 1, 1, kZigzagPoints)->HeldBytes();
    const TCase cases[] = {
        {"few shapes of many points",
         [&] {
             for (int i = 0; i < kZigzags; ++i)
                 AddShape(MakeZigzagShape(10, 10 + 4.5f * float(i), 220, 3, kZigzagPoints));
         },
         kZigzags, kZigzags * zigzagBytes / TEditingFrame::kBackgroundStepBytes - 1},
        {"many small shapes, then one of many points",
         [&] {
             for (int i = 0; i < kSmall; ++i) {
                 const float x = float(5 + (i * 7) % 240), y = float(5 + (i * 11) % 200);
                 AddShape(MakeRectShape(x, y, x + 6, y + 4, 0xC0000000u | (uint32_t(i) * 0x050A0Fu & 0xFFFFFFu)));
             }
             AddShape(MakeZigzagShape(10, 100, 220, 30, 20 * kZigzagPoints));
         },
         kSmall + 1, 0},
    };
    Frame->SetBackgroundStepShapes(0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Frame->ShapeList()->FreeRefs();
        Frame->doRedraw();
        const QImage page = AsDrawn();
        c.Build();
        const int64_t shapes = Frame->BackgroundShapesDrawn(), recorded = Frame->BackgroundShapesRecorded();
        const int64_t steps = Frame->BackgroundSteps(), replayed = Frame->BackgroundStepsReplayed();
        Frame->doRedraw();
        ASSERT_TRUE(Frame->BackgroundPending());
        EXPECT_EQ(AsDrawn(), page); // nothing drawn here
        ASSERT_TRUE(RunSteps());
        EXPECT_NE(AsDrawn(), page);
        EXPECT_EQ(Frame->BackgroundShapesDrawn() - shapes, c.Shapes);
        EXPECT_EQ(Frame->BackgroundShapesRecorded() - recorded, c.Shapes);
        EXPECT_GE(Frame->BackgroundSteps() - steps, c.LeastSteps);
        EXPECT_EQ(Frame->BackgroundStepsReplayed() - replayed, Frame->BackgroundSteps() - steps + 1);
    }
}

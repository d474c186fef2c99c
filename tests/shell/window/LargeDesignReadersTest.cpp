// Tools that read the view's picture, on the real main window with a design whose drawing is long by
// its points: the eye dropper and the sketch tool work while the drawing goes on, the window's loop
// turning, and what they read or trace agrees with the finished picture. The background player is
// held, so the drawing lasts until let go.
#include "MainWindowFixture.h"
#include "document/ShapeDoc.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/SketchTool.h"
#include "foundation/hub/Data.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QMouseEvent>
#include <QTimer>

class LargeDesignReadersTest : public MainWindowTest {
protected:
    static constexpr uint32_t Red = 0xFFFF0000;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        Win->ShowEditor();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
        Idle();
        FTurner.setInterval(0);
        QObject::connect(&FTurner, &QTimer::timeout, [this] { ++Turns; });
        FTurner.start();
    }
    void TearDown() override
    {
        FTurner.stop();
        if (Win && F())
            F()->HoldBackgroundPlayer(false);
        MainWindowTest::TearDown();
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    QWidget* Canvas() const { return F()->Canvas(); }

    // Sixty zigzags of 4,000 points (far fewer shapes than a drawing step's least, so long by their
    // points alone) and a red square right of them, at one pixel a millimetre; drawn once.
    void MakeLargeDesign()
    {
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        F()->View().SetViewTransform(1, 0, 0);
        F()->ShapeListUndo().BeginChange(false);
        for (int i = 0; i < 60; ++i)
            AddShapeOwned(*F()->ShapeList(), MakeZigzagShape(20, 20 + 2.5f * float(i), 120, 2, 4000));
        AddShapeOwned(*F()->ShapeList(), MakeRectShape(200, 40, 240, 80, Red));
        F()->ShapeListUndo().EndChange(true);
        GlobalDocEditor()->CurrDoc()->SetChanged(false);
        Idle();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !F()->BackgroundPending(); }, 60000));
    }
    // The view drawn again, by the held player: the drawing stays pending until let go.
    void StartHeldDrawing()
    {
        F()->HoldBackgroundPlayer(true);
        F()->doRedraw();
        ASSERT_TRUE(F()->BackgroundPending());
    }
    // The canvas's point over the job point (x, y) millimetres.
    QPoint At(float x, float y) const
    {
        const TPointF p = F()->View().ScreenVM()->toPt(TPointF{x, y});
        const qreal s = Canvas()->devicePixelRatioF();
        return QPoint(int(std::lround(p.X / s)), int(std::lround(p.Y / s)));
    }
    // The view's picture as far as it is drawn, at the job point (x, y).
    uint32_t DrawnPixel(float x, float y) const
    {
        const TPointF p = F()->View().ScreenVM()->toPt(TPointF{x, y});
        const QImage* img = F()->LayerMan()->BackgroundAsDrawn()->BM();
        return uint32_t(img->pixel(int(std::floor(p.X)), int(std::floor(p.Y))));
    }
    // The trace's blue lies over the pixel (its line is smoothed over two rows, so it is never the
    // trace's colour alone): over the white page or the red square, blue wins.
    static bool Traced(uint32_t Pixel) { return qBlue(Pixel) > qRed(Pixel) && qBlue(Pixel) >= 0x80; }
    void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        QMouseEvent e(Type, P, Canvas()->mapToGlobal(P), Button, Buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &e);
        QCoreApplication::processEvents();
    }
    // The loop turns 50 times more while the drawing stays pending; false when it ended first.
    bool TurnsWhilePending()
    {
        const int from = Turns;
        (void)QTest::qWaitFor([&] { return !F()->BackgroundPending() || Turns >= from + 50; }, 30000);
        return F()->BackgroundPending() && Turns >= from + 50;
    }
    void LetTheDrawingFinish()
    {
        F()->HoldBackgroundPlayer(false);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !F()->BackgroundPending(); }, 60000));
    }

    int Turns = 0;

private:
    QTimer FTurner;
};

// The eye dropper over a shape picks the colour the finished picture has there at once: it neither
// waits for the drawing nor draws the whole view on the window's thread.
TEST_F(LargeDesignReadersTest, TheEyeDropperPicksTheFinishedColourWhileTheDrawingGoesOn)
{
    MakeLargeDesign();
    F()->SetEditMode(TEditMode::EyeDropper);
    ASSERT_EQ(F()->EditMode(), TEditMode::EyeDropper);
    StartHeldDrawing();
    const int64_t replayed = F()->BackgroundStepsReplayed();
    Send(QEvent::MouseMove, At(220, 60), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(F()->BackgroundPending());
    EXPECT_EQ(F()->BackgroundStepsReplayed(), replayed); // nothing let through the held player
    EXPECT_EQ(F()->PointerState().EyeDropCol, Red);
    EXPECT_TRUE(TurnsWhilePending());
    LetTheDrawingFinish();
    EXPECT_EQ(DrawnPixel(220, 60), Red);
    // Off the shapes nothing is picked, as before.
    Send(QEvent::MouseMove, At(300, 120), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(F()->PointerState().EyeDropCol, 0u);
}

// A sketch stroke starts and traces while the drawing goes on; the trace stays on the picture as the
// player's drawing lands under it, and the release makes the stroke's shape.
TEST_F(LargeDesignReadersTest, TheSketchTracesWhileTheDrawingGoesOnAndKeepsItsTraceOverIt)
{
    MakeLargeDesign();
    TDataBool on(PropID("PID_bEditMode_Sketch"), true);
    ASSERT_TRUE(F()->SetProperty(&on));
    ASSERT_EQ(F()->EditMode(), TEditMode::Sketch);
    const int32_t shapes = F()->ShapeList()->Count();
    StartHeldDrawing();
    const int64_t replayed = F()->BackgroundStepsReplayed();
    // Across the red square: the trace lies over a shape the player has not drawn yet.
    Send(QEvent::MouseButtonPress, At(180, 60), Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(F()->Freehand().SketchMode(), nullptr);
    EXPECT_TRUE(F()->Freehand().SketchMode()->Capturing());
    for (int x = 182; x <= 260; x += 2) {
        Canvas()->repaint();
        Send(QEvent::MouseMove, At(float(x), 60), Qt::NoButton, Qt::LeftButton);
    }
    EXPECT_TRUE(F()->BackgroundPending());
    EXPECT_EQ(F()->BackgroundStepsReplayed(), replayed);
    EXPECT_TRUE(TurnsWhilePending());
    EXPECT_TRUE(Traced(DrawnPixel(220, 60))) << std::hex << DrawnPixel(220, 60);
    EXPECT_EQ(DrawnPixel(150, 60), DrawnPixel(150, 100)); // a bare page before the stroke's start
    LetTheDrawingFinish();
    EXPECT_TRUE(Traced(DrawnPixel(220, 60))) << std::hex << DrawnPixel(220, 60);
    EXPECT_EQ(DrawnPixel(220, 50), Red);
    Send(QEvent::MouseButtonRelease, At(260, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(F()->ShapeList()->Count(), shapes + 1);
}

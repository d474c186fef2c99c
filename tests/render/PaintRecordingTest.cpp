// Paint recordings and their player: what a painter draws on a recording comes out of a replay onto
// an image pixel for pixel as when drawn on the image directly, and the player replays recordings in
// order on its own thread, hands pictures back only of the drawing in force, and drains on request.
#include "render/gl/PaintRecording.h"
#include "render/gl/PicturePlayer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The shapes below use fixed coordinates chosen for this size, while the clips and whole-canvas
// fills are built from the two constants. A smaller canvas would push shapes off the image and
// leave less for the comparisons to see.
constexpr int kW = 160, kH = 120;

// Each call gives a new image with the same pixels, so a later call can stand for the untouched
// ground when a result is compared. The ground is tinted and opaque, so that multiplying and alpha
// blending leave visible traces.
QImage Base()
{
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFF0F0E0);
    return img;
}

// The painter as the view's background drawing sets it up.
void Prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setClipRect(QRect(0, 0, kW, kH));
    // The saved state stays open on return, so every caller must restore once after its drawing.
    // The second clip replaces the first and leaves columns 3 to 153 and rows 2 to 114; the
    // restore brings the whole canvas back.
    p.save();
    p.setClipRect(QRect(3, 2, kW - 9, kH - 7));
}

QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Colour and alpha vary with the position, so a shifted, flipped or badly filtered copy shows.
    // Alpha stays within 128 to 255: pixel (7, 2) gets red 280 % 256 = 24, green 120, blue 225 and
    // alpha 128 + 14 = 142.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, 128 + (x * y) % 128));
    return img;
}

QPainterPath Star(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees join every second corner of a pentagon, starting at the top. The
        // outline crosses itself, so with the path's default odd-even rule the fill has holes; the
        // ellipse adds curves to the straight lines.
        const qreal a = i * 4 * M_PI / 5;
        const QPointF pt(cx + r * std::sin(a), cy - r * std::cos(a));
        i == 0 ? p.moveTo(pt) : p.lineTo(pt);
    }
    p.closeSubpath();
    p.addEllipse(QPointF(cx, cy), r / 3, r / 4);
    return p;
}

// Draw runs twice, once on an image and once on a recording, so it must depend on nothing but the
// painter it is given. Name labels a failure in the trace.
struct TDrawCase {
    const char* Name;
    std::function<void(QPainter&)> Draw;
};

const std::vector<TDrawCase>& DrawCases()
{
    static const std::vector<TDrawCase> cases{
        {"stroke of a dashed path and a fill with alpha",
         [](QPainter& p) {
             QPen pen(QColor(20, 40, 200), 1.3, Qt::CustomDashLine);
             // Dashes and offset are in pen widths: at width 1.3 the pattern is 2.6, 1.3, 0.65 and
             // 1.3 pixels, starting 0.325 pixels in. A recording that lost the width or the offset
             // would shift the dashes.
             pen.setDashPattern({2, 1, 0.5, 1});
             pen.setDashOffset(0.25);
             p.strokePath(Star(60, 60, 50), pen);
             p.fillPath(Star(90, 50, 40), QColor(200, 30, 30, 120));
         }},
        {"draw path with pen and brush, thick and cosmetic",
         [](QPainter& p) {
             p.setPen(QPen(Qt::darkGreen, 6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
             p.setBrush(QColor(30, 200, 30, 90));
             p.drawPath(Star(70, 60, 45));
             // A cosmetic pen of width 0 draws one pixel wide whatever the transform.
             QPen c(Qt::black, 0, Qt::DashLine);
             c.setCosmetic(true);
             p.setPen(c);
             p.setBrush(Qt::NoBrush);
             p.drawPath(Star(80, 70, 30));
         }},
        {"rectangles filled and outlined, whole and fractional",
         [](QPainter& p) {
             // Whole and fractional rectangles reach a paint device through different overloads.
             // The fractional edges cover pixels partly under antialiasing, so rounding them in a
             // recording would change the result.
             p.fillRect(QRect(10, 10, 50, 30), QColor(0, 0, 255, 100));
             p.fillRect(QRectF(20.3, 25.6, 60.4, 33.2), QBrush(QColor(255, 0, 0, 160)));
             p.fillRect(QRectF(40.5, 60.5, 20, 20), Qt::Dense4Pattern);
             p.setPen(QPen(Qt::magenta, 1));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(5.5, 5.5, 100, 80));
             p.drawRect(QRect(30, 30, 40, 40));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(10, 120, 10, 200));
             p.drawRect(QRectF(70.25, 20.75, 30.5, 40.5));
         }},
        {"lines, points, ellipses and polygons",
         [](QPainter& p) {
             p.setPen(QPen(Qt::black, 1));
             p.drawLine(QLine(0, 0, 150, 110));
             p.drawLine(QLineF(3.5, 100.2, 140.7, 4.1));
             p.setPen(QPen(Qt::blue, 3.5, Qt::DotLine));
             p.drawEllipse(QRectF(20.2, 30.3, 70.5, 40.1));
             p.drawEllipse(QRect(100, 60, 30, 30));
             p.drawPoint(QPointF(12.5, 80.5));
             const QPointF poly[] = {{10, 10}, {60, 20}, {40, 70}, {90, 100}};
             p.drawPolyline(poly, 4);
             p.setBrush(QColor(250, 200, 0, 140));
             p.drawPolygon(poly, 4, Qt::WindingFill);
             const QPoint ipoly[] = {{100, 10}, {150, 40}, {120, 80}};
             p.drawConvexPolygon(ipoly, 3);
         }},
        {"transform, opacity, composition and clip path",
         [](QPainter& p) {
             p.save();
             p.translate(30.5, 12.25);
             p.rotate(17);
             p.scale(1.3, 0.8);
             p.setOpacity(0.6);
             QPainterPath clip;
             clip.addEllipse(QRectF(0, 0, 90, 70));
             // The clip is given in the moved, turned and scaled coordinates and is intersected
             // with the clip already in force, so it depends on the steps before it. The restore
             // undoes transform, opacity and clip together.
             p.setClipPath(clip, Qt::IntersectClip);
             p.fillRect(QRectF(-10, -10, 120, 100), QColor(0, 100, 200));
             p.restore();
             p.setCompositionMode(QPainter::CompositionMode_Multiply);
             p.fillPath(Star(80, 60, 50), QColor(255, 128, 0, 200));
             p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             // With clipping off, the red square also reaches columns 0 to 2 and rows 0 to 1,
             // which the view's clip had kept out. A replay that left the clip on would miss them.
             p.setClipping(false);
             p.fillRect(QRectF(0, 0, 8, 8), Qt::red);
         }},
        {"pictures scaled and transformed",
         [](QPainter& p) {
             const QImage img = Picture(12, 9);
             p.drawImage(QRectF(10.5, 10.5, 60, 45), img, QRectF(0, 0, 12, 9));
             p.setTransform(QTransform(0.8, 0.3, -0.2, 1.1, 70.3, 20.7));
             p.drawImage(QRectF(0, 0, 48, 36), img);
             p.resetTransform();
             // The last picture is drawn without smoothing, so the change of the hint itself has
             // to be replayed.
             p.setRenderHint(QPainter::SmoothPixmapTransform, false);
             p.drawImage(QPointF(100, 80), img);
         }},
    };
    return cases;
}

} // namespace

TEST(PaintRecording, AReplayDrawsThePixelsOfTheDirectDrawing)
{
    for (const TDrawCase& c : DrawCases()) {
        SCOPED_TRACE(c.Name);
        QImage direct = Base();
        {
            QPainter p(&direct);
            Prepare(p);
            c.Draw(p);
            p.restore();
        }
        QImage replayed = Base();
        // The painter on the recording gets the same preparation, so hints, clips and the save are
        // recorded too. The replaying painter is left at its defaults and must get all of them
        // from the recording.
        TPaintRecording rec(replayed);
        {
            QPainter p(&rec);
            Prepare(p);
            c.Draw(p);
            p.restore();
        }
        EXPECT_TRUE(rec.Faithful());
        EXPECT_GT(rec.Size(), 0u);
        {
            QPainter p(&replayed);
            rec.Replay(p);
        }
        // Guards against a case that draws nothing, where two untouched images would agree.
        EXPECT_NE(direct, Base());
        EXPECT_EQ(replayed, direct);
    }
}

TEST(PaintRecording, TextIsNotKeptAndSaysSo)
{
    QImage img = Base();
    TPaintRecording rec(img);
    {
        QPainter p(&rec);
        p.drawText(QPointF(10, 40), QStringLiteral("text"));
    }
    EXPECT_FALSE(rec.Faithful());
}

namespace {

// A recording that fills R with C.
std::unique_ptr<TPaintRecording> FillRecording(const QImage& Like, const QRect& R, QRgb C)
{
    auto rec = std::make_unique<TPaintRecording>(Like);
    // The painter is still active at the return. The result takes over the recording first and the
    // painter is destroyed after that, so it ends on a device that still exists.
    QPainter p(rec.get());
    p.fillRect(R, QColor::fromRgba(C));
    return rec;
}

} // namespace

TEST(PicturePlayer, ReplaysInOrderAndHandsBackOnlyTheDrawingInForce)
{
    // The notice comes from the player's thread, hence the atomic. The counter is declared before
    // the player so that it outlives it.
    std::atomic<int> shown{0};
    TPicturePlayer player([&] { ++shown; });
    QImage view = Base();
    const QRect clip(0, 0, kW, kH);

    // Overlapping fills: the last one wins where they meet, as drawn in order.
    player.Hold(true);
    player.Start(view, clip);
    // The second recording sets the first flag and the third sets the other one; the first
    // recording sets neither and brings no notice. That is why three replays give two notices.
    player.Add(FillRecording(view, QRect(0, 0, 80, 80), 0xFFFF0000), false, false);
    player.Add(FillRecording(view, QRect(40, 40, 80, 80), 0xFF0000FF), true, false);
    player.Add(FillRecording(view, QRect(60, 0, 20, 120), 0xFF00FF00), false, true);
    bool complete = true;
    EXPECT_FALSE(player.TakeShown(view, complete)) << "nothing replayed while held";
    const int64_t replayed = player.Replayed();
    player.Hold(false);
    player.WaitIdle();
    EXPECT_EQ(player.Replayed() - replayed, 3);
    EXPECT_EQ(shown.load(), 2);
    ASSERT_TRUE(player.TakeShown(view, complete));
    EXPECT_TRUE(complete);
    EXPECT_FALSE(player.HasDrawing());
    // The probes lie under red alone, under red and blue, under all three fills, and under none.
    // At (70, 50) the green fill wins because it was added last.
    EXPECT_EQ(view.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(view.pixel(50, 50), 0xFF0000FFu);
    EXPECT_EQ(view.pixel(70, 50), 0xFF00FF00u);
    EXPECT_EQ(view.pixel(150, 10), Base().pixel(150, 10));

    // A drawing dropped (or replaced) while queued: none of it is replayed or handed back.
    const QImage before = view;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "cancelled");
        player.Hold(true);
        player.Start(view, clip);
        player.Add(FillRecording(view, clip, 0xFF123456), true, true);
        // Read while the player is held, so the count cannot move before the drawing is dropped.
        const int64_t r0 = player.Replayed();
        if (replace)
            player.Start(view, clip);
        else
            player.Cancel();
        player.Hold(false);
        player.WaitIdle();
        EXPECT_EQ(player.Replayed(), r0);
        EXPECT_FALSE(player.TakeShown(view, complete));
        EXPECT_EQ(view, before);
    }
    // The last pass leaves a started drawing without recordings; it is dropped here.
    player.Cancel();
}

TEST(PicturePlayer, WaitIdleReturnsOnlyOnceTheHandBackIsAnnounced)
{
    // A slow owner's notice: the wait must not end between the image and its notice.
    std::atomic<int> shown{0};
    TPicturePlayer player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++shown;
    });
    QImage view = Base();
    player.Start(view, QRect(0, 0, kW, kH));
    player.Add(FillRecording(view, QRect(0, 0, 10, 10), 0xFFFF0000), false, true);
    player.WaitIdle();
    EXPECT_EQ(shown.load(), 1);
    // Starts out false, so the true expected below has to come from the call.
    bool complete = false;
    EXPECT_TRUE(player.TakeShown(view, complete));
    EXPECT_TRUE(complete);
}

TEST(PicturePlayer, DrainFinishesTheDrawingEvenWhileHeld)
{
    TPicturePlayer player(nullptr);
    QImage view = Base();
    player.Hold(true);
    // The clip covers columns 10 to 109 and rows 10 to 59, while the recording fills the whole
    // canvas. Pixel (20, 20) therefore changes and (5, 5) does not.
    player.Start(view, QRect(10, 10, 100, 50));
    player.Add(FillRecording(view, QRect(0, 0, kW, kH), 0xFF202020), false, false);
    ASSERT_TRUE(player.Drain(view));
    EXPECT_EQ(view.pixel(20, 20), 0xFF202020u);
    EXPECT_EQ(view.pixel(5, 5), Base().pixel(5, 5)) << "only the drawing's clip is handed back";
    EXPECT_FALSE(player.HasDrawing());
    // The first drain took the drawing, so a second one has nothing to hand back.
    EXPECT_FALSE(player.Drain(view));
    // Recordings still queued when the player goes are dropped with it.
    player.Start(view, QRect(0, 0, kW, kH));
    player.Add(FillRecording(view, QRect(0, 0, kW, kH), 0xFF303030), true, true);
}

// View layers (fades, recording, bitmaps) and the layer manager (invalidation, paint order,
// scrolling, dimmed background). The fade clock is injected; painting goes to QImages.
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLSharedBitmaps.h"
#include "render/PixelProbe.h"
#include <QPainter>
#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <QThread>
#include <QTimer>
#include <stdexcept>

using corvane::test::BlankImage;
using corvane::test::PixelNear;

namespace {

// Exercises view layers on their own and then inside a TLayerManager, comparing callbacks and
// painted pixels with worked-out values. Small helpers build the layers, which are moved into the
// manager and reached afterwards through Findlayer. Invalidation tests hook a Recorder in as the
// repaint callback and compare the exact rectangles in order; painting tests draw through a
// TGLGraphics on a blank image and probe single pixels. The dim flag and the bitmap registry are
// shared beyond one object, so the tests that change them also put them back.
constexpr uint32_t kGLLayerManagerRed = 0xFFFF0000, kGLLayerManagerBlue = 0xFF0000FF, kGreen = 0xFF00FF00,
                   kGLLayerManagerNone = 0;

// Replaces the tick source behind fading with a plain counter, so a test decides how much time
// passes between two fade steps. Fade and Manager are aliases of this one fixture and differ just
// in the suite name they give the tests.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures the fixture itself, so TearDown has to replace the source before the
        // fixture is destroyed; a later tick read would otherwise go through a dangling pointer.
        SetTickMSSource([this] { return now; });
    }
    void TearDown() override { SetTickMSSource({}); }
    // Current tick in milliseconds. It stands still unless a test adds to it, so a fade with delay
    // 0 can take several steps at the same tick.
    uint32_t now = 1000;
};

using Fade = FakeClock;
using Manager = FakeClock;

// Builds a layer whose paint callback appends its id to the vector, which then holds the paint
// order. The vector is captured by pointer and must outlive the last repaint of the layer.
std::unique_ptr<TGDILayer> Drawer(int32_t id, const TRect& bounds, std::vector<int32_t>* order)
{
    auto l = std::make_unique<TGDILayer>(id, ltStatic);
    l->SetLayerData([id, order](TGLGraphics*, const TRect&) { order->push_back(id); }, bounds);
    return l;
}

// Gives a layer with bounds but no content, for tests that look at invalidation and scrolling
// rather than at pixels.
std::unique_ptr<TGLLayer> Plain(int32_t id, const TRect& bounds)
{
    auto l = std::make_unique<TGLLayer>(id, ltNone);
    l->SetBounds(bounds);
    return l;
}

// The bitmap is sized and filled before Create takes over the unique_ptr, because the caller keeps
// just the shared reference afterwards.
ISharedGLBMRef SolidBitmap(int w, int h, uint32_t col)
{
    auto bm = std::make_unique<TGLBitmap>();
    bm->SetSize(w, h);
    bm->Clear(col);
    return TSharedGLBM::Create(std::move(bm));
}

// Keeps repaint requests in arrival order. Proc captures the address of this object, so a Recorder
// must stay where it is while a manager can still call the callback.
struct Recorder {
    std::vector<TRect> calls;
    TOnInvalidateGLScreenAreaProc Proc()
    {
        return [this](const TRect& r) { calls.push_back(r); };
    }
};

} // namespace

// The default fade-in starts at level 0, waits 1000 ms and then climbs by 15 per step. Since 17 *
// 15 = 255, it takes 17 steps and the last one lands exactly on full level.
TEST_F(Fade, DefaultFadeInWaitsASecondThenRisesBy15)
{
    TAlphaLayer l(1, ltFloating);
    l.SetLayerData(SolidBitmap(4, 4, kGLLayerManagerRed), TRect(0, 0, 4, 4));
    l.SetDefault_FadeIn_Params();
    EXPECT_TRUE(l.CanFade());
    EXPECT_EQ(l.FadeLevel(), 0);
    now += 950;
    // 950 ms is still short of the delay; the next 50 ms complete it, so the first call in the
    // loop below already steps.
    EXPECT_FALSE(l.DoFade());
    now += 50;
    std::vector<int32_t> levels;
    // The loop ends because DoFade returns false once the end level has been reached, which is
    // also what tells a caller that no repaint is needed.
    while (l.DoFade()) {
        levels.push_back(l.FadeLevel());
        now += 50;
    }
    ASSERT_EQ(levels.size(), 17u);
    EXPECT_EQ(levels.front(), 15);
    EXPECT_EQ(levels[1], 30);
    EXPECT_EQ(levels.back(), 255);
}

// A pulsing fade clamps at the limit it passes and then runs back. In the first case 200 + 100 =
// 300 becomes 255, and on the way down 55 - 100 = -45 becomes 0. The second case starts at the
// high end with a negative step and must mirror this.
TEST_F(Fade, PulseBouncesBetweenStartAndEnd)
{
    struct Case {
        int32_t start, end, step;
        std::vector<int32_t> levels;
    } cases[] = {
        {0, 255, 100, {100, 200, 255, 155, 55, 0, 100}},
        {255, 0, -100, {155, 55, 0, 100, 200, 255, 155}},
    };
    for (const auto& k : cases) {
        TVectorLayer l(1, ltTop);
        // Delay 0 lets each DoFade call step at once, so the clock need not move in this test.
        l.SetFadeParams(0, k.start, k.end, k.step, true);
        std::vector<int32_t> got;
        for (size_t i = 0; i < k.levels.size(); ++i) {
            EXPECT_TRUE(l.DoFade());
            got.push_back(l.FadeLevel());
        }
        EXPECT_EQ(got, k.levels);
    }
}

// The delay applies again after each turn, not just before the first step. The step of 10 lands
// exactly on the end level, which makes the turn take one call more than in a pulse that
// overshoots: 10 + 10 = 20 is clamped to 10, and that call does the turning.
TEST_F(Fade, PulseWaitsTheDelayAtEachTurn)
{
    TVectorLayer l(1, ltTop);
    l.SetFadeParams(100, 0, 10, 10, true);
    EXPECT_FALSE(l.DoFade());
    now += 100;
    EXPECT_TRUE(l.DoFade()); // 10: the end reached, turn
    EXPECT_EQ(l.FadeLevel(), 10);
    EXPECT_TRUE(l.DoFade()); // exactly at the end is not past it
    EXPECT_EQ(l.FadeLevel(), 10);
    EXPECT_FALSE(l.DoFade()); // turned: waits again
    now += 100;
    EXPECT_TRUE(l.DoFade());
    EXPECT_EQ(l.FadeLevel(), 0);
}

// DoFade must return false for a layer type without fading, for a vector layer that was given no
// fade parameters, and for a fade whose start and end are equal.
TEST_F(Fade, LayersWithoutFadeOrHiddenAtLevelZero)
{
    TGLLayer base(1, ltNone);
    EXPECT_FALSE(base.DoFade());
    TVectorLayer v(2, ltNone);
    EXPECT_FALSE(v.DoFade());
    v.SetFadeParams(0, 0, 0, 5, false);
    EXPECT_FALSE(v.DoFade()); // already at the end
}

// Recording yields both the display list and the layer bounds. The layer bounds are the list
// bounds grown by 2 on each side, so (10,10)-(20,30) becomes (8,8)-(22,32), while the list itself
// keeps the tight rectangle. Scrolling has to move the two together.
TEST(VectorLayer, RecordingSetsListAndBounds)
{
    TVectorLayer l(107, ltStatic);
    auto cex = l.StartRecording(2);
    EXPECT_EQ(cex->Scale(), 2.0f);
    cex->DrawRect(TRect(10, 10, 20, 30), kGLLayerManagerRed, dsSolid);
    l.EndRecording(std::move(cex));
    ASSERT_NE(l.GLMetafile(), nullptr);
    EXPECT_EQ(l.Bounds(), TRect(8, 8, 22, 32));
    l.Scrollby(5, -5);
    EXPECT_EQ(l.Bounds(), TRect(13, 3, 27, 27));
    EXPECT_EQ(l.GLMetafile()->Bounds(), TRect(15, 5, 25, 25));

    // An empty recording leaves the empty accumulator as it is, without the margin of 2. Code that
    // reads Bounds must expect this value as well as ordinary rectangles.
    l.EndRecording(l.StartRecording(1)); // nothing recorded
    EXPECT_EQ(l.Bounds(), GLEmptyAccumRect);
    l.Scrollby(5, 5); // the accumulator is not moved
    EXPECT_EQ(l.Bounds(), GLEmptyAccumRect);
    l.EndRecording(nullptr);
    EXPECT_EQ(l.Bounds(), GLEmptyAccumRect);
}

// An area that starts at 97 shares just the edge with bounds ending at 97 and still triggers
// drawing; 98 does not. The probed pixel at x = 90 lies left of both areas, so it also shows that
// DrawTo paints the list without clipping it to the area.
TEST(VectorLayer, DrawsWhenBoundsTouchTheAreaInclusively)
{
    TVectorLayer l(1, ltStatic);
    auto cex = l.StartRecording(1);
    cex->SolidBox(TPoint(90, 50), kGLLayerManagerRed, 5); // (85,45)-(95,55), layer bounds end at 97
    l.EndRecording(std::move(cex));
    ASSERT_EQ(l.Bounds().Right, 97);
    for (auto [left, drawn] : {std::pair{97, true}, {98, false}}) {
        QImage img = BlankImage(120, 100);
        {
            QPainter p(&img);
            TGLGraphics gr(&p, false);
            l.DrawTo(&gr, TRect(left, 0, 120, 100));
        }
        EXPECT_TRUE(PixelNear(img, 90, 50, drawn ? kGLLayerManagerRed : kGLLayerManagerNone, 0)) << left;
    }
    // A fading layer at level 0 draws nothing; above 0 it draws fully.
    l.SetFadeParams(0, 0, 255, 1, false);
    QImage img = BlankImage(120, 100);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        l.DrawTo(&gr, TRect(0, 0, 120, 100));
        EXPECT_TRUE(PixelNear(img, 90, 50, kGLLayerManagerNone, 0));
        l.DoFade();
        l.DrawTo(&gr, TRect(0, 0, 120, 100));
    }
    EXPECT_TRUE(PixelNear(img, 90, 50, kGLLayerManagerRed, 0));
}

// Group calls on the layer return false until a recording has supplied a list. The reported
// rectangle is that of the group, (8,8)-(12,12), without the margin that the layer adds to its own
// bounds.
TEST(VectorLayer, GroupCallsForwardToTheList)
{
    TVectorLayer l(1, ltStatic);
    TRect r;
    EXPECT_FALSE(l.SetGroupVisible(1, false, r));
    auto cex = l.StartRecording(1);
    cex->BeginGroup(1);
    cex->SolidBox(TPoint(10, 10), kGLLayerManagerRed, 2);
    l.EndRecording(std::move(cex));
    EXPECT_TRUE(l.SetGroupVisible(1, false, r));
    EXPECT_EQ(r, TRect(8, 8, 12, 12));
    // No group 2 exists, so the call hides nothing; it brings back group 1, which was hidden
    // above, and reports the area of that group for repainting.
    EXPECT_TRUE(l.SetGroupEraseItem(2, r));
    EXPECT_EQ(r, TRect(8, 8, 12, 12));
}

// Unlike a vector layer, an alpha layer scales its bitmap by the fade level: level 128 turns
// opaque red into 0x80FF0000. The next step would give 256 and is clamped to 255.
TEST_F(Fade, AlphaLayerBlendsWithTheFadeLevel)
{
    TAlphaLayer l(1, ltFloating);
    l.SetLayerData(SolidBitmap(10, 10, kGLLayerManagerRed), TRect(5, 5, 15, 15));
    l.SetFadeParams(0, 0, 255, 128, false);
    const auto paint = [&] {
        QImage img = BlankImage(30, 30);
        {
            QPainter p(&img);
            TGLGraphics gr(&p, false);
            l.DrawTo(&gr, TRect(0, 0, 30, 30));
        }
        return img;
    };
    EXPECT_TRUE(PixelNear(paint(), 10, 10, kGLLayerManagerNone, 0));
    l.DoFade(); // 128
    EXPECT_TRUE(PixelNear(paint(), 10, 10, 0x80FF0000, 2));
    l.DoFade(); // 255
    const QImage full = paint();
    EXPECT_TRUE(PixelNear(full, 5, 5, kGLLayerManagerRed, 0));
    // Right and bottom are exclusive when painting: the bitmap covers pixels 5 to 14, so pixel 15
    // stays blank.
    EXPECT_TRUE(PixelNear(full, 15, 15, kGLLayerManagerNone, 0));
    l.Scrollby(10, 0);
    EXPECT_EQ(l.Bounds(), TRect(15, 5, 25, 15));
    // Scrolling goes straight into the bounds and leaves the separate scroll offset at zero;
    // moving both would shift the bitmap twice.
    EXPECT_EQ(l.Scrolled(), TPoint(0, 0));
    EXPECT_TRUE(PixelNear(paint(), 20, 10, kGLLayerManagerRed, 0));
}

// The registry is a singleton, so it is reset at the start, to make the ids begin at 1, and again
// at the end, to leave no bitmaps behind for other tests.
TEST(SharedBitmaps, RegistryByIdAndBuilders)
{
    auto& reg = TSharedGLBitmapList::Instance();
    reg.Reset();
    EXPECT_EQ(reg.GetNextID(), 1);
    EXPECT_EQ(reg.GetNextID(), 2);
    reg.RegisterBitmap(5, SolidBitmap(10, 6, kGLLayerManagerRed));
    ASSERT_NE(reg.Find(5), nullptr);
    // Registering null under an id removes the entry, and building a layer from an id that is not
    // registered gives null instead of an empty layer.
    reg.RegisterBitmap(5, nullptr);
    EXPECT_EQ(reg.Find(5), nullptr);
    EXPECT_EQ(CreateBitmapLayer(1, 5, TPointF(0, 0), false), nullptr);

    ISharedGLBMRef icon = SolidBitmap(10, 6, kGLLayerManagerRed);
    reg.RegisterBitmap(7, icon);
    // The position is the centre of the bitmap, reduced to whole pixels first: 50 - 10 / 2 = 45
    // and 20 - 6 / 2 = 17. The last argument decides whether the layer gets a fade.
    auto layer = CreateBitmapLayer(300, 7, TPointF(50.4f, 20.5f), true);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->LID(), 300);
    EXPECT_EQ(layer->LayerType(), ltFloating);
    EXPECT_EQ(layer->Bounds(), TRect(45, 17, 55, 23)); // centred on (50, 20)
    EXPECT_TRUE(layer->CanFade());
    EXPECT_EQ(layer->SharedBM(), icon);

    auto text = CreateBitmapTextLayer("Label", 301, 7, TPointF(50, 20));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->CanFade());
    const TRect b = text->Bounds();
    // The left edge is the same as for the icon alone, so the label widens the layer to the right
    // and the icon stays centred on the point. Text size depends on the font, hence the lower
    // limits instead of exact sizes.
    EXPECT_EQ(b.Left, 45);
    EXPECT_GT(b.Width(), 10 + 8);
    EXPECT_GE(b.Height(), 6);
    const TGLBitmap* bm = text->SharedBM()->BM();
    EXPECT_EQ(bm->GetWidth(), b.Width());
    EXPECT_EQ(bm->GetHeight(), b.Height());
    // The icon sits at the left, vertically centred; the label sits right of it.
    EXPECT_TRUE(PixelNear(*bm->BM(), 2, b.Height() / 2, kGLLayerManagerRed, 0));

    // Unregistering hands back the shared reference, so the caller can go on using the bitmap; a
    // second call finds nothing and returns null.
    EXPECT_EQ(reg.UnregisterBitmap(7), icon);
    EXPECT_EQ(reg.UnregisterBitmap(7), nullptr);
    reg.Reset();
}

// Layers are inserted out of order on purpose: the manager sorts them by id, and that order is the
// paint order. Layer 250 lies outside the area and 200 is hidden, which leaves 107, 220 and 300.
TEST_F(Manager, PaintsVisibleLayersInIdOrder)
{
    TLayerManager m;
    m.SetWindowSize(100, 100, 1, false);
    std::vector<int32_t> order;
    m.UpdateLayer(300, Drawer(300, TRect(0, 0, 50, 50), &order), false);
    m.UpdateLayer(107, Drawer(107, TRect(0, 0, 50, 50), &order), false);
    m.UpdateLayer(220, Drawer(220, TRect(0, 0, 50, 50), &order), false);
    m.UpdateLayer(250, Drawer(250, TRect(60, 60, 70, 70), &order), false); // does not touch
    m.UpdateLayer(200, Drawer(200, TRect(0, 0, 50, 50), &order), false);
    m.SetLayerVisibility(200, false, false);
    EXPECT_EQ(m.LayerCount(), 5);
    EXPECT_EQ(m.GetLayerItem(0)->LID(), 107);
    EXPECT_EQ(m.GetLayerItem(5), nullptr);
    QImage img = BlankImage(100, 100);
    QPainter p(&img);
    TGLGraphics gr(&p, false);
    m.DoRepaintArea(&gr, TRect(0, 0, 40, 40));
    EXPECT_EQ(order, (std::vector<int32_t>{107, 220, 300}));
    order.clear();
    m.DoRepaintArea(&gr, TRect(-10, -10, 0, 200)); // clamped to nothing
    m.DoRepaintArea(nullptr, TRect(0, 0, 40, 40));
    EXPECT_TRUE(order.empty());
}

// When a layer is replaced, the old and new areas are compared with their union. If the two areas
// together are smaller than the union, they are sent separately, old one first; otherwise the
// union goes out as one request. Case two: 100 + 100 = 200 against 12 * 12 = 144, so one request.
TEST_F(Manager, ReplacingALayerInvalidatesSeparatelyOrTheUnion)
{
    struct Case {
        TRect newR;
        std::vector<TRect> want;
    } cases[] = {
        {TRect(1000, 1000, 1010, 1010), {TRect(0, 0, 10, 10), TRect(1000, 1000, 1010, 1010)}},
        {TRect(2, 2, 12, 12), {TRect(0, 0, 12, 12)}},                      // 200 is not below 144
        {TRect(5, 5, 15, 15), {TRect(0, 0, 10, 10), TRect(5, 5, 15, 15)}}, // 200 < 225
    };
    for (const auto& k : cases) {
        TLayerManager m;
        m.SetWindowSize(2000, 2000, 1, false);
        Recorder rec;
        m.SetOnInvalidateRepaint(rec.Proc());
        m.UpdateLayer(107, Plain(107, TRect(0, 0, 10, 10)), false);
        EXPECT_TRUE(rec.calls.empty());
        m.UpdateLayer(107, Plain(107, k.newR), true);
        EXPECT_EQ(rec.calls, k.want);
    }
}

// Adding, refreshing and removing a layer cost one request apiece, which makes three. Ids that
// hold no layer must add none, and neither must a layer that is already hidden when it arrives.
TEST_F(Manager, AddRemoveAndRefreshLayers)
{
    TLayerManager m;
    m.SetWindowSize(200, 200, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.UpdateLayer(5, Plain(5, TRect(0, 0, 10, 10)), true);
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(0, 0, 10, 10)}));
    m.RefreshLayer(5, true);
    EXPECT_EQ(rec.calls.back(), TRect(0, 0, 10, 10));
    m.UpdateLayer(5, nullptr, true);
    EXPECT_EQ(m.Findlayer(5), nullptr);
    EXPECT_EQ(rec.calls.size(), 3u);
    m.UpdateLayer(6, nullptr, true); // nothing there
    m.RefreshLayer(6, true);
    EXPECT_EQ(rec.calls.size(), 3u);
    // A hidden layer's bounds count as empty.
    auto hidden = Plain(7, TRect(0, 0, 10, 10));
    hidden->SetVisible(false);
    m.UpdateLayer(7, std::move(hidden), true);
    EXPECT_EQ(rec.calls.size(), 3u);
}

// Negative ids are commands and carry no layer: -1 turns dimming on and -2 turns it off. The flag
// is static and so applies to every manager, which is why the test must end with it off.
TEST_F(Manager, NegativeIdsSwitchTheDimmedBackgroundAndRepaintAll)
{
    TLayerManager m;
    m.SetWindowSize(100, 80, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.BeginUpdate();
    m.UpdateLayer(-1, nullptr, false);
    EXPECT_TRUE(TLayerManager::DimBackground());
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(0, 0, 100, 80)})); // at once, even inside an update
    m.EndUpdate();
    m.UpdateLayer(-2, nullptr, false);
    EXPECT_FALSE(TLayerManager::DimBackground());
    EXPECT_EQ(rec.calls.size(), 2u);
}

// Requests are held until the outermost EndUpdate; the inner one sends nothing. The ten areas
// share the corner (0,0) and overlap heavily, so some must merge, but the exact number is left
// open.
TEST_F(Manager, UpdateBracketBatchesInvalidations)
{
    TLayerManager m;
    m.SetWindowSize(500, 500, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.BeginUpdate();
    m.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        m.InvalidateArea(TRect(0, 0, 20 + i * 5, 20 + (i % 3) * 5)); // each overlapping the last
    m.EndUpdate();
    EXPECT_TRUE(rec.calls.empty());
    m.EndUpdate();
    EXPECT_FALSE(rec.calls.empty());
    EXPECT_LT(rec.calls.size(), 10u);
    // The nesting count must not drop below zero. The request that follows has to arrive at once,
    // as it would with no bracket at all.
    m.EndUpdate();                       // one too many: clamped
    m.InvalidateArea(TRect(1, 1, 2, 2)); // outside an update: at once
    EXPECT_EQ(rec.calls.back(), TRect(1, 1, 2, 2));
    m.BackgroundUpdated(TRect(3, 3, 4, 4));
    EXPECT_EQ(rec.calls.back(), TRect(3, 3, 4, 4));
    m.RedrawAll();
    EXPECT_EQ(rec.calls.back(), TRect(0, 0, 500, 500));
}

// Two different rectangles are in play: a group change repaints the tight group area
// (45,45)-(55,55), while showing or hiding the layer repaints its bounds with the margin of 2,
// (43,43)-(57,57).
TEST_F(Manager, VisibilityAndGroupVisibility)
{
    TLayerManager m;
    m.SetWindowSize(200, 200, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    auto v = std::make_unique<TVectorLayer>(10, ltStatic);
    auto cex = v->StartRecording(1);
    cex->BeginGroup(4);
    cex->SolidBox(TPoint(50, 50), kGLLayerManagerRed, 5);
    v->EndRecording(std::move(cex));
    m.UpdateLayer(10, std::move(v), false);
    m.UpdateLayer(11, Plain(11, TRect(0, 0, 5, 5)), false);

    m.SetLayerVisibility(10, true, true); // already visible
    EXPECT_TRUE(rec.calls.empty());

    TRect r;
    EXPECT_FALSE(m.SetLayerGroupVis(11, 4, false, true, r)); // not a vector layer
    // On failure the result is set to (0,0,-1,-1), so a caller never sees a stale rectangle from
    // an earlier call.
    EXPECT_EQ(r, TRect(0, 0, -1, -1));
    EXPECT_TRUE(m.SetLayerGroupVis(10, 4, false, true, r));
    EXPECT_EQ(r, TRect(45, 45, 55, 55));
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(45, 45, 55, 55)}));

    m.SetLayerVisibility(10, false, true);
    EXPECT_EQ(rec.calls.back(), TRect(43, 43, 57, 57));
    rec.calls.clear();
    // Hidden: the group changes, but nothing is reported or repainted.
    EXPECT_FALSE(m.SetLayerGroupVis(10, 4, true, true, r));
    EXPECT_EQ(r, TRect(0, 0, -1, -1));
    EXPECT_TRUE(static_cast<TVectorLayer*>(m.Findlayer(10))->GLMetafile()->GetGroup(4)->Visible());
    // This hides group 4 again although it returns false, because the layer is hidden. The call
    // with id 5 further down depends on it: with the layer visible again, it finds group 4 hidden
    // and brings it back.
    EXPECT_FALSE(m.SetLayerGroupEraseItem(10, 4, true, r));
    EXPECT_TRUE(rec.calls.empty());
    m.SetLayerVisibility(10, true, false);
    EXPECT_TRUE(m.SetLayerGroupEraseItem(10, 5, true, r)); // shows group 4 again
    EXPECT_EQ(r, TRect(45, 45, 55, 55));
}

// The two areas lie far apart, so clearing sends one request for each layer. With false the layers
// go just the same, but no request is sent.
TEST_F(Manager, ClearAllLayersRepaintsEachArea)
{
    TLayerManager m;
    m.SetWindowSize(2000, 2000, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.UpdateLayer(1, Plain(1, TRect(0, 0, 10, 10)), false);
    m.UpdateLayer(2, Plain(2, TRect(100, 100, 110, 110)), false);
    m.ClearAllLayers(true);
    EXPECT_EQ(m.LayerCount(), 0);
    EXPECT_EQ(rec.calls.size(), 2u);
    m.UpdateLayer(1, Plain(1, TRect(0, 0, 10, 10)), false);
    m.ClearAllLayers(false);
    EXPECT_EQ(m.LayerCount(), 0);
    EXPECT_EQ(rec.calls.size(), 2u);
}

// The background image follows the window size and exists while it is wanted and the window has an
// area. Painting puts it under the layers, and committing a layer draws that layer into it for
// good.
TEST_F(Manager, BackgroundImageDimmedAndCommitted)
{
    TLayerManager m;
    m.SetWindowSize(60, 40, 1, false);
    m.SetWantBGImage(true);
    ASSERT_NE(m.Background(), nullptr);
    EXPECT_EQ(m.Background()->GetWidth(), 60);
    m.Background()->Clear(kGLLayerManagerBlue);

    auto v = std::make_unique<TVectorLayer>(3, ltStatic);
    auto cex = v->StartRecording(1);
    cex->SolidBox(TPoint(10, 10), kGLLayerManagerRed, 5);
    v->EndRecording(std::move(cex));
    m.UpdateLayer(3, std::move(v), false);

    const auto paint = [&] {
        QImage img = BlankImage(60, 40);
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        m.DoRepaintArea(&gr, TRect(0, 0, 60, 40));
        // The painter has to let go of the image before the image is returned.
        p.end();
        return img;
    };
    QImage img = paint();
    EXPECT_TRUE(PixelNear(img, 30, 30, kGLLayerManagerBlue, 0));
    EXPECT_TRUE(PixelNear(img, 10, 10, kGLLayerManagerRed, 0));

    m.UpdateLayer(-1, nullptr, false);
    img = paint();
    // White under the image at 0.25: 0.75 white + 0.25 blue.
    EXPECT_TRUE(PixelNear(img, 30, 30, 0xFFBFBFFF, 2));
    m.UpdateLayer(-2, nullptr, false);

    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.CommitLayertoBackground(3, true, true);
    EXPECT_EQ(m.Findlayer(3), nullptr);
    // Drawing the layer into the image and removing it give a single request, for the layer
    // bounds: the box (5,5)-(15,15) grown by 2.
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(3, 3, 17, 17)}));
    EXPECT_TRUE(PixelNear(*m.Background()->BM(), 10, 10, kGLLayerManagerRed, 0));

    auto patch = std::make_unique<TGLBitmap>();
    patch->SetSize(5, 5);
    patch->Clear(kGreen);
    m.UpdateBGArea(50, 30, patch.get(), true);
    EXPECT_EQ(rec.calls.back(), TRect(50, 30, 55, 35));
    EXPECT_TRUE(PixelNear(*m.Background()->BM(), 52, 32, kGreen, 0));

    m.SetWindowSize(30, 20, 1, false);
    EXPECT_EQ(m.Background()->GetWidth(), 30);
    // A window without width has no image, so users of Background must be ready for null even
    // while an image is wanted.
    m.SetWindowSize(0, 20, 1, false);
    EXPECT_EQ(m.Background(), nullptr);
    m.SetWantBGImage(false);
    EXPECT_EQ(m.Background(), nullptr);
}

// The owner may still be drawing the background: anyone else who reads it or draws over it has the
// drawing finished first, so what they draw stays on top.
TEST_F(Manager, ReadersAndDrawingOverTheBackgroundFinishTheOwnersDrawing)
{
    TLayerManager m;
    m.SetWindowSize(60, 40, 1, false);
    m.SetWantBGImage(true);
    m.BackgroundAsDrawn()->Clear(kGLLayerManagerBlue);
    int finished = 0;
    bool pending = false;
    // The rest of the owner's drawing: green over everything.
    m.SetOnFinishBackground([&] {
        ++finished;
        if (pending)
            m.BackgroundAsDrawn()->Clear(kGreen);
        pending = false;
    });
    EXPECT_TRUE(PixelNear(*m.BackgroundAsDrawn()->BM(), 10, 10, kGLLayerManagerBlue, 0));
    EXPECT_EQ(finished, 0);

    pending = true;
    EXPECT_TRUE(PixelNear(*m.Background()->BM(), 10, 10, kGreen, 0));

    auto v = std::make_unique<TVectorLayer>(3, ltStatic);
    auto cex = v->StartRecording(1);
    cex->SolidBox(TPoint(10, 10), kGLLayerManagerRed, 5);
    v->EndRecording(std::move(cex));
    m.UpdateLayer(3, std::move(v), false);
    m.BackgroundAsDrawn()->Clear(kGLLayerManagerBlue);
    pending = true;
    // The order shows in the pixels: green must be laid down before the red box. With the steps
    // swapped, green would cover the box at (10,10).
    m.CommitLayertoBackground(3, true, false);
    EXPECT_TRUE(PixelNear(*m.BackgroundAsDrawn()->BM(), 10, 10, kGLLayerManagerRed, 0));
    EXPECT_TRUE(PixelNear(*m.BackgroundAsDrawn()->BM(), 30, 30, kGreen, 0));

    auto patch = std::make_unique<TGLBitmap>();
    patch->SetSize(5, 5);
    patch->Clear(kGLLayerManagerBlue);
    m.BackgroundAsDrawn()->Clear(kGLLayerManagerRed);
    pending = true;
    m.UpdateBGArea(50, 30, patch.get(), false);
    EXPECT_TRUE(PixelNear(*m.BackgroundAsDrawn()->BM(), 52, 32, kGLLayerManagerBlue, 0));
    EXPECT_TRUE(PixelNear(*m.BackgroundAsDrawn()->BM(), 10, 10, kGreen, 0));
    EXPECT_FALSE(pending);
}

// Dragging leaves the background image untouched and shows it shifted by the scroll offset, while
// scrollable layers really move: 55 + 30 = 85. The part of the window that the shifted image no
// longer covers is filled separately.
TEST_F(Manager, DragScrollShowsShiftedBackgroundAndBackfills)
{
    TLayerManager m;
    m.SetWindowSize(100, 50, 1, false);
    m.SetWantBGImage(true);
    m.Background()->Clear(kGLLayerManagerBlue);
    // A single marked pixel proves the shift: it is stored at x = 5 and must appear at x = 35.
    m.Background()->BM()->setPixelColor(5, 10, QColor::fromRgba(kGLLayerManagerRed));
    auto v = std::make_unique<TVectorLayer>(1, ltStatic);
    auto cex = v->StartRecording(1);
    cex->SolidBox(TPoint(60, 25), kGreen, 3);
    v->EndRecording(std::move(cex));
    m.UpdateLayer(1, std::move(v), false);
    auto fixed = Plain(2, TRect(0, 0, 5, 5));
    fixed->SetCanScroll(false);
    m.UpdateLayer(2, std::move(fixed), false);

    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.MouseScroll(30, 0, true);
    EXPECT_EQ(m.ScrollOffsetX(), 30);
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(0, 0, 100, 50)}));
    EXPECT_EQ(m.Findlayer(1)->Bounds(), TRect(85, 20, 95, 30));
    EXPECT_EQ(m.Findlayer(2)->Bounds(), TRect(0, 0, 5, 5));

    QImage img = BlankImage(100, 50);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        m.DoRepaintArea(&gr, TRect(0, 0, 50, 50));
    }
    EXPECT_TRUE(PixelNear(img, 15, 25, 0xFFFFFFFF, 0)); // backfilled white
    EXPECT_TRUE(PixelNear(img, 0, 25, 0xFF000080, 2));  // with a navy outline
    EXPECT_TRUE(PixelNear(img, 35, 10, kGLLayerManagerRed, 0)); // the image shifted right by 30
    EXPECT_TRUE(PixelNear(img, 40, 25, kGLLayerManagerBlue, 0));
    EXPECT_TRUE(PixelNear(img, 60, 25, kGLLayerManagerNone, 0)); // outside the repaint area

    std::vector<TRect> strips;
    m.SetOnRealtimeBackfillBGArea([&](TGLGraphics*, const TRect& r) { strips.push_back(r); });
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        m.DoRepaintArea(&gr, TRect(0, 0, 50, 50));
    }
    // Every valid strip goes to the owner, also those without area.
    EXPECT_EQ(strips, (std::vector<TRect>{TRect(0, 0, 50, 0), TRect(0, 50, 50, 50), TRect(0, 0, 30, 50),
                                          TRect(50, 0, 50, 50)}));

    // Clearing the offset does not move the layers back; layer 1 still starts at 85. ScrollLayers
    // then moves it by -30 to 55 without touching the offset.
    m.ClearMouseScroll();
    EXPECT_EQ(m.ScrollOffsetX(), 0);
    m.ScrollLayers(-30, 0, false, true);
    EXPECT_EQ(m.ScrollOffsetX(), 0);
    EXPECT_EQ(m.Findlayer(1)->Bounds(), TRect(55, 20, 65, 30));
}

// Pending areas are in window coordinates, so a scroll inside an update must carry them along,
// here from x = 0 to x = 10. The uncovered strip at the left, 10 wide and as high as the window,
// is requested as well.
TEST_F(Manager, ScrollMovesPendingAreasInsideAnUpdate)
{
    TLayerManager m;
    m.SetWindowSize(100, 100, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    m.BeginUpdate();
    m.InvalidateArea(TRect(0, 0, 20, 20));
    m.MouseScroll(10, 0, false);
    m.EndUpdate();
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(0, 0, 10, 100), TRect(10, 0, 30, 20)}));
}

// The tick steps visible layers inside one update bracket. The areas add up to 100 + 100 = 200 and
// their union is 20 * 10 = 200, so merging costs no extra pixels. The hidden layer keeps level 0.
TEST_F(Manager, FadeTickRepaintsFadingLayersInOneBatch)
{
    TLayerManager m;
    m.SetWindowSize(300, 300, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    auto a = std::make_unique<TAlphaLayer>(1, ltFloating);
    a->SetLayerData(SolidBitmap(10, 10, kGLLayerManagerRed), TRect(0, 0, 10, 10));
    a->SetFadeParams(0, 0, 255, 100, false);
    auto b = std::make_unique<TAlphaLayer>(2, ltFloating);
    b->SetLayerData(SolidBitmap(10, 10, kGLLayerManagerRed), TRect(10, 0, 20, 10));
    b->SetFadeParams(0, 0, 255, 100, false);
    auto hidden = std::make_unique<TAlphaLayer>(3, ltFloating);
    hidden->SetLayerData(SolidBitmap(10, 10, kGLLayerManagerRed), TRect(200, 200, 210, 210));
    hidden->SetFadeParams(0, 0, 255, 100, false);
    hidden->SetVisible(false);
    m.UpdateLayer(1, std::move(a), false);
    m.UpdateLayer(2, std::move(b), false);
    m.UpdateLayer(3, std::move(hidden), false);
    m.FadeTimerTick();
    // The two neighbouring areas merge into one request.
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(0, 0, 20, 10)}));
    EXPECT_EQ(m.Findlayer(3)->FadeLevel(), 0);
    EXPECT_EQ(m.FadeTimer()->interval(), 50);
    EXPECT_TRUE(m.FadeTimer()->isActive());
}

// The owner gets the repaint area cut to the window, 150 becoming 100, and not cut to the layer
// bounds. An area that misses the bounds causes no call.
TEST_F(Manager, GdiLayerCallsItsOwnerWithTheArea)
{
    TLayerManager m;
    m.SetWindowSize(100, 100, 1, false);
    std::vector<TRect> areas;
    auto g = std::make_unique<TGDILayer>(1, ltTop);
    g->SetLayerData(
        [&](TGLGraphics* gr, const TRect& r) {
            EXPECT_NE(gr, nullptr);
            areas.push_back(r);
        },
        TRect(10, 10, 20, 20));
    m.UpdateLayer(1, std::move(g), false);
    QImage img = BlankImage(100, 100);
    QPainter p(&img);
    TGLGraphics gr(&p, false);
    m.DoRepaintArea(&gr, TRect(15, 15, 150, 150));
    m.DoRepaintArea(&gr, TRect(50, 50, 60, 60));
    EXPECT_EQ(areas, (std::vector<TRect>{TRect(15, 15, 100, 100)}));
}

namespace {

// Counts the call before it throws, so the test can see that the timer reached the layer. The
// counter belongs to the test and must outlive the ticks.
class ThrowingFadeLayer : public TGLLayer {
public:
    ThrowingFadeLayer(int32_t id, int* ticks) : TGLLayer(id, ltNone), FTicks(ticks) { SetBounds(TRect(0, 0, 5, 5)); }
    bool DoFade() override
    {
        ++*FTicks;
        throw std::runtime_error("fade failed");
    }

private:
    int* FTicks;
};

} // namespace

// The fade timer runs in the event loop: a layer that raises while fading must neither reach the
// loop nor leave the update bracket open.
TEST(ManagerTimer, FadeTickThatRaisesIsContained)
{
    TLayerManager m;
    m.SetWindowSize(100, 100, 1, false);
    Recorder rec;
    m.SetOnInvalidateRepaint(rec.Proc());
    int ticks = 0;
    m.UpdateLayer(1, std::make_unique<ThrowingFadeLayer>(1, &ticks), false);
    // Two timer ticks; the bound only ends the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 20000)) << ticks;
    m.InvalidateArea(TRect(1, 2, 3, 4)); // no update left open: flushed at once
    EXPECT_EQ(rec.calls, (std::vector<TRect>{TRect(1, 2, 3, 4)}));
}

#include "controls/kit/BitmapAtlas.h"
#include "controls/kit/KitButton.h"
#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A window of 400 x 300 with buttons placed by the test.
struct TWindow {
    QWidget W;
    TWindow()
    {
        W.resize(400, 300);
        W.show();
    }
    TKitButton* Add(int x, int y, int w = 80, int h = 22)
    {
        auto* b = new TKitButton(&W);
        b->setGeometry(x, y, w, h);
        b->show();
        return b;
    }
};
} // namespace

TEST(StyledButtonGroups, ANamedGroupReleasesTheOthersAndZeroNeverToggles)
{
    TWindow win;
    TKitButton* a = win.Add(0, 0);
    TKitButton* b = win.Add(100, 0);
    a->SetGroupName("7");
    b->SetGroupName(" 7 ");
    EXPECT_TRUE(a->StaysPressed());
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->IsPressed());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_FALSE(a->IsPressed());
    QTest::mouseClick(b, Qt::LeftButton); // a radio member stays pressed
    EXPECT_TRUE(b->IsPressed());

    for (const char* g : {"0", "-1"}) {
        TKitButton* c = win.Add(0, 40);
        TKitButton* d = win.Add(100, 40);
        c->SetGroupName(g);
        d->SetGroupName(g);
        c->SetStaysPressed(true);
        d->SetStaysPressed(true);
        QTest::mouseClick(c, Qt::LeftButton);
        QTest::mouseClick(d, Qt::LeftButton);
        EXPECT_TRUE(c->IsPressed()) << g; // not released by d
        QTest::mouseClick(c, Qt::LeftButton);
        EXPECT_TRUE(c->IsPressed()) << g; // no toggling off
        c->SetGroupAllowAllUp(true);
        QTest::mouseClick(c, Qt::LeftButton);
        EXPECT_FALSE(c->IsPressed()) << g;
        delete c;
        delete d;
    }
}

TEST(StyledButtonPress, AToggleDraggedOffBeforeReleaseReturnsToItsState)
{
    TWindow win;
    TKitButton* t = win.Add(10, 10);
    t->SetStaysPressed(true);
    int clicks = 0;
    t->SetOnClick([&](TKitButton*) { ++clicks; });
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->IsPressed());
    QTest::mouseMove(t, QPoint(200, 5)); // off the button: shown released
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 5), t->mapToGlobal(QPointF(200, 5)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t, &move);
    EXPECT_FALSE(t->IsPressed());
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_FALSE(t->IsPressed());
    EXPECT_EQ(clicks, 0);

    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->IsPressed());
    EXPECT_EQ(clicks, 1);

    QTest::mouseClick(t, Qt::RightButton, {}, QPoint(5, 5)); // only the left button presses
    EXPECT_TRUE(t->IsPressed());
}

TEST(StyledButtonPress, SpaceAndEnterClickAndModalResultEndsTheDialog)
{
    QDialog dlg;
    auto* b = new TKitButton(&dlg);
    b->SetModalResult(1);
    dlg.show();
    int clicks = 0;
    b->SetOnClick([&](TKitButton*) { ++clicks; });
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(dlg.result(), 1);
    dlg.show();
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST(StyledButtonRepeat, HoldingClicksAtOnceThenEveryDelayAfterTheStartDelay)
{
    TWindow win;
    TKitButton* b = win.Add(0, 0);
    b->SetRepeatClick(true);
    b->SetRepeatStartDelay(200);
    b->SetRepeatDelay(20);
    std::vector<qint64> at;
    QElapsedTimer clock; // lower bounds and counts per measured time only: timers fire late under load
    b->SetOnClick([&](TKitButton*) { at.push_back(clock.elapsed()); });
    clock.start();
    QTest::mousePress(b, Qt::LeftButton);
    ASSERT_EQ(at.size(), 1u);
    // Held until the repeat has clicked twice, however late its timers fire (the bound is for a hang).
    ASSERT_TRUE(QTest::qWaitFor([&] { return at.size() >= 3; }, 30000));
    const qint64 releasedAt = clock.elapsed();
    QTest::mouseRelease(b, Qt::LeftButton);
    const size_t held = at.size();
    QTest::qWait(100);
    EXPECT_EQ(at.size(), held); // release stops the repeat
    ASSERT_GE(held, 3u);
    // The second click comes no earlier than start delay + repeat delay. Timers under load fire
    // late, never early: only lower bounds are strict, and the count allows a slow machine.
    EXPECT_GE(at[1], 200 + 20 - 2);
    // At most one click per repeat delay after the start delay (19 ms: a precise timer may fire a
    // millisecond early), measured to the actual release.
    EXPECT_LE(qint64(held), 1 + (releasedAt - 200) / 19 + 1);
}

TEST(StyledButtonLook, AnAtlasIconTakesItsAreaSize)
{
    TAtlas atlas;
    atlas.SetAtlasImageSize(32, 32, {1.0f, 2.0f});
    atlas.AllocateRect("ok", 16, 12, -1, -1);
    TWindow win;
    TKitButton* b = win.Add(0, 0, 100, 30);
    b->setText("OK");
    b->SetAtlas(&atlas);
    b->SetAtlasArea("ok");
    EXPECT_EQ(b->AtlasIconSize(), QSize(16, 12));
    b->SetAtlasArea("none");
    EXPECT_TRUE(b->AtlasIconSize().isEmpty());
}

TEST(ButtonPopup, CentredPopupSitsBelowAndAnOutsideClickClosesItAndStillArrives)
{
    TWindow win;
    TKitButton* b = win.Add(40, 20, 120, 22);
    TKitButton* other = win.Add(250, 200, 100, 22);
    int otherClicks = 0;
    other->SetOnClick([&](TKitButton*) { ++otherClicks; });
    auto* pop = new QWidget;
    pop->resize(10, 60);
    b->SetPopupAlignment(paCenter);
    b->SetPopupWidth(80);
    int shown = 0, closed = 0;
    b->SetOnPopupControlShow([&](TKitButton*) { ++shown; });
    b->SetOnPopupControlClose([&](TKitButton*) { ++closed; });
    b->SetPopupControl(pop);
    EXPECT_TRUE(b->StaysPressed());
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(b->PopupIsOpen());
    EXPECT_EQ(pop->geometry(), QRect(40 + 20, 42, 80, 60));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(b->HasClickPicker());

    QTest::mouseClick(pop, Qt::LeftButton, {}, QPoint(5, 5)); // inside the popup: stays open
    EXPECT_TRUE(b->PopupIsOpen());

    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(otherClicks, 1); // the click reached its target
}

TEST(ButtonPopup, RadioMembersNeverAutoCloseAndPopupsStayInsideTheWindow)
{
    TWindow win;
    TKitButton* b = win.Add(10, 260, 100, 22);
    auto* pop = new QWidget;
    pop->resize(100, 80);
    b->SetPopupControl(pop);
    b->SetGroupName("3");
    b->SetPopupAutoClose(true);
    EXPECT_FALSE(b->PopupAutoClose());
    b->SetGroupAllowAllUp(true);
    b->SetPopupAutoClose(true);
    EXPECT_TRUE(b->PopupAutoClose());
    b->SetIsPressed(true);
    EXPECT_EQ(pop->geometry().bottom(), 299); // moved up to end at the window's bottom
    b->SetIsPressed(false);

    pop->resize(100, 500); // taller than the window: its top stays at the window's top
    b->SetIsPressed(true);
    EXPECT_EQ(pop->y(), 0);
}

TEST(ButtonPopup, EscapeClosesTheOpenPopupAndDownOpensIt)
{
    TWindow win;
    TKitButton* b = win.Add(10, 10, 100, 22);
    auto* pop = new QWidget;
    pop->resize(100, 50);
    b->SetPopupControl(pop);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_TRUE(b->PopupIsOpen());
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_FALSE(b->PopupIsOpen());
    EXPECT_FALSE(b->IsPressed());
}

TEST(StyledButtonLook, AFollowedActionGivesTextStateAndRunsOnClick)
{
    TWindow win;
    TKitButton* b = win.Add(0, 0);
    QAction a("Snap");
    a.setCheckable(true);
    int triggered = 0;
    QObject::connect(&a, &QAction::triggered, [&] { ++triggered; });
    b->SetLinkedAction(&a);
    EXPECT_EQ(b->text(), "Snap");
    EXPECT_TRUE(b->StaysPressed());
    a.setChecked(true);
    EXPECT_TRUE(b->IsPressed());
    a.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    a.setEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(triggered, 1);
}

TEST(StyledButtonLook, TextColoursFollowTheStateAndGlyphsComeFromTheImageList)
{
    TWindow win;
    TKitButton* b = win.Add(0, 0, 100, 30);
    b->setText("X");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QList<QIcon> images{QIcon(red)};
    b->SetImages(&images);
    b->SetImageIndex(0);
    b->SetFontColorForState(TKitButton::fsPressed, 0xFF00FF00);
    b->SetIsPressed(true);
    const QImage img = b->grab().toImage();
    const qreal dpr = b->devicePixelRatioF();
    EXPECT_EQ(QColor(img.pixel(int(10 * dpr), int(15 * dpr))), QColor(Qt::red)); // glyph at the left
    int green = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            green += QColor(img.pixel(x, y)).green() > 150 && QColor(img.pixel(x, y)).red() < 100;
    EXPECT_GT(green, 0); // the pressed text colour
}

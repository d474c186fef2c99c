// What the hand reaches on the real main window: every button and balloon item of the bottom tool
// bar at the smallest window, the new-tab button beside the last tab, and the connection dialog's
// backdrop, which must dim the window beneath (a translucent top-level window shows black where no
// compositor blends it).
#include "MainWindowFixture.h"
#include "controls/IconToolBtnClass.h"
#include "controls/KestoPopupToolForm.h"
#include "controls/PanelShapes.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "document/ShapeDoc.h"
#include "foundation/Data.h"
#include "shell/services/KestoAPIUtils.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <functional>

namespace {

// Counts the calls of a published action and runs the action itself.
struct TCountedAction {
    TActionProc Original;
    int Calls = 0;
    void Run(QObject* Sender)
    {
        ++Calls;
        Original(Sender);
    }
};

bool WindowReachWaitFor(const std::function<bool()>& Done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < ms)
        QTest::qWait(5);
    return Done();
}

} // namespace

class WindowReachTest : public MainWindowTest {
protected:
    void OpenEditor(const QSize& Size)
    {
        Open();
        Win->resize(Size);
        QCoreApplication::processEvents();
        Win->ShowEditor();
        ASSERT_TRUE(WindowReachWaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 5000));
        Idle();
    }
    TTestGLFmxFrm* F() const { return Win->EditFrame(); }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }
    QPoint OnWindow(QWidget* W) const { return W->mapTo(Win.get(), W->rect().center()); }
    // The widget a click at W's centre lands on is W itself, inside the window.
    bool Reachable(QWidget* W) const
    {
        const QPoint p = OnWindow(W);
        return W->isVisible() && Win->rect().contains(p) && Win->childAt(p) == W;
    }
};

// --- The bottom tool bar ------------------------------------------------------------------------------

class BottomToolBarReach : public WindowReachTest {
protected:
    // A fresh document in which the state Kind is selected: three overlapping rectangles, the three
    // grouped, made one compound path, or one rectangle.
    enum TState { stThree, stGroup, stCompound, stOne };
    void Prepare(TState Kind)
    {
        GlobalPropertyOrical().TriggerAction(PropID("AID_NewDoc"), nullptr);
        Idle();
        F()->BeginShapeListChange(false);
        AddShapeOwned(*F()->ShapeList(), MakeRectShape(20, 20, 80, 60));
        if (Kind != stOne) {
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(50, 40, 120, 90));
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(90, 30, 150, 70));
        }
        F()->EndShapeListChange(true);
        for (int32_t i = 0; i < F()->ShapeList()->Count(); ++i)
            ShapeAt(*F()->ShapeList(), i)->Selected = true;
        F()->DoSelectionChanged();
        Idle();
        if (Kind == stGroup)
            GlobalPropertyOrical().TriggerAction(PropID("AID_Group"), nullptr);
        if (Kind == stCompound)
            GlobalPropertyOrical().TriggerAction(PropID("AID_CombinePaths"), nullptr);
        Idle();
        Doc()->SetChanged(false);
        Idle();
    }
    // Hovers Top until its balloon stands fully shown.
    bool OpenBalloon(TIconBtnPB* Top)
    {
        TKestoPopupToolForm* bar = Win->PopupTools();
        QTest::mouseMove(Top, Top->rect().center());
        return WindowReachWaitFor([&] { return bar->CurrBtnPB() == Top && bar->PopupFadeLevel() >= 1; }, 3000);
    }
    // Leaves the bar for the canvas so that the next hover starts afresh.
    void CloseBalloon()
    {
        QWidget* canvas = Win->LayoutEPB();
        QTest::mouseMove(canvas, QPoint(canvas->width() / 2, 40));
        TKestoPopupToolForm* bar = Win->PopupTools();
        WindowReachWaitFor([&] { return bar->PopupFadeLevel() <= 0 && !bar->pbToolPopup()->isVisible(); }, 3000);
    }
    // Clicks B (a balloon item when Top is set) and tells whether its command ran.
    bool ClickRuns(TIconBtnPB* B, TIconBtnPB* Top, std::string& Why)
    {
        const int32_t id = int32_t(B->ActionID());
        TPropertyOrical& hub = GlobalPropertyOrical();
        if (Top && !OpenBalloon(Top)) {
            Why = "the balloon did not open";
            return false;
        }
        if (!Reachable(B)) {
            Why = "not reachable";
            return false;
        }
        if (IsActionID(id)) {
            TDataAction* a = hub.PeekActionVal(id);
            if (!a) {
                Why = "not published";
                return false;
            }
            TCountedAction counted{a->Value()};
            a->SetEvent(TActionProc(&counted, &TCountedAction::Run));
            QTest::mouseClick(B, Qt::LeftButton, {}, B->rect().center());
            Idle();
            Why = "the action was not called";
            return counted.Calls == 1;
        }
        // A switch: its mode is on afterwards (a mode already on stays on), the command it stands for
        // changed the document, or it asked for its settings first.
        bool before = false, after = false;
        const bool had = hub.PeekPropVal(id, before);
        const int32_t asked = Dialogs->FormsShown;
        QTest::mouseClick(B, Qt::LeftButton, {}, B->rect().center());
        Idle();
        const bool has = hub.PeekPropVal(id, after);
        Why = "neither the switch nor the document changed";
        return (has && after) || (had && has && before != after) || Doc()->GetChanged() || Dialogs->FormsShown > asked;
    }
};

TEST_F(BottomToolBarReach, EveryButtonAndBalloonItemRunsItsCommandAtTheSmallestWindow)
{
    OpenEditor(QSize(400, 200)); // asks for less than the window allows
    EXPECT_EQ(Win->size(), Win->minimumSize());
    EXPECT_GE(Win->minimumHeight(), 300);
    TKestoPopupToolForm* bar = Win->PopupTools();
    ASSERT_TRUE(bar->LayoutBottomTools()->isVisible());

    // Every top button can be pointed at.
    ASSERT_EQ(bar->TopButtons().size(), 12u);
    for (TIconBtnPB* top : bar->TopButtons())
        EXPECT_TRUE(Reachable(top)) << top->objectName().toStdString();

    // Every balloon item: reachable once its balloon is open, and a click runs its command in the
    // first prepared state that offers it. "Smart Fill" and "Color Picker" are parked in a balloon
    // no top button opens, and carry no command.
    const std::vector<TState> states = {stThree, stOne, stGroup, stCompound};
    QStringList neverOffered, failed, parked;
    int ran = 0;
    for (TIconBtnPB* item : bar->PopupButtons()) {
        const QString name = item->ToolName();
        TIconBtnPB* top = bar->TopButtonByTool(item->ParentTID());
        if (!top) {
            parked << name;
            continue;
        }
        bool offered = false;
        for (TState s : states) {
            Prepare(s);
            if (!item->isEnabled())
                continue;
            offered = true;
            std::string why;
            if (ClickRuns(item, top, why))
                ++ran;
            else
                failed << name + QStringLiteral(": ") + QString::fromStdString(why);
            break;
        }
        if (!offered)
            neverOffered << name;
        CloseBalloon();
        F()->doObjectmode();
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(parked, QStringList({QStringLiteral("paintbucket"), QStringLiteral("eyedropper")}));
    EXPECT_TRUE(neverOffered.isEmpty()) << neverOffered.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ran + parked.size(), qsizetype(bar->PopupButtons().size()));

    // The top buttons run their current tool (the node editor and the contour maker their own).
    QStringList topFailed;
    for (TIconBtnPB* top : bar->TopButtons()) {
        Prepare(stThree);
        if (!top->isEnabled())
            continue;
        std::string why;
        if (!ClickRuns(top, nullptr, why))
            topFailed << top->objectName() + QStringLiteral(": ") + QString::fromStdString(why);
        CloseBalloon();
        F()->doObjectmode();
    }
    EXPECT_TRUE(topFailed.isEmpty()) << topFailed.join(QStringLiteral("\n")).toStdString();
}

// --- Document tabs ------------------------------------------------------------------------------------

TEST_F(WindowReachTest, NewTabButtonStandsAfterTheLastTabWheneverTabsChange)
{
    OpenEditor(QSize(1200, 800));
    QTabBar* tabs = Win->MyTabs();
    auto* plus = Win->LayoutGL()->findChild<QToolButton*>(QStringLiteral("MyTabsInsert"));
    ASSERT_NE(plus, nullptr);
    auto check = [&] {
        ASSERT_GE(tabs->count(), 1);
        const QRect p = plus->geometry();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect t = tabs->tabRect(i).translated(tabs->pos());
            EXPECT_FALSE(p.intersects(t)) << "tab " << i << " of " << tabs->count();
        }
        const QRect last = tabs->tabRect(tabs->count() - 1).translated(tabs->pos());
        EXPECT_GE(p.left(), last.right());
        EXPECT_LE(p.left(), last.right() + 10);
        EXPECT_TRUE(Reachable(plus));
    };
    check();
    int before = tabs->count();
    for (int n = 0; n < 3; ++n) { // the "+" itself, as the user clicks it
        QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
        Idle();
        Idle(); // the tabs follow in the next pass
        check();
    }
    EXPECT_GE(tabs->count(), before + 2); // an untouched first document may be the one replaced
    // Closing a tab brings the button back with it.
    before = tabs->count();
    tabs->tabCloseRequested(tabs->count() - 1);
    Idle();
    Idle();
    EXPECT_EQ(tabs->count(), before - 1);
    check();
}

// --- Backdrops ----------------------------------------------------------------------------------------

TEST_F(WindowReachTest, ConnectionDialogDimsTheWindowBeneathAndNeverBlacksItOut)
{
    OpenEditor(QSize(1200, 800));
    const QImage before = Win->grab().toImage();
    // Points of the window around the dialog's panel.
    auto samples = [this](const QRect& Panel) {
        std::vector<QPoint> pts;
        for (int y = 40; y < Win->height(); y += 37)
            for (int x = 10; x < Win->width(); x += 41)
                if (!Panel.adjusted(-4, -4, 4, 4).contains(QPoint(x, y)))
                    pts.emplace_back(x, y);
        return pts;
    };
    int checked = 0;
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto& dlg = dynamic_cast<TUsbWifiDlg&>(d);
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QCoreApplication::processEvents();
        const QRect panel(Win->mapFromGlobal(dlg.rOuter->mapToGlobal(QPoint(0, 0))), dlg.rOuter->size());
        EXPECT_TRUE(Win->rect().contains(panel.center()));

        // The window's own picture is dimmed by 38/255 everywhere around the panel.
        const QImage during = Win->grab().toImage();
        for (const QPoint& p : samples(panel)) {
            const QColor a = before.pixelColor(p), b = during.pixelColor(p);
            const auto dim = [](int c) { return c * (255 - 38) / 255; };
            if (std::abs(b.red() - dim(a.red())) > 3 || std::abs(b.green() - dim(a.green())) > 3 ||
                std::abs(b.blue() - dim(a.blue())) > 3) {
                ADD_FAILURE() << "at " << p.x() << "," << p.y() << ": " << a.name().toStdString() << " became "
                              << b.name().toStdString();
                break;
            }
            ++checked;
        }
        // The dialog's own window is opaque wherever it has a shape: nothing of it is left for a
        // compositor to blend.
        const QImage own = dlg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRegion shape = dlg.mask().isEmpty() ? QRegion(dlg.rect()) : dlg.mask();
        int seeThrough = 0;
        for (const QRect& r : shape)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qAlpha(own.pixel(x, y)) != 255)
                        ++seeThrough;
        EXPECT_EQ(seeThrough, 0);

        // The screen as the desktop shows it: a bright spot of the window stays bright, dimmed.
        const std::vector<QPoint> around = samples(panel);
        if (QScreen* s = Win->screen(); s && !around.empty()) {
            const QImage screen = s->grabWindow(0).toImage();
            screen.save(QDir::temp().filePath(QStringLiteral("corvane_connection_overlay.png")));
            const QPoint spot = around.front();
            const QPoint g = Win->mapToGlobal(spot);
            if (screen.rect().contains(g) && qGray(before.pixel(spot)) > 200) {
                EXPECT_GT(qGray(screen.pixel(g)), 150) << "black behind the dialog";
            }
        }
        dlg.hide();
        return TModalResult(mrCancel);
    });
    Win->DoOnConfigurePort();
    EXPECT_GT(checked, 100);
    // Gone with the dialog: the window looks as before.
    QCoreApplication::processEvents();
    const QImage after = Win->grab().toImage();
    EXPECT_EQ(after.pixel(20, 400), before.pixel(20, 400));
    EXPECT_EQ(after.pixel(Win->width() / 2, Win->height() / 2), before.pixel(Win->width() / 2, Win->height() / 2));
}

// --- Title strip --------------------------------------------------------------------------------------

TEST_F(WindowReachTest, UndoRedoAndHomeShowIconsRatherThanTextGlyphs)
{
    OpenEditor(QSize(1200, 800));
    for (const char* name : {"dUndo", "dRedo", "dHome"}) {
        SCOPED_TRACE(name);
        auto* b = Win->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_GE(b->iconSize().width(), 20);
        // The outline covers a good part of the button, enabled or not.
        const QImage img = b->grab().toImage();
        const int ground = qGray(img.pixel(1, 1));
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (std::abs(qGray(img.pixel(x, y)) - ground) > 30)
                    ++ink;
        EXPECT_GT(ink, 60);
    }
}

// --- Menu check marks ---------------------------------------------------------------------------------

namespace {
QAction* FindMenuAction(const QList<QAction*>& Actions, const QString& Text)
{
    for (QAction* a : Actions) {
        if (QString(a->text()).remove(QLatin1Char('&')) == Text)
            return a;
        if (a->menu())
            if (QAction* found = FindMenuAction(a->menu()->actions(), Text))
                return found;
    }
    return nullptr;
}
} // namespace

TEST_F(WindowReachTest, LanguageAndContinueDrawingItemsShowTheirCheckMarks)
{
    // As the program runs: with the online services' object, which has no language stored until
    // the user picks one.
    CreateKestoApi();
    struct TFree {
        ~TFree() { FreeKestoApi(); }
    } freeApi;
    ASSERT_NE(KestoApi(), nullptr);
    ASSERT_TRUE(KestoApi()->GetUserLangCode().isEmpty());
    OpenEditor(QSize(1200, 800));
    const QList<QAction*> top = Win->MenuBar1()->actions();
    QAction* english = FindMenuAction(top, QStringLiteral("English"));
    QAction* german = FindMenuAction(top, QStringLiteral("Deutsch"));
    QAction* keep = FindMenuAction(top, QStringLiteral("Continue create/draw mode"));
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(english->isCheckable());
    EXPECT_TRUE(english->isChecked());
    EXPECT_FALSE(german->isChecked());
    EXPECT_FALSE(keep->isChecked());
    for (bool on : {true, false}) { // chosen from the menu, as a click does
        keep->trigger();
        Idle();
        keep = FindMenuAction(Win->MenuBar1()->actions(), QStringLiteral("Continue create/draw mode"));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(GlobalDocEditor()->Prefs().KeepDrawShapes, on);
        EXPECT_TRUE(keep->isCheckable());
        EXPECT_EQ(keep->isChecked(), on);
    }
}

// --- The design panel and the bottom tool bar at every window size ---------------------------------

// The right-hand panel (SEND DESIGN, ART BOARD, PROPERTIES) keeps 20 pixels from the drawing area's
// right edge and the bottom tool bar its place above the window's bottom, whatever size the window
// is given and in whatever order: the same rule as when the editing face fades in.
TEST_F(WindowReachTest, DesignPanelAndBottomBarFollowTheWindowAtEverySize)
{
    OpenEditor(QSize(1200, 800));
    QWidget* panel = Win->ToolBox()->LayoutEditTools();
    QWidget* send = Win->ToolBox()->rSendDesign;
    QWidget* bar = Win->PopupTools()->LayoutBottomTools();
    QWidget* side = Win->SidePanel()->pbLeft();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(bar->isVisible());
    const QWidget* root = bar->parentWidget();
    const int barAbove = side->y() + side->height() - bar->y(); // as the fade left it
    EXPECT_EQ(barAbove, bar->height() - 5);
    const QSize smallest = Win->minimumSize();
    const QSize sizes[] = {smallest, QSize(1920, 1080), QSize(1300, 700), smallest, QSize(1200, 800)};
    for (const QSize& s : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString());
        Win->resize(s);
        QCoreApplication::processEvents();
        Idle();
        ASSERT_EQ(Win->size(), s);
        const QWidget* gl = Win->LayoutGL();
        EXPECT_EQ(panel->x() + panel->width(), gl->width() - 20);
        const QRect sendOnWindow(send->mapTo(Win.get(), QPoint(0, 0)), send->size());
        EXPECT_TRUE(Win->rect().contains(sendOnWindow)) << "SEND DESIGN lies outside the window";
        EXPECT_TRUE(send->isVisible());
        EXPECT_EQ(side->y() + side->height(), root->height()); // the side panel reaches the bottom
        EXPECT_EQ(side->y() + side->height() - bar->y(), barAbove) << "the bottom bar moved";
        EXPECT_TRUE(bar->isVisible());
        // For a person to look at (CORVANE_SHOTS names a folder).
        if (const QString dir = qEnvironmentVariable("CORVANE_SHOTS"); !dir.isEmpty() && QDir().mkpath(dir))
            Win->grab().save(dir + QStringLiteral("/design-%1x%2.png").arg(s.width()).arg(s.height()));
    }
}

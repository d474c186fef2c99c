// What the hand reaches on the real main window: every button and balloon item of the bottom tool
// bar at the smallest window, the new-tab button beside the last tab, and the connection dialog's
// backdrop, which must dim the window beneath (a translucent top-level window shows black where no
// compositor blends it).
#include "MainWindowFixture.h"
#include "editor/view/SelectionInfoLayer.h"
#include "controls/kit/IconToolBtnClass.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/CellPBClass.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/PanelShapes.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "document/ShapeDoc.h"
#include "foundation/hub/Data.h"
#include "foundation/hub/MessageBus.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/toolbox/ToolBox.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "controls/kit/ValueEdit.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>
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
        ASSERT_TRUE(WindowReachWaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
        Idle();
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    // W's rectangle in the window's pixels.
    QRect OnWindowRect(const QWidget* W) const { return QRect(W->mapTo(Win.get(), QPoint(0, 0)), W->size()); }
    // A click at W's centre lands on W (or a part of it), and W lies wholly in Panel's view.
    bool ClickableIn(QWidget* Panel, QWidget* W) const
    {
        const QRect r = OnWindowRect(W);
        QWidget* hit = Win->childAt(r.center());
        return W->isVisible() && Win->rect().contains(r) && OnWindowRect(Panel).contains(r) &&
               (hit == W || W->isAncestorOf(hit));
    }
    // One wheel notch (Delta 120 up, -120 down) over the top of Panel.
    static void WheelOver(QWidget* Panel, int Delta)
    {
        const QPointF at(Panel->width() / 2.0, 20);
        QWheelEvent e(at, Panel->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Panel, &e);
        QCoreApplication::processEvents();
    }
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
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        Idle();
        F()->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*F()->ShapeList(), MakeRectShape(20, 20, 80, 60));
        if (Kind != stOne) {
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(50, 40, 120, 90));
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(90, 30, 150, 70));
        }
        F()->ShapeListUndo().EndChange(true);
        for (int32_t i = 0; i < F()->ShapeList()->Count(); ++i)
            ShapeAt(*F()->ShapeList(), i)->Selected = true;
        F()->DoSelectionChanged();
        Idle();
        if (Kind == stGroup)
            GlobalPropertyHub().TriggerAction(PropID("AID_Group"), nullptr);
        if (Kind == stCompound)
            GlobalPropertyHub().TriggerAction(PropID("AID_CombinePaths"), nullptr);
        Idle();
        Doc()->SetChanged(false);
        Idle();
    }
    // Hovers Top until its balloon stands fully shown.
    bool OpenBalloon(TIconBtnPB* Top)
    {
        TKestoPopupToolForm* bar = Win->PopupTools();
        QTest::mouseMove(Top, Top->rect().center());
        return WindowReachWaitFor([&] { return bar->CurrBtnPB() == Top && bar->PopupFadeLevel() >= 1; }, 30000);
    }
    // Leaves the bar for the canvas so that the next hover starts afresh.
    void CloseBalloon()
    {
        QWidget* canvas = Win->LayoutEPB();
        QTest::mouseMove(canvas, QPoint(canvas->width() / 2, 40));
        TKestoPopupToolForm* bar = Win->PopupTools();
        WindowReachWaitFor([&] { return bar->PopupFadeLevel() <= 0 && !bar->pbToolPopup()->isVisible(); }, 30000);
    }
    // Clicks B (a balloon item when Top is set) and tells whether its command ran.
    bool ClickRuns(TIconBtnPB* B, TIconBtnPB* Top, std::string& Why)
    {
        const int32_t id = int32_t(B->ActionID());
        TPropertyHub& hub = GlobalPropertyHub();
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

// At the smallest window and with many tabs, SEND DESIGN lies over no tab: the current tab's name
// and every shown close button take the click, and the tabs scroll instead.
TEST_F(WindowReachTest, SendDesignLeavesTheTabsNamesAndCloseButtonsInSight)
{
    OpenEditor(QSize(1200, 800));
    Win->resize(Win->minimumSize());
    QCoreApplication::processEvents();
    Idle();
    QTabBar* tabs = Win->MyTabs();
    auto* send = Win->LayoutGL()->findChild<QWidget*>(QStringLiteral("rSendDesign"));
    ASSERT_NE(send, nullptr);
    for (int n = 0; n < 6; ++n) {
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        Idle();
        Idle();
    }
    ASSERT_GE(tabs->count(), 5);
    ASSERT_TRUE(send->isVisible());
    const QRect sendRect = OnWindowRect(send);
    for (int cur : {tabs->count() - 1, 0, tabs->count() / 2}) {
        SCOPED_TRACE(cur);
        tabs->setCurrentIndex(cur);
        Idle();
        Idle();
        const QRect shown = QRect(tabs->mapTo(Win.get(), QPoint()), tabs->size());
        EXPECT_FALSE(shown.intersects(sendRect)) << "the tab row runs under SEND DESIGN";
        // What the row shows of the tabs: up to its scroll buttons.
        QRect row = shown;
        for (QToolButton* arrow : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (arrow->isVisible())
                row.setRight(std::min(row.right(), OnWindowRect(arrow).left() - 1));
        const QRect name = tabs->tabRect(cur).translated(tabs->mapTo(Win.get(), QPoint()));
        EXPECT_TRUE(row.contains(QPoint(name.left() + 6, name.center().y())));
        EXPECT_EQ(Win->childAt(name.left() + 6, name.center().y()), tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* close = tabs->tabButton(i, QTabBar::RightSide);
            ASSERT_NE(close, nullptr);
            const QRect c = OnWindowRect(close);
            if (i != cur && (!close->isVisible() || !row.contains(c.center())))
                continue; // scrolled out of the row
            EXPECT_TRUE(row.contains(c.center())) << "close button of tab " << i;
            EXPECT_FALSE(c.intersects(sendRect)) << "close button of tab " << i;
            QWidget* hit = Win->childAt(c.center());
            EXPECT_TRUE(hit == close || close->isAncestorOf(hit)) << "close button of tab " << i;
        }
    }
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
    const TOfflineServicesApi api;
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

// What does not fit above the zoom buttons scrolls into view by the wheel over the panel, at every
// size: SEND DESIGN, the ART BOARD and PROPERTIES headers and the width edit at the bottom of the
// properties can each be clicked, and the zoom buttons and the bottom bar stay clear of the panel.
TEST_F(WindowReachTest, DesignPanelScrollsIntoReachAboveTheZoomButtons)
{
    OpenEditor(QSize(1200, 800));
    TToolBox* tb = Win->ToolBox();
    QWidget* panel = tb->LayoutEditTools();
    QWidget* zoom = Win->LayoutZoom();
    const std::vector<std::pair<const char*, QWidget*>> targets = {{"SEND DESIGN", tb->rSendDesign},
                                                                   {"ART BOARD", tb->PageCollapseTitle},
                                                                   {"PROPERTIES", tb->PropertiesCollapseTitle},
                                                                   {"width", tb->csEditWidth}};
    auto onWindow = [this](const QWidget* W) { return OnWindowRect(W); };
    auto clickable = [&](QWidget* W) { return ClickableIn(panel, W); };
    auto wheel = [&](int Delta) { WheelOver(panel, Delta); };
    for (const QSize& s : {Win->minimumSize(), QSize(1300, 640), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString());
        Win->resize(s);
        QCoreApplication::processEvents();
        Idle();
        ASSERT_EQ(Win->size(), s);
        const QRegion shown =
            panel->mask().translated(onWindow(panel).topLeft()) & QRegion(onWindow(panel)) & QRegion(Win->rect());
        EXPECT_FALSE(shown.intersects(onWindow(zoom))) << "the zoom buttons overlap the panel";
        EXPECT_FALSE(shown.intersects(onWindow(Win->PopupTools()->BottomToolbar()))) << "the bottom bar covers it";
        for (const auto& [name, w] : targets) {
            SCOPED_TRACE(name);
            for (int i = 0; i < 40; ++i)
                wheel(120); // back to the top
            bool reached = clickable(w);
            for (int i = 0; i < 40 && !reached; ++i) {
                wheel(-120);
                reached = clickable(w);
            }
            EXPECT_TRUE(reached);
            const QRegion now =
                panel->mask().translated(onWindow(panel).topLeft()) & QRegion(onWindow(panel)) & QRegion(Win->rect());
            EXPECT_FALSE(now.intersects(onWindow(zoom))) << "the zoom buttons overlap the panel";
        }
        if (const QString dir = qEnvironmentVariable("CORVANE_SHOTS"); !dir.isEmpty() && QDir().mkpath(dir))
            Win->grab().save(dir + QStringLiteral("/panel-scrolled-%1x%2.png").arg(s.width()).arg(s.height()));
    }
}

// With the panel's scroll bar shown, no control of the panel's right-hand side lies under it (the
// fill and stroke buttons end where the bar begins).
TEST_F(WindowReachTest, DesignPanelsControlsEndBeforeItsScrollBar)
{
    OpenEditor(QSize(1200, 800));
    Win->resize(Win->minimumSize());
    QCoreApplication::processEvents();
    Idle();
    QWidget* panel = Win->ToolBox()->LayoutEditTools();
    const QWidget* bar = Win->ToolBox()->EditToolsScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the smallest window scrolls the panel";
    QStringList under;
    for (const QWidget* w : panel->findChildren<QWidget*>()) {
        if (w == bar || !w->isVisible() || bar->isAncestorOf(w))
            continue;
        const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
        // Backgrounds span the panel from its left half; controls stand in the right half.
        if (r.left() > panel->width() / 2 && r.right() >= bar->x())
            under << QStringLiteral("%1 (%2..%3)").arg(w->objectName()).arg(r.left()).arg(r.right());
    }
    EXPECT_TRUE(under.isEmpty()) << "under the scroll bar from " << bar->x() << ": " << under.join(", ").toStdString();
}

// The cut mode's panel (cut settings, or the printing panel in print mode) ends above the zoom
// buttons at every size; what does not fit scrolls, so its last button can be reached.
TEST_F(WindowReachTest, CutPanelScrollsIntoReachAboveTheZoomButtons)
{
    OpenEditor(QSize(1200, 800));
    Win->SetCutMode(true);
    Idle();
    ASSERT_TRUE(Win->CutMode());
    TToolBox* tb = Win->ToolBox();
    QWidget* panel = tb->LayoutCutTools();
    QWidget* zoom = Win->LayoutZoom();
    ASSERT_TRUE(panel->isVisible());
    auto onWindow = [this](const QWidget* W) { return OnWindowRect(W); };
    auto shown = [&] {
        return panel->mask().translated(onWindow(panel).topLeft()) & QRegion(onWindow(panel)) & QRegion(Win->rect());
    };
    auto clickable = [&](QWidget* W) { return ClickableIn(panel, W); };
    auto wheel = [&](int Delta) { WheelOver(panel, Delta); };
    const std::vector<std::pair<const char*, QWidget*>> targets = {{"BACK TO DESIGN", tb->BackToDesignButton},
                                                                   {"send", tb->LayoutDoCut},
                                                                   {"SEND TO PRINTER", tb->SendToPrinterButton}};
    for (const QSize& s : {Win->minimumSize(), QSize(1300, 640), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString());
        Win->resize(s);
        QCoreApplication::processEvents();
        Idle();
        ASSERT_EQ(Win->size(), s);
        for (bool print : {false, true}) {
            SCOPED_TRACE(print ? "print panel" : "cut panel");
            TMessageBus::Global().Post(MSG_PRINTMODE, print ? QStringLiteral("1") : QStringLiteral("0"));
            QCoreApplication::processEvents();
            EXPECT_FALSE(shown().intersects(onWindow(zoom))) << "the zoom buttons overlap the panel";
            for (const auto& [name, w] : targets) {
                if ((w == tb->LayoutDoCut && print) || (w == tb->SendToPrinterButton && !print))
                    continue;
                SCOPED_TRACE(name);
                for (int i = 0; i < 40; ++i)
                    wheel(120);
                bool reached = clickable(w);
                for (int i = 0; i < 40 && !reached; ++i) {
                    wheel(-120);
                    reached = clickable(w);
                }
                EXPECT_TRUE(reached);
                EXPECT_FALSE(shown().intersects(onWindow(zoom))) << "the zoom buttons overlap the panel";
            }
        }
        TMessageBus::Global().Post(MSG_PRINTMODE, QStringLiteral("0"));
        QCoreApplication::processEvents();
        if (const QString dir = qEnvironmentVariable("CORVANE_SHOTS"); !dir.isEmpty() && QDir().mkpath(dir))
            Win->grab().save(dir + QStringLiteral("/cut-panel-%1x%2.png").arg(s.width()).arg(s.height()));
    }
    Win->SetCutMode(false);
    Idle();
}

// Above the bottom bar, where no balloon is up, the pointer reaches the drawing area: the bar's
// area beyond its pieces lets it through.
TEST_F(WindowReachTest, DrawingAreaAboveTheBottomBarTakesThePointer)
{
    OpenEditor(QSize(1200, 800));
    QWidget* strip = Win->PopupTools()->BottomToolbar();
    ASSERT_TRUE(strip->isVisible());
    const QRect s(strip->mapTo(Win.get(), QPoint(0, 0)), strip->size());
    QWidget* canvas = Win->LayoutEPB();
    for (int dy : {10, 40, 80}) {
        for (int x : {s.left() + 20, s.center().x(), s.right() - 20}) {
            QWidget* hit = Win->childAt(QPoint(x, s.top() - dy));
            EXPECT_TRUE(hit && (hit == canvas || canvas->isAncestorOf(hit)))
                << dy << " above, at " << x << ": " << (hit ? hit->objectName().toStdString() : "nothing");
        }
    }
}

// --- The side panel beside the tabs -------------------------------------------------------------------

// The side panel opened over the drawing area leaves every tab's name in sight, and the tabs close
// up to it again when it shuts.
TEST_F(WindowReachTest, OpenedSidePanelLeavesTheFirstTabsNameInSight)
{
    OpenEditor(QSize(1200, 800));
    TKestoSideBtnForm* side = Win->SidePanel();
    QTabBar* tabs = Win->MyTabs();
    ASSERT_GE(tabs->count(), 1);
    auto onWindow = [this](const QWidget* W, const QRect& R) { return R.translated(W->mapTo(Win.get(), QPoint())); };
    for (float slide : {1.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(slide);
        side->SideAni()->StopAtCurrent();
        side->SetSideSlideValue(slide); // the slide's end
        QCoreApplication::processEvents();
        const QRect panel = onWindow(side->pbLeft(), side->pbLeft()->rect());
        const QRect first = onWindow(tabs, tabs->tabRect(0));
        EXPECT_GT(panel.width(), 0);
        EXPECT_FALSE(first.intersects(panel)) << "the side panel covers the first tab";
        EXPECT_LE(first.left(), panel.right() + 12) << "a gap between the side panel and the tabs";
        EXPECT_EQ(Win->childAt(first.left() + 6, first.center().y()), tabs);
    }
}

// The shut side panel opens when the pointer moves onto one of its cells and rests there, not when
// a menu closing above it leaves the pointer on a cell (File > Close lands over the panel).
TEST_F(WindowReachTest, ShutSidePanelOpensOnlyForAPointerMovedOntoIt)
{
    OpenEditor(QSize(1200, 800));
    TKestoSideBtnForm* side = Win->SidePanel();
    side->SideAni()->StopAtCurrent();
    side->SetSideSlideValue(0);
    QCoreApplication::processEvents();
    ASSERT_LT(side->pbLeft()->width(), 80);
    ASSERT_TRUE(side->EditMode());
    QTimer* rest = side->TimerHoverExpandSide();
    TCellPB* cell = side->Cells().at(2);
    ASSERT_TRUE(cell->isVisible());
    const QPoint at = cell->rect().center();

    // What a closing menu sends the widget beneath the pointer: an enter, no move.
    QEnterEvent enter(at, cell->mapTo(Win.get(), at), cell->mapToGlobal(at));
    QApplication::sendEvent(cell, &enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rest->isActive()) << "the panel would open by itself";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cell, &leave);

    // The pointer moved onto the cell: the rest before opening runs.
    QTest::mouseMove(cell, at - QPoint(3, 0));
    QTest::mouseMove(cell, at);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rest->isActive());
    rest->stop();
    side->TimerHoverExpandSideTimer(); // its time is up
    EXPECT_TRUE(WindowReachWaitFor([&] { return side->pbLeft()->width() >= 100; }, 30000));
}

// --- Size edits across tabs ----------------------------------------------------------------------------

// With nothing selected the size and position edits are greyed and empty: no width or height of
// another tab's (or an earlier) selection is left standing in them.
TEST_F(WindowReachTest, GreyedSizeEditsShowNoValueOfAnotherTab)
{
    OpenEditor(QSize(1200, 800));
    TToolBox* tb = Win->ToolBox();
    F()->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*F()->ShapeList(), MakeRectShape(20, 20, 80, 60));
    F()->ShapeListUndo().EndChange(true);
    ShapeAt(*F()->ShapeList(), 0)->Selected = true;
    F()->DoSelectionChanged();
    Idle();
    ASSERT_TRUE(tb->csEditWidth->isEnabled());
    ASSERT_FALSE(tb->csEditWidth->text().isEmpty());
    const std::vector<TValueEdit*> edits = {tb->csEditWidth, tb->csEditHeight, tb->csEditLeft, tb->csEditTop};
    auto expectGreyAndEmpty = [&] {
        for (TValueEdit* e : edits) {
            SCOPED_TRACE(e->objectName().toStdString());
            EXPECT_FALSE(e->isEnabled());
            EXPECT_TRUE(e->text().isEmpty()) << e->text().toStdString();
        }
    };
    // Another tab, with nothing in it.
    const int tabs = Win->MyTabs()->count();
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    Idle();
    Idle();
    ASSERT_EQ(Win->MyTabs()->count(), tabs + 1);
    {
        SCOPED_TRACE("new tab");
        expectGreyAndEmpty();
    }
    // Back to the first tab, its selection dropped there.
    Win->MyTabs()->setCurrentIndex(0);
    Idle();
    Idle();
    ASSERT_EQ(F()->ShapeList()->Count(), 1);
    EXPECT_TRUE(tb->csEditWidth->isEnabled()); // its own selection shows again
    ShapeAt(*F()->ShapeList(), 0)->Selected = false;
    F()->DoSelectionChanged();
    Idle();
    {
        SCOPED_TRACE("selection dropped");
        expectGreyAndEmpty();
    }
}

// --- The selection's description ----------------------------------------------------------------------

// A size typed into the properties panel does not keep the keyboard once the person clicks on the
// canvas: the arrow keys then move the clicked shape instead of stepping the size edit.
TEST_F(WindowReachTest, AClickOnTheCanvasTakesTheKeysFromASizeEdit)
{
    OpenEditor(QSize(1200, 800));
    Win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Win.get()));
    TToolBox* tb = Win->ToolBox();
    QWidget* pb = F()->Canvas();
    F()->View().SetViewTransform(2, 0, 0);
    F()->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*F()->ShapeList(), MakeRectShape(20, 20, 60, 50));
    F()->ShapeListUndo().EndChange(true);
    Idle();
    const auto px = [&](float jx, float jy) {
        const qreal dpr = pb->devicePixelRatioF();
        const TPointF p = F()->View().ScreenVM()->toPt(jx, jy);
        return QPoint(qRound(p.X / dpr), qRound(p.Y / dpr));
    };
    QTest::mouseClick(pb, Qt::LeftButton, {}, px(25, 25));
    Idle();
    ASSERT_EQ(F()->SelCount(), 1);
    ASSERT_TRUE(tb->csEditWidth->isVisible() && tb->csEditWidth->isEnabled());
    QTest::mouseClick(tb->csEditWidth, Qt::LeftButton, {}, tb->csEditWidth->rect().center());
    Idle();
    ASSERT_EQ(QApplication::focusWidget(), tb->csEditWidth);

    QTest::mouseClick(pb, Qt::LeftButton, {}, px(30, 30));
    Idle();
    EXPECT_EQ(QApplication::focusWidget(), F()->KeyCatcher());
    const TBounds2D before = ShapeAt(*F()->ShapeList(), 0)->JobBounds();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    Idle();
    const TBounds2D after = ShapeAt(*F()->ShapeList(), 0)->JobBounds();
    EXPECT_GT(after.Min.X, before.Min.X + 0.01f) << "the rectangle moved right";
    EXPECT_NEAR(after.Max.X - after.Min.X, 40, 0.01f) << "its width is the same";
    EXPECT_NEAR(after.Max.Y - after.Min.Y, 30, 0.01f) << "its height is the same";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    Idle();
    const TBounds2D down = ShapeAt(*F()->ShapeList(), 0)->JobBounds();
    EXPECT_GT(down.Min.Y, after.Min.Y + 0.01f) << "the rectangle moved down";
    EXPECT_NEAR(down.Max.X - down.Min.X, 40, 0.01f) << "its width is the same";
}

// The description beside the selection ("Curve", "3 items") stays in sight: where its place below
// the box lies under the bottom tool bar or past the drawing area's end, it stands above the box.
TEST_F(WindowReachTest, SelectionDescriptionStaysClearOfTheBottomToolBar)
{
    OpenEditor(QSize(1200, 800));
    QWidget* pb = F()->Canvas();
    QWidget* strip = Win->PopupTools()->BottomToolbar();
    ASSERT_TRUE(strip->isVisible());
    // The box's top and bottom edges (in the paint box's pixels, one device pixel each here): just
    // above the bar, just above the drawing area's end, and, in the smallest window, from the top of
    // the drawing area down to the bar (no room above the box nor below it).
    enum TCase { AboveBar, AboveEnd, FillsView };
    for (TCase c : {AboveBar, AboveEnd, FillsView}) {
        SCOPED_TRACE(int(c));
        if (c == FillsView) {
            Win->resize(Win->minimumSize());
            QCoreApplication::processEvents();
            Idle();
        }
        const QRect bar(pb->mapFromGlobal(strip->mapToGlobal(QPoint(0, 0))), strip->size());
        ASSERT_TRUE(pb->rect().intersects(bar));
        const int bottom = c == AboveBar ? bar.top() - 40 : c == AboveEnd ? pb->height() - 20 : bar.top() - 4;
        const int top = c == FillsView ? 4 : bottom - 80;
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        Idle();
        const IMatrix vm = F()->View().ScreenVM();
        const TPointF a = vm->InvtoPt(float(bar.center().x() - 60), float(top));
        const TPointF b = vm->InvtoPt(float(bar.center().x() + 60), float(bottom));
        F()->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*F()->ShapeList(),
                      MakeRectShape(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)));
        F()->ShapeListUndo().EndChange(true);
        ShapeAt(*F()->ShapeList(), 0)->Selected = true;
        F()->DoSelectionChanged();
        Idle();
        auto* layer = dynamic_cast<TVectorLayer*>(F()->LayerMan()->Findlayer(220));
        ASSERT_NE(layer, nullptr);
        const TGLSimpleText* text = nullptr;
        for (int i = 0; i < layer->GLMetafile()->Count(); ++i)
            if (auto* t = dynamic_cast<const TGLSimpleText*>(layer->GLMetafile()->GetItem(i)))
                if (t->Text() == F()->SelectionInfo().SelectionInfoText())
                    text = t;
        ASSERT_NE(text, nullptr);
        const TRect& r = text->BoundsRect();
        const QRect q(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
        EXPECT_TRUE(pb->rect().contains(q)) << "outside the drawing area";
        EXPECT_FALSE(q.intersects(bar)) << "under the bottom tool bar";
    }
}

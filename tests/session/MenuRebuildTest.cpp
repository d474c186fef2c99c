// The menu bar is rebuilt when the language changes; the change is asked for by a click in that
// very menu bar, so the menus that deliver the click must outlive it.
#include "shell/window/MainWindowFixture.h"

#include <QMenu>
#include <QPointer>

namespace {

// The item of that caption below Menu, at any depth, with the menu that holds it.
QAction* FindItem(QMenu* Menu, const QString& Caption, QMenu*& Holder)
{
    for (QAction* a : Menu->actions()) {
        if (a->menu()) {
            if (QAction* r = FindItem(a->menu(), Caption, Holder))
                return r;
        } else if (QString(a->text()).remove(QLatin1Char('&')) == Caption) {
            Holder = Menu;
            return a;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(MainWindowTest, ALanguageChosenInTheMenuKeepsTheClickedMenusAliveUntilTheClickHasReturned)
{
    Open();
    Idle();
    QMenu* file = TopMenu(QStringLiteral("File"))->menu();
    ASSERT_NE(file, nullptr);
    QMenu* language = nullptr;
    QAction* german = FindItem(file, QStringLiteral("Deutsch"), language);
    ASSERT_NE(german, nullptr);
    ASSERT_TRUE(german->isEnabled());
    // The menus the user opened on the way to the item.
    std::vector<QPointer<QMenu>> opened{file, language};
    bool goneDuringClick = false, clicking = true;
    for (const QPointer<QMenu>& m : opened)
        QObject::connect(m.data(), &QObject::destroyed, [&] { goneDuringClick |= clicking; });

    german->trigger();
    clicking = false;
    EXPECT_FALSE(goneDuringClick);
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("de"));
    // The new menu bar is there at once, in German; the old menus go with the next events.
    EXPECT_EQ(TopMenu(QStringLiteral("File")), nullptr);
    EXPECT_FALSE(Win->MenuBar1()->actions().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QMenu>& m : opened)
        EXPECT_TRUE(m.isNull());
}

TEST_F(MainWindowTest, ALanguageClickedInTheOpenMenuSwitchesAndLeavesTheMenusToTheEventLoop)
{
    Open();
    Idle();
    QMenu* file = TopMenu(QStringLiteral("File"))->menu();
    ASSERT_NE(file, nullptr);
    QMenu* language = nullptr;
    QAction* german = FindItem(file, QStringLiteral("Deutsch"), language);
    ASSERT_NE(german, nullptr);
    // The user opens the Language menu and clicks German in it.
    language->popup(Win->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(language));
    const QPoint at = language->actionGeometry(german).center();
    QPointer<QMenu> clicked(language);
    QTest::mouseMove(language, at);
    QTest::mouseClick(language, Qt::LeftButton, {}, at);
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("de"));
    EXPECT_FALSE(clicked.isNull()); // still there when the click has returned
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    EXPECT_EQ(TopMenu(QStringLiteral("File")), nullptr);
}

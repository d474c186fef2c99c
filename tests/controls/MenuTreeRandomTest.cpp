// Random menu definitions, valid and with damaged lines mixed in: every valid item loads under its
// parent, in file order, with its caption, action, shortcut and group; damage changes nothing.
#include "controls/menu/MenuTree.h"
#include "foundation/hub/PropertyHub.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// What one valid line should load as. The items stay in the order they are written, and the checks
// rely on that order.
struct TExpectedItem {
    QString Parent;  // parent menu id name, "MID_MainMenu" at the top
    QString Mid;     // empty for a separator
    QString Action;  // "", "x", or an AID_/PID_ name
    QString Caption; // "-" for a separator
    QString ShortCut;
    int Group = 0;
};

// The empty text at the end stands for an item without a shortcut.
const char* const KShortCuts[] = {"Ctrl+N", "Shift+Ctrl+Z", "F2", "+", "Shift+PgUp", "R", "Ctrl+Q", "Del", ""};

QString RandomCaption(QRandomGenerator& rng)
{
    // Holds quotes, an ampersand and characters beyond Latin-1, but no tab or line end, since
    // those would split the line. A caption may even be a single space and still has to load
    // unchanged.
    static const char16_t pool[] = u"Ab z09.()/&=+#\"'\xE4\xF6\x20AC\x4E2D";
    QString s;
    // One to twelve characters; the - 1 below keeps the literal's closing zero out of the draw.
    for (int i = 0, n = 1 + int(rng.bounded(12)); i < n; ++i)
        s += QChar(pool[rng.bounded(int(std::size(pool) - 1))]);
    // A caption that is just "-" marks a separator, so it must never be returned for an ordinary
    // item.
    return s == QLatin1String("-") ? s + QLatin1Char('x') : s;
}

// Lines that the reader must skip, none of them holding an item.
QString DamagedLine(QRandomGenerator& rng, int k)
{
    // The number k makes most of the ids unique, so a damaged line that loads by mistake is not
    // mistaken for another.
    switch (rng.bounded(8)) {
    case 0: return QString();
    case 1: return QStringLiteral("\t\t\t\t");
    case 2: return QStringLiteral("MID_MainMenu\tMID_Lost%1\tAID_Lost").arg(k); // three fields
    case 3: return QStringLiteral("\tMID_NoParent%1\tAID_X\tNo parent").arg(k);
    // An empty id is damage only because the caption is not "-"; with "-" the same shape is a
    // valid separator.
    case 4: return QStringLiteral("MID_MainMenu\t\tAID_X\tNo id");
    case 5: return QStringLiteral("MID_MainMenu\tMID_NoCaption%1\tAID_X\t\tCtrl+N").arg(k);
    case 6: {
        QString g; // text without tabs
        for (int i = 0, n = int(rng.bounded(40)); i < n; ++i) {
            const char16_t c = char16_t(32 + rng.bounded(0x3000));
            g += QChar(c == u'\t' ? u' ' : c);
        }
        return g;
    }
    default: return QStringLiteral("   ");
    }
}

} // namespace

TEST(MenuTreeRandom, ShortcutTextsOfTheFileReadBackToThemselves)
{
    for (const char* s : KShortCuts)
        if (*s) {
            // The tree test compares shortcuts as text, so each one has to come through the key
            // code and back unchanged.
            EXPECT_EQ(ShortCutToText(TextToShortCut(QString::fromLatin1(s))), QString::fromLatin1(s));
        }
}

TEST(MenuTreeRandom, ValidItemsSurviveDamagedLines)
{
    // A fixed seed gives the same trees and the same damage on every run, so a failure can be
    // repeated.
    QRandomGenerator rng(4242);
    for (int round = 0; round < 40; ++round) {
        // A tree: top menus, sub-menus below some items; each menu's lines form one block.
        std::vector<TExpectedItem> items;
        std::vector<QString> menus{QStringLiteral("MID_MainMenu")};
        int next = 0;
        // The list grows while it is walked, since items below add their own sub-menus. Only the
        // first 12 menus get children; later ones stay in the list and are expected to be empty.
        for (size_t m = 0; m < menus.size() && m < 12; ++m) {
            const int children = 1 + int(rng.bounded(7));
            bool lastSep = true; // no separator first
            int group = 0;
            for (int c = 0; c < children; ++c) {
                if (!lastSep && rng.bounded(4) == 0) {
                    // The separator already belongs to the group it opens: item, separator, item
                    // gives the groups 0, 1, 1. Each menu starts again at 0, and two separators
                    // never follow each other.
                    items.push_back({menus[m], QString(), QString(), QStringLiteral("-"), QString(), ++group});
                    lastSep = true;
                    continue;
                }
                TExpectedItem it;
                it.Parent = menus[m];
                it.Mid = QStringLiteral("MID_R%1_%2").arg(round).arg(next++);
                it.Caption = RandomCaption(rng);
                const int a = int(rng.bounded(4));
                // Four kinds with equal chance: no action, the placeholder "x", an action name and
                // a property name.
                it.Action = a == 0   ? QString()
                            : a == 1 ? QStringLiteral("x")
                            : a == 2 ? QStringLiteral("AID_Act%1").arg(next)
                                     : QStringLiteral("PID_bProp%1").arg(next);
                it.ShortCut = QLatin1String(KShortCuts[rng.bounded(int(std::size(KShortCuts)))]);
                it.Group = group;
                items.push_back(it);
                lastSep = false;
                if (rng.bounded(3) == 0)
                    menus.push_back(it.Mid);
            }
        }
        // The file: blocks in menu order, damage between any two lines, some CR line ends, some
        // extra fields.
        QStringList lines;
        int damage = 0;
        for (const TExpectedItem& it : items) {
            while (rng.bounded(3) == 0)
                lines << DamagedLine(rng, damage++);
            // A separator line names no usable parent; it belongs to the menu of the valid line
            // before it. That is why each menu's lines form one block and none begins with a
            // separator.
            QString line = it.Mid.isEmpty()
                               ? (rng.bounded(2) ? QStringLiteral("MID_Whatever\t\t\t-") : QStringLiteral("\t\t\t-"))
                               : it.Parent + QLatin1Char('\t') + it.Mid + QLatin1Char('\t') + it.Action +
                                     QLatin1Char('\t') + it.Caption;
            const bool extra = !it.Mid.isEmpty() && rng.bounded(4) == 0;
            // The shortcut field must be written, even empty, when extra fields follow, or
            // "ignored" would be read as the shortcut. Otherwise an empty one is left out half of
            // the time, so both forms are tried.
            if (!it.Mid.isEmpty() && (!it.ShortCut.isEmpty() || extra || rng.bounded(2)))
                line += QLatin1Char('\t') + it.ShortCut;
            if (extra)
                line += QStringLiteral("\tignored\tfields");
            // The CR ends up in the last field, so a reader that kept it would spoil a caption or
            // a shortcut and fail the comparison below.
            if (rng.bounded(5) == 0)
                line += QLatin1Char('\r');
            lines << line;
        }
        lines << DamagedLine(rng, damage++);

        TMenuDataTree t;
        ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(lines));
        ASSERT_EQ(t.GetMenuDataCount(), int32_t(items.size()) + 1) << "the root and every valid line";
        // Per parent, the children in file order.
        for (const QString& menu : menus) {
            // Top menus hang under ID 0, not under the ID made from the root's name.
            const int32_t pid = menu == QLatin1String("MID_MainMenu") ? 0 : PropNameToID(menu);
            std::vector<const TExpectedItem*> want;
            for (const TExpectedItem& it : items)
                if (it.Parent == menu)
                    want.push_back(&it);
            // Sub-menus that received no items are checked as well and must give an empty list.
            const std::vector<TMenuItemData*> got = t.ExtractChildItems(pid);
            ASSERT_EQ(got.size(), want.size()) << menu.toStdString();
            for (size_t i = 0; i < got.size(); ++i) {
                const TExpectedItem& w = *want[i];
                ASSERT_EQ(got[i]->MenuCaption(), w.Caption);
                ASSERT_EQ(got[i]->GroupNo(), w.Group) << w.Caption.toStdString();
                if (w.Mid.isEmpty()) {
                    // Separators share the ID -1, so they cannot be told apart by it, and the
                    // remaining checks do not apply to them.
                    ASSERT_EQ(got[i]->TID(), -1);
                    continue;
                }
                ASSERT_EQ(got[i]->TID(), PropNameToID(w.Mid));
                ASSERT_EQ(got[i]->MenuMID(), w.Mid);
                // The placeholder "x" loads as action ID 0 and not as an ID made from its name.
                ASSERT_EQ(got[i]->ActionID(), w.Action == QLatin1String("x") ? 0 : PropNameToID(w.Action));
                ASSERT_EQ(got[i]->MenuShortCut(), w.ShortCut);
                if (pid != 0) {
                    ASSERT_EQ(got[i]->ParentData(), t.FindMenuData(pid));
                }
            }
        }
        // Each shortcut finds the first item that carries it.
        for (const TExpectedItem& it : items) {
            if (it.ShortCut.isEmpty())
                continue;
            // Only eight shortcut texts are in use, so many items share one, and the first in the
            // file has to win. The search always ends with a hit, because the item being checked
            // is itself in the list.
            const TExpectedItem* first = nullptr;
            for (const TExpectedItem& o : items)
                if (o.ShortCut == it.ShortCut) {
                    first = &o;
                    break;
                }
            TMenuItemData* md = t.FindMenuFromShortCut(QString(it.ShortCut).remove(QLatin1Char(' ')));
            ASSERT_TRUE(md);
            ASSERT_EQ(md->MenuMID(), first->Mid);
        }
    }
}

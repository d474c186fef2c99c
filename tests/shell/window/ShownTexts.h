#pragma once
// The texts a form shows a person: its caption, the texts of its labels, buttons, group boxes, tab
// pages, check boxes, combo box items, menus and actions, hints and the self-drawn labels, cells and
// tool buttons of the program's own controls. Each text carries where it sits (the form, the
// component's name, how it is set) so that a missing translation can be named as a language-file key.
#include "controls/panels/CellPBClass.h"
#include "controls/kit/IconToolBtnClass.h"
#include "controls/panels/PanelShapes.h"
#include "controls/kit/ValueEdit.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QStyleOption>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <vector>

struct TShownText {
    QString Form;         // the form's name
    QString Name;         // the component's name, empty when it has none
    QString Code;         // "TC" text, "TH" hint, "VI" item, "CAP" the form's caption, "PH" placeholder
    QString Path;         // where it sits among its parents (class names and indexes), stable between runs
    QString Text;         // as shown
    int Item = -1;        // the item's index for "VI"
    int Width = 0;        // the width the control gives the text (labels, buttons, check boxes), 0 when none
    int Need = 0;         // the width the text needs in the control's font
    bool Visible = false; // the component is shown while its form is
};

namespace shown_texts {

inline QString PlainText(const QString& t)
{
    if (!Qt::mightBeRichText(t))
        return t;
    QTextDocument d;
    d.setHtml(t);
    return d.toPlainText();
}

// A text a person reads as words: it holds at least two letters.
inline bool HasWords(const QString& t)
{
    int letters = 0;
    for (QChar c : t)
        if (c.isLetter() && ++letters >= 2)
            return true;
    return false;
}

inline QString PathOf(QObject* o, QObject* root)
{
    QStringList parts;
    for (QObject* p = o; p && p != root; p = p->parent()) {
        QObject* parent = p->parent();
        const int index = parent ? int(parent->children().indexOf(p)) : 0;
        parts.prepend(QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('#') + QString::number(index) +
                      (p->objectName().isEmpty() ? QString() : QLatin1Char(':') + p->objectName()));
    }
    return parts.join(QLatin1Char('/'));
}

// The width a single-line text needs in w's font, beside its indicator for check and radio boxes.
inline int NeedWidth(QWidget* w, const QString& text)
{
    const QFontMetrics fm(w->font());
    int need = 0;
    for (const QString& line : QString(text).remove(QLatin1Char('&')).split(QLatin1Char('\n')))
        need = std::max(need, fm.horizontalAdvance(line));
    return need;
}

inline void Add(std::vector<TShownText>& out, const QString& form, QObject* o, QObject* root, const QString& code,
                const QString& text, int item = -1)
{
    const QString plain = PlainText(text).trimmed();
    if (!HasWords(plain))
        return;
    TShownText t;
    t.Form = form;
    t.Name = o->objectName();
    t.Code = code;
    t.Path = PathOf(o, root) + (item >= 0 ? QStringLiteral("[%1]").arg(item) : QString());
    t.Text = plain;
    t.Item = item;
    auto* w = qobject_cast<QWidget*>(o);
    t.Visible = w && (w == root || w->isVisibleTo(qobject_cast<QWidget*>(root)));
    out.push_back(t);
}

} // namespace shown_texts

// Every text the form and the components it owns show, in a fixed order.
inline std::vector<TShownText> ShownTexts(QWidget* form)
{
    using namespace shown_texts;
    std::vector<TShownText> out;
    const QString name = form->objectName();
    Add(out, name, form, form, QStringLiteral("CAP"), form->windowTitle());
    QList<QObject*> all = form->findChildren<QObject*>();
    all.prepend(form);
    for (QObject* o : all) {
        // The developer's panel (hidden unless debugging) speaks English on purpose.
        bool debug = false;
        for (QObject* p = o; p && p != form && !debug; p = p->parent())
            debug = p->objectName() == QLatin1String("LayoutDebug");
        if (debug)
            continue;
        if (auto* w = qobject_cast<QWidget*>(o); w && w != form) {
            Add(out, name, o, form, QStringLiteral("TH"), w->toolTip());
            if (auto* l = qobject_cast<QLabel*>(o)) {
                Add(out, name, o, form, QStringLiteral("TC"), l->text());
                if (!out.empty() && out.back().Name == o->objectName() && out.back().Code == QLatin1String("TC") &&
                    !l->wordWrap() && out.back().Path == PathOf(o, form)) {
                    out.back().Width = l->contentsRect().width() - 2 * l->margin() - l->indent();
                    out.back().Need = NeedWidth(l, out.back().Text);
                } else if (!out.empty() && out.back().Name == o->objectName() &&
                           out.back().Code == QLatin1String("TC") && l->wordWrap() &&
                           out.back().Path == PathOf(o, form) && l->width() > 0) {
                    // A wrapped label: its lines must fit its height.
                    out.back().Width = l->height();
                    out.back().Need = l->heightForWidth(l->width());
                }
            } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
                const size_t before = out.size();
                Add(out, name, o, form, QStringLiteral("TC"), b->text());
                if (out.size() > before) {
                    // The room the style gives the caption inside the button.
                    QStyleOptionButton opt;
                    opt.initFrom(b);
                    opt.text = b->text();
                    opt.icon = b->icon();
                    opt.iconSize = b->iconSize();
                    const QStyle::SubElement room = b->inherits("QCheckBox")      ? QStyle::SE_CheckBoxContents
                                                    : b->inherits("QRadioButton") ? QStyle::SE_RadioButtonContents
                                                                                  : QStyle::SE_PushButtonContents;
                    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
                    out.back().Width = b->style()->subElementRect(room, &opt, b).width() - icon;
                    out.back().Need = NeedWidth(b, out.back().Text);
                }
            } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
                Add(out, name, o, form, QStringLiteral("TC"), g->title());
            } else if (auto* e = qobject_cast<QLineEdit*>(o)) {
                Add(out, name, o, form, QStringLiteral("PH"), e->placeholderText());
            } else if (auto* c = qobject_cast<QComboBox*>(o); c && !c->isEditable()) {
                // The placeholder shows while nothing is chosen (an empty list: "No printer found").
                if (c->currentIndex() < 0 && !c->placeholderText().isEmpty()) {
                    const size_t before = out.size();
                    Add(out, name, o, form, QStringLiteral("PH"), c->placeholderText());
                    if (out.size() > before) {
                        QStyleOptionComboBox opt;
                        opt.initFrom(c);
                        opt.currentText = c->placeholderText();
                        out.back().Width =
                            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
                        out.back().Need = NeedWidth(c, out.back().Text);
                    }
                }
                for (int i = 0; i < c->count(); ++i) {
                    Add(out, name, o, form, QStringLiteral("VI"), c->itemText(i), i);
                    // Any item may be the one shown: the room the style gives the closed box's text.
                    if (!out.empty() && out.back().Item == i && out.back().Path.startsWith(PathOf(o, form))) {
                        QStyleOptionComboBox opt;
                        opt.initFrom(c);
                        opt.currentText = c->itemText(i);
                        opt.currentIcon = c->itemIcon(i);
                        opt.iconSize = c->iconSize();
                        const QRect room =
                            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
                        const int icon = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4;
                        out.back().Width = room.width() - icon;
                        out.back().Need = NeedWidth(c, out.back().Text);
                    }
                }
            } else if (auto* lw = qobject_cast<QListWidget*>(o)) {
                for (int i = 0; i < lw->count(); ++i)
                    Add(out, name, o, form, QStringLiteral("VI"), lw->item(i)->text(), i);
            } else if (auto* bar = qobject_cast<QTabBar*>(o); bar && !qobject_cast<QTabWidget*>(bar->parent())) {
                for (int i = 0; i < bar->count(); ++i)
                    Add(out, name, o, form, QStringLiteral("VI"), bar->tabText(i), i);
            } else if (auto* t = qobject_cast<QTabWidget*>(o)) {
                // A tab shows its whole caption only when it ends inside the room of the bar; past it
                // the bar scrolls or elides.
                int room = t->width();
                for (Qt::Corner c : {Qt::TopLeftCorner, Qt::TopRightCorner})
                    if (QWidget* cw = t->cornerWidget(c); cw && cw->isVisible())
                        room -= cw->width();
                int end = 0;
                for (int i = 0; i < t->count(); ++i) {
                    const size_t before = out.size();
                    Add(out, name, t->widget(i), form, QStringLiteral("TC"), t->tabText(i));
                    end += t->tabBar()->tabRect(i).width();
                    if (out.size() > before && t->tabBar()->isVisible() && t->width() > 0) {
                        out.back().Width = room;
                        out.back().Need = end;
                    }
                }
            } else if (auto* tl = dynamic_cast<TTextLabel*>(o)) {
                const size_t before = out.size();
                Add(out, name, o, form, QStringLiteral("TC"), tl->Text());
                // A label that fits its text to its width draws it smaller instead, on one line.
                if (out.size() > before && tl->width() > 0 && !tl->FitToWidth) {
                    // Drawn wrapped at word breaks inside the label: too long when a word is wider
                    // than the label or the lines are taller than it.
                    const QRect br = QFontMetrics(tl->font())
                                         .boundingRect(tl->rect(), int(tl->Alignment) | Qt::TextWordWrap, tl->Text());
                    const bool wide = br.width() > tl->width();
                    out.back().Width = wide ? tl->width() : tl->height();
                    out.back().Need = wide ? br.width() : br.height();
                }
            } else if (auto* cell = dynamic_cast<TCellPB*>(o)) {
                Add(out, name, o, form, QStringLiteral("TC"), cell->Text());
            } else if (auto* tb = dynamic_cast<TIconBtnPB*>(o)) {
                Add(out, name, o, form, QStringLiteral("TH"), tb->ToolHint());
            } else if (auto* m = qobject_cast<QMenu*>(o)) {
                Add(out, name, o, form, QStringLiteral("TC"), m->title());
            }
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            if (!a->isSeparator()) {
                Add(out, name, o, form, QStringLiteral("TC"), a->text());
                if (a->toolTip() != QString(a->text()).remove(QLatin1Char('&')))
                    Add(out, name, o, form, QStringLiteral("TH"), a->toolTip());
            }
        }
    }
    return out;
}

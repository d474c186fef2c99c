// Form and frame translation of TTransMan: sets only a component's text, hint, items and the
// form's caption, never another property named in a language file.
#include "foundation/TransManClassFMX.h"
#include "foundation/ui/EditValueType.h"
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace {

// The page's tab widget when w is a page of one.
QTabWidget* TabOwner(QWidget* w)
{
    // QTabWidget holds its pages in an inner stack widget, so the tab widget is the page's
    // grandparent. The indexOf check turns down a widget at that depth which is not a page.
    QWidget* stack = w->parentWidget();
    QTabWidget* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

// The component's text, when its kind has one.
bool GetText(QObject* o, QString& text)
{
    // The first kind that matches wins. The tab page test stands last, so a page that is itself a
    // group box gives its own title and not its tab's caption.
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(o))
        text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        text = e->text();
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        text = g->title();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
        text = p->toPlainText();
    else if (auto* t = qobject_cast<QTextEdit*>(o))
        text = t->toPlainText();
    else if (auto* a = qobject_cast<QAction*>(o))
        text = a->text();
    else if (auto* m = qobject_cast<QMenu*>(o))
        text = m->title();
    else if (auto* w = qobject_cast<QWidget*>(o); w && TabOwner(w))
        text = TabOwner(w)->tabText(TabOwner(w)->indexOf(w));
    else
        return false;
    return true;
}

// Tests the kinds in the same order as GetText, so a text read there is written back to the same
// property. Returns false and changes nothing for a kind without text.
bool SetText(QObject* o, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
        p->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(o))
        t->setPlainText(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
    else if (auto* m = qobject_cast<QMenu*>(o))
        m->setTitle(text);
    else if (auto* w = qobject_cast<QWidget*>(o); w && TabOwner(w))
        TabOwner(w)->setTabText(TabOwner(w)->indexOf(w), text);
    else
        return false;
    return true;
}

void SetHint(QObject* o, const QString& hint)
{
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(hint);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(hint);
}

QStringList ValueLines(const QString& value)
{
    QString v = value;
    // Without this, lines ending in CRLF would keep a trailing CR after the split. An empty value
    // gives one empty line, not an empty list.
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return v.split(QLatin1Char('\n'));
}

void SetItems(QObject* o, const QString& value)
{
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        // Same selection, no change notification.
        const int index = cb->currentIndex();
        // clear and addItems move the current index themselves, so signals stay blocked until the
        // old index is set back.
        const QSignalBlocker block(cb);
        cb->clear();
        cb->addItems(ValueLines(value));
        // A shorter list can lose the old position: index 3 with two new items becomes -1, no
        // selection.
        cb->setCurrentIndex(index < cb->count() ? index : -1);
    } else if (qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o)) {
        SetText(o, value);
    } else if (auto* lw = qobject_cast<QListWidget*>(o)) {
        const int row = lw->currentRow();
        const QSignalBlocker block(lw);
        lw->clear();
        lw->addItems(ValueLines(value));
        lw->setCurrentRow(row < lw->count() ? row : -1);
    }
}

void DecodeControlTexts(QWidget* w)
{
    if (!w->toolTip().isEmpty())
        w->setToolTip(TTransMan::ReplaceLineEscapes(w->toolTip()));
    QString text;
    if (GetText(w, text)) {
        // Only a changed text is written back, because setPlainText on an edit also resets its
        // cursor and undo history.
        const QString decoded = TTransMan::ReplaceLineEscapes(text);
        if (decoded != text)
            SetText(w, decoded);
    }
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child))
            DecodeControlTexts(cw);
}

QObject* FindComponent(QWidget* root, const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // Searches every level below root but not root itself. Case is ignored, and the first match
    // wins when a name occurs twice.
    const QList<QObject*> all = root->findChildren<QObject*>();
    for (QObject* o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

// Strips a platform mark so that the variants of a form share one section: FrmMain_Windows becomes
// FrmMain. The counts 8 and 6 are the lengths of the two marks.
QString SectionName(const QString& name)
{
    QString s = name;
    const qsizetype w = s.indexOf(QStringLiteral("_Windows"));
    if (w >= 0)
        s.remove(w, 8);
    const qsizetype m = s.indexOf(QStringLiteral("_MacOS"));
    if (m >= 0)
        s.remove(m, 6);
    return s;
}

void Translate(const TMemIniFile& ini, QWidget* root, const QString& section, bool isForm)
{
    for (const QString& line : ini.ReadSectionValues(section)) {
        // Splits at the first equals sign, so the value may hold more of them: Btn.TC=a=b gives
        // key Btn.TC and value a=b.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        if (dot < 0 || (key.size() > 3 && key.endsWith(QStringLiteral("_NT"))))
            continue;
        if (value.isEmpty())
            continue;
        const QString compName = key.left(dot);
        const QString code = key.mid(dot + 1);
        // An entry named like the section stands for the root itself. It sets a form's caption,
        // without decoding escapes, and is dropped for a frame.
        if (compName.compare(section, Qt::CaseInsensitive) == 0) {
            if (isForm)
                root->setWindowTitle(value);
            continue;
        }
        QObject* comp = FindComponent(root, compName);
        if (!comp)
            continue;
        // Under code VC a control whose value type is not a string keeps its content, since
        // translated words would replace a typed value.
        if (code == QLatin1String("VC"))
            if (auto* typed = dynamic_cast<IValueTypedEdit*>(comp); typed && typed->ValueType() != vtString)
                continue;
        // Decoded before the dispatch, so SetItems splits the decoded text into lines. A code that
        // is neither a hint nor an item code, VC included, ends in SetText.
        value = TTransMan::ReplaceLineEscapes(value);
        if (code == QLatin1String("TH") || code == QLatin1String("THF"))
            SetHint(comp, value);
        else if (code == QLatin1String("VI"))
            SetItems(comp, value);
        else
            SetText(comp, value);
    }
}

} // namespace

void TTransMan::TranslateForm(QWidget* aForm)
{
    if (!aForm)
        return;
    // Runs even when no language is loaded. Only child widgets are visited, so the form's own
    // caption and hint are not decoded.
    for (QObject* child : aForm->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            DecodeControlTexts(w);
    if (!AppTranslations)
        return;
    Translate(*AppTranslations, aForm, SectionName(aForm->objectName()), true);
}

void TTransMan::TranslateFrame(QWidget* aFrame, const QString& OrigFrmName)
{
    if (!aFrame)
        return;
    for (QObject* child : aFrame->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            DecodeControlTexts(w);
    if (!AppTranslations)
        return;
    // OrigFrmName picks the section for a frame whose object name differs from the one in the
    // language file.
    Translate(*AppTranslations, aFrame, SectionName(OrigFrmName.isEmpty() ? aFrame->objectName() : OrigFrmName), false);
}

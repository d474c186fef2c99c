// Form and frame translation of TTransMan: sets only a component's text, hint, items and the
// form's caption, never another property named in a language file. What a component showed before
// its first translation is kept on it and shown again before each translation, so a language whose
// file has no entry for it (English) shows the text it was built with.
#include "foundation/text/TransMan.h"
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
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <vector>

namespace {

// The page's tab widget when w is a page of one.
QTabWidget* TabOwner(QWidget* w)
{
    // The page's parent is the stack widget inside QTabWidget, and the tab widget is one level
    // above it. indexOf confirms that w is a page and not some other widget at the same depth.
    QWidget* stack = w->parentWidget();
    QTabWidget* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

// The component's text, when its kind has one.
bool GetText(QObject* o, QString& text)
{
    // The tab page test must stay last: a page that is a label or group box then gives its own
    // text, and only a page of no other listed kind gives its tab's caption.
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

// Must test the kinds in the same order as GetText, or a text kept by KeepOriginal could be
// restored to a different property than it was read from.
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
    // Makes both line ending styles split alike: A, CRLF, B gives the two lines A and B, with no
    // CR left on the first.
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return v.split(QLatin1Char('\n'));
}

void SetItems(QObject* o, const QString& value)
{
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        // Same selection, no change notification.
        const int index = cb->currentIndex();
        // Refilling the list changes the current index on its own. The block lasts to the end of
        // this branch, so listeners see neither that change nor the reset below.
        const QSignalBlocker block(cb);
        cb->clear();
        cb->addItems(ValueLines(value));
        // The selection is kept by position, not by text. If index 3 was current and only two
        // items remain, it becomes -1, no selection.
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
        // Comparing first avoids a needless SetText, which would reset the cursor and undo history
        // of a text edit.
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
    // Unnamed objects have an empty object name, so an empty search name would match the first of
    // them.
    if (name.isEmpty())
        return nullptr;
    // Looks through all levels below root, so components inside nested frames are found too. The
    // first match wins.
    const QList<QObject*> all = root->findChildren<QObject*>();
    for (QObject* o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

QString SectionName(const QString& name)
{
    // Removes one platform mark of each kind, wherever it stands in the name and matched with
    // case: FrmMain_MacOS gives FrmMain.
    QString s = name;
    const qsizetype w = s.indexOf(QStringLiteral("_Windows"));
    if (w >= 0)
        s.remove(w, 8);
    const qsizetype m = s.indexOf(QStringLiteral("_MacOS"));
    if (m >= 0)
        s.remove(m, 6);
    return s;
}

// The texts a component showed before a section first translated it, kept on the component, so that
// a language without entries for the section (English) shows them again.
constexpr char kOrigSection[] = "_origTransSection";
constexpr char kOrigText[] = "_origText";
constexpr char kOrigHint[] = "_origHint";
constexpr char kOrigItems[] = "_origItems";
constexpr char kOrigTitle[] = "_origTitle";

// Lists the item texts of a combo box or list. For other kinds with a text it gives the text's
// lines, which RestoreOriginals joins again with line feeds.
QStringList ItemsOf(QObject* o)
{
    QStringList items;
    if (auto* cb = qobject_cast<QComboBox*>(o))
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
    else if (auto* lw = qobject_cast<QListWidget*>(o))
        for (int i = 0; i < lw->count(); ++i)
            items << lw->item(i)->text();
    else if (QString text; GetText(o, text))
        items = ValueLines(text);
    return items;
}

// Keeps the component's current text, hint or items (code TC, TH or VI) unless kept already.
void KeepOriginal(QObject* o, const QString& section, const char* what)
{
    // The first kept value stays. If a section has both a TC and a VC entry for one component, the
    // second finds the text already translated and must not store that as the original. An empty
    // original counts as kept too, since its property is valid.
    if (o->property(what).isValid())
        return;
    // Only the first section that translates the component is recorded, and RestoreOriginals
    // selects components by that name.
    if (!o->property(kOrigSection).isValid())
        o->setProperty(kOrigSection, section);
    // Compares addresses, not characters, so callers must pass the kOrig constants themselves and
    // not an equal string.
    if (what == kOrigHint) {
        if (auto* w = qobject_cast<QWidget*>(o))
            o->setProperty(what, w->toolTip());
        else if (auto* a = qobject_cast<QAction*>(o))
            o->setProperty(what, a->toolTip());
    } else if (what == kOrigItems) {
        o->setProperty(what, ItemsOf(o));
    } else if (QString text; GetText(o, text)) {
        o->setProperty(what, text);
    }
}

// Puts back the kept texts of the components the section translated, the root's caption too.
void RestoreOriginals(QWidget* root, const QString& section, bool isForm)
{
    // The title property exists only after Translate has replaced the caption once. Before that
    // the form keeps the caption it has.
    if (isForm)
        if (const QVariant t = root->property(kOrigTitle); t.isValid())
            root->setWindowTitle(t.toString());
    // Setting texts may make or free inner objects of the controls: the kept ones are found first.
    std::vector<QPointer<QObject>> keptHere;
    for (QObject* o : root->findChildren<QObject*>()) {
        const QVariant kept = o->property(kOrigSection);
        // A frame translated under its own section keeps its components' texts when the
        // surrounding form is restored, because their recorded section differs.
        if (kept.isValid() && kept.toString().compare(section, Qt::CaseInsensitive) == 0)
            keptHere.emplace_back(o);
    }
    for (const QPointer<QObject>& o : keptHere) {
        // The pointer is null when setting an earlier component's text destroyed this one.
        if (!o)
            continue;
        if (const QVariant v = o->property(kOrigItems); v.isValid()) {
            QStringList items = v.toStringList();
            // Lists go through SetItems, which keeps the selected position. A text edit's lines
            // were kept as a list as well and go back as one text.
            if (qobject_cast<QComboBox*>(o) || qobject_cast<QListWidget*>(o))
                SetItems(o, items.join(QLatin1Char('\n')));
            else
                SetText(o, items.join(QLatin1Char('\n')));
        }
        if (const QVariant v = o->property(kOrigText); v.isValid())
            SetText(o, v.toString());
        if (const QVariant v = o->property(kOrigHint); v.isValid())
            SetHint(o, v.toString());
    }
}

void Translate(const TMemIniFile& ini, QWidget* root, const QString& section, bool isForm)
{
    for (const QString& line : ini.ReadSectionValues(section)) {
        // Each entry reads Name.Code=Value. Only the first equals sign and the first dot split it,
        // so Btn.TC=a=b sets the text of Btn to a=b.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // Keys without a dot name no component. Those ending in _NT are passed over, unless the
        // key is just these three characters, which has no dot anyway.
        if (dot < 0 || (key.size() > 3 && key.endsWith(QStringLiteral("_NT"))))
            continue;
        if (value.isEmpty())
            continue;
        const QString compName = key.left(dot);
        const QString code = key.mid(dot + 1);
        if (compName.compare(section, Qt::CaseInsensitive) == 0) {
            if (isForm) {
                // Stored once, before the caption is first replaced, so a later language cannot
                // take a translated caption for the original.
                if (!root->property(kOrigTitle).isValid())
                    root->setProperty(kOrigTitle, root->windowTitle());
                root->setWindowTitle(value);
            }
            continue;
        }
        QObject* comp = FindComponent(root, compName);
        if (!comp)
            continue;
        // The cast goes from QObject to an interface and gives null for controls without it, which
        // are then translated as usual. Typed controls take a VC entry only when they hold a
        // string.
        if (code == QLatin1String("VC"))
            if (auto* typed = dynamic_cast<IValueTypedEdit*>(comp); typed && typed->ValueType() != vtString)
                continue;
        // Escapes are decoded before the value is split into items, and after the caption case
        // above, which uses the raw value.
        value = TTransMan::ReplaceLineEscapes(value);
        if (code == QLatin1String("TH") || code == QLatin1String("THF")) {
            // In each branch the original must be kept before the new value is set, or the
            // translation itself would be stored.
            KeepOriginal(comp, section, kOrigHint);
            SetHint(comp, value);
        } else if (code == QLatin1String("VI")) {
            KeepOriginal(comp, section, kOrigItems);
            SetItems(comp, value);
        } else {
            KeepOriginal(comp, section, kOrigText);
            SetText(comp, value);
        }
    }
}

} // namespace

void TTransMan::TranslateForm(QWidget* aForm)
{
    if (!aForm)
        return;
    // Decoding comes before Translate so that the originals it keeps are the decoded texts. The
    // form's own caption and hint are not decoded.
    for (QObject* child : aForm->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            DecodeControlTexts(w);
    const QString section = SectionName(aForm->objectName());
    // Stands before the check for a loaded language, so that switching to none still brings the
    // original texts back. It also clears translations for which the new language has no entry.
    RestoreOriginals(aForm, section, true);
    if (!AppTranslations)
        return;
    Translate(*AppTranslations, aForm, section, true);
}

void TTransMan::TranslateFrame(QWidget* aFrame, const QString& OrigFrmName)
{
    if (!aFrame)
        return;
    for (QObject* child : aFrame->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            DecodeControlTexts(w);
    // The same name must be passed at every call for a frame, because the originals are restored
    // only for the section that was recorded with them.
    const QString section = SectionName(OrigFrmName.isEmpty() ? aFrame->objectName() : OrigFrmName);
    RestoreOriginals(aFrame, section, false);
    if (!AppTranslations)
        return;
    Translate(*AppTranslations, aFrame, section, false);
}

// Converts texts that no form entry manages, such as those set by code at run time, through
// ShownTextNow. An empty or equal result leaves the text alone.
void TTransMan::RetranslateShownTexts(QWidget* aWindow) const
{
    if (!aWindow)
        return;
    auto convert = [this](const QString& text, const std::function<void(const QString&)>& set) {
        const QString now = ShownTextNow(text);
        if (!now.isEmpty() && now != text)
            set(now);
    };
    // A kept title means that a form entry translates the caption, so it is left to TranslateForm.
    if (!aWindow->property(kOrigTitle).isValid())
        convert(aWindow->windowTitle(), [&](const QString& t) { aWindow->setWindowTitle(t); });
    QList<QWidget*> widgets = aWindow->findChildren<QWidget*>();
    // findChildren leaves out the window itself, whose hint and text need the same treatment.
    widgets.prepend(aWindow);
    for (QWidget* w : widgets) {
        // The mark covers the whole widget: if a form entry translated only its hint, its text and
        // placeholder are skipped here too.
        if (w->property(kOrigSection).isValid()) // a form entry translates it
            continue;
        convert(w->toolTip(), [&](const QString& t) { w->setToolTip(t); });
        // Contents of edits are left out, so typed text is not converted. The window's own tab
        // caption is left out as well, since that tab lies outside it.
        const bool hasText = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QGroupBox*>(w) || (w != aWindow && TabOwner(w));
        if (QString text; hasText && GetText(w, text))
            convert(text, [&](const QString& t) { SetText(w, t); });
        // Edits get only their placeholder converted. A tab bar inside a QTabWidget is skipped,
        // because its captions are reached through the pages above.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            convert(e->placeholderText(), [&](const QString& t) { e->setPlaceholderText(t); });
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            convert(p->placeholderText(), [&](const QString& t) { p->setPlaceholderText(t); });
        else if (auto* bar = qobject_cast<QTabBar*>(w); bar && !qobject_cast<QTabWidget*>(bar->parent()))
            for (int i = 0; i < bar->count(); ++i)
                convert(bar->tabText(i), [&](const QString& t) { bar->setTabText(i, t); });
    }
}


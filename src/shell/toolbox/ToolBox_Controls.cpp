/*
 * Builds the tool box's small controls and keeps their texts translatable. The Make functions
 * create a control as a child of the given parent, place it and pass any text through the keyed
 * setters, which show the translation and store the key as a dynamic property on the control.
 * RetranslateKeyed later reads those properties back, so a language change needs no separate list
 * of controls. Mouse behaviour is attached through callbacks on the shapes or through TEventHook,
 * and both button clicks and hook handlers run inside GuardedCall.
 */
#include "shell/toolbox/ToolBox_Controls.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/GuardedCall.h"
#include "foundation/text/TransText.h"
#include <QAction>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QSignalBlocker>

namespace toolbox {

QWidget* MakeRow(QWidget* Parent, const char* Name, int X, int Y, int W, int H)
{
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    w->setGeometry(X, Y, W, H);
    return w;
}

TTextLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W, int H,
                      Qt::Alignment Align)
{
    auto* l = new TTextLabel(Parent, QString::fromLatin1(Name));
    SetKeyedText(l, Text);
    l->Color = KTextDark;
    l->Alignment = Align;
    l->setGeometry(X, Y, W, H);
    return l;
}

TShapeBox* MakeButton(QWidget* Parent, const char* Name, const char* LabelName, const QString& Text, int X, int Y,
                      int W, int H, std::function<void()> Click, TTextLabel** Label)
{
    auto* b = new TShapeBox(Parent, QString::fromLatin1(Name), TShapeBox::skRoundRect);
    b->Fill = KButtonFill;
    b->XRadius = 4;
    b->setGeometry(X, Y, W, H);
    // Without a LabelName the caption is named after the button: "dCalBlade" gets a label called
    // "dCalBladeText".
    const QString labelName = LabelName ? QString::fromLatin1(LabelName) : QString::fromLatin1(Name) + "Text";
    auto* l = new TTextLabel(b, labelName);
    SetKeyedText(l, Text);
    l->Color = 0xFFFFFFFF;
    l->setGeometry(0, 0, W, H);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // ButtonLabel reads this property back, so both places must use the same name and store the
    // label as a QObject pointer.
    b->setProperty("captionLabel", QVariant::fromValue<QObject*>(l));
    if (Click)
        b->OnMouseDown = [Click = std::move(Click)](TShapeBox* s, QMouseEvent* e) {
            // The enabled state is tested at press time, so setEnabled(false) on the button is
            // enough to stop its Click.
            if (e->button() == Qt::LeftButton && s->isEnabled())
                GuardedCall(s->objectName(), Click);
        };
    if (Label)
        *Label = l;
    return b;
}

namespace {
bool IsKey(const QString& Text)
{
    return Text.startsWith(QStringLiteral("(__")) && Text.endsWith(QStringLiteral("__)"));
}

void ShowText(QWidget* W, const QString& Text)
{
    if (auto* l = dynamic_cast<TTextLabel*>(W))
        l->SetText(Text);
    else if (auto* b = qobject_cast<QAbstractButton*>(W))
        b->setText(Text);
}
} // namespace

void SetKeyedText(QWidget* W, const QString& Text)
{
    // Setting an invalid QVariant removes the dynamic property. A control that changes from a
    // keyed text to a plain one therefore drops its old key, and RetranslateKeyed leaves the plain
    // text alone.
    W->setProperty("TransKey", IsKey(Text) ? QVariant(Text) : QVariant());
    ShowText(W, IsKey(Text) ? TransStr(Text) : Text);
}

void SetKeyedHint(QWidget* W, const QString& Text)
{
    W->setProperty("TransHintKey", IsKey(Text) ? QVariant(Text) : QVariant());
    W->setToolTip(IsKey(Text) ? TransStr(Text) : Text);
}

void SetKeyedText(QAction* A, const QString& Text)
{
    A->setProperty("TransKey", IsKey(Text) ? QVariant(Text) : QVariant());
    A->setText(IsKey(Text) ? TransStr(Text) : Text);
}

void SetKeyedItems(QComboBox* C, const QStringList& Items)
{
    bool keyed = false;
    QStringList shown;
    for (const QString& t : Items) {
        keyed = keyed || IsKey(t);
        shown << (IsKey(t) ? TransStr(t) : t);
    }
    // One keyed item is enough to keep the whole list, plain items included, so that positions
    // still match when RetranslateKeyed passes it back in.
    C->setProperty("TransItemKeys", keyed ? QVariant(Items) : QVariant());
    if (C->count() == 0) {
        C->addItems(shown);
        return;
    }
    // Same selection, no change notification.
    const QSignalBlocker block(C);
    // Texts are replaced in place rather than cleared and added again, because clearing would lose
    // the current index. The loop stops at the shorter of the two lists.
    for (int i = 0; i < C->count() && i < int(shown.size()); ++i)
        C->setItemText(i, shown[int(i)]);
}

void RetranslateKeyed(QWidget* Root)
{
    for (QAction* a : Root->findChildren<QAction*>())
        if (const QVariant k = a->property("TransKey"); k.isValid())
            a->setText(TransStr(k.toString()));
    QList<QWidget*> all = Root->findChildren<QWidget*>();
    // findChildren returns only descendants, so Root is added by hand to have its own text and
    // hint translated too.
    all.prepend(Root);
    for (QWidget* w : all) {
        if (const QVariant k = w->property("TransKey"); k.isValid())
            ShowText(w, TransStr(k.toString()));
        if (const QVariant k = w->property("TransHintKey"); k.isValid())
            w->setToolTip(TransStr(k.toString()));
        if (const QVariant k = w->property("TransItemKeys"); k.isValid())
            if (auto* c = qobject_cast<QComboBox*>(w))
                SetKeyedItems(c, k.toStringList());
    }
}

// The mask is a snapshot of the children's geometry, so it has to be set again after a child is
// moved, resized, shown or hidden. isVisibleTo ignores whether the container itself is on screen,
// which lets this run before it is shown.
void MaskToChildren(QWidget* Container)
{
    QRegion r;
    for (QObject* o : Container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(Container))
            r += w->geometry();
    // An empty region would remove the mask and take the whole rectangle.
    Container->setMask(r.isEmpty() ? QRegion(0, 0, 1, 1) : r);
}

QIcon ToolBoxImage(int Index)
{
    // Tool pictures: a stroke in the tool's colour and line style; "+ print" adds a small sheet.
    uint32_t col = 0xFF5A5B5E;
    Qt::PenStyle style = Qt::SolidLine;
    bool print = false, dashPicture = false;
    // Colours are alpha, red, green, blue. Index 5, for example, gives a solid blue diagonal over
    // the sheet, while index 3 keeps the default grey and gives a dashed horizontal line.
    switch (Index) {
    case 0: col = 0xFFC0C000, style = Qt::DashLine; break;
    case 1: col = 0xFF0000C0; break;
    case 2: dashPicture = true; break;
    case 3: dashPicture = true, style = Qt::DashLine; break;
    case 4: col = 0xFFC0C000, style = Qt::DashLine, print = true; break;
    case 5: col = 0xFF0000C0, print = true; break;
    case 6: dashPicture = true, style = Qt::DotLine; break;
    case 7: dashPicture = true, style = Qt::DashDotLine; break;
    case 8: col = 0xFF009000, style = Qt::DashDotLine; break;
    case 9: col = 0xFF00C000, style = Qt::DashDotLine, print = true; break;
    default: return {};
    }
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is painted first so that the stroke lies over it.
    if (print) {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRect(QRectF(8.5, 1.5, 6, 7));
    }
    p.setPen(QPen(QColor::fromRgba(col), 2, style));
    if (dashPicture)
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
    else
        p.drawLine(QPointF(1, 14), QPointF(15, 2));
    return QIcon(pm);
}

TTextLabel* ButtonLabel(TShapeBox* Button)
{
    return Button ? dynamic_cast<TTextLabel*>(Button->property("captionLabel").value<QObject*>()) : nullptr;
}

QCheckBox* MakeCheck(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W, int H)
{
    auto* c = new QCheckBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    SetKeyedText(c, Text);
    c->setGeometry(X, Y, W, H);
    return c;
}

// The watched object becomes the parent and deletes the hook with itself, which is why callers can
// create one with new and keep no pointer.
TEventHook::TEventHook(QObject* Watched, THandler Handler) : QObject(Watched), FHandler(std::move(Handler))
{
    Watched->installEventFilter(this);
}

bool TEventHook::eventFilter(QObject* Watched, QEvent* E)
{
    // Stays false unless the handler finishes with true, so a handler that is cut short does not
    // swallow the event.
    bool eaten = false;
    GuardedCall(QStringLiteral("Tool box event"), [&] { eaten = FHandler(Watched, E); });
    return eaten;
}

// Hovering a header label dims it and its arrow.
void DimOnHover(TTextLabel* Label, TShapeBox* Arrow)
{
    // Both pointers are captured as they are: Arrow may be null, but if given it must live as long
    // as Label receives events.
    new TEventHook(Label, [Label, Arrow](QObject*, QEvent* e) {
        if (e->type() == QEvent::Enter) {
            SetControlOpacity(Label, 0.75f);
            if (Arrow)
                SetControlOpacity(Arrow, 0.7f);
        } else if (e->type() == QEvent::Leave) {
            SetControlOpacity(Label, 1);
            if (Arrow)
                SetControlOpacity(Arrow, 1);
        }
        return false;
    });
}

// A small downward (open) or rightward (closed) arrow beside a header label.
TShapeBox* MakeArrow(QWidget* Parent, const char* Name, bool Open, int X, int Y)
{
    auto* a = new TShapeBox(Parent, QString::fromLatin1(Name), TShapeBox::skPath);
    TPathData p;
    if (Open) {
        p.MoveTo({0, 0});
        p.LineTo({1, 0});
        p.LineTo({0.5f, 0.6f});
    } else {
        p.MoveTo({0, 0});
        p.LineTo({0.6f, 0.5f});
        p.LineTo({0, 1});
    }
    p.ClosePath();
    a->SetPath(p);
    a->Fill = KTextDark;
    a->setGeometry(X, Y, 10, 10);
    a->SetHitTest(false);
    return a;
}
} // namespace toolbox

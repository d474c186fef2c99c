/*
 * Builds the rows, labels, buttons and check boxes of a tool panel and routes widget events to
 * handlers. Each Make function hands its widget to the parent, which owns it, with an object name
 * for findChild and a place in the parent's pixels. MakeButton lays a caption label over a shape
 * and stores it in a property, where ButtonLabel finds it again. Clicks and hooked events both run
 * through GuardedCall.
 */
#include "shell/toolbox/KestoToolBox_Pieces.h"
#include "controls/GuardedCall.h"
#include <QMouseEvent>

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
    l->SetText(Text);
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
    // A null LabelName derives the caption's name from the button's: "rOk" gives "rOkText".
    const QString labelName = LabelName ? QString::fromLatin1(LabelName) : QString::fromLatin1(Name) + "Text";
    auto* l = new TTextLabel(b, labelName);
    l->SetText(Text);
    l->Color = 0xFFFFFFFF;
    l->setGeometry(0, 0, W, H);
    // The label covers the whole button, so without this it would take the press and OnMouseDown
    // would not run.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    b->setProperty("captionLabel", QVariant::fromValue<QObject*>(l));
    if (Click)
        b->OnMouseDown = [Click = std::move(Click)](TShapeBox* s, QMouseEvent* e) {
            if (e->button() == Qt::LeftButton && s->isEnabled())
                GuardedCall(s->objectName(), Click);
        };
    if (Label)
        *Label = l;
    return b;
}

TTextLabel* ButtonLabel(TShapeBox* Button)
{
    // Null for a null Button and for a shape that has no caption property.
    return Button ? dynamic_cast<TTextLabel*>(Button->property("captionLabel").value<QObject*>()) : nullptr;
}

QCheckBox* MakeCheck(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W, int H)
{
    auto* c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setGeometry(X, Y, W, H);
    return c;
}

// The watched object is also the parent, so the hook is freed with it and callers keep no pointer.
TEventHook::TEventHook(QObject* Watched, THandler Handler) : QObject(Watched), FHandler(std::move(Handler))
{
    Watched->installEventFilter(this);
}

bool TEventHook::eventFilter(QObject* Watched, QEvent* E)
{
    // Stays false unless the handler returned true; only true keeps the event from the widget.
    bool eaten = false;
    GuardedCall(QStringLiteral("Tool box event"), [&] { eaten = FHandler(Watched, E); });
    return eaten;
}

} // namespace toolbox

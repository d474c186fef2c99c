#pragma once
// The dimming layer under a pop-up: a child of the owner's top-level window that covers the whole
// window and paints a translucent colour over it, so the window beneath dims on any desktop. A
// translucent top-level window would do the same only where a compositor blends it; without one
// its transparent pixels show black.
#include <QColor>
#include <QWidget>

class TWindowBackdrop : public QWidget {
public:
    // Lives on Owner's window (hidden until Cover); without an owner it stays a hidden child of Home.
    TWindowBackdrop(QWidget* Owner, QWidget* Home, const QColor& Colour);
    // Covers the window, in front of its children, until Uncover.
    void Cover();
    void Uncover();
    QColor Colour() const { return FColour; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QColor FColour;
    bool FOnWindow;
};

#pragma once
// A widget that paints and handles the mouse through callbacks: the paint boxes of the text and
// import dialogs. Positions are logical pixels of the widget.
#include <QWidget>
#include <functional>

class QMouseEvent;
class QPainter;

class TPaintBoxWidget : public QWidget {
public:
    explicit TPaintBoxWidget(QWidget* parent = nullptr);
    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void()> OnMouseEnter, OnMouseLeave;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
};

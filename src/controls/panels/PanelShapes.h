#pragma once
// The plain drawn pieces the panels are made of: rectangles, rounded rectangles, stretched paths
// and text labels that paint with their animated opacity, take the mouse only while hit-testable,
// and report enter, leave, press and move to their owner. Pixels of the piece.
#include "platform/PathData.h"
#include <QFont>
#include <QWidget>
#include <cstdint>
#include <functional>

class QPainter;

class TShapeBox : public QWidget {
public:
    enum TKind { skNone, skRect, skRoundRect, skPath };
    using TNotifyEvent = std::function<void(TShapeBox* Sender)>;
    using TMouseEvent = std::function<void(TShapeBox* Sender, QMouseEvent* e)>;

    TShapeBox(QWidget* parent, const QString& name, TKind kind = skNone);

    uint32_t Fill = 0;   // ARGB; 0 draws no fill
    uint32_t Stroke = 0; // ARGB; 0 draws no stroke
    float StrokeWidth = 1;
    float XRadius = -1; // rounded rectangles: -1 = half the height
    // Drawn stretched from its own bounds to the piece's rectangle.
    void SetPath(const TPathData& path);
    const TPathData& Path() const { return FPath; }

    bool HitTest() const { return FHitTest; }
    void SetHitTest(bool v);
    // A path piece takes the mouse inside its outline only, unless it is a button whose whole
    // rectangle takes it (an icon with an empty middle).
    void SetWholeBoxHit(bool v);

    TNotifyEvent OnMouseEnter, OnMouseLeave;
    TMouseEvent OnMouseDown, OnMouseMove;
    // Own painting after the shape, in the piece's pixels.
    std::function<void(TShapeBox* Sender, QPainter& p)> OnPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void UpdateMask();
    QPainterPath StretchedPath() const;
    TKind FKind;
    TPathData FPath;
    bool FHitTest = true;
    bool FWholeBoxHit = false;
};

class TTextLabel : public QWidget {
public:
    TTextLabel(QWidget* parent, const QString& name);
    const QString& Text() const { return FText; }
    void SetText(const QString& t);
    uint32_t Color = 0xFF000000;
    Qt::Alignment Alignment = Qt::AlignCenter;
    // One line that shrinks its font to the label's width instead of wrapping (fonts differ between
    // machines; a wrapped second line would fall outside a one-line label).
    bool FitToWidth = false;
    std::function<void(TTextLabel* Sender)> OnMouseDown;
    // The font the text is drawn in: the label's own, or for FitToWidth the one that fits its width.
    QFont ShownFont() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString FText;
};

#pragma once
// Turns a window into a borderless one with its own chrome: a caller's title bar, close, restore,
// maximise and minimise buttons, invisible sizing strips along the edges and corners, animated
// maximise and restore, full screen, and a snap preview while the window is dragged to an edge of
// the screen's work area. Screen pixels (global coordinates).
// On Wayland a client may neither place its top-level windows nor read its global position, so
// there the drags are handed to the compositor (startSystemMove/startSystemResize) and the snap
// preview is the compositor's; elsewhere (X11) the frame drags the window itself.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>

class QTimer;
class QToolButton;
class QVariantAnimation;
class QWidget;
class TShapeBox;

class TCustomFormFrame : public QObject {
public:
    enum TStrip {
        stNone,
        stTop,
        stBottom,
        stLeft,
        stRight,
        stTopLeft,
        stTopRight,
        stBottomLeft,
        stBottomRight,
        stTitle
    };

    TCustomFormFrame(QWidget* aForm, QWidget* aCustomTitleBar, int aBorderSize, int aButtonWidth);
    ~TCustomFormFrame() override;

    bool FormMaximized() const { return FFormMaximized; }
    void SetFormMaximized(bool v);
    bool FormFullScreen() const { return FFormFullScreen; }
    void SetFormFullScreen(bool v);

    // Pointer handlers of the strips and the title (global positions).
    void StripMouseDown(TStrip strip, Qt::MouseButton button, const QPoint& global);
    void StripMouseMove(const QPoint& global);
    void StripMouseUp(const QPoint& global);
    void StripDoubleClick(TStrip strip);

    QWidget* Strip(TStrip s) const;
    QWidget* ltTitle() const { return FltTitle; }
    QWidget* ltTitleButtons() const { return FltTitleButtons; }
    QToolButton* btnMinimize() const { return FbtnMinimize; }
    QToolButton* btnMaximize() const { return FbtnMaximize; }
    QToolButton* btnRestore() const { return FbtnRestore; }
    QToolButton* btnClose() const { return FbtnClose; }
    bool Dragging() const { return FResizer != stNone; }
    bool PreviewVisible() const;
    QRect PreviewTarget() const { return FPreviewTarget; }
    bool Animating() const;
    // Whether this window system lets the frame place the window itself.
    static bool ClientPlacesWindows();

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void PlaceStrips();
    void UpdateButtons();
    QRect WorkArea() const;
    void AnimateTo(const QRect& target);
    void ShowPreview(const QRect& target);
    void HidePreview();

    QWidget* FForm;
    int FBorderSize;
    TStrip FResizer = stNone;
    QPoint FResizerMouseDown;
    bool FResizerMouseDownMoved = false;
    QRect FResizerFormBounds;
    bool FFormMaximized = false;
    bool FFormFullScreen = false;
    QRect FRestoreBounds;
    bool FFormPainted = true;
    QElapsedTimer FFormPainterTime;
    QWidget* SnapPreviewForm = nullptr;
    TShapeBox* PreviewRect = nullptr;
    bool PreviewPlacementFullScreen = false;
    QRect FPreviewTarget;
    QWidget* FltTitle = nullptr;
    QWidget* FltTitleButtons = nullptr;
    QWidget* FStrips[8] = {};
    QTimer* tmrCheckRestore = nullptr;
    QTimer* tmrCheckFullScreen = nullptr;
    QToolButton* FbtnMinimize = nullptr;
    QToolButton* FbtnMaximize = nullptr;
    QToolButton* FbtnRestore = nullptr;
    QToolButton* FbtnClose = nullptr;
    QVariantAnimation* FWindowAni = nullptr;
    QVariantAnimation* FPreviewAni = nullptr;
};

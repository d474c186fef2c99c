#pragma once
// The editing frame's developer panel (hidden in normal use): the shape-list reset with its test
// shapes, the panel "rDebug" whose buttons start the frame's commands by action id or tool number,
// and the developer dumps. It lives in the frame's library and reaches the frame through
// IEditorHost and IDeveloperPanelHost (editor/DeveloperPanelHost.h).
#include "foundation/geometry/Geometry2D.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class ISharedBMIntf;
class QImage;
class QPlainTextEdit;
class QWidget;
class IDeveloperPanelHost;
class IEditorHost;
class IShapeListChange;

class TDeveloperPanel : public QObject {
public:
    TDeveloperPanel(IEditorHost& Editor, IShapeListChange& Change, std::unique_ptr<IDeveloperPanelHost> Frame);
    ~TDeveloperPanel() override;

    // The shape-list reset of docking and of the test-page command.
    void dBuildShapesClick();
    // Six primitives, or with the panel's "CheckBox4" two path outlines (BuildTestPathShapes).
    void BuildTestShapes();
    void BuildTestPathShapes();
    // The panel's widgets (hidden); once, and only with the frame's host widget.
    void BuildDebugPanel();
    // Its buttons start the commands the frame offers at the moment (by action id or tool number)
    // and a few developer aids.
    QWidget* DebugPanel() const { return FDebugPanel; }
    void ShowDebugPanel();
    void RefreshDebugPanel();
    // Runs a panel button by its name; false when it has nothing to run now.
    bool RunDebugButton(const QString& Name);
    // Hides every child control of the canvas (the panel's companions over it).
    void SetDebugvis(bool Visible);
    QPlainTextEdit* DiagnosticLog() const;
    // The folder developer aids write into, created readable by the user only; empty when it
    // cannot be made.
    static QString DeveloperFolder();
    static QString RecordToText(const TBounds2D& R);
    static QStringList RecordToLines(const TBounds2D& R, bool WithTypeName);
    static QStringList RecordFieldNames();
    void DeleteArmsLogos();
    void DeleteNonLogos();
    // Puts the bitmap on the system clipboard; nothing for nil.
    static void CopyBitmapToClipboard(const QImage* Bitmap);
    // The visible flat shapes (the selected ones when there is a selection) as a metafile: drawn
    // into a bitmap for the clipboard and written as "gmf.pdf" and "gmf.svg" into the developer
    // folder. The bitmap, nil when there was nothing to draw.
    std::unique_ptr<QImage> RunMetafileTest();
    // A test picture into the shared images and a gradient-filled 200 x 160 mm rectangle at
    // (40, 50) in a new warp group of preset 3, selected, as one step.
    void AddTestWarp();
    // Turns the page on and puts one page-marks group (a frame 5 mm inside the inner area) first
    // in the list in place of any other, as one step.
    void AddTestPageMarks();
    // Diagnostic unit check boxes: CheckBox5 millimetres, CheckBox6 ("metric") centimetres, else inches.
    void MillimetreUnitsCheckChange(bool Checked);
    void CentimetreUnitsCheckChange(bool Checked);

private:
    void DeleteLogoKind(bool Logos);
    IEditorHost& FEditor;
    IShapeListChange& FChange;
    std::unique_ptr<IDeveloperPanelHost> FFrameHost;
    IDeveloperPanelHost& FFrame;
    QPointer<QWidget> FDebugPanel;
    QPointer<QWidget> FDiagnosticLog; // QPlainTextEdit
    QPointer<QWidget> FComboBoxWarp; // QComboBox
    struct TDebugButton {
        QString Name;
        QPointer<QWidget> Button;
        std::function<bool()> Available; // whether it has something to run now
        std::function<void()> Run;
    };
    std::vector<TDebugButton> FDebugButtons;
    // The test warp's picture, held so that it stays in the collection while no shape holds it.
    std::shared_ptr<ISharedBMIntf> FTestPicture;
};

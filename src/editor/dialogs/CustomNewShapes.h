#pragma once
// The custom-shape dialog: a polygon, a rounded rectangle or a star, sized in job millimetres
// (y downwards, the outline's box starting at the origin). Typed sizes are distrusted: a text that
// does not read as a value makes Apply build nothing, and counts are held within fixed limits.
#include <QDialog>
#include <memory>

class QSpinBox;
class QTabWidget;
class QWidget;
class TValueEdit;
class TPathData;

class TCustomNewShapesDlg : public QDialog {
public:
    // A huge side count would build a path of that many points for nothing visible.
    static constexpr int32_t MaxPolySides = 360;
    static constexpr int32_t MaxStarPoints = 30;

    explicit TCustomNewShapesDlg(QWidget* parent = nullptr);
    ~TCustomNewShapesDlg() override;

    // 10 polygon, 11 rounded rectangle, 12 star after Apply; 0 after Cancel.
    int32_t CurrShapeID = 0;
    // The path of the last Apply (nil after Cancel); owned here.
    TPathData* CurrPath() const { return FCurrPath.get(); }

    // Builds the selected tab's shape and closes; builds nothing (the dialog stays open) while one
    // of the tab's edits holds text that does not read.
    void dApplyClick();
    void dCancelClick();

    std::unique_ptr<TPathData> BuildPolygonPath() const;
    std::unique_ptr<TPathData> BuildRoundRectPath() const;
    std::unique_ptr<TPathData> BuildStarPath() const;

    QTabWidget* ShapeTabs = nullptr;
    QSpinBox* SpinBoxPolyCount = nullptr;
    TValueEdit* csEditPolyRad = nullptr;
    TValueEdit* csEditCnrRad = nullptr;
    TValueEdit* csEditWidth = nullptr;
    TValueEdit* csEditHeight = nullptr;
    QSpinBox* SpinBoxStarCount = nullptr;
    TValueEdit* csEditStarIR = nullptr;
    TValueEdit* csEditStarRad = nullptr;

private:
    class TPreview;
    bool CommitTab(int32_t Tab);
    void UpdatePolyPreview();
    void UpdateRectPreview();
    void UpdateStarPreview();
    std::unique_ptr<TPathData> FCurrPath;
    TPreview* FPathPoly = nullptr;
    TPreview* FPathRect = nullptr;
    TPreview* FPathStar = nullptr;
};

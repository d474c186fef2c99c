#pragma once
// The export options dialog: what to export (selection, all artwork or the page), padding, file
// type and bitmap resolution, and the file name. Areas are job millimetres, resolutions dots per
// inch. One instance is kept by the editing frame, so its choices persist between exports.
#include "foundation/geometry/Geometry2D.h"
#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TValueEdit;
class TFileDialog;

class TExportImgDlg : public QDialog {
public:
    // Bitmaps wider or higher than this many pixels are refused.
    static constexpr int32_t MaxBitmapSide = 8000;

    explicit TExportImgDlg(QWidget* parent = nullptr);
    ~TExportImgDlg() override;

    // Stores the areas, clears the outputs and chooses "Selected artwork only" when there is a
    // selection (otherwise "All artwork", the other one disabled).
    void Connect(bool AHasSel, const TBounds2D& APageBounds, const TBounds2D& AFullBounds, const TBounds2D& ASelBounds);
    void UpdateExportControls();
    // The chosen area grown by the padding; invalid when the chosen area is.
    TBounds2D GetExportBounds() const;
    // The leading number of the chosen resolution item; 300 when there is none.
    float GetOutputDPI() const;
    // Pixels (unrounded) of B at DPI; (0, 0) for invalid bounds.
    static TPointF GetPixelSize(const TBounds2D& B, float DPI);
    // "<width> x <height>" in the user's unit, for bitmaps followed by the pixel size; empty without
    // a file type, an area or a resolution.
    QString GetOutputInfo() const;
    // "svg", "pdf", "png", "jpg", "tif" by the file-type item; empty for the separator.
    QString GetFileExt() const;
    bool PrepareSaveDialog(const QString& Ext);
    // Runs the save dialog; a chosen file fills the outputs and closes the dialog with OK. A name
    // whose extension is not the type's gets it; when that names another existing file, the user is
    // asked before it is replaced (No keeps the dialog open).
    void dAcceptClick();
    void dCancelClick();

    // The file name with the type's extension: unchanged when it already ends so (any letter case;
    // "jpeg" and "tiff" count), else with its extension replaced or added.
    static QString ForceFileExt(const QString& FileName, const QString& Ext);
    // True when the name was not changed by forcing, or the changed name is free, or the user
    // agreed to replace it.
    static bool ConfirmForcedNameOverwrite(const QString& Chosen, const QString& Forced);

    // Outputs of the last accepted showing.
    QString OutFileName;
    QString OutFEX;
    TBounds2D OutBounds = InvalidBounds;
    bool OutSelOnly = false;
    bool OutUseCutLines = false;
    float OutDPI = 0;

    QRadioButton* rSelOnly = nullptr;
    QRadioButton* rSelectAll = nullptr;
    QCheckBox* cUsePage = nullptr;
    QCheckBox* cUseCC = nullptr;
    QComboBox* cbDPI = nullptr;
    TValueEdit* csPadding = nullptr;
    QLabel* lbOutInfo = nullptr;
    QComboBox* cbFileType = nullptr;
    QPushButton* dAccept = nullptr;
    QPushButton* dCancel = nullptr;
    TFileDialog& SaveDialog() { return *FSaveDialog; }

private:
    void cbFileTypeChange();
    bool FHasSel = false;
    TBounds2D FPageBounds = InvalidBounds;
    TBounds2D FFullBounds = InvalidBounds;
    TBounds2D FSelBounds = InvalidBounds;
    int32_t FUpdateCount = 0;
    std::unique_ptr<TFileDialog> FSaveDialog;
};

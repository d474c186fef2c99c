#pragma once
// The "Preferences and Settings" dialog. It only converts between its controls and values: language
// names and codes, the unit list, mat-size names and millimetres, and the preview of the user's dash
// line. Lengths are millimetres (the program runs its worksheet at one job unit per millimetre).
// The caller fills it, shows it modally and on Accept stores the values and switches what changed.
#include "foundation/units/UserUnit.h"
#include "platform/Types.h"
#include <QDialog>
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TValueEdit;
class TPreferenceData;

// The preview of the custom dash: a horizontal line in a stroke thickness, solid or dashed.
class TDashLine : public QWidget {
public:
    explicit TDashLine(QWidget* parent = nullptr);
    float StrokeThickness() const { return FThickness; }
    // Entries in stroke thicknesses (Qt's dash pattern units); empty for a solid line.
    const std::vector<float>& Dash() const { return FDash; }
    void SetDash(std::vector<float> dash);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float FThickness = 2;
    std::vector<float> FDash;
};

class TPreferencesDlg : public QDialog {
public:
    explicit TPreferencesDlg(QWidget* parent = nullptr);
    ~TPreferencesDlg() override;

    // Raised by the caller while it fills the controls: a mat-size change then leaves the page edits.
    int32_t IgnoreCount = 0;

    // Selects the language of the code; a code the list lacks leaves the selection and is kept:
    // GetLngCode gives it back unless the user chose a language.
    void SetLngCode(const QString& Code);
    QString GetLngCode() const;
    // Selects the item of that exact text (none when no item matches).
    void SetMatSize(const QString& Name);
    QString GetMatSizeStr() const;
    // Width and height in mm of the selected mat (12in x 12in when none).
    TPointF GetMatSizePt() const;
    void UpdateDashLine();

    // The unit list's item for a unit type (Inches 0, mm 1, cm 2), -1 for a unit it does not offer;
    // and the unit type of an item.
    static int32_t UnitItemOf(TUnitType Unit);
    static TUnitType UnitOfItem(int32_t Item);
    // Every control from the preference record (IgnoreCount raised meanwhile), and back.
    void LoadFromPrefs(const TPreferenceData& Prefs);
    void StoreToPrefs(TPreferenceData& Prefs) const;

    void dAcceptClick();
    void dCancelClick();
    void cbMatSizeChange();
    void cUseMatChange();
    void cSmallMarginsChange();

    QTabWidget* PageTabs;
    QWidget* TabItemGeneral;
    QWidget* TabItemEditor;
    QComboBox* cbLng_NT;
    QComboBox* cbUnits;
    QCheckBox* cUseMat;
    QLabel* lbMatSize;
    QComboBox* cbMatSize;
    QLabel* lbDefPageWidth;
    TValueEdit* csDefPageWidth;
    QLabel* lbDefPageHeight;
    TValueEdit* csDefPageHeight;
    QCheckBox* cSmallMargins;
    QLabel* lbmarginwarn;
    TValueEdit* csNudge;
    QCheckBox* cKeepDrawShapes;
    QCheckBox* cKeepDrawCurves;
    QCheckBox* cKeepDrawKnife;
    QCheckBox* cKeepDrawEraser;
    QCheckBox* cKeepDrawVBrush;
    QCheckBox* cKeepDrawZoom;
    QCheckBox* cShowMouseHints;
    TValueEdit* csCustomDashBlack;
    TValueEdit* csCustomDashWhite;
    TDashLine* DashSample;
    QSpinBox* seUndoMemory; // megabytes
    QPushButton* dAccept;
    QPushButton* dCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString FKeptLngCode; // a current language the list lacks
    bool FLngChosen = false;
    int32_t FSettingLng = 0;
};

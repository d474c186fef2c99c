#pragma once
// The "Select Color" dialog of the tool box's fill swatch: a colour wheel with hexadecimal and R,G,B
// entry, a palette of 16 standard colours, a swatch with the colour's name and the list of colours
// already used in the job. Colours are 32-bit ARGB and always opaque here; typed text is outside
// input (only hexadecimal digits and numbers 0..255 are taken).
#include "shell/dialogs/ColorWheelClassSR.h"
#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class TPaintBoxWidget;

enum TPackEditType { etText, etNumeric, etHex };

// An entry of the colour wheel, typed by what it takes.
class TPackEdit : public QLineEdit {
public:
    TPackEdit(TPackEditType Type, QWidget* parent);
    TPackEditType EditType() const { return FEditType; }

private:
    TPackEditType FEditType;
};

// The ready-made colour wheel: an HSV wheel with a hexadecimal entry (Enter applies) and R, G, B
// entries (leaving one applies). Any change of the colour, by the user or set, raises the event.
class TPackColorWheel : public QWidget {
public:
    explicit TPackColorWheel(QWidget* parent = nullptr);
    ~TPackColorWheel() override;
    uint32_t SelectedColor() const { return FColor; }
    void SetSelectedColor(uint32_t Col);
    std::function<void(uint32_t Col)> OnSelectedColorChanged;

    TPaintBoxWidget* WheelBox;
    TPackEdit* EditHex;
    TPackEdit* EditR;
    TPackEdit* EditG;
    TPackEdit* EditB;
    TColorWheelDrawerSR& Wheel() { return *FWheel; }

private:
    void ShowColorInEdits();
    void ApplyRgbEdits();
    void WheelChanged();

    std::unique_ptr<TColorWheelDrawerSR> FWheel;
    uint32_t FColor = 0xFFFFFFFF;
};

// The 16 standard colours in two rows of eight; a press picks one.
class TColorSelector : public QWidget {
public:
    explicit TColorSelector(QWidget* parent = nullptr);
    static const std::vector<uint32_t>& StandardColors();
    uint32_t SelectedColor() const { return FSelected; }
    // Marks the cell of that colour (none when the palette lacks it).
    void SetSelectedColor(uint32_t Col);
    // The cell at a point, -1 outside.
    int32_t CellAt(QPointF P) const;
    QRectF CellRect(int32_t Index) const;
    std::function<void(uint32_t Col)> OnColorSelected;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    uint32_t FSelected = 0;
};

class THexColorDlg : public QDialog {
public:
    explicit THexColorDlg(QWidget* parent = nullptr);
    ~THexColorDlg() override;

    // The job's colours (the dialog keeps them); no row active.
    void SetJobColors(std::vector<uint32_t> List);
    const std::vector<uint32_t>& ColList() const { return FColList; }
    int32_t ActiveCol = -1;
    // The swatch's colour.
    uint32_t SwatchColor() const { return FSwatch; }

    TPackColorWheel* ColorWheel;
    TColorSelector* ColorSelector;
    QWidget* Swatch;
    QLabel* lColorName;
    QScrollArea* sbJobCols;
    TPaintBoxWidget* pbJobCols;
    QPushButton* dApply;
    QPushButton* dCancel;

    void HexTextChanged(const QString& Text);
    void ColorSelectorSelected(uint32_t Col);
    void WheelColorChanged(uint32_t Col);
    void pbJobColsMouseDown(float Y);

private:
    void pbJobColsPaint(class QPainter& P);
    void SetSwatch(uint32_t Col);

    std::vector<uint32_t> FColList;
    uint32_t FSwatch = 0xFFFFFFFF;
    int32_t FTag = 0; // raised while the dialog's own changes echo back
};

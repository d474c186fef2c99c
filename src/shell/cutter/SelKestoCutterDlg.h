#pragma once
// The cutter selection dialog: the configured cutters as a grid of cells (model picture, model
// word, connection, alias); a click makes a cutter the active one, the buttons add, edit, remove
// and connect cutters. Every change goes straight into the cutter list; there is no undo. Pixels
// are logical units of the grid's paint box.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QPainter;
class QRectF;
class TCutterList;
class TGridRender;
class TKestoCutter;
class TPaintBoxWidget;

// The removal prompt's line for a cutter: model word, three blanks, the connection in brackets and
// the alias in double quotes.
QString CutterDescLine(const TKestoCutter& C);
// The grid's connection text: "(not connected)", "USB Port", "WIFI" or "WIFI (host)".
QString CutterConnectionText(const TKestoCutter& C);

class TSelectCutterDlg : public QDialog {
public:
    // The list defaults to the program-wide one.
    explicit TSelectCutterDlg(QWidget* parent = nullptr, TCutterList* List = nullptr);
    ~TSelectCutterDlg() override;

    // Refreshes the grid from the list; the caller translates the form, calls it and shows it.
    void Connect();
    void UpdateCaption();
    void CellClick(int CellIndex);
    void dAddClick();
    void dEditCutterClick();
    void dRemClick();
    void dPortClick();
    void dSelectClick();
    void dCancelClick();

    TGridRender* Grid() const { return FGrid.get(); }
    TCutterList& List() const { return *FList; }
    // The area the connection dialog is placed over (the main window's); defaults to this form's
    // top-level parent, else the form itself.
    std::function<QRect()> OwnerArea;

    QPushButton* dAdd;
    QPushButton* dRem;
    QPushButton* dEditCutter;
    QPushButton* dPort;
    QPushButton* dSelect;
    QPushButton* dCancel;
    QLabel* lbSelect;
    QScrollArea* sbGrid;
    TPaintBoxWidget* pbGrid;
    int FIgnorecount = 0;

private:
    void Refresh();
    void PaintCell(int CellIndex, QPainter& Canvas, const QRectF& CellRect);

    TCutterList* FList;
    std::unique_ptr<TGridRender> FGrid;
};

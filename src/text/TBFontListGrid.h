#pragma once
// The installed font families as a one-column list in a scroll area: each row shows the family's
// name and a sample text in that family. Clicks, the up and down keys and typing in a navigation
// edit choose a family; an optional filter keeps the families that can draw the user's language.
#include "text/GridRenderClass.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLineEdit;
class QPainter;
class QScrollArea;
class QWidget;

class TFontListGrid : public QObject {
public:
    // pb is the scroll area's widget; empty language texts keep the defaults ("EN", "AaBbCc 1234.").
    TFontListGrid(QScrollArea* aSB, QWidget* aPB, QLineEdit* aNavEdit, const QString& UsrLngID = QString(),
                  const QString& UsrLngPrevText = QString());
    ~TFontListGrid() override;

    QScrollArea* sbGrid() const { return FsbGrid; }
    QWidget* pbGrid() const { return FPbGrid; }
    QLineEdit* NavEdit() const { return FNavEdit; }
    const QString& UsrLngID() const { return FUsrLngID; }
    const QString& UsrLngPrevText() const { return FUsrLngPrevText; }
    const QString& PreviewTxt() const { return FPreviewTxt; }
    void SetPreviewTxt(const QString& v) { FPreviewTxt = v; }
    float PreviewFntSz() const { return FPreviewFntSz; }
    void SetPreviewFntSz(float v) { FPreviewFntSz = v; }
    // The family at the current index; empty outside the list.
    QString ActiveFont() const;
    // Makes the family current (index -1 when absent) and repaints; no event, no scrolling.
    void SetActiveFont(const QString& v);
    bool IsLngFiltered() const { return FIsLngFiltered; }
    void SetIsLngFiltered(bool v);
    const QStringList& FullFontList() const { return FFullFontList; }
    const QStringList& CurrFontList() const { return FCurrFontList; }
    int CurrFontIndex() const { return FCurrFontIndex; }
    void SetCurrFontIndex(int v) { FCurrFontIndex = v; }
    TGridRender* Grid() const { return FGrid.get(); }
    void UpdateUsrLng(const QString& aUserLngID, const QString& aUserLngPreviewTxt);

    // Raised after a click on another family, an arrow key and every typed change.
    std::function<void()> OnSelectFont;

    // The handlers of the list's events, callable by tests.
    void CellClick(int CellIndex);
    // True when the key (a virtual-key code: 38 up, 40 down) was handled.
    bool NavKeyDown(int Key);
    void NavTextChanged(const QString& Text);
    void PaintFontCell(int CellIndex, QPainter& Canvas, const QRectF& CellRect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildCurrentList();
    void ClearNavEdit();
    void SetViewportY(int y);
    void Repaint();

    QString FPreviewTxt = QStringLiteral("AaBbCc 1234");
    QString FUsrLngID = QStringLiteral("EN");
    QScrollArea* FsbGrid;
    QWidget* FPbGrid;
    QString FUsrLngPrevText = QStringLiteral("AaBbCc 1234.");
    int FCurrFontIndex = -1;
    float FPreviewFntSz = 17.5f;
    bool FIsLngFiltered = false;
    QStringList FFullFontList;
    QStringList FCurrFontList;
    QLineEdit* FNavEdit;
    std::unique_ptr<TGridRender> FGrid;
    int FIgnoreCount = 0;
    QMetaObject::Connection FTextConn;
};

#pragma once
// The quick text dialog: straight text typed in a memo, its font chosen from the font list, its
// size (a length in the user's unit), face and alignment, optionally characters picked from a map
// of every glyph of the font; the text then becomes outline path data at the chosen size. The
// caller fills the public fields, calls ApplyFontIn, shows the form and on OK calls BuildPathData.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class TValueEdit;
class TFontListGrid;
class TGridRender;
class TPathData;

class TQuickTextDlg : public QDialog {
public:
    explicit TQuickTextDlg(QWidget* parent = nullptr);
    ~TQuickTextDlg() override;

    // Empty selects "Arial".
    QString FontName;
    // One em in millimetres.
    float FontSize = 25.4f;
    bool FontBold = false;
    bool FontItalic = false;
    // 0 "Left", 1 "Center", 2 "Right", 3 "No Wrap".
    int FontAlign = 1;
    QString UserText;

    void ApplyFontIn();
    // The outline of the memo's text laid out as shown (memo font, y down); with ScaleToMM one em
    // measures FontSize millimetres. Null when the memo is empty or the outline has no points.
    std::unique_ptr<TPathData> BuildPathData(bool ScaleToMM) const;
    void UpdateUsrLng(const QString& aLID, const QString& aPrvTxt);

    void dAcceptClick();
    void cFontAlign1Change();
    void dBoldClick();
    void DItalicClick();
    void cGlyphsChange();
    void cUsrLngFilterChange();
    // The font grid's selection handler.
    void FontSelected();
    // Mouse on the glyph map (paint-box coordinates): press, move, release, leave.
    void GlyphMouseDown(double x, double y);
    void GlyphMouseMove(double x, double y);
    void GlyphMouseUp();
    void GlyphMouseLeave();

    TFontListGrid* FontGrid() const { return FFontGrid.get(); }
    const std::vector<char16_t>& GlyphList() const { return FGlyphList; }
    bool HasGlyphMap() const { return FHasGlyphMap; }
    int ActiveGlyph() const { return FActiveGlyph; }

    QTextEdit* TextInput;
    QWidget* LayoutPlaceholder;
    QLabel* lbPlaceholder;
    QComboBox* cFontAlign1;
    TValueEdit* csEditFontSize;
    QPushButton* dBold;
    QPushButton* DItalic;
    QWidget* LayoutFontGrid;
    QCheckBox* cUsrLngFilter;
    QLineEdit* EditNav;
    QScrollArea* sbGrid;
    QWidget* pbGrid;
    QLabel* lbFontCount;
    QLabel* lbFont;
    QCheckBox* cAutoWeld;
    QCheckBox* cGlyphs;
    QWidget* rectGlyph;
    QScrollArea* sbGlyphs;
    QWidget* pbGlpyh;
    QLabel* lbGlyphNo;
    QWidget* LayoutText;
    QPushButton* dAccept;
    QPushButton* dCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectFamily(const QString& name);
    void ApplyMemoFont();
    void MemoChanged();
    void BuildGlyphMap();
    void ShowGlyphMap(bool haveMap);
    void ShowGlyphPanel(bool show);
    void PaintGlyphCell(int index, class QPainter& p, const QRectF& r);
    QFont MemoFont() const;

    int FIgnorecount = 0;
    int FActiveGlyph = 0;
    std::vector<char16_t> FGlyphList;
    bool FHasGlyphMap = false;
    QString FSaveCaption;
    bool FCaptionSaved = false;
    std::unique_ptr<TFontListGrid> FFontGrid;
    std::unique_ptr<TGridRender> FGlyphGrid;
    QString lid = QStringLiteral("EN");
    QString upt = QStringLiteral("Sample Abc123.");

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowFontCount();
};

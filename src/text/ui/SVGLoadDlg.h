#pragma once
// The SVG import options dialog: the user chooses print and cut, cut only (colours reduced to a
// number of colour layers, optionally with alignment marks) or editable artwork, with a preview.
// It reads the file into the SVG metafile tree (job millimetres), writes a colour layer into every
// node and hands the tree back. The file is outside input: the preview renderer gets it without
// external references, and the palette is made by libimagequant.
#include "foundation/ReleaseObjClass.h"
#include "text/ui/PaintBoxWidget.h"
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QImage;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QVariantAnimation;
class TMSvgObj;
enum class TSvgReadError : uint8_t;

// One plain line saying why a file could not be read (empty, damaged, too large, too complex);
// empty for None.
QString SvgReadErrorText(TSvgReadError error);

// A palette of at most maxColors colours for the source colours (alpha made opaque): the sources
// themselves when there are no more of them than asked, the first source alone for one colour,
// else libimagequant's palette (between 2 and its limit of 256 colours). Sorted ascending.
std::vector<uint32_t> BuildImportPalette(const std::vector<uint32_t>& sourceColors, int maxColors);
// The palette colour nearest to c by squared RGB distance (first wins ties); c when empty.
uint32_t NearestPaletteColor(const std::vector<uint32_t>& palette, uint32_t c);

class TSVGLoadFrm : public QDialog {
public:
    explicit TSVGLoadFrm(QWidget* parent = nullptr);
    ~TSVGLoadFrm() override;

    // Reads the file; false (and nothing else) without a stream. True when the preview picture could
    // be rendered. The stream stays the caller's.
    bool ConnectSVG(const QByteArray* stream);
    // Why the last stream gave no tree to import (None when it gave one).
    TSvgReadError ReadError() const { return FReadError; }

    bool CanCutProceed();
    bool CanPrintProceed();
    bool CanProceedWithJobType();
    void dNextClick();
    void dBackClick();
    // A choice's radio button was checked.
    void ChoiceChange();
    void BuildPalette();

    // Results after OK: rPrintAndCut checked means print and cut; otherwise FFinalSvg (borrowed) is
    // the tree to import, cWantRego asks for alignment marks, CheckBox1 for gradients and strokes.
    TMSvgObj* FinalSvg() const { return FFinalSvg; }
    TMSvgObj* SvgTree() const { return FSvgTree.Get(); }
    const QImage* PrintBM() const { return FPrintBM.get(); }
    const std::vector<uint32_t>& SrcColList() const { return FSrcColList; }
    const std::vector<uint32_t>& DstColArr() const { return FDstColArr; }
    bool IsRawEditMode() const { return FIsRawEditMode; }
    bool HasImgs() const { return FHasImgs; }
    bool IsSliding() const { return FSlidingtabs > 0; }
    int PageIndex() const { return FPage; }

    bool WarnIfMixedJob = false;
    bool CurrJobIsCutOnly = false;
    bool CurrJobIsPrintOnly = false;

    TPaintBoxWidget* PaintBox1;
    QWidget* TabControl1;
    QWidget* TabItemMask;
    QWidget* TabItemSmooth;
    QPushButton* dBack;
    QPushButton* dNext;
    QRadioButton* rPrintAndCut;
    QRadioButton* rCutOnly;
    QRadioButton* rEditableSVG;
    QLabel* LbDrawToolInfo;
    // Under the preview: why nothing imports, hidden when something does.
    QLabel* LbNothingImports;
    QLabel* Label3;
    QLabel* Label7;
    QFrame* rPrintCut;
    QFrame* rCutBox;
    QFrame* rEditable;
    QCheckBox* CheckBox1;
    QCheckBox* cDrawSolid;
    QCheckBox* cIncludeImgs;
    QSlider* TrackBarColCount;
    QSpinBox* SpinBoxColCount;
    QScrollArea* sbCols;
    TPaintBoxWidget* pbcols;
    QCheckBox* cWantRego;
    QComboBox* ComboBox1;

    void PaintBox1Paint(QPainter& p);
    void pbcolsPaint(QPainter& p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CollectColors();
    void SlideTo(int page);
    void PlacePages(double t, int from, int to);
    void DrawTree(QPainter& p, const TMSvgObj* node, float viewScale);
    uint32_t LayerPaletteColor(uint32_t layer) const;

    const QByteArray* FSVGStream = nullptr;
    TRefPtr<TMSvgObj> FSvgTree;
    std::unique_ptr<QImage> FPrintBM;
    std::vector<uint32_t> FSrcColList;
    std::vector<uint32_t> FDstColArr;
    bool FIsRawEditMode = false;
    int FIgnorecount = 0;
    int FSlidingtabs = 0;
    TMSvgObj* FFinalSvg = nullptr;
    bool FHasImgs = false;
    TSvgReadError FReadError{};
    int FPage = 0;
    QVariantAnimation* FSlide = nullptr;
};

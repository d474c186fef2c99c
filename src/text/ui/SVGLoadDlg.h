#pragma once
// The SVG import options dialog: the user chooses print and cut, cut only (colours reduced to a
// number of colour layers, optionally with alignment marks) or editable artwork, with a preview.
// It reads the file into the SVG metafile tree (job millimetres), writes a colour layer into every
// node and hands the tree back. The file is outside input: the preview renderer gets it without
// external references, and the palette is made by libimagequant.
#include "foundation/base/ReleaseObjClass.h"
#include "text/SvgImportNote.h"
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
class TGroupShape;
struct TSvgDialogJob;
enum class TSvgReadError : uint8_t;

// Paths with more entries than this many per pixel of the picture's width and height are drawn in
// the preview without antialiasing: their cost stays near the number of pixel rows they cross.
inline constexpr int kSvgPreviewSmoothEntriesPerPixel = 4;
// A drawing with more path entries than this, or more nodes, gets its print-and-cut picture from the
// read tree instead of a second reading by the SVG renderer.
inline constexpr int64_t kSvgPrintPictureMaxEntries = 100000;
inline constexpr int32_t kSvgPrintPictureMaxNodes = 20000;
// A preview of a drawing this small is drawn on the window's thread when asked for.
inline constexpr int64_t kSvgPreviewAtOnceMaxEntries = 5000;
inline constexpr int32_t kSvgPreviewAtOnceMaxNodes = 500;

// Turning a read tree into shapes while the window's event loop turns: units of work per slice (see
// TSvgTreeConversion), and the slices after which a progress window with Cancel shows.
inline constexpr int64_t kSvgConvertSliceWork = 8000;
inline constexpr int32_t kSvgConvertProgressAfterSlices = 30;

struct TSvgConvertTurns {
    int32_t Slices = 0;
    int64_t LongestSliceWork = 0; // units of the largest slice
    bool ProgressShown = false;
    bool Cancelled = false;
};

// ConvertSvgTree in slices of kSvgConvertSliceWork units with the window's event loop turning between
// them. User input waits until, after kSvgConvertProgressAfterSlices slices, an application-modal
// progress window (parent progressParent) shows; its Cancel stops the conversion. Nil when cancelled
// (turns->Cancelled then says so) or when the tree converts to nothing; no shape is left anywhere
// after a cancel.
TRefPtr<TGroupShape> ConvertSvgTreeTurning(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills,
                                               QWidget* progressParent, TSvgConvertTurns* turns = nullptr);
// The same for a tree the caller gives up (see ConvertSvgTree): its parts go as they are converted.
TRefPtr<TGroupShape> ConvertSvgTreeTurning(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills,
                                               QWidget* progressParent, TSvgConvertTurns* turns = nullptr);

// A reading on a pool thread shows its progress window after this long.
inline constexpr int kSvgReadProgressAfterMs = 400;

struct TSvgImportTurns {
    TSvgConvertTurns Convert; // the conversion's slices
    TSvgReadError ReadError{}; // why the text gave no tree (None when it gave one, or was cancelled)
    bool ReadProgressShown = false;
    bool Cancelled = false; // by either progress window
    // What the reading left out, counted as for the import dialog (TSvgLoadCounts).
    bool Read = false; // the text gave a tree
    int32_t PicturesOverCap = 0;
    int32_t PicturesLinked = 0;
    bool OverBudget = false;
    int32_t ShapesOverRange = 0;
    bool HoldsPictures = false; // picture elements, read or not
    // Of the tree read: unseen shapes (opacity 0), text and filter effects in the file.
    TSvgFlattening Flattening;
};

// The design library's road, bounded as the import dialog's: the text is read into a tree on a pool
// thread while the window's event loop turns (user input waits; after kSvgReadProgressAfterMs an
// application-modal progress window with Cancel shows, as in ConnectSVG), then turned into shapes by
// ConvertSvgTreeTurning. The shapes are those ImportSvgShapes gives (no pictures, colours from the
// shapes' own fills and strokes). Nil when cancelled (turns->Cancelled) or when the text gives
// nothing; a cancel leaves no shape anywhere.
TRefPtr<TGroupShape> ImportSvgShapesTurning(const QByteArray& stream, float dpi, bool StoreNativeFills,
                                                QWidget* progressParent, TSvgImportTurns* turns = nullptr);

// What the design library's insert of stream tells the user, in the import dialog's words: why the
// file gave nothing (the reader's refusal; else the shapes left out and why nothing imports) when
// nothing was inserted, else what the insert left out beside its shapes (empty when nothing was).
QString SvgImportTurnsNote(const QByteArray& stream, const TSvgImportTurns& turns, bool inserted);

// The note under the import dialog's preview: pictures over the one-picture limit, pictures linked,
// shapes past the budget, shapes past the bound, each when there are any, then Then (the line saying
// why nothing imports, or empty), one after the other.
QString SvgLeftOutNote(int32_t picturesOverCap, int32_t picturesLinked, bool overBudget, int32_t shapesOverRange,
                       const QString& Then = QString());

// One plain line saying why a file could not be read (empty, damaged, too large, too complex);
// empty for None.
QString SvgReadErrorText(TSvgReadError error);
// The line under the preview for a file whose count pictures were left out, each declaring more
// pixels than one picture may have (kSvgMaxImagePixels).
QString SvgPicturesOverCapText(int32_t count);
// The line for pictures the file only links to.
QString SvgPicturesLinkedText(int32_t count);
// The line for a file whose shapes run past what one import holds.
QString SvgOverBudgetText();
// The line under the preview for a file whose count shapes were left out, each with a point past
// the editor's coordinate bound (kSvgMaxShapeCoordinate) or not finite.
QString SvgShapesOverRangeText(int32_t count);

// A palette of at most maxColors colours for the source colours (alpha made opaque): the sources
// themselves when there are no more of them than asked, the first source alone for one colour,
// else libimagequant's palette (between 2 and its limit of 256 colours). Sorted ascending.
std::vector<uint32_t> BuildImportPalette(const std::vector<uint32_t>& sourceColors, int maxColors);
// The palette colour nearest to c by squared RGB distance (first wins ties); c when empty.
uint32_t NearestPaletteColor(const std::vector<uint32_t>& palette, uint32_t c);

class TSVGLoadDlg : public QDialog {
public:
    explicit TSVGLoadDlg(QWidget* parent = nullptr);
    ~TSVGLoadDlg() override;

    // Reads the file on a worker thread while the window's event loop keeps turning (after a moment a
    // progress window with Cancel shows); false (and nothing else) without a stream. True when the
    // preview picture could be rendered. The stream stays the caller's.
    bool ConnectSVG(const QByteArray* stream);
    // Why the last stream gave no tree to import (None when it gave one, or when it was cancelled).
    TSvgReadError ReadError() const { return FReadError; }
    // The reading was cancelled (by the progress window's Cancel, or CancelLoad).
    bool LoadCancelled() const { return FLoadCancelled; }
    bool IsLoading() const { return FLoad != nullptr; }
    // Pictures of the last file left out for a declared size over the one-picture limit.
    int32_t PicturesOverCap() const { return FPicturesOverCap; }
    int32_t PicturesLinked() const { return FPicturesLinked; }
    bool OverBudget() const { return FOverBudget; }
    // Shapes of the last file left out for a point past the editor's coordinate bound.
    int32_t ShapesOverRange() const { return FShapesOverRange; }
    // Stops a reading under way; ConnectSVG then returns with no tree.
    void CancelLoad();
    // Run on the worker before each reading starts (a test holds a reading back with it).
    void SetBeforeRead(std::function<void()> Hook) { FBeforeRead = std::move(Hook); }
    // The preview is drawn once per choice of options, on a worker thread, and painted from that
    // picture. True while the picture for the current options is being drawn.
    bool IsPreviewPending() const { return FPreviewJob != nullptr; }
    // Preview pictures drawn so far, and the path entries of the last one drawn with and without
    // antialiasing.
    int PreviewRenders() const { return FPreviewRenders; }
    int64_t PreviewSmoothEntries() const { return FPreviewSmoothEntries; }
    int64_t PreviewPlainEntries() const { return FPreviewPlainEntries; }
    void done(int r) override;

    bool CanCutProceed();
    bool CanPrintProceed();
    bool CanProceedWithJobType();
    void dNextClick();
    void dBackClick();
    // A choice's radio button was checked.
    void ChoiceChange();
    void ShowFlattenedNote();
    void BuildPalette();

    // Results after OK: rPrintAndCut checked means print and cut; otherwise FFinalSvg (borrowed) is
    // the tree to import, cWantRego asks for alignment marks, GradientsAndStrokesCheck for gradients and strokes.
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

    TPaintBoxWidget* Preview;
    QWidget* OptionsPages;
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
    // What the chosen import flattens or leaves out of the file's look, one line under the other.
    QLabel* LbFlattened;
    QLabel* CutOnlyInfo;
    QFrame* rPrintCut;
    QFrame* rCutBox;
    QFrame* rEditable;
    QCheckBox* GradientsAndStrokesCheck;
    QCheckBox* cDrawSolid;
    QCheckBox* cIncludeImgs;
    QSlider* TrackBarColCount;
    QSpinBox* SpinBoxColCount;
    QScrollArea* sbCols;
    TPaintBoxWidget* pbcols;
    QCheckBox* cWantRego;

    void PreviewPaint(QPainter& p);
    void pbcolsPaint(QPainter& p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CollectColors();
    void SlideTo(int page);
    void PlacePages(double t, int from, int to);
    void LoadDone(const std::shared_ptr<TSvgDialogJob>& job);
    void PreviewDone(const std::shared_ptr<TSvgDialogJob>& job);
    // The options the preview picture depends on, as one comparable text.
    QByteArray PreviewKey() const;
    void RequestPreview();
    void StopPreview();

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
    bool FLoadCancelled = false;
    std::shared_ptr<TSvgDialogJob> FLoad;
    std::function<void()> FBeforeRead;
    std::shared_ptr<TSvgDialogJob> FPreviewJob;
    std::unique_ptr<QImage> FPreviewBM;
    QByteArray FPreviewBMKey;
    int FTreeGeneration = 0;
    int32_t FTreeNodes = 0;
    int32_t FPicturesOverCap = 0;
    int32_t FPicturesLinked = 0;
    bool FOverBudget = false;
    int32_t FShapesOverRange = 0;
    TSvgFlattening FFlattening;
    int64_t FTreeEntries = 0;
    int FPreviewRenders = 0;
    int64_t FPreviewSmoothEntries = 0;
    int64_t FPreviewPlainEntries = 0;
};

#pragma once
// The media under the artwork: the cutting mat with its border and feed chevron, the paper (on the
// mat or alone), the grid and the unprintable border of the paper; and the media rectangles in job
// millimetres that the editing frame zooms to and checks the job against.
#include "foundation/geometry/MatrixClass.h"
#include "platform/Types.h"
#include <cstdint>

class QPainter;

class TPageDrawer {
public:
    TPageDrawer();

    void SetDefaults();
    // Takes the mat, the user's page and (in cut mode) the printer's paper from the paper records.
    void ApplyCurrPageMediaSettings();
    void UpdateCalculatedValues();
    // Stores the canvas (not owned) and the view matrix (millimetres to device pixels).
    void SetCanvas(QPainter* ACanvas, const IMatrix& AVM);
    void RenderMediaBG(QPainter* ACanvas, const IMatrix& AVM);
    // Freq 0 means GridFreqMM.
    void DrawGrid(const TRectF& R, float Freq, float Alpha);
    void DrawMatBG();
    void DrawMatFG();
    void DrawPaperOnMat();
    void DrawPaperNoMat();
    void DrawPrintMargins(bool AIsTooBig);

    // The grid spacing used when drawing the media: doubled in cut mode and the alternative look.
    float DrawGridFreq() const;
    TRectF MatArea() const { return {0, 0, FMatSize.X, FMatSize.Y}; }

    IMatrix VM() const { return FVM; }
    QPainter* Canvas() const { return FCanvas; }
    bool IsCutMode() const { return FIsCutMode; }
    void SetIsCutMode(bool v) { FIsCutMode = v; }
    TPointF MatSize() const { return FMatSize; }
    void SetMatSize(const TPointF& v) { FMatSize = v; }
    bool UsePaper() const { return FUsePaper; }
    void SetUsePaper(bool v) { FUsePaper = v; }
    uint32_t ColPaperBG() const { return FColPaperBG; }
    void SetColPaperBG(uint32_t v) { FColPaperBG = v; }
    TRectF InnerArea() const { return FInnerArea; }
    float GridFreqMM() const { return FGridFrequMM; }
    void SetGridFreqMM(float v) { FGridFrequMM = v; }
    TRectF FullArea() const { return FFullArea; }
    bool UseMat() const { return FUseMat; }
    void SetUseMat(bool v) { FUseMat = v; }
    uint32_t ColMatBG() const { return FColMatBG; }
    void SetColMatBG(uint32_t v) { FColMatBG = v; }
    float MatRadius() const { return FMatRadius; }
    void SetMatRadius(float v) { FMatRadius = v; }
    uint32_t ColMatEdge() const { return FColMatEdge; }
    void SetColMatEdge(uint32_t v) { FColMatEdge = v; }
    bool IsTooBig() const { return FIsTooBig; }
    bool UseGrid() const { return FUseGrid; }
    void SetUseGrid(bool v) { FUseGrid = v; }
    TPointF PaperSize() const { return FPaperSize; }
    void SetPaperSize(const TPointF& v) { FPaperSize = v; }
    TRectF PaperArea() const { return FPaperArea; }
    void SetPaperArea(const TRectF& v) { FPaperArea = v; }
    TRectF JobBounds() const { return FJobBounds; }
    void SetJobBounds(const TRectF& v) { FJobBounds = v; }
    TRectF MatPadding() const { return FMatPadding; }
    void SetMatPadding(const TRectF& v) { FMatPadding = v; }
    TRectF MatBounds() const { return FMatBounds; }
    TRectF PaperBounds() const { return FPaperBounds; }
    bool IsKVRMode() const { return FIsKVRMode; }
    void SetIsKVRMode(bool v) { FIsKVRMode = v; }
    bool IsCutStage() const { return FIsCutStage; }
    void SetIsCutStage(bool v) { FIsCutStage = v; }
    bool IsPrintAndCut() const { return FIsPrintAndCut; }
    void SetIsPrintAndCut(bool v) { FIsPrintAndCut = v; }
    bool IsPrintcut() const { return FIsPrintCut; }
    void SetIsPrintcut(bool v) { FIsPrintCut = v; }
    bool UseDarkMat() const { return FUseDarkMat; }
    void SetUseDarkMat(bool v) { FUseDarkMat = v; }
    // The preference for 5 mm printer margins in cut mode (set by the host from the preferences).
    bool UseTightMargins() const { return FUseTightMargins; }
    void SetUseTightMargins(bool v) { FUseTightMargins = v; }

private:
    bool Ready() const;
    TRectF ScreenRect(const TRectF& r) const;
    void RecalcMatBounds();

    IMatrix FVM;
    QPainter* FCanvas = nullptr;
    bool FIsCutMode = false;
    TPointF FMatSize{304.8f, 381.0f};
    bool FUsePaper = false;
    uint32_t FColPaperBG = 0xFFF8F8F8;
    TRectF FInnerArea;
    float FGridFrequMM = 6.35f;
    TRectF FFullArea;
    bool FUseMat = true;
    uint32_t FColMatBG = 0xFFF0F0F0;
    float FMatRadius = 10;
    uint32_t FColMatEdge = 0xFF909090;
    bool FIsTooBig = false;
    bool FUseGrid = true;
    TPointF FPaperSize{210, 297};
    TRectF FPaperArea{0, 0, 210, 297};
    TRectF FJobBounds;
    TRectF FMatPadding{10, 20, 10, 10};
    TRectF FMatBounds;
    TRectF FPaperBounds;
    bool FIsKVRMode = false;
    bool FIsCutStage = false;
    bool FIsPrintAndCut = false;
    bool FIsPrintCut = false;
    bool FUseDarkMat = false;
    bool FUseTightMargins = false;
};

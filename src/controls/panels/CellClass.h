/*
 * Declares the metrics and the cell object that a cell widget lays out and paints from. Setting
 * the value or a new width refreshes the layout at once. Replacing metrics or source outlines does
 * not, so call RecalcCurrSizes after the former and at least RebuildCachedPathsAndAreas after the
 * latter.
 */
#pragma once
// The layout of one side-panel cell: an icon above a caption, both as cached outline paths, with
// every size interpolated between state 0 (idle) and state 1 (active) by a value 0..1.
// Coordinates are the cell paint box's pixels.
#include "platform/PathData.h"
#include <memory>

// Names ending in 1 belong to state 1, their partners to state 0. TextAreaHeight is shared by both
// states.
struct TCellMetrics {
    float PadTop = 10, PadText = 9, PadBot = 14;
    float PadTop1 = 10, PadText1 = 9, PadBot1 = 14;
    float TextAreaHeight = 9;
    float IconSize0 = 32, IconSize1 = 40;
    float TextSize0 = 12.5f, TextSize1 = 14;
};

const TCellMetrics& DefaultCellMetrics();

class TCellObj {
public:
    explicit TCellObj(const TCellMetrics& aCellMetrics);
    virtual ~TCellObj() = default;

    float CellWidth() const { return FCellWidth; }
    void SetCellWidth(float w);
    const TCellMetrics& CellMetrics() const { return FCellMetrics; }
    void SetCellMetrics(const TCellMetrics& m) { FCellMetrics = m; }
    // Writable access: edits show only after RecalcCurrSizes.
    TCellMetrics& Metrics() { return FCellMetrics; }

    float Value() const { return FValue; }
    virtual void SetValue(float v);
    float CurrIconSize() const { return FCurrIconSize; }
    float CurrTextSize() const { return FCurrTextSize; }
    float CurrCellHeight() const { return FCurrCellHeight; }
    float CurrYPos() const { return FCurrYPos; }
    void SetCurrYPos(float v) { FCurrYPos = v; }
    float CellHeight0() const;
    float CellHeight1() const;
    const TRectF& IconArea() const { return FIconArea; }
    const TRectF& TextArea() const { return FTextArea; }
    bool HasIconArea() const { return FHasIconArea; }
    bool HasTextArea() const { return FHasTextArea; }

    const TPathData* SrcIconPath32() const { return FSrcIconPath32.get(); }
    // Takes ownership; null removes the icon at the next rebuild.
    void SetSrcIconPath32(std::unique_ptr<TPathData> p) { FSrcIconPath32 = std::move(p); }
    const TPathData* SrcTextPath14() const { return FSrcTextPath14.get(); }
    void SetSrcTextPath14(std::unique_ptr<TPathData> p) { FSrcTextPath14 = std::move(p); }
    // Null without a source outline. The pointer is good only until the next rebuild, which frees
    // the old path.
    const TPathData* CachedIconPath() const { return FCachedIconPath.get(); }
    const TPathData* CachedTextPath() const { return FCachedTextPath.get(); }

    void RecalcCurrSizes();
    void RebuildCachedPathsAndAreas();

private:
    float FValue = 0;
    float FCellWidth = 120;
    float FCurrTextSize = 0, FCurrCellHeight = 0, FCurrIconSize = 0;
    float FCurrTopPad = 0, FCurrTextPad = 0, FCurrBotPad = 0;
    std::unique_ptr<TPathData> FCachedIconPath, FCachedTextPath;
    TRectF FIconArea, FTextArea;
    bool FHasIconArea = false, FHasTextArea = false;
    // Not used by the layout, so changing it moves no outline.
    float FCurrYPos = 0;
    std::unique_ptr<TPathData> FSrcTextPath14, FSrcIconPath32;
    TCellMetrics FCellMetrics;
};

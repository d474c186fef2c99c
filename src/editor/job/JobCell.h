#pragma once
// One cut cell of the job-layers panel: a job colour of a cut job, or the print or contour cell of
// a registration-mark job. Rectangles are panel pixels (the panel is 145 wide, one cell 176 high).
#include "platform/Types.h"
#include <QString>
#include <cstdint>

struct TJobCell {
    int32_t Index = 0;
    uint32_t Col = 0; // ARGB
    bool IsSelected = false;
    bool IsVinylLayer = false;
    bool IsPrintLayer = false;
    bool IsContourLayer = false;
    TRectF CellBounds;
    TRectF PicBounds;
    TRectF TextBounds;
    QString LayerText;
    QString SizeText;
    bool HasCut = false; // drawn in green once the colour has been sent
};

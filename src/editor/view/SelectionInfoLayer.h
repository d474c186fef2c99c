#pragma once
// Layer 220 (OverlaySelectionInfo): the transform box and the selection's description below its
// bottom edge, or above the box where less of it is hidden there (under the area other pieces of
// the window cover, or past the drawing area's ends). Screen points are native canvas pixels.
#include "foundation/geometry/Geometry2D.h"
#include <QRect>
#include <QString>

class IEditorHost;

class TSelectionInfoLayer {
public:
    TSelectionInfoLayer(IEditorHost& Host);
    TSelectionInfoLayer(const TSelectionInfoLayer&) = delete;
    TSelectionInfoLayer& operator=(const TSelectionInfoLayer&) = delete;

    // Builds (or with Show false removes) layer 220: the transform box and the selection text.
    void DrawSelectionInfo(bool Show);
    // Builds layer 220 again when it is shown, with the texts of the language now chosen.
    void Retranslate();
    // The description drawn beside the box; empty without a selection.
    QString SelectionInfoText() const;
    // Screen point of the selection text (TextH pixels high) and its rotation (radians), from the
    // box's corners: below the box beyond the width's dimension text, or above it with Above.
    TPointF SelectionInfoPlacement(float& Rotation, float TextH, bool Above = false) const;
    // The part of the drawing area other pieces of the window cover (the bottom tool bar), in the
    // paint box's pixels; the description moves above the box rather than under it.
    void SetCoveredArea(const QRect& R) { FCoveredArea = R; }
    const QRect& CoveredArea() const { return FCoveredArea; }

private:
    IEditorHost& FHost;
    QRect FCoveredArea;
};

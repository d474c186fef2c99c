#pragma once
// Axial and radial PDF shadings with exponential (and stitching) colour functions.
#include "platform/Types.h"
#include "platform/gui/Brush.h"
#include <QByteArray>
#include <vector>

class TPdfEngineQV;

using TGradientPoints = std::vector<TGradientPoint>;

class TPdfGradientMaker {
public:
    explicit TPdfGradientMaker(TPdfEngineQV* AEng) : FEng(AEng) {}
    // The shading's resource name ("ShN"); empty, nothing written, without an engine or with fewer
    // than two points.
    QByteArray BuildLinearGradient(const TPointF& Pt1, const TPointF& Pt2, const TGradientPoints* GPoints);
    // Offset o lies at t = 1 - o: offset 0 is on the outer circle of radius Rad about cPt.
    QByteArray BuildRadialGradient(const TPointF& cPt, float Rad, const TGradientPoints* GPoints);

private:
    QByteArray BuildShading(int ShadingType, const QByteArray& Coords, const TGradientPoints& pts, bool Reverse);
    TPdfEngineQV* FEng;
};

#pragma once
// Conversion of the platform path data to and from QPainterPath, and the text outliner.
#include "platform/PathData.h"

class QPainterPath;

QPainterPath PathDataToPainterPath(const TPathData& path, bool fillWinding = true);
TPathData PainterPathToPathData(const QPainterPath& path);
// Registers the QPainterPath-based text outliner with TPathData::AddText.
void InstallQtTextOutliner();

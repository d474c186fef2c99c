#pragma once
// Conversion of the platform path data to and from QPainterPath, and the text outliner.
#include "platform/PathData.h"

#include <QStringList>

class QPainterPath;

QPainterPath PathDataToPainterPath(const TPathData& path, bool fillWinding = true);
TPathData PainterPathToPathData(const QPainterPath& path);
// Registers the QPainterPath-based text outliner with TPathData::AddText; a line break ("\r\n",
// "\n" or "\r") starts a new line one line spacing below.
void InstallQtTextOutliner();
// The lines of a text split at those breaks.
QStringList TextLines(const QString& Text);

#pragma once
// The program's icon outlines, looked up by icon name: SVG path texts (M, L, C, Z; absolute
// coordinates in a 48 x 48 box, y down) for filling under the non-zero rule. Names compare exactly;
// an unknown or empty name gives the empty text.
#include <QString>
#include <QStringList>

QString GetToolIconPathString(const QString& sIconName);
QString GetSideIconPathString(const QString& sIconName);
// The names of each table, in the tables' order.
QStringList ToolIconNames();
QStringList SideIconNames();

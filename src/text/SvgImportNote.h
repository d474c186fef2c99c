#pragma once
// The one line the SVG import options show when a file gives nothing to import: why, in plain words.
#include <QString>

class QByteArray;
class TMSvgObj;

// Empty when the tree holds something that imports (a coloured shape); otherwise one sentence for the
// user about the file (tree is the import of stream, null when it could not be read).
QString SvgNothingImportsNote(const QByteArray& stream, const TMSvgObj* tree, bool hasColours);

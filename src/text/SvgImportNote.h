#pragma once
// The lines the SVG import options show: why a file gives nothing to import, and what of its look the
// chosen import flattens or leaves out, in plain words.
#include <QString>
#include <cstdint>

class QByteArray;
class TMSvgObj;

// Empty when the tree holds something that imports (a coloured shape); otherwise one sentence for the
// user about the file (tree is the import of stream, null when it could not be read).
QString SvgNothingImportsNote(const QByteArray& stream, const TMSvgObj* tree, bool hasColours);
// The same from what is known of the reading: whether it gave a tree, and whether that tree holds
// pictures (for a caller that has given the tree up).
QString SvgNothingImportsNote(const QByteArray& stream, bool read, bool holdsPictures, bool hasColours);

// What of a file's look an import may not keep: shapes with a fill gradient, shapes drawn see-through
// (an opacity between 0 and 1) and shapes left unseen by an opacity of 0.
struct TSvgFlattening {
    int32_t Gradients = 0;
    int32_t Translucent = 0;
    int32_t Transparent = 0;
    bool Text = false;    // text elements, which no choice imports
    bool Effects = false; // filter effects (blur, drop shadow), which no choice keeps
};

// True when the file holds a text element (of any namespace prefix).
bool SvgHoldsText(const QByteArray& stream);

// True when the file holds a picture element (of any namespace prefix), read or not.
bool SvgHoldsPictures(const QByteArray& stream);

// True when an element of the file refers to a filter effect (filter="url(...)" or in its style).
bool SvgHoldsEffects(const QByteArray& stream);

// True for a shape the file shows nowhere because of an opacity of 0: neither filled nor outlined, its
// fill or stroke opacity 0. Such a shape gives no shape to cut.
bool SvgNodeTransparent(const TMSvgObj* node);
TSvgFlattening CountSvgFlattening(const TMSvgObj* tree);
// One line, empty when the choice keeps all: gradients and see-through colours are said when the
// choice does not keep them; shapes, text and filter effects left out always.
QString SvgFlattenedNote(const TSvgFlattening& f, bool keepsGradients, bool keepsTranslucency);

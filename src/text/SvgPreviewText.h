#pragma once
// SVG text for a third-party renderer (previews): the same document with nothing that points
// outside it. Entities come from the reader's own step (internal ones, expanded once, capped);
// references other than "#id" and embedded PNG or JPEG pictures are dropped, as are scripts, foreign
// objects and style imports, so the renderer never opens a file or a URL.
#include <QByteArray>

// Empty when the text is not a well-formed document or too large.
QByteArray SvgTextWithoutExternalRefs(const QByteArray& stream);

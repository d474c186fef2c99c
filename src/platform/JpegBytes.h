#pragma once
// Checks on a JPEG file's bytes that the image reader does not make.
#include <QByteArray>

// True when a JPEG's markers run whole to the end-of-image marker after its last scan; a file cut
// short ends inside a segment or a scan (the decoder would fill the rest with grey or blur).
bool JpegRunsToItsEnd(const QByteArray& b);

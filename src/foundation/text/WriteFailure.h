#pragma once
// Why a file could not be written, in words for the user: the common causes (a full disk, no
// permission, a read-only disk, a folder in the file's place) in plain words, anything else as the
// system says it. Qt's own text says "Unknown error" for a short write, so the errno a failing
// step left is what is named.
#include <QString>

class QFileDevice;

// Err is the errno the failing step left (0 when it left none); Device's own error text is the
// fallback. FileName lets a folder in the file's place be named when the step left no errno.
QString WriteFailureReason(int Err, const QFileDevice& Device, const QString& FileName);

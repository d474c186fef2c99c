#pragma once
// Writing a whole file so that a failure never leaves it half written: the bytes go into a
// temporary file beside the target, renamed into place once complete. Export and the design
// files both write this way.
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// Bytes as the whole new content of the file (Writer puts them into the opened temporary file when
// given); false with the reason, the old file kept.
bool WriteFileReplacing(const QString& FileName, const QByteArray& Bytes, QString& Reason,
                        const std::function<bool(QIODevice&, const QByteArray&)>& Writer = {});

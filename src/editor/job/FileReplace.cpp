#include "editor/job/FileReplace.h"

#include "foundation/text/WriteFailure.h"

#include <QSaveFile>
#include <cerrno>

namespace FileReplace {

bool DefaultWrite(QIODevice& f, const QByteArray& bytes) { return f.write(bytes) == bytes.size(); }

} // namespace FileReplace

bool WriteFileReplacing(const QString& FileName, const QByteArray& Bytes, QString& Reason,
                        const std::function<bool(QIODevice&, const QByteArray&)>& Writer)
{
    // The old file is replaced only once the new one is complete. errno is read right after each
    // step: Qt's own text says "Unknown error" for a short write (a full disk).
    QSaveFile f(FileName);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly)) {
        Reason = WriteFailureReason(errno, f, FileName);
        return false;
    }
    errno = 0;
    // The flush is checked here: a commit after a failed flush still renames the short file into
    // place (a small file on a full disk would replace the old one with an empty one).
    const bool written = (Writer ? Writer(f, Bytes) : FileReplace::DefaultWrite(f, Bytes)) && f.flush();
    if (!written) {
        Reason = WriteFailureReason(errno, f, FileName);
        f.cancelWriting();
        return false;
    }
    errno = 0;
    if (!f.commit()) {
        Reason = WriteFailureReason(errno, f, FileName);
        return false;
    }
    return true;
}

#pragma once
// Committing a QSaveFile safely.
#include <QSaveFile>

// QSaveFile::commit() renames the temporary file into place even when the final flush failed (a
// small file on a full disk fails only there), so the old file would be replaced by a short one.
// This flushes first and, on failure, drops the temporary file and keeps the old one.
inline bool CommitSaveFile(QSaveFile& f)
{
    if (!f.flush())
        f.cancelWriting();
    return f.commit();
}

/*
 * Chooses the message for a failed write from the errno first, then from the device's own error,
 * and last from a general text.
 */
#include "foundation/text/WriteFailure.h"
#include "foundation/text/TransText.h"
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>

QString WriteFailureReason(int Err, const QFileDevice& Device, const QString& FileName)
{
    // Asked only without an errno, so that a cause the system reported is not overridden; the
    // folder then takes the same case as a reported EISDIR.
    if (Err == 0 && QFileInfo(FileName).isDir())
        Err = EISDIR;
    switch (Err) {
    case ENOSPC:
    case EDQUOT: return TransStr(QStringLiteral("(__The disk is full.__)"));
    case EACCES:
    case EPERM: return TransStr(QStringLiteral("(__Permission denied.__)"));
    case EROFS: return TransStr(QStringLiteral("(__Permission denied: the disk is read-only.__)"));
    case EISDIR: return TransStr(QStringLiteral("(__The name is taken by a folder.__)"));
    case 0:
        if (Device.error() != QFileDevice::NoError)
            return Device.errorString();
        return TransStr(QStringLiteral("(__The file could not be written completely.__)"));
    default: return qt_error_string(Err);
    }
}

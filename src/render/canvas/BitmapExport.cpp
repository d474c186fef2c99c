#include "render/canvas/BitmapExport.h"
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include "foundation/text/WriteFailure.h"
#include <cerrno>
#include <cmath>

QByteArray BitmapExportFormat(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext.isEmpty())
        return QByteArray();
    if (ext == QLatin1String("jpeg") || ext == QLatin1String("jpg"))
        return "jpeg";
    if (ext == QLatin1String("bmp"))
        return "bmp";
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return "tiff";
    if (ext == QLatin1String("gif"))
        return "gif";
    if (ext == QLatin1String("wmp"))
        return "wmp";
    return "png";
}

bool SaveBitmapWithDPI(const QImage* ABitmap, const QString& AFileName, int32_t ADPI, int32_t AQuality,
                       QString* AReason)
{
    if (!ABitmap || ABitmap->isNull() || AFileName.isEmpty())
        return false;
    const QByteArray format = BitmapExportFormat(AFileName);
    if (format.isEmpty())
        return false;
    if (!QImageWriter::supportedImageFormats().contains(format))
        return false; // no encoder for this container here

    // The platform's 32-bit premultiplied surface, carrying the resolution.
    QImage surface = ABitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (ADPI > 0) {
        const int dpm = int(std::lround(ADPI / 0.0254));
        surface.setDotsPerMeterX(dpm);
        surface.setDotsPerMeterY(dpm);
    }

    // errno is read right after each step: Qt's own text says "Unknown error" for a short write.
    QSaveFile file(AFileName);
    auto fail = [&](int err) {
        if (AReason)
            *AReason = WriteFailureReason(err, file, AFileName);
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(errno);
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(qBound(0, int(AQuality), 100));
    errno = 0;
    bool written = writer.write(surface);
    int err = errno;
    if (written) {
        // A commit after a failed flush would still rename the short file into place.
        errno = 0;
        written = file.flush();
        err = errno;
    }
    if (!written) {
        file.cancelWriting();
        return fail(err);
    }
    errno = 0;
    if (!file.commit())
        return fail(errno);
    return true;
}

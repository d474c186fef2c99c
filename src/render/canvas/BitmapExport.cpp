#include "render/canvas/BitmapExport.h"
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include "platform/SaveFile.h"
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

bool SaveBitmapWithDPI(const QImage* ABitmap, const QString& AFileName, int32_t ADPI, int32_t AQuality)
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

    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(qBound(0, int(AQuality), 100));
    if (!writer.write(surface)) {
        file.cancelWriting();
        return false;
    }
    return CommitSaveFile(file);
}

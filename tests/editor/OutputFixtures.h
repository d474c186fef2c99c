#pragma once
// Helpers for the exported and printed files: real readers (rsvg-convert for SVG; the PDF ones are
// in render/PdfCheck.h), colour counts with a fuzz, and a folder that cannot be written.
#include "../render/PdfCheck.h"
#include "../render/PixelProbe.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <unistd.h>

namespace corvane::test {

inline bool HaveRsvg() { return !QStandardPaths::findExecutable("rsvg-convert").isEmpty(); }

// The SVG file rendered by librsvg at dpi on white; a null image when the reader fails.
inline QImage RenderSvg(const QString& file, double dpi, QString* errors)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("svg.png");
    QProcess p;
    p.start("rsvg-convert", {"--dpi-x", QString::number(dpi, 'f', 3), "--dpi-y", QString::number(dpi, 'f', 3), "-b",
                             "white", "-o", out, file});
    if (!p.waitForFinished(60000))
        return QImage();
    *errors = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QImage();
    return QImage(out);
}

// Pixels whose every channel lies within fuzz of want (ARGB, un-premultiplied).
inline int CountNear(const QImage& img, uint32_t want, int fuzz)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t got = img.pixelColor(x, y).rgba();
            bool near = true;
            for (int shift = 0; shift < 32 && near; shift += 8)
                near = std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= fuzz;
            n += near ? 1 : 0;
        }
    return n;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes a folder refuse new entries for as long as it lives: read-only, and immutable as well
// when running as root (root ignores the permission bits). Locked() tells whether it worked.
class TFolderLock {
public:
    explicit TFolderLock(const QString& dir) : FDir(dir)
    {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (::geteuid() == 0 && !QStandardPaths::findExecutable("chattr").isEmpty())
            FImmutable = QProcess::execute("chattr", {"+i", dir}) == 0;
        QFile probe(dir + "/probe.tmp");
        FLocked = !probe.open(QIODevice::WriteOnly);
        if (!FLocked)
            probe.remove();
    }
    ~TFolderLock()
    {
        if (FImmutable)
            QProcess::execute("chattr", {"-i", FDir});
        QFile::setPermissions(FDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    bool Locked() const { return FLocked; }

private:
    QString FDir;
    bool FImmutable = false;
    bool FLocked = false;
};

} // namespace corvane::test

#pragma once
// A small tmpfs mounted over a test's folder for the test's duration, to make a full or read-only
// disk. Mounting needs the right to (root in CI); Mounted() says whether this system allowed it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

class TSmallMount {
public:
    TSmallMount(const QString& dir, const char* options)
    {
        QDir().mkpath(dir);
        FPath = QFile::encodeName(dir);
        FMounted = ::mount("tmpfs", FPath.constData(), "tmpfs", 0, options) == 0;
    }
    ~TSmallMount()
    {
        if (FMounted)
            ::umount2(FPath.constData(), MNT_DETACH);
    }
    TSmallMount(const TSmallMount&) = delete;
    TSmallMount& operator=(const TSmallMount&) = delete;
    bool Mounted() const { return FMounted; }
    void Remount(unsigned long flags, const char* options)
    {
        FMounted = FMounted && ::mount("tmpfs", FPath.constData(), "tmpfs", MS_REMOUNT | flags, options) == 0;
    }
    // Fills the disk with one file until it takes no more.
    void Fill(const QString& file) const
    {
        QFile filler(file);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        while (filler.write(QByteArray(1024, 'x')) == 1024) {}
    }

private:
    QByteArray FPath;
    bool FMounted = false;
};

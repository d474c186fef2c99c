#pragma once
// A fake sysfs and /dev tree for the USB cutter enumeration: usbmisc "lp" entries whose "device"
// link leads to an interface folder below a USB device folder with idVendor, idProduct and serial,
// and nodes under dev/usb that are FIFOs or plain files. Installs itself as the USB roots.
#include "cutting/UsbDeviceClass.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class TUsbFakeTree {
public:
    enum TNodeKind { nkFifo, nkFile, nkNone };

    TUsbFakeTree()
    {
        EXPECT_TRUE(FDir.isValid());
        ::chmod(QFile::encodeName(FDir.path()).constData(), 0755); // reachable under another fsuid
        QDir(FDir.path()).mkpath(QStringLiteral("sys/class/usbmisc"));
        QDir(FDir.path()).mkpath(QStringLiteral("dev/usb"));
        SetUsbSystemRoots(Sys(), Dev());
    }
    ~TUsbFakeTree() { SetUsbSystemRoots(QString(), QString()); }

    QString Sys() const { return FDir.path() + QStringLiteral("/sys"); }
    QString Dev() const { return FDir.path() + QStringLiteral("/dev"); }
    QString Node(int lp) const { return Dev() + QStringLiteral("/usb/lp%1").arg(lp); }

    // Adds lp<lp> on a USB device with the given ids ("0483") and serial (none when empty).
    void Add(int lp, const QString& vid, const QString& pid, const QString& serial, TNodeKind kind = nkFifo)
    {
        const QString busDev = QStringLiteral("sys/devices/usb1/1-%1").arg(lp + 1);
        const QString iface = busDev + QStringLiteral("/1-%1:1.0").arg(lp + 1);
        QDir root(FDir.path());
        root.mkpath(iface);
        Write(busDev + QStringLiteral("/idVendor"), vid);
        Write(busDev + QStringLiteral("/idProduct"), pid);
        if (!serial.isEmpty())
            Write(busDev + QStringLiteral("/serial"), serial);
        const QString entry = QStringLiteral("sys/class/usbmisc/lp%1").arg(lp);
        root.mkpath(entry);
        QFile::link(root.filePath(iface), root.filePath(entry + QStringLiteral("/device")));
        const QByteArray node = QFile::encodeName(Node(lp));
        if (kind == nkFifo)
            EXPECT_EQ(::mkfifo(node.constData(), 0666), 0);
        else if (kind == nkFile)
            Write(QStringLiteral("dev/usb/lp%1").arg(lp), QString());
    }

    // The bytes a FIFO node holds that nobody read yet (-1 when it cannot be asked); reads none.
    int UnreadInNode(int lp) const
    {
        const int fd = ::open(QFile::encodeName(Node(lp)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int n = -1;
        if (fd >= 0 && ::ioctl(fd, FIONREAD, &n) != 0)
            n = -1;
        if (fd >= 0)
            ::close(fd);
        return n;
    }

    QByteArray ReadNodeFile(int lp) const
    {
        QFile f(Node(lp));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void Write(const QString& rel, const QString& text)
    {
        QFile f(FDir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1() + (text.isEmpty() ? "" : "\n"));
    }
    QTemporaryDir FDir;
};

// Makes a node unreadable for the test: mode 000, and as root the file-system user becomes
// "nobody" for the scope (root would pass any mode check).
class TNoAccessScope {
public:
    explicit TNoAccessScope(const QString& node)
    {
        ::chmod(QFile::encodeName(node).constData(), 0);
        if (::geteuid() == 0) {
            ::setfsuid(65534);
            FSwitched = true;
        }
    }
    ~TNoAccessScope()
    {
        if (FSwitched)
            ::setfsuid(0);
    }

private:
    bool FSwitched = false;
};

// The USB port identifier the enumeration gives a cutter with that serial.
inline QByteArray CutterPortID(const QByteArray& serial)
{
    return "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid><portname>\\\\?\\USB#VID_0483&PID_5750#" + serial +
           "#</portname>";
}

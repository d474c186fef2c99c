/*
 * Finds USB printer-class ports through sysfs and moves bytes to and from their device nodes.
 * ListInterfaces builds an interface name and a node path for each usable lp entry;
 * EnumUsbPrinterPorts filters those names, probes each node by opening it and returns items;
 * FindLiveUsbPort matches a stored identifier against them. TIODeviceUSB keeps the matched item
 * and one descriptor: OpenDevice must find the item before DeviceConnected can open its node, and
 * WriteData, ContinueWrite and ReadData need both. CloseDevice drops both, so the sequence starts
 * again from OpenDevice. The two root paths are process-wide state read at each enumeration.
 */
#include "cutting/UsbDeviceClass.h"
#include "cutting/PosixIO.h"
#include "foundation/base/LogClass.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept in lower case: EnumUsbPrinterPorts cuts this exact text out of the name again, and that
// search is case-sensitive.
const char KPrinterClassGuid[] = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// A function-local static exists from its first use, so the root can be read or set even while
// other statics are being initialised. An empty text stands for the default root.
QString& SysRootRef()
{
    static QString root;
    return root;
}

QString& DevRootRef()
{
    static QString root;
    return root;
}

// Upper-cases ASCII letters only, as the interface-name match does.
QString AsciiUpper(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

// A sysfs attribute's first line (attributes are short; a damaged one is cut at 256 bytes).
QString ReadAttribute(const QString& path)
{
    // An attribute that cannot be opened gives the same empty text as a blank one; callers handle
    // both as missing.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool ReadHex16(const QString& s, uint16_t& v)
{
    bool ok = false;
    const uint r = s.toUInt(&ok, 16);
    // A value above 0xFFFF is refused instead of being cut, so "10483" fails here.
    if (!ok || s.isEmpty() || r > 0xFFFF)
        return false;
    v = uint16_t(r);
    return true;
}

// The serial as an instance part: the device chooses it, so anything that would break the port
// identifier's tags or the name's "#" fields becomes "_".
QString CleanInstance(const QString& serial)
{
    QString r;
    // At most 64 characters are kept, each replaced one for one: "A#1<2" becomes "A_1_2".
    // Different serials can therefore end up as the same instance.
    for (QChar c : serial.left(64)) {
        const ushort u = c.unicode();
        const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' ||
                          u == '_' || u == '.';
        r += keep ? c : QLatin1Char('_');
    }
    return r;
}

QString GroupOfFile(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    // getgrgid_r puts the group's strings into this buffer, so the name is copied into a QString
    // before the buffer goes. If the lookup fails or finds no group, the numeric id is returned,
    // which still gives the log something to show.
    std::vector<char> buf(16384);
    group g{};
    group* res = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &res) == 0 && res)
        return QString::fromLocal8Bit(res->gr_name);
    return QString::number(st.st_gid);
}

// Opens an existing node without blocking; never creates one.
int OpenNode(const QByteArray& path, int mode)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // hold the node open after our close.
    return ::open(path.constData(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// A non-blocking write to usblp returns while its last transfer is still under way, and closing the
// node cancels that transfer: wait (bounded) until the node is writable again, which it is once the
// transfer ended. Other kinds of node take their bytes at once.
bool WaitTransferEnded(int fd, int32_t StallTimeoutMS)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return true;
    // Any poll result other than 1 counts as failure, so the callers report the whole write as
    // failed even though its bytes were handed over.
    return PollFd(fd, POLLOUT, StallTimeoutMS) == 1;
}

// The interface name the printer class would list for a device: ##?#USB#VID_v&PID_p#instance#{class}.
struct TFoundInterface {
    QString Name;
    QByteArray Node;
};

std::vector<TFoundInterface> ListInterfaces()
{
    std::vector<TFoundInterface> out;
    const QDir cls(UsbSysRoot() + QStringLiteral("/class/usbmisc"));
    static const QRegularExpression lpName(QStringLiteral("^lp([0-9]{1,4})$"));
    std::vector<std::pair<int, QString>> entries;
    for (const QString& e : cls.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const auto m = lpName.match(e);
        if (m.hasMatch())
            entries.emplace_back(m.captured(1).toInt(), e);
    }
    // Sorting by the captured number puts lp2 before lp10; sorting by text would reverse them.
    std::sort(entries.begin(), entries.end());
    for (const auto& [num, e] : entries) {
        // The "device" link is resolved to the real interface directory, because the parent step
        // below needs the physical path and not the one under class/usbmisc. The result is empty
        // when the target does not exist, and the entry is skipped.
        const QString iface = QFileInfo(cls.filePath(e) + QStringLiteral("/device")).canonicalFilePath();
        if (iface.isEmpty())
            continue;
        const QString usbDev = QFileInfo(iface).path();
        uint16_t vid = 0, pid = 0;
        if (!ReadHex16(ReadAttribute(usbDev + QStringLiteral("/idVendor")), vid) ||
            !ReadHex16(ReadAttribute(usbDev + QStringLiteral("/idProduct")), pid))
            continue;
        QString instance = CleanInstance(ReadAttribute(usbDev + QStringLiteral("/serial")));
        // Without a serial, the USB device's directory name (such as "1-2") stands in. It reflects
        // where the device is plugged in, so a stored identifier stops matching when such a device
        // moves to another socket.
        if (instance.isEmpty())
            instance = CleanInstance(QFileInfo(usbDev).fileName());
        // toUpper runs before the instance and class are filled in, so it affects the hex digits
        // but leaves the serial's case and the lower-case class text alone. Port names are
        // compared case-sensitively, so this order matters.
        const QString name = QStringLiteral("##?#USB#VID_%1&PID_%2#%3#%4")
                                 .arg(vid, 4, 16, QLatin1Char('0'))
                                 .arg(pid, 4, 16, QLatin1Char('0'))
                                 .toUpper()
                                 .arg(instance, QLatin1String(KPrinterClassGuid));
        out.push_back({name, QFile::encodeName(UsbDevRoot() + QStringLiteral("/usb/") + e)});
    }
    return out;
}

QByteArray RemoveFirst(QByteArray s, const QByteArray& what)
{
    const qsizetype p = s.indexOf(what);
    if (p >= 0)
        s.remove(p, what.size());
    return s;
}

} // namespace

void SetUsbSystemRoots(const QString& SysRoot, const QString& DevRoot)
{
    SysRootRef() = SysRoot;
    DevRootRef() = DevRoot;
}

QString UsbSysRoot() { return SysRootRef().isEmpty() ? QStringLiteral("/sys") : SysRootRef(); }

QString UsbDevRoot() { return DevRootRef().isEmpty() ? QStringLiteral("/dev") : DevRootRef(); }

bool TUsbPortNameItem::IsEqual(const TUsbPortNameItem* po) const
{
    // isLive and PortFileName are left out on purpose of the comparison: an item read from an
    // identifier has neither, yet must equal its live counterpart.
    return po && PortName == po->PortName && vid == po->vid && pid == po->pid;
}

std::unique_ptr<TUsbPortNameItem> TUsbPortNameItem::Clone() const { return std::make_unique<TUsbPortNameItem>(*this); }

QString TUsbPortNameItem::GetVidPidFilterString() const
{
    // The empty text makes EnumUsbPrinterPorts return nothing, so an identifier with a zero vid or
    // pid never finds a live port.
    if (vid == 0 || pid == 0)
        return QString();
    return QStringLiteral("VID_%1&PID_%2")
        .arg(vid, 4, 16, QLatin1Char('0'))
        .arg(pid, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QByteArray TUsbPortNameItem::EncodeAsString() const
{
    // Padding keeps four digits: 0x483 is written as "0483".
    const QByteArray v = QByteArray::number(vid, 16).rightJustified(4, '0').toUpper();
    const QByteArray p = QByteArray::number(pid, 16).rightJustified(4, '0').toUpper();
    return "<porttype>USB</porttype><vid>" + v + "</vid><pid>" + p + "</pid><portname>" + PortName + "</portname>";
}

bool TUsbPortNameItem::DecodeFromString(const QByteArray& aPortID, QByteArray& aPortName, uint16_t& aVID,
                                        uint16_t& aPID)
{
    // The outputs are cleared first and filled after the last check, so a false return leaves them
    // empty and zero.
    aPortName.clear();
    aVID = 0;
    aPID = 0;
    if (ExtractTagValue(aPortID, "porttype") != "USB")
        return false;
    const QByteArray name = ExtractTagValue(aPortID, "portname");
    if (name.isEmpty())
        return false;
    bool okV = false, okP = false;
    const QByteArray sv = ExtractTagValue(aPortID, "vid").trimmed();
    const QByteArray sp = ExtractTagValue(aPortID, "pid").trimmed();
    // Parsed at 64 bits so that longer values get through to the mask: "10483" yields 0x0483.
    const qulonglong v = sv.toULongLong(&okV, 16);
    const qulonglong p = sp.toULongLong(&okP, 16);
    if (sv.isEmpty() || sp.isEmpty() || !okV || !okP)
        return false;
    aPortName = name;
    aVID = uint16_t(v & 0xFFFF); // the low 16 bits are taken
    aPID = uint16_t(p & 0xFFFF);
    return true;
}

std::unique_ptr<TUsbPortNameItem> TUsbPortNameItem::LoadFromString(const QByteArray& aPortID)
{
    auto item = std::make_unique<TUsbPortNameItem>();
    if (aPortID.isEmpty() || !DecodeFromString(aPortID, item->PortName, item->vid, item->pid))
        return nullptr;
    return item;
}

bool ParseVidPidFromKey(const QString& Name, uint16_t& vid, uint16_t& pid)
{
    vid = 0;
    pid = 0;
    const QString n = AsciiUpper(Name);
    const qsizetype p = n.indexOf(QLatin1String("VID_"));
    // The four digits sit at p + 4 to p + 7 and the separator at p + 8, hence the minimum size of
    // p + 9, which also keeps the index in range.
    if (p < 0 || n.size() < p + 9 || n[p + 8] != QLatin1Char('&'))
        return false;
    // Held in locals until both parts parse, so a good vid with a bad pid still leaves both
    // outputs 0.
    uint16_t v = 0, d = 0;
    if (!ReadHex16(n.mid(p + 4, 4), v))
        return false;
    const qsizetype q = n.indexOf(QLatin1String("PID_"));
    if (q < 0 || n.size() < q + 9 || n[q + 8] != QLatin1Char('#'))
        return false;
    if (!ReadHex16(n.mid(q + 4, 4), d))
        return false;
    vid = v;
    pid = d;
    return true;
}

TUsbPortNameList EnumUsbPrinterPorts(const QString& Filter, TUsbEnumReport* Report)
{
    TUsbPortNameList list;
    if (Filter.isEmpty())
        return list;
    const QString filter = AsciiUpper(Filter);
    for (const TFoundInterface& f : ListInterfaces()) {
        if (!AsciiUpper(f.Name).contains(filter))
            continue;
        QByteArray devPath = f.Name.toLatin1();
        if (devPath.startsWith("##?#"))
            devPath.replace(0, 4, "\\\\?\\");
        // For vid 0483, pid 5750 and serial AB12, this turns
        // \\?\USB#VID_0483&PID_5750#AB12#{class} into \\?\USB#VID_0483&PID_5750#AB12#, with the
        // trailing "#" kept. Stored identifiers hold this form, so changing it would stop them
        // matching.
        QByteArray portName = RemoveFirst(devPath, KPrinterClassGuid);
        portName = RemoveFirst(portName, "\\\\?\\#USB#");
        portName = RemoveFirst(portName, "##?##USB#");

        const int fd = OpenNode(f.Node, O_RDWR);
        if (fd < 0) {
            // Saved at once, since the stat, group lookup and logging that follow may overwrite
            // errno.
            const int err = errno;
            if (err == EACCES || err == EPERM) {
                const QString node = QFile::decodeName(f.Node);
                const QString group = GroupOfFile(node);
                LogMsg(QStringLiteral("USB port %1: no access to %2 (owned by group %3)")
                           .arg(QString::fromLatin1(portName), node, group));
                if (Report) {
                    Report->DeniedNodes << node;
                    // Several nodes often share one group, so each group is listed once while
                    // every refused node is listed.
                    if (!Report->DeniedGroups.contains(group))
                        Report->DeniedGroups << group;
                }
            } else if (err == EBUSY) {
                LogMsg(QStringLiteral("USB port %1: in use by another program").arg(QString::fromLatin1(portName)));
            }
            continue;
        }
        ::close(fd);

        auto item = std::make_unique<TUsbPortNameItem>();
        item->PortName = portName;
        item->PortFileName = f.Node;
        item->isLive = true;
        uint16_t v = 0, p = 0;
        if (ParseVidPidFromKey(f.Name, v, p)) {
            item->vid = v;
            item->pid = p;
        }
        list.push_back(std::move(item));
    }
    return list;
}

std::unique_ptr<TUsbPortNameItem> FindLiveUsbPort(const QByteArray& PortID)
{
    if (PortID.isEmpty())
        return nullptr;
    const auto item = TUsbPortNameItem::LoadFromString(PortID);
    if (!item)
        return nullptr;
    // The filter narrows the search by vid and pid; IsEqual then decides on the full port name. A
    // port that is busy or refused is not in the list, so it gives null here too. The result is a
    // copy because the list owns its items and is destroyed on return.
    for (const auto& live : EnumUsbPrinterPorts(item->GetVidPidFilterString()))
        if (item->IsEqual(live.get()))
            return live->Clone();
    return nullptr;
}

TIODeviceUSB::TIODeviceUSB(const QByteArray& aPortID) : FPortID(aPortID) { FDevKind = ioUSB; }

// FHandle is a plain descriptor that nothing else closes. Called from a destructor, the virtual
// CloseDevice resolves to this class's version.
TIODeviceUSB::~TIODeviceUSB() { CloseDevice(); }

bool TIODeviceUSB::OpenDevice()
{
    if (FPortID.isEmpty())
        return false;
    // An item already held is kept without a new search. To pick up a device that came back under
    // another node, call CloseDevice first.
    if (!FPortNameItem)
        FPortNameItem = FindLiveUsbPort(FPortID);
    return FPortNameItem != nullptr;
}

bool TIODeviceUSB::DeviceConnected()
{
    if (!FPortNameItem)
        return false;
    // The old descriptor has to be closed before the node is opened again: usblp admits one
    // opener, so our own handle would make the new open fail.
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    FHandle = OpenNode(FPortNameItem->PortFileName, O_RDWR);
    if (FHandle < 0 && errno == EACCES)
        LogMsg(QStringLiteral("USB port: no access to %1 (owned by group %2)")
                   .arg(QFile::decodeName(FPortNameItem->PortFileName),
                        GroupOfFile(QFile::decodeName(FPortNameItem->PortFileName))));
    return FHandle >= 0;
}

void TIODeviceUSB::CloseDevice()
{
    FWriter.Reset();
    FPortNameItem.reset();
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}

bool TIODeviceUSB::WriteData(const QByteArray& sData)
{
    if (sData.isEmpty())
        return true;
    if (!FPortNameItem || FPortNameItem->PortFileName.isEmpty() || FHandle < 0)
        return false;
    // The wait is skipped when the write fails. Each of the two gets the stall limit separately,
    // so the call can outlast a single FWriteStallMS.
    return WriteAllFd(FHandle, sData.constData(), size_t(sData.size()), FWriteStallMS, false) &&
           WaitTransferEnded(FHandle, FWriteStallMS);
}

void TIODeviceUSB::BeginWrite(const QByteArray& sData) { FWriter.Begin(sData, NowMS()); }

TWriteState TIODeviceUSB::ContinueWrite()
{
    // Checked only while a write is active, since a device closed midway leaves no descriptor to
    // continue on.
    if (FWriter.Active() && (!FPortNameItem || FPortNameItem->PortFileName.isEmpty() || FHandle < 0)) {
        FWriter.Reset();
        return wsFailed;
    }
    return FWriter.Step(FHandle, false, FWriteStallMS, NowMS());
}

bool TIODeviceUSB::ReadData(QByteArray& sRes, int32_t TimeOutMS)
{
    sRes.clear();
    if (!FPortNameItem || FPortNameItem->PortFileName.isEmpty() || FHandle < 0)
        return false;
    const QByteArray got = ReadAvailableFd(FHandle, TimeOutMS, 128, false);
    const qsizetype z = got.indexOf('\0');
    // "OK", a zero byte and more data gives "OK"; data starting with a zero byte gives an empty
    // result and false, just like a timeout with nothing read.
    sRes = z < 0 ? got : got.left(z);
    return !sRes.isEmpty();
}

bool TIODeviceUSB::WriteData_(const QByteArray& sData)
{
    if (sData.isEmpty())
        return true;
    if (!FPortNameItem || FPortNameItem->PortFileName.isEmpty())
        return false;
    // Needs the item from OpenDevice but not FHandle. On usblp this open is refused while
    // DeviceConnected's descriptor is still held.
    const int fd = OpenNode(FPortNameItem->PortFileName, O_WRONLY);
    if (fd < 0)
        return false;
    // The wait must come before the close below, which would otherwise cancel a transfer still
    // under way.
    const bool ok = WriteAllFd(fd, sData.constData(), size_t(sData.size()), FWriteStallMS, false) &&
                    WaitTransferEnded(fd, FWriteStallMS);
    ::close(fd);
    return ok;
}

bool TIODeviceUSB::ReadData_(QByteArray& sRes, int32_t TimeOutMS)
{
    sRes.clear();
    if (!FPortNameItem || FPortNameItem->PortFileName.isEmpty())
        return false;
    const int fd = OpenNode(FPortNameItem->PortFileName, O_RDONLY);
    if (fd < 0)
        return false;
    // Zero bytes are kept here, unlike in ReadData.
    sRes = ReadAvailableFd(fd, TimeOutMS, 100, false);
    ::close(fd);
    return !sRes.isEmpty();
}

// Nothing is opened yet; the caller owns the device and calls OpenDevice, then DeviceConnected.
std::unique_ptr<TIODevice> CreateUSBDevice(const QByteArray& PortID) { return std::make_unique<TIODeviceUSB>(PortID); }

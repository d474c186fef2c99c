#include "cutting/TCPDeviceClass.h"
#include "cutting/PosixIO.h"
#include <QStringList>

namespace {

// A decimal part of an address: digits only, value 0 to 255.
bool ReadAddressPart(const QString& s, uint32_t& v)
{
    if (s.isEmpty() || s.size() > 3)
        return false;
    v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + uint32_t(c.unicode() - '0');
    }
    return v <= 255;
}

} // namespace

bool ParseIPv4(const QString& Text, uint32_t& Addr)
{
    QString t = Text;
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1); // a line break at the very end starts no further line
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t a = 0;
    for (const QString& p : parts) {
        uint32_t v = 0;
        if (!ReadAddressPart(p, v))
            return false;
        a = (a << 8) | v;
    }
    Addr = a;
    return true;
}

bool IsValidIPv4(const QString& Text)
{
    uint32_t a = 0;
    return ParseIPv4(Text, a);
}

QByteArray EncodeTcpPortID(const QByteArray& Host, int32_t Port)
{
    return "<porttype>TCP</porttype><host>" + Host + "</host><portno>" + QByteArray::number(Port) + "</portno>";
}

bool DecodeTcpPortID(const QByteArray& PortID, QByteArray& Host, uint16_t& Port)
{
    Host.clear();
    if (ExtractTagValue(PortID, "porttype") != "TCP")
        return false;
    const QByteArray h = ExtractTagValue(PortID, "host");
    if (h.isEmpty() || !IsValidIPv4(QString::fromLatin1(h)))
        return false;
    const QByteArray p = ExtractTagValue(PortID, "portno");
    bool ok = false;
    const int v = p.trimmed().toInt(&ok, 10);
    if (p.isEmpty() || !ok || v < 0 || v > 65535)
        return false;
    Host = h;
    Port = uint16_t(v);
    return true;
}

TIODeviceTCP::TIODeviceTCP(const QByteArray& aPortID) : FPortID(aPortID)
{
    FDevKind = ioTCP;
    DecodeTcpPortID(aPortID, FHost, FPortno);
    if (!IsValidIPv4(QString::fromLatin1(FHost)))
        FDevKind = ioNone;
}

TIODeviceTCP::~TIODeviceTCP() { CloseDevice(); }

bool TIODeviceTCP::DeviceConnected() { return FID && FID->Connected(); }

bool TIODeviceTCP::OpenDevice()
{
    if (DeviceConnected())
        return true;
    if (FHost.isEmpty() || !IsValidIPv4(QString::fromLatin1(FHost)))
        return false;
    CloseDevice();
    if (OpenCancelled())
        return false;
    FID = std::make_unique<TTcpClient>();
    // Nagle's algorithm stays on, as the cutter's firmware expects.
    return FID->Connect(
        QString::fromLatin1(FHost), FPortno, KConnectTimeoutMS, false, [this] { return OpenCancelled(); },
        [this] { return NowMS(); }, KOpenLookMS);
}

void TIODeviceTCP::CloseDevice()
{
    // A write that did not end leaves its rest in the socket; a plain close would still deliver it.
    if (FWriter.Active() && FID)
        FID->Abort();
    FWriter.Reset();
    FID.reset();
}

bool TIODeviceTCP::WriteData(const QByteArray& sData)
{
    if (sData.isEmpty())
        return true;
    if (!DeviceConnected())
        return false;
    return FID->Write(sData, FWriteStallMS);
}

void TIODeviceTCP::BeginWrite(const QByteArray& sData) { FWriter.Begin(sData, NowMS()); }

TWriteState TIODeviceTCP::ContinueWrite()
{
    if (FWriter.Active() && !DeviceConnected()) {
        FWriter.Fail(); // what the cutter took before it went away still counts
        return wsFailed;
    }
    const TWriteState state = FWriter.Step(FID ? FID->Handle() : -1, true, FWriteStallMS, NowMS());
    // A failed send is over: what the socket still holds must not reach the cutter later.
    if (state == wsFailed && FID)
        FID->Abort();
    return state;
}

int TIODeviceTCP::WaitHandle() const { return FWriter.Handing() && FID ? FID->Handle() : -1; }

void TIODeviceTCP::CancelWrite()
{
    if (FWriter.Active() && FID)
        FID->Abort(); // what the socket still holds would otherwise go on to the cutter
    FWriter.Reset();
}

bool TIODeviceTCP::ReadData(QByteArray& sRes, int32_t TimeOutMS)
{
    sRes.clear();
    if (!DeviceConnected())
        return false;
    sRes = FID->Read(TimeOutMS);
    return !sRes.isEmpty();
}

std::unique_ptr<TIODevice> CreateTCPDevice(const QByteArray& PortID)
{
    if (PortID.isEmpty())
        return nullptr;
    auto d = std::make_unique<TIODeviceTCP>(PortID);
    if (d->DeviceKind() == ioNone)
        return nullptr;
    return d;
}

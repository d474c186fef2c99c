#pragma once
// The abstract cutter connection and the port identifier text that names one: a run of
// "<tag>value</tag>" elements (porttype USB with vid, pid and portname, or porttype TCP with host
// and portno). Port identifiers come from stored settings and are read without trust: a missing or
// unclosed element reads as empty.
#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>

enum TIOKind : uint8_t { ioNone = 0, ioUSB = 1, ioTCP = 2 };

// Where a write handed over with BeginWrite stands.
enum TWriteState : uint8_t {
    wsPending, // the device has not taken everything yet; call ContinueWrite again
    wsDone,    // every byte was taken
    wsFailed,  // an error, a lost device, or no byte taken for the stall time-out
};

// Milliseconds of a monotonic clock; devices time their stalls with it (tests step it by hand).
using TMsClock = std::function<int64_t()>;

class TIODevice {
public:
    TIODevice() = default;
    virtual ~TIODevice() = default;
    TIODevice(const TIODevice&) = delete;
    TIODevice& operator=(const TIODevice&) = delete;

    TIOKind DeviceKind() const { return FDevKind; }
    void SetDeviceKind(TIOKind v) { FDevKind = v; }
    // Set by the user's abort during a send; the send clears it when it starts.
    bool Aborted() const { return FAborted; }
    void SetAborted(bool v) { FAborted = v; }

    // True when the device can be written to now.
    virtual bool DeviceConnected() = 0;
    // Makes the device ready; true at once when it already succeeded.
    virtual bool OpenDevice() = 0;
    // Releases what OpenDevice and DeviceConnected acquired; the device may be opened again.
    virtual void CloseDevice() = 0;
    // Writes every byte of sData; true only when all of them went out. An empty sData is true.
    virtual bool WriteData(const QByteArray& sData) = 0;
    // What the cutter sent within TimeOutMS (empty when nothing); true when sRes is not empty.
    virtual bool ReadData(QByteArray& sRes, int32_t TimeOutMS) = 0;

    // A write that never makes the caller wait. BeginWrite hands sData over (and drops a write
    // still pending); each ContinueWrite passes on what the device takes at once and says where
    // the write stands. BytesTaken is how much of sData the device has taken so far (for a network
    // cutter: what the cutter's side acknowledged). While a write is pending, WaitHandle is a
    // descriptor that turns writable when more can go out, or -1 (try again after a short pause).
    // CancelWrite ends a pending write; what was not taken never reaches the cutter.
    // The defaults run one WriteData at the first ContinueWrite, for devices that never wait.
    virtual void BeginWrite(const QByteArray& sData);
    virtual TWriteState ContinueWrite();
    virtual int64_t BytesTaken() const { return FWriteTaken; }
    virtual int WaitHandle() const { return -1; }
    virtual void CancelWrite();

    // The clock stalls and connects are timed with; the default is the system's monotonic clock.
    void SetClock(TMsClock Clock);

    // How often an OpenDevice that waits (a network connect) looks whether it was cancelled.
    static constexpr int32_t KOpenLookMS = 20;
    // Safe from any thread: an OpenDevice under way on another thread gives up (false) at its next
    // look. Stays set until ResetOpenCancel; a cancelled device opens nothing.
    void CancelOpen() { FOpenCancel.store(true); }
    void ResetOpenCancel() { FOpenCancel.store(false); }
    bool OpenCancelled() const { return FOpenCancel.load(); }

protected:
    int64_t NowMS() const;

    TIOKind FDevKind = ioNone;
    bool FAborted = false;
    QByteArray FWriteData;
    int64_t FWriteTaken = 0;
    bool FWritePending = false;

private:
    TMsClock FClock;
    std::atomic<bool> FOpenCancel{false};
};

// The value between the first "<Tag>" of Text and the first "</Tag>" after it; empty when Text or
// Tag is empty or either mark is missing. Case-sensitive.
QByteArray ExtractTagValue(const QByteArray& Text, const QByteArray& Tag);

/*
 * Turns typed reads and writes into raw byte transfers on the stream underneath. Typed methods
 * pass through ReadBuffer and WriteBuffer, which raise on a short count; the TryRead family calls
 * Read directly and returns false instead. The memory stream works on a byte array with its own
 * position, while the device stream forwards to the QIODevice and uses that device's position.
 */
#include "platform/Stream.h"
#include "platform/Exceptions.h"
#include <QIODevice>
#include <algorithm>
#include <bit>

// Values are copied as they lie in memory, without byte swapping: the 32-bit value 1 goes out as
// 01 00 00 00.
static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

// A memory stream's position may lie past the end: position 12 of 10 bytes gives 0 here, not -2.
int64_t TStream::Remaining() const { return std::max<int64_t>(0, Size() - Position()); }

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count < 0 || Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count < 0 || Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

template <typename T>
static T ReadValue(TStream& s)
{
    T v;
    s.ReadBuffer(&v, sizeof v);
    return v;
}

template <typename T>
static void WriteValue(TStream& s, T v)
{
    s.WriteBuffer(&v, sizeof v);
}

uint8_t TStream::ReadU8() { return ReadValue<uint8_t>(*this); }
int16_t TStream::ReadI16() { return ReadValue<int16_t>(*this); }
uint16_t TStream::ReadU16() { return ReadValue<uint16_t>(*this); }
int32_t TStream::ReadI32() { return ReadValue<int32_t>(*this); }
uint32_t TStream::ReadU32() { return ReadValue<uint32_t>(*this); }
int64_t TStream::ReadI64() { return ReadValue<int64_t>(*this); }
uint64_t TStream::ReadU64() { return ReadValue<uint64_t>(*this); }
float TStream::ReadF32() { return ReadValue<float>(*this); }
double TStream::ReadF64() { return ReadValue<double>(*this); }

QByteArray TStream::ReadBytes(int64_t count)
{
    // Checked before the array is allocated, so a damaged length in a record raises an error
    // instead of reserving a huge block.
    if (count < 0 || count > Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

void TStream::WriteU8(uint8_t v) { WriteValue(*this, v); }
void TStream::WriteI16(int16_t v) { WriteValue(*this, v); }
void TStream::WriteU16(uint16_t v) { WriteValue(*this, v); }
void TStream::WriteI32(int32_t v) { WriteValue(*this, v); }
void TStream::WriteU32(uint32_t v) { WriteValue(*this, v); }
void TStream::WriteI64(int64_t v) { WriteValue(*this, v); }
void TStream::WriteU64(uint64_t v) { WriteValue(*this, v); }
void TStream::WriteF32(float v) { WriteValue(*this, v); }
void TStream::WriteF64(double v) { WriteValue(*this, v); }
void TStream::WriteBytes(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }

template <typename T>
static bool TryRead(TStream& s, T& v)
{
    // Refusing before the read leaves the position where it was.
    if (s.Remaining() < int64_t(sizeof(T)))
        return false;
    // The temporary keeps v untouched when Read comes back short.
    T tmp;
    if (s.Read(&tmp, sizeof tmp) != int64_t(sizeof tmp))
        return false;
    v = tmp;
    return true;
}

bool TStream::TryReadU8(uint8_t& v) { return TryRead(*this, v); }
bool TStream::TryReadI32(int32_t& v) { return TryRead(*this, v); }
bool TStream::TryReadF32(float& v) { return TryRead(*this, v); }

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Ten bytes at position 7 with count 5 give min(5, 3) = 3; at position 12 the difference is
    // -2, which the clamp raises to 0.
    const int64_t n = std::clamp<int64_t>(std::min(count, int64_t(FData.size()) - FPos), 0, count);
    if (n > 0)
        std::memcpy(buffer, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Existing bytes are overwritten in place and the array grows only past its end: 4 bytes at
    // position 8 of 10 make it 12 long.
    const int64_t end = FPos + count;
    if (end > FData.size())
        FData.resize(qsizetype(end));
    std::memcpy(FData.data() + FPos, buffer, size_t(count));
    FPos = end;
    return count;
}

void TMemoryStream::SetPosition(int64_t pos) { FPos = std::max<int64_t>(0, pos); }

void TMemoryStream::SetSize(int64_t size)
{
    FData.resize(qsizetype(std::max<int64_t>(0, size)));
    FPos = std::min<int64_t>(FPos, FData.size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPos = 0;
}

int64_t TDeviceStream::Read(void* buffer, int64_t count)
{
    const qint64 n = FDevice->read(static_cast<char*>(buffer), count);
    // QIODevice reports an error as -1; turned into 0 it reads like the end of the data, and
    // ReadBuffer raises for it whenever count is above zero.
    return n < 0 ? 0 : n;
}

int64_t TDeviceStream::Write(const void* buffer, int64_t count)
{
    const qint64 n = FDevice->write(static_cast<const char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TDeviceStream::Position() const { return FDevice->pos(); }
void TDeviceStream::SetPosition(int64_t pos) { FDevice->seek(pos); }
int64_t TDeviceStream::Size() const { return FDevice->size(); }

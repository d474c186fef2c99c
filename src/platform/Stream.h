#pragma once
// Byte streams for stored records: an abstract stream, a memory stream and an adapter over
// QIODevice. Records are little-endian and packed; the typed helpers read and write field by field.
#include <QByteArray>
#include <cstdint>
#include <cstring>

class QIODevice;

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t pos) = 0;
    virtual int64_t Size() const = 0;

    // Bytes between the position and the end.
    int64_t Remaining() const;
    // Reads exactly count bytes or raises EReadError (the position is then unspecified).
    void ReadBuffer(void* buffer, int64_t count);
    // Writes exactly count bytes or raises EWriteError.
    void WriteBuffer(const void* buffer, int64_t count);

    uint8_t ReadU8();
    int16_t ReadI16();
    uint16_t ReadU16();
    int32_t ReadI32();
    uint32_t ReadU32();
    int64_t ReadI64();
    uint64_t ReadU64();
    float ReadF32();
    double ReadF64();
    QByteArray ReadBytes(int64_t count); // checked against Remaining() first

    void WriteU8(uint8_t v);
    void WriteI16(int16_t v);
    void WriteU16(uint16_t v);
    void WriteI32(int32_t v);
    void WriteU32(uint32_t v);
    void WriteI64(int64_t v);
    void WriteU64(uint64_t v);
    void WriteF32(float v);
    void WriteF64(double v);
    void WriteBytes(const QByteArray& bytes);

    // Non-throwing reads: false (and the value untouched) when not enough bytes remain.
    bool TryReadU8(uint8_t& v);
    bool TryReadI32(int32_t& v);
    bool TryReadF32(float& v);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : FData(std::move(data)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Position() const override { return FPos; }
    void SetPosition(int64_t pos) override;
    int64_t Size() const override { return FData.size(); }

    const QByteArray& Data() const { return FData; }
    void SetSize(int64_t size);
    void Clear();

private:
    QByteArray FData;
    int64_t FPos = 0;
};

// A stream over a QIODevice (a file or a buffer) that the caller keeps open.
class TDeviceStream : public TStream {
public:
    explicit TDeviceStream(QIODevice* device) : FDevice(device) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Position() const override;
    void SetPosition(int64_t pos) override;
    int64_t Size() const override;

private:
    QIODevice* FDevice;
};

#pragma once
// Typed values: one property (an id plus an integer, Boolean, float or string) or one action (an id
// plus an event method) as the property and action hub carries them, with their stream record.
// No value converts to another type: a read or comparison of a foreign type says so (false or -2).
#include "foundation/hub/Delegate.h"
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>

class QObject;
class TStream;

enum TDataFlag : uint8_t { dfNone, dfDifferent, dfCommon, dfFlag };

// A set of TDataFlag in one byte, bit n standing for ordinal n.
struct TDataFlags {
    uint8_t Bits = 0;

    constexpr TDataFlags() = default;
    constexpr TDataFlags(std::initializer_list<TDataFlag> flags)
    {
        for (TDataFlag f : flags)
            Bits |= uint8_t(1u << f);
    }
    constexpr bool Has(TDataFlag f) const { return (Bits >> f) & 1u; }
    // True when every flag of mask is set (an empty mask is contained in every set).
    constexpr bool Contains(TDataFlags mask) const { return (Bits & mask.Bits) == mask.Bits; }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(TDataFlags a, TDataFlags b) { return a.Bits == b.Bits; }
};

// Handler of an action; Sender is the control that triggered it (may be null).
using TActionProc = TDelegate<void(QObject* Sender)>;

// Stream record type codes.
enum : int32_t {
    KDataMagic = 12345678,
    KDataTypeBase = 101, // TData and TDataAction
    KDataTypeInt = 102,
    KDataTypeBool = 103,
    KDataTypeFloat = 104,
    KDataTypeString = 106,
};

class TData {
public:
    explicit TData(int32_t aID) : FID(aID) {}
    // Reads the id (the 12-byte header was consumed by whoever chose the class).
    explicit TData(TStream& Stream);
    virtual ~TData() = default;
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    int32_t ID() const { return FID; }
    void SetID(int32_t aID) { FID = aID; }
    TDataFlags Flags() const { return FFlag; }
    void SetFlags(TDataFlags f) { FFlag = f; }
    // Set or clear one flag; ordinals above 7 are ignored.
    void IncludeFlag(int Attribute);
    void ExcludeFlag(int Attribute);

    virtual QString AsText() const { return QString(); }
    // A new value of the same class, id, value and flags; null for the base class.
    virtual std::unique_ptr<TData> Copy() const { return nullptr; }
    // Reads aData's value of the receiver's own type into the receiver; false when it has none.
    virtual bool Assign(const TData* aData);

    // True with the value when the value is of the asked type; otherwise aValue is untouched.
    virtual bool Get(int32_t&) const { return false; }
    virtual bool Get(uint32_t&) const { return false; }
    virtual bool Get(bool&) const { return false; }
    virtual bool Get(float&) const { return false; }
    virtual bool Get(QString&) const { return false; }

    // 0 when equal, non-zero when different, -2 when the argument cannot be read as this type.
    virtual int32_t Compare(const TData* aValue) const;
    virtual int32_t Compare(int32_t) const { return -2; }
    virtual int32_t Compare(uint32_t) const { return -2; }
    virtual int32_t Compare(bool) const { return -2; }
    virtual int32_t Compare(float) const { return -2; }
    virtual int32_t Compare(const QString&) const { return -2; }
    int32_t Compare(const char*) const = delete; // would pick the Boolean overload

    // Stores aValue when it is of this type and differs; true when stored.
    virtual bool SetValue(int32_t) { return false; }
    virtual bool SetValue(uint32_t) { return false; }
    virtual bool SetValue(bool) { return false; }
    virtual bool SetValue(float) { return false; }
    virtual bool SetValue(const QString&) { return false; }
    bool SetValue(const char*) = delete;

    // Writes the full record: magic, type code, size, id, payload.
    void SaveToStream(TStream& Stream) const;

protected:
    virtual int32_t TypeCode() const { return KDataTypeBase; }
    virtual int32_t PayloadSize() const { return 0; }
    virtual void WritePayload(TStream&) const {}
    template <class T>
    std::unique_ptr<TData> CopyWith(std::unique_ptr<T> copy) const
    {
        copy->FFlag = FFlag;
        return copy;
    }

private:
    int32_t FID = 0;
    TDataFlags FFlag;
};

class TDataInt : public TData {
public:
    TDataInt(int32_t aID, int32_t aValue) : TData(aID), FValue(aValue) {}
    explicit TDataInt(TStream& Stream);
    int32_t Value() const { return FValue; }

    using TData::Compare;
    using TData::Get;
    using TData::SetValue;
    QString AsText() const override { return QString::number(FValue); }
    std::unique_ptr<TData> Copy() const override;
    bool Assign(const TData* aData) override;
    bool Get(int32_t& aValue) const override;
    int32_t Compare(const TData* aValue) const override;
    int32_t Compare(int32_t aValue) const override;
    bool SetValue(int32_t aValue) override;

protected:
    int32_t TypeCode() const override { return KDataTypeInt; }
    int32_t PayloadSize() const override { return 4; }
    void WritePayload(TStream& Stream) const override;

private:
    int32_t FValue = 0;
};

class TDataBool : public TData {
public:
    TDataBool(int32_t aID, bool aValue) : TData(aID), FValue(aValue) {}
    explicit TDataBool(TStream& Stream);
    bool Value() const { return FValue; }

    using TData::Compare;
    using TData::Get;
    using TData::SetValue;
    QString AsText() const override { return FValue ? QStringLiteral("True") : QStringLiteral("False"); }
    std::unique_ptr<TData> Copy() const override;
    bool Assign(const TData* aData) override;
    bool Get(bool& aValue) const override;
    int32_t Compare(const TData* aValue) const override;
    int32_t Compare(bool aValue) const override;
    bool SetValue(bool aValue) override;

protected:
    int32_t TypeCode() const override { return KDataTypeBool; }
    int32_t PayloadSize() const override { return 1; }
    void WritePayload(TStream& Stream) const override;

private:
    bool FValue = false;
};

class TDataFloat : public TData {
public:
    TDataFloat(int32_t aID, float aValue) : TData(aID), FValue(aValue) {}
    explicit TDataFloat(TStream& Stream);
    float Value() const { return FValue; }

    using TData::Compare;
    using TData::Get;
    using TData::SetValue;
    // 15 significant digits of the value widened to double, in the current locale.
    QString AsText() const override;
    std::unique_ptr<TData> Copy() const override;
    bool Assign(const TData* aData) override;
    bool Get(float& aValue) const override;
    int32_t Compare(const TData* aValue) const override;
    // Equal when fewer than 6 units in the last place apart.
    int32_t Compare(float aValue) const override;
    // Exact comparison: a NaN is always stored.
    bool SetValue(float aValue) override;

protected:
    int32_t TypeCode() const override { return KDataTypeFloat; }
    int32_t PayloadSize() const override { return 4; }
    void WritePayload(TStream& Stream) const override;

private:
    float FValue = 0;
};

class TDataString : public TData {
public:
    TDataString(int32_t aID, const QString& aValue) : TData(aID), FValue(aValue) {}
    // The character count is checked against the bytes left before anything is allocated.
    explicit TDataString(TStream& Stream);
    const QString& Value() const { return FValue; }

    using TData::Compare;
    using TData::Get;
    using TData::SetValue;
    QString AsText() const override { return FValue; }
    std::unique_ptr<TData> Copy() const override;
    bool Assign(const TData* aData) override;
    bool Get(QString& aValue) const override;
    int32_t Compare(const TData* aValue) const override;
    // Case-sensitive ordinal comparison of the UTF-16 code units.
    int32_t Compare(const QString& aValue) const override;
    bool SetValue(const QString& aValue) override;

protected:
    int32_t TypeCode() const override { return KDataTypeString; }
    int32_t PayloadSize() const override { return 4 + 2 * int32_t(FValue.size()); }
    void WritePayload(TStream& Stream) const override;

private:
    QString FValue;
};

// An action: its value is the handler, which is never stored (the record has no payload).
class TDataAction : public TData {
public:
    TDataAction(int32_t aID, TActionProc aEvent) : TData(aID), FValue(aEvent) {}
    const TActionProc& Value() const { return FValue; }
    void SetEvent(const TActionProc& aEvent) { FValue = aEvent; }

    using TData::Compare;
    std::unique_ptr<TData> Copy() const override;
    // 0 for an action bound to the same method of the same object, else -2.
    int32_t Compare(const TData* aValue) const override;

private:
    TActionProc FValue;
};

// Reads one whole record (header and body). The record is outside input: the magic, the type code
// and the size field are checked against the class and the bytes left before anything is read or
// allocated; a short or corrupt record raises EReadError and builds nothing. Type 101 reads back
// as a plain TData (an action's handler is never stored).
std::unique_ptr<TData> ReadDataRecord(TStream& Stream);

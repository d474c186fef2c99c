/*
 * Implements small typed values that carry an ID and a byte of flags, and stores them as tagged
 * records. SaveToStream writes the header and the ID, then leaves the value to WritePayload.
 * ReadDataRecord picks a class by type code, and that class's stream constructor reads the ID
 * through TData and then its payload. Each constructor must therefore consume exactly what its
 * WritePayload emits. Comparisons yield -1, 0 or 1, with -2 for operands that cannot be compared.
 */
#include "foundation/hub/Data.h"
#include "foundation/base/FloatMath.h"
#include "foundation/text/UserLocale.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <QLocale>

namespace {

template <class T>
int32_t Order(const T& a, const T& b)
{
    // Needs just == and < from T, and its results stay clear of the -2 that means not comparable.
    return a == b ? 0 : (a < b ? -1 : 1);
}

} // namespace

TData::TData(TStream& Stream) : FID(Stream.ReadI32()) {}

void TData::IncludeFlag(int Attribute)
{
    // Attribute is a bit number, not a mask: 3 sets 0x08. Numbers outside 0 to 7 are ignored, as
    // the flags occupy one byte.
    if (Attribute >= 0 && Attribute <= 7)
        FFlag.Bits |= uint8_t(1u << Attribute);
}

void TData::ExcludeFlag(int Attribute)
{
    if (Attribute >= 0 && Attribute <= 7)
        FFlag.Bits &= uint8_t(~(1u << Attribute));
}

bool TData::Assign(const TData*) { return false; }

// The base class holds no value to order by, so the answer is not comparable even against another
// base object.
int32_t TData::Compare(const TData*) const { return -2; }

void TData::SaveToStream(TStream& Stream) const
{
    Stream.WriteI32(KDataMagic);
    Stream.WriteI32(TypeCode());
    // The size counts the bytes after this field, the 4 being the ID. An integer record thus has
    // size 8 and takes 20 bytes with its header.
    Stream.WriteI32(4 + PayloadSize());
    Stream.WriteI32(FID);
    WritePayload(Stream);
}

// Integer

TDataInt::TDataInt(TStream& Stream) : TData(Stream), FValue(Stream.ReadI32()) {}

std::unique_ptr<TData> TDataInt::Copy() const { return CopyWith(std::make_unique<TDataInt>(ID(), FValue)); }

// Get writes directly into FValue. The result says whether a value was delivered, not whether it
// differs from the old one; null returns false and leaves FValue alone.
bool TDataInt::Assign(const TData* aData) { return aData && aData->Get(FValue); }

bool TDataInt::Get(int32_t& aValue) const
{
    aValue = FValue;
    return true;
}

int32_t TDataInt::Compare(const TData* aValue) const
{
    int32_t v;
    // The test order matters: v is uninitialized until Get has returned true.
    return aValue && aValue->Get(v) ? Compare(v) : -2;
}

int32_t TDataInt::Compare(int32_t aValue) const { return Order(FValue, aValue); }

// Returns true only on a real change, so a caller can tell whether anything needs to follow.
bool TDataInt::SetValue(int32_t aValue)
{
    if (FValue == aValue)
        return false;
    FValue = aValue;
    return true;
}

void TDataInt::WritePayload(TStream& Stream) const { Stream.WriteI32(FValue); }

// Boolean

TDataBool::TDataBool(TStream& Stream) : TData(Stream), FValue(Stream.ReadU8() != 0) {}

std::unique_ptr<TData> TDataBool::Copy() const { return CopyWith(std::make_unique<TDataBool>(ID(), FValue)); }

bool TDataBool::Assign(const TData* aData) { return aData && aData->Get(FValue); }

bool TDataBool::Get(bool& aValue) const
{
    aValue = FValue;
    return true;
}

int32_t TDataBool::Compare(const TData* aValue) const
{
    bool v;
    return aValue && aValue->Get(v) ? Compare(v) : -2;
}

// The casts make the order explicit: false is 0 and sorts before true.
int32_t TDataBool::Compare(bool aValue) const { return Order(uint8_t(FValue), uint8_t(aValue)); }

bool TDataBool::SetValue(bool aValue)
{
    if (FValue == aValue)
        return false;
    FValue = aValue;
    return true;
}

// Writes strictly 0 or 1, while the reading constructor accepts a nonzero byte of whatever value
// as true.
void TDataBool::WritePayload(TStream& Stream) const { Stream.WriteU8(FValue ? 1 : 0); }

// Float

TDataFloat::TDataFloat(TStream& Stream) : TData(Stream), FValue(Stream.ReadF32()) {}

QString TDataFloat::AsText() const
{
    // The default locale's decimal separator; ASCII digits, sign and exponent mark.
    return FormatUserNumber(double(FValue), 'g', 15, false, QLocale()).replace(u'e', u'E');
}

std::unique_ptr<TData> TDataFloat::Copy() const { return CopyWith(std::make_unique<TDataFloat>(ID(), FValue)); }

bool TDataFloat::Assign(const TData* aData) { return aData && aData->Get(FValue); }

bool TDataFloat::Get(float& aValue) const
{
    aValue = FValue;
    return true;
}

int32_t TDataFloat::Compare(const TData* aValue) const
{
    float v;
    return aValue && aValue->Get(v) ? Compare(v) : -2;
}

int32_t TDataFloat::Compare(float aValue) const
{
    // Equality is decided by SameSingleUlps here but by plain == in SetValue, so the two need not
    // agree on whether a value is the same.
    if (SameSingleUlps(FValue, aValue))
        return 0;
    return FValue < aValue ? -1 : 1;
}

bool TDataFloat::SetValue(float aValue)
{
    if (FValue == aValue)
        return false;
    FValue = aValue;
    return true;
}

void TDataFloat::WritePayload(TStream& Stream) const { Stream.WriteF32(FValue); }

// String

TDataString::TDataString(TStream& Stream) : TData(Stream)
{
    const int32_t count = Stream.ReadI32();
    // count is in 16-bit units, hence the doubling, done in 64 bits because a count of 2000000000
    // would overflow an int32. Checking before the read stops a corrupt length from requesting
    // more than the stream holds.
    if (count < 0 || 2 * int64_t(count) > Stream.Remaining())
        throw EReadError(QStringLiteral("Stream read error"));
    // The QString constructor copies the units, so FValue does not depend on this local buffer
    // afterwards.
    const QByteArray bytes = Stream.ReadBytes(2 * int64_t(count));
    // Raw code units: no byte-order-mark detection or other decoding.
    FValue = QString(reinterpret_cast<const QChar*>(bytes.constData()), count);
}

std::unique_ptr<TData> TDataString::Copy() const { return CopyWith(std::make_unique<TDataString>(ID(), FValue)); }

bool TDataString::Assign(const TData* aData) { return aData && aData->Get(FValue); }

bool TDataString::Get(QString& aValue) const
{
    aValue = FValue;
    return true;
}

int32_t TDataString::Compare(const TData* aValue) const
{
    QString v;
    return aValue && aValue->Get(v) ? Compare(v) : -2;
}

int32_t TDataString::Compare(const QString& aValue) const
{
    // QString::compare promises just the sign of its result. Reducing it to -1, 0 or 1 keeps a raw
    // -2 from being mistaken for not comparable. The order is by code unit, without regard to
    // locale.
    const int c = QString::compare(FValue, aValue, Qt::CaseSensitive);
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

bool TDataString::SetValue(const QString& aValue)
{
    if (FValue == aValue)
        return false;
    FValue = aValue;
    return true;
}

void TDataString::WritePayload(TStream& Stream) const
{
    // The length is in UTF-16 units and no terminator follows: "abc" is stored as 3 and then six
    // bytes.
    Stream.WriteI32(int32_t(FValue.size()));
    Stream.WriteBuffer(FValue.utf16(), 2 * int64_t(FValue.size()));
}

// Action

std::unique_ptr<TData> TDataAction::Copy() const { return CopyWith(std::make_unique<TDataAction>(ID(), FValue)); }

int32_t TDataAction::Compare(const TData* aValue) const
{
    const auto* other = dynamic_cast<const TDataAction*>(aValue);
    // Actions have equality but no order, so a different action gives -2 just as null or another
    // type does.
    return other && other->FValue == FValue ? 0 : -2;
}

// Records

std::unique_ptr<TData> ReadDataRecord(TStream& Stream)
{
    const auto fail = [] { return EReadError(QStringLiteral("Invalid data record")); };
    // Twelve bytes are the three 32-bit header fields read below.
    if (Stream.Remaining() < 12)
        throw fail();
    const int32_t magic = Stream.ReadI32();
    const int32_t type = Stream.ReadI32();
    const int32_t size = Stream.ReadI32();
    // A body holds at least the 4-byte ID, and Remaining is taken after the header, so it is
    // compared with the body alone.
    if (magic != KDataMagic || size < 4 || size > Stream.Remaining())
        throw fail();
    // Taken after the header because the size field does not count it.
    const int64_t start = Stream.Position();
    std::unique_ptr<TData> data;
    switch (type) {
    case KDataTypeBase: data = std::make_unique<TData>(Stream); break;
    case KDataTypeInt: data = std::make_unique<TDataInt>(Stream); break;
    case KDataTypeBool: data = std::make_unique<TDataBool>(Stream); break;
    case KDataTypeFloat: data = std::make_unique<TDataFloat>(Stream); break;
    case KDataTypeString: data = std::make_unique<TDataString>(Stream); break;
    default: throw fail();
    }
    // The size field must describe exactly the body that was read.
    if (Stream.Position() - start != size)
        throw fail();
    return data;
}

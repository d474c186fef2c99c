#pragma once
// The record dumper: values as readable text lines for the log. Records describe their fields
// through a TRecordInfo specialisation (C++ keeps no field information at run time); objects are
// QObjects whose Qt properties stand in for published properties.
//
// Nothing it returns carries a secret: fields and properties named like tokens, authorisation
// headers, passwords, cookies or e-mail addresses show "***", and every text is searched for
// bearer tokens, "key: value" secrets and e-mail addresses, which are masked as well.
#include "foundation/geometry/Geometry2D.h"
#include "platform/Types.h"
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <charconv>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

class QObject;
class QMetaProperty;

// Describes a record type: specialise with
//   static constexpr const char* Name = "TPointF";
//   static std::vector<TRecordFieldDesc<TPointF>> Fields() { return {RecordField("X", &TPointF::X), ...}; }
template <class T>
struct TRecordInfo;

template <class T, class = void>
struct IsDumpRecord : std::false_type {
};
template <class T>
struct IsDumpRecord<T, std::void_t<decltype(TRecordInfo<T>::Name)>> : std::true_type {
};

// One field of a record type T: its name and how its value becomes text.
template <class T>
struct TRecordFieldDesc {
    QString Name;
    bool IsRecord = false;
    std::function<QString(const T&)> Text;
};

// The text that replaces a secret.
inline const QString SecretMask = QStringLiteral("***");

// True for field and property names that hold secrets (token, password, authorisation, e-mail...).
bool IsSecretName(const QString& Name);
// Masks bearer tokens, "key: value" and "key=value" secrets, JSON members with secret names, JWTs
// and e-mail addresses inside a text.
QString MaskSecrets(const QString& Text);

namespace rtti_detail {

template <class V, class = void>
struct IsRange : std::false_type {
};
template <class V>
struct IsRange<
    V, std::void_t<decltype(std::begin(std::declval<const V&>())), decltype(std::end(std::declval<const V&>()))>>
    : std::true_type {
};

template <class F>
QString FloatText(F v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

template <class V>
QString ValueText(const V& v);

template <class T>
QString RecordText(const T& r)
{
    QString text = QStringLiteral("[");
    bool first = true;
    for (const auto& f : TRecordInfo<T>::Fields()) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += f.Name + QStringLiteral(" = ") + (IsSecretName(f.Name) ? SecretMask : f.Text(r));
    }
    return text + u']';
}

// The platform's value-to-text conversion: numbers in their shortest exact form with ".",
// Booleans as True and False, enumerations by number, arrays as {a, b}, records as [X = 1, Y = 2].
template <class V>
QString ValueText(const V& v)
{
    using D = std::decay_t<V>;
    if constexpr (std::is_same_v<D, bool>)
        return v ? QStringLiteral("True") : QStringLiteral("False");
    else if constexpr (std::is_enum_v<D>)
        return QString::number(static_cast<long long>(v));
    else if constexpr (std::is_integral_v<D>)
        return QString::number(v);
    else if constexpr (std::is_floating_point_v<D>)
        return FloatText(v);
    else if constexpr (std::is_same_v<D, QString>)
        return MaskSecrets(v);
    else if constexpr (std::is_same_v<D, QByteArray>)
        return MaskSecrets(QString::fromUtf8(v));
    else if constexpr (std::is_same_v<D, std::string>)
        return MaskSecrets(QString::fromStdString(v));
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return MaskSecrets(QString::fromUtf8(v ? v : ""));
    else if constexpr (IsDumpRecord<D>::value)
        return RecordText(v);
    else if constexpr (IsRange<V>::value) {
        QString text = QStringLiteral("{");
        bool first = true;
        for (const auto& e : v) {
            if (!first)
                text += QStringLiteral(", ");
            first = false;
            text += ValueText(e);
        }
        return text + u'}';
    } else
        static_assert(!sizeof(D*), "no text form for this field type");
}

} // namespace rtti_detail

template <class T, class V>
TRecordFieldDesc<T> RecordField(const char* Name, V T::*Member)
{
    return {QString::fromLatin1(Name), IsDumpRecord<V>::value,
            [Member](const T& r) { return rtti_detail::ValueText(r.*Member); }};
}

using TDumpSink = std::function<void(const QString& Line)>;

class TRecordDumper {
public:
    // Names of the object's properties, inherited ones first, then its dynamic properties.
    QStringList GetPropertyNames(const QObject* aObject) const;
    // Indexed (array) properties: Qt properties have none.
    QStringList GetIndexedPropertyNames(const QObject* aObject) const;
    // False when the object has no property of that name.
    bool GetProperty(const QObject* aObject, const QString& aPropertyName, QMetaProperty& Property) const;
    // The property's type; invalid when there is no such property.
    QMetaType GetPropertyType(const QObject* aObject, const QString& aPropertyName) const;
    // The property's current value as text (secrets masked); empty when there is no such property.
    QString GetPropertyValue(const QObject* aObject, const QString& aPropertyName) const;

    // Text of one field of a record value; a record field renders as [Name = value, ...].
    template <class T>
    QString FieldToString(const T& aInstance, const TRecordFieldDesc<T>& aField) const
    {
        return IsSecretName(aField.Name) ? SecretMask : MaskSecrets(aField.Text(aInstance));
    }

    template <class T>
    QStringList GetRecordFieldNames() const
    {
        QStringList names;
        for (const auto& f : TRecordInfo<T>::Fields())
            names << f.Name;
        return names;
    }

    // The record type's field of that name; false when there is none.
    template <class T>
    bool GetRecordField(const QString& Name, TRecordFieldDesc<T>& Field) const
    {
        for (const auto& f : TRecordInfo<T>::Fields())
            if (f.Name == Name) {
                Field = f;
                return true;
            }
        return false;
    }

    // One line "name = value" per field in declaration order, after the type's name when asked.
    template <class T>
    QStringList RecordToStrings(const T& Value, bool WithTypeName) const
    {
        QStringList lines;
        if (WithTypeName)
            lines << QString::fromLatin1(TRecordInfo<T>::Name);
        for (const auto& f : TRecordInfo<T>::Fields())
            lines << f.Name + QStringLiteral(" = ") + FieldToString(Value, f);
        return lines;
    }

    // Writes the record's lines to the program's log (or to the sink set instead).
    template <class T>
    void LogRecord(const T& Value, bool WithTypeName) const
    {
        for (const QString& line : RecordToStrings(Value, WithTypeName))
            Emit(line);
    }
    void LogObject(const QObject* aObject) const;

    // Lines go to Sink instead of the log; an empty sink restores the log.
    void SetSink(TDumpSink Sink) { FSink = std::move(Sink); }

private:
    void Emit(const QString& Line) const;

    TDumpSink FSink;
};

// The process-wide dumper.
TRecordDumper& RecordDumper();

template <>
struct TRecordInfo<TPointF> {
    static constexpr const char* Name = "TPointF";
    static std::vector<TRecordFieldDesc<TPointF>> Fields()
    {
        return {RecordField("X", &TPointF::X), RecordField("Y", &TPointF::Y)};
    }
};

template <>
struct TRecordInfo<TSizeF> {
    static constexpr const char* Name = "TSizeF";
    static std::vector<TRecordFieldDesc<TSizeF>> Fields()
    {
        return {RecordField("Width", &TSizeF::Width), RecordField("Height", &TSizeF::Height)};
    }
};

template <>
struct TRecordInfo<TBounds2D> {
    static constexpr const char* Name = "TBounds2D";
    static std::vector<TRecordFieldDesc<TBounds2D>> Fields()
    {
        return {RecordField("Min", &TBounds2D::Min), RecordField("Max", &TBounds2D::Max)};
    }
};

template <>
struct TRecordInfo<TRectF> {
    static constexpr const char* Name = "TRectF";
    static std::vector<TRecordFieldDesc<TRectF>> Fields()
    {
        return {RecordField("Left", &TRectF::Left), RecordField("Top", &TRectF::Top),
                RecordField("Right", &TRectF::Right), RecordField("Bottom", &TRectF::Bottom)};
    }
};

template <>
struct TRecordInfo<TPoint> {
    static constexpr const char* Name = "TPoint";
    static std::vector<TRecordFieldDesc<TPoint>> Fields()
    {
        return {RecordField("X", &TPoint::X), RecordField("Y", &TPoint::Y)};
    }
};

template <>
struct TRecordInfo<TRect> {
    static constexpr const char* Name = "TRect";
    static std::vector<TRecordFieldDesc<TRect>> Fields()
    {
        return {RecordField("Left", &TRect::Left), RecordField("Top", &TRect::Top), RecordField("Right", &TRect::Right),
                RecordField("Bottom", &TRect::Bottom)};
    }
};

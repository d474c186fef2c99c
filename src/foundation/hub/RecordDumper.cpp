/*
 * Turns the Qt properties of an object into "name = value" lines and sends them to the log or to a
 * sink, with secrets replaced by "***". LogObject collects the names, fetches each value as text
 * and emits one line per property. A value is masked in two stages, first by the property's name
 * and then by searching its text. The two free masking functions also serve the record templates
 * in the header, so records and objects follow the same rules.
 */
#include "foundation/hub/RecordDumper.h"
#include "foundation/base/LogClass.h"
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QRegularExpression>
#include <QVariant>

namespace {

// Drops case and separators so that one list entry covers several spellings: "API_Key", "api-key"
// and "Api Key" all become "apikey".
QString NormalisedName(const QString& name)
{
    QString n = name.toLower();
    n.remove(u'_');
    n.remove(u'-');
    n.remove(u' ');
    n.remove(u'.');
    return n;
}

struct TMaskRule {
    QRegularExpression Pattern;
    QString Replacement;
};

// The rules run in list order, each on the output of the one before. Header lines come before the
// key and value rule, so "Cookie: a=1; b=2" becomes "Cookie: ***"; the later rule alone would stop
// at the semicolon. The negative lookahead for "***" keeps a value that is already masked from
// matching again.
const std::vector<TMaskRule>& MaskRules()
{
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    const QString secretWord = QStringLiteral(
        "[\\w\\-]*(?:token|password|passwd|passphrase|secret|api[_\\-]?key|authori[sz]ation|cookie|credential)[\\w\\-]*");
    static const std::vector<TMaskRule> rules = {
        // JSON members: "access_token": "..." and "email": "..."
        {QRegularExpression(QStringLiteral("(\"(?:") + secretWord +
                                QStringLiteral("|e[_\\-]?mail[\\w\\-]*)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
                            ci),
         QStringLiteral("\\1\"***\"")},
        // Header lines: the whole value.
        {QRegularExpression(QStringLiteral("\\b((?:proxy-)?authori[sz]ation|(?:set-)?cookie)(\\s*:\\s*)[^\\r\\n]*"),
                            ci),
         QStringLiteral("\\1\\2***")},
        // key=value and key: value, also in URL queries.
        {QRegularExpression(
             QStringLiteral("\\b(") + secretWord +
                 QStringLiteral(")(\\s*[:=]\\s*)(?:(?:Bearer|Basic|Digest)\\s+)?(?!\\*\\*\\*)[^\\s,;&\"'}\\]]+"),
             ci),
         QStringLiteral("\\1\\2***")},
        {QRegularExpression(QStringLiteral("\\b(Bearer|Basic)\\s+(?!\\*\\*\\*)[A-Za-z0-9\\-._~+/]{8,}=*"), ci),
         QStringLiteral("\\1 ***")},
        // JSON web tokens anywhere.
        {QRegularExpression(QStringLiteral("\\beyJ[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]*")),
         QStringLiteral("***")},
        // E-mail addresses.
        {QRegularExpression(
             QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}")),
         QStringLiteral("***")},
    };
    return rules;
}

// Booleans are spelt out because QVariant gives "true" in lower case, while record fields show
// "True". A type that QVariant can't convert to a string yields empty text.
QString VariantText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

} // namespace

bool IsSecretName(const QString& Name)
{
    const QString n = NormalisedName(Name);
    // Matched anywhere in the normalised name, so "AccessTokenId" counts too. An entry must be
    // lower case and free of separators, or it could never match.
    static const char* const parts[] = {"token",      "password", "passwd",        "passphrase",
                                        "secret",     "apikey",   "authorization", "authorisation",
                                        "authheader", "cookie",   "credential",    "email"};
    for (const char* p : parts)
        if (n.contains(QLatin1String(p)))
            return true;
    // These are compared as whole names, because "auth" as a substring would also hide "Author".
    return n == u"auth" || n == u"mail" || n == u"pwd";
}

QString MaskSecrets(const QString& Text)
{
    if (Text.isEmpty())
        return Text;
    QString s = Text;
    for (const TMaskRule& rule : MaskRules())
        s.replace(rule.Pattern, rule.Replacement);
    return s;
}

QStringList TRecordDumper::GetPropertyNames(const QObject* aObject) const
{
    QStringList names;
    if (!aObject)
        return names;
    const QMetaObject* meta = aObject->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    for (const QByteArray& name : aObject->dynamicPropertyNames())
        names << QString::fromUtf8(name);
    return names;
}

QStringList TRecordDumper::GetIndexedPropertyNames(const QObject*) const { return {}; }

// Finds declared properties only, since the meta-object doesn't list dynamic ones. Property stays
// untouched when the result is false.
bool TRecordDumper::GetProperty(const QObject* aObject, const QString& aPropertyName, QMetaProperty& Property) const
{
    if (!aObject)
        return false;
    const QMetaObject* meta = aObject->metaObject();
    const int index = meta->indexOfProperty(aPropertyName.toLatin1().constData());
    if (index < 0)
        return false;
    Property = meta->property(index);
    return true;
}

QMetaType TRecordDumper::GetPropertyType(const QObject* aObject, const QString& aPropertyName) const
{
    QMetaProperty p;
    if (GetProperty(aObject, aPropertyName, p))
        return p.metaType();
    // A dynamic property has no meta-object entry, so its type comes from the value it holds now.
    // An unknown name gives an invalid variant and with it an invalid type.
    return aObject ? aObject->property(aPropertyName.toUtf8().constData()).metaType() : QMetaType();
}

QString TRecordDumper::GetPropertyValue(const QObject* aObject, const QString& aPropertyName) const
{
    if (!aObject)
        return {};
    // Declared and dynamic properties alike.
    const QVariant value = aObject->property(aPropertyName.toUtf8().constData());
    // Tested before the name, so a missing property called "Password" gives empty text instead of
    // "***".
    if (!value.isValid())
        return {};
    if (IsSecretName(aPropertyName))
        return SecretMask;
    // A harmless name can still carry a secret in its text, such as a URL with "token=abc" in the
    // query.
    return MaskSecrets(VariantText(value));
}

void TRecordDumper::Emit(const QString& Line) const
{
    if (FSink)
        FSink(Line);
    else
        LogMsg(Line);
}

void TRecordDumper::LogObject(const QObject* aObject) const
{
    if (!aObject)
        return;
    for (const QString& name : GetPropertyNames(aObject))
        Emit(name + QStringLiteral(" = ") + GetPropertyValue(aObject, name));
}

TRecordDumper& RecordDumper()
{
    // Built on the first call and shared from then on, so a sink set here redirects the lines of
    // everyone who uses this instance.
    static TRecordDumper manager;
    return manager;
}

#pragma once
// Decoders for what web pages send the host: host calls ("hostapp:" URLs with "&&"-separated
// name=value pairs), percent escapes, flat JSON objects and the signed-in user's record. All input is
// page text and therefore outside input: nothing here raises, allocates by a stated count or reads
// past the text.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The signed-in user as a page reports it.
class TUserAvatarRec {
public:
    QString firstName;
    QString lastName;
    QString avatar;    // picture name; "default" is the built-in picture
    QString avatarUrl; // where the picture can be downloaded
    QString languageCode;
    bool signedIn = false;
    bool isPremiumSubscriber = false;
    QString usernameUnique;
    QString SVGLocalFilename; // set by the main window once the picture is on disk

    // firstName, then a blank and lastName when lastName is not empty.
    QString FullName() const;
};

// "%hh" escapes become the single character of that code (0..255; no UTF-8 combining); a "%" with
// fewer than two characters after it ends the text; an escape that is not hexadecimal is dropped.
QString PercentDecode(const QString& Text);

// The web's percent-encoding, read as UTF-8 (what "URL-decode" means for page values).
QString UrlDecode(const QString& Text);

// Key=value lines of a flat object of strings, integers and Booleans (true/false as 1/0). Not a
// general JSON reader: nested objects are flattened in text order, there is no escape character,
// points and plus signs are dropped from numbers. Nothing when no pair was found.
std::optional<QStringList> ParseFlatJson(const QString& Text, bool UrlDecodeFirst);

// The user record of a page's user object; nothing when the text has no "avatar" or its avatar
// value is empty.
std::unique_ptr<TUserAvatarRec> ParseUserAvatar(const QString& Text, bool UrlDecodeFirst);

// The name=value lines of a host call: the query after the first "?" that follows "hostapp:", split
// at "&&" (a single "&" stays part of a value). Nothing when the URL has no "hostapp:", no "?" after
// it or no "=" in the query.
std::optional<QStringList> DecodeHostCall(const QString& Url);

// The value of Name in decoded lines (names without regard to case; the first occurrence wins).
QString HostCallValue(const QStringList& Lines, const QString& Name);

// A "[user]" value for the settings file and the log: line breaks and other control characters
// removed.
QString CleanUserValue(const QString& Text);

// An avatar picture name cut to the characters a file name may safely take: A-Z, a-z, 0-9, "_"
// and "-".
QString SafeAvatarName(const QString& Name);

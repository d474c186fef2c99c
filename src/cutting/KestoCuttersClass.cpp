/*
 * Turns cutter records into text and back, and keeps the list of them together with the index of
 * the active one. Loading splits name=value lines, parses each cutter's JSON into a new object and
 * swaps the whole set in only when every one was read; saving writes the same line names back. The
 * questions about the current cutter go through the active index, which may point at nothing, so
 * each of them has an answer for that case. The list owns its cutters, and one instance is shared
 * by the program through a function-local static.
 */
#include "cutting/KestoCuttersClass.h"
#include "foundation/text/NumberFormat.h"
#include "foundation/text/TransText.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

// A JSON string literal as the cutter list writes it: \" \\ \/ and the short escapes, every other
// character below 32 or above 127 as \uXXXX, so the file stays 7-bit.
QString JsonString(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += QLatin1Char('"');
    for (QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': r += QLatin1String("\\\""); break;
        case '\\': r += QLatin1String("\\\\"); break;
        case '/': r += QLatin1String("\\/"); break;
        case '\b': r += QLatin1String("\\b"); break;
        case '\t': r += QLatin1String("\\t"); break;
        case '\n': r += QLatin1String("\\n"); break;
        case '\f': r += QLatin1String("\\f"); break;
        case '\r': r += QLatin1String("\\r"); break;
        default:
            if (u < 32 || u > 127)
                r += QLatin1String("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toUpper();
            else
                r += c;
        }
    }
    r += QLatin1Char('"');
    return r;
}

// The value of the first line whose name (text before the first "=") equals Name, case ignored.
QString ValueOf(const QStringList& SL, const QString& Name)
{
    // The whole name is compared, so cutter_1 does not match cutter_10, and only the first "="
    // splits the line, so a value may hold more of them. A missing name and an empty value both
    // give an empty text, which callers can't tell apart.
    for (const QString& line : SL) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// An integer of the list file (decimal, or "$" and hexadecimal) within the 32-bit range.
bool ReadInteger(const QString& text, int32_t& v)
{
    // The number is read into 64 bits first so that one too large for int32_t is refused instead
    // of wrapping. On failure v keeps its old value.
    int64_t r = 0;
    if (!TryStrToIntProgram(text, r) || r < std::numeric_limits<int32_t>::min() ||
        r > std::numeric_limits<int32_t>::max())
        return false;
    v = int32_t(r);
    return true;
}

// The position of a name here is the case number in LoadFromString, and the search there stops at
// 6. A new or moved name needs the switch and that bound changed with it.
const QString KNames[] = {QStringLiteral("isTalvo"), QStringLiteral("maxWidth"), QStringLiteral("userAlias"),
                          QStringLiteral("portID"),  QStringLiteral("resStr"),   QStringLiteral("flag")};

} // namespace

// All six values go into one arg call, which fills the places in a single pass. With chained
// calls, an alias holding text such as %4 would itself be taken for a place and filled.
QString TKestoCutter::EncodeAsString() const
{
    // The port is single-byte text; Latin-1 keeps every byte as one character.
    return QStringLiteral("{\"isTalvo\":%1,\"maxWidth\":%2,\"userAlias\":%3,\"portID\":%4,\"resStr\":%5,\"flag\":%6}")
        .arg(FIsTalvo ? QStringLiteral("true") : QStringLiteral("false"), FloatToStrProgram(double(FMaxWidth)),
             JsonString(FUserAlias), JsonString(QString::fromLatin1(FPortID)), JsonString(FResStr),
             QString::number(FFlag));
}

// Fills a fresh cutter key by key and gives it up at the first bad value, so a caller never gets a
// half-read one. Keys that differ only in case land in the same field, where the last one visited
// stays.
std::unique_ptr<TKestoCutter> TKestoCutter::LoadFromString(const QString& s)
{
    if (s.isEmpty())
        return nullptr;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return nullptr;
    auto c = std::make_unique<TKestoCutter>();
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        int k = 0;
        while (k < 6 && it.key().compare(KNames[k], Qt::CaseInsensitive) != 0)
            ++k;
        switch (k) {
        case 0:
            if (!v.isBool())
                return nullptr;
            c->FIsTalvo = v.toBool();
            break;
        case 1: {
            if (!v.isDouble())
                return nullptr;
            // The check for finite comes after narrowing, because a width such as 1e300 is a valid
            // double but becomes infinite as a float.
            const float w = float(v.toDouble());
            if (!std::isfinite(w))
                return nullptr;
            c->FMaxWidth = w;
            break;
        }
        case 2:
        case 4:
            if (!v.isString())
                return nullptr;
            (k == 2 ? c->FUserAlias : c->FResStr) = v.toString();
            break;
        case 3: {
            if (!v.isString())
                return nullptr;
            const QString p = v.toString();
            // toLatin1 can't represent characters above 0xFF, so they are refused before the
            // conversion. Those up to 0xFF come back as the same bytes that EncodeAsString wrote.
            for (QChar ch : p)
                if (ch.unicode() > 0xFF)
                    return nullptr; // a port identifier is single-byte text
            c->FPortID = p.toLatin1();
            break;
        }
        case 5: {
            // JSON numbers arrive as doubles, so 3.0 passes and 3.5 fails. The range is tested
            // before the cast, since converting a double outside int32_t is undefined; a value
            // that is no number reads as 0 here and is refused by isDouble.
            const double d = v.toDouble();
            if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
                d > std::numeric_limits<int32_t>::max())
                return nullptr;
            c->FFlag = int32_t(d);
            break;
        }
        default: break; // keys of no field are ignored
        }
    }
    return c;
}

QString TKestoCutter::GetWifiHost() const
{
    const qsizetype p = FPortID.indexOf("<host>");
    if (p < 0)
        return QString();
    // The 6 is the length of "<host>". For "<host>abc</host>" p is 0 and e is 9, so 9 - 0 - 6 = 3
    // characters are taken from position 6.
    const qsizetype e = FPortID.indexOf("</host>", p + 6);
    if (e < 0)
        return QString();
    return QString::fromLatin1(FPortID.mid(p + 6, e - p - 6));
}

// The list keeps ownership: the pointer is valid only until that cutter is removed or the list is
// reloaded or destroyed. Null for an index outside the list is what lets ActiveCutter work with an
// active index of -1.
TKestoCutter* TCutterList::GetCutter(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FList[size_t(index)].get();
}

bool TCutterList::LoadFromStringList(const QStringList& SL)
{
    if (SL.isEmpty())
        return false;
    int32_t count = 0;
    if (!ReadInteger(ValueOf(SL, QStringLiteral("count")), count) || count < 1 || count > 99)
        return false;
    // Cutters are collected apart from FList, so a failure at any line leaves both the list and
    // its active index untouched.
    std::vector<std::unique_ptr<TKestoCutter>> loaded;
    for (int32_t i = 0; i < count; ++i) {
        const QString v = ValueOf(SL, QStringLiteral("cutter_") + QString::number(i));
        if (v.isEmpty())
            continue;
        if (auto c = TKestoCutter::LoadFromString(v))
            loaded.push_back(std::move(c));
    }
    if (int32_t(loaded.size()) != count)
        return false; // a line missing, empty or unreadable: the old list stays
    FList = std::move(loaded);
    int32_t active = -1;
    if (!ReadInteger(ValueOf(SL, QStringLiteral("activeIndex")), active))
        active = -1;
    // A missing, unreadable or negative index selects the last cutter: with count=3 that is index
    // 2. An index past the end is kept as it is and then means no active cutter.
    FActiveCutterIndex = active < 0 ? count - 1 : active;
    return true;
}

QStringList TCutterList::SaveToStringList() const
{
    QStringList sl;
    sl << QStringLiteral("count=") + QString::number(Count());
    sl << QStringLiteral("activeIndex=") + QString::number(FActiveCutterIndex);
    for (int32_t i = 0; i < Count(); ++i) {
        const QString s = FList[size_t(i)]->EncodeAsString();
        if (s.isEmpty())
            break;
        sl << QStringLiteral("cutter_") + QString::number(i) + QLatin1Char('=') + s;
    }
    return sl;
}

// Matches by model only: an existing cutter of that model is returned with its own port, and APort
// is used just for a new one. A new cutter becomes active only if the active index was negative,
// so a choice already made stays.
int32_t TCutterList::AddDefaultCutterIfMissing(bool aIsTalvo, const QByteArray& APort)
{
    const int32_t existing = FindExistingCutterType(aIsTalvo);
    if (existing >= 0)
        return existing;
    auto c = std::make_unique<TKestoCutter>();
    c->SetIsTalvo(aIsTalvo);
    c->SetMaxWidth(aIsTalvo ? TKestoCutter::KTalvoMaxWidth : TKestoCutter::KMerixaMaxWidth);
    c->SetPortID(APort);
    FList.push_back(std::move(c));
    const int32_t index = Count() - 1;
    if (FActiveCutterIndex < 0)
        FActiveCutterIndex = index;
    return index;
}

int32_t TCutterList::AddNewCutter(bool aIsTalvo, const QString& AUserAlias)
{
    auto c = std::make_unique<TKestoCutter>();
    c->SetIsTalvo(aIsTalvo);
    c->SetMaxWidth(aIsTalvo ? TKestoCutter::KTalvoMaxWidth : TKestoCutter::KMerixaMaxWidth);
    // The default alias is worked out before the new cutter joins the list, so the search for a
    // free name does not see it. The active index is left alone; the caller has to select the new
    // cutter by the returned index.
    c->SetUserAlias(AUserAlias.isEmpty() ? GetDefaultAlias() : AUserAlias);
    FList.push_back(std::move(c));
    return Count() - 1;
}

void TCutterList::RemoveCutter(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    // Cutters behind the removed one move down by one, so the active index has to follow to keep
    // naming the same cutter: with 3 active, removing 1 makes it 2. Removing the active cutter
    // leaves none selected.
    FList.erase(FList.begin() + index);
    if (index == FActiveCutterIndex)
        FActiveCutterIndex = -1;
    else if (index < FActiveCutterIndex)
        --FActiveCutterIndex;
}

int32_t TCutterList::FindExistingCutterType(bool AIsTalvo) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FList[size_t(i)]->IsTalvo() == AIsTalvo)
            return i;
    return -1;
}

bool TCutterList::UserNameExists(const QString& s) const
{
    for (const auto& c : FList)
        if (c->UserAlias() == s)
            return true;
    return false;
}

QString TCutterList::GetDefaultAlias() const
{
    const QString base = TransStr(QStringLiteral("(__Cutter__)"));
    // Takes the lowest free number, so gaps are filled: with 1 and 3 in use the result ends in 2.
    // If all 999 are taken the alias is empty.
    for (int i = 1; i <= 999; ++i) {
        const QString a = base + QLatin1Char(' ') + QString::number(i);
        if (!UserNameExists(a))
            return a;
    }
    return QString();
}

int32_t TCutterList::GetCurrentCutterTypeID() const
{
    const TKestoCutter* c = ActiveCutter();
    return c ? (c->IsTalvo() ? 2 : 1) : 0;
}

QByteArray TCutterList::GetCurrentPortID() const
{
    const TKestoCutter* c = ActiveCutter();
    return c ? c->PortID() : QByteArray();
}

QString TCutterList::GetWifiHost() const
{
    // A temporary cutter carries the port so that the host is parsed in one place. Without an
    // active cutter the port is empty, and so is the host.
    TKestoCutter probe;
    probe.SetPortID(GetCurrentPortID());
    return probe.GetWifiHost();
}

QString TCutterList::GetCurrentCutterDesc() const
{
    const TKestoCutter* c = ActiveCutter();
    if (!c)
        return TransStr(QStringLiteral("(__No Cutter Selected__)")) + QLatin1Char('.');
    // Builds model, connection and alias in that order, such as "TALVO (USB) - Shop". The port is
    // searched for USB and TCP separately and with regard to case; a port with neither adds no
    // connection text, while an empty one is named as such.
    QString r = c->IsTalvo() ? QStringLiteral("TALVO") : QStringLiteral("MERIXA");
    if (!c->PortID().isEmpty()) {
        if (c->PortID().contains("USB"))
            r += QStringLiteral(" (USB)");
        if (c->PortID().contains("TCP"))
            r += QStringLiteral(" (") + TransStrSubst(QStringLiteral("(__WIFI on [host]__)"), {c->GetWifiHost()}) +
                 QLatin1Char(')');
    } else {
        r += QStringLiteral(" (") + TransStr(QStringLiteral("(__No connection set__)")) + QLatin1Char(')');
    }
    if (!c->UserAlias().isEmpty())
        r += QStringLiteral(" - ") + c->UserAlias();
    return r;
}

namespace {
std::unique_ptr<TCutterList>& GlobalListRef()
{
    // Hands out the owning pointer itself, so that GlobalCutterList can fill it on first use and
    // ResetGlobalCutterList can replace it.
    static std::unique_ptr<TCutterList> list;
    return list;
}
} // namespace

TCutterList& GlobalCutterList()
{
    auto& l = GlobalListRef();
    if (!l)
        l = std::make_unique<TCutterList>();
    return *l;
}

// The old list is destroyed here, so references from GlobalCutterList and cutter pointers taken
// earlier must not be used afterwards.
void ResetGlobalCutterList() { GlobalListRef() = std::make_unique<TCutterList>(); }

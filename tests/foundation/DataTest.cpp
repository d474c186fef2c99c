/*
 * Pins the behaviour of single typed values: their text, typed reading, comparison, assignment and
 * copying, and the bytes they are saved as. A record holds a four-byte marker, a type code and a
 * body size, then the body, which starts with the id; numbers are stored low byte first. The
 * record tests write values to a memory stream, and those that read back go through
 * ReadDataRecord, which picks the class from the type code. Text depends on the default locale, so
 * the text tests set it and put a known one back.
 */
#include "foundation/hub/Data.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <QLocale>
#include <QObject>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
QByteArray Record(const TData& d)
{
    TMemoryStream s;
    d.SaveToStream(s);
    return s.Data();
}

// Moves up by whole representable floats, so a tolerance can be tested at its exact edge without
// working with decimal fractions.
float NextUp(float x, int steps)
{
    for (int i = 0; i < steps; ++i)
        x = std::nextafter(x, std::numeric_limits<float>::infinity());
    return x;
}

// Two methods with the same signature let the comparison tests change the method while the object
// stays the same.
struct THandler {
    int Calls = 0;
    void OnAction(QObject*) { ++Calls; }
    void OnOther(QObject*) {}
};
} // namespace

TEST(TypedValues, TextForms)
{
    // Number text follows the default locale, so it is fixed before any expected string is
    // compared.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TDataInt(1, -42).AsText(), "-42");
    EXPECT_EQ(TDataBool(1, true).AsText(), "True");
    EXPECT_EQ(TDataBool(1, false).AsText(), "False");
    // The nearest float to 0.1 is slightly larger, and 15 significant digits make that visible.
    EXPECT_EQ(TDataFloat(1, 0.1f).AsText(), "0.100000001490116");
    EXPECT_EQ(TDataFloat(1, 2.5f).AsText(), "2.5");
    EXPECT_EQ(TDataString(1, QStringLiteral("ä b")).AsText(), QStringLiteral("ä b"));
    // A plain TData carries an id but no value, so its text is empty; the same goes for an action.
    EXPECT_EQ(TData(1).AsText(), "");
    THandler h;
    EXPECT_EQ(TDataAction(1, TActionProc(&h, &THandler::OnAction)).AsText(), "");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(TDataFloat(1, 1234.5f).AsText(), "1234,5"); // user's decimal separator, no grouping
    QLocale::setDefault(QLocale::c());
}

TEST(TypedValues, FloatTextUsesTheLocalesSeparatorOnly)
{
    // A default-constructed QLocale takes on the current default, which makes this a copy to
    // restore at the end.
    const QLocale saved;
    // Swedish formatting has a minus sign of its own, yet the text must keep the ASCII hyphen and
    // take over only the decimal comma.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(TDataFloat(1, -2.5f).AsText(), "-2,5");
    // Bengali formatting would use its own digits and group the thousands; the expected text has
    // ASCII digits and no grouping.
    QLocale::setDefault(QLocale(QLocale::Bengali, QLocale::Bangladesh));
    EXPECT_EQ(TDataFloat(1, -1234.5f).AsText(), "-1234.5");
    QLocale::setDefault(saved);
}

TEST(TypedValues, GetOnlyYieldsTheValuesOwnType)
{
    TDataInt i(1, 7);
    float f = 3.5f;
    // A refused Get leaves the target as it was, so a caller's default of 3.5 survives.
    EXPECT_FALSE(i.Get(f));
    EXPECT_EQ(f, 3.5f);
    bool b = false;
    EXPECT_FALSE(TDataString(1, "1").Get(b)); // no conversion from text or integer
    EXPECT_FALSE(i.Get(b));
    // Even a signed value that would fit is not handed out as unsigned: the type has to match
    // exactly.
    uint32_t u = 9;
    EXPECT_FALSE(i.Get(u));
    int32_t n = 0;
    EXPECT_TRUE(i.Get(n));
    EXPECT_EQ(n, 7);
    QString s;
    EXPECT_TRUE(TDataString(1, "x").Get(s));
    EXPECT_EQ(s, "x");
}

TEST(TypedValues, CompareRules)
{
    const float one = 1.0f;
    struct TCase {
        const char* Name;
        int32_t Result;
        int32_t Expected; // 0 equal, 1 any non-zero, -2 unreadable
    };
    TDataInt i5(1, 5);
    TDataInt i6(1, 6);
    TDataFloat f(1, one);
    // Five steps above 1.0, about 1.0000006, still counts as equal, while the sixth step does not.
    // This pins the tolerance from both sides.
    TDataFloat fFive(1, NextUp(one, 5));
    TDataFloat fSix(1, NextUp(one, 6));
    TDataString sa(1, "a");
    TDataString sA(1, "A");
    THandler h1, h2;
    TDataAction a1(1, TActionProc(&h1, &THandler::OnAction));
    // The different id is deliberate: comparison looks at object and method only, so this must
    // equal a1.
    TDataAction a1b(2, TActionProc(&h1, &THandler::OnAction));
    TDataAction a2(1, TActionProc(&h2, &THandler::OnAction));
    TDataAction a3(1, TActionProc(&h1, &THandler::OnOther));
    // A mismatch of type gives -2 instead of an ordinary difference. Actions have no order among
    // themselves, so another object or method also gives -2.
    const TCase cases[] = {
        {"int equal", i5.Compare(5), 0},
        {"int differs", i5.Compare(&i6), 1},
        {"int vs float", i5.Compare(&f), -2},
        {"int vs null", i5.Compare(static_cast<const TData*>(nullptr)), -2},
        {"float 5 ulps", f.Compare(&fFive), 0},
        {"float 6 ulps", f.Compare(&fSix), 1},
        {"float +0 -0", TDataFloat(1, 0.0f).Compare(-0.0f), 0},
        {"string case", sa.Compare(&sA), 1},
        {"string equal", sa.Compare(QStringLiteral("a")), 0},
        {"bool", TDataBool(1, true).Compare(true), 0},
        {"bool vs int", TDataBool(1, true).Compare(1), -2},
        {"base", TData(1).Compare(&i5), -2},
        {"action same method and object", a1.Compare(&a1b), 0},
        {"action other object", a1.Compare(&a2), -2},
        {"action other method", a1.Compare(&a3), -2},
        {"action vs int", a1.Compare(&i5), -2},
    };
    // For a plain difference the exact number is left open, so those rows accept any non-zero
    // result and the others must match exactly.
    for (const TCase& c : cases) {
        if (c.Expected == 1)
            EXPECT_NE(c.Result, 0) << c.Name;
        else
            EXPECT_EQ(c.Result, c.Expected) << c.Name;
    }
}

TEST(TypedValues, SetValueStoresOnlyARealChange)
{
    TDataFloat f(1, 1.0f);
    const float next = NextUp(1.0f, 1);
    // Compare tolerates a difference of one step but SetValue does not, so a tiny change is still
    // stored instead of being swallowed by the tolerance.
    EXPECT_EQ(f.Compare(next), 0);
    EXPECT_TRUE(f.SetValue(next)); // exact comparison here
    EXPECT_EQ(f.Value(), next);
    EXPECT_FALSE(f.SetValue(next));
    EXPECT_TRUE(f.SetValue(std::nanf("")));
    EXPECT_TRUE(f.SetValue(std::nanf(""))); // a NaN never counts as equal
    // A value of another type is refused with false, the same answer as for an unchanged value, so
    // the result alone does not tell the two apart.
    EXPECT_FALSE(f.SetValue(int32_t(3)));
    TDataString s(1, "a");
    EXPECT_FALSE(s.SetValue(QStringLiteral("a")));
    EXPECT_TRUE(s.SetValue(QStringLiteral("b")));
}

TEST(TypedValues, AssignReadsTheReceiversTypeOnly)
{
    TDataInt i(1, 1);
    TDataInt src(2, 9);
    // Only the value is taken over: the source has id 2, and the receiver keeps its id 1.
    EXPECT_TRUE(i.Assign(&src));
    EXPECT_EQ(i.Value(), 9);
    EXPECT_EQ(i.ID(), 1);
    TDataFloat f(3, 1.5f);
    // The source is asked for an integer, which a float does not give, so the receiver keeps its
    // 9.
    EXPECT_FALSE(i.Assign(&f));
    EXPECT_EQ(i.Value(), 9);
    EXPECT_FALSE(i.Assign(nullptr));
    EXPECT_FALSE(TData(1).Assign(&src));
}

TEST(TypedValues, CopyKeepsClassValueAndFlags)
{
    TDataString s(4, "x");
    s.IncludeFlag(dfDifferent);
    s.IncludeFlag(dfCommon);
    s.IncludeFlag(9); // ignored
    auto c = s.Copy();
    ASSERT_NE(dynamic_cast<TDataString*>(c.get()), nullptr);
    EXPECT_EQ(c->ID(), 4);
    EXPECT_EQ(c->AsText(), "x");
    EXPECT_EQ(c->Flags(), (TDataFlags{dfDifferent, dfCommon}));
    // The two valid flags occupy bits 1 and 2, which makes 2 + 4 = 6; the ignored flag 9 leaves no
    // trace.
    EXPECT_EQ(c->Flags().Bits, 6);
    // A plain TData yields no copy, so code that copies values must be ready for null.
    EXPECT_EQ(TData(1).Copy(), nullptr);
    THandler h;
    TDataAction a(2, TActionProc(&h, &THandler::OnAction));
    auto ac = a.Copy();
    EXPECT_EQ(ac->Compare(&a), 0);
    s.ExcludeFlag(dfCommon);
    EXPECT_EQ(s.Flags(), TDataFlags{dfDifferent});
}

TEST(TypedValueRecords, ExactBytes)
{
    // The id has four different bytes so that their order shows: 0x04030201 is written as 01 02 03
    // 04. The size field says 5, four bytes of id and one for the bool.
    const QByteArray boolRec = Record(TDataBool(0x04030201, true));
    EXPECT_EQ(boolRec.toHex(' '), "4e 61 bc 00 67 00 00 00 05 00 00 00 01 02 03 04 01");
    EXPECT_EQ(Record(TDataString(1, "")).toHex(' '), "4e 61 bc 00 6a 00 00 00 08 00 00 00 01 00 00 00 00 00 00 00");
    // The count is in UTF-16 units, not bytes: 2 for this text, which takes four bytes. With the
    // id and the count itself the body size is 4 + 4 + 4 = 12, or 0c.
    EXPECT_EQ(Record(TDataString(1, "Ab")).mid(8).toHex(' '), "0c 00 00 00 01 00 00 00 02 00 00 00 41 00 62 00");
    EXPECT_EQ(Record(TDataInt(1, -2)).mid(4).toHex(' '), "66 00 00 00 08 00 00 00 01 00 00 00 fe ff ff ff");
    EXPECT_EQ(Record(TDataFloat(1, 1.0f)).mid(4).toHex(' '), "68 00 00 00 08 00 00 00 01 00 00 00 00 00 80 3f");
    THandler h;
    // An action is saved as its id alone, giving a body of 4 bytes; object and method are
    // meaningful only in the running program.
    EXPECT_EQ(Record(TDataAction(9, TActionProc(&h, &THandler::OnAction))).mid(4).toHex(' '),
              "65 00 00 00 04 00 00 00 09 00 00 00");
}

TEST(TypedValueRecords, RoundTrip)
{
    // The records follow each other without separators, so reading works only if each read
    // consumes exactly its own bytes. The check for zero remaining bytes confirms this for the
    // whole sequence.
    TMemoryStream s;
    TDataInt(1, -7).SaveToStream(s);
    TDataBool(2, true).SaveToStream(s);
    TDataFloat(3, 0.1f).SaveToStream(s);
    TDataString(4, QStringLiteral("Ünï")).SaveToStream(s);
    TData(5).SaveToStream(s);
    s.SetPosition(0);
    auto a = ReadDataRecord(s);
    auto b = ReadDataRecord(s);
    auto c = ReadDataRecord(s);
    auto d = ReadDataRecord(s);
    auto e = ReadDataRecord(s);
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(a->Compare(int32_t(-7)), 0);
    EXPECT_EQ(b->Compare(true), 0);
    float f = 0;
    ASSERT_TRUE(c->Get(f));
    // Exact equality is right here, since the float is stored as its raw four bytes and nothing is
    // rounded.
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d->AsText(), QStringLiteral("Ünï"));
    EXPECT_EQ(e->ID(), 5);
    // The other value classes derive from TData, so only the exact dynamic type shows that the
    // plain class came back.
    EXPECT_EQ(typeid(*e), typeid(TData));
}

TEST(TypedValueRecords, StringCodeUnitsComeBackUnchanged)
{
    // The payload is raw UTF-16 code units: a leading FEFF or FFFE is text, not a byte-order mark,
    // and lone surrogates are kept as they are.
    const char16_t units[][3] = {{0xFEFF, u'a', u'b'}, {0xFFFE, u'a', u'b'}, {u'a', 0xD800, u'b'}, {0xDC00, 0xFEFF, 0}};
    for (const auto& u : units) {
        // The length is given explicitly because the last row ends in a zero unit, which belongs
        // to the text and must not end it.
        const QString text(reinterpret_cast<const QChar*>(u), 3);
        TMemoryStream s;
        TDataString(1, text).SaveToStream(s);
        s.SetPosition(0);
        const auto d = ReadDataRecord(s);
        QString back;
        ASSERT_TRUE(d->Get(back));
        EXPECT_EQ(back.size(), 3);
        EXPECT_EQ(back, text) << back.toStdU16String().size();
    }
}

TEST(TypedValueRecords, ShortOrCorruptRecordsFailCleanly)
{
    // This record is 30 bytes long: 12 of header, 4 of id, 4 of count and 10 of text. The edits
    // below rely on these offsets, with the size at 8 and the count at 16.
    const QByteArray good = Record(TDataString(1, "hello"));
    QByteArray hugeCount = good;
    // The count becomes 0x7fffffff, the largest positive value, whose size in bytes no longer fits
    // in 32 bits.
    hugeCount[16] = '\xff';
    hugeCount[17] = '\xff';
    hugeCount[18] = '\xff';
    hugeCount[19] = '\x7f';
    QByteArray negCount = good;
    // Setting the top byte turns the count 5 into 0x80000005, which is negative as a signed
    // number.
    negCount[19] = '\x80';
    QByteArray badMagic = good;
    badMagic[0] = 0;
    QByteArray badType = good;
    // 105 is 0x69, between the codes for float (0x68) and string (0x6a), and must be rejected as
    // unknown.
    badType[4] = 105;
    QByteArray badSize = Record(TDataInt(1, 1));
    badSize[8] = 5; // says 5 bytes, an integer body is 8
    QByteArray bigSize = Record(TDataInt(1, 1));
    // Setting the third size byte adds 65536 to the 8, far more than the stream holds.
    bigSize[10] = 1;
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(12)},
        {"inside the id", good.left(14)},
        {"inside the text", good.left(good.size() - 1)},
        {"count past the end", hugeCount},
        {"negative count", negCount},
        {"magic", badMagic},
        {"unknown type", badType},
        {"size disagrees with body", badSize},
        {"size past the end", bigSize},
    };
    // Every kind of damage must surface as the same exception, so callers have one error to
    // handle. The cuts at 12 and 14 bytes stop before the id and halfway through it.
    for (const auto& c : cases) {
        TMemoryStream s(c.Bytes);
        EXPECT_THROW(ReadDataRecord(s), EReadError) << c.Name;
    }
}

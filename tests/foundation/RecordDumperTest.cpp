/*
 * Checks how RecordDumper() turns records and QObject properties into text and how secrets are
 * masked on the way. A record type becomes printable through a TRecordInfo specialization, which
 * gives its name and an ordered list of field descriptors; the dumper walks that list and renders
 * nested records, arrays and plain values. Masking acts on telling field names and also on
 * patterns inside ordinary text. LogRecord sends its lines to a sink if one is set, otherwise to
 * the application logger, and both routes are tested. The dumper keeps its sink between calls, so
 * a test that sets one must remove it again.
 */
#include "foundation/base/LogClass.h"
#include "foundation/hub/RecordDumper.h"
#include <QTemporaryDir>
#include <QMetaProperty>
#include <QTimer>
#include <array>
#include <gtest/gtest.h>

namespace {

// A record made of records: TPointF is itself rendered field by field, which gives two levels of
// nesting once this sits in TMixedRec.
struct TBoundsRec {
    TPointF Min;
    TPointF Max;
};

struct TEmptyRec {};

// Holds one field of each kind the dumper tells apart: numbers, a flag, text, a growable list, a
// fixed array and a nested record.
struct TMixedRec {
    int32_t Count = 0;
    double Scale = 0;
    bool Enabled = false;
    QString Name;
    std::vector<int32_t> Items;
    float Fixed[3] = {0, 0, 0};
    TBoundsRec Bounds;
};

// A reply of an online service as the program would keep it.
struct TAccountReply {
    QString UserName;
    QString Email;
    QString AccessToken;
    QString Password;
    // The name of this field gives no hint of a secret, so whatever is masked in it must be found
    // in the text itself.
    QString Raw;
};

} // namespace

// An explicit specialization has to be declared before the first use that would instantiate it, so
// these blocks stand above the tests. The strings given to RecordField are what gets printed and
// what GetRecordField looks up.
template <>
struct TRecordInfo<TBoundsRec> {
    static constexpr const char* Name = "TBoundsRec";
    static std::vector<TRecordFieldDesc<TBoundsRec>> Fields()
    {
        return {RecordField("Min", &TBoundsRec::Min), RecordField("Max", &TBoundsRec::Max)};
    }
};

// An empty field list is allowed; the type then has only its name to show.
template <>
struct TRecordInfo<TEmptyRec> {
    static constexpr const char* Name = "TEmptyRec";
    static std::vector<TRecordFieldDesc<TEmptyRec>> Fields() { return {}; }
};

// The order of this list is the order of the output lines. The test below picks the Items line by
// index 4, so moving a field here breaks it.
template <>
struct TRecordInfo<TMixedRec> {
    static constexpr const char* Name = "TMixedRec";
    static std::vector<TRecordFieldDesc<TMixedRec>> Fields()
    {
        return {RecordField("Count", &TMixedRec::Count),     RecordField("Scale", &TMixedRec::Scale),
                RecordField("Enabled", &TMixedRec::Enabled), RecordField("Name", &TMixedRec::Name),
                RecordField("Items", &TMixedRec::Items),     RecordField("Fixed", &TMixedRec::Fixed),
                RecordField("Bounds", &TMixedRec::Bounds)};
    }
};

template <>
struct TRecordInfo<TAccountReply> {
    static constexpr const char* Name = "TAccountReply";
    static std::vector<TRecordFieldDesc<TAccountReply>> Fields()
    {
        return {RecordField("UserName", &TAccountReply::UserName), RecordField("Email", &TAccountReply::Email),
                RecordField("AccessToken", &TAccountReply::AccessToken),
                RecordField("Password", &TAccountReply::Password), RecordField("Raw", &TAccountReply::Raw)};
    }
};

TEST(RecordDumper, NestedRecordsRenderWithBrackets)
{
    const TBoundsRec b{{1, 2}, {3, 4.5f}};
    EXPECT_EQ(RecordDumper().RecordToStrings(b, false), QStringList({"Min = [X = 1, Y = 2]", "Max = [X = 3, Y = 4.5]"}));
    // With true as the second argument the type's name comes first, as a line of its own.
    EXPECT_EQ(RecordDumper().RecordToStrings(b, true).first(), "TBoundsRec");
    EXPECT_EQ(RecordDumper().GetRecordFieldNames<TBoundsRec>(), QStringList({"Min", "Max"}));
    // GetRecordField fills this descriptor and reports by its result whether the name exists. The
    // same descriptor then lets FieldToString render that one field, without the "Max = " in
    // front.
    TRecordFieldDesc<TBoundsRec> field;
    ASSERT_TRUE(RecordDumper().GetRecordField<TBoundsRec>("Max", field));
    EXPECT_TRUE(field.IsRecord);
    EXPECT_EQ(RecordDumper().FieldToString(b, field), "[X = 3, Y = 4.5]");
    EXPECT_FALSE(RecordDumper().GetRecordField<TBoundsRec>("Mid", field));
}

TEST(RecordDumper, FieldsOfEveryKind)
{
    TMixedRec r;
    r.Count = -7;
    // 0.1 has no exact binary form, so the expected "0.1" shows that numbers are printed short and
    // without a tail of rounding digits.
    r.Scale = 0.1;
    r.Enabled = true;
    r.Name = "job";
    r.Fixed[1] = 0.25f;
    r.Bounds = {{0, 0}, {10, 20}};
    // Braces enclose lists and arrays, brackets enclose records. An empty list still gets its
    // line, as {}.
    EXPECT_EQ(RecordDumper().RecordToStrings(r, false),
              QStringList({"Count = -7", "Scale = 0.1", "Enabled = True", "Name = job", "Items = {}",
                           "Fixed = {0, 0.25, 0}", "Bounds = [Min = [X = 0, Y = 0], Max = [X = 10, Y = 20]]"}));
    r.Items = {1, 2, 3};
    EXPECT_EQ(RecordDumper().RecordToStrings(r, false)[4], "Items = {1, 2, 3}");
}

// Without fields the result depends on the flag alone: no lines at all, or the single line with
// the name.
TEST(RecordDumper, EmptyRecordGivesNoLinesOrOnlyItsName)
{
    EXPECT_TRUE(RecordDumper().RecordToStrings(TEmptyRec{}, false).isEmpty());
    EXPECT_EQ(RecordDumper().RecordToStrings(TEmptyRec{}, true), QStringList({"TEmptyRec"}));
}

TEST(RecordDumper, SecretsNeverReachTheLog)
{
    TAccountReply reply;
    reply.UserName = "kim";
    reply.Email = "kim@example.com";
    reply.AccessToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig";
    reply.Password = "hunter2";
    reply.Raw = R"({"user":"kim","email":"kim@example.com","access_token":"abc123","note":"mail bob@corp.org"})";
    QStringList logged;
    // The sink captures a local list by reference, so it must be removed before this test returns,
    // or the next logged line would write to a dead object.
    RecordDumper().SetSink([&](const QString& line) { logged << line; });
    RecordDumper().LogRecord(reply, true);
    RecordDumper().SetSink(nullptr);
    // One line for the name plus five fields makes 6. The assertion stops the test here if the
    // count is off, before the indexes below run past the end.
    ASSERT_EQ(logged.size(), 6);
    EXPECT_EQ(logged[1], "UserName = kim");
    EXPECT_EQ(logged[2], "Email = ***");
    EXPECT_EQ(logged[3], "AccessToken = ***");
    EXPECT_EQ(logged[4], "Password = ***");
    // Inside the JSON text the values of email and access_token are masked by their keys, while
    // the address in note is cut out of its sentence and the words around it stay.
    EXPECT_EQ(logged[5], R"(Raw = {"user":"kim","email":"***","access_token":"***","note":"mail ***"})");
    // A sweep over every line, the type name included, so that a secret turning up in an
    // unexpected place is noticed too.
    for (const QString& line : logged)
        for (const char* secret : {"hunter2", "abc123", "@", "eyJ"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

TEST(RecordDumper, SecretsInsideFreeTextAreMasked)
{
    struct Case {
        const char* text;
        const char* masked;
    };
    // The cases fix where a masked value ends. In a query it stops at &, and after password= it
    // stops at the semicolon, so page=2 and user=kim survive. After Authorization: or Set-Cookie:
    // the rest of the line goes, including "; HttpOnly". The last case shows that ordinary name
    // and number pairs are left alone.
    const Case cases[] = {
        {"Authorization: Bearer abc.def-123", "Authorization: ***"},
        {"sent with Bearer abcdefgh12345678", "sent with Bearer ***"},
        {"https://x.test/api?access_token=s3cr3t&page=2", "https://x.test/api?access_token=***&page=2"},
        {"password=hunter2; user=kim", "password=***; user=kim"},
        {"api_key: 12345", "api_key: ***"},
        {"contact first.last+tag@sub.example.co.uk now", "contact *** now"},
        {"Set-Cookie: sid=42; HttpOnly", "Set-Cookie: ***"},
        {"width = 12.5, tool = 3", "width = 12.5, tool = 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSecrets(c.text), c.masked) << c.text;
    // Masking text that is already masked changes nothing, so a line may pass through MaskSecrets
    // more than once.
    EXPECT_EQ(MaskSecrets(MaskSecrets("Authorization: Bearer abc")), "Authorization: ***");
}

TEST(RecordDumper, ObjectPropertiesByName)
{
    QTimer timer;
    timer.setObjectName("tick");
    timer.setInterval(250);
    // QTimer declares neither this property nor the next, so Qt stores them as dynamic ones, and
    // GetPropertyNames must list those too. The value "xyz" looks harmless and is masked for its
    // name; "owner" is a harmless name and is masked for the address it holds.
    timer.setProperty("authToken", QString("xyz"));
    timer.setProperty("owner", QString("ann@example.com"));
    const QStringList names = RecordDumper().GetPropertyNames(&timer);
    EXPECT_EQ(names.first(), "objectName"); // inherited properties first
    EXPECT_TRUE(names.contains("interval"));
    EXPECT_TRUE(names.contains("authToken"));
    EXPECT_TRUE(RecordDumper().GetIndexedPropertyNames(&timer).isEmpty());
    EXPECT_EQ(RecordDumper().GetPropertyValue(&timer, "interval"), "250");
    EXPECT_EQ(RecordDumper().GetPropertyValue(&timer, "objectName"), "tick");
    EXPECT_EQ(RecordDumper().GetPropertyValue(&timer, "singleShot"), "False");
    EXPECT_EQ(RecordDumper().GetPropertyValue(&timer, "authToken"), "***");
    EXPECT_EQ(RecordDumper().GetPropertyValue(&timer, "owner"), "***");
    EXPECT_EQ(RecordDumper().GetPropertyType(&timer, "interval"), QMetaType::fromType<int>());
    // An unknown property raises no error: the type is invalid, the value is empty and GetProperty
    // returns false.
    EXPECT_FALSE(RecordDumper().GetPropertyType(&timer, "nothing").isValid());
    EXPECT_TRUE(RecordDumper().GetPropertyValue(&timer, "nothing").isEmpty());
    QMetaProperty p;
    EXPECT_TRUE(RecordDumper().GetProperty(&timer, "interval", p));
    EXPECT_FALSE(RecordDumper().GetProperty(&timer, "nothing", p));
}

TEST(RecordDumper, LinesReachTheProgramLogMasked)
{
    // Declared before the logger that writes into it, so the folder is removed last.
    QTemporaryDir dir;
    auto logger = std::make_unique<TAppLogger>(dir.path(), QStringLiteral("corvane"));
    logger->Initialize();
    // Kept because the unique_ptr gives up the logger in the next statement. The lines are copied
    // out before SetAppLogger(nullptr) takes the logger away again, and the pointer is not used
    // after that.
    TAppLogger* log = logger.get();
    SetAppLogger(std::move(logger));
    TAccountReply reply;
    reply.UserName = "kim";
    reply.Password = "hunter2";
    reply.Raw = "Authorization: Bearer abcdefgh12345678";
    RecordDumper().LogRecord(reply, false);
    const QStringList lines = log->Lines();
    SetAppLogger(nullptr);
    // Five field lines are the minimum, since false leaves out the type name. The count is not
    // exact because the logger may add lines of its own.
    ASSERT_GE(lines.size(), 5);
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(text.contains("UserName = kim"));
    EXPECT_TRUE(text.contains("Password = ***"));
    EXPECT_TRUE(text.contains("Raw = Authorization: ***"));
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("abcdefgh"));
}

// Host calls and the page values the main window decodes: pairs split at "&&" only, malformed
// calls refused, percent escapes one byte each, the flat object reader's documented quirks, and
// the user record that always has an avatar name.
#include "shell/services/KestoUserStateUtils.h"

#include <gtest/gtest.h>

TEST(HostCallDecoding, SplitsPairsAtDoubleAmpersandsOnly)
{
    // An empty "lines" means the call must be refused, which differs from a call accepted without
    // pairs.
    struct Case {
        QString url;
        std::optional<QStringList> lines;
    };
    // A single "&" stays inside its pair, so "action=a&tab=b" is one entry. The marker also counts
    // after other text, as in the "#hostapp:" row, and a trailing "&&" adds no empty entry.
    const Case cases[] = {
        {"hostapp:open?action=open_embedded_tab&&tab=home", QStringList{"action=open_embedded_tab", "tab=home"}},
        {"hostapp:x?action=a&tab=b", QStringList{"action=a&tab=b"}},
        {"hostapp:x?action=a&&tab=b", QStringList{"action=a", "tab=b"}},
        {"https://site/page#hostapp:x?action=a", QStringList{"action=a"}},
        {"hostapp:x?action", std::nullopt},
        {"hostapp:x", std::nullopt},
        {"HOSTAPP:x?action=a", std::nullopt}, // the marker is matched in its exact case
        {"hostapp:x?action=a&&", QStringList{"action=a"}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = DecodeHostCall(c.url);
        // Stops at a mismatch, since the comparison below reads c.lines without checking that it
        // is set.
        ASSERT_EQ(got.has_value(), c.lines.has_value()) << c.url.toStdString();
        if (got) {
            EXPECT_EQ(*got, *c.lines) << c.url.toStdString();
        }
    }
}

TEST(HostCallDecoding, NamesAreFoundWithoutCaseAndTheFirstWins)
{
    // The value runs from the first "=" to the end, which keeps "?c=d" in the address whole.
    const QStringList lines{"Action=first", "action=second", "url=https://a/b?c=d"};
    EXPECT_EQ(HostCallValue(lines, "ACTION"), "first");
    EXPECT_EQ(HostCallValue(lines, "url"), "https://a/b?c=d");
    EXPECT_EQ(HostCallValue(lines, "missing"), "");
}

TEST(PercentDecoding, DecodesSingleBytesAndDropsWhatIsBroken)
{
    EXPECT_EQ(PercentDecode("a%41b"), "aAb");
    // A broken escape goes together with its own characters: "%4" at the end lacks a digit and
    // "%zz" has no hex digit, so just the text around them is left.
    EXPECT_EQ(PercentDecode("a%4"), "a");
    EXPECT_EQ(PercentDecode("a%zzb"), "ab");
    // C3 A9 is "é" in UTF-8, yet it gives two characters here. The decoding inside ParseFlatJson,
    // tested further down, does join such bytes into "é".
    const QString two = PercentDecode("%C3%A9");
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.at(0).unicode(), 0xC3);
    EXPECT_EQ(two.at(1).unicode(), 0xA9);
    EXPECT_EQ(PercentDecode("%"), "");
    EXPECT_EQ(PercentDecode("100%%41"), "1001"); // "%%4" is no escape and is dropped; "1" follows
}

TEST(FlatJson, ReadsFlatObjectsAsPagesSendThem)
{
    const auto lines = ParseFlatJson(R"({"signedIn":true,"n":-12,"x":1.5,"s":"a b"})", false);
    ASSERT_TRUE(lines);
    // true becomes 1, and 1.5 loses its point and reads as 15, so a page cannot send a fraction as
    // a bare number.
    EXPECT_EQ(*lines, (QStringList{"signedIn=1", "n=-12", "x=15", "s=a b"}));

    const auto some = ParseFlatJson(R"({"a":"", "b":"c"})", false);
    ASSERT_TRUE(some);
    // A pair with an empty value leaves no line at all.
    EXPECT_EQ(*some, QStringList{"b=c"});

    EXPECT_FALSE(ParseFlatJson(R"("a":"b")", false)); // no closing brace and no comma
    EXPECT_FALSE(ParseFlatJson("", false));
}

TEST(FlatJson, ArraysOfObjectsComeOutInTextOrder)
{
    // Object borders leave no trace in the lines; a caller has to regroup them by the repeated
    // names, here the second "title".
    const auto lines = ParseFlatJson(R"([{"title":"a","image_url":"b"},{"title":"c","image_url":"d"}])", false);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{"title=a", "image_url=b", "title=c", "image_url=d"}));
}

TEST(FlatJson, UrlDecodesFirstWhenAsked)
{
    const auto lines = ParseFlatJson("%7B%22t%22%3A%22caf%C3%A9%22%7D", true);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, QStringList{QString::fromUtf8("t=caf\xC3\xA9")});
}

TEST(UserAvatar, BuildsTheRecordOnlyWithAnAvatarName)
{
    const QString user = R"({"firstName":"Ann","lastName":"","avatar":"a_1","avatarUrl":"https://h/a.svg",)"
                         R"("languageCode":"de","signedIn":true,"isPremiumSubscriber":false,"username":"ann7"})";
    const auto rec = ParseUserAvatar(user, false);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->firstName, "Ann");
    EXPECT_EQ(rec->avatar, "a_1");
    EXPECT_EQ(rec->avatarUrl, "https://h/a.svg");
    EXPECT_EQ(rec->languageCode, "de");
    EXPECT_TRUE(rec->signedIn);
    EXPECT_FALSE(rec->isPremiumSubscriber);
    EXPECT_EQ(rec->usernameUnique, "ann7");
    EXPECT_EQ(rec->FullName(), "Ann");

    // An empty avatar and an absent one both refuse the whole record, whatever the other values
    // say.
    EXPECT_FALSE(ParseUserAvatar(R"({"firstName":"Ann","avatar":"","signedIn":true})", false));
    EXPECT_FALSE(ParseUserAvatar(R"({"firstName":"Ann"})", false));
    EXPECT_FALSE(ParseUserAvatar("", false));
}

TEST(UserAvatar, FullNameJoinsOnlyWhatIsThere)
{
    TUserAvatarRec r;
    r.lastName = "Lee";
    EXPECT_EQ(r.FullName(), "Lee");
    r.firstName = "Ann";
    EXPECT_EQ(r.FullName(), "Ann Lee");
}

TEST(UserValues, LoseControlCharactersAndUnsafeNameCharacters)
{
    // CR, LF, tab and U+2028 vanish without a space in their place, so the text stays on one line;
    // brackets and "=" are kept.
    EXPECT_EQ(CleanUserValue(QString("Ann\r\n[main]\tForce=1") + QChar(0x2028) + "x"), "Ann[main]Force=1x");
    // Dots and slashes go; letters, digits, "-" and "_" stay. An extension has to be added after
    // this step, since ".svg" ends as "svg".
    EXPECT_EQ(SafeAvatarName("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(SafeAvatarName("ab-C_9.svg"), "ab-C_9svg");
}

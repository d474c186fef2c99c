// Seeded random cutter lists saved and loaded back: every field, the active index and the 7-bit
// file text survive, whatever the aliases, ports and widths hold.
#include "cutting/KestoCuttersClass.h"
#include "cutting/TCPDeviceClass.h"
#include <QLocale>
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Joins up to maxLen random pieces. A surrogate pair is one piece but two QChars, so the text can
// be longer than maxLen.
QString RandomText(QRandomGenerator& rng, int maxLen)
{
    static const char16_t pool[] = u"aZ09 \"\\/\b\t\n\f\r\x01\x1F\x7F\xE4\xDF\x20AC\x4E2D{}[]:,=<>#&?";
    QString s;
    const int n = int(rng.bounded(maxLen + 1));
    for (int i = 0; i < n; ++i) {
        switch (rng.bounded(4)) {
        case 0:
            s += QChar(char16_t(0x20 + rng.bounded(0x5F))); // printable ASCII
            break;
        // The size less one leaves out the literal's closing zero, so no null character gets into
        // a text.
        case 1: s += QChar(pool[rng.bounded(int(std::size(pool) - 1))]); break;
        case 2:
            s += QString::fromUcs4(U"\U0001F600\U00010348").mid(int(rng.bounded(2)) * 2, 2); // a surrogate pair
            break;
        // The largest value is 0xD7FE, just below the surrogates that start at 0xD800, so no half
        // pair can appear.
        default: s += QChar(char16_t(0xA0 + rng.bounded(0xD7FF - 0xA0))); // any other character of the BMP
        }
    }
    return s;
}

// Draws one of five kinds of port: none, text that names no connection, TCP, USB, or arbitrary
// bytes. The saved text must bring each back byte for byte, even where the port makes no sense.
QByteArray RandomPort(QRandomGenerator& rng)
{
    switch (rng.bounded(5)) {
    case 0: return QByteArray();
    case 1: return "x";
    case 2:
        return EncodeTcpPortID(QByteArray::number(rng.bounded(256)) + ".0.0." + QByteArray::number(rng.bounded(256)),
                               int(rng.bounded(65536)));
    case 3: {
        QByteArray serial;
        for (int i = 0, n = int(rng.bounded(12)); i < n; ++i)
            serial += char(rng.bounded(2) ? 'A' + rng.bounded(26) : '0' + rng.bounded(10));
        return "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid><portname>\\\\?\\USB#VID_0483&PID_5750#" +
               serial + "#</portname>";
    }
    default: {
        QByteArray b; // single-byte text of any byte but zero
        // Bytes from 0x80 up matter here: the file is 7-bit, so they have to be escaped and come
        // back as the same single byte.
        for (int i = 0, n = int(rng.bounded(20)); i < n; ++i)
            b += char(1 + rng.bounded(255));
        return b;
    }
    }
}

float RandomWidth(QRandomGenerator& rng)
{
    switch (rng.bounded(4)) {
    case 0: return TKestoCutter::KTalvoMaxWidth;
    case 1: return TKestoCutter::KMerixaMaxWidth;
    case 2: return float(rng.generateDouble() * 2000.0);
    default: {
        float f; // any finite value, tiny and huge ones included
        // Infinities and NaN are drawn again because JSON has no number for them.
        do {
            const uint32_t bits = rng.generate();
            std::memcpy(&f, &bits, sizeof f);
        } while (!std::isfinite(f));
        return f;
    }
    }
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 are equal as floats but
// differ here.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Builds 60 random lists from the seed, saves and loads each, compares the cutters and saves
// again. A failed ASSERT returns from this function only, so the caller still runs the lines after
// it, such as the one that restores the locale.
void CheckRoundTrips(quint32 seed)
{
    QRandomGenerator rng(seed);
    for (int round = 0; round < 60; ++round) {
        TCutterList list;
        // At least one cutter, as a file with count 0 does not load.
        const int count = 1 + int(rng.bounded(12));
        for (int i = 0; i < count; ++i) {
            const int k = list.AddNewCutter(rng.bounded(2) == 0, RandomText(rng, 16));
            TKestoCutter* c = list.GetCutter(k);
            c->SetMaxWidth(RandomWidth(rng));
            c->SetPortID(RandomPort(rng));
            c->SetResStr(RandomText(rng, 8));
            c->SetFlag(rng.bounded(3) == 0 ? int32_t(rng.generate()) : int32_t(rng.bounded(10)) - 5);
        }
        // Runs from -1 to count: with 3 cutters, -1 is none, 0 to 2 are cutters and 3 lies just
        // past the end.
        list.SetActiveCutterIndex(int32_t(rng.bounded(count + 2)) - 1);
        const QStringList lines = list.SaveToStringList();
        for (const QString& line : lines)
            for (QChar ch : line)
                ASSERT_TRUE(ch.unicode() >= 32 && ch.unicode() < 128) << "7-bit text: " << line.toStdString();
        TCutterList back;
        ASSERT_TRUE(back.LoadFromStringList(lines)) << lines.join('\n').toStdString();
        ASSERT_EQ(back.Count(), count);
        // A negative active index loads as the last cutter; any other value is kept.
        ASSERT_EQ(back.ActiveCutterIndex(), list.ActiveCutterIndex() < 0 ? count - 1 : list.ActiveCutterIndex());
        for (int i = 0; i < count; ++i) {
            const TKestoCutter* a = list.GetCutter(i);
            const TKestoCutter* b = back.GetCutter(i);
            ASSERT_EQ(b->IsTalvo(), a->IsTalvo());
            ASSERT_EQ(Bits(b->MaxWidth()), Bits(a->MaxWidth())) << a->MaxWidth() << " came back as " << b->MaxWidth();
            ASSERT_EQ(b->UserAlias(), a->UserAlias()) << lines[2 + i].toStdString();
            ASSERT_EQ(b->PortID(), a->PortID()) << lines[2 + i].toStdString();
            ASSERT_EQ(b->ResStr(), a->ResStr());
            ASSERT_EQ(b->Flag(), a->Flag());
        }
        QStringList again = back.SaveToStringList();
        // A list saved with -1 holds the last cutter's index after loading, so this line can
        // rightly differ.
        again.removeAt(1); // the active index, checked above
        QStringList first = lines;
        first.removeAt(1);
        ASSERT_EQ(again, first) << "a second save writes the same cutters";
    }
}

} // namespace

TEST(CutterListRoundTrip, RandomListsComeBackIdentical) { CheckRoundTrips(20261212); }

// A decimal comma in maxWidth would break the JSON, where a comma separates members.
TEST(CutterListRoundTrip, RandomListsComeBackIdenticalUnderAGermanLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CheckRoundTrips(77);
    QLocale::setDefault(saved);
}

// Applies one to three random damages to a good file, 3000 times. A load may still succeed, and
// then must give 1 to 99 cutters; a failed one must leave the target as it was.
TEST(CutterListRoundTrip, DamagedFilesLoadWholeOrNotAtAll)
{
    QRandomGenerator rng(31337);
    TCutterList source;
    source.AddNewCutter(true, QStringLiteral("Shop \u00e4"));
    source.AddNewCutter(false, QStringLiteral("Garage"));
    source.GetCutter(1)->SetPortID(EncodeTcpPortID("192.168.0.7", 8080));
    source.SetActiveCutterIndex(1);
    const QStringList good = source.SaveToStringList();
    for (int round = 0; round < 3000; ++round) {
        QStringList lines = good;
        for (int m = 0, n = 1 + int(rng.bounded(3)); m < n; ++m) {
            const int li = int(rng.bounded(lines.size()));
            QString& l = lines[li];
            switch (rng.bounded(5)) {
            case 0: // cut short
                l.truncate(int(rng.bounded(l.size() + 1)));
                break;
            case 1: // one character changed
                if (!l.isEmpty())
                    l[int(rng.bounded(l.size()))] = QChar(char16_t(rng.bounded(128)));
                break;
            case 2: // a line lost
                // After this, l refers to a line that is gone, so nothing may use it before the
                // next pass.
                lines.removeAt(li);
                break;
            case 3: // a line twice
                lines.insert(li, l);
                break;
            default: // a character inserted
                l.insert(int(rng.bounded(l.size() + 1)), QChar(char16_t(rng.bounded(0x3000))));
            }
            // An empty list has no line to pick next. The file has four lines and at most three
            // are lost, so this matters only if the number of damages grows.
            if (lines.isEmpty())
                break;
        }
        TCutterList target;
        target.AddNewCutter(false, QStringLiteral("Before"));
        target.SetActiveCutterIndex(0);
        if (target.LoadFromStringList(lines)) {
            ASSERT_GE(target.Count(), 1);
            ASSERT_LE(target.Count(), 99);
            for (int i = 0; i < target.Count(); ++i)
                ASSERT_TRUE(target.GetCutter(i));
        } else {
            ASSERT_EQ(target.Count(), 1) << "a failed load keeps the old list";
            ASSERT_EQ(target.GetCutter(0)->UserAlias(), QStringLiteral("Before"));
            ASSERT_EQ(target.ActiveCutterIndex(), 0);
        }
    }
}

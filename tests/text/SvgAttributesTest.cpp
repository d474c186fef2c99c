// Attribute values of the SVG reader: colours, opacities, lengths, transforms, lists, and how
// presentation attributes, class rules, style attributes and id rules override one another.
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "text/SvgReader.h"
#include <gtest/gtest.h>

using corvane::test::Near;
using svgtest::Doc;

namespace {
// ParseColor works on a field that already holds a value, so a case gives that value as well: text
// it cannot read must leave it as it was.
struct ColorCase {
    const char* text;
    TColor32 before;
    TColor32 expected;
};

// Results hold alpha in the top byte, while the hex notation has it last: #ff000080 becomes
// 0x80FF0000, and #f008 doubles each digit to 0x88FF0000. Without an alpha in the text the colour
// is opaque, also when the field was ColorUnset; only a translucent alpha from before is kept, so
// an opacity read ahead of the colour is not lost.
const ColorCase kColors[] = {
    {"#f00", ColorUnset, 0xFFFF0000},
    {"#F0f", ColorUnset, 0xFFFF00FF},
    {"#ff000080", ColorUnset, 0x80FF0000},
    {"#f008", ColorUnset, 0x88FF0000},
    {"rgb(100%, 0%, 0%)", ColorUnset, 0xFFFF0000},
    {"rgb(255, 0, 0)", ColorUnset, 0xFFFF0000},
    {"rgb(0.5, 0.5, 0.5)", ColorUnset, 0xFF808080}, // 127.5 rounds to even
    {"rgba(0, 0, 255, 0.5)", ColorUnset, 0x800000FF},
    {"RED", ColorUnset, 0xFFFF0000},
    {"cornflowerblue", ColorUnset, 0xFF6495ED},
    {"none", 0xFF123456, 0},
    {"currentColor", ColorUnset, ColorCurrent},
    {"transparent", ColorUnset, 0},          // paints nothing, as none
    {"Transparent", 0xFF123456, 0},
    {"xx", 0xFF123456, 0xFF123456},          // fewer than three characters
    {"#12", 0xFF123456, 0xFF123456},
    {"notacolour", 0xFF123456, 0xFF123456},
    {"#00ff00", 0x80123456, 0x8000FF00}, // a translucent alpha already held survives
    {"#00ff00", 0xFF123456, 0xFF00FF00},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of ColorCase. Without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.text; }

class SvgColorTable : public ::testing::TestWithParam<ColorCase> {};

// The result of reading is not checked here. Tests assert RootElement() first, since they
// dereference what FindById returns.
std::unique_ptr<TSvgReader> Load(const QByteArray& text)
{
    auto r = std::make_unique<TSvgReader>();
    r->LoadFromBuffer(text);
    return r;
}
} // namespace

TEST_P(SvgColorTable, ReadsOrKeepsTheField)
{
    TColor32 c = GetParam().before;
    ParseColor(GetParam().text, c);
    EXPECT_EQ(c, GetParam().expected) << GetParam().text;
}

// Makes one test per row, numbered by position, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SvgColorTable, ::testing::ValuesIn(kColors));

// One variable goes through all the steps, so the last check shows that a failed read returns
// false and leaves the 0.25 of the step before.
TEST(SvgOpacity, ClampedPlainNumbersAndUnchangedOtherwise)
{
    double o = ValueUnset;
    EXPECT_TRUE(ParseOpacity("1.5", o));
    EXPECT_EQ(o, 1);
    EXPECT_TRUE(ParseOpacity("50%", o)); // the percent sign is ignored: 50, clamped
    EXPECT_EQ(o, 1);
    EXPECT_TRUE(ParseOpacity("0.25", o));
    EXPECT_EQ(o, 0.25);
    EXPECT_FALSE(ParseOpacity("inherit", o));
    EXPECT_EQ(o, 0.25);
}

// 0.5 gives alpha 127.5, rounded to 0x80, and an unset colour counts as black. The value 0 is what
// "none" reads as: such a field gets no visible alpha, and black at opacity 0, which would also
// come to 0, is held as 0x00010101. Red at opacity 0 keeps its channels and needs no such
// substitute. An opacity of 2 is clamped to 0xFF, and unreadable text changes nothing.
TEST(SvgOpacity, StopOpacitySetsTheAlphaByte)
{
    struct {
        TColor32 before;
        const char* op;
        TColor32 expected;
    } cases[] = {
        {0, "0.5", 0x00010101},           {ColorUnset, "0.5", 0x80000000}, {0xFFFF0000, "0", 0x00FF0000},
        {0xFF000000, "0", 0x00010101},    {0xFF00FF00, "0.5", 0x8000FF00}, {0x8000FF00, "2", 0xFF00FF00},
        {0xFF00FF00, "half", 0xFF00FF00},
    };
    for (const auto& c : cases) {
        TColor32 col = c.before;
        SetOpacityInColor(col, c.op);
        EXPECT_EQ(col, c.expected) << std::hex << c.before << " " << c.op;
    }
}

// rawVal keeps the number as written and GetValue converts it to pixels at 96 to the inch, so 5mm
// is about 18.9. Text without a number gives a valid length of 0, not an unset one, so IsValid()
// does not reveal a misspelt value.
TEST(SvgLength, NumberAndUnitWithLocaleFreeDecimals)
{
    TValue v = ParseLength("5mm");
    EXPECT_EQ(v.rawVal, 5);
    EXPECT_EQ(v.unitType, TSvgUnit::Mm);
    EXPECT_TRUE(Near(v.GetValue(), 5 * 96 / 25.4, 1e-12));
    // The argument is the size a percentage refers to: half of 200.
    EXPECT_EQ(ParseLength("50%").GetValue(200), 100);
    v = ParseLength("1em"); // an e followed by a letter is a unit, not an exponent
    EXPECT_EQ(v.rawVal, 1);
    EXPECT_EQ(v.unitType, TSvgUnit::Em);
    EXPECT_EQ(ParseLength("2.5e2").rawVal, 250);
    EXPECT_EQ(ParseLength("-.5").rawVal, -0.5);
    v = ParseLength("abc");
    EXPECT_TRUE(v.IsValid());
    EXPECT_EQ(v.rawVal, 0);
    EXPECT_EQ(ParseLength("+5").rawVal, 0); // a plus sign is not accepted
}

// In the first case (1, 1) is scaled to (2, 2) and then moved to (12, 2); the other order would
// give (22, 2). For rotate(90 10 10), (11, 10) lies (1, 0) from the centre, turns to (0, 1) and
// ends at (10, 11). An omitted second value of translate is 0.
TEST(SvgTransform, ListsApplyRightmostFirst)
{
    struct {
        const char* text;
        TPointD in, out;
    } cases[] = {
        {"translate(10, 0) scale(2)", {1, 1}, {12, 2}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {11, 10}, {10, 11}},
        {"matrix(1 0 0 1 5 6)", {0, 0}, {5, 6}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"scale(2,3)", {1, 1}, {2, 3}},
        {"translate(5)", {0, 0}, {5, 0}},
        {"bogus(1) translate(5)", {0, 0}, {0, 0}}, // reading stops at an unknown function
    };
    for (const auto& c : cases) {
        // The matrix starts as the identity for each case; the list that begins with an unknown
        // function must leave it so.
        TMatrixD m = IdentityMatrixD;
        ParseTransform(c.text, m);
        const TPointD p = MatrixApplyD(m, c.in);
        // 1e-12: double arithmetic of sines of right angles.
        EXPECT_TRUE(Near(p.X, c.out.X, 1e-12)) << c.text;
        EXPECT_TRUE(Near(p.Y, c.out.Y, 1e-12)) << c.text;
    }
}

// Commas and spaces separate numbers alike. Seven numbers make three points and the odd last one
// is dropped, while a view box with fewer than four numbers is empty as a whole.
TEST(SvgLists, PointsViewBoxDashesAndReferences)
{
    EXPECT_EQ(ParsePoints("0,0 10 0 10,10 5").size(), 3u);
    EXPECT_TRUE(ParseViewBox("0 0 20").IsEmpty());
    const TRectWH vb = ParseViewBox("1,2 30 40");
    EXPECT_EQ(vb.Width, 30);
    EXPECT_EQ(vb.Top, 2);
    std::vector<double> d;
    ParseDashArray("5px, 3", d);
    // The unit is dropped and the number kept.
    EXPECT_EQ(d, (std::vector<double>{5, 3}));
    EXPECT_EQ(ExtractRefId("url(#g1)"), "g1");
    EXPECT_EQ(ExtractRefId("#g1"), "g1");
    // The url prefix is matched without regard to case, and what follows the closing bracket is
    // ignored.
    EXPECT_EQ(ExtractRefId("URL(#g1) red"), "g1");
    EXPECT_EQ(ExtractRefId("url('#g1')"), "'#g1'"); // quotes are kept, so the reference names nothing
}

// From weakest to strongest: presentation attribute, class rule, style attribute, id rule. Note
// that p4 is yellow: an id rule beats the style attribute, the reverse of CSS. In p5 the
// upper-case FILL counts as fill, but the prefixed svg:fill does not. The keyword green is
// 0x008000, not full green.
TEST(SvgStyles, LaterSourcesOverrideEarlierOnes)
{
    auto r = Load(Doc("<style>.c {fill: green} #p4 {fill: yellow}</style>"
                      "<path id='p1' fill='red' style='fill:blue'/>"
                      "<path id='p2' fill='red' class='c'/>"
                      "<path id='p3' fill='red' class='c' style='fill:blue'/>"
                      "<path id='p4' style='fill:blue'/>"
                      "<path id='p5' FILL='red' svg:fill='blue' xmlns:svg='x'/>"));
    ASSERT_TRUE(r->RootElement());
    EXPECT_EQ(r->FindById("p1")->DrawData().fillColor, 0xFF0000FF);
    EXPECT_EQ(r->FindById("p2")->DrawData().fillColor, 0xFF008000);
    EXPECT_EQ(r->FindById("p3")->DrawData().fillColor, 0xFF0000FF);
    EXPECT_EQ(r->FindById("p4")->DrawData().fillColor, 0xFFFFFF00);
    EXPECT_EQ(r->FindById("p5")->DrawData().fillColor, 0xFFFF0000);
}

// Rules are applied while elements are read, so "early" comes too soon for any rule. A second
// style element replaces the whole rule set and does not add to it: .b is gone by "late_b", though
// "mid" keeps the blue it got before. A CDATA section and a comment do not hinder reading.
TEST(SvgStyles, RulesReachOnlyLaterElementsAndTheLastStyleElementWins)
{
    auto r = Load(Doc("<path id='early' class='a'/>"
                      "<style>.a {fill: red} .b {fill: blue}</style>"
                      "<path id='mid' class='b'/>"
                      "<style><![CDATA[ /* c */ .a {fill: green} ]]></style>"
                      "<path id='late_a' class='a'/><path id='late_b' class='b'/>"));
    ASSERT_TRUE(r->RootElement());
    EXPECT_EQ(r->FindById("early")->DrawData().fillColor, ColorUnset);
    EXPECT_EQ(r->FindById("mid")->DrawData().fillColor, 0xFF0000FF);
    EXPECT_EQ(r->FindById("late_a")->DrawData().fillColor, 0xFF008000);
    EXPECT_EQ(r->FindById("late_b")->DrawData().fillColor, ColorUnset);
}

// The descendant selector "svg .b" ends the reading of the sheet. The rule for .a before it holds,
// but .c is lost as well, although its own selector is plain.
TEST(SvgStyles, ReadingStopsAtASelectorItCannotRead)
{
    auto r = Load(Doc("<style>.a {fill: red} svg .b {fill: blue} .c {fill: green}</style>"
                      "<path id='a' class='a'/><path id='b' class='b'/><path id='c' class='c'/>"));
    ASSERT_TRUE(r->RootElement());
    EXPECT_EQ(r->FindById("a")->DrawData().fillColor, 0xFFFF0000);
    EXPECT_EQ(r->FindById("b")->DrawData().fillColor, ColorUnset);
    EXPECT_EQ(r->FindById("c")->DrawData().fillColor, ColorUnset);
}

// Unlike a colour, which the stronger source replaces, a dash list grows: 5 5 from the attribute
// comes first, then 2 from the class rule, in the order the sources are applied.
TEST(SvgStyles, DashArraysOfTwoSourcesAppend)
{
    auto r = Load(Doc("<style>.d {stroke-dasharray: 2}</style><path id='p' stroke-dasharray='5 5' class='d'/>"));
    ASSERT_TRUE(r->RootElement());
    EXPECT_EQ(r->FindById("p")->DrawData().dashArray, (std::vector<double>{5, 5, 2}));
}

// The same attribute name lands in different fields: r on an ellipse sets the X radius, rx on a
// circle sets its only radius, and rx alone on a radial gradient sets both. On a line, x is taken
// as x1; the start is path[0] and the end path[1].
TEST(SvgStyles, AttributesGoWhereTheElementKindSays)
{
    auto r = Load(Doc("<ellipse id='e' r='4'/><circle id='c' rx='3'/>"
                      "<radialGradient id='g' rx='7'/><line id='l' x='2' y1='3' x2='4'/>"));
    ASSERT_TRUE(r->RootElement());
    // The casts are unchecked, so each id must belong to an element of the kind named here.
    EXPECT_EQ(static_cast<TEllipseElement*>(r->FindById("e"))->radius.X.rawVal, 4);
    EXPECT_EQ(static_cast<TCircleElement*>(r->FindById("c"))->radius.rawVal, 3);
    auto* g = static_cast<TRadGradElement*>(r->FindById("g"));
    EXPECT_EQ(g->radius.X.rawVal, 7);
    EXPECT_EQ(g->radius.Y.rawVal, 7);
    auto* l = static_cast<TLineElement*>(r->FindById("l"));
    EXPECT_EQ(l->path[0].X, 2);
    EXPECT_EQ(l->path[0].Y, 3);
    EXPECT_EQ(l->path[1].X, 4);
}

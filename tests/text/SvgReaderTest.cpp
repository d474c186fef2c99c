// The SVG reader: loading, references, merged presentation state, view boxes, the outlines of
// the element classes, and hostile documents (entities, reference cycles, sizes).
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "text/SvgReader.h"
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using corvane::test::Near;
using svgtest::Doc;
using svgtest::DumpPath;

namespace {
// Loads short documents into a TSvgReader and checks the tree, the merged drawing state and the
// outlines, which are dumped as text so that an expected path can be read in the test. This helper
// ignores the result of the load, so a failed one shows up as absent elements; tests about loading
// call LoadFromBuffer themselves. Merged and ReaderOutline both start from an id. The later tests
// check limits: how far entities grow, how many elements are built and how deep, and how much
// memory a loaded document holds.
std::unique_ptr<TSvgReader> ReaderLoad(const QByteArray& text)
{
    auto r = std::make_unique<TSvgReader>();
    r->LoadFromBuffer(text);
    return r;
}

// The merged draw data of the element with the id, walking from the root as the import does.
TDrawData Merged(TSvgReader& r, const char* id)
{
    // Walking up from the element meets the root last, so each ancestor is put in front. An id
    // that is not found leaves the chain empty and gives default draw data, not a failure.
    std::vector<TSvgElement*> chain;
    for (TSvgElement* e = r.FindById(id); e; e = e->Parent())
        chain.insert(chain.begin(), e);
    TDrawData dd;
    // The current colour is kept in the reader, so it is set back to opaque black before the
    // merge; a colour from an earlier call could otherwise show up in this one.
    r.SetqvCurrColor(0xFF000000);
    for (TSvgElement* e : chain)
        MergeDrawData(dd, e);
    return dd;
}

// Two outcomes without an outline stay apart: "no shape" means the id is unknown or belongs to an
// element that is not a shape, while "nil" in the tests below means a shape that built no path.
std::string ReaderOutline(TSvgReader& r, const char* id)
{
    auto* s = dynamic_cast<TShapeElement*>(r.FindById(id));
    if (!s)
        return "no shape";
    auto p = s->BuildGPath();
    return DumpPath(p.get());
}
} // namespace

TEST(SvgReaderLoad, RefusesDocumentsWithoutAnSvgRoot)
{
    // The root itself must be an svg element without a prefix: one inside html does not count, nor
    // does "svg:svg". The others are empty, not XML or wrongly nested.
    for (const char* t : {"", "<html><svg/></html>", "not xml at all", "<svg><g></svg>", "<svg:svg xmlns:svg='x'/>"}) {
        // A fresh reader for each text, so that a null root cannot be confused with the state left
        // by an earlier load.
        TSvgReader r;
        EXPECT_FALSE(r.LoadFromBuffer(t)) << t;
        EXPECT_EQ(r.RootElement(), nullptr) << t;
    }
    TSvgReader r;
    // The tag name is matched without regard to case, and a declaration and a comment may come
    // first.
    EXPECT_TRUE(r.LoadFromBuffer("<?xml version='1.0'?><!-- x --><SVG width='1'/>"));
    EXPECT_NE(r.RootElement(), nullptr);
    // A comment naming the tag before the root does not mislead the reader...
    EXPECT_TRUE(r.LoadFromBuffer("<!-- made from an <svg> --><svg><rect id='r'/></svg>"));
    // Starting at the tag inside the comment would leave that svg without an end tag, and the load
    // would fail.
    EXPECT_NE(r.FindById("r"), nullptr);
    // ...and text that is not XML before the first "<svg" is skipped.
    EXPECT_TRUE(r.LoadFromBuffer("garbage & more <svg><rect id='q'/></svg>"));
    // The bare ampersand makes the text unparsable from its beginning, so the load can succeed
    // only by starting at the tag.
    EXPECT_NE(r.FindById("q"), nullptr);
}

TEST(SvgReaderLoad, ReadsUtf16InBothOrdersWithOrWithoutByteOrderMark)
{
    // The accented letter lies outside ASCII, so finding the id shows that the text was really
    // decoded.
    const QString s = QString::fromUtf8(Doc("<rect id='r\u00e9' width='3'/>"));
    for (bool bigEndian : {false, true})
        for (bool mark : {true, false}) {
            // Without the mark the byte order has to be told from the content: "<" is 00 3C in
            // big-endian order and 3C 00 in little-endian order.
            QByteArray bytes;
            if (mark)
                bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
            for (QChar c : s) {
                // Each UTF-16 unit is split into two bytes. The accented letter is 00E9, so hi is
                // 00 and lo is E9; big-endian order writes 00 E9, little-endian order E9 00.
                const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
                bytes.append(bigEndian ? hi : lo);
                bytes.append(bigEndian ? lo : hi);
            }
            TSvgReader r;
            ASSERT_TRUE(r.LoadFromBuffer(bytes)) << bigEndian << mark;
            EXPECT_NE(r.FindById(QString::fromUtf8("r\u00e9").toUtf8()), nullptr) << bigEndian << mark;
        }
}

TEST(SvgReaderLoad, BytesThatAreNotUtf8StillGiveTheTree)
{
    // Latin-1 as its declaration says: the shapes read, the odd bytes stay where they were.
    TSvgReader r;
    // E9 followed by a blank and a lone A9 are not valid UTF-8. They stand in the title only, so
    // the rect must be found whatever becomes of them.
    ASSERT_TRUE(r.LoadFromBuffer("<?xml version='1.0' encoding='ISO-8859-1'?><svg xmlns='http://www.w3.org/2000/svg'>"
                                 "<title>Caf\xE9 \xA9</title><rect id='r' width='3' fill='red'/></svg>"));
    EXPECT_NE(r.FindById("r"), nullptr);
}

TEST(SvgReaderRefs, IdsIgnoreCaseAndTheFirstElementKeepsAnId)
{
    // The two gradients have the same id once case is ignored, so a lookup must give the first and
    // not the one read last.
    auto r = ReaderLoad(Doc("<linearGradient id='Grad1'/><linearGradient id='grad1' x1='5'/><path id='a'/>"));
    TSvgElement* first = r->RootElement()->GetChild(0);
    EXPECT_EQ(r->RootElement()->FindRefElement("#GRAD1"), first);
    // The three ways of writing a reference lead to the same element.
    for (const char* ref : {"url(#a)", "#a", "a"})
        EXPECT_EQ(r->RootElement()->FindRefElement(ref), r->FindById("a")) << ref;
    EXPECT_EQ(r->RootElement()->FindRefElement(""), nullptr);
    EXPECT_EQ(r->RootElement()->FindRefElement("#missing"), nullptr);
    // The root has three children; an index past the last gives null.
    EXPECT_EQ(r->RootElement()->GetChild(7), nullptr);
}

TEST(SvgReaderMerge, FillRuleAndCurrentColorInherit)
{
    auto r = ReaderLoad(Doc("<g fill-rule='nonzero'><path id='eo' fill-rule='evenodd'/></g>"
                            "<g fill-rule='evenodd'><path id='inh'/></g><path id='none'/>"
                            "<g color='red'><path id='cc' fill='currentColor' stroke='currentColor'/></g>"));
    // The element's own value wins over that of its parent, and a parent's value reaches a child
    // that has none. When nobody gives a rule, the result says so instead of naming a default.
    EXPECT_EQ(Merged(*r, "eo").fillRule, TSvgFillRule::EvenOdd);
    EXPECT_EQ(Merged(*r, "inh").fillRule, TSvgFillRule::EvenOdd);
    EXPECT_EQ(Merged(*r, "none").fillRule, TSvgFillRule::NotGiven);
    const TDrawData cc = Merged(*r, "cc");
    // Red comes from the color attribute of the group, so the black that Merged sets first has
    // been replaced on the way down. The value is ARGB with full opacity.
    EXPECT_EQ(cc.fillColor, 0xFFFF0000);
    EXPECT_EQ(cc.strokeColor, 0xFFFF0000);
}

TEST(SvgReaderMerge, FillAndStrokePresence)
{
    auto r = ReaderLoad(Doc("<path id='nofill' fill='none'/><path id='plain'/>"
                            "<path id='w2' stroke-width='2'/><path id='red0' stroke='red' stroke-width='0'/>"
                            "<path id='red' stroke='red'/><path id='grad' stroke='url(#g)' stroke-width='0'/>"
                            "<path id='transp' stroke='red' stroke-opacity='0'/>"));
    EXPECT_FALSE(DrawDataHasFill(Merged(*r, "nofill")));
    // A path with no paint attributes is filled but not stroked.
    EXPECT_TRUE(DrawDataHasFill(Merged(*r, "plain")));
    EXPECT_FALSE(DrawDataHasStroke(Merged(*r, "plain")));
    // A stroke width alone counts as a stroke here, even with no stroke colour given. A width of 0
    // cancels the stroke whether it is a colour or a gradient, and so does an opacity of 0.
    EXPECT_TRUE(DrawDataHasStroke(Merged(*r, "w2")));
    EXPECT_FALSE(DrawDataHasStroke(Merged(*r, "red0")));
    EXPECT_TRUE(DrawDataHasStroke(Merged(*r, "red")));
    EXPECT_FALSE(DrawDataHasStroke(Merged(*r, "grad")));
    EXPECT_FALSE(DrawDataHasStroke(Merged(*r, "transp")));
}

TEST(SvgReaderMerge, TransformsComposeOwnFirst)
{
    auto r = ReaderLoad(Doc("<g transform='translate(10 0)'><path id='p' transform='scale(2)'/></g>"));
    // The path's scale comes first: 1 becomes 2, then the group's shift makes x 12 and leaves y at
    // 2. The opposite order would give x = (1 + 10) * 2 = 22.
    const TPointD p = MatrixApplyD(Merged(*r, "p").matrix, {1, 1});
    EXPECT_EQ(p.X, 12);
    EXPECT_EQ(p.Y, 2);
}

TEST(SvgReaderViewbox, SizeRelativeToTheContainer)
{
    // The container is 800 x 600. 50% of its width is 400; a size with only one side given falls
    // back to the whole container; 1in counts as 96. storedChanges tells whether GetViewbox also
    // writes its result into the root, which the rows with a viewBox do not expect.
    struct {
        const char* attrs;
        TRectWH expected;
        bool storedChanges;
    } cases[] = {
        {"width='50%' height='300'", {0, 0, 400, 300}, true},
        {"", {0, 0, 800, 600}, true},
        {"width='20'", {0, 0, 800, 600}, true},
        {"viewBox='0 0 20 10'", {0, 0, 20, 10}, false},
        {"width='1in' height='10' viewBox='1 2 3 4'", {0, 0, 96, 10}, false},
    };
    for (const auto& c : cases) {
        auto r = ReaderLoad(Doc("", c.attrs));
        ASSERT_TRUE(r->RootElement()) << c.attrs;
        // A copy is taken before the call, because the call may change the stored box.
        const TRectWH before = r->RootElement()->viewboxWH;
        const TRectWH v = r->GetViewbox(800, 600);
        EXPECT_EQ(v.Width, c.expected.Width) << c.attrs;
        EXPECT_EQ(v.Height, c.expected.Height) << c.attrs;
        if (c.storedChanges)
            EXPECT_EQ(r->RootElement()->viewboxWH.Width, v.Width) << c.attrs;
        else
            EXPECT_EQ(r->RootElement()->viewboxWH.Width, before.Width) << c.attrs;
    }
}

TEST(SvgElements, RectOutlines)
{
    auto r =
        ReaderLoad(Doc("<rect id='dflt' x='1' y='2'/><rect id='w0' width='0' height='5'/>"
                       "<rect id='rx' width='20' height='10' rx='5'/><rect id='ry' width='20' height='10' ry='5'/>"
                       "<rect id='tiny' width='20' height='10' rx='0.00005' ry='3'/>"
                       "<rect id='pct' width='50%' height='2mm'/><rect id='big' width='20' height='10' rx='50'/>"));
    // Sides that are not given count as 100, so the corner opposite (1, 2) is (101, 102).
    EXPECT_EQ(ReaderOutline(*r, "dflt"), "M1 2 L101 2 L101 102 L1 102 Z");
    // A width of 0 still gives a closed outline, collapsed to a line.
    EXPECT_EQ(ReaderOutline(*r, "w0"), "M0 0 L0 0 L0 5 L0 5 Z");
    // rx alone serves for both radii. The control points lie halfway along each radius, at 2.5 of
    // 5. As ry is half of the height, the straight part of each side has no length, hence the
    // repeated point 20 5.
    EXPECT_EQ(ReaderOutline(*r, "rx"),
              "M0 5 C0 2.5 2.5 0 5 0 L15 0 C17.5 0 20 2.5 20 5 L20 5 C20 7.5 17.5 10 15 10 L5 10 C2.5 "
              "10 0 7.5 0 5 Z");
    // The reverse does not hold: ry alone leaves the corners square, and a tiny rx counts as none
    // even next to an ry of 3.
    EXPECT_EQ(ReaderOutline(*r, "ry"), "M0 0 L20 0 L20 10 L0 10 Z");
    EXPECT_EQ(ReaderOutline(*r, "tiny"), "M0 0 L20 0 L20 10 L0 10 Z");
    // The outline takes the bare number and leaves the unit aside, so 50% is 50 and 2mm is 2.
    EXPECT_EQ(ReaderOutline(*r, "pct"), "M0 0 L50 0 L50 2 L0 2 Z");
    // Radii are reduced to half the sides.
    EXPECT_EQ(ReaderOutline(*r, "big"),
              "M0 5 C0 2.5 5 0 10 0 L10 0 C15 0 20 2.5 20 5 L20 5 C20 7.5 15 10 10 10 L10 10 C5 10 0 "
              "7.5 0 5 Z");
}

TEST(SvgElements, CircleEllipsePolyLineAndPath)
{
    auto r = ReaderLoad(Doc("<circle id='c0' r='0'/><circle id='ct' r='0.00005'/><circle id='cmm' r='5mm'/>"
                            "<ellipse id='e1' rx='3'/><ellipse id='e2' cx='1' rx='3' ry='2'/>"
                            "<polygon id='pg' points='0,0 10,0 10,0 10,10'/><polyline id='pl1' points='4 4'/>"
                            "<polyline id='pl0' points=''/><line id='ln'/><path id='empty' d=''/>"
                            "<path id='nz' d='M0 0 L1 1' fill-rule='nonzero'/>"
                            "<g fill-rule='nonzero'><path id='inh' d='M0 0 L1 1'/></g>"));
    // A radius that is zero or close to it gives no path at all, unlike the rect with no width.
    EXPECT_EQ(ReaderOutline(*r, "c0"), "nil");
    EXPECT_EQ(ReaderOutline(*r, "ct"), "nil");
    EXPECT_EQ(ReaderOutline(*r, "cmm").substr(0, 6), "M-5 0 "); // raw number: 5mm is a radius of 5, centred on (0, 0)
    // An ellipse needs both radii; one is not used for the other.
    EXPECT_EQ(ReaderOutline(*r, "e1"), "nil");
    // The outline starts at the left end: cx 1 less rx 3 is -2.
    EXPECT_EQ(ReaderOutline(*r, "e2").substr(0, 5), "M-2 0");
    // The repeated point 10,0 is dropped, so four given points leave three corners and a close
    // mark.
    EXPECT_EQ(ReaderOutline(*r, "pg"), "M0 0 L10 0 L10 10 Z");
    // One point gives a lone move and no points give no path, while a line without coordinates
    // still has its two equal ends.
    EXPECT_EQ(ReaderOutline(*r, "pl1"), "M4 4");
    EXPECT_EQ(ReaderOutline(*r, "pl0"), "nil");
    EXPECT_EQ(ReaderOutline(*r, "ln"), "M0 0 L0 0");
    EXPECT_EQ(ReaderOutline(*r, "empty"), "nil");
    auto* nz = static_cast<TShapeElement*>(r->FindById("nz"));
    EXPECT_TRUE(nz->BuildGPath()->FFillWinding);
    auto* inh = static_cast<TShapeElement*>(r->FindById("inh"));
    // BuildGPath looks only at the element's own fill rule. A rule inherited from a group shows in
    // the merged draw data instead, so a caller that needs it must take it from there.
    EXPECT_FALSE(inh->BuildGPath()->FFillWinding);
    // The ellipse ends on its start without a close mark: 1 move and 4 cubics.
    auto e = static_cast<TShapeElement*>(r->FindById("e2"))->BuildGPath();
    // One point for the move and three for each of the four cubics make 13.
    EXPECT_EQ(e->Count(), 13);
    EXPECT_EQ(e->LastPoint(), e->Points(0).Point);
}

TEST(SvgElements, ClipPathAndUse)
{
    auto r =
        ReaderLoad(Doc("<clipPath id='cp'><rect width='4' height='4' transform='scale(3)'/><g/></clipPath>"
                       "<circle id='c' r='2'/><linearGradient id='lg'/>"
                       "<use id='u1' xlink:href='#c' x='100'/><use id='u2' href='#lg'/><use id='u3' xlink:href='#u3'/>"
                       "<use id='ua' xlink:href='#ub'/><use id='ub' xlink:href='#ua'/>"));
    // The scale on the rect is not applied: the square keeps its side of 4 instead of 12. The
    // empty group adds nothing.
    EXPECT_EQ(ReaderOutline(*r, "cp"), "M0 0 L4 0 L4 4 L0 4 Z");
    auto* u1 = static_cast<TUseElement*>(r->FindById("u1"));
    EXPECT_EQ(u1->GetUseShapeEl(), r->FindById("c"));
    // The offset x='100' is not part of the outline; a caller has to fetch it through
    // GetUsePosition and apply it itself.
    EXPECT_EQ(ReaderOutline(*r, "u1"), ReaderOutline(*r, "c"));
    EXPECT_EQ(u1->GetUsePosition(), TPointF(100, 0));
    // The gradient exists but is not a shape, so a use that points to it has nothing to draw.
    EXPECT_EQ(static_cast<TUseElement*>(r->FindById("u2"))->GetUseShapeEl(), nullptr);
    EXPECT_EQ(ReaderOutline(*r, "u2"), "nil");
    // An element that refers to itself must end with no outline instead of recursing.
    EXPECT_EQ(ReaderOutline(*r, "u3"), "nil");
    EXPECT_EQ(ReaderOutline(*r, "ua"), "nil"); // a chain back to itself ends
}

TEST(SvgElements, ImageIndexIsReadOnlyWithItsExactName)
{
    auto r =
        ReaderLoad(Doc("<rect id='a' qvimageindex='3'/><rect id='b' qvimageindex='x'/><rect id='c' QVIMAGEINDEX='3'/>"
                       "<rect id='d'/>"));
    // -1 stands for no index, since 0 is a valid one. A value that is not a number and a name in
    // upper case both count as absent, although the root tag is matched in either case.
    EXPECT_EQ(static_cast<TShapeElement*>(r->FindById("a"))->qvImageIndex(), 3);
    EXPECT_EQ(static_cast<TShapeElement*>(r->FindById("b"))->qvImageIndex(), -1);
    EXPECT_EQ(static_cast<TShapeElement*>(r->FindById("c"))->qvImageIndex(), -1);
    EXPECT_EQ(static_cast<TShapeElement*>(r->FindById("d"))->qvImageIndex(), -1);
}

TEST(SvgElements, GradientStopsAndInheritance)
{
    auto r = ReaderLoad(
        Doc("<linearGradient id='s'><stop offset='0.5'/><stop offset='0.2'/><stop offset='150%'/></linearGradient>"
            "<linearGradient id='n'><stop offset='-0.5' stop-opacity='0.5' stop-color='red'/></linearGradient>"
            "<linearGradient id='B' x1='1' y1='2' x2='3' y2='4' gradientTransform='scale(2)'>"
            "<stop/><stop/><stop/></linearGradient>"
            "<linearGradient id='A' x1='9' y1='8' xlink:href='#B'/>"));
    auto* s = static_cast<TGradientElement*>(r->FindById("s"));
    ASSERT_EQ(s->stops.size(), 3u);
    // Offsets may not go backwards and stay within 0 to 1: 0.2 after 0.5 is raised to 0.5, 150% is
    // cut to 1, and the -0.5 of the next gradient becomes 0.
    EXPECT_EQ(s->stops[0].offset, 0.5);
    EXPECT_EQ(s->stops[1].offset, 0.5);
    EXPECT_EQ(s->stops[2].offset, 1);
    auto* n = static_cast<TGradientElement*>(r->FindById("n"));
    ASSERT_EQ(n->stops.size(), 1u);
    EXPECT_EQ(n->stops[0].offset, 0);
    // Half of 255 is 127.5, rounded up to 0x80 in the alpha byte.
    EXPECT_EQ(n->stops[0].color, 0x80FF0000); // the opacity read first survives the colour
    auto* A = static_cast<TLinGradElement*>(r->FindById("A"));
    auto* B = static_cast<TLinGradElement*>(r->FindById("B"));
    // The referenced gradient hands its values to the one that refers to it, filling only what
    // that one lacks. A keeps its own x1 of 9 and takes x2, y2, the three stops and the scale from
    // B.
    B->DoAssignTo(A);
    EXPECT_EQ(A->startPt.X.rawVal, 9);
    EXPECT_EQ(A->endPt.X.rawVal, 3);
    EXPECT_EQ(A->endPt.Y.rawVal, 4);
    EXPECT_EQ(A->stops.size(), 3u);
    EXPECT_EQ(A->DrawData().matrix[0][0], 2);
}

TEST(SvgElements, TextMakesRunsWithoutOutlines)
{
    auto r = ReaderLoad(Doc("<text id='t' x='5'>Hello<tspan id='ts'>World</tspan></text>"));
    auto* t = static_cast<TShapeElement*>(r->FindById("t"));
    // The bare words become an element of their own, so "Hello" and the tspan are two children in
    // document order.
    ASSERT_EQ(t->ChildCount(), 2);
    auto* run = dynamic_cast<TSubtextElement*>(t->GetChild(0));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text, "Hello");
    // Being a TShapeElement does not promise a path: text gives null, and code that walks the
    // shapes must allow for it.
    EXPECT_EQ(t->BuildGPath(), nullptr);
    EXPECT_EQ(run->BuildGPath(), nullptr);
}

// --- Hostile documents ------------------------------------------------------------------------------

TEST(SvgHostile, EntitiesExpandOnceAndNeverFromOutside)
{
    // b holds ten references to a, and c ten to b, so full expansion would give a hundred copies.
    // One step turns "&c;" into ten "&b;" and stops there.
    const QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'lol'>"
                              "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
                              "<!ENTITY ext SYSTEM 'file:///etc/passwd'><!ENTITY shape \"<rect id='r' width='7'/>\">]>"
                              "<svg><desc>&c;&ext;</desc>&shape;</svg>";
    QByteArray out;
    ASSERT_TRUE(ExpandSvgEntities(laughs, out));
    EXPECT_TRUE(out.contains("&b;&b;")) << "an expansion is not expanded again";
    EXPECT_TRUE(out.contains("&ext;")) << "external entities are not taken";
    EXPECT_FALSE(out.contains("DOCTYPE"));
    TSvgReader r;
    // The raw text is loaded, not out, so the reader has to do the expansion itself. References
    // left unexpanded must not make the load fail.
    ASSERT_TRUE(r.LoadFromBuffer(laughs));
    ASSERT_NE(r.FindById("r"), nullptr); // an entity may hold markup
}

TEST(SvgHostile, EntityGrowthIsCapped)
{
    // 2000 references to 1000 bytes make about 2,000,000 bytes, which fits the limit of 4,000,000
    // below and exceeds the one of 1,000,000.
    QByteArray doc = "<!DOCTYPE svg [<!ENTITY big '" + QByteArray(1000, 'x') + "'>]><svg><desc>";
    for (int i = 0; i < 2000; ++i)
        doc += "&big;";
    doc += "</desc></svg>";
    QByteArray out;
    EXPECT_TRUE(ExpandSvgEntities(doc, out, 4 * 1000 * 1000));
    EXPECT_FALSE(ExpandSvgEntities(doc, out, 1000 * 1000));
}

TEST(SvgHostile, ElementCountAndDepthAreCapped)
{
    QByteArray many = "<svg>";
    for (int i = 0; i < kSvgMaxElements + 10; ++i)
        many += "<g/>";
    many += "</svg>";
    TSvgReader r;
    EXPECT_FALSE(r.LoadFromBuffer(many));
    // Refusing the document is not enough; the count also bounds the work done before the refusal.
    EXPECT_LE(r.Parser().ElementsBuilt(), 2 * kSvgMaxElements + 1);
    QByteArray deep = "<svg>" + QByteArray("<g>").repeated(kSvgMaxDepth + 5) +
                      QByteArray("</g>").repeated(kSvgMaxDepth + 5) + "</svg>";
    EXPECT_FALSE(r.LoadFromBuffer(deep));
    // The refusal stops at the depth cap instead of building the rest.
    EXPECT_LE(r.Parser().ElementsBuilt(), kSvgMaxDepth + 2);
    QByteArray ok = "<svg>" + QByteArray("<g>").repeated(100) + QByteArray("</g>").repeated(100) + "</svg>";
    EXPECT_TRUE(r.LoadFromBuffer(ok));
    // The svg and 100 groups. The exact number shows that the count starts afresh with each load
    // and that the two refusals left the reader usable.
    EXPECT_EQ(r.Parser().ElementsBuilt(), 101);
}

// What a loaded reader keeps for the import's walk: its elements, not the parser tree they were
// built from, and for a path only its written outline.
TEST(SvgReaderHeld, TheParserTreeGoesOnceTheElementsAreBuilt)
{
    TSvgReader r;
    ASSERT_TRUE(r.LoadFromBuffer(Doc("<style>.a{fill:#102030}</style><g id='g'><path id='p' class='a' "
                                     "d='M0 0 l5 0 l0 5z'/><text id='t'>ab<tspan>c</tspan></text>"
                                     "<use id='u' xlink:href='#p' x='3'/></g>")));
    // Nothing later may reach for the parser tree, since it is gone as soon as the load returns.
    EXPECT_EQ(r.Parser().Root(), nullptr);
    int elements = 0;
    // The walk keeps its own stack, and the order of visits does not matter, as it only counts and
    // checks.
    std::vector<const TSvgElement*> stack{r.RootElement()};
    while (!stack.empty()) {
        const TSvgElement* e = stack.back();
        stack.pop_back();
        ++elements;
        // The link to the parser element must be null here, as it would otherwise point to freed
        // memory.
        EXPECT_EQ(e->ParserEl(), nullptr);
        for (int i = 0; i < e->ChildCount(); ++i)
            stack.push_back(e->GetChild(i));
    }
    EXPECT_EQ(elements, 9); // svg, style, g, path, text, run, tspan, run, use
    // What the elements took from it stays.
    EXPECT_EQ(ReaderOutline(r, "p"), "M0 0 L5 0 L5 5 Z");
    // The relative commands are held as absolute points, and the x of the use element is again
    // left out of the outline.
    EXPECT_EQ(ReaderOutline(r, "u"), "M0 0 L5 0 L5 5 Z");
    // This colour comes from the style rule for class a, so the style sheet's effect outlives the
    // tree it was read from.
    EXPECT_EQ(Merged(r, "p").fillColor, 0xFF102030u);
    const TSvgElement* t = r.FindById("t");
    ASSERT_TRUE(t && t->ChildCount() == 2);
    EXPECT_EQ(static_cast<const TSubtextElement*>(t->GetChild(0))->text, "ab");
}

#if defined(__GLIBC__)
namespace {
// Heap bytes in use now (glibc's count over all arenas, mapped blocks included).
int64_t HeapInUse()
{
    // The fields are unsigned; signed values keep the later subtraction meaningful even if memory
    // use falls between the two readings.
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks) + int64_t(m.hblkhd);
}
} // namespace
#endif

// A document of many small paths is held at a few hundred bytes a path: the element and its outline,
// no parsed segments and no parser tree beside them.
TEST(SvgReaderHeld, ManySmallPathsAreHeldAtAFewHundredBytesEach)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "counts the heap with glibc's mallinfo2";
#else
    constexpr int kPaths = 4000;
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'>";
    // Start points vary, so the paths are not all alike: number 1000 starts at 1000 % 997 = 3 and
    // 1000 / 7 = 142.
    for (int i = 0; i < kPaths; ++i)
        svg += "<path fill='#c03030' d='M" + QByteArray::number(i % 997) + ' ' + QByteArray::number(i / 7) +
               " l8 0 l-4 7z'/>";
    svg += "</svg>";
    // Read after the document text is complete, so that text is in both readings and cancels out.
    const int64_t before = HeapInUse();
    if (before <= 0)
        GTEST_SKIP() << "this allocator's heap is not counted by mallinfo2 (a sanitizer's)";
    // The reader is allocated after the first reading, so its own size counts too, and it must
    // stay alive until the second.
    auto r = std::make_unique<TSvgReader>();
    ASSERT_TRUE(r->LoadFromBuffer(svg));
    // Whatever the reader needs once is spread over the 4000 paths. The limit of 800 therefore
    // allows about 3.2 million bytes in total.
    const int64_t perPath = (HeapInUse() - before) / kPaths;
    RecordProperty("bytesPerPath", std::to_string(perPath));
    EXPECT_LE(perPath, 800) << "bytes held per path element";
    // A low figure means something only if every path is really in the tree.
    EXPECT_EQ(r->RootElement()->ChildCount(), kPaths);
#endif
}

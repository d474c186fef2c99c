// SVG text for the preview renderer: references that leave the document are dropped, local ones
// and embedded pictures stay, entities come from the reader's own capped step.
#include "SvgTestUtil.h"
#include "support/Installed.h"
#include "text/SvgPreviewText.h"
#include <gtest/gtest.h>
#include <clocale>
#include <string>

// Passes SVG text through SvgTextWithoutExternalRefs and judges the result by what must be gone
// and what must still be there, so neither keeping everything nor emptying the document would
// pass. The first test is a table of references and style sheet forms, each cleaned twice. The
// second covers entities and malformed input, where an empty result stands for refusal. The third
// repeats part of the table's subject in upper case under another locale, which is process-wide
// state and has to be put back at the end.
TEST(SvgPreviewText, DropsWhatPointsOutsideTheDocument)
{
    // Elements mostly stay and lose just the reference, so kept is often only the tag. CSS escapes
    // count as the letters they stand for: "\69" is hex for i, which makes "@\69mport" an import,
    // and "\72" is r, which makes "u\72l(" a url. A name ends only at a character that cannot
    // belong to it, so "@media_x" and "@media" followed by an accented letter are unknown rules
    // and go, while "@media print" stays.
    struct {
        const char* body;
        const char* gone; // must not appear in the result
        const char* kept; // must appear in the result
    } cases[] = {
        {"<image xlink:href='file:///etc/passwd' width='5' height='5'/>", "passwd", "<image"},
        {"<image href='pic.png' width='5' height='5'/>", "pic.png", "<image"},
        {"<image xlink:href='http://example.com/a.png'/>", "example.com", "<image"},
        {"<use xlink:href='other.svg#x'/>", "other.svg", "<use"},
        {"<use xlink:href='#a'/><rect id='a' width='1' height='1'/>", "", "#a"},
        {"<image xlink:href='data:image/png;base64,AAAA'/>", "", "data:image/png"},
        {"<image xlink:href='data:text/html,hi'/>", "data:text", "<image"},
        {"<rect fill='url(#g)' width='1' height='1'/>", "", "url(#g)"},
        {"<rect style='fill:url(http://e.com/x#g)' width='1' height='1'/>", "e.com", "<rect"},
        {"<rect filter='URL(file.svg#f)' width='1' height='1'/>", "file.svg", "<rect"},
        {"<style>@import url(http://e.com/s.css); rect{fill:red}</style><rect/>", "@import", "<rect"},
        {"<script>alert(1)</script><circle r='1'/>", "alert", "<circle"},
        {"<foreignObject><p>x</p></foreignObject><circle r='1'/>", "foreignObject", "<circle"},
        {"<circle r='1' onload='evil()'/>", "evil", "<circle"},
        // At-rules in any case, prefixed style elements, escapes and unknown properties or elements.
        {"<style>@IMPORT url(http://e.com/s.css); rect{fill:red}</style><rect/>", "e.com", "<rect"},
        {"<style>@ImPoRt 'http://e.com/s.css';</style><rect/>", "e.com", "<rect"},
        {"<s:style xmlns:s='http://www.w3.org/2000/svg'>@import url(http://e.com/s.css);</s:style><rect/>", "e.com",
         "<rect"},
        {"<style>@\\69mport 'http://e.com/s.css';</style><rect/>", "e.com", "<rect"},
        {"<style>@font-face{font-family:f;src:url(f.woff)}</style><rect/>", "f.woff", "<rect"},
        {"<style>rect{background-image:image-set('http://e.com/a.png' 1x)}</style><rect/>", "e.com", "<rect"},
        {"<style>@media print{rect{fill:red}}</style><rect/>", "", "rect{fill:red}"},
        {"<style>@media_x{rect{fill:red}}</style><rect/>", "@media_x", "<rect"},
        {"<style>@media\xC3\xA9{rect{fill:red}}</style><rect/>", "@media\xC3\xA9", "<rect"},
        {"<rect style='fill:red;cursor:url(http://e.com/c.cur)' width='1'/>", "e.com", "fill:red"},
        {"<rect style='fill:u\\72l(http://e.com/x)' width='1'/>", "e.com", "<rect"},
        {"<rect style='behavior:foo.htc;stroke:blue' width='1'/>", "foo.htc", "stroke:blue"},
        {"<filter id='f'><feImage href='http://e.com/x.png'/></filter><rect/>", "e.com", "<filter"},
        {"<filter id='f'><feImage xlink:href='#r'/></filter><rect id='r'/>", "feImage", "<filter"},
        {"<animate attributeName='href' to='http://e.com/x'/><rect/>", "e.com", "<rect"},
        {"<set attributeName='fill' to='url(http://e.com/p#g)'/><rect/>", "e.com", "<rect"},
        {"<a xlink:href='http://e.com/'><rect width='1'/></a>", "e.com", "<rect"},
        {"<x:image xmlns:x='http://www.w3.org/2000/svg' x:href='http://e.com/p.png'/><rect/>", "e.com", "<rect"},
        {"<rect xml:base='http://e.com/' width='1'/>", "e.com", "<rect"},
        {"<image width='5' height='5' xlink:href='data:image/svg+xml;base64,PHN2Zz4='/>", "svg+xml", "<image"},
        // A style sheet is read as all its text together: what is dropped from between two pieces
        // of it must not join them into a reference.
        {"<style>rect{fill:u<x/>rl(http://e.com/p#g)}</style><rect/>", "e.com", "<rect"},
        {"<style>rect{fill:u<!--c-->rl(http://e.com/p#g)}</style><rect/>", "e.com", "<rect"},
        {"<style>rect{fill:u<g/>rl(http://e.com/p#g)}</style><rect/>", "e.com", "<rect"},
        {"<style>@im<?p?>port 'http://e.com/s.css';</style><rect/>", "e.com", "<rect"},
        {"<style>rect{fill:red}<![CDATA[circle{stroke:blue}]]></style><rect/>", "", "stroke:blue"},
        // Words the renderer does not read as CSS stay, whatever they say.
        {"<text>@import pulls in a style sheet</text>", "", "@import pulls in"},
        {"<g xmlns:n='urn:x-@import'><rect width='1'/></g>", "", "urn:x-@import"},
    };
    // Each body is wrapped in a full document first, since the function works on whole SVG text.
    for (const auto& c : cases) {
        const QByteArray out = SvgTextWithoutExternalRefs(svgtest::Doc(c.body));
        // An empty result would pass the check for gone without showing anything, so it ends the
        // test at once.
        ASSERT_FALSE(out.isEmpty()) << c.body;
        // Every text contains the empty string, so a row with nothing to remove must skip this
        // check.
        if (*c.gone) {
            EXPECT_FALSE(out.contains(c.gone)) << c.body << " -> " << out.constData();
        }
        EXPECT_TRUE(out.contains(c.kept)) << c.body << " -> " << out.constData();
        // Cleaning must reach its end in one pass. Dropping the element from "u<x/>rl(" could
        // leave "url(" behind, which only a second pass would notice.
        EXPECT_EQ(SvgTextWithoutExternalRefs(out), out) << "cleaning leaves nothing more to remove";
    }
}

TEST(SvgPreviewText, EntitiesAreExpandedOnceAndBadTextGivesNothing)
{
    // An entity declared inside the document is replaced by its value, 40, and the DOCTYPE that
    // declared it goes.
    const QByteArray withEntity = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY w \"40\">]>"
                                  "<svg xmlns='http://www.w3.org/2000/svg'><rect width='&w;' height='5'/></svg>";
    const QByteArray out = SvgTextWithoutExternalRefs(withEntity);
    EXPECT_TRUE(out.contains("width=\"40\"")) << out.constData();
    EXPECT_FALSE(out.contains("DOCTYPE"));
    const QByteArray external = "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<svg xmlns='http://www.w3.org/2000/svg'><text>&x;</text></svg>";
    // The password file on Unix systems normally starts with "root:", so that text would show that
    // the file had been read. The check holds whether the result is empty or just lacks the
    // entity's content.
    EXPECT_FALSE(SvgTextWithoutExternalRefs(external).contains("root:"));
    // Nested entities that would grow without bound are refused by the entity step.
    QByteArray laughs = "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each entity holds the one before it twice: b is "&a;&a;", and so on up to j. Nine doublings
    // would give 512 copies of the text of a, far over the 4096 bytes allowed below.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \"" + QByteArray("&") + char('a' + i - 1) + ";" +
                  QByteArray("&") + char('a' + i - 1) + ";\">";
    laughs += "]><svg xmlns='http://www.w3.org/2000/svg'><text>&j;</text></svg>";
    EXPECT_LT(SvgTextWithoutExternalRefs(laughs).size(), 4096);
    // Text without an svg element, no bytes at all and a rect that is left open are each answered
    // with an empty result.
    EXPECT_TRUE(SvgTextWithoutExternalRefs("this is not svg").isEmpty());
    EXPECT_TRUE(SvgTextWithoutExternalRefs(QByteArray()).isEmpty());
    EXPECT_TRUE(SvgTextWithoutExternalRefs("<svg><rect></svg>").isEmpty());
}

// CSS names and the "data:" scheme are read without regard to ASCII case in every locale: a Turkish
// locale lowers "I" to a dotless i, which would turn "FILL" into no property at all.
TEST(SvgPreviewText, UpperCaseNamesAreKeptUnderATurkishLocale)
{
    // A null argument only asks for the current locale. The returned string may be overwritten by
    // the next setlocale call, so it is copied.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const char* turkish = nullptr;
    // The name of the locale differs between systems. A failed setlocale returns null and changes
    // nothing, while the first that succeeds is already in force when the loop ends.
    for (const char* n : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"})
        if (std::setlocale(LC_CTYPE, n)) {
            turkish = n;
            break;
        }
    // Under an ordinary locale the rows below could pass even with locale-dependent lowering, so
    // they would prove nothing. No locale has been changed at this point.
    if (!turkish)
        CORVANE_NOT_INSTALLED("no Turkish locale here (scripts/test.sh builds one into LOCPATH; package locales)");
    // The expected text is in the case of the input: names are compared without regard to case but
    // written back as they came.
    const struct {
        const char* body;
        const char* kept;
    } cases[] = {
        {"<rect style='FILL:#FF0000;STROKE-WIDTH:2' width='4' height='3'/>", "FILL:#FF0000;STROKE-WIDTH:2"},
        {"<rect style='Fill-Opacity:0.5' width='4' height='3'/>", "Fill-Opacity:0.5"},
        {"<image width='5' height='5' xlink:href='DATA:IMAGE/PNG;base64,AAAA'/>", "DATA:IMAGE/PNG"},
        {"<style>@MEDIA print{rect{FILL:red}}</style><rect/>", "rect{FILL:red}"},
    };
    // EXPECT lets the loop run on after a failure, so the line that restores the locale is still
    // reached; an ASSERT would leave the function before it.
    for (const auto& c : cases) {
        const QByteArray out = SvgTextWithoutExternalRefs(svgtest::Doc(c.body));
        EXPECT_TRUE(out.contains(c.kept)) << turkish << ": " << c.body << " -> " << out.constData();
    }
    // Tests that run later in the same process would otherwise work under the Turkish rules.
    std::setlocale(LC_CTYPE, saved.c_str());
}

/*
 * Turns the text of SVG attributes into numbers, lengths, colours, matrices and point lists. The
 * number-based parsers move a TSvgScan cursor over the text; its number readers advance past what
 * they accept and stay put on failure. Bad text raises no error: a parser falls back to a default,
 * keeps what it read so far or leaves the caller's value alone. Colours are 32-bit values with
 * alpha in the top byte, and the colour and opacity parsers edit the same value, so either may
 * come first. Matrices act on row vectors, which fixes the order of every product here.
 */
#include "text/SvgCore.h"
#include <QColor>
#include <QString>
#include <algorithm>
#include <charconv>
#include <string>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

// The cast keeps bytes of 128 and up, as in UTF-8 text, from counting as negative and so as blanks
// where char is signed.
bool IsBlank(char c) { return uint8_t(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Round half to even, as the rest of the program rounds.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }
uint8_t ClampByte(double v) { return uint8_t(std::clamp(RoundEven(v), 0, 255)); }

// Whether a number text that does not fit a double is too large (else too small): the decimal
// exponent of its first significant digit, plus its written exponent, decides.
bool OutOfRangeOverflows(const std::string& txt)
{
    size_t i = txt[0] == '-' ? 1 : 0;
    const size_t e = txt.find_first_of("eE", i);
    const size_t mantEnd = e == std::string::npos ? txt.size() : e;
    const size_t dot = std::min(txt.find('.', i), mantEnd);
    int64_t mag = 0; // position of the first significant digit relative to the decimal point
    bool found = false;
    // "0.001e400" has its first significant digit three places after the point, so mag is -2, and
    // -2 + 400 is positive: too large. "1e-400" gives 1 - 400: too small.
    for (size_t k = i; k < mantEnd && !found; ++k)
        if (txt[k] >= '1' && txt[k] <= '9') {
            found = true;
            mag = k < dot ? int64_t(dot - k) : -int64_t(k - dot) + 1;
        }
    if (!found)
        return false;
    int64_t ex = 0;
    if (e != std::string::npos) {
        size_t k = e + 1;
        const bool neg = k < txt.size() && txt[k] == '-';
        if (k < txt.size() && (txt[k] == '-' || txt[k] == '+'))
            ++k;
        // The cap keeps a very long exponent from overflowing; at that size the sign of the sum is
        // already settled for ordinary mantissas.
        for (; k < txt.size(); ++k)
            ex = std::min<int64_t>(ex * 10 + (txt[k] - '0'), 100000000);
        if (neg)
            ex = -ex;
    }
    return mag + ex > 0;
}
} // namespace

TMatrixD MatrixMultiplyD(const TMatrixD& a, const TMatrixD& b)
{
    // With row vectors the product applies a first and then b.
    TMatrixD r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

TPointD MatrixApplyD(const TMatrixD& m, const TPointD& p)
{
    // The translation sits in the third row; the third column is taken as 0, 0, 1 and not read.
    return {p.X * m[0][0] + p.Y * m[1][0] + m[2][0], p.X * m[0][1] + p.Y * m[1][1] + m[2][1]};
}

double TValue::GetValue(double relSize) const
{
    if (!IsValid())
        return 0;
    // Lengths come out in pixels at 96 to the inch, so 12pt is 16, and angles in degrees. relSize
    // is the base of a percentage (50% of 200 is 100) but the font size for em and ex, where a
    // value not above zero means 16.
    switch (unitType) {
    case TSvgUnit::Percent: return rawVal * relSize / 100;
    case TSvgUnit::Pt: return rawVal * 4 / 3;
    case TSvgUnit::Pc: return rawVal * 16;
    case TSvgUnit::Mm: return rawVal * 96 / 25.4;
    case TSvgUnit::Cm: return rawVal * 960 / 25.4;
    case TSvgUnit::In: return rawVal * 96;
    case TSvgUnit::Em: return rawVal * (relSize > 0 ? relSize : 16);
    case TSvgUnit::Ex: return rawVal * (relSize > 0 ? relSize / 2 : 8);
    case TSvgUnit::Rad: return rawVal * 180 / kPi;
    default: return rawVal;
    }
}

void TSvgScan::SkipBlanks()
{
    while (p < end && IsBlank(*p))
        ++p;
}

void TSvgScan::SkipBlanksAndComma()
{
    SkipBlanks();
    // Takes one comma at most, so in "1,,2" the second comma stays and the next number fails to
    // read.
    if (p < end && *p == ',') {
        ++p;
        SkipBlanks();
    }
}

bool TSvgScan::IsNumPending() const
{
    // Looks ahead on a second scanner, so this one does not move. The pattern matches what
    // ReadNumber accepts: "-.5" counts, a lone "-" or "." does not.
    TSvgScan s(p, end);
    s.SkipBlanksAndComma();
    if (s.p < s.end && *s.p == '-')
        ++s.p;
    if (s.p < s.end && *s.p == '.')
        ++s.p;
    return s.p < s.end && IsDigit(*s.p);
}

bool TSvgScan::ReadNumber(double& v)
{
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    const char* digitsStart = q;
    bool dot = false;
    int digits = 0;
    // A second dot or a minus ends the number, so path-style text splits without separators:
    // "1.5.5" is 1.5 and .5, "10-5" is 10 and -5.
    while (q < end && (IsDigit(*q) || (*q == '.' && !dot))) {
        if (*q == '.')
            dot = true;
        else
            ++digits;
        ++q;
    }
    if (digits == 0)
        return false;
    // An exponent needs a digit after the e and its optional sign, so "1em" keeps its unit.
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '-' || *e == '+'))
            ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e))
                ++e;
            q = e;
        }
    }
    // from_chars does not take a leading "." or "-."; give it a zero.
    std::string txt;
    if (*p == '-')
        txt += '-';
    if (*digitsStart == '.')
        txt += '0';
    txt.append(digitsStart, q);
    double d = 0;
    // from_chars ignores the locale, so the decimal point is a dot whatever the system's settings.
    const auto r = std::from_chars(txt.data(), txt.data() + txt.size(), d);
    if (r.ec == std::errc::result_out_of_range)
        // Too large or too small for a double: the largest value, or 0 for "1e-400".
        d = OutOfRangeOverflows(txt) ? ((txt[0] == '-') ? -HUGE_VAL : HUGE_VAL) : 0.0;
    else if (r.ec != std::errc())
        return false;
    // Infinity becomes the largest finite double of the same sign, so callers do not get an
    // infinite value.
    if (!std::isfinite(d))
        d = std::copysign(std::numeric_limits<double>::max(), d);
    // The result and the position are written together at the end; on failure both are as before.
    v = d;
    p = q;
    return true;
}

bool TSvgScan::ReadNextNumber(double& v)
{
    const char* save = p;
    SkipBlanksAndComma();
    if (ReadNumber(v))
        return true;
    // Puts the skipped separator back. In "translate(1,)" the scanner then stands on the comma and
    // not on the bracket, so ParseTransform rejects the item.
    p = save;
    return false;
}

bool TSvgScan::ReadLength(TValue& v)
{
    double d;
    if (!ReadNumber(d))
        return false;
    TSvgUnit u = TSvgUnit::Number;
    // Advances just on a match, and case matters: after "10PX" the value is a plain 10 and the
    // letters stay unread.
    auto is = [&](const char* w) {
        const size_t n = strlen(w);
        if (size_t(end - p) >= n && std::equal(w, w + n, p)) {
            p += n;
            return true;
        }
        return false;
    };
    if (p < end && *p == '%') {
        ++p;
        u = TSvgUnit::Percent;
    } else if (is("px"))
        u = TSvgUnit::Px;
    else if (is("pt"))
        u = TSvgUnit::Pt;
    else if (is("pc"))
        u = TSvgUnit::Pc;
    else if (is("mm"))
        u = TSvgUnit::Mm;
    else if (is("cm"))
        u = TSvgUnit::Cm;
    else if (is("in"))
        u = TSvgUnit::In;
    else if (is("em"))
        u = TSvgUnit::Em;
    else if (is("ex"))
        u = TSvgUnit::Ex;
    else if (is("deg"))
        u = TSvgUnit::Deg;
    else if (is("rad"))
        u = TSvgUnit::Rad;
    v.SetValue(d, u);
    return true;
}

QByteArray SvgLower(const QByteArray& s)
{
    QByteArray r = s.trimmed();
    // Text already in lower case stays shared with s (no copy of its bytes).
    const char* p = r.constData();
    qsizetype i = 0;
    while (i < r.size() && LowerAscii(p[i]) == p[i])
        ++i;
    if (i == r.size())
        return r;
    // Writing through the loop detaches r from s, so the caller's bytes stay as they were. Bytes
    // outside ASCII are not changed.
    for (char& c : r)
        c = LowerAscii(c);
    return r;
}

TValue ParseLength(const QByteArray& s)
{
    // The scanner holds pointers into the text, so the trimmed copy needs a name that outlives it.
    const QByteArray t = s.trimmed();
    TSvgScan sc(t);
    TValue v;
    if (!sc.ReadLength(v))
        v.SetValue(0);
    return v;
}

namespace {
int HexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One rgb() component: a percentage is a share of 255, a non-zero value below 1 a fraction of it.
bool ReadComponent(TSvgScan& sc, double& v)
{
    // Both "50%" and "0.5" give 127.5, which rounds to 128, while "1" stays 1 out of 255.
    sc.SkipBlanksAndComma();
    if (!sc.ReadNumber(v))
        return false;
    if (sc.p < sc.end && *sc.p == '%') {
        ++sc.p;
        v = v * 255 / 100;
    } else if (v != 0 && std::fabs(v) < 1)
        v *= 255;
    return true;
}
} // namespace

void ParseColor(const QByteArray& s, TColor32& c)
{
    // c is input as well as output: text that is not understood leaves it alone, and the alpha it
    // holds may survive the new colour.
    const QByteArray t = s.trimmed();
    if (t.size() < 3)
        return;
    const QByteArray lw = SvgLower(t);
    TColor32 rgb = 0;
    int alpha = -1; // -1: the text gives none
    if (lw == "none") {
        c = 0;
        return;
    }
    if (lw == "currentcolor") {
        c = ColorCurrent;
        return;
    }
    if (t[0] == '#') {
        const QByteArray h = t.mid(1);
        int d[8];
        // Entries past the end of a short text stay unset; ok() is asked about exactly as many
        // digits as the text has.
        for (int i = 0; i < h.size() && i < 8; ++i)
            d[i] = HexVal(h[i]);
        auto ok = [&](int n) {
            for (int i = 0; i < n; ++i)
                if (d[i] < 0)
                    return false;
            return true;
        };
        if ((h.size() == 3 || h.size() == 4) && ok(int(h.size()))) {
            // Multiplying by 17 doubles a hex digit: #f80 gives 255, 136 and 0, the same as
            // #ff8800.
            rgb = TColor32(d[0] * 17) << 16 | TColor32(d[1] * 17) << 8 | TColor32(d[2] * 17);
            if (h.size() == 4)
                alpha = d[3] * 17;
        } else if ((h.size() == 6 || h.size() == 8) && ok(int(h.size()))) {
            rgb = TColor32(d[0] * 16 + d[1]) << 16 | TColor32(d[2] * 16 + d[3]) << 8 | TColor32(d[4] * 16 + d[5]);
            if (h.size() == 8)
                alpha = d[6] * 16 + d[7];
        } else
            return;
    } else if (lw.startsWith("rgb")) {
        const int open = t.indexOf('(');
        if (open < 0)
            return;
        TSvgScan sc(t.constData() + open + 1, t.constData() + t.size());
        double r, g, b;
        if (!ReadComponent(sc, r) || !ReadComponent(sc, g) || !ReadComponent(sc, b))
            return;
        rgb = TColor32(ClampByte(r)) << 16 | TColor32(ClampByte(g)) << 8 | ClampByte(b);
        if (lw.startsWith("rgba")) {
            double a;
            sc.SkipBlanksAndComma();
            // Unlike the colour components, an alpha of exactly 1 means full: values up to 1 are
            // fractions, larger ones are bytes. Both 0.5 and 50% give 128.
            if (sc.ReadNumber(a)) {
                if (sc.p < sc.end && *sc.p == '%')
                    a = a * 255 / 100;
                else if (a <= 1)
                    a *= 255;
                alpha = ClampByte(a);
            }
        }
    } else {
        // The SVG colour keywords (Qt knows the same list), and CSS's "transparent": black with no
        // alpha, which paints nothing, as "none".
        for (char ch : lw)
            if (ch < 'a' || ch > 'z')
                return;
        if (lw == "transparent") {
            c = 0;
            return;
        }
        const QColor qc = QColor::fromString(QLatin1StringView(lw));
        if (!qc.isValid())
            return;
        // QColor reports an opaque alpha; it is masked off so that the rule below chooses the
        // alpha.
        rgb = TColor32(qc.rgb()) & 0xFFFFFF;
    }
    if (alpha < 0) {
        // A colour without its own alpha keeps a translucent alpha the field already held (a
        // stop-opacity read before the stop-color).
        alpha = 255;
        // An unset colour given opacity 0.5 holds 0x80000000; "red" then yields 0x80FF0000. The
        // values for none, unset and current colour carry no alpha to keep.
        if (c != 0 && c != ColorUnset && c != ColorCurrent && (c >> 24) != 255)
            alpha = int(c >> 24);
    }
    c = TColor32(alpha) << 24 | rgb;
}

bool ParseOpacity(const QByteArray& s, double& o)
{
    const QByteArray t = s.trimmed();
    TSvgScan sc(t);
    double v;
    if (!sc.ReadNumber(v))
        return false;
    // Values outside 0 to 1 are clamped; text without a number leaves o untouched and returns
    // false.
    o = std::clamp(v, 0.0, 1.0);
    return true;
}

void SetOpacityInColor(TColor32& c, const QByteArray& s)
{
    // 0 is what "none" stores. The replacement still has alpha 0 but is no longer 0, so ParseColor
    // will treat its alpha as one already given.
    if (c == 0) {
        c = 0x00010101;
        return;
    }
    // Opacity given before any colour is put on black.
    if (c == ColorUnset)
        c = 0;
    const QByteArray t = s.trimmed();
    TSvgScan sc(t);
    double v;
    if (!sc.ReadNumber(v))
        return;
    if (v <= 0) {
        c &= 0x00FFFFFF;
        // Zero opacity on black would be 0, the value of "none", and a later ParseColor would make
        // the colour opaque. The near-black value keeps the zero alpha.
        if (c == 0)
            c = 0x00010101;
    } else if (v >= 1)
        c = 0xFF000000 | (c & 0x00FFFFFF);
    else
        c = TColor32(ClampByte(v * 255)) << 24 | (c & 0x00FFFFFF);
}

QByteArray ExtractRefId(const QByteArray& s)
{
    // Accepts the id bare, with a hash or inside url(): "url(#a)", "#a" and "a" all give "a".
    QByteArray t = s.trimmed();
    if (t.size() >= 4 && SvgLower(t.left(4)) == "url(")
        t = t.mid(4);
    if (t.startsWith('#'))
        t = t.mid(1);
    const int close = t.indexOf(')');
    if (close >= 0)
        t = t.left(close);
    return t;
}

void ParseTransform(const QByteArray& s, TMatrixD& m)
{
    TSvgScan sc(s);
    // Collected apart from m, so when a malformed or unknown item ends the loop, the transforms
    // before it still take effect.
    TMatrixD parsed = IdentityMatrixD;
    for (;;) {
        sc.SkipBlanksAndComma();
        const char* nameStart = sc.p;
        while (sc.p < sc.end && ((*sc.p >= 'a' && *sc.p <= 'z') || (*sc.p >= 'A' && *sc.p <= 'Z')))
            ++sc.p;
        const QByteArray name = SvgLower(QByteArray(nameStart, int(sc.p - nameStart)));
        if (name.isEmpty())
            break;
        sc.SkipBlanks();
        if (sc.AtEnd() || *sc.p != '(')
            break;
        ++sc.p;
        double v[6];
        int n = 0;
        // Reads six numbers at most; a seventh leaves the scanner short of the closing bracket,
        // which ends the list.
        while (n < 6 && sc.ReadNextNumber(v[n]))
            ++n;
        sc.SkipBlanks();
        if (sc.AtEnd() || *sc.p != ')')
            break;
        ++sc.p;
        TMatrixD f = IdentityMatrixD;
        if (name == "matrix" && n == 6) {
            f[0][0] = v[0];
            f[0][1] = v[1];
            f[1][0] = v[2];
            f[1][1] = v[3];
            f[2][0] = v[4];
            f[2][1] = v[5];
        } else if (name == "translate" && n >= 1) {
            f[2][0] = v[0];
            f[2][1] = n >= 2 ? v[1] : 0;
        } else if (name == "translatex" && n >= 1)
            f[2][0] = v[0];
        else if (name == "translatey" && n >= 1)
            f[2][1] = v[0];
        else if (name == "scale" && n >= 1) {
            f[0][0] = v[0];
            // A single factor scales both axes, whereas a missing second value of translate means
            // 0.
            f[1][1] = n >= 2 ? v[1] : v[0];
        } else if (name == "rotate" && n >= 1) {
            const double a = v[0] * kPi / 180, ca = std::cos(a), sa = std::sin(a);
            // The sine stands in the first row because points are row vectors: rotate(90) takes
            // (1, 0) to (0, 1).
            f[0][0] = ca;
            f[0][1] = sa;
            f[1][0] = -sa;
            f[1][1] = ca;
            if (n >= 3) {
                // Rotation about a point: move the centre to the origin, turn, move back. With
                // rotate(90 10 0) the point (10, 0) goes to (0, 0) and returns to (10, 0).
                TMatrixD t1 = IdentityMatrixD, t2 = IdentityMatrixD;
                t1[2][0] = -v[1];
                t1[2][1] = -v[2];
                t2[2][0] = v[1];
                t2[2][1] = v[2];
                f = MatrixMultiplyD(MatrixMultiplyD(t1, f), t2);
            }
        } else if (name == "skewx" && n >= 1)
            f[1][0] = std::tan(v[0] * kPi / 180);
        else if (name == "skewy" && n >= 1)
            f[0][1] = std::tan(v[0] * kPi / 180);
        else
            break;
        // The rightmost transform of the list acts first.
        parsed = MatrixMultiplyD(f, parsed);
    }
    // The parsed list acts before whatever m already held, so the caller must pass an initialised
    // matrix.
    m = MatrixMultiplyD(parsed, m);
}

TRectWH ParseViewBox(const QByteArray& s)
{
    TSvgScan sc(s);
    double v[4];
    // All four numbers are required; with fewer the result is an empty rectangle. Width and height
    // are passed on as read, whatever their sign.
    for (double& x : v)
        if (!sc.ReadNextNumber(x))
            return {};
    return {v[0], v[1], v[2], v[3]};
}

TPathD ParsePoints(const QByteArray& s)
{
    TSvgScan sc(s);
    TPathD r;
    double x, y;
    // Points are added in pairs, so an odd coordinate at the end is dropped: "1,2 3" gives one
    // point.
    while (sc.ReadNextNumber(x) && sc.ReadNextNumber(y))
        r.push_back({x, y});
    return r;
}

void ParseDashArray(const QByteArray& s, std::vector<double>& dashes)
{
    TSvgScan sc(s);
    // Appends to what dashes already holds, and those entries count towards the limit, which
    // bounds the list however long the text is.
    while (dashes.size() < kSvgMaxDashes) {
        sc.SkipBlanksAndComma();
        double v;
        if (!sc.ReadNumber(v))
            break;
        // A unit after the number is ignored.
        while (sc.p < sc.end && ((*sc.p >= 'a' && *sc.p <= 'z') || (*sc.p >= 'A' && *sc.p <= 'Z') || *sc.p == '%'))
            ++sc.p;
        dashes.push_back(v);
    }
}

// A base of 1 turns a percentage into a fraction, so "50%" and "0.5" both give 0.5. The result is
// not clamped.
double ParseOffset(const QByteArray& s) { return ParseLength(s).GetValue(1); }

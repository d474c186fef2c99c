#pragma once
// Readers of SVG attribute values: numbers, lengths with units, colours, opacities, references,
// transform lists, view boxes, point lists and dash arrays. Values are UTF-8 bytes from a hostile
// file; numbers always use "." whatever the user's locale, and nothing here raises.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using TColor32 = uint32_t;

// Marks of a value that was not given.
inline constexpr TColor32 ColorUnset = 0x00010001;
inline constexpr TColor32 ColorCurrent = 0x00010002;
inline constexpr double ValueUnset = -std::numeric_limits<double>::infinity();

enum class TSvgUnit : uint8_t { Undefined, Number, Percent, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Deg, Rad };

// A number with its unit as written.
struct TValue {
    double rawVal = ValueUnset;
    TSvgUnit unitType = TSvgUnit::Number;

    bool IsValid() const { return unitType != TSvgUnit::Undefined && rawVal != ValueUnset; }
    void SetValue(double v, TSvgUnit u = TSvgUnit::Number)
    {
        rawVal = v;
        unitType = u;
    }
    // In user units: px and plain numbers as they are, % of relSize, em and ex of relSize (16 and 8
    // without one), absolute units at 96 per inch, rad in degrees. 0 when not set.
    double GetValue(double relSize = 0) const;
};

struct TValuePt {
    TValue X, Y;
    bool IsValid() const { return X.IsValid() && Y.IsValid(); }
};

struct TValueRecWH {
    TValue left, top, width, height;
};

struct TRectWH {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool IsEmpty() const { return !(Width > 0) || !(Height > 0); }
};

struct TPointD {
    double X = 0, Y = 0;
    friend bool operator==(const TPointD& a, const TPointD& b) { return a.X == b.X && a.Y == b.Y; }
};
using TPathD = std::vector<TPointD>;

// Row-vector affine matrix: (x, y) maps to (x m[0][0] + y m[1][0] + m[2][0], x m[0][1] + y m[1][1] + m[2][1]).
using TMatrixD = std::array<std::array<double, 3>, 3>;
inline constexpr TMatrixD IdentityMatrixD{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// a applied first, then b.
TMatrixD MatrixMultiplyD(const TMatrixD& a, const TMatrixD& b);
TPointD MatrixApplyD(const TMatrixD& m, const TPointD& p);

// --- Scanning ----------------------------------------------------------------------------------
// A cursor over a value's bytes.
struct TSvgScan {
    const char* p;
    const char* end;
    explicit TSvgScan(const QByteArray& s) : p(s.constData()), end(s.constData() + s.size()) {}
    TSvgScan(const char* b, const char* e) : p(b), end(e) {}
    bool AtEnd() const { return p >= end; }
    void SkipBlanks();
    // Blanks, at most one comma, blanks.
    void SkipBlanksAndComma();
    // After blanks and at most one comma: an optional "-", an optional "." and a digit.
    bool IsNumPending() const;
    // A number at the cursor (no blanks skipped): optional "-", digits with at most one ".", an
    // optional exponent. False leaves the cursor.
    bool ReadNumber(double& v);
    // Skips blanks and a comma, then reads a number.
    bool ReadNextNumber(double& v);
    // A number followed by an optional unit.
    bool ReadLength(TValue& v);
};

// --- Attribute values --------------------------------------------------------------------------
// A length; a value not beginning with a number gives the number 0.
TValue ParseLength(const QByteArray& s);
// Updates c from a colour text; a text that is no colour leaves c (see the alpha rule there).
void ParseColor(const QByteArray& s, TColor32& c);
// A plain number clamped to 0..1 (a unit is ignored); false (o unchanged) when not a number.
bool ParseOpacity(const QByteArray& s, double& o);
// Sets the alpha byte of c from an opacity text (stop-opacity).
void SetOpacityInColor(TColor32& c, const QByteArray& s);
// "url(#id)", "#id" or "id" up to ")" : the id.
QByteArray ExtractRefId(const QByteArray& s);
// Composes a transform list onto m (the parsed transform first, then m).
void ParseTransform(const QByteArray& s, TMatrixD& m);
// Four numbers; (0, 0, 0, 0) when any is missing.
TRectWH ParseViewBox(const QByteArray& s);
// Pairs of numbers; a trailing single number is dropped.
TPathD ParsePoints(const QByteArray& s);
// Dash array entries kept at most: the draw data, its array included, is copied for every element
// of the import walk, so a hostile array of a million numbers would be copied a million times.
inline constexpr size_t kSvgMaxDashes = 256;
// Appends every number of the value (units ignored), up to kSvgMaxDashes entries in all.
void ParseDashArray(const QByteArray& s, std::vector<double>& dashes);
// A number or percentage with reference size 1.
double ParseOffset(const QByteArray& s);
// Lower case ASCII, trimmed of blanks.
QByteArray SvgLower(const QByteArray& s);

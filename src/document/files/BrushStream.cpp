/*
 * Saves fill and stroke brushes as a binary stream of named, typed properties that starts with
 * TPF0, and loads them back. To save, WriteBrushCore and the stroke function push entries through
 * TCompWriter, leaving out values equal to their defaults. To load, TCompReader first parses the
 * whole stream into a list of name and value pairs; then ApplyCoreEntry and the stroke loader
 * apply these in stream order to a brush preset with the same defaults. Malformed data or a known
 * entry of the wrong form gives a null brush, while an unknown name is skipped. Floating-point
 * properties travel as 80-bit extended values, converted by the two functions at the top.
 */
#include "document/files/BrushStream.h"
#include "document/files/DocRecords.h"
#include "document/files/QoiCodec.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

// --- 80-bit extended floats -----------------------------------------------------------------------

void DoubleToExtended80(double v, uint8_t out[10])
{
    // The result is a 64-bit significand with an explicit leading bit, then 15 exponent bits and
    // the sign. Zero keeps both significand and exponent at 0. 1.0 gives significand 2^63 and
    // exponent 16383, so the bytes are seven 00, then 80 FF 3F.
    uint64_t mant = 0;
    // signbit rather than a comparison with 0, so that -0.0 keeps its sign.
    uint16_t se = std::signbit(v) ? 0x8000 : 0;
    if (std::isnan(v)) {
        se |= 0x7FFF;
        mant = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        se |= 0x7FFF;
        mant = 0x8000000000000000ull;
    } else if (v != 0) {
        // frexp also normalises subnormal doubles, so they need no case of their own: the extended
        // exponent range holds them as normal numbers.
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e); // |v| = m 2^e, m in [0.5, 1)
        // m 2^64 is exact: a double has 53 significant bits.
        mant = uint64_t(std::ldexp(m, 64));
        // The significand stands for a value in [1, 2) while frexp gives [0.5, 1), hence e - 1
        // before the bias. For 1.0, e is 1 and the field becomes 16383.
        se |= uint16_t(e - 1 + 16383);
    }
    // Lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(mant >> (8 * i));
    out[8] = uint8_t(se);
    out[9] = uint8_t(se >> 8);
}

// Inverse of DoubleToExtended80 for every finite double, and it rounds extended values that have
// more bits than a double. A value too large for a double comes out infinite, so callers test the
// result with isfinite.
double Extended80ToDouble(const uint8_t in[10])
{
    uint64_t mant = 0;
    for (int i = 0; i < 8; ++i)
        mant |= uint64_t(in[i]) << (8 * i);
    const uint16_t se = uint16_t(in[8] | in[9] << 8);
    const bool neg = (se & 0x8000) != 0;
    const int exp = se & 0x7FFF;
    double v;
    if (exp == 0x7FFF) {
        // The shift discards the explicit leading bit, so infinity is recognised by the 63 bits
        // below it being zero.
        v = (mant << 1) == 0 ? INFINITY : NAN;
    } else if (mant == 0) {
        v = 0;
    } else {
        // value = mant 2^e2. Round once, to nearest even, at the last bit the double keeps: 53
        // significant bits, or fewer where the result is subnormal (lowest bit 2^-1074). Rounding
        // to 53 bits first and then again to the subnormal grid can be off by one unit.
        const int e2 = (exp == 0 ? 1 : exp) - 16383 - 63;
        // The leading bit is searched for, not assumed to be bit 63, because a subnormal or
        // unnormalised significand has zeros at the top.
        const int top = 63 - std::countl_zero(mant); // weight of the leading bit: 2^(top + e2)
        // Number of low bits to round away. For 1.0, top is 63 and e2 is -63, so drop is max(11,
        // -1011) = 11; kept becomes 2^52 and ldexp(2^52, -52) gives 1 again.
        int drop = std::max(top + 1 - 53, -1074 - e2);
        // With more than 64 bits to drop, the value is below half the smallest subnormal and
        // rounds to zero. This also keeps the shifts below within their width.
        if (drop > 64) {
            v = 0;
        } else {
            uint64_t kept = mant;
            if (drop > 0) {
                // A drop of exactly 64 is handled apart because shifting a 64-bit value by 64 is
                // undefined; the whole significand is then the remainder.
                const uint64_t rest = drop == 64 ? mant : mant & ((uint64_t(1) << drop) - 1);
                const uint64_t half = uint64_t(1) << (drop - 1);
                kept = drop == 64 ? 0 : mant >> drop;
                // Ties go to the even neighbour. The increment may carry kept up to 2^53, which a
                // double still holds exactly.
                if (rest > half || (rest == half && (kept & 1)))
                    ++kept;
            } else {
                // A negative drop means there are bits to spare, so nothing is shifted and the
                // exponent passed to ldexp must stay e2.
                drop = 0;
            }
            v = std::ldexp(double(kept), e2 + drop); // exact: kept has at most 53 bits
        }
    }
    // Negating a zero gives -0.0, so the sign of zero survives the round trip.
    return neg ? -v : v;
}

namespace {

// Value types of the component stream.
enum : uint8_t {
    // Zero is also the end mark of lists and collections, so Value takes a 0 there as the end and
    // not as a null element.
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// These tables are indexed by the integer value of the matching enum when writing, and IdentIndex
// casts the position back when reading. Their order must therefore follow the enums, and a new
// enum value needs its name here.
const char* const KindNames[] = {"None", "Solid", "Gradient", "Bitmap"};
const char* const DashNames[] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Custom"};
const char* const JoinNames[] = {"Miter", "Round", "Bevel"};
const char* const CapNames[] = {"Flat", "Round"};
const char* const WrapNames[] = {"Tile", "TileOriginal", "TileStretch"};

// Builds one object's stream: the constructor writes the header, the callers append entries, and
// Finish closes it. Finish must be called once, after the last entry.
class TCompWriter {
public:
    TCompWriter()
    {
        W.Bytes(QByteArray("TPF0", 4));
        ShortStr("TSaver");
        // An empty object name, which is a single zero length byte.
        ShortStr("");
    }
    void ShortStr(const QByteArray& s)
    {
        // The length has one byte, so s must not exceed 255 bytes. An empty s would read as the
        // end of the entries, so it cannot serve as a property name.
        W.U8(uint8_t(s.size()));
        W.Bytes(s);
    }
    void Name(const char* path) { ShortStr(QByteArray(path)); }
    void IntValue(int32_t v)
    {
        // Takes the narrowest type that holds the value. 200 does not fit 8 bits and becomes
        // vaInt16 with bytes C8 00; the colour 0xFFFFFFFF arrives as -1 and takes just one byte,
        // FF.
        if (v >= -128 && v <= 127) {
            W.U8(vaInt8);
            W.U8(uint8_t(int8_t(v)));
        } else if (v >= -32768 && v <= 32767) {
            W.U8(vaInt16);
            W.U8(uint8_t(v));
            W.U8(uint8_t(v >> 8));
        } else {
            W.U8(vaInt32);
            W.I32(v);
        }
    }
    void FloatValue(double v)
    {
        uint8_t b[10];
        DoubleToExtended80(v, b);
        W.U8(vaExtended);
        W.Bytes(QByteArray(reinterpret_cast<const char*>(b), 10));
    }
    void IdentValue(const char* id)
    {
        // The two booleans are type bytes without any text, so they must not be written as
        // identifiers.
        if (std::strcmp(id, "False") == 0) {
            W.U8(vaFalse);
        } else if (std::strcmp(id, "True") == 0) {
            W.U8(vaTrue);
        } else {
            W.U8(vaIdent);
            ShortStr(QByteArray(id));
        }
    }
    void BinaryValue(const QByteArray& b)
    {
        W.U8(vaBinary);
        W.I32(int32_t(b.size()));
        W.Bytes(b);
    }
    // An entry is its path followed directly by its value, the order in which Entries reads them;
    // the comma operator guarantees that sequence.
    void Int(const char* path, int32_t v) { Name(path), IntValue(v); }
    void Float(const char* path, double v) { Name(path), FloatValue(v); }
    void Ident(const char* path, const char* id) { Name(path), IdentValue(id); }
    void Binary(const char* path, const QByteArray& b) { Name(path), BinaryValue(b); }
    QByteArray Finish()
    {
        // A zero-length name is what ends the loop in Entries.
        W.U8(0); // end of properties
        W.U8(0); // no child objects
        return W.Data();
    }
    // Open to WriteBrushCore, which writes the collection and list marks itself.
    TLEWriter W;
};

// The entries of TBrush, shared by fill and stroke brushes (a stroke has no gradient or bitmap of
// its own in this system, so only colour and kind apply to it).
void WriteBrushCore(TCompWriter& w, TBrushKind kind, uint32_t color, TBrushKind defaultKind, const TBrush* fill)
{
    // Colour 0 is left out because both loaders start from 0.
    if (kind == TBrushKind::Solid && color != 0)
        w.Int("SaveObject.Color", int32_t(color));
    if (fill && kind == TBrushKind::Bitmap) {
        // A null picture gets no entry, so the brush loads with its kind set to Bitmap but no
        // picture assigned.
        if (!fill->Bitmap.isNull())
            w.Binary("SaveObject.Bitmap.Bitmap", QoiEncode(fill->Bitmap));
        if (fill->WrapMode != TWrapMode::Tile)
            w.Ident("SaveObject.Bitmap.WrapMode", WrapNames[int(fill->WrapMode)]);
    }
    // An omitted kind reads back as the loader's starting kind: Gradient for a fill, Solid for a
    // stroke. The defaultKind passed in has to agree with that, or the brush changes kind on
    // loading.
    if (kind != defaultKind)
        w.Ident("SaveObject.Kind", KindNames[int(kind)]);
    if (fill && kind == TBrushKind::Gradient) {
        const TGradient& g = fill->Gradient;
        w.Name("SaveObject.Gradient.Points");
        // Each stop is a vaList mark, its Color and Offset entries and a zero that acts as an
        // empty name; one more zero ends the collection. All stops are written, since the loader
        // replaces the whole list.
        w.W.U8(vaCollection);
        for (const TGradientPoint& p : g.Points) {
            w.W.U8(vaList);
            w.Int("Color", int32_t(p.Color));
            w.Float("Offset", p.Offset);
            w.W.U8(0);
        }
        w.W.U8(0);
        if (g.Style == TGradientStyle::Radial) {
            w.Ident("SaveObject.Gradient.Style", "Radial");
            const TGradientTransform& t = g.RadialTransform;
            // A default-constructed transform to compare with: only fields that differ from it are
            // written, and the loader leaves the others as the new brush has them.
            const TGradientTransform d;
            if (t.Position.X != d.Position.X)
                w.Float("SaveObject.Gradient.RadialTransform.Position.X", t.Position.X);
            if (t.Position.Y != d.Position.Y)
                w.Float("SaveObject.Gradient.RadialTransform.Position.Y", t.Position.Y);
            if (t.RotationCenter.X != d.RotationCenter.X)
                w.Float("SaveObject.Gradient.RadialTransform.RotationCenter.X", t.RotationCenter.X);
            if (t.RotationCenter.Y != d.RotationCenter.Y)
                w.Float("SaveObject.Gradient.RadialTransform.RotationCenter.Y", t.RotationCenter.Y);
            if (t.Scale.X != d.Scale.X)
                w.Float("SaveObject.Gradient.RadialTransform.Scale.X", t.Scale.X);
            if (t.Scale.Y != d.Scale.Y)
                w.Float("SaveObject.Gradient.RadialTransform.Scale.Y", t.Scale.Y);
        } else {
            // The defaults for a linear gradient are start (0, 0) and stop (0, 1), so
            // StopPosition.Y is the one coordinate compared with 1.
            if (g.StartPosition.X != 0)
                w.Float("SaveObject.Gradient.StartPosition.X", g.StartPosition.X);
            if (g.StartPosition.Y != 0)
                w.Float("SaveObject.Gradient.StartPosition.Y", g.StartPosition.Y);
            if (g.StopPosition.X != 0)
                w.Float("SaveObject.Gradient.StopPosition.X", g.StopPosition.X);
            if (g.StopPosition.Y != 1)
                w.Float("SaveObject.Gradient.StopPosition.Y", g.StopPosition.Y);
        }
    }
}

// --- Reading --------------------------------------------------------------------------------------

struct TCompValue;
using TCompEntries = std::vector<std::pair<QByteArray, TCompValue>>;

// One parsed value. Type decides which field counts: Int for integers, Float for real, currency
// and date types, Text for strings and binary data, Items for a collection with one entry list per
// item. Booleans, null and nil are told by Type alone, and the contents of sets and plain lists
// are not kept.
struct TCompValue {
    uint8_t Type = vaNull;
    int64_t Int = 0;
    double Float = 0;
    QByteArray Text; // identifier or binary bytes
    std::vector<TCompEntries> Items;
};

// Forward-only cursor over the stream. Reads are bounds-checked through Need and report false on
// failure; after a false the position is not restored, so the parse has to be abandoned.
class TCompReader {
public:
    explicit TCompReader(const QByteArray& d) : FData(d) {}

    // Refuses negative counts, which a damaged 32-bit length can yield. The sum is done in 64 bits
    // so that a large count cannot wrap past the check.
    bool Need(int64_t n) const { return n >= 0 && FPos + n <= FData.size(); }
    bool U8(uint8_t& v)
    {
        if (!Need(1))
            return false;
        v = uint8_t(FData.at(qsizetype(FPos++)));
        return true;
    }
    bool Raw(int64_t n, QByteArray& out)
    {
        if (!Need(n))
            return false;
        out = FData.mid(FPos, n);
        FPos += n;
        return true;
    }
    bool I32(int32_t& v)
    {
        QByteArray b;
        if (!Raw(4, b))
            return false;
        v = TLEReader(reinterpret_cast<const uint8_t*>(b.constData())).I32();
        return true;
    }
    bool ShortStr(QByteArray& s)
    {
        uint8_t n;
        return U8(n) && Raw(n, s);
    }

    bool Value(TCompValue& v, int depth)
    {
        // The depth limit keeps nested lists in a damaged stream from exhausting the stack. A
        // property's own value is at depth 0, and 8 is the deepest level accepted.
        if (depth > 8 || !U8(v.Type))
            return false;
        QByteArray b;
        switch (v.Type) {
        case vaInt8:
            if (!Raw(1, b))
                return false;
            v.Int = int8_t(b[0]);
            return true;
        case vaInt16:
            if (!Raw(2, b))
                return false;
            // The uint8_t casts stop a low byte of 80 or more from being sign-extended over the
            // high byte; the outer cast then restores the sign of the whole.
            v.Int = int16_t(uint8_t(b[0]) | uint8_t(b[1]) << 8);
            return true;
        case vaInt32: {
            int32_t i;
            if (!I32(i))
                return false;
            v.Int = i;
            return true;
        }
        case vaInt64:
        case vaCurrency:
        case vaDate:
        case vaDouble:
            if (!Raw(8, b))
                return false;
            // Currency is a 64-bit integer counting ten-thousandths, so 12500 is read as 1.25. A
            // date has the same form as a double.
            if (v.Type == vaInt64)
                v.Int = int64_t(TLEReader(reinterpret_cast<const uint8_t*>(b.constData())).U64());
            else if (v.Type == vaDouble || v.Type == vaDate)
                std::memcpy(&v.Float, b.constData(), 8);
            else
                v.Float = double(int64_t(TLEReader(reinterpret_cast<const uint8_t*>(b.constData())).U64())) / 10000.0;
            return v.Type == vaInt64 || std::isfinite(v.Float);
        case vaSingle: {
            if (!Raw(4, b))
                return false;
            v.Float = TLEReader(reinterpret_cast<const uint8_t*>(b.constData())).F32();
            return std::isfinite(v.Float);
        }
        case vaExtended:
            if (!Raw(10, b))
                return false;
            v.Float = Extended80ToDouble(reinterpret_cast<const uint8_t*>(b.constData()));
            // Covers stored infinities and NaN as well as finite extended values beyond the range
            // of a double; either one fails the whole parse.
            return std::isfinite(v.Float);
        case vaString:
        case vaIdent: return ShortStr(v.Text);
        case vaLString:
        case vaUTF8String:
        case vaBinary: {
            int32_t n;
            return I32(n) && Raw(n, v.Text); // Raw refuses a count beyond what is left
        }
        case vaWString: {
            int32_t n;
            // The count is in 16-bit characters, hence twice as many bytes, multiplied in 64 bits
            // to avoid overflow. Text receives the raw bytes, not converted.
            return I32(n) && n >= 0 && Raw(int64_t(n) * 2, v.Text);
        }
        case vaFalse:
        case vaTrue:
        case vaNull:
        case vaNil: return true;
        // Member names up to an empty one; they are read only to move past the set.
        case vaSet:
            for (;;) {
                QByteArray s;
                if (!ShortStr(s))
                    return false;
                if (s.isEmpty())
                    return true;
            }
        case vaList:
            for (;;) {
                if (!Need(1))
                    return false;
                // Peeks without consuming, because a byte other than zero is the type byte that
                // the nested Value call has to read itself.
                if (FData.at(qsizetype(FPos)) == 0) {
                    ++FPos;
                    return true;
                }
                TCompValue sub;
                if (!Value(sub, depth + 1))
                    return false;
            }
        case vaCollection:
            for (;;) {
                uint8_t t;
                if (!U8(t))
                    return false;
                if (t == 0)
                    return true;
                if (t != vaList) {
                    // An item may carry an order value before its list.
                    --FPos;
                    // The byte just read was the order value's type, so the cursor went back for
                    // Value to read it again. The order is then dropped, and items stay in stream
                    // sequence. For example, 02 05 01 is an order of 5 followed by the start of
                    // the item's list.
                    TCompValue order;
                    if (!Value(order, depth + 1) || !U8(t) || t != vaList)
                        return false;
                }
                TCompEntries item;
                // The zero that closes the item's list is the empty name at which Entries stops,
                // so no separate end mark is read here.
                if (!Entries(item, depth + 1))
                    return false;
                v.Items.push_back(std::move(item));
            }
        // The length of an unknown type cannot be told, so there is no way to skip it and go on.
        default: return false;
        }
    }

    // Name-value pairs up to the terminating empty name.
    bool Entries(TCompEntries& out, int depth)
    {
        for (;;) {
            QByteArray name;
            if (!ShortStr(name))
                return false;
            if (name.isEmpty())
                return true;
            TCompValue v;
            if (!Value(v, depth))
                return false;
            // Repeated names are all kept in order; as the loaders apply them in turn, the last
            // one wins.
            out.emplace_back(std::move(name), std::move(v));
        }
    }

    // Expects the signature, class name, object name, properties and a zero for no child objects.
    // The two names are read past without being compared. On false, props may already hold some
    // entries.
    bool Parse(TCompEntries& props)
    {
        QByteArray sig, cls, objName;
        if (!Raw(4, sig) || sig != "TPF0" || !ShortStr(cls) || !ShortStr(objName))
            return false;
        if (!Entries(props, 0))
            return false;
        uint8_t children;
        return U8(children) && children == 0;
    }

private:
    // A reference, so the byte array must outlive the reader.
    const QByteArray& FData;
    int64_t FPos = 0;
};

// Position of an identifier in a name table, by exact, case-sensitive match. Empty for an unknown
// name and also for text stored as a string type.
template <size_t N>
std::optional<int> IdentIndex(const TCompValue& v, const char* const (&names)[N])
{
    if (v.Type != vaIdent)
        return std::nullopt;
    for (size_t i = 0; i < N; ++i)
        if (v.Text == names[i])
            return int(i);
    return std::nullopt;
}

bool IsInt(const TCompValue& v)
{
    return v.Type == vaInt8 || v.Type == vaInt16 || v.Type == vaInt32 || v.Type == vaInt64;
}
// Meaningful only after IsFloat has accepted the value: for a non-numeric type it would simply
// give 0.
double AsFloat(const TCompValue& v) { return IsInt(v) ? double(v.Int) : v.Float; }
// A number the brush's single-precision field can hold: a larger extended value would become an
// infinite thickness or position, which the next save writes and the next load refuses.
bool IsFloat(const TCompValue& v)
{
    // Integers are accepted where a real is expected. The test is made after narrowing: 1e39 is
    // finite as a double but infinite as a float, so it is refused.
    return (v.Type == vaExtended || v.Type == vaSingle || v.Type == vaDouble || IsInt(v)) &&
           std::isfinite(float(AsFloat(v)));
}

// Applies one entry of the brush core; false when a known entry holds a value of the wrong form.
bool ApplyCoreEntry(const QByteArray& name, const TCompValue& v, TBrushKind& kind, uint32_t& color, TBrush* fill,
                    bool& known)
{
    // known tells the caller whether the name belongs to the core, apart from the return value: an
    // unknown name returns true with known false, so the caller may try it or ignore it.
    known = true;
    if (name == "SaveObject.Color") {
        if (!IsInt(v))
            return false;
        // The cast turns negative integers back into colours, so a stored -1 is 0xFFFFFFFF. The
        // test below uses the kind set so far, which makes the order of the Color and Kind entries
        // matter.
        color = uint32_t(v.Int);
        // Colouring a gradient brush recolours its gradient's first stop.
        if (fill && kind == TBrushKind::Gradient && !fill->Gradient.Points.empty())
            fill->Gradient.Points.front().Color = color;
        return true;
    }
    if (name == "SaveObject.Kind") {
        if (v.Type == vaIdent && v.Text == "Resource") {
            kind = TBrushKind::None; // style resources do not exist here
            return true;
        }
        const auto k = IdentIndex(v, KindNames);
        if (!k)
            return false;
        kind = TBrushKind(*k);
        return true;
    }
    // A stroke passes no fill. Its gradient and bitmap names count as unknown, and the stroke
    // loader gets to try its own names.
    if (!fill) {
        known = false;
        return true;
    }
    TGradient& g = fill->Gradient;
    if (name == "SaveObject.Gradient.Points") {
        if (v.Type != vaCollection)
            return false;
        // The stops are gathered apart and replace the old list as a whole, so an empty collection
        // leaves no stops. Inside a stop, an entry of the wrong form is passed over and the
        // point's default stays, unlike the properties outside, which fail the load.
        std::vector<TGradientPoint> pts;
        for (const TCompEntries& item : v.Items) {
            TGradientPoint p;
            for (const auto& [n, iv] : item) {
                if (n == "Color" && IsInt(iv))
                    p.Color = uint32_t(iv.Int);
                else if (n == "Offset" && IsFloat(iv))
                    p.Offset = float(AsFloat(iv));
            }
            pts.push_back(p);
        }
        g.Points = std::move(pts);
        return true;
    }
    if (name == "SaveObject.Gradient.Style") {
        if (v.Type != vaIdent)
            return false;
        // An identifier other than Radial is read as Linear.
        g.Style = v.Text == "Radial" ? TGradientStyle::Radial : TGradientStyle::Linear;
        return true;
    }
    struct TFloatField {
        const char* Name;
        float* Field;
    };
    // Maps each path to the field it sets in this fill, so one loop can check and store them all.
    const TFloatField floats[] = {
        {"SaveObject.Gradient.StartPosition.X", &g.StartPosition.X},
        {"SaveObject.Gradient.StartPosition.Y", &g.StartPosition.Y},
        {"SaveObject.Gradient.StopPosition.X", &g.StopPosition.X},
        {"SaveObject.Gradient.StopPosition.Y", &g.StopPosition.Y},
        {"SaveObject.Gradient.RadialTransform.Position.X", &g.RadialTransform.Position.X},
        {"SaveObject.Gradient.RadialTransform.Position.Y", &g.RadialTransform.Position.Y},
        {"SaveObject.Gradient.RadialTransform.RotationCenter.X", &g.RadialTransform.RotationCenter.X},
        {"SaveObject.Gradient.RadialTransform.RotationCenter.Y", &g.RadialTransform.RotationCenter.Y},
        {"SaveObject.Gradient.RadialTransform.Scale.X", &g.RadialTransform.Scale.X},
        {"SaveObject.Gradient.RadialTransform.Scale.Y", &g.RadialTransform.Scale.Y},
    };
    for (const TFloatField& f : floats)
        if (name == f.Name) {
            if (!IsFloat(v))
                return false;
            *f.Field = float(AsFloat(v));
            return true;
        }
    if (name == "SaveObject.Bitmap.Bitmap") {
        if (v.Type != vaBinary)
            return false;
        fill->Bitmap = QoiDecode(v.Text); // an undecodable picture leaves the brush without one
        return true;
    }
    if (name == "SaveObject.Bitmap.WrapMode") {
        const auto k = IdentIndex(v, WrapNames);
        if (!k)
            return false;
        fill->WrapMode = TWrapMode(*k);
        return true;
    }
    // Reported but not treated as an error, so a stream with additional properties still loads.
    known = false;
    return true;
}

} // namespace

QByteArray FillBrushToComponentStream(const TBrush& brush, TBrushKind defaultKind)
{
    TCompWriter w;
    WriteBrushCore(w, brush.Kind, brush.Color, defaultKind, &brush);
    return w.Finish();
}

QByteArray StrokeBrushToComponentStream(const TStrokeBrush& brush, TBrushKind defaultKind)
{
    TCompWriter w;
    // The null fill keeps gradient and bitmap entries out of the stream, whatever the kind.
    WriteBrushCore(w, brush.Kind, brush.Color, defaultKind, nullptr);
    if (brush.Thickness != 1)
        w.Float("SaveObject.Thickness", brush.Thickness);
    if (brush.Cap != TStrokeCap::Flat)
        w.Ident("SaveObject.Cap", CapNames[int(brush.Cap)]);
    if (brush.Dash != TStrokeDash::Solid)
        w.Ident("SaveObject.Dash", DashNames[int(brush.Dash)]);
    if (brush.Join != TStrokeJoin::Miter)
        w.Ident("SaveObject.Join", JoinNames[int(brush.Join)]);
    // The pattern is packed as a count, the lengths and then the offset: {3, 1} with offset 0.5
    // takes 4 + 8 + 4 = 16 bytes. DashOffset is saved only along with a custom pattern.
    if (brush.Dash == TStrokeDash::Custom) {
        TLEWriter b;
        b.I32(int32_t(brush.CustomDash.size()));
        for (float d : brush.CustomDash)
            b.F32(d);
        b.F32(brush.DashOffset);
        w.Binary("SaveObject.CustomDash", b.Data());
    }
    return w.Finish();
}

std::unique_ptr<TShapeFillBrush> FillBrushFromComponentStream(const QByteArray& data)
{
    TCompEntries props;
    if (!TCompReader(data).Parse(props))
        return nullptr;
    auto b = std::make_unique<TShapeFillBrush>();
    // These must be set before the entries are applied, because the writer leaves out a kind equal
    // to its default and a colour of 0.
    b->Kind = TBrushKind::Gradient;
    b->DefaultKind = TBrushKind::Gradient;
    b->Color = 0;
    for (const auto& [name, v] : props) {
        // Set by ApplyCoreEntry but not looked at here, since a fill has no entries outside the
        // core and other names are ignored.
        bool known;
        if (!ApplyCoreEntry(name, v, b->Kind, b->Color, b.get(), known))
            return nullptr;
    }
    return b;
}

std::unique_ptr<TShapeStrokeBrush> StrokeBrushFromComponentStream(const QByteArray& data)
{
    TCompEntries props;
    if (!TCompReader(data).Parse(props))
        return nullptr;
    auto b = std::make_unique<TShapeStrokeBrush>();
    // The starting kind is Solid, not Gradient as for fills; a stream without a Kind entry depends
    // on it.
    b->Kind = TBrushKind::Solid;
    b->DefaultKind = TBrushKind::Solid;
    b->Color = 0;
    for (const auto& [name, v] : props) {
        bool known;
        if (!ApplyCoreEntry(name, v, b->Kind, b->Color, nullptr, known))
            return nullptr;
        if (known)
            continue;
        if (name == "SaveObject.Thickness") {
            if (!IsFloat(v))
                return nullptr;
            b->Thickness = float(AsFloat(v));
        } else if (name == "SaveObject.Cap") {
            const auto k = IdentIndex(v, CapNames);
            if (!k)
                return nullptr;
            b->Cap = TStrokeCap(*k);
        } else if (name == "SaveObject.Dash") {
            const auto k = IdentIndex(v, DashNames);
            if (!k)
                return nullptr;
            b->Dash = TStrokeDash(*k);
        } else if (name == "SaveObject.Join") {
            const auto k = IdentIndex(v, JoinNames);
            if (!k)
                return nullptr;
            b->Join = TStrokeJoin(*k);
        } else if (name == "SaveObject.CustomDash") {
            // 8 bytes is the smallest valid block: a count of 0 and the offset.
            if (v.Type != vaBinary || v.Text.size() < 8)
                return nullptr;
            const auto* p = reinterpret_cast<const uint8_t*>(v.Text.constData());
            TLEReader rd(p);
            const int32_t m = rd.I32();
            // Checked before the reserve and the reads below, so a damaged count can neither ask
            // for a huge buffer nor read past the data. A count of 2 needs 2 * 4 + 8 = 16 bytes;
            // the 64-bit product cannot overflow.
            if (m < 0 || int64_t(m) * 4 + 8 > v.Text.size())
                return nullptr;
            std::vector<float> dash;
            dash.reserve(size_t(m));
            for (int32_t i = 0; i < m; ++i)
                dash.push_back(rd.F32());
            b->CustomDash = std::move(dash);
            b->DashOffset = rd.F32();
        }
    }
    return b;
}

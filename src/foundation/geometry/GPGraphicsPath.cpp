/*
 * Extends the platform path data with shape-building calls and a binary record of its entries.
 * Lines and curves look at the last stored entry to decide whether they need a move first, so no
 * separate open-figure state has to be kept in step. Rectangles given as position and size are
 * turned into edges before they reach the base class. Loading checks the whole record before it
 * changes the path, so a refused record costs the caller nothing.
 */
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include <QtEndian>
#include <algorithm>
#include <bit>

static TRectF GPToRectF(const TGPRectF& r) { return TRectF(r.X, r.Y, r.X + r.Width, r.Y + r.Height); }

void TGPGraphicsPath::AddLine(float x0, float y0, float x1, float y1) { AddLine(TPointF(x0, y0), TPointF(x1, y1)); }

void TGPGraphicsPath::AddLine(const TPointF& p0, const TPointF& p1)
{
    if (!EqualsLastPt(p0))
        MoveTo(p0);
    LineTo(p1);
}

void TGPGraphicsPath::AddBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    AddBezierPts(TPointF(x0, y0), TPointF(x1, y1), TPointF(x2, y2), TPointF(x3, y3));
}

void TGPGraphicsPath::AddBezierPts(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3)
{
    if (!EqualsLastPt(p0))
        MoveTo(p0);
    CurveTo(p1, p2, p3);
}

void TGPGraphicsPath::AddLines(const TPointF* pts, int32_t count)
{
    if (!pts || count <= 1)
        return;
    // Each segment starts where the previous one ended, so only the first can need a move: three
    // points add at most one MoveTo and then two LineTo entries.
    for (int32_t i = 0; i + 1 < count; ++i)
        AddLine(pts[i], pts[i + 1]);
}

void TGPGraphicsPath::AddRectF(const TRectF& r) { AddRectangle(r); }
void TGPGraphicsPath::gpAddRectangle(const TGPRectF& r) { AddRectangle(GPToRectF(r)); }
void TGPGraphicsPath::gpAddRoundRect(const TGPRectF& r, float rx, float ry) { AddRectangle(GPToRectF(r), rx, ry); }
void TGPGraphicsPath::gpAddEllipse(const TGPRectF& r) { AddEllipse(GPToRectF(r)); }
void TGPGraphicsPath::gpAddEllipse(float x, float y, float w, float h) { gpAddEllipse(TGPRectF(x, y, w, h)); }

void TGPGraphicsPath::SimpleAddText(float fontSize, const TPointF& pt, const QString& text)
{
    if (text.isEmpty())
        return;
    // The text sits at the top-left of its layout box, unwrapped; the box only needs room for it.
    const float w = fontSize * float(text.size() + 2), h = fontSize * 1.5f;
    // The glyphs are built in a path of their own so that the shift below moves only them and not
    // the entries already here. For size 10 and three characters the layout box is 100 wide and 30
    // high.
    TPathData glyphs;
    if (!glyphs.AddText(text, QStringLiteral("Arial"), fontSize, TRectF(0, 0, 2 * w, 2 * h)))
        return;
    // The layout box has its top at 0; lifting it by 0.9 of the font size brings the baseline near
    // pt.Y. With size 10 and pt.Y 100 the top lands at 91.
    glyphs.Translate(pt.X, float(double(pt.Y) - 0.9 * fontSize));
    AddPath(glyphs);
}

bool TGPGraphicsPath::EqualsLastPt(const TPointF& p) const
{
    if (IsEmpty())
        return false;
    const TPathPoint& last = Entries().back();
    // After a Close the figure is finished, so whatever point that entry holds must not let a new
    // line continue it.
    if (last.Kind == TPathPointKind::Close)
        return false;
    return last.Point.X == p.X && last.Point.Y == p.Y;
}

void TGPGraphicsPath::gpGetBounds(TGPRectF& r) const
{
    const TRectF b = GetBounds();
    r = TGPRectF(b.Left, b.Top, b.Width(), b.Height());
}

void TGPGraphicsPath::Transform(const IMatrix& tm)
{
    if (!tm)
        return;
    ApplyMatrix(MatrixObjToMatrix(tm));
}

std::unique_ptr<TGPGraphicsPath> TGPGraphicsPath::Clone() const
{
    auto copy = std::make_unique<TGPGraphicsPath>();
    copy->Assign(*this);
    // The fill rule is a member of this class, not of the path data, so it is copied separately.
    copy->FFillWinding = FFillWinding;
    return copy;
}

std::unique_ptr<TGPGraphicsPath> TGPGraphicsPath::Clone(const TGPGraphicsPath* path)
{
    return path ? path->Clone() : nullptr;
}

// --- Stored record -----------------------------------------------------------------------------

namespace {
// A kind word plus two floats makes 4 + 4 + 4 bytes; the older form has a single kind byte, 1 + 4
// + 4.
constexpr int kEntrySize = 12;
constexpr int kLegacyEntrySize = 9;
constexpr int kHeaderSize = 5; // fill byte and count

// The count sits at byte 1 of the record and older entries are 9 bytes apart, so values are often
// unaligned; Qt's pointer forms accept any address.
void PutU32(char* at, uint32_t v) { qToLittleEndian(v, at); }
void PutF32(char* at, float v) { qToLittleEndian(std::bit_cast<uint32_t>(v), at); }
float GetF32(const char* at) { return std::bit_cast<float>(qFromLittleEndian<uint32_t>(at)); }
} // namespace

void TGPGraphicsPath::SaveToStream(TStream* s) const
{
    if (!s || IsEmpty())
        return;
    const auto& entries = Entries();
    // Two entries take 5 + 24 = 29 bytes.
    QByteArray bytes(qsizetype(kHeaderSize + kEntrySize * entries.size()), '\0');
    char* p = bytes.data();
    p[0] = FFillWinding ? 1 : 0;
    PutU32(p + 1, uint32_t(int32_t(entries.size())));
    p += kHeaderSize;
    for (const TPathPoint& e : entries) {
        PutU32(p, uint32_t(e.Kind)); // upper three bytes 0
        PutF32(p + 4, e.Point.X);
        PutF32(p + 8, e.Point.Y);
        p += kEntrySize;
    }
    s->WriteBuffer(bytes.constData(), bytes.size());
}

bool TGPGraphicsPath::LoadFromStream(TStream* s, int64_t recordSize)
{
    if (!s)
        return false;
    const int64_t start = s->Position();
    uint8_t fill;
    if (!s->TryReadU8(fill))
        return false;
    int32_t count;
    if (!s->TryReadI32(count)) {
        s->SetPosition(start);
        return false;
    }
    // What the entries may occupy: a recordSize of 29 leaves 24 bytes, and never more than the
    // stream still holds. A recordSize below the header size gives a negative number, which fits
    // no entry.
    const int64_t available = recordSize < 0 ? s->Remaining() : std::min(recordSize - kHeaderSize, s->Remaining());
    int entrySize = 0;
    // For two entries exactly 18 bytes mean the older form, while 24 or more mean the current one.
    // The older form has to match exactly, so such a record must end the stream or come with its
    // recordSize. The products are 64-bit because a large count times 12 would overflow an int32.
    if (count > 0 && available == int64_t(kLegacyEntrySize) * count)
        entrySize = kLegacyEntrySize;
    else if (count > 0 && int64_t(kEntrySize) * count <= available)
        entrySize = kEntrySize;
    // Also reached for a zero or negative count, since neither form accepts one.
    if (entrySize == 0) {
        s->SetPosition(start);
        return false;
    }

    const int64_t size = int64_t(entrySize) * count;
    // The size was checked against the bytes at hand, so a damaged count cannot ask for a huge
    // buffer.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (s->Read(bytes.data(), size) != size) {
        s->SetPosition(start);
        return false;
    }
    // Entries collect here first, so a bad kind halfway through leaves the path as it was.
    std::vector<TPathPoint> entries;
    entries.reserve(size_t(count));
    const char* p = bytes.constData();
    for (int32_t i = 0; i < count; ++i, p += entrySize) {
        const uint8_t kind = uint8_t(p[0]);
        if (kind > uint8_t(TPathPointKind::Close)) {
            s->SetPosition(start);
            return false;
        }
        // X follows the 32-bit kind word or the single kind byte; Y comes four bytes after X.
        const int at = entrySize == kEntrySize ? 4 : 1;
        entries.push_back({TPathPointKind(kind), TPointF(GetF32(p + at), GetF32(p + at + 4))});
    }
    // Nothing can refuse the record from here on, so fill rule and entries change together.
    FFillWinding = fill != 0;
    Entries() = std::move(entries);
    return true;
}

// Nothing is normalized: a negative width puts Max.X below Min.X.
TBounds2D GPRectToBounds(const TGPRectF& r) { return {{r.X, r.Y}, {r.X + r.Width, r.Y + r.Height}}; }

TGPRectF RectFToGPRect(const TRectF& r) { return TGPRectF(r.Left, r.Top, r.Width(), r.Height()); }

uint32_t MakeColorRGB(uint8_t r, uint8_t g, uint8_t b)
{
    // Red 255, green 128, blue 0 gives 0xFFFF8000.
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

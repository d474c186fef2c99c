/*
 * Turns small PNG records into mouse cursors and answers whether a key is down. Painter routines
 * draw each picture into a 32 x 32 image, a four-byte header is put before its PNG bytes, and the
 * registry keeps pointers into those records under ids that equal their list positions. A picture
 * is decoded only when a cursor or an image is asked for. Records and registry are function-local
 * statics built on first use. Key queries go through one replaceable function, with Qt's keyboard
 * modifiers as the fallback.
 */
#include "render/canvas/CustomCursorDataClass.h"
#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

// --- Cursor data -----------------------------------------------------------------------------------

namespace {

QImage DecodePng(const uint8_t* data, int32_t size)
{
    if (!data || size <= 0)
        return QImage();
    // fromRawData wraps the bytes without copying them, which is enough because decoding ends
    // before the call returns. Bytes that do not decode give a null image.
    return QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), size), "PNG");
}

} // namespace

// Copies pixel by pixel without scaling: a 48 x 20 picture keeps its left 32 columns and fills
// rows 0 to 19, while rows 20 to 31 stay transparent.
QImage TzCustomCursorData::BuildImage32x32() const
{
    // Converting a null image gives a null image again, so the one check below covers missing data
    // as well as a failed decode.
    const QImage src = DecodePng(DataPtr, DataSize).convertToFormat(QImage::Format_ARGB32);
    if (src.isNull() || src.width() == 0)
        return QImage();
    QImage buf(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; zero makes those the picture does not reach fully
    // transparent.
    buf.fill(0);
    for (int y = 0; y < std::min(src.height(), 32); ++y)
        for (int x = 0; x < std::min(src.width(), 32); ++x)
            buf.setPixel(x, y, src.pixel(x, y));
    return buf;
}

QImage TzCustomCursorData::BuildImage64x64() const
{
    const QImage src = DecodePng(DataPtr, DataSize).convertToFormat(QImage::Format_ARGB32);
    if (src.isNull() || src.width() == 0)
        return QImage();
    QImage buf(64, 64, QImage::Format_ARGB32);
    buf.fill(0);
    // The limit is 32 source pixels, not 64: the last one, 31, lands on 62 and 63, the final
    // positions of the buffer.
    for (int y = 0; y < std::min(src.height(), 32); ++y)
        for (int x = 0; x < std::min(src.width(), 32); ++x) {
            const QRgb c = src.pixel(x, y);
            // Source pixel (3, 5) fills (6, 10), (7, 10), (6, 11) and (7, 11), so edges stay hard
            // instead of being smoothed.
            buf.setPixel(2 * x, 2 * y, c);
            buf.setPixel(2 * x + 1, 2 * y, c);
            buf.setPixel(2 * x, 2 * y + 1, c);
            buf.setPixel(2 * x + 1, 2 * y + 1, c);
        }
    return buf;
}

std::unique_ptr<QCursor> TzCustomCursorData::BuildHIcon32x32() const
{
    const QImage img = BuildImage32x32();
    // A QPixmap needs a running GUI application, so without one the answer is null even for a good
    // picture.
    if (img.isNull() || !qGuiApp)
        return nullptr;
    return std::make_unique<QCursor>(QPixmap::fromImage(img), HotSpotX, HotSpotY);
}

std::unique_ptr<QCursor> TzCustomCursorData::BuildHIcon64x64() const
{
    const QImage img = BuildImage64x64();
    if (img.isNull() || !qGuiApp)
        return nullptr;
    // The hotspot has to follow the doubled pixels: (15, 22) becomes (30, 44).
    return std::make_unique<QCursor>(QPixmap::fromImage(img), HotSpotX * 2, HotSpotY * 2);
}

const QCursor* TzCustomCursorData::CachedIcon()
{
    // FTried is set before the build, so a failure is remembered too: later calls return null
    // without decoding again, even if a GUI application has started since. The object keeps
    // ownership of the returned cursor.
    if (!FHandle && !FTried) {
        FTried = true;
        ++FBuildCount;
        FHandle = BuildHIcon32x32();
    }
    return FHandle.get();
}

// --- Registry --------------------------------------------------------------------------------------

TzCustomPngCursorReg::TzCustomPngCursorReg() { FList.push_back(nullptr); }

int32_t TzCustomPngCursorReg::RegisterCustomCursorData(const uint8_t* p, int32_t DataLen)
{
    // Four header bytes and at least one byte of picture data are required.
    if (!p || DataLen < 5)
        return 0;
    auto d = std::make_unique<TzCustomCursorData>();
    d->Width = p[0];
    d->Height = p[1];
    d->HotSpotX = p[2];
    d->HotSpotY = p[3];
    d->DataPtr = p + 4;
    d->DataSize = DataLen - 4;
    // The size before the push is the position the entry will take. The constructor's placeholder
    // holds position 0, so the first record gets 1. The PNG is not decoded here, so an undecodable
    // one gets an id as well.
    d->Index = int32_t(FList.size());
    FList.push_back(std::move(d));
    return int32_t(FList.size()) - 1;
}

TzCustomCursorData* TzCustomPngCursorReg::GetCustomCursorData(int32_t index) const
{
    if (index <= 0 || index >= int32_t(FList.size()))
        return nullptr;
    return FList[size_t(index)].get();
}

// --- The program's cursor pictures -----------------------------------------------------------------

namespace {

// One built-in cursor: its hotspot and the routine that paints it. The lambdas in the table must
// stay without captures to convert to this plain function pointer.
struct TCursorPicture {
    uint8_t HotX, HotY;
    void (*Draw)(QPainter& p);
};

// A black stroke with a white rim, as system cursors are drawn.
void Outlined(QPainter& p, const QPainterPath& path, qreal width = 2)
{
    // White goes first and 2 wider, so the black stroke leaves a rim of 1 on each side: width 2
    // means 4 of white under 2 of black.
    p.strokePath(path, QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void FilledOutlined(QPainter& p, const QPainterPath& path)
{
    // Filling after the stroke hides the inner half of the white line, which leaves a rim of 1
    // outside the shape.
    p.strokePath(path, QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, Qt::black);
}

// An arrowhead at the path end whose direction is given in degrees (Qt's angle, y up).
QPainterPath Head(const QPointF& tip, qreal angleDeg)
{
    const qreal a = qDegreesToRadians(angleDeg);
    // d is the unit direction, with the sine negated because image y grows downwards, and n is
    // perpendicular to it. For angle 0 and tip (10, 10) the corners are (12, 10), (5, 14) and (5,
    // 6).
    const QPointF d(std::cos(a), -std::sin(a)), n(-d.y(), d.x());
    QPainterPath h;
    h.moveTo(tip + d * 2);
    h.lineTo(tip - d * 5 + n * 4);
    h.lineTo(tip - d * 5 - n * 4);
    h.closeSubpath();
    return h;
}

// An arc (rectangle, start and sweep in degrees) with heads at both ends.
void ArcArrow(QPainter& p, const QRectF& r, qreal start, qreal sweep)
{
    QPainterPath arc;
    // Starts the path on the arc itself; otherwise arcTo would first draw a line from the origin.
    arc.arcMoveTo(r, start);
    arc.arcTo(r, start, sweep);
    Outlined(p, arc);
    const qreal a0 = arc.angleAtPercent(0), a1 = arc.angleAtPercent(1);
    FilledOutlined(p, Head(arc.pointAtPercent(1), a1));
    // At its start the path's direction runs into the arc, so 180 degrees are added to make this
    // head point outwards.
    FilledOutlined(p, Head(arc.pointAtPercent(0), a0 + 180));
}

void Magnifier(QPainter& p, bool plus)
{
    QPainterPath ring;
    ring.addEllipse(QPointF(10, 10), 7, 7);
    Outlined(p, ring);
    QPainterPath handle;
    handle.moveTo(15, 15);
    handle.lineTo(26, 26);
    Outlined(p, handle, 4);
    QPainterPath sign;
    sign.moveTo(6, 10);
    sign.lineTo(14, 10);
    if (plus) {
        sign.moveTo(10, 6);
        sign.lineTo(10, 14);
    }
    p.strokePath(sign, QPen(Qt::black, 2));
}

void Pencil(QPainter& p, const QPointF& tip, qreal angleDeg)
{
    p.save();
    p.translate(tip);
    // The body is laid out along +x with its tip at the origin. QPainter turns clockwise for
    // positive angles, hence the minus: 45 makes the body run up and to the right of the tip, -45
    // down and to the right.
    p.rotate(-angleDeg);
    QPainterPath body;
    body.moveTo(0, 0);
    body.lineTo(6, -3);
    body.lineTo(26, -3);
    body.lineTo(26, 3);
    body.lineTo(6, 3);
    body.closeSubpath();
    p.fillPath(body, Qt::white);
    Outlined(p, body, 1.5);
    p.restore();
}

void Crosshair(QPainter& p)
{
    QPainterPath c;
    c.moveTo(9, 1);
    c.lineTo(9, 19);
    c.moveTo(0, 10);
    c.lineTo(18, 10);
    Outlined(p, c, 1);
}

// The tip is at the origin, so a caller translates by its hotspot first, as the entries with
// hotspots (6, 0) and (7, 0) do.
void Pointer(QPainter& p, bool filled)
{
    QPainterPath a;
    a.moveTo(0, 0);
    a.lineTo(0, 22);
    a.lineTo(6, 17);
    a.lineTo(10, 26);
    a.lineTo(13, 25);
    a.lineTo(9, 16);
    a.lineTo(16, 16);
    a.closeSubpath();
    p.fillPath(a, filled ? Qt::black : Qt::white);
    p.strokePath(a, QPen(filled ? Qt::white : Qt::black, 1));
}

// The order fixes the ids: entry 0 is registered as id 1, and so on, so it has to match
// TCustomCursorId. Moving or inserting an entry shifts the ids after it.
const TCursorPicture Pictures[22] = {
    {15, 22, [](QPainter& p) { ArcArrow(p, QRectF(5, -12, 20, 36), 180, 180); }},
    {15, 13, [](QPainter& p) { ArcArrow(p, QRectF(3, -10, 24, 30), 200, 140); }},
    {15, 14, [](QPainter& p) { ArcArrow(p, QRectF(4, 4, 44, 44), 90, 90); }},
    {14, 15, [](QPainter& p) { ArcArrow(p, QRectF(-18, 4, 44, 44), 0, 90); }},
    {15, 15, [](QPainter& p) { ArcArrow(p, QRectF(8, 3, 30, 24), 110, 140); }},
    {15, 15, [](QPainter& p) { ArcArrow(p, QRectF(-8, 3, 30, 24), 290, 140); }},
    {15, 16, [](QPainter& p) { ArcArrow(p, QRectF(3, 12, 24, 30), 20, 140); }},
    {17, 16, [](QPainter& p) { ArcArrow(p, QRectF(-18, -18, 44, 44), 270, 90); }},
    {13, 17, [](QPainter& p) { ArcArrow(p, QRectF(4, -18, 44, 44), 180, 90); }},
    {7, 7, [](QPainter& p) { Magnifier(p, true); }},
    {7, 9, [](QPainter& p) { Magnifier(p, false); }},
    {2, 30,
     [](QPainter& p) {
         QPainterPath nib;
         nib.moveTo(2, 30);
         nib.lineTo(8, 14);
         nib.lineTo(18, 8);
         nib.lineTo(24, 14);
         nib.lineTo(18, 24);
         nib.closeSubpath();
         p.fillPath(nib, Qt::white);
         Outlined(p, nib, 1.5);
     }},
    {4, 0,
     [](QPainter& p) {
         QPainterPath hand;
         hand.addRoundedRect(QRectF(2, 0, 5, 16), 2, 2);
         hand.addRoundedRect(QRectF(7, 6, 5, 12), 2, 2);
         hand.addRoundedRect(QRectF(12, 7, 5, 11), 2, 2);
         hand.addRoundedRect(QRectF(17, 8, 5, 10), 2, 2);
         hand.addRoundedRect(QRectF(2, 14, 20, 14), 5, 5);
         // Merges the overlapping rectangles into one outline, so that the stroke below does not
         // draw the edges inside the hand.
         hand = hand.simplified();
         p.fillPath(hand, Qt::white);
         Outlined(p, hand, 1);
     }},
    {6, 0,
     [](QPainter& p) {
         p.translate(6, 0);
         Pointer(p, false);
     }},
    {7, 0,
     [](QPainter& p) {
         p.translate(7, 0);
         Pointer(p, true);
     }},
    {3, 29,
     [](QPainter& p) {
         Pencil(p, QPointF(3, 29), 45);
         p.setBrush(Qt::black);
         p.setPen(Qt::white);
         p.drawEllipse(QPointF(22, 27), 3, 3);
     }},
    {3, 29,
     [](QPainter& p) {
         Pencil(p, QPointF(3, 29), 45);
         p.fillRect(QRectF(19, 24, 6, 6), Qt::black);
     }},
    {4, 3, [](QPainter& p) { Pencil(p, QPointF(4, 3), -45); }},
    {0, 0,
     [](QPainter& p) {
         QPainterPath sq;
         sq.moveTo(0, 0);
         sq.lineTo(14, 4);
         sq.lineTo(10, 18);
         sq.lineTo(-4 + 4, 14);
         sq.closeSubpath();
         Outlined(p, sq, 1.5);
     }},
    {3, 28,
     [](QPainter& p) {
         QPainterPath tuft;
         tuft.moveTo(3, 28);
         tuft.quadTo(4, 20, 10, 18);
         tuft.lineTo(14, 22);
         tuft.quadTo(12, 28, 3, 28);
         p.fillPath(tuft, Qt::black);
         QPainterPath stick;
         stick.moveTo(12, 20);
         stick.lineTo(28, 4);
         Outlined(p, stick, 3);
     }},
    {9, 10,
     [](QPainter& p) {
         Crosshair(p);
         QPainterPath e;
         e.addEllipse(QRectF(18, 18, 12, 8));
         Outlined(p, e, 1);
     }},
    {9, 10,
     [](QPainter& p) {
         Crosshair(p);
         QPainterPath c;
         c.moveTo(20, 16);
         c.lineTo(20, 28);
         c.lineTo(31, 28);
         c.moveTo(17, 19);
         c.lineTo(28, 19);
         c.lineTo(28, 31);
         Outlined(p, c, 1);
     }},
};

QByteArray MakeRecord(const TCursorPicture& pic)
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted and saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        pic.Draw(p);
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_ARGB32).save(&buf, "PNG");
    QByteArray rec;
    // The layout RegisterCustomCursorData reads back from p[0] to p[3], one byte per value; the
    // PNG follows from offset 4.
    rec.append(char(32)).append(char(32)).append(char(pic.HotX)).append(char(pic.HotY));
    return rec + png;
}

} // namespace

const std::vector<QByteArray>& StandardCursorRecords()
{
    static const std::vector<QByteArray> records = [] {
        std::vector<QByteArray> r;
        for (const TCursorPicture& pic : Pictures)
            r.push_back(MakeRecord(pic));
        return r;
    }();
    return records;
}

TzCustomPngCursorReg& CustomCursorReg()
{
    static TzCustomPngCursorReg reg = [] {
        TzCustomPngCursorReg r;
        // The registry stores pointers into these arrays, so the list must not change once built.
        // It is completed during this initialisation and is therefore destroyed after the
        // registry.
        for (const QByteArray& rec : StandardCursorRecords())
            r.RegisterCustomCursorData(reinterpret_cast<const uint8_t*>(rec.constData()), int32_t(rec.size()));
        return r;
    }();
    return reg;
}

// --- Key state --------------------------------------------------------------------------------------

namespace {

std::function<bool(int32_t)>& KeyQuery()
{
    static std::function<bool(int32_t)> q;
    return q;
}

// Qt's modifiers do not tell left from right, so the side-specific codes answer like the generic
// one. Keys other than Shift, Control and Alt read as up.
bool DefaultKeyQuery(int32_t vKey)
{
    if (!qGuiApp)
        return false;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (vKey) {
    case 16:
    case 160:
    case 161: return m & Qt::ShiftModifier;
    case 17:
    case 162:
    case 163: return m & Qt::ControlModifier;
    case 18:
    case 164:
    case 165: return m & Qt::AltModifier;
    default: return false;
    }
}

bool KeyDown(int32_t vKey) { return KeyQuery() ? KeyQuery()(vKey) : DefaultKeyQuery(vKey); }

} // namespace

bool IsKeyDownAsync(int32_t vKey)
{
    if (KeyDown(vKey))
        return true;
    // An installed query may report a right-hand key only under its own code. With the default
    // query this second look asks about the same modifier again.
    switch (vKey) {
    case 16: return KeyDown(161);
    case 17: return KeyDown(163);
    case 18: return KeyDown(165);
    default: return false;
    }
}

void SetAsyncKeyStateQuery(std::function<bool(int32_t vKey)> query) { KeyQuery() = std::move(query); }

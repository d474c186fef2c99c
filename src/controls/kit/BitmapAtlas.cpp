/*
 * Keeps a set of named rectangles on one picture that exists as a bitmap per scale, and lays them
 * out freely or in a grid. FAreas maps a name to its unscaled rectangle, while FKeys holds the
 * names in order; the two must change together, because that order decides which grid cell an area
 * gets. A layout change goes through Relayout, which copies the area pictures out, resizes the
 * bitmaps, edits the key list, lets ArrangeGrid assign the cells and paints the pictures back. The
 * atlas is saved either as a text file with a folder of PNG files or as a tagged binary stream.
 * Both loaders read into temporaries and replace the members only at the end.
 */
#include "controls/kit/BitmapAtlas.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
const QString kAreaNotFound = QStringLiteral("Area not found");
const QString kConflict = QStringLiteral("Cannot allocate new area, position conflicts with another area's position");
const QString kTooSmall = QStringLiteral("Cannot allocate new area, atlas too small");
const QString kScaleNotFound = QStringLiteral("Scale was not found in AtlasImage");

// Scales beyond this are no pixel density any screen has; a file naming one is damaged.
constexpr float kMaxScale = 16.0f;
// Area corners beyond this are no picture's; a stream naming one is damaged. Scaled by kMaxScale,
// sides and corners stay within int32.
constexpr int32_t kMaxAreaCoord = 1 << 26;

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect: 0 to 10
// and 10 to 20 are neighbours.
bool Intersects(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// x and y are the new top left corner, not an offset; the size is kept.
TRect Moved(const TRect& r, int32_t x, int32_t y) { return TRect(x, y, x + r.Width(), y + r.Height()); }

// Negative sides count as zero, and a zero side yields a null image. The fill is needed because a
// new QImage holds uninitialised pixels.
QImage BlankImage(int32_t w, int32_t h)
{
    QImage img(std::max(0, w), std::max(0, h), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Built from width and height because QRect counts its right and bottom edges as inclusive, unlike
// TRect.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Shortest invariant text of a scale: 1, 1.5, 2.
QString ScaleText(float s)
{
    char buf[32];
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    const auto res = std::to_chars(buf, buf + sizeof buf, s);
    return QString::fromLatin1(buf, res.ptr - buf);
}

// Value streams ("DataContent"): tagged values of our own.
enum TValueTag : uint8_t {
    // These numbers are stored in streams, so renumbering them would make existing content
    // unreadable. Null closes a list, and a Boolean consists of its tag alone.
    vtNullTag = 0,
    vtListTag = 1,
    vtIntTag = 2,
    vtStringTag = 3,
    vtFalseTag = 4,
    vtTrueTag = 5,
    vtCollectionTag = 6
};

// The length counts UTF-8 bytes, not characters: "é" is written as the tag, the length 2 and two
// bytes.
void WriteString(TStream& s, const QString& v)
{
    const QByteArray u = v.toUtf8();
    s.WriteU8(vtStringTag);
    s.WriteU32(uint32_t(u.size()));
    s.WriteBytes(u);
}
void WriteInt(TStream& s, int32_t v)
{
    s.WriteU8(vtIntTag);
    s.WriteI32(v);
}
void WriteBool(TStream& s, bool v) { s.WriteU8(v ? vtTrueTag : vtFalseTag); }

// Puts the position back, so the caller can branch on the tag and still let ReadTag or ReadString
// consume it.
uint8_t PeekTag(TStream& s)
{
    const int64_t p = s.Position();
    const uint8_t t = s.ReadU8();
    s.SetPosition(p);
    return t;
}
// The byte is consumed even when it does not match, so after the exception the stream stands
// behind it.
void ReadTag(TStream& s, uint8_t expected)
{
    if (s.ReadU8() != expected)
        throw EReadError(QStringLiteral("Invalid property value"));
}
QString ReadString(TStream& s)
{
    ReadTag(s, vtStringTag);
    // The unsigned length is widened to 64 bits for ReadBytes, so a value above 2^31 cannot turn
    // negative.
    const uint32_t n = s.ReadU32();
    return QString::fromUtf8(s.ReadBytes(int64_t(n)));
}
int32_t ReadInt(TStream& s)
{
    ReadTag(s, vtIntTag);
    return s.ReadI32();
}
bool ReadBool(TStream& s)
{
    const uint8_t t = s.ReadU8();
    if (t != vtTrueTag && t != vtFalseTag)
        throw EReadError(QStringLiteral("Invalid property value"));
    return t == vtTrueTag;
}

// The upper limit itself is allowed. NaN and infinities are refused, which also matters for the
// later lookups by equality, as NaN equals nothing.
bool ValidScale(float s) { return std::isfinite(s) && s > 0 && s <= kMaxScale; }

// Image of Width x Height pixels from PNG bytes; false for anything else.
bool DecodePng(const QByteArray& bytes, QImage& out)
{
    // Decoding goes into a local image, so out stays untouched on failure.
    QImage img;
    if (!img.loadFromData(bytes, "PNG"))
        return false;
    // Uses the same pixel format as BlankImage, so loaded and newly made bitmaps are alike.
    out = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

QImage LoadPicture(const QString& path)
{
    // Tested separately so that a missing file gets its own message instead of a decoder error.
    if (!QFileInfo::exists(path))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path));
    QImageReader reader(path, "PNG");
    QImage img = reader.read();
    if (img.isNull())
        throw EInOutError(QStringLiteral("Cannot load picture \"%1\": %2").arg(path, reader.errorString()));
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pictures live in a folder beside the file, named after it without the last suffix:
// "dir/a.b.txt" gives "dir/a.b".
QString PictureFolder(const QString& aFilename)
{
    const QFileInfo fi(aFilename);
    return fi.dir().filePath(fi.completeBaseName());
}
} // namespace

TRect TAtlasLayout::GridCellRect(int32_t i, int32_t j) const
{
    // c is the margin on both sides together. With red and blank widths of 1 and 16 x 16 pictures,
    // c is 4 and a cell is 20 x 20, so column 2, row 1 covers (40, 20) to (60, 40). Indices start
    // at 0.
    const int32_t c = 2 * RedWidth() + 2 * BlankWidth();
    const TRect r(0, 0, c + GridImageWidth, c + GridImageHeight);
    return Moved(r, i * r.Width(), j * r.Height());
}

// One empty bitmap of scale 1 exists from the start, which fits the rule that the first scale is
// 1.0.
TAtlas::TAtlas() { FImage.push_back({1.0f, BlankImage(0, 0)}); }

TAtlas::~TAtlas() = default;

// Makes FImage follow aScales in number and order, keeping each bitmap whose scale and pixel size
// still fit. The arguments are checked before anything changes, so a refused call leaves the
// bitmaps alone.
void TAtlas::SetAtlasImageSize(int32_t aWidth, int32_t aHeight, const TSingleArray& aScales)
{
    if (aScales.empty() || aScales[0] != 1.0f)
        throw Exception(QStringLiteral("Length of scales array must be at least one element and the first "
                                       "element must contain scale value 1.0"));
    if (aWidth < 0 || aHeight < 0)
        throw Exception(QStringLiteral("Width and Height must be positive numbers"));
    for (float s : aScales)
        if (!ValidScale(s))
            throw Exception(QStringLiteral("Invalid scale value"));
    // Walks backwards so that erasing an item does not shift those still to be visited.
    for (size_t k = FImage.size(); k-- > 0;)
        if (std::find(aScales.begin(), aScales.end(), FImage[k].Scale) == aScales.end())
            FImage.erase(FImage.begin() + ptrdiff_t(k));
    // Items are inserted where a scale is new: going from {1, 2} to {1, 1.5, 2}, index 1 holds 2,
    // so 1.5 goes in before it and the old bitmap of scale 2 is met again at index 2.
    for (size_t k = 0; k < aScales.size(); ++k) {
        if (k >= FImage.size())
            FImage.push_back({aScales[k], QImage()});
        else if (FImage[k].Scale != aScales[k])
            FImage.insert(FImage.begin() + ptrdiff_t(k), TAtlasBitmapItem{aScales[k], QImage()});
        TAtlasBitmapItem& item = FImage[k];
        // Rounds down: a width of 101 at scale 1.5 gives 151 pixels.
        const int32_t w = int32_t(std::floor(double(aWidth) * aScales[k]));
        const int32_t h = int32_t(std::floor(double(aHeight) * aScales[k]));
        // A changed size discards the old pixels. Callers that want to keep the area pictures must
        // copy them out first, as Relayout does.
        if (item.Bitmap.isNull() || item.Bitmap.width() != w || item.Bitmap.height() != h)
            item.Bitmap = BlankImage(w, h);
        item.Scale = aScales[k];
    }
    // Removes leftovers of a changed order. Going from {1, 1.5, 2} to {1, 2, 1.5} inserts a new 2
    // and leaves the old one at the end.
    FImage.resize(aScales.size());
}

// Follows FKeys because a QHash has no dependable order; names without a rectangle are left out.
std::vector<std::pair<TAtlasAreaKey, TRect>> TAtlas::AreasToArray() const
{
    std::vector<std::pair<TAtlasAreaKey, TRect>> out;
    out.reserve(size_t(FKeys.size()));
    for (const QString& k : FKeys)
        if (FAreas.contains(k))
            out.emplace_back(k, FAreas.value(k));
    return out;
}

// Finds a place for a new area and registers it. A position of -1 leaves that coordinate free to
// be searched, starting at 1; any other value is kept as given. Nothing is stored until the search
// and the checks are done, so an exception leaves the areas unchanged.
TRect TAtlas::AllocateRect(const TAtlasAreaKey& aAreaName, int32_t aWidth, int32_t aHeight, int32_t aFixedPosX,
                           int32_t aFixedPosY)
{
    const bool freeX = aFixedPosX == -1;
    const bool freeY = aFixedPosY == -1;
    const int32_t atlasW = AtlasWidth();
    const int32_t atlasH = AtlasHeight();
    TRect R = Moved(TRect(0, 0, aWidth, aHeight), freeX ? 1 : aFixedPosX, freeY ? 1 : aFixedPosY);
    const auto areas = AreasToArray();
    for (;;) {
        // With both coordinates free, the test box is one pixel larger on each side, which keeps a
        // gap between neighbours.
        TRect T = R;
        if (freeX && freeY)
            T = TRect(T.Left - 1, T.Top - 1, T.Right + 1, T.Bottom + 1);
        const TRect* hit = nullptr;
        for (size_t k = areas.size(); k-- > 0;)
            if (Intersects(areas[k].second, T)) {
                hit = &areas[k].second;
                break;
            }
        if (!hit)
            break;
        if (freeX) {
            // Jumps past the blocking area at once. With an area at (1, 1) to (11, 11), a new 10 x
            // 10 box moves to left 12; its test box then starts at 11, which no longer overlaps,
            // so column 11 stays empty.
            R = Moved(R, hit->Right + 1, R.Top);
            // A box pushed to the right edge starts again at x 1, one pixel lower. With a fixed Y
            // there is no lower row to try.
            if (R.Right >= atlasW) {
                if (!freeY)
                    throw Exception(kConflict);
                R = Moved(R, 1, R.Top + 1);
            }
        } else {
            if (!freeY)
                throw Exception(kConflict);
            // X is fixed here, so the only way out is down, one pixel at a time.
            R = Moved(R, R.Left, R.Top + 1);
        }
        // Moving down only makes it worse: stop scanning once the candidate cannot fit.
        if (freeY && R.Bottom > atlasH)
            break;
    }
    // The bottom edge is exclusive, so a box ending exactly at the atlas height fits.
    if (R.Bottom > atlasH)
        throw Exception(kTooSmall);
    // Comes after the search, so a name already in use on a full atlas is reported as lack of
    // space.
    if (FAreas.contains(aAreaName))
        throw Exception(QStringLiteral("Duplicates not allowed"));
    FAreas.insert(aAreaName, R);
    FKeys.append(aAreaName);
    return R;
}

// An unknown name is ignored. The pixels stay in the bitmaps; only the name and its rectangle go.
void TAtlas::DeallocateRect(const TAtlasAreaKey& aAreaName)
{
    FAreas.remove(aAreaName);
    FKeys.removeOne(aAreaName);
}

// Scales up to 1 return the stored rectangle as it is. Above that, the corner is rounded and the
// size is rounded down separately, so equal areas keep equal scaled sizes wherever they lie. At
// scale 1.5, left 3 becomes 5 and width 5 becomes 7, giving a right edge of 12.
TRect TAtlas::GetRect(const TAtlasAreaKey& aAreaName, float aScale) const
{
    auto it = FAreas.constFind(aAreaName);
    if (it == FAreas.constEnd())
        throw Exception(kAreaNotFound);
    const TRect r = it.value();
    if (aScale <= 1)
        return r;
    // In double, and held within int32 for an area moved far out: the scaled box then saturates.
    const double s = aScale, lim = std::numeric_limits<int32_t>::max() / 2;
    // The limit is half the int32 range so that the sums of corner and size below cannot overflow.
    auto fit = [lim](double v) { return int32_t(std::clamp(v, -lim, lim)); };
    const int32_t l = fit(std::trunc(r.Left * s + 0.5));
    const int32_t t = fit(std::trunc(r.Top * s + 0.5));
    const int32_t w = fit(std::floor((double(r.Right) - r.Left) * s));
    const int32_t h = fit(std::floor((double(r.Bottom) - r.Top) * s));
    return TRect(l, t, l + w, t + h);
}

// Changes the rectangle only. Pixels are not moved, the order in FKeys stays, and overlaps with
// other areas are not checked.
void TAtlas::MoveRect(const TAtlasAreaKey& aAreaName, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom)
{
    auto it = FAreas.find(aAreaName);
    if (it == FAreas.end())
        throw Exception(kAreaNotFound);
    const TRect r(aLeft, aTop, aRight, aBottom);
    if (it.value() == r)
        return;
    it.value() = r;
}

void TAtlas::ClearAreas()
{
    FAreas.clear();
    FKeys.clear();
}

void TAtlas::RenameArea(const TAtlasAreaKey& aOldAreaName, const TAtlasAreaKey& aNewAreaName)
{
    // Fetched first so that an unknown name raises an error before anything changes, even if both
    // names are equal.
    const TRect r = GetRect(aOldAreaName, 1);
    if (aOldAreaName == aNewAreaName)
        return;
    if (FAreas.contains(aNewAreaName))
        throw Exception(QStringLiteral("Duplicates not allowed"));
    FAreas.remove(aOldAreaName);
    FAreas.insert(aNewAreaName, r);
    // The name is replaced in its old position, so the area keeps its place in the grid order.
    const qsizetype i = FKeys.indexOf(aOldAreaName);
    if (i >= 0)
        FKeys[i] = aNewAreaName;
}

// Compares floats exactly, so callers should pass a scale taken from FImage, not one computed
// anew.
const TAtlasBitmapItem& TAtlas::ItemOfScale(float aScale) const
{
    for (const TAtlasBitmapItem& item : FImage)
        if (item.Scale == aScale)
            return item;
    throw Exception(kScaleNotFound);
}

// Replaces the area's pixels in one bitmap, stretching aBitmap to the area's size. A null aBitmap
// just clears the area.
void TAtlas::AssignAreaFromBitmap(const TAtlasAreaKey& aAreaName, float aScale, const QImage& aBitmap)
{
    const TAtlasBitmapItem& found = ItemOfScale(aScale);
    const TRect r = GetRect(aAreaName, aScale);
    // Areas without a size are normal: Relayout adds new ones with an empty rectangle before the
    // grid places them.
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    QImage& target = const_cast<QImage&>(found.Bitmap);
    QPainter p(&target);
    // Source mode copies alpha as well instead of blending, so transparent pixels really erase
    // what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(ToQRect(r), Qt::transparent);
    if (!aBitmap.isNull())
        p.drawImage(QRectF(ToQRect(r)), aBitmap, QRectF(aBitmap.rect()));
}

// aBitmap is replaced by a new image of the scaled size. For an area without a size it becomes
// null, and the scale is not looked up.
void TAtlas::AssignAreaToBitmap(const TAtlasAreaKey& aAreaName, float aScale, QImage& aBitmap) const
{
    const TRect r = GetRect(aAreaName, aScale);
    aBitmap = BlankImage(std::max(0, r.Width()), std::max(0, r.Height()));
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const TAtlasBitmapItem& item = ItemOfScale(aScale);
    QPainter p(&aBitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), item.Bitmap, ToQRect(r));
}

void TAtlas::AssignAreaFromImage(const TAtlasAreaKey& aAreaName, const TMultiResBitmap& aImage)
{
    // Scales must agree in number and order. This is settled before the first bitmap is painted,
    // so a mismatch changes nothing.
    bool match = aImage.size() == FImage.size();
    for (size_t k = 0; match && k < aImage.size(); ++k)
        match = aImage[k].Scale == FImage[k].Scale;
    if (!match)
        throw Exception(QStringLiteral("The scales of aImage must match those of AtlasImage"));
    for (const TAtlasBitmapItem& item : aImage)
        AssignAreaFromBitmap(aAreaName, item.Scale, item.Bitmap);
}

// Produces one item per atlas scale in the same order, which is the form AssignAreaFromImage
// accepts.
void TAtlas::AssignAreaToMultiResBitmap(const TAtlasAreaKey& aAreaName, TMultiResBitmap& aMultiResBitmap) const
{
    aMultiResBitmap.resize(FImage.size());
    for (size_t k = 0; k < FImage.size(); ++k) {
        aMultiResBitmap[k].Scale = FImage[k].Scale;
        AssignAreaToBitmap(aAreaName, FImage[k].Scale, aMultiResBitmap[k].Bitmap);
    }
}

QIcon TAtlas::AssignAreaToImage(const TAtlasAreaKey& aAreaName) const
{
    TMultiResBitmap bmp;
    AssignAreaToMultiResBitmap(aAreaName, bmp);
    QIcon icon;
    for (const TAtlasBitmapItem& item : bmp) {
        if (item.Bitmap.isNull() || item.Bitmap.width() == 0)
            continue;
        QPixmap pm = QPixmap::fromImage(item.Bitmap);
        // Tells Qt the pixel density: a 32 pixel wide bitmap of scale 2 counts as 16 logical
        // pixels.
        pm.setDevicePixelRatio(item.Scale);
        icon.addPixmap(pm);
    }
    return icon;
}

TSingleArray TAtlas::GetScales() const
{
    TSingleArray out;
    for (const TAtlasBitmapItem& item : FImage)
        out.push_back(item.Scale);
    return out;
}

QString TAtlas::GetScalesString() const
{
    QStringList parts;
    for (const TAtlasBitmapItem& item : FImage)
        parts << ScaleText(item.Scale);
    return parts.join(u',');
}

// Re-layout ----------------------------------------------------------------------------------

void TAtlas::StoreAtlas()
{
    // There is room for one backup only, so each store must be followed by RestoreAtlas or
    // ClearStoredAtlas before the next.
    if (FStoredAtlas)
        throw Exception(QStringLiteral("Cannot store Atlas because an Atlas has already been stored"));
    // QImage shares pixels until one copy is modified, so the backup costs little at this point.
    FStoredAtlas = std::make_unique<TMultiResBitmap>(FImage);
}

void TAtlas::RestoreAtlas()
{
    if (!FStoredAtlas)
        throw Exception(QStringLiteral("Cannot restore an Atlas which has not been stored. Use StoreAtlas beforehand"));
    FImage = *FStoredAtlas;
    ClearStoredAtlas();
}

void TAtlas::ClearStoredAtlas()
{
    if (!FStoredAtlas)
        throw Exception(
            QStringLiteral("Cannot clear a stored Atlas which has not been stored. Use StoreAtlas beforehand"));
    FStoredAtlas.reset();
}

// Copies each area's picture at every scale and files it under its name, so that it can be put
// back after the rectangles have changed. An earlier set is dropped.
void TAtlas::StoreAreas()
{
    FStoredAreas.clear();
    for (const QString& k : FKeys) {
        if (!FAreas.contains(k))
            continue;
        TMultiResBitmap bmp;
        AssignAreaToMultiResBitmap(k, bmp);
        FStoredAreas.emplace_back(k, std::move(bmp));
    }
}

void TAtlas::RestoreAreas()
{
    // The set is moved to a local first, so the member is emptied even if painting raises an
    // exception. Areas removed meanwhile are skipped, and a picture is stretched if its area has a
    // new size.
    auto stored = std::move(FStoredAreas);
    ClearStoredAreas();
    for (const auto& [name, bmp] : stored)
        if (HasArea(name))
            AssignAreaFromImage(name, bmp);
}

// Column 3, row 2 gives "x03y02"; if that name is taken, "x03y02(1)", "x03y02(2)" and so on are
// tried.
QString TAtlas::NewGridAreaName(int32_t col, int32_t row) const
{
    const QString base = QStringLiteral("x%1y%2").arg(col, 2, 10, QChar(u'0')).arg(row, 2, 10, QChar(u'0'));
    if (!HasArea(base))
        return base;
    for (int32_t k = 1;; ++k) {
        const QString n = base + QStringLiteral("(%1)").arg(k);
        if (!HasArea(n))
            return n;
    }
}

// Applies a new layout while keeping the area pictures. StoreAreas must run first, while the old
// rectangles still match the pixels, and RestoreAreas last, when the new ones are in place. In
// between, FLayout still holds the old counts, which the edits of the key list depend on.
void TAtlas::Relayout(const TAtlasLayout& nv, TRelayoutKind kind)
{
    StoreAreas();
    if (kind == TRelayoutKind::Arrangement) {
        FLayout = nv;
        try {
            ArrangeGrid();
        } catch (...) {
            RestoreAreas();
            throw;
        }
        RestoreAreas();
        return;
    }
    // The bitmaps are resized early only if the new layout describes a real grid. A change of a
    // count looks at the counts alone; other changes need a picture size too.
    const bool complete = (kind == TRelayoutKind::Other) ? (nv.GridImageWidth > 0 && nv.GridImageHeight > 0 &&
                                                            nv.GridImagesX > 0 && nv.GridImagesY > 0)
                                                         : (nv.GridImagesX > 0 && nv.GridImagesY > 0);
    if (complete) {
        // Resizing is tried before names or layout are touched, so a failure can be undone by
        // putting the old bitmaps and pictures back.
        StoreAtlas();
        try {
            // The atlas ends where the last cell ends: 4 x 2 cells of 20 pixels have their last
            // cell at (60, 20) to (80, 40), so the atlas is 80 x 40.
            const TRect last = nv.GridCellRect(nv.GridImagesX - 1, nv.GridImagesY - 1);
            SetAtlasImageSize(last.Right, last.Bottom, GetScales());
        } catch (...) {
            RestoreAtlas();
            RestoreAreas();
            throw;
        }
        ClearStoredAtlas();
    }
    const int32_t cols0 = FLayout.GridImagesX, rows0 = FLayout.GridImagesY;
    if (kind == TRelayoutKind::GridX) {
        const int32_t x0 = cols0, x1 = nv.GridImagesX;
        if (x1 > x0) {
            // The index is the cell's place in the new row order, which is right because the rows
            // above have already been widened. Going from 2 to 3 columns in 2 rows, names are
            // inserted at 2 and then at 5. The minimum covers a key list shorter than the grid.
            // The empty rectangles are for ArrangeGrid to fill in.
            for (int32_t j = 0; j < rows0; ++j)
                for (int32_t i = x0; i < x1; ++i) {
                    const QString n = NewGridAreaName(i + 1, j + 1);
                    FAreas.insert(n, TRect());
                    FKeys.insert(std::min<qsizetype>(qsizetype(x1) * j + i, FKeys.size()), n);
                }
        } else {
            // Each removal pulls the next key to the same index, so the index does not depend on
            // c. Going from 3 to 2 columns, a b c d e f loses index 2 (c), and then row 1 loses
            // index 4, which is f.
            for (int32_t j = 0; j < rows0; ++j)
                for (int32_t c = 0; c < x0 - x1; ++c) {
                    const qsizetype at = qsizetype(x1) * j + x1;
                    if (at < FKeys.size())
                        DeallocateRect(FKeys.at(at));
                }
        }
    } else if (kind == TRelayoutKind::GridY) {
        const int32_t y0 = rows0, y1 = nv.GridImagesY;
        if (y1 > y0) {
            // New rows come after all existing ones, so their names can simply be appended.
            for (int32_t j = y0; j < y1; ++j)
                for (int32_t i = 0; i < cols0; ++i) {
                    const QString n = NewGridAreaName(i + 1, j + 1);
                    FAreas.insert(n, TRect());
                    FKeys.append(n);
                }
        } else {
            // The first cell of the removed rows; later keys slide into this index as each one is
            // deleted.
            const qsizetype at = qsizetype(y1) * cols0;
            for (qsizetype c = 0; c < qsizetype(y0 - y1) * cols0 && at < FKeys.size(); ++c)
                DeallocateRect(FKeys.at(at));
        }
    }
    // Takes effect only now, after the old counts have been used. In a free arrangement
    // ArrangeGrid returns at once, and RestoreAreas repaints the areas at their old rectangles.
    FLayout = nv;
    ArrangeGrid();
    RestoreAreas();
}

// Gives the names in FKeys the grid cells from left to right and top to bottom, adding or removing
// names until there is one per cell. It wipes the bitmaps, so pictures must have been stored
// beforehand.
void TAtlas::ArrangeGrid()
{
    if (FLayout.Arrangement != alGrid)
        return;
    const int32_t cols = FLayout.GridImagesX, rows = FLayout.GridImagesY;
    if (cols <= 0 || rows <= 0) {
        SetAtlasImageSize(0, 0, GetScales());
    } else {
        const TRect last = GridCellRect(cols - 1, rows - 1);
        SetAtlasImageSize(last.Right, last.Bottom, GetScales());
        // SetAtlasImageSize keeps a bitmap whose size has not changed, so its old pixels have to
        // be cleared here.
        for (TAtlasBitmapItem& item : FImage)
            item.Bitmap.fill(Qt::transparent);
    }
    const qsizetype cells = qsizetype(std::max(0, cols)) * std::max(0, rows);
    // Surplus names are dropped from the end, so the areas at the front keep their cells.
    while (cells < FKeys.size())
        DeallocateRect(FKeys.last());
    // Margin on one side. A cell from (40, 20) to (60, 40) with a margin of 2 leaves (42, 22) to
    // (58, 38) for the picture.
    const int32_t m = FLayout.RedWidth() + FLayout.BlankWidth();
    qsizetype p = 0;
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < cols; ++i) {
            const TRect g = GridCellRect(i, j);
            const TRect cell(g.Left + m, g.Top + m, g.Right - m, g.Bottom - m);
            // More cells than names: one name is added per missing cell, so the lookup at p below
            // stays within the list. The name is the first unused one of NewArea0, NewArea1 and so
            // on.
            if (p >= FKeys.size()) {
                for (int32_t k = 0;; ++k) {
                    const QString n = QStringLiteral("NewArea%1").arg(k);
                    if (HasArea(n))
                        continue;
                    // Both coordinates are fixed, so AllocateRect does not search: it takes
                    // exactly this cell or raises an exception.
                    try {
                        AllocateRect(n, FLayout.GridImageWidth, FLayout.GridImageHeight, cell.Left, cell.Top);
                    } catch (const Exception&) {
                        // A stale area still lies on this cell; the grid places every area below
                        // anyway, so the new one takes the cell instead of trying names forever.
                        FAreas.insert(n, cell);
                        FKeys.append(n);
                    }
                    break;
                }
            }
            const QString& key = FKeys.at(p);
            if (FAreas.value(key) != cell)
                MoveRect(key, cell.Left, cell.Top, cell.Right, cell.Bottom);
            ++p;
        }
}

// Paints four strips around each area directly into the atlas bitmaps. The area is scaled, but gap
// and thickness are the same number of pixels at every scale. For an area from (42, 22) to (58,
// 38) with both at 1, the left strip covers x 40 up to 41. The strips are as long as the sides, so
// the corners stay free.
void TAtlas::DrawRedBorders()
{
    if (!FLayout.BorderRedEnabled)
        return;
    const int32_t r = FLayout.RedWidth(), b = FLayout.BlankWidth();
    const QColor red = QColor::fromRgba(0xFFFF0000u);
    for (TAtlasBitmapItem& item : FImage) {
        if (item.Bitmap.isNull() || item.Bitmap.width() == 0 || item.Bitmap.height() == 0)
            continue;
        QPainter p(&item.Bitmap);
        for (const QString& k : FKeys) {
            if (!HasArea(k))
                continue;
            const TRect a = GetRect(k, item.Scale);
            p.fillRect(ToQRect(TRect(a.Left - b - r, a.Top, a.Left - b, a.Bottom)), red);
            p.fillRect(ToQRect(TRect(a.Right + b, a.Top, a.Right + b + r, a.Bottom)), red);
            p.fillRect(ToQRect(TRect(a.Left, a.Top - b - r, a.Right, a.Top - b)), red);
            p.fillRect(ToQRect(TRect(a.Left, a.Bottom + b, a.Right, a.Bottom + b + r)), red);
        }
    }
}

// The setter changes a copy and passes it to Relayout, because FLayout must keep the old values
// until the pictures are stored. An equal value returns early and spares the whole re-layout.
#define CV_ATLAS_SETTER(Name, Member, Kind)                                                                            \
    void TAtlas::Set##Name(decltype(TAtlasLayout::Member) v)                                                           \
    {                                                                                                                  \
        if (FLayout.Member == v)                                                                                       \
            return;                                                                                                    \
        TAtlasLayout nv = FLayout;                                                                                     \
        nv.Member = v;                                                                                                 \
        Relayout(nv, TRelayoutKind::Kind);                                                                             \
    }

// The last argument selects the path through Relayout: Arrangement only rearranges, while Other
// also resizes the bitmaps but leaves the key list to ArrangeGrid.
CV_ATLAS_SETTER(LayoutArrangement, Arrangement, Arrangement)
CV_ATLAS_SETTER(BorderRedEnabled, BorderRedEnabled, Other)
CV_ATLAS_SETTER(BorderRedWidth, BorderRedWidth, Other)
CV_ATLAS_SETTER(BorderBlankEnabled, BorderBlankEnabled, Other)
CV_ATLAS_SETTER(BorderBlankWidth, BorderBlankWidth, Other)
CV_ATLAS_SETTER(GridImageWidth, GridImageWidth, Other)
CV_ATLAS_SETTER(GridImageHeight, GridImageHeight, Other)
#undef CV_ATLAS_SETTER

// Negative counts would index names outside the key list: they are refused.
void TAtlas::SetGridImagesX(int32_t v)
{
    if (v < 0)
        throw EArgumentOutOfRange(QStringLiteral("Grid image count must not be negative"));
    if (FLayout.GridImagesX == v)
        return;
    TAtlasLayout nv = FLayout;
    nv.GridImagesX = v;
    Relayout(nv, TRelayoutKind::GridX);
}

void TAtlas::SetGridImagesY(int32_t v)
{
    if (v < 0)
        throw EArgumentOutOfRange(QStringLiteral("Grid image count must not be negative"));
    if (FLayout.GridImagesY == v)
        return;
    TAtlasLayout nv = FLayout;
    nv.GridImagesY = v;
    Relayout(nv, TRelayoutKind::GridY);
}

// Atlas text files -----------------------------------------------------------------------------

namespace {
// The name and value pairs of an atlas file in file order, with typed access that raises
// EConvertError on a missing or malformed value.
struct TNameValues {
    std::vector<std::pair<QString, QString>> Lines;
    // Ignores case and returns the first match, so a repeated key has no effect. The pointer leads
    // into Lines and becomes invalid when Lines changes.
    const QString* Find(const QString& name) const
    {
        for (const auto& [n, v] : Lines)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
    const QString& Need(const QString& name) const
    {
        const QString* v = Find(name);
        if (!v)
            throw EConvertError(QStringLiteral("'' is not a valid integer value (key \"%1\")").arg(name));
        return *v;
    }
    int32_t Int(const QString& name) const
    {
        const QString& v = Need(name);
        bool ok = false;
        // Decimal only, with surrounding blanks allowed; a number outside int32 clears ok and is
        // refused like any other bad text.
        const int32_t i = v.trimmed().toInt(&ok, 10);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
        return i;
    }
    // Accepts the words true and false in any case, or an integer, where anything but 0 means
    // true. SaveToFile writes -1 and 0.
    bool Bool(const QString& name) const
    {
        const QString v = Need(name).trimmed();
        if (v.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (v.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const qlonglong i = v.toLongLong(&ok, 10);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(v));
        return i != 0;
    }
    float Scale(const QString& name) const
    {
        const QString& v = Need(name);
        bool ok = false;
        const double d = v.trimmed().toDouble(&ok); // QString::toDouble reads "." whatever the locale
        // The check is made on the narrowed value, because a tiny number such as 1e-50 is positive
        // as a double but 0 as a float.
        if (!ok || !ValidScale(float(d)))
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v));
        return float(d);
    }
};

void NeedNonNegative(int32_t v, const QString& name)
{
    if (v < 0)
        throw EConvertError(QStringLiteral("'%1' is not a valid value for %2").arg(v).arg(name));
}
} // namespace

// Gathers the lines first and then asks for keys by name, so their order in the file does not
// matter and unknown keys are ignored. A missing key that is needed raises an exception.
TAtlasFileText ParseAtlasFileText(const QByteArray& text)
{
    TNameValues nv;
    for (const QByteArray& raw : text.split('\n')) {
        QByteArray line = raw;
        // Accepts files with either kind of line ending.
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no equals sign or nothing before it. The first one splits the line, so
        // a value, such as an area name, may contain more of them.
        if (eq <= 0)
            continue;
        nv.Lines.emplace_back(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    TAtlasFileText out;
    const int32_t n = nv.Int(QStringLiteral("ScaleCount"));
    if (n < 1)
        throw EConvertError(QStringLiteral("'%1' is not a valid scale count").arg(n));
    // The first scale is fixed at 1; a Scale0 line in the file is not consulted.
    out.Scales.push_back(1.0f);
    // An exaggerated count does no harm, since the loop ends with an exception at the first
    // missing key. The same holds for AreaCount below.
    for (int32_t i = 1; i < n; ++i)
        out.Scales.push_back(nv.Scale(QStringLiteral("Scale%1").arg(i)));
    TAtlasLayout& l = out.Layout;
    // Any text other than "Free" means a grid.
    l.Arrangement = nv.Need(QStringLiteral("Arrangement")).compare(u"Free", Qt::CaseInsensitive) == 0 ? alFree : alGrid;
    l.BorderRedEnabled = nv.Bool(QStringLiteral("RedLineEnabled"));
    l.BorderRedWidth = nv.Int(QStringLiteral("RedLineGap"));
    l.BorderBlankEnabled = nv.Bool(QStringLiteral("BlankLineEnabled"));
    l.BorderBlankWidth = nv.Int(QStringLiteral("BlankLineGap"));
    l.GridImagesX = nv.Int(QStringLiteral("ImagesX"));
    l.GridImagesY = nv.Int(QStringLiteral("ImagesY"));
    l.GridImageWidth = nv.Int(QStringLiteral("ImageWidth"));
    l.GridImageHeight = nv.Int(QStringLiteral("ImageHeight"));
    NeedNonNegative(l.BorderRedWidth, QStringLiteral("RedLineGap"));
    NeedNonNegative(l.BorderBlankWidth, QStringLiteral("BlankLineGap"));
    NeedNonNegative(l.GridImagesX, QStringLiteral("ImagesX"));
    NeedNonNegative(l.GridImagesY, QStringLiteral("ImagesY"));
    NeedNonNegative(l.GridImageWidth, QStringLiteral("ImageWidth"));
    NeedNonNegative(l.GridImageHeight, QStringLiteral("ImageHeight"));
    const int32_t count = nv.Int(QStringLiteral("AreaCount"));
    NeedNonNegative(count, QStringLiteral("AreaCount"));
    for (int32_t i = 0; i < count; ++i) {
        TAtlasFileText::TArea a;
        const QString p = QStringLiteral("Area%1").arg(i);
        a.Name = nv.Need(p + QStringLiteral("Name"));
        a.Left = nv.Int(p + QStringLiteral("Left"));
        a.Top = nv.Int(p + QStringLiteral("Top"));
        a.Width = nv.Int(p + QStringLiteral("Width"));
        a.Height = nv.Int(p + QStringLiteral("Height"));
        NeedNonNegative(a.Left, p + QStringLiteral("Left"));
        NeedNonNegative(a.Top, p + QStringLiteral("Top"));
        NeedNonNegative(a.Width, p + QStringLiteral("Width"));
        NeedNonNegative(a.Height, p + QStringLiteral("Height"));
        // Added in 64 bits, so the test itself cannot overflow. Right and bottom edges are later
        // computed as int32.
        if (int64_t(a.Left) + a.Width > std::numeric_limits<int32_t>::max() ||
            int64_t(a.Top) + a.Height > std::numeric_limits<int32_t>::max())
            throw EConvertError(QStringLiteral("Area %1 lies outside every picture").arg(i));
        out.Areas.push_back(a);
    }
    return out;
}

// Writes the pictures first and the text file last, so a picture that cannot be written leaves an
// existing text file as it was. It alters the atlas too, because the red borders are painted into
// its own bitmaps.
void TAtlas::SaveToFile(const QString& aFilename)
{
    QByteArray text;
    auto put = [&text](const QString& k, const QString& v) { text += (k + u'=' + v).toUtf8() + "\r\n"; };
    put(QStringLiteral("ScaleCount"), QString::number(FImage.size()));
    DrawRedBorders();
    const QString folder = PictureFolder(aFilename);
    for (size_t i = 0; i < FImage.size(); ++i) {
        put(QStringLiteral("Scale%1").arg(i), ScaleText(FImage[i].Scale));
        if (!QDir().mkpath(folder))
            throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
        const QString png = QDir(folder).filePath(QStringLiteral("Atlas%1.png").arg(i));
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write does not leave half a picture under the final name.
        QSaveFile f(png);
        if (!f.open(QIODevice::WriteOnly) || !FImage[i].Bitmap.save(&f, "PNG") || !CommitSaveFile(f))
            throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(png));
    }
    auto b = [](bool v) { return v ? QStringLiteral("-1") : QStringLiteral("0"); };
    put(QStringLiteral("Arrangement"), FLayout.Arrangement == alFree ? QStringLiteral("Free") : QStringLiteral("Grid"));
    put(QStringLiteral("RedLineEnabled"), b(FLayout.BorderRedEnabled));
    put(QStringLiteral("RedLineGap"), QString::number(FLayout.BorderRedWidth));
    put(QStringLiteral("BlankLineEnabled"), b(FLayout.BorderBlankEnabled));
    put(QStringLiteral("BlankLineGap"), QString::number(FLayout.BorderBlankWidth));
    put(QStringLiteral("ImagesX"), QString::number(FLayout.GridImagesX));
    put(QStringLiteral("ImagesY"), QString::number(FLayout.GridImagesY));
    put(QStringLiteral("ImageWidth"), QString::number(FLayout.GridImageWidth));
    put(QStringLiteral("ImageHeight"), QString::number(FLayout.GridImageHeight));
    put(QStringLiteral("AreaCount"), QString::number(FKeys.size()));
    // Areas are written in FKeys order, because that order carries the grid positions. Keys look
    // like Area0Name and Area0Left.
    for (qsizetype i = 0; i < FKeys.size(); ++i) {
        const TRect r = FAreas.value(FKeys[i]);
        const QString p = QStringLiteral("Area%1").arg(i);
        put(p + QStringLiteral("Name"), FKeys[i]);
        put(p + QStringLiteral("Left"), QString::number(r.Left));
        put(p + QStringLiteral("Top"), QString::number(r.Top));
        put(p + QStringLiteral("Width"), QString::number(r.Width()));
        put(p + QStringLiteral("Height"), QString::number(r.Height()));
    }
    QSaveFile f(aFilename);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !CommitSaveFile(f))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(aFilename));
}

void TAtlas::LoadFromFile(const QString& aFilename)
{
    QFile f(aFilename);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFilename, f.errorString()));
    // Atlas files are a few kilobytes; a huge one is not an atlas.
    if (f.size() > 16 * 1024 * 1024)
        throw EConvertError(QStringLiteral("\"%1\" is not an atlas file").arg(aFilename));
    const TAtlasFileText parsed = ParseAtlasFileText(f.readAll());

    // Everything is read into a scratch atlas first, so a failure leaves this one as it was.
    TAtlas next;
    // Drops the empty bitmap the constructor adds, as the loop below supplies scale 1 itself.
    next.FImage.clear();
    const QString folder = PictureFolder(aFilename);
    for (size_t i = 0; i < parsed.Scales.size(); ++i)
        next.FImage.push_back(
            {parsed.Scales[i], LoadPicture(QDir(folder).filePath(QStringLiteral("Atlas%1.png").arg(i)))});
    next.FLayout.Arrangement = alFree;
    // The bitmaps must be in place already, since AllocateRect checks against the atlas size. It
    // also refuses overlapping areas and repeated names. The parser lets no negative position
    // through, so none can be mistaken for the -1 that means free.
    for (const auto& a : parsed.Areas)
        next.AllocateRect(a.Name, a.Width, a.Height, a.Left, a.Top);
    next.FLayout = parsed.Layout;

    // All reading and checking is done; what remains just moves the results over. The areas keep
    // their positions from the file, as ArrangeGrid is not called.
    FImage = std::move(next.FImage);
    FAreas = std::move(next.FAreas);
    FKeys = std::move(next.FKeys);
    FLayout = next.FLayout;
}

// Component-stream content -------------------------------------------------------------------

void TAtlas::SaveToStream(TStream& s) const
{
    // The stream is an outer list holding the bitmap collection, a list of layout values and a
    // list of areas. LoadFromStream reads the same sequence, so any change here must be made there
    // as well.
    s.WriteU8(vtListTag);
    s.WriteU8(vtCollectionTag);
    s.WriteU32(uint32_t(FImage.size()));
    for (const TAtlasBitmapItem& item : FImage) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        item.Bitmap.save(&buf, "PNG");
        // Scale and length take 4 bytes each, which is the minimum of 8 bytes per item that the
        // reader relies on.
        s.WriteF32(item.Scale);
        s.WriteU32(uint32_t(png.size()));
        s.WriteBytes(png);
    }
    s.WriteU8(vtListTag);
    WriteString(s, FLayout.Arrangement == alFree ? QStringLiteral("Free") : QStringLiteral("Grid"));
    WriteBool(s, FLayout.BorderRedEnabled);
    WriteInt(s, FLayout.BorderRedWidth);
    WriteBool(s, FLayout.BorderBlankEnabled);
    WriteInt(s, FLayout.BorderBlankWidth);
    WriteInt(s, FLayout.GridImagesX);
    WriteInt(s, FLayout.GridImagesY);
    WriteInt(s, FLayout.GridImageWidth);
    WriteInt(s, FLayout.GridImageHeight);
    s.WriteU8(vtNullTag);
    s.WriteU8(vtListTag);
    // No count is written. The reader goes on until it meets a null tag, which cannot be confused
    // with an area because each one begins with a string tag. Unlike the text file, the stream
    // stores right and bottom rather than width and height.
    for (const QString& k : FKeys) {
        const TRect r = FAreas.value(k);
        WriteString(s, k);
        WriteInt(s, r.Left);
        WriteInt(s, r.Top);
        WriteInt(s, r.Right);
        WriteInt(s, r.Bottom);
    }
    // The first null closes the list of areas, the second the outer list.
    s.WriteU8(vtNullTag);
    s.WriteU8(vtNullTag);
}

void TAtlas::LoadFromStream(TStream& aStream)
{
    // Reads from the beginning wherever the stream stood. The raw bytes are kept and go to FData
    // once everything has proved valid.
    aStream.SetPosition(0);
    QByteArray data = aStream.ReadBytes(aStream.Remaining());
    TMemoryStream s(data);

    // Starts as a copy because the bitmap collection may be absent, in which case the current
    // bitmaps stay.
    TMultiResBitmap image = FImage;
    TAtlasLayout layout;
    QHash<TAtlasAreaKey, TRect> areas;
    TAreaKeyArray keys;

    ReadTag(s, vtListTag);
    if (PeekTag(s) == vtCollectionTag) {
        s.ReadU8();
        const uint32_t n = s.ReadU32();
        // Each item takes at least 8 bytes: a count beyond that is damage, not a large atlas.
        if (n == 0 || int64_t(n) * 8 > s.Remaining())
            throw EReadError(QStringLiteral("Invalid bitmap collection"));
        image.clear();
        for (uint32_t i = 0; i < n; ++i) {
            TAtlasBitmapItem item;
            item.Scale = s.ReadF32();
            const uint32_t len = s.ReadU32();
            // The conditions run from left to right, so the PNG bytes are read only after the
            // scale has passed. The first item must have scale 1, as elsewhere in the class.
            if (!ValidScale(item.Scale) || (i == 0 && item.Scale != 1.0f) ||
                !DecodePng(s.ReadBytes(int64_t(len)), item.Bitmap))
                throw EReadError(QStringLiteral("Invalid bitmap in collection"));
            image.push_back(std::move(item));
        }
    }
    ReadTag(s, vtListTag);
    layout.Arrangement = ReadString(s).compare(u"Free", Qt::CaseInsensitive) == 0 ? alFree : alGrid;
    layout.BorderRedEnabled = ReadBool(s);
    layout.BorderRedWidth = ReadInt(s);
    layout.BorderBlankEnabled = ReadBool(s);
    layout.BorderBlankWidth = ReadInt(s);
    layout.GridImagesX = ReadInt(s);
    layout.GridImagesY = ReadInt(s);
    layout.GridImageWidth = ReadInt(s);
    layout.GridImageHeight = ReadInt(s);
    if (layout.BorderRedWidth < 0 || layout.BorderBlankWidth < 0 || layout.GridImagesX < 0 || layout.GridImagesY < 0 ||
        layout.GridImageWidth < 0 || layout.GridImageHeight < 0)
        throw EReadError(QStringLiteral("Invalid property value"));
    ReadTag(s, vtNullTag);
    ReadTag(s, vtListTag);
    // Peeking leaves the tag in place for ReadString to consume.
    while (PeekTag(s) != vtNullTag) {
        const QString name = ReadString(s);
        TRect r;
        r.Left = ReadInt(s);
        r.Top = ReadInt(s);
        r.Right = ReadInt(s);
        r.Bottom = ReadInt(s);
        auto far = [](int32_t v) { return v < -kMaxAreaCoord || v > kMaxAreaCoord; };
        // Empty areas and negative corners are accepted, reversed edges are not. A repeated name
        // is refused because FAreas can hold only one rectangle for it, while FKeys would list it
        // twice.
        if (r.Right < r.Left || r.Bottom < r.Top || far(r.Left) || far(r.Top) || far(r.Right) || far(r.Bottom) ||
            areas.contains(name))
            throw EReadError(QStringLiteral("Invalid property value"));
        areas.insert(name, r);
        keys.append(name);
    }
    ReadTag(s, vtNullTag);
    ReadTag(s, vtNullTag);

    // Reached only when the whole stream was valid, so an exception above leaves the atlas as it
    // was.
    FData = std::move(data);
    FImage = std::move(image);
    FLayout = layout;
    FAreas = std::move(areas);
    FKeys = std::move(keys);
}

void TAtlas::SetData(TStream& aStream) { LoadFromStream(aStream); }

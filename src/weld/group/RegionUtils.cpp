// Region labelling of integer maps and polygon coverage.
#include "weld/group/RegionUtils.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

namespace {
// Checked access: a label outside the list throws. Join climbs to the roots through this, so the
// labels a caller passes in must be indices of EL.
int32_t& ELAt(std::vector<int32_t>& EL, int32_t i)
{
    if (i < 0 || i >= int32_t(EL.size()))
        throw Exception("Argument out of range");
    return EL[size_t(i)];
}

// Joins the classes of a and b: the smaller root goes into every entry on both paths.
int32_t Join(std::vector<int32_t>& EL, int32_t a, int32_t b)
{
    int32_t ra = a;
    // An entry smaller than its own index is a link towards the root, so the climb only goes down
    // and must end.
    while (ELAt(EL, ra) < ra)
        ra = EL[size_t(ra)];
    int32_t r = ra;
    if (a != b) {
        int32_t rb = b;
        while (ELAt(EL, rb) < rb)
            rb = EL[size_t(rb)];
        r = std::min(ra, rb);
        // The old link is read before it is overwritten, because the walk still needs it. With EL
        // holding 0,1,2,3,3, joining 4 and 2 finds the roots 3 and 2, and entries 2, 3 and 4 all
        // end up holding 2.
        for (int32_t i = b;;) {
            const int32_t n = EL[size_t(i)];
            EL[size_t(i)] = r;
            if (n >= i)
                break;
            i = n;
        }
    }
    for (int32_t i = a;;) {
        const int32_t n = EL[size_t(i)];
        EL[size_t(i)] = r;
        if (n >= i)
            break;
        i = n;
    }
    return r;
}

// One rising pass is enough as long as no entry exceeds its index: the smaller entry that i points
// to already holds its root by then. Entries 0,1,1,2 become 0,1,1,1.
void Flatten(std::vector<int32_t>& EL)
{
    for (size_t i = 0; i < EL.size(); ++i)
        EL[i] = EL[size_t(EL[i])];
}
} // namespace

int32_t TRegionMaker::BuildRegionMap(TIntImage* BM)
{
    if (!BM || BM->IsEmpty())
        return 0;
    const int32_t w = BM->Width(), h = BM->Height();
    // Entry 0 is taken from the start, so the first region gets label 1 and no pixel is ever
    // labelled 0.
    std::vector<int32_t> EL{0};
    // The rim becomes background, whatever it held. The labelling scan can therefore start at 1,
    // and a region touching the edge loses its outermost pixels.
    for (int32_t x = 0; x < w; ++x) {
        BM->At(x, 0) = -1;
        BM->At(x, h - 1) = -1;
    }
    for (int32_t y = 0; y < h; ++y) {
        BM->At(0, y) = -1;
        BM->At(w - 1, y) = -1;
    }
    // Covered pixels get labels >= 0 as they are visited; everything not -1 counts as covered.
    std::vector<uint8_t> visited(size_t(w) * size_t(h), 0);
    auto label = [&](int32_t x, int32_t y) -> int32_t {
        if (!BM->Inside(x, y) || !visited[size_t(y) * size_t(w) + size_t(x)])
            return -1;
        return BM->At(x, y);
    };
    for (int32_t y = 1; y < h; ++y)
        for (int32_t x = 1; x < w; ++x) {
            if (BM->At(x, y) == -1)
                continue;
            const int32_t up = label(x, y - 1), ur = label(x + 1, y - 1), ul = label(x - 1, y - 1),
                          lf = label(x - 1, y);
            int32_t v;
            // The pixel above touches the left one and both upper diagonals, so its class already
            // includes theirs and nothing has to be joined.
            if (up >= 0)
                v = ELAt(EL, up);
            else if (ur >= 0) {
                // The upper right pixel touches neither the upper left nor the left one, so this
                // pixel may be the first link between two classes, as at the bottom of a U. If the
                // upper left is covered, the left one already shares its class.
                if (ul >= 0)
                    v = Join(EL, ur, ul);
                else if (lf >= 0)
                    v = Join(EL, ur, lf);
                else
                    v = ELAt(EL, ur);
            } else if (ul >= 0)
                v = ELAt(EL, ul);
            else if (lf >= 0)
                v = ELAt(EL, lf);
            else {
                v = int32_t(EL.size());
                EL.push_back(v);
            }
            BM->At(x, y) = v;
            visited[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
    int32_t next = 0;
    // Roots get consecutive numbers and links copy the number of the smaller entry they point to,
    // which the rising order has already renumbered. Entries 0,1,1,3 become 0,1,1,2.
    for (size_t i = 0; i < EL.size(); ++i) {
        if (EL[i] < int32_t(i))
            EL[i] = EL[size_t(EL[i])];
        else
            EL[i] = next++;
    }
    // The numbers have no gaps, so the highest one is also the number of regions, and it stays 0
    // when nothing is covered.
    int32_t maxLabel = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t& v = BM->At(x, y);
            if (v >= 0) {
                v = EL[size_t(v)];
                maxLabel = std::max(maxLabel, v);
            }
        }
    return maxLabel;
}

// Halves the map along one axis. The new map keeps the old label numbers and merges are recorded
// only in EL, so labels have to be looked up there afterwards. An odd last column or row is not
// read: a width of 5 gives 2. A null map or list leaves BM2 empty and returns false.
static bool ShrinkMap(const TIntImage* BM, std::vector<int32_t>* EL, std::unique_ptr<TIntImage>& BM2, bool alongX)
{
    BM2.reset();
    if (!BM || !EL)
        return false;
    const int32_t w = BM->Width(), h = BM->Height();
    const int32_t w2 = alongX ? w / 2 : w, h2 = alongX ? h : h / 2;
    BM2 = std::make_unique<TIntImage>(w2, h2, -1);
    bool joined = false;
    int32_t prev = 0;
    const int32_t outer = alongX ? h2 : w2, inner = alongX ? w2 : h2;
    for (int32_t o = 0; o < outer; ++o)
        for (int32_t i = 0; i < inner; ++i) {
            const int32_t x = alongX ? i : o, y = alongX ? o : i;
            const int32_t a = alongX ? BM->At(2 * x, y) : BM->At(x, 2 * y);
            const int32_t b = alongX ? BM->At(2 * x + 1, y) : BM->At(x, 2 * y + 1);
            // Two regions that fall into one output pixel have to become one class, since the
            // pixel can hold only one label.
            if (a != b && a > 0 && b > 0) {
                Join(*EL, a, b);
                joined = true;
            }
            // The maximum lets a label win over the background's -1. Of two labels the larger
            // stays, which does no harm as both are now in one class.
            const int32_t v = std::max(a, b);
            // Halving can close a gap: 1,-1,2,-1 shrinks to 1,2, and these two regions now touch.
            if (v > 0 && prev > 0 && v != prev) {
                Join(*EL, v, prev);
                joined = true;
            }
            BM2->At(x, y) = v;
            prev = v;
        }
    Flatten(*EL);
    return joined;
}

bool TRegionMaker::ShrinkRegionMapX(const TIntImage* BM, std::vector<int32_t>* EL, std::unique_ptr<TIntImage>& BM2)
{
    return ShrinkMap(BM, EL, BM2, true);
}

bool TRegionMaker::ShrinkRegionMapY(const TIntImage* BM, std::vector<int32_t>* EL, std::unique_ptr<TIntImage>& BM2)
{
    return ShrinkMap(BM, EL, BM2, false);
}

void RasterPolygons(TIntImage& img, const std::vector<std::vector<TPointF>>& polys, bool Fill, int32_t Value)
{
    if (img.IsEmpty())
        return;
    if (Fill) {
        // Non-zero coverage of the pixel centres, row by row.
        for (int32_t y = 0; y < img.Height(); ++y) {
            const double cy = y + 0.5;
            std::vector<std::pair<double, int>> xs;
            for (const auto& p : polys)
                for (size_t i = 0; p.size() > 1 && i < p.size(); ++i) {
                    const TPointF a = p[i], b = p[(i + 1) % p.size()];
                    // Counting an end exactly on the centre line as below it makes a vertex shared
                    // by two edges count once. Horizontal edges drop out too, so the division that
                    // follows never has a zero divisor.
                    if ((a.Y <= cy) == (b.Y <= cy))
                        continue;
                    const double x = a.X + (cy - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
                    xs.push_back({x, b.Y > a.Y ? 1 : -1});
                }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t k = 0; k < xs.size(); ++k) {
                wind += xs[k].second;
                if (wind != 0 && k + 1 < xs.size()) {
                    // Only pixels whose centre lies within the span are filled: crossings at 1.2
                    // and 4.7 give pixels 1 to 4, with centres 1.5 to 4.5.
                    const int32_t x0 = std::max(0, int32_t(std::ceil(xs[k].first - 0.5)));
                    const int32_t x1 = std::min(img.Width() - 1, int32_t(std::floor(xs[k + 1].first - 0.5)));
                    for (int32_t x = x0; x <= x1; ++x)
                        img.At(x, y) = Value;
                }
            }
        }
    }
    // Outlines: every pixel an edge passes through.
    for (const auto& p : polys) {
        if (p.empty())
            continue;
        for (size_t i = 0; i < p.size(); ++i) {
            const TPointF a = p[i], b = p[(i + 1) % p.size()];
            const double len = std::max(std::fabs(double(b.X) - a.X), std::fabs(double(b.Y) - a.Y));
            // Two samples per pixel along the longer axis, so a length of 3.2 takes 7 steps. The
            // minimum of 1 keeps the division valid for a polygon of one point.
            const int steps = std::max(1, int(std::ceil(len * 2)));
            for (int s = 0; s <= steps; ++s) {
                const double t = double(s) / steps;
                // Rounding down matters left of the image: a plain cast would turn -0.3 into pixel
                // 0.
                const int32_t x = int32_t(std::floor(a.X + t * (double(b.X) - a.X)));
                const int32_t y = int32_t(std::floor(a.Y + t * (double(b.Y) - a.Y)));
                if (img.Inside(x, y))
                    img.At(x, y) = Value;
            }
        }
    }
}

// The search for segments that pass through another pair's crossing, fed the boxes the crossing
// sweep leaves beside the list, against the same search reading each segment's own box: the
// same points are added, in the same order, on seeded polygons whose corners share a coarse
// lattice (so many edges run through other edges' crossings).
#include "weld/QRSegFixtures.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using namespace qrseg;

void AddLatticeScene(TSegList& L, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cell(0, 12), sides(3, 6);
    const float step = 200000; // grid units between lattice points
    auto at = [&] { return TPointF{2e6f + step * float(cell(rng)), 2e6f + step * float(cell(rng))}; };
    for (int k = 0; k < 24; ++k)
        qrtest::AddLatticePolygon(L, sides(rng), at);
    if (seed % 2)
        qrtest::AddCircle(L, 3.2e6, 3.2e6, 8e5);
    L.RebuildContourlist();
}

struct TPointKey {
    size_t A, B;
    float TA, TB;
    bool operator==(const TPointKey&) const = default;
};

// The intersection records after the missing points are added, by list position of their segments.
std::vector<TPointKey> Records(TSegList& Src, bool boxes, size_t& found)
{
    auto L = Src.CopyCurvelist();
    L->ValidateSegGeo();
    L->PreprocessSegments();
    L->RebuildContourlist();
    std::vector<TBounds2D> b;
    TIntersectionList inter = L->BuildContourIntersectionList(boxes ? &b : nullptr);
    found = inter.size();
    L->InsertMissingIntersectionPts(inter, boxes ? &b : nullptr);
    std::map<const TQRSegment*, size_t> pos;
    for (size_t i = 0; i < L->List().size(); ++i)
        pos[L->List()[i]] = i;
    std::vector<TPointKey> r;
    for (const auto& p : inter)
        r.push_back({pos.at(p->Seg1), pos.at(p->Seg2), p->T1, p->T2});
    return r;
}

TEST(QRMissingPoints, BoxesBesideTheListAddTheSamePoints)
{
    bool added = false;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TSegList src;
        AddLatticeScene(src, seed);
        size_t foundA = 0, foundB = 0;
        const auto a = Records(src, false, foundA);
        const auto b = Records(src, true, foundB);
        ASSERT_EQ(foundA, foundB) << "seed " << seed;
        ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], b[i]) << "seed " << seed << " record " << i; // exact: the same arithmetic
        added = added || a.size() > foundA;
    }
    EXPECT_TRUE(added) << "no scene had a segment through another pair's crossing";
}

// A star polygon {n/7} (n points on a circle, each joined to the seventh next) as one contour: its
// neighbouring edges run within the snap distance of each other, so each crossing lies near
// several segments and each segment near several crossings.
void AddStar(TSegList& L, int n, double r, double c)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double((int64_t(7) * i) % n) / n;
        p.push_back({float(std::lround(c + r * std::cos(a))), float(std::lround(c + r * std::sin(a)))});
    }
    for (size_t i = 0; i < p.size(); ++i)
        L.AddLine(p[i], p[(i + 1) % p.size()], 1);
    L.CloseCurrentContour();
    L.RebuildContourlist();
}

// A crossing added for a nearby segment is listed once, not once for every crossing point and
// segment that lead to it (the duplicate removal would keep the first alone).
TEST(QRMissingPoints, EachAddedRecordIsListedOnce)
{
    for (const int n : {2000, 5000}) {
        TSegList src;
        AddStar(src, n, 4.8e6, 5.12e6);
        auto L = src.CopyCurvelist();
        L->PreprocessSegments();
        L->RebuildContourlist();
        TIntersectionList inter = L->BuildIntersectionList();
        const size_t swept = inter.size();
        ASSERT_TRUE(L->InsertMissingIntersectionPts(inter)) << n;
        EXPECT_GT(inter.size(), swept) << n;
        std::set<std::tuple<const void*, const void*, float, float>> seen;
        size_t repeats = 0;
        for (const auto& I : inter) {
            const bool inOrder = CompareIdentity(I->Seg1, I->Seg2) <= 0;
            const auto key = inOrder
                                 ? std::tuple<const void*, const void*, float, float>{I->Seg1, I->Seg2, I->T1, I->T2}
                                 : std::tuple<const void*, const void*, float, float>{I->Seg2, I->Seg1, I->T2, I->T1};
            repeats += seen.insert(key).second ? 0 : 1;
        }
        EXPECT_EQ(repeats, 0u) << n;
    }
}

// The search point by point against the search record by record: the same records added (only
// their order in the list may differ) and the same answer, on lattice scenes, with and without the
// boxes beside the list, and on stars whose rim points hold many records.
TEST(QRMissingPoints, PointByPointAddsTheRecordsOfTheRecordByRecordSearch)
{
    using TKey = std::tuple<uint64_t, uint64_t, uint32_t, uint32_t>;
    auto bits = [](float t) {
        uint32_t b;
        std::memcpy(&b, &t, sizeof b);
        return b;
    };
    auto keys = [&](const TIntersectionList& l) {
        std::vector<TKey> k;
        for (const auto& p : l)
            k.emplace_back(p->Seg1->SerialId(), p->Seg2->SerialId(), bits(p->T1), bits(p->T2));
        std::sort(k.begin(), k.end());
        return k;
    };
    bool grew = false;
    for (uint32_t scene = 1; scene <= 14; ++scene) {
        TSegList src;
        if (scene <= 10)
            AddLatticeScene(src, scene);
        else
            AddStar(src, scene == 11 ? 500 : scene == 12 ? 2000 : 5000, scene == 11 ? 4.8e5 : 4.8e6, 5.12e6);
        auto L = src.CopyCurvelist();
        L->ValidateSegGeo();
        L->PreprocessSegments();
        L->RebuildContourlist();
        const bool boxes = scene % 2 == 0;
        std::vector<TBounds2D> b;
        TIntersectionList a = boxes ? L->BuildContourIntersectionList(&b) : L->BuildIntersectionList();
        TIntersectionList c;
        for (const auto& p : a) {
            auto q = std::make_unique<TIntersectionPt>();
            q->Seg1 = p->Seg1, q->Seg2 = p->Seg2, q->T1 = p->T1, q->T2 = p->T2;
            c.push_back(std::move(q));
        }
        const size_t swept = a.size();
        const bool foundA = L->InsertMissingIntersectionPts(a, boxes ? &b : nullptr);
        const bool foundC = L->InsertMissingIntersectionPtsPlain(c, boxes ? &b : nullptr);
        EXPECT_EQ(foundA, foundC) << "scene " << scene;
        ASSERT_EQ(a.size(), c.size()) << "scene " << scene;
        EXPECT_EQ(keys(a), keys(c)) << "scene " << scene;
        grew = grew || a.size() > swept;
    }
    EXPECT_TRUE(grew) << "no scene had a segment through another pair's crossing";
}

// Lines through one grid point meet there in a crossing point for every two of them: a line
// through that point asks about each other line there once, not once for every record naming it.
TEST(QRMissingPoints, NearbyCrossingsAskOncePerSegmentAtAPoint)
{
    const TPointF dirs[] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {2, -1}, {1, -2}};
    for (const int lines : {4, 6, 8}) {
        const TPointF p{8388608, 8388608};
        TSegList src;
        // each line closed by a far corner of its own, whose edges cross far from the point
        for (int i = 0; i < lines; ++i) {
            const TPointF d = dirs[i];
            const float r = 65536 * (1 + float(i) / 8);
            const TPointF a{p.X - r * d.X, p.Y - r * d.Y}, b{p.X + r * d.X, p.Y + r * d.Y};
            const TPointF far{p.X + 2.5e6f + 1e4f * float(i * i), p.Y - 2e6f - 3.7e4f * float(i)};
            src.AddLine(a, b, 1);
            src.AddLine(b, far, 1);
            src.AddLine(far, a, 1);
            src.CloseCurrentContour();
        }
        src.RebuildContourlist();
        auto L = src.CopyCurvelist();
        L->PreprocessSegments();
        L->RebuildContourlist();
        TIntersectionList inter = L->BuildIntersectionList();
        size_t atP = 0;
        for (const auto& I : inter)
            atP += I->GetIntersectionPt() == p ? 1 : 0;
        ASSERT_EQ(atP, size_t(lines * (lines - 1) / 2)) << lines << " lines: every two cross at the point";
        const uint64_t before = NearbyCrossingLookups();
        L->InsertMissingIntersectionPts(inter);
        const uint64_t asked = NearbyCrossingLookups() - before;
        EXPECT_LE(asked, uint64_t(lines * (lines - 1))) << lines << " lines";
        EXPECT_GT(asked, 0u) << lines << " lines";
    }
}

} // namespace

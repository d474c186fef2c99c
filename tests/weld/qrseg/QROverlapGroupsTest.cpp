// The equal-box overlap marks found by hashing the boxes against the stable sort of the boxes it
// replaced: every segment's count agrees on seeded split scenes with shared edges (segments running
// over each other both ways), on boxes that differ only in the sign of a zero, and with a NaN box.
#include "weld/QRSegFixtures.h"
#include "weld/qrseg/QRSegOverlaps.h"
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace qrseg;

// Counts by both ways on the same segments, from zero, and compares them segment by segment.
void ExpectSameCounts(const TSegPtrs& segs, const std::vector<TKeyedBox>& boxes, const char* what)
{
    for (TQRSegment* s : segs)
        s->FOverlapCount = 0;
    std::vector<TKeyedBox> v = boxes;
    CountEqualBoxOverlapsSorted(v);
    std::vector<int32_t> sorted;
    for (TQRSegment* s : segs) {
        sorted.push_back(s->FOverlapCount);
        s->FOverlapCount = 0;
    }
    v = boxes;
    CountEqualBoxOverlaps(v);
    for (size_t i = 0; i < segs.size(); ++i)
        EXPECT_EQ(segs[i]->FOverlapCount, sorted[i]) << what << ", segment " << i;
}

TEST(QROverlapGroups, HashedGroupsCountAsTheSortedBoxes)
{
    int marked = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        TSegList src;
        qrtest::AddSeededScene(src, seed, 14, seed % 2 == 0);
        auto split = qrtest::SplitCopy(src);
        std::vector<TKeyedBox> boxes;
        for (TQRSegment* s : split.L->List())
            if (!s->FIsDegen)
                boxes.push_back(KeyedBoxOf(s));
        ExpectSameCounts(split.L->List(), boxes, "seeded scene");
        for (TQRSegment* s : split.L->List())
            marked += s->FOverlapCount > 0;
    }
    EXPECT_GT(marked, 0) << "no scene had segments running over each other";
}

TEST(QROverlapGroups, SignedZeroAndNaNBoxes)
{
    // Two squares sharing an edge on the axes: their common edge runs over itself with boxes at
    // 0 and -0; a third copy of it gets a NaN box (equal to nothing).
    TSegList L;
    qrtest::AddSquare(L, 0, 0, 1000);
    qrtest::AddSquare(L, -1000, 0, 1000);
    std::vector<TKeyedBox> boxes;
    for (TQRSegment* s : L.List())
        boxes.push_back(KeyedBoxOf(s));
    for (size_t k = 4; k < boxes.size(); ++k) // the second square's
        for (float& f : boxes[k].K)
            if (f == 0)
                f = -0.0f;
    ExpectSameCounts(L.List(), boxes, "signed zeros");
    int marked = 0;
    for (TQRSegment* s : L.List())
        marked += s->FOverlapCount;
    EXPECT_EQ(marked, 2) << "the shared edge, once each way";
    boxes.push_back(boxes.front());
    boxes.back().K[1] = std::numeric_limits<float>::quiet_NaN();
    ExpectSameCounts(L.List(), boxes, "a NaN box");
}

} // namespace

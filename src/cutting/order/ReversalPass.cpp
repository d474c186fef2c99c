#include "cutting/order/SiteList.h"
#include "cutting/order/LinkEnds.h"
#include "cutting/order/PathMoves.h"
#include "cutting/order/WorkCounters.h"
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace cutorder::detail;

namespace {

// Reverses v[a..b] of 4-byte elements, each also XORed with `flip` (integers only), four from each
// end at a time while they do not meet.
template <class T>
void ReverseRange(T* v, int32_t a, int32_t b, uint32_t flip = 0)
{
    static_assert(sizeof(T) == 4);
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi32(int32_t(flip));
    for (; a + 3 < b - 3; a += 4, b -= 4) {
        auto* pa = reinterpret_cast<__m128i*>(v + a);
        auto* pb = reinterpret_cast<__m128i*>(v + b - 3);
        const __m128i x = _mm_loadu_si128(pa), y = _mm_loadu_si128(pb);
        _mm_storeu_si128(pa, _mm_xor_si128(_mm_shuffle_epi32(y, _MM_SHUFFLE(0, 1, 2, 3)), f));
        _mm_storeu_si128(pb, _mm_xor_si128(_mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3)), f));
    }
#endif
    for (; a <= b; ++a, --b) {
        std::swap(v[a], v[b]);
        if constexpr (std::is_integral_v<T>) {
            v[a] ^= T(flip);
            if (a != b)
                v[b] ^= T(flip);
        }
    }
}

// The reversal pass over a path kept in its vector: for each site p, the stretches after it (up to
// the jump) whose reversal shortens the path, taken in the scan's order. A reversal needs a new
// link shorter than the one it replaces beside it: an end of the stretch's last site near p's end
// (within p's link), or the stretch's first site's start near the start of the site after it
// (within that site's link). The sites themselves stay where they are, unturned, until Finish: the
// pass works on the arrays by position.
class TReversalPass {
public:
    TReversalPass(TSiteNodeVec& nodes, float maxYSpan, double slack)
        : FNodes(nodes), FMaxYSpan(maxYSpan), FSlack(slack), FEnds(nodes, TLinkEnds::TTree::OnDemand),
          FAt(nodes.size()), FPos(nodes.size()), FSx(nodes.size()), FSy(nodes.size()), FEx(nodes.size()),
          FEy(nodes.size()), FLinkUp(nodes.size(), 0.0f), FSettledAt(nodes.size(), -1),
          FChangedAt(nodes.size() / Block + 1, -1), FReachStale(nodes.size() / Block + 1, 1)
    {
        // Padding blocks hold nothing: empty boxes.
        const size_t blocks = (nodes.size() / Block + 4) / 4 * 4;
        const float inf = std::numeric_limits<float>::infinity();
        FReach.resize(8 * blocks);
        for (size_t k = 0; k < FReach.size(); ++k)
            FReach[k] = k / 4 % 2 == 0 ? inf : -inf;
        for (int32_t b = 0; b < int32_t(FReachStale.size()); ++b)
            MarkStale(b);
        for (size_t k = 0; k < nodes.size(); ++k) {
            FAt[k] = 2 * int32_t(k);
            FPos[k] = int32_t(k);
            Place(int32_t(k));
            if (k > 0)
                SetLink(int32_t(k), FEnds.LinkAfter(int32_t(k - 1)));
        }
    }

    // The stretches turned round so far.
    int64_t Reversals() const { return FClock; }

    // Puts the sites into the vector in path order, turned as the reversals left them.
    void Finish()
    {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        for (size_t m = 0; m < FAt.size(); ++m) {
            const int32_t k = FAt[m] >> 1;
            if (FAt[m] & 1)
                FNodes[size_t(k)]->Reverse();
            order.push_back(std::move(FNodes[size_t(k)]));
        }
        FNodes = std::move(order);
    }

    bool Run(int32_t jump, int32_t dir)
    {
        if (jump != FJump) { // what is settled holds for one jump
            FJump = jump;
            std::fill(FSettledAt.begin(), FSettledAt.end(), -1);
        }
        bool improved = false;
        const int32_t a = int32_t(FNodes.size()) - 2;
        for (int32_t i = 0; i <= a - 1; ++i) {
            int32_t lo = i + 3, hi = std::min(a + 1, jump + i);
            const int64_t since = FSettledAt[size_t(i)];
            if (lo > hi || (since >= 0 && since >= LastChangeAhead(i, hi)))
                continue; // nothing from p to the stretches' ends has changed since it found none
            // With p, q and their link as they were then, only the stretches changed since can pass.
            bool changedOnly = since >= 0 && LastChange(i, i + 1) <= since;
            bool moved = false;
            while (lo <= hi) {
                const int32_t j = FirstReversal(i, lo, hi, dir, changedOnly ? since : -1);
                changedOnly = false;
                if (j < 0)
                    break;
                Reverse(i + 1, j - 1);
                improved = moved = true;
                if (dir > 0)
                    lo = j + 1;
                else
                    hi = j - 1;
            }
            FSettledAt[size_t(i)] = moved ? -1 : FClock;
        }
        return improved;
    }

private:
    // The first j of lo..hi (ascending for dir > 0) whose stretch i + 1..j - 1 to turn round
    // shortens the path; -1 for none. With since >= 0 only the blocks of positions changed after
    // it are searched. Otherwise searches the tree only while the links are short enough for it to
    // find a 256th as many candidates as the stretches it would test (the scan weighs four at a
    // time in a few instructions, a tree search costs about as much as a thousand of them), else
    // scans them.
    int32_t FirstReversal(int32_t i, int32_t lo, int32_t hi, int32_t dir, int64_t since)
    {
        const double pq = LinkAt(i + 1);
        const float px = FEx[size_t(i)], py = FEy[size_t(i)], qx = FSx[size_t(i + 1)], qy = FSy[size_t(i + 1)];
        auto shortens = [&](int32_t j) { // as ReversalShortens, from the arrays
            if (FMaxYSpan > 0) {
                const TBounds2D u = BoundsUnion(BoundsUnion(EndBoundsAt(i), StartBoundsAt(i + 1)),
                                                BoundsUnion(EndBoundsAt(j), StartBoundsAt(j - 1)));
                if (double(u.Max.Y) - u.Min.Y > FMaxYSpan)
                    return false;
            }
            return Shorter(SorterDist(qx, qy, FSx[size_t(j)], FSy[size_t(j)]), pq,
                           SorterDist(px, py, FEx[size_t(j - 1)], FEy[size_t(j - 1)]), LinkAt(j));
        };
        const int32_t budget = hi - lo + 9;
        if (since < 0 && FEnds.Expected(pq) < budget / 256.0) {
            UpdatePositions();
            FCands.clear();
            auto add = [&](int32_t e) {
                const int32_t k = e / 2;
                const int32_t m = FPos[size_t(k)];
                const int32_t j = (e & 1) == (FAt[size_t(m)] & 1) ? m : m + 1; // the link e touches
                if (j >= lo && j <= hi)
                    FCands.push_back(j);
            };
            if (FEnds.Tree().Within(TPointF(px, py), pq + 4 * FSlack, TPointF(qx, qy), 4 * FSlack, budget, add)) {
                std::sort(FCands.begin(), FCands.end());
                FCands.erase(std::unique(FCands.begin(), FCands.end()), FCands.end());
                if (dir <= 0)
                    std::reverse(FCands.begin(), FCands.end());
                for (const int32_t j : FCands)
                    if (shortens(j))
                        return j;
                return -1;
            }
        }
        const int32_t first = lo / Block, last = hi / Block;
        if (FMaxYSpan > 0) {
            for (int32_t step = 0; step <= last - first; ++step) {
                const int32_t b = dir > 0 ? first + step : last - step;
                if (Unchanged(b, since))
                    continue;
                const int32_t from = std::max(lo, b * Block), to = std::min(hi, b * Block + Block - 1);
                for (int32_t k = 0; k <= to - from; ++k) {
                    const int32_t j = dir > 0 ? from + k : to - k;
                    if (shortens(j))
                        return j;
                }
            }
            return -1;
        }
        // The same test written out over the arrays (most of the pass's time goes here). A stretch
        // whose new links are, by their larger coordinate differences alone, no shorter than the
        // old ones is passed over: Dist is at least that difference less 1e-7 of it.
        const float *sx = FSx.data(), *sy = FSy.data(), *ex = FEx.data(), *ey = FEy.data();
        const float* linkUp = FLinkUp.data();
        auto test = [&](int32_t j) {
            const double least = std::max(std::fabs(double(sx[j]) - qx), std::fabs(double(sy[j]) - qy)) +
                                 std::max(std::fabs(double(ex[j - 1]) - px), std::fabs(double(ey[j - 1]) - py));
            if (!(least * (1 - 1e-6) < pq + linkUp[j])) // the link rounded up: passes whatever the link passes
                return false;
            const double link = LinkAt(j);
            return least * (1 - 1e-6) < pq + link &&
                   Shorter(SorterDist(qx, qy, sx[j], sy[j]), pq, SorterDist(px, py, ex[j - 1], ey[j - 1]), link);
        };
        // Four stretches at a time are first weighed in float with a margin that keeps every
        // stretch the test above could take (see Candidates); nearly all are passed over so.
        const TQuad quad{qx, qy, px, py, FloatAbove(pq)};
        auto scan = [&](int32_t from, int32_t to) {
            if (dir > 0) {
                int32_t j = from;
                for (; j + 3 <= to; j += 4)
                    if (const int m = Candidates(quad, j))
                        for (int32_t k = 0; k < 4; ++k)
                            if ((m >> k & 1) && test(j + k))
                                return j + k;
                for (; j <= to; ++j)
                    if (test(j))
                        return j;
            } else {
                int32_t j = to;
                for (; j - 3 >= from; j -= 4)
                    if (const int m = Candidates(quad, j - 3))
                        for (int32_t k = 3; k >= 0; --k)
                            if ((m >> k & 1) && test(j - 3 + k))
                                return j - 3 + k;
                for (; j >= from; --j)
                    if (test(j))
                        return j;
            }
            return -1;
        };
        // Whole blocks of positions are passed over when neither new link can come short enough,
        // four blocks weighed at a time.
        const float pqWide = FloatAbove(pq * (1 + 4e-6));
        const int32_t g0 = first / 4, g1 = last / 4;
        for (int32_t step = 0; step <= g1 - g0; ++step) {
            const int32_t g = dir > 0 ? g0 + step : g1 - step;
            unsigned m = ReachMask(4 * g, qx, qy, px, py, pqWide);
            if (g == g0)
                m &= ~((1u << (first % 4)) - 1);
            if (g == g1)
                m &= (2u << (last % 4)) - 1;
            while (m != 0) {
                const int k = dir > 0 ? std::countr_zero(m) : 31 - std::countl_zero(m);
                m &= ~(1u << k);
                const int32_t b = 4 * g + k;
                if (Unchanged(b, since))
                    continue;
                if (FReachStale[size_t(b)]) {
                    Summarize(b);
                    FReachStale[size_t(b)] = 0;
                    if (!(ReachMask(4 * g, qx, qy, px, py, pqWide) >> k & 1))
                        continue;
                }
                const int32_t j = scan(std::max(lo, b * Block), std::min(hi, b * Block + Block - 1));
                if (j >= 0)
                    return j;
            }
        }
        return -1;
    }

    // What a block of positions offers the stretches ending in it, by group of four blocks (eight
    // rows of four, by the fields below; padded with empty boxes): the box q must lie in for the
    // new link from q to come shorter than some old link there (each start widened by its link),
    // and the box of the ends p's new link could reach. A block changed since it was last
    // summarized has an endless q box.
    enum { QMinX, QMaxX, QMinY, QMaxY, EMinX, EMaxX, EMinY, EMaxY };

    // Bit k set when block b + k (b a multiple of four) may hold a stretch that passes the scan's
    // test. That test needs one of the new links shorter than the old beside it, by its coordinate
    // differences, within (1 - 1e-6); a widening of p-q by 4e-6, rounded up to float (pqWide),
    // holds that, and float subtraction keeps order.
    unsigned ReachMask(int32_t b, float qx, float qy, float px, float py, float pqWide) const
    {
        const float* r = FReach.data() + 8 * size_t(b); // the group's eight rows of four
#if defined(__SSE2__)
        const __m128 q_x = _mm_set1_ps(qx), q_y = _mm_set1_ps(qy), p_x = _mm_set1_ps(px), p_y = _mm_set1_ps(py),
                     w = _mm_set1_ps(pqWide);
        const __m128 inQ = _mm_and_ps(
            _mm_and_ps(_mm_cmpge_ps(q_x, _mm_loadu_ps(r + 4 * QMinX)), _mm_cmple_ps(q_x, _mm_loadu_ps(r + 4 * QMaxX))),
            _mm_and_ps(_mm_cmpge_ps(q_y, _mm_loadu_ps(r + 4 * QMinY)), _mm_cmple_ps(q_y, _mm_loadu_ps(r + 4 * QMaxY))));
        const __m128 nearE = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_sub_ps(_mm_loadu_ps(r + 4 * EMinX), p_x), w),
                                                   _mm_cmple_ps(_mm_sub_ps(p_x, _mm_loadu_ps(r + 4 * EMaxX)), w)),
                                        _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(_mm_loadu_ps(r + 4 * EMinY), p_y), w),
                                                   _mm_cmple_ps(_mm_sub_ps(p_y, _mm_loadu_ps(r + 4 * EMaxY)), w)));
        return unsigned(_mm_movemask_ps(_mm_or_ps(inQ, nearE)));
#else
        unsigned m = 0;
        for (int k = 0; k < 4; ++k)
            if ((qx >= r[4 * QMinX + k] && qx <= r[4 * QMaxX + k] && qy >= r[4 * QMinY + k] &&
                 qy <= r[4 * QMaxY + k]) ||
                (r[4 * EMinX + k] - px <= pqWide && px - r[4 * EMaxX + k] <= pqWide &&
                 r[4 * EMinY + k] - py <= pqWide && py - r[4 * EMaxY + k] <= pqWide))
                m |= 1u << k;
        return m;
#endif
    }

    // Whether `since` is a time (not -1) and no reversal has changed block b after it.
    bool Unchanged(int32_t b, int64_t since) const { return since >= 0 && FChangedAt[size_t(b)] <= since; }

    // Block b changed: its q box lets everything through until it is summarized again.
    void MarkStale(int32_t b)
    {
        FReachStale[size_t(b)] = 1;
        ReachAt(QMinX, b) = ReachAt(QMinY, b) = -std::numeric_limits<float>::infinity();
        ReachAt(QMaxX, b) = ReachAt(QMaxY, b) = std::numeric_limits<float>::infinity();
    }
    float& ReachAt(int field, int32_t b) { return FReach[8 * size_t(b & ~3) + 4 * size_t(field) + size_t(b & 3)]; }

    // Recomputes the reach of block b, in float four positions at a time: the starts widened by
    // their links rounded up and by 8e-6 more (at least the 4e-6 the test needs after float's
    // rounding), the least and greatest then moved two floats outwards (each float step erred by
    // at most half of one); the ends' box is exact.
    void Summarize(int32_t b)
    {
        const int32_t from = std::max(b * Block, 1), to = std::min(b * Block + Block, int32_t(FLinkUp.size())) - 1;
        const float inf = std::numeric_limits<float>::infinity(), widen = 1 + 8e-6f;
        float lo[4] = {inf, inf, inf, inf}, hi[4] = {-inf, -inf, -inf, -inf}; // starts x, y, ends x, y
        int32_t j = from;
#if defined(__SSE2__)
        if (j + 3 <= to) {
            __m128 vlo[4], vhi[4];
            for (int k = 0; k < 4; ++k) {
                vlo[k] = _mm_set1_ps(inf);
                vhi[k] = _mm_set1_ps(-inf);
            }
            const __m128 f = _mm_set1_ps(widen);
            for (; j + 3 <= to; j += 4) {
                const __m128 w = _mm_mul_ps(_mm_loadu_ps(FLinkUp.data() + j), f);
                const __m128 sx = _mm_loadu_ps(FSx.data() + j), sy = _mm_loadu_ps(FSy.data() + j);
                const __m128 ex = _mm_loadu_ps(FEx.data() + j - 1), ey = _mm_loadu_ps(FEy.data() + j - 1);
                vlo[0] = _mm_min_ps(vlo[0], _mm_sub_ps(sx, w));
                vhi[0] = _mm_max_ps(vhi[0], _mm_add_ps(sx, w));
                vlo[1] = _mm_min_ps(vlo[1], _mm_sub_ps(sy, w));
                vhi[1] = _mm_max_ps(vhi[1], _mm_add_ps(sy, w));
                vlo[2] = _mm_min_ps(vlo[2], ex);
                vhi[2] = _mm_max_ps(vhi[2], ex);
                vlo[3] = _mm_min_ps(vlo[3], ey);
                vhi[3] = _mm_max_ps(vhi[3], ey);
            }
            float v[4];
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_ps(v, vlo[k]);
                lo[k] = std::min({v[0], v[1], v[2], v[3]});
                _mm_storeu_ps(v, vhi[k]);
                hi[k] = std::max({v[0], v[1], v[2], v[3]});
            }
        }
#endif
        for (; j <= to; ++j) {
            const float w = FLinkUp[size_t(j)] * widen;
            lo[0] = std::min(lo[0], FSx[size_t(j)] - w);
            hi[0] = std::max(hi[0], FSx[size_t(j)] + w);
            lo[1] = std::min(lo[1], FSy[size_t(j)] - w);
            hi[1] = std::max(hi[1], FSy[size_t(j)] + w);
            lo[2] = std::min(lo[2], FEx[size_t(j - 1)]);
            hi[2] = std::max(hi[2], FEx[size_t(j - 1)]);
            lo[3] = std::min(lo[3], FEy[size_t(j - 1)]);
            hi[3] = std::max(hi[3], FEy[size_t(j - 1)]);
        }
        ReachAt(QMinX, b) = -StepUp(StepUp(-lo[0]));
        ReachAt(QMaxX, b) = StepUp(StepUp(hi[0]));
        ReachAt(QMinY, b) = -StepUp(StepUp(-lo[1]));
        ReachAt(QMaxY, b) = StepUp(StepUp(hi[1]));
        ReachAt(EMinX, b) = lo[2];
        ReachAt(EMaxX, b) = hi[2];
        ReachAt(EMinY, b) = lo[3];
        ReachAt(EMaxY, b) = hi[3];
    }

    // The ends and link of the stretch scan (q's start, p's end, the link p-q rounded up).
    struct TQuad {
        float Qx, Qy, Px, Py, PQ;
    };

    // The next float above f (f itself when infinite or not a number).
    static float StepUp(float f)
    {
        if (!(f < std::numeric_limits<float>::infinity()))
            return f;
        if (f == 0)
            return std::numeric_limits<float>::denorm_min();
        const uint32_t u = std::bit_cast<uint32_t>(f);
        return std::bit_cast<float>(f > 0 ? u + 1 : u - 1);
    }

    // The least float above or equal to v (v finite and not negative).
    static float FloatAbove(double v)
    {
        float f = float(v);
        if (double(f) < v)
            f = std::nextafter(f, std::numeric_limits<float>::infinity());
        return f;
    }

    // Bit k set for the stretches ending at j + k that may pass the scan's test. Left out is a
    // stretch whose coordinate differences, taken in float, reach (1 - 1e-5) of the two links
    // (rounded up): float errs by under 3e-7 here, so such a stretch fails the test's own bound
    // of (1 - 1e-6).
    int Candidates(const TQuad& t, int32_t j) const
    {
        const float *sx = FSx.data() + j, *sy = FSy.data() + j, *ex = FEx.data() + j - 1, *ey = FEy.data() + j - 1;
        const float* link = FLinkUp.data() + j;
#if defined(__SSE2__)
        const __m128 sign = _mm_set1_ps(-0.0f);
        auto absDiff = [&](const float* v, float c) {
            return _mm_andnot_ps(sign, _mm_sub_ps(_mm_loadu_ps(v), _mm_set1_ps(c)));
        };
        const __m128 a = _mm_max_ps(absDiff(sx, t.Qx), absDiff(sy, t.Qy));
        const __m128 b = _mm_max_ps(absDiff(ex, t.Px), absDiff(ey, t.Py));
        const __m128 least = _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(1 - 1e-5f));
        const __m128 bound = _mm_add_ps(_mm_loadu_ps(link), _mm_set1_ps(t.PQ));
        return _mm_movemask_ps(_mm_cmplt_ps(least, bound));
#else
        int m = 0;
        for (int k = 0; k < 4; ++k) {
            const float a = std::max(std::fabs(sx[k] - t.Qx), std::fabs(sy[k] - t.Qy));
            const float b = std::max(std::fabs(ex[k] - t.Px), std::fabs(ey[k] - t.Py));
            if ((a + b) * (1 - 1e-5f) < link[k] + t.PQ)
                m |= 1 << k;
        }
        return m;
#endif
    }

    // The bounds of the site at position m as the pass has turned it.
    TBounds2D StartBoundsAt(int32_t m) const
    {
        const int32_t k = FAt[size_t(m)] >> 1;
        return FAt[size_t(m)] & 1 ? FNodes[size_t(k)]->EndBounds() : FNodes[size_t(k)]->StartBounds();
    }
    TBounds2D EndBoundsAt(int32_t m) const
    {
        const int32_t k = FAt[size_t(m)] >> 1;
        return FAt[size_t(m)] & 1 ? FNodes[size_t(k)]->StartBounds() : FNodes[size_t(k)]->EndBounds();
    }

    void SetLink(int32_t m, double length) { FLinkUp[size_t(m)] = FloatAbove(length); }

    // The length of the link from the site at m - 1 to the one at m, as Dist measures it (the same
    // either way round, so a reflected link keeps it).
    double LinkAt(int32_t m) const
    {
        return SorterDist(FEx[size_t(m - 1)], FEy[size_t(m - 1)], FSx[size_t(m)], FSy[size_t(m)]);
    }

    // The time of the last reversal that changed a stretch's test in the blocks of positions
    // from..to: the sites it turned and the link after them.
    int64_t LastChange(int32_t from, int32_t to) const
    {
        int64_t t = -1;
        for (int32_t b = from / Block; b <= to / Block; ++b)
            t = std::max(t, FChangedAt[size_t(b)]);
        return t;
    }

    // The same for the blocks from a settled site to its farthest stretch end, asked at each
    // position in turn: the answer for the blocks last asked is kept (a reversal that changes one
    // of them makes it the reversal's time, the latest) and grows by the blocks added at the far
    // end; the blocks are read again only when the first of them moves on.
    int64_t LastChangeAhead(int32_t from, int32_t to)
    {
        const int32_t b0 = from / Block, b1 = to / Block;
        if (b0 != FAsked[0] || b1 < FAsked[1]) {
            FAskedLast = LastChange(from, to);
            ChangeTimesReadCount() += uint64_t(b1 - b0 + 1);
        } else {
            for (int32_t b = FAsked[1] + 1; b <= b1; ++b)
                FAskedLast = std::max(FAskedLast, FChangedAt[size_t(b)]);
            ChangeTimesReadCount() += uint64_t(b1 - FAsked[1]);
        }
        FAsked = {b0, b1};
        return FAskedLast;
    }

    void Reverse(int32_t from, int32_t to)
    {
        ++FClock;
        for (int32_t b = from / Block; b <= (to + 1) / Block; ++b)
            FChangedAt[size_t(b)] = FClock;
        if (from / Block <= FAsked[1] && (to + 1) / Block >= FAsked[0])
            FAskedLast = FClock;
        ReverseRange(FAt.data(), from, to, 1); // reflected, each site turned
        ReverseRange(FLinkUp.data(), from + 1, to);
        // Reflected, starts becoming ends (four from each side at a time while they do not meet).
        int32_t a = from, b = to;
#if defined(__SSE2__)
        {
            auto swap4 = [](float* s, float* e, int32_t a, int32_t b) {
                const __m128 sa = _mm_loadu_ps(s + a), ea = _mm_loadu_ps(e + a);
                const __m128 sb = _mm_loadu_ps(s + b - 3), eb = _mm_loadu_ps(e + b - 3);
                _mm_storeu_ps(s + a, _mm_shuffle_ps(eb, eb, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(e + a, _mm_shuffle_ps(sb, sb, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(s + b - 3, _mm_shuffle_ps(ea, ea, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(e + b - 3, _mm_shuffle_ps(sa, sa, _MM_SHUFFLE(0, 1, 2, 3)));
            };
            float *sx = FSx.data(), *sy = FSy.data(), *ex = FEx.data(), *ey = FEy.data();
            for (; a + 3 < b - 3; a += 4, b -= 4) {
                swap4(sx, ex, a, b);
                swap4(sy, ey, a, b);
            }
        }
#endif
        for (; a <= b; ++a, --b) {
            std::swap(FSx[size_t(a)], FEx[size_t(b)]);
            std::swap(FSy[size_t(a)], FEy[size_t(b)]);
            if (a != b) {
                std::swap(FEx[size_t(a)], FSx[size_t(b)]);
                std::swap(FEy[size_t(a)], FSy[size_t(b)]);
            }
        }
        FMoved.emplace_back(from, to);
        FMovedCount += to - from + 1;
        for (const int32_t m : {from, to + 1}) {
            // The entry of a site's end is the other of its two.
            const int32_t ea = FAt[size_t(m - 1)] ^ 1, eb = FAt[size_t(m)];
            SetLink(m, FEnds.LinkEntries(ea, TPointF(FEx[size_t(m - 1)], FEy[size_t(m - 1)]), eb,
                                         TPointF(FSx[size_t(m)], FSy[size_t(m)])));
        }
        for (int32_t b = from / Block; b <= (to + 1) / Block; ++b)
            MarkStale(b);
    }

    // Brings the positions of the sites up to date: each site moved since lies where the last
    // reversal to move it put it, within that reversal's stretch.
    void UpdatePositions()
    {
        if (FMovedCount > int64_t(FAt.size())) {
            for (size_t m = 0; m < FAt.size(); ++m)
                FPos[size_t(FAt[m] >> 1)] = int32_t(m);
        } else {
            for (const auto& [from, to] : FMoved)
                for (int32_t m = from; m <= to; ++m)
                    FPos[size_t(FAt[size_t(m)] >> 1)] = m;
        }
        FMoved.clear();
        FMovedCount = 0;
    }

    // Copies the ends of the site at position m (not yet turned) into the arrays.
    void Place(int32_t m)
    {
        const TSiteNode& n = *FNodes[size_t(m)];
        FSx[size_t(m)] = n.StartPt().X;
        FSy[size_t(m)] = n.StartPt().Y;
        FEx[size_t(m)] = n.EndPt().X;
        FEy[size_t(m)] = n.EndPt().Y;
    }

    TSiteNodeVec& FNodes;
    float FMaxYSpan;
    double FSlack;
    TLinkEnds FEnds;
    // By position the entry of the site's start there (2k for site k as it came, 2k + 1 once turned
    // round); by site its position.
    std::vector<int32_t> FAt, FPos, FCands;
    // The stretches turned since the positions were last brought up to date, and their length.
    std::vector<std::pair<int32_t, int32_t>> FMoved;
    int64_t FMovedCount = 0;
    // By position: the ends of the sites and the length of the link from the site before, rounded
    // up to float (LinkAt measures it: fewer arrays to turn round).
    std::vector<float> FSx, FSy, FEx, FEy;
    std::vector<float> FLinkUp;
    // A site p whose stretches gave nothing is settled: it is passed over until a reversal changes
    // a block of positions from it to its farthest stretch end (a clock counts the reversals), and
    // then only the changed blocks are searched while p, q and their link stand.
    static constexpr int32_t Block = 32;
    int32_t FJump = -1;
    int64_t FClock = 0;
    std::vector<int64_t> FSettledAt, FChangedAt; // by position; by block of positions
    // The blocks LastChangeAhead last looked at and the latest change among them.
    std::array<int32_t, 2> FAsked{-1, -1};
    int64_t FAskedLast = -1;
    std::vector<float> FReach; // by group of four blocks of positions, recomputed when used after a change
    std::vector<uint8_t> FReachStale;
};

// Repeats a pass (alternating its direction) until it no longer shortens the path, the time is up
// or the steps it made (counted by `steps`) reach the budget; returns the number of passes run.
template <class Pass, class Steps>
int32_t PassesWithin(int32_t timeLimitMS, int64_t stepBudget, Pass pass, Steps steps)
{
    QElapsedTimer timer;
    timer.start();
    int32_t dir = 1, passes = 0;
    for (;;) {
        const bool improved = pass(dir);
        ++passes;
        dir = -dir;
        if (!improved || steps() >= stepBudget || timer.elapsed() > timeLimitMS)
            break;
    }
    return passes;
}

} // namespace

bool TSiteList::ImprovePathBy(int32_t aJump, int32_t aDir)
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePathByScan(aJump, aDir);
    TReversalPass pass(FNodes, FMaxYSpan, slack);
    const bool improved = pass.Run(aJump, aDir);
    FSteps += pass.Reversals();
    pass.Finish();
    return improved;
}

bool TSiteList::ImprovePathByScan(int32_t aJump, int32_t aDir)
{
    bool improved = false;
    const int32_t a = Nodecount() - 2;
    for (int32_t i = 0; i <= a - 1; ++i) {
        const int32_t jFirst = i + 3, jLast = std::min(a + 1, aJump + i);
        if (jLast < jFirst)
            continue;
        for (int32_t step = 0; step <= jLast - jFirst; ++step) {
            const int32_t j = aDir > 0 ? jFirst + step : jLast - step;
            if (ReversalShortens(FMaxYSpan, *FNodes[size_t(i)], *FNodes[size_t(i + 1)], *FNodes[size_t(j - 1)],
                                 *FNodes[size_t(j)])) {
                ReverseStretch(i + 1, j - 1);
                ++FSteps;
                improved = true;
            }
        }
    }
    return improved;
}

int32_t TSiteList::ImprovePath(int32_t aTimeLimitMS, int32_t aJump)
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePathScan(aTimeLimitMS, aJump);
    TReversalPass pass(FNodes, FMaxYSpan, slack); // kept up to date from pass to pass
    const int32_t passes = PassesWithin(
        aTimeLimitMS, StepBudget(), [&](int32_t dir) { return pass.Run(aJump, dir); },
        [&] { return pass.Reversals(); });
    FSteps += pass.Reversals();
    pass.Finish();
    return passes;
}

int32_t TSiteList::ImprovePathScan(int32_t aTimeLimitMS, int32_t aJump)
{
    const int64_t start = FSteps;
    return PassesWithin(
        aTimeLimitMS, StepBudget(), [&](int32_t dir) { return ImprovePathByScan(aJump, dir); },
        [&] { return FSteps - start; });
}

int64_t TSiteList::StepBudget() const { return kStepsPerSite * std::max<int64_t>(Nodecount(), 1); }

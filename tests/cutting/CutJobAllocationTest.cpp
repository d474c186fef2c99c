// The cut job's allocations, counted on the test's own thread by replacing the global operator new
// of this test program. A job holds every flattened figure until it is encoded, so what it
// allocates for each figure is what it leaves behind in fresh memory.
#include "cutting/KestoCutMaker.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <new>
#include <random>

namespace {
thread_local uint64_t tAllocations = 0;
} // namespace

void* operator new(std::size_t n)
{
    ++tAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// n figures over 100 paths of tools 0..2: rectangles, with an ellipse inside every third one.
struct FigureField {
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    std::vector<const TGPGraphicsPath*> list;
    explicit FigureField(int n)
    {
        std::mt19937 rng(5);
        const float side = 30.0f * std::sqrt(float(n));
        std::uniform_real_distribution<float> pos(0, side), size(3, 25);
        for (int i = 0; i < 100; ++i) {
            paths.push_back(std::make_unique<TGPGraphicsPath>());
            paths.back()->FToolID = i % 3;
        }
        for (int k = 0; k < n;) {
            TGPGraphicsPath* p = paths[size_t(k % 100)].get();
            const float x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            p->AddRectF(TRectF(x, y, x + w, y + h));
            if (++k < n && k % 3 == 0) {
                p->gpAddEllipse(x + w * 0.25f, y + h * 0.25f, w * 0.5f, h * 0.5f);
                ++k;
            }
        }
        for (const auto& p : paths)
            list.push_back(p.get());
    }
};

} // namespace

// Per figure: its contour and its point list when flattened, a site when ordered; the encoder
// compensates and writes every figure in room it keeps. Nothing per figure grows step by step;
// the rest (a few for each of the 100 paths, the job's lists) stays well below 2000.
TEST(CutJobAllocations, EachFigureCostsAFixedFewAllocations)
{
    constexpr int kFigures = 3000;
    const FigureField field(kFigures);
    for (const int method : {0, 2, 3, 4}) {
        SCOPED_TRACE(method);
        TKestoCutMaker m;
        m.SetCuttingOrder(method);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&field.list);
        const uint64_t before = tAllocations;
        const QByteArray text = m.BuildPltFile(g.Get());
        const uint64_t made = tAllocations - before;
        ASSERT_GT(text.size(), 20 * kFigures);
        const uint64_t perFigure = method == 0 ? 2 : 3;
        EXPECT_LE(made, perFigure * kFigures + 2000) << made << " allocations";
    }
}

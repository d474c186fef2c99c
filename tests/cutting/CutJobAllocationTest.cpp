// The cut job's allocations, counted on the test's own thread by replacing the global operator new
// of this test program. A job holds every flattened figure until it is encoded, so what it
// allocates for each figure is what it leaves behind in fresh memory.
#include "cutting/KestoCutMaker.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <new>
#include <random>
#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
thread_local uint64_t tAllocations = 0, tReleases = 0;
} // namespace

void* operator new(std::size_t n)
{
    ++tAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept
{
    tReleases += p != nullptr;
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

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
        m.SetThreads(1); // every allocation on this thread
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&field.list);
        const uint64_t before = tAllocations;
        const QByteArray text = m.BuildPltFile(g.Get());
        const uint64_t made = tAllocations - before;
        ASSERT_GT(text.size(), 20 * kFigures);
        const uint64_t perFigure = method == 0 ? 2 : 3;
        EXPECT_LE(made, perFigure * kFigures + 2000) << made << " allocations";
    }
}

// A large job's paths are flattened on several threads: with three, the calling thread makes
// under half the figures' contours and point lists that it makes alone.
TEST(CutJobAllocations, ALargeJobIsFlattenedOnSeveralThreads)
{
    const FigureField field(6000);
    uint64_t alone = 0;
    size_t figures = 0;
    for (const int32_t threads : {1, 3}) {
        TKestoCutMaker m;
        m.SetThreads(threads);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&field.list);
        const uint64_t before = tAllocations;
        auto rg = m.BuildRawGeo(g.Get());
        const uint64_t made = tAllocations - before;
        ASSERT_TRUE(rg);
        if (threads == 1) {
            alone = made;
            figures = rg->_List().size();
        } else {
            EXPECT_EQ(rg->_List().size(), figures);
            EXPECT_LT(made, alone / 2) << made << " of " << alone;
        }
    }
    EXPECT_GE(alone, 2 * figures);
}

// A large job's contours are let go by the threads that write them, as they are written: with
// three threads the calling one releases under half the memory blocks it releases alone.
TEST(CutJobAllocations, ALargeJobsFiguresAreReleasedOnSeveralThreads)
{
    const FigureField field(6000);
    uint64_t alone = 0;
    for (const int32_t threads : {1, 3}) {
        TKestoCutMaker m;
        m.SetCuttingOrder(0); // (an order's sites are released where it runs)
        m.SetThreads(threads);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&field.list);
        const uint64_t before = tReleases;
        const QByteArray text = m.BuildPltFile(g.Get());
        const uint64_t released = tReleases - before;
        ASSERT_GT(text.size(), 20 * 6000);
        if (threads == 1)
            alone = released;
        else
            EXPECT_LT(released, alone / 2) << released << " of " << alone;
    }
    EXPECT_GE(alone, 2u * 6000u);
}

namespace {

// The page faults this thread takes (each a trap into the system) while it is alive; -1 where the
// system does not count them for us.
class FaultCounter {
public:
    FaultCounter()
    {
        perf_event_attr a{};
        a.type = PERF_TYPE_SOFTWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_SW_PAGE_FAULTS;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        FFd = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~FaultCounter()
    {
        if (FFd >= 0)
            close(FFd);
    }
    int64_t Count() const
    {
        uint64_t v = 0;
        return FFd >= 0 && read(FFd, &v, sizeof v) == ssize_t(sizeof v) ? int64_t(v) : -1;
    }

private:
    int FFd = -1;
};

// Whether the system makes pages present on request (so that the encoder can ask for them).
bool PagesOnRequest()
{
    const size_t len = size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    const bool ok = madvise(p, len, MADV_POPULATE_WRITE) == 0;
    munmap(p, len);
    return ok;
}

} // namespace

// The command text of a large job goes into fresh memory: its pages are asked for in large steps
// ahead of the writing, not faulted in one by one as the text reaches them. So also for the jobs
// after the first, whose text the allocator may place where growing the buffer moves it.
TEST(CommandTextPages, ALargeTextIsNotFaultedInPageByPage)
{
    FaultCounter faults;
    if (faults.Count() < 0 || !PagesOnRequest())
        GTEST_SKIP() << "the system neither counts page faults nor makes pages present on request";
    const FigureField field(20000);
    TKestoCutMaker m;
    m.SetCuttingOrder(0);
    m.SetThreads(1); // all the text written by this thread
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&field.list);
    for (const int job : {1, 2, 3}) {
        SCOPED_TRACE(job);
        auto rg = m.BuildRawGeo(g.Get());
        ASSERT_TRUE(rg);
        const int64_t before = faults.Count();
        const QByteArray text = m.SimpleEncodePltFile(g.Get(), rg.get());
        const int64_t taken = faults.Count() - before;
        const int64_t pages = text.size() / sysconf(_SC_PAGESIZE);
        ASSERT_GT(pages, 1000);
        EXPECT_LT(taken, pages / 8) << taken << " faults for " << pages << " pages of text";
    }
}

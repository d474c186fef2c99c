#include "cutting/KestoCutMaker.h"
#include "cutting/BladeOffseter.h"
#include "cutting/JobThreads.h"
#include "cutting/order/CutPathSorter.h"
#include "cutting/RawGeoPathBuilder.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/PtMath.h"
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

inline int64_t PlotterUnits(double scale, double value)
{
    const double r = std::nearbyint(scale * value); // default rounding: halves to even
    if (!std::isfinite(r))
        return 0;
    if (r >= 9.2e18 || r <= -9.2e18)
        return r > 0 ? INT64_MAX : INT64_MIN;
    return int64_t(r);
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// v in decimal at `at` (room for 20 bytes); the end. The same text as std::to_chars, with the
// short numbers of a cut job written two digits a step after one count of their digits.
inline char* WriteInteger(char* at, int64_t v)
{
    uint64_t u = uint64_t(v);
    if (v < 0) {
        *at++ = '-';
        u = 0 - u;
    }
    if (u >= 100000000)
        return std::to_chars(at, at + 20, u).ptr;
    uint32_t w = uint32_t(u);
    const int digits = w < 10         ? 1
                       : w < 100      ? 2
                       : w < 1000     ? 3
                       : w < 10000    ? 4
                       : w < 100000   ? 5
                       : w < 1000000  ? 6
                       : w < 10000000 ? 7
                                      : 8;
    char* const end = at + digits;
    char* p = end;
    while (w >= 100) {
        const uint32_t r = w % 100;
        w /= 100;
        p -= 2;
        p[0] = kDigitPairs[2 * r];
        p[1] = kDigitPairs[2 * r + 1];
    }
    if (w >= 10) {
        p[-2] = kDigitPairs[2 * w];
        p[-1] = kDigitPairs[2 * w + 1];
    } else {
        p[-1] = char('0' + w);
    }
    return end;
}

// work(i) for i in 0 .. n - 1, on up to `threads` threads with the calling one; each i must write
// only what belongs to it. The threads take the next i as they come free, the calling one (whose
// start is not delayed) no more than its share, after first() where given (which the others'
// work may wait on). Rethrows the exception of first(), else of the lowest i that threw.
template <class F, class First = void (*)()>
void ParallelFor(
    size_t n, int32_t threads, F&& work, First first = [] {})
{
    if (threads <= 1 || n <= 1) {
        first();
        for (size_t i = 0; i < n; ++i)
            work(i);
        return;
    }
    std::vector<std::exception_ptr> errors(n);
    std::atomic<size_t> next{0};
    auto run = [&](size_t most) {
        for (size_t i; most > 0 && (i = next.fetch_add(1)) < n; --most) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int32_t k = 1; k < threads && size_t(k) < n; ++k)
            workers.emplace_back(run, n);
    } catch (const std::system_error&) {
        // Fewer threads.
    }
    std::exception_ptr firstError;
    try {
        first();
    } catch (...) {
        firstError = std::current_exception();
    }
    run(workers.empty() ? n : (n + workers.size()) / (workers.size() + 1));
    for (std::thread& t : workers)
        t.join();
    if (firstError)
        std::rethrow_exception(firstError);
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

// Below this many points (flattened or path entries) a job is worked on the calling thread alone:
// starting threads would cost more than they save.
constexpr qsizetype kPointsForThreads = qsizetype(1) << 15;

// The threads asked as `asked` (0: one per core the process may run on, at most 8, fewer on a
// busy machine).
int32_t ThreadsAsked(int32_t asked) { return asked > 0 ? std::min(asked, 64) : JobThreadsNow(); }

// The threads for `points` of work asked as `asked`.
int32_t ThreadsFor(int32_t asked, qsizetype points) { return points < kPointsForThreads ? 1 : ThreadsAsked(asked); }

} // namespace

int64_t TCutDriver::ToPlotterUnits(double scale, double value) { return PlotterUnits(scale, value); }

void TCutDriver::JobToPlotter(const TPointF& pt, int64_t& px, int64_t& py) const
{
    px = PlotterUnits(double(FYScale), double(pt.Y));
    py = PlotterUnits(double(FXScale), double(pt.X));
}

char* TCutDriver::WriteLineto(char* at, const TPointF& pt, bool isFirst) const
{
    int64_t px = 0, py = 0;
    JobToPlotter(pt, px, py);
    *at++ = isFirst ? 'U' : 'D';
    at = WriteInteger(at, px);
    *at++ = ',';
    at = WriteInteger(at, py);
    *at++ = ' ';
    return at;
}

QByteArray TCutDriver::EncodeLineto(const TPointF& pt, bool isFirst) const
{
    char buf[kLinetoMax];
    return QByteArray(buf, qsizetype(WriteLineto(buf, pt, isFirst) - buf));
}

QByteArray TCutDriver::EncodeForceCmd(int32_t ForceVal) const
{
    if (ForceVal <= 0)
        return QByteArray();
    return "!FS" + QByteArray::number(std::min(ForceVal, 160)) + ";";
}

QByteArray TCutDriver::EncodeSpeedCmd(int32_t SpeedVal) const
{
    if (SpeedVal <= 0)
        return QByteArray();
    const QByteArray v = QByteArray::number(std::min(SpeedVal, 13));
    return "VS" + v + ";US" + v + ";";
}

QByteArray TCutDriver::EncodeEndCmd(const TPointF& jpt) const { return EncodeLineto(jpt, true) + "U !PG;"; }

QByteArray TCutDriver::EncodeToolCmd(int32_t ToolHead) const
{
    if (ToolHead == 0)
        return "SP1;";
    if (ToolHead == 1)
        return "SP2;";
    return QByteArray();
}

bool TCutDriver::DecodeQR(const QString&, QString&, bool&) const { return false; }

// ---------------------------------------------------------------------------------------------

namespace {

// Bytes of text copied into larger buffers on this thread (see TKestoCutMaker::TextBytesMoved).
uint64_t& TextBytesMovedCount()
{
    static thread_local uint64_t bytes = 0;
    return bytes;
}

// The command text in one buffer that doubles when full and is cut to what was written at the
// end. A large job's buffer is fresh memory: its pages are asked for a megabyte at a time just
// ahead of the writing, where the system can, rather than each page faulting in on its first byte;
// a doubled buffer has its pages asked for before the text so far is copied into it.
class TCommandText {
public:
    explicit TCommandText(qsizetype expected) { FBuf.resize(std::max<qsizetype>(expected, 256)); }
    // Room for n more bytes at the end.
    char* Room(qsizetype n)
    {
        if (FUsed + n > FReady) [[unlikely]] // FReady never passes the buffer's end
            MakeRoom(n);
        return FBuf.data() + FUsed;
    }
    void Wrote(const char* end) { FUsed = end - FBuf.constData(); }
    qsizetype Size() const { return FUsed; }
    void Add(const char* s, qsizetype n)
    {
        std::memcpy(Room(n), s, size_t(n));
        FUsed += n;
    }
    void Add(const QByteArray& a) { Add(a.constData(), a.size()); }
    QByteArray Take()
    {
        FBuf.truncate(FUsed);
        return std::move(FBuf);
    }

    // Makes the whole pages of [from, to) present where the system can (a failure only costs
    // the faults).
    static void PreparePages(char* from, char* to)
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        static const uintptr_t kPage = uintptr_t(sysconf(_SC_PAGESIZE)); // whole pages inside the buffer only
        const uintptr_t b = (uintptr_t(from) + kPage - 1) & ~(kPage - 1);
        const uintptr_t e = uintptr_t(to) & ~(kPage - 1);
        if (e > b)
            madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#else
        (void)from;
        (void)to;
#endif
    }

private:
    static constexpr qsizetype kPrepareStep = qsizetype(1) << 20;
    // Room's rare part, kept out of the writing's loop.
    [[gnu::noinline]] void MakeRoom(qsizetype n)
    {
        if (FUsed + n > FBuf.size())
            Grow(std::max(2 * FBuf.size(), FUsed + n));
        if (FUsed + n > FReady)
            Prepare(FUsed + n);
    }
    // A new buffer of Size bytes holding the text so far. Not the allocator's own growing: where
    // it cannot grow in place it copies into pages nobody asked for, faulting in each one.
    void Grow(qsizetype Size)
    {
        QByteArray bigger(Size, Qt::Uninitialized);
        FReady = std::min(Size, FUsed + kPrepareStep);
        PreparePages(bigger.data(), bigger.data() + FReady);
        std::memcpy(bigger.data(), FBuf.constData(), size_t(FUsed));
        TextBytesMovedCount() += uint64_t(FUsed);
        FBuf = std::move(bigger);
    }
    // The pages up to at least `to` (and a step further where the buffer goes on) present.
    void Prepare(qsizetype to)
    {
        const qsizetype end = std::min(FBuf.size(), std::max(to, FReady + kPrepareStep));
        PreparePages(FBuf.data() + FReady, FBuf.data() + end);
        FReady = end;
    }

    QByteArray FBuf;
    qsizetype FUsed = 0;
    qsizetype FReady = 0; // bytes from the start whose pages were asked for
};

} // namespace

void TKestoCutMaker::Apply(const TCutSettings& S)
{
    if (S.Force > 0)
        SetForce(S.Force);
    if (S.Speed > 0)
        SetSpeed(S.Speed);
    if (S.Force1 > 0)
        SetForce1(S.Force1);
    if (S.Speed1 > 0)
        SetSpeed1(S.Speed1);
    if (S.Force2 > 0)
        SetForce2(S.Force2);
    if (S.Speed2 > 0)
        SetSpeed2(S.Speed2);
    SetBladeOffsetMM(S.BladeOffsetMM);
    SetOverCut(S.OverCutMM);
}

TCutfileGeoRef TKestoCutMaker::BuildSimpleCutFileGeo(const std::vector<const TGPGraphicsPath*>* TLPaths) const
{
    if (!TLPaths)
        return TCutfileGeoRef();
    TCutfileGeoRef geo = TCutfileGeo::create();
    for (const TGPGraphicsPath* p : *TLPaths) {
        if (!p)
            continue;
        auto c = TCutGeoContour::create();
        c->SetToolMode(p->FToolID);
        c->SetColor(0xFF000000u);
        auto path = std::make_unique<TGPGraphicsPath>();
        path->Assign(*p);
        path->FToolID = p->FToolID;
        path->FDashArray = p->FDashArray;
        c->SetPath(std::move(path));
        geo->AddContour(std::move(c));
    }
    if (geo->ContourCount() == 0)
        return TCutfileGeoRef();
    return geo;
}

std::unique_ptr<TSimpleContourList> TKestoCutMaker::BuildRawGeo(TCutfileGeo* CutGeo) const
{
    if (!CutGeo || CutGeo->ContourCount() == 0)
        return nullptr;
    auto rg = std::make_unique<TSimpleContourList>();
    // Each path is flattened on its own (on several threads for a large job), then the figures
    // are joined in the paths' order.
    const auto& contours = CutGeo->ContourList();
    qsizetype entries = 0;
    for (const auto& c : contours)
        if (c && c->Path())
            entries += c->Path()->Count();
    std::vector<TSimpleContourVec> flat(contours.size());
    const int32_t threads = ThreadsFor(FThreads, entries);
    // Runs of paths of about equal entries, a few for each thread.
    std::vector<size_t> runAt{0};
    if (threads > 1) {
        const qsizetype step = entries / (4 * threads) + 1;
        qsizetype upTo = 0;
        for (size_t i = 0; i < contours.size(); ++i) {
            if (contours[i] && contours[i]->Path())
                upTo += contours[i]->Path()->Count();
            if (upTo >= step * qsizetype(runAt.size()) && i + 1 < contours.size())
                runAt.push_back(i + 1);
        }
    }
    runAt.push_back(contours.size());
    ParallelFor(runAt.size() - 1, threads, [&](size_t r) {
        for (size_t i = runAt[r]; i < runAt[r + 1]; ++i) {
            const TCutGeoContour* c = contours[i].get();
            if (!c || !c->Path())
                continue;
            flat[i] = FlattenPathToContours(c->Path(), 0.05f);
            for (auto& sc : flat[i]) {
                sc->SetToolNo(c->ToolMode());
                sc->SetDashArray(c->Path()->FDashArray);
                sc->Bounds(); // kept for the ordering, measured while the points are at hand
            }
        }
    });
    size_t figures = 0;
    for (const auto& f : flat)
        figures += f.size();
    rg->_List().reserve(figures);
    for (auto& f : flat)
        for (auto& sc : f)
            rg->AddContour(std::move(sc));
    return rg;
}

void TKestoCutMaker::RG_SortRawGeoCutOrder(TSimpleContourList* RG, int32_t Method, bool InsidesFirst,
                                           float StepSize) const
{
    if (!RG || RG->ContourCount() < 2 || Method < 0 || Method > 4)
        return;
    if (StepSize < 1.0f)
        StepSize = 1.0f;
    TCutPathSorter sorter;
    sorter.SetInsideFirst(InsidesFirst);
    sorter.SetThreads(ThreadsAsked(FThreads));
    sorter.ResortCuttingOrder(RG, Method, StepSize);
}

void TKestoCutMaker::RG_AutoJoin(TSimpleContourList* RG, float Tol) const
{
    if (!RG || RG->ContourCount() < 2)
        return;
    auto& list = RG->_List();
    TSimpleContour* current = list[0].get();
    bool joined = false;
    for (size_t i = 1; i < list.size(); ++i) {
        TSimpleContour* next = list[i].get();
        if (current->CanAppend(next, Tol)) {
            current->AppendContour(next, false);
            list[i].reset();
            joined = true;
        } else {
            current = next;
        }
    }
    if (joined) {
        std::erase_if(list, [](const std::unique_ptr<TSimpleContour>& c) { return !c; });
        RG->InvalidateBounds();
    }
}

void TKestoCutMaker::RG_AddDashes(TSimpleContourList* RG) const
{
    if (!RG)
        return;
    TSimpleContourVec result;
    for (auto& c : RG->_List()) {
        auto pieces = TRawGeoPathBuilder::BuildDashArrayContour(c.get());
        if (!pieces) {
            result.push_back(std::move(c));
            continue;
        }
        for (auto& p : *pieces) {
            p->SetToolNo(c->ToolNo());
            result.push_back(std::move(p));
        }
    }
    RG->_List() = std::move(result);
    RG->InvalidateBounds();
}

QByteArray TKestoCutMaker::ToolSettings(int32_t tool) const
{
    int32_t force = FForce, speed = FSpeed;
    if (tool == jtFold) {
        force = FForce1;
        speed = FSpeed1;
    } else if (tool == jtPerf) {
        force = FForce2;
        speed = FSpeed2;
    }
    QByteArray s;
    if (force >= 0)
        s += FDriver.EncodeForceCmd(force);
    if (speed >= 0)
        s += FDriver.EncodeSpeedCmd(speed);
    return s;
}

QByteArray TKestoCutMaker::SimpleEncodePltFile(TCutfileGeo* CutGeo, TSimpleContourList* Rg) const
{
    return EncodeCommandText(CutGeo, Rg, false);
}

uint64_t TKestoCutMaker::TextBytesMoved() { return TextBytesMovedCount(); }

QByteArray TKestoCutMaker::EncodeCommandText(TCutfileGeo* CutGeo, TSimpleContourList* Rg, bool release,
                                             qint64 expected) const
{
    if (!CutGeo || !Rg)
        return QByteArray();
    int32_t tool = Rg->ContourCount() > 0 && Rg->GetContour(0)->ToolNo() == jtFold ? jtFold : jtBlade;
    float bladeOffset = 0, overCut = 0;
    if (double(FBladeOffsetMM) > TCutSettings::KMinBladeOffsetMM) {
        bladeOffset = FBladeOffsetMM;
        overCut = FOverCut;
    }
    qsizetype points = 0;
    for (const auto& c : Rg->_List())
        points += c->Count();
    // What the estimate gives with an eighth to spare (the pivots and overcut included), else
    // about what the points take; it grows when more. The runs of a job on several threads are
    // written apart and joined at the end. (Pages are made present only as the text reaches them.)
    const int32_t threads = ThreadsFor(FThreads, points);
    const qsizetype room = expected > 0 ? qsizetype(std::min(expected + expected / 8, FMaxJobText + (qint64(1) << 16)))
                                        : 16 * points;
    TCommandText text(threads > 1 ? 1024 : room + 1024);
    auto add = [&text](const QByteArray& a) { text.Add(a); };
    add("IN;");
    const TBounds2D bounds = CutGeo->Bounds();
    constexpr double stepsPerMM = TCutSettings::KStepsPerMM;
    if (CutGeo->HasArms()) {
        add("PA;BD:103,0;IN;");
        if (FSpeed >= 1 && FSpeed <= 13)
            add("US" + QByteArray::number(FSpeed) + ";");
        add("TB26," + QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(stepsPerMM, CutGeo->MarkHeight()))) + "," +
            QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(stepsPerMM, CutGeo->MarkWidth()))) + ";CT1;IN;PU;");
    } else {
        add("FSIZE" + QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(stepsPerMM, bounds.Max.Y))) + "," +
            QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(stepsPerMM, bounds.Max.X))) + ";");
    }
    add("U ");
    add(ToolSettings(tool));

    TBladeOffseter bo;
    bo.SetBladeOffset(bladeOffset);
    bo.SetOverCut(overCut);
    bo.SetMinSwapDistMM(1.0f);
    bo.SetCurrentBladePos(TPointF(0, 1));
    const bool compensate = bladeOffset > 0;

    auto& list = Rg->_List();
    const size_t count = list.size();
    // Contiguous runs of contours of about equal points, a few for each thread.
    std::vector<size_t> runAt{0};
    if (threads > 1) {
        const qsizetype step = points / (4 * threads) + 1;
        qsizetype upTo = 0;
        for (size_t k = 0; k < count; ++k) {
            upTo += list[k]->Count();
            if (upTo >= step * qsizetype(runAt.size()) && k + 1 < count)
                runAt.push_back(k + 1);
        }
    }
    runAt.push_back(count);
    const size_t runs = runAt.size() - 1;

    // Each contour without its repeated points and, compensated, started on its best edge: on
    // its own, in any order.
    ParallelFor(runs, threads, [&](size_t r) {
        for (size_t k = runAt[r]; k < runAt[r + 1]; ++k) {
            TSimpleContour* c = list[k].get();
            c->RemoveDuplicatePts(0.025f);
            if (compensate && c->Count() >= 2 && !bo.CO_NoAutoCycle())
                c->AutoCycelToBestHorizontalStartPos(bo.IsJobAxis());
        }
    });

    // In cutting order (on the calling thread): the tool settings written before each contour (0:
    // none) and, compensated, the blade vector each comes in with, each contour turned for it.
    // The blade leaves a contour with what the contour alone decides, so this needs no
    // compensated path but where that contour's exit is not known ahead. Each run is compensated
    // and written on its own (on the other threads as soon as this pass is past it), the runs'
    // texts then joined in order.
    std::vector<int32_t> toolBefore(count, 0);
    std::vector<TPointF> bladeIn(compensate ? count : 0);
    const TBladeOffseter base = bo;  // the runs' settings, apart from the pass's changing state
    std::atomic<size_t> oriented{0}; // the runs the pass is past
    std::atomic<bool> failed{false};
    auto orient = [&] {
        struct Publish { // every run when the pass ends, failed or not, so that no run waits on
            std::atomic<size_t>& Oriented;
            size_t Runs;
            ~Publish()
            {
                Oriented.store(Runs, std::memory_order_release);
                Oriented.notify_all();
            }
        } publish{oriented, runs};
        try {
            TPointF bladeVec = kStartBladeVec;
            TSimpleContour comp;
            size_t r = 0;
            for (size_t k = 0; k < count; ++k) {
                TSimpleContour* c = list[k].get();
                // Only each contour's ends are read here: those of the contours ahead are fetched.
                if (k + 4 < count)
                    __builtin_prefetch(list[k + 4].get());
                if (k + 2 < count && list[k + 2]->Count() > 0) {
                    const auto& pts = list[k + 2]->List();
                    __builtin_prefetch(pts.data());
                    __builtin_prefetch(pts.data() + pts.size() - 1);
                }
                const int32_t t = c->ToolNo() <= 0 ? jtBlade : c->ToolNo();
                if (t != tool)
                    toolBefore[k] = tool = t;
                if (compensate && c->Count() >= 2) {
                    bladeIn[k] = bladeVec;
                    bo.OrientForEntry(c, bladeVec);
                    TPointF pos;
                    if (bo.ExitAfter(c, bladeVec, pos))
                        bo.SetCurrentBladePos(pos);
                    else
                        bo.CompensateOriented(c, bladeVec, comp);
                }
                if (k + 1 == runAt[r + 1]) {
                    oriented.store(++r, std::memory_order_release);
                    oriented.notify_all();
                }
            }
        } catch (...) {
            failed = true;
            throw;
        }
    };
    std::vector<QByteArray> runText(runs);
    // Pivots can make a compensated contour far longer than its points: the runs stop once the
    // text they wrote together passes the limit. Each adds to the total a step at a time.
    constexpr int32_t kCheckPoints = 4096;
    constexpr qsizetype kReportStep = qsizetype(64) << 10;
    std::atomic<qint64> written{0};
    std::atomic<bool> tooLong{false};
    auto write = [&](size_t r) {
        for (size_t done; (done = oriented.load(std::memory_order_acquire)) <= r;)
            oriented.wait(done, std::memory_order_acquire);
        if (failed)
            return;
        TBladeOffseter rbo = base;
        TSimpleContour comp; // each contour's compensated path in turn, in the room of the last
        qsizetype runPoints = 0;
        for (size_t k = runAt[r]; k < runAt[r + 1]; ++k)
            runPoints += list[k]->Count();
        TCommandText own(runs == 1 ? 0 : 24 * runPoints + 256);
        TCommandText& out = runs == 1 ? text : own;
        qsizetype reported = 0;
        auto over = [&] {
            if (out.Size() - reported >= kReportStep) {
                const qsizetype step = out.Size() - reported;
                reported = out.Size();
                if (written.fetch_add(step, std::memory_order_relaxed) + step > FMaxJobText)
                    tooLong.store(true, std::memory_order_relaxed);
            }
            return tooLong.load(std::memory_order_relaxed);
        };
        for (size_t k = runAt[r]; k < runAt[r + 1]; ++k) {
            TSimpleContour* c = list[k].get();
            // Ordered contours lie anywhere in memory: the next ones are fetched while this one
            // is worked on (the contour two ahead, the points of the one after this).
            if (k + 2 < runAt[r + 1])
                __builtin_prefetch(list[k + 2].get());
            if (k + 1 < runAt[r + 1])
                __builtin_prefetch(list[k + 1]->List().data());
            if (toolBefore[k] != 0)
                out.Add(ToolSettings(toolBefore[k]));
            if (c->Count() < 2) {
                if (release)
                    list[k].reset();
                continue;
            }
            const TSimpleContour* src = c;
            if (compensate) {
                TPointF bladeVec = bladeIn[k];
                if (rbo.CompensateOriented(c, bladeVec, comp))
                    src = &comp;
            }
            const int32_t n = src->Count();
            for (int32_t from = 0; from < n; from += kCheckPoints) {
                const int32_t to = std::min(n, from + kCheckPoints);
                for (int32_t i = from; i < to; ++i)
                    out.Wrote(FDriver.WriteLineto(out.Room(TCutDriver::kLinetoMax), src->PtAt(i), i == 0));
                if (over())
                    return;
            }
            if (release)
                list[k].reset();
        }
        if (runs > 1)
            runText[r] = own.Take();
    };
    ParallelFor(runs, threads, write, orient);
    qint64 total = text.Size();
    for (const QByteArray& t : runText)
        total += t.size();
    if (tooLong || total > FMaxJobText) {
        FJobTextRefused = std::max<qint64>({total, written.load(), FMaxJobText + 1});
        return QByteArray();
    }
    const float h = FAdvance ? bounds.Max.Y - bounds.Min.Y : 0.0f;
    if (runs == 1) {
        add(FDriver.EncodeEndCmd(TPointF(0, h)));
        return text.Take();
    }
    // The header, the runs and the end in one buffer of their size, each run copied (and its
    // pages made present) by a thread.
    const QByteArray head = text.Take(), end = FDriver.EncodeEndCmd(TPointF(0, h));
    std::vector<qsizetype> at(runs + 1, head.size());
    for (size_t r = 0; r < runs; ++r)
        at[r + 1] = at[r] + runText[r].size();
    QByteArray whole(at[runs] + end.size(), Qt::Uninitialized);
    char* const w = whole.data();
    std::memcpy(w, head.constData(), size_t(head.size()));
    ParallelFor(runs, threads, [&](size_t r) {
        TCommandText::PreparePages(w + at[r], w + at[r + 1]);
        std::memcpy(w + at[r], runText[r].constData(), size_t(runText[r].size()));
        runText[r] = QByteArray();
    });
    std::memcpy(w + at[runs], end.constData(), size_t(end.size()));
    return whole;
}

namespace {

// Bytes of v in decimal, its sign counted (the text WriteInteger makes).
inline int DecimalWidth(int64_t v)
{
    uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    int n = v < 0 ? 2 : 1;
    if (u >= 100000000) {
        u /= 100000000;
        n += 8;
    }
    for (; u >= 10; u /= 10)
        ++n;
    return n;
}

// The mean width of the numbers written for the values from a to b (plotter units) spread evenly:
// the digits over each decade's share of the stretch, a sign below zero.
double MeanDecimalWidth(double a, double b)
{
    constexpr double kEnd = 9.2e18;
    if (!std::isfinite(a) || !std::isfinite(b))
        return 1;
    a = std::clamp(a, -kEnd, kEnd);
    b = std::clamp(b, -kEnd, kEnd);
    if (a > b)
        std::swap(a, b);
    if (b - a < 1)
        return DecimalWidth(int64_t(std::nearbyint((a + b) / 2)));
    // Digits summed over [lo, hi] of the magnitudes (0 <= lo <= hi).
    auto digits = [](double lo, double hi) {
        double sum = 0, from = 0, to = 10;
        for (int k = 1; k <= 19 && from < hi; ++k, from = to, to *= 10)
            if (to > lo)
                sum += k * (std::min(hi, to) - std::max(lo, from));
        return sum;
    };
    double sum = 0;
    if (a < 0) {
        const double lo = b < 0 ? -b : 0, hi = -a;
        sum += (hi - lo) + digits(lo, hi);
    }
    if (b > 0)
        sum += digits(std::max(a, 0.0), b);
    return sum / (b - a);
}

// The turn the blade is taken to make into a contour of its own (the one before it is not known
// until the job is ordered).
constexpr double kEntryTurn = 1.5707963267948966;

} // namespace

qint64 TKestoCutMaker::EstimateTextBytes(const TSimpleContourList& RG) const
{
    const bool compensate = double(FBladeOffsetMM) > TCutSettings::KMinBladeOffsetMM;
    const double offset = compensate ? double(FBladeOffsetMM) : 0.0;
    TBladeOffseter base;
    base.SetBladeOffset(float(offset));
    base.SetOverCut(compensate ? FOverCut : 0.0f);
    // The points a forced pivot of a contour's entry writes.
    const double entryPts = compensate ? base.PivotStepCount(kEntryTurn) + 1 : 1;
    const double sx = FDriver.YScale(), sy = FDriver.XScale(); // job y and x to plotter
    auto width = [this](const TPointF& p) {
        int64_t px = 0, py = 0;
        FDriver.JobToPlotter(p, px, py);
        return 3 + DecimalWidth(px) + DecimalWidth(py); // 'U' or 'D', ',' and ' '
    };
    // The text of one contour (bo: this thread's, for its remembered directions).
    auto contourBytes = [&](const TSimpleContour* c, TBladeOffseter& bo) -> double {
        const int32_t n = c->Count();
        if (n < 2)
            return 0;
        const double pieces = TRawGeoPathBuilder::DashPieces(c);
        if (!(pieces >= 1))
            return 0;
        const bool dashed = pieces > 1;
        // The points the encoder keeps (none within the duplicate distance of the last kept, walked
        // from the end as it walks, the ends always kept) and their text, and the points the
        // blade's pivots add at the sharp corners. Along a dashed line the pieces' ends lie
        // anywhere: their text is the line's mean width by length.
        constexpr float kDuplicate = 0.025f;
        double kept = 1, text = width(c->LastPt()), pivots = 0, turns = 0, length = 0, slanted = 0, textByLength = 0;
        TPointF ref = c->LastPt();
        // The last two kept points before the one in hand (in the walk's order), and the second
        // kept point (the neighbour of the end on a closed contour's wrap).
        TPointF a, b = ref, second;
        auto corner = [&](const TPointF& pa, const TPointF& pb, const TPointF& pc) {
            double t = 0;
            if (bo.SharpAtCorner(pa, pb, pc, &t)) {
                pivots += bo.PivotStepCount(std::fabs(t));
            } else if (dashed) {
                // A smooth corner between two pieces turns the blade into the next one: its
                // pivot's two ends are apart by offset x turn, on a grid of 1/40 mm.
                const TPointF u = ptmath::Sub(pb, pa), v = ptmath::Sub(pc, pb);
                const double sine = std::fabs(double(u.X) * v.Y - double(u.Y) * v.X) / (ptmath::Len(u) * ptmath::Len(v));
                if (std::isfinite(sine))
                    turns += std::min(1.0, 1.27 * 40 * offset * sine);
            }
        };
        auto keep = [&](const TPointF& p) {
            ++kept;
            text += width(p);
            const double step = ptmath::Len(double(p.X) - b.X, double(p.Y) - b.Y);
            if (std::isfinite(step)) {
                length += step;
                if (dashed) {
                    textByLength += step * (3 + MeanDecimalWidth(sx * b.Y, sx * p.Y) + MeanDecimalWidth(sy * b.X, sy * p.X));
                    if (p.X != b.X && p.Y != b.Y)
                        slanted += step;
                }
            }
            if (kept == 2)
                second = p;
            else if (compensate)
                corner(a, b, p);
            a = b;
            b = p;
        };
        for (int32_t i = n - 2; i >= 1; --i) {
            const TPointF p = c->PtAt(i);
            if (PtDistSqr(p, ref) > kDuplicate) {
                ref = p;
                keep(p);
            }
        }
        keep(c->FirstPt());
        const double perPoint = text / kept;
        if (dashed) {
            // Each piece has its two ends. A corner is written where it lies in a dash and stays
            // clear of the piece's end by the duplicate distance; one that does not turns the
            // blade into a piece (which pivots there). Each sharp corner pivots in a dash or into
            // the next piece. Where the line is slanted, the blade's direction after a piece,
            // from its end on the grid, is a little off the line's: about one piece in four
            // pivots into the next.
            const double dash = c->DashArray()[0], gap = c->DashArray()[1];
            const double written = dash / (dash + gap) * std::max(0.0, dash - std::sqrt(double(kDuplicate))) / dash;
            const double ends = 2 * pieces * (length > 0 ? textByLength / length : perPoint);
            const double entries =
                compensate ? std::min(pieces, (1 - written) * turns + 0.25 * pieces * (length > 0 ? slanted / length : 1)) : 0;
            return ends + (written * std::max(0.0, kept - 2) + pivots + entries) * perPoint;
        }
        // A whole contour pivots into its start (from a direction not known before the job is
        // ordered).
        double pts = kept + pivots;
        if (compensate) {
            pts += entryPts - 1;
            if (c->IsClosed() && kept > 3) {
                // Every vertex a corner: the contour is started on an edge's middle, which is
                // written at both ends, and the overcut walks on past the start.
                corner(a, c->FirstPt(), second);
                const double vertices = kept - 1;
                const double edge = length / vertices;
                pts += 2 + (edge > 0 ? std::min(vertices, std::floor(double(FOverCut) / edge)) : 0);
            }
        }
        return pts * perPoint;
    };
    // Runs of contours of about equal points, the same for every thread count (and so the sum).
    const auto& list = RG._List();
    constexpr qsizetype kRunPoints = qsizetype(1) << 16;
    std::vector<size_t> runAt{0};
    qsizetype points = 0, inRun = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        points += list[k]->Count();
        inRun += list[k]->Count();
        if (inRun >= kRunPoints && k + 1 < list.size()) {
            runAt.push_back(k + 1);
            inRun = 0;
        }
    }
    runAt.push_back(list.size());
    std::vector<double> runBytes(runAt.size() - 1, 0.0);
    ParallelFor(runBytes.size(), ThreadsFor(FThreads, points), [&](size_t r) {
        TBladeOffseter bo = base;
        for (size_t k = runAt[r]; k < runAt[r + 1]; ++k)
            runBytes[r] += contourBytes(list[k].get(), bo);
    });
    // The header, the lead-in and the closing move.
    double bytes = 96;
    for (const double b : runBytes)
        bytes += b;
    return qint64(std::min(bytes, 1e18));
}

QByteArray TKestoCutMaker::BuildPltFile(TCutfileGeo* CutGeo) const
{
    FJobTextRefused = 0;
    if (!CutGeo)
        return QByteArray();
    auto rg = BuildRawGeo(CutGeo);
    if (!rg)
        return QByteArray();
    const qint64 estimate = EstimateTextBytes(*rg);
    if (estimate > FMaxJobText) {
        FJobTextRefused = estimate;
        return QByteArray();
    }
    if (FCuttingOrder > 0)
        RG_SortRawGeoCutOrder(rg.get(), FCuttingOrder, true, 50.0f);
    RG_AutoJoin(rg.get(), 0.1f);
    RG_AddDashes(rg.get());
    auto leadIn = std::make_unique<TSimpleContour>();
    leadIn->AddPt(0, 0.5f);
    leadIn->AddPt(0, 0);
    rg->_List().insert(rg->_List().begin(), std::move(leadIn));
    rg->InvalidateBounds();
    // Each contour let go as soon as it is written (by the thread that wrote it).
    return EncodeCommandText(CutGeo, rg.get(), true, estimate);
}

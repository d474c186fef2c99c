/*
 * Turns a picture into welded vector outlines. PerformTrace runs a tracer over the source and
 * stores fragments in FTracer; PerformSmooth turns those into curves, filters them and hands
 * copies to FGeoMan, from which the base, offset and bleed colour calls then work. Smoothing can
 * begin on worker threads while the trace is still running, and PerformSmooth takes those pieces
 * if the settings still match. Beside this, ValidateZoom, then ValidateABMap, prepare the view
 * picture and the byte masks that the display layers read. Zoom or source changes throw these away
 * through InvalidateZoom, and they are rebuilt only on request.
 */
#include "tracing/ContourTraceModel.h"

#include "curves/QRUtils.h"
#include "foundation/base/LogClass.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/RenderCanvas.h"
#include "tracing/ContourImageClass.h"
#include "weld/job/GeoContourManager.h"
#include "weld/group/GeoTreeMaker.h"
#include "weld/qrseg/QRSegClass.h"
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(double v) { return int32_t(std::nearbyint(v)); }

// The source in its view area. Shown smaller, each view pixel averages the source pixels it covers,
// so lines one pixel wide stay visible (the nearest pixel would drop most of them); shown at full size
// or larger, each source pixel fills its view pixels.
void DrawSourceInArea(QPainter& p, const TRect& a, const QImage& src, QImage& shrunk)
{
    // One smaller side is enough to choose the averaged copy. The sides are raised to 1 because a
    // picture zoomed far out can round to a width or height of 0.
    if (a.Width() < src.width() || a.Height() < src.height()) {
        const QSize size(std::max(a.Width(), 1), std::max(a.Height(), 1));
        // The shrunk copy is reused while its size fits, so moving the view at one zoom does not
        // scale again. Only the size is compared, so whoever changes src must empty shrunk, as
        // SetSrcBM does.
        if (shrunk.size() != size)
            shrunk = src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPoint(a.Left, a.Top), shrunk);
    } else
        p.drawImage(QRectF(a.Left, a.Top, a.Width(), a.Height()), src);
}

// Right and Bottom are exclusive, so areas that merely touch do not overlap: 0..10 and 10..20 give
// Left 10 and Right 10, hence false. r is written in either case and may be inverted on false.
bool Overlap(const TRect& a, const TRect& b, TRect& r)
{
    r = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return r.Right > r.Left && r.Bottom > r.Top;
}

// Blends one channel over white; the 127 rounds to nearest in the integer division. Alpha 255
// returns c, alpha 0 returns 255, and c = 0 with a = 128 gives (32385 + 127) / 255 = 127.
inline uint8_t ContourTraceModelOverWhite(uint8_t c, uint8_t a)
{
    return uint8_t((int(c) * a + 255 * (255 - int(a)) + 127) / 255);
}

// A positive wish is taken as it is, even above 16; only the automatic count is held to 1 .. 16.
int WorkerCount(int32_t wanted) { return wanted > 0 ? wanted : std::min(std::max(1, QThread::idealThreadCount()), 16); }

// work(i) for i in 0 .. n - 1, on up to workers threads with the calling one; each i must write
// only what belongs to it. Rethrows the exception of the lowest i that threw.
template <class F>
void ParallelFor(size_t n, int workers, F&& work)
{
    // One slot for each index lets the threads store errors without a lock, and keeps the choice
    // of the rethrown error independent of thread timing.
    std::vector<std::exception_ptr> errors(n);
    std::atomic<size_t> next{0};
    auto run = [&] {
        // fetch_add gives each index to exactly one thread, and a thread ends when it draws n or
        // more. An exception does not stop the loop, so the remaining items still run.
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        // Starts at 1 because the calling thread is a worker too. With n = 3 and workers = 8 only
        // two threads are started.
        for (int k = 1; k < workers && size_t(k) < n; ++k)
            threads.emplace_back(run);
    } catch (const std::system_error&) {
        // Fewer threads.
    }
    run();
    for (std::thread& t : threads)
        t.join();
    // Read only after the joins, when no thread can write a slot or use the caller's data any
    // more.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

// The smoother's settings for a smoothing level, as the smoothing stage uses them.
void SetUpSmoother(TRealContourSmoother& s, float smoothValue)
{
    // Both PerformTrace and PerformSmooth set their smoother up here. That is why the two setups
    // compare equal as long as SmoothValue and the fields left alone here have not changed in
    // between.
    s.FLapCount = 0;
    s.FSplineSig = TContourTraceModel::SplineSigForLevel(smoothValue);
    s.FMaxSep = 30;
    s.FMaxDev = 16;
    s.FUseLogReducer = true;
}

// Decides whether pieces smoothed during the trace may be used. A setting that affects the pieces
// has to be compared here, or pieces made with another value of it would be accepted.
bool SameSettings(const TRealContourSmoother& a, const TRealContourSmoother& b)
{
    return a.FLapCount == b.FLapCount && a.FSplineSig == b.FSplineSig && a.FChordLevel == b.FChordLevel &&
           a.FQSTol == b.FQSTol && a.FQSFlat == b.FQSFlat && a.FEdgeTol == b.FEdgeTol && a.FFlatTol == b.FFlatTol &&
           a.FMaxDev == b.FMaxDev && a.FMaxSep == b.FMaxSep && a.FMaxAngle == b.FMaxAngle &&
           a.FUseLogReducer == b.FUseLogReducer;
}
} // namespace

// Smooths fragments on worker threads as they are handed in (while the trace still runs, or all at
// once after it), each worker with its own copy of the smoother; a fragment's pieces depend on that
// fragment and the settings alone. Take waits for a fragment's pieces, or smooths the fragment on
// the calling thread when no worker has started it.
class TTraceFragSmoothing {
public:
    // The tracer is held by reference and has to outlive this object. With fewer than two workers
    // no thread starts, and Take then does the smoothing itself.
    TTraceFragSmoothing(const TContourImageTracer& tr, float vs, TPointF sa, const TRealContourSmoother& setup,
                        int workers)
        : FTracer(tr), FVS(vs), FSA(sa), FSetup(setup), FOwn(setup)
    {
        if (workers < 2)
            return;
        try {
            // All of these are extra threads, unlike in ParallelFor; the calling thread joins in
            // only through Take.
            for (int i = 0; i < workers; ++i)
                FWorkers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer workers (or none: Take smooths itself).
        }
    }
    ~TTraceFragSmoothing()
    {
        {
            // FStop changes under the mutex so that a worker cannot test it, miss the change and
            // then sleep through the notification. A fragment being smoothed is finished before
            // the join returns, while queued ones are dropped.
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread& t : FWorkers)
            t.join();
    }
    TTraceFragSmoothing(const TTraceFragSmoothing&) = delete;
    TTraceFragSmoothing& operator=(const TTraceFragSmoothing&) = delete;

    bool HasWorkers() const { return !FWorkers.empty(); }
    int32_t Added() const { return FAdded; }
    bool Fits(const TContourImageTracer& tr, float vs, TPointF sa, const TRealContourSmoother& setup) const
    {
        // The tracer is compared by identity and the floats exactly: both sides derive them by the
        // same expressions, so any difference means other input.
        return &tr == &FTracer && vs == FVS && sa.X == FSA.X && sa.Y == FSA.Y && SameSettings(setup, FSetup);
    }

    void Add(const TFragment* f)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Creates the entry in state kQueued. It must exist before a worker can pop the
            // pointer, since Work passes over pointers without an entry; the shared lock ensures
            // that.
            FEntries[f];
            FQueue.push_back(f);
            ++FAdded;
        }
        FWork.notify_one();
    }

    // The pieces of f (empty when it gave none); rethrows what smoothing it threw.
    TQRSplineList Take(const TFragment* f)
    {
        // Three cases: an entry that is queued or absent is smoothed here, a running one is waited
        // for, and a finished one is moved out. The caller therefore never idles behind fragments
        // that no worker has begun.
        std::unique_lock<std::mutex> lock(FMutex);
        const auto it = FEntries.find(f);
        if (it == FEntries.end() || it->second.State == kQueued) {
            if (it != FEntries.end())
                FEntries.erase(it); // the workers pass over it
            // Released before the work so that the workers can go on taking and finishing
            // fragments. FOwn needs no lock, because only the calling thread uses it.
            lock.unlock();
            return Smooth(FOwn, f);
        }
        TEntry& e = it->second;
        // The reference e stays valid while the lock is given up in the wait, because a worker
        // never erases entries and unordered_map keeps references through a rehash.
        FReady.wait(lock, [&] { return e.State == kDone; });
        TEntry done = std::move(e);
        // Pieces are handed out once. A second Take of the same fragment would find no entry and
        // smooth it again.
        FEntries.erase(f);
        if (done.Error)
            std::rethrow_exception(done.Error);
        return std::move(done.Pieces);
    }

private:
    // An entry moves forward only, from kQueued through kRunning to kDone, and each change is made
    // under FMutex.
    enum : uint8_t { kQueued, kRunning, kDone };
    struct TEntry {
        uint8_t State = kQueued;
        TQRSplineList Pieces;
        std::exception_ptr Error;
    };

    // Runs on several threads at once against the one tracer, so what it calls there must not
    // change shared state. The smoother s is the changeable part and belongs to one thread. A
    // fragment without a real form gives an empty list.
    TQRSplineList Smooth(TRealContourSmoother& s, const TFragment* f) const
    {
        auto rf = FTracer.BuildRealFrag(f, FVS, FSA.X, FSA.Y);
        return rf ? TContourImageTracer::SmoothQRSplines(s, rf.get()) : TQRSplineList();
    }

    void Work()
    {
        TRealContourSmoother s = FSetup;
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FWork.wait(lock, [&] { return FStop || !FQueue.empty(); });
            // Tested before the queue, so a stop wins over fragments still waiting.
            if (FStop)
                return;
            const TFragment* f = FQueue.front();
            FQueue.pop_front();
            const auto it = FEntries.find(f);
            if (it == FEntries.end() || it->second.State != kQueued)
                continue;            // taken by the caller
            TEntry* e = &it->second; // element references survive rehashing
            e->State = kRunning;
            // The smoothing runs unlocked. The kRunning state set before it keeps Take from
            // erasing the entry that e points to.
            lock.unlock();
            TQRSplineList pieces;
            std::exception_ptr error;
            // An exception leaving a thread function would end the program, so it is kept in the
            // entry and rethrown by Take on the calling thread.
            try {
                pieces = Smooth(s, f);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            e->Pieces = std::move(pieces);
            e->Error = error;
            e->State = kDone;
            FReady.notify_all();
        }
    }

    const TContourImageTracer& FTracer;
    const float FVS;
    const TPointF FSA;
    const TRealContourSmoother FSetup;
    TRealContourSmoother FOwn; // the calling thread's
    std::unordered_map<const TFragment*, TEntry> FEntries;
    std::deque<const TFragment*> FQueue;
    int32_t FAdded = 0;
    std::mutex FMutex;
    std::condition_variable FWork, FReady;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

TContourTraceModel::TContourTraceModel()
    : FMaskStack(MakeRef<TMaskBlobStack>()), FGeoMan(std::make_unique<TGeoContourManager>())
{
}

TContourTraceModel::~TContourTraceModel() { InvalidateZoom(); }

void TContourTraceModel::Report(const QString& stage, const QString& what)
{
    FLastError = stage + QStringLiteral(": ") + what;
    LogMsg(FLastError);
    if (OnError)
        OnError(FLastError);
}

// --- Source and view -----------------------------------------------------------------------------

void TContourTraceModel::SetSrcBM(const QImage& bm)
{
    // The shrunk copy has to go with the old picture, since a new one shown at the same size would
    // otherwise be drawn from it.
    FSrcBM = bm;
    FShrunkSrc = QImage();
    InvalidateZoom();
    FSrcHasAlpha = TContourImage32::ImageHasAlpha(FSrcBM);
}

// Maps picture to view pixels: a point p lands at VS * p plus the shift (VSX, VSY), with one scale
// for both axes.
IMatrix TContourTraceModel::GetVM() const { return TMatrixObj::Create(TViewMatrix(VS, 0, 0, VS, VSX, VSY)); }

void TContourTraceModel::SetViewWidth(int32_t v)
{
    if (v != FViewWidth) {
        FViewWidth = v;
        InvalidateZoom();
    }
}

void TContourTraceModel::SetViewHeight(int32_t v)
{
    if (v != FViewHeight) {
        FViewHeight = v;
        InvalidateZoom();
    }
}

// Only discards. The next ValidateZoom draws the view again and ValidateABMap the A and B masks
// after it; the shrunk source survives, as it depends on the source and the size alone.
void TContourTraceModel::InvalidateZoom()
{
    FViewBM = QImage();
    FViewMapped = false;
    FViewValid = false;
    FAMask.reset();
    FBmask.reset();
    FCMask.reset();
}

void TContourTraceModel::ValidateZoom()
{
    if (FViewValid || FSrcBM.isNull() || FViewWidth < 1 || FViewHeight < 1)
        return;
    FViewBM = QImage(FViewWidth, FViewHeight, QImage::Format_ARGB32);
    if (FViewBM.isNull())
        return;
    // Both edges are rounded, not the size, so the drawn area stays within half a pixel of the
    // exact one on every side. With VSX 10.4, VS 0.5 and a width of 101 the area runs from 10 to
    // 61.
    const double l = double(VSX), t = double(VSY);
    FViewArea = {RoundI(l), RoundI(t), RoundI(l + double(VS) * FSrcBM.width()),
                 RoundI(t + double(VS) * FSrcBM.height())};
    FViewBM.fill(Qt::white);
    {
        QPainter p(&FViewBM);
        DrawSourceInArea(p, FViewArea, FSrcBM, FShrunkSrc);
    }
    FViewMapped = true;
    FViewValid = true;
    // The mask stack gets the same matrix the view was drawn with, so its screen positions match
    // the new view.
    FMaskStack->SetScreenVM(GetVM());
}

void TContourTraceModel::ZoomToBounds(const TRectF& R)
{
    if (R.IsEmpty() || FViewWidth < 1 || FViewHeight < 1)
        return;
    // Leaves 20 pixels free on each side of the tighter direction and centres the other. A 200 x
    // 100 area in a 440 x 240 view gives VS = min(200 / 100, 400 / 200) = 2, and shifts of 20 and
    // 20.
    VS = std::min((FViewHeight - 40) / R.Height(), (FViewWidth - 40) / R.Width());
    VSX = -VS * R.Left + (FViewWidth - VS * R.Width()) / 2;
    VSY = -VS * R.Top + (FViewHeight - VS * R.Height()) / 2;
    InvalidateZoom();
}

void TContourTraceModel::ZoomToAll()
{
    FullArea = TRect();
    if (!FSrcBM.isNull() && FViewWidth >= 1 && FViewHeight >= 1) {
        FullArea = {0, 0, FSrcBM.width(), FSrcBM.height()};
        ZoomToBounds(TRectF(0, 0, float(FSrcBM.width()), float(FSrcBM.height())));
    }
    // Needed for the case without a picture or view size, where ZoomToBounds is not reached.
    InvalidateZoom();
}

void TContourTraceModel::ZoomIn()
{
    // Grows the picture so that 70 pixels leave the view at the left and right, and a proportional
    // d at the top and bottom, which keeps the centre still. With W = 700, s is 1.2 and the middle
    // 350 maps to 420 - 70 = 350.
    const float W = float(std::max(FViewWidth, 1)), H = float(std::max(FViewHeight, 1));
    const float d = 70 * H / W, s = (W + 140) / W;
    VS *= s;
    VSX = VSX * s - 70;
    VSY = VSY * s - d;
    InvalidateZoom();
}

void TContourTraceModel::ZoomOut()
{
    // The inverse of ZoomIn for the same view size: one step in and one out return to the old
    // scale and shift, apart from float rounding.
    const float W = float(std::max(FViewWidth, 1)), H = float(std::max(FViewHeight, 1));
    const float d = 70 * H / W, s = (W + 140) / W;
    VS /= s;
    VSX = (VSX + 70) / s;
    VSY = (VSY + d) / s;
    InvalidateZoom();
}

void TContourTraceModel::ValidateABMap()
{
    // The A mask comes first, since the B mask takes its size from it. ValidateZoom must have run
    // before, or RebuildAMask returns without building anything.
    if (!FAMask)
        RebuildAMask();
    if (!FBmask && FMaskStack->BlobList().Count() > 0)
        RebuildBMask();
}

// --- Masks -----------------------------------------------------------------------------------

bool TContourTraceModel::PickValue(uint32_t argb, uint8_t& v) const
{
    if (!UseColorList || !MatchColorInList(ColorMatchList, argb, v))
        return false;
    // The matched value is turned round for the mask: 0 becomes 255 and anything else becomes 0.
    v = v == 0 ? 255 : 0;
    return true;
}

QImage TContourTraceModel::SourceDrawnInView(bool transparent) const
{
    // The image has the size of the whole view, not of the picture, so that its pixels line up one
    // to one with those of the A mask.
    QImage im(FViewWidth, FViewHeight, QImage::Format_ARGB32);
    im.fill(transparent ? Qt::transparent : Qt::white);
    QPainter p(&im);
    DrawSourceInArea(p, FViewArea, FSrcBM, FShrunkSrc);
    return im;
}

void TContourTraceModel::RebuildAMask()
{
    if (FSrcBM.isNull() || !FViewValid || !FViewMapped)
        return;
    if (!FAMask || FAMask->Width() != FViewWidth || FAMask->Height() != FViewHeight)
        FAMask = std::make_unique<TByteMap>(FViewWidth, FViewHeight);
    TByteMap& A = *FAMask;
    // The pixel loop below writes only the part of the view that the picture covers, so the rest
    // keeps 96 there.
    A.Clear(96);
    const bool alpha = FSrcHasAlpha && UseSrcAlpha;
    TRect o;
    const bool any = Overlap(FViewArea, TRect(0, 0, A.Width(), A.Height()), o);
    // This shortcut needs an empty list, not just UseColorList off. With a filled list that is
    // switched off, the loop runs, PickValue fails for each pixel and the alpha is stored all the
    // same.
    if (alpha && ColorMatchList.empty()) {
        A.ReadFrom(SourceDrawnInView(true), ctAlpha);
        return;
    }
    if (!any)
        return;
    const QImage im = alpha ? SourceDrawnInView(true) : FViewBM.convertToFormat(QImage::Format_ARGB32);
    for (int32_t y = o.Top; y < o.Bottom; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(im.constScanLine(y));
        uint8_t* d = A.Row(y);
        for (int32_t x = o.Left; x < o.Right; ++x) {
            const QRgb c = s[x];
            uint8_t v;
            // A picked colour goes before alpha and brightness. Without alpha the value is the
            // distance of the lowest channel from white: white gives 0, grey 200 gives 55, and
            // pure red gives 255 just as black does, so strong colours count as dark.
            if (PickValue(uint32_t(c), v))
                d[x] = v;
            else
                d[x] = alpha ? uint8_t(qAlpha(c)) : uint8_t(255 - std::min({qRed(c), qGreen(c), qBlue(c)}));
        }
    }
}

void TContourTraceModel::RebuildBMask()
{
    if (!FAMask || FMaskStack->BlobList().Count() == 0) {
        FBmask.reset();
        return;
    }
    FBmask = std::make_unique<TByteMap>(FAMask->Width(), FAMask->Height());
    // 0 marks pixels that no blob has touched; BuildTolLayer then judges them by the general
    // threshold.
    FBmask->Clear(0);
    const IMatrix vm = GetVM();
    for (int32_t i = 0; i < FMaskStack->BlobList().Count(); ++i)
        TMaskBlobStack::RenderBlob(FMaskStack->BlobList().ItemAs<TMaskBlob>(i), vm, FBmask.get());
}

// Draws just the new blob over an existing mask instead of replaying the whole stack. When there
// is no B mask yet, RebuildBMask draws the list, so the blob has to be in it by then to appear.
void TContourTraceModel::AddToBMask(const TMaskBlob* blob)
{
    if (!FAMask)
        FBmask.reset();
    else if (FBmask)
        TMaskBlobStack::RenderBlob(blob, GetVM(), FBmask.get());
    else
        RebuildBMask();
}

void TContourTraceModel::RebuildCMask()
{
    if (!FMaskStack->CurrBlob() || !FAMask) {
        FCMask.reset();
        return;
    }
    // The current blob is drawn on a copy, so the B mask stays without it and can serve again as
    // the blob changes.
    FCMask = std::make_unique<TByteMap>(FAMask->Width(), FAMask->Height());
    if (FBmask && FBmask->Width() == FCMask->Width() && FBmask->Height() == FCMask->Height())
        FCMask->Assign(*FBmask);
    else
        FCMask->Clear(0);
    TMaskBlobStack::RenderBlob(FMaskStack->CurrBlob(), GetVM(), FCMask.get());
}

// --- Display layers ------------------------------------------------------------------------------

std::unique_ptr<QImage> TContourTraceModel::BuildTolLayer(uint8_t T, TMaskDisplayMode mode) const
{
    if (!FAMask)
        return nullptr;
    const TByteMap& A = *FAMask;
    TRect o;
    if (!Overlap(FViewArea, TRect(0, 0, A.Width(), A.Height()), o))
        return nullptr;
    auto im = std::make_unique<QImage>(A.Width(), A.Height(), QImage::Format_ARGB32);
    im->fill(Qt::transparent);
    // The C mask already contains the B mask plus the current blob, so it is preferred. A mask of
    // another size is ignored, and the layer then shows the plain threshold result.
    const TByteMap* M = FCMask ? FCMask.get() : FBmask.get();
    if (M && (M->Width() != A.Width() || M->Height() != A.Height()))
        M = nullptr;
    enum Kind { Bg, Kept, Removed, Included };
    for (int32_t y = o.Top; y < o.Bottom; ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(im->scanLine(y));
        for (int32_t x = o.Left; x < o.Right; ++x) {
            const uint8_t a = A.Value(x, y);
            // The mask byte selects the rule: 0 leaves the pixel to T, 254 removes it, 255
            // includes it, and 1 .. 253 is a local threshold in place of T. With T = 128 and a =
            // 100, c = 0 gives Bg, c = 80 gives Included and c = 120 gives Removed.
            const uint8_t c = M ? M->Value(x, y) : 0;
            Kind k;
            if (c == 0)
                k = a < T ? Bg : Kept;
            else if (c == 254 || (c <= 253 && a < c))
                k = Removed;
            else
                k = Included;
            const bool differ = (((x - o.Left) / 16) % 2) != ((y / 16) % 2);
            // 0 is fully transparent. In ImgGridBG the Kept and Included pixels stay that way, so
            // whatever lies under the layer shows through.
            QRgb col = 0;
            switch (mode) {
            case TMaskDisplayMode::RedBlueTint:
                col = k == Bg ? 0xFFFFA0A0u : k == Kept ? 0xFF0000FFu : k == Removed ? 0xFFF04040u : 0xFF4040F0u;
                break;
            case TMaskDisplayMode::BlackWhite: col = (k == Bg || k == Removed) ? 0xFF000000u : 0xFFFFFFFFu; break;
            case TMaskDisplayMode::ImgGridBG:
                if (k == Bg)
                    col = differ ? 0xFFB0B0B0u : 0xFFD8D8D8u;
                else if (k == Removed)
                    col = differ ? 0xFFA0A0A0u : 0xFFD0D0D0u;
                break;
            case TMaskDisplayMode::None: break;
            }
            d[x] = col;
        }
    }
    return im;
}

void TContourTraceModel::RenderCheckerGrid(QImage& bd, int32_t Ga32, int32_t Gb32)
{
    // Levels run in steps of 8 with the top capped: 31 gives 248 and 32 gives 255 instead of 256.
    // Negative levels are clamped to 0 afterwards.
    auto g = [](int32_t v) { return 8 * v < 249 ? 8 * v : 255; };
    const int ga = std::clamp(g(Ga32), 0, 255), gb = std::clamp(g(Gb32), 0, 255);
    // The loop writes QRgb values straight into the rows, which needs a format of 32 bits for each
    // pixel.
    if (bd.format() != QImage::Format_ARGB32 && bd.format() != QImage::Format_RGB32)
        bd = bd.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bd.height(); ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(bd.scanLine(y));
        for (int x = 0; x < bd.width(); ++x) {
            const int v = ((y / 16) % 2) != ((x / 16) % 2) ? ga : gb;
            d[x] = qRgba(v, v, v, 255);
        }
    }
}

void TContourTraceModel::DrawGeoContour(TRenderCanvas* aCanvas, const TGeoContour* GC, float Ox, float Oy, uint32_t Col,
                                        bool Dashed) const
{
    if (!aCanvas || !GC)
        return;
    // The matrix is applied to the path and not to the painter, so the pen keeps its width of 1
    // view pixel at every zoom.
    const IMatrix M =
        TMatrixObj::Create(TMatrixObj(TViewMatrix(1, 0, 0, 1, Ox, Oy)).GetMatrixArray(), GetVM()->GetMatrixArray());
    const auto path = GC->BuildPath(true, 0.25f, M);
    QPainter* p = aCanvas->Canvas();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor::fromRgba(Col), 1, Dashed ? Qt::DashLine : Qt::SolidLine));
    p->drawPath(PathDataToPainterPath(*path));
    p->restore();
}

std::unique_ptr<QImage> TContourTraceModel::BuildGeoLayer(float aOpacity) const
{
    if (FViewWidth < 1 || FViewHeight < 1 || !FTracer || FTracer->ImageGeos.empty())
        return nullptr;
    auto im = std::make_unique<QImage>(FViewWidth, FViewHeight, QImage::Format_ARGB32);
    im->fill(Qt::transparent);
    TRenderCanvas cv(im.get());
    // A white veil over the picture, with the opacity in the top byte: 0.5 gives 127.5, rounded to
    // 128, hence 0x80FFFFFF.
    cv.FillRect(TRectF(float(FViewArea.Left), float(FViewArea.Top), float(FViewArea.Right), float(FViewArea.Bottom)),
                (uint32_t(RoundI(double(aOpacity) * 255) & 0xFF) << 24) | 0xFFFFFFu);
    TPoint org;
    if (!FTracer->SrcImages.empty() && FTracer->SrcImages.front())
        org = FTracer->SrcImages.front()->GetOrigin();
    auto drawCurve = [&](const TGeoCurve* g, uint32_t col, bool dashed, float ox, float oy) {
        for (int32_t i = 0; i < g->ContourCount(); ++i) {
            // Without holes only the first contour of a curve is drawn.
            if (!WantHoles && i > 0)
                break;
            TGeoContour* c = g->GetContour(i);
            if (std::fabs(c->JobArea()) < MinArea)
                continue;
            DrawGeoContour(&cv, c, ox, oy, col, dashed);
        }
    };
    for (const auto& cg : FTracer->ImageGeos)
        if (cg)
            for (int32_t k = 0; k < cg->GeoCount(); ++k)
                drawCurve(cg->GetGeoCurve(k), 0xFF0080FFu, false, float(org.X), float(org.Y));
    if (FGeoRes) {
        auto path = FGeoRes->BuildPath(0.25f, GetVM());
        // With even-odd filling the added rectangle turns the shape inside out: everything outside
        // the result is greyed and the result itself stays open. The 10 pixels of overhang keep
        // the edge of the rectangle out of view.
        path->FFillWinding = false;
        path->AddRectF(TRectF(-10, -10, float(FViewWidth + 10), float(FViewHeight + 10)));
        cv.FillPath(path.get(), 0xFF909090u, 1.0f, false);
        drawCurve(FGeoRes.get(), 0xFF800000u, true, 0, 0);
    }
    return im;
}

// --- Stages ----------------------------------------------------------------------------------

bool TContourTraceModel::PerformTrace()
{
    if (FSrcBM.isNull())
        return false;
    const bool UseAlpha = FSrcHasAlpha && UseSrcAlpha;
    FAbortFlag = false;
    // The old run refers to the tracer that FTracer still holds and that is replaced below, so its
    // workers have to stop first.
    FEarlySmoothing.reset();
    try {
        IContourImageList list{std::make_shared<TContourImage32>(FSrcBM, false, -1, FSrcHasAlpha)};
        auto tracer = MakeRef<TContourImageTracer>();
        tracer->DefTol = CurrTol255;
        tracer->TightTrace = true;
        tracer->TraceLevel = 2;
        tracer->TraceAlpha = UseAlpha;
        tracer->OnTraceProgressEvent = OnTraceProgressEvent;
        // The tracer gets the address of the list, not a copy, so the list must not change while
        // the trace runs.
        tracer->ColMatchList = UseColorList ? &ColorMatchList : nullptr;
        tracer->AbortFlag = false;
        tracer->BeginTrace(list, &FMaskStack->BlobList());
        // Finished fragments are smoothed while the trace goes on, with the settings the smoothing
        // stage has now; it takes the pieces when its settings are still those.
        const int workers = WorkerCount(Workers);
        // A copy, so the tracer's own smoother is left as it is until PerformSmooth sets it up.
        TRealContourSmoother setup = tracer->RCS();
        SetUpSmoother(setup, SmoothValue);
        // Declared after the fragments' owners, so that on a failure the workers stop before the
        // fragments go; nil stops them when the trace fails with the fragments in its hands.
        std::unique_ptr<TFragList> fl;
        std::unique_ptr<TTraceFragSmoothing> early;
        if (workers >= 2)
            tracer->OnFragmentDone = [&, tr = tracer.Get()](const TFragment* f) {
                if (!f) {
                    early.reset();
                    return;
                }
                // Made with the first fragment, so a trace that finishes none starts no threads.
                if (!early)
                    early = std::make_unique<TTraceFragSmoothing>(*tr, 1.0f / float(tr->TraceLevel), tr->ShiftAdjust(),
                                                                  setup, workers);
                early->Add(f);
            };
        bool ok = false;
        fl = tracer->TraceImage(list.front());
        // The callback refers to locals of this method, while the tracer lives on in FTracer; it
        // has to be cleared before they go.
        tracer->OnFragmentDone = nullptr;
        if (fl) {
            fl->FSrcRef = 0;
            auto g = tracer->BuildFragGroup(fl.get());
            // Only the pointer to the list moves. The fragments keep their addresses, which the
            // workers still use.
            tracer->ImageFrags.push_back(std::move(fl));
            if (g)
                tracer->FragGroups.push_back(std::move(g));
            ok = true;
        }
        // Also reached after an abort or an empty result, so FTracer then holds the new,
        // incomplete tracer. An exception skips this line and leaves the earlier one in place.
        FTracer = tracer;
        FAbortFlag = tracer->AbortFlag;
        // In every other case early ends with this block, and its destructor stops the workers.
        if (ok && !FAbortFlag && early && early->HasWorkers())
            FEarlySmoothing = std::move(early);
        return ok && !FAbortFlag;
    } catch (const std::exception& e) {
        Report(QStringLiteral("Trace"), QString::fromUtf8(e.what()));
    } catch (...) {
        Report(QStringLiteral("Trace"), QStringLiteral("unknown error"));
    }
    return false;
}

float TContourTraceModel::SplineSigForLevel(float s)
{
    // k is chosen so that the middle level gives 3: 0.5 to the power k is 1 / 249.5, and 1 + 499 /
    // 249.5 = 3. Level 0 gives 1 and level 1 gives 500. A negative level makes pow return NaN,
    // which becomes 1.
    const double k = std::log(499.0 / 2) / std::log(2.0);
    const double v = 1 + 499 * std::pow(double(s), k);
    return std::isfinite(v) ? float(v) : 1.0f;
}

bool TContourTraceModel::PerformSmooth()
{
    if (!FTracer)
        return false;
    FAbortFlag = false;
    bool abort = false;
    try {
        // The new geometry is gathered here and reaches the tracer only when the run is complete,
        // so an abort cannot leave half of it there.
        std::vector<TRefPtr<TCompoundGeo>> geos;
        TContourImageTracer& tr = *FTracer;
        const bool ran = !tr.FragGroups.empty() && tr.HasResultLists();
        if (ran) {
            const float vs = 1.0f / float(tr.TraceLevel);
            const TPointF sa = tr.ShiftAdjust();
            TRealContourSmoother& s = tr.RCS();
            SetUpSmoother(s, SmoothValue);
            int32_t progressMax = 0, progress = 0;
            for (const auto& g : tr.FragGroups)
                progressMax += g->FTotalCount;
            // Every fragment in the order the curves take them (each contour, then its children).
            std::vector<const TFragment*> frags;
            // Walks in the same order as fill below, so the workers run ahead of the Take calls
            // and the caller seldom has to wait.
            std::function<void(TFragContour*)> collect = [&](TFragContour* C) {
                for (int32_t i = 0; i < C->GetFragCount(); ++i)
                    frags.push_back(C->GetFrag(i));
                for (int32_t i = 0; i < C->GetChildCount(); ++i)
                    collect(C->GetChild(i));
            };
            for (const auto& g : tr.FragGroups)
                for (int32_t i = 0; i < g->GetContourCount(); ++i)
                    collect(g->GetContour(i));
            // The run started while tracing when its settings still hold, else a new one.
            std::unique_ptr<TTraceFragSmoothing> smoothing = std::move(FEarlySmoothing);
            FSmoothedWhileTracing = 0;
            if (smoothing && smoothing->Fits(tr, vs, sa, s)) {
                FSmoothedWhileTracing = smoothing->Added();
            } else {
                // The new run replaces an early one that does not fit; the assignment destroys the
                // old object, which joins its workers.
                smoothing = std::make_unique<TTraceFragSmoothing>(tr, vs, sa, s, WorkerCount(Workers));
                for (const TFragment* f : frags)
                    smoothing->Add(f);
            }
            std::function<void(TGeoCurve*, TFragContour*)> fill = [&](TGeoCurve* curve, TFragContour* C) {
                // Progress counts contours, children included, not fragments.
                ++progress;
                if (OnSmoothProgressEvent) {
                    OnSmoothProgressEvent(progress, progressMax, abort);
                    if (abort)
                        return;
                }
                for (int32_t i = 0; i < C->GetFragCount(); ++i) {
                    // Pieces are taken in contour order whichever worker finishes first, so the
                    // curve does not depend on thread timing.
                    const TQRSplineList pieces = smoothing->Take(C->GetFrag(i));
                    if (!pieces.empty())
                        curve->RawAppendQRSplineList(pieces, true, true);
                }
                // Children are added to the same curve after their parent. The filters rely on
                // this order when they stop at the first hole or take only the first contour.
                for (int32_t i = 0; i < C->GetChildCount() && !abort; ++i)
                    fill(curve, C->GetChild(i));
            };
            for (const auto& g : tr.FragGroups) {
                if (abort)
                    break;
                auto cg = MakeRef<TCompoundGeo>();
                cg->SetID(g->FSrcRef);
                for (int32_t i = 0; i < g->GetContourCount() && !abort; ++i) {
                    auto curve = std::make_unique<TGeoCurve>();
                    curve->BeginUpdate(0.0001f);
                    fill(curve.get(), g->GetContour(i));
                    // The filters read the contours, not the bounds (left until asked for).
                    curve->EndUpdate(false);
                    if (curve->ContourCount() > 0)
                        cg->AddCurve(std::move(curve));
                }
                geos.push_back(cg);
            }
        }
        // Dropped before the abort test, so an aborted run leaves no earlier result behind. An
        // exception thrown above does not get here, and the earlier result stays.
        FGeoRes.reset();
        FAutoGeos.Reset();
        if (abort) {
            tr.DiscardGeo(false);
            FAbortFlag = true;
            return false;
        }
        // Without fragment groups the tracer's present geometry is kept and simply filtered again
        // below.
        if (ran)
            tr.ImageGeos = std::move(geos);
        ProcessNewSrcGeos();
        return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("Smooth"), QString::fromUtf8(e.what()));
    } catch (...) {
        Report(QStringLiteral("Smooth"), QStringLiteral("unknown error"));
    }
    return false;
}

namespace {
// Selects contours by their order and signed JobArea, where a negative area stands for a hole.
enum class THoleRule {
    Keep,       // every contour
    StopAtHole, // up to the first contour with a negative area
    FirstOuter, // only the first contour, and only when its area is positive
};

// A new curve with the contours of src that pass, each flattened into conic pieces (0.25) and
// closed; nil when none passes. Without boundsNow its bounds are left until asked for.
std::unique_ptr<TGeoCurve> CopyContours(const TGeoCurve* src, THoleRule rule, float minArea, bool boundsNow = true)
{
    if (!src)
        return nullptr;
    auto g = std::make_unique<TGeoCurve>();
    g->BeginUpdate(0.0001f);
    // Every contour is kept whatever its area when the rule keeps holes and no area is too small
    // (|a| < minArea <= 0 holds for none).
    const bool areaRead = rule != THoleRule::Keep || minArea > 0;
    for (int32_t i = 0; i < src->ContourCount(); ++i) {
        TGeoContour* c = src->GetContour(i);
        const float a = areaRead ? c->JobArea() : 0.0f;
        // A hole ends the copy, while a contour that is too small is only skipped. With areas 50,
        // 3, -20, 40 and minArea 10, Keep copies 50, -20 and 40; StopAtHole and FirstOuter copy
        // just 50.
        if ((rule == THoleRule::StopAtHole && a < 0) || (rule == THoleRule::FirstOuter && (i > 0 || a <= 0)))
            break;
        if (std::fabs(a) < minArea)
            continue;
        c->FlattenQuads(g.get(), 0.25f, nullptr);
    }
    g->EndUpdate(boundsNow);
    if (g->ContourCount() == 0)
        return nullptr;
    return g;
}
} // namespace

void TContourTraceModel::ProcessNewSrcGeos()
{
    FGeoRes.reset();
    FAutoGeos.Reset();
    if (FTracer && !FTracer->ImageGeos.empty() && FTracer->ImageGeos.front()) {
        auto cg = MakeRef<TCompoundGeo>();
        TCompoundGeo* src = FTracer->ImageGeos.front().Get();
        // Each curve on its own.
        std::vector<std::unique_ptr<TGeoCurve>> kept(size_t(std::max(src->GeoCount(), 0)));
        // Each index writes only its own slot, so no lock is needed and the curves keep their
        // order. A curve with nothing left leaves its slot nil, which AddCurve has to accept.
        ParallelFor(kept.size(), WorkerCount(Workers), [&](size_t i) {
            // FilterGeoCopy's copy; its points move below before anything reads its bounds.
            auto copy = CopyContours(src->GetGeoCurve(int32_t(i)), WantHoles ? THoleRule::Keep : THoleRule::StopAtHole,
                                     kAutoMinArea, false);
            if (!copy)
                return;
            // The order matters: first points within 0.05 are drawn together, then the segments
            // this made empty are removed along with all others shorter than 0.25.
            SmoothFilterGeo(copy.get(), 0.05f);
            kept[i] = RemoveSmallSegs(copy.get(), 0.25f);
        });
        for (auto& g : kept)
            cg->AddCurve(std::move(g));
        FAutoGeos = cg;
    }
    NewContour_BuildUniqueGeoList();
}

void TContourTraceModel::NewContour_BuildUniqueGeoList()
{
    if (!FGeoMan)
        return;
    if (!FAutoGeos) {
        // Nothing smoothed: no contours of an earlier run may stay behind.
        FGeoMan->SetRawGeo(nullptr);
        return;
    }
    auto cg = MakeRef<TCompoundGeo>();
    std::vector<std::unique_ptr<TGeoCurve>> copies(size_t(std::max(FAutoGeos->GeoCount(), 0)));
    // The manager gets copies, so work on its raw geometry does not reach FAutoGeos.
    ParallelFor(copies.size(), WorkerCount(Workers),
                [&](size_t i) { copies[i] = FilterGeoResCopy(FAutoGeos->GetGeoCurve(int32_t(i))); });
    for (auto& g : copies)
        cg->AddCurve(std::move(g));
    FGeoMan->SetRawGeo(cg->GeoCount() > 0 ? cg : TRefPtr<TCompoundGeo>());
}

// --- Geometry filters ------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TContourTraceModel::FilterGeoCopy(const TGeoCurve* GSrc, bool aWantHoles, float aMinArea)
{
    return CopyContours(GSrc, aWantHoles ? THoleRule::Keep : THoleRule::StopAtHole, aMinArea);
}

std::unique_ptr<TGeoCurve> TContourTraceModel::FilterGeoResCopy(const TGeoCurve* GSrc)
{
    // A limit of -1 is below every absolute area, so even contours of zero area are kept.
    return FilterGeoCopy(GSrc, true, -1);
}

void TContourTraceModel::SmoothFilterGeo(TGeoCurve* G, float Tol)
{
    if (!G || Tol == 0)
        return;
    const float t2 = Tol * Tol;
    for (int32_t k = 0; k < G->ContourCount(); ++k) {
        TGeoContour* c = G->GetContour(k);
        // Compares neighbours in order, and a moved point takes part in the next comparison. With
        // Tol 0.05, points at 0, 0.04 and 0.06 on a line become 0.02, 0.04 and 0.04. The pair of
        // last and first node is not compared.
        for (int32_t i = c->StartIndex() + 1; i <= c->EndIndex(); ++i) {
            TCurvePt* a = G->GetNode(i - 1);
            TCurvePt* b = G->GetNode(i);
            if (PtDistSqr(a->Pt, b->Pt) <= t2) {
                const TPointF m = PtLerp(a->Pt, b->Pt, 0.5f);
                a->Pt = m;
                b->Pt = m;
            }
        }
    }
    // The nodes were written directly, so whatever the curve derived from its points has to be
    // marked as out of date.
    G->InvalidatePts();
}

std::unique_ptr<TGeoCurve> TContourTraceModel::RemoveSmallSegs(const TGeoCurve* G, float Tol)
{
    if (!G)
        return nullptr;
    auto out = std::make_unique<TGeoCurve>();
    out->BeginUpdate(0.0001f);
    const float t2 = Tol * Tol;
    for (int32_t k = 0; k < G->ContourCount(); ++k) {
        TQRSegmentList segs = G->GetContour(k)->GetJobQRSegmentList();
        if (segs.empty())
            continue;
        std::vector<bool> keep(segs.size(), true);
        // Starts as the first segment because the contour is closed: when the last segments are
        // dropped, the first one takes over their start, which closes the gap.
        qrseg::TQRSegment* remembered = segs.front().get();
        // Goes backwards so that the kept segment after a dropped one is already known and can be
        // extended back over it. With 0 to 10, 10 to 10.1 and 10.1 to 20, the middle one goes and
        // the last then starts at 10.
        for (size_t i = segs.size(); i-- > 0;) {
            qrseg::TQRSegment* s = segs[i].get();
            const float len2 = PtDistSqr(s->StartPt(), s->Endpt());
            if (len2 < t2) {
                keep[i] = false;
                if (remembered != s)
                    remembered->SetStartPt(s->StartPt());
            } else {
                // A kept curve whose ends lie less than 1 apart is replaced by a straight line
                // between them.
                if (len2 < 1 && !s->IsLine())
                    s->MakeLine(s->StartPt(), s->Endpt(), 0.0001f);
                remembered = s;
            }
        }
        TQRSegmentList kept;
        for (size_t i = 0; i < segs.size(); ++i)
            if (keep[i])
                kept.push_back(std::move(segs[i]));
        // A contour made up of small segments alone disappears.
        if (!kept.empty())
            out->JobAppendQRSegList(kept, true, true);
    }
    // The kept curves' bounds are read by nothing but their own readers (left until asked for).
    out->EndUpdate(false);
    if (out->ContourCount() == 0)
        return nullptr;
    return out;
}

TRefPtr<TCompoundGeo> TContourTraceModel::GetFilteredBaseGeo(TCompoundGeo* SrcGC, bool aWantHoles, float aMinArea)
{
    if (!SrcGC)
        return nullptr;
    auto res = MakeRef<TCompoundGeo>();
    for (int32_t k = 0; k < SrcGC->GeoCount(); ++k) {
        // Without holes this takes at most one contour from each curve, and none when the first
        // has no positive area.
        auto g = CopyContours(SrcGC->GetGeoCurve(k), aWantHoles ? THoleRule::Keep : THoleRule::FirstOuter, aMinArea);
        if (!g)
            continue;
        g->SetClosed(true);
        g->SetFilled(true);
        res->AddCurve(std::move(g));
    }
    if (res->GeoCount() == 0)
        return nullptr;
    return res;
}

TRefPtr<TCompoundGeo> TContourTraceModel::MergedBaseGeo() const
{
    // Works on filtered copies, so CombineAll leaves the manager's raw geometry alone. The callers
    // read curve 0 of the combined result and must test for nil, which means that nothing passed
    // the filter.
    TRefPtr<TCompoundGeo> cg = GetFilteredBaseGeo(FGeoMan ? FGeoMan->RawGeo() : nullptr, WantHoles, MinArea * MinArea);
    if (cg)
        cg->CombineAll();
    return cg;
}

std::unique_ptr<TGeoCurve> TContourTraceModel::BuildBaseGeo()
{
    const TRefPtr<TCompoundGeo> cg = MergedBaseGeo();
    // Cloned because the compound is released when this method returns.
    return cg ? cg->GetGeoCurve(0)->Clone() : nullptr;
}

std::unique_ptr<TGeoCurve> TContourTraceModel::FilterOffsetAndWeldGeos(TCompoundGeo* cg, float Offset2, float aMinArea,
                                                                       bool aWantHoles, bool WantFinalHoles)
{
    if (!cg || !FGeoMan)
        return nullptr;
    try {
        FGeoMan->SetLineCapRound(false);
        FGeoMan->SetOffsetStyle(curveclass::osRound);
        auto work = std::make_unique<TGeoCurve>();
        work->BeginUpdate(0.0001f);
        // aWantHoles decides which contours go into the offset, whereas WantFinalHoles below
        // decides about holes in the welded result.
        for (int32_t i = 0; i < cg->GeoCount(); ++i)
            if (auto c = FilterGeoCopy(cg->GetGeoCurve(i), aWantHoles, aMinArea))
                work->RawAddCurve(c.get(), nullptr);
        work->EndUpdate();
        if (work->ContourCount() == 0)
            return nullptr;
        auto res = FGeoMan->Geo_OffsetWeld(work.get(), Offset2, true);
        if (res && !WantFinalHoles) {
            // Holes are removed after the weld, since offsetting and welding can make new ones.
            // The outer contours are then gathered into a single curve, like the result with
            // holes.
            TRefPtr<TCompoundGeo> outer = ExtractOuterContours(res.get(), nullptr);
            if (!outer || outer->GeoCount() == 0)
                return nullptr;
            auto top = std::make_unique<TGeoCurve>();
            top->BeginUpdate(0.0001f);
            for (int32_t i = 0; i < outer->GeoCount(); ++i)
                top->RawAddCurve(outer->GetGeoCurve(i), nullptr);
            top->EndUpdate();
            if (top->ContourCount() == 0)
                return nullptr;
            return top;
        }
        return res;
    } catch (const std::exception& e) {
        Report(QStringLiteral("Offset"), QString::fromUtf8(e.what()));
    }
    return nullptr;
}

uint32_t TContourTraceModel::EstimateBleedColorFromGeo()
{
    // 0 means that no colour was found. It cannot be mistaken for a result, because a found colour
    // has full alpha, black included.
    if (FSrcBM.isNull())
        return 0;
    const TRefPtr<TCompoundGeo> cg = MergedBaseGeo();
    if (!cg)
        return 0;
    // No matrix is given, so the path stays in picture pixels and fits a mask of the source's
    // size.
    const auto path = cg->GetGeoCurve(0)->BuildPath(0.25f, nullptr);
    if (!path || path->IsEmpty())
        return 0;
    const int W = FSrcBM.width(), H = FSrcBM.height();
    QImage mask(W, H, QImage::Format_ARGB32);
    mask.fill(Qt::black);
    {
        TRenderCanvas cv(&mask);
        cv.FillPath(path.get(), 0xFFFFFFFFu, 1.0f, true);
    }
    // 0 outside, 1 inside, 2 border ring.
    std::vector<uint8_t> st(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < W; ++x)
            st[size_t(y) * W + x] = qBlue(m[x]) > 128 ? 1 : 0;
    }
    auto at = [&](int x, int y) -> uint8_t& { return st[size_t(y) * W + x]; };
    // The outermost rows and columns are left out because all four neighbours are read. Marking in
    // place is fine: the test looks for neighbours of 0, and a 1 turned into 2 does not affect it.
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x)
            if (at(x, y) == 1 && (at(x - 1, y) == 0 || at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0))
                at(x, y) = 2;
    const QImage src = FSrcBM.convertToFormat(QImage::Format_ARGB32);
    const bool alpha = FSrcHasAlpha;
    uint64_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = 1; y < H - 1; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 1; x < W - 1; ++x) {
            if (at(x, y) != 1)
                continue;
            // Skips pixels deep inside, which leaves those just within the border ring, where edge
            // blending with the background matters less. Where the rows above and below are alike,
            // a row 0 2 1 1 1 gives only its third pixel.
            if (at(x - 1, y) == 1 && at(x + 1, y) == 1 && at(x, y - 1) == 1 && at(x, y + 1) == 1)
                continue;
            const QRgb c = s[x];
            uint8_t r = uint8_t(qRed(c)), g = uint8_t(qGreen(c)), b = uint8_t(qBlue(c));
            if (alpha) {
                const uint8_t a = uint8_t(qAlpha(c));
                r = ContourTraceModelOverWhite(r, a), g = ContourTraceModelOverWhite(g, a),
                b = ContourTraceModelOverWhite(b, a);
            }
            sr += r, sg += g, sb += b, ++n;
        }
    }
    if (n == 0)
        return 0;
    // The averages are cut off, not rounded: reds of 10 and 13 give 23 / 2 = 11.
    return 0xFF000000u | uint32_t((sr / n) << 16) | uint32_t((sg / n) << 8) | uint32_t(sb / n);
}

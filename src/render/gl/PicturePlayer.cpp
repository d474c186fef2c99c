/*
 * Replays queued recordings on a thread of its own and hands back copies of the clipped part of
 * the picture. Start sets up a drawing, Add queues recordings for it, and Run replays them in
 * order, stores a copy in FShown and calls FOnShown, after which TakeShown collects it. FMutex
 * guards the shared state, but the drawing's image is painted without it while FBusy is set.
 */
#include "render/gl/PicturePlayer.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

TPicturePlayer::TPicturePlayer(std::function<void()> OnShown) : FOnShown(std::move(OnShown))
{
    FThread = std::thread([this] { Run(); });
}

TPicturePlayer::~TPicturePlayer()
{
    {
        // Queued recordings are dropped, but one being replayed runs to its end before the join
        // returns, as it gets no Stop flag.
        std::lock_guard lk(FMutex);
        FStop = true;
        FQueue.clear();
    }
    FWake.notify_all();
    FThread.join();
}

void TPicturePlayer::Start(const QImage& Base, const QRect& Clip)
{
    auto d = std::make_shared<TDrawing>();
    d->Image = Base.copy();
    d->Clip = Clip.intersected(Base.rect());
    std::lock_guard lk(FMutex);
    FQueue.clear();
    d->Gen = ++FGen;
    FDrawing = std::move(d);
    FShown = QImage();
}

void TPicturePlayer::Add(std::unique_ptr<TPaintRecording> P, bool Show, bool Last)
{
    {
        std::lock_guard lk(FMutex);
        if (!FDrawing)
            return;
        // The item shares ownership of its drawing, which thus outlives a Start or Cancel during
        // the replay.
        FQueue.push_back(TItem{FDrawing, std::move(P), Show, Last});
    }
    FWake.notify_all();
}

void TPicturePlayer::Cancel()
{
    std::lock_guard lk(FMutex);
    FQueue.clear();
    FDrawing.reset();
    FShown = QImage();
}

bool TPicturePlayer::HasDrawing() const
{
    std::lock_guard lk(FMutex);
    return FDrawing != nullptr;
}

int64_t TPicturePlayer::Replayed() const
{
    std::lock_guard lk(FMutex);
    return FReplayed;
}

void TPicturePlayer::Hold(bool On)
{
    {
        std::lock_guard lk(FMutex);
        FHeld = On;
    }
    FWake.notify_all();
    FIdle.notify_all();
}

void TPicturePlayer::CopyClip(const QImage& Src, QImage& Dest, const QRect& Clip)
{
    const QRect r = Clip.intersected(Dest.rect());
    // Src holds just the clipped part, its top left at (0, 0). If Clip reaches outside Dest, r is
    // smaller than Src and nothing is copied.
    if (r.isEmpty() || Src.format() != Dest.format() || Src.size() != r.size())
        return;
    const size_t bytes = size_t(r.width()) * size_t(Dest.depth() / 8);
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(Dest.scanLine(r.top() + y) + size_t(r.left()) * size_t(Dest.depth() / 8), Src.constScanLine(y),
                    bytes);
}

bool TPicturePlayer::TakeShown(QImage& Dest, bool& Complete)
{
    QImage shown;
    QRect clip;
    {
        std::lock_guard lk(FMutex);
        // Complete is left unwritten when there is nothing to take.
        if (FShown.isNull() || !FDrawing || FShownGen != FDrawing->Gen)
            return false;
        shown = std::move(FShown);
        FShown = QImage();
        clip = FDrawing->Clip;
        Complete = FShownComplete;
        // The last picture ends the drawing: a later Add is ignored until the next Start.
        if (Complete)
            FDrawing.reset();
    }
    CopyClip(shown, Dest, clip);
    return true;
}

void TPicturePlayer::WaitIdle()
{
    std::unique_lock lk(FMutex);
    FIdle.wait(lk, [&] { return FHeld || (FQueue.empty() && !FBusy); });
}

bool TPicturePlayer::Drain(QImage& Dest)
{
    std::unique_lock lk(FMutex);
    if (!FDrawing)
        return false;
    // Held pictures are let through: the caller needs the finished image now.
    const bool held = FHeld;
    FHeld = false;
    FWake.notify_all();
    FIdle.wait(lk, [&] { return FQueue.empty() && !FBusy; });
    FHeld = held;
    // Taking the drawing ends it, and the waiting FShown is dropped as older than the image copied
    // below.
    const std::shared_ptr<TDrawing> d = std::move(FDrawing);
    FShown = QImage();
    // The player's thread is idle and cannot take another picture while the lock is held.
    CopyClip(d->Image.copy(d->Clip), Dest, d->Clip);
    return true;
}

void TPicturePlayer::Run()
{
    std::unique_lock lk(FMutex);
    for (;;) {
        FWake.wait(lk, [&] { return FStop || (!FHeld && !FQueue.empty()); });
        if (FStop)
            return;
        TItem item = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        lk.unlock();
        {
            // The inner scope ends the painter before the image is copied.
            QPainter p(&item.Drawing->Image);
            if (item.Pic)
                item.Pic->Replay(p);
        }
        QImage shown;
        if (item.Show || item.Last)
            shown = item.Drawing->Image.copy(item.Drawing->Clip);
        item.Pic.reset();
        lk.lock();
        bool post = false;
        // False when Start or Cancel came during the replay; the result is then thrown away
        // uncounted.
        if (FDrawing == item.Drawing) {
            ++FReplayed;
            if (item.Show || item.Last) {
                FShown = std::move(shown);
                FShownGen = item.Drawing->Gen;
                FShownComplete = item.Last;
                post = true;
            }
        }
        item.Drawing.reset();
        if (post && FOnShown) {
            // Unlocked so that the callback can call TakeShown, which locks FMutex. FBusy is still
            // set, so a Drain from inside it would wait for its own return.
            lk.unlock();
            FOnShown();
            lk.lock();
        }
        // Idle only once the hand-back is announced: a waiter sees the notice with the image.
        FBusy = false;
        FIdle.notify_all();
    }
}

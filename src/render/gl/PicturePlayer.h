// Replays paint recordings (pictures), in order, onto a private copy of an image on a thread of its own and
// hands the image back every so often. The owner's thread records, queues and takes; the player's
// thread only replays pictures: it never sees what they were recorded from.
#pragma once

#include <QImage>
#include <QRect>

#include "render/gl/PaintRecording.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TPicturePlayer {
public:
    // OnShown runs on the player's thread when an image is ready to take (after a picture queued
    // with Show, or the last one); it must only post to the owner's thread.
    explicit TPicturePlayer(std::function<void()> OnShown);
    // Drops what is queued and waits for the picture being replayed.
    ~TPicturePlayer();
    TPicturePlayer(const TPicturePlayer&) = delete;
    TPicturePlayer& operator=(const TPicturePlayer&) = delete;

    // A new drawing over a copy of Base, within Clip; the drawing before it is dropped.
    void Start(const QImage& Base, const QRect& Clip);
    // Queues P for the current drawing. Show: the image is handed back after it; Last: the
    // drawing's final picture (handed back too).
    void Add(std::unique_ptr<TPaintRecording> P, bool Show, bool Last);
    // Drops the current drawing: nothing of it is replayed or handed back any more.
    void Cancel();
    // Copies the image handed back last into Dest within the clip; false when none waits (or it
    // belonged to a drawing since dropped). Complete: the drawing's last picture was in it.
    bool TakeShown(QImage& Dest, bool& Complete);
    // Waits until the current drawing's queued pictures are replayed, copies its image into Dest
    // within the clip and drops the drawing; false without a drawing.
    bool Drain(QImage& Dest);
    bool HasDrawing() const;
    // Waits until every picture queued is replayed and its hand-back announced (at once while held).
    void WaitIdle();

    // Pictures replayed since the player was made (of drawings not dropped meanwhile).
    int64_t Replayed() const;
    // While held, the player starts no picture (tests: a drawing caught half done).
    void Hold(bool On);

private:
    // A drawing's image: the player's thread's alone while it replays into it.
    struct TDrawing {
        uint64_t Gen = 0;
        QImage Image;
        QRect Clip;
    };
    struct TItem {
        std::shared_ptr<TDrawing> Drawing;
        std::unique_ptr<TPaintRecording> Pic;
        bool Show = false, Last = false;
    };
    void Run();
    static void CopyClip(const QImage& Src, QImage& Dest, const QRect& Clip);

    std::function<void()> FOnShown;
    mutable std::mutex FMutex;
    std::condition_variable FWake, FIdle;
    std::deque<TItem> FQueue;
    uint64_t FGen = 0; // the last drawing's number
    std::shared_ptr<TDrawing> FDrawing; // the current drawing, if any
    bool FBusy = false;     // a picture is being replayed
    QImage FShown;          // handed back: a copy of a drawing's image within its clip
    uint64_t FShownGen = 0;
    bool FShownComplete = false;
    bool FHeld = false;
    bool FStop = false;
    int64_t FReplayed = 0;
    std::thread FThread;
};

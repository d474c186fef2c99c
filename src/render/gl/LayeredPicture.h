// A picture drawn as recorded layers, in order: each layer is replayed on one of a few threads onto a
// clear image of its own (the first straight onto the base) and laid over the base, source over, in
// the layers' order. Where the layers begin decides the pixels, never how many threads replayed them.
#pragma once

#include <QImage>

#include <memory>

class TPaintRecording;

class TLayeredPicture {
public:
    // Base: premultiplied ARGB32, the image the layers go over. Threads: at most this many replay
    // at once (at least one).
    TLayeredPicture(QImage Base, int Threads);
    // Stops the replays under way (between two of their calls) and waits for the threads.
    ~TLayeredPicture();
    TLayeredPicture(const TLayeredPicture&) = delete;
    TLayeredPicture& operator=(const TLayeredPicture&) = delete;

    // The next layer. Its recording must be of the base's size and keep to source over
    // (`TPaintRecording::SourceOverOnly`).
    void Add(std::unique_ptr<TPaintRecording> Layer);
    // Every layer added so far is replayed and laid.
    bool Ready() const;
    // Ready, waiting for it at most Ms milliseconds.
    bool WaitReady(int Ms) const;
    // Waits for every layer (this thread replays those no thread has taken yet) and gives the picture.
    QImage Finish();

    int Layers() const;
    // Threads started so far.
    int Threads() const;

    // Lays Layer (premultiplied ARGB32, the same size) over Dest: Dest = Layer + Dest * (1 - Layer's
    // alpha), each channel rounded to the nearest, the same on every machine.
    static void LayOver(QImage& Dest, const QImage& Layer);

private:
    struct TShared;
    std::shared_ptr<TShared> F;
};

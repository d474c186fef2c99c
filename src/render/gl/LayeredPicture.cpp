#include "render/gl/LayeredPicture.h"

#include "render/gl/PaintRecording.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// x / 255 rounded to the nearest, for x up to 255 * 255.
inline uint32_t Div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Two pixels' channels in 16-bit lanes: S + Div255(D * (255 - S's alpha)) each. A clear S gives D
// back (Div255 of D * 255 is D), an opaque one S.
inline __m128i OverPair(__m128i S, __m128i D)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(S, 0xFF), 0xFF);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(D, inv), _mm_set1_epi16(128));
    x = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    return _mm_add_epi16(S, x);
}

// Div255 of the two 16-bit halves of X at once.
inline uint32_t Div255Pair(uint32_t X)
{
    X += 0x00800080u;
    return ((X + ((X >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
} // namespace

struct TLayeredPicture::TShared {
    struct TLayer {
        std::unique_ptr<TPaintRecording> Rec;
        QImage Image; // replayed, waiting to be laid
        bool Done = false;
    };
    mutable std::mutex Mutex;
    std::condition_variable Wake, Laid;
    std::atomic<bool> Stop{false};
    QImage Base;
    std::vector<TLayer> Layers;
    size_t NextToReplay = 0, NextToLay = 0;
    bool Laying = false;
    int MaxThreads = 1;
    size_t Ahead = 2; // layers replayed but not yet laid, at most (with the one being laid)
    std::vector<std::thread> Threads;

    bool CanTake() const { return NextToReplay < Layers.size() && NextToReplay < NextToLay + Ahead; }

    // Replays one layer taken under the lock (held on entry and on return), then lays what is ready.
    void ReplayOne(std::unique_lock<std::mutex>& Lock)
    {
        const size_t i = NextToReplay++;
        std::unique_ptr<TPaintRecording> rec = std::move(Layers[i].Rec);
        Lock.unlock();
        QImage image;
        if (i == 0) {
            // The first layer goes straight onto the base: nothing is laid before it is done.
            QPainter p(&Base);
            rec->Replay(p, &Stop);
        } else {
            image = QImage(Base.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            rec->Replay(p, &Stop);
        }
        rec.reset();
        Lock.lock();
        Layers[i].Image = std::move(image);
        Layers[i].Done = true;
        // Lays the layers ready in order, one thread at a time.
        while (!Laying && NextToLay < Layers.size() && Layers[NextToLay].Done && !Stop) {
            Laying = true;
            QImage layer = std::move(Layers[NextToLay].Image);
            const bool first = NextToLay == 0;
            Lock.unlock();
            if (!first)
                LayOver(Base, layer);
            layer = QImage();
            Lock.lock();
            Laying = false;
            ++NextToLay;
        }
        Wake.notify_all();
        Laid.notify_all();
    }

    // Kept a function of its own: callgrind collects the replaying threads by this name.
    [[gnu::noinline]] void Run()
    {
        std::unique_lock lk(Mutex);
        for (;;) {
            Wake.wait(lk, [&] { return Stop || CanTake(); });
            if (Stop)
                return;
            ReplayOne(lk);
        }
    }
};

TLayeredPicture::TLayeredPicture(QImage Base, int Threads) : F(std::make_shared<TShared>())
{
    F->Base = Base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    F->Base.detach();
    F->MaxThreads = std::max(1, Threads);
    F->Ahead = size_t(F->MaxThreads) * 2;
}

TLayeredPicture::~TLayeredPicture()
{
    F->Stop = true;
    {
        std::lock_guard lk(F->Mutex);
    }
    F->Wake.notify_all();
    for (std::thread& t : F->Threads)
        t.join();
}

void TLayeredPicture::Add(std::unique_ptr<TPaintRecording> Layer)
{
    if (!Layer)
        return;
    {
        std::lock_guard lk(F->Mutex);
        F->Layers.push_back({std::move(Layer), QImage(), false});
        // A thread for each layer, up to the most allowed.
        while (F->Threads.size() < size_t(F->MaxThreads) && F->Threads.size() < F->Layers.size()) {
            try {
                F->Threads.emplace_back([s = F.get()] { s->Run(); });
            } catch (const std::system_error&) {
                break; // no thread to be had: Finish replays here
            }
        }
    }
    F->Wake.notify_all();
}

bool TLayeredPicture::Ready() const
{
    std::lock_guard lk(F->Mutex);
    return F->NextToLay == F->Layers.size();
}

bool TLayeredPicture::WaitReady(int Ms) const
{
    std::unique_lock lk(F->Mutex);
    return F->Laid.wait_for(lk, std::chrono::milliseconds(std::max(0, Ms)),
                            [&] { return F->NextToLay == F->Layers.size(); });
}

QImage TLayeredPicture::Finish()
{
    std::unique_lock lk(F->Mutex);
    for (;;) {
        if (F->NextToLay == F->Layers.size())
            break;
        if (F->CanTake())
            F->ReplayOne(lk);
        else
            F->Laid.wait(lk, [&] { return F->NextToLay == F->Layers.size() || F->CanTake(); });
    }
    return F->Base;
}

int TLayeredPicture::Layers() const
{
    std::lock_guard lk(F->Mutex);
    return int(F->Layers.size());
}

int TLayeredPicture::Threads() const
{
    std::lock_guard lk(F->Mutex);
    return int(F->Threads.size());
}

void TLayeredPicture::LayOver(QImage& Dest, const QImage& Layer)
{
    if (Dest.size() != Layer.size() || Dest.format() != QImage::Format_ARGB32_Premultiplied ||
        Layer.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int w = Dest.width();
    for (int y = 0; y < Dest.height(); ++y) {
        auto* d = reinterpret_cast<uint32_t*>(Dest.scanLine(y));
        const auto* s = reinterpret_cast<const uint32_t*>(Layer.constScanLine(y));
        int x = 0;
        for (;;) {
            // Four clear pixels of the layer at a time leave the picture as it is.
            while (x + 4 <= w &&
                   _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)),
                                                     _mm_setzero_si128())) == 0xFFFF)
                x += 4;
            if (x >= w)
                break;
            // Four pixels at once, each channel widened to 16 bits; a channel's sum past 255 (a
            // layer's channel past its alpha) goes one pixel at a time below.
            if (x + 4 <= w) {
                const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
                const __m128i lo = OverPair(_mm_unpacklo_epi8(sp, _mm_setzero_si128()),
                                            _mm_unpacklo_epi8(dp, _mm_setzero_si128()));
                const __m128i hi = OverPair(_mm_unpackhi_epi8(sp, _mm_setzero_si128()),
                                            _mm_unpackhi_epi8(dp, _mm_setzero_si128()));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(_mm_or_si128(lo, hi), 8), _mm_setzero_si128())) ==
                    0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
                    x += 4;
                    continue;
                }
            }
            const int end = std::min(w, x + 4);
            for (; x < end; ++x) {
                const uint32_t sp = s[x];
                if (sp == 0)
                    continue;
                const uint32_t inv = 255 - (sp >> 24);
                if (inv == 0) {
                    d[x] = sp;
                    continue;
                }
                const uint32_t dp = d[x];
                // Red and blue, then alpha and green, two channels a word.
                const uint32_t rb = (sp & 0x00FF00FFu) + Div255Pair((dp & 0x00FF00FFu) * inv);
                const uint32_t ag = ((sp >> 8) & 0x00FF00FFu) + Div255Pair(((dp >> 8) & 0x00FF00FFu) * inv);
                if (((rb | ag) & 0xFF00FF00u) == 0) {
                    d[x] = rb | (ag << 8);
                    continue;
                }
                // A channel past its alpha (not premultiplied) runs into the next as it always did.
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= (((sp >> shift) & 0xFF) + Div255(((dp >> shift) & 0xFF) * inv)) << shift;
                d[x] = out;
            }
        }
    }
}

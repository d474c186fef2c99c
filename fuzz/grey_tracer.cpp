// Small pictures made from untrusted bytes traced end to end: grey rows, resampling under painted
// masks and colour picks, fragments, nesting, float chains and smoothing.
// Layout: width, height (each 1..48 after masking), flags (bits 0-1 level - 1, bit 2 loose trace,
// bit 3 alpha, bit 4 colour picks, bit 5 masks), tolerance, then ARGB pixels (missing bytes are 0),
// then up to four mask rectangles of five bytes (x, y, w, h, value) taken from the tail.
#include "tracing/ContourImageClass.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceBrush.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int w = 1 + data[0] % 48, h = 1 + data[1] % 48;
    const uint8_t flags = data[2], tol = data[3];
    QImage im(w, h, QImage::Format_ARGB32);
    size_t pos = 4;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < w; ++x) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v = (v << 8) | (pos < size ? data[pos++] : 0);
            row[x] = v;
        }
    }
    TReleaseList blobs;
    if (flags & 32) {
        for (int r = 0; r < 4 && size >= 4 + size_t(5 * (r + 1)); ++r) {
            const uint8_t* b = data + size - size_t(5 * (r + 1));
            auto p = std::make_unique<TGPGraphicsPath>();
            p->AddRectF(TRectF(float(int(b[0]) - 8), float(int(b[1]) - 8), float(int(b[0]) - 8 + b[2] % 40),
                               float(int(b[1]) - 8 + b[3] % 40)));
            blobs.Add(new TMaskBlob(std::move(p), b[4]));
        }
    }
    TColorMatchList picks;
    picks.push_back(std::make_unique<TColorMatchObj>(0xFF000000u | (uint32_t(tol) << 8), tol % 64, true));
    picks.push_back(std::make_unique<TColorMatchObj>(0xFFFFFFFFu ^ uint32_t(tol), tol % 32, false));

    auto tr = MakeRef<TContourImageTracer>();
    tr->TraceLevel = 1 + (flags & 3);
    tr->TightTrace = !(flags & 4);
    tr->TraceAlpha = (flags & 8) != 0;
    tr->DefTol = tol;
    tr->ColMatchList = (flags & 16) ? &picks : nullptr;
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    tr->BeginTrace(list, &blobs);
    auto fl = tr->TraceImage(list.front());
    auto g = tr->BuildFragGroup(fl.get());
    if (!g)
        return 0;
    const TPointF sa = tr->ShiftAdjust();
    std::function<void(TFragContour*)> smooth = [&](TFragContour* c) {
        for (int32_t i = 0; i < c->GetFragCount(); ++i) {
            auto rf = tr->BuildRealFrag(c->GetFrag(i), 1.0f / tr->TraceLevel, sa.X, sa.Y);
            tr->BuildSmoothQRSplines(rf.get());
        }
        for (int32_t i = 0; i < c->GetChildCount(); ++i)
            smooth(c->GetChild(i));
    };
    for (int32_t i = 0; i < g->GetContourCount(); ++i)
        smooth(g->GetContour(i));
    return 0;
}

#pragma once
// Shared fixtures of the canvas and metafile tests: a square path, a coloured pen and a gradient
// brush, the records the canvas, metafile, renderer and page writer tests draw; and a page written
// by a writer.
#include "platform/PathData.h"
#include "platform/Stream.h"
#include "platform/gui/Brush.h"
#include <gtest/gtest.h>
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::test {

// The square (l, t) (r, t) (r, b) (l, b), closed.
inline TPathData SquarePath(float l, float t, float r, float b)
{
    TPathData p;
    p.MoveTo({l, t});
    p.LineTo({r, t});
    p.LineTo({r, b});
    p.LineTo({l, b});
    p.ClosePath();
    return p;
}

inline std::unique_ptr<TPathData> Square(float l, float t, float r, float b)
{
    return std::make_unique<TPathData>(SquarePath(l, t, r, b));
}

inline std::unique_ptr<TStrokeBrush> Pen(uint32_t col, float width)
{
    auto s = std::make_unique<TStrokeBrush>();
    s->Color = col;
    s->Thickness = width;
    return s;
}

inline std::unique_ptr<TBrush> Gradient(TGradientStyle style, std::vector<TGradientPoint> pts)
{
    auto b = std::make_unique<TBrush>();
    b->Kind = TBrushKind::Gradient;
    b->Gradient.Style = style;
    b->Gradient.Points = std::move(pts);
    return b;
}

// The bytes a page writer (TGMFWriterPDF, TGMFWriterSVG) writes for gmf; the write must succeed.
template <class TWriter, class TMetafile>
QByteArray WriteWith(TMetafile& gmf)
{
    TMemoryStream ms;
    TWriter w(&gmf);
    EXPECT_TRUE(w.WriteToStream(&ms));
    return ms.Data();
}

} // namespace corvane::test

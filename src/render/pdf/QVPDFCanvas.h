#pragma once
// The page's content stream, collected as operator lines in memory.
#include "platform/PathData.h"
#include "platform/gui/Brush.h"
#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

class TMemoryStream;

class TPdfCanvas {
public:
    void Add(const QByteArray& s) { FCmdList.append(s); }
    void GSave() { Add("q"); }
    void GRestore() { Add("Q"); }
    void ConcatToCTM(float a, float b, float c, float d, float e, float f);
    void SetRGBColorSpace() { Add("/DeviceRGB CS"); }
    // Red, green and blue of an ARGB colour over 255; alpha is not written.
    void SetFillCol(uint32_t AColor);
    void SetStrokeCol(uint32_t AColor);
    void SetLineWidth(float linewidth);
    void SetDash(const std::vector<float>& DashArray);
    void SetLineJoin(TStrokeJoin linejoin);
    void SetLineCap(TStrokeCap linecap);
    void MoveTo(float x, float y);
    void MoveTo(const TPointF& p) { MoveTo(p.X, p.Y); }
    void LineTo(float x, float y);
    void LineTo(const TPointF& p) { LineTo(p.X, p.Y); }
    void CurveToC(float x1, float y1, float x2, float y2, float x3, float y3);
    void CurveToC(const TPointF& p1, const TPointF& p2, const TPointF& p3)
    {
        CurveToC(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y);
    }
    void Rectangle(float x, float y, float width, float height);
    void Closepath() { Add("h"); }
    void NewPath() { Add("n"); }
    void Clip() { Add("W"); }
    void EoClip() { Add("W*"); }
    void Stroke() { Add("S"); }
    void ClosePathStroke() { Add("s"); }
    void Fill() { Add("f"); }
    void EoFill() { Add("f*"); }
    void FillStroke() { Add("B"); }
    void EofillStroke() { Add("B*"); }
    void ClosepathFillStroke() { Add("b"); }
    void ClosepathEofillStroke() { Add("b*"); }
    void ExecuteShading(const QByteArray& ShadeID) { Add("/" + ShadeID + " sh"); }
    void ExecuteXObject(const QByteArray& xObject) { Add("/" + xObject + " Do"); }

    void DoFill(bool Winding) { Winding ? Fill() : EoFill(); }
    // A filled and stroked path is always closed.
    void DoFillStroke(bool Winding) { Winding ? ClosepathFillStroke() : ClosepathEofillStroke(); }
    void DoClip(bool Winding);
    void DrawXObject(float X, float Y, float AWidth, float AHeight, const QByteArray& AXObjectName);
    // Four cubic quarter arcs from (x, y + h/2); not closed.
    void Ellipse(float x, float y, float width, float height);
    // Move, line, cubic (three CurveTo entries) and close; an incomplete cubic at the end is skipped.
    void AddPathData(const TPathData& APath);

    // The lines as text, each followed by CR LF; empty without lines.
    std::unique_ptr<TMemoryStream> SaveCanvasStream() const;
    QByteArray Text() const;
    const QList<QByteArray>& CmdList() const { return FCmdList; }

private:
    QList<QByteArray> FCmdList;
};

// AddPathData for a path and a canvas that may be null.
void AddPathToPdfCanvas(const TPathData* APath, TPdfCanvas* ACanvas);

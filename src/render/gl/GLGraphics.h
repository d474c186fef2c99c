#pragma once
// The drawing context of the view and its companions: pens, owned bitmaps, shared bitmaps and the
// matrix conversions. Draws through QPainter (antialiased) with the render canvas over it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/gui/Brush.h"
#include "foundation/geometry/GLPathObject.h"
#include "foundation/geometry/GLTypes.h"
#include <QString>
#include <memory>

class QImage;
class QPaintDevice;
class QPainter;
class QPainterPath;
class TRenderCanvas;
struct TPosVector;

class TGLPen : public TGLObj {
public:
    TGLPen(uint32_t aCol, float aWidth) : PenCol(aCol), PenWidth(aWidth) {}
    void SetSolidPen(uint32_t AColor, float AWidth)
    {
        PenCol = AColor;
        PenWidth = AWidth;
        DashStyle = dsSolid;
    }

    uint32_t PenCol = 0;
    float PenWidth = 0; // device pixels
    TGLDashStyle DashStyle = dsSolid;
};

// An owned bitmap (ARGB32 premultiplied), possibly none.
class TGLBitmap : public TGLObj {
public:
    TGLBitmap() = default;
    ~TGLBitmap() override;

    QImage* BM() const { return FBM.get(); }
    void SetBM(std::unique_ptr<QImage> value);
    TRect Bounds() const { return TRect(0, 0, GetWidth(), GetHeight()); }

    // A new bitmap of W x H (cleared to transparent) unless the size is already W x H.
    void SetSize(int32_t W, int32_t H);
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    void Clear(uint32_t Col);
    // SrcBM's whole bitmap at (x, y), unscaled.
    void Draw(int32_t x, int32_t y, const TGLBitmap* SrcBM);
    void Blend(int32_t x, int32_t y, const TGLBitmap* SrcBM, float Alpha);
    std::unique_ptr<TGLBitmap> Clone() const;
    // Every pixel becomes a translucent grey of half its alpha (colour discarded).
    void GrayFrost();
    std::unique_ptr<QImage> ReleaseBM();

private:
    std::unique_ptr<QImage> FBM;
};

class ISharedGLBM {
public:
    virtual ~ISharedGLBM() = default;
    virtual TGLBitmap* BM() const = 0;
    // Stores NewBM; the previous bitmap goes to the caller.
    virtual std::unique_ptr<TGLBitmap> ReplaceBM(std::unique_ptr<TGLBitmap> NewBM) = 0;
};
using ISharedGLBMRef = std::shared_ptr<ISharedGLBM>;

// A bitmap shared by reference count; freed with the last reference.
class TSharedGLBM : public ISharedGLBM {
public:
    explicit TSharedGLBM(std::unique_ptr<TGLBitmap> aBM) : FBM(std::move(aBM)) {}
    static ISharedGLBMRef Create(std::unique_ptr<TGLBitmap> aBM)
    {
        return std::make_shared<TSharedGLBM>(std::move(aBM));
    }
    TGLBitmap* BM() const override { return FBM.get(); }
    std::unique_ptr<TGLBitmap> ReplaceBM(std::unique_ptr<TGLBitmap> NewBM) override;

private:
    std::unique_ptr<TGLBitmap> FBM;
};

// The drawing context of one painting pass. Coordinates are device pixels. Fills of colour 0 and
// pens of colour 0 draw nothing.
class TGLGraphics : public TGLObj {
public:
    // Over a painter; with aIsTmp the painter belongs to this object.
    TGLGraphics(QPainter* aCanvas, bool aIsTmp);
    ~TGLGraphics() override;
    TGLGraphics(const TGLGraphics&) = delete;
    TGLGraphics& operator=(const TGLGraphics&) = delete;

    // A graphics drawing into the bitmap; nullptr without a bitmap.
    static std::unique_ptr<TGLGraphics> CreateFromBitmap(TGLBitmap* DestBM);
    // The same over any device of W x H (a recording: QPicture), for a bitmap of that size.
    static std::unique_ptr<TGLGraphics> CreateOn(QPaintDevice* Device, int32_t W, int32_t H);

    QPainter* Canvas() const { return FCanvas; }
    TRenderCanvas* RenderCanvas() const { return FRenderCanvas.get(); }
    const TGLPen* StockPen() const { return FStockPen.get(); }
    void* DrawState() const { return FDrawState; }
    void SetDrawState(void* value) { FDrawState = value; }
    const TBounds2D& ViewBounds() const { return FViewBounds; }
    void SetViewBounds(const TBounds2D& value) { FViewBounds = value; }

    // The canvas's device pixel ratio (1 without a canvas).
    float CanvasScale() const;
    // The stroke a pen draws with: bevel joins below 2.5 pixels, dashes by style.
    TStrokeBrush PenToStroke(const TGLPen& Pen) const;

    void DrawLine(const TGLPen* Pen, const TPointF& pt1, const TPointF& Pt2);
    void DrawPath(const TGLPen* Pen, const TGLPath* Path);
    void FillPath(uint32_t FillCol, const TGLPath* Path);
    void DrawRect(const TGLPen* Pen, const TRectF& rr);
    void DrawEllipse(const TGLPen* Pen, const TRectF& rr);
    void FillRect(uint32_t FillCol, const TRectF& rr);
    void FillEllipse(uint32_t FillCol, const TRectF& rr);
    void DrawPolygon(const TGLPen* Pen, const TGLPolygon& Poly);
    void FillPolygon(uint32_t FillCol, const TGLPolygon& Poly);
    // Integer forms, drawn through pixel centres.
    void IntDrawLine(const TGLPen* Pen, const TPoint& Pt1, const TPoint& Pt2);
    void IntDrawRect(const TGLPen* Pen, const TRect& Rect);
    void IntDrawEllipse(const TGLPen* Pen, const TRect& Rect);
    void IntFillRect(uint32_t FillCol, const TRect& Rect);
    void IntFillEllipse(uint32_t FillCol, const TRect& Rect);
    // Nearest-pixel sampling.
    void DrawBitmap(const TGLBitmap* Bitmap, const TRect& SrcRect, const TRect& DestRect, float Alpha);
    void IntDrawBitmap(const TGLBitmap* Bitmap, int32_t x, int32_t y, float Alpha);
    void AffineDrawBitmap(const TGLBitmap* Bitmap, const TPosVector& PVA, float Alpha);

    void SetCurrFont(const QString& aFontName, float aFontSize, int32_t aFontStyle);
    void GetCurrFont(QString& aFontName, float& aFontSize, int32_t& aFontStyle) const;
    bool MeasureText(const QString& ws, float& TW, float& TH) const;
    // Text as filled glyph outlines, anchored by AlX/AlY (0 leading, 1 centre, 2 trailing) at Pt.
    void DrawText(const QString& ws, const TPointF& Pt, uint32_t Col, float RadAngle, int32_t AlX, int32_t AlY,
                  uint32_t BGCol);

private:
    void StrokeQt(const TGLPen* Pen, const QPainterPath& path);
    void FillQt(uint32_t FillCol, const QPainterPath& path);

    QPainter* FCanvas;
    bool FIsTmp;
    std::unique_ptr<TRenderCanvas> FRenderCanvas;
    std::unique_ptr<TGLPen> FStockPen;
    void* FDrawState = nullptr;
    TBounds2D FViewBounds;
    QString FFontName;
    float FFontSize = 12;
};

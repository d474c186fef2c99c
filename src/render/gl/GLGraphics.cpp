/*
 * Paints shapes, bitmaps and text through a QPainter, and holds the images that can be painted
 * into. CreateFromBitmap opens a painter on a bitmap's own image, so that image must stay in place
 * until the context is destroyed. The shape methods turn their input into a QPainterPath and end
 * in StrokeQt or FillQt, which drop invisible pens and colours and ignore the painter's current
 * opacity. Text takes the same fill route once its outlines are aligned and rotated, while bitmaps
 * drawn on the context go through the render canvas.
 */
#include "render/gl/GLGraphics.h"
#include "foundation/base/FloatMath.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/RenderCanvas.h"
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QTransform>
#include <cmath>

// ---- TGLBitmap ----

TGLBitmap::~TGLBitmap() = default;

void TGLBitmap::SetBM(std::unique_ptr<QImage> value)
{
    if (value.get() != FBM.get())
        FBM = std::move(value);
}

void TGLBitmap::SetSize(int32_t W, int32_t H)
{
    // A matching size keeps the old pixels, so a caller that needs an empty bitmap has to call
    // Clear as well.
    if (FBM && FBM->width() == W && FBM->height() == H)
        return;
    // Negative sizes are clamped to 0, which yields a null image. A new QImage starts with
    // uninitialised pixels, hence the fill.
    FBM = std::make_unique<QImage>(std::max(W, 0), std::max(H, 0), QImage::Format_ARGB32_Premultiplied);
    if (!FBM->isNull())
        FBM->fill(Qt::transparent);
}

int32_t TGLBitmap::GetWidth() const { return FBM ? FBM->width() : 0; }

int32_t TGLBitmap::GetHeight() const { return FBM ? FBM->height() : 0; }

void TGLBitmap::Clear(uint32_t Col)
{
    // The fill replaces the pixels, alpha included, rather than blending over them.
    if (FBM && !FBM->isNull())
        FBM->fill(QColor::fromRgba(Col));
}

void TGLBitmap::Draw(int32_t x, int32_t y, const TGLBitmap* SrcBM) { Blend(x, y, SrcBM, 1); }

void TGLBitmap::Blend(int32_t x, int32_t y, const TGLBitmap* SrcBM, float Alpha)
{
    if (!FBM || FBM->isNull() || !SrcBM || !SrcBM->FBM || SrcBM->GetWidth() == 0 || SrcBM->GetHeight() == 0)
        return;
    QPainter p(FBM.get()); // ends with the scope, also when drawing raises
    p.setOpacity(Alpha);
    p.drawImage(QPoint(x, y), *SrcBM->FBM);
}

std::unique_ptr<TGLBitmap> TGLBitmap::Clone() const
{
    auto c = std::make_unique<TGLBitmap>();
    if (FBM)
        c->FBM = std::make_unique<QImage>(FBM->copy());
    return c;
}

void TGLBitmap::GrayFrost()
{
    if (!FBM || FBM->isNull())
        return;
    // The loops below read each pixel as one 32-bit word with alpha in the top byte, which needs
    // this format.
    if (FBM->format() != QImage::Format_ARGB32_Premultiplied)
        *FBM = FBM->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // Alpha 255 gives a = 128 and g = 128 * 238 / 255 = 119, that is 0x80777777. Alpha 0 gives
        // 0, so transparent pixels stay transparent, and g never exceeds a, as premultiplied
        // pixels require.
        const uint32_t a = (i + 1) / 2;
        const uint32_t g = a * 238 / 255;
        table[i] = (a << 24) | (g << 16) | (g << 8) | g; // premultiplied grey 238 at alpha a
    }
    for (int y = 0; y < FBM->height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(FBM->scanLine(y));
        for (int x = 0; x < FBM->width(); ++x)
            line[x] = table[line[x] >> 24];
    }
}

std::unique_ptr<QImage> TGLBitmap::ReleaseBM() { return std::move(FBM); }

std::unique_ptr<TGLBitmap> TSharedGLBM::ReplaceBM(std::unique_ptr<TGLBitmap> NewBM)
{
    // The old bitmap is moved out first, because assigning over FBM would delete it.
    std::unique_ptr<TGLBitmap> old = std::move(FBM);
    FBM = std::move(NewBM);
    return old;
}

// ---- TGLGraphics ----

namespace {

constexpr double kHalfDegree = 0.008726646259971648;

// With d = 0.5 the edges run through pixel centres: 2 to 6 becomes 2.5 to 6.5, and a one-pixel pen
// covers exactly columns 2 and 6. Fills of rectangles use d = 0 to keep to whole pixels.
QRectF Shifted(const TRect& r, double d)
{
    return QRectF(QPointF(r.Left + d, r.Top + d), QPointF(r.Right + d, r.Bottom + d));
}

QFont TextFont(const QString& family)
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(1000); // metrics are taken large and scaled: no screen resolution involved
    return f;
}

} // namespace

TGLGraphics::TGLGraphics(QPainter* aCanvas, bool aIsTmp)
    : FCanvas(aCanvas), FIsTmp(aIsTmp), FStockPen(std::make_unique<TGLPen>(0xFF000000, 1)),
      FViewBounds(MakeBoundsXY(0, 0, 8000, 8000))
{
    if (FCanvas)
        FRenderCanvas = std::make_unique<TRenderCanvas>(FCanvas);
}

TGLGraphics::~TGLGraphics()
{
    // The render canvas was built over the painter, so it goes first. The painter is ended and
    // deleted only when it belongs to this object; a borrowed one is left active for its owner.
    FRenderCanvas.reset();
    if (FIsTmp && FCanvas) {
        FCanvas->end();
        delete FCanvas;
    }
}

std::unique_ptr<TGLGraphics> TGLGraphics::CreateFromBitmap(TGLBitmap* DestBM)
{
    if (!DestBM || !DestBM->BM() || DestBM->BM()->isNull())
        return nullptr;
    return CreateOn(DestBM->BM(), DestBM->GetWidth(), DestBM->GetHeight());
}

std::unique_ptr<TGLGraphics> TGLGraphics::CreateOn(QPaintDevice* Device, int32_t W, int32_t H)
{
    if (!Device)
        return nullptr;
    auto* painter = new QPainter(Device);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A clip of the whole bitmap: with a rectangle clip Qt's raster engine draws thin (cosmetic) lines
    // straight into the pixels instead of through span lists, the same pixels for about half the work.
    painter->setClipRect(QRect(0, 0, W, H));
    auto gr = std::make_unique<TGLGraphics>(painter, true);
    // Replaces the 8000 x 8000 bounds that the constructor sets by default.
    gr->SetViewBounds(MakeBoundsXY(0, 0, float(W), float(H)));
    return gr;
}

float TGLGraphics::CanvasScale() const
{
    if (!FCanvas || !FCanvas->device())
        return 1;
    return float(FCanvas->device()->devicePixelRatioF());
}

TStrokeBrush TGLGraphics::PenToStroke(const TGLPen& Pen) const
{
    TStrokeBrush s;
    s.Color = Pen.PenCol;
    s.Thickness = Pen.PenWidth;
    s.Join = Pen.PenWidth < 2.5f ? TStrokeJoin::Bevel : TStrokeJoin::Miter;
    switch (Pen.DashStyle) {
    case dsDash: s.Dash = TStrokeDash::Dash; break;
    case dsDot: s.Dash = TStrokeDash::Dot; break;
    case dsLongDash: {
        const double k = FCanvas ? CanvasScale() : 1.0;
        // Dash and gap are scaled with the device and kept whole: 4 and 5 at ratio 1, 6 and 8
        // (from 7.5) at ratio 1.5.
        s.SetCustomDash({float(RoundCurrent(4 * k)), float(RoundCurrent(5 * k))}, 0); // halves to even
        break;
    }
    default: break; // dsSolid, dsMedDash
    }
    return s;
}

void TGLGraphics::StrokeQt(const TGLPen* Pen, const QPainterPath& path)
{
    if (!FCanvas || !Pen)
        return;
    const TStrokeBrush s = PenToStroke(*Pen);
    // Written as a negation so that a NaN width is rejected too. Width 0 must stop here, as Qt
    // takes such a pen for a one-pixel cosmetic line.
    if (!(s.Thickness > 0) || s.Color == 0)
        return;
    // Translucency comes from the colour's alpha alone, so an opacity left on the painter must not
    // multiply into it. The old value is put back for whoever uses the painter next.
    const qreal old = FCanvas->opacity();
    FCanvas->setOpacity(1);
    FCanvas->strokePath(path, StrokeBrushToPen(s));
    FCanvas->setOpacity(old);
}

void TGLGraphics::FillQt(uint32_t FillCol, const QPainterPath& path)
{
    if (!FCanvas || FillCol == 0)
        return;
    const qreal old = FCanvas->opacity();
    FCanvas->setOpacity(1);
    FCanvas->fillPath(path, ARGBToColor(FillCol));
    FCanvas->setOpacity(old);
}

void TGLGraphics::DrawLine(const TGLPen* Pen, const TPointF& pt1, const TPointF& Pt2)
{
    QPainterPath p;
    p.moveTo(pt1.ToQt());
    p.lineTo(Pt2.ToQt());
    StrokeQt(Pen, p);
}

void TGLGraphics::DrawPath(const TGLPen* Pen, const TGLPath* Path)
{
    if (!Path || !Path->PathData())
        return;
    StrokeQt(Pen, TRenderCanvas::FillGeometry(*Path->PathData(), false));
}

void TGLGraphics::FillPath(uint32_t FillCol, const TGLPath* Path)
{
    if (!Path || !Path->PathData())
        return;
    // The false argument asks for the even-odd rule, in contrast to the text outlines in DrawText,
    // so a subpath inside another one cuts a hole.
    FillQt(FillCol, TRenderCanvas::FillGeometry(*Path->PathData(), false));
}

void TGLGraphics::DrawRect(const TGLPen* Pen, const TRectF& rr)
{
    // Without this test a rectangle of no width or height would still be stroked as a line.
    if (rr.Width() == 0 || rr.Height() == 0)
        return;
    QPainterPath p;
    p.addRect(rr.ToQt());
    StrokeQt(Pen, p);
}

void TGLGraphics::DrawEllipse(const TGLPen* Pen, const TRectF& rr)
{
    if (rr.Width() == 0 || rr.Height() == 0)
        return;
    QPainterPath p;
    p.addEllipse(rr.ToQt());
    StrokeQt(Pen, p);
}

void TGLGraphics::FillRect(uint32_t FillCol, const TRectF& rr)
{
    if (rr.Width() == 0 || rr.Height() == 0)
        return;
    QPainterPath p;
    p.addRect(rr.ToQt());
    FillQt(FillCol, p);
}

void TGLGraphics::FillEllipse(uint32_t FillCol, const TRectF& rr)
{
    if (rr.Width() == 0 || rr.Height() == 0)
        return;
    QPainterPath p;
    p.addEllipse(rr.ToQt());
    FillQt(FillCol, p);
}

void TGLGraphics::DrawPolygon(const TGLPen* Pen, const TGLPolygon& Poly)
{
    // The test of FCanvas covers FRenderCanvas too, because the constructor creates the render
    // canvas whenever there is a painter.
    if (!FCanvas || !Pen || Poly.size() < 2)
        return;
    // This only leaves the pen behind as the render canvas's current stroke; the outline itself is
    // painted by StrokeQt, which derives its own stroke from Pen.
    FRenderCanvas->Stroke() = PenToStroke(*Pen);
    QPainterPath p;
    p.moveTo(Poly[0].ToQt());
    for (size_t i = 1; i < Poly.size(); ++i)
        p.lineTo(Poly[i].ToQt());
    // Closing the subpath adds the last edge and a proper join, so the points need not repeat the
    // first one.
    p.closeSubpath();
    StrokeQt(Pen, p);
}

void TGLGraphics::FillPolygon(uint32_t FillCol, const TGLPolygon& Poly)
{
    if (!FCanvas || FillCol == 0 || Poly.size() < 3)
        return;
    FRenderCanvas->SetFill(FillCol);
    QPainterPath p;
    // Areas that a self-crossing outline covers twice stay empty, like the middle of a
    // five-pointed star drawn in one go.
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(Poly[0].ToQt());
    for (size_t i = 1; i < Poly.size(); ++i)
        p.lineTo(Poly[i].ToQt());
    p.closeSubpath();
    FillQt(FillCol, p);
}

void TGLGraphics::IntDrawLine(const TGLPen* Pen, const TPoint& Pt1, const TPoint& Pt2)
{
    if (Pt1 == Pt2)
        return;
    // A one-pixel line at y = 5 is centred on 5.5 and fills row 5; centred on 5 it would be
    // smeared over rows 4 and 5.
    DrawLine(Pen, TPointF(Pt1.X + 0.5f, Pt1.Y + 0.5f), TPointF(Pt2.X + 0.5f, Pt2.Y + 0.5f));
}

void TGLGraphics::IntDrawRect(const TGLPen* Pen, const TRect& Rect)
{
    if (!FCanvas || !Pen)
        return;
    // A solid outline is a single closed path, so its corners are joined.
    if (Pen->DashStyle == dsSolid) {
        if (Rect.Width() == 0 || Rect.Height() == 0)
            return;
        QPainterPath p;
        p.addRect(Shifted(Rect, 0.5));
        StrokeQt(Pen, p);
        return;
    }
    // Four lines, so the dash phase starts again at every corner.
    IntDrawLine(Pen, TPoint(Rect.Left, Rect.Top), TPoint(Rect.Right, Rect.Top));
    IntDrawLine(Pen, TPoint(Rect.Left, Rect.Bottom), TPoint(Rect.Right, Rect.Bottom));
    IntDrawLine(Pen, TPoint(Rect.Left, Rect.Top), TPoint(Rect.Left, Rect.Bottom));
    IntDrawLine(Pen, TPoint(Rect.Right, Rect.Top), TPoint(Rect.Right, Rect.Bottom));
}

void TGLGraphics::IntDrawEllipse(const TGLPen* Pen, const TRect& Rect)
{
    if (Rect.Width() == 0 || Rect.Height() == 0)
        return;
    QPainterPath p;
    p.addEllipse(Shifted(Rect, 0.5));
    StrokeQt(Pen, p);
}

void TGLGraphics::IntFillRect(uint32_t FillCol, const TRect& Rect)
{
    if (Rect.Width() == 0 || Rect.Height() == 0)
        return;
    QPainterPath p;
    // No half-pixel shift here: 2 to 6 fills columns 2 to 5 completely, where shifted edges would
    // come out half covered.
    p.addRect(Shifted(Rect, 0));
    FillQt(FillCol, p);
}

void TGLGraphics::IntFillEllipse(uint32_t FillCol, const TRect& Rect)
{
    if (Rect.Width() == 0 || Rect.Height() == 0)
        return;
    QPainterPath p;
    // Unlike the rectangle fill, this one is shifted, so it lies exactly under the outline that
    // IntDrawEllipse draws for the same Rect.
    p.addEllipse(Shifted(Rect, 0.5));
    FillQt(FillCol, p);
}

void TGLGraphics::DrawBitmap(const TGLBitmap* Bitmap, const TRect& SrcRect, const TRect& DestRect, float Alpha)
{
    if (!FCanvas || !Bitmap || !Bitmap->BM())
        return;
    const auto toF = [](const TRect& r) {
        return TRectF(float(r.Left), float(r.Top), float(r.Right), float(r.Bottom));
    };
    FRenderCanvas->DrawBitmap(Bitmap->BM(), toF(SrcRect), toF(DestRect), Alpha, true);
}

void TGLGraphics::IntDrawBitmap(const TGLBitmap* Bitmap, int32_t x, int32_t y, float Alpha)
{
    if (!Bitmap)
        return;
    const TRect b = Bitmap->Bounds();
    // Source and destination have the same size, so the bitmap is moved but not scaled.
    DrawBitmap(Bitmap, b, TRect(b.Left + x, b.Top + y, b.Right + x, b.Bottom + y), Alpha);
}

void TGLGraphics::AffineDrawBitmap(const TGLBitmap*, const TPosVector&, float)
{
    // Draws nothing.
}

// An empty name or a size of 0 keeps the current setting, so either can be changed alone. The
// style argument is ignored, and GetCurrFont reports style 0.
void TGLGraphics::SetCurrFont(const QString& aFontName, float aFontSize, int32_t)
{
    if (!FCanvas)
        return;
    if (!aFontName.isEmpty())
        FFontName = aFontName;
    if (aFontSize != 0)
        FFontSize = aFontSize;
}

void TGLGraphics::GetCurrFont(QString& aFontName, float& aFontSize, int32_t& aFontStyle) const
{
    aFontStyle = 0;
    if (!FCanvas) {
        aFontName.clear();
        aFontSize = 0;
        return;
    }
    // Without a chosen family the application's default is reported, which is also the font that
    // TextFont measures with.
    aFontName = FFontName.isEmpty() ? QFont().family() : FFontName;
    aFontSize = FFontSize;
}

bool TGLGraphics::MeasureText(const QString& ws, float& TW, float& TH) const
{
    TW = 0;
    TH = 0;
    if (!FCanvas)
        return false;
    const QFontMetricsF fm(TextFont(FFontName));
    // At size 12 the factor is 0.012, so an advance of 5000 measured at 1000 pixels comes out as
    // 60.
    const double k = FFontSize / 1000.0;
    const QStringList lines = TextLines(ws);
    double w = 0;
    for (const QString& l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    TW = float(w * k);
    // One full line height plus one line spacing for each further line. The width is that of the
    // widest line.
    TH = float((fm.height() + double(lines.size() - 1) * fm.lineSpacing()) * k);
    return true;
}

void TGLGraphics::DrawText(const QString& ws, const TPointF& Pt, uint32_t Col, float RadAngle, int32_t AlX, int32_t AlY,
                           uint32_t BGCol)
{
    if (ws.isEmpty() || !FCanvas)
        return;
    InstallQtTextOutliner();
    TPathData path;
    if (!path.AddText(ws, FFontName, FFontSize, TRectF(0, 0, 1000, 100)) || path.IsEmpty())
        return;
    // This is the box of the outlines themselves, not of the font metrics, so alignment follows
    // the visible glyphs and can differ from what MeasureText suggests.
    const TRectF b = path.GetBounds();
    const float w = b.Right - b.Left, h = b.Bottom - b.Top;
    if (w == 0 || h == 0)
        return;
    // For a width of 80, AlX 1 shifts by -40 and AlX 2 by -80; other values leave the leading edge
    // at the anchor.
    const float ax = AlX == 1 ? -w / 2 : AlX == 2 ? -w : 0;
    const float ay = AlY == 1 ? -h / 2 : AlY == 2 ? -h : 0;
    // Subtracting the box's corner cancels the position the layout gave the text and puts the
    // anchor at the origin, so the rotation below turns the text about its anchor.
    QTransform m = QTransform::fromTranslate(ax - b.Left, ay - b.Top);
    // Angles of up to half a degree either way are drawn as upright text.
    if (std::fabs(RadAngle) > kHalfDegree) {
        const double c = std::cos(RadAngle), s = std::sin(RadAngle);
        m = m * QTransform(c, s, -s, c, 0, 0); // x' = x cos - y sin, y' = x sin + y cos
    }
    // Qt applies the left factor of a product first, so the order is align, rotate, move to Pt.
    // Swapping the factors would swing the text around the canvas origin.
    m = m * QTransform::fromTranslate(Pt.X, Pt.Y);
    if (BGCol != 0) {
        QPainterPath quad;
        // The corners go through the same matrix as the glyphs, so the background turns with the
        // text. It is filled first so that the glyphs end up on top.
        quad.moveTo(m.map(QPointF(b.Left, b.Top)));
        quad.lineTo(m.map(QPointF(b.Right, b.Top)));
        quad.lineTo(m.map(QPointF(b.Right, b.Bottom)));
        quad.lineTo(m.map(QPointF(b.Left, b.Bottom)));
        quad.closeSubpath();
        FillQt(BGCol, quad);
    }
    // Glyph outlines are made for the non-zero rule.
    FillQt(Col, m.map(TRenderCanvas::FillGeometry(path, true)));
}

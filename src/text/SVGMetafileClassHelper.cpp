#include "text/SVGMetafileClassHelper.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGXMLUtils.h"
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <utility>

// --- Creator resolution and size -------------------------------------------------------------------

float GetSvgDefaultDpi(const QByteArray& text)
{
    if (text.isEmpty())
        return 90;
    if (text.contains("Brimcote"))
        return 90;
    if (text.contains("Adobe"))
        return 72;
    if (text.contains("coreldraw") || text.contains("CorelDRAW") || text.contains("Inkscape"))
        return 90;
    return 72;
}

QByteArray ReadSvgStreamText(const QByteArray& stream) { return SvgTextToUtf8(stream); }

float GetSvgStreamDpi(const QByteArray& stream) { return GetSvgDefaultDpi(ReadSvgStreamText(stream)); }

QList<QByteArray> TSvgSizeReader::LoadSVGTag(const QByteArray& text, bool& found)
{
    found = false;
    QList<QByteArray> items;
    const int start = text.indexOf("<svg");
    if (start < 0)
        return items;
    QByteArray cur;
    // XML allows either quote around a value; a value in single quotes is read like one in double
    // quotes, so its blanks stay inside it.
    char quote = 0;
    for (int i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (!cur.isEmpty())
                items.append(cur);
            cur.clear();
        } else if (c == ' ' && !quote) {
            items.append(cur);
            cur.clear();
        } else if (c == '"' || c == '\'') {
            cur.append(c);
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        } else if (c == '>' && !quote) {
            if (!cur.isEmpty())
                items.append(cur);
            found = true;
            return items;
        } else
            cur.append(c);
    }
    return {};
}

namespace {
// The value of the first name=value item whose name matches without regard to case.
QByteArray TagValue(const QList<QByteArray>& items, const QByteArray& name)
{
    for (const QByteArray& it : items) {
        const int eq = it.indexOf('=');
        if (eq > 0 && SvgLower(it.left(eq)) == SvgLower(name))
            return it.mid(eq + 1);
    }
    return {};
}

QByteArray NoQuotes(QByteArray s) { return s.replace('"', QByteArray()).replace('\'', QByteArray()); }

bool SplitViewBox(const QByteArray& text, QByteArray& w, QByteArray& h)
{
    const QList<QByteArray> parts = (text + ' ').split(' ');
    // split gives one more part after the final blank; the fourth item has ended when it exists
    // before that trailing part.
    if (parts.size() < 5)
        return false;
    w = parts[2];
    h = parts[3];
    return !w.isEmpty() && !h.isEmpty();
}

// A plain number in the C notation; false when the text is not one.
bool ParseCNumber(const QByteArray& s, double& v)
{
    bool ok = false;
    v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}
} // namespace

float TSvgSizeReader::ParseSizeScale(const QByteArray& size, const QByteArray& boxSize) const
{
    const float r = DefaultScale();
    const QByteArray sz = NoQuotes(size), box = NoQuotes(boxSize);
    if (sz.isEmpty() || box.isEmpty())
        return r;
    QByteArray t = sz.toLower();
    if (t.contains('%'))
        return r;
    double v;
    if (!ParseCNumber(box, v) || v < 0.0001)
        return r;
    double f = 0;
    auto unit = [&](const char* u, double factor) {
        const int at = t.indexOf(u);
        if (at >= 0) {
            t.remove(at, int(strlen(u)));
            f = factor;
        }
    };
    unit("mm", 1);
    unit("cm", 10);
    unit("in", 25.4);
    unit("px", FDefaultUnits90 > 1 ? 25.4 / FDefaultUnits90 : 0.2822222);
    unit("pt", 0.3527778);
    double n;
    if (f != 0 && ParseCNumber(t, n))
        return float(n * f / v);
    return r;
}

bool TSvgSizeReader::LoadJobSize(const QByteArray& text)
{
    FJobScale = {DefaultScale(), DefaultScale()};
    if (text.isEmpty())
        return false;
    bool found;
    const QList<QByteArray> tag = LoadSVGTag(text, found);
    if (!found)
        return false;
    QByteArray vb = TagValue(tag, "viewBox");
    if (vb.isEmpty())
        vb = TagValue(tag, "viewbox");
    vb = NoQuotes(vb);
    QByteArray vbW, vbH;
    if (vb.isEmpty() || !SplitViewBox(vb, vbW, vbH))
        return false;
    const QByteArray w = TagValue(tag, "width"), h = TagValue(tag, "height");
    // A share of an unknown viewport says nothing about the size: the file counts as unsized.
    if (w.isEmpty() || h.isEmpty() || w.contains('%') || h.contains('%'))
        return false;
    FJobScale = {ParseSizeScale(w, vbW), ParseSizeScale(h, vbH)};
    return FJobScale.X != 0 && FJobScale.Y != 0;
}

bool TSvgSizeReader::LoadJobSizeFromStream(const QByteArray& stream) { return LoadJobSize(ReadSvgStreamText(stream)); }

bool TSvgSizeReader::LoadJobSizeFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    return LoadJobSize(ReadSvgStreamText(f.read(kSvgMaxTextBytes)));
}

// --- Paint servers and strokes ---------------------------------------------------------------------

bool BuildSvgGradient(const TSvgElement* el, const TDrawData& dd, TGradient& gradient, TPosVector& frame)
{
    frame = {{0, 0}, {1, 0}, {0, 1}};
    if (!el)
        return false;
    auto* r = dynamic_cast<TGradientElement*>(el->FindRefElement(dd.fillEl));
    if (!r)
        return false;
    if (auto* g2 = dynamic_cast<TGradientElement*>(r->FindRefElement(r->refEl)))
        g2->DoAssignTo(r);
    if (r->stops.size() < 2)
        return false;
    const TMatrix G = DrawDataToMatrix(r->DrawData());
    TPointF A, B, C;
    if (auto* lin = dynamic_cast<TLinGradElement*>(r)) {
        A = {0, 0};
        B = {1, 0};
        C = {0, 1};
        if (lin->startPt.IsValid())
            A = {float(lin->startPt.X.rawVal), float(lin->startPt.Y.rawVal)};
        if (lin->endPt.IsValid()) {
            B = {float(lin->endPt.X.rawVal), float(lin->endPt.Y.rawVal)};
            const TPointF v{B.X - A.X, B.Y - A.Y};
            C = {A.X + v.Y, A.Y - v.X};
        }
        frame = {G.Map(A), G.Map(B), G.Map(C)};
    } else if (auto* rad = dynamic_cast<TRadGradElement*>(r)) {
        A = {0.5f, 0.5f};
        B = {1, 0.5f};
        C = {0.5f, 1};
        if (rad->C.IsValid())
            A = {float(rad->C.X.rawVal), float(rad->C.Y.rawVal)};
        if (rad->radius.IsValid()) {
            B = {A.X + float(rad->radius.X.rawVal), A.Y};
            C = {A.X, A.Y + std::fabs(float(rad->radius.Y.rawVal))};
        }
        const TPointF u{B.X - A.X, B.Y - A.Y}, w{C.X - A.X, C.Y - A.Y};
        const TPointF O{A.X - u.X - w.X, A.Y - u.Y - w.Y};
        const TPointF X{O.X + 2 * u.X, O.Y + 2 * u.Y}, Y{O.X + 2 * w.X, O.Y + 2 * w.Y};
        frame = {G.Map(O), G.Map(X), G.Map(Y)};
    } else
        return false;
    gradient = TGradient();
    gradient.Points.clear();
    if (dynamic_cast<TRadGradElement*>(r)) {
        gradient.Style = TGradientStyle::Radial;
        for (auto it = r->stops.rbegin(); it != r->stops.rend(); ++it)
            gradient.Points.push_back({it->color, float(1 - it->offset)});
    } else {
        gradient.Style = TGradientStyle::Linear;
        for (const TSvgColorStop& s : r->stops)
            gradient.Points.push_back({s.color, float(s.offset)});
    }
    return true;
}

void ApplySvgDash(const TDrawData& dd, TStrokeBrush& stroke, float scale)
{
    if (dd.dashArray.size() <= 1)
        return;
    // A negative entry spoils the whole list, and a list that adds up to nothing draws no dashes:
    // both leave the stroke solid.
    double sum = 0;
    for (double d : dd.dashArray) {
        if (!(d >= 0))
            return;
        sum += d;
    }
    if (!(sum > 0))
        return;
    std::vector<float> pattern;
    for (double d : dd.dashArray)
        pattern.push_back(float(d * scale));
    stroke.SetCustomDash(std::move(pattern), 0);
}

// --- Flat colour and drawing ---------------------------------------------------------------------------

TMatrix SvgGradientMatrix(const TPosVector& f)
{
    TMatrix m;
    m.m11 = f.WidthVec.X - f.OriginPt.X;
    m.m12 = f.WidthVec.Y - f.OriginPt.Y;
    m.m21 = f.HeightVec.X - f.OriginPt.X;
    m.m22 = f.HeightVec.Y - f.OriginPt.Y;
    m.m31 = f.OriginPt.X;
    m.m32 = f.OriginPt.Y;
    return m;
}

namespace {
TMatrix ScaleMatrix(float sx, float sy)
{
    TMatrix m;
    m.m11 = sx;
    m.m22 = sy;
    return m;
}

TMatrix TranslateMatrix(float dx, float dy)
{
    TMatrix m;
    m.m31 = dx;
    m.m32 = dy;
    return m;
}
} // namespace

void DrawSvgObj(const TMSvgObj* node, TRenderCanvas& canvas)
{
    if (!node)
        return;
    if (const TGPGraphicsPath* p = node->ShapePath()) {
        if (auto* img = dynamic_cast<const TMSvgImageObj*>(node)) {
            if (img->imgSharedBM && img->imgSharedBM->BM()) {
                const QImage* bm = img->imgSharedBM->BM();
                const TRectF r(0, 0, float(bm->width()), float(bm->height()));
                canvas.DrawBitmapAffine(bm, r, r, img->imgTotalTransform(), 1);
            }
            canvas.DrawPath(p, 0xFF008000, 1, 1);
        } else if (TBrush* fill = node->Fill()) {
            if (fill->Kind == TBrushKind::Gradient) {
                const TMatrix gm = SvgGradientMatrix(node->GradientPosVector());
                if (fill->Gradient.Style == TGradientStyle::Radial)
                    canvas.FillPathRadialGradient(p, p->FFillWinding, fill, gm, node->FillOpacity());
                else
                    canvas.FillPathLinearGradient(p, p->FFillWinding, fill, gm, node->FillOpacity());
            } else
                canvas.FillPath(p, *fill, node->FillOpacity(), p->FFillWinding);
        }
        if (const TStrokeBrush* st = node->Stroke())
            canvas.DrawPath(p, *st, node->StrokeOpacity());
    }
    for (int32_t i = 0; i < node->ChildrenCount(); ++i)
        DrawSvgObj(node->GetChild(i), canvas);
}

uint32_t CalcFlatColor(const TMSvgObj* node, int64_t maxPixels, int64_t* usedPixels)
{
    maxPixels = std::max<int64_t>(maxPixels, 1);
    if (!node)
        return 0;
    const TRectF R = node->Bounds();
    if (!std::isfinite(R.Left) || !std::isfinite(R.Top) || !std::isfinite(R.Right) || !std::isfinite(R.Bottom) ||
        R.Right < R.Left || R.Bottom < R.Top)
        return 0;
    // One pixel per millimetre over the node's own bounds (not from the job origin), fewer when
    // the bounds are large: the mean colour barely changes with the resolution.
    const double left = std::floor(R.Left), top = std::floor(R.Top);
    const double w = std::ceil(double(R.Right)) + 1 - left, h = std::ceil(double(R.Bottom)) + 1 - top;
    double k = 1;
    if (w * h > double(maxPixels))
        k = std::sqrt(double(maxPixels) / (w * h));
    // In double first: bounds far longer than wide scale one side past any int.
    const double wd = std::max(1.0, std::ceil(w * k)), hd = std::max(1.0, std::ceil(h * k));
    if (wd * hd > double(maxPixels) * 2)
        return 0;
    const int W = int(wd), H = int(hd);
    if (usedPixels)
        *usedPixels += int64_t(W) * H;
    QImage bm(W, H, QImage::Format_ARGB32_Premultiplied);
    if (bm.isNull())
        return 0;
    bm.fill(0);
    {
        TRenderCanvas canvas(&bm);
        canvas.SetMatrix(MatrixMultiply(TranslateMatrix(float(-left), float(-top)), ScaleMatrix(float(k), float(k))));
        DrawSvgObj(node, canvas);
    }
    int64_t n = 0, sa = 0, sr = 0, sg = 0, sb = 0;
    for (int y = 0; y < H; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(bm.constScanLine(y));
        for (int x = 0; x < W; ++x) {
            const int a = qAlpha(row[x]);
            if (a <= 0)
                continue;
            ++n;
            sa += a;
            sr += qRed(row[x]) * 255 / a;
            sg += qGreen(row[x]) * 255 / a;
            sb += qBlue(row[x]) * 255 / a;
        }
    }
    if (sa <= 0 || n == 0)
        return 0;
    const auto ch = [&](int64_t s) { return uint32_t(std::min<int64_t>(s / n, 255)); };
    return ch(sa) << 24 | ch(sr) << 16 | ch(sg) << 8 | ch(sb);
}

// --- Tree ------------------------------------------------------------------------------------------

bool PathWithinShapeLimit(const TPathData& p)
{
    for (const TPathPoint& e : p.Entries())
        if (!(std::fabs(e.Point.X) <= kSvgMaxShapeCoordinate && std::fabs(e.Point.Y) <= kSvgMaxShapeCoordinate))
            return false; // also for NaN
    return true;
}

namespace {
struct TSvgObjBuilder {
    TSvgReader& reader;
    float s;
    TSvgImageList* images;
    TBounds2D B = InvalidBounds;
    int32_t nodes = 0;
    int64_t pathEntries = 0;
    int64_t flatPixels = 0; // rendered for flat colours so far
    std::vector<const TSvgElement*> chain;
    int32_t useDepth = 0;
    int32_t idsOnWalk = 0; // elements with an id on the chain
    int64_t useElements = 0; // walked below a use (kSvgMaxUseElements)
    const std::atomic<bool>* cancel = nullptr;
    int32_t overRange = 0; // shapes left out past kSvgMaxShapeCoordinate
    bool overBudget = false; // elements left out once the node or path-entry budget was spent
    const TSvgElement* useTarget = nullptr; // the element the innermost use names

    // Takes a path of the budget; false once the tree holds too much.
    bool Spend(const TPathData* p)
    {
        if (!p)
            return true;
        pathEntries += p->Count();
        overBudget = overBudget || pathEntries > kSvgMaxPathEntries;
        return pathEntries <= kSvgMaxPathEntries;
    }

    void Place(TPathData& p, const TMatrix& M) const
    {
        p.ApplyMatrix(M);
        p.ApplyMatrix(ScaleMatrix(s, s));
    }

    TMSvgObj* ToObj(TSvgElement* el, TMatrix M, TDrawData dd);
};

TMSvgObj* TSvgObjBuilder::ToObj(TSvgElement* el, TMatrix M, TDrawData dd)
{
    if (!el)
        return nullptr;
    // Every element reached through a use counts, also those that make no node.
    if (useDepth > 0) {
        if (useElements >= kSvgMaxUseElements)
            return nullptr;
        ++useElements;
    }
    // Definitions are drawn only through what refers to them; masks, clip paths and markers
    // define coverage or decoration wherever they stand.
    if (dynamic_cast<TDefsElement*>(el) || dynamic_cast<TMaskElement*>(el) || dynamic_cast<TClipPathElement*>(el) ||
        dynamic_cast<TMarkerElement*>(el))
        return nullptr;
    // Patterns are paints, and a symbol is drawn only as the very target of a use.
    if (dynamic_cast<TPatternElement*>(el) || (dynamic_cast<TSymbolElement*>(el) && el != useTarget))
        return nullptr;
    // display="none" hides the element and all it holds, also through a use (the root reads on).
    if (!el->DrawData().visible && !dynamic_cast<TSymbolElement*>(el) && el != reader.RootElement())
        return nullptr;
    if (nodes >= kSvgMaxNodes) {
        overBudget = true;
        return nullptr;
    }
    if (int(chain.size()) >= 2 * kSvgMaxDepth)
        return nullptr;
    if (cancel && cancel->load(std::memory_order_relaxed))
        return nullptr;
    MergeDrawData(dd, el);
    M = MatrixMultiply(DrawDataToMatrix(el->DrawData()), M);

    if (auto* use = dynamic_cast<TUseElement*>(el)) {
        TShapeElement* target = use->GetUseShapeEl();
        // A use of an element already on the walk (its own ancestor, or a chain back to it) gives
        // nothing, and chains of uses end at a fixed depth.
        if (!target || useDepth >= kSvgMaxRefDepth || std::find(chain.begin(), chain.end(), target) != chain.end() ||
            target == el)
            return nullptr;
        // x and y act in the use's own user space, before the accumulated matrix.
        const TPointF pos = use->GetUsePosition();
        const TMatrix Mu = MatrixMultiply(TranslateMatrix(pos.X, pos.Y), M);
        chain.push_back(el);
        ++useDepth;
        const TSvgElement* outerTarget = std::exchange(useTarget, target);
        TMSvgObj* node = ToObj(target, Mu, dd);
        useTarget = outerTarget;
        --useDepth;
        chain.pop_back();
        if (node)
            node->SetTransformMatrix(Mu);
        return node;
    }

    auto* rectEl = dynamic_cast<TRectElement*>(el);
    TRefPtr<TMSvgObj> node;
    TMSvgImageObj* imgNode = nullptr;
    if (rectEl && rectEl->qvImageIndex() >= 0) {
        imgNode = new TMSvgImageObj();
        node = TRefPtr<TMSvgObj>::Adopt(imgNode);
    } else
        node = TRefPtr<TMSvgObj>::Adopt(new TMSvgObj());
    ++nodes;
    node->SetSvgID(QString::fromUtf8(el->Id()));
    node->SetTransformMatrix(M);
    if (el == reader.RootElement())
        node->SetViewBounds(GetSvgViewBox(reader));

    if (auto* c = dynamic_cast<TShapeElement*>(el->FindRefElement(el->DrawData().clipElRef))) {
        if (auto cp = c->BuildGPath()) {
            if (!Spend(cp.get()))
                return nullptr;
            Place(*cp, M);
            node->SetClipPath(std::move(cp));
        }
    }

    if (auto* shape = dynamic_cast<TShapeElement*>(el)) {
        node->SetqvImageIndex(shape->qvImageIndex());
        auto P = shape->BuildGPath();
        // A hidden shape gives no outline; its node stays for children that show again.
        if (dd.visibility == 0)
            P.reset();
        if (P && !Spend(P.get()))
            return nullptr;
        if (P) {
            Place(*P, M);
            // A shape the editor could not keep finite is left out (its picture too), and counted.
            if (!PathWithinShapeLimit(*P)) {
                P.reset();
                ++overRange;
            }
        }
        if (P) {
            P->FFillWinding = dd.fillRule != TSvgFillRule::EvenOdd;
            if (imgNode && images && imgNode->qvImageIndex() < images->Count()) {
                imgNode->imgSharedBM = images->GetImage(imgNode->qvImageIndex());
                if (imgNode->imgSharedBM && imgNode->imgSharedBM->BM()) {
                    const QImage* bm = imgNode->imgSharedBM->BM();
                    imgNode->imgBounds = TRectF(0, 0, float(bm->width()), float(bm->height()));
                }
                if (auto pure = shape->BuildGPath()) {
                    const TRectF pb = pure->GetBounds();
                    imgNode->imgPureRect = pb;
                }
                imgNode->imgTransform = MatrixMultiply(M, ScaleMatrix(s, s));
            }
            const TRectF pb = P->GetBounds();
            const TBounds2D pbb = RectFToBounds(pb);
            if (BoundsNotEmpty(pbb))
                B = BoundsUnion(B, pbb);
            node->SetShapePath(std::move(P));

            // Set also without paint: a shape left unpainted by an opacity of 0 is known by it.
            node->SetFillOpacity(float(DrawDataFillOpacity(dd)));
            node->SetStrokeOpacity(float(DrawDataStrokeOpacity(dd)));
            if (DrawDataHasFill(dd)) {
                TGradient grad;
                TPosVector frame;
                if (!dd.fillEl.isEmpty() && BuildSvgGradient(el, dd, grad, frame)) {
                    auto brush = std::make_unique<TBrush>();
                    brush->Kind = TBrushKind::Gradient;
                    brush->Gradient = grad;
                    node->SetFill(std::move(brush));
                    const TMatrix tm = MatrixMultiply(M, ScaleMatrix(s, s));
                    node->SetTransformMatrix(tm);
                    node->SetGradientPosVector(
                        {tm.Map(frame.OriginPt), tm.Map(frame.WidthVec), tm.Map(frame.HeightVec)});
                    const int64_t room = kSvgMaxFlatColorTotal - flatPixels;
                    node->SetFlatColor(CalcFlatColor(
                        node.Get(), std::clamp(room, kSvgMinFlatColorPixels, kSvgMaxFlatColorPixels), &flatPixels));
                } else {
                    TColor32 c = dd.fillColor;
                    if (c == ColorCurrent)
                        c = reader.currentColor;
                    if (c == 0)
                        c = 0xFF000000;
                    if (c == ColorUnset)
                        c = dd.currentColor;
                    node->SetFill(std::make_unique<TBrush>(TBrush::MakeSolid(c)));
                    node->SetFlatColor(c);
                }
            }
            if (DrawDataHasStroke(dd)) {
                TColor32 c = dd.strokeColor;
                if (c == ColorCurrent)
                    c = reader.currentColor;
                auto st = std::make_unique<TStrokeBrush>();
                st->Kind = TBrushKind::Solid;
                st->Color = c;
                st->Join = TStrokeJoin::Round;
                ApplySvgDash(dd, *st, s);
                // The width's unit is not applied (kept as the import always did).
                st->Thickness =
                    dd.strokeWidth.IsValid()
                        ? float(dd.strokeWidth.rawVal * std::hypot(dd.matrix[0][0], dd.matrix[1][1]) * s / 2)
                        : 1.0f;
                node->SetStroke(std::move(st));
            }
        }
    }

    chain.push_back(el);
    const bool ownId = !el->Id().isEmpty();
    idsOnWalk += ownId ? 1 : 0;
    // On the walk from the root, a child subtree without ids under elements without ids can be
    // reached by no reference: it goes once converted.
    const bool dropWalked = useDepth == 0 && idsOnWalk == 0;
    for (int i = 0; i < el->ChildCount(); ++i) {
        TSvgElement* c = el->GetChild(i);
        if (TMSvgObj* child = ToObj(c, M, dd))
            node->AddChild(child);
        if (dropWalked && c && !c->IdWithin())
            el->DropChild(i);
    }
    idsOnWalk -= ownId ? 1 : 0;
    chain.pop_back();
    return node.Detach();
}
} // namespace

TRectF GetSvgViewBox(TSvgReader& reader)
{
    TSvgRootElement* root = reader.RootElement();
    if (!root)
        return {};
    TRectWH vb = root->viewboxWH;
    if (!(vb.Width > 0) || !(vb.Height > 0))
        vb = reader.GetViewbox(800, 600);
    return TRectF(float(vb.Left), float(vb.Top), float(vb.Left + vb.Width), float(vb.Top + vb.Height));
}

TRefPtr<TMSvgObj> BuildSvgObjTree(const QByteArray& stream, float scale, bool withImages, TSvgLoadCounts* counts,
                                  TSvgReadError* error)
{
    QByteArray text = stream;
    TRefPtr<TSvgXmlObj> xml;
    // A cancel is seen between the stages, and within the image extraction and the reader's loads.
    const std::atomic<bool>* cancel = counts ? counts->cancel : nullptr;
    auto stopIfCancelled = [&] {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            if (error)
                *error = TSvgReadError::None;
            throw Exception(QStringLiteral("SVG reading cancelled"));
        }
    };
    stopIfCancelled();
    if (withImages) {
        xml = TRefPtr<TSvgXmlObj>::Adopt(new TSvgXmlObj(stream));
        xml->SetCancel(cancel);
        stopIfCancelled();
        xml->RemoveAdobeaipfs();
        xml->ExtractImages();
        stopIfCancelled();
        xml->ReplacePatternImages();
        xml->ReplaceImageShapes();
        if (xml->PicturesOverBudget()) {
            if (error)
                *error = TSvgReadError::PicturesTooLarge;
            throw Exception(QStringLiteral("SVG pictures over the picture budget"));
        }
        // Text that is not well-formed XML goes to the reader unprocessed.
        if (!xml->WriteText(text))
            text = stream;
        stopIfCancelled();
    }
    TSvgReader reader;
    reader.SetCancel(cancel);
    reader.LoadFromBuffer(text);
    if (counts)
        counts->readerElements = reader.Parser().ElementsBuilt();
    stopIfCancelled();
    if (error)
        *error = reader.ReadError();
    if (!reader.RootElement())
        throw Exception(QStringLiteral("Root element not found in SVG"));
    const TRectF vb = GetSvgViewBox(reader);
    const TMatrix M0 = TranslateMatrix(-vb.Left, -vb.Top);
    reader.SetqvCurrColor(0xFF000000);
    TDrawData dd0 = reader.RootElement()->DrawData();
    if (dd0.currentColor == ColorUnset)
        dd0.currentColor = 0xFF000000;
    // The walk merges the root's own data again; its transform must count once.
    dd0.matrix = IdentityMatrixD;
    TSvgObjBuilder b{reader, scale, withImages && xml ? &xml->SvgImages() : nullptr, InvalidBounds, 0, 0, 0, {}, 0};
    b.cancel = counts ? counts->cancel : nullptr;
    TRefPtr<TMSvgObj> tree = TRefPtr<TMSvgObj>::Adopt(b.ToObj(reader.RootElement(), M0, dd0));
    if (counts) {
        counts->refWork = reader.RefWork();
        counts->flatColorPixels = b.flatPixels;
        counts->nodes = b.nodes;
        counts->picturesOverCap = xml ? xml->PicturesOverCap() : 0;
        counts->picturesLinked = xml ? xml->PicturesLinked() : 0;
        counts->shapesOverRange = b.overRange;
        counts->overBudget = b.overBudget;
        counts->useElements = b.useElements;
    }
    if (b.cancel && b.cancel->load(std::memory_order_relaxed))
        tree.Reset();
    if (!tree)
        throw Exception(QStringLiteral("Root element not found in SVG"));
    tree->SetJobGeoBounds(b.B);
    return tree;
}

TRefPtr<TMSvgObj> LoadSvgMetafile(const QByteArray& stream, float dpi, bool withImages, TSvgLoadCounts* counts,
                                  TSvgReadError* error)
{
    if (error)
        *error = TSvgReadError::Empty;
    if (stream.isEmpty())
        return nullptr;
    TSvgReadError readerWhy = TSvgReadError::None;
    try {
        TSvgSizeReader sr(dpi);
        sr.LoadJobSizeFromStream(stream);
        float s = dpi > 1 ? 25.4f / dpi : 0.2822222f;
        if (sr.JobScale().X != 0)
            s = sr.JobScale().X;
        TRefPtr<TMSvgObj> tree = BuildSvgObjTree(stream, s, withImages, counts, &readerWhy);
        const TRectF v = tree->ViewBounds();
        const TPointF js = sr.JobScale();
        tree->SetJobViewBounds(TRectF(v.Left * js.X, v.Top * js.Y, v.Right * js.X, v.Bottom * js.Y));
        if (error)
            *error = TSvgReadError::None;
        return tree;
    } catch (...) {
    }
    // A cancelled reading is no refused file.
    const bool cancelled = counts && counts->cancel && counts->cancel->load(std::memory_order_relaxed);
    if (error)
        *error = cancelled                          ? TSvgReadError::None
                 : readerWhy != TSvgReadError::None ? readerWhy
                                                    : TSvgReadError::Damaged;
    return nullptr;
}

/*
 * Turns a text with its font settings into one outline path, laid along an arc or along a curve.
 * Both kinds go the same way: the text is normalised, glyph boxes are extracted, a packer gives
 * each character a cell, and the outlines are transformed into their cells and joined. Glyphs and
 * the finished path are cached until InvalidateGlyphs drops them. The curve kind also caches its
 * offset curve, which InvalidateOffsetGeo drops on its own, so a changed offset needs both calls
 * before the path is built again. The free functions at the end prepare the base curve and its
 * offset contour.
 */
#include "text/TextComposeClass.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/MatrixClass.h"
#include "text/FontGlyphExtractor.h"
#include "text/ProxyCharClass.h"
#include "text/TextPackerClass.h"
#include "weld/job/GeoWelder.h"
#include <cmath>

namespace {
constexpr double kTextComposeClassPi = 3.14159265358979323846;

// A new object of kind T with the settings of src.
template <class T>
TRefPtr<TTextComposeShape> CloneAs(const TTextComposeShape* src)
{
    TRefPtr<TTextComposeShape> c = MakeRef<T>();
    // Cloneto is virtual, so the settings of the derived kind come along. Glyphs and finished path
    // are not copied; the clone builds its own on demand.
    src->Cloneto(c.Get());
    return c;
}

// A pure text path of fewer than two points is no path.
std::unique_ptr<TPathData> KeepPath(std::unique_ptr<TPathData> p)
{
    if (!p || p->Count() < 2)
        return nullptr;
    return p;
}
} // namespace

// --- Base ----------------------------------------------------------------------------------------

QString TTextComposeShape::GetPackText() const
{
    QString s = FText;
    // CR LF pairs go first: replacing single line feeds first would turn each pair into two breaks
    // and add an empty line.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(QChar('\n'), QChar('\r'));
    s.replace(QChar('\t'), QChar(' '));
    return s;
}

TBounds2D TTextComposeShape::GetApproxBounds() { return InvalidBounds; }

TRefPtr<TTextComposeShape> TTextComposeShape::Clone() const { return CloneAs<TTextComposeShape>(this); }

void TTextComposeShape::Cloneto(TTextComposeShape* Target) const
{
    if (!Target)
        return;
    // The target's caches are left alone, so a target that was already laid out needs
    // InvalidateGlyphs afterwards.
    Target->FJTM = FJTM;
    Target->FFontSize = FFontSize;
    Target->FFontItalic = FFontItalic;
    Target->FFontBold = FFontBold;
    Target->FFontName = FFontName;
    Target->FBaseShift = FBaseShift;
    Target->FCol = FCol;
    Target->FText = FText;
}

bool TTextComposeShape::ValidateGlyphs()
{
    // Cached boxes are used without comparing them to the settings, so a change of text, font
    // name, bold or italic shows only after InvalidateGlyphs.
    if (FGlyphs)
        return true;
    const QString text = GetPackText();
    if (text.isEmpty())
        return false;
    FGlyphs.reset();
    if (!FFontName.isEmpty())
        FGlyphs = ExtractGlyphBoxes(text, FFontName, FFontBold, FFontItalic, true);
    return FGlyphs && FGlyphs->Count() > 0;
}

void TTextComposeShape::InvalidateGlyphs()
{
    FGlyphs.reset();
    // The path is made from the glyphs and must go with them, or ValidatePureTextPath would keep
    // returning the old one.
    FPureTextPath.reset();
}

void TTextComposeShape::AppendGlyph(TPathData& path, const TProxyChar* p, float shiftEm) const
{
    const TPureGlyphBox* box = p->Owner();
    if (!box || !box->PurePath() || box->PurePath()->IsEmpty())
        return;
    TPathData g;
    // The transform is applied to a copy, so the glyph box keeps its unscaled outline for the next
    // layout.
    g.Assign(*box->PurePath());
    const double a = p->PathAngle(), s = FFontSize;
    const float c = float(std::cos(a) * s), sn = float(std::sin(a) * s);
    // Row vectors: shift down, rotate, scale, then move to the cell origin.
    TMatrix m;
    m.m11 = c;
    m.m12 = sn;
    m.m21 = -sn;
    m.m22 = c;
    // The shift runs along the rotated vertical axis of the glyph, and c and sn already contain
    // the font size. With size 10 and shift 0.2, angle 0 moves the glyph by (0, 2) and a quarter
    // turn by (-2, 0), each added to the cell position.
    m.m31 = float(-double(shiftEm) * sn + p->CellPosX());
    m.m32 = float(double(shiftEm) * c + p->CellPosY());
    g.ApplyMatrix(m);
    path.AddPath(g);
}

std::unique_ptr<TPathData> TTextComposeShape::PlaceGlyphs(const TReleaseList* lines,
                                                          const std::function<float(const TProxyChar*)>& shiftEm) const
{
    auto path = std::make_unique<TPathData>();
    for (int32_t l = 0; l < lines->Count(); ++l) {
        const TProxyLine* line = lines->ItemAs<TProxyLine>(l);
        for (int32_t i = 0; i < line->Count(); ++i)
            AppendGlyph(*path, line->GetProxy(i), shiftEm(line->GetProxy(i)));
    }
    return KeepPath(std::move(path));
}

// --- Arc -----------------------------------------------------------------------------------------

TBounds2D TTextComposeArc::GetApproxBounds()
{
    // A rough extent that needs no glyphs: radius 20 and font size 5 give a reach of 35 around the
    // centre. The four extreme points are then carried through the frame.
    const float r = FRadius + 3 * FFontSize;
    TBounds2D b = InvalidBounds;
    for (const TPointF& p : {TPointF{0, -r}, TPointF{0, r}, TPointF{-r, 0}, TPointF{r, 0}})
        b = BoundsAddPt(b, PosVecToPt(FJTM, p));
    return b;
}

TRefPtr<TTextComposeShape> TTextComposeArc::Clone() const { return CloneAs<TTextComposeArc>(this); }

void TTextComposeArc::Cloneto(TTextComposeShape* Target) const
{
    TTextComposeShape::Cloneto(Target);
    // A target of another kind receives the base settings alone.
    if (auto* t = dynamic_cast<TTextComposeArc*>(Target)) {
        t->FRadius = FRadius;
        t->FBottomAdjust = FBottomAdjust;
        t->FStyle = FStyle;
        t->FStartAngle = FStartAngle;
        t->FLineSpace = FLineSpace;
        t->FCentered = FCentered;
    }
}

bool TTextComposeArc::ValidatePureTextPath()
{
    if (FPureTextPath)
        return true;
    if (!ValidateGlyphs())
        return false;
    // The minimum is written back to the field, so the layout and AppendGlyph use the same size.
    if (FFontSize < 1)
        FFontSize = 1;
    std::unique_ptr<TReleaseList> lines = BuildProxyLines(FFontSize, FGlyphs.get(), FCentered ? 2 : 1);
    TRefPtr<TArcTextPacker> packer = MakeRef<TArcTextPacker>();
    packer->SetProxyLines(lines.get());
    packer->FStartAngle = FStartAngle;
    packer->FRadius = FRadius;
    packer->FPathStyle = FStyle;
    // The base shift is added for each glyph in PlaceGlyphs, so the packer gets none.
    packer->FBaseShift = 0;
    packer->FLineSpace = FLineSpace;
    packer->Repack();
    // The lines belong to this method and the packer only borrows them, so it lets go before they
    // are destroyed.
    packer->SetProxyLines(nullptr);
    FPureTextPath = PlaceGlyphs(lines.get(), [this](const TProxyChar* p) {
        if (!p->IsBelow())
            return FBaseShift;
        // For glyphs below the arc the base shift changes sign unless the style is 2. With an
        // adjustment of 0.3 and a shift of 0.1, style 2 gives 0.4 and the others 0.2.
        return FStyle == 2 ? FBottomAdjust + FBaseShift : FBottomAdjust - FBaseShift;
    });
    return FPureTextPath != nullptr;
}

// --- Path ----------------------------------------------------------------------------------------

TTextComposePath::TTextComposePath() = default;
TTextComposePath::~TTextComposePath() = default;

void TTextComposePath::SetBaseGeo(std::unique_ptr<TGeoCurve> v)
{
    // When handed the curve it already owns, two unique pointers hold one object. Releasing the
    // argument leaves a single owner and prevents a double delete.
    if (v.get() == FBaseGeo.get()) {
        (void)v.release();
        return;
    }
    FBaseGeo = std::move(v);
}

void TTextComposePath::SetOffsetGeo(std::unique_ptr<TGeoCurve> v)
{
    if (v.get() == FOffsetGeo.get()) {
        (void)v.release();
        return;
    }
    FOffsetGeo = std::move(v);
}

QString TTextComposePath::GetPackText() const
{
    QString s = FText;
    s.remove(QChar('\n'));
    s.replace(QChar('\t'), QChar(' '));
    // Text on a path is one line: leading breaks are skipped and the text ends at the next one, so
    // CR, "AB", CR, "CD" gives "AB".
    int32_t i = 0;
    while (i < s.size() && s[i] == QChar('\r'))
        ++i;
    int32_t e = i;
    while (e < s.size() && s[e] != QChar('\r'))
        ++e;
    return s.mid(i, e - i);
}

TBounds2D TTextComposePath::GetApproxBounds()
{
    if (!FBaseGeo)
        return InvalidBounds;
    // The frame is put on the curve just to measure it in job space. The identity must be
    // restored, because the other methods keep the curve in local coordinates and apply FJTM
    // separately.
    FBaseGeo->SetJTM(FJTM);
    TBounds2D b = FBaseGeo->JobBounds();
    FBaseGeo->SetJTM(IdentityPosVector);
    if (BoundsValid(b))
        b = BoundsInflate(b, FOffset + 2 * FFontSize);
    return b;
}

TRefPtr<TTextComposeShape> TTextComposePath::Clone() const { return CloneAs<TTextComposePath>(this); }

void TTextComposePath::Cloneto(TTextComposeShape* Target) const
{
    TTextComposeShape::Cloneto(Target);
    if (auto* t = dynamic_cast<TTextComposePath*>(Target)) {
        t->SetBaseGeo(FBaseGeo ? FBaseGeo->Clone() : nullptr);
        // The offset curve is copied as well, which saves the clone from computing it again.
        t->SetOffsetGeo(FOffsetGeo ? FOffsetGeo->Clone() : nullptr);
        t->FStartPos = FStartPos;
        t->FAlignment = FAlignment;
        t->FOffset = FOffset;
        t->FFlipped = FFlipped;
        t->FJobStartPt = FJobStartPt;
    }
}

bool TTextComposePath::ValidateOffsetGeo()
{
    if (FOffsetGeo)
        return true;
    if (!FBaseGeo)
        return false;
    // A practically zero offset uses the curve itself, since OffsetTextBaseGeo raises smaller
    // values to 0.5 and would move the text off the line.
    if (std::fabs(FOffset) < 0.001f) {
        FOffsetGeo = FBaseGeo->Clone();
    } else {
        try {
            FOffsetGeo = OffsetTextBaseGeo(FBaseGeo.get(), IdentityPosVector, FOffset);
        } catch (const std::exception&) {
            // If offsetting throws, the text runs on the base curve. A null result is not replaced
            // and makes this method return false.
            FOffsetGeo = FBaseGeo->Clone();
        }
    }
    return FOffsetGeo != nullptr;
}

void TTextComposePath::InvalidateOffsetGeo() { FOffsetGeo.reset(); }

void TTextComposePath::UpdateJobStartPt()
{
    FJobStartPt = {2147483648.0f, 2147483648.0f};
    if (!FOffsetGeo || FOffsetGeo->ContourCount() == 0)
        return;
    TGeoContour* c = FOffsetGeo->GetContour(0);
    const double len = c->RawLength();
    double s = c->CalcLengthTo(c->GetAutoRefTVal(PosVecToMatrixObj(FOffsetGeo->JTM())));
    // Only the fraction of FStartPos counts, as a share of the contour length measured from the
    // reference point. With length 80, reference 70 and start 1.25 this gives 70 + 20 = 90, which
    // wraps to 10.
    s += (double(FStartPos) - std::trunc(double(FStartPos))) * len;
    if (len > 0) {
        s = std::fmod(s, len);
        // fmod keeps the sign of its first argument, so a negative start can leave a negative
        // length: -15 on a length of 80 becomes 65.
        if (s < 0)
            s += len;
    } else {
        s = 0;
    }
    float t = c->CalcTValFromLen(float(s));
    if (t < 0)
        t = 0;
    TPointF pt, gr;
    c->JobEvaluate(t, pt, gr);
    FJobStartPt = PosVecToPt(FJTM, pt);
}

bool TTextComposePath::ValidatePureTextPath()
{
    if (FPureTextPath)
        return true;
    if (FFontSize < 1)
        FFontSize = 1;
    if (!ValidateGlyphs() || !ValidateOffsetGeo())
        return false;
    // Reads FOffsetGeo, so it has to follow ValidateOffsetGeo.
    UpdateJobStartPt();
    std::unique_ptr<TReleaseList> lines = BuildProxyLines(FFontSize, FGlyphs.get(), 2);
    TRefPtr<TPathTextPacker> packer = MakeRef<TPathTextPacker>();
    packer->SetProxyLines(lines.get());
    // Borrowed as well: FOffsetGeo must stay unchanged until Repack is done.
    packer->FSrcPath = FOffsetGeo.get();
    packer->FStartLength = FStartPos;
    packer->FFlipped = FFlipped;
    packer->FAlignmode = FAlignment;
    packer->Repack();
    packer->SetProxyLines(nullptr);
    FPureTextPath = PlaceGlyphs(lines.get(), [this](const TProxyChar*) { return FBaseShift; });
    return FPureTextPath != nullptr;
}

// --- Curves for text on a path ---------------------------------------------------------------------

std::unique_ptr<TGeoCurve> BuildTextPathBaseGeo(TGeoCurve* Curve, const TPosVector& Frame)
{
    if (!Curve)
        return nullptr;
    std::unique_ptr<TGeoCurve> q = Curve->BuildQuadGeo(0.5f, PosVecToMatrixObj(Frame));
    if (!q)
        return nullptr;
    // The flags are set again on the new curve, as the branch below depends on Closed.
    q->SetClosed(Curve->Closed());
    q->SetFilled(Curve->Filled());
    std::unique_ptr<TGeoCurve> result;
    if (q->Closed()) {
        TGeoWelder w;
        result = w.AltWeldGeo(q.get());
        if (result) {
            result->SetClosed(true);
            result->SetFilled(true);
        }
    } else if (q->ContourCount() > 0) {
        result = std::make_unique<TGeoCurve>();
        result->BeginUpdate(0.0001f);
        // An open curve uses its first contour alone, written as a hollow outline. It is marked
        // closed although it encloses no area, and OffsetTextBaseGeo later recognises it by its
        // turn index.
        q->GetContour(0)->DumpHollow(result.get(), nullptr);
        result->EndUpdate();
        result->SetClosed(true);
        result->SetFilled(false);
        result->SetIsThinLine(true);
    }
    if (!result || result->ContourCount() == 0)
        return nullptr;
    return result;
}

std::unique_ptr<TGeoCurve> OffsetTextBaseGeo(TGeoCurve* Curve, const TPosVector& Frame, float Offset)
{
    if (!Curve)
        return nullptr;
    TRefPtr<TCompoundGeo> src = MakeRef<TCompoundGeo>();
    src->AddCurve(Curve->Clone());
    TGeoWelder w;
    std::unique_ptr<TGeoCurve> off = w.OffsetGeos(src.Get(), std::max(Offset, 0.5f), 0.25f, curveclass::osRound);
    // The hollow outline of an open line encloses nothing to offset: the text runs on the line itself.
    // Known by its nodes: a copy (an edit again, a design read back) drops the thin-line mark.
    if ((!off || off->ContourCount() == 0) && Curve->ContourCount() > 0 && Curve->GetContour(0)->HollowTurnIndex() > 0)
        off = Curve->Clone();
    if (!off || off->ContourCount() == 0)
        return nullptr;
    // Offsetting can give several contours, and the text follows the one with the largest area.
    // The sign is ignored: areas of 120, -300 and 40 select the second. Starting at -1 lets a
    // contour of zero area, such as a hollow line, be chosen too.
    int32_t best = 0;
    float bestArea = -1;
    for (int32_t i = 0; i < off->ContourCount(); ++i) {
        const float a = std::fabs(off->GetContour(i)->JobArea());
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    auto result = std::make_unique<TGeoCurve>();
    result->BeginUpdate(0.0001f);
    result->RawAddContour(off->GetContour(best), nullptr);
    result->EndUpdate();
    // The frame is attached to the result, not worked into its points; ValidateOffsetGeo passes
    // the identity to stay in local coordinates.
    result->SetJTM(Frame);
    result->SetClosed(true);
    return result;
}

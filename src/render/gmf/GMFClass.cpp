/*
 * Builds, edits and queries a flat, ordered list of drawing records. The metafile's adders wrap
 * paths and bitmaps in records and pass them to Add, which owns them from then on and returns a
 * plain pointer for further changes. Transform and the hiding calls change records in place, while
 * the Extract calls collect pointers to visible ones. Image records refer to bitmaps through one
 * shared list, so a reference name set through one record is seen by the others sharing that
 * bitmap.
 */
#include "render/gmf/GMFClass.h"
#include <QImage>
#include <cmath>

void TGMFObj::Transform(const IMatrix&) {}

// --- Shape -----------------------------------------------------------------------------------------

TGMFShapeObj::TGMFShapeObj(std::unique_ptr<TPathData> APath) : FShapePath(std::move(APath)) {}

void TGMFShapeObj::SetShapePath(std::unique_ptr<TPathData> APath)
{
    // Moving in a second owner of the same pointer would delete the path the record goes on using.
    // Releasing APath leaves FShapePath as the single owner.
    if (APath.get() != FShapePath.get())
        FShapePath = std::move(APath);
    else
        (void)APath.release(); // the same object: already owned
}

void TGMFShapeObj::Transform(const IMatrix& tm)
{
    if (FShapePath)
        FShapePath->ApplyMatrix(MatrixObjToMatrix(tm));
    if (!tm)
        return;
    // Despite their names, all three members are corner points here, so each goes through toPt and
    // takes the translation too.
    FGradPva.OriginPt = tm->toPt(FGradPva.OriginPt);
    FGradPva.WidthVec = tm->toPt(FGradPva.WidthVec);
    FGradPva.HeightVec = tm->toPt(FGradPva.HeightVec);
    if (FStroke) {
        // Within 0.001 of 1 the thickness stays as it is. At scale 2 a 0.5 mm line becomes 1 mm,
        // and a dash entry of 3 then covers 3 mm instead of 1.5 without being edited.
        const double s = tm->GetScale();
        // The dash array is in multiples of the thickness and follows it.
        if (std::abs(s - 1) > 0.001)
            FStroke->Thickness = float(double(FStroke->Thickness) * s);
    }
}

void TGMFShapeObj::SetSimpleFill(uint32_t AColor) { FFillBrush = std::make_unique<TBrush>(TBrush::MakeSolid(AColor)); }

void TGMFShapeObj::SetSimpleStroke(uint32_t AColor, float PenWidth)
{
    // A fresh brush replaces the old stroke whole, so an earlier dash pattern does not carry over.
    auto s = std::make_unique<TStrokeBrush>();
    s->Kind = TBrushKind::Solid;
    s->Color = AColor;
    s->Thickness = PenWidth;
    FStroke = std::move(s);
}

void TGMFShapeObj::ReverseGradColors()
{
    if (!FFillBrush || FFillBrush->Kind != TBrushKind::Gradient)
        return;
    auto& pts = FFillBrush->Gradient.Points;
    const size_t n = pts.size();
    std::vector<TGradientPoint> rev(n);
    for (size_t i = 0; i < n; ++i) {
        // Reading from the back while mirroring keeps ascending offsets ascending: 0, 0.25, 1
        // becomes 0, 0.75, 1.
        rev[i].Color = pts[n - 1 - i].Color;
        rev[i].Offset = 1 - pts[n - 1 - i].Offset;
    }
    pts = std::move(rev);
}

// --- Clip and image records ----------------------------------------------------------------------

void TGMFClipObj::Transform(const IMatrix& tm)
{
    if (FClipPath)
        FClipPath->ApplyMatrix(MatrixObjToMatrix(tm));
}

TGMFImageObj::TGMFImageObj(ISharedBM ASBM, const TPosVector& AJTM) : FJTM(AJTM), FSBM(std::move(ASBM)) {}

void TGMFImageObj::Transform(const IMatrix& tm)
{
    // Clip and pixel frame must both move, or the picture would slide under its clip. The bitmap's
    // pixels are left alone.
    TGMFClipObj::Transform(tm);
    FJTM = PosVecCompose(FJTM, MatrixObjToPosVec(tm));
}

TPosVector TGMFImageObj::CalcPva(bool Flip) const
{
    // Without a bitmap the frame is measured as one pixel by one. For a 200 x 100 picture with
    // origin (10, 20) and vectors (0.1, 0) and (0, 0.1), the result is (10, 20), (30, 20), (10,
    // 30); flipped it is (10, 30), (30, 30), (10, 20).
    float w = 1, h = 1;
    if (const QImage* bm = Bitmap()) {
        w = float(bm->width());
        h = float(bm->height());
    }
    const TPointF tl = PosVecToPt(FJTM, {0, 0});
    const TPointF tr = PosVecToPt(FJTM, {w, 0});
    const TPointF bl = PosVecToPt(FJTM, {0, h});
    if (!Flip)
        return {tl, tr, bl};
    const TPointF br = PosVecToPt(FJTM, {w, h});
    return {bl, br, tl};
}

QByteArray TGMFImageObj::ImageRefID() const { return FSBM ? FSBM->GetNameID() : QByteArray(); }

void TGMFImageObj::SetImageRefID(const QByteArray& Value)
{
    if (FSBM)
        FSBM->SetNameID(Value);
}

QImage* TGMFImageObj::Bitmap() const { return FSBM ? FSBM->BM() : nullptr; }

// --- Metafile ----------------------------------------------------------------------------------------

TGMFMetafile::TGMFMetafile() : FSharedImages(std::make_unique<TSharedImages>()) {}

TGMFMetafile::~TGMFMetafile()
{
    // Records go first, last to first, because their bitmaps come from the shared list. Left to
    // the members' own order, FSharedImages, declared last, would be destroyed before them.
    while (!FList.empty())
        FList.pop_back();
    FSharedImages.reset();
}

TGMFShapeObj* TGMFMetafile::AddShape(std::unique_ptr<TPathData> APath, uint32_t AFillCol, bool AWindingFill,
                                     std::unique_ptr<TBrush> AFill, std::unique_ptr<TStrokeBrush> AStroke,
                                     const TPosVector* AGradPva)
{
    if (!APath)
        return nullptr;
    auto obj = std::make_unique<TGMFShapeObj>(std::move(APath));
    // Zero means no fill, so black needs a non-zero value such as 0xFF000000. A brush passed in
    // AFill wins over the colour.
    if (AFillCol != 0 && !AFill)
        AFill = std::make_unique<TBrush>(TBrush::MakeSolid(AFillCol));
    obj->FFillBrush = std::move(AFill);
    obj->FStroke = std::move(AStroke);
    if (AGradPva)
        obj->FGradPva = *AGradPva;
    obj->FWindingFill = AWindingFill;
    return static_cast<TGMFShapeObj*>(Add(std::move(obj)));
}

TGMFImageObj* TGMFMetafile::AddImage(const ISharedBM& ASBM, const TPosVector& AJTM,
                                     std::unique_ptr<TPathData>&& AClipPath, bool AWindingFill)
{
    if (!ASBM || !ASBM->BM())
        return nullptr;
    auto obj = std::make_unique<TGMFImageObj>(FSharedImages->AddSBM(ASBM), AJTM);
    // Moved only after the check above. The rvalue reference is what leaves the path with the
    // caller on the early return; a by-value parameter would destroy it.
    obj->FClipPath = std::move(AClipPath);
    obj->FClipWindingFill = AWindingFill;
    return static_cast<TGMFImageObj*>(Add(std::move(obj)));
}

TGMFBeginGroup* TGMFMetafile::AddGroup(const QString& AName)
{
    return static_cast<TGMFBeginGroup*>(Add(std::make_unique<TGMFBeginGroup>(AName)));
}

void TGMFMetafile::EndGroup() { Add(std::make_unique<TGMFEndGroup>()); }

TGMFObj* TGMFMetafile::Add(std::unique_ptr<TGMFObj> obj)
{
    if (!obj)
        return nullptr;
    // The vector holds owning pointers, so the returned address stays valid when the list grows.
    FList.push_back(std::move(obj));
    return FList.back().get();
}

void TGMFMetafile::Transform(const IMatrix& TM)
{
    for (auto& r : FList)
        r->Transform(TM);
}

TGMFObj* TGMFMetafile::GetGItems(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FList[size_t(index)].get();
}

std::vector<TGMFImageObj*> TGMFMetafile::ExtractImages() const
{
    std::vector<TGMFImageObj*> out;
    for (const auto& r : FList)
        if (auto* img = dynamic_cast<TGMFImageObj*>(r.get()); img && !img->Hidden)
            out.push_back(img);
    return out;
}

std::vector<TGMFClipObj*> TGMFMetafile::ExtractClipPaths() const
{
    std::vector<TGMFClipObj*> out;
    // The cast matches derived records too, so clips on images and groups are collected along with
    // the begin clip records.
    for (const auto& r : FList)
        if (auto* c = dynamic_cast<TGMFClipObj*>(r.get()); c && !c->Hidden && c->FClipPath)
            out.push_back(c);
    return out;
}

std::vector<TGMFShapeObj*> TGMFMetafile::ExtractGradients() const
{
    std::vector<TGMFShapeObj*> out;
    for (const auto& r : FList)
        if (auto* s = dynamic_cast<TGMFShapeObj*>(r.get());
            s && !s->Hidden && s->FFillBrush && s->FFillBrush->Kind == TBrushKind::Gradient)
            out.push_back(s);
    return out;
}

void TGMFMetafile::HideImages()
{
    for (auto& r : FList)
        if (dynamic_cast<TGMFImageObj*>(r.get()))
            r->Hidden = true;
}

void TGMFMetafile::HideNonVisCutTools()
{
    for (auto& r : FList)
        if (auto* s = dynamic_cast<TGMFShapeObj*>(r.get())) {
            if (s->FShapeType == TGmfShapeType::Cut || s->FShapeType == TGmfShapeType::Fold ||
                s->FShapeType == TGmfShapeType::Perf)
                s->Hidden = true;
        }
}

void TGMFMetafile::UnHideAll()
{
    // A record has a single flag, so this undoes both hiding calls at once, and any flag a caller
    // set directly.
    for (auto& r : FList)
        r->Hidden = false;
}

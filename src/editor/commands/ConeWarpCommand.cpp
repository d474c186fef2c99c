// The cone warp command: the selection, flattened, is previewed in the "Cone Warp" dialog and
// replaced by one warp group bent onto the chosen cup, centred where the artwork was. Job
// millimetres, y down; the alignment mark points down at the band's top edge.
#include "editor/commands/ConeWarpCommand.h"

#include "curves/BezierCurve.h"
#include "document/BezierShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "document/WarpedShape.h"
#include "document/warp/WarpCone2D.h"
#include "editor/commands/ListChange.h"
#include "editor/dialogs/ConeWarpDlg.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ToolCommand.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/gl/GLGraphics.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ConeWarpLocal {

// The preview picture's longer side, pixels.
constexpr float PreviewSide = 800;
// The alignment mark: half its base and its height, mm.
constexpr float MarkHalfWidth = 4;
constexpr float MarkHeight = 6;
// Fold + print.

// The pieces drawn onto a transparent picture, B scaled to PreviewSide on its longer side.
QImage RenderPreviewPicture(const TRefList& Pieces, const TBounds2D& B)
{
    const float f = PreviewSide / std::max(BoundsWidth(B), BoundsHeight(B));
    const int32_t w = std::max(0, int32_t(std::ceil(f * BoundsWidth(B)))) + 1;
    const int32_t h = std::max(0, int32_t(std::ceil(f * BoundsHeight(B)))) + 1;
    TGLBitmap bm;
    bm.SetSize(w, h);
    bm.Clear(0);
    {
        std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateFromBitmap(&bm);
        if (!gr)
            return {};
        if (QPainter* p = gr->Canvas()) {
            p->setBrush(QColor::fromRgba(0xFF008000));
            p->setPen(QPen(QColor::fromRgba(0xFF008000), 2));
        }
        TDrawState ds;
        ds.IsFinal = true;
        gr->SetDrawState(&ds);
        const IMatrix M =
            PosVecToMatrixObj(AffineBoundsToBounds(B, MakeBoundsXY(0, 0, f * BoundsWidth(B), f * BoundsHeight(B))));
        for (int32_t i = 0; i < Pieces.Count(); ++i)
            ShapeAt(Pieces, i)->DrawTo(gr.get(), M);
        gr->SetDrawState(nullptr);
    }
    return bm.BM() ? *bm.BM() : QImage();
}

} // namespace ConeWarpLocal

TConeWarpCommand::TConeWarpCommand(IEditorHost& Host, IShapeListChange& Change) : FHost(Host), FChange(Change) {}

void TConeWarpCommand::Install(ICommandRegistry& Commands)
{
    Commands.AddCommand(TCommandRow::ForAction("AID_ConeWarp", TActionProc(this, &TConeWarpCommand::DoConeWarp),
                                               WhenShapesSelectedDrawing)
                            .AndTool(tcConeWarp, [this] { ConeWarpSelection(); })
                            .OpensDialog()
                            .OnPalette({TPaletteGroup::Distort, 0, "dConeWarp", "Fit to Cone"}));
}

void TConeWarpCommand::DoConeWarp(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ConeWarp"), [this] { ConeWarpSelection(); });
}

void TConeWarpCommand::ConeWarpSelection()
{
    TRefList* list = FHost.ShapeList();
    if (!list || FHost.SelCount() == 0 || FHost.IsArmsJob() || FHost.IsCutMode())
        return;
    auto pieces = MakeRef<TRefList>();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (TShape* s = ShapeAt(*list, i); s->Selected)
            s->FlattenTo(*pieces);
    TBounds2D B = InvalidBounds;
    for (int32_t i = 0; i < pieces->Count(); ++i)
        B = BoundsUnion(B, ShapeAt(*pieces, i)->JobBounds());
    // A lone straight line has no area to bend: the cone would fold it onto one point.
    if (!BoundsValid(B) || !(BoundsWidth(B) > 0) || !(BoundsHeight(B) > 0))
        return;
    const QImage picture = ConeWarpLocal::RenderPreviewPicture(*pieces, B);
    if (picture.isNull())
        return;

    QWidget* pb = FHost.Canvas();
    TConeWarpDlg dlg(pb ? pb->window() : nullptr);
    TransMan().TranslateForm(&dlg);
    dlg.Connect({BoundsWidth(B), BoundsHeight(B)}, &picture, 0, nullptr);
    if (ShowFormModal(&dlg) != 1)
        return;

    auto cone = MakeRef<TWarpShapeCone2D>();
    cone->RecalcJtmFromSrc(B);
    cone->SetWarpData(dlg.WarpRes);
    cone->RecalcState();
    cone->RebuildGeo();
    cone->SetJobJTM(IdentityPosVector);
    // The band's middle goes onto the middle of the artwork.
    const TPointF c = cone->InterpolateArc(0.5f, 0.5f);
    const TPointF m{(B.Min.X + B.Max.X) / 2, (B.Min.Y + B.Max.Y) / 2};
    TPosVector shift = IdentityPosVector;
    shift.OriginPt = {m.X - c.X, m.Y - c.Y};
    cone->SetJobJTM(shift);
    TRefPtr<TWarpedGroup> group = TWarpedGroup::FromFlatShapes(cone.Get(), pieces.Get());
    if (!group)
        return;
    group->RebuildWarpedShapes();
    // The group stays on the artwork's layer.
    group->SetLayerID(ShapeAt(*pieces, 0)->LayerID());
    group->Selected = true;

    TRefPtr<TBezierShape> mark;
    if (dlg.UseTopAlignPt) {
        const TPointF p = PosVecToPt(cone->JobJTM(), dlg.TopAlignPt);
        TBezierCurvePtr curve = NewBezierCurve();
        curve->BeginUpdate();
        curve->MoveTo(p);
        curve->Lineto(TPointF{p.X - ConeWarpLocal::MarkHalfWidth, p.Y - ConeWarpLocal::MarkHeight});
        curve->Lineto(TPointF{p.X + ConeWarpLocal::MarkHalfWidth, p.Y - ConeWarpLocal::MarkHeight});
        curve->CloseCurrent(true);
        curve->EndUpdate();
        curve->SetIsSolid(true);
        mark = MakeRef<TBezierShape>(std::move(curve));
        mark->SetCol(AlignMarkColor);
        mark->SetToolNo(ctFoldPrint);
        mark->SetLayerID(group->LayerID());
        mark->SetName(TransStr(QStringLiteral("(__alignment mark__)")));
        mark->RecalcBounds();
        mark->Selected = true;
    }

    RunListChange(FHost, FChange, QStringLiteral("AID_ConeWarp"), false, [&] {
        TRefList* l = FHost.ShapeList();
        for (int32_t i = l->Count() - 1; i >= 0; --i)
            if (ShapeAt(*l, i)->Selected)
                l->Extract(i)->Release();
        AddShapeOwned(*l, TRefPtr<TShape>(group));
        if (mark)
            AddShapeOwned(*l, TRefPtr<TShape>(mark));
        return true;
    });
    // The host's selection refresh counts the selection first.
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

// The print-and-cut work: cutting contours built through the contour dialog (a
// print-and-cut group, or an editable cut-only shape), the release of logo cut curves into cut
// shapes, and the inserts of traced logos, bitmaps and imported SVG shapes. Job millimetres; logo
// outlines arrive in their bitmap's pixels.
#include "editor/job/PrintAndCut.h"

#include "editor/commands/ArrangeCommands.h"
#include "editor/job/JobHost.h"
#include "editor/view/CommandRow.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"

#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/WarpedShape.h"
#include "editor/dialogs/OffsetContourDlg.h"
#include "foundation/base/CutTool.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/SharedBitmapClass.h"
#include "text/SvgShapeConverter.h"
#include "weld/job/CurveConverters.h"
#include "foundation/text/TransMan.h"

#include <QImage>
#include <algorithm>
#include <climits>

namespace PrintAndCut {

constexpr uint32_t KissCutColor = 0xFF0080FF;
constexpr uint32_t DieCutColor = 0xFF008000;
// An untraced logo is fitted into this box (mm) when its resolution is unknown.
constexpr float LogoFitWidth = 127;
constexpr float LogoFitHeight = 152.4f;
// Resolutions up to this are taken as unknown.
constexpr float MinLogoDPI = 10;

// The highest Zorder among the list's entries (-1 for an empty list).
int32_t TopZorder(const TReleaseList& List)
{
    int32_t top = -1;
    for (int32_t i = 0; i < List.Count(); ++i)
        top = std::max(top, ShapeAt(List, i)->Zorder);
    return top;
}

// The cut shape released from a logo or logo group: its shape block (frame included), colour and
// layer, tool "cut", selected and named; nil for an invalid curve.
TRefPtr<TBezierShape> MakeReleasedCutShape(TBezierCurvePtr Curve, const TShape* Source)
{
    if (!Curve || !Curve->IsValid())
        return nullptr;
    auto s = MakeRef<TBezierShape>(std::move(Curve));
    s->FSD = Source->SD();
    s->SetCol(Source->Col());
    s->SetToolNo(ctCut);
    s->Selected = true;
    s->SetName(TransStr(QStringLiteral("(__Cut Contours__)")));
    s->RecalcBounds();
    s->SetLayerID(Source->LayerID());
    // Puts the copied frame onto the curve.
    s->Transform(IdentityPosVector);
    return s;
}

} // namespace PrintAndCut

TPrintAndCut::TPrintAndCut(IEditorHost& Host, IShapeListChange& Change, IJobHost& PrintCutHost, IDrawingView& View,
                           TArrangeCommands& Arrange)
    : FHost(Host), FChange(Change), FPrintCutHost(PrintCutHost), FView(View), FArrange(Arrange)
{
}

void TPrintAndCut::Install(ICommandRegistry& Commands)
{
    // Both only while drawing with a selection; a logo is made of anything but page marks alone.
    Commands.AddCommand(TCommandRow::ForAction(
        "AID_MakePrintAndCutLogo", TActionProc(this, &TPrintAndCut::DoMakePrintAndCutLogo), [](const TJobState& s) {
            return WhenDrawing(s) && s.SelCount > 0 && s.SelShapes > 0 && s.SelPageMarkGroups < s.SelShapes;
        }));
    Commands.AddCommand(TCommandRow::ForAction(
        "AID_ReleasePrintAndCut", TActionProc(this, &TPrintAndCut::DoReleasePrintAndCut), [](const TJobState& s) {
            return WhenDrawing(s) && s.SelCount > 0 && (s.SelLogoGroups > 0 || s.SelLogos > 0);
        }));
}

void TPrintAndCut::DoMakePrintAndCutLogo(QObject*)
{
    FHost.Guard(QStringLiteral("AID_MakePrintAndCutLogo"), [&] { MakePrintAndCutLogo(); });
}

void TPrintAndCut::DoReleasePrintAndCut(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ReleasePrintAndCut"), [&] { ReleasePrintAndCut(); });
}

// --- Cutting contours ----------------------------------------------------------------------------------------

void TPrintAndCut::MakePrintAndCutLogo()
{
    FHost.SetEditMode(TEditMode::Object);
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.IsCutMode() || FHost.SelCount() == 0)
        return;
    if (FHost.DeselectPageMarks() && FHost.SelCount() == 0) {
        FHost.DoSelectionChanged();
        return;
    }
    TRefPtr<TRefList> list = ed->ExtractSelectedGeoShapesEx(false);
    if (!list) {
        FHost.DoSelectionChanged();
        return;
    }
    const int32_t layer = ShapeAt(*list, 0)->LayerID();
    TOffsetContourDlg dlg;
    TransMan().TranslateForm(&dlg);
    dlg.Connect(list.Get());
    const TModalResult r = ShowFormModal(&dlg);
    const std::unique_ptr<TGeoCurve> contour = std::move(dlg.FFinalGeo);
    if (r != 1 || !contour) {
        // Shapes that gave no outline may have been deselected on the way.
        FHost.DoSelectionChanged();
        return;
    }
    if (dlg.IsCutOnly())
        PlaceEditableContour(contour.get(), dlg.ContourColor(), dlg.SendToFront(), layer);
    else
        PlacePrintAndCutGroup(contour.get(), *list, dlg.IsDieCut(), dlg.UseCustomDash(), layer);
}

void TPrintAndCut::PlaceEditableContour(TGeoCurve* Contour, uint32_t Col, bool ToFront, int32_t LayerID)
{
    TBezierCurvePtr curve = GeoToBzCurve(Contour);
    if (!curve)
        return;
    auto shape = MakeRef<TBezierShape>(std::move(curve));
    shape->SetCol(Col | 0xFF000000u);
    shape->SetIsSolid(true);
    shape->RecalcBounds();
    TRefList* shapes = FHost.ShapeList();
    ChangeShapeList(FChange, false, [&] {
        int32_t lowest = -1;
        for (int32_t i = 0; i < shapes->Count() && lowest < 0; ++i)
            if (ShapeAt(*shapes, i)->Selected)
                lowest = i;
        for (int32_t i = 0; i < shapes->Count(); ++i)
            ShapeAt(*shapes, i)->Selected = false;
        shape->Selected = true;
        shape->SetLayerID(LayerID);
        if (ToFront || lowest < 0)
            shapes->Add(shape.Detach());
        else
            shapes->Insert(lowest, shape.Detach());
        // Commands that sort by depth must see the new place.
        if (TShapeDocEditor* ed = FHost.DocEditor())
            ed->RecalcZOrder();
    });
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TPrintAndCut::PlacePrintAndCutGroup(TGeoCurve* Contour, const TReleaseList& List, bool DieCut, bool CustomDash,
                                         int32_t LayerID)
{
    TBezierCurvePtr curve = GeoToBzCurve(Contour);
    if (!curve)
        return;
    TShapeDoc* doc = FHost.CurrentDoc();
    if (doc)
        doc->ApplyCurrentPageMedia();
    auto contourShape = MakeRef<TBezierShape>(std::move(curve));
    if (DieCut) {
        contourShape->SetCol(PrintAndCut::DieCutColor);
        contourShape->SetIsSolid(false);
        contourShape->SetToolNo(ctPerf);
        contourShape->SetDashNo(CustomDash ? 3 : 1);
    } else {
        contourShape->SetCol(PrintAndCut::KissCutColor);
        contourShape->SetIsSolid(true);
        contourShape->SetToolNo(ctCut);
    }
    contourShape->RecalcBounds();

    auto group = MakeRef<TGroupShape>();
    group->SetName(TransStr(DieCut ? QStringLiteral("(__Die-Cut Group__)") : QStringLiteral("(__Kiss-Cut Group__)")));
    // A kiss cut keeps the die cut's perforations and drops other cut lines; a die cut the reverse.
    const int32_t skipTool = DieCut ? ctPerf : ctCut;
    // Logos are printed: their clones lose the cut curve in a kiss cut.
    auto addLogoClone = [&](const TLogoShape* logo) {
        TRefPtr<TShape> c = logo->Clone();
        if (!c)
            return;
        if (!DieCut) {
            (void)static_cast<TLogoShape*>(c.Get())->ReleaseCutCurve();
            c->SetToolNo(ctPrintOnly);
            // Bounded by what it prints now.
            c->RecalcBounds();
        }
        c->Selected = false;
        group->AddChild(std::move(c));
    };
    auto addClone = [&](const TShape* s) {
        if (TRefPtr<TShape> c = s->Clone()) {
            c->Selected = false;
            group->AddChild(std::move(c));
        }
    };
    for (int32_t i = 0; i < List.Count(); ++i) {
        TShape* s = ShapeAt(List, i);
        if (auto* g = dynamic_cast<TGroupShape*>(s)) {
            for (int32_t k = 0; k < g->GetCount(); ++k) {
                TShape* c = g->GetShapeItem(k);
                if (auto* logo = dynamic_cast<TLogoShape*>(c)) {
                    addLogoClone(logo);
                } else if (c->ToolNo() != skipTool) {
                    addClone(c);
                }
            }
        } else if (auto* logo = dynamic_cast<TLogoShape*>(s)) {
            addLogoClone(logo);
        } else if (s->ToolNo() != skipTool) {
            if (dynamic_cast<TWarpedShape*>(s) || dynamic_cast<TWarpedGroup*>(s))
                s->FlattenTo(group->List());
            else
                addClone(s);
        }
    }
    for (int32_t i = 0; i < group->GetCount(); ++i)
        group->GetShapeItem(i)->Selected = false;
    group->AddChild(std::move(contourShape));
    // The group's bounds as its own update makes them (every child, printed logos included, under
    // the identity frame): its stored copies, and so its undo and redo, compute the same.
    group->RecalcBounds();
    group->Selected = true;

    TRefList* shapes = FHost.ShapeList();
    ChangeShapeList(FChange, true, [&] {
        for (int32_t i = shapes->Count() - 1; i >= 0; --i)
            if (ShapeAt(*shapes, i)->Selected)
                shapes->Extract(i)->Release();
        for (int32_t i = 0; i < shapes->Count(); ++i)
            ShapeAt(*shapes, i)->Selected = false;
        group->SetLayerID(LayerID);
        group->Zorder = PrintAndCut::TopZorder(*shapes) + 1;
        shapes->Add(group.Detach());
        // The page goes on inside the step, so that its redo brings the page back with the group.
        UserPaperSize().Enabled = true;
        if (doc) {
            doc->ApplyCurrentPageMedia();
            doc->RecalcJobType();
        }
    });
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

// --- Release -------------------------------------------------------------------------------------------------

void TPrintAndCut::ReleasePrintAndCut()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* shapes = FHost.ShapeList();
    if (!shapes)
        return;
    if (ed)
        ed->RecalcZOrder();
    FChange.BeginChange(false);
    try {
        // Logo shapes stay in the list; logo groups leave it (their shares held here).
        std::vector<TShape*> logos;
        std::vector<TRefPtr<TLogoGroup>> groups;
        std::vector<TShape*> order;
        for (int32_t i = shapes->Count() - 1; i >= 0; --i) {
            TShape* s = ShapeAt(*shapes, i);
            if (!s->Selected)
                continue;
            if (dynamic_cast<TLogoShape*>(s)) {
                order.push_back(s);
            } else if (auto* g = dynamic_cast<TLogoGroup*>(s)) {
                shapes->Extract(i);
                groups.push_back(TRefPtr<TLogoGroup>::Adopt(g));
                order.push_back(g);
            }
        }
        if (order.empty()) {
            FChange.EndChange(false);
            FHost.DoSelectionChanged();
            FHost.doRedraw();
            GlobalPropertyHub().StateChanged();
            return;
        }
        // New top-level shapes go above every entry left: Zorder also numbers group children,
        // so the list's count would land them in the middle.
        int32_t next = PrintAndCut::TopZorder(*shapes) + 1;
        for (TShape* item : order) {
            if (auto* logo = dynamic_cast<TLogoShape*>(item)) {
                if (TRefPtr<TBezierShape> cut = PrintAndCut::MakeReleasedCutShape(logo->ReleaseCutCurve(), logo)) {
                    cut->Zorder = next++;
                    shapes->Add(cut.Detach());
                    logo->Selected = false;
                }
                logo->SetToolNo(ctPrintOnly);
                // Bounded by what it prints now.
                logo->RecalcBounds();
                continue;
            }
            auto* lg = static_cast<TLogoGroup*>(item);
            auto members = MakeRef<TGroupShape>();
            members->SetLayerID(lg->LayerID());
            members->Zorder = lg->Zorder;
            for (int32_t k = 0; k < lg->InnerList().Count(); ++k)
                if (TRefPtr<TShape> c = ShapeAt(lg->InnerList(), k)->Clone())
                    members->AddChild(std::move(c));
            if (members->GetCount() == 1) {
                // A single member takes the group's place in the order.
                TShape* m = static_cast<TShape*>(members->List().Extract(0));
                m->Zorder = lg->Zorder;
                m->SetLayerID(lg->LayerID());
                m->Selected = false;
                shapes->Add(m);
            } else if (members->GetCount() > 1) {
                members->Zorder = next++;
                members->RecalcBounds();
                shapes->Add(members.Detach());
            }
            if (TBezierCurve* cc = lg->CutCurve(); cc && cc->IsValid())
                if (TRefPtr<TBezierShape> cut = PrintAndCut::MakeReleasedCutShape(cc->Clone(), lg)) {
                    cut->Zorder = next++;
                    shapes->Add(cut.Detach());
                }
        }
        groups.clear();
        SortShapeList(*shapes, [](const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; });
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(true);
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

// --- Inserts ----------------------------------------------------------------------------------------------

void TPrintAndCut::InsertLogo(const QString& AName, const std::shared_ptr<ISharedBMIntf>& ABitmap,
                              const TGPGraphicsPath* ABasePath, const TGPGraphicsPath* ACutPath, float OffetVal,
                              float BleedOS, bool WantBleed, bool WantClip, bool InnerBleed, uint32_t BleedCol,
                              float ADPI)
{
    if (!FHost.ShapeList() || !ABitmap || !ABitmap->BM() || ABitmap->BM()->isNull())
        return;
    FHost.ExitNodeEdit();
    TPageDrawer* pd = FHost.GetPageDrawer();
    if (pd)
        pd->ApplyCurrPageMediaSettings();
    auto logo = MakeRef<TLogoShape>(ABitmap, PathDataToBezierCurve(ABasePath), PathDataToBezierCurve(ACutPath));
    logo->SetOffetVal(OffetVal);
    logo->SetBleedOS(BleedOS);
    logo->SetWantBleed(WantBleed);
    logo->SetWantClip(WantClip);
    logo->SetInnerBleed(InnerBleed);
    logo->SetCol(BleedCol);
    logo->SetToolNo(ctCut);
    logo->RecalcBounds();
    TPosVector frame = IdentityPosVector;
    if (ADPI > PrintAndCut::MinLogoDPI) {
        const float s = 25.4f / ADPI;
        frame = TPosVector{{0, 0}, {s, 0}, {0, s}};
    } else {
        const TBounds2D jb = logo->JobBounds();
        const float w = BoundsWidth(jb), h = BoundsHeight(jb);
        if (!(w > 0) || !(h > 0))
            return;
        const float k = std::min(PrintAndCut::LogoFitWidth / w, PrintAndCut::LogoFitHeight / h);
        const float fw = w * k, fh = h * k;
        const TBounds2D inner = pd ? RectFToBounds(pd->InnerArea()) : MakeBoundsXY(0, 0, fw, fh);
        const float x = inner.Min.X + (BoundsWidth(inner) - fw) / 2;
        const float y = inner.Min.Y + (BoundsHeight(inner) - fh) / 2;
        frame = AffineBoundsToBounds(logo->PureBounds(), MakeBoundsXY(x, y, x + fw, y + fh));
    }
    logo->Transform(frame);
    AddLogoOnTop(std::move(logo), AName);
}

void TPrintAndCut::AddLogoOnTop(TRefPtr<TLogoShape> Logo, const QString& AName)
{
    // A new logo is the only selected shape, on the active layer, above every other.
    Logo->pSD()->IsLine = false;
    Logo->pSD()->IsRound = false;
    Logo->RecalcBounds();
    Logo->SetLayerID(FHost.DocEditor() ? FHost.DocEditor()->GetActiveLayerID() : 0);
    Logo->SetName(AName);
    TRefList* shapes = FHost.ShapeList();
    for (int32_t i = 0; i < shapes->Count(); ++i)
        ShapeAt(*shapes, i)->Selected = false;
    Logo->Selected = true;
    Logo->Zorder = PrintAndCut::TopZorder(*shapes) + 1;
    shapes->Add(Logo.Detach());
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

void TPrintAndCut::InsertLogoBM(const QString& AName, const std::shared_ptr<ISharedBMIntf>& ABitmap, float DPI)
{
    if (!FHost.ShapeList() || !ABitmap || !ABitmap->BM() || ABitmap->BM()->width() == 0 || ABitmap->BM()->height() == 0)
        return;
    TRefPtr<TLogoShape> logo = MakeBitmapLogoShape(ABitmap, BitmapLogoFrame(DPI));
    if (!logo)
        return;
    AddLogoOnTop(std::move(logo), AName);
}

TGroupShape* TPrintAndCut::InsertSVGObj(TMSvgObj* ASVG, bool UseLayerCol, bool StoreNativeFills)
{
    if (!ASVG)
        return nullptr;
    FHost.ExitNodeEdit();
    return AddImportedGroup(ConvertSvgTree(ASVG, UseLayerCol, StoreNativeFills));
}

TGroupShape* TPrintAndCut::InsertSVGGroup(TRefPtr<TGroupShape> Group)
{
    FHost.ExitNodeEdit();
    return AddImportedGroup(std::move(Group));
}

TShape* TPrintAndCut::HandOverSvgShapes(TRefPtr<TGroupShape> Shapes, bool AsLayer)
{
    TShape* added = nullptr;
    FChange.BeginAddingShapes(true);
    // Drawn once, by the fit below: not after the centring, nor after the insert.
    FPrintCutHost.BeginRenderHold();
    try {
        FHost.ExitNodeEdit();
        TGroupShape* g = AddImportedGroup(std::move(Shapes), false);
        added = g;
        if (g) {
            g->SetIsLayer(AsLayer);
            TRefList* shapes = FHost.ShapeList();
            const int32_t at = shapes->IndexOf(g);
            // One shape inside the group: it stands alone under the group's name.
            if (!AsLayer && at >= 0 && g->List().Count() == 1) {
                TRefPtr<TShape> child(g->GetShapeItem(0));
                TRefPtr<TShape> group = TRefPtr<TShape>::Adopt(static_cast<TShape*>(shapes->Extract(at)));
                g->List().FreeRefs();
                child->SetName(g->Name());
                child->Selected = true;
                added = child.Get();
                shapes->Add(child.Detach());
            }
        }
        if (TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr)
            doc->RecalcJobType();
    } catch (...) {
        FPrintCutHost.EndRenderHold();
        FChange.AbortChange();
        throw;
    }
    FPrintCutHost.EndRenderHold();
    FChange.EndChange(true);
    FHost.DoSelectionChanged();
    if (!FView.doZoomAll(0))
        FHost.doRedraw();
    return added;
}

TGroupShape* TPrintAndCut::InsertSVGShapes(const QByteArray& AStream, bool StoreNativeFills, float aDefUnits)
{
    FHost.ExitNodeEdit();
    return AddImportedGroup(ImportSvgShapes(AStream, aDefUnits, StoreNativeFills));
}

TGroupShape* TPrintAndCut::AddImportedGroup(TRefPtr<TGroupShape> Group, bool Redraw)
{
    TRefList* shapes = FHost.ShapeList();
    if (!Group || !shapes)
        return nullptr;
    TGroupShape* g = Group.Get();
    // One step with the move to the page centre, also for callers that open no bracket.
    FChange.BeginAddingShapes(false);
    try {
        g->FilterRedundantGroups();
        g->RecalcBounds();
        g->SetLayerID(FHost.DocEditor() ? FHost.DocEditor()->GetActiveLayerID() : 0);
        for (int32_t i = 0; i < shapes->Count(); ++i)
            ShapeAt(*shapes, i)->Selected = false;
        g->Selected = true;
        g->Zorder = PrintAndCut::TopZorder(*shapes) + 1;
        shapes->Add(Group.Detach());
        FHost.DoSelectionChanged();
        FArrange.CenterSelectionOnPage();
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(true);
    FHost.DoSelectionChanged();
    if (Redraw)
        FHost.doRedraw();
    return g;
}

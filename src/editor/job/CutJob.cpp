// The cut job: backing up the document's list into a job list of clones, placing, regrouping and
// mirroring them, the cut cells of the job-layers panel, and the job paths handed to the cut maker.
// Job millimetres with y down; job paths are flipped to the cutter's y up.
#include "editor/job/CutJob.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/WarpedShape.h"
#include "editor/job/JobHost.h"
#include "editor/view/EditorHost.h"
#include "foundation/base/CutTool.h"
#include "foundation/text/ColorNames.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "platform/PathData.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace CutJob {

// BackupShapes gives this colour to every clone when all is sent as a single cut. The job then has
// one colour and so one cell, which BuildCutCells recognises by this value to label it.
constexpr uint32_t SingleCutColor = 0xFF404040;
// The distance from one cell's top to the next in panel pixels; BuildCutCells also multiplies it
// by the number of cells for the panel's height.
constexpr float CellHeight = 176;
constexpr float ThumbsPanelWidth = 145;

// Ascending order is part of the result: PlaceColoursForSending searches the colours with
// lower_bound, and the cells appear in this order.
std::vector<uint32_t> SortedUnique(std::vector<uint32_t> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Leaves of the tree; registration-mark groups count as leaves.
void CollectLeaves(TShape* s, std::vector<TShape*>& out)
{
    if (s->IsGroup() && !s->IsArmsGroup()) {
        for (int32_t i = 0; i < s->GetCount(); ++i)
            CollectLeaves(s->GetChild(i), out);
        return;
    }
    out.push_back(s);
}

// The alignment marks of the colour-layer groups under s (also inside other groups), once for each
// colour a group uses, as shapes of that colour.
void CollectLayerMarks(const TShape* s, std::vector<TRefPtr<TShape>>& out)
{
    auto* g = dynamic_cast<const TGroupShape*>(s);
    if (!g || g->IsArms() || g->IsPageMarksGroup())
        return;
    // A group that is no colour layer has no marks of its own, but its children may be such
    // layers, so the search goes down into it.
    if (!g->IsLayer()) {
        for (int32_t i = 0; i < g->GetCount(); ++i)
            CollectLayerMarks(g->GetChild(i), out);
        return;
    }
    std::unique_ptr<TGPGraphicsPath> marks = g->BuildLayerMarks();
    if (!marks)
        return;
    // The same marks are made again for each colour: a layer group using two colours gives two
    // mark shapes, and each colour cut on its own carries its marks.
    for (uint32_t c : g->ExtractUsedColors())
        if (TRefPtr<TBezierShape> m = PathDataToBezierShape(marks.get())) {
            m->SetColRecurs(c);
            out.push_back(TRefPtr<TShape>(std::move(m)));
        }
}

bool IsFoldOrPerfTool(int32_t tool)
{
    return tool == ctFold || tool == ctFoldPrint || tool == ctPerf || tool == ctPerfPrint;
}

// Three closed figures in a 53.15 square frame: the square, a circle and a triangle.
std::unique_ptr<TGPGraphicsPath> BuildForceTestOutline()
{
    auto p = std::make_unique<TGPGraphicsPath>();
    const float w = 53.15f;
    p->AddLines({{0, 0}, {w, 0}, {w, w}, {0, w}, {0, 0}});
    p->CloseFigure();
    // k is about 0.5523 * r (0.5523 * 21.46 = 11.85), the usual control distance with which four
    // cubic curves come close to a circle. The arcs start at the right-hand point and each begins
    // where the last one ended.
    const float cx = 26.57f, cy = 26.57f, r = 21.46f, k = 11.85f;
    p->AddBezier(cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    p->AddBezier(cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    p->AddBezier(cx - r, cy, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    p->AddBezier(cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    p->CloseFigure();
    p->AddLines({{41.09f, 35.82f}, {26.57f, 10.68f}, {12.06f, 35.82f}, {41.09f, 35.82f}});
    p->CloseFigure();
    return p;
}

} // namespace CutJob

using namespace CutJob;

// One value for all jobs: MoveToMatOrigin writes it when it has built a registration-mark group
// and leaves it alone otherwise.
TPointF TCutJob::ArmsJobSize{0, 0};

// The fold and perforation tools share a job tool with their print variants; all other numbers,
// unknown ones too, become the blade.
int32_t TCutJob::JobToolID(int32_t ToolNo)
{
    switch (ToolNo) {
    case ctFold:
    case ctFoldPrint: return jtFold;
    case ctPerf:
    case ctPerfPrint: return jtPerf;
    default: return jtBlade;
    }
}

TCutJob::TCutJob(IEditorHost& Host, IJobHost& JobHost, QWidget* Parent) : FHost(Host), FJobHost(JobHost)
{
    SetupCutJobControls(Parent);
}

// Creates the controls hidden under Parent, which owns them; the job keeps plain pointers. Both
// check boxes call back into this object through lambdas that use it directly.
void TCutJob::SetupCutJobControls(QWidget* Parent)
{
    auto* cut = new QCheckBox(QStringLiteral("Cut contours"), Parent);
    cut->setObjectName(QStringLiteral("cCutMode"));
    cut->hide();
    QObject::connect(cut, &QCheckBox::toggled, cut,
                     [this] { FHost.Guard(QStringLiteral("cCutModeChange"), [&] { cCutModeChange(); }); });
    FCutModeCheck = cut;
    auto* fin = new QCheckBox(QStringLiteral("Final Print"), Parent);
    fin->setObjectName(QStringLiteral("cFinalPrint"));
    fin->hide();
    QObject::connect(fin, &QCheckBox::toggled, fin,
                     [this] { FHost.Guard(QStringLiteral("cFinalPrintChange"), [&] { cFinalPrintChange(); }); });
    FFinalPrintCheck = fin;
    auto* box = new QScrollArea(Parent);
    box->setObjectName(QStringLiteral("VertScrollBox1"));
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->hide();
    auto* thumbs = new QWidget();
    thumbs->setObjectName(QStringLiteral("pbThumbs"));
    // Height 0 while there are no cells; BuildCutCells sets the height that fits them.
    thumbs->resize(int(ThumbsPanelWidth), 0);
    // The scroll area takes ownership of the panel here, which is why the panel was made without a
    // parent.
    box->setWidget(thumbs);
    FThumbsBox = box;
    FThumbs = thumbs;
    auto* preview = new QPushButton(QStringLiteral("Preview"), Parent);
    preview->setObjectName(QStringLiteral("dPreview"));
    preview->hide();
    FPreviewButton = preview;
}

// The new generation puts every kept cell picture out of date. TCutCellPanel recognises shapes by
// address among other things, and addresses can be used again once the old shapes are freed.
void TCutJob::ReleaseCells()
{
    ++FCellsGeneration;
    FCells.clear();
    FActiveCellIndex = -1;
}

// --- Entering and leaving cut mode ----------------------------------------------------------------------

void TCutJob::BackupShapes()
{
    LogMsg(QStringLiteral("BackupShapes"));
    ReleaseCells();
    TShapeDocEditor* ed = FHost.DocEditor();
    TShapeDoc* doc = ed ? ed->CurrDoc() : nullptr;
    // A second backup starts again from the document's list; the job list it replaces is dropped,
    // so the document's list is never taken for the job's.
    if (FSavedShapes) {
        // Puts the document's list back in place and drops the job list that the swap hands out.
        TRefList::Return(FJobHost.SwapShapeList(FSavedShapes));
        FSavedShapes = nullptr;
        if (doc)
            doc->Restore();
    }
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return;
    // The job changes the paper setting and the page marks flag; both are noted before that, for
    // RestoreShapes to put back.
    FSavedUsePaper = UserPaperSize().Enabled;
    FSavedHasPageMarks = GetHasPageMarks();
    FHost.ResetLayerAttrCache();
    // Without a document editor no option can limit the job, so all shapes are taken, selected or
    // not.
    const bool sendAll = !ed || ed->pSendAllShapesToCut();
    const bool singleCut = ed && ed->pSendAllSingleCut() && !UserPaperSize().Enabled;
    const TBounds2D inner = FHost.GetInnerArea();
    auto* job = new TRefList();
    bool layerCached = false; // the emptied cache names layer -1, which shapes may carry
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        if (s->IsHidden())
            continue;
        if (doc) {
            const bool hidden = FJobHost.CachedLayerIsHidden(doc, s->LayerID(), !layerCached);
            layerCached = true;
            if (hidden)
                continue;
        }
        if (!s->Selected && !sendAll)
            continue;
        // With a tolerance of 0 a shape reaching even slightly over the inner area is left out of
        // the job.
        if (!BoundsInsideTol(s->JobBounds(), inner, 0))
            continue;
        // The job moves, recolours and regroups its shapes; working on clones leaves the
        // document's own untouched.
        TRefPtr<TShape> c = s->Clone();
        if (!c)
            continue;
        c->Selected = true;
        if (singleCut)
            c->SetColRecurs(SingleCutColor);
        AddShapeOwned(*job, std::move(c));
    }
    // From here the frame's working list is the job's, and the document's list waits in
    // FSavedShapes. A non-null FSavedShapes is what marks a running job for a second backup and
    // for RestoreShapes.
    FSavedShapes = FJobHost.SwapShapeList(job);
    if (doc)
        doc->Backup();
    if (ed)
        ed->SetCurrShapeList(job);
    FHost.DoSelectionChanged();
}

// Undoes BackupShapes: the document's list, paper setting and page marks flag return. With no
// backup to restore it only drops the cells, so calling it twice does no harm.
void TCutJob::RestoreShapes()
{
    LogMsg(QStringLiteral("RestoreShapes"));
    ReleaseCells();
    if (!FSavedShapes)
        return;
    // The swap hands out the job list, but it is kept until the editor names the document's list
    // again and the job's undo steps are gone; released sooner, both would still refer to it.
    TRefList* job = FJobHost.SwapShapeList(FSavedShapes);
    FSavedShapes = nullptr;
    TShapeDocEditor* ed = FHost.DocEditor();
    if (ed) {
        ed->SetCurrShapeList(FHost.ShapeList());
        // The cut job's undo steps go before the list they name.
        if (TShapeDoc* doc = ed->CurrDoc())
            doc->Restore();
    }
    TRefList::Return(job);
    SetHasPageMarks(FSavedHasPageMarks);
    UserPaperSize().Enabled = FSavedUsePaper;
    FHost.DoSelectionChanged();
}

// Drops the saved list without putting it back. A RestoreShapes after this finds nothing saved and
// only clears the cells.
void TCutJob::ReleaseJob()
{
    ReleaseCells();
    TRefList::Return(FSavedShapes);
    FSavedShapes = nullptr;
}

// Turns the cloned list into what will be cut. Either all of it becomes one registration-mark
// group, or it is flattened, split and sorted by colour, and each colour is placed near the
// origin. Page size, selection and cells are then derived from the new list, so these steps follow
// the regrouping.
void TCutJob::MoveToMatOrigin(bool RegroupIfArms)
{
    TRefList* const Shapes = FHost.ShapeList();
    LogMsg(QStringLiteral("MoveToMatOrigin: ") + (RegroupIfArms ? QStringLiteral("-1") : QStringLiteral("0")));
    ReleaseCells();
    if (!Shapes)
        return;
    if (FCutModeCheck) {
        // setChecked runs cCutModeChange at once when the state changes. The raised counter holds
        // back the redraw there, as the list is only half prepared.
        ++FUpdating;
        FCutModeCheck->setChecked(false);
        --FUpdating;
    }
    TRefPtr<TGroupShape> arms;
    if (RegroupIfArms) {
        // A group that comes back has taken the shapes out of the list, so once it is added below
        // it stands at index 0, where BuildCutCells and BuildGPPathListsArms look for it.
        arms = BuildArmsGroup();
        if (!arms) {
            UserPaperSize().Enabled = false;
            SetHasPageMarks(false);
        } else if (arms->BuildJobGraphicPathsForARMS().empty()) {
            // Nothing to cut: the shapes that went into the group are gone with it.
            arms = nullptr;
        }
    }
    if (arms) {
        const TBounds2D b = arms->JobBounds();
        // Invalid bounds are stored as size 0 x 0, not as the difference of meaningless corners.
        ArmsJobSize = BoundsValid(b) ? TPointF{BoundsWidth(b), BoundsHeight(b)} : TPointF{0, 0};
        AddShapeOwned(*Shapes, TRefPtr<TShape>(std::move(arms)));
    } else {
        // Done before the flattening and sorting, so that the page marks do not end up as a colour
        // with a cell of its own.
        RemovePageMarksGroup();
        // The layer groups go in the flattening: their marks are taken first and join each colour.
        std::vector<TRefPtr<TShape>> marks;
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            CollectLayerMarks(ShapeAt(*Shapes, i), marks);
        // False flattens every shape; the selection plays no part in it.
        FlattenShapeList(false);
        SortShapesByColor();
        for (TRefPtr<TShape>& m : marks)
            AddShapeOwned(*Shapes, std::move(m));
    }
    // Asked after the list has its final form, and kept for the decisions below.
    const bool hasArms = FHost.IsArmsJob();
    AutoSetPrinterSize();
    if (!hasArms)
        UserPaperSize().Enabled = false;
    if (TPageDrawer* pd = FHost.GetPageDrawer()) {
        pd->SetIsCutMode(FHost.IsCutMode());
        pd->SetIsCutStage(FCutModeCheck && FCutModeCheck->isChecked());
        pd->ApplyCurrPageMediaSettings();
        pd->SetJobBounds(BoundsToRectF(CalcPageJobBounds()));
        pd->ApplyCurrPageMediaSettings();
    }
    // Read after the page drawer has the new job bounds and media settings, as it is the drawer's
    // own inner area.
    FAvailSendBounds = GetAvailBounds();
    if (!hasArms)
        PlaceColoursForSending();
    // Only the registration-mark group starts selected. For a colour job all shapes are cleared
    // here, and SetActiveCell(0) below selects those of the first colour.
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        s->Selected = hasArms && s->IsArmsGroup();
    }
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    BuildCutCells();
    if (!FCells.empty()) {
        SetActiveCell(0);
        FHost.DoSelectionChanged();
        FHost.doRedraw();
        if (FThumbs)
            FThumbs->update();
        GlobalPropertyHub().StateChanged();
    }
}

// --- Regrouping, flattening and sorting ----------------------------------------------------------------

TRefPtr<TGroupShape> TCutJob::BuildArmsGroup()
{
    TRefList* const Shapes = FHost.ShapeList();
    // Leaves before anything is taken out, so the list is still whole for the colour path of
    // MoveToMatOrigin.
    if (!FHost.IsArmsLogo())
        return nullptr;
    auto group = MakeRef<TGroupShape>();
    group->SetIsArms(true);
    TBounds2D marks = InvalidBounds;
    for (int32_t i = 0; i < Shapes->Count(); ++i)
        if (TShape* s = ShapeAt(*Shapes, i); s->IsPageMarksGroup()) {
            marks = s->JobBounds();
            break;
        }
    SetHasPageMarks(FHost.HasPagemarks(false));
    // Warp groups go in as their flat pieces.
    for (int32_t i = Shapes->Count() - 1; i >= 0; --i)
        if (dynamic_cast<TWarpedGroup*>(ShapeAt(*Shapes, i))) {
            // Extract hands over the list's reference and Adopt takes it without counting again,
            // so the warp group is freed when this holder goes.
            TRefPtr<TShape> w = TRefPtr<TShape>::Adopt(static_cast<TShape*>(Shapes->Extract(i)));
            TRefPtr<TRefList> pieces = MakeRef<TRefList>();
            w->FlattenTo(*pieces);
            // Inserting from the last piece to the first at the same index keeps their order: of A
            // and B, B goes in first and A then pushes it back. The outer loop runs downwards, so
            // the places still to be visited do not shift.
            for (int32_t k = pieces->Count() - 1; k >= 0; --k)
                Shapes->Insert(i, pieces->Extract(k));
        }
    const TBounds2D inner = FHost.GetInnerArea();
    // Shapes may reach 5 mm beyond the page marks. Without marks this test is left out and the
    // inner area alone decides.
    const TBounds2D marksArea = BoundsValid(marks) ? BoundsInflate(marks, 5) : InvalidBounds;
    std::vector<TRefPtr<TShape>> kept;
    bool foldSeen = false;
    // Taking shapes from the end avoids shifting the rest, but collects them in reverse; the
    // second loop walks kept backwards to give the group its original order.
    for (int32_t i = Shapes->Count() - 1; i >= 0; --i) {
        TRefPtr<TShape> s = TRefPtr<TShape>::Adopt(static_cast<TShape*>(Shapes->Extract(i)));
        bool stays = s->IsPageMarksGroup();
        // Page marks stay in any case. Another shape must lie wholly inside the inner area and, if
        // there are marks, inside the widened area around them; otherwise it is dropped from the
        // job.
        if (!stays)
            stays = BoundsInsideTol(s->JobBounds(), inner, 0) &&
                    (!BoundsValid(marksArea) || BoundsInsideTol(s->JobBounds(), marksArea, 0));
        if (!stays)
            continue; // released here
        s->Selected = false;
        foldSeen = foldSeen || IsFoldOrPerfTool(s->ToolNo());
        kept.push_back(std::move(s));
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        group->AddChild(std::move(*it));
    if (group->GetCount() == 0)
        return nullptr;
    group->RecalcBounds();
    // A single child has nothing to weld with. One fold or perforation tool among the kept shapes
    // turns welding off for the group, so these lines stay paths of their own with their own tool.
    if (group->GetCount() >= 2 && !foldSeen) {
        std::unique_ptr<TGPGraphicsPath> welded = group->BuildWeldedShapePathNew();
        // The test stands before the move, after which the pointer would be null. A failed weld
        // thus switches the welded path off.
        group->SetUseWelded(welded != nullptr);
        group->SetWeldedPath(std::move(welded));
    }
    return group;
}

void TCutJob::RemovePageMarksGroup()
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return;
    for (int32_t i = 0; i < Shapes->Count(); ++i)
        if (ShapeAt(*Shapes, i)->IsPageMarksGroup()) {
            // The order is recalculated while the group is still in the list.
            if (TShapeDocEditor* ed = FHost.DocEditor())
                ed->RecalcZOrder();
            // Found by identity: Zorder also numbers children, so it is no list index.
            Shapes->Extract(i)->Release();
            // Stops at the first group found; going on would also skip the shape that has moved
            // into its place.
            return;
        }
}

// Replaces shapes by their flat pieces in the same order. The new list is complete before the old
// one is emptied.
void TCutJob::FlattenShapeList(bool OnlySelected)
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return;
    TRefPtr<TRefList> out = MakeRef<TRefList>();
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        // A plain path's flat copy is a copy of it: the job's own path stays (it was copied once
        // already, and a dense design's points are many).
        if ((s->Selected || !OnlySelected) && !(s->ClassID() == cidBezierShape && s->GetBzr()))
            s->FlattenTo(*out);
        else
            AddShapeRef(*out, s);
    }
    // Shapes kept as they are have a reference in the new list by now, so clearing the old list
    // frees just those that were replaced.
    Shapes->FreeRefs();
    Shapes->AddRefs(out.Get());
}

// Splits mixed groups by colour and lines everything up by ascending colour, keeping the list's
// order within each colour. A group with red and blue children becomes two groups, one in each
// run. The other job steps can then go by the colour of top-level shapes.
void TCutJob::SortShapesByColor()
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return;
    std::vector<TShape*> leaves;
    for (int32_t i = 0; i < Shapes->Count(); ++i)
        CollectLeaves(ShapeAt(*Shapes, i), leaves);
    // Colours come from the leaves, not from the groups, so a colour used only deep inside a group
    // still gets its run.
    std::vector<uint32_t> cols;
    for (TShape* s : leaves)
        if (!s->IsGroup())
            cols.push_back(s->Col());
    cols = SortedUnique(std::move(cols));
    TRefPtr<TRefList> out = MakeRef<TRefList>();
    for (uint32_t c : cols)
        for (int32_t i = 0; i < Shapes->Count(); ++i) {
            TShape* s = ShapeAt(*Shapes, i);
            if (auto* g = dynamic_cast<TGroupShape*>(s)) {
                // The group's part in colour c; no clone means it adds nothing to this run.
                // PropagateCol then gives the part that colour, so that its own Col answers c.
                if (TRefPtr<TGroupShape> cg = g->CloneColGroup(c)) {
                    cg->PropagateCol(c);
                    AddShapeOwned(*out, TRefPtr<TShape>(std::move(cg)));
                }
            } else if (s->Col() == c) {
                // A plain path has one colour: it moves into the sorted list as it is.
                if (s->ClassID() == cidBezierShape && s->GetBzr())
                    AddShapeRef(*out, s);
                else if (TRefPtr<TShape> cl = s->Clone())
                    AddShapeOwned(*out, std::move(cl));
            }
        }
    Shapes->FreeRefs();
    Shapes->AddRefs(out.Get());
}

// Looks at top-level shapes without going into groups, which is enough once SortShapesByColor has
// split them.
std::vector<uint32_t> TCutJob::GetShapeListColors() const
{
    TRefList* const Shapes = FHost.ShapeList();
    std::vector<uint32_t> cols;
    if (Shapes)
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            cols.push_back(ShapeAt(*Shapes, i)->Col());
    return SortedUnique(std::move(cols));
}

TBounds2D TCutJob::CalcPageJobBounds() const
{
    TRefList* const Shapes = FHost.ShapeList();
    TBounds2D b = InvalidBounds;
    if (!Shapes)
        return b;
    const TBounds2D inner = FHost.GetInnerArea();
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        TBounds2D jb = s->JobBounds();
        // Tested on the bare bounds: padding added below cannot bring in a shape that lies outside
        // the area.
        if (!BoundsOverlapTol(jb, inner, 0))
            continue;
        // Without page marks a logo needs room around it for its own marks, so its share of the
        // bounds grows by the current padding.
        if (s->IsLogo() && !GetHasPageMarks())
            jb = BoundsInflate(jb, ShapeUnit().CurrentMarkPadding);
        b = BoundsUnion(b, jb);
    }
    return b;
}

// Moves each colour so that its bounds begin 5 mm from the left and end 5 mm above the inner
// area's bottom edge. sendTogether uses one shift for all colours, which keeps them in register,
// and sendAbsolutePos moves nothing.
void TCutJob::PlaceColoursForSending()
{
    TRefList* const Shapes = FHost.ShapeList();
    TShapeDocEditor* ed = FHost.DocEditor();
    const TSendToOriginMethod method = ed ? ed->pSendToOriginMethod() : sendToOrigin;
    const TBounds2D inner = FHost.GetInnerArea();
    const std::vector<uint32_t> cols = GetShapeListColors();
    std::vector<TBounds2D> colBounds(cols.size(), InvalidBounds);
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        TBounds2D t = s->JobBounds();
        // A layer group needs 2.5 mm more on each side to count as inside, but its plain bounds
        // are what is joined below.
        if (auto* g = dynamic_cast<TGroupShape*>(s); g && g->IsLayer())
            t = BoundsInflate(t, 2.5f);
        // Binary search in the sorted colours; it gives the first entry not below the colour, so
        // equality still has to be checked.
        const auto k = std::lower_bound(cols.begin(), cols.end(), s->Col());
        if (BoundsInsideTol(t, inner, 0) && k != cols.end() && *k == s->Col()) {
            TBounds2D& bk = colBounds[size_t(k - cols.begin())];
            bk = BoundsUnion(bk, s->JobBounds());
        }
    }
    // All bounds are gathered before the first shape moves; taken during the moves they would mix
    // old and new places.
    TBounds2D all = InvalidBounds;
    for (const TBounds2D& b : colBounds)
        if (BoundsValid(b))
            all = BoundsUnion(all, b);
    if (method == sendAbsolutePos)
        return;
    for (size_t k = 0; k < cols.size(); ++k) {
        TBounds2D b = method == sendTogether ? all : colBounds[k];
        if (!BoundsValid(b))
            b = inner;
        // Scale 1 and a shift. With b from x 30 and down to y 200, and an inner area ending at y
        // 600, the shift is -25 and 395: the left edge comes to 5 and the lower edge to 595.
        const TPosVector frame = MakePosVector(1, 1, 5 - b.Min.X, inner.Max.Y - b.Max.Y - 5);
        for (int32_t i = 0; i < Shapes->Count(); ++i) {
            TShape* s = ShapeAt(*Shapes, i);
            // The colours are unique, so a shape matches one turn of the outer loop and is moved
            // once at most. Shapes not wholly inside the area stay where they are.
            if (s->Col() == cols[k] && BoundsInsideTol(s->JobBounds(), inner, 0))
                s->Transform(frame);
        }
    }
}

// --- Cut cells -------------------------------------------------------------------------------------------

void TCutJob::BuildCutCells()
{
    TRefList* const Shapes = FHost.ShapeList();
    ReleaseCells();
    TShapeDocEditor* ed = FHost.DocEditor();
    if (ed)
        ed->SetActiveCol(0);
    // Nothing to show: the panel shrinks to height 0 and no print mode message is sent.
    if (!FJobHost.HasShapes()) {
        if (FThumbs)
            FThumbs->resize(int(ThumbsPanelWidth), 0);
        return;
    }
    const float picLeft = (ThumbsPanelWidth - 120) / 2 - 3;
    // Lays out cell i in panel pixels, each one CellHeight below the last. Cell 1 has its picture
    // at y 191 to 306, its text from 316 and its lower edge at 352.
    auto makeCell = [&](int32_t i) {
        TJobCell c;
        c.Index = i;
        const float dy = CellHeight * float(i);
        c.PicBounds = TRectF(picLeft, 15 + dy, picLeft + 120, 130 + dy);
        c.CellBounds = TRectF(10, 15 + dy, 135, CellHeight + dy);
        c.TextBounds = TRectF(10, 140 + dy, 135, CellHeight + dy);
        return c;
    };
    const TWorkSpace& ws = GlobalWorkSpace();
    auto* first = ShapeAt(*Shapes, 0);
    // One group gives two cells of the same colour: the page to print and the contours to cut.
    // Their layer flags tell them apart, as the colour cannot.
    if (FHost.IsArmsJob() && first->IsGroup()) {
        const uint32_t col = first->Col();
        TJobCell print = makeCell(0);
        print.Col = col;
        print.IsPrintLayer = true;
        print.LayerText = TransStr(QStringLiteral("(__Print Artwork__)"));
        const TPaperSize& page = UserPaperSize();
        // Given in inches whatever unit the workspace uses: 210 x 297 mm reads 8.27 x 11.69 in.
        // The contour cell below uses the workspace's unit.
        print.SizeText =
            QString::asprintf("%.2f x %.2f in", double(page.PageWidthMM / 25.4f), double(page.PageHeightMM / 25.4f));
        FCells.push_back(print);
        TJobCell contour = makeCell(1);
        contour.Col = col;
        contour.IsContourLayer = true;
        contour.LayerText = TransStr(QStringLiteral("(__Cutting Contours__)"));
        const TBounds2D b = first->JobBounds();
        contour.SizeText = ws.SizeToStr({BoundsWidth(b), BoundsHeight(b)}, udoUnits);
        FCells.push_back(contour);
    } else {
        const std::vector<uint32_t> cols = GetShapeListColors();
        std::vector<QString> used;
        for (size_t i = 0; i < cols.size(); ++i) {
            const uint32_t col = cols[i];
            TJobCell c = makeCell(int32_t(i));
            c.Col = col;
            c.IsVinylLayer = true;
            QString name = ColorNameOf(col);
            // A colour without a name shows its six hex digits without alpha: 0xFF1A2B3C reads
            // "Col: 1A2B3C".
            if (name.isEmpty())
                name = QStringLiteral("Col: ") +
                       QStringLiteral("%1").arg(col & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
            const QString base = name;
            // Different colours can share a name. The second "Red" becomes "Red2", the third
            // "Red3", so the cells can be told apart.
            for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n)
                name = base + QString::number(n);
            used.push_back(name);
            c.LayerText = ed && ed->pSendAllSingleCut() && col == SingleCutColor
                              ? TransStr(QStringLiteral("(__All Colors__)"))
                              : name;
            TBounds2D b = InvalidBounds;
            for (int32_t k = 0; k < Shapes->Count(); ++k)
                if (ShapeAt(*Shapes, k)->Col() == col)
                    b = BoundsUnion(b, ShapeAt(*Shapes, k)->JobBounds());
            c.SizeText = ws.SizeToStr({BoundsWidth(b), BoundsHeight(b)}, udoUnits);
            FCells.push_back(c);
        }
        if (ed && !cols.empty())
            ed->SetActiveCol(cols.front());
    }
    // Marks the first cell active but leaves the shapes' selection alone; MoveToMatOrigin calls
    // SetActiveCell(0) afterwards for that.
    if (!FCells.empty()) {
        FCells.front().IsSelected = true;
        FActiveCellIndex = 0;
    }
    if (FThumbs)
        FThumbs->resize(int(ThumbsPanelWidth), int(CellHeight * float(FCells.size())));
    PostPrintMode();
}

// Sends "1" while a registration-mark job is at its print stage and "0" otherwise. A missing check
// box counts as not checked.
void TCutJob::PostPrintMode()
{
    const bool print = FHost.IsArmsJob() && !(FCutModeCheck && FCutModeCheck->isChecked());
    TMessageBus::Global().Post(MSG_PRINTMODE, print ? QStringLiteral("1") : QStringLiteral("0"));
}

void TCutJob::SetActiveCell(int32_t Index)
{
    TRefList* const Shapes = FHost.ShapeList();
    const bool arms = FHost.IsArmsJob();
    if (FPreviewButton)
        FPreviewButton->setVisible(arms && Index == 0);
    // Stored as given, even outside the cells; those who read it check the range first. For such
    // an index the colour below is 0.
    FActiveCellIndex = Index;
    const bool valid = Index >= 0 && Index < int32_t(FCells.size());
    for (TJobCell& c : FCells)
        c.IsSelected = c.Index == Index;
    const uint32_t col = valid ? FCells[size_t(Index)].Col : 0;
    if (TShapeDocEditor* ed = FHost.DocEditor())
        ed->SetActiveCol(col);
    // Brings the check box in line with the clicked cell: contours checked, print artwork not. The
    // change handler still updates the drawing flags and sends the print mode, but leaves the
    // redraw to the caller.
    if (arms && valid && FCutModeCheck) {
        ++FUpdating;
        FCutModeCheck->setChecked(FCells[size_t(Index)].IsContourLayer);
        --FUpdating;
    }
    // Selection follows colour. Both cells of a registration-mark job carry the group's colour, so
    // the group stays selected whichever is clicked.
    if (Shapes)
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            ShapeAt(*Shapes, i)->Selected = ShapeAt(*Shapes, i)->Col() == col;
    FHost.RecountSelection();
}

uint32_t TCutJob::ActiveCellColor() const
{
    if (FActiveCellIndex >= 0 && FActiveCellIndex < int32_t(FCells.size()))
        return FCells[size_t(FActiveCellIndex)].Col;
    return 0;
}

QString TCutJob::GetCurrCutCellDesc() const
{
    if (!FHost.IsCutMode() || FActiveCellIndex < 0 || FActiveCellIndex >= int32_t(FCells.size()))
        return QString();
    return FCells[size_t(FActiveCellIndex)].LayerText;
}

// Turns the active cell's caption green; the flag is lost when the cells are built again.
void TCutJob::SetHasCutCurrCol()
{
    if (FActiveCellIndex < 0 || FActiveCellIndex >= int32_t(FCells.size()))
        return;
    FCells[size_t(FActiveCellIndex)].HasCut = true;
    if (FThumbs)
        FThumbs->update();
}

TRectF TCutJob::GetAvailBounds() const
{
    TPageDrawer* pd = FHost.GetPageDrawer();
    return pd ? pd->InnerArea() : TRectF();
}

void TCutJob::StoreAvailArea() const
{
    // Without a page drawer there is no area to tell; the last one stays.
    if (FHost.GetPageDrawer())
        ShapeUnit().CutAreaRect = GetAvailBounds();
}

// Leaves out logos that have no cut curves. Any other shape passes, and so does null, because the
// cast then gives null.
bool TCutJob::CanRenderSendToCutShape(const TShape* shapeobj)
{
    auto* logo = dynamic_cast<const TLogoShape*>(shapeobj);
    return !logo || logo->HasCutCurves();
}

// --- Mirroring ------------------------------------------------------------------------------------------

void TCutJob::MirrorAllShapes()
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return;
    const TBounds2D inner = FHost.GetInnerArea();
    // Mirrors the chosen shapes left to right about the middle of their joint bounds, so together
    // they keep their place. The bounds are complete before any shape is transformed.
    auto mirror = [&](const std::function<bool(const TShape*)>& chosen) {
        TBounds2D b = InvalidBounds;
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            if (chosen(ShapeAt(*Shapes, i)))
                b = BoundsUnion(b, ShapeAt(*Shapes, i)->JobBounds());
        if (!BoundsValid(b))
            b = inner;
        b = BoundsIntersection(b, inner);
        // Three corners and where they go: left and right change places, y stays. For bounds from
        // x 20 to 100 a point at 30 lands on 90.
        TCornerTriple s, d;
        s.OriginPt = {b.Min.X, b.Min.Y};
        s.WidthVec = {b.Max.X, b.Min.Y};
        s.HeightVec = {b.Min.X, b.Max.Y};
        d.OriginPt = {b.Max.X, b.Min.Y};
        d.WidthVec = {b.Min.X, b.Min.Y};
        d.HeightVec = {b.Max.X, b.Max.Y};
        const TPosVector frame = AffineFrom3Pts(s, d);
        for (int32_t i = 0; i < Shapes->Count(); ++i)
            if (chosen(ShapeAt(*Shapes, i)))
                ShapeAt(*Shapes, i)->Transform(frame);
    };
    // A registration-mark job is mirrored as a whole. Otherwise each cell's colour turns within
    // its own bounds, since the colours are cut one by one.
    if (FHost.IsArmsJob())
        mirror([](const TShape*) { return true; });
    else
        for (const TJobCell& c : FCells)
            mirror([col = c.Col](const TShape* s) { return s->Col() == col; });
    FHost.doRedraw();
    FHost.DoSelectionChanged();
}

// --- Job paths ----------------------------------------------------------------------------------------------

TBounds2D TCutJob::CalcWeedBoxBounds() const
{
    TRefList* const Shapes = FHost.ShapeList();
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !ed->IsCutMode() || !ed->AutoweedBox() || !Shapes)
        return InvalidBounds;
    // A shape has to keep 4 mm from the inner area's edge to be counted for the box.
    const TBounds2D area = BoundsInflate(FHost.GetInnerArea(), -4);
    const uint32_t col = ActiveCellColor();
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        if (s->Col() == col && BoundsInsideTol(s->JobBounds(), area, 0))
            b = BoundsUnion(b, s->JobBounds());
    }
    return BoundsValid(b) ? BoundsInflate(b, 5) : InvalidBounds;
}

// Last step for the job paths of a colour or list: adds the weed box, maps the tools if asked and
// flips y. The box goes in before the loop so that it is flipped with the others.
void TCutJob::FinishJobPaths(TGPPathList& List, bool MapTools, float H) const
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (ed && ed->AutoweedBox() && ed->IsCutMode()) {
        const TBounds2D wb = CalcWeedBoxBounds();
        if (BoundsValid(wb)) {
            auto box = std::make_unique<TGPGraphicsPath>();
            box->AddRectF(BoundsToRectF(wb));
            box->FToolID = 0;
            List.push_back(std::move(box));
        }
    }
    for (auto& p : List) {
        if (MapTools)
            p->FToolID = JobToolID(p->FToolID);
        FlipPathY(p.get(), H);
    }
}

std::unique_ptr<TCutJob::TGPPathList> TCutJob::BuildGPPathListCutLayer(bool AllowOverSized)
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return nullptr;
    const uint32_t col = ActiveCellColor();
    const TBounds2D inner = FHost.GetInnerArea();
    auto list = std::make_unique<TGPPathList>();
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        // AllowOverSized lifts the area test, not the colour test: other colours wait until their
        // own cell is active.
        if (s->Col() == col && (AllowOverSized || BoundsInsideTol(s->JobBounds(), inner, 0)))
            s->DumpJobGraphicPaths(*list, nullptr);
    }
    if (list->empty())
        return nullptr;
    FinishJobPaths(*list, true, GetCurrPaperSize().PageHeightMM);
    return list;
}

// Null means the group has nothing to cut. An empty list with AW and AH at 0 means there is no
// registration-mark group at index 0, so callers have to tell the two apart.
std::unique_ptr<TCutJob::TGPPathList> TCutJob::BuildGPPathListsArms(float& AW, float& AH)
{
    TRefList* const Shapes = FHost.ShapeList();
    AW = 0;
    AH = 0;
    auto list = std::make_unique<TGPPathList>();
    if (!Shapes || Shapes->Count() == 0)
        return list;
    auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*Shapes, 0));
    if (!g || !g->IsArms())
        return list;
    AW = BoundsWidth(g->JobBounds());
    AH = BoundsHeight(g->JobBounds());
    *list = g->BuildJobGraphicPathsForARMS();
    if (list->empty())
        return nullptr;
    for (auto& p : *list) {
        p->FToolID = JobToolID(p->FToolID);
        // Turned over within the group's own height, not the page's as in the colour job.
        FlipPathY(p.get(), AH);
    }
    return list;
}

std::unique_ptr<TCutJob::TGPPathList> TCutJob::BuildGPPathListForceTest()
{
    std::unique_ptr<TGPGraphicsPath> p = BuildForceTestOutline();
    TGPRectF r;
    p->gpGetBounds(r);
    // Also keeps the division below from meeting a zero width.
    if (!(r.Width > 0))
        return nullptr;
    const float s = 15 / r.Width;
    // Scales the outline to 15 mm and turns y up in one step: with width 53.15 the factor is about
    // 0.282, so y 0 goes to 15 and y 53.15 to 0.
    p->Transform(TMatrixObj::Create(s, -s, 0, 15));
    p->FToolID = 0;
    auto list = std::make_unique<TGPPathList>();
    list->push_back(std::move(p));
    return list;
}

std::unique_ptr<TCutJob::TGPPathList> TCutJob::BuildGPPathList(bool AllowOverSized, bool onlySelected)
{
    TRefList* const Shapes = FHost.ShapeList();
    if (!Shapes)
        return nullptr;
    const TBounds2D inner = FHost.GetInnerArea();
    auto list = std::make_unique<TGPPathList>();
    for (int32_t i = 0; i < Shapes->Count(); ++i) {
        TShape* s = ShapeAt(*Shapes, i);
        // Two separate filters: unselected shapes go when onlySelected is set, and shapes reaching
        // out of the inner area go unless AllowOverSized is set.
        if ((onlySelected && !s->Selected) || (!AllowOverSized && !BoundsInsideTol(s->JobBounds(), inner, 0)))
            continue;
        if (std::unique_ptr<TGPGraphicsPath> p = s->BuildJobGraphicsPath(nullptr))
            list->push_back(std::move(p));
    }
    if (list->empty())
        return nullptr;
    // False leaves the paths' own tool numbers unmapped, unlike the colour job's list.
    FinishJobPaths(*list, false, GetCurrPaperSize().PageHeightMM);
    return list;
}

// Mirrors y within a height of DY: with DY 100 a point at 30 goes to 70. A second call with the
// same DY turns the path back, so each path must be flipped once.
void TCutJob::FlipPathY(TPathData* Path, float DY)
{
    if (!Path)
        return;
    for (TPathPoint& p : Path->Entries())
        p.Point.Y = -p.Point.Y + DY;
}

// --- Check boxes ----------------------------------------------------------------------------------------------

void TCutJob::cCutModeChange()
{
    DrawCutStage = FCutModeCheck && FCutModeCheck->isChecked();
    FDrawFinalPrint = FFinalPrintCheck && FFinalPrintCheck->isChecked();
    ShapeUnit().GlobalCutMode = FHost.IsCutMode();
    PostPrintMode();
    // While SetActiveCell or MoveToMatOrigin sets the check box, the counter is above 0 and the
    // redraw is left to them or their callers; the flags above are up to date either way.
    if (FUpdating <= 0)
        FHost.doRedraw();
}

// Refreshes the same flags as cCutModeChange but sends no print mode message, because that depends
// on the cut contours box, and redraws each time.
void TCutJob::cFinalPrintChange()
{
    DrawCutStage = FCutModeCheck && FCutModeCheck->isChecked();
    FDrawFinalPrint = FFinalPrintCheck && FFinalPrintCheck->isChecked();
    ShapeUnit().GlobalCutMode = FHost.IsCutMode();
    FHost.doRedraw();
}

// The editing frame's page media: the answer to "MSG_PageSizeChanged", the page and page-marks
// switches, the page-marks group at the front of the list, and the unit check boxes of the
// diagnostic panel. The page flag is the user paper size's Enabled, the page-marks flag the shape
// unit's; the document keeps its own copy (UsePage, HasPageMarks). Job millimetres.
#include "editor/EditingFrame.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "weld/job/CurveConverters.h"

#include <QWidget>

namespace {

// Null when there is no document editor; callers then work on the global page settings alone.
TShapeDoc* PageMarksCurrentDoc() { return GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr; }

// Colours of the page-marks group's parts: the corner line and the (invisible) frame.
constexpr uint32_t PageMarksCornerColor = 0xFFFFFF0F;
constexpr uint32_t PageMarksFrameColor = 0xFFFFFFFF;

// A not-solid curve of the path.
TBezierCurvePtr OutlineCurve(const TGPGraphicsPath& Path, bool Closed)
{
    // Returns null when the path cannot be converted, which callers have to allow for.
    TBezierCurvePtr c = PathToBzCurve(&Path);
    if (!c)
        return nullptr;
    c->SetIsSolid(false);
    // The corner line is an open line, not a contour.
    c->SetIsForceClose(Closed);
    return c;
}

} // namespace

// Brings the page drawer and then the document up to the current media before zooming, so the view
// is fitted to the new page and not the old one. It posts no page message itself, which would call
// it again.
void TEditingFrame::DoMSG_PageSizeChanged(const QString& Value)
{
    (void)Value;
    if (TPageDrawer* pd = GetPageDrawer())
        pd->ApplyCurrPageMediaSettings();
    if (TShapeDoc* doc = PageMarksCurrentDoc())
        doc->ApplyCurrentPageMedia();
    doZoomAll(0);
    doRedraw();
    GlobalPropertyHub().StateChanged();
}

// --- Switching marks and page --------------------------------------------------------------------------

void TEditingFrame::UpdatePageMarks(bool AddMarks, bool PageOff)
{
    // AddMarks decides first and PageOff then has no effect. Turning marks on with a group present
    // does nothing, and neither does turning them off without one, unless the page is to go off
    // too; in that case the flags are still changed.
    if (IsArmsJob() || !FShapeList)
        return;
    // Found by identity: Zorder also numbers the children of groups, so it is no list index.
    TShape* group = nullptr;
    for (int32_t i = 0; i < FShapeList->Count() && !group; ++i)
        if (IsPageMarksGroup(ShapeAt(*FShapeList, i)))
            group = ShapeAt(*FShapeList, i);
    if (AddMarks) {
        if (!group)
            AddPageMarks();
        return;
    }
    if (!PageOff && !group)
        return;
    TShapeDoc* doc = PageMarksCurrentDoc();
    BeginShapeListChange(true);
    try {
        // The index is looked up again because the search kept the shape, not its position.
        // Release drops the reference that Extract hands over.
        if (group)
            FShapeList->Extract(FShapeList->IndexOf(group))->Release();
        SetHasPageMarks(false);
        if (doc) {
            doc->pSDD()->HasPageMarks = false;
            if (PageOff)
                doc->pSDD()->UsePage = false;
            doc->UpdatecurrentPageMedia();
        } else if (PageOff) {
            // With no document to carry UsePage, the paper size's own switch is cleared directly.
            UserPaperSize().Enabled = false;
        }
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(true);
    // Done after the change is closed, so an aborted change does not apply its media settings.
    if (doc)
        doc->ApplyCurrentPageMedia();
    DoSelectionChanged();
    doRedraw();
    GlobalPropertyHub().StateChanged();
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

// Turns page and marks on, then builds the group from the resulting inner area. The flags have to
// be set first because that area depends on them. If no group can be built, inserted stays false
// and no step is recorded.
void TEditingFrame::AddPageMarks()
{
    if (!FShapeList)
        return;
    SetEditMode(TEditMode::Object);
    TShapeDoc* doc = PageMarksCurrentDoc();
    BeginShapeListChange(true);
    bool inserted = false;
    try {
        UserPaperSize().Enabled = true;
        SetHasPageMarks(true);
        if (doc) {
            doc->pSDD()->UsePage = true;
            doc->pSDD()->HasPageMarks = true;
            doc->UpdatecurrentPageMedia();
        }
        // The inner area is the page's printable area from here on.
        if (TPageDrawer* pd = GetPageDrawer())
            pd->ApplyCurrPageMediaSettings();
        const TBounds2D inner = GetInnerArea();
        // The frame lies 1 mm inside the inner area: an area from (0, 0) to (200, 100) gives a
        // frame from (1, 1) to (199, 99).
        TRefPtr<TGroupShape> group =
            BoundsValid(inner) ? BuildPageMarksGroup(BoundsInflate(inner, -1)) : TRefPtr<TGroupShape>();
        if (group) {
            // Deselecting the rest leaves the new group, which is built selected, as the sole
            // selection.
            for (int32_t i = 0; i < FShapeList->Count(); ++i)
                ShapeAt(*FShapeList, i)->Selected = false;
            RemovePageMarksGroups();
            // Any earlier group was removed just before, so the list holds one. Detach passes the
            // reference to the list.
            FShapeList->Insert(0, group.Detach());
            inserted = true;
        }
        if (doc)
            doc->pSDD()->HasPageMarks = GetHasPageMarks();
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(inserted);
    DoSelectionChanged();
    UserPaperSize().Enabled = true;
    if (doc) {
        doc->ApplyCurrentPageMedia();
        doc->RecalcJobType();
    }
    doRedraw();
    GlobalPropertyHub().StateChanged();
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

// Builds a group of two children: a logo group around a short corner line, and the wireframe
// frame. Nothing is added to the list here; the caller does that. Returns null for a frame that is
// invalid or too small.
TRefPtr<TGroupShape> TEditingFrame::BuildPageMarksGroup(const TBounds2D& F)
{
    // Written as a negated >= so that a width or height that is not a number is refused too.
    if (!BoundsValid(F) || !(BoundsWidth(F) >= MinPageMarksFrame) || !(BoundsHeight(F) >= MinPageMarksFrame))
        return nullptr;
    TGPGraphicsPath framePath;
    framePath.AddRectF(TRectF(F.Min.X, F.Min.Y, F.Max.X, F.Max.Y));
    auto frame = MakeRef<TBezierShape>(OutlineCurve(framePath, true));
    frame->SetIsSolid(false);
    frame->SetIsWireframe(true);
    frame->SetCol(PageMarksFrameColor);
    frame->RecalcBounds();

    TGPGraphicsPath cornerPath;
    cornerPath.AddLine(F.Min, TPointF{F.Min.X + 1, F.Min.Y});
    TBezierCurvePtr corner = OutlineCurve(cornerPath, false);
    // Cloned before the corner curve is moved into its shape, because the logo group needs a cut
    // curve of its own.
    TBezierCurvePtr cutCurve = corner ? corner->Clone() : nullptr;
    auto cornerShape = MakeRef<TBezierShape>(std::move(corner));
    cornerShape->SetIsSolid(false);
    cornerShape->SetCol(PageMarksCornerColor);
    cornerShape->RecalcBounds();
    auto members = MakeRef<TRefList>();
    AddShapeRef(*members, cornerShape.Get());
    auto logo = MakeRef<TLogoGroup>(std::move(cutCurve), members.Get());

    auto group = MakeRef<TGroupShape>();
    group->AddChild(std::move(logo));
    group->AddChild(std::move(frame));
    group->RecalcBounds();
    group->Selected = true;
    group->SetGroupType(GroupTypePageMarks);
    return group;
}

// Runs from the end so that removing an entry does not shift those still to be checked.
void TEditingFrame::RemovePageMarksGroups()
{
    if (!FShapeList)
        return;
    for (int32_t i = FShapeList->Count() - 1; i >= 0; --i)
        if (IsPageMarksGroup(ShapeAt(*FShapeList, i)))
            FShapeList->Extract(i)->Release();
}

// Brings both copies of the flag, the document's and the shape unit's, in line with what
// HasPagemarks reports. The result is true if either copy had to change. Arms jobs are left as
// they are.
bool TEditingFrame::SyncPageMarksFlag()
{
    if (IsArmsJob())
        return false;
    const bool m = HasPagemarks(false);
    bool changed = false;
    if (TShapeDoc* doc = PageMarksCurrentDoc(); doc && doc->pSDD()->HasPageMarks != m) {
        doc->pSDD()->HasPageMarks = m;
        changed = true;
    }
    if (GetHasPageMarks() != m) {
        SetHasPageMarks(m);
        changed = true;
    }
    return changed;
}

void TEditingFrame::UpdateIsPrintAndCutMargins()
{
    if (TPageDrawer* pd = GetPageDrawer()) {
        // Set before the recalculation, which works from this flag.
        pd->SetIsPrintAndCut(IsArmsJob() || IsArmsLogo());
        pd->UpdateCalculatedValues();
    }
}

// --- Properties ---------------------------------------------------------------------------------------------

bool TEditingFrame::SetPageMediaProperty(const TData* Data)
{
    // The result says whether the property belongs here, not whether anything changed: an arms job
    // or unreadable data still returns true, so the property counts as handled.
    const int32_t id = Data->ID();
    const bool marks = id == PropID("PID_bUsePageMarks");
    if (!marks && id != PropID("PID_bPageIsPaper"))
        return false;
    bool v = false;
    if (IsArmsJob() || !Data->Get(v))
        return true;
    if (marks) {
        UpdatePageMarks(v, false);
        return true;
    }
    TShapeDoc* doc = PageMarksCurrentDoc();
    if (v) {
        BeginShapeListChange(true);
        // Read before UsePage is set below; a page that is already on therefore records no step.
        const bool changed = doc && !doc->pSDD()->UsePage;
        if (doc) {
            doc->pSDD()->UsePage = true;
            doc->UpdatecurrentPageMedia();
        }
        EndShapeListChange(changed);
    } else {
        // Marks go with the page; that posts the page change itself.
        UpdatePageMarks(false, true);
    }
    if (doc)
        doc->UpdatecurrentPageMedia();
    GlobalPropertyHub().StateChanged();
    if (v)
        TMessageBus::Global().Post(MSG_PageSizeChanged);
    return true;
}

// --- Diagnostic unit check boxes ------------------------------------------------------------------------------

void TEditingFrame::MillimetreUnitsCheckChange(bool Checked) { GlobalWorkSpace().SetUnitType(Checked ? utMM : utIn); }

// Clearing the box goes back to inches, not to the unit used before.
void TEditingFrame::CentimetreUnitsCheckChange(bool Checked)
{
    GlobalWorkSpace().SetUnitType(Checked ? utCm : utIn);
    // Posted after the unit is set, so that the symbol sent along is the new one.
    TMessageBus::Global().Post(MSG_SizeUnitsChanged, GlobalWorkSpace().GetUnitSymbol());
    GlobalPropertyHub().StateChanged();
    if (FCanvas)
        FCanvas->update();
    RefreshSelectionLayers(true);
}

// The page media and page marks: the page-marks group is found by identity, never by its Zorder
// (which also numbers the children of groups).
#include "editor/commands/PageMarkCommands.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "weld/job/CurveConverters.h"

namespace PageMarkLocal {

// Colours of the page-marks group's parts: the corner line and the (invisible) frame.
constexpr uint32_t PageMarksCornerColor = 0xFFFFFF0F;
constexpr uint32_t PageMarksFrameColor = 0xFFFFFFFF;

// A not-solid curve of the path.
TBezierCurvePtr OutlineCurve(const TGPGraphicsPath& Path, bool Closed)
{
    // A null result of the conversion is handed on to the caller.
    TBezierCurvePtr c = PathToBzCurve(&Path);
    if (!c)
        return nullptr;
    c->SetIsSolid(false);
    // The corner line is an open line, not a contour.
    c->SetIsForceClose(Closed);
    return c;
}

} // namespace PageMarkLocal

TPageMarkCommands::TPageMarkCommands(IEditorHost& Host, IShapeListChange& Change, IDrawingView& View)
    : FHost(Host), FChange(Change), FView(View)
{
}

// The message's value is not used; the page is read again from the settings in force. Drawer and
// document take the new media first, so the zoom and redraw that follow work with the new page.
void TPageMarkCommands::DoMSG_PageSizeChanged(const QString& Value)
{
    (void)Value;
    if (TPageDrawer* pd = FHost.GetPageDrawer())
        pd->ApplyCurrPageMediaSettings();
    if (TShapeDoc* doc = FHost.CurrentDoc())
        doc->ApplyCurrentPageMedia();
    FView.doZoomAll(0);
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

// --- Switching marks and page --------------------------------------------------------------------------

void TPageMarkCommands::UpdatePageMarks(bool AddMarks, bool PageOff)
{
    TRefList* list = FHost.ShapeList();
    if (FHost.IsArmsJob() || !list)
        return;
    // Found by identity: Zorder also numbers the children of groups, so it is no list index.
    TShape* group = nullptr;
    for (int32_t i = 0; i < list->Count() && !group; ++i)
        if (ShapeAt(*list, i)->IsPageMarksGroup())
            group = ShapeAt(*list, i);
    if (AddMarks) {
        // With a group already in the list, switching the marks on changes nothing and opens no
        // bracket.
        if (!group)
            AddPageMarks();
        return;
    }
    // Nothing to remove and the page stays on, so no undo step is begun. With PageOff the work
    // goes on even without a group.
    if (!PageOff && !group)
        return;
    TShapeDoc* doc = FHost.CurrentDoc();
    ChangeShapeList(FChange, true, [&] {
        // Extract takes the group out together with the list's reference, and Release gives that
        // up, so group must not be used after this line.
        if (group)
            FHost.ShapeList()->Extract(FHost.ShapeList()->IndexOf(group))->Release();
        SetHasPageMarks(false);
        if (doc) {
            doc->pSDD()->HasPageMarks = false;
            // Switching off only the marks leaves the page in use.
            if (PageOff)
                doc->pSDD()->UsePage = false;
            doc->UpdatecurrentPageMedia();
        } else if (PageOff) {
            // Without a document, the user paper size holds the page switch instead.
            UserPaperSize().Enabled = false;
        }
    });
    if (doc)
        doc->ApplyCurrentPageMedia();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
    // Posted last, when the list, the document's media and the properties already agree, so that
    // receivers do not read a half-changed state.
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

void TPageMarkCommands::AddPageMarks()
{
    if (!FHost.ShapeList())
        return;
    FHost.SetEditMode(TEditMode::Object);
    TShapeDoc* doc = FHost.CurrentDoc();
    FChange.BeginChange(true);
    // Becomes true only once a group is in the list; EndChange uses it to decide whether a step is
    // recorded.
    bool inserted = false;
    try {
        // Marks need a page to lie on, so switching them on switches the page on too, both in the
        // user paper size and in the document.
        UserPaperSize().Enabled = true;
        SetHasPageMarks(true);
        if (doc) {
            doc->pSDD()->UsePage = true;
            doc->pSDD()->HasPageMarks = true;
            doc->UpdatecurrentPageMedia();
        }
        // The inner area is the page's printable area from here on.
        if (TPageDrawer* pd = FHost.GetPageDrawer())
            pd->ApplyCurrPageMediaSettings();
        const TBounds2D inner = FHost.GetInnerArea();
        // The frame is drawn in by 1 from the inner area. An invalid area, or one too small for
        // BuildPageMarksGroup, yields no group, and the list then stays untouched.
        TRefPtr<TGroupShape> group =
            BoundsValid(inner) ? BuildPageMarksGroup(BoundsInflate(inner, -1)) : TRefPtr<TGroupShape>();
        if (group) {
            TRefList* list = FHost.ShapeList();
            // The new group arrives selected, so everything else is deselected to leave it as the
            // only selection.
            for (int32_t i = 0; i < list->Count(); ++i)
                ShapeAt(*list, i)->Selected = false;
            // Existing groups go first, so the list never ends up with two. This must stay inside
            // the bracket opened above, since RemovePageMarksGroups opens none itself.
            RemovePageMarksGroups();
            // Detach hands the group's reference to the list; afterwards the local pointer no
            // longer owns it.
            list->Insert(0, group.Detach());
            inserted = true;
        }
        if (doc)
            doc->pSDD()->HasPageMarks = GetHasPageMarks();
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(inserted);
    FHost.DoSelectionChanged();
    UserPaperSize().Enabled = true;
    if (doc) {
        doc->ApplyCurrentPageMedia();
        doc->RecalcJobType();
    }
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

TRefPtr<TGroupShape> TPageMarkCommands::BuildPageMarksGroup(const TBounds2D& F)
{
    // The comparisons are negated so that a NaN side is refused too; a side of exactly
    // MinPageMarksFrame is accepted.
    if (!BoundsValid(F) || !(BoundsWidth(F) >= MinPageMarksFrame) || !(BoundsHeight(F) >= MinPageMarksFrame))
        return nullptr;
    TGPGraphicsPath framePath;
    framePath.AddRectF(TRectF(F.Min.X, F.Min.Y, F.Max.X, F.Max.Y));
    auto frame = MakeRef<TBezierShape>(PageMarkLocal::OutlineCurve(framePath, true));
    frame->SetIsSolid(false);
    frame->SetIsWireframe(true);
    frame->SetCol(PageMarkLocal::PageMarksFrameColor);
    frame->RecalcBounds();

    TGPGraphicsPath cornerPath;
    // A line of length 1 to the right from the upper left corner: for a frame starting at 5,5 it
    // runs from 5,5 to 6,5.
    cornerPath.AddLine(F.Min, TPointF{F.Min.X + 1, F.Min.Y});
    TBezierCurvePtr corner = PageMarkLocal::OutlineCurve(cornerPath, false);
    // Cloned before the curve is moved into the corner shape below, as the logo group needs a cut
    // curve of its own.
    TBezierCurvePtr cutCurve = corner ? corner->Clone() : nullptr;
    auto cornerShape = MakeRef<TBezierShape>(std::move(corner));
    cornerShape->SetIsSolid(false);
    cornerShape->SetCol(PageMarkLocal::PageMarksCornerColor);
    cornerShape->RecalcBounds();
    auto members = MakeRef<TRefList>();
    AddShapeRef(*members, cornerShape.Get());
    auto logo = MakeRef<TLogoGroup>(std::move(cutCurve), members.Get());

    auto group = MakeRef<TGroupShape>();
    group->AddChild(std::move(logo));
    group->AddChild(std::move(frame));
    // Only after both children are in, so that the bounds take in the frame as well as the corner.
    group->RecalcBounds();
    group->Selected = true;
    group->SetGroupType(GroupTypePageMarks);
    return group;
}

void TPageMarkCommands::RemovePageMarksGroups()
{
    TRefList* list = FHost.ShapeList();
    if (!list)
        return;
    // Runs from the end, so taking an entry out does not shift those still to be visited. Unlike
    // UpdatePageMarks, which stops at the first group, this removes every one.
    for (int32_t i = list->Count() - 1; i >= 0; --i)
        if (ShapeAt(*list, i)->IsPageMarksGroup())
            list->Extract(i)->Release();
}

// The flag is kept twice, in the document and globally, and both are brought into line with what
// the host reports. The answer is true when at least one of them differed; a registration-mark job
// is left alone.
bool TPageMarkCommands::SyncPageMarksFlag()
{
    if (FHost.IsArmsJob())
        return false;
    const bool m = FHost.HasPagemarks(false);
    bool changed = false;
    if (TShapeDoc* doc = FHost.CurrentDoc(); doc && doc->pSDD()->HasPageMarks != m) {
        doc->pSDD()->HasPageMarks = m;
        changed = true;
    }
    if (GetHasPageMarks() != m) {
        SetHasPageMarks(m);
        changed = true;
    }
    return changed;
}

void TPageMarkCommands::UpdateIsPrintAndCutMargins()
{
    if (TPageDrawer* pd = FHost.GetPageDrawer()) {
        // Set before UpdateCalculatedValues, so that the recalculation uses the new state.
        pd->SetIsPrintAndCut(FHost.IsArmsJob() || FHost.IsArmsLogo());
        pd->UpdateCalculatedValues();
    }
}

// --- Properties ---------------------------------------------------------------------------------------------

bool TPageMarkCommands::SetPageMediaProperty(const TData* Data)
{
    const int32_t id = Data->ID();
    const bool marks = id == PropID("PID_bUsePageMarks");
    // False means the property is not handled here. From this point on the answer is true even
    // when the value is refused or unreadable, as the ID has been recognised.
    if (!marks && id != PropID("PID_bPageIsPaper"))
        return false;
    bool v = false;
    if (FHost.IsArmsJob() || !Data->Get(v))
        return true;
    if (marks) {
        // Asymmetric: switching the marks on also turns the page on by way of AddPageMarks, while
        // switching them off leaves the page as it is.
        UpdatePageMarks(v, false);
        return true;
    }
    TShapeDoc* doc = FHost.CurrentDoc();
    if (v) {
        FChange.BeginChange(true);
        // Read before UsePage is set; a page that was already on, or no document at all, closes
        // the bracket without a step.
        const bool changed = doc && !doc->pSDD()->UsePage;
        if (doc) {
            doc->pSDD()->UsePage = true;
            doc->UpdatecurrentPageMedia();
        }
        FChange.EndChange(changed);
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

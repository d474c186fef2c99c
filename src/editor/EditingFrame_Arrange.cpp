// Arrange and placement commands of the editing frame: drawing order, mirror and quarter turn,
// alignment and distribution, the tool box's size and position values, centring on the page, the
// move to the cutter's origin corner and the layer-marks flag. Job millimetres, y grows downwards.
// Registration-mark groups never take part: they are deselected first, so a selection of marks alone
// changes nothing.
#include "editor/EditingFrame.h"

#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "foundation/hub/Datalists.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/PropertyHub.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

constexpr float CutOriginMargin = 5;  // from the page area's left and bottom edges
constexpr float LayerMarkMargin = 11; // room for a layer-mark group's marks
constexpr float MinNewSize = 0.1f;    // smallest width or height the size values accept

// The first pair is where the origin goes and the other two are the unit axes, so the frame shifts
// without turning or scaling. A shift of 0, 0 is the identity, which TransformSelectionChecked
// drops.
TPosVector ArrangeTranslation(float dx, float dy) { return TPosVector{{dx, dy}, {1, 0}, {0, 1}}; }

// Outside cut mode, and in an arms job, every shape passes; otherwise the shape must have the
// colour of the active cut cell.
bool OfActiveColor(const TEditingFrame& F, const TShape* s)
{
    return !F.IsCutMode() || F.IsArmsJob() || s->Col() == F.GetActiveCellColor();
}

// Registration marks stay where the printer put them: they leave the selection first.
void DeselectRegistrationMarks(TEditingFrame& F)
{
    bool cleared = false;
    if (TRefList* list = F.ShapeList())
        for (int32_t i = 0; i < list->Count(); ++i)
            if (TShape* s = ShapeAt(*list, i); s->Selected && TEditingFrame::IsPageMarksGroup(s)) {
                s->Selected = false;
                cleared = true;
            }
    // Selected was written straight into the shapes, so the frame has to be told. Commands read
    // the selection count and bounds right after this call. Without marks in the selection nothing
    // is sent.
    if (cleared)
        F.DoSelectionChanged();
}

// In cut mode only shapes of the active colour stay selected; the selection is refreshed when it
// lost any.
void KeepActiveColorSelected(TEditingFrame& F)
{
    // The count is compared around the restriction, so the selection is refreshed only when the
    // number of selected shapes differs.
    const int32_t before = F.SelCount();
    F.RestrictSelToActiveColor();
    if (F.SelCount() != before)
        F.DoSelectionChanged();
}

void RenumberZorder(TRefList& list)
{
    // One counter runs through the whole list, so the numbers of a later shape follow on from
    // those of the shape before it.
    int32_t counter = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
        ShapeAt(list, i)->RecalcZorder(counter);
}

} // namespace

// --- Publication -----------------------------------------------------------------------------------------

void TEditingFrame::InstallArrangeActions()
{
    // The table is keyed by hub id, so each id has one handler. SetLayerMarks looks up the group
    // command in this same table.
    FActionHandlers[PropID("AID_SendToFront")] = TActionProc(this, &TEditingFrame::DoSendToFront);
    FActionHandlers[PropID("AID_SendToBack")] = TActionProc(this, &TEditingFrame::DoSendToBack);
    FActionHandlers[PropID("AID_MirrorX")] = TActionProc(this, &TEditingFrame::DoMirrorX);
    FActionHandlers[PropID("AID_MirrorY")] = TActionProc(this, &TEditingFrame::DoMirrorY);
    FActionHandlers[PropID("AID_Rotate")] = TActionProc(this, &TEditingFrame::DoRotate);
    FActionHandlers[PropID("AID_MoveToPageCenter")] = TActionProc(this, &TEditingFrame::DoMoveToPageCenter);
    FActionHandlers[PropID("AID_MoveToCutOrigin")] = TActionProc(this, &TEditingFrame::DoMoveToCutOrigin);
}

void TEditingFrame::PublishAlignProperties(TPublishedDatalist* Datalist)
{
    static const char* const names[] = {"PID_bAlignLeft",   "PID_bAlignCenterX",   "PID_bAlignRight",
                                        "PID_bAlignTop",    "PID_bAlignCenterY",   "PID_bAlignBottom",
                                        "PID_bPgAlignLeft", "PID_bPgAlignCenterX", "PID_bPgAlignRight",
                                        "PID_bPgAlignTop",  "PID_bPgAlignCenterY", "PID_bPgAlignBottom"};
    // These rows act as buttons: they are published as false, and SetArrangeProperty goes by the
    // id without reading the value.
    for (const char* n : names)
        Datalist->PublishData(PropID(n), false, pmAddNew);
    // Distribution needs at least two shapes, the same limit that AlignSelection checks for modes
    // 6 and 7.
    if (FSelCount > 1) {
        Datalist->PublishData(PropID("PID_bDistributeX"), false, pmAddNew);
        Datalist->PublishData(PropID("PID_bDistributeY"), false, pmAddNew);
    }
}

bool TEditingFrame::SetArrangeProperty(const TData* Data)
{
    // Modes 0 to 5 align and 6 and 7 distribute. The page variants are the align modes plus 10, so
    // 11 is mode 1 against the page. AlignSelection relies on that distance of 10.
    static const struct {
        const char* Name;
        int32_t Mode;
    } align[] = {{"PID_bAlignLeft", 0},       {"PID_bAlignCenterX", 1},  {"PID_bAlignRight", 2},
                 {"PID_bAlignTop", 3},        {"PID_bAlignCenterY", 4},  {"PID_bAlignBottom", 5},
                 {"PID_bDistributeX", 6},     {"PID_bDistributeY", 7},   {"PID_bPgAlignLeft", 10},
                 {"PID_bPgAlignCenterX", 11}, {"PID_bPgAlignRight", 12}, {"PID_bPgAlignTop", 13},
                 {"PID_bPgAlignCenterY", 14}, {"PID_bPgAlignBottom", 15}};
    const int32_t id = Data->ID();
    for (const auto& a : align)
        if (id == PropID(a.Name)) {
            if (FSelCount > 0)
                AlignSelection(a.Mode);
            // True means that the id belongs here, not that anything changed: it is also the
            // answer without a selection. Likewise, a size or position value that cannot be read
            // as a float changes nothing and still counts as handled.
            return true;
        }
    float f = 0;
    bool b = false;
    // The tool box's size edits send the page-size ids; the selection's own ids resize as well.
    if (id == PropID("PID_fPageWidth") || id == PropID("PID_fSelWidth")) {
        if (Data->Get(f))
            SetSelWidth(f, FProportionalSize);
    } else if (id == PropID("PID_fPageHeight") || id == PropID("PID_fSelHeight")) {
        if (Data->Get(f))
            SetSelHeight(f, FProportionalSize);
    } else if (id == PropID("PID_fSelPosX")) {
        if (Data->Get(f))
            SetSelPosX(f);
    } else if (id == PropID("PID_fSelPosY")) {
        if (Data->Get(f))
            SetSelPosY(f);
    } else if (id == PropID("PID_bLayerMarks")) {
        if (Data->Get(b))
            SetLayerMarks(b);
    } else {
        return false;
    }
    return true;
}

void TEditingFrame::DoSendToFront(QObject*)
{
    // OrderSelection aborts its own change bracket and rethrows; Guard is where the failure stops,
    // since a hub action must not let one out. The other action handlers below are built the same
    // way.
    Guard(QStringLiteral("AID_SendToFront"), [&] { OrderSelection(true); });
}
void TEditingFrame::DoSendToBack(QObject*)
{
    Guard(QStringLiteral("AID_SendToBack"), [&] { OrderSelection(false); });
}
void TEditingFrame::DoMirrorX(QObject*)
{
    Guard(QStringLiteral("AID_MirrorX"), [&] { MirrorRotateSelection(0); });
}
void TEditingFrame::DoMirrorY(QObject*)
{
    Guard(QStringLiteral("AID_MirrorY"), [&] { MirrorRotateSelection(1); });
}
void TEditingFrame::DoRotate(QObject*)
{
    Guard(QStringLiteral("AID_Rotate"), [&] { MirrorRotateSelection(2); });
}
void TEditingFrame::DoMoveToPageCenter(QObject*)
{
    Guard(QStringLiteral("AID_MoveToPageCenter"), [&] { CenterSelectionOnPage(); });
}
void TEditingFrame::DoMoveToCutOrigin(QObject*)
{
    Guard(QStringLiteral("AID_MoveToCutOrigin"), [&] { MoveSelectionToCutOrigin(); });
}

// --- Commands ----------------------------------------------------------------------------------------------

void TEditingFrame::TransformSelectionChecked(const TPosVector& F)
{
    // A frame that moves nothing would only record an empty step; so would one that a selected
    // shape refuses (it would take the shape past the float range).
    if (PosVecEqual(F, IdentityPosVector) || FSelCount == 0 || !FShapeList)
        return;
    // All selected shapes are asked before any is moved, so one refusal stops the whole command
    // and the selection keeps its relative layout.
    for (int32_t i = 0; i < FShapeList->Count(); ++i)
        if (TShape* s = ShapeAt(*FShapeList, i); s->Selected && !s->TransformKeepsFinite(F))
            return;
    // The commands that apply one frame to the whole selection end here and leave the undo step to
    // TransformSelection. Ordering, alignment and the layer flag open their own bracket instead.
    TransformSelection(PosVecToMatrixObj(F), true);
}

void TEditingFrame::OrderSelection(bool ToFront)
{
    if (!FShapeList || IsArmsJob())
        return;
    DeselectRegistrationMarks(*this);
    if (FSelCount == 0)
        return;
    // From here on each way out must close the bracket: with false when the order stayed the same,
    // with true after a real change, or by the abort when something throws.
    BeginShapeListChange(false);
    try {
        std::vector<TShape*> before;
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            before.push_back(ShapeAt(*FShapeList, i));
        std::vector<TReleaseObj*> taken;
        // Walking backwards keeps the indexes still to be visited valid after each extraction, and
        // inserting at the front of taken restores list order. With A B C D and B and D selected,
        // taken becomes B D; to the front gives A C B D, to the back B D A C.
        for (int32_t i = FShapeList->Count() - 1; i >= 0; --i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected && OfActiveColor(*this, s))
                taken.insert(taken.begin(), FShapeList->Extract(i));
        if (ToFront)
            for (TReleaseObj* s : taken)
                FShapeList->Add(s);
        else
            for (size_t k = 0; k < taken.size(); ++k)
                FShapeList->Insert(int32_t(k), taken[k]);
        // Every extracted shape has gone back in, so the list is as long as before and the indexes
        // match. A selection already at the wanted end gives the same order, and no undo step is
        // recorded.
        bool moved = false;
        for (int32_t i = 0; i < FShapeList->Count() && !moved; ++i)
            moved = ShapeAt(*FShapeList, i) != before[size_t(i)];
        if (!moved) {
            EndShapeListChange(false);
            return;
        }
        // Commands that sort by Zorder must see the new order.
        RenumberZorder(*FShapeList);
        DoShapeListUndoDone(nullptr);
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(true);
}

void TEditingFrame::MirrorRotateSelection(int32_t Kind)
{
    // An arms job refuses the quarter turn but still takes both mirrors.
    if (Kind == 2 && IsArmsJob())
        return;
    DeselectRegistrationMarks(*this);
    KeepActiveColorSelected(*this);
    // The bounds are read only after the selection has been trimmed; marks or shapes of another
    // colour would otherwise widen the box and move the mirror axis or the centre of rotation.
    const TBounds2D b = GetSelectionBounds();
    if (!BoundsValid(b))
        return;
    TPosVector f;
    if (Kind == 0) {
        // The target box has its left and right edges exchanged, which gives x' = Min.X + Max.X -
        // x. In a box from 10 to 30, x = 12 goes to 28 and the box itself stays in place. Kind 1
        // does the same with top and bottom.
        f = AffineBoundsToBounds(b, MakeBoundsXY(b.Max.X, b.Min.Y, b.Min.X, b.Max.Y));
    } else if (Kind == 1) {
        f = AffineBoundsToBounds(b, MakeBoundsXY(b.Min.X, b.Max.Y, b.Max.X, b.Min.Y));
    } else if (Kind == 2) {
        const float cx = (b.Min.X + b.Max.X) / 2, cy = (b.Min.Y + b.Max.Y) / 2;
        // Width and height change places around a fixed centre. A 40 x 20 box centred on (50, 50)
        // has its top-left corner at (30, 40), which goes to (60, 30); the new box runs from 40 to
        // 60 across and from 30 to 70 down.
        const float w = BoundsWidth(b), h = BoundsHeight(b);
        // Clockwise on screen (y down): the top-left corner goes to the top-right.
        const TCornerTriple dst{{cx + h / 2, cy - w / 2}, {cx + h / 2, cy + w / 2}, {cx - h / 2, cy - w / 2}};
        f = AffineFrom3Pts(BoundsToCorners(b), dst);
    } else {
        return;
    }
    TransformSelectionChecked(f);
}

void TEditingFrame::AlignSelection(int32_t Mode)
{
    if (!FShapeList)
        return;
    DeselectRegistrationMarks(*this);
    const auto selected = GetSelectedShapeList();
    // A copy in list order, because distribution sorts it; the drawing order must not change. In
    // cut mode it holds only the active colour's shapes, unless the job has registration marks.
    std::vector<TShape*> L = selected ? *selected : std::vector<TShape*>{};
    if (L.empty())
        return;
    // Modes 8 and 9 do not exist. Distribution with a single shape is refused before a bracket is
    // opened.
    const bool known = (Mode >= 0 && Mode <= 7) || (Mode >= 10 && Mode <= 15);
    if (!known || ((Mode == 6 || Mode == 7) && L.size() < 2))
        return;
    BeginShapeListChange(false);
    bool moved = false;
    try {
        TBounds2D U = InvalidBounds;
        float SW = 0, SH = 0;
        for (TShape* s : L) {
            // U becomes the box around all the shapes, while SW and SH add up their separate
            // sizes; the difference is the free space to distribute.
            U = BoundsUnion(U, s->JobBounds());
            SW += BoundsWidth(s->JobBounds());
            SH += BoundsHeight(s->JobBounds());
        }
        if (!BoundsValid(U)) {
            EndShapeListChange(false);
            return;
        }
        // The sort is stable, so shapes that compare equal keep their list order and repeating the
        // command does not swap them.
        if (Mode == 6)
            std::stable_sort(L.begin(), L.end(), CompareShapeJobX);
        else if (Mode == 7)
            std::stable_sort(L.begin(), L.end(), CompareShapeJobY);
        // Widths 10, 20 and 10 in a union 60 wide leave 20 free, so each of the two gaps is 10.
        // When the shapes together are wider than the union the gap is held at 0: they are set
        // edge to edge and the last one ends beyond the old right edge.
        float gapX = std::max(0.0f, BoundsWidth(U) - SW);
        float gapY = std::max(0.0f, BoundsHeight(U) - SH);
        if (L.size() > 1) {
            gapX /= float(L.size() - 1);
            gapY /= float(L.size() - 1);
        }
        TBounds2D T = U;
        const bool asBlock = Mode >= 10;
        // asBlock keeps the page choice, so the mode can drop to 0 to 5 and share the switch
        // below.
        if (asBlock)
            Mode -= 10;
        // A single shape is its own union and could never move against it, so it is aligned to the
        // page area even in the plain modes.
        if (asBlock || L.size() == 1)
            T = GetInnerArea();
        if (!BoundsValid(T)) {
            EndShapeListChange(false);
            return;
        }
        float x = T.Min.X, y = T.Min.Y;
        for (TShape* s : L) {
            // As a block, every shape is measured by the union box taken before anything moved, so
            // all get the same shift and keep their layout. Otherwise each shape is measured by
            // its own box.
            const TBounds2D B = asBlock ? U : s->JobBounds();
            float dx = 0, dy = 0;
            switch (Mode) {
            case 0: dx = T.Min.X - B.Min.X; break;
            case 1: dx = (T.Min.X + T.Max.X) / 2 - (B.Min.X + B.Max.X) / 2; break;
            case 2: dx = T.Max.X - B.Min.X - BoundsWidth(B); break;
            case 3: dy = T.Min.Y - B.Min.Y; break;
            case 4: dy = (T.Min.Y + T.Max.Y) / 2 - (B.Min.Y + B.Max.Y) / 2; break;
            case 5: dy = T.Max.Y - B.Min.Y - BoundsHeight(B); break;
            case 6:
                // The running position moves on by this shape's width and the gap, even when the
                // shape itself already stands right and is skipped below. With the widths 10, 20
                // and 10 and gaps of 10, the left edges come to 0, 20 and 50 from the union's
                // left.
                dx = x - B.Min.X;
                x += BoundsWidth(B) + gapX;
                break;
            case 7:
                dy = y - B.Min.Y;
                y += BoundsHeight(B) + gapY;
                break;
            }
            // Shapes already in place are left alone; when that holds for all of them, moved stays
            // false and no undo step is recorded.
            if (dx == 0 && dy == 0)
                continue;
            s->Transform(ArrangeTranslation(dx, dy));
            moved = true;
        }
        if (moved)
            DoShapeListUndoDone(nullptr);
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(moved);
}

namespace {

// Size and position values come from typed edits: a failing transform leaves the selection as the
// transform step left it and is only logged.
template <class F>
void Swallowing(const char* what, F&& f)
{
    // Only standard exceptions are held back here; anything else thrown passes on to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        LogMsg(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

void TEditingFrame::SetSelWidth(float Value, bool Proportional)
{
    DeselectRegistrationMarks(*this);
    KeepActiveColorSelected(*this);
    const TBounds2D b = GetSelectionBounds();
    // The size test uses the magnitude, so a negative value gets through and gives a negative
    // scale, which mirrors the selection about its left edge. Values that are not finite, or under
    // 0.1 mm either way, are ignored.
    if (!BoundsValid(b) || IsArmsJob() || !std::isfinite(Value) || std::fabs(Value) < MinNewSize)
        return;
    // The top-left corner stays fixed. For a 40 x 20 selection, a width of 60 gives a scale of
    // 1.5: the height becomes 30 when proportional and stays 20 otherwise.
    const float sx = Value / BoundsWidth(b);
    const float sy = Proportional ? sx : 1;
    const TBounds2D nb = MakeBoundsXY(b.Min.X, b.Min.Y, b.Min.X + BoundsWidth(b) * sx, b.Min.Y + BoundsHeight(b) * sy);
    Swallowing("SetSelWidth", [&] { TransformSelectionChecked(AffineBoundsToBounds(b, nb)); });
}

void TEditingFrame::SetSelHeight(float Value, bool Proportional)
{
    DeselectRegistrationMarks(*this);
    KeepActiveColorSelected(*this);
    const TBounds2D b = GetSelectionBounds();
    if (!BoundsValid(b) || IsArmsJob() || !std::isfinite(Value) || std::fabs(Value) < MinNewSize)
        return;
    // Here the height leads: a 40 x 20 selection set to a height of 10 is scaled by 0.5, and its
    // width becomes 20 when proportional.
    const float sy = Value / BoundsHeight(b);
    const float sx = Proportional ? sy : 1;
    const TBounds2D nb = MakeBoundsXY(b.Min.X, b.Min.Y, b.Min.X + BoundsWidth(b) * sx, b.Min.Y + BoundsHeight(b) * sy);
    Swallowing("SetSelHeight", [&] { TransformSelectionChecked(AffineBoundsToBounds(b, nb)); });
}

void TEditingFrame::SetSelPosX(float X)
{
    DeselectRegistrationMarks(*this);
    KeepActiveColorSelected(*this);
    const TBounds2D b = GetSelectionBounds();
    // X is the wanted left edge of the selection's bounds, so the shift is the difference: from 10
    // to 25 moves everything by 15. The vertical position is untouched.
    if (BoundsValid(b) && std::isfinite(X))
        Swallowing("SetSelPosX", [&] { TransformSelectionChecked(ArrangeTranslation(X - b.Min.X, 0)); });
}

void TEditingFrame::SetSelPosY(float Y)
{
    DeselectRegistrationMarks(*this);
    KeepActiveColorSelected(*this);
    const TBounds2D b = GetSelectionBounds();
    if (BoundsValid(b) && std::isfinite(Y))
        Swallowing("SetSelPosY", [&] { TransformSelectionChecked(ArrangeTranslation(0, Y - b.Min.Y)); });
}

void TEditingFrame::SetLayerMarks(bool On)
{
    if (IsCutMode() || FSelCount == 0 || !FShapeList)
        return;
    // The flag is part of the document: one undo step, with the grouping it may need.
    BeginShapeListChange(false);
    bool changed = false;
    try {
        // Only selected groups at the top level carry the flag; a selected plain shape is passed
        // over. The old value is compared before it is overwritten, so setting a flag that already
        // stands does not count as a change.
        auto setFlag = [&](bool v) {
            for (int32_t i = 0; i < FShapeList->Count(); ++i)
                if (auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*FShapeList, i)); g && g->Selected) {
                    changed = changed || g->IsLayer() != v;
                    g->SetIsLayer(v);
                }
        };
        if (On) {
            // Several shapes become one group first, when the group command is there.
            if (FSelCount > 1)
                if (auto it = FActionHandlers.find(PropID("AID_Group")); it != FActionHandlers.end()) {
                    // The group command changes what is selected, so the count is taken again
                    // before the flag is set on the selected groups. Switching the flag off never
                    // groups or ungroups.
                    it->second(nullptr);
                    RecountSelection();
                    changed = true;
                }
        }
        setFlag(On);
        DoSelectionChanged();
        doRedraw();
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(changed);
}

void TEditingFrame::AddLayerMarkBounds(const TShape* Shape, TBounds2D& Bounds)
{
    if (!Shape)
        return;
    // The box only ever grows. A layer group spanning 20 to 60 counts as 9 to 71, which leaves
    // room for its marks on both sides.
    if (auto* g = dynamic_cast<const TGroupShape*>(Shape); g && g->IsLayer() && BoundsValid(g->JobBounds()))
        Bounds = BoundsUnion(Bounds, BoundsInflate(g->JobBounds(), LayerMarkMargin));
    // Children are searched whether or not this shape is a layer group itself, so a layer group
    // nested inside a plain group is found too.
    for (int32_t i = 0; i < Shape->GetCount(); ++i)
        AddLayerMarkBounds(Shape->GetChild(i), Bounds);
}

void TEditingFrame::MoveSelectionToCutOrigin()
{
    if (!FShapeList)
        return;
    DeselectRegistrationMarks(*this);
    TBounds2D b = GetSelectionBounds();
    if (!BoundsValid(b))
        return;
    // Outside cut mode the box is widened by the marks of the layer groups in the list, whether
    // selected or not, so the margin is measured from the marks and not from the artwork.
    if (!IsCutMode())
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            AddLayerMarkBounds(ShapeAt(*FShapeList, i), b);
    const TBounds2D P = GetInnerArea();
    if (!BoundsValid(P))
        return;
    // With y growing downwards, Max.Y is the bottom edge. On a 300 x 200 area starting at 0, 0, a
    // box from 50 to 90 across and 20 to 60 down moves by -45 and 135, so its left edge lands at 5
    // and its bottom at 195.
    const float dx = P.Min.X + CutOriginMargin - b.Min.X;
    const float dy = P.Max.Y - CutOriginMargin - b.Max.Y;
    // An arms job moves as a whole, so everything is selected, registration marks included, and
    // stays selected. The distance was already worked out from the earlier selection.
    if (IsArmsJob()) {
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            ShapeAt(*FShapeList, i)->Selected = true;
        DoSelectionChanged();
    }
    TransformSelectionChecked(ArrangeTranslation(dx, dy));
}

void TEditingFrame::CenterSelectionOnPage()
{
    if (!FShapeList)
        return;
    const bool arms = IsArmsJob();
    // An arms job with a single shape can be centred without selecting it first.
    if (arms && FSelCount == 0 && FShapeList->Count() == 1)
        SelectShape(ShapeAt(*FShapeList, 0), false);
    DeselectRegistrationMarks(*this);
    if (FSelCount == 0)
        return;
    // Cut mode measures by the active colour over the list, other modes by the selected shapes.
    const TBounds2D b = IsCutMode() ? CalcColJobBounds(*FShapeList, GetActiveCellColor()) : GetSelectedJobBounds();
    const TBounds2D P = GetInnerArea();
    if (!BoundsValid(b) || !BoundsValid(P))
        return;
    // Half the leftover space goes on each side: a box from 50 to 90 in an area from 0 to 300
    // moves by 80 to 130 to 170, centred on 150.
    const float dx = P.Min.X - b.Min.X + (BoundsWidth(P) - BoundsWidth(b)) / 2;
    const float dy = P.Min.Y - b.Min.Y + (BoundsHeight(P) - BoundsHeight(b)) / 2;
    // In an arms job the colours stay together, so the selection is not cut down to the active one
    // before the move.
    if (!arms)
        KeepActiveColorSelected(*this);
    TransformSelectionChecked(ArrangeTranslation(dx, dy));
}

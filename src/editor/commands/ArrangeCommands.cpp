// Arrange and placement commands (see ArrangeCommands.h).
#include "editor/commands/ArrangeCommands.h"

#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/CommandsHost.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace ArrangeCmds {

// Reorders, mirrors, turns, aligns, resizes and moves the selected shapes and sets the layer-mark
// flag. Requests come by two routes: registered actions, whose handlers run inside FHost.Guard,
// and property values that SetArrangeProperty dispatches. Operations that move the selection as a
// whole measure its box, derive a frame from it and pass that to TransformSelectionChecked.
// Ordering, alignment and layer marks change the list or single shapes instead, so they open a
// step with BeginChange and must close it with EndChange or AbortChange. The selection has to be
// narrowed before the box is measured, or shapes that stay behind would distort the result.
constexpr float CutOriginMargin = 5;  // from the page area's left and bottom edges
constexpr float LayerMarkMargin = 11; // room for a layer-mark group's marks
constexpr float MinNewSize = 0.1f;    // smallest width or height the size values accept

// The unit axes keep size and direction, so the frame is a pure shift; a shift of 0, 0 is the
// identity, which TransformSelectionChecked drops.
TPosVector ArrangeTranslation(float dx, float dy) { return TPosVector{{dx, dy}, {1, 0}, {0, 1}}; }

void RenumberZorder(TRefList& list)
{
    // One counter serves the whole list and is handed over in list order; restarting it per shape
    // would break the sequence.
    int32_t counter = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
        ShapeAt(list, i)->RecalcZorder(counter);
}

// Size and position values come from typed edits: a failing transform leaves the selection as the
// transform step left it and is only logged.
template <class F>
void Swallowing(const char* what, F&& f)
{
    // Only exceptions derived from std::exception end here; others still reach the caller.
    try {
        f();
    } catch (const std::exception& e) {
        LogMsg(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

} // namespace ArrangeCmds

TArrangeCommands::TArrangeCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& Arrange)
    : FHost(Host), FChange(Change), FArrange(Arrange)
{
}

// The colour filter applies only in cut mode outside a registration-mark job; otherwise the answer
// is true whatever the shape's colour.
bool TArrangeCommands::OfActiveColor(const TShape* s) const
{
    return !FHost.IsCutMode() || FHost.IsArmsJob() || s->Col() == FHost.GetActiveCellColor();
}

// Registration marks stay where the printer put them: they leave the selection first.
void TArrangeCommands::DeselectRegistrationMarks()
{
    bool cleared = false;
    if (TRefList* list = FHost.ShapeList())
        for (int32_t i = 0; i < list->Count(); ++i)
            if (TShape* s = ShapeAt(*list, i); s->Selected && s->IsPageMarksGroup()) {
                // The flag is written directly on the shape, so the host is told afterwards, once
                // for the whole loop and not at all if no marks were selected.
                s->Selected = false;
                cleared = true;
            }
    if (cleared)
        FHost.DoSelectionChanged();
}

// In cut mode only shapes of the active colour stay selected; the selection is refreshed when it
// lost any.
void TArrangeCommands::KeepActiveColorSelected()
{
    // Comparing counts is enough because the restriction only drops shapes and does not swap one
    // for another.
    const int32_t before = FHost.SelCount();
    FArrange.RestrictSelToActiveColor();
    if (FHost.SelCount() != before)
        FHost.DoSelectionChanged();
}

// --- Publication -----------------------------------------------------------------------------------------

void TArrangeCommands::Install(ICommandRegistry& Commands)
{
    // The registry is kept by pointer, so it must outlive later SetLayerMarks calls. AID_Group is
    // looked up at that time, which lets it be registered after these rows.
    FRegistry = &Commands;
    const struct {
        const char* Name;
        void (TArrangeCommands::*Proc)(QObject*);
        TCommandCondition When;
    } rows[] = {
        {"AID_SendToFront", &TArrangeCommands::DoSendToFront, WhenSelected},
        {"AID_SendToBack", &TArrangeCommands::DoSendToBack, WhenSelected},
        {"AID_MirrorX", &TArrangeCommands::DoMirrorX, WhenSelected},
        {"AID_MirrorY", &TArrangeCommands::DoMirrorY, WhenSelected},
        {"AID_Rotate", &TArrangeCommands::DoRotate, WhenSelectedNotArms},
        // A registration-mark job is centred whether selected or not.
        {"AID_MoveToPageCenter", &TArrangeCommands::DoMoveToPageCenter,
         [](const TJobState& s) { return s.SelCount > 0 || s.ArmsJob; }},
        {"AID_MoveToCutOrigin", &TArrangeCommands::DoMoveToCutOrigin, WhenSelected},
    };
    // The handler is bound to this object, so it must not be invoked once the object is gone.
    for (const auto& r : rows)
        Commands.AddCommand(TCommandRow::ForAction(r.Name, TActionProc(this, r.Proc), r.When));
}

void TArrangeCommands::PublishAlignProperties(TPublishedDatalist* Datalist)
{
    static const char* const names[] = {"PID_bAlignLeft",   "PID_bAlignCenterX",   "PID_bAlignRight",
                                        "PID_bAlignTop",    "PID_bAlignCenterY",   "PID_bAlignBottom",
                                        "PID_bPgAlignLeft", "PID_bPgAlignCenterX", "PID_bPgAlignRight",
                                        "PID_bPgAlignTop",  "PID_bPgAlignCenterY", "PID_bPgAlignBottom"};
    // The published value is a constant false: these switches act as push buttons and carry no
    // state to show.
    for (const char* n : names)
        Datalist->PublishData(PropID(n), false, pmAddNew);
    // Distribution spreads the space between shapes, so it takes at least two; AlignSelection
    // enforces the same minimum itself.
    if (FHost.SelCount() > 1) {
        Datalist->PublishData(PropID("PID_bDistributeX"), false, pmAddNew);
        Datalist->PublishData(PropID("PID_bDistributeY"), false, pmAddNew);
    }
}

// The result tells whether the id belongs here, not whether anything changed: a known id returns
// true even with nothing selected or when the value cannot be read.
bool TArrangeCommands::SetArrangeProperty(const TData* Data)
{
    // Page modes are the plain modes plus 10, which AlignSelection relies on when it subtracts 10.
    // Keep that spacing when adding rows.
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
            // The value is not read; the arrival of the id is itself the command.
            if (FHost.SelCount() > 0)
                AlignSelection(a.Mode);
            return true;
        }
    float f = 0;
    bool b = false;
    // The tool box's size edits send the page-size ids; the selection's own ids resize as well.
    if (id == PropID("PID_fPageWidth") || id == PropID("PID_fSelWidth")) {
        if (Data->Get(f))
            SetSelWidth(f, FArrange.ProportionalSize());
    } else if (id == PropID("PID_fPageHeight") || id == PropID("PID_fSelHeight")) {
        if (Data->Get(f))
            SetSelHeight(f, FArrange.ProportionalSize());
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

void TArrangeCommands::DoSendToFront(QObject*)
{
    // OrderSelection rethrows after aborting its step, so a failure travels out through Guard,
    // unlike in the size and position setters, which log it.
    FHost.Guard(QStringLiteral("AID_SendToFront"), [&] { OrderSelection(true); });
}
void TArrangeCommands::DoSendToBack(QObject*)
{
    FHost.Guard(QStringLiteral("AID_SendToBack"), [&] { OrderSelection(false); });
}
void TArrangeCommands::DoMirrorX(QObject*)
{
    FHost.Guard(QStringLiteral("AID_MirrorX"), [&] { MirrorRotateSelection(0); });
}
void TArrangeCommands::DoMirrorY(QObject*)
{
    FHost.Guard(QStringLiteral("AID_MirrorY"), [&] { MirrorRotateSelection(1); });
}
void TArrangeCommands::DoRotate(QObject*)
{
    FHost.Guard(QStringLiteral("AID_Rotate"), [&] { MirrorRotateSelection(2); });
}
void TArrangeCommands::DoMoveToPageCenter(QObject*)
{
    FHost.Guard(QStringLiteral("AID_MoveToPageCenter"), [&] { CenterSelectionOnPage(); });
}
void TArrangeCommands::DoMoveToCutOrigin(QObject*)
{
    FHost.Guard(QStringLiteral("AID_MoveToCutOrigin"), [&] { MoveSelectionToCutOrigin(); });
}

// --- Commands ----------------------------------------------------------------------------------------------

void TArrangeCommands::TransformSelectionChecked(const TPosVector& F)
{
    // A frame that moves nothing would only record an empty step; so would one that a selected
    // shape refuses (it would take the shape past the float range).
    TRefList* list = FHost.ShapeList();
    if (PosVecEqual(F, IdentityPosVector) || FHost.SelCount() == 0 || !list)
        return;
    // The selected shapes are asked before the transform starts, so one refusal leaves the whole
    // selection as it was instead of half moved.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (TShape* s = ShapeAt(*list, i); s->Selected && !s->TransformKeepsFinite(F))
            return;
    // The second argument asks for the undo step here, which is why callers do not wrap this in
    // BeginChange and EndChange.
    FArrange.TransformSelection(PosVecToMatrixObj(F), true);
}

void TArrangeCommands::OrderSelection(bool ToFront)
{
    if (!FHost.ShapeList() || FHost.IsArmsJob())
        return;
    DeselectRegistrationMarks();
    if (FHost.SelCount() == 0)
        return;
    FChange.BeginChange(false);
    try {
        TRefList* list = FHost.ShapeList();
        // A snapshot of the old order, compared by pointer below to find out whether the command
        // had any effect.
        std::vector<TShape*> before;
        for (int32_t i = 0; i < list->Count(); ++i)
            before.push_back(ShapeAt(*list, i));
        // Selected shapes of another colour stay selected but keep their place, since this filters
        // by colour instead of narrowing the selection.
        const std::vector<TReleaseObj*> taken = list->ExtractIf([&](TReleaseObj* o) {
            auto* s = static_cast<TShape*>(o);
            return s->Selected && OfActiveColor(s);
        });
        // The end of the list is the front. With A B C D and B, D selected, taken in list order,
        // front gives A C B D and back gives B D A C.
        if (ToFront)
            for (TReleaseObj* s : taken)
                list->Add(s);
        else
            list->InsertAll(0, taken);
        // Taking shapes out and putting the same ones back keeps the count, so the index into
        // before stays in range.
        bool moved = false;
        for (int32_t i = 0; i < list->Count() && !moved; ++i)
            moved = ShapeAt(*list, i) != before[size_t(i)];
        // Sending the frontmost shape to the front again ends here: the step is closed as
        // unchanged.
        if (!moved) {
            FChange.EndChange(false);
            return;
        }
        // Commands that sort by Zorder must see the new order.
        ArrangeCmds::RenumberZorder(*list);
        FChange.AfterUndo(nullptr);
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    // This stands outside the try block, so a failure while closing the step is not followed by
    // AbortChange.
    FChange.EndChange(true);
}

void TArrangeCommands::MirrorRotateSelection(int32_t Kind)
{
    if (Kind == 2 && FHost.IsArmsJob())
        return;
    DeselectRegistrationMarks();
    KeepActiveColorSelected();
    const TBounds2D b = FArrange.GetSelectionBounds();
    if (!BoundsValid(b))
        return;
    TPosVector f;
    if (Kind == 0) {
        // The left and right edges are swapped on purpose, which makes the frame a mirror about
        // the box's own centre. For a box from x 10 to 30, 10 goes to 30 and 30 to 10, so the box
        // stays in place.
        f = AffineBoundsToBounds(b, MakeBoundsXY(b.Max.X, b.Min.Y, b.Min.X, b.Max.Y));
    } else if (Kind == 1) {
        f = AffineBoundsToBounds(b, MakeBoundsXY(b.Min.X, b.Max.Y, b.Max.X, b.Min.Y));
    } else if (Kind == 2) {
        // The turn is about the box's centre, with width and height changing roles. A box from 0,0
        // to 40,20 has its centre at 20,10; its top-left corner goes to 30,-10, top-right to 30,30
        // and bottom-left to 10,-10, giving a box 20 wide and 40 high.
        const float cx = (b.Min.X + b.Max.X) / 2, cy = (b.Min.Y + b.Max.Y) / 2;
        const float w = BoundsWidth(b), h = BoundsHeight(b);
        // Clockwise on screen (y down): the top-left corner goes to the top-right.
        const TCornerTriple dst{{cx + h / 2, cy - w / 2}, {cx + h / 2, cy + w / 2}, {cx - h / 2, cy - w / 2}};
        // The target corners must be listed in the same order as the source corners: top-left,
        // top-right, bottom-left.
        f = AffineFrom3Pts(BoundsToCorners(b), dst);
    } else {
        return;
    }
    TransformSelectionChecked(f);
}

void TArrangeCommands::AlignSelection(int32_t Mode)
{
    if (!FHost.ShapeList())
        return;
    DeselectRegistrationMarks();
    const auto selected = FHost.GetSelectedShapeList();
    // A local copy, because the distribute modes sort it; the drawing order must not follow.
    std::vector<TShape*> L = selected ? *selected : std::vector<TShape*>{};
    if (L.empty())
        return;
    const bool known = (Mode >= 0 && Mode <= 7) || (Mode >= 10 && Mode <= 15);
    // Unsuitable modes are turned away before BeginChange, so there is no step to close. Modes 8
    // and 9 are unassigned.
    if (!known || ((Mode == 6 || Mode == 7) && L.size() < 2))
        return;
    FChange.BeginChange(false);
    bool moved = false;
    try {
        // The union starts from invalid bounds, not a zero box, which would pull the origin into
        // the result.
        TBounds2D U = InvalidBounds;
        float SW = 0, SH = 0;
        for (TShape* s : L) {
            U = BoundsUnion(U, s->JobBounds());
            SW += BoundsWidth(s->JobBounds());
            SH += BoundsHeight(s->JobBounds());
        }
        if (!BoundsValid(U)) {
            FChange.EndChange(false);
            return;
        }
        // Shapes are laid out by position rather than list order; the stable sort keeps list order
        // for shapes that compare equal.
        if (Mode == 6)
            std::stable_sort(L.begin(), L.end(), CompareShapeJobX);
        else if (Mode == 7)
            std::stable_sort(L.begin(), L.end(), CompareShapeJobY);
        // The free space is the span less the summed widths. Widths 10, 20 and 10 in a span of 100
        // leave 60, so two gaps of 30 and left edges at 0, 40 and 90. Where shapes overlap so much
        // that nothing is left, the gap is 0 and they are set edge to edge, which may run past the
        // old span.
        float gapX = std::max(0.0f, BoundsWidth(U) - SW);
        float gapY = std::max(0.0f, BoundsHeight(U) - SH);
        // This also keeps a single shape from dividing by zero.
        if (L.size() > 1) {
            gapX /= float(L.size() - 1);
            gapY /= float(L.size() - 1);
        }
        TBounds2D T = U;
        const bool asBlock = Mode >= 10;
        if (asBlock)
            Mode -= 10;
        // A single shape aligned to its own box would not move, so it takes the page area as
        // target, as the page modes do.
        if (asBlock || L.size() == 1)
            T = FHost.GetInnerArea();
        if (!BoundsValid(T)) {
            FChange.EndChange(false);
            return;
        }
        float x = T.Min.X, y = T.Min.Y;
        for (TShape* s : L) {
            // In page modes the common box stands in for the shape's own, so the shapes get the
            // same offset and keep their spacing.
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
                dx = x - B.Min.X;
                // The running edge advances even for a shape already in place, because the test
                // for a zero move comes after the switch.
                x += BoundsWidth(B) + gapX;
                break;
            case 7:
                dy = y - B.Min.Y;
                y += BoundsHeight(B) + gapY;
                break;
            }
            if (dx == 0 && dy == 0)
                continue;
            // Offsets can differ from shape to shape, so this bypasses TransformSelectionChecked
            // and relies on the step opened above.
            s->Transform(ArrangeCmds::ArrangeTranslation(dx, dy));
            moved = true;
        }
        if (moved)
            FChange.AfterUndo(nullptr);
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(moved);
}

void TArrangeCommands::SetSelWidth(float Value, bool Proportional)
{
    DeselectRegistrationMarks();
    KeepActiveColorSelected();
    const TBounds2D b = FArrange.GetSelectionBounds();
    // The finite test is needed as well as the size test: NaN compares false with everything and
    // would slip through. A negative size passes through fabs and flips the selection about its
    // left edge.
    if (!BoundsValid(b) || FHost.IsArmsJob() || !std::isfinite(Value) || std::fabs(Value) < ArrangeCmds::MinNewSize)
        return;
    const float sx = Value / BoundsWidth(b);
    const float sy = Proportional ? sx : 1;
    // The top-left corner stays fixed. With a box 40 by 20 and a value of 60, sx is 1.5; the
    // result is 60 by 30 if proportional, otherwise 60 by 20.
    const TBounds2D nb = MakeBoundsXY(b.Min.X, b.Min.Y, b.Min.X + BoundsWidth(b) * sx, b.Min.Y + BoundsHeight(b) * sy);
    ArrangeCmds::Swallowing("SetSelWidth", [&] { TransformSelectionChecked(AffineBoundsToBounds(b, nb)); });
}

void TArrangeCommands::SetSelHeight(float Value, bool Proportional)
{
    DeselectRegistrationMarks();
    KeepActiveColorSelected();
    const TBounds2D b = FArrange.GetSelectionBounds();
    if (!BoundsValid(b) || FHost.IsArmsJob() || !std::isfinite(Value) || std::fabs(Value) < ArrangeCmds::MinNewSize)
        return;
    // The same scheme as in SetSelWidth with the axes exchanged: the height sets the factor and
    // the width follows it only if proportional.
    const float sy = Value / BoundsHeight(b);
    const float sx = Proportional ? sy : 1;
    const TBounds2D nb = MakeBoundsXY(b.Min.X, b.Min.Y, b.Min.X + BoundsWidth(b) * sx, b.Min.Y + BoundsHeight(b) * sy);
    ArrangeCmds::Swallowing("SetSelHeight", [&] { TransformSelectionChecked(AffineBoundsToBounds(b, nb)); });
}

void TArrangeCommands::SetSelPosX(float X)
{
    DeselectRegistrationMarks();
    KeepActiveColorSelected();
    const TBounds2D b = FArrange.GetSelectionBounds();
    if (BoundsValid(b) && std::isfinite(X))
        ArrangeCmds::Swallowing("SetSelPosX",
                                [&] { TransformSelectionChecked(ArrangeCmds::ArrangeTranslation(X - b.Min.X, 0)); });
}

void TArrangeCommands::SetSelPosY(float Y)
{
    DeselectRegistrationMarks();
    KeepActiveColorSelected();
    const TBounds2D b = FArrange.GetSelectionBounds();
    if (BoundsValid(b) && std::isfinite(Y))
        ArrangeCmds::Swallowing("SetSelPosY",
                                [&] { TransformSelectionChecked(ArrangeCmds::ArrangeTranslation(0, Y - b.Min.Y)); });
}

void TArrangeCommands::SetLayerMarks(bool On)
{
    if (FHost.IsCutMode() || FHost.SelCount() == 0 || !FHost.ShapeList())
        return;
    // The flag is part of the document: one undo step, with the grouping it may need.
    FChange.BeginChange(false);
    bool changed = false;
    try {
        auto setFlag = [&](bool v) {
            // The list is read here, after any grouping, because the group command alters it. Only
            // selected groups at the top level get the flag; a lone plain shape is left as it is.
            TRefList* list = FHost.ShapeList();
            for (int32_t i = 0; i < list->Count(); ++i)
                if (auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*list, i)); g && g->Selected) {
                    // The old flag is compared before it is overwritten, so setting a value
                    // already in force does not count as a change.
                    changed = changed || g->IsLayer() != v;
                    g->SetIsLayer(v);
                }
        };
        if (On) {
            // Several shapes become one group first, when the group command is there.
            if (FHost.SelCount() > 1)
                if (TActionProc group = (FRegistry ? FRegistry->ActionHandler(PropID("AID_Group")) : TActionProc())) {
                    // The group command runs inside the step already open, so grouping and flag
                    // belong together.
                    group(nullptr);
                    // Grouping replaces the selected shapes, so the count is brought up to date
                    // before the flag is set.
                    FHost.RecountSelection();
                    changed = true;
                }
        }
        setFlag(On);
        FHost.DoSelectionChanged();
        FHost.doRedraw();
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(changed);
}

// Bounds is only widened, so the caller can pass a box already measured. A group from x 20 to 60
// contributes 9 to 71.
void TArrangeCommands::AddLayerMarkBounds(const TShape* Shape, TBounds2D& Bounds)
{
    if (!Shape)
        return;
    if (auto* g = dynamic_cast<const TGroupShape*>(Shape); g && g->IsLayer() && BoundsValid(g->JobBounds()))
        Bounds = BoundsUnion(Bounds, BoundsInflate(g->JobBounds(), ArrangeCmds::LayerMarkMargin));
    // Children are searched even below a group without the flag, as a flagged one may be nested
    // deeper.
    for (int32_t i = 0; i < Shape->GetCount(); ++i)
        AddLayerMarkBounds(Shape->GetChild(i), Bounds);
}

void TArrangeCommands::MoveSelectionToCutOrigin()
{
    if (!FHost.ShapeList())
        return;
    DeselectRegistrationMarks();
    TBounds2D b = FArrange.GetSelectionBounds();
    if (!BoundsValid(b))
        return;
    TRefList* list = FHost.ShapeList();
    if (!FHost.IsCutMode())
        for (int32_t i = 0; i < list->Count(); ++i)
            AddLayerMarkBounds(ShapeAt(*list, i), b);
    const TBounds2D P = FHost.GetInnerArea();
    if (!BoundsValid(P))
        return;
    // The left and bottom edges are brought to the margin. On an area 300 by 200 from 0,0, a box
    // from 50,20 to 90,60 moves by -45 and 135, which puts its left edge at 5 and its bottom at
    // 195.
    const float dx = P.Min.X + ArrangeCmds::CutOriginMargin - b.Min.X;
    const float dy = P.Max.Y - ArrangeCmds::CutOriginMargin - b.Max.Y;
    // TransformSelectionChecked does nothing without a selection, and the deselection above may
    // have left none, so the whole list is selected before the move.
    if (FHost.IsArmsJob()) {
        for (int32_t i = 0; i < list->Count(); ++i)
            ShapeAt(*list, i)->Selected = true;
        FHost.DoSelectionChanged();
    }
    TransformSelectionChecked(ArrangeCmds::ArrangeTranslation(dx, dy));
}

void TArrangeCommands::CenterSelectionOnPage()
{
    TRefList* list = FHost.ShapeList();
    if (!list)
        return;
    const bool arms = FHost.IsArmsJob();
    if (arms && FHost.SelCount() == 0 && list->Count() == 1)
        FHost.SelectShape(ShapeAt(*list, 0), false);
    DeselectRegistrationMarks();
    if (FHost.SelCount() == 0)
        return;
    const TBounds2D b =
        FHost.IsCutMode() ? CalcColJobBounds(*list, FHost.GetActiveCellColor()) : FHost.GetSelectedJobBounds();
    const TBounds2D P = FHost.GetInnerArea();
    if (!BoundsValid(b) || !BoundsValid(P))
        return;
    // The first part brings the left edges together, the second adds half the spare width. For a
    // page from 0 to 300 and a box from 50 to 90, -50 plus 130 gives 80, so the box ends at 130 to
    // 170.
    const float dx = P.Min.X - b.Min.X + (BoundsWidth(P) - BoundsWidth(b)) / 2;
    const float dy = P.Min.Y - b.Min.Y + (BoundsHeight(P) - BoundsHeight(b)) / 2;
    if (!arms)
        KeepActiveColorSelected();
    TransformSelectionChecked(ArrangeCmds::ArrangeTranslation(dx, dy));
}

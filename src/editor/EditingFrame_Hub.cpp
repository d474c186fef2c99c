// The editing frame's commands and state on the hub: the actions offered now (only while they can run
// and have a handler), the properties that menus and the tool box show, and the property setter.
#include "editor/EditingFrame.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/DeveloperPanel.h"
#include "editor/DeveloperPanelHost.h"
#include "editor/FrameDeveloperHost.h"
#include "editor/commands/ArrangeCommands.h"
#include "editor/commands/EditCommands.h"

#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/job/ArtworkExport.h"
#include "editor/job/JobNotes.h"
#include "editor/job/PrintAndCut.h"
#include "editor/job/PrintJob.h"
#include "editor/job/CutJob.h"

#include "controls/kit/GuardedCall.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/WarpedShape.h"
#include "editor/commands/ConeWarpCommand.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/commands/StepRepeatCommand.h"
#include "editor/commands/PathCommands.h"
#include "editor/freehand/MouseEraser.h"
#include "foundation/hub/Datalists.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLRepoClass.h"

#include <QHash>
#include <algorithm>

namespace {

// Joins the editing frame to the hub: a table of command rows feeds the offered actions, a
// snapshot of the job decides which of them apply, and property rows go out to the hub and come
// back through the setter. InstallBuiltInActions has to run before actions are published, because
// it fills the table and makes the helper objects that add their own rows. Commands that edit the
// shape list bracket their work with BeginChange and EndChange on the shared FShapeListUndo, or
// AbortChange when an exception passes. Undo and redo instead move finished steps between two
// lists of the current document. The handlers test their own preconditions again, so they do not
// depend on the offer having been up to date.
TShapeDoc* PublishCurrentDoc() { return GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr; }

// A colour travels as the Single nearest to its unsigned value.
float ColorAsFloat(uint32_t c) { return float(c); }

// The tools still to come, whose palette buttons the frame's own rows hold.
constexpr int32_t tcStickyNote = 27;
constexpr int32_t tcPrintPage = 28;
constexpr int32_t tcNest = 29;

} // namespace

// The order of creation matters here. FView, FArrange, FFreehand, FCutJob and FShapeListUndo are
// dereferenced or handed on by reference, so they must exist before this runs, and an object made
// here must come before the one that takes it as an argument.
void TEditingFrame::InstallBuiltInActions()
{
    // The frame's own commands; the rooms made below declare theirs in their Install.
    TCommandTables& tables = *FCommandTables;
    // The condition decides the offer from the snapshot that JobState takes, where CanUndo means a
    // current document with at least one step in its undo list. ApplyHistoryStep checks the list
    // again when the command runs.
    tables.AddCommand(TCommandRow::ForAction("AID_Undo", TActionProc(this, &TEditingFrame::DoUndo),
                                             [](const TJobState& s) { return s.CanUndo; }));
    tables.AddCommand(TCommandRow::ForAction("AID_Redo", TActionProc(this, &TEditingFrame::DoRedo),
                                             [](const TJobState& s) { return s.CanRedo; }));
    tables.AddCommand(TCommandRow::ForAction("AID_SelectAll", TActionProc(this, &TEditingFrame::DoSelectAll)));
    // The zoom rows bind the viewport object itself, not the frame. If FView were replaced after
    // this point, these rows would still refer to the old viewport and would have to be added
    // again.
    tables.AddCommand(TCommandRow::ForAction("AID_ZoomMode", TActionProc(FView.get(), &TViewport::DoZoomModeAction)));
    tables.AddCommand(TCommandRow::ForAction("AID_ZoomIn", TActionProc(FView.get(), &TViewport::DoZoomInAction)));
    tables.AddCommand(TCommandRow::ForAction("AID_ZoomOut", TActionProc(FView.get(), &TViewport::DoZoomOutAction)));
    tables.AddCommand(TCommandRow::ForAction("AID_ZoomToAll", TActionProc(FView.get(), &TViewport::DoZoomToAllAction)));
    tables.AddCommand(TCommandRow::ForAction("AID_ZoomToSel", TActionProc(FView.get(), &TViewport::DoZoomToSelAction)));
    tables.AddCommand(
        TCommandRow::ForAction("AID_Delete", TActionProc(this, &TEditingFrame::DoDelete), WhenSelectedNotArms));
    // Ungroup needs two things: the shared selection test and a group somewhere in the list.
    // GroupInList looks at the top level of the whole list, not at the selection.
    tables.AddCommand(
        TCommandRow::ForAction("AID_Ungroup", TActionProc(this, &TEditingFrame::DoUngroup),
                               [](const TJobState& s) { return WhenSelectedNotArms(s) && s.GroupInList; }));
    // Palette buttons of tools still to come: shown, never enabled.
    tables.AddCommand(TCommandRow::ForTool(tcStickyNote)
                          .OnPalette({TPaletteGroup::Unfinished, 1, "dStickyNote", "+ Sticky Note", true}));
    tables.AddCommand(TCommandRow::ForTool(tcNest).OnPalette({TPaletteGroup::Unfinished, 3, "Button2", "Nest", true}));
    tables.AddCommand(
        TCommandRow::ForTool(tcPrintPage).OnPalette({TPaletteGroup::Unfinished, 4, "Button3", "Print Page", true}));
    // One recorder is shared by the frame's own commands and the helpers below that take it, so
    // their edits go through the same undo bracket.
    TShapeListUndo& change = *FShapeListUndo;
    FEditCommands = std::make_unique<TEditCommands>(*this, change, *this);
    FEditCommands->Install(tables);
    // The path commands keep company with the edit commands and receive them by reference, so
    // FEditCommands has to be made first.
    FPathOps = std::make_unique<TPathCommands>(*this, change, *FEditCommands);
    FPathOps->Install(tables);
    FPrintAndCut = std::make_unique<TPrintAndCut>(*this, change, *this, *FView, *FArrange);
    FPrintAndCut->Install(tables);
    FFreehand->Install(tables);
    FExport = std::make_unique<TArtworkExport>(*this);
    FExport->Install(tables);
    FPrint = std::make_unique<TPrintJob>(*this, *FCutJob);
    FPrint->Install(tables);
    FStepRepeat = std::make_unique<TStepRepeatCommand>(*this, change);
    FStepRepeat->Install(tables);
    FJobNotes = std::make_unique<TJobNotes>(*this);
    FJobNotes->Install(tables);
    // The developer panel adds no rows to the command table here; it builds its own panel instead.
    // Publish_Actions refreshes it later, and tests the pointer because actions may be asked for
    // when there is no panel.
    FDeveloperPanel = std::make_unique<TDeveloperPanel>(*this, change, MakeFrameDeveloperHost(*this));
    FDeveloperPanel->BuildDebugPanel();
    FConeWarp = std::make_unique<TConeWarpCommand>(*this, change);
    FConeWarp->Install(tables);
}

// --- Built-in commands ------------------------------------------------------------------------------------

void TEditingFrame::ApplyHistoryStep(const QString& ActionName, bool Redo)
{
    Guard(ActionName, [&] {
        // Not in the middle of a drag: the step taken back could change what the drag does.
        if (CanvasButtonHeld())
            return;
        TShapeDoc* doc = PublishCurrentDoc();
        if (!doc)
            return;
        // Both directions share this code by swapping source and target. With undo steps A, B, C
        // and an empty redo list, Undo leaves A, B and puts C on the redo list; Redo then takes C
        // from there and puts it back after B.
        TRefList* from = Redo ? doc->RedoList() : doc->UndoList();
        TRefList* to = Redo ? doc->UndoList() : doc->RedoList();
        if (from->Count() == 0)
            return;
        // The lists work as stacks, with the newest step last. The step is moved and not copied,
        // so it sits in one list at a time, and it already has its new place when Apply runs.
        auto* step = static_cast<TShapeUndo*>(from->Extract(from->Count() - 1));
        to->Add(step);
        // Set before Apply, so that code reading the flag while the step is applied sees the right
        // direction.
        step->IsPerformingRedo = Redo;
        step->Apply(Redo);
        doc->SetChanged(true);
        // In cut mode the cell of the step's colour comes forward (none in a registration-mark job).
        if (const int32_t cell = FindCellByColor(step->ActiveCol); cell >= 0)
            FCutJob->SetActiveCell(cell);
        doRedraw();
        UpdateUndoButtons();
        GlobalPropertyHub().StateChanged();
    });
}

void TEditingFrame::DoUndo(QObject*) { ApplyHistoryStep(QStringLiteral("AID_Undo"), false); }

void TEditingFrame::DoRedo(QObject*) { ApplyHistoryStep(QStringLiteral("AID_Redo"), true); }

void TEditingFrame::DoSelectAll(QObject*)
{
    Guard(QStringLiteral("AID_SelectAll"), [&] {
        if (TShapeDocEditor* ed = GlobalDocEditor())
            ed->UpdateSel_SelectAll();
        // Runs even without a document editor, so the display is brought up to date whether or not
        // the selection could be changed.
        DoSelectionChanged();
        doRedraw();
    });
}

void TEditingFrame::DoDelete(QObject*)
{
    Guard(QStringLiteral("AID_Delete"), [&] {
        if (IsArmsJob() || !FShapeList)
            return;
        // Node editing ends first: its outline and nodes must not outlive the shape.
        ExitNodeEdit();
        // A page-marks group going away changes the document's page state as well.
        FShapeListUndo->BeginChange(HasPagemarks(true));
        // Remembers whether a shape really went. The value goes to EndChange, so a Delete with
        // nothing selected is closed as a change that did nothing.
        bool removed = false;
        try {
            // Runs from the end because Extract moves the later shapes down by one. With shapes 1
            // and 3 of 0 to 3 selected, 3 goes first and 1 keeps its index; counting upwards would
            // skip the shape that follows a removed one.
            for (int32_t i = FShapeList->Count() - 1; i >= 0; --i)
                if (ShapeAt(*FShapeList, i)->Selected) {
                    // Extract takes the shape out of the list without giving up the list's
                    // reference, so Release has to follow.
                    FShapeList->Extract(i)->Release();
                    removed = true;
                }
            // Has to follow the loop, since the flag must agree with the shapes that are left. The
            // selection count can be set to zero for the same reason: the selected shapes are
            // gone.
            FPageMarks->SyncPageMarksFlag();
            FSelCount = 0;
            DoSelectionChanged();
            doRedraw();
        } catch (...) {
            // Closes the bracket opened by BeginChange before the exception travels on. Without it
            // the recorder would be left with an open change.
            FShapeListUndo->AbortChange();
            throw;
        }
        FShapeListUndo->EndChange(removed);
    });
}

void TEditingFrame::DoUngroup(QObject*)
{
    Guard(QStringLiteral("AID_Ungroup"), [&] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || !FShapeList || IsArmsJob())
            return;
        FShapeListUndo->BeginChange(false);
        try {
            // The z-order is brought up to date while the groups are still whole, because the sort
            // at the end relies on it to place the freed children among the other shapes.
            ed->RecalcZOrder();
            // The groups taken out in list order; each one's children from its last down, groups
            // from the last down; appended in list order below.
            const std::vector<TReleaseObj*> groups = FShapeList->ExtractIf([](TReleaseObj* o) {
                // The list hands out its base type, so the pointer goes back to TShape before the
                // dynamic cast tests for a group. Arms groups and page marks groups stay together
                // even when they are selected.
                auto* g = dynamic_cast<TGroupShape*>(static_cast<TShape*>(o));
                return g && g->Selected && !g->IsArms() && !g->IsPageMarksGroup();
            });
            std::vector<std::vector<TShape*>> perGroup(groups.size());
            // The index is unsigned, so the test comes before the decrement: three groups are
            // visited as 2, 1, 0, and with no groups the loop ends at once instead of wrapping
            // round.
            for (size_t k = groups.size(); k-- > 0;) {
                auto* g = static_cast<TGroupShape*>(groups[k]);
                std::vector<TShape*>& kids = perGroup[k];
                for (int32_t c = g->List().Count() - 1; c >= 0; --c) {
                    TShape* child = ShapeAt(g->List(), c);
                    // A child without valid bounds is not carried over. It stays in its group and
                    // is left to the group's Release below.
                    if (!BoundsValid(child->JobBounds()))
                        continue;
                    // The child must leave the group before the group is released, or it would go
                    // with it. It then takes over the group's layer, so ungrouping does not move
                    // it to another layer.
                    g->List().Extract(c);
                    child->SetLayerID(g->LayerID());
                    kids.push_back(child);
                }
                // Children were collected from the last to the first: 3, 2, 1 becomes 1, 2, 3
                // again, the order they had in the group.
                std::reverse(kids.begin(), kids.end());
                g->Release();
            }
            for (auto& kids : perGroup)
                for (TShape* child : kids) {
                    // Ungrouping goes down one level. A child that is itself a group stays a group
                    // and just has its redundant inner groups filtered.
                    if (auto* cg = dynamic_cast<TGroupShape*>(child))
                        cg->FilterRedundantGroups();
                    child->Selected = true;
                    FShapeList->Add(child);
                }
            FSelCount = 0;
            // The children were appended behind the shapes that stayed in the list. Sorting by
            // z-order puts them back between their neighbours instead of leaving them at the end.
            SortShapeList(*FShapeList, [](const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; });
            DoSelectionChanged();
            doRedraw();
        } catch (...) {
            FShapeListUndo->AbortChange();
            throw;
        }
        FShapeListUndo->EndChange(true);
    });
}

// --- Actions -------------------------------------------------------------------------------------------

void TEditingFrame::Publish_Actions(TActionDatalist* Datalist, bool Replace)
{
    (void)Replace;
    if (Datalist)
        Guard(QStringLiteral("Publish_Actions"), [&] {
            // The snapshot is taken afresh for this call, so the rows are judged by the present
            // state. The keyboard code also calls this with a list of its own when the hub holds
            // no action, so the result must depend on the list passed in.
            FCommandTables->PublishActions(JobState(), *Datalist);
            JobNotes().UpdateNotesBadge();
            if (FDeveloperPanel)
                FDeveloperPanel->RefreshDebugPanel();
        });
}

TJobState TEditingFrame::JobState() const
{
    TJobState s;
    int32_t groups = 0, beziers = 0, armsGroups = 0;
    // The counts go straight into the snapshot, except for groups, beziers and armsGroups, which
    // just fill parameters of the call and are dropped.
    CountShapeKinds(true, s.SelShapes, groups, s.SelLogoGroups, beziers, s.SelLogos, armsGroups, s.SelPageMarkGroups);
    TShapeDoc* doc = PublishCurrentDoc();
    s.ArmsJob = IsArmsJob();
    s.CutMode = IsCutMode();
    s.EditingFace = IsNotWebView;
    s.SelCount = FSelCount;
    // Stops at the first group found, as one is enough for the answer.
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count() && !s.GroupInList; ++i)
            s.GroupInList = dynamic_cast<TGroupShape*>(ShapeAt(*FShapeList, i)) != nullptr;
    s.CanUndo = doc && doc->UndoList()->Count() > 0;
    s.CanRedo = doc && doc->RedoList()->Count() > 0;
    s.CanPaste = GlobalDocEditor() && GlobalDocEditor()->HasCompatibleCliboard();
    s.LayerCount = doc && doc->LayerList() ? doc->LayerList()->Count() : 0;
    // Read from the hub instead of repeating the scan in PublishPropertyRows, so the action
    // conditions depend on that property having been published.
    GlobalPropertyHub().PeekPropVal(PropID("PID_bShapesOnPage"), s.ShapesOnPage);
    s.DrawCutStage = FCutJob->DrawCutStage;
    return s;
}

// --- Properties ----------------------------------------------------------------------------------------

void TEditingFrame::Publish_Properties(TPublishedDatalist* Datalist, int32_t AddMode)
{
    (void)AddMode; // every value goes in as pmAddNew, so repeated ids show mixed states
    if (Datalist)
        Guard(QStringLiteral("Publish_Properties"), [&] { PublishPropertyRows(Datalist); });
}

void TEditingFrame::PublishPropertyRows(TPublishedDatalist* Datalist)
{
    TShapeDoc* doc = PublishCurrentDoc();
    TShapeDocEditor* ed = GlobalDocEditor();
    TPageDrawer* pd = GetPageDrawer();
    // Publishing has a side effect here: the page marks flag is cleared when there is no document
    // or its page is not in use. It is never raised, because the old value is part of the
    // condition. This must stay ahead of the PID_bUsePageMarks row, which reads the flag.
    SetHasPageMarks(GetHasPageMarks() && doc && doc->pSDD()->UsePage);
    const bool sel = FSelCount > 0;
    const bool cut = IsCutMode();
    const bool arms = IsArmsJob();
    const TUnitType unit = GlobalWorkSpace().UnitType();
    auto pubB = [&](const char* n, bool v) { Datalist->PublishData(PropID(n), v, pmAddNew); };
    auto pubI = [&](const char* n, int32_t v) { Datalist->PublishData(PropID(n), v, pmAddNew); };
    auto pubF = [&](const char* n, float v) { Datalist->PublishData(PropID(n), v, pmAddNew); };

    pubB("PID_bUnitsIN", unit == utIn);
    pubB("PID_bUnitsMM", unit == utMM);
    pubB("PID_bUnitsCM", unit == utCm);
    pubB("PID_bPropResize", FProportionalSize);
    pubB("PID_bKeepDrawingShapes", ed && ed->Prefs().KeepDrawShapes);
    pubB("PID_bShowPageGrid", pd && pd->UseGrid());
    pubB("PID_bDarkMatBG", pd && pd->UseDarkMat());
    pubI("PID_iSelCount", FSelCount);
    if (sel && FRepo) {
        pubF("PID_fSelWidth", FRepo->RepoWidth());
        pubF("PID_fSelHeight", FRepo->RepoHeight());
    }
    const TBounds2D sb = GetSelectionBounds();
    // The selection can be counted and still have empty bounds, so both are tested. Y runs
    // downwards in the job, which makes Min the upper left corner.
    if (sel && BoundsNotEmpty(sb)) {
        pubF("PID_fSelPosX", sb.Min.X);
        pubF("PID_fSelPosY", sb.Min.Y);
    }
    // The shape-tool switches are offered with their commands.
    if (sel)
        FArrange->PublishAlignProperties(Datalist);
    // Edit-mode state:
    pubB("PID_bEditMode_EyeDropper", FEditMode == TEditMode::EyeDropper);
    if (!cut) {
        // The brush types count from one, while SetModeProperty passes SelectBrushTool a number
        // counted from zero: the erase brush is shown as type 2 and chosen with 1. Without a mouse
        // eraser these switches show off, whatever type is remembered.
        pubB("PID_bEdit_EraseBrush", FFreehand->MouseEraser() && EraserBrushType == 2);
        pubB("PID_bEditMode_Vecbrush", FFreehand->MouseEraser() && EraserBrushType == 1);
        pubB("PID_bEdit_HoleBrush", FFreehand->MouseEraser() && EraserBrushType == 3);
        pubB("PID_bEdit_SliceBrush", FFreehand->MouseEraser() && EraserBrushType == 4);
        pubB("PID_bEdit_KnifeTool", FFreehand->MouseEraser() && EraserBrushType == 5);
    }
    FNewShapes->PublishNewShapeProperties(Datalist);
    pubB("PID_bEditMode_Obj", FEditMode == TEditMode::Object);
    pubB("PID_bEditMode_Zoom", FEditMode == TEditMode::Zoom);
    pubB("PID_bEditMode_Pan", FEditMode == TEditMode::Pan);
    if (!arms) {
        pubB("PID_bEditMode_Sketch", FEditMode == TEditMode::Sketch);
        pubB("PID_bEditMode_Pen", FEditMode == TEditMode::Pen);
        // A null shape fails both casts, so the node switch is then left out altogether, not
        // published as off. SetModeProperty makes the same test of the shape's type when the
        // switch comes back.
        TShape* single = GetSelectedShape(true);
        if (!cut && (dynamic_cast<TBezierShape*>(single) || dynamic_cast<TWarpedGroup*>(single)))
            pubB("PID_bEditMode_Node", FEditMode == TEditMode::Node);
    }
    if (!cut)
        pubB("PID_bWireFrame", FWireFrameMode);
    // True as soon as one shape lies wholly inside the inner area. In cut mode, outside an arms
    // job, shapes of other colours than the active cell do not count: a blue shape on the page
    // gives false while the active cell is red.
    pubB("PID_bShapesOnPage", [&] {
        if (!FShapeList)
            return false;
        const TBounds2D inner = GetInnerArea();
        const uint32_t cellCol = GetActiveCellColor();
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (cut && !arms && s->Col() != cellCol)
                continue;
            if (BoundsInsideTol(s->JobBounds(), inner, 0))
                return true;
        }
        return false;
    }());
    pubB("PID_bIsCutMode", cut);
    pubB("PID_bIsArmsJob", arms);
    pubB("PID_bIsArmsLogo", IsArmsLogo());
    const TPaperSize cur = GetCurrPaperSize();
    pubF("PID_fPageWidth", cur.PageWidthMM);
    pubF("PID_fPageHeight", cur.PageHeightMM);
    pubB("PID_bPageIsMat", DefaultPaperSize().IsMat);
    if (DefaultPaperSize().Enabled) {
        pubF("PID_fMatWidth", DefaultPaperSize().PageWidthMM);
        pubF("PID_fMatHeight", DefaultPaperSize().PageHeightMM);
    }
    pubB("PID_bPageIsPaper", IsCurrPaperSizeValid());
    pubF("PID_fMarkPadding", ShapeUnit().CurrentMarkPadding);

    // Selection properties.
    pubB("PID_bTightSelMode", FTightSelMode);
    pubB("PID_bTightSelModeOff", !FTightSelMode);
    if (!arms) {
        // A Single keeps 24 significant bits, so opaque colours land on multiples of 256:
        // 0xFF000000 arrives unchanged and 0xFF0000FF as 0xFF000100. Compare such a value with
        // another one converted in the same way.
        pubF("PID_cCutLayerCol", ColorAsFloat(GetActiveCellColor()));
        if (TShape* first = GetSelectedShape(false)) {
            pubB("PID_bWindingFillOn", first->IsWindingFill());
            pubB("PID_bWindingFillOff", !first->IsWindingFill());
        }
    }
    bool groupSeen = false, layerGroup = false;
    // A std::function because it calls itself to go down into nested groups. A selected group with
    // one solid and one unfilled curve publishes PID_bSolidFill twice, once true and once false,
    // which is how the mixed state comes about.
    std::function<void(TShape*)> publishStyle = [&](TShape* s) {
        if (dynamic_cast<TBezierShape*>(s)) {
            pubB("PID_bSolidFill", static_cast<TBezierShape*>(s)->IsSolid());
            pubI("PID_iDashNo", s->DashNo());
        } else if (s->IsGroup()) {
            for (int32_t i = 0; i < s->GetCount(); ++i)
                publishStyle(s->GetChild(i));
        }
    };
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            publishStyle(s);
            // Tool and colour are asked of the selected shape itself and not of its children,
            // unlike the fill and dash above.
            if (s->SupportsTools()) {
                pubI("PID_iToolNo", s->ToolNo());
                pubF("PID_cSelColor", ColorAsFloat(s->Col()));
            }
            if (auto* g = dynamic_cast<TGroupShape*>(s)) {
                groupSeen = true;
                layerGroup = layerGroup || g->IsLayer();
            }
        }
    if (!arms)
        pubB("PID_bUsePageMarks", GetHasPageMarks());
    // Rows placed after this return do not reach arms jobs or arms logos.
    if (arms || IsArmsLogo())
        return;
    if (!cut && (groupSeen || FSelCount > 1))
        pubB("PID_bLayerMarks", layerGroup);
}

bool TEditingFrame::SetModeProperty(const TData* Data)
{
    // The switches of the modes the frame runs; the value is not consulted. The tools' switches
    // come with the tools.
    const int32_t id = Data->ID();
    // The comparison is by id alone, so sending a mode switch with the value false still enters
    // that mode. The result tells SetProperty whether the id belonged to a mode.
    if (id == PropID("PID_bEditMode_Obj"))
        doObjectmode();
    else if (id == PropID("PID_bEditMode_Pan"))
        doPanmode();
    else if (id == PropID("PID_bEditMode_Zoom"))
        doZoommode();
    else if (id == PropID("PID_bEditMode_EyeDropper"))
        SetEditMode(TEditMode::EyeDropper);
    else if (id == PropID("PID_bEditMode_Sketch"))
        FFreehand->doSketchmode();
    else if (id == PropID("PID_bEditMode_Vecbrush"))
        FFreehand->SelectBrushTool(0);
    else if (id == PropID("PID_bEdit_EraseBrush"))
        FFreehand->SelectBrushTool(1);
    else if (id == PropID("PID_bEdit_HoleBrush"))
        FFreehand->SelectBrushTool(2);
    else if (id == PropID("PID_bEdit_SliceBrush"))
        FFreehand->SelectBrushTool(3);
    else if (id == PropID("PID_bEdit_KnifeTool"))
        FFreehand->SelectBrushTool(4);
    else if (id == PropID("PID_bEditMode_Pen"))
        SetEditMode(TEditMode::Pen);
    else if (id == PropID("PID_bEditMode_Node")) {
        // The selection may have changed since the switch was published, so it is tested again. A
        // shape that cannot be node edited leads to object mode, and the property still counts as
        // handled.
        TShape* single = GetSelectedShape(true);
        const bool can = !IsArmsJob() && (dynamic_cast<TBezierShape*>(single) || dynamic_cast<TWarpedGroup*>(single));
        SetEditMode(can ? TEditMode::Node : TEditMode::Object);
    } else if (const int32_t kind = TNewShapeTool::NewShapeKindOfProperty(id); kind != 0)
        FNewShapes->SetNewShapeMode(kind);
    else
        return false;
    return true;
}

bool TEditingFrame::SetProperty(const TData* Data)
{
    if (!Data)
        return false;
    // Set at the end of each branch, so it stays false when an exception cuts the work short. A
    // known switch whose value cannot be read is still reported as handled in the branches that
    // set it after the test.
    bool handled = false;
    Guard(QStringLiteral("SetProperty"), [&] {
        const int32_t id = Data->ID();
        TPageDrawer* pd = GetPageDrawer();
        bool b = false;
        float f = 0;
        if (id == PropID("PID_fMarkPadding") && Data->Get(f)) {
            if (f < 0)
                f = 0;
            else if (f > 50.8f)
                f = 25.4f;
            // The padding is held in two places, the shared unit and the current document's page
            // data, and both must be given the same number. Without a document just the shared one
            // changes.
            ShapeUnit().CurrentMarkPadding = f;
            if (TShapeDoc* doc = PublishCurrentDoc())
                doc->pSDD()->MarkPaddingMM = f;
            GlobalPropertyHub().StateChanged();
            DoSelectionChanged();
            doRedraw();
            handled = true;
        } else if (id == PropID("PID_bUnitsCM") || id == PropID("PID_bUnitsMM") || id == PropID("PID_bUnitsIN")) {
            const TUnitType u = id == PropID("PID_bUnitsCM") ? utCm : id == PropID("PID_bUnitsMM") ? utMM : utIn;
            GlobalWorkSpace().SetUnitType(u);
            // The symbol is read after SetUnitType, so the message carries the new unit and not
            // the one being left.
            TMessageBus::Global().Post(MSG_SizeUnitsChanged, GlobalWorkSpace().GetUnitSymbol());
            GlobalPropertyHub().StateChanged();
            doRedraw();
            handled = true;
        } else if (id == PropID("PID_bShowPageGrid")) {
            // Without a page drawer or a readable value nothing changes, yet the id is still
            // claimed so that the handlers further down are not asked.
            if (pd && Data->Get(b)) {
                pd->SetUseGrid(b);
                doRedraw();
                GlobalPropertyHub().StateChanged();
            }
            handled = true;
        } else if (id == PropID("PID_bDarkMatBG")) {
            if (pd && Data->Get(b)) {
                pd->SetUseDarkMat(b);
                doRedraw();
                GlobalPropertyHub().StateChanged();
            }
            handled = true;
        } else if (id == PropID("PID_bKeepDrawingShapes")) {
            if (GlobalDocEditor() && Data->Get(b)) {
                GlobalDocEditor()->Prefs().KeepDrawShapes = b;
                GlobalPropertyHub().StateChanged();
            }
            handled = true;
        } else if (id == PropID("PID_bPropResize")) {
            if (Data->Get(b)) {
                FProportionalSize = b;
                GlobalPropertyHub().StateChanged();
            }
            handled = true;
        } else if (id == PropID("PID_bTightSelMode") || id == PropID("PID_bTightSelModeOff")) {
            // Two ids act as a pair of buttons. The id decides and the value is not read, so
            // PID_bTightSelModeOff turns the mode off even when it arrives as true.
            FTightSelMode = id == PropID("PID_bTightSelMode");
            GlobalPropertyHub().StateChanged();
            handled = true;
        } else if (FPageMarks->SetPageMediaProperty(Data)) {
            // From here the data is offered to one handler after another, and the first to accept
            // it ends the chain. Moving a handler changes which one gets an id that two of them
            // accept.
            handled = true;
        } else if (FArrange->SetArrangeProperty(Data)) {
            handled = true;
        } else if (SetModeProperty(Data)) {
            handled = true;
        } else if (FEditCommands->SetStyleProperty(Data)) {
            handled = true;
        } else if (id == PropID("PID_bWireFrame")) {
            // The redraw is saved when the value is the same, but the hub is told in either case,
            // so the switch can show the real state again.
            if (Data->Get(b) && b != FWireFrameMode) {
                FWireFrameMode = b;
                doRedraw();
            }
            GlobalPropertyHub().StateChanged();
            handled = true;
        } else if (id == PropID("PID_bPageIsMat")) {
            if (Data->Get(b)) {
                // The drawer has to take over the changed setting before the redraw, or the old
                // page would be painted once more.
                DefaultPaperSize().IsMat = b;
                if (pd)
                    pd->ApplyCurrPageMediaSettings();
                doRedraw();
            }
            GlobalPropertyHub().StateChanged();
            handled = true;
        }
    });
    return handled;
}

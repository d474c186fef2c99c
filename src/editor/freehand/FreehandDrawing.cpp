// The freehand drawing: sketch mode (11) with its sketcher, and brush mode (15) with the brush
// tool, its tool bar and the pointer cases of both. A sketch stroke records one undo step at its
// release; a brush stroke's outline goes to ApplyBrushPayload. A tool whose outline builder fails
// at the release is logged and shown, and the document stays as it was.
#include "editor/freehand/FreehandDrawing.h"

#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/freehand/SketchTool.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ToolCommand.h"
#include "editor/view/ViewInterfaces.h"
#include "foundation/hub/PropertyHub.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "foundation/text/TransText.h"
#include "platform/PathData.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLLayerManagerClass.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>

namespace FreehandDrawingLocal {

// The cursor while a brush other than the knife is dragged, and the hover cursor of the knife and
// the slice brush.
constexpr TCursor crCrossStd = -3;

// Tool numbers of the brushes on the palette: 18 vector brush to 22 knife.
constexpr int32_t FirstBrushTool = TFreehandDrawing::tcVectorBrush;

// Returns the marked text untranslated; SelectBrushTool passes it through TransStr.
QString BrushCaption(int32_t Kind)
{
    switch (Kind) {
    case 0: return QStringLiteral("(__Vector Brush__)");
    case 1: return QStringLiteral("(__Eraser Brush__)");
    case 2: return QStringLiteral("(__Hole Remover__)");
    case 3: return QStringLiteral("(__Slice Brush__)");
    case 4: return QStringLiteral("(__Knife Tool__)");
    default: return QStringLiteral("(__Custom Brush__)");
    }
}

// Kinds 0-4 become types 1-5, and any other kind becomes type 1. The slice brush, for example, is
// kind 3 and type 4, which ApplyBrushPayload turns into woSlice. Kinds pick the tool; types choose
// the hint, the hover cursor and the document change.
int32_t BrushTypeOfKind(int32_t Kind)
{
    switch (Kind) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 1;
    }
}

} // namespace FreehandDrawingLocal

TFreehandDrawing::TFreehandDrawing(IEditorHost& Host, IShapeListChange& Change, IGLViewLayer& View,
                                   TNodeEditing& NodeEditing)
    : FHost(Host), FChange(Change), FNodeEditing(NodeEditing), FView(View)
{
    // The callback holds a bare this pointer, which is why the destructor has to replace it.
    FNodeEditing.SetFreehandToolCheck([this](TEditMode Mode) { return HasFreehandTool(Mode); });
}

// FNodeEditing is a reference and is called here, so the node editing must outlive this object.
// Without this call it would keep a callback into a destroyed object.
TFreehandDrawing::~TFreehandDrawing() { FNodeEditing.SetFreehandToolCheck({}); }

// --- Sketch ------------------------------------------------------------------------------------------------

void TFreehandDrawing::doSketchmode()
{
    // The old sketcher goes before the job check, so a registration-mark job is left without one.
    FSketchMode.reset();
    if (FHost.IsArmsJob())
        return;
    TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr;
    FSketchMode = std::make_unique<TSketchTool>(FHost.LayerMan(), doc);
    // The view matrix and the shape list are fetched through callbacks when the sketcher asks, so
    // it does not work from values taken at its creation.
    FSketchMode->SetOnGetVM([this] { return FView.GetViewMatrix(); });
    FSketchMode->SetOnGetShapeList([this] { return FHost.ShapeList(); });
    // The sketcher exists before the mode switch, so HasFreehandTool already answers true if it is
    // asked during the switch.
    FHost.SetEditMode(TEditMode::Sketch);
    // The host may not take the mode; a sketcher without its mode would be left over, so it is
    // dropped.
    if (FHost.EditMode() != TEditMode::Sketch)
        FSketchMode.reset();
}

// --- Brushes -----------------------------------------------------------------------------------------------

bool TFreehandDrawing::HasBrushKind(int32_t Kind) { return Kind >= 0 && Kind <= 4; }

bool TFreehandDrawing::HasFreehandTool(TEditMode Mode) const
{
    // The mode alone is not enough: a sketch or brush mode whose tool has been freed answers
    // false.
    return (Mode == TEditMode::Sketch && FSketchMode) || (Mode == TEditMode::Brush && FMouseEraser);
}

void TFreehandDrawing::FreeTools()
{
    FMouseEraser.reset();
    FSketchMode.reset();
}

void TFreehandDrawing::FreeMouseEraser()
{
    if (!FMouseEraser)
        return;
    // The layers are hidden while the brush still exists, since it is the object that hides them.
    // FreeTools skips this step on purpose of not drawing.
    FMouseEraser->HideLayers();
    FMouseEraser.reset();
}

void TFreehandDrawing::BuildEraserTools()
{
    QWidget* host = FHost.Host();
    // The bar is built once and reused. FEraserTools is a QPointer, so it turns null if Qt deletes
    // the widget with its parent, and the next call builds a new one.
    if (FEraserTools || !host)
        return;
    auto* holder = new QWidget(host);
    holder->setObjectName(QStringLiteral("LEraserTools"));
    holder->resize(396, 48);
    holder->setAttribute(Qt::WA_StyledBackground, true);
    holder->setStyleSheet(QStringLiteral("#LEraserTools{background: rgba(0,0,0,140); border-radius: 8px;} "
                                         "QLabel, QCheckBox{color: white;}"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(12, 8, 12, 8);
    auto* caption = new QLabel(TransStr(QStringLiteral("(__Eraser Brush__)")), holder);
    // These object names are lookup keys: SelectBrushTool, the change handlers and FreehandMove
    // find the controls by them, so a name must be changed in all those places together.
    caption->setObjectName(QStringLiteral("lbBrushType"));
    auto* square = new QCheckBox(TransStr(QStringLiteral("(__Square__)")), holder);
    square->setObjectName(QStringLiteral("cSquareBrush"));
    auto* line = new QCheckBox(TransStr(QStringLiteral("(__Line__)")), holder);
    line->setObjectName(QStringLiteral("cStraightLine"));
    auto* size = new QDoubleSpinBox(holder);
    size->setObjectName(QStringLiteral("ComboTrackBarBrushRad"));
    size->setRange(2, 100);
    size->setDecimals(0);
    size->setValue(40);
    auto* close = new QPushButton(QStringLiteral("\u00D7"), holder);
    close->setObjectName(QStringLiteral("LayoutClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    row->addWidget(caption);
    row->addWidget(square);
    row->addWidget(line);
    row->addWidget(size);
    row->addWidget(close);
    // With holder as the context object, Qt drops the connections when the bar is destroyed.
    QObject::connect(square, &QCheckBox::toggled, holder, [this] { cSquareBrushChange(); });
    QObject::connect(line, &QCheckBox::toggled, holder, [this] { cSquareBrushChange(); });
    QObject::connect(size, &QDoubleSpinBox::valueChanged, holder, [this] { ComboTrackBarBrushRadChange(); });
    QObject::connect(close, &QPushButton::clicked, holder, [this] {
        FHost.Guard(QStringLiteral("LayoutClose"), [&] {
            // Without a brush the button does nothing, so it cannot pull the frame out of some
            // other mode.
            if (FMouseEraser)
                FHost.SetEditMode(TEditMode::Object);
        });
    });
    holder->hide();
    FEraserTools = holder;
}

void TFreehandDrawing::cSquareBrushChange()
{
    // A toggle without a brush is ignored here; SelectBrushTool reads both boxes afresh when the
    // next brush starts.
    if (!FMouseEraser || !FEraserTools)
        return;
    // The setting is the reverse of the box: ticked means square, so EraserIsRound becomes false.
    EraserIsRound = !FEraserTools->findChild<QCheckBox*>(QStringLiteral("cSquareBrush"))->isChecked();
    EraserStraightLine = FEraserTools->findChild<QCheckBox*>(QStringLiteral("cStraightLine"))->isChecked();
}

void TFreehandDrawing::ComboTrackBarBrushRadChange()
{
    if (!FMouseEraser || !FEraserTools)
        return;
    EraserBrushSize = float(FEraserTools->findChild<QDoubleSpinBox*>(QStringLiteral("ComboTrackBarBrushRad"))->value());
}

void TFreehandDrawing::SelectBrushTool(int32_t Kind)
{
    if (!HasBrushKind(Kind))
        return;
    // A brush that is still on is freed first, with its layers hidden, before its successor is
    // made.
    FreeMouseEraser();
    // Without a host widget no bar is built, so the code below has to work with FEraserTools and
    // its controls null.
    BuildEraserTools();
    auto* square = FEraserTools ? FEraserTools->findChild<QCheckBox*>(QStringLiteral("cSquareBrush")) : nullptr;
    auto* line = FEraserTools ? FEraserTools->findChild<QCheckBox*>(QStringLiteral("cStraightLine")) : nullptr;
    auto* size =
        FEraserTools ? FEraserTools->findChild<QDoubleSpinBox*>(QStringLiteral("ComboTrackBarBrushRad")) : nullptr;
    if (FEraserTools) {
        // The captions are translated again at each selection because the bar is reused and the
        // language may have changed since it was built.
        FEraserTools->findChild<QLabel*>(QStringLiteral("lbBrushType"))
            ->setText(TransStr(FreehandDrawingLocal::BrushCaption(Kind)));
        if (square)
            square->setText(TransStr(QStringLiteral("(__Square__)")));
        if (line)
            line->setText(TransStr(QStringLiteral("(__Line__)")));
        // Wide enough for the captions of the current language.
        FEraserTools->resize(std::max(396, FEraserTools->sizeHint().width()), FEraserTools->height());
    }
    if (square && line && size) {
        // The knife (kind 4) locks all three controls, while the other kinds unlock them again on
        // the shared bar.
        square->setEnabled(Kind != 4);
        line->setEnabled(Kind != 4);
        size->setEnabled(square->isEnabled());
    }
    FMouseEraser = std::make_unique<TMouseEraser>(&FView);
    // Without the bar the last brush size stays in force.
    EraserBrushSize = size ? float(size->value()) : EraserBrushSize;
    EraserIsRound = !(square && square->isChecked());
    // The knife draws straight whatever the locked box shows; the box itself keeps its state for
    // the next brush.
    EraserStraightLine = Kind == 4 || (line && line->isChecked());
    EraserKnifeMode = Kind == 4;
    // The type is set before the mode switch because FreehandModeHint chooses its text by it.
    EraserBrushType = FreehandDrawingLocal::BrushTypeOfKind(Kind);
    FHost.SetEditMode(TEditMode::Brush);
    // If the host did not take the mode, the new brush is freed and the bar is not shown.
    if (FHost.EditMode() != TEditMode::Brush) {
        FreeMouseEraser();
        return;
    }
    QWidget* canvas = FHost.Canvas();
    if (FEraserTools && canvas) {
        // Qt hides a widget when its parent changes and places it relative to the new parent, so
        // move and show must come after this line.
        FEraserTools->setParent(canvas);
        FEraserTools->move(24, 24);
        FEraserTools->show();
        FEraserTools->raise();
    }
}

bool TFreehandDrawing::ApplyBrushPayload(const TPathData& Path, int32_t BrushType)
{
    // A single point spans no outline, so it is refused before it reaches the document.
    if (Path.Count() < 2)
        return false;
    // The outline is in native screen pixels: 1 paints a new shape, 2-4 clip the selection (or
    // everything when nothing is selected), 5 is the knife.
    switch (BrushType) {
    // The third argument is true when nothing is selected. The result true means the outline was
    // handed to the node editing, not that a shape changed.
    case 1: FNodeEditing.ApplyBrushStroke(&Path, true, FHost.SelCount() == 0, woNone); return true;
    case 2: FNodeEditing.ApplyBrushStroke(&Path, false, FHost.SelCount() == 0, woPunchOut); return true;
    case 3: FNodeEditing.ApplyBrushStroke(&Path, false, FHost.SelCount() == 0, woHolePunch); return true;
    case 4: FNodeEditing.ApplyBrushStroke(&Path, false, FHost.SelCount() == 0, woSlice); return true;
    case 5: FNodeEditing.ApplyKnifeCut(&Path); return true;
    default: return false;
    }
}

// --- Modes -------------------------------------------------------------------------------------------------

bool TFreehandDrawing::LeaveFreehandMode(TEditMode NewMode)
{
    bool redraw = false;
    // The check compares the host's present mode with the new one, so this must run before the
    // host's mode changes. Going from brush to brush frees nothing here.
    if (FHost.EditMode() == TEditMode::Brush && NewMode != TEditMode::Brush) {
        FreeMouseEraser();
        if (FEraserTools) {
            FEraserTools->hide();
            // Back under the host widget, the bar is no longer a child of the canvas and would not
            // be deleted with it.
            FEraserTools->setParent(FHost.Host());
        }
    }
    if (FHost.EditMode() == TEditMode::Sketch && NewMode != TEditMode::Sketch && FSketchMode) {
        FSketchMode.reset();
        FHost.SelectShape(nullptr, false);
        FHost.DoSelectionChanged();
        // Only leaving the sketch asks for a redraw; the brush path has already hidden its own
        // layers in FreeMouseEraser.
        redraw = true;
    }
    return redraw;
}

void TFreehandDrawing::EnterFreehandMode(TEditMode NewMode)
{
    // A sketch starts with nothing selected. A brush keeps the selection, because
    // ApplyBrushPayload limits its clipping to the selected shapes.
    if (NewMode == TEditMode::Sketch)
        FHost.SelectShape(nullptr, false);
    if (NewMode == TEditMode::Sketch || NewMode == TEditMode::Brush)
        FHost.RefreshSelectionLayers(false);
}

QString TFreehandDrawing::FreehandModeHint(TEditMode Mode) const
{
    // The doubled backslashes leave a literal backslash and letter in the text, not a tab or line
    // break, so whoever shows the hint has to convert them.
    if (Mode == TEditMode::Sketch)
        return QStringLiteral("(__Freehand Sketch|ESC, Right Click:\\tCancel.__)");
    if (Mode != TEditMode::Brush)
        return QString();
    switch (EraserBrushType) {
    case 1:
        return QStringLiteral("(__Vector Brush|SHIFT:\\tresize brush.\\nCTRL:\\tsnap to horizontal / "
                              "vertical.\\nESC,Right Click:\\tCancel.__)");
    case 2:
        return QStringLiteral("(__Eraser Tool|SHIFT:\\tresize brush.\\nCTRL:\\tsnap to horizontal / "
                              "vertical.\\nESC,Right Click:\\tCancel.__)");
    case 3:
        return QStringLiteral("(__Hole Remover|SHIFT:\\tresize brush.\\nCTRL:\\tsnap to horizontal / "
                              "vertical.\\nESC,Right Click:\\tCancel.__)");
    case 4:
        return QStringLiteral("(__Slice Brush|SHIFT:\\tresize brush.\\nCTRL:\\tsnap to horizontal / "
                              "vertical.\\nESC,Right Click:\\tCancel.__)");
    case 5: return QStringLiteral("(__Knife Tool|SHIFT:\\tTurn off snapping.\\nESC:\\tCancel.__)");
    default: return QString();
    }
}

void TFreehandDrawing::Install(ICommandRegistry& Commands)
{
    // The palette shows every brush; one whose kind is not built stays without a handler.
    static constexpr struct {
        // The loop below indexes this table by kind, so its rows must stay in the order 0-4.
        const char* Name;
        const char* Caption;
    } buttons[] = {{"dVectorBrush", "Vector Brush"},
                   {"dEraserBrush", "Eraser Brush"},
                   {"dHoleErase", "Hole Erase"},
                   {"dSliceBrush", "Slice Brush"},
                   {"dSlice", "Knife Tool"}};
    for (int32_t kind = 0; kind <= 4; ++kind) {
        std::function<void()> select;
        if (HasBrushKind(kind))
            select = [this, kind] { FHost.Guard(QStringLiteral("SelectBrushTool"), [&] { SelectBrushTool(kind); }); };
        // The tool number is 18 plus the kind, so the knife, kind 4, becomes 22. The same kind
        // also orders the buttons within the brush group.
        Commands.AddCommand(TCommandRow::ForTool(FreehandDrawingLocal::FirstBrushTool + kind, std::move(select))
                                .OnPalette({TPaletteGroup::Brushes, kind, buttons[kind].Name, buttons[kind].Caption}));
    }
}

// --- Pointer -----------------------------------------------------------------------------------------------

bool TFreehandDrawing::FreehandPress(Qt::MouseButton Button, TShiftState Shift, const TPointF& P, const TPointF& JP)
{
    // A live brush takes every press without a look at the edit mode.
    if (FMouseEraser) {
        if (Button == Qt::RightButton) {
            // The brush is freed before the mode switch, so its stroke is dropped and no later
            // release can finish it.
            FreeMouseEraser();
            FHost.SetEditMode(TEditMode::Object);
            return true;
        }
        // IsCaptured keeps whether the brush accepted the press, and FreehandRelease finishes a
        // stroke only when it is set.
        FMouseEraser->IsCaptured = FMouseEraser->BeginMouseMove(P, Shift);
        TPointerState& pointer = FHost.PointerState();
        pointer.Down = true;
        pointer.Mode = 0; // a release after the tool is gone (Esc) finds no drag to finish
        return true;
    }
    // False leaves the event to the frame's other pointer cases.
    if (FHost.EditMode() != TEditMode::Sketch)
        return false;
    if (Button == Qt::RightButton) {
        FHost.SetEditMode(TEditMode::Object);
        return true;
    }
    TPointerState& pointer = FHost.PointerState();
    pointer.Mode = 0;
    if (FSketchMode) {
        // The OR sets the top byte, so 0x00336699 becomes 0xFF336699 and the stroke colour is
        // fully opaque.
        FSketchMode->SetDefCol(FHost.CurrSelColor() | 0xFF000000u);
        // The sketcher works in job millimetres (JP), unlike the brush, which takes canvas pixels
        // (P). Down stays false when it refuses the press.
        pointer.Down = FSketchMode->BeginMouseCapture(JP, Button, Shift);
        if (FSketchMode->Capturing())
            FHost.RefreshSelectionLayers(false);
    }
    return true;
}

bool TFreehandDrawing::FreehandMove(TShiftState Shift, const TPointF& P, const TPointF& JP)
{
    if (FMouseEraser) {
        // Moves are dropped until the last requested repaint is done, so they cannot pile up
        // faster than the canvas draws. The event still counts as handled.
        if (!FHost.HasPainted())
            return true;
        if (FHost.PointerState().Down) {
            // The knife keeps the cursor it already has during a drag.
            if (!EraserKnifeMode)
                FView.SetCursor(FreehandDrawingLocal::crCrossStd);
            // A repaint is requested only when the brush reports that the move calls for one.
            if (FMouseEraser->DoMouseMove(P, Shift)) {
                FHost.SetHasPainted(false);
                if (QWidget* canvas = FHost.Canvas())
                    canvas->update();
            }
        } else {
            // Type 4, the slice brush, has no case of its own and takes the default cross.
            switch (EraserBrushType) {
            case 5: FView.SetCursor(FreehandDrawingLocal::crCrossStd); break;
            case 1: FView.SetCursor(crBrush); break;
            case 2: FView.SetCursor(crCrossEllipse); break;
            case 3: FView.SetCursor(crCrossCrop); break;
            default: FView.SetCursor(FreehandDrawingLocal::crCrossStd); break;
            }
            FMouseEraser->DoMouseHover(P, Shift);
        }
        // A Shift-drag resizes the brush: the tool bar follows.
        if (auto* size = FEraserTools
                             ? FEraserTools->findChild<QDoubleSpinBox*>(QStringLiteral("ComboTrackBarBrushRad"))
                             : nullptr) {
            if (float(size->value()) != EraserBrushSize) {
                // Without the blocker, setValue would run ComboTrackBarBrushRadChange, which
                // writes the box's whole number back: a size of 40.4 would drop to 40 in mid-drag.
                const QSignalBlocker block(size);
                size->setValue(EraserBrushSize);
            }
        }
        return true;
    }
    if (FHost.EditMode() != TEditMode::Sketch)
        return false;
    if (Shift & ssLeft) {
        const bool down = FHost.PointerState().Down;
        // The stroke grows only for a press the sketcher accepted, and, as with the brush, only
        // after the last repaint.
        if (down && FSketchMode && FSketchMode->Capturing() && FHost.HasPainted())
            if (FSketchMode->DoMouseCapture(JP, Shift)) {
                FHost.SetHasPainted(false);
                if (QWidget* canvas = FHost.Canvas())
                    canvas->update();
            }
    } else if (!(Shift & ssRight)) {
        // The pencil is set only while hovering, with neither the left nor the right button held.
        FView.SetCursor(crPencilRound);
    }
    return true;
}

bool TFreehandDrawing::FreehandRelease(Qt::MouseButton Button, TShiftState Shift, const TPointF& P, const TPointF& JP)
{
    if (FMouseEraser) {
        FHost.PointerState().Down = false;
        // The brush's preview layers go before the outline is put into the document.
        FMouseEraser->HideLayers();
        if (FMouseEraser->IsCaptured) {
            // If EndMouseMove throws, done is still false after the Guard, and the payload block
            // below is skipped.
            bool done = false;
            // A failing outline builder is logged and shown; nothing reaches the document.
            FHost.Guard(QStringLiteral("Brush"), [&] { done = FMouseEraser->EndMouseMove(P, Shift); });
            if (FMouseEraser && done && FMouseEraser->HasPayload()) {
                // The outline is copied because ClearPayload and a mode switch can both do away
                // with the brush's own data.
                const TPathData path(*FMouseEraser->PeekPayload());
                const int32_t type = EraserBrushType;
                FMouseEraser->ClearPayload();
                ApplyBrushPayload(path, type);
                TShapeDocEditor* ed = FHost.DocEditor();
                // The knife and the vector brush each have their own keep setting, and types 2-4
                // share KeepDrawErase. Without an editor the tool is not kept.
                const bool keep = ed && (type == 5   ? ed->Prefs().KeepDrawKnife
                                         : type == 1 ? ed->Prefs().KeepDrawVBrush
                                                     : ed->Prefs().KeepDrawErase);
                if (!keep)
                    FHost.SetEditMode(TEditMode::Object);
                if (QWidget* canvas = FHost.Canvas())
                    canvas->update();
            }
        }
        // The switch to object mode above can free the brush through LeaveFreehandMode, so the
        // pointer is tested again before use.
        if (FMouseEraser) {
            FMouseEraser->IsCaptured = false;
            TShapeDocEditor* ed = FHost.DocEditor();
            // The knife also leaves its mode after a release that made no cut, unless
            // KeepDrawKnife is set; the other brushes stay on after an empty stroke.
            if (EraserKnifeMode && !(ed && ed->Prefs().KeepDrawKnife))
                FHost.SetEditMode(TEditMode::Object);
        }
        return true;
    }
    if (FHost.EditMode() != TEditMode::Sketch)
        return false;
    FHost.PointerState().Down = false;
    // A release without a running stroke is taken but opens no change, so it records no undo step.
    if (!FSketchMode || !FSketchMode->Capturing())
        return true;
    TShapeDocEditor* ed = FHost.DocEditor();
    const bool keep = ed && ed->Prefs().KeepDrawCurves;
    bool changed = false;
    FHost.Guard(QStringLiteral("Sketch"), [&] {
        // The stroke only draws into the background until here, so the change opens now.
        FChange.BeginChange(false);
        bool finished = false;
        try {
            finished = FSketchMode->EndMouseCapture(JP, Button, Shift);
            // ShapesChanged is read here because the mode switch further down can free the
            // sketcher.
            changed = finished && FSketchMode->ShapesChanged();
        } catch (...) {
            // The open change is closed before the exception goes on to the Guard, so EndChange is
            // not reached and the bracket is not closed twice.
            FChange.AbortChange();
            throw;
        }
        if (finished && !keep) {
            FHost.DoSelectionChanged();
            // The new shape is remembered before the switch because LeaveFreehandMode clears the
            // selection; it is selected again afterwards.
            TShape* made = FHost.GetSelectedShape(true);
            FHost.SetEditMode(TEditMode::Object);
            if (made)
                FHost.SelectShape(made, false);
            FHost.DoSelectionChanged();
        }
        // An unfinished stroke, or one that changed no shape, closes the bracket with false, and
        // the document is not marked as changed.
        FChange.EndChange(changed);
        if (changed)
            if (TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr)
                doc->SetChanged(true);
    });
    // These steps lie outside the Guard's body, so they also refresh the view after a stroke that
    // failed.
    FHost.doRedraw();
    FHost.DoSelectionChanged();
    // This covers a stroke that failed or did not finish; after a finished one the mode was
    // already switched inside the Guard. With KeepDrawCurves the sketch mode stays on for the next
    // stroke.
    if (!keep)
        FHost.SetEditMode(TEditMode::Object);
    return true;
}

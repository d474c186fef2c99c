/*
 * Builds and runs the drawing surface of the editor: a canvas widget, a layer manager that
 * composes what it shows, and the tools that edit the current document's shapes. The constructor
 * makes the tools, then the workspace, canvas scale, layers and document editor; FreeFrameObjects
 * takes them down in an order of its own. The tools share the working list FShapeList, whose
 * shapes carry their own Selected flags, and FSelCount caches how many are set. After a selection
 * change the count must be refreshed before the transform box is rebuilt, because the box is
 * hidden when the count is zero. Cut mode narrows many of the queries to the active cell's colour.
 */
#include "editor/EditingFrame.h"
#include "render/gl/PicturePlayer.h"
#include "editor/DeveloperPanel.h"

#include "controls/menu/AppIdleHook.h"
#include "controls/kit/GuardedCall.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/menu/RecentFileUtils.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/ArrangeCommands.h"
#include "editor/commands/EditCommands.h"
#include "editor/commands/TextCommands.h"
#include "editor/commands/PathCommands.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/commands/ConeWarpCommand.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/commands/StepRepeatCommand.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/job/ArtworkExport.h"
#include "editor/job/DesignFiles.h"
#include "editor/job/JobNotes.h"
#include "editor/job/PrintAndCut.h"
#include "editor/job/PrintJob.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/SelectionPointer.h"
#include "editor/freehand/SketchTool.h"
#include "document/warp/WarpShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/base/LogClass.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include "render/gl/GLSharedBitmaps.h"

#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <utility>

namespace {

// The drawing canvas: paints the frame's layers in device pixels and reports the pointer entering.
class TFramePaintBox : public QWidget {
public:
    explicit TFramePaintBox(TEditingFrame* frame) : FFrame(frame)
    {
        setObjectName(QStringLiteral("PaintBox1"));
        // Qt skips erasing the background before a paint, so CanvasPaint has to cover the whole
        // canvas; an area it left out would show stale pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports mouse moves only while a button is down, and hover feedback
        // would get no events.
        setMouseTracking(true);
    }
    // Empty until ConnectToLayout sets it; enterEvent tests it first, so an undocked canvas
    // ignores the pointer entering.
    std::function<void()> OnEnter;
    // The frame is going: events still queued for the canvas find nothing to call.
    void Detach()
    {
        FFrame = nullptr;
        OnEnter = nullptr;
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!FFrame)
            return;
        GuardedCall(QStringLiteral("PaintBox1.Paint"), [&] {
            (void)e; // the whole device rectangle is painted from the cached bitmaps
            QPainter p(this);
            const qreal dpr = devicePixelRatioF();
            // Undoes Qt's own scaling so that one painter unit is one device pixel. At a ratio of
            // 1.5 the painter is scaled by 2/3, and a 300 pixel bitmap covers 300 device pixels,
            // not 450.
            p.scale(1 / dpr, 1 / dpr);
            // At a fractional scale the canvas may start inside a device pixel: native pixel 0
            // goes onto the device pixel the window's rounding gives the canvas.
            const QTransform t = p.deviceTransform();
            // The scale above already made units device pixels, so the leftover fraction can be
            // added as it is: an origin at 10.5 rounds to 11 and shifts the painting by 0.5.
            p.translate(qRound(t.dx()) - t.dx(), qRound(t.dy()) - t.dy());
            FFrame->CanvasPaint(p, float(dpr));
        });
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (!FFrame)
            return;
        GuardedCall(QStringLiteral("PaintBox1.Resize"), [&] { FFrame->ValidatePaintBox(); });
    }
    void enterEvent(QEnterEvent*) override
    {
        if (OnEnter)
            GuardedCall(QStringLiteral("PaintBox1.Enter"), [&] { OnEnter(); });
    }

private:
    TEditingFrame* FFrame;
};

QCursor CursorOf(TCursor c)
{
    // A positive number is looked up among the custom cursors first. If it has no entry or no
    // cached icon, it falls through to the switch, where an unlisted number ends as the arrow.
    if (c > 0)
        if (TzCustomCursorData* d = CustomCursorReg().GetCustomCursorData(c))
            if (const QCursor* q = d->CachedIcon())
                return *q;
    switch (c) {
    case -3: return QCursor(Qt::CrossCursor);
    case crNone: return QCursor(Qt::BlankCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case -16: return QCursor(Qt::DragCopyCursor); // multi-drag: the Alt duplicate
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

void NumberShape(TShape* s, int32_t& counter)
{
    // Numbers a shape before its children, depth first. The counter also steps once ahead of each
    // child, so IDs rise and stay unique but leave gaps: from 0, a group with two plain children
    // gets 1, the children get 3 and 5, and the next shape gets 6.
    s->SetID(++counter);
    for (int32_t i = 0; i < s->GetCount(); ++i) {
        ++counter;
        NumberShape(s->GetChild(i), counter);
    }
}

} // namespace

void DrawPrintCornerMarks(const TRectF& Rect, QPainter* Canvas, const IMatrix& Matrix)
{
    // An empty or inverted rectangle draws nothing, as does a missing canvas or matrix; the code
    // below uses both without another test.
    if (!Canvas || !Matrix || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top)
        return;
    const float x0 = Rect.Left, y0 = Rect.Top, x1 = Rect.Right, y1 = Rect.Bottom;
    const float L = ArmsMarkLength;
    const TRectF area = ShapeUnit().CutAreaRect;
    // Edges count as inside, so a mark lying exactly on the border of the cut area is still taken
    // as cuttable.
    auto inside = [&](float x, float y) {
        return x >= area.Left && x <= area.Right && y >= area.Top && y <= area.Bottom;
    };
    // The width follows the view's zoom, so the marks keep their thickness relative to the
    // artwork: at a scale of 2 the pen is 3 wide.
    QPen pen(Qt::black, double(Matrix->GetScale() * 1.5f), Qt::SolidLine);
    // Two ticks per corner, both starting at the corner and running inward along the edges. With
    // x0 = 0, x1 = 100 and a length of 10, the top edge gets 0 to 10 and 100 to 90.
    const float ticks[8][4] = {{x0, y0, x0 + L, y0}, {x1, y0, x1 - L, y0}, {x0, y1, x0 + L, y1}, {x1, y1, x1 - L, y1},
                               {x0, y0, x0, y0 + L}, {x0, y1, x0, y1 - L}, {x1, y0, x1, y0 + L}, {x1, y1, x1, y1 - L}};
    Canvas->save();
    Canvas->setOpacity(1);
    for (const auto& t : ticks) {
        // Half-transparent grey while no user page is enabled. With a page, a tick is opaque black
        // when both of its ends lie in the cut area and opaque red when either end falls outside.
        uint32_t col = 0x80C0C0C0;
        if (UserPaperSize().Enabled)
            col = inside(t[0], t[1]) && inside(t[2], t[3]) ? 0xFF000000 : 0xFFFF0000;
        pen.setColor(QColor::fromRgba(col));
        Canvas->setPen(pen);
        const TPointF a = Matrix->toPt(t[0], t[1]), b = Matrix->toPt(t[2], t[3]);
        Canvas->drawLine(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
    }
    Canvas->setPen(QPen(Qt::black, 1));
    Canvas->setBrush(Qt::black);
    // A small solid triangle just past the bottom left corner, showing which corner is which. For
    // a corner at (0, 100) the tip is at (5, 105) and the base runs from (3.5, 108) to (6.5, 108).
    const TPointF a = Matrix->toPt(x0 + 5, y1 + 5), b = Matrix->toPt(x0 + 6.5f, y1 + 8),
                  c = Matrix->toPt(x0 + 3.5f, y1 + 8);
    const QPointF tri[3] = {{a.X, a.Y}, {b.X, b.Y}, {c.X, c.Y}};
    Canvas->drawPolygon(tri, 3);
    Canvas->restore();
}

// --- Set-up and clean-up -----------------------------------------------------------------------------

TEditingFrame::TEditingFrame(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TestGLFmxFrm"));
    // The parts take references to one another, so they are made in order of need: the undo and
    // the selection info before the node editing, the node editing before the freehand tools, and
    // the view before the selection pointer.
    FView = std::make_unique<TViewport>(*this, *this);
    FShapeListUndo = std::make_unique<TShapeListUndo>(*this, *this);
    FCommandTables = std::make_unique<TCommandTables>(*this);
    FSelectionInfo = std::make_unique<TSelectionInfoLayer>(*this);
    // The tool hook-ups hold their state from the start: mode changes during the set-up reach them.
    FNodeEditing = std::make_unique<TNodeEditing>(*this, *this, *this, *FShapeListUndo, *FSelectionInfo);
    FShapeListUndo->SetToolsAfterUndo([this](TShapeUndo* Step) { FNodeEditing->SyncEditToolsAfterUndo(Step); });
    FFreehand = std::make_unique<TFreehandDrawing>(*this, *FShapeListUndo, *this, *FNodeEditing);
    FSelectionPointer = std::make_unique<TSelectionPointer>(*this, *this, *FShapeListUndo, *FView, *FSelectionInfo);
    // The canvas and the key catcher belong to this hidden host until ConnectToLayout moves them
    // to a real parent; the destructor frees only what is still in it.
    FHost = std::make_unique<QWidget>();
    FHost->setObjectName(QStringLiteral("TestGLFmxFrmHost"));
    FHost->resize(1060, 620);
    auto* pb = new TFramePaintBox(this);
    pb->setParent(FHost.get());
    pb->setGeometry(0, 0, 1060, 620);
    FCanvas = pb;
    FKeyCatcher = new QLineEdit(FHost.get());
    FKeyCatcher->setObjectName(QStringLiteral("Edit1"));
    FKeyCatcher->setProperty("Tag", -666);
    InstallKeyCatcher();
    // Diagnostic undo and redo buttons over the canvas; hidden, their enabled state kept.
    for (auto [field, name] : {std::pair{&FUndoButton, "dUndo"}, std::pair{&FRedoButton, "dRedo"}}) {
        // The caption is the object name without its first letter, so "dUndo" shows "Undo". Each
        // button is also stored through the member pointer paired with its name, which
        // UpdateUndoButtons reads later.
        auto* b = new QPushButton(QString::fromLatin1(name).mid(1), pb);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        b->hide();
        *field = b;
    }

    FDesignFiles = std::make_unique<TDesignFiles>(*this, *this, *FView);

    CreateLiveDocList();
    FDontCreateTestShapes = true;
    // The node editor's focus cursors, in its order.
    TNodeEditorCursors& nc = NodeEditorCursors();
    nc.PenNib = crPenNib;
    nc.BlackArrow = crFilledArrow;
    nc.Cross = -3;
    nc.WhiteArrow = crHollowArrow;
    nc.Default = crDefault;
    FPageMarks = std::make_unique<TPageMarkCommands>(*this, *FShapeListUndo, *FView);
    FNewShapes = std::make_unique<TNewShapeTool>(*this, *FShapeListUndo, *this, *FView);
    // Made before the built-in actions' rooms that take it; its handlers come after theirs.
    FArrange = std::make_unique<TArrangeCommands>(*this, *FShapeListUndo, *this);
    // Needs the tools made above: it gives FNewShapes its starting size, binds the shape list
    // through the undo, and subscribes a message handler that calls FPageMarks.
    SetupFrame();
    InstallBuiltInActions();
    FArrange->Install(*FCommandTables);
    FText = std::make_unique<TTextCommands>(*this, *FShapeListUndo, *this);
    FText->Install(*FCommandTables);
}

TEditingFrame::~TEditingFrame()
{
    // A docked canvas has the layout's widget as its parent and can outlive this frame, so its
    // pointer back is cut before anything is freed.
    if (FCanvas)
        static_cast<TFramePaintBox*>(FCanvas.data())->Detach();
    FreeFrameObjects();
    // The host's widgets go while the members their event filters read are still there.
    FHost.reset();
}

void TEditingFrame::ExitNodeEdit() { FNodeEditing->ExitNodeEdit(); }

void TEditingFrame::SetupFrame()
{
    // The steps depend on each other: the workspace sets the unit that picks the starting size,
    // the paint box wrapper gives the layer manager its size and scale, and the view is set up
    // last, when the layers and the document are there.
    FProportionalSize = true;
    SetupWorkspace();
    const TUnitType unit = GlobalWorkSpace().UnitType();
    const bool metric = unit == utMM || unit == utCm || unit == utM;
    // Sizes are in millimetres: a round 50 for metric units, and 50.8 for inches, which is exactly
    // 2 x 25.4.
    const float side = metric ? 50.0f : 50.8f;
    FNewShapes->SetLastNewSize(side, side);
    FPB = std::make_unique<TNativePaintboxWrapper>();
    FPB->ValidateScaleAndSize(float(FCanvas->devicePixelRatioF()),
                              TRectF(0, 0, float(FCanvas->width()), float(FCanvas->height())));
    SetupLayerManager();
    SetupPaperSizes();
    SetupDocEditor();
    FCutJob = std::make_unique<TCutJob>(*this, *this, FHost.get());
    FCutCells = std::make_unique<TCutCellPanel>(*this, *this, *FCutJob);
    InstallPointerHandlers();
    if (!FShapeList)
        FShapeList = new TRefList();
    // A starting box of 100 by 50 with its corner at (300, 200), so that FRepo exists before the
    // first selection; RebuildTransformBox replaces it.
    FPureBounds = MakeBoundsXY(0, 0, 100, 50);
    FObjJTM = IdentityPosVector;
    FObjJTM.OriginPt = {300, 200};
    FRepo = TRepoLayerMaker::createBounds(BoundsOffset(FPureBounds, 300, 200), FView->ScreenVM(), FPB->Scale());
    FView->Setup();
    // The frame itself is the subscriber key, and FreeFrameObjects unsubscribes with the same key;
    // a handler left behind would call into a freed frame.
    TMessageBus::Global().Subscribe(this, MSG_PageSizeChanged, [this](const QString& Value) {
        Guard(QStringLiteral("MSG_PageSizeChanged"), [&] { FPageMarks->DoMSG_PageSizeChanged(Value); });
    });
}

// Read once, while the constructor runs SetupWorkspace, so a stored unit has to be set before the
// frame is made. The initial -1 matches no case there and gives inches.
int32_t TEditingFrame::StartUnitType = -1;

void TEditingFrame::SetupWorkspace()
{
    TWorkSpace& ws = GlobalWorkSpace();
    // The unit the shell stored under "GlobalUnitType": 0 mm, 1 cm, 3 inches; inches when none.
    TUnitType unit = utIn;
    switch (StartUnitType) {
    case 0: unit = utMM; break;
    case 1: unit = utCm; break;
    default: break;
    }
    ws.SetMaxJobUnit(1000000);
    ws.SetWorksheetSizeMM(1000000);
    ws.SetWorksheetScale(1);
    ws.SetUnitType(unit);
    ws.Units().SetDecimalPlaces(3);
    ws.SetDisplayFractions(false);
}

void TEditingFrame::SetupLayerManager()
{
    FLayerMan = std::make_unique<TLayerManager>();
    FLayerMan->SetWantBGImage(true);
    // Captures the frame, so FreeFrameObjects clears it before the members it works with are
    // freed.
    FLayerMan->SetOnFinishBackground([this] { FinishBackground(); });
    FHost->setWindowTitle(QStringLiteral("pb ") + QString::number(FPB->Scale()));
    FLayerMan->SetWindowSize(FPB->NativeWidth(), FPB->NativeHeight(), FPB->Scale(), true);
    FLayerMan->SetOnInvalidateRepaint([this](const TRect& R) {
        if (FCanvas) {
            const TRectF r = FPB->GetInvalidateRect(R);
            // Rounds outward so that a fractional edge is not left unpainted. A rectangle from
            // 10.75 to 20.75 starts at 10 and is 10 wide; the extra 1 carries it to 21, past the
            // true right edge.
            FCanvas->update(QRect(int(std::floor(r.Left)), int(std::floor(r.Top)), int(std::ceil(r.Right - r.Left)) + 1,
                                  int(std::ceil(r.Bottom - r.Top)) + 1));
        }
    });
}

void TEditingFrame::SetupPaperSizes()
{
    TPaperSize& def = DefaultPaperSize();
    // 304.8 mm is 12 inches, so the default is a square 12 inch mat; the user's page starts as A4,
    // 210 by 297 mm.
    def = MakePaperSize(304.8f, 304.8f, true);
    def.IsMat = true;
    TPaperSize& user = UserPaperSize();
    user = MakePaperSize(210, 297, false);
    // On a first start no editor exists yet, so this gives 15; SetupDocEditor lowers the margins
    // to 5 once it has made the editor and can read the preference. With an editor already there,
    // the choice is made here.
    const bool tight = GlobalDocEditor() && GlobalDocEditor()->Prefs().UseTightMargins;
    const float m = tight ? 5.0f : 15.0f;
    user.Margins = TRectF(m, m, m, m);
    PrinterPaperSize().Enabled = false;
}

void TEditingFrame::SetupDocEditor()
{
    // The editor is global and is set up only when this call creates it. The document below is new
    // each time, whether or not the editor was there before.
    if (!GlobalDocEditor()) {
        TShapeDocEditor& ed = EnsureGlobalDocEditor();
        ed.PageDrawer()->SetIsKVRMode(true);
        ed.PageDrawer()->SetDefaults();
        // Tight margins are a preference: the page margins follow it once the editor exists.
        if (ed.Prefs().UseTightMargins)
            UserPaperSize().Margins = TRectF(5, 5, 5, 5);
    }
    TShapeDocEditor& ed = *GlobalDocEditor();
    TRefPtr<TShapeDoc> doc = ed.CreateNewDoc();
    // Marks this as the default document that the frame opens with, before the editor lists it and
    // makes it current.
    doc->SetIsDefJob(true);
    ed.MDocAddDoc(TRefObj::Borrow(doc.Get()));
    ed.SetCurrDoc(TRefObj::Borrow(doc.Get()));
    BindShapeList(doc.Get());
    // These hooks all capture the frame. They are set once the document is current and its list is
    // bound, and FreeFrameObjects clears the same five; a hook added here has to be cleared there
    // too.
    ed.OnSelectionUpdated = [this](TShapeDocEditor*) { DoSelectionChanged(); };
    ed.OnBeginShapeChange = [this](bool v) { FShapeListUndo->BeginChange(v); };
    ed.OnEndShapeChange = [this](bool v) { FShapeListUndo->EndChange(v); };
    ed.OnDoRedraw = [this] { doRedraw(); };
    ed.OnDoEditContextMenu = [this](TShapeDocEditor*) { DoEditContextMenu(); };
}

void TEditingFrame::BindShapeList(TShapeDoc* doc)
{
    // The new list is borrowed before the old one is returned, so binding the list already in use
    // doesn't drop the frame's share in between.
    TRefList* list = doc ? TRefList::Borrow(doc->ShapeList()) : nullptr;
    // Copies kept for another list's shapes would only hold them alive.
    FShapeListUndo->DropKeptCopies(true);
    TRefList::Return(FShapeList);
    // Without a document the frame gets an empty list of its own, so FShapeList is set after this
    // call whatever was passed.
    FShapeList = list ? list : new TRefList();
    // A document let go leaves its groups and their step copies to nobody else.
    FShapeListUndo->DropUnheldSharedMembers();
}

void TEditingFrame::FreeFrameObjects()
{
    // The freehand tools draw through the layer manager: they go first.
    FFreehand->FreeTools();
    // The player's thread ends before the frame goes; its calls still queued are dropped with it.
    FBackgroundPlayer.reset();
    FPendingBackground.reset();
    FBackgroundStepTimer.reset();
    // A background finishing during the teardown must not call back into a half-freed frame.
    if (FLayerMan)
        FLayerMan->SetOnFinishBackground(nullptr);
    // This runs from the destructor, where an escaping exception would end the program, so a
    // failure to unsubscribe is dropped and the rest of the clean-up still happens.
    try {
        TMessageBus::Global().Unsubscribe(this);
    } catch (...) {
    }
    // The hooks go before the tools, the shape list and the editor, so nothing freed below can
    // reach the frame through them.
    if (TShapeDocEditor* ed = GlobalDocEditor()) {
        ed->OnSelectionUpdated = nullptr;
        ed->OnBeginShapeChange = nullptr;
        ed->OnEndShapeChange = nullptr;
        ed->OnDoRedraw = nullptr;
        ed->OnDoEditContextMenu = nullptr;
    }
    // The layers panel model outlives the frame: its events must not reach a freed frame.
    GlobalLayerTree().OnUserSelChanged = nullptr;
    GlobalLayerTree().OnUserTreeChanged = nullptr;
    // The tools hold shares of shapes and draw on the layers: they go first.
    FNodeEditing->FreeEditTools();
    if (FText)
        FText->FreeDialogs();
    // The frame's share of the working list goes before the editor frees the documents.
    FShapeListUndo->ReleaseSnapshots();
    TRefList::Return(FShapeList);
    FShapeList = nullptr;
    if (FCutJob)
        FCutJob->ReleaseJob();
    FreeGlobalDocEditor();
    // Everything that draws through the layers or reads the scale has been let go by now, so the
    // box, the wrapper and the layer manager can follow.
    FRepo.reset();
    FPB.reset();
    FLayerMan.reset();
    AppIdleUnsubscribe(this);
    FView->FreeTimers();
    TSharedGLBitmapList::Instance().ClearAll();
}

// --- Docking -----------------------------------------------------------------------------------------

void TEditingFrame::ConnectToLayout(QWidget* L, std::function<void()> aOnMouseEnter, TKeyInterceptFunc aOnKeyIntercept)
{
    if (!L)
        return;
    // Both callbacks are kept in the frame, and the canvas calls through the member, so docking
    // again simply replaces them.
    FOnEditAreaEnter = std::move(aOnMouseEnter);
    FOnKeyIntercept = std::move(aOnKeyIntercept);
    static_cast<TFramePaintBox*>(FCanvas.data())->OnEnter = [this] {
        if (FOnEditAreaEnter)
            FOnEditAreaEnter();
    };
    // An existing layout is kept along with its margins; only a bare widget gets a new one, with
    // no border around the canvas.
    if (!L->layout()) {
        auto* lay = new QVBoxLayout(L);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
    }
    // The key catcher lives in the layout but outside its visible area.
    FKeyCatcher->setParent(L);
    FKeyCatcher->move(0, -100);
    FKeyCatcher->show();
    // Hidden while it changes parent and size, and shown again only after the paint box is
    // validated and the canvas is reset, so the first visible paint already has the new size.
    FCanvas->hide();
    FCanvas->setParent(L);
    // Docking into the same widget twice must not add the canvas to its layout a second time.
    if (L->layout()->indexOf(FCanvas) < 0)
        L->layout()->addWidget(FCanvas);
    FCanvas->resize(L->size());
    ValidatePaintBox();
    // Start-up reset of the canvas: no page, an empty list on a white backfill.
    FDeveloperPanel->dBuildShapesClick();
    FCanvas->show();
    // Puts the canvas under its sibling widgets, so that those laid over it stay visible and get
    // the mouse.
    FCanvas->lower();
    // From now on a resize of the canvas is settled 100 ms after the last change.
    FView->ArmResizeSettling();
}

void TEditingFrame::ResetCanvasForNewDoc()
{
    // Sizes the layers from the paint box wrapper, which therefore has to be validated first, as
    // ConnectToLayout does before its reset.
    FLayerMan->SetWindowSize(FPB->NativeWidth(), FPB->NativeHeight(), FPB->Scale(), true);
    FLayerMan->SetOnRealtimeBackfillBGArea([this](TGLGraphics* GR, const TRect& R) { RealtimeBackfill(GR, R); });
    // A zero count is enough for RebuildTransformBox to hide the box, even if shapes still carry a
    // Selected flag.
    FSelCount = 0;
    RebuildTransformBox(false);
    FView->doZoomAll(0);
}

// --- Shape-list change bracket -------------------------------------------------------------------------

void TEditingFrame::Guard(const QString& What, const std::function<void()>& F)
{
    // Remembers how many change brackets the caller already had open. If there was one and F
    // opened two more before throwing, the loop below aborts those two and leaves the caller's own
    // bracket for the caller to close.
    const int32_t depth = FShapeListUndo->OpenBrackets();
    try {
        F();
        return;
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are turned into a message; others pass
        // through to the caller with the brackets left as they are.
        LogMsg(What + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        while (FShapeListUndo->OpenBrackets() > depth)
            FShapeListUndo->AbortChange();
        // Shown last, after the brackets are rolled back, so the shape list is not in the middle
        // of a change while the dialog waits for an answer.
        ModalMessageDlg(TransStr(QString::fromUtf8(e.what())), mtError, TMsgDlgButtons(mbOK), 0);
    }
}

void TEditingFrame::UpdateUndoButtons()
{
    // With no editor or no current document both buttons are switched off.
    TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr;
    if (FUndoButton)
        FUndoButton->setEnabled(doc && doc->UndoList()->Count() > 0);
    if (FRedoButton)
        FRedoButton->setEnabled(doc && doc->RedoList()->Count() > 0);
}

// --- Redraw and selection --------------------------------------------------------------------------------

void TEditingFrame::BeginLayerUpdate()
{
    if (FLayerMan)
        FLayerMan->BeginUpdate();
}

void TEditingFrame::EndLayerUpdate()
{
    if (FLayerMan)
        FLayerMan->EndUpdate();
}

void TEditingFrame::doRedraw()
{
    // While the view holds redraws the request is dropped here, not queued, so whoever releases
    // the hold has to ask for a redraw again.
    if (!FLayerMan || FView->HoldRedraw())
        return;
    // A resize still settling would draw the background again at the new size: settle it now instead.
    if (FPB && FView->ResizeSettlePending()) {
        FView->SettleResizeNow();
    } else if (FPB) {
        RenderBackground(FPB->NativeRect());
    }
    FView->RepaintRulerBoxes();
    // The layer changes are bracketed so that they reach the layer manager as one update; each
    // begin needs its matching end.
    BeginLayerUpdate();
    RefreshSelectionLayers(true);
    // Rubber band and band-selection highlight go with every redraw.
    FLayerMan->UpdateLayer(OverlayRubberBand, nullptr, true);
    FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
    FLayerMan->InvalidateArea(FLayerMan->ClientArea());
    EndLayerUpdate();
    if (QWidget* thumbs = FCutJob ? FCutJob->ThumbsPanel() : nullptr; thumbs && IsCutMode())
        thumbs->update();
}

void TEditingFrame::RecountSelection()
{
    // Counts top-level shapes only; a selected group counts as one. The first selected shape in
    // list order supplies the colour, and a group lends that of its first shape.
    FSelCount = 0;
    uint32_t col = 0;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            if (FSelCount++ == 0)
                col = s->IsGroup() ? static_cast<TGroupShape*>(s)->GetFirstShapeCol() : s->Col();
        }
    // Posts only on a real change. Emptying the selection keeps the last colour, so selecting the
    // same colour again sends nothing. The value is "$" and eight upper-case hex digits, padded
    // with zeros: 0xFF00 goes out as "$0000FF00".
    if (FSelCount > 0 && col != FCurrSelColor) {
        FCurrSelColor = col;
        TMessageBus::Global().Post(SELCOLORCHANGEDNOTIFYMSG,
                                   QStringLiteral("$") +
                                       QStringLiteral("%1").arg(col, 8, 16, QLatin1Char('0')).toUpper());
    }
}

// The box is kept as plain bounds plus a frame; mapping the corners through the frame gives its
// place in the job, rotation included.
TPosVector TEditingFrame::GetRepoJobPVA() const { return PosVecMapCorners(FObjJTM, BoundsToCorners(FPureBounds)); }

void TEditingFrame::RebuildTransformBox(bool ShowInfo)
{
    // Counts the flags afresh instead of relying on FSelCount, and keeps the last selected shape,
    // which is used only when it is the single one.
    TShape* single = nullptr;
    int32_t count = 0;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected) {
                single = s;
                ++count;
            }
    const float scale = FPB ? FPB->Scale() : 1;
    // In cut mode these are the bounds of the active cell's colour, not of the flagged shapes.
    const TBounds2D b = GetSelectionBounds();
    FShowRepo = FSelCount > 0 && count > 0 && BoundsNotEmpty(b);
    // FRepo is replaced by an empty, hidden box and not reset to null, so code that holds on to it
    // still finds an object.
    if (!FShowRepo) {
        FPureBounds = MakeBoundsXY(0, 0, 0, 0);
        FObjJTM = IdentityPosVector;
        FRepo = TRepoLayerMaker::createPVA(GetRepoJobPVA(), FView->ScreenVM(), scale);
        FRepo->SetRepoShowing(false);
        FSelectionInfo->DrawSelectionInfo(false);
        return;
    }
    // One shape gets a box along its own frame (a rotated shape, a rotated box); several, or the
    // classic option, the union's upright box. A frame that maps its pure bounds to a line falls
    // back to the upright box.
    bool aiStyle = false;
    FPureBounds = b;
    FObjJTM = IdentityPosVector;
    if (count == 1 && !ClassicBox && BoundsNotEmpty(single->PureBounds())) {
        FPureBounds = single->PureBounds();
        FObjJTM = single->JTM();
        const TCornerTriple t = GetRepoJobPVA();
        const TPointF w = PtSub(t.WidthVec, t.OriginPt), h = PtSub(t.HeightVec, t.OriginPt);
        // The cross product of the two mapped edges is the area of the box. An upright 100 by 50
        // shape gives 100 x 50 - 0 x 0 = 5000; edges (10, 10) and (20, 20) give 10 x 20 - 10 x 20
        // = 0, a line with no usable frame. The finite test also catches a broken transform.
        const float area = w.X * h.Y - w.Y * h.X;
        if (!std::isfinite(area) || std::fabs(area) < 1e-9f) {
            FPureBounds = b;
            FObjJTM = IdentityPosVector;
        }
    }
    if (count == 1)
        aiStyle = single->IsPageMarksGroup();
    FRepo = TRepoLayerMaker::createPVA(GetRepoJobPVA(), FView->ScreenVM(), scale);
    // A lone page marks group gets its own handle style, and the node list has to be rebuilt for
    // the style to take effect before the box is shown.
    if (aiStyle) {
        FRepo->SetRepoStyle(rhAI);
        FRepo->RebuildNodeList();
    }
    FRepo->SetRepoShowing(true);
    FSelectionInfo->DrawSelectionInfo(ShowInfo);
}

void TEditingFrame::RepaintCutThumbs()
{
    if (QWidget* thumbs = FCutJob->ThumbsPanel())
        thumbs->update();
}

void TEditingFrame::DoSelectionChanged()
{
    // Has to come before the box is rebuilt, since RebuildTransformBox hides the box when
    // FSelCount is zero.
    RecountSelection();
    if (FLayerMan) {
        BeginLayerUpdate();
        // An outline or drag picture belongs to the selection that was there before; a null layer
        // removes it.
        FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
        FLayerMan->UpdateLayer(OverlayFrostedDrag, nullptr, true);
        EndLayerUpdate();
    }
    RebuildTransformBox(FEditMode == TEditMode::Object && FSelCount > 0);
    RecountSelection();
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::ResetLayerAttrCache()
{
    // Real layer numbers don't match -1, so the next lookup reads the attributes from the document
    // again.
    FCurrLID = -1;
    FCurrIsL = true;
    FCurrIsH = true;
}

bool TEditingFrame::CachedLayerIsHidden(TShapeDoc* Doc, int32_t LayerID, bool Reload)
{
    // Remembers the last layer asked for, so a run of shapes on one layer queries the document
    // once. The key is the layer number alone: after changing the document or a layer's
    // attributes, pass Reload or call ResetLayerAttrCache first.
    if (Reload || LayerID != FCurrLID) {
        FCurrLID = LayerID;
        Doc->GetLayerAtributes(FCurrLID, FCurrIsL, FCurrIsH);
    }
    return FCurrIsH;
}

TRefList* TEditingFrame::SwapShapeList(TRefList* List)
{
    // Only exchanges the pointers; no share is taken or returned. The caller owns the balance and
    // has to put the old list back or return it, since FreeFrameObjects returns whatever list is
    // in place by then.
    TRefList* old = FShapeList;
    FShapeList = List;
    return old;
}

// --- Queries -----------------------------------------------------------------------------------------------

bool TEditingFrame::IsCutMode() const { return GlobalDocEditor() && GlobalDocEditor()->IsCutMode(); }

bool TEditingFrame::HasShapes() const { return FShapeList && FShapeList->Count() > 0; }

bool TEditingFrame::IsArmsJob() const
{
    // An arms job is exactly one top-level group with the arms flag; a second shape beside it
    // makes the job an ordinary one.
    if (!FShapeList || FShapeList->Count() != 1)
        return false;
    auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*FShapeList, 0));
    return g && g->IsArms();
}

bool TEditingFrame::IsArmsLogo() const
{
    if (!UserPaperSize().Enabled || !FShapeList)
        return false;
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        // Any shape with a tool number above the print-only one is enough, as is a logo or a group
        // with logo children. Without an enabled user page the answer is no before the list is
        // looked at.
        if (s->ToolNo() > ctPrintOnly || s->IsLogo())
            return true;
        if (auto* g = dynamic_cast<TGroupShape*>(s); g && g->HasLogoChildren())
            return true;
    }
    return false;
}

bool TEditingFrame::HasLogoGroups() const
{
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (dynamic_cast<TLogoGroup*>(ShapeAt(*FShapeList, i)))
                return true;
    return false;
}

bool TEditingFrame::IsPageMarksGroup(const TShape* Shape)
{
    return Shape && Shape->IsPageMarksGroup();
}

bool TEditingFrame::HasPagemarks(bool OnlyIfSelected) const
{
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (IsPageMarksGroup(s) && (!OnlyIfSelected || s->Selected))
                return true;
        }
    return false;
}

void TEditingFrame::CountShapeKinds(bool OnlySelected, int32_t& Total, int32_t& Groups, int32_t& LogoGroups,
                                    int32_t& Beziers, int32_t& Logos, int32_t& ArmsGroups,
                                    int32_t& PageMarkGroups) const
{
    Total = Groups = LogoGroups = Beziers = Logos = ArmsGroups = PageMarkGroups = 0;
    if (!FShapeList)
        return;
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (OnlySelected && !s->Selected)
            continue;
        // Each counted shape goes to the first kind that matches, so the order decides: page marks
        // and logo groups are tested before plain groups and are not counted as both. A shape
        // matching none adds to Total alone, so the kinds may sum to less than Total.
        ++Total;
        if (IsPageMarksGroup(s))
            ++PageMarkGroups;
        else if (dynamic_cast<TLogoShape*>(s))
            ++Logos;
        else if (dynamic_cast<TLogoGroup*>(s))
            ++LogoGroups;
        else if (auto* g = dynamic_cast<TGroupShape*>(s))
            ++(g->IsArms() ? ArmsGroups : Groups);
        else if (dynamic_cast<TBezierShape*>(s))
            ++Beziers;
    }
}

bool TEditingFrame::FindShapeByID(int32_t aID, TShape*& aShape, int32_t& Index) const
{
    // The outputs are reset first, so a failed search leaves null and -1. Only top-level shapes
    // are searched, and the first match wins if an ID occurs twice.
    aShape = nullptr;
    Index = -1;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (ShapeAt(*FShapeList, i)->GetID() == aID) {
                aShape = ShapeAt(*FShapeList, i);
                Index = i;
                return true;
            }
    return false;
}

TShape* TEditingFrame::GetSelectedShape(bool SingleOnly) const
{
    // Trusts the cached FSelCount: after flags are set directly, the selection has to be recounted
    // or this may return null. With several selected and SingleOnly off, the first in list order
    // is returned.
    if (FSelCount == 0 || (SingleOnly && FSelCount != 1) || !FShapeList)
        return nullptr;
    for (int32_t i = 0; i < FShapeList->Count(); ++i)
        if (ShapeAt(*FShapeList, i)->Selected)
            return ShapeAt(*FShapeList, i);
    return nullptr;
}

std::unique_ptr<std::vector<TShape*>> TEditingFrame::ListSelectedShapes() const
{
    std::unique_ptr<std::vector<TShape*>> result;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (ShapeAt(*FShapeList, i)->Selected) {
                // The vector is made on the first hit, so an empty selection gives null and
                // callers must test for it. The shapes still belong to the list; the vector holds
                // plain pointers to them.
                if (!result)
                    result = std::make_unique<std::vector<TShape*>>();
                result->push_back(ShapeAt(*FShapeList, i));
            }
    return result;
}

std::unique_ptr<std::vector<TShape*>> TEditingFrame::GetSelectedShapeList() const
{
    if (!FShapeList)
        return nullptr;
    // In cut mode a selected shape counts only if it has the active cell's colour, except in an
    // arms job, where the single group stands for all its colours. As in ListSelectedShapes,
    // nothing found gives null.
    const bool colOnly = IsCutMode() && !IsArmsJob();
    const uint32_t active = GetActiveCellColor();
    auto out = std::make_unique<std::vector<TShape*>>();
    for (int32_t i = 0; i < FShapeList->Count(); ++i)
        if (TShape* s = ShapeAt(*FShapeList, i); s->Selected && (!colOnly || s->Col() == active))
            out->push_back(s);
    if (out->empty())
        return nullptr;
    return out;
}

bool TEditingFrame::DeselectPageMarks()
{
    bool any = false;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected && IsPageMarksGroup(s)) {
                s->Selected = false;
                any = true;
            }
    // Refreshes the count and the colour only when a flag was cleared. The transform box is left
    // alone, so a caller that gets true still has the old box on screen.
    if (any)
        RecountSelection();
    return any;
}

void TEditingFrame::RestrictSelToActiveColor()
{
    if (!IsCutMode())
        return;
    // Recounts in the same pass that clears the flags, without posting a colour change as
    // RecountSelection would. An arms job keeps its whole selection.
    FSelCount = 0;
    const bool arms = IsArmsJob();
    const uint32_t active = GetActiveCellColor();
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!arms && s->Col() != active)
                s->Selected = false;
            else if (s->Selected)
                ++FSelCount;
        }
}

TBounds2D TEditingFrame::GetSelectedJobBounds() const
{
    // Stays InvalidBounds when nothing is selected, so callers have to check the result before
    // using it as a rectangle.
    TBounds2D b = InvalidBounds;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (ShapeAt(*FShapeList, i)->Selected)
                b = BoundsUnion(b, ShapeAt(*FShapeList, i)->JobBounds());
    return b;
}

TBounds2D TEditingFrame::GetSelectionBounds() const
{
    if (IsCutMode() && FShapeList)
        return CalcColJobBounds(*FShapeList, GetActiveCellColor());
    return GetSelectedJobBounds();
}

uint32_t TEditingFrame::GetCurrentColor() const
{
    if (IsCutMode())
        return GetActiveCellColor();
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            const uint32_t col = s->IsGroup() ? static_cast<TGroupShape*>(s)->GetFirstShapeCol() : s->Col();
            // A colour of 0 stands for none: the search goes on to the next selected shape, and if
            // all give 0, or nothing is selected, the opaque dark grey below is returned.
            if (col != 0)
                return col;
        }
    return 0xFF202020;
}

uint32_t TEditingFrame::GetActiveCellColor() const { return FCutJob ? FCutJob->ActiveCellColor() : 0; }

TPageDrawer* TEditingFrame::GetPageDrawer() const
{
    return GlobalDocEditor() ? GlobalDocEditor()->PageDrawer() : nullptr;
}

TBounds2D TEditingFrame::GetInnerArea() const
{
    TPageDrawer* pd = GetPageDrawer();
    return pd ? RectFToBounds(pd->InnerArea()) : InvalidBounds;
}

TBounds2D TEditingFrame::CalcPrintArtworkBounds() const
{
    if (!FShapeList)
        return InvalidBounds;
    // Page marks define the printed area by themselves, so the first group of them with valid
    // bounds settles the result and the other shapes are not measured.
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (IsPageMarksGroup(s) && BoundsValid(s->JobBounds()))
            return s->JobBounds();
    }
    const TBounds2D inner = GetInnerArea();
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        const TBounds2D& jb = ShapeAt(*FShapeList, i)->JobBounds();
        // Only artwork lying within the page's inner area counts, with no tolerance; a shape that
        // sticks out is left out whole, not clipped.
        if (BoundsInsideTol(jb, inner, 0))
            b = BoundsUnion(b, jb);
    }
    // Room for the marks is added only if the job has none yet, and only to valid bounds; with no
    // artwork inside, the result stays invalid.
    if (BoundsValid(b) && !GetHasPageMarks())
        b = BoundsInflate(b, ShapeUnit().CurrentMarkPadding);
    return b;
}

int32_t TEditingFrame::SetShapeAutoIDs()
{
    // Starts from zero on every call, so earlier IDs are overwritten and must not be kept across
    // it. The return value is the last number used, which NumberShape's gaps make larger than the
    // number of shapes once groups have children.
    int32_t counter = 0;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            NumberShape(ShapeAt(*FShapeList, i), counter);
    return counter;
}

int32_t TEditingFrame::FindCellByColor(uint32_t Col) const
{
    // Cells stand for colours only in cut mode and outside an arms job; elsewhere the answer is
    // -1, the same as for a colour without a cell.
    if (!IsCutMode() || IsArmsJob() || !FCutJob)
        return -1;
    const std::vector<TJobCell>& cells = FCutJob->Cells();
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].Col == Col)
            return int32_t(i);
    return -1;
}

int32_t TEditingFrame::GetYNConfirmation(const QString& Text)
{
    return ModalMessageDlg(Text, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0);
}

// --- IGLViewLayer ---------------------------------------------------------------------------------------------

void TEditingFrame::SetCursor(TCursor Cursor)
{
    if (FCanvas)
        FCanvas->setCursor(CursorOf(Cursor));
}

TBounds2D TEditingFrame::GetViewBounds()
{
    const TRect r = GetClientRect();
    // Takes the client area in native pixels back through the inverse of the screen matrix, giving
    // the part of the job now in view.
    return FView->ScreenVM()->InvtoBounds(0, 0, float(r.Right), float(r.Bottom));
}

TRect TEditingFrame::GetClientRect()
{
    // Before SetupFrame makes the wrapper, and after it is freed, there is no size to report, so
    // the rectangle is empty.
    if (!FPB)
        return TRect(0, 0, 0, 0);
    return TRect(0, 0, FPB->NativeWidth(), FPB->NativeHeight());
}

float TEditingFrame::GetScale() { return FPB ? FPB->Scale() : 1.0f; }

TRect TEditingFrame::GetCoveredRect()
{
    const QRect& c = SelectionInfo().CoveredArea();
    if (c.isEmpty())
        return TRect(0, 0, 0, 0);
    const float s = GetScale();
    // Converts to native pixels, rounding outward. QRect's right and bottom are the last pixel
    // inside, hence the + 1: a left of 3 and a width of 5 give a right of 7, and at a scale of 1.5
    // the result runs from floor(4.5) = 4 to ceil(12) = 12.
    return TRect(int32_t(std::floor(c.left() * s)), int32_t(std::floor(c.top() * s)),
                 int32_t(std::ceil((c.right() + 1) * s)), int32_t(std::ceil((c.bottom() + 1) * s)));
}

void TEditingFrame::InvalidateArea(const TRect& R)
{
    if (FLayerMan)
        FLayerMan->InvalidateArea(R);
}

void TEditingFrame::UpdateLayer(int32_t LayerID, std::unique_ptr<TGLLayer> Layer)
{
    // Ownership of the layer passes on to the manager; without one, the layer is freed on return.
    // A null layer clears what is shown under that ID.
    if (FLayerMan)
        FLayerMan->UpdateLayer(LayerID, std::move(Layer), true);
}

void TEditingFrame::SetLayerVisibility(int32_t LayerID, bool Visible)
{
    if (FLayerMan)
        FLayerMan->SetLayerVisibility(LayerID, Visible, true);
}

bool TEditingFrame::SetLayerGroupVis(int32_t LayerID, int32_t GroupID, bool Visible, bool Redraw, TRect& R)
{
    // Without a layer manager the answer is false and R is left as the caller set it, so R should
    // be read only after true.
    return FLayerMan && FLayerMan->SetLayerGroupVis(LayerID, GroupID, Visible, Redraw, R);
}

bool TEditingFrame::SetLayerGroupEraseItem(int32_t LayerID, int32_t GroupID, bool Redraw, TRect& R)
{
    return FLayerMan && FLayerMan->SetLayerGroupEraseItem(LayerID, GroupID, Redraw, R);
}

TShapeDocEditor* TEditingFrame::DocEditor() const { return GlobalDocEditor(); }

#pragma once
// The node editor and pen of Bezier path shapes. It keeps its own copy of the edited curve, holds
// each contour as an editable node list, edits the lists from press / move / release records,
// draws its feedback on screen layers of the view, and builds a new curve and a change record on
// request. Job millimetres unless a point is called a screen point. It never touches a document:
// each release reports a TShapeEditResults set that the frame acts on.
#include "editor/nodes/NodePainter.h"
#include "editor/nodes/BezierNodeList.h"
#include "editor/view/ViewInterfaces.h"
#include "editor/view/ContextMiniMenu.h"
#include "editor/view/ListDiffUndoStep.h"
#include "curves/BezierCurve.h"
#include "document/DocUndo.h"
#include "foundation/base/MouseData.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLLayerManagerClass.h"
#include <memory>
#include <vector>

class TBezierContour;
class TGLGraphics;
class TGLLayer;
struct TFocusInfo;

enum TShapeEditResult : uint8_t {
    seNone,
    seShapeChanging,
    seShapeChanged, // commit the edit as an undo step
    seSilentUndo,
    seGiveupSelection,     // a click on empty space: the frame may pick another shape
    seAbortLocalEditState, // finish editing
    seShapeDeleted,
    seShapeAdded,
};
// Set of TShapeEditResult: bit (1 << value).
using TShapeEditResults = uint8_t;
inline constexpr TShapeEditResults EditResultSet(TShapeEditResult r) { return TShapeEditResults(1u << r); }
inline constexpr bool EditResultIn(TShapeEditResults s, TShapeEditResult r) { return (s & EditResultSet(r)) != 0; }

// The editor's whole selection state.
struct TNodeSelectionState {
    int32_t CurrContour = -1;
    int32_t CurrNode = -1;
    int32_t SubNode = 0;
    float CurrTVal = -1;
    int32_t SelCount = 0;
    bool MultiContours = false;
    bool NodeIsSelected = false;
    friend bool operator==(const TNodeSelectionState&, const TNodeSelectionState&) = default;
};

// What changed since the source curve, with the node states before and after.
struct TNodeEditChange {
    std::unique_ptr<TListDiffUndoStep> StateChange;
    TNodeSelectionState OldActiveNode;
    TNodeSelectionState NewActiveNode;
};

// The undo payload of a committed node edit.
class TNodeEditUndoState : public TUndoStateObject {
public:
    TNodeEditUndoState(const TNodeSelectionState& aState, int32_t aShapeRefID)
        : NodeState(aState), CurrShapeRefID(aShapeRefID)
    {
    }
    TNodeSelectionState NodeState;
    int32_t CurrShapeRefID; // -1 when the shape was removed
};

// Cursor values of the editor; the frame may assign them once at start-up.
struct TNodeEditorCursors {
    TCursor PenNib = crPenNib;
    TCursor BlackArrow = crFilledArrow;
    TCursor Cross = -3; // the platform's cross
    TCursor WhiteArrow = crHollowArrow;
    TCursor Default = crDefault;
};
TNodeEditorCursors& NodeEditorCursors();

// Screen layer ids of the editor.
enum : int32_t {
    NodeLayerOutline = 399,
    NodeLayerNodes = 400,
    NodeLayerActive = 402,
    NodeLayerGizmo = 410,
    NodeLayerHover = 500,
};

// Capture modes.
enum : int32_t { mcNone = 0, mcNodeDrag = 2, mcPenDrag = 3, mcRubberBand = 4, mcMenu = 6 };

// Node menu action ids.
enum : int32_t {
    naCusp = 1,
    naSmooth = 2,
    naSymmetric = 3,
    naCurveLine = 6,
    naContinue = 7,
    naClosed = 8,
    naDeleteNode = 9,
    naInsertNode = 10,
    naExtrapolate = 11,
    naSubdivide = 12,
    naRoundCorner = 13,
    naSharp = 14,
    naDone = 15,
};

class TNodeEditStateBase {
public:
    explicit TNodeEditStateBase(const TBezierCurve* aSrcCurve);
    virtual ~TNodeEditStateBase();
    TNodeEditStateBase(const TNodeEditStateBase&) = delete;
    TNodeEditStateBase& operator=(const TNodeEditStateBase&) = delete;

    void Connect(IGLViewLayer* aViewLayer, IMouseEditWindow* aMouseHost);
    void Disconnect();

    // --- Pointer protocol ---
    bool BeginCapture(TMouseData MD);
    TShapeEditResults DoCaptured(const TMouseData& MD);
    TShapeEditResults EndCapture(TMouseData MD);
    std::unique_ptr<TFocusInfo> GetFocusInfo(TMouseData MD);
    std::unique_ptr<TGLLayer> GetHoverLayer(const TMouseData&) { return nullptr; }

    // --- Queries and write-back ---
    bool HitTest(IMatrix VM, const TPointF& Pt, int32_t& ContourIndex, int32_t& NodeIndex, int32_t& SubIndex,
                 float& Tval, TPointF& PurePt);
    bool DoHitTest(const TMouseData& MD, TNodeSelectionState& AN, TPointF& PurePt);
    // A new curve from the node lists; nil without a source curve or when no contour results.
    TBezierCurvePtr BuildCurrentBezierCurve();
    // Nil when nothing differs from the source curve.
    std::unique_ptr<TNodeEditChange> BuildCurveStateChange();
    void UpdateSourceCurve(const TBezierCurve* aNewCurve, const TNodeSelectionState& AN);

    void RebuildEditLayers();
    void EraseEditLayers();
    void RebuildActiveNodeLayer(bool DoErase);

    // --- Properties ---
    const std::vector<TBezierNodeListPtr>& BContours() const { return FBContours; }
    void SetBContours(std::vector<TBezierNodeListPtr> Value);
    int32_t CurrCno() const { return FCurrContour; }
    void SetCurrCno(int32_t Value);
    int32_t CurrNode() const { return FCurrNode; }
    void SetCurrNode(int32_t Value);
    int32_t SubNode() const { return FSubNode; }
    void SetSubNode(int32_t Value) { FSubNode = Value; }
    float CurrTval() const { return FCurrTVal; }
    void SetCurrTval(float v) { FCurrTVal = v; }
    int32_t SelCount() const { return FSelCount; }
    void SetSelCount(int32_t v) { FSelCount = v; }
    uint32_t FatCol() const { return FFatCol; }
    void SetFatCol(uint32_t v) { FFatCol = v; }
    bool CanAppend() const { return FCanAppend; }
    void SetCanAppend(bool v) { FCanAppend = v; }
    bool StartLocked() const { return FStartLocked; }
    void SetStartLocked(bool v) { FStartLocked = v; }
    TNodePainter* BPL() const { return FBPL.get(); }
    TNodeSelectionState GetActiveNodeState() const;
    void SetActiveNodeState(const TNodeSelectionState& Value);
    int32_t FlashIndex() const { return FFlashIndex; }
    void SetFlashIndex(int32_t Value);
    bool MultiContours() const { return FMultiContours; }
    bool StateChanged() const { return FStateChanged; }
    int32_t MouseCapture() const { return FMouseCapture; }
    TContextMiniMenu* MiniMenu() const { return FMiniMenu.get(); }
    const TBezierCurve* SrcCurve() const { return FSrcCurve.get(); }
    TNodeGizmoList* NodeGizmos() const { return FNodeGizmos.get(); }
    // The menu's text measurer for the menus this editor builds (tests inject fixed metrics).
    void SetMenuMeasurer(TContextMiniMenu::TTextMeasurer m) { FMenuMeasurer = std::move(m); }

    // The list at the current contour; nil outside the lists.
    TBezierNodeList* GetCurrList() const;
    bool IsAppending() const;
    int32_t CountSelected();
    // The Delete key: removes the selected nodes, or else the current node when an anchor is
    // current, each contour keeping at least one node. seShapeChanged when a node went, else none.
    TShapeEditResults DeleteChosenNodes();

protected:
    // --- Overridable parts (the base gives the plain behaviour) ---
    virtual bool HitTestNodes(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S, float& T,
                              TPointF& P);
    virtual bool HitTestHandles(const IMatrix&, const TPointF&, int32_t&, int32_t&, int32_t&, float&, TPointF&)
    {
        return false;
    }
    virtual bool HitTestPath(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S, float& T,
                             TPointF& P);
    virtual TBezierCurvePtr CreateCurve();
    virtual TBezierNodeListPtr BuildContourList(const TBezierContour*) { return nullptr; }
    virtual void AddContourToCurve(TBezierNodeList*, TBezierCurve*) {}
    virtual std::unique_ptr<TContextMiniMenu> BuildNodeMenu() { return nullptr; }
    virtual std::unique_ptr<TGLLayer> BuildActiveNodeLayer(int32_t) { return nullptr; }
    virtual std::unique_ptr<TGLLayer> BuildHoverLayer(const TMouseData&, int32_t) { return nullptr; }
    virtual bool BeginAppend() { return false; }
    virtual void DoAppendDrag() {}
    virtual TShapeEditResults EndAppend() { return 0; }
    virtual bool ShowCloseMenu() { return false; }
    virtual bool DoDoubleClick(bool& NeedRebuild)
    {
        NeedRebuild = false;
        return false;
    }
    virtual TShapeEditResults DoMenuAction(int32_t) { return 0; }
    virtual void MoveCurrentNode(const TMouseData& MD) = 0;
    virtual void MoveSelectedNodes(const TMouseData& MD) = 0;
    virtual void DeleteNode(int32_t Index) = 0;

    // --- Shared steps ---
    void DrawCurveLayer(TGLGraphics* GR);
    void DrawNodesLayer(TGLGraphics* GR, const TRect& UpdateRect);
    void DrawNode(TGLCanvasEx* cex, const IMatrix& VM, TBezierNodeList* List, int32_t Index, const TRect& UpdateRect,
                  TBounds2D& Bounds);
    void UpdateNodeStates(bool DoInvalidate);
    void ValidateNodeStates(int32_t ActiveID, int32_t FlashID, bool DoInvalidate);
    TCubicBezierArray GetActiveSegments() const;
    void UpdateGizmoLayers();
    void RebuildGizmos();
    bool ShowNodeMenu();
    // The top of the menu at (X, Y), moved up clear of a bar over the surface it would open under.
    int32_t MenuTopClearOfBar(int32_t X, int32_t Y) const;
    void DoMenuDrag();
    TShapeEditResults EndMenu();
    TShapeEditResults DoNodeDrag();
    void CloseCurrentContour();

    void RebuildContourLists();
    void NumberContours();
    bool ClearSelection();
    int32_t SelectInRect(const TBounds2D& R, bool Toggle);
    void ResetMouse(const TMouseData& MD);
    void SetMouseCapture(int32_t Mode);
    void SnapMousePt(TMouseData& MD);
    bool SnapToEndPoint(TPointF& Pt);
    IMatrix GetEditVM() const;
    float GetEditScale() const;
    std::unique_ptr<TNodeGizmo> CreateNodeGizmo();
    std::unique_ptr<TGLLayer> BuildGizmoLayer(TNodeGizmo* Gizmo);
    std::unique_ptr<TGLLayer> BuildMenuLayer(const TPointF& Pt, bool TrackHot, int32_t LID);
    void MarkChanged() { FStateChanged = true; }
    void RemoveLayer(int32_t LID);
    void ApplyMenuMeasurer(TContextMiniMenu* m) const;

    IGLViewLayer* FVL = nullptr;
    IMouseEditWindow* FMEW = nullptr;
    IMatrix FJobMatrix;
    TBezierCurvePtr FSrcCurve;
    // The lists written back as first built from FSrcCurve: node types the lists cannot hold (a
    // curved node without a stored right handle reads as a cusp) differ from the source already.
    TBezierCurvePtr FBaseCurve;
    std::unique_ptr<TNodePainter> FBPL;
    std::unique_ptr<TContextMiniMenu> FMiniMenu;
    std::vector<TBezierNodeListPtr> FBContours;
    std::unique_ptr<TNodeGizmoList> FNodeGizmos;
    int32_t FEraseIndex = -1;
    int32_t FFlashIndex = -1;
    int32_t FCurrContour = -1;
    int32_t FCurrNode = -1;
    int32_t FSubNode = 0;
    float FCurrTVal = -1;
    int32_t FSelCount = 0;
    bool FMultiContours = false;
    TNodeSelectionState FOldNodeState;
    bool FStateChanged = false;
    int32_t FCurrNodeGroupID = -1;
    TCubicBezier FFirstBz;
    TShapeEditResults FMouseResult = 0;
    int32_t FMouseCapture = mcNone;
    TMouseData FFirstMouse;
    TMouseData FLastMouse;
    TMouseData FRelMouse;
    bool FHasMoved = false;
    bool FFirstMove = false;
    TPointF FFirstPurePt;
    bool FFirstAppend = false;
    bool FFirstHitRes = false;
    bool FDidSnapEP = false;
    bool FCurveValid = false;
    bool FBoundsValid = false;
    uint32_t FFatCol = 0xFFFF0000;
    bool FCanAppend = false;
    bool FStartLocked = false;
    TContextMiniMenu::TTextMeasurer FMenuMeasurer;
};

class TNodeEditState : public TNodeEditStateBase {
public:
    explicit TNodeEditState(const TBezierCurve* aSrcCurve);
    ~TNodeEditState() override;

    // The current contour's list; nil outside the lists.
    TBezierNodeList* BList() const { return GetCurrList(); }

protected:
    bool HitTestHandles(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S, float& T,
                        TPointF& P) override;
    TBezierCurvePtr CreateCurve() override;
    TBezierNodeListPtr BuildContourList(const TBezierContour* Contour) override;
    void AddContourToCurve(TBezierNodeList* List, TBezierCurve* Curve) override;
    std::unique_ptr<TContextMiniMenu> BuildNodeMenu() override;
    std::unique_ptr<TGLLayer> BuildActiveNodeLayer(int32_t LID) override;
    std::unique_ptr<TGLLayer> BuildHoverLayer(const TMouseData& MD, int32_t LID) override;
    bool BeginAppend() override;
    void DoAppendDrag() override;
    TShapeEditResults EndAppend() override;
    bool ShowCloseMenu() override;
    bool DoDoubleClick(bool& NeedRebuild) override;
    TShapeEditResults DoMenuAction(int32_t ActionID) override;
    void MoveCurrentNode(const TMouseData& MD) override;
    void MoveSelectedNodes(const TMouseData& MD) override;
    void DeleteNode(int32_t Index) override;

private:
    void DragImplicitCP(const TMouseData& MD);
    void InsertNodeAt(int32_t Index, float T);
    void BuildRoundCorner();
    void BuildSharpCorner();
    void ExtrapolateCorner();
    TBezierNode* AddPenAnchor(const TPointF& Pt);
    void DrawActiveNode(TGLCanvasEx* cex, const IMatrix& VM, TBounds2D& Bounds);
    void DrawImplicitCPs(TGLCanvasEx* cex, const IMatrix& VM);
    void DrawPenPreview(TGLCanvasEx* cex, const IMatrix& VM, TBounds2D& Bounds);
    TPivotNodeList BuildPivotNodes(const IMatrix& VM) const;

    TPointF FFirst_ICP_Point;
    TPointF FFirst_ICP_LPt;
    TPointF FFirst_ICP_RPt;
    float FICP_LRatio = 0;
    float FICP_RRatio = 0;
};

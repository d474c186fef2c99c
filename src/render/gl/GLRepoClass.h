/*
 * Keeps what one transform box needs between mouse events and repaints: its frame, its matrices,
 * the values measured for it and the list of handle nodes. The drawing methods read this shared
 * state, and DrawRepo paints nothing until FSrcValid is set and the node list is filled. Drawing
 * also writes back: FSmallScreenRepo and FIsSmallDim are set while painting, so their getters
 * describe an earlier DrawRepo and not the present matrix. Nodes belong to the list, and the raw
 * node pointers handed to callers are only borrowed from it.
 */
#pragma once
// The selection transform gizmo: the box with handles around the selection. It holds the box in
// job millimetres, the job-to-screen matrix and the repo matrix (the affine transform the current
// drag applies to the box), builds the handle nodes, hit-tests them and turns mouse drags into
// moves, rotations, skews, sizes and stretches. Its drawing is in GLRepoClass_Draw.cpp.
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/MouseData.h"
#include "foundation/geometry/PosVector.h"
#include "render/gl/GLRepoTypes.h"
#include <memory>
#include <vector>

class TGLCanvasEx;

// DrawNode skips nsHidden altogether, and nsCustom reduces an raAngle node to a black node without
// the line that otherwise leads to it from the box.
enum TNodeStyle : uint8_t { nsDefault, nsHidden, nsLabelOnly, nsCustom };

class TRepoNode {
public:
    TPointF ScreenPos;
    // A reach of 8 pixels is stored as 64, so it can be compared with a squared distance without
    // taking a root.
    float HitRadius = 0; // squared, pixels
    bool IsHot = false;
    TCursor Cursor = crDefault;
    TNodeStyle NodeStyle = nsDefault;
    TRepoAction NodeType = raNone;
    TRepoSrcZone SrcAnchor = rzCenter;
    TPointF JobAnchorPt;
};

using TRepoNodeList = std::vector<std::unique_ptr<TRepoNode>>;

// Cannot be copied, because the node list holds unique_ptr elements.
class TRepoLayerMaker {
public:
    // The box as three corner points (top-left, top-right, bottom-left); a null matrix becomes an
    // identity; a scale of 0 counts as 1.
    TRepoLayerMaker(const TPosVector& aJobPVA, const IMatrix& aScreenVM, float aScale);
    static std::unique_ptr<TRepoLayerMaker> createPVA(const TPosVector& aJobPVA, const IMatrix& aScreenVM,
                                                      float aScale);
    static std::unique_ptr<TRepoLayerMaker> createBounds(const TBounds2D& aJobBounds, const IMatrix& aScreenVM,
                                                         float aScale);

    bool BeginCapture(const TPointF& ScreenPt, TShiftState Shift);
    void ForceBeginCapture(TRepoAction aAction, TRepoSrcZone SrcZone, const TPointF& ScreenPt, TShiftState Shift);
    TRepoResults DoCapture(const TPointF& ScreenPt, TShiftState Shift);
    TRepoResults EndCapture(const TPointF& ScreenPt, TShiftState Shift);
    // The node under the point (the last match in list order), or null.
    TRepoNode* HitTest(const TPointF& ScreenPt) const;
    void RebuildNodeList();
    void SetCurrentRepoMatrix(const IMatrix& aRepoMatrix);
    IMatrix GetFinalMatrix(bool ToScreen) const;
    TPosVector GetRepoPVA() const;
    TTransformedBounds GetRepoTB(bool ToScreen) const;
    TPointF GetRepoAnchor(TRepoSrcZone SrcZone, bool ToScreen) const;

    // Drawing (GLRepoClass_Draw.cpp).
    void DrawRepo(TGLCanvasEx* cex);
    void DrawFrame(TGLCanvasEx* cex);
    void DrawNode(TGLCanvasEx* cex, const TRepoNode* Node);
    void DrawAlpha(TGLCanvasEx* cex);
    void DrawDims(TGLCanvasEx* cex);

    const TRepoNodeList& NodeList() const { return FNodes; }
    // Takes over the new nodes and destroys the old ones, so a node pointer obtained earlier must
    // not be used after this call.
    void SetNodeList(TRepoNodeList v) { FNodes = std::move(v); }
    IMatrix ScreenVM() const { return FScreenVM; }
    void SetScreenVM(const IMatrix& v);
    const TPosVector& JobPVA() const { return FJobPVA; }
    TRepoHandleStyle RepoStyle() const { return FRepoStyle; }
    void SetRepoStyle(TRepoHandleStyle v) { FRepoStyle = v; }
    TRepoMode RepoMode() const { return FRepoMode; }
    void SetRepoMode(TRepoMode v) { FRepoMode = v; }
    IMatrix RepoMatrix() const { return FRepoMatrix; }
    TRepoAction CurrRepoAction() const { return FRepoAction; }
    TRepoSrcZone SrcAnchor() const { return FSrcAnchor; }
    float MouseTol() const { return FMouseTol; }
    void SetMouseTol(float v) { FMouseTol = v; }
    bool RepoChanged() const { return FRepoChanged; }
    float RepoAngle() const { return FRepoAngle; }
    float RepoHeight() const { return FRepoHeight; }
    float RepoWidth() const { return FRepoWidth; }
    bool RepoOrtho() const { return FRepoOrtho; }
    float SrcHeight() const { return FSrcHeight; }
    float SrcWidth() const { return FSrcWidth; }
    float SrcAngle() const { return FSrcAngle; }
    bool SrcValid() const { return FSrcValid; }
    bool SrcHasH() const { return FSrcHasH; }
    bool SrcHasW() const { return FSrcHasW; }
    float RepoSkew() const { return FRepoSkew; }
    void SetRepoSkew(float v) { FRepoSkew = v; }
    bool RepoShowing() const { return FRepoShowing; }
    void SetRepoShowing(bool v) { FRepoShowing = v; }
    bool IsForced() const { return FIsForced; }
    bool SmallScreenRepo() const { return FSmallScreenRepo; }
    float Scale() const { return FScale; }
    // Squared pixel limits need the squared scale: at a scale of 2 the 20-pixel limit, kept as
    // 400, becomes 1600, which is 40 device pixels.
    float Scale2() const { return FScale * FScale; }
    // True when the width text did not fit its dimension line. DrawRepo clears it first, so it
    // stays false whenever no width line is drawn.
    bool IsSmallDim() const { return FIsSmallDim; }
    bool HasMoved() const { return FHasMoved; }
    TRepoNode* HotNode() const;
    void SetHotNode(TRepoNode* Node);

private:
    void CalcSrcValues();
    void CalcRepoValues();
    void StartCapture(const TPointF& ScreenPt, TShiftState Shift);
    TCursor NodeCursor(const TRepoNode& n) const;
    TRepoNode* FindNode(TRepoAction a, TRepoSrcZone z) const;
    TRepoResults SetNewMatrix(const IMatrix& m);
    TPosVector SafeSrcFrame() const;
    TRepoResults DoMove();
    TRepoResults DoRotate();
    TRepoResults DoSkew();
    TRepoResults DoSize();
    TRepoResults DoStretch();
    void DrawAngleArc(TGLCanvasEx* cex, const TPointF& C, float Radius);

    TRepoNodeList FNodes;
    IMatrix FScreenVM;
    TPosVector FJobPVA{};
    TRepoHandleStyle FRepoStyle = rhSimple;
    TRepoMode FRepoMode = rmSize;
    IMatrix FRepoMatrix;
    TRepoAction FRepoAction = raNone;
    TRepoSrcZone FSrcAnchor = rzCenter;
    TPosVector FFirstPVA{};
    TPointF FFirstApt, FFirstCpt;
    TPointF FFirstScreenPt, FLastScreenPt;
    TPointF FFirstPt, FLastPt;
    TShiftState FLastShift = 0;
    bool FHasMoved = false;
    float FMouseTol = 1;
    IMatrix FOldMatrix;
    bool FRepoChanged = false;
    // The angle is in radians and is converted to degrees only for the label. DrawDims leaves out
    // a height or width of 0.15 or less.
    float FRepoAngle = 0, FRepoHeight = 0, FRepoWidth = 0;
    // Makes DrawFrame draw the upright bounding rectangle of the box instead of its four sides, so
    // it has to be false once the box is rotated or skewed.
    bool FRepoOrtho = true;
    float FSrcHeight = 0, FSrcWidth = 0, FSrcAngle = 0;
    // Unless both FSrcHasH and FSrcHasW are set, DrawNode gives the size and stretch nodes their
    // smallest radius.
    bool FSrcValid = false, FSrcHasH = false, FSrcHasW = false;
    float FRepoSkew = 0;
    bool FRepoShowing = false;
    // While this is set and an action is running, DrawRepo shows the frame alone, without nodes,
    // dimensions or angle.
    bool FIsForced = false;
    bool FSmallScreenRepo = false;
    float FScale = 1;
    bool FIsSmallDim = false;
};

#pragma once
// Editable Bezier node lists of the node editor and the pen: one list per contour, nodes with an
// anchor, two handles stored as vectors from the anchor, the kind of the arriving segment and a
// node type, plus the geometric queries and node operations with their tangent rules. Coordinates
// are job millimetres unless a view matrix is named; each node also keeps its pure (curve-local)
// copy. Every operation distrusts its index: a missing node or neighbour changes nothing.
#include "curves/BezUtils.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include <memory>
#include <vector>

class TGLPath;

// How a node is drawn; the order is the stored value.
enum TNodeDrawState : int32_t { ndsNormal, ndsSmall, ndsActive, ndsSelected, ndsFlash };

// Node types.
enum : int32_t {
    bntCusp = 0,      // handles independent
    bntSmooth = 1,    // handles on one line through the anchor, lengths independent
    bntSymmetric = 2, // as smooth, and equal lengths
};

class TBezierNode {
public:
    const TPointF& APt() const { return FAPt; }
    void SetAPt(const TPointF& v) { FAPt = v; }
    const TPointF& vpL() const { return FvpL; }
    void SetvpL(const TPointF& v) { FvpL = v; }
    const TPointF& vpR() const { return FvpR; }
    void SetvpR(const TPointF& v) { FvpR = v; }
    // The segment arriving at this node is a cubic; false: a straight line.
    bool IsCurve() const { return FIsCurve; }
    void SetIsCurve(bool v) { FIsCurve = v; }
    int32_t NodeType() const { return FNodeType; }
    void SetNodeType(int32_t v) { FNodeType = v; }

    TPointF Lpt() const;
    TPointF Rpt() const;
    float LLen() const;
    float RLen() const;
    TPointF PureLpt() const;
    TPointF PureRpt() const;

    // Geometry, type and selection; not the pure fields, id or draw state.
    std::unique_ptr<TBezierNode> Clone() const;
    // Maps the handle points and the anchor; the pure fields stay.
    void Transform(const IMatrix& TM);
    // Job coordinates are authoritative: afterwards both sets agree through JTM.
    void ValidatePurePts(const TPosVector& JTM);
    // The node type derived from the handles (curved nodes only).
    void AutoCalcSmooth();

    TPointF PureAPt;
    TPointF PurevpL;
    TPointF PurevpR;
    int32_t NodeID = 0;
    TNodeDrawState NodeDrawState = ndsNormal;
    bool Selected = false;

private:
    TPointF FAPt;
    TPointF FvpL;
    TPointF FvpR;
    bool FIsCurve = false;
    int32_t FNodeType = bntCusp;
};

class TBezierNodeListBase {
public:
    TBezierNodeListBase() = default;
    virtual ~TBezierNodeListBase();
    TBezierNodeListBase(const TBezierNodeListBase&) = delete;
    TBezierNodeListBase& operator=(const TBezierNodeListBase&) = delete;

    // Borrow count: 0 is one owner; FreeRef frees the list when the count drops below 0.
    TBezierNodeListBase* BorrowRef();
    void FreeRef();

    int32_t Count() const { return int32_t(FList.size()); }
    // Nil outside 0..Count-1.
    TBezierNode* GetBPt(int32_t index) const;
    void AddNode(std::unique_ptr<TBezierNode> Node);
    void InsertNode(int32_t index, std::unique_ptr<TBezierNode> Node);
    // Removes and frees the node; nothing outside the list.
    void DeleteNode(int32_t index);
    void ClearList();

    int32_t GetNextIndex(int32_t i) const;
    int32_t GetPrevIndex(int32_t i) const;
    TBezierNode* NextLoopPt(int32_t i) const { return GetBPt(GetNextIndex(i)); }
    TBezierNode* PrevLoopPt(int32_t i) const { return GetBPt(GetPrevIndex(i)); }

    virtual void AssignTo(TBezierNodeListBase* Dest) const;
    std::unique_ptr<TBezierNodeListBase> Clone() const;
    bool GetPt(int32_t index, TPointF& Pt) const;
    bool IsCurveAt(int32_t index) const;

    // The control points of segment index (from node index-1 to node index; 0 closes a closed list).
    virtual bool GetBzrEx(int32_t index, TPointF& C0, TPointF& C1, TPointF& C2, TPointF& C3, bool& IsLine) const;
    bool GetBzr(int32_t index, TCubicBezier& Bz) const;
    bool GetBzr(int32_t index, TCubicBezier& Bz, bool& IsLine) const;
    bool GetStartEndAngles(float& StartAlpha, float& EndAlpha) const;

    virtual void RecalcBounds(const IMatrix& TM, TBounds2D& aBounds, TBounds2D& aBoundsCP) const;
    TBounds2D Bounds() const;
    TBounds2D BoundsCP() const;
    void InvalidateBounds() {}

    virtual void Transform(const IMatrix& TM);
    virtual void ValidatePurePts(const TPosVector& JTM);
    // -1 far away or empty, 2 on a segment within 5 Tol, 1 inside (closed, even-odd), else 0.
    virtual int32_t HitTest(const TPointF& Pt, float Tol) const;

    bool NodeHitTest(const TPointF& Pt, float Tol, int32_t& nodeIndex) const;
    bool PathHitTest(const TPointF& Pt, float Tol, int32_t& Index, float& TVal) const;
    static bool PathHitTestBz(const TPointF& Pt, const TCubicBezier& Bz, bool IsCurve, float& MinDist, float& Tval);
    // Nil with fewer than two nodes; a closed list starts with its closing segment.
    std::unique_ptr<TGLPath> BuildGLPath(const IMatrix& VM) const;
    // True when a node's draw state changed; BR grows by those nodes' screen points.
    bool ValidateNodeState(const IMatrix& VM, int32_t ActiveNodeID, int32_t FlashNodeID, TBounds2D& BR);
    bool CalculateGizmoNode(const IMatrix& VM, int32_t CurrNode, float CurrTVal, TPointF& gzPt) const;

    int32_t ContourIndex = 0;
    int32_t ContourNodeOffset = 0;
    int32_t SelCount = 0;
    bool IsClosed = false;

protected:
    std::vector<std::unique_ptr<TBezierNode>> FList;
    int32_t FRefCount = 0;
};

class TBezierNodeList : public TBezierNodeListBase {
public:
    bool GetBzrEx(int32_t index, TPointF& C0, TPointF& C1, TPointF& C2, TPointF& C3, bool& IsLine) const override;
    std::unique_ptr<TBezierNodeList> Clone() const;
    TBezierNodeList* BorrowRef() { return static_cast<TBezierNodeList*>(TBezierNodeListBase::BorrowRef()); }

    int32_t AddAnchor(const TPointF& Pt);
    bool AutoSetCurrentCurveState();
    void CloseCurve();

    // subnode 0 anchor, 1 left handle, 2 right handle.
    void MoveNode(const TPointF& Pt, int32_t index, int32_t subnode);
    void MovePathNode(const TPointF& PtDxy, const TCubicBezier& LastBz, int32_t index, float TVal);
    void MoveNodeSwing(const TPointF& Pt, int32_t index, int32_t subnode);

    void SetNodeType(int32_t index, int32_t aNodeType);
    void SetCurveType(int32_t index, bool aIsCurve);
    void ValidateTangent(int32_t index);

    bool GetCornerInfo(int32_t index, bool& aIsCurve, bool& IsNextCurve) const;
    bool CanBuildRoundCnr(int32_t index) const;
    void BuildRoundCnr(int32_t index);
    void BuildsharpCnr(int32_t index);
    bool CanIntersectControlPts(int32_t index, TPointF& Pt) const;
    void ExtrapolateCnr(int32_t index);

    int32_t GetNodeControls(int32_t index, float& Alpha1, float& Alpha2, float& Dist1, float& Dist2) const;
    float GetStartAlpha() const;
    float GetEndAlpha() const;
    TPointF GetLineVector(int32_t index) const;

    bool CalcBzCpt(int32_t index, TPointF& cPt) const;
    bool GetImplicitCPtInfo(int32_t index, TPointF& LApt, TPointF& Lpt, TPointF& Cpt, TPointF& Rpt,
                            TPointF& RApt) const;
};

struct TBezierNodeListRelease {
    void operator()(TBezierNodeListBase* l) const
    {
        if (l)
            l->FreeRef();
    }
};
// Holds one count of a list and gives it back when it goes.
using TBezierNodeListPtr = std::unique_ptr<TBezierNodeList, TBezierNodeListRelease>;
inline TBezierNodeListPtr NewBezierNodeList() { return TBezierNodeListPtr(new TBezierNodeList()); }

// The nearest parameter of Bz to Pt: the polyline estimate refined by at most two Newton steps
// that never get worse. Dist receives the squared distance.
float BzrNearestTRefined(const TCubicBezier& Bz, const TPointF& Pt, float& Dist);
// B moved onto the nearest 15-degree direction around A (projection onto that line).
TPointF SnapAngle15(const TPointF& A, const TPointF& B);

#pragma once
// Containment trees of the contours of a geometry curve through the contours' own hit test:
// each node holds a contour and the nodes of the contours lying inside it.
#include "foundation/Geometry2D.h"
#include <memory>
#include <vector>

class TGeoCurve;
class TGeoContour;

class TGeoContourNode {
public:
    explicit TGeoContourNode(TGeoContour* aGCRef) : FGC(aGCRef) {}

    TGeoContour* GC() const { return FGC; }
    TGeoContourNode* Parent() const { return FParent; }
    bool IsHole() const;
    float Area() const;
    int32_t ChildCount() const { return int32_t(FChildList.size()); }
    // Takes ownership; nil is ignored.
    void AddChild(std::unique_ptr<TGeoContourNode> aNode);
    TGeoContourNode* GetChildNode(int32_t index) const;
    std::unique_ptr<TGeoContourNode> ReleaseChild(int32_t index);

    // Whether N lies inside this node's contour with tolerance t.
    bool Contains(const TGeoContourNode* N, float t) const;
    // Puts N below this node (in the first child that accepts it); false when this node does not contain it.
    bool Insert(std::unique_ptr<TGeoContourNode>& N);

private:
    std::vector<std::unique_ptr<TGeoContourNode>> FChildList;
    TGeoContour* FGC;
    TGeoContourNode* FParent = nullptr;
};

using TGeoContourNodeList = std::vector<std::unique_ptr<TGeoContourNode>>;

class TGeoNodeGrouper {
public:
    // Top-level nodes (the caller owns them and their children); empty for a nil curve.
    TGeoContourNodeList BuildNodeTree(TGeoCurve* G);
    TGeoContourNodeList BuildNodeTreeFastOnlyClosed(TGeoCurve* G, bool AllowHoles);
};

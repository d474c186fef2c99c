#pragma once
// Containment trees of the contours of a geometry curve through the contours' own hit test:
// each node holds a contour and the nodes of the contours lying inside it.
#include "foundation/geometry/Geometry2D.h"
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

// ----------------------------------------------------------------------------------------------
// Grouping of curves that are shifted copies of one another, and of contours that touch.
class TIntImage;
class IMatrixIntf;

class TGeoSrc {
public:
    virtual ~TGeoSrc() = default;
    TGeoCurve* RefGeo = nullptr; // not owned
    uint32_t HashID = 0;
};

class TGeoProxy {
public:
    TGeoSrc* SrcGeo = nullptr;
    TPointF ShiftPos{};
};

class TGeoSrcList : public TGeoSrc {
public:
    std::vector<std::unique_ptr<TGeoProxy>> ProxyList;
    void AddProxy(std::unique_ptr<TGeoProxy> aProxy) { ProxyList.push_back(std::move(aProxy)); }
};

class TCopyProxy {
public:
    TPointF ShiftPos{};
};

class TGeoSrcContour {
public:
    TGeoContour* RefContour = nullptr;
    TGeoSrc* SrcGeo = nullptr;
    int32_t Serial = 0; // identity hashed into group ids
};

class TContourProxy {
public:
    TGeoSrcContour* SrcContour = nullptr;
    TPointF ShiftPos{};
    int32_t GroupNo = 0;
};

class TContourProxyGroup {
public:
    uint32_t HashID = 0;
    std::vector<TContourProxy*> Items; // not owned
    int32_t GroupNo = 0;
    int32_t SrcGroup = 0;
    TBounds2D Bounds = EmptyBounds2D;
};

class TUniqueGeo {
public:
    TUniqueGeo();
    ~TUniqueGeo();
    int32_t GroupNo = 0;
    std::vector<TContourProxy*> ContourList; // not owned
    TBounds2D Bounds = EmptyBounds2D;
    std::vector<std::unique_ptr<TCopyProxy>> CopyList;
    std::unique_ptr<TGeoCurve> WeldedGeo, OpenGeo, OffsetGeo;
};

using TGeoSrcListVec = std::vector<std::unique_ptr<TGeoSrcList>>;

class TGeoGrouper {
public:
    // One entry per distinct geometry with its shifted copies; curves under 0.2 x 0.2 are skipped.
    static TGeoSrcListVec ExtractGeoSrcList(const std::vector<TGeoCurve*>& GeoList);
    static uint32_t CurveHash(TGeoCurve* G);
    static bool SameGeometry(TGeoCurve* A, TGeoCurve* B);
};

class TGeoContourGrouper {
public:
    TGeoContourGrouper();
    ~TGeoContourGrouper();

    const TGeoSrcListVec& GeoSrcList() const { return FGeoSrcList; }
    const TBounds2D& GeoSrcBounds() const { return FGeoSrcBounds; }
    const std::vector<std::unique_ptr<TGeoSrcContour>>& SrcContourList() const { return FSrcContourList; }
    const std::vector<std::unique_ptr<TContourProxy>>& ProxyContourList() const { return FProxyContourList; }
    TIntImage* GroupMap32() const { return FGroupMap32.get(); }
    int32_t MaxGroup() const { return FGroupMax; }
    const std::vector<std::unique_ptr<TContourProxyGroup>>& ContourGroupList() const { return FContourGroupList; }
    const std::vector<std::unique_ptr<TUniqueGeo>>& UniqueGeoList() const { return FUniqueGeoList; }
    // Hands the distinct groups over (the proxies they name stay with the grouper).
    std::vector<std::unique_ptr<TUniqueGeo>> ReleaseUniqueGeos() { return std::move(FUniqueGeoList); }

    void Clear();
    void BuildContourGroups(TGeoSrcListVec aGeoSrcList);

private:
    bool BuildGroupMap();
    bool TryGroupMap(int32_t s);
    void AssignRegions();
    void BuildGroups();
    void FindCopies();
    void BuildUniqueGeos();

    TGeoSrcListVec FGeoSrcList;
    std::vector<std::unique_ptr<TGeoSrcContour>> FSrcContourList;
    std::vector<std::unique_ptr<TContourProxy>> FProxyContourList;
    std::vector<std::unique_ptr<TContourProxyGroup>> FContourGroupList; // indexed by region number
    std::vector<std::unique_ptr<TUniqueGeo>> FUniqueGeoList;
    std::unique_ptr<TIntImage> FGroupMap32;
    std::shared_ptr<IMatrixIntf> FGroupVM;
    int32_t FGroupMax = 0;
    TBounds2D FGeoSrcBounds = EmptyBounds2D;
};

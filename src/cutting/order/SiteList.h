#pragma once
// The sites of the cutting order (a contour as its two ends and bounds) and the list that orders
// them: greedy chains, the top-down sweep in bands, the improvement passes and the inside-first
// push, each beside its all-pairs scan.
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <memory>
#include <vector>

class TSiteNode {
public:
    TSiteNode(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID);
    static std::unique_ptr<TSiteNode> Create(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID);
    static std::unique_ptr<TSiteNode> CreateLine(const TPointF& aSp, const TPointF& aEp, int32_t aID);
    std::unique_ptr<TSiteNode> Clone() const;

    int32_t ID() const { return FID; }
    void SetID(int32_t v) { FID = v; }
    TPointF EndPt() const { return FEndPt; }
    void SetEndPt(const TPointF& v) { FEndPt = v; }
    TPointF StartPt() const { return FStartPt; }
    void SetStartPt(const TPointF& v) { FStartPt = v; }
    bool Flipped() const { return FFlipped; }
    TBounds2D EndBounds() const { return FEndBounds; }
    void SetEndBounds(const TBounds2D& v) { FEndBounds = v; }
    TBounds2D StartBounds() const { return FStartBounds; }
    void SetStartBounds(const TBounds2D& v) { FStartBounds = v; }
    TSiteNode* Next() const { return FNext; }
    void SetNext(TSiteNode* v) { FNext = v; }
    TSiteNode* Prev() const { return FPrev; }
    void SetPrev(TSiteNode* v) { FPrev = v; }
    int32_t GroupNo() const { return FGroupNo; }
    void SetGroupNo(int32_t v) { FGroupNo = v; }

    // Exchanges start and end and toggles Flipped.
    void Reverse();
    // Distance measures from a point (or bounds) to the nearer end; aFlip when that is the end.
    void CalcDist(const TPointF& aPt, double& aDist2, bool& aFlip) const;
    void CalcDistX(const TPointF& aPt, double& aDist2, bool& aFlip) const;
    void CalcDistY(const TPointF& aPt, double& aDist2, bool& aFlip) const;
    void CalcBDist(const TBounds2D& B, double& aDist2, bool& aFlip) const;

private:
    int32_t FID = -1;
    TPointF FEndPt;
    TPointF FStartPt;
    bool FFlipped = false;
    TBounds2D FEndBounds = InvalidBounds;
    TBounds2D FStartBounds = InvalidBounds;
    TSiteNode* FNext = nullptr;
    TSiteNode* FPrev = nullptr;
    int32_t FGroupNo = -1;
};

using TSiteNodeVec = std::vector<std::unique_ptr<TSiteNode>>;

class TSiteList {
public:
    TSiteList() = default;
    static std::unique_ptr<TSiteList> create() { return std::make_unique<TSiteList>(); }

    TSiteNodeVec& _NodeList() { return FNodes; }
    int32_t Nodecount() const { return int32_t(FNodes.size()); }
    float MaxYSpan() const { return FMaxYSpan; }
    void SetMaxYSpan(float v) { FMaxYSpan = v; }

    void ClearAll() { FNodes.clear(); }
    TSiteNode* AddSite(const TPointF& aSP, const TPointF& aEP, int32_t aID);
    TSiteNode* AddSiteB(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID);
    TSiteNode* GetNode(int32_t index) const;
    int32_t GetNodeID(int32_t index) const;
    void ReverseAll();
    // The inside-first push: each node (the first and last aside) goes behind the last later node
    // whose bounds lie strictly inside its own, until it has none. True when every node settled so
    // (none kept in place by the bound on retries): no node then has a later node strictly inside.
    bool PushOuterContainersDown();
    // The same, testing every later node (the reference for the indexed search above).
    void PushOuterContainersDownScan();

    // True when the path it leaves is in inside-first order already (the push would move nothing):
    // every band's push settled each node and no node lies strictly inside one of an earlier band.
    bool CalcPath_TopDownSweep(float aMinCntrDist, float aOverlapTol);
    // The same with the improvement passes that scan every pair (the reference for the above).
    void CalcPath_TopDownSweepScan(float aMinCntrDist, float aOverlapTol);
    void CalcPath_MinB_YPages(float PageHeight);
    // The same chain by scanning every remaining node (the reference for the grid search above).
    void CalcPath_MinB_YPagesScan(float PageHeight);
    void CalcPath_MinDist();
    // The same chain by scanning every remaining node (the reference for the grid search above).
    void CalcPath_MinDistScan();
    void CalcPath_EngravingDiag();
    // The same chain by scanning every remaining node (the reference for the tree search above).
    void CalcPath_EngravingDiagScan();
    // Further greedy methods (not selectable through the sorter's method number).
    void CalcPath_TopDown();
    void CalcPath_LeftRight();
    void CalcPath_MinB();
    void CalcPath_MinB_YPages_V2(float PageHeight);
    void CalcPath_MinB_YPages_V3(float PageHeight);
    void CalcPath_EngravingLR();

    // Improvement passes: stretches turned round (up to aJump sites long), a site moved to a later
    // link, a site moved to any link. Indexed; the same moves as the scans below. ImprovePath
    // repeats its pass until nothing changes, the time is up or the step budget (below) is spent,
    // and returns the passes run.
    int32_t ImprovePath(int32_t aTimeLimitMS, int32_t aJump);
    bool ImprovePathBy(int32_t aJump, int32_t aDir);
    bool ImprovePath_V2();
    bool ImprovePath_Links();
    // The two move passes in turn until neither moves a site, at most aRounds times.
    void ImproveMoves(int32_t aRounds);
    // The same passes testing every pair of sites (the references for the passes above).
    int32_t ImprovePathScan(int32_t aTimeLimitMS, int32_t aJump);
    bool ImprovePathByScan(int32_t aJump, int32_t aDir);
    bool ImprovePath_V2Scan();
    bool ImprovePath_LinksScan();
    void ImproveMovesScan(int32_t aRounds);

    // Path cost: the sum of the distances from each node's end to the next node's start.
    double PathLength() const;

    // The improvement steps (stretches turned round, sites moved) the passes made on this list so
    // far, the band solver's included. ImprovePath stops repeating its pass once one call has made
    // kStepsPerSite steps for each site.
    int64_t ImprovementSteps() const { return FSteps; }
    static constexpr int64_t kStepsPerSite = 4;
    // Cells of the point grids looked at by the chains' nearest-node searches in this process so far.
    static uint64_t GridCellsSearched();
    // Entries (site ends) those searches offered, and the sites they measured for them, in this
    // process so far: a site whose two ends are offered one after the other is measured once.
    static uint64_t IndexEntriesOffered();
    static uint64_t SitesMeasured();
    // Walks up the point trees that removals took in this process so far (the two ends of a site
    // in one leaf are removed in one walk).
    static uint64_t IndexRemovalWalks();
    // Bytes of the point trees the chains and improvement passes made in this process so far (a
    // copy of a tree counts only what it does not share with it).
    static uint64_t IndexBytesMade();
    // Change times of blocks of path positions the reversal pass read in this process so far, to
    // pass over the sites whose stretches nothing has changed since they found none.
    static uint64_t ChangeTimesRead();
    // Point tree nodes the improvement passes' weighted searches looked at in this process so far.
    static uint64_t IndexNodesVisited();
    // Point tree nodes whose largest weight and reach were gathered again in this process so far.
    static uint64_t IndexNodesGathered();
    // Work of the inside-first push on this thread so far: the nodes of its bounds tree that it built,
    // searched and mended, the listed contents it looked at and the positions its moves passed or
    // relabelled.
    static uint64_t ContainerPushSteps();
    // Bands of the top-down sweep improved on helper threads in this process so far.
    static uint64_t BandsOnHelperThreads();

    // Threads the top-down sweep may improve its bands on (1: the calling thread alone); used
    // from kSitesForThreads sites on. The order is the same for every count.
    void SetThreads(int32_t v) { FThreads = v; }
    int32_t Threads() const { return FThreads; }
    static constexpr int32_t kSitesForThreads = 8192;

private:
    bool TopDownSweep(float aMinCntrDist, float aOverlapTol, bool scan);
    // A band sorted, walked and improved as a path of its own (the band is emptied).
    static TSiteList ImproveBand(TSiteNodeVec& band, bool scan);
    // An improved band turned to meet the path so far and appended to it as band bandNo.
    // True when the band's push settled every node.
    static bool AppendBand(TSiteList& path, TSiteList& result, int32_t bandNo);
    void EngravingDiag(bool scan);
    // Greedy chain: for each position, the candidate with the smallest measure (start or end)
    // from the current end point is exchanged into the next position.
    template <class Measure>
    void GreedyChain(int32_t lastPos, int32_t lastCandidate, Measure measure);
    void ReverseStretch(int32_t from, int32_t to);
    int64_t StepBudget() const;

    TSiteNodeVec FNodes;
    float FMaxYSpan = 0;
    int64_t FSteps = 0;
    int32_t FThreads = 1;
};

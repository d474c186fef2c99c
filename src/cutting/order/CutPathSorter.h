#pragma once
// Cutting order: contours grouped by block and tool, each group ordered as a path of sites so that
// the cutter travels little, works in bands, and cuts inner contours before their containers.
#include "cutting/SimpleContour.h"
#include "cutting/order/SiteList.h"
#include "foundation/base/CutTool.h"

class TCutPathSorter {
public:
    TCutPathSorter() = default;
    static std::unique_ptr<TCutPathSorter> create() { return std::make_unique<TCutPathSorter>(); }

    bool InsideFirst() const { return FInsideFirst; }
    void SetInsideFirst(bool v) { FInsideFirst = v; }
    int32_t Method() const { return FMethod; }
    void SetMethod(int32_t v) { FMethod = v; }
    float YStep() const { return FYStep; }
    void SetYStep(float v) { FYStep = v; }
    TSimpleContourList* RawGeo() const { return FRawGeo; }
    // Threads the site-moving ordering may use (see TSiteList::SetThreads).
    int32_t Threads() const { return FThreads; }
    void SetThreads(int32_t v) { FThreads = v; }

    void ResortCuttingOrder(TSimpleContourList* aRG, int32_t aMethod, float aStepSize);
    std::unique_ptr<TSiteList> BuildSiteListToolBlock(TSimpleContourList* RG);
    // Tool and block groups the last BuildSiteListToolBlock ordered.
    int32_t GroupsVisited() const { return FGroupsVisited; }
    void ReorderSiteList(TSiteList* SL);

    // Grouping keys: a tool of 0 or less counts as the cutting tool 2, a negative block as 0.
    static int32_t GroupTool(const TSimpleContour& c) { return c.ToolNo() <= 0 ? jtBlade : c.ToolNo(); }
    static int32_t GroupBlock(const TSimpleContour& c) { return c.BlockNo() < 0 ? 0 : c.BlockNo(); }

private:
    bool FInsideFirst = false;
    int32_t FMethod = 0;
    float FYStep = 50.0f;
    TSimpleContourList* FRawGeo = nullptr; // not owned
    int32_t FMaxBno = 0;
    int32_t FMaxTno = 0;
    int32_t FGroupsVisited = 0;
    int32_t FThreads = 1;
};

#pragma once
// Shared steps of the plain-quadratic weld tests.
#include "weld/qseg/curveclass.h"
#include <memory>

namespace qsegtest {

// The multi weld's steps up to and including the crossing winding, as it runs them; the crossing
// pairs and junctions are left for the ring rebuild. indexable, if given, says whether the winding
// could use its junction index.
inline std::unique_ptr<curveclass::TCurveList> WindingStage(curveclass::TCurveList& src,
                                                            curveclass::TCrossingPairList& pairs,
                                                            curveclass::TJunctionList& junctions,
                                                            bool* indexable = nullptr)
{
    curveclass::TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto L = src.CopyCurvelist();
    L->PreprocessSegments();
    L->RebuildContourlist();
    L->IntersectContourSegs(pairs, junctions);
    L->UpdateContoursWithNewSegs();
    L->BuildContourskiplists();
    L->RecalcOverlappingSegs();
    if (indexable)
        *indexable = L->SkipListsIndexable();
    L->SetIntersectingContoursWindingCount();
    return L;
}

} // namespace qsegtest

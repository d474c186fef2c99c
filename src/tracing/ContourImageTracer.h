#pragma once
// One trace run from raster images to contours: grey rows are streamed through the resampler,
// thresholded under the painted mask shapes and fed to the fragment builder; the closed fragments
// are nested into a graph. On request one fragment becomes a float chain in source pixels and that
// chain a list of smoothed conic pieces. Picked colours override the grey level of matching pixels.
// Images whose enlarged size would not fit the builder's 16-bit coordinates are traced at a lower
// level, or not at all.
#include "curves/CompoundGeo.h"
#include "curves/QRUtils.h"
#include "foundation/base/ReleaseObjClass.h"
#include "tracing/ContourTraceInterface.h"
#include "tracing/RasterGrayTracer.h"
#include "tracing/RealContourSmoother.h"
#include <functional>
#include <memory>
#include <vector>

class TMaskBlob;

// CurrImg, CurrY (the source row about to be traced), AbortFlag (set to stop).
using TTraceProgressEvent = std::function<void(const IContourImage&, int32_t, bool&)>;

class TColorMatchObj {
public:
    TColorMatchObj() = default;
    TColorMatchObj(uint32_t aRef, int32_t aRange, bool aIsFG) : RefColor(aRef), MatchRange(aRange), IsFG(aIsFG) {}
    uint32_t RefColor = 0; // $AARRGGBB; alpha is not compared
    int32_t MatchRange = 0;
    bool IsFG = true;
    bool MatchTol(uint32_t aColor, int32_t& MatchValue) const;
};
using TColorMatchList = std::vector<std::unique_ptr<TColorMatchObj>>;
// The last pick that matches decides: Value 0 for an include pick, 255 for a remove pick.
bool MatchColorInList(const TColorMatchList& L, uint32_t aColor, uint8_t& Value);

class TContourImageTracer : public TRefObj, public IContourColorMatcher {
public:
    TContourImageTracer();

    IContourImageList SrcImages;
    const TReleaseList* BlobList = nullptr; // borrowed
    std::vector<std::unique_ptr<TFragList>> ImageFrags;
    std::vector<std::unique_ptr<TFragGraph>> FragGroups;
    std::vector<TRefPtr<TCompoundGeo>> ImageGeos;
    // False until BeginTrace made the three result lists (and after it found nothing to trace).
    bool HasResultLists() const { return FHasLists; }
    TRect FullArea;
    bool TightTrace = true;
    bool TraceAlpha = true;
    uint8_t DefTol = 22;
    int32_t TraceLevel = 2;
    TTraceProgressEvent OnTraceProgressEvent;
    // Called with each fragment as it is finished during TraceImage (it does not change after), and
    // with nil before the fragments go when TraceImage fails.
    std::function<void(const TFragment*)> OnFragmentDone;
    bool AbortFlag = false;
    TRealContourSmoother& RCS() { return *FRCS; }
    const TColorMatchList* ColMatchList = nullptr; // borrowed; null: no colour matching
    // Bytes per grey block and per mask window (64 MiB); lowered by tests to force several blocks.
    int64_t BlockBudget = 67108864;

    void BeginTrace(const IContourImageList& aImages, const TReleaseList* aBlobs);
    std::unique_ptr<TFragList> TraceImage(const IContourImage& ci);
    std::unique_ptr<TFragGraph> BuildFragGroup(const TFragList* FL) const;
    std::unique_ptr<TRealFragment> BuildRealFrag(const TFragment* F, float VS, float OX, float OY) const;
    TQRSplineList BuildSmoothQRSplines(TRealFragment* RF);
    // The same with a given smoother (a copy of RCS() per thread lets fragments be smoothed at once).
    static TQRSplineList SmoothQRSplines(TRealContourSmoother& S, TRealFragment* RF);
    void DiscardGeo(bool DiscardFrags);
    TPointF ShiftAdjust() const;
    bool MatchColor(uint32_t aColor, uint8_t& Value) override;

    // Rows of a grey block of width w within the 64 MiB budget (halved on allocation failure);
    // false when not even one row can be had. The bytes are left unset for the caller to write.
    static bool AllocGrayBlock(TByteMap& block, int32_t w, int32_t h, int64_t budget = 67108864);

protected:
    ~TContourImageTracer() override;

private:
    std::unique_ptr<TRealContourSmoother> FRCS;
    bool FHasLists = false;
};

#pragma once
// Second stage of the SVG import: the SVG metafile tree (job millimetres) becomes document shapes:
// groups for inner nodes, Bezier shapes for shape paths, logo shapes for images. The top level
// holds only groups, so a result is always a group; a tree that gives nothing gives nil.
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "foundation/geometry/PosVector.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QByteArray>
#include <memory>

class TMSvgObj;

// UseLayerCol: a shape takes its node's colour layer, and nodes without one are left out.
// StoreNativeFills: gradient fills and solid strokes are copied onto the shapes as brushes.
// The tree is left as it was, except that image bitmaps move into SharedImages(); the result is
// named after the tree.
TRefPtr<TGroupShape> ConvertSvgTree(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills);
// The same shapes from a tree the caller gives up: when the share handed in is the tree's only one,
// each part of the tree goes as soon as it is converted (the root is left without children), so
// that the tree and the shapes are never held whole side by side. Another share keeps the tree as
// the form above leaves it.
TRefPtr<TGroupShape> ConvertSvgTree(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills);

// The same conversion in steps, so that a caller can keep its event loop turning in between. Work is
// counted in units: one per tree node, one per entry of a converted path, one per child a group's
// bounds pass reads and one per shape moved into the result. A step stops once it has done its
// budget; a single node or bounds pass is never split, so a step does at most its budget plus the
// largest such unit. The tree must stay unchanged while steps run; dropping the object before
// Done() leaves no shape anywhere (pictures already moved stay in SharedImages()).
class TSvgTreeConversion {
public:
    TSvgTreeConversion(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills);
    // A tree given up, as ConvertSvgTree takes it: parts go once converted when the share is its only one.
    TSvgTreeConversion(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills);
    ~TSvgTreeConversion();
    TSvgTreeConversion(const TSvgTreeConversion&) = delete;
    TSvgTreeConversion& operator=(const TSvgTreeConversion&) = delete;

    // Goes on for about budget units; true once the whole tree is converted.
    bool Step(int64_t budget);
    bool Done() const;
    // Units done so far, and the units of the whole conversion as estimated at the start (nodes and
    // path entries of the tree; bounds passes and moves come on top).
    int64_t WorkDone() const;
    int64_t WorkEstimate() const;
    int32_t Steps() const;
    // The most units one step did.
    int64_t LongestStepWork() const;
    // After Done(): the result as ConvertSvgTree gives it (nil when nothing converts); taken once.
    TRefPtr<TGroupShape> TakeResult();

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// The design-library road: the SVG text without images and without pre-processing, shapes coloured
// by their own fill or stroke; nil for text that is not SVG or converts to nothing.
TRefPtr<TGroupShape> ImportSvgShapes(const QByteArray& stream, float dpi, bool StoreNativeFills);

// A picture as a logo shape: its base curve is the bitmap's pixel rectangle, placed by the frame
// (one pixel is one unit of the frame's vectors); nil without a bitmap.
TRefPtr<TLogoShape> MakeBitmapLogoShape(const ISharedBM& bm, const TPosVector& frame);

// The frame of a bitmap placed at the job origin at dpi pixels per inch (96 when dpi <= 0).
TPosVector BitmapLogoFrame(float dpi);

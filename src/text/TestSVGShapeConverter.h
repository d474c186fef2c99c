#pragma once
// Second stage of the SVG import: the SVG metafile tree (job millimetres) becomes document shapes:
// groups for inner nodes, Bezier shapes for shape paths, logo shapes for images. The top level
// holds only groups, so a result is always a group; a tree that gives nothing gives nil.
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "foundation/PosVector.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QByteArray>

class TMSvgObj;

// UseLayerCol: a shape takes its node's colour layer, and nodes without one are left out.
// StoreNativeFills: gradient fills and solid strokes are copied onto the shapes as brushes.
// The tree is left as it was, except that image bitmaps move into SharedImages(); the result is
// named after the tree.
TRefPtr<TTestGroupShape> ConvertSvgTree(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills);

// The design-library road: the SVG text without images and without pre-processing, shapes coloured
// by their own fill or stroke; nil for text that is not SVG or converts to nothing.
TRefPtr<TTestGroupShape> ImportSvgShapes(const QByteArray& stream, float dpi, bool StoreNativeFills);

// A picture as a logo shape: its base curve is the bitmap's pixel rectangle, placed by the frame
// (one pixel is one unit of the frame's vectors); nil without a bitmap.
TRefPtr<TTestLogoShape> MakeBitmapLogoShape(const ISharedBM& bm, const TPosVector& frame);

// The frame of a bitmap placed at the job origin at dpi pixels per inch (96 when dpi <= 0).
TPosVector BitmapLogoFrame(float dpi);

/*
 * Turns the class id of a begin chunk into a shape by finding a loader function and calling it on
 * the stream. Registration and lookup share one table, while a per-thread counter limits how deep
 * loaders may call back into LoadShapeFromHeader. That function checks the header first, then the
 * table, then the depth.
 */
#include "document/files/ShapeLoaders.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/TextShapes.h"
#include "document/WarpedShape.h"
#include "platform/Stream.h"
#include <map>

namespace {

// A function-local static is built on the first call, so a registration made while other globals
// are still being initialised finds a complete table.
std::map<uint32_t, TShapeLoader>& LoaderTable()
{
    // The kinds of this library are in the table from the start, so no registration can be lost
    // to the linker dropping an unreferenced object file.
    static std::map<uint32_t, TShapeLoader> table = {
        {cidBezierShape, &TBezierShape::LoadShapeFromStream},
        {cidLogoShape, &TLogoShape::LoadShapeFromStream},
        {cidGroupShape, &TGroupShape::LoadShapeFromStream},
        {cidLogoGroup, &TLogoGroup::LoadShapeFromStream},
        {cidSimpleText, &TSimpleText::LoadShapeFromStream},
        {cidArcText, &TSimpleArcText::LoadShapeFromStream},
        {cidPathText, &TSimplePathText::LoadShapeFromStream},
        {cidWarpShape, &TWarpedShape::LoadShapeFromStream},
        {cidWarpGroup, &TWarpedGroup::LoadShapeFromStream},
    };
    return table;
}

thread_local int32_t GNesting = 0;

struct TNestingGuard {
    TNestingGuard() { ++GNesting; }
    ~TNestingGuard() { --GNesting; }
};

} // namespace

void RegisterShapeLoader(uint32_t classID, TShapeLoader loader)
{
    if (classID == cidTestShape)
        return;
    if (loader)
        LoaderTable()[classID] = loader;
    else
        LoaderTable().erase(classID);
}

TShapeLoader FindShapeLoader(uint32_t classID)
{
    const auto it = LoaderTable().find(classID);
    return it == LoaderTable().end() ? nullptr : it->second;
}

TRefPtr<TShape> LoadShapeFromHeader(const TRHeader& h, TStream& s)
{
    if (h.RSig != ChunkSig || int64_t(h.RLen) > s.Remaining() || h.RType != rtBegin)
        return nullptr;
    if (h.OID == cidTestShape)
        return nullptr;
    const TShapeLoader loader = FindShapeLoader(h.OID);
    if (!loader) {
        // Moving past the unknown object lets the caller go on with what follows it.
        SkipToEndChunk(h, s);
        return nullptr;
    }
    if (GNesting >= MaxShapeNesting)
        return nullptr;
    // Counts this load until the loader has returned; a nested call made with 200 loads open is
    // refused above.
    TNestingGuard guard;
    return loader(s, h);
}

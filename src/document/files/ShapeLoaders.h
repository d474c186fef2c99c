#pragma once
// The dispatch from a begin chunk's class id to the loader of that shape kind.
//
// Every kind of this library (texts and warped shapes included) is in the table from the start.
// Extending it: a kind that lives outside this library registers its loader once at start-up,
// before any body is read, e.g. RegisterShapeLoader(id, &TKind::LoadShapeFromStream). A loader
// is called with the stream just behind the begin header; it reads the object up to its end chunk
// and returns the shape (holding its owner share), or nil after releasing what it built. It must
// not raise. Registering an id again replaces its loader; 1010 can never be registered.
#include "document/files/DocBody.h"
#include "foundation/base/ReleaseObjClass.h"

class TStream;
class TShape;

using TShapeLoader = TRefPtr<TShape> (*)(TStream& s, const TRHeader& beginHeader);

void RegisterShapeLoader(uint32_t classID, TShapeLoader loader);
// Nil for an unregistered id.
TShapeLoader FindShapeLoader(uint32_t classID);

// Nested objects deeper than this are refused, so a hostile body cannot exhaust the stack.
inline constexpr int32_t MaxShapeNesting = 200;

// Creates and loads the shape whose begin header was just read. Nil for a wrong signature, a
// payload length beyond the stream, a kind other than begin, class 1010 (nothing more is read), a
// failed load, or nesting deeper than MaxShapeNesting. Any other unknown class is skipped to its
// end chunk.
TRefPtr<TShape> LoadShapeFromHeader(const TRHeader& h, TStream& s);

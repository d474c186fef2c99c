// A loaded document used as the editor uses it: every shape hit-tested and drawn (on screen and in
// final output), warped groups bent again; then written, and what is written must read back with
// as many shapes. Shared by the document body and design file targets.
#pragma once
#include "FuzzSupport.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/WarpedShape.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"

namespace fuzz {

inline void UseDocument(TShapeDoc& doc)
{
    TRefList& list = *doc.ShapeList();
    TGLBitmap bm;
    bm.SetSize(48, 48);
    for (int32_t i = 0; i < list.Count(); ++i) {
        TShape* s = ShapeAt(list, i);
        if (!s)
            continue;
        if (auto* g = dynamic_cast<TWarpedGroup*>(s))
            g->RebuildWarpedShapes();
        const TBounds2D b = s->JobBounds();
        (void)s->HitTest(0, 0, 1);
        (void)s->HitTest(b.Min.X, b.Min.Y, 1);
        (void)s->HitTest(0.5f * (b.Min.X + b.Max.X), 0.5f * (b.Min.Y + b.Max.Y), 1);
        for (bool final : {false, true}) {
            bm.Clear(0);
            auto gr = TGLGraphics::CreateFromBitmap(&bm);
            TDrawState ds;
            ds.IsFinal = final;
            gr->SetDrawState(&ds);
            s->DrawTo(gr.get(), nullptr);
        }
    }
    TMemoryStream out;
    doc.SaveToStream(out);
    TMemoryStream again(out.Data());
    TRefPtr<TShapeDoc> back = TShapeDoc::LoadDocFromStream(&again);
    Check(bool(back), "a written document does not read back");
    Check(back->ShapeList()->Count() == list.Count(), "a written shape does not read back");
}

} // namespace fuzz

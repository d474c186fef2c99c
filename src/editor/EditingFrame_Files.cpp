// The document life cycle of the editing frame: the current document's list bound as the working
// list, its job type, and the switch to another open document. The design files themselves are
// editor/job/DesignFiles.h.
#include "editor/EditingFrame.h"

#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLLayerManagerClass.h"

namespace {

TShapeDocEditor* Editor() { return GlobalDocEditor(); }
TShapeDoc* FilesCurrentDoc() { return GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr; }

} // namespace

TBounds2D TEditingFrame::GetAllJobBounds() const
{
    TBounds2D b = InvalidBounds;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            b = BoundsUnion(b, ShapeAt(*FShapeList, i)->JobBounds());
    return b;
}

void TEditingFrame::UpdateDocJobType()
{
    if (TShapeDoc* doc = FilesCurrentDoc()) {
        doc->ApplyCurrentPageMedia();
        doc->RecalcJobType();
    }
}

void TEditingFrame::SetActiveDoc(TShapeDoc* ADoc)
{
    Guard(QStringLiteral("SetActiveDoc"), [&] {
        TShapeDocEditor* ed = Editor();
        if (!ed || !ADoc) {
            TRefObj::Return(ADoc);
            return;
        }
        UserPaperSize().Enabled = false;
        SetHasPageMarks(false);
        FSelCount = 0;
        FLayerMan->SetBackFillColor(0xFFFFFFFF);
        ed->SetCurrDoc(ADoc);
        BindShapeList(ADoc);
        ADoc->UpdatecurrentPageMedia();
        DoSelectionChanged();
        FView->doZoomAll(0);
        GlobalPropertyHub().StateChanged();
    });
}

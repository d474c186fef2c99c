#pragma once
// The print-and-cut work: cutting contours built through the contour dialog (a print-and-cut
// group, or an editable cut-only shape), the release of logo cut curves into cut shapes, and the
// inserts of traced logos, bitmaps and imported SVG shapes. Job millimetres; logo outlines arrive
// in their bitmap's pixels.
#include "foundation/base/ReleaseObjClass.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class ICommandRegistry;
class IDrawingView;
class IEditorHost;
class IShapeListChange;
class IJobHost;
class TArrangeCommands;
class ISharedBMIntf;
class TGPGraphicsPath;
class TGeoCurve;
class TGroupShape;
class TLogoShape;
class TMSvgObj;
class TShape;

class TPrintAndCut {
public:
    // Arrange centres an imported group on the page.
    TPrintAndCut(IEditorHost& Host, IShapeListChange& Change, IJobHost& PrintCutHost, IDrawingView& View,
                 TArrangeCommands& Arrange);
    TPrintAndCut(const TPrintAndCut&) = delete;
    TPrintAndCut& operator=(const TPrintAndCut&) = delete;

    // AID_MakePrintAndCutLogo and AID_ReleasePrintAndCut.
    void Install(ICommandRegistry& Commands);
    // The cutting-contour dialog over the selection; its result is a print-and-cut group or an
    // editable contour shape (one undo step either way).
    void MakePrintAndCutLogo();
    // The cut curves of the selected logos and logo groups become ordinary cut shapes.
    void ReleasePrintAndCut();
    // Imports: the caller brackets the logo inserts. Paths are in the bitmap's pixels; ADPI 10 or
    // less fits the logo into 127 x 152.4 mm centred on the page, else 25.4 / ADPI mm per pixel
    // from the origin.
    void InsertLogo(const QString& AName, const std::shared_ptr<ISharedBMIntf>& ABitmap,
                    const TGPGraphicsPath* ABasePath, const TGPGraphicsPath* ACutPath, float OffetVal, float BleedOS,
                    bool WantBleed, bool WantClip, bool InnerBleed, uint32_t BleedCol, float ADPI);
    // DPI 0 or less means 96.
    void InsertLogoBM(const QString& AName, const std::shared_ptr<ISharedBMIntf>& ABitmap, float DPI);
    // The new group (held by the list), or nil when the import gives nothing.
    TGroupShape* InsertSVGObj(TMSvgObj* ASVG, bool UseLayerCol, bool StoreNativeFills);
    // The same for shapes the caller converted already.
    TGroupShape* InsertSVGGroup(TRefPtr<TGroupShape> Group);
    TGroupShape* InsertSVGShapes(const QByteArray& AStream, bool StoreNativeFills, float aDefUnits);
    // The hand-over of converted SVG shapes: the group added, centred on the page and (AsLayer) made a
    // layer group, or its one member alone under its name, as one step with the document state; then
    // the view fits the design. The shape added (held by the list), or nil.
    TShape* HandOverSvgShapes(TRefPtr<TGroupShape> Shapes, bool AsLayer);

private:
    void AddLogoOnTop(TRefPtr<TLogoShape> Logo, const QString& AName);
    void DoMakePrintAndCutLogo(QObject*);
    void DoReleasePrintAndCut(QObject*);
    void PlaceEditableContour(TGeoCurve* Contour, uint32_t Col, bool ToFront, int32_t LayerID);
    void PlacePrintAndCutGroup(TGeoCurve* Contour, const TReleaseList& List, bool DieCut, bool CustomDash,
                               int32_t LayerID);
    TGroupShape* AddImportedGroup(TRefPtr<TGroupShape> Group, bool Redraw = true);

    IEditorHost& FHost;
    IShapeListChange& FChange;
    IJobHost& FPrintCutHost;
    IDrawingView& FView;
    TArrangeCommands& FArrange;
};

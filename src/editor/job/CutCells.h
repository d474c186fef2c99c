#pragma once
// The cut-cell panel of cut mode: the cut job's cells painted on its panel (pbThumbs), one
// picture and caption per job colour; a click makes that cell active (its colour the one shown,
// selected and sent). Also the send dialog's preview of what will be sent. Panel coordinates are
// the panel's own pixels; the preview maps job millimetres onto the given size. A shape whose
// drawing fails is logged and skipped, and the logo filter is always put back.
#include "editor/job/JobCell.h"
#include "foundation/geometry/Geometry2D.h"
#include "platform/Types.h"
#include <QImage>
#include <QRect>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <vector>

class IJobHost;
class IEditorHost;
class QObject;
class QPainter;
class TCutJob;
class TShape;

class TCutCellPanel {
public:
    // Takes the paint and pointer events of Job's panel.
    TCutCellPanel(IEditorHost& Host, IJobHost& PanelHost, TCutJob& Job);
    ~TCutCellPanel();
    TCutCellPanel(const TCutCellPanel&) = delete;
    TCutCellPanel& operator=(const TCutCellPanel&) = delete;

    // Panel pixels; CanvasScale is the device ratio.
    void pbThumbsPaint(QPainter& Canvas, float CanvasScale);
    void pbThumbsMouseDown(float X, float Y);
    void pbThumbsMouseMove(float X, float Y);
    void DrawCutCell(int32_t Index, QPainter& Canvas, float CanvasScale);
    void DrawCutCellPicture(const TRectF& R, const TJobCell& Cell, QPainter& Canvas);
    TRectF GetCellBounds(int32_t Index) const;
    // The first cell holding the point, or -1.
    int32_t CellAt(float X, float Y) const;
    std::vector<TShape*> GetShapesOfColour(uint32_t Col) const;
    // How many times a cell's picture was drawn from its shapes; a cell whose shapes, drawing
    // state and place on the device are as when it was last drawn shows the picture kept then.
    int64_t CellPicturesDrawn() const { return FPicturesDrawn; }
    static TBounds2D GetListBounds(const std::vector<TShape*>& List);
    // Paints a vw x vh preview of what will be sent (the selection, or all with ASelAll; outlines
    // with AWF); true when at least one shape will be sent. The send dialog holds it.
    bool RenderSendToCutPreview(QPainter& aCanvas, float vw, float vh, bool ASelAll, bool AWF);

private:
    // What a cell's kept picture was drawn from, and the picture in device pixels.
    struct TCellPicture {
        uint64_t Generation = 0;
        uint32_t Col = 0;
        int32_t Kind = 0;
        int32_t States = 0;
        TRectF CutArea;
        const void* LogoFilter = nullptr;
        const void* List = nullptr;
        std::vector<uint8_t> Shapes; // each shape's address, colour, frame and bounds
        TRectF Rect;
        QTransform Device; // logical to device pixels, less whole pixels of shift
        int32_t Hints = 0;
        QImage Image;
    };
    void InstallThumbsHandlers();
    // The cell's picture in R through its kept picture, drawn again only when it is out of date.
    void DrawKeptCellPicture(int32_t Index, const TRectF& R, const TJobCell& Cell, QPainter& Canvas);
    std::vector<uint8_t> ShapesKey(const std::vector<TShape*>& List) const;

    std::vector<TCellPicture> FPictures; // by cell index
    int64_t FPicturesDrawn = 0;

    IEditorHost& FHost;
    IJobHost& FPanelHost;
    TCutJob& FJob;
    std::unique_ptr<QObject> FThumbsFilter; // the panel's event filter
};

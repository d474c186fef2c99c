#pragma once
// The cut job: the cut-mode preparation of the working list. While in cut mode the working list
// holds clones of the shapes to send; the document's list waits in the saved list until
// RestoreShapes. The job places, regroups and mirrors the clones, keeps the cut cells of the
// job-layers panel (one per job colour, or the print and contour cells of a registration-mark job)
// and builds the job paths handed to the cut maker. Job millimetres with y down; path lists are
// flipped to the cutter's upward y axis, each with its job tool id; the caller owns them; nil means
// nothing. The cut-mode controls (cCutMode, cFinalPrint, the cell panel pbThumbs in VertScrollBox1
// and dPreview) are made on the frame's host widget, hidden.
#include "editor/job/JobCell.h"
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include "platform/Types.h"
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class IEditorHost;
class IJobHost;
class QCheckBox;
class QWidget;
class TGPGraphicsPath;
class TGroupShape;
class TPathData;
class TRefList;
class TShape;

class TCutJob {
public:
    using TGPPathList = std::vector<std::unique_ptr<TGPGraphicsPath>>;

    // The controls go on Parent.
    TCutJob(IEditorHost& Host, IJobHost& JobHost, QWidget* Parent);
    TCutJob(const TCutJob&) = delete;
    TCutJob& operator=(const TCutJob&) = delete;

    // --- Entering and leaving cut mode ---------------------------------------------------------------
    void BackupShapes();
    void RestoreShapes();
    void MoveToMatOrigin(bool RegroupIfArms);
    void MirrorAllShapes();
    // The frame's clean-up: the cells go and the saved list's share is returned, nothing restored.
    void ReleaseJob();
    TRefList* SavedShapes() const { return FSavedShapes; }

    // --- Job paths ---------------------------------------------------------------------------------
    std::unique_ptr<TGPPathList> BuildGPPathListCutLayer(bool AllowOverSized);
    std::unique_ptr<TGPPathList> BuildGPPathListsArms(float& AW, float& AH);
    std::unique_ptr<TGPPathList> BuildGPPathListForceTest();
    std::unique_ptr<TGPPathList> BuildGPPathList(bool AllowOverSized, bool onlySelected);
    // The job tool id (1 fold, 2 blade, 3 perforation) of a shape tool number.
    static int32_t JobToolID(int32_t ToolNo);
    // Every point's y becomes DY - y (job y down to the cutter's y up).
    static void FlipPathY(TPathData* Path, float DY);
    // Width and height (mm) of the registration-mark job made by the last MoveToMatOrigin.
    static TPointF ArmsJobSize;

    // --- Cut cells ---------------------------------------------------------------------------------
    void SetActiveCell(int32_t Index);
    int32_t ActiveCellIndex() const { return FActiveCellIndex; }
    const std::vector<TJobCell>& Cells() const { return FCells; }
    // The active cell's colour, or 0 without one.
    uint32_t ActiveCellColor() const;
    QString GetCurrCutCellDesc() const;
    void SetHasCutCurrCol();
    void ReleaseCells();
    // Goes up whenever the cells are dropped or made again.
    uint64_t CellsGeneration() const { return FCellsGeneration; }

    // --- Areas -------------------------------------------------------------------------------------
    TRectF GetAvailBounds() const;
    // Tells the shapes the available area (they dim what lies outside it) before they draw.
    void StoreAvailArea() const;
    TRectF AvailSendBounds() const { return FAvailSendBounds; }
    // The weed box around the active colour (cut mode with the auto weed box), else empty bounds.
    TBounds2D CalcWeedBoxBounds() const;
    // The bounds of the shapes the page drawer frames (logos grown by the mark padding without marks).
    TBounds2D CalcPageJobBounds() const;
    // A logo is drawn in the send preview only when it has cut curves.
    static bool CanRenderSendToCutShape(const TShape* shapeobj);

    // --- Check boxes -------------------------------------------------------------------------------
    void cCutModeChange();
    void cFinalPrintChange();
    QCheckBox* CutModeCheck() const { return FCutModeCheck; }
    QCheckBox* FinalPrintCheck() const { return FFinalPrintCheck; }
    bool DrawFinalPrint() const { return FDrawFinalPrint; }
    // The cut-stage drawing of a registration-mark job is on (printing is not offered meanwhile).
    bool DrawCutStage = false;
    // The cell panel (pbThumbs) and the print preview button (dPreview).
    QWidget* ThumbsPanel() const { return FThumbs; }
    QWidget* PreviewButton() const { return FPreviewButton; }

private:
    void SetupCutJobControls(QWidget* Parent);
    TRefPtr<TGroupShape> BuildArmsGroup();
    void RemovePageMarksGroup();
    void FlattenShapeList(bool OnlySelected);
    void SortShapesByColor();
    std::vector<uint32_t> GetShapeListColors() const;
    void PlaceColoursForSending();
    void BuildCutCells();
    void PostPrintMode();
    void FinishJobPaths(TGPPathList& List, bool MapTools, float H) const;

    IEditorHost& FHost;
    IJobHost& FJobHost;
    std::vector<TJobCell> FCells; // cut cells of the job-layers panel
    int32_t FActiveCellIndex = -1;
    uint64_t FCellsGeneration = 0;
    TRefList* FSavedShapes = nullptr; // the document's list during cut mode (one share)
    bool FSavedUsePaper = false;
    bool FSavedHasPageMarks = false;
    int32_t FUpdating = 0;
    TRectF FAvailSendBounds;
    bool FDrawFinalPrint = false;
    QCheckBox* FCutModeCheck = nullptr;    // cCutMode, "Cut contours" (owned by the host widget)
    QCheckBox* FFinalPrintCheck = nullptr; // cFinalPrint, "Final Print" (owned by the host widget)
    QPointer<QWidget> FThumbsBox;          // VertScrollBox1
    QPointer<QWidget> FThumbs;             // pbThumbs
    QPointer<QWidget> FPreviewButton;      // dPreview
};

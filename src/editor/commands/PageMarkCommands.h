#pragma once
// The page media and page marks: the answer to "MSG_PageSizeChanged", the page and page-marks
// switches (PID_bPageIsPaper, PID_bUsePageMarks) and the page-marks group at the front of the list.
// The page flag is the user paper size's Enabled, the page-marks flag the shape unit's; the
// document keeps its own copy (UsePage, HasPageMarks). Job millimetres.
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include <QString>

class ICommandRegistry;
class IDrawingView;
class IEditorHost;
class IShapeListChange;
class TData;
class TGroupShape;

class TPageMarkCommands {
public:
    // View is the frame's viewport (zoomed to all when the media change).
    TPageMarkCommands(IEditorHost& Host, IShapeListChange& Change, IDrawingView& View);
    TPageMarkCommands(const TPageMarkCommands&) = delete;
    TPageMarkCommands& operator=(const TPageMarkCommands&) = delete;

    // The page-marks group carries the registration marks of a print page: at most one, at the front
    // of the list, framing the printable area shrunk by 1 mm (job millimetres).
    static constexpr float MinPageMarksFrame = 40;
    // The media in force goes into the page drawer and the document; the view zooms to all.
    void DoMSG_PageSizeChanged(const QString& Value);
    // Marks on (AddMarks), or marks off and with PageOff the page as well; one undo step.
    void UpdatePageMarks(bool AddMarks, bool PageOff);
    void AddPageMarks();
    // Nil for a frame under MinPageMarksFrame on either side.
    static TRefPtr<TGroupShape> BuildPageMarksGroup(const TBounds2D& F);
    void RemovePageMarksGroups();
    // Brings the marks flags in line with the list; true when one changed.
    bool SyncPageMarksFlag();
    void UpdateIsPrintAndCutMargins();
    // PID_bUsePageMarks and PID_bPageIsPaper; false for any other id.
    bool SetPageMediaProperty(const TData* Data);

private:
    IEditorHost& FHost;
    IShapeListChange& FChange;
    IDrawingView& FView;
};

#pragma once
// The job notes: the statistics of the working list (flat pieces counted, areas and perimeters of
// their geometry in job millimetres), the notes dialog that stores edited notes into the current
// document, and the notes badge on the canvas. Areas are signed contour sums, so holes wound
// against their outline reduce the total.
#include "foundation/geometry/Geometry2D.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>

class ICommandRegistry;
class IEditorHost;
class QWidget;
class TShapeDoc;

class TJobNotes {
public:
    TJobNotes(IEditorHost& Host);
    TJobNotes(const TJobNotes&) = delete;
    TJobNotes& operator=(const TJobNotes&) = delete;

    // AID_JobNotes.
    void Install(ICommandRegistry& Commands);
    // Flat pieces of the working list, measured in job millimetres (areas are signed contour sums).
    struct TJobStatistics {
        int32_t Items = 0;
        int32_t SelItems = 0;
        TBounds2D AllBounds = InvalidBounds;
        TBounds2D SelBounds = InvalidBounds;
        float Area = 0, SelArea = 0, Perimeter = 0, SelPerimeter = 0;
    };
    TJobStatistics MeasureJob() const;
    static QStringList JobStatisticsReport(const TJobStatistics& St, const TShapeDoc* Doc);
    // An area in square millimetres in the user's unit system ("150 mm²", "1.50 cm²").
    static QString FormatArea(double Area);
    void ShowJobNotes(QObject* Sender);
    // Places and shows the notes badge while the current document has notes; hides it otherwise.
    void UpdateNotesBadge();
    QWidget* NotesBadge() const { return FNotesBadge; }

private:
    IEditorHost& FHost;
    QPointer<QWidget> FNotesBadge;
};

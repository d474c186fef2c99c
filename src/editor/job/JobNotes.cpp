// The job notes: the statistics of the working list (flat pieces counted, areas and
// perimeters of their geometry in job millimetres), the notes dialog that stores edited notes into
// the current document, and the notes badge on the canvas. Areas are signed contour sums, so holes
// wound against their outline reduce the total.
#include "editor/job/JobNotes.h"

#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"

#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/dialogs/JobNotesDlg.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/text/UserLocale.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/text/TransMan.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <cmath>

namespace JobNotes {

// Divides the report into blocks: one rule follows the page size, a second precedes the
// selection's figures when there are any.
const QString HyphenLine = QString(58, QLatin1Char('-'));

// The notes badge: a rounded note card bottom left on the canvas; a click opens the notes.
class TNotesBadge : public QWidget {
public:
    // Starts hidden; UpdateNotesBadge alone places and shows it. The card painted at (7, 7) ends
    // at x 48 and y 50, inside the 55 by 58 widget.
    explicit TNotesBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LayoutNotes"));
        resize(55, 58);
        setCursor(Qt::PointingHandCursor);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 102));
        shadow->setOffset(2.1, 2.1); // distance 3 at 45 degrees
        shadow->setBlurRadius(2);
        setGraphicsEffect(shadow);
        hide();
    }
    // Set after construction; while it is empty a click does nothing.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(7, 7, 41, 43);
        p.setPen(QPen(QColor::fromRgba(0xFF8E8E8E), 1));
        p.setBrush(QColor::fromRgba(0xFFF5F6D6));
        p.drawRoundedRect(card, 6, 6);
        // The note icon: a page with text lines.
        p.setOpacity(FHot ? 1.0 : 0.7);
        // The opacity was set after the card was drawn, so hovering strengthens these strokes only
        // and the card looks the same.
        p.setPen(QPen(QColor::fromRgba(0xFF555555), 2));
        // The lines lie at y 19, 25.5, 32 and 38.5. Each starts at x 17; the first three end at 38
        // and the last at 30, like the short end of a paragraph.
        for (int32_t i = 0; i < 4; ++i) {
            const double y = card.top() + 12 + i * 6.5;
            p.drawLine(QPointF(card.left() + 10, y), QPointF(card.right() - (i == 3 ? 18 : 10), y));
        }
    }
    // The base handler is not called, so a press of any button stays accepted here and does not
    // travel on to the canvas underneath.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
    void enterEvent(QEnterEvent*) override
    {
        FHot = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        FHot = false;
        update();
    }

private:
    bool FHot = false;
};

} // namespace JobNotes

TJobNotes::TJobNotes(IEditorHost& Host) : FHost(Host) {}

void TJobNotes::Install(ICommandRegistry& Commands)
{
    // The callback is bound to this object, which must therefore outlive the registry's use of the
    // command.
    Commands.AddCommand(TCommandRow::ForAction("AID_JobNotes", TActionProc(this, &TJobNotes::ShowJobNotes)));
}

// f converts a length from millimetres and is applied twice for an area: 150 mm² in centimetres is
// 150 * 0.1 * 0.1 = "1.50 cm²". The sign is dropped here, so callers can pass signed sums. Feet
// and yards are shown in square inches too.
QString TJobNotes::FormatArea(double Area)
{
    double f = 1;
    int32_t decimals = 3;
    QString unit;
    switch (GlobalWorkSpace().UnitType()) {
    case utMM:
        decimals = 0;
        unit = QStringLiteral(" mm");
        break;
    case utCm:
        f = 0.1;
        decimals = 2;
        unit = QStringLiteral(" cm");
        break;
    case utM:
        f = 0.001;
        unit = QStringLiteral(" m");
        break;
    case utIn:
    case utFt:
    case utFtIn:
    case utYards:
        f = 1 / 25.4;
        unit = QStringLiteral(" in");
        break;
    default: break;
    }
    return FormatUserNumber(std::fabs(Area) * f * f, 'f', decimals, false) + unit + QChar(0x00B2);
}

// Without a working list the result keeps its zeros and InvalidBounds, which the report tests
// before it writes any bounds.
TJobNotes::TJobStatistics TJobNotes::MeasureJob() const
{
    TJobStatistics st;
    TRefList* shapes = FHost.ShapeList();
    if (!shapes)
        return st;
    TRefPtr<TRefList> items = MakeRef<TRefList>();
    for (int32_t i = 0; i < shapes->Count(); ++i)
        ShapeAt(*shapes, i)->FlattenTo(*items);
    // Counts every flattened piece, even one skipped below for invalid bounds; SelItems counts
    // only selected pieces with valid bounds.
    st.Items = items->Count();
    for (int32_t i = 0; i < items->Count(); ++i) {
        TShape* s = ShapeAt(*items, i);
        const TBounds2D b = s->JobBounds();
        if (!BoundsValid(b))
            continue;
        if (s->Selected) {
            ++st.SelItems;
            st.SelBounds = BoundsUnion(st.SelBounds, b);
        }
        st.AllBounds = BoundsUnion(st.AllBounds, b);
        // A piece without a curve or path still counts in the items and bounds, but adds no area
        // or length.
        TBezierCurve* g = s->GetBzrGeo();
        std::unique_ptr<TGPGraphicsPath> p = g ? BezierCurveToPathData(g, nullptr) : nullptr;
        if (!p)
            continue;
        TGeoCurve geo;
        geo.BeginUpdate(0.0001f);
        geo.RawAddPath(p.get());
        geo.EndUpdate();
        // Areas of closed contours: an open line's shoelace sum without its closing chord is an
        // area about the page's origin, not one the line encloses.
        const float a = geo.JobAreaTotal();
        // Only contours the path closes count their closing segment: an open line's perimeter is
        // its length, not twice it.
        geo.SetClosed(false);
        // The sign is kept while summing: an outline of 400 with a hole of -100 adds 300. The area
        // has to be read before SetClosed(false) and the lengths after it.
        st.Area += a;
        if (s->Selected)
            st.SelArea += a;
        // Lengths add up for holes as well: an outline of 40 with a hole of 12 gives 52.
        for (int32_t c = 0; c < geo.ContourCount(); ++c) {
            const float len = geo.GetContour(c)->JobLength();
            st.Perimeter += len;
            if (s->Selected)
                st.SelPerimeter += len;
        }
    }
    return st;
}

// Each entry is one line of the dialog's text, and an empty entry becomes a blank line once
// ShowJobNotes joins them. Doc may be null: the file lines are then left out and the page size
// stays blank.
QStringList TJobNotes::JobStatisticsReport(const TJobStatistics& St, const TShapeDoc* Doc)
{
    const TWorkSpace& ws = GlobalWorkSpace();
    QStringList L;
    const QString fn = Doc ? Doc->DocFilename() : QString();
    if (!fn.isEmpty()) {
        // Only the last suffix is removed: "logo.v2.abc" is shown as "logo.v2".
        L << TransStr(QStringLiteral("(__Statistics:__)")) + QLatin1Char('\t') + QFileInfo(fn).completeBaseName();
        L << QString() << TransStr(QStringLiteral("(__File Path:__)")) << fn << QString();
    } else {
        L << TransStr(QStringLiteral("(__Statistics:__)")) << QString();
    }
    L << TransStr(QStringLiteral("(__Page Size:__)"));
    if (Doc) {
        // The cast is needed to call pSDD on a const document; only the page size is read through
        // it.
        auto* sdd = const_cast<TShapeDoc*>(Doc)->pSDD();
        L << ws.SizeToStr(TPointF(sdd->PageWidthMM, sdd->PageHeightMM), udoUnits);
    } else {
        L << QString();
    }
    L << JobNotes::HyphenLine;
    L << TransStrSubst(QStringLiteral("(__All items: ([0_ITEMS])__)"), {QString::number(St.Items)}) << QString();
    // The area in brackets is that of the bounding box, not of the shapes: 100 by 50 mm gives
    // 50.00 cm² in centimetres.
    auto sizeLine = [&](const TBounds2D& b) {
        const float w = BoundsWidth(b), h = BoundsHeight(b);
        return ws.SizeToStr(TPointF(w, h), udoUnits) + QStringLiteral(", (") + FormatArea(double(w) * h) +
               QLatin1Char(')');
    };
    if (BoundsValid(St.AllBounds))
        L << TransStr(QStringLiteral("(__Bounds:__)")) << sizeLine(St.AllBounds) << QString();
    L << TransStr(QStringLiteral("(__Total Shape Area:__)")) << FormatArea(St.Area) << QString();
    L << TransStr(QStringLiteral("(__Total Perimeter Length:__)")) << ws.LenToStr(St.Perimeter, udoUnits);
    // Decided by the bounds, not by SelItems; with nothing measurable selected the whole block is
    // omitted.
    if (BoundsValid(St.SelBounds)) {
        L << JobNotes::HyphenLine;
        L << TransStrSubst(QStringLiteral("(__Selected Items: ([0_ITEMS])__)"), {QString::number(St.SelItems)})
          << QString();
        L << TransStr(QStringLiteral("(__Bounds:__)")) + QLatin1Char(' ') << sizeLine(St.SelBounds) << QString();
        L << TransStr(QStringLiteral("(__Total Shape Area:__)")) << FormatArea(St.SelArea) << QString();
        L << TransStr(QStringLiteral("(__Total Perimeter Length:__)")) << ws.LenToStr(St.SelPerimeter, udoUnits);
    }
    return L;
}

void TJobNotes::ShowJobNotes(QObject*)
{
    FHost.Guard(QStringLiteral("AID_JobNotes"), [&] {
        // Measured once before the dialog opens, so the figures are a snapshot.
        const TJobStatistics st = MeasureJob();
        TShapeDoc* doc = FHost.CurrentDoc();
        if (!doc)
            return;
        TJobNotesDlg dlg;
        TransMan().TranslateForm(&dlg);
        dlg.MemoStats->setPlainText(JobStatisticsReport(st, doc).join(QLatin1Char('\n')));
        dlg.Connect(doc->JobNotes(), doc->CutLog());
        const TModalResult res = DialogService().ShowModal(dlg);
        // Any result other than 1 discards the edited text.
        const QString notes = dlg.JobNotes;
        if (res != 1)
            return;
        // The document may have gone while the dialog was open.
        if (FHost.CurrentDoc() != doc)
            return;
        // The pointer has only been compared up to here since the dialog closed; it is used again
        // only now that it is known to be current.
        doc->SetJobNotes(notes);
        doc->SetChanged(true);
        // This method does not refresh the badge itself; the hub's notification is all it sends.
        GlobalPropertyHub().StateChanged();
    });
}

void TJobNotes::UpdateNotesBadge()
{
    QWidget* canvas = FHost.Canvas();
    if (!canvas)
        return;
    // The canvas owns the badge. If the canvas deletes it, the QPointer turns null and the next
    // call builds a new one.
    if (!FNotesBadge) {
        auto* badge = new JobNotes::TNotesBadge(canvas);
        // The lambda captures this object, which must live as long as the badge can be clicked.
        badge->OnClick = [this] { ShowJobNotes(nullptr); };
        FNotesBadge = badge;
    }
    TShapeDoc* doc = FHost.CurrentDoc();
    const QString notes = doc ? doc->JobNotes() : QString();
    if (notes.isEmpty()) {
        FNotesBadge->hide();
        return;
    }
    // Measured from the canvas's bottom edge: at a height of 600 the top is 600 - 58 - 25 = 517. A
    // resized canvas needs another call to keep the badge in its corner.
    FNotesBadge->move(42, canvas->height() - FNotesBadge->height() - 25);
    FNotesBadge->setToolTip(notes);
    FNotesBadge->show();
    FNotesBadge->raise();
}

// The custom-shape dialog. Radii and sizes are job millimetres; angles start at the top and run
// clockwise on screen (y downwards). Single precision as the paths store it.
#include "editor/dialogs/CustomNewShapes.h"

#include "controls/kit/ValueEdit.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/text/TransText.h"
#include "foundation/text/UserLocale.h"
#include "platform/PathData.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

namespace {

// Builds one of three outlines from typed sizes and keeps it for the caller as a path. The
// constructor lays out one tab per shape and draws the first previews; later changes rebuild a
// path from the edits and pass it to that tab's TPreview, which holds its own copy and scales it
// to the box. Apply commits the selected tab's edits, runs the same builder again and stores the
// result in FCurrPath with its CurrShapeID. Tab numbers tie the parts together, so the order of
// the addTab calls must match CommitTab and dApplyClick.
constexpr float CustomNewShapesPi = 3.14159265358979f;

// The limits go in before the value, so the value is set with its range already in force. Lengths
// are given in millimetres whatever unit the workspace shows.
TValueEdit* MakeEdit(QWidget* parent, TEditValueType type, double value, double inc, double lo, double hi)
{
    auto* e = new TValueEdit(parent);
    e->SetValueType(type);
    e->SetIncrement(inc);
    e->SetValueMin(lo);
    e->SetValueMax(hi);
    e->SetValue(value);
    e->DoMSG_SizeUnitsChanged(GlobalWorkSpace().GetUnitSymbol());
    return e;
}

// Whether the edit's text reads as a value of its kind.
bool TextReads(const TValueEdit* e)
{
    // Lengths are parsed by the workspace, plain numbers in the user's locale, so a decimal comma
    // can count. The isfinite test refuses an infinity or NaN even when the parser reports
    // success.
    if (e->ValueType() == vtLength) {
        double v = 0;
        return GlobalWorkSpace().StrToJobLength(e->text(), v) && std::isfinite(v);
    }
    bool ok = false;
    const double v = UserLocale().toDouble(e->text().trimmed(), &ok);
    return ok && std::isfinite(v);
}

} // namespace

// A preview that fits its path into the box, filled light blue over a soft shadow.
class TCustomNewShapesDlg::TPreview : public QWidget {
public:
    using QWidget::QWidget;
    // Copies every point, so the caller may free the path right after the call. Null leaves an
    // empty path, for which paintEvent draws nothing.
    void SetPath(const TPathData* p)
    {
        FPath = QPainterPath();
        if (p) {
            const auto& pts = p->Entries();
            for (size_t i = 0; i < pts.size(); ++i) {
                const QPointF q(pts[i].Point.X, pts[i].Point.Y);
                switch (pts[i].Kind) {
                case TPathPointKind::MoveTo: FPath.moveTo(q); break;
                case TPathPointKind::LineTo: FPath.lineTo(q); break;
                case TPathPointKind::CurveTo:
                    // A curve takes three entries in a row: two control points, then the end
                    // point. With the curve at index 4, i moves to 6 and the loop goes on at 7.
                    // One cut short by the end of the list adds no segment, which keeps the reads
                    // within pts.
                    if (i + 2 < pts.size()) {
                        FPath.cubicTo(q, QPointF(pts[i + 1].Point.X, pts[i + 1].Point.Y),
                                      QPointF(pts[i + 2].Point.X, pts[i + 2].Point.Y));
                        i += 2;
                    }
                    break;
                case TPathPointKind::Close: FPath.closeSubpath(); break;
                }
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRectF b = FPath.boundingRect();
        // An empty or flat path would make the scale below divide by zero.
        if (b.width() <= 0 || b.height() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The right and bottom margins are wider to leave room for the shadow, which is shifted by
        // 3 pixels.
        const QRectF box = QRectF(rect()).adjusted(8, 8, -12, -12);
        // The smaller ratio keeps the proportions. In a 160 x 160 widget the box is 140 x 140, so
        // a 50 x 25 path gets min(2.8, 5.6) = 2.8. Only the shape shows, not its size: polygons of
        // radius 10 and 500 look alike.
        const double s = std::min(box.width() / b.width(), box.height() / b.height());
        QTransform t;
        // QTransform applies the last added step first: the path's centre moves to the origin, is
        // scaled there, then goes to the box's centre.
        t.translate(box.center().x(), box.center().y());
        t.scale(s, s);
        t.translate(-b.center().x(), -b.center().y());
        // The path is mapped before filling, rather than the painter transformed, so the shadow
        // offset stays 3 widget pixels at any scale.
        const QPainterPath fitted = t.map(FPath);
        p.fillPath(fitted.translated(3, 3), QColor(0, 0, 0, 64));
        p.fillPath(fitted, QColor(0xD4, 0xEA, 0xED));
    }

private:
    // Kept in millimetres and fitted anew at each paint, so a resized widget needs no new SetPath.
    QPainterPath FPath;
};

TCustomNewShapesDlg::TCustomNewShapesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustNewShapesFrm"));
    setWindowTitle(TransStr(QStringLiteral("(__Create custom shape__)")));
    resize(470, 285);
    auto* root = new QVBoxLayout(this);
    ShapeTabs = new QTabWidget(this);
    root->addWidget(ShapeTabs);

    // Sets the caller's preview pointer through the reference and returns the form for the tab's
    // rows. The Update...Preview methods use these pointers, so the tabs must exist before any of
    // them runs.
    auto addTab = [this](const QString& caption, TPreview*& preview) {
        auto* page = new QWidget(ShapeTabs);
        auto* row = new QHBoxLayout(page);
        auto* form = new QFormLayout();
        row->addLayout(form, 1);
        preview = new TPreview(page);
        preview->setMinimumSize(160, 160);
        row->addWidget(preview, 1);
        ShapeTabs->addTab(page, TransStr(caption));
        return form;
    };

    QFormLayout* f = addTab(QStringLiteral("Polygon"), FPathPoly);
    SpinBoxPolyCount = new QSpinBox(this);
    SpinBoxPolyCount->setRange(3, MaxPolySides);
    SpinBoxPolyCount->setValue(3);
    csEditPolyRad = MakeEdit(this, vtLength, 25.4, 3.175, 1, 1016);
    f->addRow(TransStr(QStringLiteral("(__Number of sides__)")), SpinBoxPolyCount);
    f->addRow(TransStr(QStringLiteral("(__Radius__)")), csEditPolyRad);

    f = addTab(TransStr(QStringLiteral("(__Rounded Rect__)")), FPathRect);
    csEditCnrRad = MakeEdit(this, vtLength, 6.35, 1.5875, 0, 508);
    csEditWidth = MakeEdit(this, vtLength, 25.4, 3.175, 1, 1016);
    csEditHeight = MakeEdit(this, vtLength, 25.4, 3.175, 1, 1016);
    f->addRow(TransStr(QStringLiteral("(__Corner Radius__)")), csEditCnrRad);
    f->addRow(TransStr(QStringLiteral("(__Width__)")), csEditWidth);
    f->addRow(TransStr(QStringLiteral("(__Height__)")), csEditHeight);

    f = addTab(QStringLiteral("Custom Star"), FPathStar);
    SpinBoxStarCount = new QSpinBox(this);
    SpinBoxStarCount->setRange(3, MaxStarPoints);
    SpinBoxStarCount->setValue(5);
    csEditStarIR = MakeEdit(this, vtNumber, 50, 2.5, 0, 100);
    csEditStarRad = MakeEdit(this, vtLength, 25.4, 1, 1, 508);
    f->addRow(TransStr(QStringLiteral("(__Number of points__)")), SpinBoxStarCount);
    f->addRow(TransStr(QStringLiteral("(__Inner radius (%)__)")), csEditStarIR);
    f->addRow(TransStr(QStringLiteral("(__Radius__)")), csEditStarRad);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* apply = new QPushButton(TransStr(QStringLiteral("(__Apply__)")), this);
    auto* cancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    apply->setDefault(true);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { dApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { dCancelClick(); });

    // Connected only after all edits exist, because the builders read them without a null check.
    // The spin boxes' start values therefore trigger nothing, and the three calls at the end draw
    // the first pictures.
    connect(SpinBoxPolyCount, &QSpinBox::valueChanged, this, [this] { UpdatePolyPreview(); });
    connect(SpinBoxStarCount, &QSpinBox::valueChanged, this, [this] { UpdateStarPreview(); });
    for (TValueEdit* e : {csEditCnrRad, csEditWidth, csEditHeight})
        e->SetOnUserDataChanged([this](TValueEdit*) { UpdateRectPreview(); });
    for (TValueEdit* e : {csEditStarIR, csEditStarRad})
        e->SetOnUserDataChanged([this](TValueEdit*) { UpdateStarPreview(); });
    UpdatePolyPreview();
    UpdateRectPreview();
    UpdateStarPreview();
}

// Defined here, where TPathData is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TCustomNewShapesDlg::~TCustomNewShapesDlg() = default;

// Returns whether all the tab's texts could be read. The test must come before CommitText, which
// replaces a bad text and would hide the failure. The loop runs on after a bad one, so the
// remaining edits are committed too.
bool TCustomNewShapesDlg::CommitTab(int32_t Tab)
{
    std::vector<TValueEdit*> edits = {csEditPolyRad};
    if (Tab == 1)
        edits = {csEditCnrRad, csEditWidth, csEditHeight};
    else if (Tab == 2)
        edits = {csEditStarIR, csEditStarRad};
    bool allRead = true;
    for (TValueEdit* e : edits) {
        if (!TextReads(e))
            allRead = false;
        // A text that does not read is put back to the kept value.
        e->CommitText();
    }
    return allRead;
}

void TCustomNewShapesDlg::dApplyClick()
{
    const int32_t tab = ShapeTabs->currentIndex();
    if (!CommitTab(tab))
        return;
    // Frees the path of an earlier Apply, so a pointer taken from CurrPath() before this is no
    // longer valid.
    CurrShapeID = 0;
    FCurrPath.reset();
    switch (tab) {
    case 0:
        CurrShapeID = 10;
        FCurrPath = BuildPolygonPath();
        break;
    case 1:
        CurrShapeID = 11;
        FCurrPath = BuildRoundRectPath();
        break;
    case 2:
        CurrShapeID = 12;
        FCurrPath = BuildStarPath();
        break;
    default: break;
    }
    // Closes last, when the ID and path are already in place for the caller.
    accept();
}

void TCustomNewShapesDlg::dCancelClick()
{
    CurrShapeID = 0;
    FCurrPath.reset();
    reject();
}

std::unique_ptr<TPathData> TCustomNewShapesDlg::BuildPolygonPath() const
{
    const int32_t n = std::clamp(SpinBoxPolyCount->value(), 3, MaxPolySides);
    const float R = float(csEditPolyRad->Value());
    auto p = std::make_unique<TPathData>();
    // Runs to n inclusive, so the last point falls on the first again before ClosePath. With n = 4
    // and R = 10 the points are (10, 0), (20, 10), (10, 20), (0, 10) and (10, 0). It is the
    // surrounding circle that spans 0 to 2R: a triangle of the same R covers only about 1.34 to
    // 18.66 across and 0 to 15 down.
    for (int32_t i = 0; i <= n; ++i) {
        const float a = float(i) * 2 * CustomNewShapesPi / float(n) - CustomNewShapesPi / 2;
        const TPointF pt(R + R * std::cos(a), R + R * std::sin(a));
        if (i == 0)
            p->MoveTo(pt);
        else
            p->LineTo(pt);
    }
    p->ClosePath();
    return p;
}

std::unique_ptr<TPathData> TCustomNewShapesDlg::BuildRoundRectPath() const
{
    const float w = std::max(1.0f, float(csEditWidth->Value()));
    const float h = std::max(1.0f, float(csEditHeight->Value()));
    float r = std::max(0.0f, float(csEditCnrRad->Value()));
    // A corner can't use more than half of either side. For 20 x 10 with radius 8, the width
    // allows 8 and the height cuts it to 5.
    r = std::min(r, w / 2);
    r = std::min(r, h / 2);
    auto p = std::make_unique<TPathData>();
    p->AddRectangle(TRectF(0, 0, w, h), r, r);
    return p;
}

std::unique_ptr<TPathData> TCustomNewShapesDlg::BuildStarPath() const
{
    const int32_t k = std::clamp(SpinBoxStarCount->value(), 3, MaxStarPoints);
    const float R = std::max(1.0f, float(csEditStarRad->Value()));
    // The inner radius is a percentage of the outer: 50 with R = 20 gives 10. At 100 the inner
    // points lie on the outer circle, at 0 they all meet in the centre.
    const float r = R * float(csEditStarIR->Value()) / 100;
    auto p = std::make_unique<TPathData>();
    for (int32_t i = 0; i <= k; ++i) {
        const float a = float(i) * 2 * CustomNewShapesPi / float(k) - CustomNewShapesPi / 2;
        const TPointF pt(R + R * std::cos(a), R + R * std::sin(a));
        if (i == 0)
            p->MoveTo(pt);
        else
            p->LineTo(pt);
        // Each tip is followed by an inner point half a step on, 36 degrees for five points. The
        // last round only returns to the first tip, so it adds none.
        if (i < k) {
            const float b = a + CustomNewShapesPi / float(k);
            p->LineTo(TPointF(R + r * std::cos(b), R + r * std::sin(b)));
        }
    }
    p->ClosePath();
    return p;
}

// The temporary path lives until the end of the statement, which is long enough because SetPath
// copies it.
void TCustomNewShapesDlg::UpdatePolyPreview() { FPathPoly->SetPath(BuildPolygonPath().get()); }
void TCustomNewShapesDlg::UpdateRectPreview() { FPathRect->SetPath(BuildRoundRectPath().get()); }
void TCustomNewShapesDlg::UpdateStarPreview() { FPathStar->SetPath(BuildStarPath().get()); }

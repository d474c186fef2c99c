// The step-and-repeat dialog and its two layouts. Job millimetres, y downwards; angles in radians,
// turning from +x towards +y (clockwise on screen).
#include "editor/dialogs/StepRepDlg.h"

#include "controls/kit/ValueEdit.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/text/TransText.h"
#include "foundation/text/UserLocale.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Lays out copies of a selection on a page, either as a centred grid or as a ring, and runs the
// dialog that previews and returns them. The layout functions hold no state: they take the source
// bounds, the page size and the quantities, and return one frame per copy. Connect stores the
// bounds and page that both tabs work from, and until then the page size is zero and the preview
// stops after its background. Edits refresh the info labels and request a repaint, and each paint
// computes the layout afresh. Apply runs the same layout functions again and keeps the frames as
// matrices for the caller.
constexpr double StepRepDlgPi = 3.14159265358979323846;
// Copies closer than this to the page edge are drawn red in the preview.
constexpr float EdgeMarginMM = 5;
// Auto Fit keeps this much free on each side of the page.
constexpr float AutoFitMarginMM = 5;

TValueEdit* StepRepDlgMakeEdit(QWidget* parent, const char* name, TEditValueType type, double value, double inc, double lo,
                            double hi)
{
    // The parent widget owns the edit. The limits go in before the starting value, so the value is
    // set against its own range and not the edit's default one.
    auto* e = new TValueEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetValueType(type);
    e->SetIncrement(inc);
    e->SetValueMin(lo);
    e->SetValueMax(hi);
    e->SetValue(value);
    e->DoMSG_SizeUnitsChanged(GlobalWorkSpace().GetUnitSymbol());
    return e;
}

// A quantity edit's value as a count (typed text read first).
int32_t EditCount(TValueEdit* e)
{
    // Committing first means a number still being typed counts even if the edit has not lost
    // focus. The const getters that call this can therefore still change the edit's state.
    e->CommitText();
    const double v = e->Value();
    // Converting a NaN or infinity to an integer is undefined, so such a value becomes 0, a
    // quantity for which both layouts return no frames. Other values round to the nearest integer.
    return std::isfinite(v) ? int32_t(std::nearbyint(v)) : 0;
}

// Reads a length edit in job millimetres, committing typed text as EditCount does. A value that is
// not finite becomes 0, so it cannot spread through the layout arithmetic.
float EditLength(TValueEdit* e)
{
    e->CommitText();
    const double v = e->Value();
    return std::isfinite(v) ? float(v) : 0.0f;
}

// The frame's origin carries the shift and its axes stay the unit vectors, so a copy is neither
// turned nor scaled.
TPosVector Translation(float dx, float dy) { return TPosVector{{dx, dy}, {1, 0}, {0, 1}}; }

// The point p is given relative to the centre c, not in page coordinates: it is turned about (0,
// 0) and only then moved by c. With p = (10, 0), a quarter turn and c = (50, 50) the result is
// (50, 60), which is below the centre because y points down.
TPointF RotateAbout(const TPointF& p, double a, const TPointF& c)
{
    const double cs = std::cos(a), sn = std::sin(a);
    return TPointF(float(p.X * cs - p.Y * sn + c.X), float(p.X * sn + p.Y * cs + c.Y));
}

// The array's left and top edges, centring it on the page.
void TileOrigin(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny, float gx, float gy, float& x0,
                float& y0)
{
    const float w = BoundsWidth(Src), h = BoundsHeight(Src);
    x0 = (PageW - (float(nx) * w + float(nx - 1) * gx)) / 2;
    y0 = (PageH - (float(ny) * h + float(ny - 1) * gy)) / 2;
}

// Accepts a source with a width, a height or both, so a single straight line passes. A lone point
// and reversed bounds are refused, and the layouts then return nothing.
bool HasExtent(const TBounds2D& Src)
{
    return Src.Min.X <= Src.Max.X && Src.Min.Y <= Src.Max.Y && (BoundsWidth(Src) > 0 || BoundsHeight(Src) > 0);
}

} // namespace

// --- Layouts --------------------------------------------------------------------------------------------

TBounds2D TileArrayCell(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny, float gx, float gy,
                        int32_t i, int32_t j)
{
    // Row i moves the cell down and column j moves it right. For a 100 mm page, a 20 mm wide
    // source, a 10 mm gap and nx = 3, the array is 80 mm wide, so it starts at 10 and the cells'
    // left edges are 10, 40 and 70. An array wider than the page gets a negative start and
    // overhangs equally on both sides.
    const float w = BoundsWidth(Src), h = BoundsHeight(Src);
    float x0 = 0, y0 = 0;
    TileOrigin(Src, PageW, PageH, nx, ny, gx, gy, x0, y0);
    const float l = x0 + float(j) * (w + gx), t = y0 + float(i) * (h + gy);
    return MakeBoundsXY(l, t, l + w, t + h);
}

std::vector<TPosVector> TileArrayFrames(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny,
                                        float gx, float gy)
{
    std::vector<TPosVector> frames;
    // Zero quantities can come straight from the edits, whose lower limit is 0. The test also
    // keeps a negative count from turning into a huge size in the reserve below.
    if (!HasExtent(Src) || nx <= 0 || ny <= 0)
        return frames;
    frames.reserve(size_t(nx) * size_t(ny));
    for (int32_t i = 0; i < ny; ++i)
        for (int32_t j = 0; j < nx; ++j) {
            // The shift is the cell's corner minus the source's corner, so the selection may lie
            // anywhere in the job. Copy (i, j) lands at index i * nx + j, an order PaintPreview
            // relies on when it pairs frames with cells.
            const TBounds2D cell = TileArrayCell(Src, PageW, PageH, nx, ny, gx, gy, i, j);
            frames.push_back(Translation(cell.Min.X - Src.Min.X, cell.Min.Y - Src.Min.Y));
        }
    return frames;
}

TGridLineArray TileArrayGrid(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny, float gx, float gy)
{
    TGridLineArray lines;
    if (!HasExtent(Src) || nx <= 0 || ny <= 0)
        return lines;
    const float w = BoundsWidth(Src), h = BoundsHeight(Src);
    float x0 = 0, y0 = 0;
    TileOrigin(Src, PageW, PageH, nx, ny, gx, gy, x0, y0);
    // The grid's outer frame lies half a gap outside the outer copies. The right edge starts from
    // nx full steps of width plus gap, which is one gap too many, so taking off half a gap leaves
    // the other half. With the array starting at 10, a width of 20, a gap of 10 and nx = 3, the
    // frame runs from 5 to 95.
    const float l = x0 - gx / 2, t = y0 - gy / 2;
    const float r = x0 + float(nx) * (w + gx) - gx / 2, b = y0 + float(ny) * (h + gy) - gy / 2;
    // There is one more line than there are copies, hence k <= nx. Going on with a frame from 5 to
    // 95 and nx = 3, the lines stand at 5, 35, 65 and 95, and 35 is the middle of the gap from 30
    // to 40. Each position is computed from the edges, so rounding does not add up from line to
    // line. With a zero gap the lines run along the touching edges of the copies.
    for (int32_t k = 0; k <= nx; ++k) {
        const float x = l + (r - l) * float(k) / float(nx);
        lines.push_back({{x, t}, {x, b}});
    }
    for (int32_t k = 0; k <= ny; ++k) {
        const float y = t + (b - t) * float(k) / float(ny);
        lines.push_back({{l, y}, {r, y}});
    }
    return lines;
}

namespace {

// The quad of copy k with the copy's width w and radial depth h.
std::array<TPointF, 4> QuadOf(float w, float h, float PageW, float PageH, int32_t n, float r, int32_t k)
{
    const TPointF c(PageW / 2, PageH / 2);
    // The copies share the full turn evenly, and copy 0 points along +x from the page centre. With
    // n = 6, copy 1 is turned by 60 degrees, clockwise on screen.
    const double a = double(k) * 2 * StepRepDlgPi / double(n);
    // Corner order is inner, outer, outer, inner, with the copy's width across the radius and its
    // height along it. On a 200 x 100 page with r = 30, w = 20 and h = 10, copy 0 has the corners
    // (130, 40), (140, 40), (140, 60) and (130, 60). RotatedCopyFrames picks corners by index, so
    // this order must not change.
    return {RotateAbout({r, -w / 2}, a, c), RotateAbout({r + h, -w / 2}, a, c), RotateAbout({r + h, w / 2}, a, c),
            RotateAbout({r, w / 2}, a, c)};
}

} // namespace

std::array<TPointF, 4> RotatedCopyQuad(const TBounds2D& Src, float PageW, float PageH, int32_t n, float r, int32_t k)
{
    // The count is raised to at least 1 because the angle is divided by it. The source's real
    // extents are used here, so the quad of a one-line source is flat, whereas its frame is built
    // with a unit extent.
    return QuadOf(BoundsWidth(Src), BoundsHeight(Src), PageW, PageH, std::max(n, 1), r, k);
}

std::vector<TPosVector> RotatedCopyFrames(const TBounds2D& Src, float PageW, float PageH, int32_t n, float r)
{
    std::vector<TPosVector> frames;
    // Past this test at least one extent is positive, so at most one of the two adjustments below
    // applies.
    if (!HasExtent(Src) || n < 2)
        return frames;
    // A line has collinear corners; a unit extent across it, on both sides of the mapping, gives it
    // a frame that keeps its length. A horizontal line becomes the bottom edge of a unit-high
    // source (so it lies on the inner circle); a vertical one the middle of a unit-wide source.
    TBounds2D src = Src;
    float w = BoundsWidth(Src), h = BoundsHeight(Src);
    // A horizontal line at y = 40 becomes a source from 39 to 40 with the line as its bottom edge.
    // The target quad gets the same depth of 1, from r to r + 1, so the mapping does not stretch
    // the line.
    if (!(h > 0)) {
        h = 1;
        src.Min.Y = Src.Max.Y - 1;
    }
    if (!(w > 0)) {
        w = 1;
        src.Min.X = Src.Min.X - 0.5f;
        src.Max.X = Src.Min.X + 0.5f;
    }
    const TCornerTriple s = BoundsCornerTriple(src);
    frames.reserve(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        const auto q = QuadOf(w, h, PageW, PageH, n, r, k);
        // Three corner pairs fix an affine mapping, and the fourth corner follows because both
        // shapes are rectangles. The targets are the two outer corners and then the first inner
        // one, so the source's corner triple must keep its matching order or the copies come out
        // mirrored or turned.
        frames.push_back(AffineFrom3Pts(s, TCornerTriple{q[1], q[2], q[0]}));
    }
    return frames;
}

// Finds the distance from the centre to the middle of a polygon side whose length is the copy's
// width plus the gap. Half a side s and the angle pi / n give the distance to a polygon corner, s
// / sin(pi / n), and Pythagoras then gives the distance to the side. For w = 20, no gap and n = 6,
// s is 10, the corner distance is 20 and the radius is sqrt(400 - 100), about 17.32.
float AutoRotRadius(float w, float gap, int32_t n)
{
    // Fewer than two copies form no ring, and n = 0 would divide by zero below.
    if (n < 2)
        return 0;
    const double s = (double(w) + gap) / 2;
    const double r2 = std::pow(s / std::sin(StepRepDlgPi / n), 2) - s * s;
    // Two copies make the difference zero up to rounding, which may fall just below zero, so the
    // square root is taken only of a positive value.
    return r2 > 0 ? float(std::sqrt(r2)) : 0.0f;
}

// --- Preview box ------------------------------------------------------------------------------------------

class TStepRepDlg::TPreviewBox : public QWidget {
public:
    TPreviewBox(TStepRepDlg* owner, QWidget* parent) : QWidget(parent), FOwner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing stays in the dialog because it needs the edits, the page and the render
        // callback. The box only supplies an antialiased painter and its own rectangle.
        FOwner->PaintPreview(p, QRectF(rect()));
    }

private:
    // Borrowed, not owned: the box is itself a child widget of this dialog.
    TStepRepDlg* FOwner;
};

// --- Dialog --------------------------------------------------------------------------------------------

TStepRepDlg::TStepRepDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormStepRep"));
    setWindowTitle(TransStr(QStringLiteral("(__Duplicate Copies__)")));
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    root->addLayout(left);

    ModeTabs = new QTabWidget(this);
    ModeTabs->setObjectName(QStringLiteral("TabControl1"));
    left->addWidget(ModeTabs);

    // Tile array.
    auto* tile = new QWidget(ModeTabs);
    tile->setObjectName(QStringLiteral("TabItemOS"));
    auto* tl = new QVBoxLayout(tile);
    auto* opts = new QGroupBox(TransStr(QStringLiteral("(__Tile Array Options__)")), tile);
    opts->setToolTip(TransStr(QStringLiteral("(__Specify how many copies you want__)")));
    auto* g = new QGridLayout(opts);
    g->addWidget(new QLabel(TransStr(QStringLiteral("(__Direction__)")), opts), 0, 0);
    g->addWidget(new QLabel(TransStr(QStringLiteral("(__Quantity__)")), opts), 0, 1);
    g->addWidget(new QLabel(TransStr(QStringLiteral("(__Spacing (gap)__)")), opts), 0, 2);
    csXC = StepRepDlgMakeEdit(opts, "csXC", vtNumber, 1, 1, 0, 30);
    csYC = StepRepDlgMakeEdit(opts, "csYC", vtNumber, 1, 1, 0, 50);
    csXGap = StepRepDlgMakeEdit(opts, "csXGap", vtLength, 6.35, 3.175, 0, 100);
    csYGap = StepRepDlgMakeEdit(opts, "csYGap", vtLength, 6.35, 3.175, 0, 100);
    g->addWidget(new QLabel(TransStr(QStringLiteral("(__Horizontal (X)__)")), opts), 1, 0);
    g->addWidget(csXC, 1, 1);
    g->addWidget(csXGap, 1, 2);
    g->addWidget(new QLabel(TransStr(QStringLiteral("(__Vertical (Y)__)")), opts), 2, 0);
    g->addWidget(csYC, 2, 1);
    g->addWidget(csYGap, 2, 2);
    tl->addWidget(opts);
    auto* grid = new QGroupBox(TransStr(QStringLiteral("(__Grid Lines__)")), tile);
    grid->setToolTip(TransStr(QStringLiteral("(__Grid lines can be used as a die-cut or as weeding lines__)")));
    auto* gl = new QVBoxLayout(grid);
    cWantGrid = new QCheckBox(TransStr(QStringLiteral("(__Include grid lines bewteen copies__)")), grid);
    cWantGrid->setObjectName(QStringLiteral("cWantGrid"));
    gl->addWidget(cWantGrid);
    tl->addWidget(grid);
    dAutoArray = new QPushButton(TransStr(QStringLiteral("(__Auto Fit__)")), tile);
    dAutoArray->setObjectName(QStringLiteral("dAutoArray"));
    tl->addWidget(dAutoArray);
    lbArrayInfo = new QLabel(tile);
    lbArrayInfo->setObjectName(QStringLiteral("lbArrayInfo"));
    tl->addWidget(lbArrayInfo);
    tl->addStretch();
    ModeTabs->addTab(tile, TransStr(QStringLiteral("(__Tile Array__)")));

    // Rotated copies.
    auto* rot = new QWidget(ModeTabs);
    rot->setObjectName(QStringLiteral("TabItem2"));
    auto* rl = new QVBoxLayout(rot);
    auto* ropts = new QGroupBox(TransStr(QStringLiteral("(__Rotated Copies__)")), rot);
    ropts->setToolTip(TransStr(QStringLiteral("(__Specify number of copies and spacing__)")));
    auto* rg = new QGridLayout(ropts);
    csRotQty = StepRepDlgMakeEdit(ropts, "csRotQty", vtNumber, 6, 1, 3, 50);
    csRotGap = StepRepDlgMakeEdit(ropts, "csRotGap", vtLength, 0, 3.175, -100, 100);
    lbspacing = new QLabel(TransStr(QStringLiteral("(__Spacing (gap)__)")), ropts);
    lbspacing->setObjectName(QStringLiteral("lbspacing"));
    rg->addWidget(new QLabel(TransStr(QStringLiteral("(__Copies__)")), ropts), 0, 0);
    rg->addWidget(csRotQty, 0, 1);
    rg->addWidget(lbspacing, 1, 0);
    rg->addWidget(csRotGap, 1, 1);
    rl->addWidget(ropts);
    auto* radius = new QGroupBox(TransStr(QStringLiteral("(__Radius Options__)")), rot);
    radius->setToolTip(TransStr(QStringLiteral("(__Auto-calc or specify radius to use__)")));
    auto* radl = new QGridLayout(radius);
    cAutoRad = new QCheckBox(TransStr(QStringLiteral("(__Auto-calculate Radius__)")), radius);
    cAutoRad->setObjectName(QStringLiteral("cAutoRad"));
    // Checked before the signals are connected, so no handler runs while later widgets are still
    // missing. The closing UpdateRadInfo call applies this state to the radius and gap edits.
    cAutoRad->setChecked(true);
    // Zero is only a starting value: with the automatic radius on, UpdateRadInfo replaces it.
    csRadius = StepRepDlgMakeEdit(radius, "csRadius", vtLength, 0, 3.175, 0, 1000);
    radl->addWidget(cAutoRad, 0, 0, 1, 2);
    radl->addWidget(new QLabel(TransStr(QStringLiteral("(__Radius__)")), radius), 1, 0);
    radl->addWidget(csRadius, 1, 1);
    rl->addWidget(radius);
    lbRadInfo = new QLabel(rot);
    lbRadInfo->setObjectName(QStringLiteral("lbRadInfo"));
    rl->addWidget(lbRadInfo);
    rl->addStretch();
    ModeTabs->addTab(rot, TransStr(QStringLiteral("(__Rotated Copies__)")));

    lbPageSz = new QLabel(this);
    lbPageSz->setObjectName(QStringLiteral("lbPageSz"));
    left->addWidget(lbPageSz);
    cSolidView = new QCheckBox(TransStr(QStringLiteral("(__Show Preview__)")), this);
    cSolidView->setObjectName(QStringLiteral("cSolidView"));
    cSolidView->setChecked(true);
    left->addWidget(cSolidView);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    dAccept = new QPushButton(TransStr(QStringLiteral("(__Apply__)")), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setDefault(true);
    dCancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    buttons->addWidget(dAccept);
    buttons->addWidget(dCancel);
    left->addLayout(buttons);

    Preview = new TPreviewBox(this, this);
    Preview->setObjectName(QStringLiteral("PaintBox1"));
    Preview->setMinimumSize(403, 436);
    root->addWidget(Preview, 1);

    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    connect(dAutoArray, &QPushButton::clicked, this, [this] { dAutoArrayClick(); });
    // The grid switch changes the reported array size as well as the picture, so it refreshes the
    // label and not just the preview.
    connect(cWantGrid, &QCheckBox::toggled, this, [this] { UpdateArrayInfo(); });
    connect(cAutoRad, &QCheckBox::toggled, this, [this] { UpdateRadInfo(); });
    connect(cSolidView, &QCheckBox::toggled, this, [this] { RepaintPreview(); });
    connect(ModeTabs, &QTabWidget::currentChanged, this, [this] { RepaintPreview(); });
    for (TValueEdit* e : {csXC, csYC, csXGap, csYGap})
        e->SetOnUserDataChanged([this](TValueEdit*) { UpdateArrayInfo(); });
    for (TValueEdit* e : {csRotQty, csRotGap, csRadius})
        e->SetOnUserDataChanged([this](TValueEdit*) { UpdateRadInfo(); });
    // Must come last, as it uses the radius widgets and the preview created above. The array label
    // is not filled here; Connect does that once the bounds and page are known.
    UpdateRadInfo();
}

TStepRepDlg::~TStepRepDlg() = default;

// Starts the dialog on a new source and page. Results of an earlier run are dropped first, since
// their matrices belong to the previous source. The bounds and page must be stored before the two
// updates at the end, which compute the array size and the automatic radius from them.
void TStepRepDlg::Connect(float aPW, float aPH, const TBounds2D& aSrcJobBounds)
{
    ClearResult();
    FSrcBounds = aSrcJobBounds;
    FPageW = aPW;
    FPageH = aPH;
    // The lower gap limit follows the page width: a 300 mm page allows down to -149. The value is
    // then set again so that it meets the new limit.
    csRotGap->SetValueMin(-aPW / 2 + 1);
    csRotGap->SetValue(csRotGap->Value());
    lbPageSz->setText(GlobalWorkSpace().SizeToStr(TPointF(aPW, aPH), udoUnits));
    UpdateArrayInfo();
    UpdateRadInfo();
}

void TStepRepDlg::ApplyMode(int32_t Mode)
{
    if (Mode != 0 && Mode != 1)
        return;
    // Hiding the current tab can make the tab widget select another one, so the index is set last.
    // That index matters beyond the display: Apply and the preview use it to choose the layout.
    ModeTabs->setTabVisible(0, Mode == 0);
    ModeTabs->setTabVisible(1, Mode == 1);
    ModeTabs->setCurrentIndex(Mode);
}

// Both builders call this first, so a layout that gives nothing leaves an empty result and not the
// previous one.
void TStepRepDlg::ClearResult()
{
    TransformedCopyMatrixList.clear();
    HasResult = false;
    GridLines.clear();
}

int32_t TStepRepDlg::TileCountX() const { return EditCount(csXC); }
int32_t TStepRepDlg::TileCountY() const { return EditCount(csYC); }
int32_t TStepRepDlg::RotCount() const { return EditCount(csRotQty); }

// Turns the tile edits into one matrix per copy, row by row, plus the grid lines when they are
// wanted. HasResult is set only after everything is filled in, so a caller that sees it true has
// at least one matrix.
bool TStepRepDlg::BuildTileResult()
{
    ClearResult();
    const int32_t nx = TileCountX(), ny = TileCountY();
    const float gx = EditLength(csXGap), gy = EditLength(csYGap);
    const auto frames = TileArrayFrames(FSrcBounds, FPageW, FPageH, nx, ny, gx, gy);
    if (frames.empty())
        return false;
    for (const TPosVector& f : frames)
        TransformedCopyMatrixList.push_back(PosVecToMatrixObj(f));
    if (cWantGrid->isChecked())
        GridLines = TileArrayGrid(FSrcBounds, FPageW, FPageH, nx, ny, gx, gy);
    HasResult = true;
    return true;
}

// Works like BuildTileResult but adds no grid lines; ClearResult has already emptied them. It
// takes the radius from its edit and does not look at the gap, so an automatic radius has to be
// brought up to date before this call.
bool TStepRepDlg::BuildRotResult()
{
    ClearResult();
    const auto frames = RotatedCopyFrames(FSrcBounds, FPageW, FPageH, RotCount(), EditLength(csRadius));
    if (frames.empty())
        return false;
    for (const TPosVector& f : frames)
        TransformedCopyMatrixList.push_back(PosVecToMatrixObj(f));
    HasResult = true;
    return true;
}

void TStepRepDlg::dAcceptClick()
{
    if (ModeTabs->currentIndex() == 1) {
        UpdateRadInfo(); // the automatic radius follows the last typed values
        BuildRotResult();
    } else {
        BuildTileResult();
    }
    done(1);
}

void TStepRepDlg::dCancelClick()
{
    // Cleared before closing, so a caller that ignores the dialog's return code still finds no
    // result.
    ClearResult();
    reject();
}

// Chooses the largest whole counts whose array leaves the margin free on both sides. The array is
// n * (size + gap) - gap long, so one gap is added to the page before dividing. For a 300 mm page,
// 50 mm copies and a 10 mm gap, (300 + 10 - 10) / 60 gives 5 copies, which take 290 mm and leave 5
// mm on each side. A copy too large for the page gives 0.
void TStepRepDlg::dAutoArrayClick()
{
    const float gx = EditLength(csXGap), gy = EditLength(csYGap);
    const float cw = BoundsWidth(FSrcBounds) + gx, ch = BoundsHeight(FSrcBounds) + gy;
    // Steps under 1 mm are refused, which prevents division by zero and absurd counts. Written as
    // a negated comparison, the test also catches NaN.
    if (!(cw >= 1) || !(ch >= 1))
        return;
    const float m = 2 * AutoFitMarginMM;
    csXC->SetValue(std::trunc((FPageW + gx - m) / cw));
    csYC->SetValue(std::trunc((FPageH + gy - m) / ch));
    UpdateArrayInfo();
}

QString TStepRepDlg::ArrayInfoText() const
{
    const int32_t nx = TileCountX(), ny = TileCountY();
    const float gx = EditLength(csXGap), gy = EditLength(csYGap);
    const float w = BoundsWidth(FSrcBounds), h = BoundsHeight(FSrcBounds);
    float aw = float(nx) * w + float(nx - 1) * gx, ah = float(ny) * h + float(ny - 1) * gy;
    // The grid reaches half a gap beyond the copies on each side, so the size grows by one whole
    // gap. Three 50 mm copies with 10 mm gaps measure 170 mm, or 180 mm with the grid.
    if (cWantGrid->isChecked()) {
        aw += gx;
        ah += gy;
    }
    const QString size = GlobalWorkSpace().SizeToStr(TPointF(aw, ah), udoUnits);
    if (nx * ny == 1)
        return TransStrSubst(QStringLiteral("(__1 copy, [size]__)"), {size});
    return TransStrSubst(QStringLiteral("(__[count] copies, [size]__)"), {QString::number(nx * ny), size});
}

QString TStepRepDlg::RadInfoText() const
{
    const int32_t n = RotCount();
    QString deg = UserLocale().toString(n > 0 ? 360.0 / n : 0.0, 'f', 1);
    // Whole angles lose their decimal, with either a point or a comma as separator: 6 copies show
    // 60 and not 60.0, while 7 copies show 51.4.
    for (const QString& zero : {QStringLiteral(".0"), QStringLiteral(",0")})
        if (const qsizetype i = deg.indexOf(zero); i >= 0)
            deg.remove(i, 2);
    return TransStrSubst(QStringLiteral("(__[count] copies, [angle] Degrees__)"), {QString::number(n), deg});
}

void TStepRepDlg::UpdateArrayInfo()
{
    lbArrayInfo->setText(ArrayInfoText());
    RepaintPreview();
}

void TStepRepDlg::UpdateRadInfo()
{
    const bool autoRad = cAutoRad->isChecked();
    // In automatic mode the radius edit is an output, overwritten from the source width, gap and
    // count. BuildRotResult and PaintPreview read the radius back from that edit, so it must be
    // current before either uses it.
    if (autoRad)
        csRadius->SetValue(AutoRotRadius(BoundsWidth(FSrcBounds), EditLength(csRotGap), RotCount()));
    // Only one of the two edits is open at a time: the gap when it determines the radius, or the
    // radius when it is typed directly.
    csRadius->setEnabled(!autoRad);
    csRotGap->setEnabled(autoRad);
    lbspacing->setEnabled(autoRad);
    lbRadInfo->setText(RadInfoText());
    RepaintPreview();
}

void TStepRepDlg::RepaintPreview()
{
    // Preview is null until the constructor creates it. The call only schedules a paint, so
    // several changes in a row can share one.
    if (Preview)
        Preview->update();
}

void TStepRepDlg::PaintPreview(QPainter& Canvas, const QRectF& Box)
{
    const QRectF bg = Box.adjusted(1, 1, -1, -1);
    Canvas.setPen(QPen(QColor::fromRgba(0xFFC0C0C0), 1));
    Canvas.setBrush(QColor::fromRgba(0xFFE0E0E0));
    Canvas.drawRoundedRect(bg, 5, 5);
    // Without a page there is nothing to scale, and only the background is drawn.
    if (!(FPageW > 0) || !(FPageH > 0))
        return;
    // The smaller scale fits the page both ways with about 20 pixels free on each side, and the
    // added 1 mm keeps the divisor above zero. A 403 x 436 box and a 300 x 300 page give min(361 /
    // 301, 394 / 301), about 1.199 pixels per millimetre, and a left offset of about 21.6.
    const double s = std::min((bg.width() - 40) / (FPageW + 1.0), (bg.height() - 40) / (FPageH + 1.0));
    if (!(s > 0))
        return;
    const double ox = (Box.width() - FPageW * s) / 2, oy = (Box.height() - FPageH * s) / 2;
    const IMatrix pm = TMatrixObj::Create(float(s), float(s), float(ox), float(oy));
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QColor::fromRgba(0xFFF8F8F8));
    Canvas.drawRect(QRectF(ox, oy, FPageW * s, FPageH * s));
    const bool solid = cSolidView->isChecked();
    const TRectF clip(float(Box.left()), float(Box.top()), float(Box.right()), float(Box.bottom()));
    auto drawCopy = [&](const TPosVector& f) {
        // Calling an empty std::function throws, so an unset callback just leaves the outlines.
        // The painter's state is saved around the call, so nothing the callback changes affects
        // the next copy.
        if (solid && OnRenderAffineProc) {
            Canvas.save();
            OnRenderAffineProc(Canvas, clip, TMatrixObj::Create(PosVecToMatrixObj(f), pm));
            Canvas.restore();
        }
    };
    auto outline = [&](const QPolygonF& poly, uint32_t col) {
        Canvas.save();
        // Over rendered shapes the outline is faint so that it does not hide them; without them it
        // is the only sign of a copy and is drawn at full strength.
        Canvas.setOpacity(solid ? 0.2 : 1.0);
        QPen pen(QColor::fromRgba(col), 1);
        pen.setStyle(Qt::DashLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawPolygon(poly);
        Canvas.restore();
    };
    auto toScreen = [&](const TPointF& p) {
        const TPointF q = pm->toPt(p);
        return QPointF(q.X, q.Y);
    };
    if (ModeTabs->currentIndex() == 1) {
        const int32_t n = RotCount();
        const float r = EditLength(csRadius);
        const auto frames = RotatedCopyFrames(FSrcBounds, FPageW, FPageH, n, r);
        for (int32_t k = 0; k < int32_t(frames.size()); ++k) {
            drawCopy(frames[size_t(k)]);
            const auto q = RotatedCopyQuad(FSrcBounds, FPageW, FPageH, n, r, k);
            outline(QPolygonF({toScreen(q[0]), toScreen(q[1]), toScreen(q[2]), toScreen(q[3])}), 0xFF202020);
        }
        return;
    }
    const int32_t nx = TileCountX(), ny = TileCountY();
    const float gx = EditLength(csXGap), gy = EditLength(csYGap);
    const auto frames = TileArrayFrames(FSrcBounds, FPageW, FPageH, nx, ny, gx, gy);
    // The frame list is either empty or holds nx * ny entries in row order, so testing k once per
    // row is enough.
    for (int32_t i = 0, k = 0; i < ny && k < int32_t(frames.size()); ++i)
        for (int32_t j = 0; j < nx; ++j, ++k) {
            drawCopy(frames[size_t(k)]);
            const TBounds2D c = TileArrayCell(FSrcBounds, FPageW, FPageH, nx, ny, gx, gy, i, j);
            // A copy exactly 5 mm from the edge still counts as clear, because the comparisons are
            // strict. The colour is only a hint: Apply does not test the margin.
            const bool nearEdge = c.Max.X > FPageW - EdgeMarginMM || c.Max.Y > FPageH - EdgeMarginMM ||
                                  c.Min.X < EdgeMarginMM || c.Min.Y < EdgeMarginMM;
            const QPolygonF poly(
                {toScreen(c.Min), toScreen({c.Max.X, c.Min.Y}), toScreen(c.Max), toScreen({c.Min.X, c.Max.Y})});
            outline(poly, nearEdge ? 0xFFF02020 : 0xFF202020);
        }
    // Drawn after all the copies so the lines stay visible on top. The check on frames matches
    // BuildTileResult, which makes no grid when the layout is empty.
    if (cWantGrid->isChecked() && !frames.empty()) {
        Canvas.save();
        Canvas.setPen(QPen(QColor::fromRgba(0xFF0080FF), 1));
        for (const TGridLine& l : TileArrayGrid(FSrcBounds, FPageW, FPageH, nx, ny, gx, gy))
            Canvas.drawLine(toScreen(l.StartPt), toScreen(l.EndPt));
        Canvas.restore();
    }
}

/*
 * Lets the user choose how an SVG drawing is imported, and reads, previews and converts it while
 * the window keeps turning. ConnectSVG hands the bytes to a pool thread as a shared job, turns the
 * event loop until LoadDone or CancelLoad clears FLoad, then collects the colour layers and builds
 * the palette from them. Painting compares a key of the current options with the key of the stored
 * picture and asks for a new one when they differ. Workers share the tree with the window, so done
 * stops them before the caller gets it. The free functions import shapes without the dialog:
 * reading on a worker, conversion in slices on the calling thread.
 */
#include "text/ui/SVGLoadDlg.h"
#include "foundation/ui/BusyProgress.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/RenderCanvas.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SVGXMLUtils.h"
#include "text/SvgImportNote.h"
#include "text/SvgPreviewText.h"
#include "text/SvgShapeConverter.h"
#include "text/ui/ChoiceFrame.h"
#include "foundation/text/TransText.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <libimagequant.h>

namespace {
constexpr int kPageW = 388, kPageH = 480;
// Pictures inside a previewed file decode under this limit (megabytes).
constexpr int kPreviewImageAllocationMB = 64;

// Colours are held as 0xAARRGGBB, the layout of QRgb, and the alpha byte is kept.
QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

// Two-pass RAII of the image reader's process-wide allocation limit.
class TAllocationLimit {
public:
    explicit TAllocationLimit(int mb) : FOld(QImageReader::allocationLimit())
    {
        // The limit is only ever lowered, and 0 in Qt means no limit: with mb 64, an old limit of
        // 256 gives 64, one of 32 stays 32, and 0 gives 64. It holds for every image reader of the
        // process until the destructor puts the old value back.
        QImageReader::setAllocationLimit(std::min(mb, FOld > 0 ? FOld : mb));
    }
    ~TAllocationLimit() { QImageReader::setAllocationLimit(FOld); }

private:
    int FOld;
};

// Widens b by the placement rectangle of each picture node under n. The colour bounds pass
// pictures over, because NodeLayerColor gives 0 for them, so a caller that wants pictures in view
// adds them here.
void AddImageBounds(const TMSvgObj* n, TBounds2D& b)
{
    if (dynamic_cast<const TMSvgImageObj*>(n) && n->ShapePath()) {
        const TRectF r = n->ShapePath()->GetBounds();
        b = BoundsUnion(b, MakeBoundsXY(r.Left, r.Top, r.Right, r.Bottom));
    }
    for (int32_t i = 0; i < n->ChildrenCount(); ++i)
        AddImageBounds(n->GetChild(i), b);
}

// A node's colour layer: solid fill, flat colour of a gradient, else solid stroke; 0 for none. A
// picture's placement rectangle carries the rect's default fill: it is no colour layer.
uint32_t NodeLayerColor(const TMSvgObj* n)
{
    // Blurred shapes have no layer either. Since 0 means none everywhere, such a node is neither
    // drawn in the preview, nor counted in its bounds, nor offered as a colour.
    if (!n->ShapePath() || n->BlurValue() > 0 || dynamic_cast<const TMSvgImageObj*>(n))
        return 0;
    const TBrush* fill = n->Fill();
    const TStrokeBrush* st = n->Stroke();
    // The first match decides: a solid fill returns its own colour even when that is 0, without
    // the stroke being tried.
    if (fill && fill->Kind == TBrushKind::Solid)
        return fill->Color;
    if (fill && fill->Kind == TBrushKind::Gradient)
        return n->FlatColor();
    if (st && st->Kind == TBrushKind::Solid)
        return st->Color;
    return 0;
}

// What the preview picture shows.
struct TSvgPreviewState {
    QSize box;
    bool includeImgs = true;
    // Off, shapes are drawn as one-pixel outlines in their palette colour and pictures are faded.
    bool drawSolid = true;
    // Shows the file's own fills, gradients, strokes and opacities in place of the nearest palette
    // colours.
    bool rawEdit = false;
    bool marks = false;
    // Lets pictures widen the area fitted into the box; otherwise coloured shapes alone decide it.
    bool boundsWithImages = false;
    // May be empty; a shape then keeps its own layer colour.
    std::vector<uint32_t> palette;
};

// Draws a tree's nodes in order (node before its children), reading nothing the window's thread
// changes: the colour layers come from the nodes' brushes.
struct TTreePainter {
    QPainter& p;
    const TSvgPreviewState& st;
    // Pixels per drawing unit, needed to turn dash lengths into pixels.
    float viewScale;
    // The most entries a path may have and still be antialiased.
    int smoothMax;
    const std::atomic<bool>& cancel;
    // Path entries drawn with and without antialiasing, added up over the whole tree.
    int64_t smooth = 0, plain = 0;

    uint32_t PaletteColor(uint32_t layer) const { return NearestPaletteColor(st.palette, layer) | 0xFF000000u; }
    void Draw(const TMSvgObj* node);
};

// Draws one node under the painter's current transform and then recurses into its children. The
// cancel flag is tested once per node, so a cancelled drawing ends after the path or picture in
// hand.
void TTreePainter::Draw(const TMSvgObj* node)
{
    if (cancel.load(std::memory_order_relaxed))
        return;
    const QTransform view = p.transform();
    const TGPGraphicsPath* path = node->ShapePath();
    const uint32_t layer = NodeLayerColor(node);
    auto* img = dynamic_cast<const TMSvgImageObj*>(node);
    if (img) {
        if (st.includeImgs && img->imgSharedBM && img->imgSharedBM->BM()) {
            const QImage* bm = img->imgSharedBM->BM();
            // In outline mode a picture is faded to a fifth, so that the outlines over it can
            // still be read.
            const float op = st.rawEdit || st.drawSolid ? 1.0f : 0.2f;
            TRenderCanvas rc(&p);
            // Source and target are both the picture's own pixel rectangle; the node's total
            // transform alone places and scales it.
            const TRectF r(0, 0, float(bm->width()), float(bm->height()));
            rc.DrawBitmapAffine(bm, r, r, img->imgTotalTransform(), op);
        }
    } else if (path && layer != 0) {
        // A path of more entries than the picture has pixels to show them is drawn plain: the
        // antialiasing rasteriser's cost grows far faster than the entries.
        const bool aa = path->Count() <= smoothMax;
        (aa ? smooth : plain) += path->Count();
        const TBrush* fill = node->Fill();
        const TStrokeBrush* stroke = node->Stroke();
        // The path is mapped to pixels beforehand, because outline draws with the transform reset.
        const QPainterPath qp = view.map(PathDataToPainterPath(*path, path->FFillWinding));
        auto canvasHint = [&] { p.setRenderHint(QPainter::Antialiasing, aa); };
        auto outline = [&](const QColor& c, const QVector<qreal>& dashes) {
            p.save();
            p.resetTransform();
            canvasHint();
            // With the transform reset and a cosmetic pen, the line is one pixel wide at every
            // zoom. save and restore bring the view back for what is drawn next.
            QPen pen(c, 1);
            pen.setCosmetic(true);
            pen.setJoinStyle(Qt::BevelJoin);
            if (!dashes.isEmpty())
                pen.setDashPattern(dashes);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(qp);
            p.restore();
        };
        auto fileStroke = [&] {
            if (!stroke || stroke->Kind != TBrushKind::Solid)
                return;
            if (stroke->Dash != TStrokeDash::Solid && !stroke->CustomDash.empty()) {
                // Qt measures dashes in pen widths, and the pen is one pixel wide, so these values
                // are pixels. At a scale of 3 a dash of 2 becomes 6, while 0.1 would be 0.3 and is
                // raised to 0.5.
                QVector<qreal> d;
                for (float v : stroke->CustomDash)
                    d.push_back(std::max(0.5, double(v) * viewScale));
                // Qt needs pairs of dash and gap. An odd list is repeated once, so 5,3,2 becomes
                // 5,3,2,5,3,2 and dashes and gaps go on alternating in the same order.
                if (d.size() % 2)
                    d += d;
                outline(Argb(stroke->Color), d);
            } else {
                TRenderCanvas rc(&p);
                canvasHint();
                rc.DrawPath(path, *stroke, node->StrokeOpacity());
            }
        };
        // Reached without a fill or in outline mode. The file's own stroke is used only when raw
        // editing and solid drawing are both on and the stroke is solid; in the other cases the
        // shape is a thin line in its palette colour.
        if (!st.drawSolid || !fill) {
            if (st.rawEdit && st.drawSolid && stroke && stroke->Kind == TBrushKind::Solid)
                fileStroke();
            else
                outline(Argb(PaletteColor(layer)), {});
        } else if (st.rawEdit) {
            TRenderCanvas rc(&p);
            canvasHint();
            if (fill->Kind == TBrushKind::Gradient) {
                TBrush g = *fill;
                // The gradient is placed by a matrix made from the node's gradient position, and
                // the node's fill opacity applies to it as to a plain fill.
                const TMatrix gm = SvgGradientMatrix(node->GradientPosVector());
                if (g.Gradient.Style == TGradientStyle::Radial)
                    rc.FillPathRadialGradient(path, path->FFillWinding, &g, gm, node->FillOpacity());
                else
                    rc.FillPathLinearGradient(path, path->FFillWinding, &g, gm, node->FillOpacity());
            } else {
                rc.FillPath(path, *fill, node->FillOpacity(), path->FFillWinding);
            }
            // Drawn after the fill, so that the stroke lies on top of it.
            fileStroke();
        } else {
            // The cut view shows flat layers: the nearest palette colour at full opacity, whatever
            // opacity the node has, and no stroke.
            TRenderCanvas rc(&p);
            canvasHint();
            rc.FillPath(path, PaletteColor(layer), 1, path->FFillWinding);
        }
    }
    // Sets the view again, so that no transform left in the painter by this node reaches its
    // children, and the caller finds the painter's transform as it was.
    p.setTransform(view);
    for (int32_t i = 0; i < node->ChildrenCount(); ++i)
        Draw(node->GetChild(i));
}

// The tree fitted into the picture (20 pixels of margin) over white; with the alignment marks, the
// view holds them too (they lie 8.5 mm outside the colour bounds).
std::unique_ptr<QImage> RenderTreePicture(const TMSvgObj& tree, const TSvgPreviewState& st,
                                          const std::atomic<bool>& cancel, int64_t& smooth, int64_t& plain)
{
    auto bm = std::make_unique<QImage>(st.box, QImage::Format_ARGB32_Premultiplied);
    bm->fill(Qt::white);
    // The bounds take in the nodes that pass the same colour test as the drawing, so the fit
    // matches what will be seen. The walk uses its own stack; its order does not matter for a
    // union.
    TBounds2D b = EmptyBounds2D;
    std::vector<const TMSvgObj*> stack{&tree};
    while (!stack.empty()) {
        const TMSvgObj* n = stack.back();
        stack.pop_back();
        if (n->ShapePath() && NodeLayerColor(n) != 0) {
            const TRectF r = n->ShapePath()->GetBounds();
            b = BoundsUnion(b, MakeBoundsXY(r.Left, r.Top, r.Right, r.Bottom));
        }
        for (int32_t i = 0; i < n->ChildrenCount(); ++i)
            stack.push_back(n->GetChild(i));
    }
    if (st.boundsWithImages)
        AddImageBounds(&tree, b);
    // Without any coloured shape the drawing's own view area is fitted instead; if that is empty
    // too, the plain white picture is returned.
    if (!BoundsValid(b) || !BoundsNotEmpty(b)) {
        const TRectF v = tree.JobViewBounds();
        b = MakeBoundsXY(v.Left, v.Top, v.Right, v.Bottom);
        if (!BoundsValid(b) || !BoundsNotEmpty(b))
            return bm;
    }
    // The marks are squares of side 5 centred 8.5 outside the bounds, so another 2.5 takes in
    // their outer halves.
    const TBounds2D fit = st.marks ? BoundsInflate(b, 8.5f + 2.5f) : b;
    const double bw = double(fit.Max.X) - fit.Min.X, bh = double(fit.Max.Y) - fit.Min.Y;
    const double aw = st.box.width() - 40, ah = st.box.height() - 40;
    // A side of no length gets 1e9, so the other side decides the scale. For a box of 425 x 444
    // and a drawing of 100 x 50 the scale is min(385/100, 404/50) = 3.85.
    const double s = std::min(bw > 0 ? aw / bw : 1e9, bh > 0 ? ah / bh : 1e9);
    // Refuses a drawing with no extent in either direction and a box of 40 pixels or less, whose
    // room inside the margins is not positive. Written as a negation, it also refuses NaN.
    if (!(s > 0 && s < 1e9))
        return bm;
    // Centres the drawing in the room inside the margins. At 3.85 a height of 50 takes 192.5 of
    // 404 pixels, so its top edge lands at 20 + 105.75 = 125.75.
    const double dx = 20 + (aw - s * bw) / 2 - s * fit.Min.X, dy = 20 + (ah - s * bh) / 2 - s * fit.Min.Y;
    QPainter p(bm.get());
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(s, 0, 0, s, dx, dy));
    // The antialiasing threshold grows with the width plus the height of the picture, since a
    // larger picture can show more of a long path.
    TTreePainter tp{p, st, float(s), kSvgPreviewSmoothEntriesPerPixel * (st.box.width() + st.box.height()), cancel};
    tp.Draw(&tree);
    smooth = tp.smooth;
    plain = tp.plain;
    if (st.marks) {
        // Draw has left the view transform in place, so the marks are given in drawing units and
        // scale with the shapes.
        const TBounds2D g = BoundsInflate(b, 8.5f);
        for (const QPointF& c : {QPointF(g.Min.X, g.Min.Y), QPointF(g.Max.X, g.Min.Y), QPointF(g.Min.X, g.Max.Y),
                                 QPointF(g.Max.X, g.Max.Y)})
            p.fillRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5), Argb(0xFF808080));
    }
    return bm;
}

// Nodes and path entries of a tree, and the most entries of one path.
void CountTree(const TMSvgObj* n, int32_t& nodes, int64_t& entries, int64_t& longest)
{
    // Adds to the values passed in, so the caller must start them at zero. The root counts as a
    // node.
    ++nodes;
    if (n->ShapePath()) {
        entries += n->ShapePath()->Count();
        longest = std::max<int64_t>(longest, n->ShapePath()->Count());
    }
    for (int32_t i = 0; i < n->ChildrenCount(); ++i)
        CountTree(n->GetChild(i), nodes, entries, longest);
}
} // namespace

// One piece of work for a worker thread: reading a file (tree and print-and-cut picture) or drawing a
// preview picture. The dialog is told through its event loop, never called from the worker.
struct TSvgDialogJob {
    // Guards owner, started and finished. The data fields need no lock: the dialog fills them
    // before the job starts, and reads the results after the worker's last message.
    std::mutex lock;
    // Signalled when the work has ended; StopPreview waits on it.
    std::condition_variable cv;
    TSVGLoadDlg* owner = nullptr; // under lock; cleared when the dialog lets the job go
    // Both stay false for a job cancelled before a thread took it up.
    bool started = false, finished = false;
    // Atomic because the worker reads it in the middle of its work without taking the lock.
    std::atomic<bool> cancel{false};

    QByteArray bytes; // reading: the file
    // Run on the worker thread, ahead of the reading; may be empty.
    std::function<void()> beforeRead;
    QSize box;
    TRefPtr<TMSvgObj> tree; // reading: the result; preview: the tree drawn
    TSvgReadError error{};
    int32_t nodes = 0;
    int64_t entries = 0;
    int32_t picturesOverCap = 0;
    int32_t picturesLinked = 0;
    bool overBudget = false;
    int32_t shapesOverRange = 0;
    std::unique_ptr<QImage> picture;

    TSvgPreviewState state; // preview
    // The options the picture is drawn for, as PreviewKey spells them.
    QByteArray key;
    int64_t smooth = 0, plain = 0;

    // Takes the job from the dialog: it is no longer told, and stops at its next check.
    void Release()
    {
        {
            // A worker posts its last message under this lock, so it has either posted already or
            // finds no owner. A message already queued still arrives, which is why LoadDone and
            // PreviewDone compare the job with the one they hold.
            std::lock_guard<std::mutex> g(lock);
            owner = nullptr;
        }
        cancel = true;
    }
};

namespace {
using TJobDone = void (TSVGLoadDlg::*)(const std::shared_ptr<TSvgDialogJob>&);

// Runs work on the pool; when it ends, the owner (if it still holds the job) gets done through its
// event loop.
void StartJob(const std::shared_ptr<TSvgDialogJob>& job, TJobDone done, std::function<void(TSvgDialogJob&)> work)
{
    // The thread holds its own reference to the job, so the job and its tree live on after the
    // dialog has let go.
    QThreadPool::globalInstance()->start([job, done, work = std::move(work)] {
        {
            std::lock_guard<std::mutex> g(job->lock);
            // Tested under the same lock that sets started: a job cancelled by then never touches
            // the tree, and StopPreview need not wait for it.
            if (job->cancel)
                return;
            job->started = true;
        }
        // Runs without the lock, so Release never has to wait for the work itself.
        work(*job);
        std::lock_guard<std::mutex> g(job->lock);
        job->finished = true;
        job->cv.notify_all();
        // Posted while the lock is held. The dialog's destructor passes through Release, which
        // needs that lock, so the owner cannot go away between this test and the post.
        if (TSVGLoadDlg* o = job->owner)
            QMetaObject::invokeMethod(
                o, [o, job, done] { (o->*done)(job); }, Qt::QueuedConnection);
    });
}

// Reading on the worker: the tree, then the print-and-cut picture: drawn by the SVG renderer from
// the text without external references, or, for a drawing too large to read twice, from the tree.
void RunLoad(TSvgDialogJob& j)
{
    if (j.beforeRead)
        j.beforeRead();
    TSvgLoadCounts counts;
    counts.cancel = &j.cancel;
    j.tree = LoadSvgMetafile(j.bytes, GetSvgStreamDpi(j.bytes), true, &counts, &j.error);
    // The counts are copied before the test for failure.
    j.picturesOverCap = counts.picturesOverCap;
    j.picturesLinked = counts.picturesLinked;
    j.overBudget = counts.overBudget;
    j.shapesOverRange = counts.shapesOverRange;
    // An empty box asks for the tree without a picture. Nodes and entries then stay 0.
    if (j.cancel || !j.tree || j.box.width() <= 0 || j.box.height() <= 0)
        return;
    int64_t longest = 0;
    CountTree(j.tree.Get(), j.nodes, j.entries, longest);
    // The renderer antialiases every path: one too long for the picture is drawn from the tree.
    if (j.nodes > kSvgPrintPictureMaxNodes || j.entries > kSvgPrintPictureMaxEntries ||
        longest > kSvgPreviewSmoothEntriesPerPixel * (j.box.width() + j.box.height())) {
        // Drawn in the file's own colours, with pictures included and counted in the bounds, since
        // this stands for the printed artwork.
        TSvgPreviewState st;
        st.box = j.box;
        st.rawEdit = true;
        st.boundsWithImages = true;
        int64_t smooth = 0, plain = 0;
        j.picture = RenderTreePicture(*j.tree, st, j.cancel, smooth, plain);
        return;
    }
    // An empty result leaves the picture null, and ConnectSVG then returns false although the tree
    // may be there.
    const QByteArray safe = SvgTextWithoutExternalRefs(j.bytes);
    if (safe.isEmpty() || j.cancel)
        return;
    // Must be in force before the renderer is built, and last until the drawing is done, because
    // embedded pictures are decoded in that span.
    TAllocationLimit limit(kPreviewImageAllocationMB);
    QSvgRenderer r(safe);
    if (r.isValid() && !r.defaultSize().isEmpty()) {
        auto bm = std::make_unique<QImage>(j.box, QImage::Format_ARGB32_Premultiplied);
        bm->fill(Qt::white);
        // Without this the renderer would stretch the drawing to the shape of the box.
        r.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter p(bm.get());
        p.setRenderHint(QPainter::Antialiasing);
        r.render(&p, QRectF(0, 0, j.box.width(), j.box.height()));
        // Painting must be over before the picture is handed to the job.
        p.end();
        j.picture = std::move(bm);
    }
}

// The application-modal progress window of a reading on a pool thread, with Cancel.
std::unique_ptr<QProgressDialog> ShowReadProgress(QWidget* parent)
{
    return ShowBusyProgress(TransStr(QStringLiteral("(__Reading the drawing...__)")), QStringLiteral("SvgReadProgress"), parent);
}

// The design library's reading on a pool thread; the caller's event loop is woken when it ends.
struct TSvgTreeRead {
    std::mutex lock;
    QObject* waker = nullptr; // under lock; cleared when the caller lets the reading go
    bool finished = false;    // under lock
    // Set by a caller that goes away, and read by the worker without the lock.
    std::atomic<bool> cancel{false};
    QByteArray bytes;
    float dpi = 90;
    // This and the fields below are filled by the worker before it sets finished; the caller reads
    // them only after seeing finished under the lock.
    TRefPtr<TMSvgObj> tree;
    TSvgReadError error{};
    TSvgLoadCounts counts;
    bool holdsPictures = false;
    TSvgFlattening flattening;
};
} // namespace

// --- Palette -----------------------------------------------------------------------------------

std::vector<uint32_t> BuildImportPalette(const std::vector<uint32_t>& sourceColors, int maxColors)
{
    std::vector<uint32_t> src;
    src.reserve(sourceColors.size());
    // All colours are made opaque, so two that differ in alpha alone become one: 0x80FF0000 and
    // 0xFFFF0000 both turn into 0xFFFF0000.
    for (uint32_t c : sourceColors)
        src.push_back(c | 0xFF000000u);
    if (src.empty() || maxColors < 1)
        return {};
    // One colour is not worked out as an average: the first source colour is taken. The list from
    // CollectColors is sorted, so there it is the lowest value.
    if (maxColors == 1)
        return {src.front()};
    std::vector<uint32_t> distinct = src;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Few enough colours are kept exactly as they are, in ascending order, and the quantiser is
    // not run.
    if (int(distinct.size()) <= maxColors)
        return distinct;

    // The quantiser takes 2 to 256 colours. With 300 distinct colours and a maximum of 280, at
    // most 256 come back, so callers must go by the size of the result.
    const int n = std::clamp(maxColors, 2, 256);
    // The colours are passed as an image one pixel high, one pixel per source colour. It is filled
    // from src and not from distinct, so a colour that occurs twice weighs double.
    std::vector<unsigned char> rgba(src.size() * 4);
    for (size_t i = 0; i < src.size(); ++i) {
        rgba[i * 4] = uchar(src[i] >> 16);
        rgba[i * 4 + 1] = uchar(src[i] >> 8);
        rgba[i * 4 + 2] = uchar(src[i]);
        rgba[i * 4 + 3] = 255;
    }
    std::vector<uint32_t> result;
    liq_attr* attr = liq_attr_create();
    if (!attr)
        return {};
    liq_set_max_colors(attr, n);
    // A minimum quality of 0 means that a coarse result is accepted and not refused.
    liq_set_quality(attr, 0, 100);
    // The library reads the pixels from this buffer without copying them, so rgba must outlive the
    // image.
    liq_image* img = liq_image_create_rgba(attr, rgba.data(), int(src.size()), 1, 0);
    liq_result* res = nullptr;
    if (img && liq_image_quantize(img, attr, &res) == LIQ_OK && res) {
        // The palette belongs to the result, so its entries are copied out before the result is
        // destroyed.
        const liq_palette* pal = liq_get_palette(res);
        for (unsigned i = 0; pal && i < pal->count; ++i)
            result.push_back(0xFF000000u | uint32_t(pal->entries[i].r) << 16 | uint32_t(pal->entries[i].g) << 8 |
                             pal->entries[i].b);
        liq_result_destroy(res);
    }
    if (img)
        liq_image_destroy(img);
    liq_attr_destroy(attr);
    // Sorted and without repeats, like the exact path above. Empty when quantising failed, which
    // BuildPalette tests for.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

uint32_t NearestPaletteColor(const std::vector<uint32_t>& palette, uint32_t c)
{
    // Compares by squared distance in red, green and blue; alpha plays no part. For 0xFF102030
    // black lies at 256+1024+2304 = 3584 and 0xFF202020 at 256+0+256 = 512, so the second wins. On
    // a tie the earlier entry stays, and an empty palette returns c itself.
    uint32_t best = c;
    int64_t bestD = INT64_MAX;
    for (uint32_t p : palette) {
        // The left side is widened to 64 signed bits first, so a difference below zero stays
        // negative and does not wrap around.
        const int64_t dr = int64_t((p >> 16) & 255) - ((c >> 16) & 255);
        const int64_t dg = int64_t((p >> 8) & 255) - ((c >> 8) & 255);
        const int64_t db = int64_t(p & 255) - (c & 255);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return best;
}

// --- Form ----------------------------------------------------------------------------------------------

namespace {
// A pt of 0 keeps the inherited font size, so bold can be set on its own.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& r, bool wrap = true, int pt = 0, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (pt > 0 || bold) {
        QFont f = l->font();
        if (pt > 0)
            f.setPointSizeF(pt);
        f.setBold(bold);
        l->setFont(f);
    }
    return l;
}

} // namespace

TSVGLoadDlg::TSVGLoadDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SVGLoadFrm"));
    setWindowTitle(QStringLiteral("Select Import Options..."));
    setFixedSize(850, 561);
    setAutoFillBackground(true);

    Preview = new TPaintBoxWidget(this);
    Preview->setObjectName("PaintBox1");
    Preview->setGeometry(12, 12, 425, 444);
    // Painting also drives the preview: an option that changes need only ask for a repaint, and
    // PreviewPaint finds out that a new picture is due.
    Preview->OnPaint = [this](QPainter& p) { PreviewPaint(p); };
    LbNothingImports = MakeLabel(this, QString(), {12, 462, 425, 44});
    LbNothingImports->setObjectName("LbNothingImports");
    LbNothingImports->hide();
    LbFlattened = MakeLabel(this, QString(), {12, 508, 425, 44});
    LbFlattened->setObjectName("LbFlattened");
    LbFlattened->hide();

    OptionsPages = new QWidget(this);
    OptionsPages->setObjectName("TabControl1");
    OptionsPages->setGeometry(450, 12, kPageW, kPageH);
    TabItemMask = new QWidget(OptionsPages);
    TabItemMask->setObjectName("TabItemMask");
    TabItemSmooth = new QWidget(OptionsPages);
    TabItemSmooth->setObjectName("TabItemSmooth");
    for (QWidget* w : {TabItemMask, TabItemSmooth})
        w->resize(kPageW, kPageH);

    // First page.
    QWidget* pg = TabItemMask;
    MakeLabel(pg, TransStr(QStringLiteral("(__Import Options__)")), {0, 0, kPageW, 28}, false, 15, true);
    MakeLabel(pg, TransStr(QStringLiteral("(__Decide what you want to do with this file...__)")), {0, 32, kPageW, 22});
    // The order of the rows is fixed: the index is stored in the "choice" property, and
    // eventFilter and the assignments after the loop take 0, 1 and 2 for print, cut and edit.
    struct TChoice {
        const char* radio;
        const char* text;
        const char* frame;
        const char* label;
        const char* info;
    } choices[] = {
        {"rPrintAndCut", "Print and Cut", "rPrintCut", "LbDrawToolInfo",
         "This option will allow you to print out this artwork and trace around it to cut out the decal."},
        {"rCutOnly", "Cut only", "rCutBox", "Label3",
         "This option will allow you to choose the color layers you want to cut out onto various media (HTV, Vinyl, "
         "Card stock, etc.)"},
        {"rEditableSVG", "Editable Artwork", "rEditable", "Label7",
         "This option will allow you to load in the file, keeping fill gradients and pen lines, so you can edit it and "
         "turn into a print and cut logo."},
    };
    QRadioButton* radios[3];
    QFrame* frames[3];
    QLabel* labels[3];
    for (int i = 0; i < 3; ++i) {
        // The boxes start at 66, 174 and 282, each 100 high with 8 between them, and end at 382,
        // above the check boxes at 396.
        const int y = 66 + i * 108;
        auto* area = new QWidget(pg);
        area->setObjectName(QStringLiteral("area%1").arg(i));
        area->setGeometry(0, y, kPageW, 100);
        frames[i] = MakeChoiceFrame(pg, choices[i].frame, {0, y, kPageW, 100});
        radios[i] = new QRadioButton(QString::fromLatin1(choices[i].text), pg);
        radios[i]->setObjectName(QLatin1String(choices[i].radio));
        radios[i]->setGeometry(12, y + 8, kPageW - 24, 24);
        QFont f = radios[i]->font();
        f.setBold(true);
        radios[i]->setFont(f);
        labels[i] = MakeLabel(pg, QString::fromLatin1(choices[i].info), {34, y + 34, kPageW - 46, 62});
        labels[i]->setObjectName(QLatin1String(choices[i].label));
        for (QWidget* w :
             {static_cast<QWidget*>(area), static_cast<QWidget*>(frames[i]), static_cast<QWidget*>(labels[i])}) {
            // Each part of a box carries its index, so a press anywhere on it selects the radio
            // button. The plain area takes the press when the frame is hidden.
            w->setProperty("choice", i);
            w->installEventFilter(this);
        }
        connect(radios[i], &QRadioButton::toggled, this, [this](bool on) {
            // Switching fires toggled twice, for the button going off and for the one going on;
            // only the second is followed, so ChoiceChange runs once per switch.
            if (on)
                ChoiceChange();
        });
    }
    rPrintAndCut = radios[0];
    rCutOnly = radios[1];
    rEditableSVG = radios[2];
    rPrintCut = frames[0];
    rCutBox = frames[1];
    rEditable = frames[2];
    LbDrawToolInfo = labels[0];
    CutOnlyInfo = labels[1];
    GradientsAndStrokesCheck = new QCheckBox(QStringLiteral("include Gradients and strokes"), pg);
    GradientsAndStrokesCheck->setObjectName("CheckBox1");
    GradientsAndStrokesCheck->setGeometry(12, 396, kPageW - 24, 22);
    cDrawSolid = new QCheckBox(QStringLiteral("Draw Solid Fills"), pg);
    // Lies in the same place as the check box before it, which is hidden at creation.
    cDrawSolid->setObjectName("cDrawSolid");
    cDrawSolid->setGeometry(12, 396, kPageW - 24, 22);
    cDrawSolid->setChecked(true);
    cIncludeImgs = new QCheckBox(QStringLiteral("Include Images"), pg);
    cIncludeImgs->setObjectName("cIncludeImgs");
    cIncludeImgs->setGeometry(12, 422, kPageW - 24, 22);
    cIncludeImgs->setChecked(true);
    connect(cDrawSolid, &QCheckBox::toggled, this, [this] { Preview->update(); });
    connect(cIncludeImgs, &QCheckBox::toggled, this, [this] { Preview->update(); });

    // Second page.
    pg = TabItemSmooth;
    MakeLabel(pg, TransStr(QStringLiteral("(__Cut-Only__)")), {0, 0, kPageW, 28}, false, 15, true);
    MakeLabel(pg, TransStr(QStringLiteral("(__Color Layer Count__)")), {0, 40, kPageW, 22});
    TrackBarColCount = new QSlider(Qt::Horizontal, pg);
    TrackBarColCount->setObjectName("TrackBarColCount");
    TrackBarColCount->setGeometry(0, 66, 290, 26);
    // Wide limits until a file is read; CollectColors then sets the maximum to the number of
    // colours found.
    TrackBarColCount->setRange(1, 10000);
    TrackBarColCount->setValue(60);
    SpinBoxColCount = new QSpinBox(pg);
    SpinBoxColCount->setObjectName("SpinBoxColCount");
    SpinBoxColCount->setGeometry(300, 64, 88, 28);
    SpinBoxColCount->setRange(1, 10000);
    SpinBoxColCount->setValue(60);
    MakeLabel(pg, TransStr(QStringLiteral("(__Colors in use__)")), {0, 104, kPageW, 22});
    sbCols = new QScrollArea(pg);
    sbCols->setObjectName("sbCols");
    sbCols->setGeometry(0, 128, kPageW, 196);
    sbCols->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below gives it to the scroll area. It is nine
    // swatches of 36 pixels wide.
    pbcols = new TPaintBoxWidget();
    pbcols->setObjectName("pbcols");
    pbcols->resize(9 * 36, 36);
    pbcols->OnPaint = [this](QPainter& p) { pbcolsPaint(p); };
    sbCols->setWidget(pbcols);
    cWantRego = new QCheckBox(QStringLiteral("Include alignment marks"), pg);
    cWantRego->setObjectName("cWantRego");
    cWantRego->setGeometry(0, 336, kPageW, 22);
    MakeLabel(
        pg,
        TransStr(QStringLiteral("(__If you are layering the colors to create a colored shape, adding alignment marks "
                                "can make it easier to reposition all the colors in the correct location.__)")),
        {22, 362, kPageW - 22, 64});
    auto* colorSource = new QComboBox(pg);
    colorSource->setObjectName("ComboBox1");
    colorSource->addItems({QStringLiteral("Use Fill if available"), QStringLiteral("Use only Fill colors"),
                           QStringLiteral("Use only Stroke colors")});
    colorSource->setCurrentIndex(0);
    colorSource->setGeometry(0, 440, 240, 28);
    colorSource->hide();
    connect(cWantRego, &QCheckBox::toggled, this, [this] { Preview->update(); });
    // The slider only moves the spin box, and the spin box rebuilds the palette, so one drag step
    // builds it once. Code that sets both raises FIgnorecount to keep these handlers still.
    connect(TrackBarColCount, &QSlider::valueChanged, this, [this](int v) {
        if (FIgnorecount == 0)
            SpinBoxColCount->setValue(v);
    });
    connect(SpinBoxColCount, &QSpinBox::valueChanged, this, [this](int) {
        if (FIgnorecount == 0)
            BuildPalette();
    });

    dBack = new QPushButton(QStringLiteral("Cancel"), this);
    dBack->setObjectName("dBack");
    dBack->setGeometry(618, 514, 104, 32);
    dNext = new QPushButton(QStringLiteral("Next"), this);
    dNext->setObjectName("dNext");
    dNext->setGeometry(734, 514, 104, 32);
    dNext->setDefault(true);
    connect(dNext, &QPushButton::clicked, this, [this] { dNextClick(); });
    connect(dBack, &QPushButton::clicked, this, [this] { dBackClick(); });

    FSlide = new QVariantAnimation(this);
    FSlide->setDuration(250);
    FSlide->setStartValue(0.0);
    FSlide->setEndValue(1.0);
    FSlide->setEasingCurve(QEasingCurve::InOutQuad);

    // Creation: only the editable frame, no hidden options, first page.
    rPrintCut->hide();
    rCutBox->hide();
    GradientsAndStrokesCheck->hide();
    cDrawSolid->hide();
    // The end of a slide to page 0: the first page in place, the second hidden.
    PlacePages(1, 0, 0);
}

TSVGLoadDlg::~TSVGLoadDlg()
{
    FSlide->stop();
    FFinalSvg = nullptr;
    // No wait is needed here: each job holds its own reference to the tree, and a released job has
    // no owner left to call.
    for (auto* job : {&FLoad, &FPreviewJob})
        if (*job)
            (*job)->Release();
}

void TSVGLoadDlg::done(int r)
{
    // The caller goes on with the tree: no worker may still read it.
    StopPreview();
    // Clears FLoad, so a ConnectSVG still waiting in its loop comes out as cancelled and without a
    // tree.
    CancelLoad();
    QDialog::done(r);
}

bool TSVGLoadDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Selecting the radio button leads to ChoiceChange through toggled. The press is consumed;
    // events without the property go on to the base class.
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant v = watched->property("choice");
        if (v.isValid()) {
            QRadioButton* r[3] = {rPrintAndCut, rCutOnly, rEditableSVG};
            r[std::clamp(v.toInt(), 0, 2)]->setChecked(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString SvgReadErrorText(TSvgReadError error)
{
    switch (error) {
    // No error gives an empty text, which callers can test for.
    case TSvgReadError::None: break;
    case TSvgReadError::Empty: return TransStr(QStringLiteral("(__The file is empty.__)"));
    case TSvgReadError::Damaged: return TransStr(QStringLiteral("(__The file is damaged or is not an SVG drawing.__)"));
    case TSvgReadError::TooLarge: return TransStr(QStringLiteral("(__The file is too large to import.__)"));
    case TSvgReadError::TooComplex:
        return TransStr(QStringLiteral(
            "(__The drawing is too complex to import (too many elements, entities or nesting levels).__)"));
    case TSvgReadError::PicturesTooLarge:
        return TransStrSubst(
            QStringLiteral("(__The pictures in this file are too large (over [count] million pixels in all).__)"),
            {QString::number(kSvgMaxTotalImagePixels / 1000000)});
    }
    return QString();
}

namespace {
// Runs the conversion on the calling thread, one slice at a time, with a turn of the event loop
// between slices. Returns null when the user cancels; the counters in turns are then those reached
// so far.
TRefPtr<TGroupShape> TurnSvgConversion(TSvgTreeConversion& conversion, QWidget* progressParent,
                                       TSvgConvertTurns* turns)
{
    // Stands in when the caller wants no counters, so the code below can write to t without
    // testing. t is cleared next, and a struct used twice starts afresh.
    TSvgConvertTurns local;
    TSvgConvertTurns& t = turns ? *turns : local;
    t = {};
    std::unique_ptr<QProgressDialog> progress;
    constexpr int kSteps = 1000;
    while (!conversion.Step(kSvgConvertSliceWork)) {
        ++t.Slices;
        t.LongestSliceWork = conversion.LongestStepWork();
        // The progress window appears only after a number of slices, so a short conversion never
        // flashes it.
        if (!progress && t.Slices >= kSvgConvertProgressAfterSlices) {
            progress = ShowBusyProgress(TransStr(QStringLiteral("(__Turning the drawing into shapes...__)")),
                                        QStringLiteral("SvgConvertProgress"), progressParent, kSteps);
            QObject::connect(progress.get(), &QProgressDialog::canceled, [&t] { t.Cancelled = true; });
            t.ProgressShown = true;
        }
        if (progress) {
            // The estimate is raised to at least 1 to keep the division defined. With 300 of 400
            // done the bar stands at 750; it stops at 999 even if the work passes the estimate, so
            // it never looks full before the end.
            const int64_t total = std::max<int64_t>(1, conversion.WorkEstimate());
            const int v = int(std::min<int64_t>(kSteps - 1, conversion.WorkDone() * kSteps / total));
            if (v != progress->value())
                progress->setValue(v);
        }
        // Until the progress window is there, user input stays queued, so nothing can be clicked
        // in the middle of the conversion. Afterwards all events must pass, or Cancel could not be
        // pressed.
        QCoreApplication::processEvents(progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (t.Cancelled)
            return nullptr;
    }
    // The slice that finishes the work leaves the loop before being counted, so it is added here.
    ++t.Slices;
    t.LongestSliceWork = conversion.LongestStepWork();
    return conversion.TakeResult();
}
} // namespace

// The tree is read between turns of the event loop, so the caller must keep it alive and unchanged
// until this returns.
TRefPtr<TGroupShape> ConvertSvgTreeTurning(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills,
                                               QWidget* progressParent, TSvgConvertTurns* turns)
{
    TSvgTreeConversion conversion(tree, UseLayerCol, StoreNativeFills);
    return TurnSvgConversion(conversion, progressParent, turns);
}

// Gives the caller's reference to the conversion, for callers that have no further use for the
// tree.
TRefPtr<TGroupShape> ConvertSvgTreeTurning(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills,
                                               QWidget* progressParent, TSvgConvertTurns* turns)
{
    TSvgTreeConversion conversion(std::move(tree), UseLayerCol, StoreNativeFills);
    return TurnSvgConversion(conversion, progressParent, turns);
}

// Reads the stream on a pool thread, copies the findings into turns, then converts the tree on the
// calling thread. A null result has three causes, told apart by turns: Cancelled is set, Read is
// false with ReadError, or Read is true and the conversion gave no shapes.
TRefPtr<TGroupShape> ImportSvgShapesTurning(const QByteArray& stream, float dpi, bool StoreNativeFills,
                                                QWidget* progressParent, TSvgImportTurns* turns)
{
    TSvgImportTurns local;
    TSvgImportTurns& t = turns ? *turns : local;
    t = {};
    // Shared with the worker, so that after Cancel this function can return at once while the
    // worker finishes with its own reference.
    auto read = std::make_shared<TSvgTreeRead>();
    read->bytes = stream;
    read->dpi = dpi;
    // Lives on this stack and has one use for the worker: a message sent to it ends the wait in
    // the loop below.
    QObject waker;
    read->waker = &waker;
    QThreadPool::globalInstance()->start([read] {
        // A reading cancelled before it began is skipped, yet it still reports finished.
        if (!read->cancel) {
            read->counts.cancel = &read->cancel;
            read->tree = LoadSvgMetafile(read->bytes, read->dpi, false, &read->counts, &read->error);
            read->counts.cancel = nullptr;
            // What the note says of the tree, counted here: the window's thread gives the tree up.
            if (read->tree && !read->cancel) {
                // The road reads no pictures: a picture element is one left out.
                read->holdsPictures = read->tree->HasImages() || SvgHoldsPictures(read->bytes);
                read->flattening = CountSvgFlattening(read->tree.Get());
                read->flattening.Text = SvgHoldsText(read->bytes);
                read->flattening.Effects = SvgHoldsEffects(read->bytes);
            }
        }
        std::lock_guard<std::mutex> g(read->lock);
        // Set after all results are written. The lock makes them visible to the caller that sees
        // the flag.
        read->finished = true;
        if (read->waker)
            QMetaObject::invokeMethod(read->waker, [] {}, Qt::QueuedConnection);
    });
    const auto finished = [&] {
        std::lock_guard<std::mutex> g(read->lock);
        return read->finished;
    };
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &waker, [&] {
        // The reading may have ended before this timer was handled; no window is opened then.
        if (finished())
            return;
        progress = ShowReadProgress(progressParent);
        t.ReadProgressShown = true;
        QObject::connect(progress.get(), &QProgressDialog::canceled, &waker, [&t] { t.Cancelled = true; });
    });
    later.start(kSvgReadProgressAfterMs);
    // The flags are worked out on each turn, so input is let through as soon as the progress
    // window exists. A wake-up posted between the test and the wait stays in the queue and ends
    // the wait at once.
    while (!t.Cancelled && !finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    progress.reset();
    {
        std::lock_guard<std::mutex> g(read->lock);
        // Cleared under the lock before waker leaves the stack; a worker that ends later finds
        // null and posts nothing.
        read->waker = nullptr;
    }
    if (t.Cancelled) {
        // The worker stops at its next check and drops what it read.
        read->cancel = true;
        return nullptr;
    }
    // Kept even when there is no tree, so SvgImportTurnsNote can say why.
    t.ReadError = read->error;
    TRefPtr<TMSvgObj> tree = std::move(read->tree);
    if (!tree)
        return nullptr;
    t.Read = true;
    t.PicturesOverCap = read->counts.picturesOverCap;
    t.PicturesLinked = read->counts.picturesLinked;
    t.OverBudget = read->counts.overBudget;
    t.ShapesOverRange = read->counts.shapesOverRange;
    t.HoldsPictures = read->holdsPictures;
    t.Flattening = read->flattening;
    TRefPtr<TGroupShape> shapes =
        ConvertSvgTreeTurning(std::move(tree), false, StoreNativeFills, progressParent, &t.Convert);
    // Cancel during the conversion counts as cancelling the whole import; Read stays true.
    t.Cancelled = t.Convert.Cancelled;
    return shapes;
}

QString SvgPicturesOverCapText(int32_t count)
{
    // The limit is shown in whole millions; the division drops any remainder.
    return TransStrSubst(
        QStringLiteral("(__Left out: [number] picture(s) in this file, each over [count] million pixels.__)"),
        {QString::number(count), QString::number(kSvgMaxImagePixels / 1000000)});
}

QString SvgPicturesLinkedText(int32_t count)
{
    return TransStrSubst(
        QStringLiteral("(__[number] picture(s) linked from outside this file are not read: a plain box stands in the place of each.__)"),
        {QString::number(count)});
}

QString SvgOverBudgetText()
{
    return TransStrSubst(
        QStringLiteral("(__Left out: the rest of this file's shapes, past the [count] shapes or the points one import can hold.__)"),
        {QString::number(kSvgMaxNodes)});
}

QString SvgShapesOverRangeText(int32_t count)
{
    return TransStrSubst(QStringLiteral("(__Left out: [number] shape(s) in this file, too large or too far away to edit.__)"),
                         {QString::number(count)});
}

QString SvgLeftOutNote(int32_t picturesOverCap, int32_t picturesLinked, bool overBudget, int32_t shapesOverRange,
                       const QString& Then)
{
    // Each loss adds one sentence, Then comes last, and single spaces join them. With no loss and
    // an empty Then the result is empty, and the dialog hides its label.
    QStringList lines;
    if (picturesOverCap > 0)
        lines << SvgPicturesOverCapText(picturesOverCap);
    if (picturesLinked > 0)
        lines << SvgPicturesLinkedText(picturesLinked);
    if (overBudget)
        lines << SvgOverBudgetText();
    if (shapesOverRange > 0)
        lines << SvgShapesOverRangeText(shapesOverRange);
    if (!Then.isEmpty())
        lines << Then;
    return lines.join(QLatin1Char(' '));
}

QString SvgImportTurnsNote(const QByteArray& stream, const TSvgImportTurns& turns, bool inserted)
{
    // The user stopped the import and needs no explanation.
    if (turns.Cancelled)
        return QString();
    // A reading that failed without naming an error is reported as damaged, so the user is never
    // left without a reason.
    if (!turns.Read)
        return SvgReadErrorText(turns.ReadError == TSvgReadError::None ? TSvgReadError::Damaged : turns.ReadError);
    // When nothing was inserted, the reason for that follows the list of what was left out.
    const QString leftOut =
        SvgLeftOutNote(turns.PicturesOverCap, turns.PicturesLinked, turns.OverBudget, turns.ShapesOverRange,
                       inserted ? QString() : SvgNothingImportsNote(stream, true, turns.HoldsPictures, false));
    if (!inserted)
        return leftOut;
    // What is left out of the shapes inserted; how their colours flatten is the road's own rule.
    TSvgFlattening f = turns.Flattening;
    f.Gradients = 0;
    f.Translucent = 0;
    const QString flattened = SvgFlattenedNote(f, false, false);
    // The space goes in only when both parts have text.
    return leftOut.isEmpty() || flattened.isEmpty() ? leftOut + flattened : leftOut + QLatin1Char(' ') + flattened;
}

// Reads the stream, waits for the end and sets up the whole form for it. The result says whether
// there is a print-and-cut picture, not whether the tree was read. The stream is read again after
// the event loop has turned, so the caller must keep it alive until this returns.
bool TSVGLoadDlg::ConnectSVG(const QByteArray* stream)
{
    if (!stream)
        return false;
    // Earlier jobs are let go before any field is cleared; a late message from them then no longer
    // matches and is dropped.
    CancelLoad();
    if (FPreviewJob) {
        FPreviewJob->Release();
        FPreviewJob.reset();
    }
    FSVGStream = stream;
    FFinalSvg = nullptr;
    FSvgTree.Reset();
    FPrintBM.reset();
    FPreviewBM.reset();
    FTreeNodes = 0;
    FTreeEntries = 0;
    FSrcColList.clear();
    FDstColArr.clear();
    FHasImgs = false;
    // Cleared after CancelLoad above, which sets it when it drops a running load.
    FLoadCancelled = false;
    FReadError = TSvgReadError::None;
    FPicturesOverCap = 0;
    FPicturesLinked = 0;
    FOverBudget = false;
    FShapesOverRange = 0;

    auto job = std::make_shared<TSvgDialogJob>();
    job->owner = this;
    // The worker gets its own QByteArray, so it does not depend on the caller's pointer.
    job->bytes = *stream;
    job->beforeRead = FBeforeRead;
    job->box = Preview->size();
    // Set before the job starts, because LoadDone accepts only the job held here.
    FLoad = job;
    StartJob(job, &TSVGLoadDlg::LoadDone, RunLoad);

    // The window's event loop turns while the worker reads; user input waits until the progress
    // window (application modal, with Cancel) shows after a moment.
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, this, [&] {
        if (!FLoad)
            return;
        progress = ShowReadProgress(parentWidget());
        connect(progress.get(), &QProgressDialog::canceled, this, [this] { CancelLoad(); });
    });
    later.start(kSvgReadProgressAfterMs);
    // Ends when LoadDone or CancelLoad clears FLoad. Both run from events handled in this loop, so
    // the wait always wakes for them.
    while (FLoad)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    progress.reset();

    FHasImgs = FSvgTree && FSvgTree->HasImages();
    // Part of the preview key, so a picture of the previous file can never pass for one of this
    // file, even with equal options.
    ++FTreeGeneration;
    // Must come before the notes, which depend on whether any colour was found.
    CollectColors();
    QString note = FLoadCancelled ? QString() : SvgNothingImportsNote(*stream, FSvgTree.Get(), !FSrcColList.empty());
    if (FSvgTree)
        note = SvgLeftOutNote(FPicturesOverCap, FPicturesLinked, FOverBudget, FShapesOverRange, note);
    LbNothingImports->setText(note);
    LbNothingImports->setVisible(!note.isEmpty());
    FFlattening = FSvgTree && !FLoadCancelled ? CountSvgFlattening(FSvgTree.Get()) : TSvgFlattening{};
    // Text beside shapes: the note for a file of text alone is said above.
    FFlattening.Text = FSvgTree && !FLoadCancelled && !FSrcColList.empty() && SvgHoldsText(*stream);
    FFlattening.Effects = FSvgTree && !FLoadCancelled && !FSrcColList.empty() && SvgHoldsEffects(*stream);
    if (FHasImgs) {
        cIncludeImgs->show();
        cDrawSolid->setChecked(true);
        FIsRawEditMode = true;
    } else {
        cIncludeImgs->hide();
    }
    // Setting a button that is already checked emits nothing, so ChoiceChange is called directly
    // in that case; either way it runs for the new file.
    if (rEditableSVG->isChecked())
        ChoiceChange();
    else
        rEditableSVG->setChecked(true);
    BuildPalette();
    return FPrintBM != nullptr;
}

void TSVGLoadDlg::CancelLoad()
{
    if (!FLoad)
        return;
    // Releasing stops the worker at its next check, and clearing FLoad ends the wait in
    // ConnectSVG. With no load under way the function returns early and an already loaded tree is
    // kept.
    FLoad->Release();
    FLoad.reset();
    FLoadCancelled = true;
    FSvgTree.Reset();
    FPrintBM.reset();
    FReadError = TSvgReadError::None;
}

void TSVGLoadDlg::LoadDone(const std::shared_ptr<TSvgDialogJob>& job)
{
    // A message from a cancelled or replaced reading may still be in the queue; it is ignored.
    if (job != FLoad)
        return;
    // This ends the loop in ConnectSVG, but the loop tests it only after this handler has
    // returned, when all results are in place. The worker is done with the job, so its fields are
    // read without the lock.
    FLoad.reset();
    FSvgTree = job->tree;
    FReadError = job->error;
    FPrintBM = std::move(job->picture);
    FTreeNodes = job->nodes;
    FTreeEntries = job->entries;
    FPicturesOverCap = job->picturesOverCap;
    FPicturesLinked = job->picturesLinked;
    FOverBudget = job->overBudget;
    FShapesOverRange = job->shapesOverRange;
}

// Spells out everything the preview picture depends on. Third file, images present and shown,
// editing, one colour: "3 425x444 11101 ffcc0000". An option added to the preview state must be
// added here too, or the old picture would stay on screen.
QByteArray TSVGLoadDlg::PreviewKey() const
{
    QByteArray k;
    const QSize box = Preview->size();
    k += QByteArray::number(FTreeGeneration) + ' ' + QByteArray::number(box.width()) + 'x' +
         QByteArray::number(box.height()) + ' ';
    for (bool b : {cIncludeImgs->isChecked(), cDrawSolid->isChecked(), FIsRawEditMode,
                   rCutOnly->isChecked() && cWantRego->isChecked(), FHasImgs && cIncludeImgs->isChecked()})
        k += b ? '1' : '0';
    for (uint32_t c : FDstColArr)
        k += ' ' + QByteArray::number(c, 16);
    return k;
}

void TSVGLoadDlg::RequestPreview()
{
    const QByteArray key = PreviewKey();
    // A picture for these very options is already being drawn, so repeated repaints do not start
    // it again.
    if (!FSvgTree || (FPreviewJob && FPreviewJob->key == key))
        return;
    // The older drawing is dropped without waiting; its picture would be out of date.
    if (FPreviewJob)
        FPreviewJob->Release();
    auto job = std::make_shared<TSvgDialogJob>();
    job->owner = this;
    job->tree = FSvgTree;
    job->key = key;
    TSvgPreviewState& st = job->state;
    st.box = Preview->size();
    st.includeImgs = cIncludeImgs->isChecked();
    st.drawSolid = cDrawSolid->isChecked();
    st.rawEdit = FIsRawEditMode;
    st.marks = rCutOnly->isChecked() && cWantRego->isChecked();
    st.boundsWithImages = FHasImgs && st.includeImgs;
    // The options and the palette are copied into the job, so later changes in the window do not
    // reach a worker in mid-drawing.
    st.palette = FDstColArr;
    if (FTreeNodes <= kSvgPreviewAtOnceMaxNodes && FTreeEntries <= kSvgPreviewAtOnceMaxEntries) {
        // A small drawing costs less than handing it over: drawn here, at once.
        job->picture = RenderTreePicture(*job->tree, job->state, job->cancel, job->smooth, job->plain);
        // Set even for a drawing made here, because PreviewDone accepts only the job held in this
        // field. The picture is then stored on return, and the paint that asked for it can show
        // it.
        FPreviewJob = job;
        PreviewDone(job);
        return;
    }
    FPreviewJob = job;
    StartJob(job, &TSVGLoadDlg::PreviewDone,
             [](TSvgDialogJob& j) { j.picture = RenderTreePicture(*j.tree, j.state, j.cancel, j.smooth, j.plain); });
}

void TSVGLoadDlg::PreviewDone(const std::shared_ptr<TSvgDialogJob>& job)
{
    if (job != FPreviewJob)
        return;
    FPreviewJob.reset();
    if (!job->picture)
        return;
    FPreviewBM = std::move(job->picture);
    // The key comes from the job, not from the present options. If those changed while the worker
    // drew, the next paint sees the difference and asks again.
    FPreviewBMKey = job->key;
    ++FPreviewRenders;
    FPreviewSmoothEntries = job->smooth;
    FPreviewPlainEntries = job->plain;
    Preview->update();
}

// Returns only when no preview worker reads the tree any longer, so the tree may be changed or
// given away afterwards.
void TSVGLoadDlg::StopPreview()
{
    if (!FPreviewJob)
        return;
    const std::shared_ptr<TSvgDialogJob> job = std::move(FPreviewJob);
    job->Release();
    // A job under way stops at its next node.
    std::unique_lock<std::mutex> g(job->lock);
    // Release has set cancel already. A job not yet started will see that under this same lock and
    // never touch the tree, so only a started one is waited for.
    job->cv.wait(g, [&] { return job->finished || !job->started; });
}

// Stores the layer colour in every node, 0 included, and gathers the distinct ones in ascending
// order. dNextClick later maps the stored colours to the palette.
void TSVGLoadDlg::CollectColors()
{
    FSrcColList.clear();
    std::vector<TMSvgObj*> stack;
    if (FSvgTree)
        stack.push_back(FSvgTree.Get());
    while (!stack.empty()) {
        TMSvgObj* n = stack.back();
        stack.pop_back();
        const uint32_t c = NodeLayerColor(n);
        n->SetColorLayer(c);
        if (c != 0)
            FSrcColList.push_back(c);
        for (int32_t i = n->ChildrenCount() - 1; i >= 0; --i)
            stack.push_back(n->GetChild(i));
    }
    std::sort(FSrcColList.begin(), FSrcColList.end());
    FSrcColList.erase(std::unique(FSrcColList.begin(), FSrcColList.end()), FSrcColList.end());
    // Slider and spin box begin at 1, so a drawing without colours still gives them a valid range.
    const int n = std::max<int>(1, int(FSrcColList.size()));
    // Changing the maximum can itself change the value; the counter keeps that from building a
    // palette halfway through. ConnectSVG builds it once at the end.
    ++FIgnorecount;
    TrackBarColCount->setMaximum(n);
    TrackBarColCount->setValue(n);
    SpinBoxColCount->setMaximum(n);
    SpinBoxColCount->setValue(n);
    --FIgnorecount;
    // A drawing of pictures alone has no colour layer either, so Next is disabled for it too.
    dNext->setEnabled(!FSrcColList.empty());
}

// Reduces the source colours to the number in the spin box and shows the swatches. It always
// starts from FSrcColList, so raising the number again brings colours back.
void TSVGLoadDlg::BuildPalette()
{
    pbcols->hide();
    if (FSrcColList.empty()) {
        Preview->update();
        return;
    }
    std::vector<uint32_t> pal = BuildImportPalette(FSrcColList, SpinBoxColCount->value());
    // An empty result means the quantiser failed: the previous palette stays, the swatches remain
    // hidden and the count cannot be changed.
    if (!pal.empty()) {
        FDstColArr = std::move(pal);
        pbcols->show();
        // The quantiser may return fewer colours than asked, say 57 for 60; both controls then
        // show 57. Without the counter, setting the spin box would call this function again.
        ++FIgnorecount;
        SpinBoxColCount->setValue(int(FDstColArr.size()));
        TrackBarColCount->setValue(int(FDstColArr.size()));
        --FIgnorecount;
        SpinBoxColCount->setEnabled(true);
        TrackBarColCount->setEnabled(true);
    } else {
        SpinBoxColCount->setEnabled(false);
        TrackBarColCount->setEnabled(false);
    }
    // Nine swatches to a row, rounded up: 9 colours need 1 row, 10 need 2, and 20 need 3, which is
    // 108 pixels.
    pbcols->resize(9 * 36, 36 * int((FDstColArr.size() + 8) / 9));
    pbcols->update();
    Preview->update();
}

// Brings frames, button text, notes and preview mode in line with the chosen radio button.
void TSVGLoadDlg::ChoiceChange()
{
    const bool cut = rCutOnly->isChecked(), edit = rEditableSVG->isChecked();
    cDrawSolid->setVisible(cut);
    rPrintCut->setVisible(rPrintAndCut->isChecked());
    rCutBox->setVisible(cut);
    rEditable->setVisible(edit);
    FIsRawEditMode = edit;
    dNext->setText(edit ? TransStr(QStringLiteral("(__Apply__)")) : TransStr(QStringLiteral("(__Next__)")));
    // Editing starts with filled shapes and cutting with outlines; the check box is visible only
    // for cutting, where the user may change it.
    cDrawSolid->setChecked(edit);
    ShowFlattenedNote();
    Preview->update();
}

// What the chosen import does not keep of the file's look: the printed picture of print and cut keeps
// it all, editable artwork keeps fill gradients; unseen shapes are left out of every choice's shapes.
void TSVGLoadDlg::ShowFlattenedNote()
{
    const bool print = rPrintAndCut->isChecked(), edit = rEditableSVG->isChecked();
    const QString note = SvgFlattenedNote(FFlattening, print || edit, print);
    LbFlattened->setText(note);
    LbFlattened->setVisible(!note.isEmpty());
}

bool TSVGLoadDlg::CanCutProceed()
{
    return ModalMessageDlg(
               TransStr(QStringLiteral(
                   "(__If you load cut-only shapes, the Print and Cut items will be discarded\\n\\nDo you wish to proceed?__)")),
               mtConfirmation, mbYes | mbNo, 0) == mrYes;
}

bool TSVGLoadDlg::CanPrintProceed()
{
    return ModalMessageDlg(
               TransStr(QStringLiteral(
                   "(__If you load a Print and Cut shape, and existing Cut only shapes will be discarded\\n\\nDo you wish to proceed?__)")),
               mtConfirmation, mbYes | mbNo, 0) == mrYes;
}

// Asks only when the import would push out work of the other kind: printing into a cut-only job,
// or cutting into a print-only one. A refusal keeps the dialog open.
bool TSVGLoadDlg::CanProceedWithJobType()
{
    if (!WarnIfMixedJob)
        return true;
    if (rPrintAndCut->isChecked())
        return CurrJobIsCutOnly ? CanPrintProceed() : true;
    return CurrJobIsPrintOnly ? CanCutProceed() : true;
}

void TSVGLoadDlg::dNextClick()
{
    // Clicks during a slide are ignored, since FPage already names the page still coming in.
    if (FSlidingtabs > 0)
        return;
    if (FPage == 0) {
        if (rEditableSVG->isChecked()) {
            // Editable artwork takes the tree with its layer colours unmapped and asks no question
            // about the job's type.
            FFinalSvg = FSvgTree.Get();
            GradientsAndStrokesCheck->setChecked(true);
            done(mrOk);
        } else if (rCutOnly->isChecked()) {
            SlideTo(1);
            dBack->setText(TransStr(QStringLiteral("(__Previous__)")));
            dNext->setText(TransStr(QStringLiteral("(__Apply__)")));
            // The second page starts with outlines, which show where the layers are cut.
            cDrawSolid->setChecked(false);
        } else if (rPrintAndCut->isChecked()) {
            // Print and cut does not set FFinalSvg; its result is the printed picture.
            if (CanProceedWithJobType())
                done(mrOk);
        }
        return;
    }
    if (!CanProceedWithJobType() || FDstColArr.empty() || !FSvgTree)
        return;
    std::vector<TMSvgObj*> stack{FSvgTree.Get()};
    while (!stack.empty()) {
        TMSvgObj* n = stack.back();
        stack.pop_back();
        // Nodes without a layer stay at 0. A preview worker may still be drawing at this moment,
        // but it takes its colours from the brushes and not from this field.
        if (n->ColorLayer() != 0)
            n->SetColorLayer(NearestPaletteColor(FDstColArr, n->ColorLayer()) | 0xFF000000u);
        for (int32_t i = 0; i < n->ChildrenCount(); ++i)
            stack.push_back(n->GetChild(i));
    }
    FFinalSvg = FSvgTree.Get();
    done(mrOk);
}

void TSVGLoadDlg::dBackClick()
{
    if (FSlidingtabs > 0)
        return;
    // Set before the page is tested, for both ways out. From the second page the text is "Next",
    // because the first page it returns to has cutting chosen, which needs another step.
    dNext->setText(rEditableSVG->isChecked() && FPage == 0 ? TransStr(QStringLiteral("(__Apply__)"))
                                                           : TransStr(QStringLiteral("(__Next__)")));
    if (FPage == 0) {
        done(mrCancel);
        return;
    }
    SlideTo(0);
    dBack->setText(TransStr(QStringLiteral("(__Cancel__)")));
}

void TSVGLoadDlg::PlacePages(double t, int from, int to)
{
    // Page 0 lies left of page 1; t runs from the old page to the new one.
    const double x0 = from == 0 ? 0 : -kPageW, x1 = to == 0 ? 0 : -kPageW;
    // The pages move as one strip. Halfway from page 0 to page 1, x runs from 0 to -388 and stands
    // at -194, so the second page begins at 194.
    const int x = int(std::lround(x0 + (x1 - x0) * t));
    TabItemMask->move(x, 0);
    TabItemSmooth->move(x + kPageW, 0);
    // Out of sight, a page is hidden: Tab never takes the focus there.
    TabItemMask->setVisible(t < 1 || to == 0);
    TabItemSmooth->setVisible(t < 1 || to == 1);
}

void TSVGLoadDlg::SlideTo(int page)
{
    const int from = FPage;
    // Takes the new value before the animation starts; FSlidingtabs marks the time until the page
    // is really in place.
    FPage = page;
    ++FSlidingtabs;
    // The handlers of the last slide carry its own start and end pages, so they are removed before
    // new ones are connected.
    FSlide->disconnect(this);
    connect(FSlide, &QVariantAnimation::valueChanged, this,
            [this, from, page](const QVariant& v) { PlacePages(v.toDouble(), from, page); });
    connect(FSlide, &QVariantAnimation::finished, this, [this, from, page] {
        // Places the pages exactly at the end, which also hides the one that has slid out.
        PlacePages(1, from, page);
        FSlidingtabs = 0;
    });
    FSlide->start();
}

void TSVGLoadDlg::PreviewPaint(QPainter& p)
{
    const QRectF box(0, 0, Preview->width(), Preview->height());
    p.fillRect(box, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    if (rPrintAndCut->isChecked()) {
        if (FPrintBM) {
            // The picture was made for the size the preview had at reading time, so it is centred
            // in the present one.
            const QPointF at((box.width() - FPrintBM->width()) / 2, (box.height() - FPrintBM->height()) / 2);
            p.drawImage(at, *FPrintBM);
        }
    } else if (FSvgTree) {
        // The picture for these options, drawn once on a worker; meanwhile the last one stays.
        if (!FPreviewBM || FPreviewBMKey != PreviewKey())
            RequestPreview();
        if (FPreviewBM)
            p.drawImage(QPointF(0, 0), *FPreviewBM);
    }
    p.resetTransform();
    QPen frame(Argb(0xFFC0C0C0), 1);
    frame.setCosmetic(true);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel pen draws its right and bottom lines at the far edge, so the frame is made one
    // pixel smaller to stay inside the widget.
    p.drawRect(box.adjusted(0, 0, -1, -1));
}

void TSVGLoadDlg::pbcolsPaint(QPainter& p)
{
    // Cells lie 36 pixels apart and are filled to 35, which leaves a thin gap. Index 10 falls in
    // column 1 of row 1, at (36, 36).
    for (size_t i = 0; i < FDstColArr.size(); ++i)
        p.fillRect(QRect(int(i % 9) * 36, int(i / 9) * 36, 35, 35), Argb(FDstColArr[i] | 0xFF000000u));
}

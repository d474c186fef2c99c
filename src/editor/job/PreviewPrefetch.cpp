#include "editor/job/PreviewPrefetch.h"

#include "editor/job/JobHost.h"
#include "editor/job/PreviewPng.h"
#include "editor/view/EditorHost.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/files/DocBody.h"
#include "document/files/KvrArchive.h"
#include "foundation/geometry/PosVector.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/LayeredPicture.h"
#include "render/gl/PaintRecording.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <thread>
#include <xxhash.h>

bool TPreviewKey::operator==(const TPreviewKey& o) const
{
    return BodyHigh == o.BodyHigh && BodyLow == o.BodyLow && SameSurroundings(o);
}

bool TPreviewKey::SameSurroundings(const TPreviewKey& o) const
{
    return Valid && o.Valid && PaperMarks == o.PaperMarks && PrintPage == o.PrintPage && PageMarks == o.PageMarks &&
           std::memcmp(&Area, &o.Area, sizeof Area) == 0 && std::memcmp(&PrintArea, &o.PrintArea, sizeof PrintArea) == 0 &&
           std::memcmp(&CutArea, &o.CutArea, sizeof CutArea) == 0;
}

namespace {
TPreviewKey KeyForBodyHash(const XXH128_hash_t& h, const IEditorHost& Host, const IJobHost& FilesHost)
{
    TPreviewKey k;
    k.BodyHigh = h.high64;
    k.BodyLow = h.low64;
    k.Area = Host.GetAllJobBounds();
    k.PrintArea = Host.CalcPrintArtworkBounds();
    k.CutArea = ShapeUnit().CutAreaRect;
    k.PrintPage = PrintPageEnabled();
    k.PageMarks = ShapeUnit().CurrentHasPageMarks;
    k.PaperMarks = FilesHost.HasPrintArtwork();
    k.Valid = true;
    return k;
}
} // namespace

TEncodedPreview EncodePreview(const QImage& Picture, bool WithThumb)
{
    TEncodedPreview e;
    // Qt's bytes, with the rows' filters chosen in one pass (PreviewPng.h); Qt itself for a picture
    // that writer does not take.
    e.Png = PreviewPngBytes(Picture);
    QBuffer png(&e.Png);
    if ((e.Png.isEmpty() && (!png.open(QIODevice::WriteOnly) || !Picture.save(&png, "PNG"))) ||
        !BuildKvrPreviewArchive(e.Png, e.PngArchive)) {
        e = TEncodedPreview();
        return e;
    }
    if (WithThumb)
        e.Thumb = PreviewThumbBytes(Picture);
    return e;
}

QByteArray PreviewThumbBytes(const QImage& Picture)
{
    QByteArray bytes;
    QBuffer thumb(&bytes);
    if (!thumb.open(QIODevice::WriteOnly) || !Picture.convertToFormat(QImage::Format_RGB32).save(&thumb, "JPG"))
        bytes.clear();
    return bytes;
}

TPreviewKey PreviewKeyFor(const QByteArray& Body, const IEditorHost& Host, const IJobHost& FilesHost)
{
    return KeyForBodyHash(XXH3_128bits(Body.constData(), size_t(Body.size())), Host, FilesHost);
}

bool PreviewDrawsBody(IEditorHost& Host, TShapeDoc* Doc)
{
    return Doc && Host.ShapeList() && Host.ShapeList() == Doc->ShapeList();
}

// --- One picture, in steps ------------------------------------------------------------------------

namespace {
constexpr int32_t PreviewGroupSplit = 64; // members of a group that a slice may end between
// A large design's picture is recorded in layers of its shapes, as many as this (fewer when a layer
// would have fewer shapes than the least below), which other threads replay. A design of no more
// than the least is drawn straight into the bitmap, as it always was.
constexpr int32_t PreviewLayersWanted = 8;
constexpr int32_t PreviewLeastLayerShapes = 500;

int32_t PreviewThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return int32_t(std::clamp(n > 1 ? n - 1 : 1u, 1u, 4u));
}
} // namespace

struct TPreviewDrawing::TState {
    int32_t Width = 0;
    TGLBitmap Bitmap;
    // Layered drawing: the layer being recorded and the layers given to the threads. Drawn straight
    // into the bitmap instead (Direct) when a recording would not replay the same.
    std::unique_ptr<TPaintRecording> Layer;
    std::unique_ptr<TLayeredPicture> Layers;
    bool Direct = false;
    int32_t LayerShapes = 0, LayerEnd = 0; // shapes of the list a layer holds; where this one ends
    std::unique_ptr<TGLGraphics> Graphics; // on the layer or the bitmap: goes before them
    TDrawState Draw;
    IMatrix M;
    TRefList* List = nullptr;
    int32_t Count = 0, Next = 0;
    // The large groups drawn member by member, outermost first: the member to go on with, and the
    // draw state the group's own drawing would give back at its end.
    struct TGroupAt {
        TRefPtr<TShape> Group;
        int32_t Next = 0;
        std::unique_ptr<TDrawState> Saved;
    };
    std::vector<TGroupAt> Groups;
    bool Broken = false;

    // From the first shape: the bitmap cleared, the draw state fresh.
    bool Begin()
    {
        if (Graphics)
            Graphics->SetDrawState(nullptr);
        Graphics.reset();
        Layer.reset();
        Layers.reset();
        Groups.clear();
        Next = 0;
        LayerEnd = LayerShapes;
        Bitmap.SetSize(Width, Width);
        Bitmap.Clear(0xFFFFFFFF);
        Draw = TDrawState();
        Draw.IsFinal = true;
        Draw.IsFillOnly = true;
        Draw.IsCutOnly = false;
        Draw.IsWireFrame = false;
        Draw.ImageAlpha = 1;
        if (Direct) {
            Graphics = TGLGraphics::CreateFromBitmap(&Bitmap);
        } else if (Bitmap.BM()) {
            Layers = std::make_unique<TLayeredPicture>(*Bitmap.BM(), PreviewThreads());
            NewLayer();
        }
        if (!Graphics)
            return false;
        Graphics->SetDrawState(&Draw);
        return true;
    }
    void NewLayer()
    {
        Layer = std::make_unique<TPaintRecording>(*Bitmap.BM());
        Graphics = TGLGraphics::CreateOn(Layer.get(), Width, Width);
    }
    // Hands the layer recorded to the threads; false when it would not replay the same (the
    // drawing then starts again, straight into the bitmap).
    bool CloseLayer()
    {
        Graphics->SetDrawState(nullptr);
        Graphics.reset();
        if (!Layer->Faithful() || !Layer->SourceOverOnly())
            return false;
        Layers->Add(std::move(Layer));
        return true;
    }
};

TPreviewDrawing::TPreviewDrawing(IEditorHost& Host, IJobHost& FilesHost, int32_t Width)
    : FHost(Host), FFilesHost(FilesHost), F(std::make_unique<TState>())
{
    F->Width = Width;
    TBounds2D area = FHost.GetAllJobBounds();
    if (!BoundsValid(area))
        area = MakeBoundsXY(0, 0, 10, 10);
    area = BoundsInflate(area, 15);
    // Fit the grown area into the square, keeping its aspect ratio, centred.
    const float w = BoundsWidth(area), h = BoundsHeight(area);
    const float s = std::min(float(Width) / w, float(Width) / h);
    const float fw = w * s, fh = h * s;
    const TBounds2D fitted = MakeBoundsXY((Width - fw) / 2, (Width - fh) / 2, (Width + fw) / 2, (Width + fh) / 2);
    F->M = PosVecToMatrixObj(AffineBoundsToBounds(area, fitted));
    F->List = FHost.ShapeList();
    F->Count = F->List ? F->List->Count() : 0;
    F->LayerShapes = std::max(PreviewLeastLayerShapes, (F->Count + PreviewLayersWanted - 1) / PreviewLayersWanted);
    F->Direct = F->Count <= F->LayerShapes;
    if (!F->Begin())
        F->Broken = true;
}

TPreviewDrawing::~TPreviewDrawing()
{
    if (F->Graphics)
        F->Graphics->SetDrawState(nullptr);
}

TPreviewDrawing::TStep TPreviewDrawing::DrawShapes(int32_t Count, int32_t BudgetMs)
{
    if (F->Broken)
        return TStep::Broken;
    if (FHost.ShapeList() != F->List || (F->List && F->List->Count() != F->Count)) {
        F->Broken = true;
        return TStep::Broken;
    }
    if (!F->Graphics) // every shape drawn
        return TStep::Done;
    QElapsedTimer clock;
    if (BudgetMs > 0)
        clock.start();
    // A layer that would not replay the same: the picture is drawn again from the first shape,
    // straight into the bitmap.
    auto drawDirect = [this] {
        F->Direct = true;
        if (!F->Begin())
            F->Broken = true;
        return !F->Broken;
    };
    for (int32_t n = 0; n < Count;) {
        TShape* s = nullptr;
        if (!F->Groups.empty()) {
            TState::TGroupAt& g = F->Groups.back();
            if (g.Next >= g.Group->GetCount()) {
                F->Draw.RestoreFrom(g.Saved.get());
                F->Groups.pop_back();
                continue;
            }
            s = g.Group->GetChild(g.Next++);
        } else if (F->Next < F->Count) {
            s = ShapeAt(*F->List, F->Next++);
        } else {
            break;
        }
        // As the group's own drawing does, with a slice free to end between its members.
        if (GroupDrawnMemberByMember(s, PreviewGroupSplit)) {
            F->Groups.push_back({TRefPtr<TShape>(s), 0, F->Draw.Clone()});
            continue;
        }
        s->DrawTo(F->Graphics.get(), F->M);
        ++n;
        // A layer ends with a shape of the list, not within a group drawn member by member.
        if (F->Layer && F->Groups.empty() && F->Next >= F->LayerEnd && F->Next < F->Count) {
            F->LayerEnd += F->LayerShapes;
            if (!F->CloseLayer()) {
                if (!drawDirect())
                    return TStep::Broken;
                continue;
            }
            F->NewLayer();
            F->Graphics->SetDrawState(&F->Draw);
        }
        if (BudgetMs > 0 && clock.elapsed() >= BudgetMs)
            break;
    }
    if (F->Next < F->Count || !F->Groups.empty())
        return TStep::More;
    // The last layer goes to the threads at once.
    if (F->Layer) {
        if (!F->CloseLayer())
            return drawDirect() ? TStep::More : TStep::Broken;
        return TStep::Done;
    }
    F->Graphics->SetDrawState(nullptr);
    F->Graphics.reset();
    return TStep::Done;
}

bool TPreviewDrawing::Ready() const
{
    return !F->Broken && !F->Graphics && (!F->Layers || F->Layers->Ready());
}

bool TPreviewDrawing::WaitReady(int32_t Ms) const
{
    return !F->Broken && !F->Graphics && (!F->Layers || F->Layers->WaitReady(Ms));
}

int32_t TPreviewDrawing::Layers() const
{
    return F->Layers ? F->Layers->Layers() : 0;
}

std::unique_ptr<QImage> TPreviewDrawing::Finish()
{
    if (F->Broken || F->Graphics)
        return nullptr;
    if (F->Layers) {
        *F->Bitmap.BM() = F->Layers->Finish();
        F->Layers.reset();
    }
    const TBounds2D pb = FHost.CalcPrintArtworkBounds();
    if (FFilesHost.HasPrintArtwork() && BoundsValid(pb) && F->Bitmap.BM()) {
        // Print-and-cut corner marks: always black, length scaled by the matrix.
        QPainter p(F->Bitmap.BM());
        p.setRenderHint(QPainter::Antialiasing);
        const IMatrix& M = F->M;
        const float sc = M->GetScale();
        const float L = ArmsMarkLength * sc;
        p.setPen(QPen(Qt::black, std::max(1.0f, 1.5f * sc)));
        const TPointF mn = M->toPt(pb.Min), mx = M->toPt(pb.Max);
        const float x0 = std::min(mn.X, mx.X), x1 = std::max(mn.X, mx.X);
        const float y0 = std::min(mn.Y, mx.Y), y1 = std::max(mn.Y, mx.Y);
        const QLineF ticks[8] = {{x0, y0, x0 + L, y0}, {x1, y0, x1 - L, y0}, {x0, y1, x0 + L, y1},
                                 {x1, y1, x1 - L, y1}, {x0, y0, x0, y0 + L}, {x0, y1, x0, y1 - L},
                                 {x1, y0, x1, y0 + L}, {x1, y1, x1, y1 - L}};
        p.drawLines(ticks, 8);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::black);
        const TPointF a = M->toPt(pb.Min.X + 5, pb.Max.Y + 5), b = M->toPt(pb.Min.X + 6.5f, pb.Max.Y + 8),
                      c = M->toPt(pb.Min.X + 3.5f, pb.Max.Y + 8);
        const QPointF tri[3] = {{a.X, a.Y}, {b.X, b.Y}, {c.X, c.Y}};
        p.drawPolygon(tri, 3);
    }
    return F->Bitmap.ReleaseBM();
}

// --- Drawn ahead while idle -----------------------------------------------------------------------

namespace {
constexpr int32_t PreviewWidth = 600;
constexpr int32_t QuietAfterInputMs = 1500;
constexpr int32_t SliceBudgetMs = 8;
constexpr int32_t ViewFirstMs = 50;

bool IsInput(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(e)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}
} // namespace

// The body written a slice at a time into a hash. Between slices the process-wide record ids and
// picture names are other writers', so the check keeps its own.
struct TPreviewPrefetch::TBodyCheck {
    using TNames = std::vector<std::pair<ISharedBM, QByteArray>>;
    TShapeDoc* Doc = nullptr;
    uint64_t Input = 0;
    TDocStamp Stamp;
    TMemoryStream Bytes;
    std::unique_ptr<TDocBodyWriter> Writer;
    XXH3_state_t* Hash = XXH3_createState();
    // The same body with the header a File > Save writes (it first sets the document's page media
    // and job type from the window's): the header's bytes go in place of the first slice's.
    XXH3_state_t* HashAsSaved = XXH3_createState();
    QByteArray HeaderAsSaved;
    uint32_t RecordIDs = 0;
    TNames Names;

    static TNames NamesNow()
    {
        TNames names;
        for (const ISharedBM& bm : SharedImages().Images())
            if (bm && !bm->GetNameID().isEmpty())
                names.emplace_back(bm, bm->GetNameID());
        return names;
    }
    static void PutNames(const TNames& Names)
    {
        SharedImages().ResetNames();
        for (const auto& [bm, name] : Names)
            bm->SetNameID(name);
    }

    ~TBodyCheck()
    {
        Writer.reset();
        XXH3_freeState(Hash);
        XXH3_freeState(HashAsSaved);
    }
    // Runs Write with the check's own record ids, then hashes and lets go of what it wrote.
    template <class F>
    void Slice(F&& Write)
    {
        const uint32_t outside = RecordIDCounter();
        const TNames outsideNames = NamesNow();
        SetRecordIDCounter(RecordIDs);
        PutNames(Names);
        auto giveBack = [&] {
            RecordIDs = RecordIDCounter();
            Names = NamesNow();
            SetRecordIDCounter(outside);
            PutNames(outsideNames);
        };
        try {
            Write();
        } catch (...) {
            giveBack();
            throw;
        }
        giveBack();
        XXH3_128bits_update(Hash, Bytes.Data().constData(), size_t(Bytes.Data().size()));
        const QByteArray& asSaved = HeaderAsSaved.isNull() ? Bytes.Data() : HeaderAsSaved;
        XXH3_128bits_update(HashAsSaved, asSaved.constData(), size_t(asSaved.size()));
        HeaderAsSaved = QByteArray();
        Bytes.Clear();
    }
};

TPreviewPrefetch::TPreviewPrefetch(IEditorHost& Host, IJobHost& FilesHost) : FHost(Host), FFilesHost(FilesHost)
{
    FQuiet.setSingleShot(true);
    FQuiet.setInterval(QuietAfterInputMs);
    FQuiet.callOnTimeout(this, [this] { Start(); });
    FSlice.setSingleShot(true);
    FSlice.setInterval(0);
    FSlice.callOnTimeout(this, [this] { Step(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TPreviewPrefetch::~TPreviewPrefetch() = default;

bool TPreviewPrefetch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (IsInput(Event)) {
        ++FInput;
        if (Busy())
            Drop();
        FQuiet.start();
    }
    return QObject::eventFilter(Watched, Event);
}

const QImage* TPreviewPrefetch::Find(const TPreviewKey& Key, TEncodedPreview* Encoded) const
{
    if (!(FKey == Key) && !(FKeyAsSaved == Key))
        return nullptr;
    if (Encoded)
        *Encoded = FEncoded;
    return &FPicture;
}

void TPreviewPrefetch::Store(const TPreviewKey& Key, const QImage& Picture, const TEncodedPreview& Encoded)
{
    FKey = Key;
    FKeyAsSaved = Key;
    FPicture = Picture;
    FEncoded = Encoded;
    FKeyInput = FInput;
    FKeyDoc = FHost.CurrentDoc();
    FKeyStamp = StampOf(FKeyDoc);
}

TPreviewPrefetch::TDocStamp TPreviewPrefetch::StampOf(TShapeDoc* Doc) const
{
    TDocStamp st;
    if (!Doc)
        return st;
    auto top = [](const TRefList* l) -> const void* { return l && l->Count() > 0 ? l->Items(l->Count() - 1) : nullptr; };
    st.Doc = Doc;
    st.List = Doc->ShapeList();
    st.Count = Doc->ShapeList() ? Doc->ShapeList()->Count() : -1;
    st.Undos = Doc->UndoList() ? Doc->UndoList()->Count() : -1;
    st.Redos = Doc->RedoList() ? Doc->RedoList()->Count() : -1;
    st.UndoTop = top(Doc->UndoList());
    st.RedoTop = top(Doc->RedoList());
    return st;
}

void TPreviewPrefetch::Forget()
{
    if (Busy())
        Drop();
    FKey = TPreviewKey();
    FKeyAsSaved = TPreviewKey();
    FPicture = QImage();
    FEncoded = TEncodedPreview();
    FKeyInput = ~uint64_t(0);
    FKeyDoc = nullptr;
    FKeyStamp = TDocStamp();
}

void TPreviewPrefetch::Drop()
{
    FSlice.stop();
    FBody.reset();
    FDrawing.reset();
    ++FDropped;
}

int32_t TPreviewPrefetch::BodyShapesWritten() const
{
    return FBody && FBody->Writer ? FBody->Writer->ShapesWritten() : -1;
}

void TPreviewPrefetch::Start()
{
    if (Busy())
        return;
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!PreviewDrawsBody(FHost, doc))
        return;
    // Not while the view is still drawn in steps (it comes first), a button is held, a menu or a
    // modal dialog is up (a dialog may show changes it can still take back): the quiet time starts
    // again.
    if (FFilesHost.BackgroundPending() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         (QApplication::activeModalWidget() || QApplication::activePopupWidget()))) {
        FQuiet.start();
        return;
    }
    // No input since the kept picture was checked against this document, or none that left a
    // recorded change or other surroundings: nothing to do. (A change that escaped both only costs
    // the save its own drawing: the save checks its body against the key.)
    const TDocStamp stamp = StampOf(doc);
    if (FKey.Valid && FKeyDoc == doc &&
        (FKeyInput == FInput ||
         (stamp == FKeyStamp && PreviewKeyFor(QByteArray(), FHost, FFilesHost).SameSurroundings(FKey)))) {
        FKeyInput = FInput;
        return;
    }
    // The body is written in slices between events, as the picture is drawn: a large design does
    // not hold the window up.
    auto body = std::make_unique<TBodyCheck>();
    if (!body->Hash || XXH3_128bits_reset(body->Hash) != XXH_OK || !body->HashAsSaved ||
        XXH3_128bits_reset(body->HashAsSaved) != XXH_OK)
        return;
    ++FBodyWrites;
    body->Doc = doc;
    body->Input = FInput;
    body->Stamp = stamp;
    try {
        body->Slice([&] {
            // The header as a File > Save writes it; the document keeps its own until then.
            const TDocShapeData flags = *doc->pDD();
            const TShapePageSizeData media = *doc->pSDD();
            auto putBack = [&] {
                *doc->pDD() = flags;
                *doc->pSDD() = media;
            };
            try {
                FFilesHost.UpdateDocJobType();
                ResetRecordIDCounter();
                TMemoryStream header;
                const TDocBodyWriter asSaved(*doc, header);
                body->HeaderAsSaved = header.Data();
                body->HeaderAsSaved.detach();
            } catch (...) {
                putBack();
                throw;
            }
            putBack();
            ResetRecordIDCounter();
            body->Writer = std::make_unique<TDocBodyWriter>(*doc, body->Bytes);
        });
    } catch (const std::exception&) {
        return;
    }
    FBody = std::move(body);
    FSlice.start(0);
}

void TPreviewPrefetch::WriteBodySlice()
{
    TBodyCheck& body = *FBody;
    bool complete = false;
    try {
        body.Slice([&] {
            if (FSliceShapes > 0) {
                complete = body.Writer->WriteShapes(FSliceShapes);
                return;
            }
            QElapsedTimer clock;
            clock.start();
            while (!(complete = body.Writer->WriteShapes(64)) && clock.elapsed() < SliceBudgetMs) {
            }
        });
    } catch (const std::exception&) {
        Drop();
        return;
    }
    if (!complete) {
        FSlice.start(0);
        return;
    }
    // A change that reached the document between the slices (none by input) leaves a body that was
    // never the design's.
    if (!(StampOf(body.Doc) == body.Stamp)) {
        Drop();
        return;
    }
    const TPreviewKey key = KeyForBodyHash(XXH3_128bits_digest(body.Hash), FHost, FFilesHost);
    const TPreviewKey keyAsSaved = KeyForBodyHash(XXH3_128bits_digest(body.HashAsSaved), FHost, FFilesHost);
    const uint64_t input = body.Input;
    TShapeDoc* doc = body.Doc;
    const TDocStamp stamp = body.Stamp;
    FBody.reset();
    // The kept picture is of these shapes when either body is its: it stays, under both.
    if (FKey == key || FKey == keyAsSaved || FKeyAsSaved == key || FKeyAsSaved == keyAsSaved) {
        FKey = key;
        FKeyAsSaved = keyAsSaved;
        FKeyInput = input;
        FKeyDoc = doc;
        FKeyStamp = stamp;
        return;
    }
    FDrawing = std::make_unique<TPreviewDrawing>(FHost, FFilesHost, PreviewWidth);
    FDrawingKey = key;
    FDrawingKeyAsSaved = keyAsSaved;
    FDrawingInput = input;
    FDrawingDoc = doc;
    FDrawingStamp = stamp;
    FSlice.start(0);
}

void TPreviewPrefetch::Step()
{
    if (!Busy())
        return;
    const uint64_t startInput = FBody ? FBody->Input : FDrawingInput;
    TShapeDoc* startDoc = FBody ? FBody->Doc : FDrawingDoc;
    if (FInput != startInput || (FHost.CurrentDoc()) != startDoc) {
        Drop();
        return;
    }
    if (FFilesHost.BackgroundPending()) {
        // The view's own drawing steps go first.
        FSlice.start(ViewFirstMs);
        return;
    }
    if (FBody) {
        if (!PreviewDrawsBody(FHost, startDoc)) {
            Drop();
            return;
        }
        WriteBodySlice();
        return;
    }
    // A cut area or page changed under way (a redraw between slices) draws the rest otherwise.
    auto surroundingsKept = [this] {
        const TRectF area = ShapeUnit().CutAreaRect;
        return std::memcmp(&area, &FDrawingKey.CutArea, sizeof area) == 0 && PrintPageEnabled() == FDrawingKey.PrintPage &&
               ShapeUnit().CurrentHasPageMarks == FDrawingKey.PageMarks;
    };
    if (!surroundingsKept() || !PreviewDrawsBody(FHost, FDrawingDoc)) {
        Drop();
        return;
    }
    const TPreviewDrawing::TStep st = FSliceShapes > 0 ? FDrawing->DrawShapes(FSliceShapes)
                                                       : FDrawing->DrawShapes(INT32_MAX, SliceBudgetMs);
    if (st == TPreviewDrawing::TStep::Broken) {
        Drop();
        return;
    }
    if (st == TPreviewDrawing::TStep::More) {
        FSlice.start(0);
        return;
    }
    if (!FDrawing->WaitReady(SliceBudgetMs)) {
        // Layers still replayed on other threads, waited for a slice's time at most at once.
        FSlice.start(0);
        return;
    }
    // The bounds the picture was fitted to and its corner marks read, as when it started.
    if (!PreviewKeyFor(QByteArray(), FHost, FFilesHost).SameSurroundings(FDrawingKey)) {
        Drop();
        return;
    }
    std::unique_ptr<QImage> img = FDrawing->Finish();
    FDrawing.reset();
    if (!img) {
        ++FDropped;
        return;
    }
    // Encoded now as the save would store it, so that the save only joins the bytes.
    const TEncodedPreview encoded = EncodePreview(*img, FThumbWanted && FThumbWanted());
    if (encoded.Png.isEmpty())
        return;
    Store(FDrawingKey, *img, encoded);
    FKeyAsSaved = FDrawingKeyAsSaved;
    FKeyInput = FDrawingInput;
    FKeyDoc = FDrawingDoc;
    FKeyStamp = FDrawingStamp;
    ++FDrawn;
}

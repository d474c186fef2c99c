#pragma once
// The design's preview picture (the file's preview and the recent-files thumbnail): drawn in steps,
// and drawn ahead while the window is idle, so that a save of the design as it then was takes the
// picture instead of drawing it again. A picture is kept under the hash of the design's body bytes
// and what the drawing reads besides the shapes; a save uses it only when both are the same.
#include "foundation/geometry/Geometry2D.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class IJobHost;
class IEditorHost;
class TShapeDoc;

struct TPreviewKey {
    uint64_t BodyHigh = 0, BodyLow = 0; // XXH3 128 of the body bytes
    TBounds2D Area{}, PrintArea{};      // the job's bounds and the print artwork's
    // What the shapes' drawing reads besides themselves: the cut area (print-and-cut groups outside
    // it are not printed), the print page and its marks (tool colours, the printable room).
    TRectF CutArea{};
    bool PrintPage = false, PageMarks = false;
    bool PaperMarks = false; // print-and-cut corner marks drawn
    bool Valid = false;
    bool operator==(const TPreviewKey& o) const; // bounds compared bit for bit
    // The same, but for the body.
    bool SameSurroundings(const TPreviewKey& o) const;
};

// A preview picture encoded as a save stores it: the PNG, the archive of that PNG alone (its entry
// deflated, to be joined to the body's) and the recent-files thumbnail (JPEG, empty when none is
// wanted). All empty when the PNG could not be made.
struct TEncodedPreview {
    QByteArray Png, PngArchive, Thumb;
};
TEncodedPreview EncodePreview(const QImage& Picture, bool WithThumb);
// The recent-files thumbnail of Picture: JPEG bytes, empty when it cannot be encoded.
QByteArray PreviewThumbBytes(const QImage& Picture);

// The key of the current design whose body is Body.
TPreviewKey PreviewKeyFor(const QByteArray& Body, const IEditorHost& Host, const IJobHost& FilesHost);
// The working list is the document's own (not the cut job's clones): a picture of it is the body's.
bool PreviewDrawsBody(IEditorHost& Host, TShapeDoc* Doc);

// One preview picture of the working list, drawn a few shapes at a time. The list must not change
// between the steps; a step that finds another list or another count stops.
class TPreviewDrawing {
public:
    enum class TStep { More, Done, Broken };
    TPreviewDrawing(IEditorHost& Host, IJobHost& FilesHost, int32_t Width);
    ~TPreviewDrawing();
    TPreviewDrawing(const TPreviewDrawing&) = delete;
    TPreviewDrawing& operator=(const TPreviewDrawing&) = delete;

    // Draws at most Count more shapes (or until Budget milliseconds passed, when Budget > 0). A
    // large design is recorded in layers that other threads replay meanwhile.
    TStep DrawShapes(int32_t Count, int32_t BudgetMs = 0);
    // Every shape drawn and every layer replayed: Finish will not wait.
    bool Ready() const;
    // Ready, waiting for the layers at most Ms milliseconds.
    bool WaitReady(int32_t Ms) const;
    // The corner marks, then the picture (waiting for the layers still replayed); null when the
    // drawing could not start, was broken or has shapes left.
    std::unique_ptr<QImage> Finish();
    // Layers the picture was recorded in (0 when drawn straight into the bitmap).
    int32_t Layers() const;

private:
    struct TState;
    IEditorHost& FHost;
    IJobHost& FFilesHost;
    std::unique_ptr<TState> F;
};

class TPreviewPrefetch : public QObject {
public:
    TPreviewPrefetch(IEditorHost& Host, IJobHost& FilesHost);
    ~TPreviewPrefetch() override;

    // The picture drawn for Key (and its encodings), or null.
    const QImage* Find(const TPreviewKey& Key, TEncodedPreview* Encoded) const;
    void Store(const TPreviewKey& Key, const QImage& Picture, const TEncodedPreview& Encoded);
    // Whether a picture drawn ahead is encoded with a thumbnail (the recent-files list keeps them).
    void SetThumbWanted(bool (*Wanted)()) { FThumbWanted = Wanted; }
    // Forgets the kept picture and stops a drawing under way.
    void Forget();

    // Starts drawing ahead now, as the quiet time after the last input does; Step draws one slice.
    void Start();
    // Starts the quiet time (a design came in without input).
    void StartSoon() { FQuiet.start(); }
    void Step();
    bool Busy() const { return FBody || FDrawing; }
    // Shapes a slice writes or draws at most (0: as many as fit in a few milliseconds).
    void SetSliceShapes(int32_t N) { FSliceShapes = N; }
    // The quiet time after the last input before drawing ahead starts.
    int32_t QuietMs() const { return FQuiet.interval(); }
    bool QuietTimerActive() const { return FQuiet.isActive(); }
    // Pictures drawn ahead to their end, and drawings given up because of input or a change.
    int32_t Drawn() const { return FDrawn; }
    int32_t Dropped() const { return FDropped; }
    // Bodies written (in slices, before any drawing) to check the design against the kept picture.
    int32_t BodyWrites() const { return FBodyWrites; }
    // Shapes of the body the check under way has written so far; -1 when none is under way.
    int32_t BodyShapesWritten() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // What the document's recorded changes leave behind: the same after input that changed nothing
    // (a click, a zoom, a selection), so that the body need not be written again to tell.
    struct TDocStamp {
        const void *Doc = nullptr, *List = nullptr, *UndoTop = nullptr, *RedoTop = nullptr;
        int32_t Count = -1, Undos = -1, Redos = -1;
        bool operator==(const TDocStamp&) const = default;
    };
    TDocStamp StampOf(TShapeDoc* Doc) const;
    void Drop();
    // One slice of the body's writing; at its end the drawing starts, unless the picture is kept.
    void WriteBodySlice();

    struct TBodyCheck;

    IEditorHost& FHost;
    IJobHost& FFilesHost;
    QTimer FQuiet, FSlice;
    uint64_t FInput = 0; // input events seen
    std::unique_ptr<TBodyCheck> FBody;
    std::unique_ptr<TPreviewDrawing> FDrawing;
    // The key of the body as written and as a File > Save writes it (after setting the document's
    // page media and job type): a picture drawn ahead is taken by a save of either.
    TPreviewKey FDrawingKey, FDrawingKeyAsSaved;
    uint64_t FDrawingInput = 0;
    TShapeDoc* FDrawingDoc = nullptr;
    TPreviewKey FKey, FKeyAsSaved;
    QImage FPicture;
    TEncodedPreview FEncoded;
    bool (*FThumbWanted)() = nullptr;
    uint64_t FKeyInput = ~uint64_t(0); // the input count when the kept picture was last checked
    TShapeDoc* FKeyDoc = nullptr;
    TDocStamp FKeyStamp, FDrawingStamp;
    int32_t FSliceShapes = 0;
    int32_t FDrawn = 0, FDropped = 0, FBodyWrites = 0;
};

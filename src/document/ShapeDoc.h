#pragma once
// One open design: its top-level shapes, layers, page media, document flags, job notes, cut log,
// file name and undo and redo lists, and the whole design-document body (class id 1000) written
// and read through the chunk layer. Reading distrusts the body: a bad body gives nil (or false)
// and never raises; shapes that fail are left out.
#include "document/DocUndo.h"
#include "document/ShapeBase.h"
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class TObjectChunkWriter;
class TStream;

class TShapeDoc : public TRefObj, public ICustomUndoHandler {
public:
    TShapeDoc();

    // --- Records and flags ---------------------------------------------------------------------
    TDocShapeData* pDD() { return &FDD; }
    TShapePageSizeData* pSDD() { return &FSDD; }
    bool IsArmsLogo() const { return FDD.IsArmsLogo; }
    void SetIsArmsLogo(bool v) { FDD.IsArmsLogo = v; }
    bool IsArmsJob() const { return FDD.IsArmsJob; }
    void SetIsArmsJob(bool v) { FDD.IsArmsJob = v; }
    bool IsCutJob() const { return FDD.IsCutJob; }
    void SetIsCutJob(bool v) { FDD.IsCutJob = v; }
    bool IsArmsDoc() const { return FDD.IsArmsJob; }
    bool IsPrintCut() const { return FSDD.UsePage; }
    TShapePageType PageType() const { return TShapePageType(FSDD.PageType); }
    void SetPageType(TShapePageType t) { FSDD.PageType = uint8_t(t); }
    const QString& JobNotes() const { return FJobNotes; }
    void SetJobNotes(const QString& v) { FJobNotes = v; }
    const QString& CutLog() const { return FCutLog; }
    void SetCutLog(const QString& v) { FCutLog = v; }
    const QString& DocFilename() const { return FDocFileName; }
    void SetDocFilename(const QString& v) { FDocFileName = v; }
    // The file's modification time when this document last read or wrote it (invalid: never).
    const QDateTime& DiskTime() const { return FDiskTime; }
    void SetDiskTime(const QDateTime& v) { FDiskTime = v; }
    bool GetChanged();
    void SetChanged(bool value);
    // Marks the document itself changed, also while a cut job's backup stands (the cut log is the
    // document's, not the job's).
    void MarkDocChanged()
    {
        if (InBackup())
            FSavedChanged = true;
        else
            FChanged = true;
    }
    int32_t DocID() const { return FDocID; }
    int32_t ZOrd() const { return FZord; }
    void SetZOrd(int32_t v) { FZord = v; }
    bool IsDefJob() const { return FIsDefJob; }
    void SetIsDefJob(bool v) { FIsDefJob = v; }

    // --- Lists ---------------------------------------------------------------------------------
    static TRefList* ShapeList(const TShapeDoc* doc) { return doc ? doc->FShapeList : nullptr; }
    TRefList* ShapeList() const { return FShapeList; }
    TRefList* UndoList() const { return FUndoList; }
    TRefList* RedoList() const { return FRedoList; }
    TRefList* LayerList() const { return FLayerList; }
    // Each takes over the caller's share of the list and returns the old list's share.
    void SetShapeList(TRefList* list);
    void SetUndoList(TRefList* list);
    void SetRedoList(TRefList* list);
    void SetLayerList(TRefList* list);
    // Appends clones, borrowed shares, or (neither) the items themselves with the caller's shares.
    void AddShapes(TReleaseList& list, bool asClones, bool asRefs);
    void ClearSelection();
    // Each layer's index := its position; each shape of list (nil: the shape list) gets its layer's
    // index, -1 without one.
    void ReindexShapeLayerIndexes(TReleaseList* list = nullptr);

    // --- Layers --------------------------------------------------------------------------------
    TLayer* FindLayer(int32_t id) const;
    int32_t NextFreeLayerID() const;
    // The id of the last active layer; 0 when none is active.
    int32_t GetActiveLayerID() const;
    bool SetActiveLayer(int32_t id);
    bool GetLayerAtributes(int32_t id, bool& locked, bool& hidden) const;
    TRefList* CloneLayerList() const;

    // --- Job type ------------------------------------------------------------------------------
    bool CalcIsArmsJob() const;
    bool CalcIsArmsLogo() const;
    bool CalcIsArmsDoc() const { return CalcIsArmsJob() || CalcIsArmsLogo(); }
    void RecalcJobType();

    // --- Backup around a cut job ---------------------------------------------------------------
    void Backup();
    void Restore();
    bool InBackup() const { return FSavedUndoList != nullptr; }

    // --- Page media ----------------------------------------------------------------------------
    void ApplyCurrentPageMedia();
    void UpdatecurrentPageMedia();

    // --- Undo ----------------------------------------------------------------------------------
    // Marks the document changed; then the step (its share passes to the document) joins the undo
    // list, the redo list is emptied, and beyond 100 steps the second oldest goes. While the steps
    // then hold more than budgetBytes (0: no bound), the second oldest goes, and then the oldest;
    // the new step always stays.
    void AddUndo(TShapeUndo* step, uint32_t activeCol, int64_t budgetBytes = DefaultUndoBudgetMB << 20);
    // The memory the undo and redo steps hold, shapes the steps share counted once.
    int64_t UndoBytes() const;
    std::unique_ptr<TUndoDocState> GetDocUndoStateData();
    // Installs a copy of the snapshot's layers, never the snapshot's own list.
    void ApplyUndoState(TCustomUndoData* data) override;

    // --- Body ----------------------------------------------------------------------------------
    void SaveToStream(TStream& s);
    bool LoadFromStream(TStream& s);
    // Nil for a body that cannot be read; its pictures share one pixel budget (BodyMaxPicturePixels),
    // and *picturesTooLarge says when that refused it. TDocBodyReader reads the same in steps.
    static TRefPtr<TShapeDoc> LoadDocFromStream(TStream* s, bool* picturesTooLarge = nullptr);
    // 0 readable, 1 not a document, 2 newer version; the stream position is kept.
    static bool CanLoadDocFromStream(TStream* s, int32_t& code);

    // Layer list payload (tag 203): an INI text with the section "layers".
    QStringList LayerListText() const;
    // LayerCount 1 to 999 replaces the layers; another count or no text keeps them.
    void ReadLayerListText(const QStringList& lines);

    static int32_t CompareDocZord(const TShapeDoc* a, const TShapeDoc* b) { return a->FZord - b->FZord; }
    static int32_t CompareShapeLayerZorder(const TShape* a, const TShape* b);
    // Process-wide document numbers start at 0 again (tests).
    static void ResetDocIDCounter();

protected:
    ~TShapeDoc() override;

private:
    friend class TDocBodyReader;
    // One chunk of the body behind its begin header (LoadFromStream's and TDocBodyReader's).
    TChunkAction ReadBodyChunk(TStream& s, const TRHeader& h, bool& haveFlags, bool& haveMedia);

    TShapePageSizeData FSDD;
    TDocShapeData FDD;
    QString FDocFileName;
    QDateTime FDiskTime;
    TRefList* FShapeList;
    TRefList* FUndoList;
    TRefList* FRedoList;
    TRefList* FSavedUndoList = nullptr;
    TRefList* FSavedRedoList = nullptr;
    bool FSavedChanged = false;
    bool FChanged = false;
    TRefList* FLayerList;
    int32_t FDocID;
    // Takes the undo step at index out and renews what the step that follows it holds.
    void DropUndoStep(int32_t index);
    bool FIsDefJob = false;
    int32_t FZord = -1;
    QString FJobNotes;
    QString FCutLog;
};

// The process-wide list of live documents: each document adds itself when made and removes itself
// when destroyed, once the list exists (the editing frame makes it; it is never freed). Nil before.
std::vector<TShapeDoc*>* LiveDocList();
void CreateLiveDocList();

// The document's body read a few shapes at a time, as LoadDocFromStream reads it (the same document,
// the same refusals), so that a caller can keep its event loop turning in between. The stream must
// stay unchanged and alive while steps run; dropping the reader leaves no document anywhere.
class TDocBodyReader {
public:
    explicit TDocBodyReader(TStream& S);
    ~TDocBodyReader();
    TDocBodyReader(const TDocBodyReader&) = delete;
    TDocBodyReader& operator=(const TDocBodyReader&) = delete;

    // Reads chunks until at least Bytes more of the stream lie behind it (a shape is never split)
    // or the body is over; true once it is.
    bool ReadBytes(int64_t Bytes);
    bool Complete() const { return FComplete; }
    // The stream's position and size, for progress.
    int64_t Position() const;
    int64_t Size() const;
    int32_t Steps() const { return FSteps; }
    // After Complete(): the document, nil when the body could not be read; taken once.
    TRefPtr<TShapeDoc> TakeDoc();
    // The body was refused because its pictures exceed the pixel budget.
    bool PicturesTooLarge() const { return FPicturesTooLarge; }

private:
    void Fail();
    TStream& FStream;
    TRefPtr<TShapeDoc> FDoc;
    std::unique_ptr<TRHeader> FBegin;
    bool FHaveFlags = false, FHaveMedia = false;
    bool FComplete = false, FPicturesTooLarge = false;
    int64_t FPicturePixels = 0; // charged by the steps so far
    int32_t FSteps = 0;
};

// The document's body written a few shapes at a time: the same bytes as TShapeDoc::SaveToStream.
// The head is written at once; the document must not change between the steps.
class TDocBodyWriter {
public:
    TDocBodyWriter(TShapeDoc& Doc, TStream& S);
    ~TDocBodyWriter();
    TDocBodyWriter(const TDocBodyWriter&) = delete;
    TDocBodyWriter& operator=(const TDocBodyWriter&) = delete;

    // Writes at most Count more shapes, and the end once the last is written; true when complete.
    bool WriteShapes(int32_t Count);
    bool Complete() const { return !FObject; }
    int32_t ShapesWritten() const { return FNext; }

private:
    TShapeDoc& FDoc;
    TStream& FStream;
    std::unique_ptr<TObjectChunkWriter> FObject;
    int32_t FNext = 0;
};

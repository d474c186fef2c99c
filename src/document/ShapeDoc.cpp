/*
 * Keeps a job document in memory and moves it to and from a chunked stream. The document owns its
 * shape, layer, undo and redo lists by shares, and two plain records carry its flags and page
 * media. Saving and loading run through a writer and a reader that can work in steps and keep
 * their place between calls; the one-call forms just ask for everything at once. Page media also
 * live in the current paper settings, so taking an undo state first copies them in, and applying
 * one copies them back out.
 */
#include "document/ShapeDoc.h"
#include "document/files/DocBody.h"
#include "document/GroupShape.h"
#include "document/files/ShapeLoaders.h"
#include "foundation/hub/MessageBus.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/SharedBitmapClass.h"

namespace {

// Plain counter, raised by each constructed document and set back by ResetDocIDCounter; it has no
// locking.
int32_t GNextDocID = 0;

TRefList* NewRefList() { return new TRefList(); }

// A null source gives an empty list, so callers get a list they own in either case. Detach passes
// each clone's share to the list.
TRefList* CloneLayers(const TReleaseList* src)
{
    TRefList* out = NewRefList();
    if (src)
        for (int32_t i = 0; i < src->Count(); ++i)
            out->Add(src->ItemAs<TLayer>(i)->Clone().Detach());
    return out;
}

// The number is padded to three digits: index 7 gives L007. Writer and reader both build their
// keys here, so a change of format makes older layer text unreadable.
QString LayerKey(int32_t i) { return QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')); }

const QString LayersSection = QStringLiteral("layers");

} // namespace

// All four lists exist from the start and the setters replace null with an empty list, which is
// why the other methods use them without a null check. A new document has one default layer.
TShapeDoc::TShapeDoc()
    : FShapeList(NewRefList()), FUndoList(NewRefList()), FRedoList(NewRefList()), FLayerList(NewRefList()),
      FDocID(GNextDocID++)
{
    FSDD.MarkPaddingMM = -1.0f;
    FLayerList->Add(MakeRef<TLayer>().Detach());
    // There is no list until CreateLiveDocList has run; a document made before that is not entered
    // later.
    if (std::vector<TShapeDoc*>* live = LiveDocList())
        live->push_back(this);
}

TShapeDoc::~TShapeDoc()
{
    // Erases by value, so a document that was never entered is simply not found.
    if (std::vector<TShapeDoc*>* live = LiveDocList())
        std::erase(*live, this);
    TRefList::Return(FSavedUndoList);
    TRefList::Return(FSavedRedoList);
    TRefList::Return(FUndoList);
    TRefList::Return(FRedoList);
    TRefList::Return(FShapeList);
    TRefList::Return(FLayerList);
}

// Numbering starts at 0 again, so a new document can get the ID of one that is still alive.
void TShapeDoc::ResetDocIDCounter() { GNextDocID = 0; }

namespace {
std::vector<TShapeDoc*>* GLiveDocList = nullptr;
}

std::vector<TShapeDoc*>* LiveDocList() { return GLiveDocList; }

// Calling it again keeps the existing list and its entries.
void CreateLiveDocList()
{
    if (!GLiveDocList)
        GLiveDocList = new std::vector<TShapeDoc*>();
}

// --- Changed flag and backups ---------------------------------------------------------------------

bool TShapeDoc::GetChanged()
{
    // During a backup the saved flag is the true one, and reading it also writes it back over
    // FChanged.
    if (InBackup())
        FChanged = FSavedChanged;
    return FChanged;
}

void TShapeDoc::SetChanged(bool value)
{
    // During a backup the change is dropped, so steps added by AddUndo in that time do not mark
    // the document as changed.
    if (!InBackup())
        FChanged = value;
}

// Moves the undo and redo lists aside without copying them and goes on with empty ones. Shapes,
// layers and page data are not saved. A second call without Restore between them releases the
// lists saved first.
void TShapeDoc::Backup()
{
    TRefList::Return(FSavedUndoList);
    TRefList::Return(FSavedRedoList);
    FSavedChanged = FChanged;
    FSavedUndoList = FUndoList;
    FSavedRedoList = FRedoList;
    FUndoList = NewRefList();
    FRedoList = NewRefList();
}

void TShapeDoc::Restore()
{
    if (!InBackup())
        return;
    // Steps recorded since Backup are discarded along with their lists, and the old history comes
    // back as it was.
    FChanged = FSavedChanged;
    TRefList::Return(FUndoList);
    TRefList::Return(FRedoList);
    FUndoList = FSavedUndoList;
    FRedoList = FSavedRedoList;
    // The lists now belong to the live fields again; a pointer left here would make the destructor
    // return them twice.
    FSavedUndoList = nullptr;
    FSavedRedoList = nullptr;
}

// --- Lists ----------------------------------------------------------------------------------------

void TShapeDoc::SetShapeList(TRefList* list)
{
    // Without this test, setting the current list again would give up its share and then store the
    // same pointer.
    if (list == FShapeList)
        return;
    TRefList::Return(FShapeList);
    FShapeList = list ? list : NewRefList();
}

void TShapeDoc::SetUndoList(TRefList* list)
{
    if (list == FUndoList)
        return;
    TRefList::Return(FUndoList);
    FUndoList = list ? list : NewRefList();
}

void TShapeDoc::SetRedoList(TRefList* list)
{
    if (list == FRedoList)
        return;
    TRefList::Return(FRedoList);
    FRedoList = list ? list : NewRefList();
}

void TShapeDoc::SetLayerList(TRefList* list)
{
    if (list == FLayerList)
        return;
    TRefList::Return(FLayerList);
    FLayerList = list ? list : NewRefList();
}

// When both flags are set, asClones wins. The loop takes nothing out of the caller's list in any
// mode, so with neither flag the caller must not release those shapes afterwards.
void TShapeDoc::AddShapes(TReleaseList& list, bool asClones, bool asRefs)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        TShape* s = ShapeAt(list, i);
        if (asClones)
            AddShapeOwned(*FShapeList, s->Clone());
        else if (asRefs)
            AddShapeRef(*FShapeList, s);
        else
            FShapeList->Add(s); // the caller's share passes to the document
    }
}

void TShapeDoc::ClearSelection()
{
    for (int32_t i = 0; i < FShapeList->Count(); ++i)
        ShapeAt(*FShapeList, i)->Selected = false;
}

// Layers are renumbered by position first, because the shapes copy those numbers. A null list
// means the document's own shapes. A shape whose layer is not found gets -1 and so sorts below
// layer 0.
void TShapeDoc::ReindexShapeLayerIndexes(TReleaseList* list)
{
    TReleaseList* shapes = list ? list : FShapeList;
    for (int32_t i = 0; i < FLayerList->Count(); ++i)
        FLayerList->ItemAs<TLayer>(i)->index = i;
    const TLayer* last = nullptr;
    for (int32_t i = 0; i < shapes->Count(); ++i) {
        TShape* s = ShapeAt(*shapes, i);
        // Keeps the last layer found, so a run of shapes on one layer costs a single search.
        if (!last || last->LayerID != s->LayerID())
            last = FindLayer(s->LayerID());
        s->SetLayerIndexRecurs(last ? last->index : -1);
    }
}

// --- Layers ---------------------------------------------------------------------------------------

TLayer* TShapeDoc::FindLayer(int32_t id) const
{
    // If two layers share an ID, the first in the list is returned.
    for (int32_t i = 0; i < FLayerList->Count(); ++i)
        if (FLayerList->ItemAs<TLayer>(i)->LayerID == id)
            return FLayerList->ItemAs<TLayer>(i);
    return nullptr;
}

// One above the highest ID, so gaps are not filled: 1 and 5 give 6. An empty list gives 1, and
// negative IDs do not count.
int32_t TShapeDoc::NextFreeLayerID() const
{
    int32_t m = 0;
    for (int32_t i = 0; i < FLayerList->Count(); ++i)
        m = std::max(m, FLayerList->ItemAs<TLayer>(i)->LayerID);
    return m + 1;
}

// With several active layers the last one wins; with none the result is 0.
int32_t TShapeDoc::GetActiveLayerID() const
{
    int32_t id = 0;
    for (int32_t i = 0; i < FLayerList->Count(); ++i)
        if (FLayerList->ItemAs<TLayer>(i)->IsActive)
            id = FLayerList->ItemAs<TLayer>(i)->LayerID;
    return id;
}

// Leaves active only the layers with this ID; an unknown ID deactivates them all. The result tells
// whether any flag really changed, so each one is compared before it is overwritten.
bool TShapeDoc::SetActiveLayer(int32_t id)
{
    bool changed = false;
    for (int32_t i = 0; i < FLayerList->Count(); ++i) {
        TLayer* l = FLayerList->ItemAs<TLayer>(i);
        const bool active = l->LayerID == id;
        changed = changed || l->IsActive != active;
        l->IsActive = active;
    }
    return changed;
}

bool TShapeDoc::GetLayerAtributes(int32_t id, bool& locked, bool& hidden) const
{
    locked = hidden = false;
    // A negative ID is refused without a search, although layers read without an ID carry -1. Both
    // outputs are already false by then.
    const TLayer* l = id < 0 ? nullptr : FindLayer(id);
    if (!l)
        return false;
    locked = l->IsLocked;
    hidden = l->IsHidden;
    return true;
}

TRefList* TShapeDoc::CloneLayerList() const { return CloneLayers(FLayerList); }

// Neither the active mark nor the index is written; the reader takes the index from the position.
QStringList TShapeDoc::LayerListText() const
{
    // No layers: the chunk holds only the byte-order mark.
    if (FLayerList->Count() == 0)
        return {};
    TMemIniFile ini;
    ini.WriteInteger(LayersSection, QStringLiteral("LayerCount"), FLayerList->Count());
    for (int32_t i = 0; i < FLayerList->Count(); ++i) {
        const TLayer* l = FLayerList->ItemAs<TLayer>(i);
        const QString k = LayerKey(i);
        ini.WriteInteger(LayersSection, k + QStringLiteral(".lid"), l->LayerID);
        ini.WriteString(LayersSection, k + QStringLiteral(".name"), l->LayerName);
        ini.WriteInteger(LayersSection, k + QStringLiteral(".locked"), l->IsLocked ? 1 : 0);
        ini.WriteInteger(LayersSection, k + QStringLiteral(".hidden"), l->IsHidden ? 1 : 0);
        ini.WriteInteger(LayersSection, k + QStringLiteral(".notex"), l->IsNotExpanded ? 1 : 0);
    }
    return ini.GetStrings();
}

void TShapeDoc::ReadLayerListText(const QStringList& lines)
{
    TMemIniFile ini;
    ini.SetStrings(lines);
    const int32_t count = ini.ReadInteger(LayersSection, QStringLiteral("LayerCount"), 0);
    // A count out of range, or missing and so read as 0, leaves the present layers alone. A new
    // document then keeps its default layer.
    if (count < 1 || count > 999)
        return;
    // The new list is built apart and replaces the old one only when all layers are read.
    TRefList* layers = NewRefList();
    for (int32_t i = 0; i < count; ++i) {
        auto l = MakeRef<TLayer>();
        const QString k = LayerKey(i);
        l->index = i;
        l->LayerID = ini.ReadInteger(LayersSection, k + QStringLiteral(".lid"), -1);
        l->LayerName = ini.ReadString(LayersSection, k + QStringLiteral(".name"), QString());
        l->IsLocked = ini.ReadInteger(LayersSection, k + QStringLiteral(".locked"), 0) != 0;
        l->IsHidden = ini.ReadInteger(LayersSection, k + QStringLiteral(".hidden"), 0) != 0;
        l->IsNotExpanded = ini.ReadInteger(LayersSection, k + QStringLiteral(".notex"), 0) != 0;
        layers->Add(l.Detach());
    }
    SetLayerList(layers);
}

// --- Job type -------------------------------------------------------------------------------------

bool TShapeDoc::CalcIsArmsJob() const { return FShapeList->Count() == 1 && ShapeAt(*FShapeList, 0)->IsArmsGroup(); }

bool TShapeDoc::CalcIsArmsLogo() const
{
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        const TShape* s = ShapeAt(*FShapeList, i);
        if (s->IsArmsGroup() || s->ClassID() == cidLogoShape)
            return true;
    }
    return false;
}

// A single arms group sets both flags and gives PrintAndCut. An arms group beside another shape
// sets only IsArmsLogo and gives CutOnly; an empty document gives Unknown. IsArmsJob must be set
// before the page type, which is chosen from it.
void TShapeDoc::RecalcJobType()
{
    FDD.IsArmsLogo = CalcIsArmsLogo();
    FDD.IsArmsJob = CalcIsArmsJob();
    SetPageType(FDD.IsArmsJob             ? TShapePageType::PrintAndCut
                : FShapeList->Count() > 0 ? TShapePageType::CutOnly
                                          : TShapePageType::Unknown);
}

// Layer first, then Zorder: layer 1 with Zorder 0 comes after layer 0 with Zorder 9. The layer
// indexes must be current, see ReindexShapeLayerIndexes.
int32_t TShapeDoc::CompareShapeLayerZorder(const TShape* a, const TShape* b)
{
    if (a->LayerIndex != b->LayerIndex)
        return a->LayerIndex - b->LayerIndex;
    return a->Zorder - b->Zorder;
}

// --- Page media -----------------------------------------------------------------------------------

void TShapeDoc::ApplyCurrentPageMedia()
{
    const TPaperSize& mat = DefaultPaperSize();
    const TPaperSize& page = UserPaperSize();
    FSDD.UseMat = mat.IsMat;
    FSDD.MatWidthMM = mat.PageWidthMM;
    FSDD.MatHeightMM = mat.PageHeightMM;
    FSDD.UsePage = page.Enabled;
    FSDD.PageWidthMM = page.PageWidthMM;
    FSDD.PageHeightMM = page.PageHeightMM;
    FSDD.MarkPaddingMM = ShapeUnit().CurrentMarkPadding;
    FSDD.HasPageMarks = ShapeUnit().CurrentHasPageMarks;
}

// The reverse of ApplyCurrentPageMedia. The record has no field for the mat's Enabled, so it is
// switched on here.
void TShapeDoc::UpdatecurrentPageMedia()
{
    TPaperSize& mat = DefaultPaperSize();
    TPaperSize& page = UserPaperSize();
    mat.Enabled = true;
    mat.IsMat = FSDD.UseMat;
    mat.PageWidthMM = FSDD.MatWidthMM;
    mat.PageHeightMM = FSDD.MatHeightMM;
    page.Enabled = FSDD.UsePage;
    page.PageWidthMM = FSDD.PageWidthMM;
    page.PageHeightMM = FSDD.PageHeightMM;
    ShapeUnit().CurrentHasPageMarks = FSDD.HasPageMarks;
    ShapeUnit().CurrentMarkPadding = FSDD.MarkPaddingMM;
}

// --- Undo -----------------------------------------------------------------------------------------

void TShapeDoc::AddUndo(TShapeUndo* step, uint32_t activeCol, int64_t budgetBytes)
{
    // Comes before the null test, so a call without a step still marks the document as changed.
    SetChanged(true);
    if (!step)
        return;
    step->ActiveCol = activeCol;
    // A new step ends the branch that could be redone.
    FRedoList->FreeRefs();
    const int32_t n = FUndoList->Count();
    step->SetHeldBytes(CountStepBytes(*step, n > 0 ? FUndoList->ItemAs<TShapeUndo>(n - 1) : nullptr));
    FUndoList->Add(step);
    // Index 1 goes, not 0, to keep the oldest step. Under the byte budget, three steps lose index
    // 1, two lose index 0, and the newest stays even if it alone is over. A budget of 0 or less
    // sets no limit.
    if (FUndoList->Count() > MaxUndoSteps)
        DropUndoStep(1);
    // The oldest step is the way back to where the document started: it goes only after the others.
    while (budgetBytes > 0 && FUndoList->Count() > 1 && UndoBytes() > budgetBytes)
        DropUndoStep(FUndoList->Count() > 2 ? 1 : 0);
    // Pictures that only the dropped steps held leave the process's collection.
    SharedImages().PurgeUnused();
}

// A step's bytes are counted against the one before it, so the step that moves up must be counted
// again. Dropping index 1 of A, B, C leaves C measured against A; dropping index 0 leaves the next
// step with no predecessor.
void TShapeDoc::DropUndoStep(int32_t index)
{
    FUndoList->Extract(index)->Release();
    if (index < FUndoList->Count())
        FUndoList->ItemAs<TShapeUndo>(index)->SetHeldBytes(
            CountStepBytes(*FUndoList->ItemAs<TShapeUndo>(index),
                           index > 0 ? FUndoList->ItemAs<TShapeUndo>(index - 1) : nullptr));
}

// Adds up the stored counts of the live lists; history set aside by Backup is not included.
int64_t TShapeDoc::UndoBytes() const
{
    int64_t n = 0;
    for (const TRefList* list : {FUndoList, FRedoList})
        for (int32_t i = 0; i < list->Count(); ++i)
            n += list->ItemAs<TShapeUndo>(i)->HeldBytes();
    return n;
}

std::unique_ptr<TUndoDocState> TShapeDoc::GetDocUndoStateData()
{
    // Refreshes the document's own media record first, so the state holds the settings in force
    // now.
    ApplyCurrentPageMedia();
    auto st = std::make_unique<TUndoDocState>();
    st->SetUndoHandler(this);
    st->DocShapeData = FDD;
    st->ShapePageSize = FSDD;
    // A copy, so later changes to the layers do not reach into the stored state.
    st->LayerRefs = CloneLayerList();
    return st;
}

void TShapeDoc::ApplyUndoState(TCustomUndoData* data)
{
    auto* st = dynamic_cast<TUndoDocState*>(data);
    if (!st)
        return;
    FDD = st->DocShapeData;
    FSDD = st->ShapePageSize;
    // Cloned again, so the state keeps its own layers and can be applied another time.
    if (st->LayerRefs)
        SetLayerList(CloneLayers(st->LayerRefs));
    // Must precede the message, so that receivers find the restored sizes.
    UpdatecurrentPageMedia();
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

// --- Body -----------------------------------------------------------------------------------------

void TShapeDoc::SaveToStream(TStream& s)
{
    TDocBodyWriter w(*this, s);
    w.WriteShapes(INT32_MAX);
}

TDocBodyWriter::TDocBodyWriter(TShapeDoc& Doc, TStream& S) : FDoc(Doc), FStream(S)
{
    SharedImages().ResetNames();
    WriteDocFileHeader(S);
    // The object stays open as long as this writer lives, so the shapes written later fall inside
    // it.
    FObject = std::make_unique<TObjectChunkWriter>(S, cidShapeDoc);
    WriteFixedChunk(S, rtDocFlags, EncodeRecord(*Doc.pDD()));
    WriteFixedChunk(S, rtPageMedia, EncodeRecord(*Doc.pSDD()));
    WriteVarChunk(S, rtText, EncodeTextPayload(Doc.LayerListText()), tagLayerList);
    WriteStringChunk(S, Doc.JobNotes(), tagJobNotes);
    WriteStringChunk(S, Doc.CutLog(), tagCutLog);
}

// A writer left part way (a failed shape) still ends the object, as the one-piece write did.
TDocBodyWriter::~TDocBodyWriter() = default;

// Writes up to Count more shapes and returns true once the object is closed. With 5 shapes and a
// Count of 2 the calls give false, false, true. FNext is a plain index, so the shape list must not
// change between calls.
bool TDocBodyWriter::WriteShapes(int32_t Count)
{
    if (!FObject)
        return true;
    const TRefList& list = *FDoc.ShapeList();
    for (; Count > 0 && FNext < list.Count(); --Count)
        ShapeAt(list, FNext++)->SaveToStream(FStream);
    if (FNext < list.Count())
        return false;
    FObject.reset();
    return true;
}

// Takes one chunk of the body for both LoadFromStream and TDocBodyReader. The two flags let them
// refuse a body that lacks a required record.
TChunkAction TShapeDoc::ReadBodyChunk(TStream& s, const TRHeader& h, bool& haveFlags, bool& haveMedia)
{
    switch (h.RType) {
    case rtBegin: AddShapeOwned(*FShapeList, LoadShapeFromHeader(h, s)); return TChunkAction::Handled;
    case rtText: {
        QStringList lines;
        if (!ReadTextChunk(s, h, lines))
            return TChunkAction::Fail;
        // Text with any other tag is dropped but still counts as handled, so it does not stop the
        // load.
        if (h.RTag == tagLayerList)
            ReadLayerListText(lines);
        else if (h.RTag == tagJobNotes)
            FJobNotes = TextTrimmed(lines);
        else if (h.RTag == tagCutLog)
            FCutLog = TextTrimmed(lines);
        return TChunkAction::Handled;
    }
    case rtPageMedia: return ReadRequiredRecord(s, h, FSDD, haveMedia);
    case rtDocFlags: return ReadRequiredRecord(s, h, FDD, haveFlags);
    default: return TChunkAction::Unknown;
    }
}

// Reads into this document as it stands: shapes are added to those present, and a failure leaves
// what was read so far. TDocBodyReader instead builds a new document and discards it on failure.
bool TShapeDoc::LoadFromStream(TStream& s)
{
    if (ReadDocFileHeader(s) != 0)
        return false;
    TRHeader begin;
    uint8_t hb[ChunkHeaderSize];
    if (s.Read(hb, ChunkHeaderSize) != ChunkHeaderSize)
        return false;
    DecodeChunkHeader(hb, begin);
    if (begin.OID != cidShapeDoc)
        return false;
    bool haveFlags = false, haveMedia = false;
    const TObjectReadResult r = ReadObjectChunks(
        s, begin, [&](const TRHeader& h) { return ReadBodyChunk(s, h, haveFlags, haveMedia); });
    return r == TObjectReadResult::EndFound && haveFlags && haveMedia;
}

TRefPtr<TShapeDoc> TShapeDoc::LoadDocFromStream(TStream* s, bool* picturesTooLarge)
{
    // Set before the stream is tested, so the caller gets a defined value even for a null stream.
    if (picturesTooLarge)
        *picturesTooLarge = false;
    if (!s)
        return nullptr;
    TDocBodyReader reader(*s);
    reader.ReadBytes(INT64_MAX);
    if (picturesTooLarge)
        *picturesTooLarge = reader.PicturesTooLarge();
    return reader.TakeDoc();
}

TDocBodyReader::TDocBodyReader(TStream& S) : FStream(S)
{
    // Refused from the declared sizes before any picture is decoded (the body's budget, or the
    // caller's when one is in charge); the budget also holds for pictures the walk cannot see.
    {
        // Fits is called on the class, so this object does its work just by existing, and the
        // block ends it before any step opens its own. The file header is read from the same
        // stream next, so the size walk has to leave the position unchanged.
        TBodyPictureBudget budget;
        if (!TBodyPictureBudget::Fits(BodyDeclaredPicturePixels(S))) {
            FPicturesTooLarge = true;
            FComplete = true;
            return;
        }
    }
    FDoc = MakeRef<TShapeDoc>();
    if (ReadDocFileHeader(S) != 0) {
        Fail();
        return;
    }
    uint8_t hb[ChunkHeaderSize];
    if (S.Read(hb, ChunkHeaderSize) != ChunkHeaderSize) {
        Fail();
        return;
    }
    // Kept as a member because each later step needs the object's opening header.
    FBegin = std::make_unique<TRHeader>();
    DecodeChunkHeader(hb, *FBegin);
    if (FBegin->OID != cidShapeDoc)
        Fail();
}

TDocBodyReader::~TDocBodyReader() = default;

// Complete without a document is how the reader records failure; a partly read document is
// dropped.
void TDocBodyReader::Fail()
{
    FDoc.Reset();
    FComplete = true;
}

// Reads whole chunks until at least Bytes have passed, and returns true when finished, whether
// loaded or failed. The limit is tested between chunks: with 1000 asked and chunks of 600, a step
// reads 1200.
bool TDocBodyReader::ReadBytes(int64_t Bytes)
{
    if (FComplete)
        return true;
    ++FSteps;
    const int64_t start = FStream.Position();
    // The pictures of every step share the body's one budget: each step charges what is left of it.
    TBodyPictureBudget budget(BodyMaxPicturePixels - FPicturePixels);
    try {
        while (!FComplete && FStream.Position() - start < Bytes) {
            switch (ReadObjectChunk(FStream, *FBegin, [&](const TRHeader& h) {
                return FDoc->ReadBodyChunk(FStream, h, FHaveFlags, FHaveMedia);
            })) {
            case TObjectChunkStep::More: break;
            case TObjectChunkStep::EndFound:
                // Reaching the end is not enough: without both the flags and the media record the
                // load still fails.
                FComplete = true;
                if (!FHaveFlags || !FHaveMedia)
                    Fail();
                break;
            case TObjectChunkStep::NoEnd:
            case TObjectChunkStep::Failed: Fail(); break;
            }
        }
    } catch (const std::exception&) {
        // An exception from a chunk ends the load as an ordinary failure instead of reaching the
        // caller.
        Fail();
    }
    // Carried to the next step: if 30 of 100 pixels are spent here, the next budget starts at 70.
    FPicturePixels += budget.Spent();
    if (FComplete && !FDoc)
        FPicturesTooLarge = FPicturesTooLarge || budget.Exceeded();
    return FComplete;
}

int64_t TDocBodyReader::Position() const { return FStream.Position(); }
int64_t TDocBodyReader::Size() const { return FStream.Size(); }

TRefPtr<TShapeDoc> TDocBodyReader::TakeDoc()
{
    // A document still being read is not handed out.
    if (!FComplete)
        return nullptr;
    return std::move(FDoc);
}

bool TShapeDoc::CanLoadDocFromStream(TStream* s, int32_t& code)
{
    // Stands for a null stream; otherwise the code is that of the header check, 0 meaning
    // loadable.
    code = 1;
    if (!s)
        return false;
    const int64_t keep = s->Position();
    code = ReadDocFileHeader(*s);
    // The position is put back so the same stream can be loaded next. Only the header was looked
    // at, so the load itself may still fail.
    s->SetPosition(keep);
    return code == 0;
}

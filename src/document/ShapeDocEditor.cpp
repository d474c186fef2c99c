/*
 * Holds the editing state around one current document and a list of open ones: preferences,
 * clipboard, selection, layer locks and bounds. Queries and selection work on the current shape
 * list, which is borrowed from the current document and follows it through SetCurrDoc. Documents
 * and the clipboard are held by shares that the setters take over from the caller.
 * RefreshProxyLayers copies layers and shapes into the global layer tree, and two methods write
 * the edited rows back, one for order and names, one for selection. Tests that use CanHit or
 * CanDrw over a list start with BeginCanHit, because layer flags are cached.
 */
#include "document/ShapeDocEditor.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LayerTreeProxy.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "document/TextShapes.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/text/NumberFormat.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "platform/IniFile.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"

#include <algorithm>

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace {

// The name a layer without one of its own shows.
QString DefaultLayerName(int32_t LayerID)
{
    // Ids count from 0 but the shown number from 1, so layer id 0 reads as layer 1. The text
    // depends on the current language, which is why it is not stored as a layer's name.
    return TransStrSubst(QStringLiteral("(__Layer [n]__)"), {QString::number(LayerID + 1)});
}

// The readers below look in this section. SaveToSL writes its header as a literal, and the two
// must stay equal for saved settings to be found again.
const QString Sect = QStringLiteral("prefs");

// Text that is not a whole number leaves v alone, so "true" changes nothing. Each nonzero number
// counts as true, for example 2 or -1.
void ReadBoolKey(const TMemIniFile& ini, const char* key, bool& v)
{
    bool ok = false;
    const int n = ini.ReadString(Sect, QString::fromLatin1(key)).trimmed().toInt(&ok);
    if (ok)
        v = n != 0;
}

void ReadFloatKey(const TMemIniFile& ini, const char* key, float& v)
{
    double d = 0;
    // The finite test is made after narrowing: 1e39 is a valid double but becomes infinity as a
    // float, and is refused so that v keeps its value.
    if (TryStrToFloatProgram(ini.ReadString(Sect, QString::fromLatin1(key)).trimmed(), d) && std::isfinite(float(d)))
        v = float(d);
}

// A whole number within [lo, hi]; one outside is taken to the nearer limit, text that is not a
// number leaves v.
void ReadIntKey(const TMemIniFile& ini, const char* key, int32_t lo, int32_t hi, int32_t& v)
{
    bool ok = false;
    // Parsed with 64 bits so that a number too big for int32_t still reaches the clamp: 3000000000
    // becomes hi, where a 32-bit parse would fail and leave v as it was.
    const qlonglong n = ini.ReadString(Sect, QString::fromLatin1(key)).trimmed().toLongLong(&ok);
    if (ok)
        v = int32_t(std::clamp<qlonglong>(n, lo, hi));
}

// Writes the 1 or 0 that ReadBoolKey parses as a number; words such as "true" would not read back.
QString BoolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
// The counterpart of TryStrToFloatProgram in ReadFloatKey. Change the two together, or saved
// lengths no longer load.
QString FloatText(float v) { return FloatToStrProgram(double(v)); }

} // namespace

void TPreferenceData::SetDefaults()
{
    UseTightMargins = false;
    DefMatSize = QStringLiteral("12in x 12in");
    // The page size is in millimetres and matches the 12 inch mat named above: 12 x 25.4 = 304.8.
    DefPageWidth = 304.8f;
    DefPageHeight = 304.8f;
    KeepDrawShapes = false;
    KeepDrawCurves = false;
    KeepDrawZoom = false;
    KeepDrawKnife = false;
    KeepDrawErase = true;
    ShowHints = true;
    KeepDrawVBrush = true;
    CustDashLen = 7.0f;
    CustDashGap = 5.0f;
    DefNudge = 6.35f;
    UndoMemoryMB = int32_t(DefaultUndoBudgetMB);
}

// False means that there was no list and the settings were left untouched. With a list the result
// is true even when single values were bad, since each bad value is just passed over.
bool TPreferenceData::LoadFromSL(const QStringList* SL)
{
    if (!SL)
        return false;
    // The defaults go in before the keys, so for the fields SetDefaults covers, a rejected value
    // ends as the default and not as a setting left from an earlier load.
    SetDefaults();
    TMemIniFile ini;
    ini.SetStrings(*SL);
    ReadBoolKey(ini, "UseTightMargins", UseTightMargins);
    ReadBoolKey(ini, "DefUseMat", DefUseMat);
    // A string has no malformed form to reject, so presence is tested instead: an absent key keeps
    // the default, while a key with empty text sets an empty name.
    if (ini.ValueExists(Sect, QStringLiteral("DefMatSize")))
        DefMatSize = ini.ReadString(Sect, QStringLiteral("DefMatSize"));
    ReadFloatKey(ini, "DefPageWidth", DefPageWidth);
    ReadFloatKey(ini, "DefPageHeight", DefPageHeight);
    ReadBoolKey(ini, "KeepDrawShapes", KeepDrawShapes);
    ReadBoolKey(ini, "KeepDrawCurves", KeepDrawCurves);
    ReadBoolKey(ini, "KeepDrawZoom", KeepDrawZoom);
    ReadBoolKey(ini, "KeepDrawKnife", KeepDrawKnife);
    ReadBoolKey(ini, "KeepDrawErase", KeepDrawErase);
    ReadBoolKey(ini, "KeepDrawVBrush", KeepDrawVBrush);
    ReadBoolKey(ini, "ShowHints", ShowHints);
    ReadFloatKey(ini, "CustDashLen", CustDashLen);
    ReadFloatKey(ini, "CustDashGap", CustDashGap);
    ReadFloatKey(ini, "DefNudge", DefNudge);
    // A limit is applied here already, so a hand-edited file cannot bring in an undo budget
    // outside the permitted range.
    ReadIntKey(ini, "UndoMemoryMB", MinUndoMemoryMB, MaxUndoMemoryMB, UndoMemoryMB);
    return true;
}

// The two failures differ. An empty name or a file that does not exist returns false with the
// current settings kept; a file that exists but cannot be read goes through the catch block, which
// resets to the defaults before returning false.
bool TPreferenceData::LoadFromFile(const QString& AFilename)
{
    if (AFilename.isEmpty() || !QFile::exists(AFilename))
        return false;
    try {
        QFile f(AFilename);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        QString text = TMemIniFile::DecodeText(f.readAll());
        // Pairs are replaced before single carriage returns. The other way round, each CR LF would
        // turn into two line feeds and add an empty line after every setting.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        return LoadFromSL(&lines);
    } catch (...) {
        SetDefaults();
        return false;
    }
}

// The key names are the ones LoadFromSL asks for, spelled out a second time. A new setting needs a
// line in both methods, and a value kind whose text the matching reader accepts.
QStringList TPreferenceData::SaveToSL() const
{
    return {QStringLiteral("[prefs]"),
            QStringLiteral("UseTightMargins=") + BoolText(UseTightMargins),
            QStringLiteral("DefUseMat=") + BoolText(DefUseMat),
            QStringLiteral("DefMatSize=") + DefMatSize,
            QStringLiteral("DefPageWidth=") + FloatText(DefPageWidth),
            QStringLiteral("DefPageHeight=") + FloatText(DefPageHeight),
            QStringLiteral("KeepDrawShapes=") + BoolText(KeepDrawShapes),
            QStringLiteral("KeepDrawCurves=") + BoolText(KeepDrawCurves),
            QStringLiteral("KeepDrawZoom=") + BoolText(KeepDrawZoom),
            QStringLiteral("KeepDrawKnife=") + BoolText(KeepDrawKnife),
            QStringLiteral("KeepDrawErase=") + BoolText(KeepDrawErase),
            QStringLiteral("KeepDrawVBrush=") + BoolText(KeepDrawVBrush),
            QStringLiteral("ShowHints=") + BoolText(ShowHints),
            QStringLiteral("CustDashLen=") + FloatText(CustDashLen),
            QStringLiteral("CustDashGap=") + FloatText(CustDashGap),
            QStringLiteral("DefNudge=") + FloatText(DefNudge),
            QStringLiteral("UndoMemoryMB=") + QString::number(UndoMemoryMB)};
}

bool TPreferenceData::SaveToFile(const QString& AFilename) const
{
    if (AFilename.isEmpty())
        return false;
    // QSaveFile collects the text in a temporary file and replaces the target only on commit, so a
    // return before that leaves an existing preferences file as it was.
    QSaveFile f(AFilename);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = (SaveToSL().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as failure as well, so a truncated file is not committed.
    if (f.write(text) != text.size())
        return false;
    return CommitSaveFile(f);
}

// --- Document editor -------------------------------------------------------------------------------

namespace {

std::unique_ptr<TShapeDocEditor>& GlobalEditorSlot()
{
    // Never destroyed at exit: a process ended by exit() while the window is open (the web engine
    // does so when it cannot start) would otherwise free the editor after the statics it uses.
    // The window frees it when it closes (FreeGlobalDocEditor).
    static auto* editor = new std::unique_ptr<TShapeDocEditor>;
    return *editor;
}

// Shapes and their children, depth first.
template <class F>
void ForEachInTree(TShape* s, const F& f)
{
    // Also ends the recursion for a child that GetChild gives as nil, so f is called with real
    // shapes only.
    if (!s)
        return;
    f(s);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        ForEachInTree(s->GetChild(i), f);
}

// A nil list is treated as empty. The loop goes by index and asks for the count again each round,
// so f may change shapes but must not take items out: the next one would move into the visited
// place and be skipped.
template <class F>
void ForEachShape(const TReleaseList* list, const F& f)
{
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i)
            f(ShapeAt(*list, i));
}

TLayer* LayerAt(const TReleaseList* list, int32_t i) { return list->ItemAs<TLayer>(i); }

// std::unique drops only equal neighbours, so the sort has to come first: 5, 3, 5 becomes 3, 5, 5
// and then 3, 5. Callers therefore get ascending colour values, not the order of the shapes.
std::vector<uint32_t> SortedDistinct(std::vector<uint32_t> cols)
{
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    return cols;
}

int32_t PID(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

} // namespace

TShapeDocEditor* GlobalDocEditor() { return GlobalEditorSlot().get(); }

// Makes the editor on the first call, and again on the first call after FreeGlobalDocEditor. The
// reference is good only until the editor is freed, so do not keep it beyond that.
TShapeDocEditor& EnsureGlobalDocEditor()
{
    auto& slot = GlobalEditorSlot();
    if (!slot)
        slot = std::make_unique<TShapeDocEditor>();
    return *slot;
}

// reset() empties the slot before it runs the destructor, so code reached from the destructor
// already gets nil from GlobalDocEditor().
void FreeGlobalDocEditor() { GlobalEditorSlot().reset(); }

// Orders by the index field, not by layer id; the id stays the same when a layer is moved.
bool CompareLayerIndex(const TLayer* a, const TLayer* b) { return a->index < b->index; }
// Smallest left edge first. Equal edges give false both ways, as a strict ordering for
// std::stable_sort requires, so such shapes keep their list order.
bool CompareShapeJobX(const TShape* a, const TShape* b)
{
    return a->JobBounds().Min.X - b->JobBounds().Min.X < 0;
}
// The same rule along Y: the smaller Min.Y comes first and ties keep their order.
bool CompareShapeJobY(const TShape* a, const TShape* b)
{
    return a->JobBounds().Min.Y - b->JobBounds().Min.Y < 0;
}

void SortShapeList(TReleaseList& list, const std::function<bool(const TShape*, const TShape*)>& less)
{
    if (list.Count() < 2)
        return;
    // The items leave the list together with their shares and are added back below, so no
    // reference count changes. The list is empty while less runs, so less must judge by the two
    // shapes alone. The casts require that the list holds nothing but shapes.
    std::vector<TReleaseObj*> items = list.ExtractIf([](TReleaseObj*) { return true; });
    std::stable_sort(items.begin(), items.end(), [&](TReleaseObj* a, TReleaseObj* b) {
        return less(static_cast<const TShape*>(a), static_cast<const TShape*>(b));
    });
    for (TReleaseObj* o : items)
        list.Add(o);
}

TShapeDocEditor::TShapeDocEditor()
    : FPageDrawer(std::make_unique<TPageDrawer>()), FPrefs(std::make_unique<TPreferenceData>())
{
}

TShapeDocEditor::~TShapeDocEditor()
{
    // Gives back the editor's own share of the current document. An open document has a second
    // share in FMDocList, which goes last, so documents in that list outlive the clipboard and the
    // panel's rows.
    SetCurrDoc(nullptr);
    SetClipboard(nullptr);
    // The panel's rows hold shares of this editor's shapes: they go with it.
    GlobalLayerTree().ClearAll();
    FPageDrawer.reset();
    FMDocList.FreeRefs();
}

// --- Documents -------------------------------------------------------------------------------------

TRefPtr<TShapeDoc> TShapeDocEditor::CreateNewDoc()
{
    auto doc = MakeRef<TShapeDoc>();
    // This is a reference to the shared default paper size, so the preferences written into it
    // stay in force after this call. They must be in place before ApplyCurrentPageMedia. The new
    // document is neither listed nor made current; the caller holds it.
    TPaperSize& mat = DefaultPaperSize();
    // The mat's use flag must follow the preference too: the document copies UseMat from IsMat.
    mat.Enabled = true;
    mat.IsMat = FPrefs->DefUseMat;
    mat.PageWidthMM = FPrefs->DefPageWidth;
    mat.PageHeightMM = FPrefs->DefPageHeight;
    doc->ApplyCurrentPageMedia();
    return doc;
}

// The list takes over the caller's share, and MDocRemDoc later releases that same share. Both mark
// the document tabs as out of date, because the set of documents has changed.
void TShapeDocEditor::MDocAddDoc(TShapeDoc* aDoc)
{
    if (!aDoc)
        return;
    FMDocList.Add(aDoc);
    FDocTabsValid = false;
}

// A nil or unlisted document changes nothing. Only the list's share is released: if the document
// is also the current one, it stays current through the separate share that SetCurrDoc took.
void TShapeDocEditor::MDocRemDoc(TShapeDoc* aDoc)
{
    const int32_t i = aDoc ? FMDocList.IndexOf(aDoc) : -1;
    if (i < 0)
        return;
    FMDocList.Extract(i)->Release();
    FDocTabsValid = false;
}

// The result is borrowed, without a share for the caller. A negative id means no document and is
// answered without a search.
TShapeDoc* TShapeDocEditor::GetMDocByDocID(int32_t aDocID) const
{
    if (aDocID < 0)
        return nullptr;
    for (int32_t i = 0; i < FMDocList.Count(); ++i)
        if (FMDocList.ItemAs<TShapeDoc>(i)->DocID() == aDocID)
            return FMDocList.ItemAs<TShapeDoc>(i);
    return nullptr;
}

TShapeDoc* TShapeDocEditor::GetMDocByFilename(const QString& AFilename) const
{
    if (AFilename.isEmpty())
        return nullptr;
    // The whole stored name is compared without regard to case. Empty names are refused above,
    // since otherwise the first document without a file would match.
    const QString name = AFilename.toLower();
    for (int32_t i = 0; i < FMDocList.Count(); ++i)
        if (FMDocList.ItemAs<TShapeDoc>(i)->DocFilename().toLower() == name)
            return FMDocList.ItemAs<TShapeDoc>(i);
    return nullptr;
}

// Takes over the caller's share of aDoc. When aDoc is current already, the editor has its share,
// so the one passed in is surplus and is given back. Nil leaves no current document and no current
// shape list.
void TShapeDocEditor::SetCurrDoc(TShapeDoc* aDoc)
{
    if (aDoc == FShapeDoc) {
        if (aDoc && aDoc->RefCount() > 0)
            aDoc->Release();
        return;
    }
    TShapeDoc* old = FShapeDoc;
    // The new document and its list are installed before the old one is released. Releasing may
    // destroy the old document, and by then no member may point to it or to its shapes.
    FShapeDoc = aDoc;
    FCurrShapeList = aDoc ? aDoc->ShapeList() : nullptr;
    if (old)
        old->Release();
}

// --- Modes and settings ------------------------------------------------------------------------------

void TShapeDocEditor::SetIsCutMode(bool Value)
{
    FIsCutMode = Value;
    // The mode is kept in two places that must agree. Both are set before the hub is told, so a
    // listener that reads either one sees the new value.
    ShapeUnit().GlobalCutMode = Value;
    GlobalPropertyHub().StateChanged();
}

void TShapeDocEditor::SetMouseInfoHint(const QString& Value)
{
    // Posts a message only when the text really differs, and only after it is stored, so repeated
    // calls with the same hint cost no bus traffic.
    if (Value == FMouseInfoHint)
        return;
    FMouseInfoHint = Value;
    TMessageBus::Global().Post(MSG_MOUSEINFOHINT, Value);
}

void TShapeDocEditor::SetPageDrawer(std::unique_ptr<TPageDrawer> Value)
{
    // The bounds methods use the drawer without testing it, so one has to be installed whenever
    // they can run.
    if (Value.get() != FPageDrawer.get())
        FPageDrawer = std::move(Value);
}

void TShapeDocEditor::SetClipboard(TRefList* Value)
{
    // Passing the list already held changes nothing, its count included. Another list is stored
    // with the caller's share before the old one's share is returned; nil empties the clipboard.
    if (Value == FClipboard)
        return;
    TRefList* old = FClipboard;
    FClipboard = Value;
    TRefList::Return(old);
}

float TShapeDocEditor::NudgeValue() const { return FPrefs->DefNudge; }
void TShapeDocEditor::SetNudgeValue(float Value) { FPrefs->DefNudge = Value; }

// --- Hit and draw rules ------------------------------------------------------------------------------

void TShapeDocEditor::BeginCanHit()
{
    // Call this before each pass that uses CanHit or CanDrw. The cache knows only a layer id, so
    // it would not notice that the layer was locked or hidden, or that another document became
    // current, since the last pass.
    FCurrLID = -1;
    FCurrIsL = true;
    FCurrIsH = true;
}

// Remembers the flags of one layer, so a run of shapes on the same layer asks the document once:
// layers 2, 2, 5 need two lookups. Alternating layers gain nothing.
void TShapeDocEditor::LayerFlags(const TShape* s, bool& locked, bool& hidden)
{
    // -1 marks an empty cache, so a shape on layer -1 asks the document each time.
    if (s->LayerID() != FCurrLID || FCurrLID == -1) {
        FCurrLID = s->LayerID();
        // Cleared before asking, so without a document no layer counts as locked or hidden.
        FCurrIsL = FCurrIsH = false;
        if (FShapeDoc)
            FShapeDoc->GetLayerAtributes(FCurrLID, FCurrIsL, FCurrIsH);
    }
    locked = FCurrIsL;
    hidden = FCurrIsH;
}

// Locks play no part here: a locked shape or one on a locked layer is still drawn. Hiding either
// the shape or its layer is enough to keep it off the canvas.
bool TShapeDocEditor::CanDrw(const TShape* s)
{
    if (!s || s->IsHidden())
        return false;
    bool locked = false, hidden = false;
    LayerFlags(s, locked, hidden);
    return !hidden;
}

bool TShapeDocEditor::CanHit(const TShape* s)
{
    // This comes before the other tests, so in cut mode the answer is true even for a locked or
    // hidden shape and for nil. Callers that must leave out hidden shapes there need CanDrw too.
    if (FIsCutMode)
        return true;
    if (!s || s->IsLocked() || s->IsHidden())
        return false;
    bool locked = false, hidden = false;
    LayerFlags(s, locked, hidden);
    return !locked && !hidden;
}

// --- Selection ---------------------------------------------------------------------------------------

void TShapeDocEditor::SelectionChanged()
{
    if (OnSelectionUpdated)
        OnSelectionUpdated(this);
}

void TShapeDocEditor::UpdateSel_SelectAll()
{
    // Selects locked and hidden shapes as well; UnSelectLockedShapes is the step that takes those
    // out again.
    ForEachShape(FCurrShapeList, [](TShape* s) { s->Selected = true; });
    SelectionChanged();
}

void TShapeDocEditor::UpdateSel_SelectTool(int32_t aToolID)
{
    ForEachShape(FCurrShapeList, [&](TShape* s) { s->Selected = s->ToolNo() == aToolID; });
    SelectionChanged();
}

void TShapeDocEditor::UpdateSel_SelLayerID(int32_t aLID)
{
    ForEachShape(FCurrShapeList, [&](TShape* s) { s->Selected = s->LayerID() == aLID; });
    SelectionChanged();
}

void TShapeDocEditor::UpdateSel_Toggle()
{
    ForEachShape(FCurrShapeList, [](TShape* s) { s->Selected = !s->Selected; });
    SelectionChanged();
}

// Returns how many shapes of the list are still selected. It does not raise OnSelectionUpdated. In
// cut mode CanHit accepts everything, so nothing is deselected and the call merely counts.
int32_t TShapeDocEditor::UnSelectLockedShapes(TReleaseList* SL)
{
    if (!SL)
        return 0;
    BeginCanHit();
    int32_t n = 0;
    ForEachShape(SL, [&](TShape* s) {
        if (s->Selected && !CanHit(s))
            s->Selected = false;
        n += s->Selected ? 1 : 0;
    });
    return n;
}

// The pointers are borrowed and in list order, so they must not be used after the shapes are
// deleted, for example by DeleteAndFreeSelection.
std::vector<TShape*> TShapeDocEditor::GetSelectedItems() const
{
    std::vector<TShape*> out;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->Selected)
            out.push_back(s);
    });
    return out;
}

void TShapeDocEditor::DeleteAndFreeSelection()
{
    if (!FCurrShapeList)
        return;
    // Goes backwards because each extraction moves the later items down by one; forwards, the
    // shape after a deleted one would be missed. No callback is raised here.
    for (int32_t i = FCurrShapeList->Count() - 1; i >= 0; --i)
        if (ShapeAt(*FCurrShapeList, i)->Selected)
            FCurrShapeList->Extract(i)->Release();
}

void TShapeDocEditor::SetShapesFlag(int32_t Value)
{
    ForEachShape(FCurrShapeList, [&](TShape* s) { s->SetFlagRecurs(Value); });
}

// --- Visibility and locking --------------------------------------------------------------------------

void TShapeDocEditor::ShapeChange(const std::function<bool()>& change)
{
    // Without a shape list, change does not run at all and no callback is raised, so layer flags
    // stay as they are too.
    if (!FCurrShapeList)
        return;
    // The begin callback runs while the shapes still have their old state, and the end callback
    // learns from change whether anything was altered. Selection, redraw and hub follow in each
    // case, changed or not. A new action should do its work inside change and return true only for
    // a real difference.
    if (OnBeginShapeChange)
        OnBeginShapeChange(false);
    const bool changed = change();
    if (OnEndShapeChange)
        OnEndShapeChange(changed);
    if (OnSelectionUpdated)
        OnSelectionUpdated(nullptr);
    if (OnDoRedraw)
        OnDoRedraw();
    GlobalPropertyHub().StateChanged();
}

void TShapeDocEditor::UA_HideSelected()
{
    ShapeChange([this] {
        bool changed = false;
        ForEachShape(FCurrShapeList, [&](TShape* s) {
            // Shapes hidden already are passed over, so hiding them a second time reports no
            // change. The selection itself is kept.
            if (s->Selected && !s->IsHidden()) {
                s->SetIsHidden(true);
                changed = true;
            }
        });
        return changed;
    });
}

void TShapeDocEditor::UA_LockSelected()
{
    ShapeChange([this] {
        bool changed = false;
        ForEachShape(FCurrShapeList, [&](TShape* s) {
            if (s->Selected && !s->IsLocked()) {
                s->SetIsLocked(true);
                changed = true;
            }
        });
        return changed;
    });
}

void TShapeDocEditor::UA_UnhideAll()
{
    ShapeChange([this] {
        bool changed = false;
        // Both layers and shapes are shown again, because CanDrw demands that neither is hidden;
        // clearing only the shapes would leave those on a hidden layer invisible.
        if (FShapeDoc)
            for (int32_t i = 0; i < FShapeDoc->LayerList()->Count(); ++i)
                if (TLayer* l = LayerAt(FShapeDoc->LayerList(), i); l->IsHidden) {
                    l->IsHidden = false;
                    changed = true;
                }
        ForEachShape(FCurrShapeList, [&](TShape* s) {
            if (s->IsHidden()) {
                s->SetIsHidden(false);
                changed = true;
            }
        });
        return changed;
    });
}

void TShapeDocEditor::UA_UnlockAll()
{
    ShapeChange([this] {
        bool changed = false;
        // As with unhiding, layer and shape locks both have to go before CanHit accepts a shape.
        if (FShapeDoc)
            for (int32_t i = 0; i < FShapeDoc->LayerList()->Count(); ++i)
                if (TLayer* l = LayerAt(FShapeDoc->LayerList(), i); l->IsLocked) {
                    l->IsLocked = false;
                    changed = true;
                }
        ForEachShape(FCurrShapeList, [&](TShape* s) {
            if (s->IsLocked()) {
                s->SetIsLocked(false);
                changed = true;
            }
        });
        return changed;
    });
}

// --- Layers panel ------------------------------------------------------------------------------------

namespace {

// The texts are untranslated keys, which TShapeRowNames passes to TransStr. Each type outside 0 to
// 6 is named a distortion, including the -1 that ShapeKindName passes for a group without a warp.
QString WarpKindName(int32_t warpType)
{
    switch (warpType) {
    case 0: return QStringLiteral("(__Mesh Warp__)");
    case 1: return QStringLiteral("(__Globe Warp__)");
    case 2: return QStringLiteral("(__Flag Warp__)");
    case 3: return QStringLiteral("(__Tube Warp__)");
    case 4: return QStringLiteral("(__Arc Warp__)");
    case 5: return QStringLiteral("(__3D Warp__)");
    case 6: return QStringLiteral("(__Cone Warp__)");
    default: return QStringLiteral("(__Distortion__)");
    }
}

// Which row kinds a shape's class belongs to, found once per class in a pass over the list.
struct TShapeClassKinds {
    const std::type_info* Type = nullptr;
    // Several flags can be set at once, since a dynamic_cast also succeeds for derived classes.
    // The order of the tests in ShapeKindName and ProxyShapeType settles which one counts.
    bool Bezier = false, Group = false, Logo = false, Text = false, ArcText = false, Warped = false;
};

// Saves repeating six dynamic_casts for each shape: a list has many shapes but few classes, so a
// linear search is enough.
class TShapeClasses {
public:
    TShapeClassKinds Of(const TShape* s)
    {
        // The shape must not be nil, as typeid would throw. Types are compared by address; should
        // one class have two type_info objects, it just gets a second entry with the same answers.
        const std::type_info* t = &typeid(*s);
        for (const TShapeClassKinds& k : FSeen)
            if (k.Type == t)
                return k;
        TShapeClassKinds k;
        k.Type = t;
        k.Bezier = dynamic_cast<const TBezierShape*>(s) != nullptr;
        k.Group = dynamic_cast<const TGroupShape*>(s) != nullptr;
        k.Logo = dynamic_cast<const TLogoShape*>(s) != nullptr;
        k.Text = dynamic_cast<const TSimpleText*>(s) != nullptr;
        k.ArcText = dynamic_cast<const TSimpleArcText*>(s) != nullptr;
        k.Warped = dynamic_cast<const TWarpedGroup*>(s) != nullptr;
        FSeen.push_back(k);
        return k;
    }

private:
    std::vector<TShapeClassKinds> FSeen;
};

// The kind text of an unnamed shape; later tests override earlier ones.
QString ShapeKindName(const TShape* s, const TShapeClassKinds& kinds)
{
    QString name = QStringLiteral("(__Shape__)");
    const uint32_t cid = s->ClassID();
    // A bezier shape with some other tool keeps the general shape name set above.
    if (kinds.Bezier) {
        if (s->ToolNo() == ctCut)
            name = QStringLiteral("(__Cut Contour__)");
        else if (s->ToolNo() == ctFold)
            name = QStringLiteral("(__Fold Contour__)");
        else if (s->ToolNo() == ctPerf)
            name = QStringLiteral("(__Die-Cut Contour__)");
    }
    if (kinds.Group)
        name = static_cast<const TGroupShape*>(s)->GD().GroupType == GroupTypePageMarks
                   ? QStringLiteral("(__Page marks__)")
                   : GroupKindMarker();
    if (cid == cidLogoGroup)
        name = QStringLiteral("(__Logo Group__)");
    if (cid == cidLogoShape)
        name = QStringLiteral("(__Image__)");
    if (kinds.Text)
        name = QStringLiteral("(__Text__)");
    if (kinds.ArcText)
        name = QStringLiteral("(__Arc-Text__)");
    if (kinds.Warped) {
        const auto* w = static_cast<const TWarpedGroup*>(s);
        name = WarpKindName(w->Warp() ? w->Warp()->WarpType() : -1);
    }
    return name;
}

// A shape's row text: its name, or its kind while it has no name of its own. Rows repeat a few
// kinds, so one pass over the list translates each text once.
class TShapeRowNames {
public:
    QString operator()(const TShape* s, const TShapeClassKinds& kinds)
    {
        // A group still carrying a default name counts as unnamed, so its row shows the kind.
        // Stored names pass through TransStr as well, so the returned text can differ from Name();
        // compare rows with this result and not with the stored name.
        const bool unnamed = kinds.Group ? IsDefaultGroupName(s->Name()) : s->Name().isEmpty();
        const QString text = unnamed ? ShapeKindName(s, kinds) : s->Name();
        auto it = FTranslated.constFind(text);
        if (it == FTranslated.cend())
            it = FTranslated.insert(text, TransStr(text));
        return *it;
    }

private:
    QHash<QString, QString> FTranslated;
};

// Row codes: 1 page marks, 4 another group, 3 an image with a cut curve or a logo group, 2 an
// image without one, 5 a warped group, 0 the rest. The group test comes first, so a class that is
// both group and warped gets the group's code, whereas ShapeKindName lets the warp win.
int32_t ProxyShapeType(const TShape* s, const TShapeClassKinds& kinds)
{
    if (kinds.Group)
        return static_cast<const TGroupShape*>(s)->GD().GroupType == GroupTypePageMarks ? 1 : 4;
    if (kinds.Logo)
        return static_cast<const TLogoShape*>(s)->CutCurve() ? 3 : 2;
    if (s->ClassID() == cidLogoGroup)
        return 3;
    if (kinds.Warped)
        return 5;
    return 0;
}

} // namespace

void TShapeDocEditor::RefreshProxyLayers()
{
    // In cut mode the tree is left as it was, so its rows can be older than the current list.
    if (FIsCutMode)
        return;
    TLayerTree& tree = GlobalLayerTree();
    tree.ClearAll();
    if (!FShapeDoc)
        return;
    bool anyShapeSelected = false;
    TShapeClasses classes;
    TShapeRowNames rowName;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        const TShapeClassKinds kinds = classes.Of(s);
        auto row = std::make_unique<TLayerTreeShape>();
        row->LayerID = s->LayerID();
        row->Src = TRefPtr<TRefObj>(s);
        row->ToolNo = s->ToolNo();
        row->Color = s->Col();
        row->Locked = s->IsLocked();
        row->Hidden = s->IsHidden();
        row->Selected = s->Selected;
        // The row's position in the list. RebuildShapeListZOrderFromProxy stores it as the shape's
        // Zorder, so a panel that moves rows has to renumber them first.
        row->index = int32_t(tree.Shapes.size());
        row->Name = rowName(s, kinds);
        row->ShapeType = ProxyShapeType(s, kinds);
        anyShapeSelected = anyShapeSelected || s->Selected;
        tree.Shapes.push_back(std::move(row));
    });
    const TRefList* layers = FShapeDoc->LayerList();
    bool anyActive = false;
    for (int32_t i = 0; i < layers->Count(); ++i) {
        TLayer* l = LayerAt(layers, i);
        // Selected shapes take precedence over selected layers, and this changes the document's
        // layers, not just the rows.
        if (anyShapeSelected)
            l->Selected = false;
        auto row = std::make_unique<TLayerObj>();
        row->LayerID = l->LayerID;
        row->Name = l->LayerName.isEmpty() ? DefaultLayerName(l->LayerID) : l->LayerName;
        row->IsActive = l->IsActive;
        row->Locked = l->IsLocked;
        row->Hidden = l->IsHidden;
        // The document stores the opposite flag; both methods that write rows back invert it
        // again.
        row->Expanded = !l->IsNotExpanded;
        row->Selected = l->Selected;
        row->index = int32_t(tree.Layers.size());
        row->Src = TRefPtr<TRefObj>(l);
        anyActive = anyActive || l->IsActive;
        tree.Layers.push_back(std::move(row));
    }
    // Some layer has to be active, so the last one is chosen. Its row was built already in the
    // loop above, so the flag is set in both the layer and the row.
    if (!anyActive && !tree.Layers.empty()) {
        LayerAt(layers, layers->Count() - 1)->IsActive = true;
        tree.Layers.back()->IsActive = true;
    }
    tree.RebuildTreeItems();
}

// Writes the panel's rows into the document in a fixed order: layer fields, layer order, each
// shape's layer, then names and Zorder, and last the order of the shape list. The selection is not
// handled here but in UpdateLayerSelectionFromProxy.
void TShapeDocEditor::RebuildShapeListZOrderFromProxy()
{
    if (!FShapeDoc)
        return;
    TLayerTree& tree = GlobalLayerTree();
    // Rows hold shares of the document's own layers and shapes (the model keeps them untyped).
    for (const auto& row : tree.Layers)
        if (auto* l = static_cast<TLayer*>(row->Src.Get())) {
            l->index = row->index;
            l->IsActive = row->IsActive;
            l->IsLocked = row->Locked;
            l->IsHidden = row->Hidden;
            l->IsNotExpanded = !row->Expanded;
            // The default name stays unset, shown in the language of the moment.
            l->LayerName = row->Name == DefaultLayerName(l->LayerID) ? QString() : row->Name;
        }
    TRefList* layers = FShapeDoc->LayerList();
    if (layers->Count() > 1) {
        // Takes all layers out with their shares, sorts them by the index just copied from the
        // rows and puts them back. Stable, so layers with equal indexes keep their order.
        std::vector<TReleaseObj*> items;
        while (layers->Count() > 0)
            items.push_back(layers->Extract(0));
        std::stable_sort(items.begin(), items.end(), [](TReleaseObj* a, TReleaseObj* b) {
            return CompareLayerIndex(static_cast<TLayer*>(a), static_cast<TLayer*>(b));
        });
        for (TReleaseObj* o : items)
            layers->Add(o);
    }
    for (const auto& row : tree.Shapes)
        if (auto* s = static_cast<TShape*>(row->Src.Get())) {
            // A row whose layer is not in the tree gets index -1, the value
            // ReindexShapeLayerIndexes also uses for a shape without a layer.
            const TLayerObj* lr = tree.FindLayer(row->LayerID);
            s->SetLayerID(row->LayerID);
            s->LayerIndex = lr ? lr->index : -1;
        }
    // Needs the sorted layer list and the new layer ids from above. It replaces the row indexes
    // with real positions: layers with row indexes 0, 2, 5 become 0, 1, 2.
    FShapeDoc->ReindexShapeLayerIndexes();
    TShapeClasses classes;
    TShapeRowNames rowName;
    for (const auto& row : tree.Shapes)
        if (auto* s = static_cast<TShape*>(row->Src.Get())) {
            s->SetIsLocked(row->Locked);
            s->SetIsHidden(row->Hidden);
            // Only a changed text renames: the kind an unnamed shape shows is no name, and a name
            // shown translated keeps its stored form.
            if (row->Name != rowName(s, classes.Of(s)))
                s->SetName(row->Name);
            s->Zorder = row->index;
        }
    // Comes last because the loops above set the shapes' layer and Zorder. The compare function
    // returns a signed number, while the sort wants a plain less, hence the test against 0.
    if (FCurrShapeList && FCurrShapeList->Count() > 1)
        SortShapeList(*FCurrShapeList, [](const TShape* a, const TShape* b) {
            return TShapeDoc::CompareShapeLayerZorder(a, b) < 0;
        });
}

bool TShapeDocEditor::UpdateLayerSelectionFromProxy()
{
    if (!FCurrShapeList)
        return false;
    TLayerTree& tree = GlobalLayerTree();
    // Everything is deselected first, so a shape that has no row in the tree ends unselected. The
    // same approach is used for active layers below.
    ForEachShape(FCurrShapeList, [](TShape* s) { s->Selected = false; });
    for (const auto& row : tree.Layers)
        if (auto* l = static_cast<TLayer*>(row->Src.Get()))
            l->Selected = row->Selected;
    for (const auto& row : tree.Shapes)
        if (row->Selected && row->Src)
            static_cast<TShape*>(row->Src.Get())->Selected = true;
    // Clears the flag on the document's own layers, not on the rows, so that a layer without a row
    // cannot stay active beside the one the panel chose.
    if (FShapeDoc) {
        const TRefList* layers = FShapeDoc->LayerList();
        for (int32_t i = 0; i < layers->Count(); ++i)
            LayerAt(layers, i)->IsActive = false;
    }
    for (const auto& row : tree.Layers)
        if (auto* l = static_cast<TLayer*>(row->Src.Get())) {
            l->IsLocked = row->Locked;
            l->IsActive = row->IsActive;
            l->IsHidden = row->Hidden;
            l->IsNotExpanded = !row->Expanded;
        }
    // True says only that there was a shape list to work on, not that the selection changed. No
    // callback is raised; the caller has to announce it.
    return true;
}

// 0 without a document, the same answer the document gives when no layer is active, so 0 does not
// prove that such a layer exists.
int32_t TShapeDocEditor::GetActiveLayerID() const { return FShapeDoc ? FShapeDoc->GetActiveLayerID() : 0; }

// One counter is handed from shape to shape in list order, so numbering goes on from one to the
// next instead of restarting. Its final value is returned.
int32_t TShapeDocEditor::RecalcZOrder()
{
    int32_t counter = 0;
    ForEachShape(FCurrShapeList, [&](TShape* s) { s->RecalcZorder(counter); });
    return counter;
}

// --- Queries -----------------------------------------------------------------------------------------

bool TShapeDocEditor::IsArmsJob() const { return FShapeDoc && FShapeDoc->IsArmsJob(); }
bool TShapeDocEditor::IsArmsLogo() const { return FShapeDoc && FShapeDoc->IsArmsLogo(); }

bool TShapeDocEditor::IsAnyShapesOnPage() const
{
    if (!FCurrShapeList)
        return false;
    const TBounds2D inner = GetInnerMatBounds();
    // In cut mode only shapes of the active colour count, except in an arms job, where colour is
    // ignored. One matching shape inside the inner mat area is enough for true.
    const bool colourOnly = FIsCutMode && !IsArmsJob();
    for (int32_t i = 0; i < FCurrShapeList->Count(); ++i) {
        const TShape* s = ShapeAt(*FCurrShapeList, i);
        if (colourOnly && s->Col() != FActiveCol)
            continue;
        if (BoundsInsideTol(s->JobBounds(), inner, 0))
            return true;
    }
    return false;
}

void TShapeDocEditor::RecalcDocPageType()
{
    if (!FShapeDoc)
        return;
    // The two modes consult different flags: in cut mode IsArmsJob decides between print-and-cut
    // and cut-only, otherwise IsArmsLogo does. Only outside cut mode does an empty list give
    // Unknown.
    if (FIsCutMode) {
        FShapeDoc->SetIsCutJob(true);
        FShapeDoc->SetPageType(FShapeDoc->IsArmsJob() ? TShapePageType::PrintAndCut : TShapePageType::CutOnly);
        return;
    }
    FShapeDoc->SetIsCutJob(false);
    if (!FCurrShapeList || FCurrShapeList->Count() == 0)
        FShapeDoc->SetPageType(TShapePageType::Unknown);
    else
        FShapeDoc->SetPageType(FShapeDoc->IsArmsLogo() ? TShapePageType::PrintAndCut : TShapePageType::CutOnly);
}

std::vector<uint32_t> TShapeDocEditor::ExtractJobColors() const
{
    std::vector<uint32_t> cols;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        // Groups add their own colour as well as those of their children. The top byte is forced
        // to FF so that colours differing only there count as one: 0x00112233 and 0xFF112233 both
        // become 0xFF112233.
        ForEachInTree(s, [&](TShape* c) { cols.push_back(c->Col() | 0xFF000000u); });
    });
    return SortedDistinct(std::move(cols));
}

std::vector<uint32_t> TShapeDocEditor::ExtractSelectedJobColors()
{
    std::vector<uint32_t> cols;
    // Resetting the layer cache is also why this method is not const, unlike ExtractJobColors.
    // Selection and locks are tested on the top-level shape only; its children then all
    // contribute.
    BeginCanHit();
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->Selected && CanHit(s))
            ForEachInTree(s, [&](TShape* c) { cols.push_back(c->Col() | 0xFF000000u); });
    });
    return SortedDistinct(std::move(cols));
}

std::vector<TShape*> TShapeDocEditor::GetShapesForCol(uint32_t Col) const
{
    std::vector<TShape*> out;
    if (!FShapeDoc || !FCurrShapeList)
        return out;
    // An arms job is represented by its first shape whatever colour is asked for; otherwise
    // top-level shapes are matched by their own colour, and children are not searched.
    if (IsArmsJob()) {
        if (FCurrShapeList->Count() > 0)
            out.push_back(ShapeAt(*FCurrShapeList, 0));
        return out;
    }
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->Col() == Col)
            out.push_back(s);
    });
    return out;
}

namespace {
// Replaces each group by its leaves at any depth: a group holding two shapes and a subgroup of
// three yields five entries, none of them a group. An arms group is left out together with its
// contents.
void AddShapeLeaves(TShape* s, std::vector<TShape*>& out)
{
    if (!s->IsGroup()) {
        out.push_back(s);
        return;
    }
    if (s->IsArmsGroup())
        return;
    for (int32_t i = 0; i < s->GetCount(); ++i)
        if (TShape* c = s->GetChild(i))
            AddShapeLeaves(c, out);
}
} // namespace

std::vector<TShape*> TShapeDocEditor::GetAllShapeRefs() const
{
    std::vector<TShape*> out;
    ForEachShape(FCurrShapeList, [&](TShape* s) { AddShapeLeaves(s, out); });
    return out;
}

std::vector<TShape*> TShapeDocEditor::ExtractVisShapeRefs(const TReleaseList* SL, bool AllSel)
{
    std::vector<TShape*> out;
    if (!SL)
        return out;
    BeginCanHit();
    ForEachShape(SL, [&](TShape* s) {
        // Both tests are needed: in cut mode CanHit accepts everything, and CanDrw is what still
        // leaves out hidden shapes. Outside it, CanHit adds the lock rule.
        if ((AllSel || s->Selected) && CanDrw(s) && CanHit(s))
            out.push_back(s);
    });
    return out;
}

namespace {
// Runs extract on each selected shape and deselects those for which it returns false, so
// afterwards the selection shows which shapes contributed. The result is nil instead of an empty
// list, so callers need only one test.
template <class Extract>
TRefPtr<TRefList> ExtractSelected(TRefList* list, const Extract& extract)
{
    auto out = MakeRef<TRefList>();
    ForEachShape(list, [&](TShape* s) {
        if (s->Selected && !extract(s, *out))
            s->Selected = false;
    });
    return out->Count() > 0 ? out : nullptr;
}
} // namespace

TRefPtr<TRefList> TShapeDocEditor::ExtractSelectedBezierShapes(bool AsClones)
{
    return ExtractSelected(FCurrShapeList,
                           [&](TShape* s, TRefList& l) { return s->ExtractBezierChildRefs(l, AsClones); });
}

TRefPtr<TRefList> TShapeDocEditor::ExtractSelectedGeoShapesEx(bool AsClones)
{
    return ExtractSelected(FCurrShapeList,
                           [&](TShape* s, TRefList& l) { return s->ExtractGeoChildRefs(l, AsClones); });
}

bool TShapeDocEditor::HasCompatibleCliboard() const
{
    // The tests go from general to special: nothing to paste or an arms job refuses, an empty list
    // or an arms logo accepts, and so does working outside cut mode. Only a non-empty cut job
    // looks at the content, and then only at the first clipboard shape, refusing an image or a
    // group with logo children.
    if (!FClipboard || FClipboard->Count() == 0 || IsArmsJob())
        return false;
    if (!FCurrShapeList || FCurrShapeList->Count() == 0 || IsArmsLogo())
        return true;
    if (!FIsCutMode)
        return true;
    const TShape* first = ShapeAt(*FClipboard, 0);
    if (first->ClassID() == cidLogoShape)
        return false;
    if (auto* g = dynamic_cast<const TGroupShape*>(first); g && g->HasLogoChildren())
        return false;
    return true;
}

// --- Bounds ------------------------------------------------------------------------------------------

TBounds2D TShapeDocEditor::GetInnerMatBounds() const { return RectFToBounds(FPageDrawer->InnerArea()); }

TBounds2D TShapeDocEditor::GetMatBounds() const
{
    const TBounds2D b = GetInnerMatBounds();
    // The margin is 20 on three sides and 35 at the smaller Y side: an inner area from 0 to 300
    // both ways gives -20 to 320 in X and -35 to 320 in Y.
    return MakeBoundsXY(b.Min.X - 20, b.Min.Y - 35, b.Max.X + 20, b.Max.Y + 20);
}

TBounds2D TShapeDocEditor::GetJobBounds() const
{
    // Starts from the mat, so the result covers the whole mat even when the shapes take up only a
    // corner of it, and grows for shapes lying outside.
    return BoundsUnion(GetMatBounds(), CalcTLShapeBounds(FCurrShapeList));
}

TBounds2D TShapeDocEditor::GetSelBounds() const
{
    // EmptyBounds2D is the neutral start for the unions and also the answer when nothing is
    // selected.
    TBounds2D b = EmptyBounds2D;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->Selected)
            b = BoundsUnion(b, s->JobBounds());
    });
    return b;
}

TBounds2D TShapeDocEditor::GetShapeBounds() const
{
    TBounds2D b = EmptyBounds2D;
    const TBounds2D inner = GetInnerMatBounds();
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        TBounds2D sb = s->JobBounds();
        // Empty bounds would normalise into a huge box and overlap everything.
        if (!BoundsNotEmpty(sb))
            return;
        // An image is widened by its mark padding before the overlap test, so one lying 3 outside
        // the mat area counts when the padding is 5. A shape that overlaps adds its whole bounds,
        // not just the part on the mat.
        if (s->ClassID() == cidLogoShape)
            sb = BoundsInflate(sb, ShapeUnit().CurrentMarkPadding);
        if (BoundsOverlapTol(sb, inner, 0))
            b = BoundsUnion(b, sb);
    });
    return b;
}

// Takes in every shape of the list, selected or not and on the mat or not; GetShapeBounds is the
// one that filters by the mat.
TBounds2D TShapeDocEditor::CalcTLShapeBounds(const TReleaseList* TL)
{
    TBounds2D b = EmptyBounds2D;
    ForEachShape(TL, [&](TShape* s) { b = BoundsUnion(b, s->JobBounds()); });
    return b;
}

TBounds2D TShapeDocEditor::xCalcAutoWeedbox() const
{
    if (!FCurrShapeList || !FIsCutMode || !FAutoWeedBox)
        return EmptyBounds2D;
    // Shapes must lie at least 5 inside the mat area because the box is drawn 5 around them. With
    // an area from 0 to 300, shapes are accepted from 5 to 295, and the widened box reaches 0 to
    // 300 at most.
    const TBounds2D area = BoundsInflate(GetInnerMatBounds(), -5);
    TBounds2D b = EmptyBounds2D;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->Col() == FActiveCol && BoundsInsideTol(s->JobBounds(), area, 0))
            b = BoundsUnion(b, s->JobBounds());
    });
    // Only bounds that took in a shape are widened; inflating the empty value would produce a box
    // where there is nothing to surround.
    return BoundsValid(b) ? BoundsInflate(b, 5) : EmptyBounds2D;
}

// Like the weed box and under the same switch, but for images of any colour and also outside cut
// mode. The box is widened by the mark padding in place of the fixed 5.
TBounds2D TShapeDocEditor::CalcAutoMarkbox() const
{
    if (!FCurrShapeList || !FAutoWeedBox)
        return EmptyBounds2D;
    const TBounds2D area = BoundsInflate(GetInnerMatBounds(), -5);
    TBounds2D b = EmptyBounds2D;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (s->ClassID() == cidLogoShape && BoundsInsideTol(s->JobBounds(), area, 0))
            b = BoundsUnion(b, s->JobBounds());
    });
    return BoundsValid(b) ? BoundsInflate(b, ShapeUnit().CurrentMarkPadding) : EmptyBounds2D;
}

float TShapeDocEditor::MatHeight() { return GetCurrPaperSize().PageHeightMM; }

// --- Hub and text ------------------------------------------------------------------------------------

void TShapeDocEditor::Publish_Properties(TPublishedDatalist* Datalist) const
{
    if (!Datalist)
        return;
    Datalist->PublishData(PID("PID_bShapesOnPage"), IsAnyShapesOnPage());
    Datalist->PublishData(PID("PID_bIsCutMode"), FIsCutMode);
    Datalist->PublishData(PID("PID_bIsArmsJob"), IsArmsJob());
    Datalist->PublishData(PID("PID_bIsArmsLogo"), IsArmsLogo());
    const TPaperSize page = GetCurrPaperSize();
    Datalist->PublishData(PID("PID_fPageWidth"), page.PageWidthMM);
    Datalist->PublishData(PID("PID_fPageHeight"), page.PageHeightMM);
    const TPaperSize& mat = DefaultPaperSize();
    Datalist->PublishData(PID("PID_bPageIsMat"), mat.IsMat);
    Datalist->PublishData(PID("PID_fMatWidth"), mat.PageWidthMM);
    Datalist->PublishData(PID("PID_fMatHeight"), mat.PageHeightMM);
    Datalist->PublishData(PID("PID_bPageIsPaper"), IsCurrPaperSizeValid());
    // Colours travel as floats on the hub, as the editing frame publishes them.
    if (!IsArmsJob())
        Datalist->PublishData(PID("PID_cCutLayerCol"), float(FActiveCol));
    bool groupSelected = false, layerGroupSelected = false;
    ForEachShape(FCurrShapeList, [&](TShape* s) {
        if (!s->Selected)
            return;
        // Published for each selected shape in turn under the same id, so with a mixed selection
        // several colours are sent in list order.
        Datalist->PublishData(PID("PID_cSelColor"), float(s->Col()));
        if (auto* g = dynamic_cast<TGroupShape*>(s)) {
            groupSelected = true;
            layerGroupSelected = layerGroupSelected || g->IsLayer();
        }
    });
    // Without a selected group, and in cut mode or arms work, this id is not published at all,
    // which differs from publishing false. With several groups, one layer group is enough for
    // true.
    if (!IsArmsJob() && !IsArmsLogo() && !FIsCutMode && groupSelected)
        Datalist->PublishData(PID("PID_bLayerMarks"), layerGroupSelected);
}

// The line break is put in even when slist is empty: adding "a" to an empty text gives a blank
// first line followed by "a".
QString TShapeDocEditor::AddLineToStringList(const QString& slist, const QString& snew)
{
    return slist + QStringLiteral("\r\n") + snew;
}

void TShapeDocEditor::SortDocsByZord()
{
    // Insertion sort: stable, and the list is a handful of documents.
    for (int32_t i = 1; i < FMDocList.Count(); ++i) {
        // Walks back past documents with a higher number and moves the item once. For 3, 1, 2 the
        // first round gives 1, 3, 2 and the second 1, 2, 3. The strict comparison stops at equal
        // numbers, which keeps their order.
        int32_t j = i;
        while (j > 0 &&
               TShapeDoc::CompareDocZord(FMDocList.ItemAs<TShapeDoc>(j - 1), FMDocList.ItemAs<TShapeDoc>(i)) > 0)
            --j;
        if (j != i)
            FMDocList.Move(i, j);
    }
}

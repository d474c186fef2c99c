#pragma once
// The document editor and the user's editing preferences it owns ("KVRPreferences.ini", section
// "prefs": the default mat, print margins, which drawing tools stay active, the custom dash pattern,
// the nudge distance, hints and the memory undo may hold). Preference numbers are written and read with "." only, whatever
// the user's locale.
#include "curves/BezierCurve.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Types.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPreferenceData {
public:
    TPreferenceData() { SetDefaults(); }

    bool UseTightMargins = false;
    bool DefUseMat = false; // the one field SetDefaults leaves alone
    QString DefMatSize;
    float DefPageWidth = 0; // mm
    float DefPageHeight = 0;
    bool KeepDrawShapes = false;
    bool KeepDrawCurves = false;
    bool KeepDrawZoom = false;
    bool KeepDrawKnife = false;
    bool KeepDrawErase = false;
    bool ShowHints = false;
    bool KeepDrawVBrush = false;
    float CustDashLen = 0; // mm
    float CustDashGap = 0;
    float DefNudge = 0;
    // Megabytes the undo steps of a document may hold ("UndoMemoryMB"), within the limits below.
    int32_t UndoMemoryMB = 0;
    static constexpr int32_t MinUndoMemoryMB = 16;
    static constexpr int32_t MaxUndoMemoryMB = 65536;
    int64_t UndoBudgetBytes() const { return int64_t(UndoMemoryMB) << 20; }

    void SetDefaults();
    // False and no change for null; otherwise defaults, then every key of "prefs" that reads.
    bool LoadFromSL(const QStringList* SL);
    // False and no change for a missing file; a file that cannot be read resets to the defaults.
    bool LoadFromFile(const QString& AFilename);
    QStringList SaveToSL() const;
    // Written through a temporary file renamed into place; false on any failure.
    bool SaveToFile(const QString& AFilename) const;
};

// The document editor: the one controller per process between the open documents and the user
// interface. It owns the open documents (tab order), the in-process clipboard of shapes, the page
// drawer and the preferences; it holds the hit, draw, selection, hide and lock rules every tool
// uses, keeps the layers panel model in step with the document, answers bounds (job millimetres)
// and colour queries, and flattens shapes for the commands. The boolean operations are
// TShapeBooleans' (document/ShapeBooleans.h). A missing document, list or argument gives the
// neutral answer (nothing done, false, nil, 0, empty bounds).
class TShapeDoc;
class TShape;
class TLayer;
class TPageDrawer;
class TPublishedDatalist;

// Positioning chosen in the send dialog.
enum TSendToOriginMethod : uint8_t {
    sendToOrigin,   // each colour layer moved to the cut origin (the default)
    sendTogether,   // relative positions of the layers kept
    sendAbsolutePos // the current mat or page location
};

class TShapeDocEditor {
public:
    // OnSelectionUpdated gets the editor after the selection operations, nil after hide and lock.
    using TNotifyEvent = std::function<void(TShapeDocEditor* Sender)>;
    using TBoolProc = std::function<void(bool Value)>;
    using TNulProc = std::function<void()>;

    TShapeDocEditor();
    ~TShapeDocEditor();
    TShapeDocEditor(const TShapeDocEditor&) = delete;
    TShapeDocEditor& operator=(const TShapeDocEditor&) = delete;

    // --- Documents -------------------------------------------------------------------------------
    // A new empty document on the preferred mat (not added to the list); the caller holds its share.
    TRefPtr<TShapeDoc> CreateNewDoc();
    // Appends the document, taking over the caller's share; nil is ignored.
    void MDocAddDoc(TShapeDoc* aDoc);
    // Removes a listed document and releases the list's share; anything else is ignored.
    void MDocRemDoc(TShapeDoc* aDoc);
    TShapeDoc* GetMDocByDocID(int32_t aDocID) const;
    // Case-insensitive; nil for an empty name.
    TShapeDoc* GetMDocByFilename(const QString& AFilename) const;
    const TReleaseList& MDocList() const { return FMDocList; }
    // Orders the document list by the documents' ZOrd (stable), as the tabs were arranged.
    void SortDocsByZord();
    TShapeDoc* CurrDoc() const { return FShapeDoc; }
    // Takes over a share the caller borrowed for the editor; passing the current document again
    // gives that surplus share back.
    void SetCurrDoc(TShapeDoc* aDoc);
    bool IsValid() const { return FShapeDoc != nullptr; }
    TRefList* CurrShapeList() const { return FCurrShapeList; }
    // The working list while it is not the document's (a cut job); a stored reference, not counted.
    void SetCurrShapeList(TRefList* Value) { FCurrShapeList = Value; }

    // --- Modes and settings ----------------------------------------------------------------------
    bool IsCutMode() const { return FIsCutMode; }
    // Also the process-wide cut-mode flag of shape drawing; marks the hub's state changed.
    void SetIsCutMode(bool Value);
    const QString& MouseInfoHint() const { return FMouseInfoHint; }
    // A changed text is posted as "MSG_MOUSEINFOHINT".
    void SetMouseInfoHint(const QString& Value);
    TPageDrawer* PageDrawer() const { return FPageDrawer.get(); }
    void SetPageDrawer(std::unique_ptr<TPageDrawer> Value);
    TRefList* Clipboard() const { return FClipboard; }
    // Releases the old list and takes over the caller's share of the new one.
    void SetClipboard(TRefList* Value);
    uint32_t ActiveCol() const { return FActiveCol; }
    void SetActiveCol(uint32_t Value) { FActiveCol = Value; }
    int32_t EditMode() const { return FEditMode; }
    void SetEditMode(int32_t Value) { FEditMode = Value; }
    // A stored reference: neither owned nor counted.
    TShapeDoc* BackupDoc() const { return FBackupDoc; }
    void SetBackupDoc(TShapeDoc* Value) { FBackupDoc = Value; }
    bool AutoweedBox() const { return FAutoWeedBox; }
    void SetAutoweedBox(bool Value) { FAutoWeedBox = Value; }
    TSendToOriginMethod pSendToOriginMethod() const { return FpSendToOriginMethod; }
    void SetpSendToOriginMethod(TSendToOriginMethod Value) { FpSendToOriginMethod = Value; }
    bool pSendAllShapesToCut() const { return FpSendAllShapesToCut; }
    void SetpSendAllShapesToCut(bool Value) { FpSendAllShapesToCut = Value; }
    // "Don't separate by color".
    bool pSendAllSingleCut() const { return FpSendAllSingleCut; }
    void SetpSendAllSingleCut(bool Value) { FpSendAllSingleCut = Value; }
    bool DocTabsValid() const { return FDocTabsValid; }
    void SetDocTabsValid(bool Value) { FDocTabsValid = Value; }
    TPreferenceData& Prefs() const { return *FPrefs; }
    // The preference DefNudge (mm).
    float NudgeValue() const;
    void SetNudgeValue(float Value);
    TPointF LastScreenPopupPt;

    TNotifyEvent OnSelectionUpdated;
    TBoolProc OnBeginShapeChange;
    TBoolProc OnEndShapeChange; // receives whether anything changed
    TNulProc OnDoRedraw;
    TNotifyEvent OnDoEditContextMenu; // stored for the editing frame only

    // --- Hit and draw rules ------------------------------------------------------------------------
    // Forgets the cached layer flags; every walk that uses CanHit or CanDrw starts with it.
    void BeginCanHit();
    bool CanDrw(const TShape* s);
    // Everything (even nil) in cut mode.
    bool CanHit(const TShape* s);

    // --- Selection -------------------------------------------------------------------------------
    void UpdateSel_SelectAll();
    void UpdateSel_SelectTool(int32_t aToolID);
    void UpdateSel_SelLayerID(int32_t aLID);
    void UpdateSel_Toggle();
    // Deselects what cannot be hit; the number of selected shapes left.
    int32_t UnSelectLockedShapes(TReleaseList* SL);
    // The selected shapes (not counted); empty when none.
    std::vector<TShape*> GetSelectedItems() const;
    void DeleteAndFreeSelection();
    void SetShapesFlag(int32_t Value);

    // --- Visibility and locking --------------------------------------------------------------------
    void UA_HideSelected();
    void UA_LockSelected();
    void UA_UnhideAll();
    void UA_UnlockAll();

    // --- Layers panel ------------------------------------------------------------------------------
    void RefreshProxyLayers();
    void RebuildShapeListZOrderFromProxy();
    bool UpdateLayerSelectionFromProxy();
    int32_t GetActiveLayerID() const;
    // Renumbers Zorder through the whole tree from 0; the final counter.
    int32_t RecalcZOrder();

    // --- Queries ---------------------------------------------------------------------------------
    bool IsArmsJob() const;
    bool IsArmsLogo() const;
    bool IsAnyShapesOnPage() const;
    void RecalcDocPageType();
    // Distinct colours (alpha forced to FF) of all shapes and children, ascending.
    std::vector<uint32_t> ExtractJobColors() const;
    std::vector<uint32_t> ExtractSelectedJobColors();
    std::vector<TShape*> GetShapesForCol(uint32_t Col) const;
    // Groups replaced by their children; registration-mark groups left out.
    std::vector<TShape*> GetAllShapeRefs() const;
    std::vector<TShape*> ExtractVisShapeRefs(const TReleaseList* SL, bool AllSel);
    // A new list (nil when empty); selected shapes that contribute nothing are deselected.
    TRefPtr<TRefList> ExtractSelectedBezierShapes(bool AsClones);
    TRefPtr<TRefList> ExtractSelectedGeoShapesEx(bool AsClones);
    // Whether Paste can run.
    bool HasCompatibleCliboard() const;

    // --- Bounds (job millimetres) ------------------------------------------------------------------
    TBounds2D GetInnerMatBounds() const;
    TBounds2D GetMatBounds() const;
    TBounds2D GetJobBounds() const;
    TBounds2D GetSelBounds() const;
    TBounds2D GetShapeBounds() const;
    static TBounds2D CalcTLShapeBounds(const TReleaseList* TL);
    static TBounds2D GetShapeBoundsTL(const TReleaseList* TL) { return CalcTLShapeBounds(TL); }
    // In cut mode with AutoweedBox: the shapes of the active colour well inside the mat, grown by 5 mm.
    TBounds2D xCalcAutoWeedbox() const;
    // The same over the logos of any colour in any mode, grown by the current mark padding.
    TBounds2D CalcAutoMarkbox() const;
    // Page height of the current paper size (mm).
    static float MatHeight();

    // --- Hub and text --------------------------------------------------------------------------------
    void Publish_Properties(TPublishedDatalist* Datalist) const;
    static QString AddLineToStringList(const QString& slist, const QString& snew);

    // --- Flattening ---------------------------------------------------------------------------------
    // The flattenings of the drawable shapes that are selected (or all) and hittable or selected.
    TRefPtr<TRefList> CollectVisFlatShapes(const TReleaseList* SL, bool SelAll);
    // "Ungroup Paths": closed multi-outline paths become one shape per outline with its holes.
    void DoUngroupPathsAndFlatten(TRefList* SL);

private:
    // The layer flags of the shape's layer, cached for the last layer asked for.
    void LayerFlags(const TShape* s, bool& locked, bool& hidden);
    void SelectionChanged();
    // The frame of the hide and lock operations around a change.
    void ShapeChange(const std::function<bool()>& change);

    TShapeDoc* FShapeDoc = nullptr;
    std::unique_ptr<TPageDrawer> FPageDrawer;
    bool FAutoWeedBox = false;
    uint32_t FActiveCol = 0;
    bool FIsCutMode = false;
    TShapeDoc* FBackupDoc = nullptr;
    TRefList* FClipboard = nullptr;
    int32_t FEditMode = 0;
    TRefList* FCurrShapeList = nullptr;
    TSendToOriginMethod FpSendToOriginMethod = sendToOrigin;
    bool FpSendAllShapesToCut = true;
    bool FpSendAllSingleCut = false;
    bool FDocTabsValid = false;
    TReleaseList FMDocList;
    int32_t FCurrLID = -1;
    bool FCurrIsL = true;
    bool FCurrIsH = true;
    std::unique_ptr<TPreferenceData> FPrefs;
    QString FMouseInfoHint;
};

// Plain orderings: layers by index; shapes by the X, or the Y, of their job bounds' Min corner.
bool CompareLayerIndex(const TLayer* a, const TLayer* b);
bool CompareShapeJobX(const TShape* a, const TShape* b);
bool CompareShapeJobY(const TShape* a, const TShape* b);
// Sorts the entries of a shape list in place (stable; shares unchanged).
void SortShapeList(TReleaseList& list, const std::function<bool(const TShape*, const TShape*)>& less);

// The process-wide editor: nil until made.
TShapeDocEditor* GlobalDocEditor();
// Makes the editor when there is none (with default preferences) and returns it.
TShapeDocEditor& EnsureGlobalDocEditor();
// Frees the editor with its documents.
void FreeGlobalDocEditor();

/*
 * Models a job as a reference-counted container that owns its cut contours, mark contours and
 * colour-table entries. The raw pointers it hands out are borrowed and end with the entry they
 * point to. Contours and table are joined by colour: after RebuildToolColors or RecalcColorOrder,
 * a contour's tool mode is the position of the entry with the same colour. Cut and mark geometry
 * have separate cached bounds, which the adding and moving methods mark as stale.
 */
#pragma once
// The cut geometry of a job: cut contours (shape paths with colour and tool), registration-mark
// contours and frame, a tool-colour table; written and read as a sectioned text.
#include "cutting/CutPresetClass.h"
#include "cutting/SimpleContour.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/ReleaseObjClass.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One path with its colour and tool number. The path may be null, and the methods here then treat
// the contour as empty and open.
class TCutGeoContour {
public:
    TCutGeoContour() = default;
    static std::unique_ptr<TCutGeoContour> create() { return std::make_unique<TCutGeoContour>(); }

    // The contour keeps ownership. Edits made through this pointer do not reach the bounds cached
    // in TCutfileGeo, so follow them with its InvalidateBounds.
    TGPGraphicsPath* Path() const { return FPath.get(); }
    void SetPath(std::unique_ptr<TGPGraphicsPath> Value);
    int32_t ToolMode() const { return FToolMode; }
    void SetToolMode(int32_t v) { FToolMode = v; }
    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t v) { FColor = v; }
    TBounds2D Bounds() const;
    bool IsClosed() const;

    std::unique_ptr<TCutGeoContour> Clone() const;
    // Flattens the path (tolerance at least 0.01 mm) and appends the polylines to TLDest.
    void ExtractRawGeo(TSimpleContourVec* TLDest, float FlatTol) const;
    QString WriteToString() const;
    static std::unique_ptr<TCutGeoContour> ReadFromString(const QString& sdata);

private:
    std::unique_ptr<TGPGraphicsPath> FPath;
    // -1 stands for no tool assigned; it is also what an unreadable tool number loads as.
    int32_t FToolMode = -1;
    uint32_t FColor = 0xFF000000u;
};

// One row of the tool table. The text form carries the name, colour id, display colour and preset;
// tool id, selection, disabled flag and Z order are back at their defaults after a load.
class TContourToolColor {
public:
    TPresetData* PresetData() const { return FPresetData.get(); }
    void SetPresetData(std::unique_ptr<TPresetData> v) { FPresetData = std::move(v); }
    int32_t ColorID() const { return FColorID; }
    void SetColorID(int32_t v) { FColorID = v; }
    int32_t ToolID() const { return FToolID; }
    void SetToolID(int32_t v) { FToolID = v; }
    uint32_t DisplCol32() const { return FDispCol32; }
    void SetDisplCol32(uint32_t v) { FDispCol32 = v; }
    QString ColorName() const { return FColorName; }
    void SetColorName(const QString& v) { FColorName = v; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool v) { FSelected = v; }
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool v) { FDisabled = v; }
    int32_t Zorder() const { return FZorder; }
    void SetZorder(int32_t v) { FZorder = v; }

    void SetPresetValue(const QString& sName, const QString& sValue);
    QString WriteToString() const;
    static std::unique_ptr<TContourToolColor> LoadFromString(const QString& stooldata);

private:
    std::unique_ptr<TPresetData> FPresetData;
    int32_t FColorID = 0;
    int32_t FToolID = 0;
    uint32_t FDispCol32 = 0;
    QString FColorName;
    bool FSelected = false;
    bool FDisabled = false;
    int32_t FZorder = 0;
};

class TCutfileGeo;
using TCutfileGeoRef = TRefPtr<TCutfileGeo>;
using TCutGeoContourVec = std::vector<std::unique_ptr<TCutGeoContour>>;

class TCutfileGeo : public TRefObj {
public:
    TCutfileGeo() = default;
    static TCutfileGeoRef create() { return MakeRef<TCutfileGeo>(); }

    const TCutGeoContourVec& ContourList() const { return FContours; }
    const TCutGeoContourVec& MarkGeoList() const { return FMarkContours; }
    const std::vector<std::unique_ptr<TContourToolColor>>& ToolColorList() const { return FToolColorList; }
    // Reordering entries through this reference leaves the contours' tool numbers as they were, so
    // call RecalcColorOrder afterwards.
    std::vector<std::unique_ptr<TContourToolColor>>& ToolColorList() { return FToolColorList; }
    int32_t ContourCount() const { return int32_t(FContours.size()); }
    int32_t MarkGeoCount() const { return int32_t(FMarkContours.size()); }

    bool HasArms() const { return FHasArms; }
    void SetHasArms(bool v) { FHasArms = v; }
    TBounds2D MarkBounds() const { return FMarkBounds; }
    void SetMarkBounds(const TBounds2D& v) { FMarkBounds = v; }
    QString QRCode() const { return FQRCode; }
    void SetQRCode(const QString& v) { FQRCode = v; }
    QString Filename() const { return FFilename; }
    void SetFilename(const QString& v) { FFilename = v; }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    float MarkWidth() const { return FMarkBounds.Max.X - FMarkBounds.Min.X; }
    float MarkHeight() const { return FMarkBounds.Max.Y - FMarkBounds.Min.Y; }

    void AddContour(std::unique_ptr<TCutGeoContour> aContour);
    void AddMarkGeoContour(std::unique_ptr<TCutGeoContour> aContour);
    TCutGeoContour* GetContours(int32_t index) const;
    TCutGeoContour* GetMarkContours(int32_t index) const;
    // Not const because the first call after a change fills the cache; MarkGeoBounds, FullBounds
    // and WriteToSL are non-const for the same reason. Calls from several threads therefore need a
    // lock.
    TBounds2D Bounds();
    TBounds2D MarkGeoBounds();
    TBounds2D FullBounds();
    void InvalidateBounds();

    std::unique_ptr<TSimpleContourList> BuildRawGeo(float FlatTol) const;
    std::vector<uint32_t> ExtractUniqueColors() const;
    static QString GetColorName(uint32_t col);
    void RebuildToolColors();
    void RecalcColorOrder();
    void ResetOrigin(const TPointF& OriginPt);
    void Rotate90();

    void WriteToSL(QStringList* SL);
    static TCutfileGeoRef ReadFromSL(const QStringList* SL);
    // Written through a temporary file beside the target; file-system errors raise.
    bool SaveToFile(const QString& aFilename);
    static TCutfileGeoRef LoadFromFile(const QString& aFilename);

private:
    TCutGeoContourVec FContours;
    TCutGeoContourVec FMarkContours;
    std::vector<std::unique_ptr<TContourToolColor>> FToolColorList;
    TBounds2D FBounds = InvalidBounds;
    // Each cache has its own flag, so adding a cut contour does not force the mark box to be
    // worked out again.
    bool FBoundsValid = false;
    bool FHasArms = false;
    // Starts as a zero-size box rather than InvalidBounds, so MarkWidth and MarkHeight give 0
    // until a frame is set.
    TBounds2D FMarkBounds{{0, 0}, {0, 0}};
    QString FQRCode;
    TBounds2D FMarkGeoBounds = InvalidBounds;
    bool FMarkGeoBoundsValid = false;
    QString FFilename;
    // Changed only through SetModified: editing, loading and saving leave it alone, so the caller
    // has to keep it up to date.
    bool FModified = false;
};

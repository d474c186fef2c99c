#pragma once
// A group of shapes that acts as one: it draws, exports, transforms, hit-tests and builds job paths
// through its children (class id 1014). The same class is the registration-mark group of a
// print-and-cut job (corner marks, orientation arrow, optional welded outline of its logos) and
// the page-marks group (drawn dashed and last, left out of export and job paths). Job millimetres;
// the group's own frame is always the identity.
#include "document/ShapeBase.h"
#include <memory>
#include <vector>

class TGPGraphicsPath;

inline constexpr int32_t GroupTypeNormal = 0;
inline constexpr int32_t GroupTypeArms = 1;
inline constexpr int32_t GroupTypePageMarks = 2;

// The marked kind text of a group: "Group" the noun, apart from the command "Group".
QString GroupKindMarker();
// Whether a group's name is the default rather than one of its own: empty, or "Group" as designs
// have stored it (in English, marked, or as the noun or the command in the current language).
bool IsDefaultGroupName(const QString& Name);

class TGroupShape : public TShape {
public:
    TGroupShape();

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    TRefList& List() const { return FList; }
    TGPGraphicsPath* WeldedPath() const { return FWeldedPath.get(); }
    void SetWeldedPath(std::unique_ptr<TGPGraphicsPath> path);
    TGroupData* pGD() { return &FGD; }
    const TGroupData& GD() const { return FGD; }
    bool IsArms() const { return FGD.IsArms; }
    // Also sets GroupType: 1 when true, 0 when false.
    void SetIsArms(bool value);
    bool IsLayer() const { return FGD.IsLayer; }
    void SetIsLayer(bool value) { FGD.IsLayer = value; }
    bool UseWelded() const { return FGD.UseWelded; }
    void SetUseWelded(bool value) { FGD.UseWelded = value; }
    void SetGroupType(int32_t t) { FGD.GroupType = t; }

    // Appends the shape, taking over the share the caller holds; nil is ignored.
    void AddChild(TRefPtr<TShape> shape);
    TShape* GetShapeItem(int32_t index) const;
    // Releases every child and frees the welded path.
    void Clear();

    TRefPtr<TGroupShape> CloneColGroup(uint32_t colour) const;
    void ExtractColShapes(uint32_t colour, TRefList& list) const;
    // Colours of the Bezier-kind shapes of the tree, unsigned ascending, no duplicates; empty when
    // none.
    std::vector<uint32_t> ExtractUsedColors() const;
    void PropagateCol(uint32_t colour);
    uint32_t GetCommonCol() const { return GetFirstShapeCol(); }
    uint32_t GetFirstShapeCol() const;
    void FilterRedundantGroups();
    bool HasLogoChildren() const;

    std::unique_ptr<TGPGraphicsPath> BuildLogoGraphicsPath(const IMatrix& TM);
    std::unique_ptr<TGPGraphicsPath> BuildLayerMarks() const;
    // The cut job of a registration-mark group, moved to start at 0, 0; empty when there is none.
    std::vector<std::unique_ptr<TGPGraphicsPath>> BuildJobGraphicPathsForARMS();
    std::unique_ptr<TGPGraphicsPath> BuildWeldedShapePathNew() const;
    std::unique_ptr<TGPGraphicsPath> BuildWeldedShapePath();

    uint32_t ClassID() const override { return cidGroupShape; }
    TShape* GetChild(int32_t index) const override { return GetShapeItem(index); }
    int32_t GetCount() const override { return FList.Count(); }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    // A copy of the group itself that holds the same member shapes (shares, not copies): for undo
    // steps, while the members stay as they are.
    TRefPtr<TGroupShape> CloneSharingMembers() const;
    // Puts a deep copy in place of each member; the shapes copied, members' children included.
    int64_t CopyMembers();
    void FlattenTo(TRefList& list) const override;
    void Transform(const TPosVector& frame) override;
    int32_t HitTest(float Jx, float Jy, float Tol) override;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override;
    void RecalcBounds() override;
    void DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM) override;
    std::unique_ptr<TGPGraphicsPath> BuildJobGraphicsPath(const IMatrix& TM) override;
    void AddToGMF(TGMFMetafile* gmf, const IMatrix& VM) override;
    bool SupportsTools() const override { return FGD.GroupType != GroupTypePageMarks; }
    bool HasCutCurves() const override;
    bool IsArmsGroup() const override { return FGD.IsArms; }
    bool IsGroup() const override { return true; }
    bool IsPageMarksGroup() const override { return FGD.GroupType == GroupTypePageMarks; }
    bool ExtractBezierChildRefs(TRefList& list, bool asClone) override;
    bool ExtractGeoChildRefs(TRefList& list, bool asClone) override;

protected:
    ~TGroupShape() override;
    void DrawArmsMarks(TGLGraphics* gr, const IMatrix& VM, const TDrawState& ds);

    // The members, held in the group itself rather than in a list block of its own.
    class TMemberList final : public TRefList {
    public:
        ~TMemberList() override = default;
    };
    mutable TMemberList FList;
    std::unique_ptr<TGPGraphicsPath> FWeldedPath;
    TGroupData FGD;
};

// A nil group gives the shape back (released).
inline void AddChild(TGroupShape* group, TRefPtr<TShape> shape)
{
    if (group)
        group->AddChild(std::move(shape));
}

// A plain group (not a layer, registration-mark or page-mark group, no page-mark member) draws its
// members in order and nothing else, so a drawing in steps may end between its members; true for
// one that holds at least Split members or such a group.
bool GroupDrawnMemberByMember(TShape* s, int32_t Split);

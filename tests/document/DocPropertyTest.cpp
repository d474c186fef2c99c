// Seeded property checks over randomly built documents: stored bodies reload to the same bytes,
// clones store like their originals, transforms compose, undo and redo restore the lists, and the
// QOI codec and the 80-bit floats agree with their reference behaviour.
#include "DocFixtures.h"
#include "curves/GeoCurveClass.h"
#include "document/files/BrushStream.h"
#include "document/files/DocBody.h"
#include "document/DocUndo.h"
#include "document/files/QoiCodec.h"
#include "document/files/ShapeLoaders.h"
#include "document/TextShapes.h"
#include "document/warp/Warp3D.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCone2D.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpSkirt.h"
#include "document/WarpedShape.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

namespace {

using TRng = std::mt19937;

// The engine is passed by reference and moves on with each draw, so adding, dropping or reordering
// a draw changes everything generated after it for the same seed. The distribution object lives
// for one call and carries nothing over to the next.
float Uni(TRng& r, float a, float b) { return std::uniform_real_distribution<float>(a, b)(r); }
// Both ends are included, unlike an index range: Pick(r, 0, 3) == 0 holds one time in four. The
// lower limit must not exceed the upper one, so callers that pass size - 1 need a container that
// is not empty.
int Pick(TRng& r, int a, int b) { return std::uniform_int_distribution<int>(a, b)(r); }

// Builds a polyline of 2 to 7 points, one MoveTo and n - 1 Linetos, with all geometry added
// between BeginUpdate and EndUpdate. A closed curve can have just two points, which encloses no
// area; the storage tests are meant to cope with that too.
TBezierCurvePtr RandomCurve(TRng& r)
{
    TBezierCurvePtr c = NewBezierCurve();
    const int n = Pick(r, 2, 7);
    const bool closed = Pick(r, 0, 1) == 1;
    c->BeginUpdate();
    c->MoveTo({Uni(r, -50, 50), Uni(r, -50, 50)});
    for (int i = 1; i < n; ++i)
        c->Lineto({Uni(r, -50, 50), Uni(r, -50, 50)});
    if (closed)
        c->CloseCurrent(true);
    c->EndUpdate();
    // Solid and force-close follow the same coin as the closing edge, so a curve is either an open
    // line or a closed area, never a mix.
    c->SetIsSolid(closed);
    c->SetIsForceClose(closed);
    return c;
}

// A frame is an origin followed by the images of the X and Y axes: rotation by a, scale k, and a
// shear added to the Y axis. Its determinant is k * (k - shear * sin a), at least 0.5 * (0.5 -
// 0.3) = 0.1, so the frame can be inverted and does not mirror.
TPosVector RandomFrame(TRng& r)
{
    const float a = Uni(r, -3.14f, 3.14f), k = Uni(r, 0.5f, 2), shear = Uni(r, -0.3f, 0.3f);
    return {{Uni(r, -20, 20), Uni(r, -20, 20)},
            {k * std::cos(a), k * std::sin(a)},
            {-k * std::sin(a) + shear, k * std::cos(a)}};
}

// Sets the properties that shapes of different kinds share. It makes its draws in a fixed order
// from the caller's engine, so a new property shifts the random documents of existing seeds.
void RandomBlock(TRng& r, TShape* s)
{
    // The low 24 bits are random and the top byte is forced to FF, so the colour is opaque,
    // whereas the brush colours below take all 32 random bits.
    s->SetCol(0xFF000000u | uint32_t(r() & 0xFFFFFF));
    s->SetToolNo(Pick(r, 0, 6));
    s->SetIsLocked(Pick(r, 0, 1) == 1);
    s->SetIsHidden(Pick(r, 0, 3) == 0);
    s->SetLayerID(Pick(r, 0, 3));
    // One shape in three gets a name. It holds a letter that takes two bytes in UTF-8, so a name
    // stored or measured as plain ASCII would not come back the same.
    if (Pick(r, 0, 2) == 0)
        s->SetName(QString::fromUtf8("n\xC3\xA4me ") + QString::number(r() % 1000));
}

// Fill and stroke are drawn independently. Picks 0 and 3 leave the fill unset, so half the shapes
// have none, and half have no stroke; a shape with neither is a wanted case.
void RandomBrushes(TRng& r, TBezierShape* s)
{
    switch (Pick(r, 0, 3)) {
    case 1: {
        auto f = std::make_unique<TShapeFillBrush>();
        f->Kind = TBrushKind::Solid;
        f->Color = r();
        s->SetFillBrush(std::move(f));
        break;
    }
    case 2: {
        auto f = std::make_unique<TShapeFillBrush>();
        f->Kind = TBrushKind::Gradient;
        // Stops run in ascending position: the first sits at 0, the last at 1, and the middle one
        // falls anywhere between them.
        f->Gradient.Points = {{uint32_t(r()), 0}, {uint32_t(r()), Uni(r, 0, 1)}, {uint32_t(r()), 1}};
        if (Pick(r, 0, 1))
            f->Gradient.Style = TGradientStyle::Radial;
        else
            f->Gradient.StopPosition = {Uni(r, 0, 1), Uni(r, 0, 1)};
        s->SetFillBrush(std::move(f));
        // The gradient gets its own frame with axes along X and Y. Each axis is at least 1 long,
        // so the frame never collapses to a line or a point.
        s->SetGradPva({{0, 0}, {Uni(r, 1, 10), 0}, {0, Uni(r, 1, 10)}});
        break;
    }
    default: break;
    }
    if (Pick(r, 0, 1)) {
        auto st = std::make_unique<TShapeStrokeBrush>();
        st->Color = r();
        st->Thickness = Uni(r, 0.1f, 3);
        // The number is cast straight to the enum, so the upper limit of the pick decides which
        // joins, caps and dashes are covered. A new enumerator needs its limit raised to be
        // tested.
        st->Join = TStrokeJoin(Pick(r, 0, 2));
        st->Cap = TStrokeCap(Pick(r, 0, 1));
        // A stroke takes either a custom pattern of two lengths, each at least 0.1 and so never
        // zero, or one of the numbered dash styles.
        if (Pick(r, 0, 1))
            st->SetCustomDash({Uni(r, 0.1f, 3), Uni(r, 0.1f, 3)}, Uni(r, 0, 1));
        else
            st->Dash = TStrokeDash(Pick(r, 0, 4));
        s->SetStrokeBrush(std::move(st));
    }
}

// Builds an open path for text to run along. Point i has X between 20 * i and 20 * i + 5, so
// neighbours lie at least 15 apart, as with 5 and 20: no segment has zero length and the path
// never doubles back.
std::unique_ptr<TGeoCurve> RandomBaseGeo(TRng& r)
{
    auto g = std::make_unique<TGeoCurve>();
    g->SetClosed(false);
    g->BeginUpdate(1e-4f);
    const int n = Pick(r, 2, 5);
    for (int i = 0; i < n; ++i)
        g->RawLineto({float(i * 20) + Uni(r, 0, 5), Uni(r, -10, 10)});
    g->CloseCurrentContour(false);
    g->EndUpdate();
    return g;
}

// Makes plain, arc or path text. What belongs to one kind is set inside the switch through the
// concrete type, and the font, text and common block are set afterwards through the shared base
// pointer.
TRefPtr<TShape> RandomText(TRng& r)
{
    TRefPtr<TSimpleText> t;
    switch (Pick(r, 0, 2)) {
    case 0: t = MakeRef<TSimpleText>(RandomCurve(r)); break;
    case 1: {
        auto a = MakeRef<TSimpleArcText>(RandomCurve(r));
        a->SetPureRadius(Uni(r, 10, 300));
        a->SetStartAngle(Uni(r, -3, 3));
        a->SetBasePos(Uni(r, 0, 1));
        a->SetBotAdjust(Uni(r, -2, 2));
        a->SetLineSpace(Uni(r, 0.5f, 2));
        a->SetArcStyle(Pick(r, 0, 3));
        // Building a TRefPtr from a raw pointer takes a further reference, so the object outlives
        // the local pointer that goes out of scope at the end of the case. Adopt, used for the
        // warps, takes over an existing reference instead.
        t = TRefPtr<TSimpleText>(a.Get());
        break;
    }
    default: {
        auto p = MakeRef<TSimplePathText>(RandomCurve(r));
        p->SetBaseGeo(RandomBaseGeo(r));
        p->SetOffset(Uni(r, -5, 5));
        p->SetStartPos(Uni(r, 0, 1));
        p->SetBasePos(Uni(r, 0, 1));
        p->SetPathStyle(Pick(r, 0, 3));
        t = TRefPtr<TSimpleText>(p.Get());
        break;
    }
    }
    t->SetFontName(QStringLiteral("Sans"));
    t->SetFontSize(Uni(r, 1, 72));
    t->SetFontBold(Pick(r, 0, 1) == 1);
    t->SetFontItalic(Pick(r, 0, 1) == 1);
    t->SetFontAlign(Pick(r, 0, 2));
    // Both texts end in a line break and use CR LF, so the tests cover the empty last line and
    // two-character line ends; the second also holds a letter outside ASCII.
    t->SetUserText(Pick(r, 0, 1) ? QStringLiteral("one\r\ntwo\r\n") : QString::fromUtf8("\xC3\xBC\r\n"));
    RandomBlock(r, t.Get());
    return TRefPtr<TShape>(t.Get());
}

TRefPtr<TShape> RandomShape(TRng& r, const std::vector<ISharedBM>& pictures, int depth);

// The frame is applied last, to a shape that already has its brushes and gradient frame, so the
// stored result includes whatever Transform does to them.
TRefPtr<TShape> RandomBezier(TRng& r)
{
    auto s = MakeRef<TBezierShape>(RandomCurve(r));
    RandomBlock(r, s.Get());
    RandomBrushes(r, s.Get());
    if (Pick(r, 0, 3) == 0)
        s->SetDashNo(Pick(r, 1, 3));
    s->Transform(RandomFrame(r));
    return TRefPtr<TShape>(s.Get());
}

// The picture list must not be empty. Logos drawn from the same list can hold the same picture, so
// documents with shared images come up regularly.
TRefPtr<TShape> RandomLogo(TRng& r, const std::vector<ISharedBM>& pictures)
{
    auto logo = MakeLogo(pictures[size_t(Pick(r, 0, int(pictures.size()) - 1))], Pick(r, 0, 1) == 1);
    logo->Transform(RandomFrame(r));
    return TRefPtr<TShape>(logo.Get());
}

// A warp of any kind over the source bounds, set up the way the warp commands set it up.
TRefPtr<TWarpShape> RandomWarpOver(TRng& r, const TBounds2D& src)
{
    // Kinds 1 to 5 are cone, Coons, skirt, circle and perspective. The cone is set up completely
    // inside its case and returns early; the other four share the steps after the switch.
    const int kind = Pick(r, 1, 5);
    TRefPtr<TWarpShape> w;
    switch (kind) {
    case 1: {
        // NewInstance hands back a raw base pointer that already carries a reference. Adopt takes
        // that one over, so the warp is freed with its last TRefPtr; the typed pointer c is
        // borrowed for the cone's own setters.
        auto* c = static_cast<TWarpShapeCone2D*>(TWarpShapeCone2D::NewInstance());
        w = TRefPtr<TWarpShape>::Adopt(c);
        c->RecalcJtmFromSrc(src);
        c->SetWarpData({Uni(r, 40, 120), Uni(r, 40, 120), Uni(r, 60, 150), Uni(r, 20, 60), Uni(r, 0, 20)});
        // The state is recalculated after both the source bounds and the cone data are in place,
        // since it is derived from what those two calls have set.
        c->RecalcState();
        c->SetJobJTM(IdentityPosVector);
        return w;
    }
    case 2: w = TRefPtr<TWarpShape>::Adopt(TWarpShapeCoon::NewInstance()); break;
    case 3: w = TRefPtr<TWarpShape>::Adopt(TWarpShapeSkirt::NewInstance()); break;
    case 4: w = TRefPtr<TWarpShape>::Adopt(TWarpShapeCircle::NewInstance()); break;
    default: w = TRefPtr<TWarpShape>::Adopt(TWarpShapePerspective::NewInstance()); break;
    }
    // The source bounds come first for each kind. After that a circle gets neither preset nor job
    // frame, a skirt gets a preset only, and Coons and perspective warps get both.
    w->RecalcJtmFromSrc(src);
    if (kind != 4) {
        w->ResetPreset(Pick(r, 1, 7));
        if (kind != 3)
            w->SetJobJTM(AffineBoundsToBounds(MakeBoundsXY(0, 0, 200, 200), src));
    }
    w->SetWarpType(Pick(r, 0, 5));
    return w;
}

// Works in three stages: plain members are made and their bounds joined, a warp is fitted to those
// joint bounds, and the group then takes warp clones of the members. The plain members are dropped
// at the end, as the group holds the clones alone.
TRefPtr<TShape> RandomWarpGroup(TRng& r, const std::vector<ISharedBM>& pictures)
{
    std::vector<TRefPtr<TShape>> members;
    const int n = Pick(r, 1, 3);
    // InvalidBounds is the neutral start for the union. As n is at least 1, b holds real bounds by
    // the time the warp is made from it.
    TBounds2D b = InvalidBounds;
    for (int i = 0; i < n; ++i) {
        members.push_back(Pick(r, 0, 2) == 0 ? RandomLogo(r, pictures) : RandomBezier(r));
        b = BoundsUnion(b, members.back()->JobBounds());
    }
    auto g = MakeRef<TWarpedGroup>();
    // The warp has to be in the group before the loop, because each clone is made for g->Warp().
    g->SetWarp(RandomWarpOver(r, b));
    for (auto& m : members)
        g->AddShape(m->WarpClone(g->Warp()));
    // A warp clone starts without a bent outline; this call gives the members theirs.
    // WarpedShapesWithoutOutlineSurviveSaving leaves the call out to get the other case.
    g->RebuildWarpedShapes();
    RandomBlock(r, g.Get());
    return TRefPtr<TShape>(g.Get());
}

// The depth limits the recursion: at 0 the pick is cut to kinds 0 to 3, which hold no other
// shapes. RandomDoc starts at 2, so a group can hold a group, whose children (depth 0) are then
// path shapes, logos or texts.
TRefPtr<TShape> RandomShape(TRng& r, const std::vector<ISharedBM>& pictures, int depth)
{
    const int kind = Pick(r, 0, depth > 0 ? 7 : 3);
    switch (kind) {
    case 0:
    case 1: return RandomBezier(r);
    case 2: return RandomLogo(r, pictures);
    case 3: return RandomText(r);
    case 4: {
        auto g = MakeRef<TGroupShape>();
        const int n = Pick(r, 1, 3);
        for (int i = 0; i < n; ++i)
            g->AddChild(RandomShape(r, pictures, depth - 1));
        // Ordinary, registration-mark, page-marks and layer groups.
        switch (Pick(r, 0, 4)) {
        case 1: g->SetIsArms(true); break;
        case 2: g->SetGroupType(GroupTypePageMarks); break;
        case 3: g->SetIsLayer(true); break;
        default: break;
        }
        // The group's bounds are worked out once, after the last child has been added.
        g->RecalcBounds();
        RandomBlock(r, g.Get());
        return TRefPtr<TShape>(g.Get());
    }
    case 5: {
        TReleaseList members;
        const int n = Pick(r, 1, 2);
        // Detach gives up the local reference without releasing it, so the list becomes the owner
        // of each member.
        for (int i = 0; i < n; ++i)
            members.Add(RandomBezier(r).Detach());
        // One logo group in four gets no outline curve. Such a group has no valid bounds, a case
        // TransformsCompose has to allow for.
        auto lg = MakeRef<TLogoGroup>(Pick(r, 0, 3) ? RandomCurve(r) : nullptr, &members);
        return TRefPtr<TShape>(lg.Get());
    }
    case 6: return RandomWarpGroup(r, pictures);
    default: {
        // A warped picture or gradient detached from its group: it carries its warps in a chain.
        TRefPtr<TShape> g = RandomWarpGroup(r, pictures);
        // The group is flattened into a temporary list and the first warped shape in it is
        // returned. The returned TRefPtr holds its own reference, so the shape survives the list
        // and the group; if the list has no warped shape, the whole group is returned instead.
        auto flat = MakeRef<TRefList>();
        g->FlattenTo(*flat);
        for (int32_t i = 0; i < flat->Count(); ++i)
            if (auto* w = dynamic_cast<TWarpedShape*>(ShapeAt(*flat, i)))
                return TRefPtr<TShape>(w);
        return g;
    }
    }
}

// Builds the same document each time for the same seed, which lets a failure message that names
// only the seed be replayed.
TRefPtr<TShapeDoc> RandomDoc(uint32_t seed)
{
    TRng r(seed);
    // The two pictures differ in size and in their last argument: that is 0 to 6 for the first and
    // 9 to 13 for the second. Seed 12, for example, gives 5 and 11.
    const std::vector<ISharedBM> pictures = {MakePicture(5, 4, int(seed % 7)), MakePicture(3, 6, int(seed % 5) + 9)};
    auto doc = MakeRef<TShapeDoc>();
    if (Pick(r, 0, 1))
        doc->SetJobNotes(QStringLiteral("job\r\nnotes"));
    const int n = Pick(r, 1, 6);
    for (int i = 0; i < n; ++i) {
        TRefPtr<TShape> s = RandomShape(r, pictures, 2);
        // One shape in three is transformed once more here, on top of any frame it got when it was
        // made, so composed frames are stored as well as single ones.
        if (Pick(r, 0, 2) == 0)
            s->Transform(RandomFrame(r));
        doc->ShapeList()->Add(s.Detach());
    }
    return doc;
}

// Stores one shape by itself so that shapes can be compared by their bytes. Record IDs and image
// names come from shared state outside the shape, so both are reset first; otherwise a second save
// would go on from where the last one stopped and equal shapes would differ.
QByteArray ObjectBytes(TShape* s)
{
    ResetRecordIDCounter();
    SharedImages().ResetNames();
    TMemoryStream ms;
    s->SaveToStream(ms);
    return ms.Data();
}

// Where two bodies first differ, chunk by chunk (for failure messages).
std::string FirstChunkDifference(const QByteArray& a, const QByteArray& b)
{
    TMemoryStream ma(a), mb(b);
    // The file headers are skipped and not compared, so a difference there ends in "no chunk
    // differs".
    ma.SetPosition(DocFileHeaderSize);
    mb.SetPosition(DocFileHeaderSize);
    TRHeader ha, hb;
    // The loop stops as soon as either body has no further chunk. A body that merely continues
    // after the other one ends therefore also gives "no chunk differs".
    while (ReadChunkHeader(ma, ha) && ReadChunkHeader(mb, hb)) {
        const QByteArray pa = a.mid(ma.Position(), ha.RLen), pb = b.mid(mb.Position(), hb.RLen);
        if (ha.RType != hb.RType || ha.OID != hb.OID || ha.RTag != hb.RTag || pa != pb)
            return "kind " + std::to_string(ha.RType) + "/" + std::to_string(hb.RType) + " class " +
                   std::to_string(ha.OID) + "/" + std::to_string(hb.OID) + " tag " + std::to_string(ha.RTag) + "\n" +
                   pa.toHex().toStdString() + "\n" + pb.toHex().toStdString();
        // The payloads were copied out of the byte arrays, not read through the streams, so both
        // streams still stand at the start of the payload and have to be moved past it by hand.
        ma.SetPosition(ma.Position() + ha.RLen);
        mb.SetPosition(mb.Position() + hb.RLen);
    }
    return "no chunk differs";
}

// Number of seeds for the reload, clone and transform tests; the heavier and the cheaper tests set
// their own counts.
constexpr uint32_t kSeeds = 60;

// The shapes of a list and of the groups and warp groups in it, depth first.
void CollectShapes(TShape* s, std::vector<TShape*>& out)
{
    // A parent comes before its members, so two documents with the same structure give lists whose
    // entries match index by index. SavedDesignsReopenShapeByShape depends on this.
    out.push_back(s);
    // Warp groups are tested for first and return early, because their members are reached through
    // Shapes() and ShapeItem instead of GetChild.
    if (auto* wg = dynamic_cast<TWarpedGroup*>(s)) {
        for (int32_t i = 0; i < wg->Shapes().Count(); ++i)
            CollectShapes(wg->ShapeItem(i), out);
        return;
    }
    // GetChild marks the end with null, so a shape without children ends the loop at index 0.
    for (int32_t i = 0; TShape* c = s->GetChild(i); ++i)
        CollectShapes(c, out);
}

// The pointers are borrowed: they hold no reference and are good only while the document keeps
// those shapes.
std::vector<TShape*> AllShapes(TShapeDoc* doc)
{
    std::vector<TShape*> out;
    for (int32_t i = 0; i < doc->ShapeList()->Count(); ++i)
        CollectShapes(ShapeAt(*doc->ShapeList(), i), out);
    return out;
}

// An edit that bends some warps out of the float range: far Coons corners, or a frame scaling past
// it. The groups bend their members again, as after a change in the editor.
void DegradeSomeWarps(TRng& r, TShapeDoc* doc)
{
    for (TShape* s : AllShapes(doc)) {
        auto* g = dynamic_cast<TWarpedGroup*>(s);
        // The draw comes after the type test, so only warp groups use up a random number, and one
        // in three of them goes on to be edited.
        if (!g || Pick(r, 0, 2) != 0)
            continue;
        if (auto* coons = dynamic_cast<TWarpShapeCoon*>(g->Warp())) {
            TWarpedCoonRec rec = coons->WarpData();
            // These are the four corners in the order of the twelve points. 3.4e38 lies just below
            // the largest float, so a corner is itself finite, but adding two of them gives
            // 6.8e38, which a float cannot hold.
            for (int i : {0, 3, 8, 11})
                rec.Pts[size_t(i)] = {3.4e38f, Pick(r, 0, 1) ? 3.4e38f : -3.4e38f};
            rec.ShowCP = Pick(r, 0, 1);
            coons->SetWarpData(rec);
            // The coefficients are derived from the warp data and have to be brought up to date
            // before the group bends its members by them.
            coons->RecalcCoefs();
        }
        g->RebuildWarpedShapes();
    }
}

} // namespace

// --- Stored bodies -------------------------------------------------------------------------------

TEST(DocProperties, RandomDocumentsReloadToTheSameBytes)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        auto doc = RandomDoc(seed);
        const QByteArray first = SaveBody(doc.Get());
        auto loaded = LoadBody(first);
        // A failed ASSERT leaves the whole test, skipping the remaining seeds; it is used where
        // the next line would dereference null. Mismatches that do no further harm are EXPECTs, so
        // the other seeds still run.
        ASSERT_TRUE(loaded) << "seed " << seed;
        EXPECT_EQ(loaded->ShapeList()->Count(), doc->ShapeList()->Count()) << "seed " << seed;
        const QByteArray second = SaveBody(loaded.Get());
        auto again = LoadBody(second);
        ASSERT_TRUE(again) << "seed " << seed;
        // Brushes read from a body start from another default kind, so only the second and third
        // saves must agree byte for byte.
        EXPECT_EQ(SaveBody(again.Get()), second) << "seed " << seed;
    }
}

// Designs of every shape kind, warp, text kind, logo and group, some warps edited into degenerate
// frames: saved, reopened and saved again, every shape is back with its kind and bounds, and the
// second save reads back to the same bytes. A body the reader refuses is the writer's fault.
TEST(DocProperties, SavedDesignsReopenShapeByShape)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // The documents come from seeds 1001 to 1300, so they are not those of the other tests.
        // The edits draw from an engine of their own and leave the document's random sequence
        // alone.
        auto doc = RandomDoc(1000 + seed);
        TRng r(seed);
        DegradeSomeWarps(r, doc.Get());
        const QByteArray first = SaveBody(doc.Get());
        auto loaded = LoadBody(first);
        ASSERT_TRUE(loaded) << "seed " << seed << ": the reader refuses what the writer wrote";
        const std::vector<TShape*> was = AllShapes(doc.Get()), is = AllShapes(loaded.Get());
        // The loop below pairs the shapes by index, so lists of different length must stop the
        // test here.
        ASSERT_EQ(is.size(), was.size()) << "seed " << seed;
        for (size_t i = 0; i < was.size(); ++i) {
            EXPECT_EQ(is[i]->ClassID(), was[i]->ClassID()) << "seed " << seed << " shape " << i;
            // Bounds are stored and recomputed from stored singles: equal to a millionth of their size.
            const TBounds2D a = was[i]->JobBounds(), b = is[i]->JobBounds();
            // The tolerance grows with the largest coordinate and has a floor: bounds reaching 200
            // allow 2e-4, bounds within 1 of the origin allow 1e-6.
            const float tol = 1e-6f * std::max({1.0f, std::fabs(a.Min.X), std::fabs(a.Max.X), std::fabs(a.Min.Y),
                                                std::fabs(a.Max.Y)});
            for (auto [x, y] : {std::pair{a.Min.X, b.Min.X}, std::pair{a.Min.Y, b.Min.Y}, std::pair{a.Max.X, b.Max.X},
                                std::pair{a.Max.Y, b.Max.Y}}) {
                // A side is skipped only when it is not finite in both documents, since the
                // difference of two infinities says nothing about closeness.
                if (std::isfinite(x) || std::isfinite(y)) {
                    EXPECT_NEAR(x, y, tol) << "seed " << seed << " shape " << i << " class " << was[i]->ClassID();
                }
            }
            // A warped shape may or may not have a bent outline; reopening must neither lose one
            // nor invent one.
            if (auto* w = dynamic_cast<TWarpedShape*>(was[i])) {
                auto* wb = dynamic_cast<TWarpedShape*>(is[i]);
                ASSERT_TRUE(wb);
                EXPECT_EQ(bool(wb->GetBzr()), bool(w->GetBzr())) << "seed " << seed << " shape " << i;
            }
        }
        const QByteArray second = SaveBody(loaded.Get());
        auto again = LoadBody(second);
        ASSERT_TRUE(again) << "seed " << seed << ": the reader refuses what the writer wrote";
        const QByteArray third = SaveBody(again.Get());
        // The chunk difference is worked out only when the comparison fails, as the streamed
        // message is evaluated in that case alone.
        EXPECT_EQ(third, second) << "seed " << seed << "\n" << FirstChunkDifference(second, third);
    }
}

// Compares shapes that were built in memory and never loaded. ObjectBytes resets the shared
// counters for each side, so the order in which the clone and the original are stored does not
// matter.
TEST(DocProperties, ClonesStoreTheSameBytesAsTheirOriginals)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        auto doc = RandomDoc(seed);
        for (int32_t i = 0; i < doc->ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*doc->ShapeList(), i);
            TRefPtr<TShape> c = s->Clone();
            ASSERT_TRUE(c) << "seed " << seed << " shape " << i;
            EXPECT_EQ(ObjectBytes(c.Get()), ObjectBytes(s)) << "seed " << seed << " class " << s->ClassID();
        }
    }
}

// The same comparison for shapes that come from a stored body. Here each side goes through one
// more save and load before its bytes are compared.
TEST(DocProperties, ClonesOfLoadedShapesStoreTheSameBytesAsTheirOriginals)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        auto doc = LoadBody(SaveBody(RandomDoc(seed).Get()));
        ASSERT_TRUE(doc);
        for (int32_t i = 0; i < doc->ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*doc->ShapeList(), i);
            TRefPtr<TShape> c = s->Clone();
            ASSERT_TRUE(c);
            // The clone's brushes start from kind None (they are new brushes), so compare what a
            // reload of both gives.
            auto reload = [](TShape* x) {
                const QByteArray b = ObjectBytes(x);
                TMemoryStream ms(b);
                TRHeader h;
                // The header has to be read first, because LoadShapeFromHeader goes on from the
                // stream position behind it. EXPECT is used because an ASSERT returns without a
                // value, which a lambda returning a QByteArray cannot do.
                EXPECT_TRUE(ReadChunkHeader(ms, h));
                TRefPtr<TShape> y = LoadShapeFromHeader(h, ms);
                return y ? ObjectBytes(y.Get()) : QByteArray();
            };
            EXPECT_EQ(reload(c.Get()), reload(s)) << "seed " << seed << " class " << s->ClassID();
        }
    }
}

// --- Transforms ----------------------------------------------------------------------------------

// Job bounds after Transform(a), Transform(b) and after Transform(a then b) agree within 1e-3 of
// the bounds' size plus 1e-3 mm: the frames are composed in single precision either way.
TEST(DocProperties, TransformsCompose)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        // Multiplying the seed gives the frames a sequence unlike the one that built the document,
        // which starts from the plain seed.
        TRng r(seed * 7919u);
        auto doc = RandomDoc(seed);
        for (int32_t i = 0; i < doc->ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*doc->ShapeList(), i);
            const TPosVector a = RandomFrame(r), b = RandomFrame(r);
            // The original's bytes are taken before the clones exist, so the later comparison
            // shows whether moving a clone reached back into the shape it was made from.
            const QByteArray before = ObjectBytes(s);
            TRefPtr<TShape> x = s->Clone(), y = s->Clone();
            ASSERT_TRUE(x && y);
            x->Transform(a);
            x->Transform(b);
            // The composed frame applies a first and then b. The order matters: turning and then
            // shifting ends elsewhere than shifting and then turning.
            y->Transform(PosVecCompose(a, b));
            // Clones share nothing that moves: the original is as it was.
            EXPECT_EQ(ObjectBytes(s), before) << "seed " << seed << " class " << s->ClassID();
            const TBounds2D bx = x->JobBounds(), by = y->JobBounds();
            // A logo group without an outline has no bounds, however it is moved.
            ASSERT_EQ(BoundsValid(bx), BoundsValid(by)) << "seed " << seed << " class " << s->ClassID();
            if (!BoundsValid(bx))
                continue;
            // Invalid bounds have been skipped by now, so the size is meaningful. With a longer
            // side of 100 the tolerance is 0.1 + 0.001 = 0.101.
            const float size = std::max(bx.Max.X - bx.Min.X, bx.Max.Y - bx.Min.Y);
            const float tol = 1e-3f * size + 1e-3f;
            EXPECT_NEAR(bx.Min.X, by.Min.X, tol) << "seed " << seed << " class " << s->ClassID();
            EXPECT_NEAR(bx.Min.Y, by.Min.Y, tol) << "seed " << seed << " class " << s->ClassID();
            EXPECT_NEAR(bx.Max.X, by.Max.X, tol) << "seed " << seed << " class " << s->ClassID();
            EXPECT_NEAR(bx.Max.Y, by.Max.Y, tol) << "seed " << seed << " class " << s->ClassID();
        }
    }
}

// --- Undo ----------------------------------------------------------------------------------------

TEST(DocProperties, UndoAndRedoRestoreTheStoredShapeLists)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TRng r(seed);
        auto doc = RandomDoc(seed);
        // states[k] is the body before step k and states[k + 1] the body after it, so four steps
        // leave five states.
        std::vector<QByteArray> states{SaveBody(doc.Get())};
        std::vector<TShapeUndo*> steps;
        for (int k = 0; k < 4; ++k) {
            // The step gets a full copy of the list from before the edit and another from after
            // it. Each copy holds its own references, which keeps a dropped shape alive so that
            // undo can put it back.
            auto* before = new TRefList;
            before->AddRefs(doc->ShapeList());
            // One edit: drop a shape or add a fresh one.
            if (doc->ShapeList()->Count() > 1 && Pick(r, 0, 1))
                doc->ShapeList()->Extract(Pick(r, 0, doc->ShapeList()->Count() - 1))->Release();
            else
                doc->ShapeList()->Add(RandomBezier(r).Detach());
            auto* after = new TRefList;
            after->AddRefs(doc->ShapeList());
            auto* step = new TShapeUndoShapeList(doc->ShapeList(), before, after, nullptr);
            // The step goes to the document's undo list, while steps keeps a borrowed pointer so
            // the test can apply each step directly and in its own order.
            doc->AddUndo(step, 0);
            steps.push_back(step);
            states.push_back(SaveBody(doc.Get()));
        }
        // Steps are undone from the newest back, since each one restores the list as it was just
        // before its own edit. Undoing step 3 must give states[3], and undoing step 0 must give
        // states[0].
        for (int k = 3; k >= 0; --k) {
            steps[size_t(k)]->Apply(false);
            EXPECT_EQ(SaveBody(doc.Get()), states[size_t(k)]) << "seed " << seed << " undo " << k;
        }
        // Redo goes the other way: applying step 0 forward must give states[1], and step 3 must
        // end at states[4].
        for (int k = 0; k < 4; ++k) {
            steps[size_t(k)]->Apply(true);
            EXPECT_EQ(SaveBody(doc.Get()), states[size_t(k) + 1]) << "seed " << seed << " redo " << k;
        }
    }
}

// Document snapshots: undoing and redoing steps that changed layers and flags gives back the stored
// state of each step, also after the live layers were edited in between (snapshots never change).
TEST(DocProperties, UndoAndRedoRestoreLayersAndFlags)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TRng r(seed);
        auto doc = RandomDoc(seed);
        std::vector<QByteArray> states;
        std::vector<TShapeUndo*> steps;
        states.push_back(SaveBody(doc.Get()));
        for (int k = 0; k < 4; ++k) {
            auto* before = new TRefList;
            before->AddRefs(doc->ShapeList());
            // The state is captured before the layer and the flag are changed. Taking it can alter
            // the document itself, which is why the last stored body is replaced on the next line.
            std::unique_ptr<TUndoDocState> beforeState = doc->GetDocUndoStateData();
            states.back() = SaveBody(doc.Get()); // the snapshot took the current page media
            auto l = MakeRef<TLayer>();
            l->LayerID = doc->NextFreeLayerID();
            l->LayerName = QStringLiteral("layer %1").arg(k);
            l->IsLocked = Pick(r, 0, 1) == 1;
            doc->LayerList()->Add(l.Detach());
            // The flag flips at each step, so two neighbouring states differ in it as well as in
            // the number of layers.
            doc->SetIsCutJob(!doc->IsCutJob());
            // The shape list is not edited here, so both lists hold the same shapes and the whole
            // change is carried by the two document states.
            auto* after = new TRefList;
            after->AddRefs(doc->ShapeList());
            auto* step = new TShapeUndoShapeList(doc->ShapeList(), before, after, nullptr);
            // Both document states are attached before the step is handed to the document. The
            // after state is taken once all edits of this step are done.
            step->BeforeState = std::move(beforeState);
            step->AfterState = doc->GetDocUndoStateData();
            doc->AddUndo(step, 0);
            steps.push_back(step);
            states.push_back(SaveBody(doc.Get()));
        }
        // The second round shows that the snapshots themselves stayed as they were: the live
        // layers have been renamed and hidden in the first round, and each step must still give
        // back its original bytes.
        for (int round = 0; round < 2; ++round) {
            for (int k = 3; k >= 0; --k) {
                steps[size_t(k)]->Apply(false);
                EXPECT_EQ(SaveBody(doc.Get()), states[size_t(k)]) << "seed " << seed << " undo " << k;
                // Edits of the live layers touch no snapshot.
                doc->LayerList()->ItemAs<TLayer>(0)->LayerName = QStringLiteral("edited");
            }
            for (int k = 0; k < 4; ++k) {
                steps[size_t(k)]->Apply(true);
                EXPECT_EQ(SaveBody(doc.Get()), states[size_t(k) + 1]) << "seed " << seed << " redo " << k;
                // The edit comes after the comparison, so it can show up only if the next step
                // fails to put its own layers in place. It needs at least one layer to be present,
                // as does the rename in the undo loop.
                doc->LayerList()->ItemAs<TLayer>(0)->IsHidden = true;
            }
        }
    }
}

// --- QOI -----------------------------------------------------------------------------------------

namespace {

// The format as published, written out plainly: the running index starts all zero (transparent
// black), the previous pixel as opaque black.
struct TRefPx {
    // Four single bytes without padding, so pixels can be compared with memcmp. The zero defaults
    // matter too: they give the index its transparent black start.
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
// The bytes are widened to int, so the sum does not wrap; it is at most 255 * 26 = 6630. Opaque
// black gives 255 * 11 = 2805, and 2805 % 64 puts it in slot 53.
int RefHash(const TRefPx& p) { return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64; }

// Decodes by the published rules without using the codec under test, so an error shared by that
// encoder and decoder still shows. It does not check lengths and must be given a complete stream.
std::vector<TRefPx> RefDecode(const QByteArray& d, uint32_t& w, uint32_t& h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(d.constData());
    // Width and height are stored with the highest byte first, right after the four magic bytes.
    w = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    h = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
    std::vector<TRefPx> out;
    TRefPx index[64] = {};
    TRefPx px{0, 0, 0, 255};
    // Pixel data starts after 4 magic bytes, 4 each for width and height, and one each for
    // channels and colour space: 14 in all.
    size_t pos = 14;
    int run = 0;
    for (uint64_t i = 0; i < uint64_t(w) * h; ++i) {
        if (run > 0) {
            // The run byte itself has already produced the first pixel of the run, so run counts
            // the ones still to come. 0xC4 gives one pixel at once and 4 more, 5 in total.
            --run;
        } else {
            const uint8_t b1 = p[pos++];
            // The two full-byte tags have to be tested before the two-bit tags. Their top bits are
            // 11 as well, so they would otherwise be taken for runs.
            if (b1 == 0xFE) {
                px.r = p[pos], px.g = p[pos + 1], px.b = p[pos + 2];
                pos += 3;
            } else if (b1 == 0xFF) {
                px.r = p[pos], px.g = p[pos + 1], px.b = p[pos + 2], px.a = p[pos + 3];
                pos += 4;
            } else if ((b1 & 0xC0) == 0x00) {
                // With both tag bits zero the byte is itself the slot number, 0 to 63.
                px = index[b1];
            } else if ((b1 & 0xC0) == 0x40) {
                // Each channel has two bits with 2 added to the step: 0x6A holds 2, 2, 2 and
                // changes nothing, 0x40 lowers each channel by 2. The bytes wrap, so 0 less 2
                // becomes 254, as the format wants.
                px.r += ((b1 >> 4) & 3) - 2, px.g += ((b1 >> 2) & 3) - 2, px.b += (b1 & 3) - 2;
            } else if ((b1 & 0xC0) == 0x80) {
                const uint8_t b2 = p[pos++];
                // Green has six bits with 32 added, and red and blue are given relative to green
                // with 8 added. For 0xA1 0x88, green steps by 33 - 32 = 1, and red and blue by 1 -
                // 8 + 8 = 1 each.
                const int vg = (b1 & 0x3F) - 32;
                px.r += vg - 8 + ((b2 >> 4) & 15), px.g += vg, px.b += vg - 8 + (b2 & 15);
            } else {
                run = b1 & 0x3F;
            }
            // The pixel is stored after each operation, the start of a run included, but not for
            // the pixels a run repeats. A picture starting with opaque black thus fills slot 53
            // although its encoder stored nothing.
            index[RefHash(px)] = px;
        }
        out.push_back(px);
    }
    return out;
}

// Writes valid streams using only runs, index hits and full RGBA pixels. It never writes the
// small-step or RGB operations; those are left to the streams of QoiEncode.
QByteArray RefEncode(const std::vector<TRefPx>& px, uint32_t w, uint32_t h)
{
    QByteArray out("qoif", 4);
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            out.append(char(v >> s));
    out.append(char(4)).append(char(0));
    TRefPx index[64] = {};
    TRefPx prev{0, 0, 0, 255};
    int run = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        const TRefPx& c = px[i];
        if (std::memcmp(&c, &prev, 4) == 0) {
            // A run ends at 62 because the byte holds the length less one: 62 gives 0xFD, while 63
            // and 64 would give 0xFE and 0xFF, the RGB and RGBA tags. It is also written at the
            // last pixel, as no later pixel would flush it.
            if (++run == 62 || i + 1 == px.size()) {
                out.append(char(0xC0 | (run - 1)));
                run = 0;
            }
            continue;
        }
        // A pending run has to be written before the pixel that ends it, or the decoder would
        // place the two in the wrong order.
        if (run > 0) {
            out.append(char(0xC0 | (run - 1)));
            run = 0;
        }
        const int hi = RefHash(c);
        // Transparent black matches slot 0 from the start, since the index begins as all zeros. It
        // is then written as an index hit without ever having been stored.
        if (std::memcmp(&index[hi], &c, 4) == 0) {
            out.append(char(hi));
        } else {
            index[hi] = c;
            out.append(char(0xFF)).append(char(c.r)).append(char(c.g)).append(char(c.b)).append(char(c.a));
        }
        prev = c;
    }
    // The stream closes with the format's end mark, seven zero bytes and a one.
    out.append(QByteArray(7, 0)).append(char(1));
    return out;
}

// Random pictures with the runs, repeats and small steps that exercise every QOI operation.
QImage RandomPicture(TRng& r)
{
    const int w = Pick(r, 1, 40), h = Pick(r, 1, 40);
    // This format keeps colour and alpha apart. A premultiplied one would lose the colour of
    // transparent pixels, and the exact comparisons would fail.
    QImage img(w, h, QImage::Format_ARGB32);
    // The first two entries are the start values of the index and of the previous pixel, so
    // pictures often open with an index hit or a run.
    const QRgb palette[] = {qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255), qRgba(255, 0, 0, 255), qRgba(10, 20, 30, 40)};
    QRgb c = palette[0];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Picks 4 and 5 keep the colour, so about a third of the pixels continue a run.
            switch (Pick(r, 0, 5)) {
            case 0: c = palette[Pick(r, 0, 3)]; break;
            case 1:
                // Steps of -2 to 1 are the range of the two-bit operation. qRgba keeps the low
                // eight bits of each channel, so a step below 0 wraps just as the decoder's byte
                // arithmetic does.
                c = qRgba(qRed(c) + Pick(r, -2, 1), qGreen(c) + Pick(r, -2, 1), qBlue(c) + Pick(r, -2, 1), qAlpha(c));
                break;
            // These steps fall on both sides of the two-byte operation's limits. Red +5 and green
            // +3 fit, as red is 2 above green and blue 3 below it; red 0 and green +20 do not, as
            // blue would be 20 below green.
            case 2: c = qRgba(qRed(c) + Pick(r, -20, 20), qGreen(c) + Pick(r, -20, 20), qBlue(c), qAlpha(c)); break;
            case 3: c = qRgba(Pick(r, 0, 255), Pick(r, 0, 255), Pick(r, 0, 255), Pick(r, 0, 255)); break;
            default: break; // a run
            }
            img.setPixel(x, y, c);
        }
    return img;
}

} // namespace

// Each encoded picture is decoded twice, by QoiDecode and by RefDecode. The first shows that the
// codec agrees with itself, the second that its streams follow the format.
TEST(QoiProperties, EncodedPicturesDecodeToTheSamePixelsHereAndByTheFormatsOwnRules)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        TRng r(seed);
        const QImage img = RandomPicture(r);
        const QByteArray enc = QoiEncode(img);
        EXPECT_EQ(QoiDecode(enc), img) << "seed " << seed;
        uint32_t w = 0, h = 0;
        const std::vector<TRefPx> ref = RefDecode(enc, w, h);
        // The sizes must agree before the loop, which indexes the decoded pixels by the picture's
        // own width and height.
        ASSERT_EQ(w, uint32_t(img.width()));
        ASSERT_EQ(h, uint32_t(img.height()));
        bool same = true;
        // Pixel i is column i % width of row i / width. The loop stops at the first difference, so
        // a wrong picture gives one message instead of hundreds.
        for (int i = 0; i < img.width() * img.height() && same; ++i) {
            const QRgb c = img.pixel(i % img.width(), i / img.width());
            const TRefPx& p = ref[size_t(i)];
            same = p.r == qRed(c) && p.g == qGreen(c) && p.b == qBlue(c) && p.a == qAlpha(c);
        }
        EXPECT_TRUE(same) << "seed " << seed;
    }
}

// The opposite direction: RefEncode writes the stream and QoiDecode has to read it. The pixels are
// collected row by row, the order in which the format stores them.
TEST(QoiProperties, PicturesEncodedByTheFormatsOwnRulesDecode)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        TRng r(seed);
        const QImage img = RandomPicture(r);
        std::vector<TRefPx> px;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                px.push_back({uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), uint8_t(qAlpha(c))});
            }
        EXPECT_EQ(QoiDecode(RefEncode(px, uint32_t(img.width()), uint32_t(img.height()))), img) << "seed " << seed;
    }
}

// --- 80-bit floats -------------------------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
TEST(ExtendedFloatProperties, AgreeWithTheX87LongDouble)
{
    // An x87 long double carries 10 bytes of value, and its size is larger because of padding. The
    // test copies and compares only those 10.
    static_assert(sizeof(long double) >= 10);
    TRng r(12345);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        // Random doubles of every magnitude (NaNs left out: their payloads need not agree).
        double d;
        // Random bits reinterpreted as a double spread over all exponents, where a uniform draw of
        // values would hardly ever give small ones.
        uint64_t u = bits(r);
        std::memcpy(&d, &u, 8);
        if (std::isnan(d))
            continue;
        uint8_t mine[10];
        DoubleToExtended80(d, mine);
        long double ld = d;
        uint8_t theirs[16] = {};
        std::memcpy(theirs, &ld, 10);
        ASSERT_EQ(std::memcmp(mine, theirs, 10), 0) << d;
        // A double's 53 significant bits fit into the 64 of the extended format, so going there
        // and back has to give the same bits. Comparing bytes also tells -0 from +0, which == does
        // not.
        const double back = Extended80ToDouble(mine);
        ASSERT_EQ(std::memcmp(&back, &d, 8), 0) << d;
    }
    for (int i = 0; i < 200000; ++i) {
        // Random extended values (integer bit set, exponent anywhere) narrowed to double.
        uint8_t x[10];
        // The extended format stores the leading one explicitly, and a normal number must have it
        // set.
        uint64_t m = bits(r) | 0x8000000000000000ull;
        // Half of them near and below the double range, where narrowing rounds to subnormals.
        uint16_t se = uint16_t(bits(r) % 0xFFFF);
        // The sign bit is kept and the exponent drawn anew from -1000 to 1099 around the bias of
        // 16383. Values from 1024 up are too large for a double and narrow to infinity.
        if (i % 2 == 0)
            se = uint16_t((se & 0x8000) | (16383 - 1000 + int(bits(r) % 2100)));
        // An exponent of all ones means infinity or NaN and one of zero means denormal forms; both
        // are left out.
        if ((se & 0x7FFF) == 0x7FFF || (se & 0x7FFF) == 0)
            continue;
        std::memcpy(x, &m, 8);
        // The layout is little-endian: eight bytes of mantissa, then the exponent with the sign in
        // its top bit.
        x[8] = uint8_t(se), x[9] = uint8_t(se >> 8);
        long double ld;
        std::memset(&ld, 0, sizeof ld);
        std::memcpy(&ld, x, 10);
        // The reference result is the processor's own narrowing, so Extended80ToDouble has to
        // round exactly as it does.
        const double want = double(ld);
        const double got = Extended80ToDouble(x);
        ASSERT_EQ(std::memcmp(&got, &want, 8), 0) << double(ld) << " exp " << (se & 0x7FFF);
    }
}
#endif

// --- Hit tests -----------------------------------------------------------------------------------

namespace {

// Projects p onto the line through a and b and clamps the foot to the segment. For p (5, 3), a (0,
// 0) and b (4, 0), t is 20 / 16 = 1.25, clamped to 1, and the distance is that to b, about 3.16. A
// segment of zero length gives the distance to a.
float SegDist(const TPointF& p, const TPointF& a, const TPointF& b)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return float(std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy)));
}

} // namespace

// Open polylines under rotations, uniform scales and moves: a point within the tolerance of the job
// polyline hits; one farther than the curve model's hit box (5 tolerances around each segment, so
// at most 5 * sqrt(2) tolerances away) misses. The shape's part is the frame: the point goes
// through the inverse frame and the tolerance through its scale. Points within 5 % of either limit
// are left out (single-precision frames).
TEST(DocProperties, OpenPathHitTestsAgreeWithTheDistanceToTheJobPolyline)
{
    const float far = 5 * std::sqrt(2.0f);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TRng r(seed);
        std::vector<TPointF> pure;
        const int n = Pick(r, 2, 6);
        for (int i = 0; i < n; ++i)
            pure.push_back({Uni(r, -30, 30), Uni(r, -30, 30)});
        TBezierCurvePtr c = NewBezierCurve();
        c->BeginUpdate();
        c->MoveTo(pure[0]);
        for (int i = 1; i < n; ++i)
            c->Lineto(pure[size_t(i)]);
        c->EndUpdate();
        auto s = MakeRef<TBezierShape>(std::move(c));
        s->SetIsSolid(false);
        // The scale is the same in all directions and there is no shear, unlike in RandomFrame, so
        // a tolerance in job units corresponds to a single tolerance in the shape's own units.
        const float a = Uni(r, -3.14f, 3.14f), k = Uni(r, 0.5f, 3);
        s->Transform({{Uni(r, -20, 20), Uni(r, -20, 20)},
                      {k * std::cos(a), k * std::sin(a)},
                      {-k * std::sin(a), k * std::cos(a)}});
        // The expected distances are measured against the points as the shape's own frame places
        // them.
        std::vector<TPointF> job;
        for (const TPointF& p : pure)
            job.push_back(PosVecToPt(s->JTM(), p));
        // The same shape inside a group answers the same.
        auto g = MakeRef<TGroupShape>();
        g->AddChild(s->Clone());
        g->RecalcBounds();
        const float tol = Uni(r, 0.2f, 1.5f);
        int hits = 0, misses = 0;
        for (int q = 0; q < 400; ++q) {
            // Index i names the segment from point i to i + 1, so the last point cannot start one.
            // With at least two points the range is never empty.
            const size_t i = size_t(Pick(r, 0, int(job.size()) - 2));
            // Odd rounds stay within 2 tolerances per axis of a point on the path to collect hits,
            // and even rounds reach 12 to get past the 7.07 tolerance limit and collect misses.
            const float t = Uni(r, 0, 1), spread = q % 2 ? 2 * tol : 12 * tol;
            const TPointF p{job[i].X + t * (job[i + 1].X - job[i].X) + Uni(r, -spread, spread),
                            job[i].Y + t * (job[i + 1].Y - job[i].Y) + Uni(r, -spread, spread)};
            float d = 1e30f;
            for (size_t j = 0; j + 1 < job.size(); ++j)
                d = std::min(d, SegDist(p, job[j], job[j + 1]));
            const int32_t h = s->HitTest(p.X, p.Y, tol);
            // A shape may report a miss as a negative number; it is raised to 0 before being
            // compared with the group's answer.
            EXPECT_EQ(std::max(h, 0), g->HitTest(p.X, p.Y, tol)) << "seed " << seed;
            // With a tolerance of 1, distances below 0.95 must hit and those above 1.05 * 7.07 =
            // 7.42 must miss. Between the two, only the agreement with the group is checked.
            if (d < 0.95f * tol) {
                EXPECT_GT(h, 0) << "seed " << seed << " d " << d << " tol " << tol;
                ++hits;
            } else if (d > 1.05f * far * tol) {
                EXPECT_LE(h, 0) << "seed " << seed << " d " << d << " tol " << tol;
                ++misses;
            }
        }
        // Without these two checks the test would also pass if no point had ever landed in one of
        // the tested zones.
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
}

// Counts the edges crossed by a ray going right from p; an odd count means inside. The strict
// comparison on one side only counts a shared vertex once and skips horizontal edges, so the
// division never has a zero divisor. In a square from 0 to 10, the point (5, 5) crosses just the
// right edge.
bool InsidePolygon(const TPointF& p, const std::vector<TPointF>& poly)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].Y > p.Y) != (poly[j].Y > p.Y) &&
            p.X < (poly[j].X - poly[i].X) * (p.Y - poly[i].Y) / (poly[j].Y - poly[i].Y) + poly[i].X)
            in = !in;
    return in;
}

// Solid star-shaped polygons (simple, so both fill rules agree) under rotations, scales and moves,
// alone, as a logo's cut outline and as a logo group's outline: points well inside answer 1 or
// more, points farther than the hit box from every edge answer no hit. Points nearer an edge than
// the hit box (5 * sqrt(2) tolerances) are left out.
TEST(DocProperties, SolidOutlinesHitInsideAndMissOutside)
{
    const float far = 5 * std::sqrt(2.0f) * 1.05f;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        TRng r(seed);
        const int n = Pick(r, 3, 9);
        std::vector<float> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(Uni(r, 0, 6.2831f));
        // Sorting the angles lets the points be joined in order around the centre (50, 50).
        std::sort(angles.begin(), angles.end());
        std::vector<TPointF> pure;
        for (float a : angles) {
            const float rad = Uni(r, 10, 40);
            pure.push_back({50 + rad * std::cos(a), 50 + rad * std::sin(a)});
        }
        TBezierCurvePtr c = NewBezierCurve();
        c->BeginUpdate();
        c->MoveTo(pure[0]);
        for (size_t i = 1; i < pure.size(); ++i)
            c->Lineto(pure[i]);
        c->CloseCurrent(true);
        c->EndUpdate();
        c->SetIsSolid(true);
        c->SetIsForceClose(true);
        // The three kinds get separate clones of one curve, so transforming one does not move the
        // outline of another.
        auto shape = MakeRef<TBezierShape>(c->Clone());
        auto logo = MakeRef<TLogoShape>(MakePicture(100, 100, 1), nullptr, c->Clone());
        TReleaseList members;
        // The member covers 0 to 5, while the outline stays at 10 or more in X and Y (50 less a
        // radius of at most 40). A group that answered for its member instead of its outline would
        // report hits outside and fail.
        members.Add(MakeRectShape(0, 0, 5, 5).Detach());
        auto lg = MakeRef<TLogoGroup>(c->Clone(), &members);
        const float a = Uni(r, -3.14f, 3.14f), k = Uni(r, 0.5f, 3);
        const TPosVector f{{Uni(r, -20, 20), Uni(r, -20, 20)},
                           {k * std::cos(a), k * std::sin(a)},
                           {-k * std::sin(a), k * std::cos(a)}};
        std::vector<TShape*> kinds = {shape.Get(), logo.Get(), lg.Get()};
        for (TShape* s : kinds)
            s->Transform(f);
        std::vector<TPointF> job;
        // The expected polygon is computed from f and not read back from a shape, as one polygon
        // serves all three kinds.
        for (const TPointF& p : pure)
            job.push_back(PosVecToPt(f, p));
        const float tol = Uni(r, 0.1f, 0.5f);
        for (int q = 0; q < 300; ++q) {
            const TPointF p{Uni(r, -150, 250), Uni(r, -150, 250)};
            float d = 1e30f;
            // The remainder joins the last point to the first, so the closing edge counts as well.
            for (size_t i = 0; i < job.size(); ++i)
                d = std::min(d, SegDist(p, job[i], job[(i + 1) % job.size()]));
            if (d < far * tol)
                continue;
            const bool inside = InsidePolygon(p, job);
            for (TShape* s : kinds)
                EXPECT_EQ(s->HitTest(p.X, p.Y, tol) > 0, inside) << "seed " << seed << " class " << s->ClassID();
        }
    }
}

// --- Hostile brush streams and pictures ----------------------------------------------------------

// Every truncation of a brush stream is refused (the stream ends with its two closing zero bytes,
// so a shorter one misses at least one); byte flips and random bytes never crash and whatever
// parses writes a stream that parses again.
TEST(DocProperties, BrushStreamsSurviveTruncationsFlipsAndNoise)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TRng r(seed);
        auto s = MakeRef<TBezierShape>(RandomCurve(r));
        RandomBrushes(r, s.Get());
        // RandomBrushes makes no bitmap fills, so one is added here and each seed tests at least
        // this stream.
        auto f = std::make_unique<TShapeFillBrush>();
        f->Kind = TBrushKind::Bitmap;
        f->Bitmap = RandomPicture(r);
        f->WrapMode = TWrapMode(Pick(r, 0, 2));
        std::vector<QByteArray> streams;
        streams.reserve(3);
        streams.push_back(FillBrushToComponentStream(*f, TBrushKind::None));
        if (s->FillBrush())
            streams.push_back(FillBrushToComponentStream(*s->FillBrush(), TBrushKind::None));
        if (s->StrokeBrush())
            streams.push_back(StrokeBrushToComponentStream(*s->StrokeBrush(), TBrushKind::None));
        for (const QByteArray& b : streams) {
            ASSERT_TRUE(FillBrushFromComponentStream(b) || StrokeBrushFromComponentStream(b));
            // The loop covers each length from the empty stream to one byte short of the full one.
            // Both readers are tried, whichever brush the stream holds.
            for (qsizetype n = 0; n < b.size(); ++n) {
                EXPECT_FALSE(FillBrushFromComponentStream(b.left(n))) << "seed " << seed << " at " << n;
                EXPECT_FALSE(StrokeBrushFromComponentStream(b.left(n))) << "seed " << seed << " at " << n;
            }
            for (int k = 0; k < 300; ++k) {
                QByteArray m = b;
                const int flips = Pick(r, 1, 4);
                // Positions can repeat and a new byte can equal the old one, so a damaged stream
                // may still be intact. Parsing is therefore allowed, and only what follows from it
                // is checked.
                for (int j = 0; j < flips; ++j)
                    m[Pick(r, 0, int(m.size()) - 1)] = char(r());
                if (auto fb = FillBrushFromComponentStream(m)) {
                    // The brush is written with the default kind it was read with, whereas the
                    // streams above were written against None.
                    EXPECT_TRUE(FillBrushFromComponentStream(FillBrushToComponentStream(*fb, fb->DefaultKind)))
                        << m.toHex().constData();
                }
                if (auto sb = StrokeBrushFromComponentStream(m)) {
                    EXPECT_TRUE(StrokeBrushFromComponentStream(StrokeBrushToComponentStream(*sb, sb->DefaultKind)))
                        << m.toHex().constData();
                }
            }
        }
        QByteArray noise(Pick(r, 0, 200), 0);
        for (char& c : noise)
            c = char(r());
        // The explicit length of 12 keeps the closing zero: four signature bytes, a length byte of
        // 6, six letters and the zero. With a proper start the noise reaches the parser behind it.
        // The results are ignored, as the calls merely have to return.
        FillBrushFromComponentStream(QByteArray("TPF0\x06TSaver\x00", 12) + noise);
        StrokeBrushFromComponentStream(QByteArray("TPF0\x06TSaver\x00", 12) + noise);
    }
}

TEST(QoiProperties, TruncatedOrFlippedPicturesNeverCrash)
{
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        TRng r(seed);
        const QByteArray enc = QoiEncode(RandomPicture(r));
        // Even a stream that lacks just the last byte of its end mark must be refused, though all
        // its pixels are there.
        for (qsizetype n = 0; n < enc.size(); ++n)
            EXPECT_TRUE(QoiDecode(enc.left(n)).isNull()) << "seed " << seed << " at " << n;
        for (int k = 0; k < 50; ++k) {
            QByteArray m = enc;
            m[Pick(r, 0, int(m.size()) - 1)] = char(r());
            const QImage img = QoiDecode(m);
            // A changed byte may still give a valid picture, though not necessarily the original
            // one. What was decoded must then survive its own round trip.
            if (!img.isNull()) {
                EXPECT_EQ(QoiDecode(QoiEncode(img)), img);
            }
        }
    }
}

TEST(DocProperties, BrushNumbersBeyondSinglePrecisionAreRefused)
{
    TShapeStrokeBrush stroke;
    stroke.Thickness = 2;
    QByteArray b = StrokeBrushToComponentStream(stroke, TBrushKind::None);
    uint8_t two[10], huge[10];
    DoubleToExtended80(2, two);
    DoubleToExtended80(1e40, huge);
    // The thickness is found by its 80-bit pattern, so the test needs no knowledge of the stream's
    // layout. Its replacement has the same length and leaves the rest of the stream in place. 1e40
    // is an ordinary 80-bit number but exceeds the float limit of about 3.4e38.
    const qsizetype at = b.indexOf(QByteArray(reinterpret_cast<const char*>(two), 10));
    ASSERT_GE(at, 0);
    b.replace(at, 10, QByteArray(reinterpret_cast<const char*>(huge), 10));
    EXPECT_FALSE(StrokeBrushFromComponentStream(b));
}

// Random documents with every shape and warp kind, their bodies damaged: flipped bytes, huge
// 32-bit values at random places and cut ends. Whatever loads saves again and loads to the same
// bytes, and never holds more shapes than the document had.
TEST(DocProperties, DamagedBodiesOfRandomDocumentsLoadSoundlyOrNotAtAll)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TRng r(seed * 31u);
        auto doc = RandomDoc(seed);
        const QByteArray body = SaveBody(doc.Get());
        for (int k = 0; k < 150; ++k) {
            QByteArray b = body;
            // The three kinds of damage take turns, so each gets 50 of the 150 rounds.
            switch (k % 3) {
            case 0:
                for (int j = Pick(r, 1, 3); j > 0; --j)
                    b[Pick(r, 0, int(b.size()) - 1)] = char(r());
                break;
            case 1: {
                // The first 20 bytes are left alone, and the upper limit leaves room for all four
                // bytes of the value.
                const int at = Pick(r, 20, int(b.size()) - 4);
                // The first value is the largest signed 32-bit number. The second is close to the
                // unsigned limit and reads as -16 when taken as signed. Both are written low byte
                // first, as in F0 FF FF FF.
                const uint32_t v = Pick(r, 0, 1) ? 0x7FFFFFFFu : 0xFFFFFFF0u;
                for (int i = 0; i < 4; ++i)
                    b[at + i] = char(v >> (8 * i));
                break;
            }
            default: b.truncate(Pick(r, 0, int(b.size()) - 1)); break;
            }
            auto loaded = LoadBody(b);
            // Refusing a damaged body is a correct outcome; the checks below apply to those that
            // load.
            if (!loaded)
                continue;
            // The comparison starts from this save and not from the damaged bytes, since loading
            // may drop or replace part of what it read.
            const QByteArray again = SaveBody(loaded.Get());
            auto reloaded = LoadBody(again);
            ASSERT_TRUE(reloaded) << "seed " << seed << " round " << k;
            const QByteArray third = SaveBody(reloaded.Get());
            EXPECT_EQ(third, again) << "seed " << seed << " round " << k << "\n" << FirstChunkDifference(again, third);
        }
    }
}

// A warped shape keeps its source when it has no bent outline (not rebuilt yet, or its curve chunk
// lost): it is written and read back, and its group with it.
TEST(DocProperties, WarpedShapesWithoutOutlineSurviveSaving)
{
    auto doc = MakeRef<TShapeDoc>();
    auto rect = MakeRectShape(0, 0, 40, 20);
    auto g = MakeRef<TWarpedGroup>();
    TRng r(3);
    g->SetWarp(RandomWarpOver(r, rect->JobBounds()));
    // RebuildWarpedShapes is left out on purpose: the member has its source curve but no bent
    // outline, which the assertion below confirms before anything is saved.
    g->AddShape(rect->WarpClone(g->Warp()));
    auto* member = dynamic_cast<TWarpedShape*>(g->ShapeItem(0));
    ASSERT_TRUE(member && !member->GetBzr() && member->SrcBz());
    // The temporary pointer takes a reference of its own and hands it to the list, so g stays
    // valid beside it.
    doc->ShapeList()->Add(TRefPtr<TShape>(g.Get()).Detach());
    const QByteArray body = SaveBody(doc.Get());
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 1);
    auto* bg = dynamic_cast<TWarpedGroup*>(ShapeAt(*back->ShapeList(), 0));
    ASSERT_TRUE(bg && bg->Shapes().Count() == 1);
    auto* bm = dynamic_cast<TWarpedShape*>(bg->ShapeItem(0));
    ASSERT_TRUE(bm && bm->SrcBz());
    // Read back, it stores the same bytes again (its bounds are then those of a shape without outline).
    const QByteArray second = SaveBody(back.Get());
    EXPECT_EQ(SaveBody(LoadBody(second).Get()), second);
    // Its group bends it again.
    bg->RebuildWarpedShapes();
    // The outline can be made again because the source curve and the warp both came back from the
    // body.
    EXPECT_TRUE(bm->GetBzr());
}

// A Coons warp edited into a frame that bends points past the float range keeps the member's last
// good outline: the shape is stored with finite points and reads back with its outline and bounds.
TEST(DocProperties, DegenerateWarpKeepsTheLastGoodOutline)
{
    auto doc = MakeRef<TShapeDoc>();
    auto rect = MakeRectShape(0, 0, 40, 20);
    auto g = MakeRef<TWarpedGroup>();
    auto* coons = static_cast<TWarpShapeCoon*>(TWarpShapeCoon::NewInstance());
    // The group takes over the warp's first reference. The pointer coons is borrowed and is used
    // to edit the warp while the group keeps it alive.
    g->SetWarp(TRefPtr<TWarpShape>::Adopt(coons));
    coons->RecalcJtmFromSrc(rect->JobBounds());
    coons->ResetPreset(2);
    coons->SetJobJTM(AffineBoundsToBounds(MakeBoundsXY(0, 0, 200, 200), rect->JobBounds()));
    g->AddShape(rect->WarpClone(g->Warp()));
    // This first bend gives the member the good outline that the degenerate one later has to leave
    // in place.
    g->RebuildWarpedShapes();
    auto* member = dynamic_cast<TWarpedShape*>(g->ShapeItem(0));
    ASSERT_TRUE(member && member->GetBzr());
    const TBounds2D good = member->JobBounds();
    const QByteArray goodCurve = ObjectBytes(member);
    // Corners far out on one side: every blend of them leaves float.
    TWarpedCoonRec rec = coons->WarpData();
    for (int i : {0, 3, 8, 11})
        rec.Pts[size_t(i)] = {3.4e38f, 3.4e38f};
    rec.ShowCP = 0;
    coons->SetWarpData(rec);
    coons->RecalcCoefs();
    g->RebuildWarpedShapes();
    ASSERT_TRUE(member->GetBzr());
    // Equal bytes show that the failed bend changed nothing that is stored, not merely that some
    // outline is still there.
    EXPECT_EQ(ObjectBytes(member), goodCurve);
    doc->ShapeList()->Add(TRefPtr<TShape>(g.Get()).Detach());
    const QByteArray body = SaveBody(doc.Get());
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 1);
    auto* bg = dynamic_cast<TWarpedGroup*>(ShapeAt(*back->ShapeList(), 0));
    ASSERT_TRUE(bg && bg->Shapes().Count() == 1);
    auto* bm = dynamic_cast<TWarpedShape*>(bg->ShapeItem(0));
    ASSERT_TRUE(bm && bm->GetBzr());
    // The bounds are compared exactly, with no tolerance, as they must come back as the very same
    // floats.
    EXPECT_EQ(bm->JobBounds().Min.X, good.Min.X);
    EXPECT_EQ(bm->JobBounds().Max.Y, good.Max.Y);
    const QByteArray second = SaveBody(back.Get());
    EXPECT_EQ(SaveBody(LoadBody(second).Get()), second);
}

// A curve chunk naming no points (writers never store one) is refused: a path shape holding it is
// dropped, and a logo falls back to its picture's bounds, as its next save would have it.
TEST(DocProperties, CurvesWithoutPointsAreRefused)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeRectShape(0, 0, 10, 5).Detach());
    doc->ShapeList()->Add(MakeRef<TLogoShape>(MakePicture(5, 4, 1), MakeRectCurve(0, 0, 5, 4), nullptr).Detach());
    QByteArray body = SaveBody(doc.Get());
    TMemoryStream ms(body);
    ms.SetPosition(DocFileHeaderSize);
    TRHeader h;
    int curves = 0;
    while (ReadChunkHeader(ms, h)) {
        if (h.RType == rtCurve) {
            // Only the first four payload bytes, the point count, are cleared. Headers and lengths
            // stay as they were, so the walk still finds the chunks that follow.
            for (int i = 0; i < 4; ++i)
                body[qsizetype(ms.Position()) + i] = char(0);
            ++curves;
        }
        ms.SetPosition(ms.Position() + h.RLen);
    }
    // One curve belongs to the path shape and one is the logo's base curve; the logo's other curve
    // is null and is not stored. The count proves that both were damaged before the reload is
    // judged.
    ASSERT_EQ(curves, 2);
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 1);
    auto* logo = dynamic_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 0));
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->BaseCurve());
    // The picture is 5 wide, so without its curve the logo reaches from 0 to 5.
    EXPECT_FLOAT_EQ(logo->PureBounds().Max.X, 5);
    const QByteArray second = SaveBody(back.Get());
    EXPECT_EQ(SaveBody(LoadBody(second).Get()), second);
}

// The Coons warp's stored coefficients describe the same patch its point function evaluates: the
// polynomial in u and v from the cache equals PureWarpFunc(200 u, 200 v) within 1e-3 pure units
// (the points are singles, the sums doubles), for control-point edges and for edges through their
// points, with and without flag mode.
TEST(DocProperties, CoonsCacheDescribesThePatchItEvaluates)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TRng r(seed);
        auto* w = static_cast<TWarpShapeCoon*>(TWarpShapeCoon::NewInstance());
        // This holder takes over the first reference and frees the warp at the end of each round;
        // w is a borrowed, typed view of the same object.
        auto hold = TRefPtr<TWarpShape>::Adopt(w);
        TWarpedCoonRec rec;
        // Twelve points on the edge of the 200 by 200 square: the corners are 0, 3, 8 and 11, and
        // the others sit at about a third and two thirds of each side. Each is then moved by up to
        // 40 per axis.
        const TPointF grid[12] = {{0, 0},   {66, 0},    {133, 0}, {200, 0},  {0, 66},    {200, 66},
                                  {0, 133}, {200, 133}, {0, 200}, {66, 200}, {133, 200}, {200, 200}};
        for (int i = 0; i < 12; ++i)
            rec.Pts[size_t(i)] = {grid[i].X + Uni(r, -40, 40), grid[i].Y + Uni(r, -40, 40)};
        rec.ShowCP = Pick(r, 0, 1);
        rec.IsFlag = Pick(r, 0, 3) == 0;
        w->SetWarpData(rec);
        // The cache is filled from the warp data here, so it has to follow SetWarpData and come
        // before Coefs is read.
        w->RecalcCoefs();
        const TCachedCoon& cc = w->Coefs();
        ASSERT_TRUE(cc.Valid);
        for (int q = 0; q < 50; ++q) {
            const double u = Uni(r, 0, 1), v = Uni(r, 0, 1);
            // The twelve terms in the order of the stored coefficients. At u = v = 0 only the
            // constant term is left, so the patch's first corner is C[0] in X and C[12] in Y.
            const double m[12] = {1,     u,         u * u,     u * u * u,    v, u * v, u * u * v, u * u * u * v,
                                  v * v, u * v * v, v * v * v, u * v * v * v};
            double x = 0, y = 0;
            for (int i = 0; i < 12; ++i) {
                // One array holds both coordinates: entries 0 to 11 belong to X and 12 to 23 to Y.
                x += cc.C[size_t(i)] * m[i];
                y += cc.C[size_t(12 + i)] * m[i];
            }
            const TPointF p = w->PureWarpFunc(float(200 * u), float(200 * v));
            EXPECT_NEAR(x, p.X, 1e-3) << "seed " << seed << " showCP " << rec.ShowCP << " flag " << rec.IsFlag;
            EXPECT_NEAR(y, p.Y, 1e-3) << "seed " << seed << " showCP " << rec.ShowCP << " flag " << rec.IsFlag;
        }
    }
}

// The document: whole bodies, layers, page media, backups, and undo.
#include "DocFixtures.h"
#include "document/WarpedShape.h"
#include "foundation/hub/MessageBus.h"
#include "render/canvas/PrinterMetrics.h"
#include <gtest/gtest.h>

namespace {

class ShapeDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
    }
    void TearDown() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
    }
};

TRefPtr<TLayer> Layer(int32_t id, bool active = false)
{
    auto l = MakeRef<TLayer>();
    l->LayerID = id;
    l->IsActive = active;
    return l;
}

} // namespace

TEST_F(ShapeDocTest, NewDocumentRoundTrips)
{
    auto doc = MakeRef<TShapeDoc>();
    auto back = LoadBody(SaveBody(doc.Get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->LayerList()->Count(), 1);
    EXPECT_EQ(back->LayerList()->ItemAs<TLayer>(0)->LayerID, 0);
    EXPECT_EQ(back->pSDD()->MarkPaddingMM, -1.0f);
    EXPECT_EQ(back->ShapeList()->Count(), 0);
}

TEST_F(ShapeDocTest, RichDocumentRoundTripsByteForByte)
{
    auto doc = MakeRichDoc();
    const QByteArray body = SaveBody(doc.Get());
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ShapeList()->Count(), doc->ShapeList()->Count());
    EXPECT_EQ(back->JobNotes(), QStringLiteral("notes\r\nline two\r\n"));
    EXPECT_EQ(back->CutLog(), QStringLiteral("cut 1\r\n"));
    // Loaded brushes start from the reader's kinds, so the second generation is the fixed point.
    const QByteArray second = SaveBody(back.Get());
    auto third = LoadBody(second);
    ASSERT_TRUE(third);
    EXPECT_EQ(SaveBody(third.Get()), second);
}

// The body written a few shapes at a time is the body written whole, for every step size (the
// shared picture's second logo refers to the first one's bytes).
TEST_F(ShapeDocTest, BodyWrittenInStepsIsTheBodyWrittenWhole)
{
    auto doc = MakeRichDoc();
    const QByteArray whole = SaveBody(doc.Get());
    for (int32_t step : {1, 2, 5, 100}) {
        SCOPED_TRACE(step);
        ResetRecordIDCounter();
        TMemoryStream ms;
        int32_t steps = 0;
        {
            TDocBodyWriter w(*doc, ms);
            EXPECT_EQ(w.ShapesWritten(), 0);
            while (!w.WriteShapes(step) && steps < 100)
                ++steps;
            EXPECT_TRUE(w.Complete());
            EXPECT_EQ(w.ShapesWritten(), doc->ShapeList()->Count());
            EXPECT_TRUE(w.WriteShapes(step)) << "a complete body takes no more";
        }
        EXPECT_EQ(steps, (doc->ShapeList()->Count() - 1) / step);
        EXPECT_TRUE(ms.Data() == whole);
    }
}

TEST_F(ShapeDocTest, LayerKeysArePaddedToThreeDigits)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* layers = new TRefList();
    for (int i = 0; i < 8; ++i)
        layers->Add(Layer(10 + i).Detach());
    layers->ItemAs<TLayer>(7)->LayerName = QStringLiteral("Seven");
    layers->ItemAs<TLayer>(7)->IsLocked = true;
    doc->SetLayerList(layers);
    const QStringList text = doc->LayerListText();
    EXPECT_EQ(text.first(), QStringLiteral("[layers]"));
    EXPECT_TRUE(text.contains(QStringLiteral("LayerCount=8")));
    for (const char* key : {"L007.lid=17", "L007.name=Seven", "L007.locked=1", "L007.hidden=0", "L007.notex=0"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(key))) << key;
    auto back = LoadBody(SaveBody(doc.Get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->LayerList()->Count(), 8);
    EXPECT_EQ(back->LayerList()->ItemAs<TLayer>(7)->LayerName, QStringLiteral("Seven"));
    EXPECT_TRUE(back->LayerList()->ItemAs<TLayer>(7)->IsLocked);
    EXPECT_EQ(back->LayerList()->ItemAs<TLayer>(7)->index, 7);
}

TEST_F(ShapeDocTest, EmptyLayerListIsAChunkOfOnlyTheByteOrderMark)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->SetLayerList(new TRefList());
    const QByteArray body = SaveBody(doc.Get());
    // Header 20, begin 32, flags 32 + 3, page media 32 + 40, then the layer chunk.
    TMemoryStream ms(body);
    ms.SetPosition(20 + 32 + 35 + 72);
    TRHeader h;
    ASSERT_TRUE(ReadChunkHeader(ms, h));
    EXPECT_EQ(h.RTag, uint32_t(tagLayerList));
    EXPECT_EQ(h.RLen, 3u);
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->LayerList()->Count(), 1); // the new document's own layer stays
}

TEST_F(ShapeDocTest, LayerCountOutsideOneTo999KeepsTheLayers)
{
    for (const char* count : {"0", "1000", "-3", "x"}) {
        auto doc = MakeRef<TShapeDoc>();
        doc->ReadLayerListText({QStringLiteral("[layers]"), QStringLiteral("LayerCount=") + QLatin1String(count),
                                QStringLiteral("L000.lid=44")});
        ASSERT_EQ(doc->LayerList()->Count(), 1) << count;
        EXPECT_EQ(doc->LayerList()->ItemAs<TLayer>(0)->LayerID, 0);
    }
    auto doc = MakeRef<TShapeDoc>();
    doc->ReadLayerListText({QStringLiteral("[layers]"), QStringLiteral("LayerCount=2"), QStringLiteral("L001.lid=9"),
                            QStringLiteral("L001.hidden=5")});
    ASSERT_EQ(doc->LayerList()->Count(), 2);
    EXPECT_EQ(doc->LayerList()->ItemAs<TLayer>(0)->LayerID, -1);
    EXPECT_EQ(doc->LayerList()->ItemAs<TLayer>(1)->LayerID, 9);
    EXPECT_TRUE(doc->LayerList()->ItemAs<TLayer>(1)->IsHidden);
}

TEST_F(ShapeDocTest, BodyWithoutPageMediaFails)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeRectShape(0, 0, 1, 1).Detach());
    const QByteArray body = SaveBody(doc.Get());
    // Flags chunk at 52 (32 + 3 bytes), page media right behind it (32 + 40 bytes).
    const QByteArray without = body.left(52 + 35) + body.mid(52 + 35 + 72);
    EXPECT_TRUE(LoadBody(body));
    EXPECT_FALSE(LoadBody(without));
    const QByteArray noFlags = body.left(52) + body.mid(52 + 35);
    EXPECT_FALSE(LoadBody(noFlags));
}

TEST_F(ShapeDocTest, ActiveLayerIsTheLastActiveOrZero)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* layers = new TRefList();
    layers->Add(Layer(3, true).Detach());
    layers->Add(Layer(5, true).Detach());
    doc->SetLayerList(layers);
    EXPECT_EQ(doc->GetActiveLayerID(), 5);
    EXPECT_TRUE(doc->SetActiveLayer(3));
    EXPECT_EQ(doc->GetActiveLayerID(), 3);
    EXPECT_FALSE(doc->SetActiveLayer(3));
    doc->SetActiveLayer(77);
    EXPECT_EQ(doc->GetActiveLayerID(), 0);
    EXPECT_EQ(doc->NextFreeLayerID(), 6);
    bool locked = true, hidden = true;
    EXPECT_FALSE(doc->GetLayerAtributes(-1, locked, hidden));
    EXPECT_FALSE(locked || hidden);
}

TEST_F(ShapeDocTest, BackupKeepsChangedFlagAndRestoresUndoList)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* undo = doc->UndoList();
    doc->Backup();
    doc->SetChanged(true);
    EXPECT_FALSE(doc->GetChanged());
    doc->AddUndo(new TShapeUndo(), 0);
    EXPECT_EQ(doc->UndoList()->Count(), 1);
    doc->Restore();
    EXPECT_EQ(doc->UndoList(), undo);
    EXPECT_EQ(doc->UndoList()->Count(), 0);
    EXPECT_FALSE(doc->GetChanged());
}

TEST_F(ShapeDocTest, JobTypeFollowsTheShapes)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->RecalcJobType();
    EXPECT_EQ(doc->PageType(), TShapePageType::Unknown);
    auto g = MakeRef<TGroupShape>();
    g->SetIsArms(true);
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    doc->ShapeList()->Add(g.Detach());
    doc->RecalcJobType();
    EXPECT_TRUE(doc->IsArmsJob());
    EXPECT_EQ(doc->PageType(), TShapePageType::PrintAndCut);
}

// --- Undo ---------------------------------------------------------------------------------------------

TEST_F(ShapeDocTest, UndoListKeepsTheFirstStepAndTheLast99)
{
    auto doc = MakeRef<TShapeDoc>();
    std::vector<TShapeUndo*> steps;
    for (int i = 0; i < 101; ++i) {
        steps.push_back(new TShapeUndo());
        doc->AddUndo(steps.back(), uint32_t(i));
    }
    ASSERT_EQ(doc->UndoList()->Count(), 100);
    EXPECT_EQ(doc->UndoList()->Items(0), steps[0]);
    EXPECT_EQ(doc->UndoList()->Items(1), steps[2]);
    EXPECT_EQ(doc->UndoList()->Items(99), steps[100]);
}

// --- Undo memory ----------------------------------------------------------------------------------------

namespace {

// A design of many outlines recorded as a command on every shape does: each step holds the shapes
// before (the previous step's copies, shared) and fresh copies after.
class UndoBudgetTest : public ShapeDocTest {
protected:
    static constexpr int32_t kShapes = 400;
    TRefPtr<TShapeDoc> Doc = MakeRef<TShapeDoc>();
    TRefList* Current = new TRefList(); // the copies the newest step holds after its change
    int64_t SetBytes = 0;               // the shape bytes of one such set
    std::vector<TShapeUndo*> Steps;

    void SetUp() override
    {
        ShapeDocTest::SetUp();
        for (int32_t i = 0; i < kShapes; ++i) {
            auto s = MakeRectShape(float(i), 0, float(i) + 0.5f, 1);
            SetBytes += s->HeldBytes();
            AddShapeOwned(*Current, TRefPtr<TShape>(s));
        }
    }
    void TearDown() override
    {
        TRefList::Return(Current);
        ShapeDocTest::TearDown();
    }
    // A step that moves every shape (shareAll: a step that changed nothing and shares them all).
    TShapeUndo* Record(int64_t budget, bool shareAll = false)
    {
        TRefList* oldList = new TRefList();
        oldList->AddRefs(Current);
        auto* next = new TRefList();
        for (int32_t i = 0; i < Current->Count(); ++i) {
            if (shareAll) {
                AddShapeRef(*next, ShapeAt(*Current, i));
                continue;
            }
            TRefPtr<TShape> c = ShapeAt(*Current, i)->Clone();
            c->Transform({{1, 0}, {1, 0}, {0, 1}});
            AddShapeOwned(*next, std::move(c));
        }
        TRefList* newList = new TRefList();
        newList->AddRefs(next);
        TRefList::Return(Current);
        Current = next;
        auto* step = new TShapeUndoShapeList(nullptr, oldList, newList, nullptr);
        Steps.push_back(step);
        Doc->AddUndo(step, 0, budget);
        return step;
    }
    TShapeUndo* Last() const { return Doc->UndoList()->ItemAs<TShapeUndo>(Doc->UndoList()->Count() - 1); }
};

} // namespace

TEST_F(UndoBudgetTest, SharedShapesCountOnceAndEveryShapeCounts)
{
    ASSERT_GT(SetBytes, int64_t(kShapes) * 100); // a rectangle's curve and record, not a pointer
    Record(0);
    // The first step holds the shapes as they were and as moved.
    EXPECT_GE(Doc->UndoBytes(), 2 * SetBytes);
    EXPECT_LT(Doc->UndoBytes(), 3 * SetBytes);
    // Each later step shares the copies before it with the step before: one set more each.
    for (int32_t k = 2; k <= 10; ++k) {
        Record(0);
        EXPECT_GE(Doc->UndoBytes(), (k + 1) * SetBytes) << k;
        EXPECT_LT(Doc->UndoBytes(), (k + 2) * SetBytes) << k;
    }
    // A step that copied nothing holds only its records.
    const int64_t before = Doc->UndoBytes();
    TShapeUndo* same = Record(0, true);
    EXPECT_LT(same->HeldBytes(), SetBytes / 10);
    EXPECT_EQ(Doc->UndoBytes(), before + same->HeldBytes());
}

TEST_F(UndoBudgetTest, OldStepsGoWhenTheBytesPassTheBudgetAndTheNewestStays)
{
    const int64_t budget = 6 * SetBytes;
    for (int32_t k = 0; k < 30; ++k) {
        TShapeUndo* step = Record(budget);
        ASSERT_EQ(Last(), step) << k;
        EXPECT_LE(Doc->UndoBytes(), budget) << k;
    }
    // Well under the hundred steps, and the way back to the start goes last.
    EXPECT_LT(Doc->UndoList()->Count(), 8);
    EXPECT_GE(Doc->UndoList()->Count(), 3);
    EXPECT_EQ(Doc->UndoList()->Items(0), Steps[0]);
    // What is left still adds up: the steps dropped in between left no shares counted twice or missed.
    int64_t sum = 0;
    for (int32_t i = 0; i < Doc->UndoList()->Count(); ++i) {
        auto* s = Doc->UndoList()->ItemAs<TShapeUndo>(i);
        EXPECT_EQ(s->HeldBytes(), CountStepBytes(*s, i > 0 ? Doc->UndoList()->ItemAs<TShapeUndo>(i - 1) : nullptr))
            << i;
        sum += s->HeldBytes();
    }
    EXPECT_EQ(Doc->UndoBytes(), sum);
}

TEST_F(UndoBudgetTest, AStepLargerThanTheBudgetIsStillKeptAlone)
{
    for (int32_t k = 0; k < 4; ++k) {
        TShapeUndo* step = Record(SetBytes / 2);
        ASSERT_EQ(Doc->UndoList()->Count(), 1) << k;
        EXPECT_EQ(Last(), step) << k;
    }
    // No budget: only the step count bounds the list.
    for (int32_t k = 0; k < 5; ++k)
        Record(0);
    EXPECT_EQ(Doc->UndoList()->Count(), 6);
}

// --- Undo memory: pictures -----------------------------------------------------------------------------

namespace {

constexpr int kPictureSide = 512;
constexpr int64_t kPictureBytes = int64_t(kPictureSide) * kPictureSide * 4;

using TShapes = std::vector<TRefPtr<TShape>>;

// A step that takes the shapes of before out of the document's list and puts those of after in.
TShapeUndo* RecordStep(TShapeDoc& doc, const TShapes& before, const TShapes& after, int64_t budget = 0)
{
    auto* oldList = new TRefList();
    for (const TRefPtr<TShape>& s : before)
        AddShapeRef(*oldList, s.Get());
    auto* newList = new TRefList();
    for (const TRefPtr<TShape>& s : after)
        AddShapeRef(*newList, s.Get());
    auto* step = new TShapeUndoShapeList(nullptr, oldList, newList, nullptr);
    doc.AddUndo(step, 0, budget);
    return step;
}

TShapes Clones(const TShapes& shapes)
{
    TShapes out;
    for (const TRefPtr<TShape>& s : shapes)
        out.push_back(s->Clone());
    return out;
}

TRefPtr<TShape> WarpedPicture(const ISharedBM& bm)
{
    auto g = MakeRef<TWarpedGroup>();
    g->AddShape(MakeLogo(bm, false)->WarpClone(nullptr));
    return g;
}

TRefPtr<TShape> PictureGroup(std::initializer_list<ISharedBM> pictures)
{
    TReleaseList members;
    for (const ISharedBM& bm : pictures)
        members.Add(MakeLogo(bm, true).Detach());
    return MakeRef<TLogoGroup>(MakeRectCurve(-2, -2, kPictureSide + 2, kPictureSide + 2), &members);
}

} // namespace

// A step counts the pixels of every picture its shapes bring, each picture once however many shapes
// or kinds hold it, and a step whose shapes share the pictures of the step before counts none.
TEST_F(ShapeDocTest, UndoStepsCountThePicturesTheirShapesBringOnce)
{
    const ISharedBM a = MakePicture(kPictureSide, kPictureSide, 1);
    const ISharedBM b = MakePicture(kPictureSide, kPictureSide, 2);
    ASSERT_EQ(PictureBytes(a.get()), kPictureBytes);
    struct TCase {
        const char* Name;
        std::function<TShapes()> Make;
        int64_t Pictures;
    };
    const TCase cases[] = {
        {"one picture", [&] { return TShapes{MakeLogo(a, true)}; }, 1},
        {"two shapes of one picture", [&] { return TShapes{MakeLogo(a, true), MakeLogo(a, false)}; }, 1},
        {"two pictures", [&] { return TShapes{MakeLogo(a, true), MakeLogo(b, false)}; }, 2},
        {"a picture in a logo group", [&] { return TShapes{PictureGroup({a})}; }, 1},
        {"a logo group and a logo of one picture", [&] { return TShapes{PictureGroup({a, a}), MakeLogo(a, true)}; }, 1},
        {"a warped picture", [&] { return TShapes{WarpedPicture(b)}; }, 1},
        {"a warped picture beside its logo", [&] { return TShapes{WarpedPicture(b), MakeLogo(b, true)}; }, 1},
        {"a warped picture and a logo group", [&] { return TShapes{WarpedPicture(b), PictureGroup({a})}; }, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = MakeRef<TShapeDoc>();
        const TShapes shapes = c.Make();
        // The shape records and curves are far smaller than a picture.
        const TShapeUndo* brought = RecordStep(*doc, {}, shapes);
        EXPECT_GE(brought->HeldBytes(), c.Pictures * kPictureBytes);
        EXPECT_LT(brought->HeldBytes(), c.Pictures * kPictureBytes + kPictureBytes / 4);
        // Moved copies share their pictures with the step before.
        const TShapeUndo* moved = RecordStep(*doc, shapes, Clones(shapes));
        EXPECT_LT(moved->HeldBytes(), kPictureBytes / 4);
        EXPECT_EQ(doc->UndoBytes(), brought->HeldBytes() + moved->HeldBytes());
    }
}

// Pictures imported and deleted one after another: the budget sees their pixels, so old steps go,
// and a picture that no step holds any more leaves the process's collection.
TEST_F(ShapeDocTest, PicturesNoStepHoldsLeaveTheCollectionAsTheBudgetDropsTheirSteps)
{
    SharedImages().PurgeUnused();
    const int32_t pictures0 = SharedImages().Count();
    const int64_t bytes0 = SharedImages().Bytes();
    const int64_t budget = 3 * kPictureBytes + kPictureBytes / 2;
    auto doc = MakeRef<TShapeDoc>();
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        {
            const TShapes logo{MakeLogo(MakePicture(kPictureSide, kPictureSide, 10 + k), true)};
            RecordStep(*doc, {}, logo, budget);
            RecordStep(*doc, logo, {}, budget);
        }
        EXPECT_LE(doc->UndoBytes(), budget);
        // Only what the steps hold stays: at most as many pictures as the budget has room for.
        EXPECT_LE(SharedImages().Count() - pictures0, 3);
        EXPECT_LE(SharedImages().Bytes() - bytes0, budget);
    }
    EXPECT_GE(SharedImages().Count() - pictures0, 1);
    doc.Reset();
    SharedImages().PurgeUnused();
    EXPECT_EQ(SharedImages().Count(), pictures0);
    EXPECT_EQ(SharedImages().Bytes(), bytes0);
}

TEST_F(ShapeDocTest, NilStepStillMarksTheDocumentChanged)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->AddUndo(nullptr, 0);
    EXPECT_TRUE(doc->GetChanged());
    EXPECT_EQ(doc->UndoList()->Count(), 0);
}

TEST_F(ShapeDocTest, UndoRedoRestoresShapeListsAndNewStepClearsRedo)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* live = doc->ShapeList();
    auto a = MakeRectShape(0, 0, 1, 1);
    auto b = MakeRectShape(2, 2, 3, 3);
    int afterCalls = 0;
    auto record = [&](TShape* add) {
        TRefList* oldList = new TRefList();
        oldList->AddRefs(live);
        AddShapeRef(*live, add);
        TRefList* newList = new TRefList();
        newList->AddRefs(live);
        doc->AddUndo(new TShapeUndoShapeList(live, oldList, newList, [&](TShapeUndo*) { ++afterCalls; }), 0);
    };
    record(a.Get());
    record(b.Get());
    auto undo = [&]() {
        auto* step = static_cast<TShapeUndo*>(doc->UndoList()->Extract(doc->UndoList()->Count() - 1));
        doc->RedoList()->Add(step);
        step->Apply(false);
    };
    undo();
    EXPECT_EQ(live->Count(), 1);
    undo();
    EXPECT_EQ(live->Count(), 0);
    EXPECT_EQ(afterCalls, 2);
    EXPECT_EQ(doc->RedoList()->Count(), 2);
    auto* redo = static_cast<TShapeUndo*>(doc->RedoList()->Extract(1));
    doc->UndoList()->Add(redo);
    redo->Apply(true);
    EXPECT_EQ(live->Count(), 1);
    EXPECT_EQ(ShapeAt(*live, 0), a.Get());
    record(b.Get());
    EXPECT_EQ(doc->RedoList()->Count(), 0);
}

TEST_F(ShapeDocTest, DocumentSnapshotRestoresLayersAsACopyAndAnnouncesIt)
{
    auto doc = MakeRef<TShapeDoc>();
    doc->LayerList()->ItemAs<TLayer>(0)->LayerName = QStringLiteral("before");
    UserPaperSize().Enabled = true;
    UserPaperSize().PageWidthMM = 210;
    std::unique_ptr<TUndoDocState> snap = doc->GetDocUndoStateData();
    EXPECT_TRUE(doc->pSDD()->UsePage);
    doc->LayerList()->ItemAs<TLayer>(0)->LayerName = QStringLiteral("after");
    doc->pSDD()->UsePage = false;
    UserPaperSize().Enabled = false;

    int posts = 0;
    int marker;
    TMessageBus::Global().Subscribe(&marker, MSG_PageSizeChanged, [&](const QString&) { ++posts; });
    snap->Apply();
    TMessageBus::Global().Unsubscribe(&marker);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(doc->LayerList()->ItemAs<TLayer>(0)->LayerName, QStringLiteral("before"));
    EXPECT_TRUE(UserPaperSize().Enabled);
    // The snapshot keeps its own layers: editing the document's does not rewrite history.
    EXPECT_NE(doc->LayerList(), snap->LayerRefs);
    doc->LayerList()->ItemAs<TLayer>(0)->LayerName = QStringLiteral("edited");
    EXPECT_EQ(snap->LayerRefs->ItemAs<TLayer>(0)->LayerName, QStringLiteral("before"));
}

TEST_F(ShapeDocTest, SnapshotWhoseHandlerIsGoneDoesNothing)
{
    std::unique_ptr<TUndoDocState> snap;
    {
        auto doc = MakeRef<TShapeDoc>();
        snap = doc->GetDocUndoStateData();
    }
    snap->Apply(); // must not touch the freed document
    SUCCEED();
}

TEST_F(ShapeDocTest, ShapesTakeTheIndexOfTheirLayer)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* layers = new TRefList();
    layers->Add(Layer(4).Detach());
    layers->Add(Layer(9).Detach());
    doc->SetLayerList(layers);
    auto a = MakeRectShape(0, 0, 1, 1);
    a->SetLayerID(9);
    auto g = MakeRef<TGroupShape>();
    g->SetLayerID(4);
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    auto lost = MakeRectShape(0, 0, 1, 1);
    lost->SetLayerID(77);
    doc->ShapeList()->Add(TRefObj::Borrow(a.Get()));
    doc->ShapeList()->Add(TRefObj::Borrow(g.Get()));
    doc->ShapeList()->Add(TRefObj::Borrow(lost.Get()));
    doc->ReindexShapeLayerIndexes();
    EXPECT_EQ(a->LayerIndex, 1);
    EXPECT_EQ(g->LayerIndex, 0);
    EXPECT_EQ(g->GetChild(0)->LayerIndex, 0);
    EXPECT_EQ(lost->LayerIndex, -1);
    EXPECT_LT(TShapeDoc::CompareShapeLayerZorder(g.Get(), a.Get()), 0);
}

// The document: whole bodies, layers, page media, backups, and undo.
#include "DocFixtures.h"
#include "foundation/MessageBus.h"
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

TRefPtr<TTestLayer> Layer(int32_t id, bool active = false)
{
    auto l = MakeRef<TTestLayer>();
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
    EXPECT_EQ(back->LayerList()->ItemAs<TTestLayer>(0)->LayerID, 0);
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

TEST_F(ShapeDocTest, LayerKeysArePaddedToThreeDigits)
{
    auto doc = MakeRef<TShapeDoc>();
    TRefList* layers = new TRefList();
    for (int i = 0; i < 8; ++i)
        layers->Add(Layer(10 + i).Detach());
    layers->ItemAs<TTestLayer>(7)->LayerName = QStringLiteral("Seven");
    layers->ItemAs<TTestLayer>(7)->IsLocked = true;
    doc->SetLayerList(layers);
    const QStringList text = doc->LayerListText();
    EXPECT_EQ(text.first(), QStringLiteral("[layers]"));
    EXPECT_TRUE(text.contains(QStringLiteral("LayerCount=8")));
    for (const char* key : {"L007.lid=17", "L007.name=Seven", "L007.locked=1", "L007.hidden=0", "L007.notex=0"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(key))) << key;
    auto back = LoadBody(SaveBody(doc.Get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->LayerList()->Count(), 8);
    EXPECT_EQ(back->LayerList()->ItemAs<TTestLayer>(7)->LayerName, QStringLiteral("Seven"));
    EXPECT_TRUE(back->LayerList()->ItemAs<TTestLayer>(7)->IsLocked);
    EXPECT_EQ(back->LayerList()->ItemAs<TTestLayer>(7)->index, 7);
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
        EXPECT_EQ(doc->LayerList()->ItemAs<TTestLayer>(0)->LayerID, 0);
    }
    auto doc = MakeRef<TShapeDoc>();
    doc->ReadLayerListText({QStringLiteral("[layers]"), QStringLiteral("LayerCount=2"), QStringLiteral("L001.lid=9"),
                            QStringLiteral("L001.hidden=5")});
    ASSERT_EQ(doc->LayerList()->Count(), 2);
    EXPECT_EQ(doc->LayerList()->ItemAs<TTestLayer>(0)->LayerID, -1);
    EXPECT_EQ(doc->LayerList()->ItemAs<TTestLayer>(1)->LayerID, 9);
    EXPECT_TRUE(doc->LayerList()->ItemAs<TTestLayer>(1)->IsHidden);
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
    auto g = MakeRef<TTestGroupShape>();
    g->SetIsArms(true);
    g->AddChild(TRefPtr<TTestShape>(MakeRectShape(0, 0, 1, 1)));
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
    auto record = [&](TTestShape* add) {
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
    doc->LayerList()->ItemAs<TTestLayer>(0)->LayerName = QStringLiteral("before");
    UserPaperSize().Enabled = true;
    UserPaperSize().PageWidthMM = 210;
    std::unique_ptr<TUndoDocState> snap = doc->GetDocUndoStateData();
    EXPECT_TRUE(doc->pSDD()->UsePage);
    doc->LayerList()->ItemAs<TTestLayer>(0)->LayerName = QStringLiteral("after");
    doc->pSDD()->UsePage = false;
    UserPaperSize().Enabled = false;

    int posts = 0;
    int marker;
    TMessageBus::Global().Subscribe(&marker, MSG_PageSizeChanged, [&](const QString&) { ++posts; });
    snap->Apply();
    TMessageBus::Global().Unsubscribe(&marker);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(doc->LayerList()->ItemAs<TTestLayer>(0)->LayerName, QStringLiteral("before"));
    EXPECT_TRUE(UserPaperSize().Enabled);
    // The snapshot keeps its own layers: editing the document's does not rewrite history.
    EXPECT_NE(doc->LayerList(), snap->LayerRefs);
    doc->LayerList()->ItemAs<TTestLayer>(0)->LayerName = QStringLiteral("edited");
    EXPECT_EQ(snap->LayerRefs->ItemAs<TTestLayer>(0)->LayerName, QStringLiteral("before"));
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
    auto g = MakeRef<TTestGroupShape>();
    g->SetLayerID(4);
    g->AddChild(TRefPtr<TTestShape>(MakeRectShape(0, 0, 1, 1)));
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

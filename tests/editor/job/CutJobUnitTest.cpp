// The cut job and its cell panel on a small fake host (no editing frame, no document editor): what
// they ask of the host and what they leave alone. The program's global operator new counts the heap
// blocks and bytes made on each thread.
#include "document/BezierShape.h"
#include "document/DocFixtures.h"
#include "document/GroupShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "FakeJobRoomHost.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include "foundation/units/GlobalUnits.h"
#include "render/canvas/PrinterMetrics.h"
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t tHeapBlocks = 0;
thread_local uint64_t tHeapBytes = 0;
} // namespace

void* operator new(std::size_t n)
{
    ++tHeapBlocks;
    tHeapBytes += n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace CutJobUnit {

// An open zigzag of N points across (X, Y)-(X + W, Y + H).
TRefPtr<TBezierShape> Zigzag(float X, float Y, float W, float H, int N, uint32_t Col)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({X, Y});
    for (int i = 1; i < N; ++i)
        c->Lineto({X + W * float(i) / float(N - 1), i % 2 ? Y + H : Y});
    c->EndUpdate();
    auto s = MakeRef<TBezierShape>(std::move(c));
    s->SetCol(Col);
    return s;
}

// The job-space points of a shape's curve.
std::vector<TPointF> JobPoints(const TShape* s)
{
    std::vector<TPointF> out;
    const TBezierCurve* c = s->GetBzr();
    for (int32_t i = 0; c && i < c->PtCount(); ++i) {
        TPointF p;
        int32_t f = 0;
        if (c->GetJobPt(i, p, f))
            out.push_back(p);
    }
    return out;
}

// The working list and counters of every call the units make.
class TFakeJobHost : public TFakeJobRoomHost {
public:
    TFakeJobHost()
    {
        List = new TRefList();
        CurrentColor = 0;
        CutMode = true;
        InnerArea = MakeBoundsXY(0, 0, 300, 300);
    }
    ~TFakeJobHost() override { TRefList::Return(List); }

    void BeginChange(bool) override { ++Brackets; }
    void BeginSelectionChange() override { ++Brackets; }
    void BeginAddingShapes(bool) override { ++Brackets; }
    void Guard(const QString& What, const std::function<void()>& F) override
    {
        Guarded.push_back(What);
        F();
    }
    void DoSelectionChanged() override { ++SelectionChanges; }
    void doRedraw() override { ++Redraws; }
    void SetActionHandler(int32_t, TActionProc) override { ++Handlers; }
    void SetToolHandler(int32_t, std::function<void()>) override { ++Handlers; }

    TRefList* SwapShapeList(TRefList* NewList) override
    {
        ++Swaps;
        return TFakeJobRoomHost::SwapShapeList(NewList);
    }
    bool CachedLayerIsHidden(TShapeDoc*, int32_t, bool) override
    {
        ++LayerQueries;
        return false;
    }
    void RecountSelection() override { ++Recounts; }
    void RebuildTransformBox(bool ShowInfo) override { BoxInfo.push_back(ShowInfo); }

    int32_t Brackets = 0, SelectionChanges = 0, Redraws = 0, Handlers = 0, Swaps = 0, LayerQueries = 0,
            Recounts = 0;
    std::vector<QString> Guarded;
    std::vector<bool> BoxInfo;
};

} // namespace CutJobUnit

using CutJobUnit::JobPoints;
using CutJobUnit::TFakeJobHost;
using CutJobUnit::Zigzag;

class CutJobUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeGlobalDocEditor();
        ResetShapeUnitState();
        ResetPaperSizes();
        ResetGlobalPropertyHub();
        Job = std::make_unique<TCutJob>(Host, Host, &Parent);
    }

    TShape* Add(TRefPtr<TShape> s)
    {
        TShape* raw = s.Get();
        AddShapeOwned(*Host.ShapeList(), std::move(s));
        return raw;
    }

    QWidget Parent;
    TFakeJobHost Host;
    std::unique_ptr<TCutJob> Job;
};

TEST_F(CutJobUnitTest, BackupAndRestoreExchangeTheWorkingListOnceEachAndNeverOpenABracket)
{
    TRefList* docList = Host.ShapeList();
    TShape* a = Add(MakeRectShape(10, 10, 20, 20));
    Add(MakeRectShape(290, 10, 310, 20)); // partly outside the inner area

    Job->BackupShapes();
    EXPECT_EQ(Host.Swaps, 1);
    ASSERT_NE(Host.ShapeList(), docList);
    ASSERT_EQ(Host.ShapeList()->Count(), 1);
    EXPECT_NE(ShapeAt(*Host.ShapeList(), 0), a); // a clone
    EXPECT_EQ(Job->SavedShapes(), docList);
    // Without a document there are no layers to ask about.
    EXPECT_EQ(Host.LayerQueries, 0);

    Job->RestoreShapes();
    EXPECT_EQ(Host.Swaps, 2);
    EXPECT_EQ(Host.ShapeList(), docList);
    EXPECT_EQ(docList->Count(), 2);
    EXPECT_EQ(Job->SavedShapes(), nullptr);
    EXPECT_EQ(Host.SelectionChanges, 2);
    EXPECT_EQ(Host.Brackets, 0); // the job's own list changes record no undo step
    EXPECT_EQ(Host.Redraws, 0);
}

TEST_F(CutJobUnitTest, RestoreWithoutBackupLeavesTheListAndTheHostAlone)
{
    TRefList* docList = Host.ShapeList();
    Add(MakeRectShape(10, 10, 20, 20));
    Job->RestoreShapes();
    EXPECT_EQ(Host.ShapeList(), docList);
    EXPECT_EQ(docList->Count(), 1);
    EXPECT_EQ(Host.Swaps, 0);
    EXPECT_EQ(Host.SelectionChanges, 0);
    EXPECT_EQ(Host.Redraws, 0);
}

TEST_F(CutJobUnitTest, TheCheckBoxesAreHiddenOnTheParentAndRunTheirChangeThroughTheHostsGuard)
{
    ASSERT_NE(Job->CutModeCheck(), nullptr);
    EXPECT_EQ(Job->CutModeCheck()->parentWidget(), &Parent);
    EXPECT_TRUE(Job->CutModeCheck()->isHidden());
    EXPECT_EQ(Parent.findChild<QWidget*>(QStringLiteral("pbThumbs")), Job->ThumbsPanel());
    EXPECT_EQ(Host.Handlers, 0); // the job installs no action or tool handler

    Job->CutModeCheck()->setChecked(true);
    ASSERT_EQ(Host.Guarded.size(), 1u);
    EXPECT_EQ(Host.Guarded[0], QStringLiteral("cCutModeChange"));
    EXPECT_TRUE(Job->DrawCutStage);
    EXPECT_EQ(Host.Redraws, 1);
}

TEST_F(CutJobUnitTest, APanelClickOutsideEveryCellChangesNothingAndOneInACellSelectsItsColour)
{
    Add(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    Add(MakeRectShape(30, 10, 40, 20, 0xFF00FF00));
    Job->MoveToMatOrigin(false);
    ASSERT_EQ(Job->Cells().size(), 2u);
    TCutCellPanel panel(Host, Host, *Job);
    const int32_t redraws = Host.Redraws, recounts = Host.Recounts;

    panel.pbThumbsMouseDown(2, 2); // above the first cell
    EXPECT_EQ(Job->ActiveCellIndex(), 0);
    EXPECT_EQ(Host.Redraws, redraws);
    EXPECT_EQ(Host.Recounts, recounts);
    EXPECT_TRUE(Host.BoxInfo.empty());

    const TRectF r = panel.GetCellBounds(1);
    panel.pbThumbsMouseDown((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(Job->ActiveCellIndex(), 1);
    const uint32_t col = Job->Cells()[1].Col;
    for (int32_t i = 0; i < Host.ShapeList()->Count(); ++i)
        EXPECT_EQ(ShapeAt(*Host.ShapeList(), i)->Selected, ShapeAt(*Host.ShapeList(), i)->Col() == col);
    EXPECT_EQ(Host.Redraws, redraws + 1);
    ASSERT_EQ(Host.BoxInfo.size(), 1u);
    EXPECT_TRUE(Host.BoxInfo[0]); // object mode with a selection: the box shows its text
    EXPECT_EQ(Host.Brackets, 0);
}

// The size under a colour's picture is drawn whole, also when it is longer than the cell is wide.
TEST_F(CutJobUnitTest, TheCellsSizeIsDrawnWholeInsideTheCell)
{
    const TUnitType units = GlobalWorkSpace().UnitType();
    GlobalWorkSpace().SetUnitType(utIn);
    const float side = 10.635f * 2540; // shown as "10.635 in"
    Add(MakeRectShape(0, 0, side, side, 0xFFFF0000));
    Job->MoveToMatOrigin(false);
    ASSERT_EQ(Job->Cells().size(), 1u);
    const TJobCell& cell = Job->Cells()[0];
    GlobalWorkSpace().SetUnitType(units);
    // "10.635 in x 10.635 in", with the decimal point the locale writes.
    ASSERT_EQ(QString(cell.SizeText).replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("10.635 in x 10.635 in"));
    TCutCellPanel panel(Host, Host, *Job);
    QImage im(int(cell.TextBounds.Right) + 20, int(cell.TextBounds.Bottom) + 20, QImage::Format_ARGB32);
    im.fill(Qt::white);
    {
        QPainter p(&im);
        panel.DrawCutCell(0, p, 1);
    }
    // The size's line: grey ink only, below the colour's name.
    const int left = int(cell.TextBounds.Left), right = int(cell.TextBounds.Right);
    int first = -1, last = -1;
    for (int y = int(cell.TextBounds.Top); y < int(cell.TextBounds.Bottom); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb c = im.pixel(x, y);
            const bool grey = qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 235;
            if (grey && y > int(cell.TextBounds.Top) + 14) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    ASSERT_GE(first, 0) << "no size drawn";
    // Cut off, the text's ink runs up to the edges of its box; whole, it leaves room on both sides.
    EXPECT_GT(first, left + 1);
    EXPECT_LT(last, right - 2);
}

// A colour's name longer than its cell is wide (as some languages name the print-and-cut cells) is
// drawn whole inside the cell, smaller, as the size under it is.
TEST_F(CutJobUnitTest, TheCellsNameIsDrawnWholeInsideTheCell)
{
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=Black", "L=Contours de d\u00e9coupe noirs"});
    SetTransWordList(std::move(words));
    Add(MakeRectShape(0, 0, 2540, 2540, 0xFF000000));
    Job->MoveToMatOrigin(false);
    SetTransWordList(nullptr);
    ASSERT_EQ(Job->Cells().size(), 1u);
    const TJobCell& cell = Job->Cells()[0];
    ASSERT_EQ(cell.LayerText, QStringLiteral("Contours de d\u00e9coupe noirs"));
    TCutCellPanel panel(Host, Host, *Job);
    QImage im(int(cell.TextBounds.Right) + 40, int(cell.TextBounds.Bottom) + 20, QImage::Format_ARGB32);
    im.fill(Qt::white);
    {
        QPainter p(&im);
        panel.DrawCutCell(0, p, 1);
    }
    // The name's line: dark ink in the first line of the text box.
    const int left = int(cell.TextBounds.Left), right = int(cell.TextBounds.Right);
    int first = -1, last = -1;
    for (int y = int(cell.TextBounds.Top); y < int(cell.TextBounds.Top) + 14; ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb c = im.pixel(x, y);
            if (qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    ASSERT_GE(first, 0) << "no name drawn";
    EXPECT_GT(first, left + 1);
    EXPECT_LT(last, right - 2);
}

// A colour-layer group's alignment marks (four squares outside its corners, shown around it) go into
// the job with each colour of the group: every colour's cell cuts them around its own shapes, also
// for a layer group inside another group.
TEST_F(CutJobUnitTest, ALayerGroupsMarksAreCutWithEachOfItsColours)
{
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside another group" : "at the top");
        Host.ShapeList()->FreeRefs();
        SetUp();
        auto layer = MakeRef<TGroupShape>();
        layer->AddChild(TRefPtr<TShape>(MakeRectShape(50, 50, 90, 70, 0xFFFF0000)));
        layer->AddChild(TRefPtr<TShape>(MakeRectShape(60, 80, 100, 100, 0xFF0000FF)));
        layer->SetIsLayer(true);
        layer->RecalcBounds(); // (50, 50)-(100, 100); the marks reach 8.5 + 2.5 further
        if (nested) {
            auto outer = MakeRef<TGroupShape>();
            outer->AddChild(TRefPtr<TShape>(layer));
            outer->RecalcBounds();
            Add(TRefPtr<TShape>(outer));
        } else {
            Add(TRefPtr<TShape>(layer));
        }
        Job->MoveToMatOrigin(false);
        ASSERT_EQ(Job->Cells().size(), 2u);
        for (int32_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            Job->SetActiveCell(k);
            auto list = Job->BuildGPPathListCutLayer(false);
            ASSERT_TRUE(list);
            TBounds2D b = InvalidBounds;
            int32_t figures = 0;
            for (const auto& p : *list) {
                TGPRectF r;
                p->gpGetBounds(r);
                b = BoundsUnion(b, MakeBoundsXY(r.X, r.Y, r.X + r.Width, r.Y + r.Height));
                for (const TPathPoint& e : p->Entries())
                    figures += e.Kind == TPathPointKind::MoveTo ? 1 : 0;
            }
            EXPECT_EQ(figures, 5); // the colour's rectangle and the four marks
            EXPECT_NEAR(BoundsWidth(b), 72, 0.01);
            EXPECT_NEAR(BoundsHeight(b), 72, 0.01);
        }
    }
}

// The backup copies each shape's points in one piece: the heap blocks it makes follow the number of
// shapes, not of points, and the job's copies stay apart from the document's shapes.
TEST_F(CutJobUnitTest, TheBackupsHeapBlocksDoNotGrowWithThePointsItCopies)
{
    std::vector<uint64_t> blocks;
    for (int points : {50, 5000}) {
        SCOPED_TRACE(points);
        Host.ShapeList()->FreeRefs();
        SetUp();
        TRefList* docList = Host.ShapeList();
        for (int i = 0; i < 20; ++i)
            Add(Zigzag(10, 10 + 10 * float(i), 200, 3, points, i % 2 ? 0xFFFF0000 : 0xFF0000FF));
        const std::vector<TPointF> before = JobPoints(ShapeAt(*docList, 3));
        ASSERT_EQ(before.size(), size_t(points));

        const uint64_t at = tHeapBlocks;
        Job->BackupShapes();
        blocks.push_back(tHeapBlocks - at);
        ASSERT_EQ(Host.ShapeList()->Count(), 20);
        TShape* copy = ShapeAt(*Host.ShapeList(), 3);
        ASSERT_NE(copy, ShapeAt(*docList, 3));
        ASSERT_NE(copy->GetBzr(), ShapeAt(*docList, 3)->GetBzr());
        EXPECT_EQ(JobPoints(copy), before);

        // The job moves, places and mirrors its copies; the document's shapes keep their points.
        copy->Transform({{7, 3}, {1, 0}, {0, 1}});
        EXPECT_NE(JobPoints(copy), before);
        EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
        Job->MoveToMatOrigin(false);
        Job->MirrorAllShapes();
        EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
        Job->RestoreShapes();
        ASSERT_EQ(Host.ShapeList(), docList);
        EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
    }
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1], blocks[0]) << "a hundred times the points made more heap blocks";
}

// The backup's copies read the document's points until the job changes them: taking it makes no
// copy of any point, and a copy changed in cut mode leaves the document's shape as it was.
TEST_F(CutJobUnitTest, TheBackupCopiesNoPointsUntilTheJobChangesThem)
{
    constexpr int kShapes = 20, kPoints = 5000;
    TRefList* docList = Host.ShapeList();
    for (int i = 0; i < kShapes; ++i)
        Add(Zigzag(10, 10 + 10 * float(i), 200, 3, kPoints, i % 2 ? 0xFFFF0000 : 0xFF0000FF));
    const std::vector<TPointF> before = JobPoints(ShapeAt(*docList, 3));

    const uint64_t at = tHeapBytes;
    Job->BackupShapes();
    const uint64_t made = tHeapBytes - at;
    ASSERT_EQ(Host.ShapeList()->Count(), kShapes);
    // One shape's points alone are more than the whole backup may make.
    EXPECT_LT(made, uint64_t(kPoints) * sizeof(TBezierCurvePoint)) << "the backup copied points";
    TShape* copy = ShapeAt(*Host.ShapeList(), 3);
    ASSERT_NE(copy->GetBzr(), ShapeAt(*docList, 3)->GetBzr());
    EXPECT_TRUE(copy->GetBzr()->SharesPointsWith(*ShapeAt(*docList, 3)->GetBzr()));
    EXPECT_EQ(JobPoints(copy), before);

    // The job changes its copy's points themselves (not only its frame).
    copy->GetBzr()->GetPurePt(0)->PurePt = {-50, -50};
    copy->GetBzr()->TransformPurePts(PosVecToMatrixObj({{5, 5}, {1, 0}, {0, -1}}));
    EXPECT_NE(JobPoints(copy), before);
    EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
    Job->MoveToMatOrigin(false);
    Job->MirrorAllShapes();
    EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
    Job->RestoreShapes();
    ASSERT_EQ(Host.ShapeList(), docList);
    EXPECT_EQ(JobPoints(ShapeAt(*docList, 3)), before);
}

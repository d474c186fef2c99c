// The node editor's layers: which primitives stand for which node, handle pick points, the pen
// preview, hover feedback, and the outline and node layers rendered against a reference picture.
#include "NodeEditorFixtures.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLCanvasEx.h"
#include "render/PixelProbe.h"
#include "support/Near.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// Opens the drawing steps to the tests.
class TExposedEditor : public TNodeEditState {
public:
    using TNodeEditState::TNodeEditState;
    using TNodeEditStateBase::DrawNode;
};

template <typename T>
int CountPrims(const TGLPrimList* l)
{
    int n = 0;
    for (int i = 0; l && i < l->Count(); ++i)
        if (dynamic_cast<T*>(l->GetItem(i)))
            ++n;
    return n;
}

// The primitives DrawNode records for one node.
std::unique_ptr<TGLPrimList> NodePrims(TExposedEditor& e, TTestView& view, int32_t index)
{
    TGLCanvasEx cex;
    cex.BeginRecording(1);
    TBounds2D b = InvalidBounds;
    e.DrawNode(&cex, view.VM, e.BContours()[0].get(), index, view.Client, b);
    return cex.EndRecording();
}

QImage RenderLayers(TTestView& view, std::initializer_list<int32_t> ids, int w, int h)
{
    TGLBitmap bm;
    bm.SetSize(w, h);
    bm.Clear(0xFFFFFFFF);
    {
        auto gr = TGLGraphics::CreateFromBitmap(&bm);
        for (int32_t id : ids)
            if (TGLLayer* l = view.Layer(id))
                l->DrawTo(gr.get(), TRect(0, 0, w, h));
    }
    return bm.BM()->copy();
}

// The reference picture in the test data folder: CORVANE_TEST_DATA, else tests/data seen from
// the test's working folder (build/tests or the source tree) or from the source file.
QString ReferencePicture(const QString& name)
{
    QStringList dirs;
    const QByteArray env = qgetenv("CORVANE_TEST_DATA");
    if (!env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
    dirs << QDir::current().absoluteFilePath(QStringLiteral("../../tests/data"))
         << QDir::current().absoluteFilePath(QStringLiteral("tests/data"))
         << QFileInfo(QString::fromLocal8Bit(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../data"));
    for (const QString& d : dirs)
        if (QFileInfo::exists(QDir(d).filePath(name)))
            return QDir(d).filePath(name);
    return QDir(dirs.front()).filePath(name);
}

} // namespace

TEST(NodeEditorDraw, EachNodeKindHasItsPicture)
{
    // Node 1 arrives by a curve; node 2 is selected; node 3 ends the open path.
    auto src = MakeCurve({{0, 0, 0x10}, {0, 4, 2}, {8, 4, 3}, {10, 0, 1}, {20, 0, 0x101}, {30, 0, 0x21}});
    TTestView view;
    TExposedEditor e(src.get());
    e.Connect(&view, nullptr);
    e.RebuildEditLayers();
    auto cold = NodePrims(e, view, 0);
    EXPECT_EQ(CountPrims<TGLIntRect>(cold.get()), 2); // white box, blue box
    auto curve = NodePrims(e, view, 1);
    EXPECT_EQ(CountPrims<TGLIntEllipse>(curve.get()), 2);
    auto sel = NodePrims(e, view, 2);
    ASSERT_EQ(sel->Count(), 1);
    EXPECT_EQ(sel->GetItem(0)->FillCol(), 0xFFFF4000u);
    auto end = NodePrims(e, view, 3);
    ASSERT_EQ(CountPrims<TGLDrawPoly>(end.get()), 1); // an arrow head along the last chord
    auto* head = static_cast<TGLDrawPoly*>(end->GetItem(0));
    EXPECT_TRUE(head->HasUnderPen());
    // Its tip lies 4/3 x 4.5 pixels ahead of the node, along +x.
    EXPECT_TRUE(Near(head->Poly()[1], PtAdd(view.Screen({30, 0}), {6, 0}), 1e-3));
    // Nodes outside the update rectangle are skipped.
    TGLCanvasEx cex;
    cex.BeginRecording(1);
    TBounds2D b = InvalidBounds;
    e.DrawNode(&cex, view.VM, e.BContours()[0].get(), 0, TRect(200, 200, 300, 300), b);
    EXPECT_EQ(cex.EndRecording()->Count(), 0);
}

TEST(NodeEditorDraw, ZeroLengthHandleShowsTenPixelsAlongTheTangentAndCanBePicked)
{
    // Node 1's left handle has zero length; the tangent comes from the other control point.
    auto src = MakeCurve({{0, 0, 0x10}, {0, 5, 2}, {10, 0, 3}, {10, 0, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0);
    TGLPrimList* prims = view.Prims(NodeLayerActive);
    ASSERT_NE(prims, nullptr);
    const float a = std::atan2(5.0f, -10.0f);
    const TPointF tip = PtAdd(view.Screen({10, 0}), {10 * std::cos(a), 10 * std::sin(a)});
    bool found = false;
    for (int i = 0; i < prims->Count(); ++i)
        if (auto* l = dynamic_cast<TGLLine*>(prims->GetItem(i)))
            found = found || (l->DashStyle() == dsMedDash && Near(l->Pt2, tip, 1e-3));
    EXPECT_TRUE(found);
    const TPointF job = view.VM->InvtoPt(tip);
    e->BeginCapture(Mouse(job.X, job.Y));
    EXPECT_EQ(e->SubNode(), 1);
    EXPECT_EQ(e->CurrNode(), 1);
    e->EndCapture(Mouse(job.X, job.Y));
}

TEST(NodeEditorDraw, SelectionEmptiesTheCurrentNodeLayerAndPaintsSelectedNodes)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0);
    ASSERT_NE(view.Layer(NodeLayerActive), nullptr);
    Drag(*e, {Mouse(8, -2), Mouse(12, 12)});
    EXPECT_EQ(view.Layer(NodeLayerActive), nullptr);
    const QImage img = RenderLayers(view, {NodeLayerOutline, NodeLayerNodes}, 400, 300);
    const TPoint p = view.VM->toPoint(TPointF(10, 10));
    // The filled square covers the node's pixel; antialiasing stays well inside 8 per channel.
    EXPECT_TRUE(PixelNear(img, p.X, p.Y, 0xFFFF4000, 8));
}

TEST(NodeEditorDraw, PenPreviewShowsTheSegmentFromTheSecondNodeOn)
{
    TTestView view;
    auto e = StartEditor(nullptr, view, true);
    e->BeginCapture(Mouse(0, 0));
    e->DoCaptured(Mouse(2, 0));
    EXPECT_EQ(CountPrims<TGLDrawPath>(view.Prims(NodeLayerActive)), 0);
    EXPECT_EQ(CountPrims<TGLDrawPoly>(view.Prims(NodeLayerActive)), 2); // the two handle arrows
    e->EndCapture(Mouse(2, 0));
    e->BeginCapture(Mouse(10, 0));
    e->DoCaptured(Mouse(12, 2));
    EXPECT_EQ(CountPrims<TGLDrawPath>(view.Prims(NodeLayerActive)), 1);
    e->EndCapture(Mouse(12, 2));
}

TEST(NodeEditorDraw, HoverShowsTheNodeTypeButNothingForAHandle)
{
    auto src = MakeCurve({{0, 0, 0x10}, {0, 5, 2}, {10, 5, 3}, {10, 0, 1}, {20, 0, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    auto fi = e->GetFocusInfo(Mouse(20, 0));
    ASSERT_NE(fi->FlashLayer, nullptr);
    EXPECT_EQ(fi->FocusCursor, NodeEditorCursors().WhiteArrow);
    EXPECT_EQ(e->FlashIndex(), 2);
    auto* v = dynamic_cast<TVectorLayer*>(fi->FlashLayer.get());
    ASSERT_NE(v, nullptr);
    const TGLSimpleText* text = nullptr;
    for (int i = 0; i < v->GLMetafile()->Count(); ++i)
        if (auto* t = dynamic_cast<TGLSimpleText*>(v->GLMetafile()->GetItem(i)))
            text = t;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), TransStr("(__Cusp__)"));
    EXPECT_EQ(text->Pos(), PtAdd(view.Screen({20, 0}), {18, 4}));

    Click(*e, 10, 0);
    fi = e->GetFocusInfo(Mouse(10, 5)); // the left handle's end
    EXPECT_EQ(fi->FlashLayer, nullptr);
    EXPECT_EQ(fi->FocusCursor, NodeEditorCursors().WhiteArrow);
    fi = e->GetFocusInfo(Mouse(15, 0)); // a point of the straight segment
    EXPECT_EQ(fi->FocusCursor, NodeEditorCursors().Cross);
    fi = e->GetFocusInfo(Mouse(30, 25));
    EXPECT_EQ(fi->FocusCursor, NodeEditorCursors().Default);
    EXPECT_EQ(e->FlashIndex(), -1);
}

TEST(NodeEditorDraw, EraseRemovesEveryEditorLayer)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0);
    EXPECT_NE(dynamic_cast<TGDILayer*>(view.Layer(NodeLayerOutline)), nullptr);
    EXPECT_NE(dynamic_cast<TGDILayer*>(view.Layer(NodeLayerNodes)), nullptr);
    EXPECT_NE(view.Layer(NodeLayerActive), nullptr);
    e->Disconnect();
    EXPECT_TRUE(view.Layers.empty());
    EXPECT_EQ(view.Depth, 0);
}

TEST(NodeEditorDraw, OutlineAndNodesMatchTheReferencePicture)
{
    // A closed rounded corner, an open tail and a current node with handles.
    auto src = MakeCurve(
        {{1, 1, 0x10}, {6, 1, 2}, {10, 4, 3}, {10, 9, 1}, {1, 9, 1}, {1, 1, 0x881}, {13, 2, 0x10}, {15, 9, 0x21}});
    TTestView view;
    view.Client = TRect(0, 0, 170, 110);
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 9);
    const QImage img = RenderLayers(view, {NodeLayerOutline, NodeLayerNodes, NodeLayerActive}, 170, 110);

    const QString file = ReferencePicture("editor/node_editor_layers.png");
    if (std::getenv("CORVANE_UPDATE_REFERENCES")) {
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(img.save(file));
    }
    QImage ref(file);
    ASSERT_FALSE(ref.isNull()) << file.toStdString();
    ref = ref.convertToFormat(QImage::Format_ARGB32);
    const QImage got = img.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ref.size(), got.size());
    // Antialiasing may differ slightly between Qt builds: 24 per channel, and a handful of pixels
    // beyond that.
    int bad = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (!PixelNear(got, x, y, ref.pixel(x, y), 24))
                ++bad;
    if (bad > 8)
        got.save(QDir::temp().filePath("node_editor_layers_got.png"));
    EXPECT_LE(bad, 8);
}

TEST(NodeEditorDraw, GizmoListFindsHitsAndClearsItsLayers)
{
    TTestView view;
    TNodeGizmoList list;
    list.AddGizmo(nullptr);
    auto g = std::make_unique<TNodeGizmo>();
    g->Bounds = TRect(10, 10, 20, 20);
    list.AddGizmo(std::move(g));
    view.UpdateLayer(NodeLayerGizmo, std::make_unique<TVectorLayer>(NodeLayerGizmo, ltNone));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_NE(list.FindGizmo(1), nullptr);
    EXPECT_EQ(list.FindGizmo(2), nullptr);
    EXPECT_EQ(list.HitTest({15.4f, 19.6f}), 1);
    EXPECT_EQ(list.HitTest({20.6f, 15}), -1);
    list.ClearAll(&view);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(view.Layer(NodeLayerGizmo), nullptr);
    EXPECT_EQ(view.Depth, 0);
}

// The preview drawn ahead while the window is idle: the same picture a save draws, taken by a save
// only while the design is unchanged, given up on input or another document.
#include "EditingFrameFixtures.h"
#include "render/gl/PicturePlayer.h"
#include "document/WarpedShape.h"
#include "document/files/KvrArchive.h"
#include "editor/DeveloperPanel.h"
#include "editor/job/CutJob.h"
#include "render/canvas/PrinterMetrics.h"
#include "editor/job/PreviewPrefetch.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <functional>

namespace {

// A filled square, a gradient, a custom-dashed open line, a picture and a group: every drawing road.
void AddAheadDesign(TEditingFrame& Frame)
{
    auto add = [&](TRefPtr<TShape> s) {
        Frame.ShapeListUndo().BeginChange(false);
        AddShapeOwned(*Frame.ShapeList(), std::move(s));
        Frame.ShapeListUndo().EndChange(true);
    };
    add(MakeRectShape(0, 0, 40, 30, 0xFF2080C0));
    auto grad = MakeRectShape(50, 0, 90, 20);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    grad->SetFillBrush(std::move(fill));
    grad->SetGradPva({{50, 0}, {90, 0}, {50, 20}});
    add(grad);
    add(MakeDashedLineShape(-10, 60, 120, 45));
    add(MakeLogo(MakePicture(6, 5, 9), true));
    auto group = MakeRef<TGroupShape>();
    group->AddChild(TRefPtr<TShape>(MakeRectShape(30, 70, 40, 80, 0xFFC02020)));
    group->AddChild(TRefPtr<TShape>(MakeRectShape(50, 70, 60, 85, 0xFF20C020)));
    group->RecalcBounds();
    add(group);
}

QByteArray AheadFilePreview(const QString& File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? ReadKvrEntry(f.readAll(), "PREVIEW") : QByteArray();
}

// Saves Doc to File and expects the save to take the picture drawn ahead: nothing drawn again, and the
// stored preview the design's picture.
void ExpectSaveTakesThePictureDrawnAhead(TDesignFiles& Files, TShapeDoc* Doc, const QString& File, bool Flag)
{
    const std::unique_ptr<QImage> now = Files.RenderPreview(600);
    ASSERT_TRUE(now);
    const int32_t renders = Files.PreviewRenders();
    ASSERT_TRUE(Files.SaveDoctoFile(Doc, File, Flag, 600));
    EXPECT_EQ(Files.PreviewRenders(), renders) << "the save drew the design again";
    EXPECT_TRUE(AheadFilePreview(File) == QtPngBytes(*now)) << "the stored preview is not the design's";
}

// Draws ahead one shape a slice, as the idle window does; the slices it took.
int DrawAheadInSlices(TPreviewPrefetch& P)
{
    P.SetSliceShapes(1);
    P.Start();
    int slices = 0;
    while (P.Busy() && slices < 1000) {
        P.Step();
        ++slices;
    }
    return slices;
}

} // namespace

TEST_F(EditingFrameTest, PreviewDrawnAheadInSlicesIsThePictureTheSaveWritesWithoutDrawingAgain)
{
    AddAheadDesign(*Frame);
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    const int32_t rendersBefore = files.PreviewRenders();
    EXPECT_GE(DrawAheadInSlices(ahead), Frame->ShapeList()->Count());
    EXPECT_EQ(ahead.Drawn(), 1);
    EXPECT_EQ(ahead.Dropped(), 0);

    // The whole picture drawn in one go, as a save without it would.
    const std::unique_ptr<QImage> whole = files.RenderPreview(600);
    ASSERT_TRUE(whole);
    const QString file = Path(QStringLiteral("ahead.kvr"));
    const int32_t rendersBeforeSave = files.PreviewRenders();
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), file, true, 600));
    EXPECT_EQ(files.PreviewRenders(), rendersBeforeSave) << "the save drew the design again";
    EXPECT_EQ(rendersBeforeSave, rendersBefore + 1); // only the comparison picture above
    const QByteArray stored = AheadFilePreview(file);
    EXPECT_TRUE(stored == QtPngBytes(*whole)) << "the stored preview is not the one drawn whole";
    QImage back;
    ASSERT_TRUE(back.loadFromData(stored, "PNG"));
    EXPECT_EQ(back.convertToFormat(whole->format()), *whole);
}

// A large design's preview is recorded in layers that other threads replay: the same picture drawn
// in slices ahead as whole for a save, and the recording's calls split over several layers.
TEST_F(EditingFrameTest, PreviewOfALargeDesignIsDrawnInLayersTheSameInSlicesAsWhole)
{
    AddAheadDesign(*Frame);
    Frame->ShapeListUndo().BeginChange(false);
    for (int i = 0; i < 3000; ++i)
        AddShapeOwned(*Frame->ShapeList(), MakeDashedLineShape(float(i % 37) * 3, -20, 130 - float(i % 23) * 5, 100));
    Frame->ShapeListUndo().EndChange(true);
    TEditingFrame& host = *Frame;
    TPreviewDrawing whole(host, host, 600);
    ASSERT_EQ(whole.DrawShapes(INT32_MAX), TPreviewDrawing::TStep::Done);
    EXPECT_GE(whole.Layers(), 2);
    const std::unique_ptr<QImage> picture = whole.Finish();
    ASSERT_TRUE(picture);

    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    ahead.SetSliceShapes(100);
    ahead.Start();
    for (int slices = 0; ahead.Busy() && slices < 1000; ++slices)
        ahead.Step();
    EXPECT_EQ(ahead.Drawn(), 1);
    EXPECT_EQ(ahead.Dropped(), 0);
    const QString file = Path(QStringLiteral("layers.kvr"));
    const int32_t renders = files.PreviewRenders();
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), file, true, 600));
    EXPECT_EQ(files.PreviewRenders(), renders) << "the save drew the design again";
    EXPECT_TRUE(AheadFilePreview(file) == QtPngBytes(*picture)) << "the layers drawn in slices give another picture";
}

// A change made after the picture was drawn ahead (none of them by input, which would have stopped
// it) makes the save draw the design as it is now.
TEST_F(EditingFrameTest, PreviewDrawnAheadIsNotTakenForAChangedDesign)
{
    struct TCase {
        const char* Name;
        std::function<void(TEditingFrame&)> Change;
    };
    const TCase cases[] = {
        {"recoloured", [](TEditingFrame& f) { ShapeAt(*f.ShapeList(), 0)->SetCol(0xFFFF8000); }},
        {"reordered", [](TEditingFrame& f) { f.ShapeList()->Exchange(0, 1); }},
        {"one shape more",
         [](TEditingFrame& f) {
             f.ShapeListUndo().BeginChange(false);
             AddShapeOwned(*f.ShapeList(), MakeRectShape(100, 100, 110, 120, 0xFF000000));
             f.ShapeListUndo().EndChange(true);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Frame->DesignFiles().CreateNewPage();
        AddAheadDesign(*Frame);
        TDesignFiles& files = Frame->DesignFiles();
        files.PreviewPrefetch().Forget();
        const int32_t drawn = files.PreviewPrefetch().Drawn();
        DrawAheadInSlices(files.PreviewPrefetch());
        ASSERT_EQ(files.PreviewPrefetch().Drawn(), drawn + 1);
        c.Change(*Frame);
        const int32_t before = files.PreviewRenders();
        const QString file = Path(QString::fromLatin1(c.Name) + QStringLiteral(".kvr"));
        ASSERT_TRUE(files.SaveDoctoFile(Doc(), file, true, 600));
        EXPECT_EQ(files.PreviewRenders(), before + 1);
        const std::unique_ptr<QImage> now = files.RenderPreview(600);
        ASSERT_TRUE(now);
        EXPECT_TRUE(AheadFilePreview(file) == QtPngBytes(*now)) << "the stored preview is not the design's";
    }
}

// Input while the picture is drawn ahead stops it (the quiet time starts again), and so does another
// document; nothing half-drawn is kept for a save.
TEST_F(EditingFrameTest, PreviewDrawnAheadStopsOnInputAndOnAnotherDocument)
{
    const std::function<void()> interruptions[] = {
        [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(Window.get(), &press);
        },
        [&] { Frame->DesignFiles().CreateNewPage(); },
    };
    int n = 0;
    for (const auto& interrupt : interruptions) {
        SCOPED_TRACE(n++);
        Frame->DesignFiles().CreateNewPage();
        AddAheadDesign(*Frame);
        TDesignFiles& files = Frame->DesignFiles();
        TPreviewPrefetch& ahead = files.PreviewPrefetch();
        ahead.Forget();
        const int32_t dropped = ahead.Dropped(), drawn = ahead.Drawn();
        ahead.SetSliceShapes(1);
        ahead.Start();
        ahead.Step();
        ASSERT_TRUE(ahead.Busy());
        interrupt();
        ahead.Step();
        EXPECT_FALSE(ahead.Busy());
        EXPECT_EQ(ahead.Dropped(), dropped + 1);
        EXPECT_EQ(ahead.Drawn(), drawn);
        if (n == 1) {
            EXPECT_TRUE(ahead.QuietTimerActive());
        }
        AddAheadDesign(*Frame);
        const int32_t before = files.PreviewRenders();
        ASSERT_TRUE(files.SaveDoctoFile(Doc(), Path(QStringLiteral("stopped%1.kvr").arg(n)), true, 600));
        EXPECT_EQ(files.PreviewRenders(), before + 1);
    }
}

// The view's own drawing steps come first: drawing ahead neither starts nor goes on while the view
// is still drawn in steps, and it takes up where it stood once the view is done.
TEST_F(EditingFrameTest, PreviewIsDrawnAheadOnlyWhileTheViewIsNotBeingDrawn)
{
    AddAheadDesign(*Frame);
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    ahead.SetSliceShapes(1);
    auto finishView = [&] {
        for (int i = 0; i < 100000 && Frame->BackgroundPending(); ++i) {
            QCoreApplication::processEvents();
            if (TPicturePlayer* player = Frame->BackgroundPlayer())
                player->WaitIdle();
        }
        return !Frame->BackgroundPending();
    };
    Frame->SetBackgroundStepShapes(2);
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    ahead.Start();
    EXPECT_FALSE(ahead.Busy());
    EXPECT_TRUE(ahead.QuietTimerActive()) << "the quiet time starts again";

    ASSERT_TRUE(finishView());
    const int32_t drawn = ahead.Drawn(), dropped = ahead.Dropped();
    ahead.Start();
    ASSERT_TRUE(ahead.Busy());
    ahead.Step();
    Frame->doRedraw();
    ASSERT_TRUE(Frame->BackgroundPending());
    for (int i = 0; i < 20; ++i)
        ahead.Step();
    EXPECT_TRUE(ahead.Busy()) << "no slice drawn while the view is drawn";
    ASSERT_TRUE(finishView());
    for (int i = 0; i < 1000 && ahead.Busy(); ++i)
        ahead.Step();
    EXPECT_EQ(ahead.Drawn(), drawn + 1);
    EXPECT_EQ(ahead.Dropped(), dropped);
    ExpectSaveTakesThePictureDrawnAhead(files, Doc(), Path(QStringLiteral("after-view.kvr")), false);
}

// The preview's print-and-cut corner marks come with any print content of a page in use, also a
// warp group alone; the picture kept for a save follows them.
TEST_F(EditingFrameTest, PreviewOfAPrintPageWithAWarpGroupHasItsCornerMarks)
{
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button58")));
    ASSERT_NE(dynamic_cast<TWarpedGroup*>(ShapeAt(*Frame->ShapeList(), 0)), nullptr);
    TDesignFiles& files = Frame->DesignFiles();
    UserPaperSize().Enabled = false;
    const std::unique_ptr<QImage> plain = files.RenderPreview(600);
    UserPaperSize().Enabled = true;
    ASSERT_TRUE(Frame->HasPrintArtwork());
    ASSERT_TRUE(BoundsValid(Frame->CalcPrintArtworkBounds()));
    const std::unique_ptr<QImage> marked = files.RenderPreview(600);
    ASSERT_TRUE(plain && marked);
    int newlyBlack = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            if (marked->pixel(x, y) != plain->pixel(x, y) && qGray(marked->pixel(x, y)) < 64)
                ++newlyBlack;
    EXPECT_GT(newlyBlack, 40) << "no corner marks";

    // Drawn ahead with the marks, then the page taken out of use: the save draws again, unmarked.
    files.PreviewPrefetch().Forget();
    DrawAheadInSlices(files.PreviewPrefetch());
    UserPaperSize().Enabled = false;
    const int32_t renders = files.PreviewRenders();
    const QString file = Path(QStringLiteral("page-off.kvr"));
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), file, false, 600));
    EXPECT_EQ(files.PreviewRenders(), renders + 1);
    EXPECT_TRUE(AheadFilePreview(file) == QtPngBytes(*plain));
}

// In cut mode the window draws the cut job's list (clones, here all in the single-cut colour) while
// the document's body stays the design's: a picture of the one is never taken for the other. The
// job is cut where it stands, so that its bounds are the design's.
TEST_F(EditingFrameTest, PreviewOfTheCutJobIsNotTakenForTheDesign)
{
    TShapeDocEditor& ed = *GlobalDocEditor();
    ed.SetpSendAllSingleCut(true);
    ed.SetpSendToOriginMethod(sendAbsolutePos);
    Frame->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*Frame->ShapeList(), MakeRectShape(10, 10, 40, 30, 0xFFFF0000));
    Frame->ShapeListUndo().EndChange(true);
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    const TBounds2D designBounds = Frame->GetAllJobBounds();

    ed.SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false);
    ASSERT_NE(Frame->ShapeList(), Doc()->ShapeList());
    ASSERT_EQ(Frame->GetAllJobBounds(), designBounds) << "the job was placed elsewhere";
    DrawAheadInSlices(ahead);
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), Path(QStringLiteral("in-cut-mode.kvr")), true, 600));
    Frame->CutJob().RestoreShapes();
    ed.SetIsCutMode(false);
    ASSERT_EQ(Frame->ShapeList(), Doc()->ShapeList());

    const std::unique_ptr<QImage> design = files.RenderPreview(600);
    ASSERT_TRUE(design);
    const QString file = Path(QStringLiteral("after-cut-mode.kvr"));
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), file, true, 600));
    EXPECT_TRUE(AheadFilePreview(file) == QtPngBytes(*design)) << "the stored preview is the cut job's";
}

// Input that leaves the design as it was (a click, a selection) does not make the idle window write
// the body again to find that out: only a recorded change or other surroundings do.
TEST_F(EditingFrameTest, PreviewAheadWritesTheBodyAgainOnlyAfterAChange)
{
    AddAheadDesign(*Frame);
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    DrawAheadInSlices(ahead);
    const int32_t drawn = ahead.Drawn(), writes = ahead.BodyWrites();
    ASSERT_EQ(drawn, 1);
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &release);
    };
    click();
    ShapeAt(*Frame->ShapeList(), 0)->Selected = true;
    Frame->DoSelectionChanged();
    ahead.Start();
    EXPECT_FALSE(ahead.Busy());
    EXPECT_EQ(ahead.BodyWrites(), writes) << "the body was written again for a click";

    click();
    Frame->ShapeListUndo().BeginChange(false);
    ShapeAt(*Frame->ShapeList(), 0)->SetCol(0xFF00A000);
    Frame->ShapeListUndo().EndChange(true);
    DrawAheadInSlices(ahead);
    EXPECT_EQ(ahead.BodyWrites(), writes + 1);
    EXPECT_EQ(ahead.Drawn(), drawn + 1);
    ExpectSaveTakesThePictureDrawnAhead(files, Doc(), Path(QStringLiteral("recoloured-after-click.kvr")), true);
}

// The idle window writes the body to check it against the kept picture a slice at a time, before
// the drawing starts, so that a large design never holds the window up for the whole body; input
// meanwhile stops it, and another body written between the slices does not change its bytes.
TEST_F(EditingFrameTest, PreviewAheadWritesTheBodyInSlicesBeforeDrawing)
{
    AddAheadDesign(*Frame);
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    const int32_t shapes = Frame->ShapeList()->Count();
    ASSERT_GE(shapes, 5);

    ahead.Forget();
    ahead.SetSliceShapes(1);
    int32_t dropped = ahead.Dropped();
    ahead.Start();
    ASSERT_TRUE(ahead.Busy());
    EXPECT_EQ(ahead.BodyShapesWritten(), 0) << "the start wrote shapes of the body";
    ahead.Step();
    EXPECT_EQ(ahead.BodyShapesWritten(), 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(Window.get(), &press);
    EXPECT_FALSE(ahead.Busy());
    EXPECT_EQ(ahead.Dropped(), dropped + 1);

    // Each slice one shape more; between two of them another body is written whole, as a save of
    // another design does.
    const int32_t drawn = ahead.Drawn();
    dropped = ahead.Dropped();
    ahead.Start();
    for (int32_t i = 1; i <= shapes; ++i) {
        ahead.Step();
        ASSERT_EQ(ahead.BodyShapesWritten(), i < shapes ? i : -1) << "slice " << i;
        if (i == 2) {
            ResetRecordIDCounter();
            TMemoryStream other;
            Doc()->SaveToStream(other);
        }
    }
    for (int i = 0; i < 1000 && ahead.Busy(); ++i)
        ahead.Step();
    EXPECT_EQ(ahead.Drawn(), drawn + 1);
    EXPECT_EQ(ahead.Dropped(), dropped);
    const int32_t renders = files.PreviewRenders();
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), Path(QStringLiteral("sliced-body.kvr")), false, 600));
    EXPECT_EQ(files.PreviewRenders(), renders) << "the body checked in slices is not the saved one";
}

// A large group (one of 100 members, and one of 70 inside a small group) is drawn ahead member by
// member, so a slice can end within it, and the picture is still the one drawn whole.
TEST_F(EditingFrameTest, PreviewDrawnAheadEndsSlicesWithinALargeGroup)
{
    auto squares = [](int from, int n) {
        auto g = MakeRef<TGroupShape>();
        for (int i = from; i < from + n; ++i) {
            const float x = float((i * 23) % 220), y = float((i * 41) % 180);
            g->AddChild(TRefPtr<TShape>(MakeRectShape(x, y, x + 30, y + 20, 0x80000000u | ((uint32_t(i) * 2654435761u) & 0xFFFFFFu))));
        }
        g->RecalcBounds();
        return g;
    };
    auto add = [&](TRefPtr<TShape> s) {
        Frame->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*Frame->ShapeList(), std::move(s));
        Frame->ShapeListUndo().EndChange(true);
    };
    add(squares(0, 100));
    auto outer = MakeRef<TGroupShape>();
    outer->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 60, 40, 0x8020C020)));
    outer->AddChild(TRefPtr<TShape>(squares(100, 70)));
    outer->RecalcBounds();
    add(outer);
    add(MakeDashedLineShape(-10, 60, 240, 45));

    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    const int32_t drawn = ahead.Drawn();
    EXPECT_GE(DrawAheadInSlices(ahead), 100 + 70 + 2) << "a group was drawn in one slice";
    ASSERT_EQ(ahead.Drawn(), drawn + 1);
    // The picture drawn member by member is the design's.
    ExpectSaveTakesThePictureDrawnAhead(files, Doc(), Path(QStringLiteral("large-groups.kvr")), false);
}

// The picture drawn ahead is encoded ahead too (its PNG, that PNG's archive entry, the thumbnail): a
// save that takes it encodes nothing, and stores the same bytes a save encoding them would.
TEST_F(EditingFrameTest, PreviewDrawnAheadIsEncodedAheadAndTheSaveEncodesNothing)
{
    AddAheadDesign(*Frame);
    TDesignFiles& files = Frame->DesignFiles();
    ASSERT_TRUE(GlobalMruList());
    auto thumbBytes = [] {
        QFile f(GlobalMruList()->GetItem(0)->PrevFilename);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A save that draws and encodes the picture itself.
    const QString cold = Path(QStringLiteral("cold.kvr"));
    const int32_t encodesBefore = files.PreviewEncodes();
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), cold, true, 600));
    EXPECT_EQ(files.PreviewEncodes(), encodesBefore + 1);
    const QByteArray coldPreview = AheadFilePreview(cold), coldThumb = thumbBytes();
    ASSERT_FALSE(coldPreview.isEmpty());
    ASSERT_FALSE(coldThumb.isEmpty());
    const std::unique_ptr<QImage> whole = files.RenderPreview(600);
    ASSERT_TRUE(whole);
    const TEncodedPreview encoded = EncodePreview(*whole, true);
    EXPECT_TRUE(coldPreview == encoded.Png);
    EXPECT_TRUE(coldThumb == encoded.Thumb);
    EXPECT_TRUE(ReadKvrEntry(encoded.PngArchive, "PREVIEW") == encoded.Png);

    // Drawn ahead after the kept picture is forgotten: the save encodes nothing.
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    ahead.Forget();
    DrawAheadInSlices(ahead);
    ASSERT_EQ(ahead.Drawn(), 1);
    const QString warm = Path(QStringLiteral("warm.kvr"));
    const int32_t renders = files.PreviewRenders(), encodes = files.PreviewEncodes();
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), warm, true, 600));
    EXPECT_EQ(files.PreviewRenders(), renders);
    EXPECT_EQ(files.PreviewEncodes(), encodes) << "the save encoded the picture drawn ahead again";
    EXPECT_TRUE(AheadFilePreview(warm) == coldPreview);
    EXPECT_TRUE(thumbBytes() == coldThumb);
    QFile a(cold), b(warm);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray aBytes = a.readAll(), bBytes = b.readAll();
    EXPECT_EQ(aBytes.size(), bBytes.size());
    EXPECT_TRUE(ReadKvrEntry(aBytes, "CDOC") == ReadKvrEntry(bBytes, "CDOC"));

    // A second save of the unchanged design takes what the first kept.
    ASSERT_TRUE(files.SaveDoctoFile(Doc(), warm, true, 600));
    EXPECT_EQ(files.PreviewEncodes(), encodes);
    EXPECT_TRUE(thumbBytes() == coldThumb);
}

// A save first sets the document's page media and job type from the window's; the body written to
// check the kept picture is written with them as the save sets them, so that a document whose own
// still differ (a design opened and never saved here) takes the picture all the same. The
// document's own are left as they were until the save.
TEST_F(EditingFrameTest, PreviewDrawnAheadIsTakenByTheSaveOfADocumentWhoseJobTypeTheSaveSets)
{
    AddAheadDesign(*Frame);
    Doc()->SetPageType(TShapePageType::Unknown); // a save makes it a cut job
    TDesignFiles& files = Frame->DesignFiles();
    TPreviewPrefetch& ahead = files.PreviewPrefetch();
    DrawAheadInSlices(ahead);
    ASSERT_EQ(ahead.Drawn(), 1);
    EXPECT_EQ(Doc()->PageType(), TShapePageType::Unknown) << "drawing ahead changed the document";
    const QString file = Path(QStringLiteral("job-type.kvr"));
    Doc()->SetDocFilename(file);
    const int32_t renders = files.PreviewRenders();
    ASSERT_TRUE(files.SaveCurrentDoc()); // File > Save
    EXPECT_EQ(files.PreviewRenders(), renders) << "the save drew the design again";
    EXPECT_EQ(Doc()->PageType(), TShapePageType::CutOnly);
    const std::unique_ptr<QImage> now = files.RenderPreview(600);
    ASSERT_TRUE(now);
    EXPECT_TRUE(AheadFilePreview(file) == QtPngBytes(*now)) << "the stored preview is not the design's";
}

// A design built in the main window by a long run of different commands, then undone to the start
// and redone to the end: every undo gives back the document body as it was before its step, every
// redo the body after it, and the saved design reopens to the same body.
#include "MainWindowFixture.h"

#include "document/files/DocBody.h"
#include "document/ShapeDoc.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/ArrangeCommands.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/commands/PathCommands.h"
#include "editor/commands/TextCommands.h"
#include "editor/dialogs/OffsetContourDlg.h"
#include "editor/job/DesignFiles.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "document/BezierShape.h"
#include "document/WarpedShape.h"
#include "foundation/geometry/MatrixClass.h"
#include "controls/kit/ValueEdit.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "text/TextComposeClass.h"
#include "text/ui/QuickFontDlg.h"
#include "text/ui/SVGLoadDlg.h"
#include "text/ui/TextArcPathDlg.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"

#include <QComboBox>
#include <QCheckBox>
#include <QImage>
#include <QTabBar>
#include <QTextEdit>
#include <QtTest/QTest>
#include <functional>
#include <string>

namespace {

// One group holding a rectangle and a circle in two fills. The viewBox has the same numbers as the
// millimetre size, so one unit in the drawing is one millimetre.
const QByteArray KBadgeSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='60mm' height='30mm' viewBox='0 0 60 30'>"
    "<g id='badge'><rect x='2' y='2' width='40' height='20' fill='#ff0000'/>"
    "<circle cx='48' cy='15' r='9' fill='#0000ff'/></g></svg>";

// Where two bodies first differ, for the message.
std::string FirstDifference(const QByteArray& got, const QByteArray& want)
{
    // Equal bodies give an empty string, so a caller expects "" and on failure gets the offset and
    // bytes in place of two whole bodies.
    if (got == want)
        return {};
    // Stops at the shorter length, so a body that is a prefix of the other differs at its own end:
    // "abc" against "abcd" reports sizes 3/4 and offset 3, with nothing on the left and 64 on the
    // right.
    int i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", first difference at " +
           std::to_string(i) + ": " + got.mid(i, 24).toHex().toStdString() + " instead of " +
           want.mid(i, 24).toHex().toStdString();
}

} // namespace

// Drives the editor as a user would, through published actions, mouse events on the canvas and
// queued dialog answers, and reads the result back as saved bytes. A dialog answer has to be
// queued before the command that opens the dialog.
class UndoSequenceTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ResetImageInState();
        Open();
        Win->ShowEditor();
        Idle();
        // The settle needs the event loop to run, which qWait does. The wait is capped at 1000
        // rounds of 10 ms, about ten seconds, so a resize that never settles cannot hang the test.
        for (int i = 0; i < 1000 && F()->View().ResizeSettlePending(); ++i)
            QTest::qWait(10);
        Pb = F()->Canvas();
        ASSERT_NE(Pb, nullptr);
        // Set only after the resize has settled, so the pixel positions used by the drags meet the
        // same view on each run.
        F()->View().SetViewTransform(1, 0, 0);
    }
    // Asked for on each call and not stored, because the test closes the window and opens another,
    // and the current document changes with the tab.
    TEditingFrame* F() const { return Win->EditFrame(); }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    int32_t Count() const { return F()->ShapeList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*F()->ShapeList(), i); }
    // The job type is brought up to date before each save, so both sides of a comparison have gone
    // through the same preparation.
    QByteArray Saved()
    {
        F()->UpdateDocJobType();
        return SaveBody(Doc());
    }
    // As the menu runs an action: published on the idle pass, then triggered.
    void Trigger(const char* id)
    {
        // An assertion here leaves only this helper; the caller runs on until it checks
        // HasFatalFailure itself.
        Idle();
        ASSERT_TRUE(Published(id)) << id;
        GlobalPropertyHub().TriggerAction(PropID(id), nullptr);
        Idle();
    }
    // Replaces the whole selection; an empty list clears it. A negative index counts from the end,
    // so with nine shapes -1 means index 8. Indexes are not range checked and must fit the current
    // list.
    void Select(std::initializer_list<int32_t> Which)
    {
        for (int32_t i = 0; i < Count(); ++i)
            At(i)->Selected = false;
        for (int32_t i : Which)
            At(i < 0 ? Count() + i : i)->Selected = true;
        // The flags were written straight into the shapes, so the frame has to be told before a
        // command relies on the selection.
        F()->DoSelectionChanged();
        Idle();
    }
    void Move(QPoint p, Qt::MouseButtons buttons)
    {
        // A Qt move event names no button of its own; the held ones go in the buttons argument,
        // and that is what makes this move part of a drag.
        QMouseEvent move(QEvent::MouseMove, p, Pb->mapToGlobal(p), Qt::NoButton, buttons, {});
        QCoreApplication::sendEvent(Pb, &move);
        QCoreApplication::processEvents();
    }
    void Drag(QPoint from, QPoint to)
    {
        // The moves go in eighths and end exactly on the target. From (20,20) to (80,60) the first
        // offset is (7.5,5), which QPoint rounds to (8,5), giving (28,25).
        QTest::mousePress(Pb, Qt::LeftButton, {}, from);
        for (int k = 1; k <= 8; ++k)
            Move(from + (to - from) * k / 8, Qt::LeftButton);
        QTest::mouseRelease(Pb, Qt::LeftButton, {}, to);
        Idle();
    }
    void AnswerQuickText(const QString& Text)
    {
        // The handler runs later, when the dialog opens, so it holds its own copy of the text. A
        // dialog of another type is cancelled, not filled in.
        Dialogs->PushFormHandler([Text](QDialog& d) {
            auto* f = dynamic_cast<TQuickTextDlg*>(&d);
            if (!f)
                return mrCancel;
            f->TextInput->setPlainText(Text);
            f->csEditFontSize->SetValue(14);
            f->dAcceptClick();
            return mrOk;
        });
    }
    void AnswerTextFit(float Size)
    {
        Dialogs->PushFormHandler([Size](QDialog& d) {
            auto* f = dynamic_cast<TTextFitDlg*>(&d);
            if (!f || !f->TextObj())
                return mrCancel;
            // The font is set by name so that the outlines do not depend on a default. Glyphs and
            // text path are then invalidated, so nothing built for the former font is kept.
            f->TextObj()->SetFontName(QStringLiteral("DejaVu Sans"));
            f->TextObj()->SetFontSize(Size);
            f->TextObj()->InvalidateGlyphs();
            f->TextObj()->InvalidatePureTextPath();
            return mrOk;
        });
    }

    QString WriteBadgeSvg()
    {
        // The file is closed, and so flushed, when the QFile goes out of scope on return, before a
        // caller imports it.
        const QString file = Dir.filePath(QStringLiteral("badge.svg"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(KBadgeSvg);
        return file;
    }
    QString WritePhoto()
    {
        const QString file = Dir.filePath(QStringLiteral("photo.png"));
        QImage img(90, 60, QImage::Format_ARGB32);
        img.fill(0xFF3366CC);
        for (int y = 10; y < 50; ++y)
            for (int x = 20; x < 70; ++x)
                img.setPixel(x, y, 0xFFEE8800);
        EXPECT_TRUE(img.save(file));
        return file;
    }
    void ImportEditableSvg(const QString& File)
    {
        // Queued first, because the import asks its questions while DoImport is still running.
        AnswerEditableSvgImport();
        Win->DoImport(File);
        Idle();
    }
    // Placed cut-only at 300 dpi.
    void ImportPhoto(const QString& File)
    {
        Dialogs->PushFormHandler([](QDialog& d) {
            auto* in = dynamic_cast<TImageImportDlg*>(&d);
            if (!in)
                return mrCancel;
            in->rCutOnly->setChecked(true);
            // Chosen by row number, so reordering the list of resolutions would change what this
            // picks.
            in->cbDPI->setCurrentIndex(5);
            in->dNextClick();
            return mrOk;
        });
        Win->DoImport(File);
        Idle();
    }

    // Fetched once in SetUp and not refreshed when a test reopens the window, so Move and Drag
    // must not be used after that.
    QWidget* Pb = nullptr;
};

// Runs the table once, keeping the body on each side of every recorded step, then walks those
// bodies backwards with undo and forwards with redo, and last compares the body of the reopened
// file.
TEST_F(UndoSequenceTest, LongRunOfCommandsUndoesAndRedoesEveryBodyExactlyAndReopensTheSame)
{
    // AnswerQuickText fills in only the text and the size, so the font is fixed here once.
    TQuickTextDlg* q = F()->Text().QuickTextDialog();
    q->FontName = QStringLiteral("DejaVu Sans");
    q->FontSize = 14;
    const QString svgFile = WriteBadgeSvg(), pngFile = WritePhoto();
    ASSERT_FALSE(HasFatalFailure());

    struct Step {
        const char* name;
        std::function<void()> run;
        bool records = true; // false for a mode switch
    };
    // Returns the step instead of running it. Kind and points are captured by value because the
    // returned function outlives this call.
    const auto shape = [&](int32_t kind, QPoint from, QPoint to) {
        return [=, this] {
            F()->NewShapes().SetNewShapeMode(kind);
            Drag(from, to);
        };
    };
    // The order matters: each index refers to the list as the earlier steps left it, and some
    // steps use the selection or clipboard of the one before. A step put in between can shift what
    // later ones act on.
    const Step steps[] = {
        {"square", shape(1, {20, 20}, {80, 60})},
        {"circle", shape(2, {100, 20}, {150, 70})},
        {"ellipse", shape(3, {170, 20}, {260, 60})},
        {"heart", shape(4, {20, 100}, {70, 150})},
        {"star", shape(5, {100, 100}, {150, 150})},
        {"text",
         [&] {
             AnswerQuickText(QStringLiteral("Vinyl"));
             Select({});
             Trigger("AID_AddText");
         }},
        {"text on arc",
         [&] {
             Select({});
             AnswerTextFit(10);
             Trigger("AID_ArcText");
         }},
        {"text on path",
         [&] {
             Select({1});
             AnswerTextFit(6);
             Trigger("AID_PathText");
         }},
        {"svg import", [&] { ImportEditableSvg(svgFile); }},
        {"picture", [&] { ImportPhoto(pngFile); }},
        {"group",
         [&] {
             Select({0, 2});
             Trigger("AID_Group");
         }},
        {"ungroup",
         [&] {
             // The group just made is expected at the end of the list, hence -1.
             Select({-1});
             Trigger("AID_Ungroup");
         }},
        {"weld",
         [&] {
             Select({0, 1});
             Trigger("AID_Weld");
         }},
        {"warp",
         [&] {
             Select({2});
             F()->PathOps().WarpSelection(TWarpPreset::Flag);
             Idle();
         }},
        {"leave warp", [&] { F()->SetEditMode(TEditMode::Object); }, false},
        {"align left",
         [&] {
             // This selection also serves distribute, mirror, rotate and both typed sizes, which
             // select nothing themselves.
             Select({0, 1, 2});
             F()->Arrange().AlignSelection(0);
         }},
        {"distribute", [&] { F()->Arrange().AlignSelection(6); }},
        {"mirror", [&] { Trigger("AID_MirrorX"); }},
        {"rotate", [&] { Trigger("AID_Rotate"); }},
        {"width typed", [&] { F()->Arrange().SetSelWidth(73.5f, true); }},
        {"height typed", [&] { F()->Arrange().SetSelHeight(21.25f, false); }},
        {"colour",
         [&] {
             Select({3});
             F()->SetSelColor(0xFF12AB34);
         }},
        {"new layer", [&] { Trigger("AID_AddLayer"); }},
        {"node drag",
         [&] {
             // Searched for by type, since grouping, welding and warping have changed what stands
             // at a given index.
             int32_t path = -1;
             for (int32_t i = 0; i < Count() && path < 0; ++i)
                 if (dynamic_cast<TBezierShape*>(At(i)))
                     path = i;
             ASSERT_GE(path, 0);
             Select({path});
             F()->SetEditMode(TEditMode::Node);
             ASSERT_NE(F()->NodeEditing().NodeEditor(), nullptr);
             // A point on the outline, found by probing the node editor over the shape's box on screen.
             const IMatrix vm = F()->GetViewMatrix();
             // Both corners go through the view matrix, and the scan below takes the smaller and
             // larger of each coordinate, so it holds even if the view flips an axis.
             const TPointF a = vm->toPt(At(path)->JobBounds().Min), b = vm->toPt(At(path)->JobBounds().Max);
             QPoint hit(-1, -1);
             for (int y = int(std::min(a.Y, b.Y)) - 2; y <= int(std::max(a.Y, b.Y)) + 2 && hit.x() < 0; ++y)
                 for (int x = int(std::min(a.X, b.X)) - 2; x <= int(std::max(a.X, b.X)) + 2 && hit.x() < 0; ++x) {
                     TNodeSelectionState state;
                     TPointF pure;
                     if (F()->NodeEditing().NodeEditor()->DoHitTest(F()->MakeMouseData(0, float(x), float(y)), state,
                                                                    pure))
                         hit = QPoint(x, y);
                 }
             ASSERT_GE(hit.x(), 0);
             // Starts on the probed point, so the press lands on the outline and not on empty
             // canvas.
             Drag(hit, hit + QPoint(12, 9));
         },
         true},
        {"leave nodes", [&] { F()->SetEditMode(TEditMode::Object); }, false},
        {"duplicate",
         [&] {
             Select({0});
             Trigger("AID_Duplicate");
         }},
        {"copy and paste",
         [&] {
             // The pair must add exactly one undo step, so the copy may not record one.
             Select({1, 2});
             Trigger("AID_cbCopy");
             Trigger("AID_cbPaste");
         }},
        {"cut", [&] {
             Select({0});
             Trigger("AID_cbCut");
         }},
        {"paste back", [&] { Trigger("AID_cbPaste"); }},
        {"delete",
         [&] {
             Select({2});
             Trigger("AID_Delete");
         }},
        {"send to back",
         [&] {
             Select({-1});
             Trigger("AID_SendToBack");
         }},
    };

    // These run in parallel: index k in each belongs to the same recorded step. Mode switches are
    // left out.
    std::vector<QByteArray> before, after;
    std::vector<std::string> names;
    const int32_t start = Steps();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QByteArray pre = Saved();
        // Also catches a mode switch that altered the body, because its result is compared here at
        // the start of the next step.
        if (!after.empty()) {
            EXPECT_EQ(FirstDifference(pre, after.back()), "") << "the body changed without a step";
        }
        const int32_t n = Steps();
        s.run();
        // An assertion that fails inside a step leaves only that step's function, so the test has
        // to be ended here.
        if (HasFatalFailure())
            return;
        Idle();
        const QByteArray post = Saved();
        if (!s.records) {
            ASSERT_EQ(Steps(), n);
            continue;
        }
        // Exactly one, because the loops below trigger one undo and one redo for each entry; a
        // command recording two would put all later comparisons out of line.
        ASSERT_EQ(Steps(), n + 1);
        before.push_back(pre);
        after.push_back(post);
        names.push_back(s.name);
    }
    ASSERT_EQ(size_t(Steps() - start), before.size());
    const QByteArray last = Saved();
    F()->SetEditMode(TEditMode::Object);
    Select({});

    // The test comes before the decrement, so the unsigned index stops cleanly: with three entries
    // k runs 2, 1, 0.
    for (size_t k = before.size(); k-- > 0;) {
        Trigger("AID_Undo");
        EXPECT_EQ(FirstDifference(Saved(), before[k]), "") << "undo of " << names[k];
    }
    for (size_t k = 0; k < after.size(); ++k) {
        Trigger("AID_Redo");
        EXPECT_EQ(FirstDifference(Saved(), after[k]), "") << "redo of " << names[k];
    }
    ASSERT_EQ(Saved(), last);

    const QString file = Dir.filePath(QStringLiteral("sequence.kvr"));
    ASSERT_TRUE(F()->DesignFiles().SaveDoctoFile(Doc(), file, false, 0));
    // Window, document editor and property hub all go before the file is opened, so the body
    // compared afterwards comes from disk and not from objects still in memory.
    EXPECT_TRUE(Win->close());
    Win.reset();
    FreeGlobalDocEditor();
    ResetGlobalPropertyHub();
    Open(file);
    Win->ShowEditor();
    Idle();
    EXPECT_EQ(FirstDifference(Saved(), last), "") << "reopened";
}

// Shapes of every kind copied into a second tab, and cut and pasted back in their own, arrive with
// the bytes of the originals (a paste keeps their place); an undo of the paste and of the cut gives
// back each body exactly.
TEST_F(UndoSequenceTest, CopyIntoAnotherTabAndCutAndPasteBackKeepEveryShapesBytes)
{
    const QString svgFile = WriteBadgeSvg(), pngFile = WritePhoto();
    ASSERT_FALSE(HasFatalFailure());
    TQuickTextDlg* q = F()->Text().QuickTextDialog();
    q->FontName = QStringLiteral("DejaVu Sans");
    q->FontSize = 14;
    F()->NewShapes().SetNewShapeMode(5);
    Drag({20, 20}, {80, 70});
    F()->NewShapes().SetNewShapeMode(2);
    Drag({100, 20}, {150, 70});
    AnswerQuickText(QStringLiteral("Vinyl"));
    Select({});
    Trigger("AID_AddText");
    Select({});
    AnswerTextFit(10);
    Trigger("AID_ArcText");
    ImportEditableSvg(svgFile);
    ImportPhoto(pngFile);
    // Warped before the grouping, while index 1 is still the circle; grouping 0 and 2 then takes
    // the star and the plain text.
    Select({1});
    F()->PathOps().WarpSelection(TWarpPreset::Flag);
    F()->SetEditMode(TEditMode::Object);
    Select({0, 2});
    Trigger("AID_Group");
    ASSERT_EQ(Count(), 5); // six shapes, two of them grouped

    // Each shape's stored bytes, in list order.
    const auto images = [&] {
        std::vector<QByteArray> out;
        for (int32_t i = 0; i < Count(); ++i) {
            // As a body save starts: every picture written whole, whatever an earlier save left.
            SharedImages().ResetNames();
            // Record numbering starts again too, so a shape's bytes do not depend on how many
            // records were written before it.
            ResetRecordIDCounter();
            TMemoryStream ms;
            At(i)->SaveToStream(ms);
            out.push_back(ms.Data());
        }
        return out;
    };
    const std::vector<QByteArray> originals = images();
    const QByteArray firstBody = Saved();
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->Selected = true;
    F()->DoSelectionChanged();
    Trigger("AID_cbCopy");

    // Kept to tell the two documents apart by identity, here and after the switch back.
    TShapeDoc* first = Doc();
    Trigger("AID_NewDoc");
    ASSERT_NE(Doc(), first);
    ASSERT_EQ(Count(), 0);
    const QByteArray empty = Saved();
    Trigger("AID_cbPaste");
    // Compares number, order and bytes of the shapes at once.
    EXPECT_EQ(images(), originals) << "pasted into the second tab";
    Trigger("AID_Undo");
    EXPECT_EQ(FirstDifference(Saved(), empty), "") << "undo of the paste";

    // Back in the first tab: cut everything, paste it back.
    Win->MyTabs()->setCurrentIndex(0);
    Idle();
    ASSERT_EQ(Doc(), first);
    // Shows that copying, and the work in the second tab, left this document alone.
    EXPECT_EQ(FirstDifference(Saved(), firstBody), "") << "the first tab is as it was";
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->Selected = true;
    F()->DoSelectionChanged();
    Trigger("AID_cbCut");
    ASSERT_EQ(Count(), 0);
    const QByteArray cut = Saved();
    Trigger("AID_cbPaste");
    EXPECT_EQ(images(), originals) << "cut and pasted back";
    // Undone in reverse order: the first undo takes back the paste and must give the body after
    // the cut, the second takes back the cut and must give the original one.
    Trigger("AID_Undo");
    EXPECT_EQ(FirstDifference(Saved(), cut), "") << "undo of the paste";
    Trigger("AID_Undo");
    EXPECT_EQ(FirstDifference(Saved(), firstBody), "") << "undo of the cut";
}

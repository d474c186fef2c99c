// The frame's text commands with the real text dialogs answered by the scripted dialog service:
// straight text made and edited in place (anchor edge, direction and stretch kept), text on an arc
// and along a path with their defaults, one undo step each, nothing on cancel. Text is set in
// DejaVu Sans and checked by counts and bounds ratios, never by outlines.
#include "EditingFrameFixtures.h"
#include "editor/commands/TextCommands.h"
#include "curves/GeoCurveClass.h"
#include "document/TextShapes.h"
#include "foundation/hub/Datalists.h"
#include "foundation/text/TransText.h"
#include "text/TextComposeClass.h"
#include "text/ui/QuickFontDlg.h"
#include "text/ui/TextArcPathDlg.h"
#include "controls/kit/ValueEdit.h"
#include <QCheckBox>
#include <QComboBox>
#include <QTextEdit>
#include <cmath>

namespace {

const QString kFont = QStringLiteral("DejaVu Sans");
// Placement goes through float frames: a hundredth of a millimetre.
constexpr float PlaceTol = 0.01f;

// Length of an offset, used with AxisX and AxisY, where it gives the scale along one axis of a
// shape.
float Len(const TPointF& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }
TPointF Mid(const TPointF& a, const TPointF& b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }
// The image of the unit X step under the shape's job matrix. The image of the origin is subtracted
// so that placement drops out, which leaves the direction of the baseline and, as its length, the
// stretch along it.
TPointF AxisX(const TShape* s) { return PtSub(PosVecToPt(s->JTM(), {1, 0}), PosVecToPt(s->JTM(), {0, 0})); }
TPointF AxisY(const TShape* s) { return PtSub(PosVecToPt(s->JTM(), {0, 1}), PosVecToPt(s->JTM(), {0, 0})); }

} // namespace

// A test first queues the answer to a dialog and then runs the command, because the dialog opens
// and closes inside the command. The answer helpers below therefore do nothing by themselves until
// Run is called.
class TextCommandsTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first: the lines after it already use Frame.
        EditingFrameTest::SetUp();
        // Length edits show job units: one unit is one millimetre.
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(utMM);
        // Presets for the dialog that the frame hands out, so that a test starts from a known
        // font, size and left alignment.
        TQuickTextDlg* q = Frame->Text().QuickTextDialog();
        q->FontName = kFont;
        q->FontSize = 20;
        q->FontAlign = 0;
    }
    // Publishes the actions afresh on each call, so what it finds fits the frame's state at that
    // moment. False means that no action has this name; true says only that the action was called,
    // not that it changed anything.
    bool Run(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(PropID(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    // Tests compare this with a value taken just before the command, so steps recorded while
    // setting up do not count.
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    // Fetch a shape again after a command, undo or redo: editing a text puts a new object in the
    // list, so an older pointer may no longer be the one shown.
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    // The assertion sits in a helper, so a failure leaves only the helper; the calling test is
    // marked failed but runs on.
    void Undo() { ASSERT_TRUE(Run("AID_Undo")); }
    void Redo() { ASSERT_TRUE(Run("AID_Redo")); }

    // The quick-text dialog answered with OK for the text, size and alignment.
    void AnswerQuickText(const QString& text, float size, int align)
    {
        // Captured by value, because the handler runs after this method has returned. If another
        // kind of dialog appears it is cancelled, and the test then fails on the missing text.
        Dialogs->PushFormHandler([=](QDialog& d) {
            auto* q = dynamic_cast<TQuickTextDlg*>(&d);
            if (!q)
                return mrCancel;
            // The values go into the controls themselves and are then accepted through the
            // dialog's own OK handler, so the way from control to text is tested too.
            q->TextInput->setPlainText(text);
            q->csEditFontSize->SetValue(size);
            q->cFontAlign1->setCurrentIndex(align);
            q->dAcceptClick();
            return mrOk;
        });
    }
    // The text-fit dialog answered with OK in DejaVu Sans (the defaults name a font not installed).
    void AnswerTextFit(std::function<void(TTextComposeShape&)> also = nullptr)
    {
        Dialogs->PushFormHandler([this, also](QDialog& d) {
            auto* f = dynamic_cast<TTextFitDlg*>(&d);
            // The composed text exists only while the dialog is in use, hence the null check
            // before touching it.
            if (!f || !f->TextObj())
                return mrCancel;
            TextFitTitle = f->windowTitle();
            f->TextObj()->SetFontName(kFont);
            if (also)
                also(*f->TextObj());
            // Comes after the font and the caller's changes, so that neither glyphs nor text path
            // stay as they were built from the earlier settings.
            f->TextObj()->InvalidateGlyphs();
            f->TextObj()->InvalidatePureTextPath();
            return mrOk;
        });
    }
    QString TextFitTitle; // the text fit dialog's title when last answered
    TSimpleText* MakeStraightText(const QString& text, int align)
    {
        // With a straight text selected the command edits it instead of adding one, so callers
        // wanting a new text must clear the selection first.
        AnswerQuickText(text, 20, align);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The result is the last shape in the list, or null if the list is empty or that
        // shape is no straight text.
        EXPECT_TRUE(Run("AID_AddText"));
        return Count() > 0 ? dynamic_cast<TSimpleText*>(At(Count() - 1)) : nullptr;
    }
};

// --- Straight text ---------------------------------------------------------------------------------------------

TEST_F(TextCommandsTest, AddTextMakesOneTextCentredInThePageInOneStep)
{
    Frame->SetSelColor(0x00204060);
    const int32_t before = Steps();
    auto* t = MakeStraightText(QStringLiteral("Corvane"), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(t->UserText(), QStringLiteral("Corvane"));
    EXPECT_EQ(t->FontName(), kFont);
    EXPECT_NEAR(t->FontSize(), 20, 1e-4);
    EXPECT_EQ(t->FontAlign(), 0);
    EXPECT_TRUE(t->IsWindingFill());
    // The selection colour was given with a zero top byte; the shape carries the same 204060 with
    // the top byte set to FF.
    EXPECT_EQ(t->Col(), 0xFF204060u);
    EXPECT_EQ(t->LayerID(), GlobalDocEditor()->GetActiveLayerID());
    EXPECT_TRUE(t->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    const TBounds2D b = t->JobBounds();
    const TBounds2D A = Frame->GetInnerArea();
    // It is the middle of the visible bounds that lies on the middle of the page area, not the
    // text's origin.
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, (A.Min.X + A.Max.X) / 2, PlaceTol);
    EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, (A.Min.Y + A.Max.Y) / 2, PlaceTol);
    // Capitals and x-height letters of a 20 mm em: between half and the whole em high, several
    // ems wide for seven letters.
    const float h = b.Max.Y - b.Min.Y, w = b.Max.X - b.Min.X;
    EXPECT_GT(h, 10);
    EXPECT_LT(h, 20);
    EXPECT_GT(w / h, 3);
    EXPECT_LT(w / h, 8);
    Undo();
    EXPECT_EQ(Count(), 0);
    Redo();
    EXPECT_EQ(Count(), 1);
}

TEST_F(TextCommandsTest, CancelledOrEmptyDialogChangesNothing)
{
    const int32_t before = Steps();
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    EXPECT_TRUE(Run("AID_AddText"));
    // OK on an empty memo composes nothing.
    Dialogs->PushFormHandler([](QDialog&) { return mrOk; });
    EXPECT_TRUE(Run("AID_AddText"));
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Count(), 0);
    // Shows that both dialogs really opened; without this the test would also pass if the command
    // did nothing at all.
    EXPECT_EQ(Dialogs->FormsShown, 2);
}

TEST_F(TextCommandsTest, EditingKeepsTheAnchorEdgeDirectionAndStretch)
{
    // Left, centred and right alignment keep the left edge, the centre and the right edge.
    for (int align : {0, 1, 2}) {
        SCOPED_TRACE(align);
        // The text from the previous pass may still be selected, and the command would then edit
        // it instead of making a new one.
        Frame->SelectShape(nullptr, false);
        TSimpleText* e = MakeStraightText(QStringLiteral("Corvane"), align);
        ASSERT_NE(e, nullptr);
        // Stretched to twice its width and turned a quarter.
        Frame->ShapeListUndo().BeginChange(false);
        // The X axis goes to (0, 2) and the Y axis to (-1, 0): a point (3, 1) lands on (-1, 6).
        // Lengths along the baseline double and the others stay, which gives the ratio of 2
        // checked below.
        e->Transform(TPosVector{{0, 0}, {0, 2}, {-1, 0}});
        Frame->ShapeListUndo().EndChange(true);
        const TCornerTriple pva = e->JobPVA();
        // WidthVec is used here as a corner point, not as an offset, so the centre is the plain
        // average of the two ends of the side.
        const TPointF anchor = align == 0 ? pva.OriginPt : align == 1 ? Mid(pva.OriginPt, pva.WidthVec) : pva.WidthVec;
        const TPointF dirX = AxisX(e);
        // Read before the command, like the anchor and direction above, because the edited text is
        // a new object that has to take this same place in the list.
        const int32_t at = Count() - 1, before = Steps();

        // Shorter text at half the size changes the width, so only the edge or centre that belongs
        // to the alignment can stay where it was.
        AnswerQuickText(QStringLiteral("Cut"), 10, align);
        ASSERT_TRUE(Run("AID_AddText"));
        EXPECT_EQ(Steps(), before + 1);
        auto* t = dynamic_cast<TSimpleText*>(At(at));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t, e);
        EXPECT_EQ(t->UserText(), QStringLiteral("Cut"));
        EXPECT_NEAR(t->FontSize(), 10, 1e-4);
        const TCornerTriple q = t->JobPVA();
        const TPointF now = align == 0 ? q.OriginPt : align == 1 ? Mid(q.OriginPt, q.WidthVec) : q.WidthVec;
        EXPECT_NEAR(now.X, anchor.X, PlaceTol);
        EXPECT_NEAR(now.Y, anchor.Y, PlaceTol);
        // The stretch stays: the X axis twice the Y axis, along the old direction.
        EXPECT_NEAR(Len(AxisX(t)) / Len(AxisY(t)), 2, 1e-3);
        // Each axis is divided by its own length, so this compares directions alone and the change
        // of size does not matter.
        EXPECT_NEAR(AxisX(t).X / Len(AxisX(t)), dirX.X / Len(dirX), 1e-4);
        EXPECT_NEAR(AxisX(t).Y / Len(AxisX(t)), dirX.Y / Len(dirX), 1e-4);
        Undo();
        EXPECT_EQ(dynamic_cast<TSimpleText*>(At(at))->UserText(), QStringLiteral("Corvane"));
        Redo();
        EXPECT_EQ(dynamic_cast<TSimpleText*>(At(at))->UserText(), QStringLiteral("Cut"));
    }
}

TEST_F(TextCommandsTest, TextWithTrailingLineBreaksShowsWithoutThem)
{
    TSimpleText* e = MakeStraightText(QStringLiteral("Hi"), 0);
    ASSERT_NE(e, nullptr);
    // Set on the shape directly, so the line breaks are there without having passed through the
    // dialog.
    e->SetUserText(QStringLiteral("Hi\r\n\r\n"));
    QString shown;
    float size = 0;
    // Captures by reference, which is fine because the handler runs inside the Run call below
    // while the locals still live. It cancels, so the test only looks at what the dialog was
    // filled with.
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto* q = dynamic_cast<TQuickTextDlg*>(&d);
        if (q) {
            shown = q->TextInput->toPlainText();
            size = q->FontSize;
        }
        return mrCancel;
    });
    ASSERT_TRUE(Run("AID_AddText"));
    EXPECT_EQ(shown, QStringLiteral("Hi"));
    // The size comes in as the job font size.
    EXPECT_NEAR(size, 20, 1e-3);
}

// --- Text on arc -----------------------------------------------------------------------------------------------

TEST_F(TextCommandsTest, NewArcTextHasTheDefaultsAndTheSelectionColour)
{
    Frame->SetSelColor(0x00000000);
    const int32_t before = Steps();
    AnswerTextFit();
    ASSERT_TRUE(Run("AID_ArcText"));
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 1);
    auto* t = dynamic_cast<TSimpleArcText*>(At(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->UserText(), TransStr(QStringLiteral("(__Text on Arc__)")));
    EXPECT_NEAR(t->PureRadius(), 60, 1e-4);
    EXPECT_NEAR(t->BasePos(), 0.25f, 1e-6);
    // Minus a quarter turn. With y growing downwards this is the top of the circle: the point at
    // radius 60 lies at (c.X, c.Y - 60).
    EXPECT_NEAR(t->StartAngle(), -1.5707963f, 1e-6);
    EXPECT_EQ(t->FontAlign(), 1);
    EXPECT_NEAR(t->FontSize(), 12.7f, 1e-4);
    EXPECT_EQ(t->Col(), 0xFF000000u);
    EXPECT_TRUE(t->Selected);
    const TBounds2D A = Frame->GetInnerArea();
    const TPointF c{(A.Min.X + A.Max.X) / 2, (A.Min.Y + A.Max.Y) / 2};
    // The matrix origin is the centre of the circle, so the circle is centred in the page and not
    // the bounds of the letters, unlike straight text.
    EXPECT_NEAR(t->JTM().OriginPt.X, c.X, PlaceTol);
    EXPECT_NEAR(t->JTM().OriginPt.Y, c.Y, PlaceTol);
    // Set on the upper half of the circle of radius 60 about the centre.
    const TBounds2D b = t->JobBounds();
    EXPECT_LT(b.Max.Y, c.Y);
    // The 60 is the radius and the 13 the font size of 12.7 rounded up, as room for letters
    // standing outside the circle.
    EXPECT_GT(b.Min.Y, c.Y - 60 - 13);
    Undo();
    EXPECT_EQ(Count(), 0);
    Redo();
    EXPECT_EQ(Count(), 1);
}

TEST_F(TextCommandsTest, ArcTextIsBlackOnlyWhenTheSelectionColourIs)
{
    Frame->SetSelColor(0x00FF0000);
    AnswerTextFit();
    ASSERT_TRUE(Run("AID_ArcText"));
    ASSERT_EQ(Count(), 1);
    // Together with the black case above this shows that the colour follows the selection colour.
    // Text on a path, further down, does not.
    EXPECT_EQ(At(0)->Col(), 0xFFFF0000u);
}

TEST_F(TextCommandsTest, CancellingTheArcDialogWhileEditingLeavesTheTextVisibleAndUnchanged)
{
    AnswerTextFit();
    ASSERT_TRUE(Run("AID_ArcText"));
    ASSERT_EQ(Count(), 1);
    TShape* e = At(0);
    const int32_t before = Steps();
    bool hiddenDuring = false;
    float radiusShown = 0;
    Dialogs->PushFormHandler([&](QDialog& d) {
        // Looked up while the dialog is open: the edited shape is hidden during that time, and
        // cancelling must show it again.
        hiddenDuring = e->IsHidden();
        if (auto* f = dynamic_cast<TTextFitDlg*>(&d))
            if (auto* a = dynamic_cast<TTextComposeArc*>(f->TextObj()))
                radiusShown = a->Radius();
        return mrCancel;
    });
    // Add text on an arc text opens the arc dialog.
    ASSERT_TRUE(Run("AID_AddText"));
    EXPECT_TRUE(hiddenDuring);
    EXPECT_NEAR(radiusShown, 60, 1e-4);
    EXPECT_FALSE(e->IsHidden());
    // The same object, not an equal copy: a cancelled edit must not replace the shape.
    EXPECT_EQ(At(0), e);
    EXPECT_EQ(Steps(), before);
    // The dialog object outlives the edit, so it must not hold on to the composed text once it has
    // closed.
    EXPECT_EQ(Frame->Text().TextFitDialog()->TextObj(), nullptr);
}

TEST_F(TextCommandsTest, EditedArcTextKeepsItsPlaceInTheListItsColourAndName)
{
    // One shape goes below the text and one above it. The edited text must come back at index 1;
    // if it were simply appended it would be at index 2.
    AddShape(MakeRectShape(0, 0, 10, 10));
    AnswerTextFit();
    ASSERT_TRUE(Run("AID_ArcText"));
    auto* e = dynamic_cast<TSimpleArcText*>(At(1));
    ASSERT_NE(e, nullptr);
    // Colour and name differ from what a new arc text gets, so finding them after the edit proves
    // that they came from the old shape.
    e->SetCol(0xFF00FF00);
    e->SetName(QStringLiteral("label"));
    AddShape(MakeRectShape(20, 0, 30, 10));
    Frame->SelectShape(e, false);
    AnswerTextFit([](TTextComposeShape& c) {
        c.SetText(QStringLiteral("Round"));
        // The cast relies on the arc dialog composing a TTextComposeArc; a callback used with the
        // path command needs TTextComposePath instead.
        static_cast<TTextComposeArc&>(c).SetRadius(40);
    });
    ASSERT_TRUE(Run("AID_ArcText"));
    ASSERT_EQ(Count(), 3);
    auto* t = dynamic_cast<TSimpleArcText*>(At(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->UserText(), QStringLiteral("Round"));
    EXPECT_NEAR(t->PureRadius(), 40, 1e-4);
    EXPECT_EQ(t->Col(), 0xFF00FF00u);
    EXPECT_EQ(t->Name(), QStringLiteral("label"));
}

// --- Text on path ----------------------------------------------------------------------------------------------

TEST_F(TextCommandsTest, NewPathTextTakesItsSizeFromTheLongestContourAndStaysBlack)
{
    // Red on purpose: the new text must come out black all the same.
    Frame->SetSelColor(0x00FF0000);
    TShape* base = AddShape(MakeRectShape(100, 100, 150, 150), true);
    float sizeShown = 0, offsetShown = 0, shiftShown = 0;
    // The callback reads the values before anything has changed them, so these are the defaults
    // offered to the user.
    AnswerTextFit([&](TTextComposeShape& c) {
        sizeShown = c.FontSize();
        shiftShown = c.BaseShift();
        offsetShown = static_cast<TTextComposePath&>(c).Offset();
    });
    const int32_t before = Steps();
    ASSERT_TRUE(Run("AID_PathText"));
    // A closed 50 mm square: its outline is 200 mm long.
    EXPECT_NEAR(sizeShown, 5, 0.01f);
    EXPECT_NEAR(offsetShown, 2.5f, 0.005f);
    EXPECT_NEAR(shiftShown, 0.2f, 1e-6);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 2);
    // The base shape stays in the list below the text, but the selection moves from it to the
    // text.
    EXPECT_EQ(At(0), base);
    auto* t = dynamic_cast<TSimplePathText*>(At(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Col(), 0xFF000000u);
    EXPECT_EQ(t->UserText(), TransStr(QStringLiteral("(__Text on Path__)")));
    ASSERT_NE(t->BaseGeo(), nullptr);
    EXPECT_GE(t->BaseGeo()->ContourCount(), 1);
    EXPECT_TRUE(t->Selected);
    EXPECT_FALSE(base->Selected);
    // The text runs along the square's outline, outside it and within size and offset of it.
    const TBounds2D b = t->JobBounds();
    // Fails only if the text lies wholly within the square. The limits of 10 below leave room for
    // size plus offset, 5 + 2.5 = 7.5.
    EXPECT_FALSE(b.Min.X > 100 && b.Max.X < 150 && b.Min.Y > 100 && b.Max.Y < 150);
    EXPECT_GT(b.Min.X, 100 - 10);
    EXPECT_GT(b.Min.Y, 100 - 10);
    EXPECT_LT(b.Max.X, 150 + 10);
    EXPECT_LT(b.Max.Y, 150 + 10);
    Undo();
    EXPECT_EQ(Count(), 1);
    Redo();
    EXPECT_EQ(Count(), 2);
}

// An open line is a base like a closed shape: the dialog, titled for a path, shows the text along it
// and Apply adds it beside the line; the arc dialog keeps its own title.
TEST_F(TextCommandsTest, TextRunsAlongAnOpenLineInADialogTitledForAPath)
{
    TShape* base =
        AddShape(MakeRef<TBezierShape>(MakePolyline({{100, 100}, {160, 140}, {220, 100}})), true);
    bool previewShown = false;
    AnswerTextFit([&](TTextComposeShape& c) {
        // AnswerTextFit has already set the font but invalidates only after this callback, so the
        // callback does it itself before it looks at the preview.
        c.InvalidateGlyphs();
        c.InvalidatePureTextPath();
        // The order matters: the path is read only after it has been validated successfully.
        previewShown = c.ValidatePureTextPath() && c.PureTextPath()->Count() > 0;
    });
    const int32_t before = Steps();
    ASSERT_TRUE(Run("AID_PathText"));
    EXPECT_EQ(TextFitTitle, TransStr(QStringLiteral("(__Text on Path__)")));
    EXPECT_TRUE(previewShown) << "the preview shows the text";
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(0), base);
    auto* t = dynamic_cast<TSimplePathText*>(At(1));
    ASSERT_NE(t, nullptr);
    const TBounds2D b = t->JobBounds();
    ASSERT_TRUE(BoundsValid(b));
    // Along the line, within the text's size of it.
    EXPECT_GT(b.Min.X, 100 - 15);
    EXPECT_LT(b.Max.X, 220 + 15);
    EXPECT_GT(b.Min.Y, 100 - 15);
    EXPECT_LT(b.Max.Y, 140 + 15);
    // Guards against letters heaped on one spot, which would pass the limits above.
    EXPECT_GT(b.Max.X - b.Min.X, 30) << "the text runs along the line";

    // The dialog last carried the path title; opening it for an arc must set the title anew.
    AnswerTextFit();
    ASSERT_TRUE(Run("AID_ArcText"));
    EXPECT_EQ(TextFitTitle, TransStr(QStringLiteral("(__Text on Arc__)")));
}

TEST_F(TextCommandsTest, PathBaseSmallerThanTenMillimetresWarnsAndDoesNothing)
{
    // A rectangle 5 wide and 8 high, so both sides are under the limit.
    AddShape(MakeRectShape(100, 100, 105, 108), true);
    const int32_t before = Steps();
    const int32_t forms = Dialogs->FormsShown;
    ASSERT_TRUE(Run("AID_PathText"));
    // The warning counts as a message and not as a form, so an unchanged number means that the
    // text dialog never opened.
    EXPECT_EQ(Dialogs->FormsShown, forms);
    // Fatal on failure, because the next line reads the first message.
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, TransStr(QStringLiteral("(__Object to fit path to is too small!__)")));
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Count(), 1);
}

TEST_F(TextCommandsTest, EditingAPathTextKeepsItsBaseShift)
{
    AddShape(MakeRectShape(100, 100, 150, 150), true);
    // Different from the default of 0.2, so an edit that fell back to the default would be
    // noticed.
    AnswerTextFit([](TTextComposeShape& c) { c.SetBaseShift(0.35f); });
    ASSERT_TRUE(Run("AID_PathText"));
    auto* e = dynamic_cast<TSimplePathText*>(At(1));
    ASSERT_NE(e, nullptr);
    // What the composed text calls BaseShift arrives in the shape as BasePos, unchanged.
    EXPECT_NEAR(e->BasePos(), 0.35f, 1e-6);
    float shiftShown = 0;
    AnswerTextFit([&](TTextComposeShape& c) {
        shiftShown = c.BaseShift();
        c.SetText(QStringLiteral("Edited"));
    });
    // Add text on a path text opens the path dialog.
    ASSERT_TRUE(Run("AID_AddText"));
    // First the shift must reach the dialog from the old shape, then it must survive into the new
    // one, which is checked at the end.
    EXPECT_NEAR(shiftShown, 0.35f, 1e-6);
    ASSERT_EQ(Count(), 2);
    auto* t = dynamic_cast<TSimplePathText*>(At(1));
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, e);
    EXPECT_EQ(t->UserText(), QStringLiteral("Edited"));
    EXPECT_NEAR(t->BasePos(), 0.35f, 1e-6);
}

// --- Double click --------------------------------------------------------------------------------------------

class TextDoubleClickTest : public CanvasTest {};

TEST_F(TextDoubleClickTest, DoubleClickOnASelectedStraightTextOpensTheQuickTextDialog)
{
    // This fixture does not derive from TextCommandsTest, so units and font are set here again.
    GlobalWorkSpace().SetWorksheetScale(1);
    GlobalWorkSpace().SetUnitType(utMM);
    TQuickTextDlg* q = Frame->Text().QuickTextDialog();
    q->FontName = kFont;
    q->FontSize = 40;
    Dialogs->PushFormHandler([](QDialog& d) {
        auto* f = dynamic_cast<TQuickTextDlg*>(&d);
        if (!f)
            return mrCancel;
        f->TextInput->setPlainText(QStringLiteral("Box"));
        f->dAcceptClick();
        return mrOk;
    });
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    // Checked before the call below, since calling an empty action would throw.
    ASSERT_TRUE(actions.GetAction(PropID("AID_AddText")));
    actions.GetAction(PropID("AID_AddText"))(nullptr);
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    TShape* t = ShapeAt(*Frame->ShapeList(), 0);
    // Into view at one pixel per millimetre, then a double click on its middle.
    Frame->View().SetViewTransform(1, 100 - t->JobBounds().Min.X, 100 - t->JobBounds().Min.Y);
    const TPointF m = Frame->View().ScreenVM()->toPt(
        {(t->JobBounds().Min.X + t->JobBounds().Max.X) / 2, (t->JobBounds().Min.Y + t->JobBounds().Max.Y) / 2});
    // Mouse events take whole pixels, so the point is rounded to the nearest one and not cut off.
    const QPoint p(int(std::lround(m.X)), int(std::lround(m.Y)));
    QString shown;
    Dialogs->PushFormHandler([&](QDialog& d) {
        if (auto* f = dynamic_cast<TQuickTextDlg*>(&d))
            shown = f->TextInput->toPlainText();
        return mrCancel;
    });
    // Counted after the dialog that made the text, so exactly one more form belongs to the double
    // click.
    const int32_t forms = Dialogs->FormsShown;
    // A plain click comes first, as in real use. The release after the double click matters for
    // the check that the frame no longer thinks the button is down, although a dialog opened in
    // between.
    QTest::mouseClick(Pb, Qt::LeftButton, {}, p);
    QTest::mouseDClick(Pb, Qt::LeftButton, {}, p);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, p);
    EXPECT_EQ(Dialogs->FormsShown, forms + 1);
    EXPECT_EQ(shown, QStringLiteral("Box"));
    EXPECT_FALSE(Frame->Pointer().Down);
    // The double click must open the dialog without also switching to node editing.
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
}

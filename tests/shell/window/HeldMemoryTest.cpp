// Memory follows what the user holds: closing a tab gives back its shapes, its undo steps and its
// pictures; a picture that no shape or undo step holds leaves the process's picture collection, and
// the undo budget counts the pictures the steps hold.
#include "MainWindowFixture.h"

#include "document/ShapeDoc.h"
#include "render/canvas/SharedBitmapClass.h"

#include <QFile>
#include <QImage>

class HeldMemoryTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        Win->ShowEditor();
        Idle();
        // Whatever an earlier test left unheld is not this test's.
        SharedImages().PurgeUnused();
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }

    // A picture of Side x Side pixels of one colour imported through the import road as a picture
    // without a cut outline.
    void ImportPicture(int Side, QRgb Colour)
    {
        const QString file = Dir.filePath(QStringLiteral("picture-%1.png").arg(Colour, 8, 16, QLatin1Char('0')));
        QImage img(Side, Side, QImage::Format_ARGB32);
        img.fill(Colour);
        ASSERT_TRUE(img.save(file));
        Dialogs->PushFormHandler([](QDialog& d) {
            auto* in = dynamic_cast<TImageImportDlg*>(&d);
            if (!in)
                return mrCancel;
            in->rCutOnly->setChecked(true);
            in->dNextClick();
            return mrOk;
        });
        const int32_t before = F()->ShapeList()->Count();
        Win->DoImport(file);
        Idle();
        ASSERT_EQ(F()->ShapeList()->Count(), before + 1);
    }
    // An SVG of Paths zigzag lines imported as editable shapes through the SVG options dialog.
    void ImportEditableSvg(int Paths)
    {
        const QString file = Dir.filePath(QStringLiteral("zigzag.svg"));
        QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 200 200'>";
        for (int p = 0; p < Paths; ++p) {
            text += "<path fill='none' stroke='#000' d='M";
            for (int i = 0; i < 12; ++i)
                text += ' ' + QByteArray::number(10 + 15 * i) + ' ' + QByteArray::number(10 + 6 * p + (i & 1) * 3);
            text += "'/>";
        }
        text += "</svg>";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        bool sawDialog = false;
        Dialogs->PushFormHandler([&sawDialog](QDialog& d) {
            auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
            sawDialog = svg != nullptr;
            if (!svg)
                return mrCancel;
            svg->rEditableSVG->setChecked(true);
            svg->dNextClick();
            return svg->FinalSvg() ? mrOk : mrCancel;
        });
        const int32_t before = F()->ShapeList()->Count();
        Win->DoImport(file);
        Idle();
        ASSERT_TRUE(sawDialog);
        ASSERT_EQ(F()->ShapeList()->Count(), before + 1);
    }
    void AddRectangles(int Count)
    {
        F()->ShapeListUndo().BeginChange(false);
        for (int i = 0; i < Count; ++i)
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(float(i % 20) * 5, float(i / 20) * 5,
                                                           float(i % 20) * 5 + 3, float(i / 20) * 5 + 3));
        F()->ShapeListUndo().EndChange(true);
        Idle();
    }
    void DeleteAll()
    {
        GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
        Idle();
        GlobalPropertyHub().TriggerAction(PropID("AID_Delete"), nullptr);
        Idle();
        ASSERT_EQ(F()->ShapeList()->Count(), 0);
    }
};

// A tab with pictures, shapes and steps on both lists, closed without saving: the process holds no
// shape and no picture more than before the tab was opened.
TEST_F(HeldMemoryTest, ClosingATabGivesBackItsShapesStepsAndPictures)
{
    const int64_t shapes0 = TShape::LiveCount();
    const int32_t pictures0 = SharedImages().Count();
    const int64_t bytes0 = SharedImages().Bytes();
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    Idle();
    ImportPicture(600, 0xFF2040A0);
    ImportPicture(600, 0xFFA04020);
    AddRectangles(300);
    DeleteAll();
    GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr);
    Idle();
    ASSERT_EQ(F()->ShapeList()->Count(), 302);
    ASSERT_GT(Doc()->UndoList()->Count(), 0);
    ASSERT_GT(Doc()->RedoList()->Count(), 0);
    ASSERT_GE(TShape::LiveCount(), shapes0 + 302);
    ASSERT_EQ(SharedImages().Count(), pictures0 + 2);
    EXPECT_GE(SharedImages().Bytes(), bytes0 + 2 * 600 * 600 * 4);

    Dialogs->PushMessageResult(mrNo);
    Win->MyTabsCloseTab(Win->MyTabs()->currentIndex());
    Idle();
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    EXPECT_EQ(TShape::LiveCount(), shapes0);
    EXPECT_EQ(SharedImages().Count(), pictures0);
    EXPECT_EQ(SharedImages().Bytes(), bytes0);
}

// An editable SVG import in its own tab, the tab closed without saving: none of the import's shapes
// stays alive.
TEST_F(HeldMemoryTest, ClosingATabGivesBackTheShapesOfItsSvgImport)
{
    const int64_t shapes0 = TShape::LiveCount();
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    Idle();
    constexpr int kPaths = 30;
    ImportEditableSvg(kPaths);
    ASSERT_GE(TShape::LiveCount(), shapes0 + kPaths);

    Dialogs->PushMessageResult(mrNo);
    Win->MyTabsCloseTab(Win->MyTabs()->currentIndex());
    Idle();
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    EXPECT_EQ(TShape::LiveCount(), shapes0);
}

// Pictures imported and deleted one after another under a small undo budget: the budget sees their
// pixels, so the steps that held the oldest go, and their pictures leave the collection; what stays
// is within the budget.
TEST_F(HeldMemoryTest, DeletedPicturesLeaveTheCollectionWhenNoStepHoldsThem)
{
    GlobalDocEditor()->Prefs().UndoMemoryMB = 16;
    const int64_t budget = GlobalDocEditor()->Prefs().UndoBudgetBytes();
    const int32_t pictures0 = SharedImages().Count();
    const int64_t bytes0 = SharedImages().Bytes();
    constexpr int kSide = 1200;
    const int64_t pictureBytes = int64_t(kSide) * kSide * 4;
    // Each picture the steps hold is counted by one of them.
    const int32_t room = int32_t(budget / pictureBytes);
    ASSERT_GE(room, 1);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ImportPicture(kSide, qRgba(40 * k, 255 - 30 * k, 90, 255));
        DeleteAll();
        EXPECT_LE(Doc()->UndoBytes(), budget);
        EXPECT_LE(SharedImages().Count() - pictures0, room);
        EXPECT_LE(SharedImages().Bytes() - bytes0, budget);
    }
    // Undo still brings back the newest.
    EXPECT_GE(SharedImages().Count() - pictures0, 1);
    GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr);
    Idle();
    EXPECT_EQ(F()->ShapeList()->Count(), 1);
}

// A change recorded without an undo step gives its deleted pictures back by the next idle pass.
TEST_F(HeldMemoryTest, PicturesDeletedWithoutAStepLeaveTheCollection)
{
    const int32_t pictures0 = SharedImages().Count();
    const int64_t shapes0 = TShape::LiveCount();
    F()->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*F()->ShapeList(), MakeLogo(MakePicture(300, 200, 7), false));
    F()->ShapeListUndo().EndChange(false);
    Idle();
    ASSERT_EQ(SharedImages().Count(), pictures0 + 1);
    F()->ShapeListUndo().BeginChange(false);
    F()->ShapeList()->FreeRefs();
    F()->ShapeListUndo().EndChange(false);
    Idle();
    EXPECT_EQ(SharedImages().Count(), pictures0);
    EXPECT_EQ(TShape::LiveCount(), shapes0);
}

// An SVG or PDF export on the real main window: the file is written while the window's loop turns,
// with a progress window whose Cancel writes nothing. The writing is held by the export's test
// switch, so it lasts until let go.
#include "MainWindowFixture.h"
#include "document/ShapeDoc.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/job/ArtworkExport.h"
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

class ExportTurnsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        Win->ShowEditor();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
        Idle();
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        F()->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*F()->ShapeList(), MakeRectShape(20, 20, 60, 50, 0xFFFF0000));
        AddShapeOwned(*F()->ShapeList(), MakeRectShape(80, 20, 120, 50, 0xFF0000FF));
        F()->ShapeListUndo().EndChange(true);
        GlobalDocEditor()->CurrDoc()->SetChanged(false);
        Idle();
        FTurner.setInterval(0);
        QObject::connect(&FTurner, &QTimer::timeout, [this] { ++Turns; });
    }
    void TearDown() override
    {
        FTurner.stop();
        TArtworkExport::HoldMetafileWriting = false;
        MainWindowTest::TearDown();
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    // A file's bytes; empty when there is none.
    static QByteArray Contents(const QString& File)
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QProgressDialog* Progress()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("ExportProgress") && w->isVisible())
                return qobject_cast<QProgressDialog*>(w);
        return nullptr;
    }
    // Exports all artwork as Ext into File with the writing held; While runs from the loop once it
    // turned 50 times and the progress window shows.
    void HeldExport(const QString& Ext, const QString& File, const std::function<void(QProgressDialog*)>& While)
    {
        Dialogs->PushFormHandler([Ext, File](QDialog& d) {
            auto* dlg = dynamic_cast<TExportImgDlg*>(&d);
            if (!dlg)
                return mrCancel;
            dlg->OutFileName = File;
            dlg->OutFEX = Ext;
            dlg->OutBounds = dlg->GetExportBounds();
            dlg->OutDPI = 300;
            dlg->OutSelOnly = false;
            return mrOk;
        });
        const QByteArray before = Contents(File);
        TArtworkExport::HoldMetafileWriting = true;
        Turns = 0;
        FTurner.start();
        bool ran = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* p = Progress();
            if (ran || Turns < 50 || !p)
                return;
            ran = true;
            EXPECT_EQ(Contents(File), before); // nothing written while held
            While(p);
        });
        watch.start();
        F()->Export().ExportArtwork();
        watch.stop();
        FTurner.stop();
        TArtworkExport::HoldMetafileWriting = false;
        EXPECT_TRUE(ran);
    }

    int Turns = 0;

private:
    QTimer FTurner;
};

// Let go, the writing ends and the file holds the export.
TEST_F(ExportTurnsTest, TheFileIsWrittenWhileTheWindowTurns)
{
    for (const char* ext : {"svg", "pdf"}) {
        SCOPED_TRACE(ext);
        const QString file = Dir.filePath(QStringLiteral("turns.") + QLatin1String(ext));
        HeldExport(QLatin1String(ext), file, [](QProgressDialog*) { TArtworkExport::HoldMetafileWriting = false; });
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(64);
        EXPECT_TRUE(QLatin1String(ext) == QLatin1String("svg") ? head.contains("<svg") || head.startsWith("<?xml")
                                                                : head.startsWith("%PDF"))
            << head.toStdString();
        EXPECT_TRUE(F()->Export().LastWriteTurns().ProgressShown);
        EXPECT_FALSE(F()->Export().LastWriteTurns().Cancelled);
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// Cancel in the progress window writes nothing, and an earlier file of that name stays as it was.
TEST_F(ExportTurnsTest, CancelWhileTheFileIsWrittenLeavesNoFile)
{
    const QString file = Dir.filePath(QStringLiteral("cancelled.svg"));
    const QString earlier = Dir.filePath(QStringLiteral("earlier.svg"));
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    for (const QString& name : {file, earlier}) {
        HeldExport(QStringLiteral("svg"), name, [](QProgressDialog* p) {
            auto* cancel = p->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        EXPECT_TRUE(F()->Export().LastWriteTurns().Cancelled);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    EXPECT_TRUE(Dialogs->Messages.empty());
    // The window goes on: a later export writes its file.
    const QString later = Dir.filePath(QStringLiteral("later.svg"));
    HeldExport(QStringLiteral("svg"), later, [](QProgressDialog*) { TArtworkExport::HoldMetafileWriting = false; });
    EXPECT_TRUE(QFileInfo::exists(later));
}

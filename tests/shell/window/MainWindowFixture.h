#pragma once
// The main window in an offscreen session with its own data folder, a program folder holding a copy
// of the shipped resources, scripted dialogs and a fresh hub. The page host is left out (WebEngine's
// processes are exercised by the web host's own tests and the two-process start test).
#include "document/DocFixtures.h"
#include "controls/menu/AppIdleHook.h"
#include "controls/menu/MenuTree.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "cutting/KestoCuttersClass.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/ShellFolders.h"
#include "shell/window/MainWindow.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "text/ui/SVGLoadDlg.h"
#include "tracing/ui/ContourTraceDlg.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// The online services' object for a test's length, every address it may ask pointed at a local port
// that refuses at once: a window test never reaches the network (a name lookup would wait on the
// machine's resolver and leaves its buffers to the leak checker).
struct TOfflineServicesApi {
    TOfflineServicesApi()
    {
        CreateKestoApi();
        TOnlineAddresses a = KestoApi()->Addresses();
        a.OnlineProbe = QStringLiteral("https://127.0.0.1:1/probe");
        a.UpdateServer = QStringLiteral("https://127.0.0.1:1");
        KestoApi()->SetAddresses(a);
    }
    ~TOfflineServicesApi() { FreeKestoApi(); }
    TOfflineServicesApi(const TOfflineServicesApi&) = delete;
    TOfflineServicesApi& operator=(const TOfflineServicesApi&) = delete;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", Dir.path().toUtf8());
        ProgDir = Dir.filePath(QStringLiteral("prog"));
        CopyResources(ProgDir + QStringLiteral("/Resources"));
        SetProgramDirOverride(ProgDir);
        TransMan().SetBaseDir(GetResourceSubDir(QStringLiteral("System")));
        TransMan().SetCurrLang(QStringLiteral("en"));
        ResetShapeUnitState();
        ResetPaperSizes();
        ResetGlobalWorkSpace();
        ResetGlobalPropertyHub();
        ResetGlobalCutterList();
        ResetImageInState(); // the picture import's last resolution, which a test before may have chosen
        FreeGlobalDocEditor();
        auto s = std::make_unique<TScriptedDialogService>();
        Dialogs = s.get();
        SetDialogService(std::move(s));
        TMainWindow::NoBrowser = true;
    }
    void TearDown() override
    {
        Win.reset();
        FreeGlobalDocEditor();
        SetDialogService(nullptr);
        SetProgramDirOverride(QString());
        TransMan().SetCurrLang(QStringLiteral("en"));
    }

    static void CopyResources(const QString& To)
    {
        const QString from = QStringLiteral(CORVANE_RESOURCES);
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(from).relativeFilePath(f);
            QDir().mkpath(QFileInfo(To + QLatin1Char('/') + rel).path());
            QFile::copy(f, To + QLatin1Char('/') + rel);
        }
    }

    // Makes and shows the window; what waited for it to show has started and the first idle pass
    // has run when it returns.
    void Open(const QString& StartFile = QString())
    {
        ExpectNoNetworkReach();
        Win = std::make_unique<TMainWindow>(StartFile.isEmpty() ? QStringList() : QStringList{StartFile});
        Win->resize(1200, 800);
        Win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Win->StartedAfterShowing(); }, 20000));
        Idle();
    }
    // The services' object, when a test made one, asks only this machine.
    static void ExpectNoNetworkReach()
    {
        if (!KestoApi())
            return;
        for (const QString& url : {KestoApi()->Addresses().OnlineProbe, KestoApi()->Addresses().UpdateServer})
            EXPECT_EQ(QUrl(url).host(), QStringLiteral("127.0.0.1")) << "a window test would reach " << url.toStdString();
    }
    // A design of one rectangle, made and saved to File by a first session that then closes: the
    // next Open starts a fresh window, as a second run of the program would.
    void SaveRectInAFirstSession(const QString& File, float x0, float y0, float x1, float y1)
    {
        Open();
        TEditingFrame* f = Win->EditFrame();
        Win->ShowEditor();
        f->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(x0, y0, x1, y1));
        f->ShapeListUndo().EndChange(true);
        ASSERT_TRUE(f->DesignFiles().SaveDoctoFile(GlobalDocEditor()->CurrDoc(), File, false, 0));
        EXPECT_TRUE(Win->close());
        Win.reset();
        FreeGlobalDocEditor();
        ResetGlobalPropertyHub();
    }
    void Idle()
    {
        QCoreApplication::processEvents();
        GlobalPropertyHub().StateChanged();
        Win->DoIdle();
    }
    bool Published(const char* id) const { return GlobalPropertyHub().PeekActionVal(PropID(id)) != nullptr; }
    // The top-level menu whose text is Caption (ampersands ignored), or null.
    QAction* TopMenu(const QString& Caption) const
    {
        for (QAction* a : Win->MenuBar1()->actions())
            if (QString(a->text()).remove(QLatin1Char('&')) == Caption)
                return a;
        return nullptr;
    }
    QString SettingsFile() const { return GetSettingsFile(); }
    // Answers the next picture import as a user would: print and cut, then the trace wizard's steps
    // clicked through to the end.
    void AnswerPrintAndCutTrace()
    {
        Dialogs->PushFormHandler([](QDialog& d) {
            auto* in = dynamic_cast<TImageImportDlg*>(&d);
            if (!in)
                return mrCancel;
            in->rPrintAndCut->setChecked(true);
            in->dNextClick();
            return mrOk;
        });
        Dialogs->PushFormHandler([](QDialog& d) {
            auto* w = dynamic_cast<TContourTraceDlg*>(&d);
            if (!w)
                return mrCancel;
            w->show();
            for (int step = 0; step < 3 && w->isVisible(); ++step)
                QTest::mouseClick(w->btnNext, Qt::LeftButton);
            return TModalResult(w->result());
        });
    }

    // Answers the next SVG import dialog with editable artwork, as a user would.
    void AnswerEditableSvgImport()
    {
        Dialogs->PushFormHandler([](QDialog& d) {
            auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
            if (!svg)
                return mrCancel;
            svg->rEditableSVG->setChecked(true);
            svg->dNextClick();
            return svg->FinalSvg() ? mrOk : mrCancel;
        });
    }

    QTemporaryDir Dir;
    QString ProgDir;
    TScriptedDialogService* Dialogs = nullptr;
    std::unique_ptr<TMainWindow> Win;
};

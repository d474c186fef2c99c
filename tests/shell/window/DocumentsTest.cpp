// Documents on the main window: one tab per document following the current one, closing the last
// tab, drops, the recent-files page (escaped, only items with previews) and the pages' calls that
// open recent files, pages and links.
#include "MainWindowFixture.h"
#include "editor/job/DesignFiles.h"
#include "editor/job/PreviewPrefetch.h"

#include "controls/menu/RecentFileUtils.h"
#include "document/LogoGroup.h"
#include "document/ShapeDoc.h"
#include "document/files/KvrArchive.h"
#include "platform/Stream.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "foundation/ui/PlatformExtensions.h"
#include "foundation/text/TransText.h"
#include "foundation/QStringPrint.h"

#include <QBuffer>
#include <QApplication>
#include <QTimer>
#include <QMimeData>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>

class DocumentsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetShellUrlOpener([this](const QUrl& u) {
            Opened << u.toString();
            return true;
        });
    }
    void TearDown() override
    {
        SetShellUrlOpener(nullptr);
        MainWindowTest::TearDown();
    }
    // A saved design with one rectangle; the window stays on the editing face.
    QString SaveDesign(const QString& Name)
    {
        TEditingFrame* f = Win->EditFrame();
        Win->ShowEditor();
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        f->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 50, 50));
        f->ShapeListUndo().EndChange(true);
        const QString file = Dir.filePath(Name);
        GlobalDocEditor()->CurrDoc()->SetDocFilename(file);
        EXPECT_TRUE(f->DesignFiles().SaveCurrentDoc());
        Idle();
        return file;
    }
    // A design of Shapes rectangles in a row, Step apart and Height tall, as a file in the test's folder.
    QString WriteRowDesign(const QString& Name, int Shapes, float Step, float Height)
    {
        auto doc = MakeRef<TShapeDoc>();
        for (int i = 0; i < Shapes; ++i)
            doc->ShapeList()->Add(MakeRectShape(10 + Step * float(i), 10, 25 + Step * float(i), Height).Detach());
        ResetRecordIDCounter();
        TMemoryStream body;
        doc->SaveToStream(body);
        QByteArray archive;
        EXPECT_TRUE(BuildKvrArchive(body.Data(), QByteArray(), archive));
        QFile f(Dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size());
        return f.fileName();
    }
    QStringList TabTexts() const
    {
        QStringList t;
        for (int i = 0; i < Win->MyTabs()->count(); ++i)
            t << Win->MyTabs()->tabText(i);
        return t;
    }
    void Drop(const QStringList& Files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : Files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        // The drop goes where the drag entered and was accepted, as from a file manager.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(Win.get(), &enter);
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(Win.get(), &drop);
    }
    // A language "xx" of the given messages beside the shipped ones, installed.
    void WriteTestLanguage(const QByteArray& Messages)
    {
        QFile f(ProgDir + QStringLiteral("/Resources/System/xx.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Info]\nLanguage=Test\nCode=xx\n\n[Messages]\n" + Messages);
        f.close();
        TransMan().ReloadInstalledLanguages();
    }
    // Tight (5 mm) or wide page margins taken in the preferences, the view drawn again with them.
    void TakeTightMargins(bool Tight)
    {
        Dialogs->PushFormHandler([Tight](QDialog& d) {
            if (auto* p = dynamic_cast<TPreferencesDlg*>(&d))
                p->cSmallMargins->setChecked(Tight);
            return mrOk;
        });
        GlobalPropertyHub().TriggerAction(PropID("AID_SetPrefs"), nullptr);
        for (int i = 0; i < 2; ++i) {
            Win->EditFrame()->doRedraw();
            Idle();
        }
    }
    // A saved design on a printed page with tight margins: Shapes, then a print-and-cut group inside
    // the page's printable area with either margins (the print bounds stay) but within the print
    // marks' room of the wide ones.
    QString SavePrintCutGroupNearThePageEdge(const QString& Name, std::vector<TRefPtr<TShape>> Shapes)
    {
        const QString file = SaveDesign(Name);
        TEditingFrame* f = Win->EditFrame();
        GlobalPropertyHub().SetProperty(std::make_unique<TDataBool>(PropID("PID_bPageIsPaper"), true), 0);
        Idle();
        EXPECT_TRUE(UserPaperSize().Enabled);
        TakeTightMargins(true);
        auto members = MakeRef<TRefList>();
        AddShapeOwned(*members, MakeRectShape(20, 20, 60, 40, 0xFFC02020));
        Shapes.push_back(MakeRef<TLogoGroup>(MakeRectCurve(19, 19, 61, 41), members.Get()));
        f->ShapeListUndo().BeginChange(false);
        f->ShapeList()->FreeRefs();
        for (TRefPtr<TShape>& s : Shapes)
            AddShapeOwned(*f->ShapeList(), std::move(s));
        f->ShapeListUndo().EndChange(true);
        f->doRedraw();
        Idle();
        return file;
    }
    TPreviewPrefetch& Ahead() const { return Win->EditFrame()->DesignFiles().PreviewPrefetch(); }
    // Starts drawing the preview ahead from nothing, a shape per slice; returns the pictures drawn before.
    int32_t StartDrawingAheadShapeByShape()
    {
        TPreviewPrefetch& ahead = Ahead();
        ahead.Forget();
        ahead.SetSliceShapes(1);
        const int32_t drawn = ahead.Drawn();
        ahead.Start();
        return drawn;
    }
    // Saves the open design to File and checks that its stored preview is the picture drawn now.
    std::unique_ptr<QImage> SaveExpectingThePreviewDrawnNow(const QString& File)
    {
        std::unique_ptr<QImage> now = Win->EditFrame()->DesignFiles().RenderPreview(600);
        if (!now) {
            ADD_FAILURE() << "no preview drawn";
            return nullptr;
        }
        GlobalPropertyHub().TriggerAction(PropID("AID_SaveDoc"), nullptr);
        Idle();
        EXPECT_FALSE(GlobalDocEditor()->CurrDoc()->GetChanged());
        EXPECT_TRUE(StoredPreviewIs(File, *now)) << "the stored preview is not the one drawn now";
        return now;
    }
    // The PREVIEW entry of File is the PNG of Picture.
    static bool StoredPreviewIs(const QString& File, const QImage& Picture)
    {
        QByteArray png;
        QBuffer buf(&png);
        QFile saved(File);
        return buf.open(QIODevice::WriteOnly) && Picture.save(&buf, "PNG") && saved.open(QIODevice::ReadOnly) &&
               ReadKvrEntry(saved.readAll(), "PREVIEW") == png;
    }
    QStringList Opened;
};

TEST_F(DocumentsTest, TabsFollowTheDocumentsAndClosingTheLastMakesANewOne)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("alpha.kvr"));
    const QString b = SaveDesign(QStringLiteral("beta.kvr"));
    Idle();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(Win->MyTabs()->currentIndex(), 1);
    // A press on the first tab makes its document current.
    Win->MyTabs()->setCurrentIndex(0);
    Idle();
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), a);
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [alpha.kvr]"));
    // Close both: the last close leaves one new untitled document.
    Win->MyTabsCloseTab(0);
    Idle();
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("beta")});
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), b);
    Win->MyTabsCloseTab(0);
    Idle();
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    EXPECT_TRUE(GlobalDocEditor()->CurrDoc()->DocFilename().isEmpty());
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Untitled")});
}

// Opening a design draws its shapes into the view once: also from the start face, where showing the
// editing face resizes the canvas and its settling draws the view at the new size anyway.
TEST_F(DocumentsTest, OpeningADesignDrawsItsShapesOnce)
{
    Open();
    const struct {
        const char* Name;
        int Shapes;
    } cases[] = {{"from-start-face.kvr", 3}, {"on-editing-face.kvr", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = WriteRowDesign(QString::fromLatin1(c.Name), c.Shapes, 20, 40);
        const int64_t drawn = Win->EditFrame()->BackgroundShapesDrawn();
        Win->LoadFile(file);
        ASSERT_EQ(Win->EditFrame()->ShapeList()->Count(), c.Shapes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->EditFrame()->View().ResizeSettlePending(); }, 30000));
        Idle();
        QTest::qWait(20);
        EXPECT_EQ(Win->EditFrame()->BackgroundShapesDrawn() - drawn, c.Shapes);
    }
}

// Opening a design fits the view to it and draws the background once: the face's set-up on the way
// (docking the canvas, the switch to the editing face) fits and draws the old view once, and the view
// ends as a zoom to all of the new design leaves it.
TEST_F(DocumentsTest, OpeningADesignFitsAndDrawsTheViewOnce)
{
    Open();
    const struct {
        const char* Name;
        int Shapes;
        int64_t Fits, Renders; // the face's set-up, then the design's
    } cases[] = {{"from-start-face.kvr", 3, 2, 2}, {"on-editing-face.kvr", 5, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = WriteRowDesign(QString::fromLatin1(c.Name), c.Shapes, 30, 60);
        TEditingFrame* f = Win->EditFrame();
        const int64_t fits = f->View().ZoomAllFits(), renders = f->BackgroundRenders();
        Win->LoadFile(file);
        ASSERT_EQ(f->ShapeList()->Count(), c.Shapes);
        EXPECT_EQ(f->View().ZoomAllFits() - fits, c.Fits);
        EXPECT_EQ(f->BackgroundRenders() - renders, c.Renders);
        // What the view shows is a zoom to all of the design.
        const float vs = f->View().ViewScale(), vx = f->View().ViewX(), vy = f->View().ViewY();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->View().ResizeSettlePending(); }, 30000));
        Idle();
        f->View().doZoomAll(0);
        EXPECT_EQ(f->View().ViewScale(), vs);
        EXPECT_EQ(f->View().ViewX(), vx);
        EXPECT_EQ(f->View().ViewY(), vy);
    }
}

TEST_F(DocumentsTest, ReorderedTabsOrderTheDocuments)
{
    Open();
    SaveDesign(QStringLiteral("one.kvr"));
    SaveDesign(QStringLiteral("two.kvr"));
    Idle();
    Win->MyTabs()->moveTab(1, 0);
    Idle();
    const TReleaseList& docs = GlobalDocEditor()->MDocList();
    ASSERT_EQ(docs.Count(), 2);
    EXPECT_EQ(QFileInfo(docs.ItemAs<TShapeDoc>(0)->DocFilename()).fileName(), QStringLiteral("two.kvr"));
    EXPECT_EQ(QFileInfo(docs.ItemAs<TShapeDoc>(1)->DocFilename()).fileName(), QStringLiteral("one.kvr"));
}

TEST_F(DocumentsTest, DropsQueueTheFirstAcceptedFile)
{
    Open();
    Drop({Dir.filePath(QStringLiteral("notes.txt")), Dir.filePath(QStringLiteral("logo.png")),
          Dir.filePath(QStringLiteral("b.svg"))});
    EXPECT_EQ(Win->PendingLoadFiles(), QStringList{Dir.filePath(QStringLiteral("logo.png"))});
    Drop({Dir.filePath(QStringLiteral("scan.tiff")), Dir.filePath(QStringLiteral("old.cdoc"))});
    EXPECT_EQ(Win->PendingLoadFiles(), QStringList{Dir.filePath(QStringLiteral("logo.png"))});
    // Cut mode refuses drops.
    GlobalDocEditor()->SetIsCutMode(true);
    EXPECT_FALSE(Win->AcceptsDrop({QStringLiteral("x.kvr")}));
    GlobalDocEditor()->SetIsCutMode(false);
    EXPECT_TRUE(Win->AcceptsDrop({QStringLiteral("x.KVR")}));
}

TEST_F(DocumentsTest, DroppedDesignOpensInTheIdlePass)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("dropped.kvr"));
    GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
    Idle();
    ASSERT_NE(GlobalDocEditor()->CurrDoc()->DocFilename(), a);
    Drop({a});
    Win->DoIdle();
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), a);
    EXPECT_TRUE(Win->PendingLoadFiles().isEmpty());
}

TEST_F(DocumentsTest, RecentFilesPageEscapesWhatItShowsAndSkipsItemsWithoutPreview)
{
    Open();
    TMruList* mru = GlobalMruList();
    const QString thumbs = Dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    auto add = [&](const QString& job, const QString& name, bool withThumb) {
        auto* item = new TMruItem;
        item->JobFilename = Dir.filePath(job);
        item->JobName = name;
        item->PrevFilename = thumbs + QLatin1Char('/') + job + QStringLiteral(".png");
        if (withThumb) {
            QFile f(item->PrevFilename);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        mru->AddMru(item, false);
    };
    add(QStringLiteral("a&b.kvr"), QStringLiteral("<script>alert(1)</script>"), true);
    add(QStringLiteral("hidden.kvr"), QStringLiteral("Hidden"), false);
    const QString page = Win->BuildRecentFilesPage();
    ASSERT_FALSE(page.isEmpty());
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<script>alert")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("Hidden")));
    EXPECT_FALSE(html.contains(QStringLiteral("<RECENT_FILE_ITEMS/>")));
    // The key is the percent-encoded path: "&" cannot split the host call.
    EXPECT_TRUE(html.contains(QStringLiteral("key=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(Dir.filePath(QStringLiteral("a&b.kvr"))))));
}

// The recent-files page as written now.
QString RecentPageText()
{
    QFile f(GetAppDataDir() + QStringLiteral("/RecentFiles/recentfiles.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The page's own texts that an English page shows; none is left in another language.
const char* const KEnglishPageTexts[] = {"Recent Files", "No recent designs", "Open Sign", " bytes", "lang=\"en\"",
                                         "12/15/2026", "PM"};

TEST_F(DocumentsTest, RecentFilesPageFollowsTheChosenLanguage)
{
    Open();
    // A listed design of 12345 bytes, last changed on 15 December 2026 at 17:30 local time. Its size
    // and unit are joined by a non-breaking space, so the card never breaks between them.
    const QString job = Dir.filePath(QStringLiteral("job.kvr"));
    {
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(12345, 'x')), 12345);
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(17, 30)), QFileDevice::FileModificationTime));
    }
    QDir().mkpath(Dir.filePath(QStringLiteral("thumbs")));
    auto* item = new TMruItem;
    item->JobFilename = job;
    item->JobName = QStringLiteral("Sign");
    item->PrevFilename = Dir.filePath(QStringLiteral("thumbs/job.png"));
    {
        QFile f(item->PrevFilename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    GlobalMruList()->AddMru(item, false);
    Win->DoRecentDocs();
    const QString pageUrl = Win->LastNavUrl();
    ASSERT_TRUE(pageUrl.endsWith(QStringLiteral("/recentfiles.html"))) << pageUrl.toStdString();
    ASSERT_TRUE(RecentPageText().contains(QStringLiteral("Recent Files")));

    // A language switch writes the page again in that language while it is shown.
    const struct {
        const char* Lang;
        const char* Heading;
        const char* Empty;
        const char* Hint;
        const char* Date;
        const char* Size;
    } cases[] = {
        {"de", "<h1>Zuletzt verwendete Dateien</h1>", "Noch keine zuletzt verwendeten Designs.", "title=\"Sign öffnen\"",
         "15.12.2026 17:30", "12.345\u00a0Bytes"},
        {"fr", "<h1>Fichiers récents</h1>", "Aucun design récent pour l’instant.", "title=\"Ouvrir Sign\"",
         "15/12/2026 17:30", "12\u202f345\u00a0octets"},
        {"en", "<h1>Recent Files</h1>", "No recent designs yet.", "title=\"Open Sign\"", "12/15/2026 5:30 PM",
         "12,345\u00a0bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lang);
        const QString lang = QString::fromLatin1(c.Lang);
        Win->SetCurrLanguage(lang, false);
        Idle();
        ASSERT_EQ(TransMan().CurrentLang(), lang);
        const QString html = RecentPageText();
        EXPECT_TRUE(html.contains(QStringLiteral("lang=\"") + lang + QLatin1Char('"')));
        for (const char* text : {c.Heading, c.Empty, c.Hint, c.Date, c.Size})
            EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
        if (lang != QStringLiteral("en")) {
            // The test's folders have random names that may hold any of them ("PM"), as they
            // stand and percent-encoded in the cards' keys.
            QString texts = html;
            for (const QString& path : {Dir.path(), GetAppDataDir()})
                texts.remove(path).remove(QString::fromLatin1(QUrl::toPercentEncoding(path)));
            for (const char* text : KEnglishPageTexts)
                EXPECT_FALSE(texts.contains(QString::fromUtf8(text))) << text;
        }
        // No mark of the templates is left unfilled, no script writes texts of its own.
        EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("\\([A-Z_]+\\)"))));
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        EXPECT_EQ(Win->LastNavUrl(), pageUrl);
    }
    // Away from the page a switch does not bring it back.
    Win->LoadWebPage(0);
    const QString other = Win->LastNavUrl();
    ASSERT_NE(other, pageUrl);
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    EXPECT_TRUE(RecentPageText().contains(QStringLiteral("Zuletzt verwendete Dateien")));
    EXPECT_EQ(Win->LastNavUrl(), other);
}

// Templates an earlier program put in the data folder give way to the shipped ones.
TEST_F(DocumentsTest, RecentFilesPageReplacesTemplatesAnEarlierProgramLeft)
{
    Open();
    const QString dir = GetAppDataDir() + QStringLiteral("/RecentFiles");
    const struct {
        const char* Name;
        const char* Text;
    } old[] = {
        {"recent.template", "<html lang=\"en\"><title>Corvane - Recent Files</title><h1>Recent Files</h1>"
                            "<main><RECENT_FILE_ITEMS/></main></html>"},
        {"recentitem.template", "<a class=\"item\" title=\"(TITLE)\">(TITLE) (FILE_SIZE) bytes</a>"},
    };
    for (const auto& t : old) {
        QFile f(dir + QLatin1Char('/') + QString::fromLatin1(t.Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(t.Text);
    }
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    const QString html = RecentPageText();
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Zuletzt verwendete Dateien</h1>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Recent Files")));
}

// A translation with markup characters goes in as text, in the page's texts and its attributes.
TEST_F(DocumentsTest, RecentFilesPageEscapesTranslatedTexts)
{
    Open();
    WriteTestLanguage(
        QByteArray("R=Recent Files\nL=<b>Recent</b> & \"files\"\n"
                   "R=No recent designs yet. Saved designs appear here.\nL=<img src=x onerror=alert(1)> & none\n"
                   "R=Open [name]\nL=\"><script>x</script> [name]\n"
                   "R=[size] bytes\nL=[size] <u>B</u>\n"));
    const QString thumbs = Dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    auto* item = new TMruItem;
    item->JobFilename = Dir.filePath(QStringLiteral("a.kvr"));
    item->JobName = QStringLiteral("A&B");
    item->PrevFilename = thumbs + QStringLiteral("/a.png");
    {
        QFile f(item->PrevFilename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    GlobalMruList()->AddMru(item, false);
    Win->SetCurrLanguage(QStringLiteral("xx"), false);
    ASSERT_EQ(TransMan().CurrentLang(), QStringLiteral("xx"));
    const QString html = QString::fromUtf8([&] {
        QFile f(Win->BuildRecentFilesPage());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    ASSERT_FALSE(html.isEmpty());
    for (const char* escaped : {"<h1>&lt;b&gt;Recent&lt;/b&gt; &amp; &quot;files&quot;</h1>",
                                "<title>Corvane - &lt;b&gt;Recent&lt;/b&gt; &amp; &quot;files&quot;</title>",
                                "&lt;img src=x onerror=alert(1)&gt; &amp; none",
                                "title=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt; A&amp;B\"", "0\u00a0&lt;u&gt;B&lt;/u&gt;"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(escaped))) << escaped;
    for (const char* raw : {"<b>", "<img src=x", "<script", "<u>", "\"files\""})
        EXPECT_FALSE(html.contains(QString::fromUtf8(raw))) << raw;
}

TEST_F(DocumentsTest, PageCallsOpenOnlyListedRecentFilesAndWebLinks)
{
    Open();
    const QString listed = SaveDesign(QStringLiteral("listed.kvr"));
    // A design file that exists but is not in the recent-files list.
    const QString other = Dir.filePath(QStringLiteral("other.kvr"));
    ASSERT_TRUE(QFile::copy(listed, other));
    GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
    Idle();
    auto call = [&](const QString& c) {
        TMessageBus::Global().Post(URLNOTIFYMSG, c);
        QCoreApplication::processEvents();
    };
    call(QStringLiteral("hostapp:x?action=do_recent_file&&key=") + QString::fromLatin1(QUrl::toPercentEncoding(other)));
    EXPECT_NE(GlobalDocEditor()->CurrDoc()->DocFilename(), other);
    call(QStringLiteral("hostapp:x?action=do_recent_file&&key=") +
         QString::fromLatin1(QUrl::toPercentEncoding(listed)));
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), listed);

    call(QStringLiteral("hostapp:x?action=open_link_in_browser&&url=file:///etc/passwd"));
    call(QStringLiteral("hostapp:x?action=open_link_in_browser&&url=javascript:alert(1)"));
    EXPECT_TRUE(Opened.isEmpty());
    call(QStringLiteral("hostapp:x?action=open_link_in_browser&&url=https://example.org/help"));
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/help")});
    // An installer link asks first and goes only over https.
    Dialogs->PushMessageResult(mrYes);
    call(QStringLiteral("https://example.org/Setup.EXE"));
    EXPECT_EQ(Opened.size(), 2);
    call(QStringLiteral("http://example.org/Setup.exe"));
    EXPECT_EQ(Opened.size(), 2);
    call(QStringLiteral("https://example.org/pack.zip"));
    EXPECT_EQ(Opened.size(), 2);
}

TEST_F(DocumentsTest, EmbeddedTabNamesChooseTheirOfflinePage)
{
    Open();
    auto call = [&](const QString& c) {
        TMessageBus::Global().Post(URLNOTIFYMSG, c);
        QCoreApplication::processEvents();
    };
    call(QStringLiteral("hostapp:x?action=open_embedded_tab&&tab=design-library"));
    EXPECT_TRUE(Win->LastNavUrl().endsWith(QStringLiteral("/OfflinePages/design-library.html")))
        << Win->LastNavUrl().toStdString();
    const QString before = Win->LastNavUrl();
    call(QStringLiteral("hostapp:x?action=open_embedded_tab&&tab=Home"));
    EXPECT_EQ(Win->LastNavUrl(), before);
    call(QStringLiteral("hostapp:x?action=open_embedded_tab&&tab=home"));
    EXPECT_TRUE(Win->LastNavUrl().endsWith(QStringLiteral("/OfflinePages/index.html")));
    EXPECT_EQ(TMainWindow::PageIndexOfName(QStringLiteral("my-page")), 6);
    EXPECT_EQ(TMainWindow::PageIndexOfName(QStringLiteral("")), -1);
}

// The page shown now, read from its file.
QString ShownPageText(const QString& Url)
{
    QFile f(QUrl(Url).toLocalFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The English words of the offline pages; none is left in another language.
const char* const KEnglishOfflineTexts[] = {
    "Home",    "Welcome to",      "Tutorials",    "Design Library", "Material Library", "Your cutter",
    "My Page", "the computer is", "Offline page", "Press DESIGN",   "File menu",        "lang=\"en\""};

TEST_F(DocumentsTest, OfflinePagesFollowTheChosenLanguage)
{
    Open();
    const struct {
        const char* Lang;
        int Page;
        const char* Title;
        const char* Heading;
        const char* Text;
    } cases[] = {
        {"en", 0, "Home", "Welcome to Corvane",
         "Design, weld and cut vinyl artwork for your Talvo or Merixa cutter. Press DESIGN in the side panel to open "
         "the design area; your recent designs open from the File menu."},
        {"en", 1, "Tutorials", "Tutorials", "Step-by-step tutorials are shown here when the computer is online."},
        {"en", 2, "Inspiration", "Inspiration", "Project ideas are shown here when the computer is online."},
        {"en", 3, "Design Library", "Design Library", "The design library is available when the computer is online."},
        {"en", 4, "Material Library", "Material Library",
         "Cut settings for materials are shown here when the computer is online."},
        {"en", 5, "Cutter", "Your cutter",
         "Connect a Talvo cutter over USB or Wi-Fi, or a Merixa cutter over USB, then send designs from the design "
         "area."},
        {"en", 6, "My Page", "My Page", "Your account page is available when the computer is online."},
        {"de", 0, "Startseite", "Willkommen bei Corvane",
         "Gestalten, verschweißen und schneiden Sie Vinyl-Motive für Ihren Talvo- oder Merixa-Schneideplotter. "
         "Drücken Sie in der Seitenleiste auf DESIGN, um den Designbereich zu öffnen; Ihre zuletzt verwendeten "
         "Designs öffnen Sie über das Menü „Datei“."},
        {"de", 3, "Design-Bibliothek", "Design-Bibliothek",
         "Die Design-Bibliothek ist verfügbar, wenn der Computer online ist."},
        {"de", 5, "Schneideplotter", "Ihr Schneideplotter",
         "Schließen Sie einen Talvo-Schneideplotter über USB oder WLAN oder einen Merixa-Schneideplotter über USB an "
         "und senden Sie dann Designs aus dem Designbereich."},
        {"fr", 0, "Accueil", "Bienvenue dans Corvane",
         "Créez, soudez et découpez des motifs en vinyle pour votre plotter Talvo ou Merixa. Appuyez sur DESIGN dans "
         "le panneau latéral pour ouvrir la zone de design ; vos designs récents s’ouvrent depuis le menu Fichier."},
        {"fr", 4, "Bibliothèque de matériaux", "Bibliothèque de matériaux",
         "Les réglages de découpe des matériaux s’affichent ici lorsque l’ordinateur est en ligne."},
        {"fr", 6, "Ma page", "Ma page", "Votre page de compte est disponible lorsque l’ordinateur est en ligne."},
    };
    const struct {
        const char* Lang;
        const char* Note;
    } notes[] = {
        {"en", "Offline page. Corvane\u2122 shows the online pages when the computer is connected."},
        {"de", "Offline-Seite. Corvane\u2122 zeigt die Online-Seiten an, wenn der Computer verbunden ist."},
        {"fr", "Page hors ligne. Corvane\u2122 affiche les pages en ligne lorsque l’ordinateur est connecté."},
    };
    for (const auto& n : notes) {
        SCOPED_TRACE(n.Lang);
        const QString lang = QString::fromLatin1(n.Lang);
        // A switch while an offline page is shown writes it again in the new language.
        Win->LoadWebPage(5);
        const QString shown = Win->LastNavUrl();
        Win->SetCurrLanguage(lang, false);
        ASSERT_EQ(TransMan().CurrentLang(), lang);
        EXPECT_EQ(Win->LastNavUrl(), shown);
        for (const auto& c : cases) {
            if (c.Lang == lang && c.Page == 5) {
                EXPECT_TRUE(ShownPageText(shown).contains(QStringLiteral("<h1>") + QString::fromUtf8(c.Heading) +
                                                          QStringLiteral("</h1>")));
            }
        }
        for (int page = 0; page < 7; ++page) {
            SCOPED_TRACE(page);
            Win->LoadWebPage(page);
            const QString html = ShownPageText(Win->LastNavUrl());
            ASSERT_FALSE(html.isEmpty()) << Win->LastNavUrl().toStdString();
            EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"") + lang + QStringLiteral("\">")));
            EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"note\">") + QString::fromUtf8(n.Note) +
                                      QStringLiteral("</p>")));
            for (const auto& c : cases)
                if (c.Lang == lang && c.Page == page) {
                    EXPECT_TRUE(html.contains(QStringLiteral("<title>Corvane - ") + QString::fromUtf8(c.Title) +
                                              QStringLiteral("</title>")));
                    EXPECT_TRUE(
                        html.contains(QStringLiteral("<h1>") + QString::fromUtf8(c.Heading) + QStringLiteral("</h1>")));
                    EXPECT_TRUE(
                        html.contains(QStringLiteral("<p>") + QString::fromUtf8(c.Text) + QStringLiteral("</p>")));
                }
            if (lang != QStringLiteral("en")) {
                for (const char* text : KEnglishOfflineTexts)
                    EXPECT_FALSE(html.contains(QString::fromUtf8(text))) << text;
            }
            EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("\\([A-Z_]+\\)"))));
        }
    }
    // Away from the offline pages a switch does not bring one back.
    Win->DoRecentDocs();
    const QString other = Win->LastNavUrl();
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    EXPECT_EQ(Win->LastNavUrl(), other);
}

// The home page names the side button and the menu as the program shows them in each language.
TEST_F(DocumentsTest, OfflineHomePageNamesTheButtonAndMenuAsShown)
{
    Open();
    for (const char* code : {"de", "da", "nl", "fr", "es", "it"}) {
        SCOPED_TRACE(code);
        Win->SetCurrLanguage(QString::fromLatin1(code), false);
        ASSERT_EQ(TransMan().CurrentLang(), QString::fromLatin1(code));
        Win->LoadWebPage(0);
        const QString html = ShownPageText(Win->LastNavUrl());
        const QString button = TransStr(QStringLiteral("(__DESIGN__)"));
        const QString menu = TransMan().TranslateMenu(QStringLiteral("MID_FILE"));
        ASSERT_FALSE(menu.isEmpty());
        EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<p>[^<]*\\b") +
                                                     QRegularExpression::escape(button) + QStringLiteral("\\b"))))
            << button.toStdString();
        EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<p>[^<]*\\b") + QRegularExpression::escape(menu) +
                                                     QStringLiteral("\\b"))))
            << menu.toStdString();
    }
}

// A translation with markup characters goes into the offline pages as text.
TEST_F(DocumentsTest, OfflinePagesEscapeTranslatedTexts)
{
    Open();
    WriteTestLanguage(
        QByteArray("R=Home\nL=<b>Home</b> & \"start\"\n"
                   "R=Welcome to Corvane\nL=</h1><script>alert(1)</script>\n"
                   "R=Design, weld and cut vinyl artwork for your Talvo or Merixa cutter. Press DESIGN in the side "
                   "panel to open the design area; your recent designs open from the File menu.\n"
                   "L=<img src=x onerror=alert(1)> & \"go\"\n"
                   "R=Offline page. Corvane\xe2\x84\xa2 shows the online pages when the computer is connected.\n"
                   "L=\"><i>offline</i> & more\n"));
    Win->SetCurrLanguage(QStringLiteral("xx"), false);
    ASSERT_EQ(TransMan().CurrentLang(), QStringLiteral("xx"));
    Win->LoadWebPage(0);
    const QString html = ShownPageText(Win->LastNavUrl());
    ASSERT_FALSE(html.isEmpty());
    for (const char* escaped : {"<title>Corvane - &lt;b&gt;Home&lt;/b&gt; &amp; &quot;start&quot;</title>",
                                "<h1>&lt;/h1&gt;&lt;script&gt;alert(1)&lt;/script&gt;</h1>",
                                "<p>&lt;img src=x onerror=alert(1)&gt; &amp; &quot;go&quot;</p>",
                                "<p class=\"note\">&quot;&gt;&lt;i&gt;offline&lt;/i&gt; &amp; more</p>"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(escaped))) << escaped;
    for (const char* raw : {"<b>", "<img", "<script", "<i>", "\"start\"", "\"go\""})
        EXPECT_FALSE(html.contains(QString::fromUtf8(raw))) << raw;
}

TEST_F(DocumentsTest, ClosingAsksOnlyForChangedDocumentsAndCancelKeepsTheRest)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("first.kvr"));
    const QString b = SaveDesign(QStringLiteral("second.kvr"));
    {
        // The second gains an unsaved rectangle.
        TEditingFrame* f = Win->EditFrame();
        f->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(60, 60, 90, 90));
        f->ShapeListUndo().EndChange(true);
        ASSERT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());
    }
    SaveDesign(QStringLiteral("third.kvr"));
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 3);
    ASSERT_FALSE(GlobalDocEditor()->CurrDoc()->GetChanged());
    const size_t asked = Dialogs->Messages.size();

    // The unchanged current one goes without a question; the changed one becomes current and asks.
    Dialogs->PushMessageResult(mrCancel);
    EXPECT_FALSE(Win->close());
    EXPECT_EQ(Dialogs->Messages.size(), asked + 1);
    EXPECT_TRUE(Win->isVisible());
    const TReleaseList& docs = GlobalDocEditor()->MDocList();
    ASSERT_EQ(docs.Count(), 2);
    EXPECT_EQ(docs.ItemAs<TShapeDoc>(0)->DocFilename(), a);
    EXPECT_EQ(docs.ItemAs<TShapeDoc>(1)->DocFilename(), b);
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), b);
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->ShapeList()->Count(), 2);
    // The tabs show the two that remain, the changed one current.
    Idle();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(Win->MyTabs()->currentIndex(), 1);

    // No: nothing more is asked and the window closes.
    Dialogs->PushMessageResult(mrNo);
    EXPECT_TRUE(Win->close());
    EXPECT_EQ(Dialogs->Messages.size(), asked + 2);
}

TEST_F(DocumentsTest, DesignLibraryPictureArrivingInCutModeLandsOnTheDesignScreen)
{
    Open();
    SaveDesign(QStringLiteral("base.kvr"));
    (void)QTest::qWaitFor([&] { return Win->SidePanel()->EditFade() >= 1; }, 30000);
    Win->SetCutMode(true);
    ASSERT_TRUE(Win->CutMode());
    const QString svg = Dir.filePath(QStringLiteral("content.svg"));
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>"
                "<rect x='2' y='2' width='36' height='16' fill='#2040c0'/></svg>");
    }
    // A page's download finishing while the user cuts: the design screen comes back with it.
    Win->DoDesignLibSVG(svg, QStringLiteral("Heart"));
    Idle();
    EXPECT_FALSE(Win->CutMode());
    EXPECT_FALSE(GlobalDocEditor()->IsCutMode());
    EXPECT_EQ(Win->EditFrame()->ShapeList()->Count(), 2);
}

namespace {
// Answers the first question only after a page's call arrived while it was open.
class PageCallDuringQuestion : public TScriptedDialogService {
public:
    TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t ctx) override
    {
        if (!Call.isEmpty()) {
            TMessageBus::Global().Post(URLNOTIFYMSG, std::exchange(Call, QString()));
            QCoreApplication::processEvents();
            CurrentAfterCall = GlobalDocEditor()->CurrDoc()->DocFilename();
        }
        return TScriptedDialogService::MessageDlg(msg, dlgType, buttons, ctx);
    }
    QString Call;
    QString CurrentAfterCall;
};
} // namespace

TEST_F(DocumentsTest, PageCallWhileTheSaveQuestionIsOpenWaitsAndYesSavesTheAskedDocument)
{
    Open();
    const QString listed = SaveDesign(QStringLiteral("listed.kvr"));
    GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
    const QString work = SaveDesign(QStringLiteral("work.kvr"));
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(70, 70, 90, 90));
    f->ShapeListUndo().EndChange(true);
    ASSERT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());
    QFile before(work);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();

    auto service = std::make_unique<PageCallDuringQuestion>();
    PageCallDuringQuestion* answers = service.get();
    answers->Call =
        QStringLiteral("hostapp:x?action=do_recent_file&&key=") + QString::fromLatin1(QUrl::toPercentEncoding(listed));
    answers->PushMessageResult(mrYes);
    Dialogs = answers;
    SetDialogService(std::move(service));

    // The listed file does not open under the question; Yes saves the document asked about.
    EXPECT_TRUE(Win->close());
    EXPECT_EQ(answers->CurrentAfterCall, work);
    QFile after(work);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() != saved) << "the changes answered Yes were not saved";
}

TEST_F(DocumentsTest, PageCallWhileTheSaveQuestionIsOpenRunsInTheIdlePassAfterCancel)
{
    Open();
    const QString listed = SaveDesign(QStringLiteral("listed.kvr"));
    GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(70, 70, 90, 90));
    f->ShapeListUndo().EndChange(true);

    auto service = std::make_unique<PageCallDuringQuestion>();
    PageCallDuringQuestion* answers = service.get();
    answers->Call =
        QStringLiteral("hostapp:x?action=do_recent_file&&key=") + QString::fromLatin1(QUrl::toPercentEncoding(listed));
    answers->PushMessageResult(mrCancel);
    Dialogs = answers;
    SetDialogService(std::move(service));

    EXPECT_FALSE(Win->close());
    EXPECT_TRUE(answers->CurrentAfterCall.isEmpty());
    Idle();
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), listed);
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

TEST_F(DocumentsTest, ClosingATabClosesItsOwnDocumentEvenBeforeTheTabsCaughtUp)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("alpha.kvr"));
    const QString b = SaveDesign(QStringLiteral("beta.kvr"));
    Idle();
    ASSERT_EQ(Win->MyTabs()->currentIndex(), 1);
    // The first document becomes current by another road; the idle pass has not run yet.
    Win->EditFrame()->SetActiveDoc(TRefObj::Borrow(GlobalDocEditor()->MDocList().ItemAs<TShapeDoc>(0)));
    ASSERT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), a);
    Win->MyTabsCloseTab(1);
    Idle();
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    EXPECT_EQ(GlobalDocEditor()->MDocList().ItemAs<TShapeDoc>(0)->DocFilename(), a);
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("alpha")});
}

// A large design opens while the window's event loop keeps turning, its body read a slice at a time;
// past a number of slices a progress window shows, whose Cancel leaves the documents as they were
// and says nothing.
TEST_F(DocumentsTest, ALargeDesignOpensWhileTheWindowTurnsAndCancelOpensNothing)
{
    Open();
    Win->ShowEditor();
    Idle();
    // Zigzag outlines of many points, enough for the progress window's slices and more.
    const int kShapes = 2000, kPoints = 600;
    QString file;
    {
        auto doc = MakeRef<TShapeDoc>();
        for (int i = 0; i < kShapes; ++i) {
            TBezierCurvePtr c = NewBezierCurve();
            c->BeginUpdate();
            for (int k = 0; k < kPoints; ++k) {
                const TPointF p{10 + 0.3f * float(k), 10 + 0.1f * float(i) + (k % 2 ? 2.0f : 0.0f)};
                k == 0 ? c->MoveTo(p) : c->Lineto(p);
            }
            c->EndUpdate();
            c->SetIsSolid(false);
            doc->ShapeList()->Add(MakeRef<TBezierShape>(std::move(c)).Detach());
        }
        ResetRecordIDCounter();
        TMemoryStream ms;
        doc->SaveToStream(ms);
        QByteArray archive;
        ASSERT_TRUE(BuildKvrArchive(ms.Data(), QByteArray(), archive));
        QFile f(Dir.filePath(QStringLiteral("large.kvr")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size());
        file = f.fileName();
    }
    QByteArray body;
    ASSERT_EQ(ReadKvrBodyFromFile(file, body), TKvrReadStatus::Ok);
    ASSERT_GT(body.size(), (kDesignOpenProgressAfterSlices + 4) * kDesignOpenSliceBytes);
    ASSERT_TRUE(QFile::copy(file, Dir.filePath(QStringLiteral("large-2.kvr"))));

    int turns = 0;
    QTimer counter;
    counter.setInterval(0);
    QObject::connect(&counter, &QTimer::timeout, [&] { ++turns; });
    bool cancel = false, sawProgress = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("DesignOpenProgress") && w->isVisible() && !sawProgress) {
                sawProgress = true;
                if (cancel)
                    if (auto* button = w->findChild<QPushButton*>())
                        QTest::mouseClick(button, Qt::LeftButton);
            }
    });
    counter.start();
    poll.start();

    Win->LoadFile(file);
    const TDesignOpenTurns opened = Win->EditFrame()->DesignFiles().LastOpenTurns();
    ASSERT_EQ(Win->EditFrame()->ShapeList()->Count(), kShapes);
    EXPECT_EQ(QFileInfo(GlobalDocEditor()->CurrDoc()->DocFilename()).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());
    const int32_t slices = int32_t(body.size() / kDesignOpenSliceBytes);
    EXPECT_GE(opened.Slices, slices);
    EXPECT_GE(turns, slices - 1) << "the window's thread waited for the whole body";
    EXPECT_TRUE(opened.ProgressShown);
    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(opened.Cancelled);

    // Cancelled in the progress window as soon as it shows.
    Idle();
    TShapeDoc* before = GlobalDocEditor()->CurrDoc();
    const int32_t docs = GlobalDocEditor()->MDocList().Count();
    cancel = true;
    sawProgress = false;
    const size_t messages = Dialogs->Messages.size();
    Win->LoadFile(Dir.filePath(QStringLiteral("large-2.kvr")));
    counter.stop();
    poll.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(Win->EditFrame()->DesignFiles().LastOpenTurns().Cancelled);
    EXPECT_LT(Win->EditFrame()->DesignFiles().LastOpenTurns().Slices, opened.Slices);
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs);
    EXPECT_EQ(GlobalDocEditor()->CurrDoc(), before);
    EXPECT_EQ(Win->EditFrame()->ShapeList()->Count(), kShapes);
    EXPECT_EQ(Dialogs->Messages.size(), messages) << "a cancel is no failure to report";
}

TEST_F(DocumentsTest, AnOpenDesignOpenedAgainIsActivatedNotDuplicated)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("alpha.kvr"));
    SaveDesign(QStringLiteral("beta.kvr"));
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
    // The same file by its own name and by another spelling of its path.
    const QString other = Dir.path() + QStringLiteral("/./sub/../alpha.kvr");
    QDir(Dir.path()).mkdir(QStringLiteral("sub"));
    for (const QString& name : {a, other}) {
        Win->LoadFile(name);
        Idle();
        EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2) << name.toStdString();
        EXPECT_EQ(QFileInfo(GlobalDocEditor()->CurrDoc()->DocFilename()).canonicalFilePath(),
                  QFileInfo(a).canonicalFilePath());
    }
    Win->OpenRecentFile(a);
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

TEST_F(DocumentsTest, RecentFilesPageListsDesignsSavedSinceItWasWritten)
{
    Open();
    Win->DoRecentDocs();
    const QString pageUrl = Win->LastNavUrl();
    ASSERT_TRUE(pageUrl.endsWith(QStringLiteral("/recentfiles.html"))) << pageUrl.toStdString();
    ASSERT_FALSE(RecentPageText().contains(QStringLiteral("Lettering")));
    SaveDesign(QStringLiteral("Lettering.kvr"));
    ASSERT_TRUE(Win->IsEditMode());
    // Back to the pages with the title strip's home button.
    auto* home = Win->findChild<QToolButton*>(QStringLiteral("dHome"));
    ASSERT_NE(home, nullptr);
    home->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->IsEditMode(); }, 30000));
    Idle();
    EXPECT_TRUE(RecentPageText().contains(QStringLiteral(">Lettering<"))) << RecentPageText().toStdString();
    EXPECT_EQ(Win->LastNavUrl(), pageUrl);
}

// A design with a very long name keeps its tab's close button and the new-tab button in sight: the
// tab shows the name shortened in the middle (the tip names the whole file), a short name whole.
TEST_F(DocumentsTest, AVeryLongDesignNameLeavesTheTabsButtonsInSight)
{
    Open();
    SaveDesign(QStringLiteral("short.kvr"));
    const QString longName = QStringLiteral("print and cut test with a very long name ") + QString(150, QLatin1Char('x')) +
                             QStringLiteral(" end");
    const QString file = SaveDesign(longName + QStringLiteral(".kvr"));
    Idle();
    QTabBar* tabs = Win->MyTabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("short"));
    EXPECT_EQ(tabs->tabToolTip(1), file);
    const QString shown = tabs->tabText(1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("print and cut"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" end"))) << shown.toStdString();
    auto inSight = [this](QWidget* w) {
        if (!w || !w->isVisible())
            return false;
        QWidget* hit = Win->childAt(w->mapTo(Win.get(), w->rect().center()));
        return hit == w || w->isAncestorOf(hit);
    };
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(inSight(tabs->tabButton(i, QTabBar::RightSide))) << "close button of tab " << i;
    EXPECT_TRUE(inSight(Win->findChild<QToolButton*>(QStringLiteral("MyTabsInsert"))));
}

// Closing a tab asks for a changed design that has a file even when no shape is left in it (all were
// deleted): No keeps the file as it was, Cancel keeps the tab. A new design never saved and left empty
// closes without a question.
TEST_F(DocumentsTest, ClosingATabAsksForASavedDesignWhoseShapesWereAllDeleted)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("emptied.kvr"));
    const QByteArray onDisk = [&] {
        QFile f(a);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(onDisk.isEmpty());
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_Delete"), nullptr);
    Idle();
    ASSERT_EQ(GlobalDocEditor()->CurrDoc()->ShapeList()->Count(), 0);
    ASSERT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());
    const size_t asked = Dialogs->Messages.size();

    Dialogs->PushMessageResult(mrCancel);
    Win->MyTabsCloseTab(Win->MyTabs()->currentIndex());
    Idle();
    EXPECT_EQ(Dialogs->Messages.size(), asked + 1);
    ASSERT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), a);
    EXPECT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());

    Dialogs->PushMessageResult(mrNo);
    Win->MyTabsCloseTab(Win->MyTabs()->currentIndex());
    Idle();
    EXPECT_EQ(Dialogs->Messages.size(), asked + 2);
    EXPECT_TRUE(GlobalDocEditor()->GetMDocByFilename(a) == nullptr);
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), onDisk);

    // A new design drawn in and emptied again goes without a question.
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    TEditingFrame* fr = Win->EditFrame();
    fr->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*fr->ShapeList(), MakeRectShape(10, 10, 50, 50));
    fr->ShapeListUndo().EndChange(true);
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_Delete"), nullptr);
    Idle();
    ASSERT_EQ(GlobalDocEditor()->CurrDoc()->ShapeList()->Count(), 0);
    const int32_t id = GlobalDocEditor()->CurrDoc()->DocID();
    Win->MyTabsCloseTab(Win->MyTabs()->currentIndex());
    Idle();
    EXPECT_EQ(Dialogs->Messages.size(), asked + 2);
    EXPECT_TRUE(GlobalDocEditor()->GetMDocByDocID(id) == nullptr);
}

// Saving as a file that another tab has open is refused with a word why: two tabs holding one file
// (the other with the old design) would overwrite each other's saves. The file and both documents stay
// as they were.
TEST_F(DocumentsTest, SaveAsOntoAFileOpenInAnotherTabIsRefused)
{
    Open();
    const QString a = SaveDesign(QStringLiteral("open-elsewhere.kvr"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    f.close();
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    TEditingFrame* fr = Win->EditFrame();
    fr->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*fr->ShapeList(), MakeRectShape(5, 5, 95, 95));
    AddShapeOwned(*fr->ShapeList(), MakeRectShape(105, 5, 195, 95));
    fr->ShapeListUndo().EndChange(true);
    TShapeDoc* second = GlobalDocEditor()->CurrDoc();
    ASSERT_TRUE(second->DocFilename().isEmpty());
    const size_t asked = Dialogs->Messages.size();
    for (const QString& spelling : {a, Dir.path() + QStringLiteral("/./open-elsewhere.kvr")}) {
        Dialogs->PushFileHandler([&](TFileDialog& d) {
            d.FileName = spelling;
            return true;
        });
        EXPECT_FALSE(fr->DesignFiles().SaveAsCurrentDoc()) << spelling.toStdString();
    }
    ASSERT_EQ(Dialogs->Messages.size(), asked + 2);
    EXPECT_TRUE(Dialogs->Messages.back().Msg.contains(QStringLiteral("open-elsewhere.kvr")));
    EXPECT_TRUE(second->DocFilename().isEmpty());
    EXPECT_TRUE(second->GetChanged());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), onDisk);
    Idle();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("open-elsewhere"), QStringLiteral("Untitled")}));
}

// A design named with an ampersand shows its name whole on its tab and in the recent-files menu: a
// tab's or menu item's text takes '&' as the mark of the next letter's keyboard shortcut, so
// "Tom & Jerry" showed as "Tom  Jerry" with the blank underlined.
TEST_F(DocumentsTest, AnAmpersandInADesignsNameShowsOnItsTabAndInTheRecentMenu)
{
    // What a tab or menu item draws of its text: "&&" as one '&', any other '&' only underlines.
    auto drawn = [](QString t) {
        t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        t.remove(QLatin1Char('&'));
        return t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    };
    Open();
    SaveDesign(QStringLiteral("Tom & Jerry.kvr"));
    SaveDesign(QStringLiteral("R&D&&Co.kvr"));
    Idle();
    QTabBar* tabs = Win->MyTabs();
    QStringList shown;
    for (int i = 0; i < tabs->count(); ++i)
        shown << drawn(tabs->tabText(i));
    EXPECT_TRUE(shown.contains(QStringLiteral("Tom & Jerry"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("R&D&&Co"))) << shown.join(QLatin1Char('|')).toStdString();
    QStringList recent;
    for (const char* mid : {"MID_Recent_01", "MID_Recent_02"}) {
        TMenuItemData* md = Win->MenuModel()->FindMenuData(PropID(mid));
        ASSERT_NE(md, nullptr);
        ASSERT_NE(md->MenuCtrl(), nullptr);
        recent << drawn(md->MenuCtrl()->text());
    }
    EXPECT_EQ(recent, (QStringList{QStringLiteral("1. R&D&&Co"), QStringLiteral("2. Tom & Jerry")}));
}

// Left alone after a change by key, the window draws the design's preview ahead between events; Save
// then writes that picture without drawing the design again, and it is the picture a save draws.
TEST_F(DocumentsTest, AfterAQuietMomentSaveTakesThePreviewTheWindowDrewAhead)
{
    Open();
    const QString file = SaveDesign(QStringLiteral("ahead.kvr"));
    TEditingFrame* f = Win->EditFrame();
    TPreviewPrefetch& ahead = f->DesignFiles().PreviewPrefetch();
    const int32_t drawn = ahead.Drawn();
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    Idle();
    GlobalDocEditor()->SetNudgeValue(2);
    f->KeyCatcher()->setFocus();
    QTest::keyClick(f->KeyCatcher(), Qt::Key_Right);
    ASSERT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());
    EXPECT_TRUE(ahead.QuietTimerActive());
    EXPECT_EQ(ahead.Drawn(), drawn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.Drawn() > drawn; }, 60000));

    const int32_t renders = f->DesignFiles().PreviewRenders();
    GlobalPropertyHub().TriggerAction(PropID("AID_SaveDoc"), nullptr);
    Idle();
    EXPECT_FALSE(GlobalDocEditor()->CurrDoc()->GetChanged());
    EXPECT_EQ(f->DesignFiles().PreviewRenders(), renders) << "the save drew the design again";
    const std::unique_ptr<QImage> now = f->DesignFiles().RenderPreview(600);
    ASSERT_TRUE(now);
    EXPECT_TRUE(StoredPreviewIs(file, *now)) << "the stored preview is not the design's";
}


// The page's margins are no part of the design's file, yet a print-and-cut group near the page's
// edge is printed, and drawn in the preview, only while it stands inside them: a picture drawn ahead
// (or by a save) with the tight margins is not the design's once the preferences took the wide ones.
TEST_F(DocumentsTest, PreviewDrawnAheadIsNotTakenOnceTheMarginsChanged)
{
    Open();
    const QString file = SavePrintCutGroupNearThePageEdge(QStringLiteral("margins.kvr"), {});
    TPreviewPrefetch& ahead = Ahead();
    const TRectF tight = ShapeUnit().CutAreaRect;
    const int32_t drawn = StartDrawingAheadShapeByShape();
    for (int i = 0; i < 1000 && ahead.Busy(); ++i)
        ahead.Step();
    ASSERT_EQ(ahead.Drawn(), drawn + 1);
    const std::unique_ptr<QImage> withTight = Win->EditFrame()->DesignFiles().RenderPreview(600);
    ASSERT_TRUE(withTight);
    GlobalPropertyHub().TriggerAction(PropID("AID_SaveDoc"), nullptr);
    Idle();

    TakeTightMargins(false);
    ASSERT_FALSE(ShapeUnit().CutAreaRect == tight) << "the wide margins did not reach the page";
    const std::unique_ptr<QImage> now = SaveExpectingThePreviewDrawnNow(file);
    ASSERT_TRUE(now);
    EXPECT_FALSE(*now == *withTight) << "the group is drawn with either margins";
}

// Margins changed and changed back while the picture is drawn ahead in slices: a slice drawn with
// the other margins is no part of the design's picture, so the drawing is given up.
TEST_F(DocumentsTest, PreviewDrawnAheadWhileTheMarginsChangedIsGivenUp)
{
    Open();
    std::vector<TRefPtr<TShape>> first;
    first.push_back(MakeRectShape(40, 60, 80, 90, 0xFF2080C0));
    const QString file = SavePrintCutGroupNearThePageEdge(QStringLiteral("margins-between.kvr"), std::move(first));
    TPreviewPrefetch& ahead = Ahead();
    const TRectF tight = ShapeUnit().CutAreaRect;
    const int32_t drawn = StartDrawingAheadShapeByShape();
    for (int i = 0; i < 100 && ahead.BodyShapesWritten() >= 0; ++i)
        ahead.Step(); // the body, before any drawing
    ASSERT_TRUE(ahead.Busy());
    ahead.Step(); // the rectangle
    TakeTightMargins(false);
    ASSERT_FALSE(ShapeUnit().CutAreaRect == tight);
    ahead.Step(); // the group, outside the wide margins' room
    TakeTightMargins(true);
    ASSERT_TRUE(ShapeUnit().CutAreaRect == tight);
    for (int i = 0; i < 1000 && ahead.Busy(); ++i)
        ahead.Step();
    EXPECT_EQ(ahead.Drawn(), drawn) << "a picture drawn with two margins was kept";
    SaveExpectingThePreviewDrawnNow(file);
}

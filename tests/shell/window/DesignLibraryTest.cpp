// Design-library downloads from the pages: only https, only SVG kept, and a ZIP's entry names never
// become paths; each picture address goes with its own object's title.
#include "MainWindowFixture.h"

#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "shell/services/LoopbackHttps.h"
#include "text/SvgReader.h"
#include "text/SvgTestUtil.h"
#include "text/ui/SVGLoadDlg.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>
#include <zip.h>

namespace {
// A ZIP archive in memory with the given entries, in order.
QByteArray MakeZip(const std::vector<std::pair<QByteArray, QByteArray>>& Entries)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(mem);
    zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : Entries) {
        zip_source_t* s = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(za, name.constData(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(za);
    QByteArray out;
    if (zip_source_open(mem) == 0) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_source_read(mem, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_source_close(mem);
    }
    zip_source_free(mem);
    zip_error_fini(&err);
    return out;
}

const QByteArray KSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>"
                        "<rect x='2' y='2' width='36' height='16' fill='#2040c0'/></svg>";
} // namespace

class DesignLibraryTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        Win->ShowEditor();
        Idle();
    }
    int32_t Count() const { return Win->EditFrame()->ShapeList()->Count(); }
    void WriteSettings()
    {
        QFile f(SettingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[main]\nForce=80\n");
    }
    static QByteArray ReadAll(const QString& File)
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TLoopbackHttps Https;
};

TEST_F(DesignLibraryTest, ZipWhoseFirstEntryClimbsOutWritesNothingAndImportsNothing)
{
    ASSERT_TRUE(Https.Ok);
    WriteSettings();
    const QByteArray settingsBefore = ReadAll(SettingsFile());
    Https.Answers[QStringLiteral("/pack.zip")] = {
        200, MakeZip({{"../CorvaneSettings.ini", "[main]\nForce=1\n"}, {"art.svg", KSvg}})};
    Win->DownloadDesignLibFile(Https.Url(QStringLiteral("/pack.zip")), QStringLiteral("Pack"));
    EXPECT_EQ(Https.Requests, QStringList{QStringLiteral("/pack.zip")});
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(ReadAll(SettingsFile()), settingsBefore);
    // Nothing is left in the download folder either.
    const QDir downloads(GetAppDataDir() + QStringLiteral("/downloads"));
    EXPECT_TRUE(downloads.entryList(QDir::Files).isEmpty()) << downloads.entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(DesignLibraryTest, ZipWithAnSvgFirstImportsOnlyThatUnderItsTitle)
{
    ASSERT_TRUE(Https.Ok);
    Https.Answers[QStringLiteral("/pack.zip")] = {200, MakeZip({{"heart.svg", KSvg}, {"other.svg", KSvg}})};
    Win->DownloadDesignLibFile(Https.Url(QStringLiteral("/pack.zip")), QStringLiteral("Heart"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ShapeAt(*Win->EditFrame()->ShapeList(), 0)->Name(), QStringLiteral("Heart"));
}

TEST_F(DesignLibraryTest, PlainHttpIsRefusedWithoutARequest)
{
    ASSERT_TRUE(Https.Ok);
    QString http = Https.Url(QStringLiteral("/a.svg"));
    http.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    Win->DownloadDesignLibFile(http, QStringLiteral("A"));
    EXPECT_TRUE(Https.Requests.isEmpty());
    EXPECT_EQ(Count(), 0);
}

TEST_F(DesignLibraryTest, EachPictureGoesWithItsOwnTitle)
{
    ASSERT_TRUE(Https.Ok);
    Https.Answers[QStringLiteral("/a.svg")] = {200, KSvg};
    Https.Answers[QStringLiteral("/b.svg")] = {200, KSvg};
    Win->DownloadDesignLibFiles(
        {QStringLiteral("title=First%20one"), QStringLiteral("image_url=") + Https.Url(QStringLiteral("/a.svg")),
         QStringLiteral("title=Second"), QStringLiteral("image_url=") + Https.Url(QStringLiteral("/b.svg"))});
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(ShapeAt(*Win->EditFrame()->ShapeList(), 0)->Name(), QStringLiteral("First one"));
    EXPECT_EQ(ShapeAt(*Win->EditFrame()->ShapeList(), 1)->Name(), QStringLiteral("Second"));
}

// A picture whose uses double at each level: the insert reads it on a worker and turns it into shapes
// while the window's event loop keeps turning, and gives the shapes the import dialog gives, under the
// object's title in one undo step. A larger one is cancelled from its progress window: nothing is
// added and no undo step is made.
TEST_F(DesignLibraryTest, UseChainInsertKeepsTheWindowTurningMatchesTheImportAndCancels)
{
    const QString file = Dir.filePath(QStringLiteral("chain.svg"));
    const auto write = [&](const QByteArray& Bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    };
    write(svgtest::UseChainSvg(13));
    TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
    ASSERT_TRUE(doc);
    int turns = 0;
    QTimer counter;
    counter.setInterval(0);
    QObject::connect(&counter, &QTimer::timeout, [&] { ++turns; });
    counter.start();
    const int32_t steps = doc->UndoList()->Count();
    Win->DoDesignLibSVG(file, QStringLiteral("Chain"));
    EXPECT_GE(turns, 4) << "the window's thread waited for the whole insert";
    counter.stop();
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ShapeAt(*Win->EditFrame()->ShapeList(), 0)->Name(), QStringLiteral("Chain"));
    EXPECT_EQ(doc->UndoList()->Count(), steps + 1);
    const auto inserted = svgtest::LeafBounds(ShapeAt(*Win->EditFrame()->ShapeList(), 0));
    EXPECT_EQ(inserted.size(), size_t(1) << 13);

    // The same file through the import dialog, as editable artwork: the same outlines in the same places.
    AnswerEditableSvgImport();
    Win->DoImport(file);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(svgtest::LeafBounds(ShapeAt(*Win->EditFrame()->ShapeList(), 1)), inserted);

    write(svgtest::UseChainSvg(16));
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((w->objectName() == QStringLiteral("SvgConvertProgress") ||
                 w->objectName() == QStringLiteral("SvgReadProgress")) &&
                w->isVisible() && !cancelled)
                if (auto* button = w->findChild<QPushButton*>()) {
                    cancelled = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                }
    });
    poll.start();
    const int32_t before = doc->UndoList()->Count();
    Win->DoDesignLibSVG(file, QStringLiteral("Chain"));
    poll.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(doc->UndoList()->Count(), before);
}

namespace {
QByteArray LibrarySvg(const QByteArray& Body)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='100mm' height='100mm' viewBox='0 0 100 100'>" + Body +
           "</svg>";
}

QString LastLine(const QString& Msg) { return Msg.split(QStringLiteral("\r\n")).last(); }
} // namespace

// What the library's insert leaves out, and why it refuses a file, is said to the user in the words
// the import dialog uses for the same file: its note under the preview and its lines of what the
// import leaves out, or its refusal. A refused file, or one whose only shape is left out, inserts
// nothing and says so as an error; shapes inserted with something left beside them come with a
// warning under the design's title.
TEST_F(DesignLibraryTest, WhatTheInsertLeavesOutOrRefusesIsSaidInTheImportDialogsWords)
{
    const QByteArray rect = "<rect x='10' y='10' width='20' height='20' fill='#123456'/>";
    const QByteArray far = "<g transform='scale(1e38)'><rect x='0' y='0' width='10' height='10' fill='#ff0000'/></g>";
    const QString leftOutOne = QStringLiteral("Left out: 1 shape(s) in this file, too large or too far away to edit.");
    const struct {
        const char* Name;
        QByteArray Svg;
        int Leaves;         // inserted; 0 for nothing
        QString Says;       // a line the message holds
    } cases[] = {
        {"a shape past the bound beside an ordinary one", LibrarySvg(rect + far), 1, leftOutOne},
        {"its only shape past the bound", LibrarySvg(far), 0, leftOutOne},
        {"text beside a shape", LibrarySvg(rect + "<text x='5' y='50'>Hi</text>"), 1,
         QStringLiteral("Text in this file is not imported.")},
        {"a filter effect", LibrarySvg("<defs><filter id='b'><feGaussianBlur stdDeviation='2'/></filter></defs>" + rect +
                                       "<circle cx='60' cy='60' r='10' fill='#00ff00' filter='url(#b)'/>"),
         2, QStringLiteral("Effects in this file (blur, shadow) are left out")},
        {"only a picture",
         LibrarySvg("<image x='10' y='10' width='40' height='40' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) +
                    "'/>"),
         0, QStringLiteral("This file holds only pictures, which give no shapes to cut.")},
        {"a million elements", LibrarySvg(QByteArray("<g/>").repeated(1000000)), 0,
         SvgReadErrorText(TSvgReadError::TooComplex)},
        {"damaged", "<svg xmlns='http://www.w3.org/2000/svg'><rect x='1' y='1' width='5' height='5' fill='#000'", 0,
         SvgReadErrorText(TSvgReadError::Damaged)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.filePath(QStringLiteral("design.svg"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Svg);
        }
        // The import dialog's words for the file: its refusal, or the lines under its preview.
        Dialogs->Messages.clear();
        QString importSays;
        Dialogs->PushFormHandler([&](QDialog& d) {
            if (auto* svg = dynamic_cast<TSVGLoadDlg*>(&d)) {
                QStringList lines;
                for (QLabel* l : {svg->LbNothingImports, svg->LbFlattened})
                    if (!l->isHidden())
                        lines << l->text();
                importSays = lines.join(QLatin1Char(' '));
            }
            return mrCancel;
        });
        const int32_t before = Count();
        Win->DoImport(file);
        ASSERT_EQ(Count(), before);
        if (!Dialogs->Messages.empty())
            importSays = LastLine(Dialogs->Messages.back().Msg);
        ASSERT_TRUE(importSays.contains(c.Says)) << importSays.toStdString();

        Dialogs->Messages.clear();
        Win->DoDesignLibSVG(file, QStringLiteral("Library design"));
        EXPECT_EQ(Count(), before + (c.Leaves > 0 ? 1 : 0));
        EXPECT_EQ(Dialogs->Messages.size(), 1u) << "the insert said nothing";
        if (Dialogs->Messages.size() != 1u)
            continue;
        const auto& m = Dialogs->Messages[0];
        const QStringList lines = m.Msg.split(QStringLiteral("\r\n"));
        EXPECT_EQ(LastLine(m.Msg).toStdString(), importSays.toStdString());
        if (c.Leaves == 0) {
            EXPECT_EQ(m.DlgType, mtError);
            EXPECT_EQ(lines.first(), QStringLiteral("The file can not be loaded!"));
        } else {
            EXPECT_EQ(svgtest::LeafBounds(ShapeAt(*Win->EditFrame()->ShapeList(), before)).size(), size_t(c.Leaves));
            EXPECT_EQ(m.DlgType, mtWarning);
        }
        EXPECT_EQ(lines.size() >= 2 ? lines[lines.size() - 2] : QString(), QStringLiteral("Library design"));
    }
    // An ordinary design inserts without a word.
    const QString plain = Dir.filePath(QStringLiteral("plain.svg"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(KSvg);
    f.close();
    Dialogs->Messages.clear();
    const int32_t before = Count();
    Win->DoDesignLibSVG(plain, QStringLiteral("Plain"));
    EXPECT_EQ(Count(), before + 1);
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// A page call that comes while the insert reads and converts (before any progress window shows) is
// answered after it, by the next idle pass: a second download never starts under the first insert.
TEST_F(DesignLibraryTest, APageCallDuringTheInsertIsAnsweredAfterIt)
{
    const QString file = Dir.filePath(QStringLiteral("chain.svg"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(svgtest::UseChainSvg(13));
    }
    const QString call = QStringLiteral("hostapp:x?action=a&&tab=b");
    bool posted = false;
    QString answeredUnder;
    QTimer::singleShot(0, Win.get(), [&] {
        TMessageBus::Global().Post(URLNOTIFYMSG, call);
        QCoreApplication::processEvents();
        posted = true;
        answeredUnder = Win->LastHostCall();
    });
    Win->DoDesignLibSVG(file, QStringLiteral("Chain"));
    ASSERT_TRUE(posted) << "the page call did not come during the insert";
    EXPECT_TRUE(answeredUnder.isEmpty()) << "answered under the insert";
    EXPECT_EQ(Count(), 1);
    Idle();
    EXPECT_EQ(Win->LastHostCall(), call);
}

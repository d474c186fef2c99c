// Design-library downloads from the pages: only https, only SVG kept, and a ZIP's entry names never
// become paths; each picture address goes with its own object's title.
#include "MainWindowFixture.h"

#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "shell/services/LoopbackHttps.h"
#include "text/SvgTestUtil.h"
#include "text/ui/SVGLoadDlg.h"

#include <QApplication>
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

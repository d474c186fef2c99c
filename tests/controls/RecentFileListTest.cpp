// Recent files: the list file's blocks, ordering, trimming, and previews deleted only in "thumbs".
#include "controls/menu/RecentFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the missing folders first, because opening a QFile for writing does not. WriteOnly also
// truncates, so a second call on the same path replaces the old content. A failed ASSERT here ends
// only this helper; the calling test runs on.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Callers pass the item on with Detach(), so AddMru gets a bare pointer that the temporary TRefPtr
// no longer holds. The job name comes from the path: "jobs/job7.kvr" gives "job7".
TRefPtr<TMruItem> Item(const QString& job, double date, const QString& prev = QString())
{
    auto it = MakeRef<TMruItem>();
    it->JobFilename = job;
    it->FileDate = date;
    it->JobName = QFileInfo(job).completeBaseName();
    it->PrevFilename = prev;
    return it;
}

} // namespace

TEST(RecentFiles, SavedListHoldsAtMost99ItemsAndDeletesTrimmedPreviews)
{
    QTemporaryDir dir;
    TMruList list(dir.filePath("RecentFiles"));
    ASSERT_FALSE(list.MruFilename().isEmpty());
    // Dates run from 40000 to 40119, one per item, so age follows i. With 99 kept, the 21 oldest
    // (i from 0 to 20) must go, which leaves 40021 as the oldest date.
    for (int i = 0; i < 120; ++i) {
        const QString job = dir.filePath(QString("jobs/job%1.kvr").arg(i));
        const QString prev = list.ThumbsDir() + QString("/job%1_ABC.jpg").arg(i);
        Touch(job);
        Touch(prev);
        list.AddMru(Item(job, 40000 + i, prev).Detach(), true);
    }
    list.SaveRecentFileList();
    EXPECT_EQ(list.Count(), 99);
    EXPECT_EQ(QDir(list.ThumbsDir()).entryList(QDir::Files).size(), 99);
    QFile f(list.MruFilename());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The saved text opens with a UTF-8 byte order mark and ends its lines with CRLF, while the
    // hand-written lists in the tests below use a bare LF and must load too.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<MRU_Item>\r\nJobFilename="));
    EXPECT_EQ(bytes.count("<MRU_Item>"), 99);
    EXPECT_TRUE(bytes.contains("FileDate=40119\r\n"));

    TMruList again(dir.filePath("RecentFiles"));
    again.LoadRecentFileList();
    ASSERT_EQ(again.Count(), 99);
    EXPECT_EQ(again.GetItem(0)->FileDate, 40119); // newest first
    EXPECT_EQ(again.GetItem(98)->FileDate, 40021);
}

TEST(RecentFiles, DamagedBlocksAreDropped)
{
    QTemporaryDir dir;
    TMruList list(dir.filePath("RecentFiles"));
    const QString a = dir.filePath("a.kvr"), b = dir.filePath("b.kvr"), c = dir.filePath("c.kvr");
    Touch(a);
    Touch(b);
    Touch(c);
    // Five blocks follow the stray line: one without a file name, a with a lower-case key and an
    // unreadable date, one for a file that does not exist, b intact, and c without its closing
    // tag. Only a and b may survive.
    const QString text = "stray line\n<MRU_Item>\nJobName=no file name\n</MRU_Item>\n"
                         "<MRU_Item>\njobfilename=" +
                         a +
                         "\nFileDate=abc\n</MRU_Item>\n"
                         "<MRU_Item>\nJobFilename=" +
                         dir.filePath("gone.kvr") +
                         "\n</MRU_Item>\n"
                         "<MRU_Item>\nJobFilename=" +
                         b +
                         "\nFileDate=45000.5\n</MRU_Item>\n"
                         "<MRU_Item>\nJobFilename=" +
                         c + "\nFileDate=45001\n";
    Touch(list.MruFilename(), text.toUtf8());
    list.LoadRecentFileList();
    ASSERT_EQ(list.Count(), 2);
    // In the text b stands after a, but it comes first once loaded: its date 45000.5 is newer than
    // a's, which fell back to 0.
    EXPECT_EQ(list.GetItem(0)->JobFilename, b);
    EXPECT_EQ(list.GetItem(1)->JobFilename, a);
    EXPECT_EQ(list.GetItem(1)->FileDate, 0);
    QStringList sl;
    list.GetItem(1)->SaveToSL(sl);
    EXPECT_EQ(sl, QStringList{"JobFilename=" + a}); // no date line for date 0
}

TEST(RecentFiles, SameFileReplacesInPlaceAndUpdateMovesToTop)
{
    QTemporaryDir dir;
    TMruList list(dir.filePath("RecentFiles"));
    list.AddMru(Item("/x/one.kvr", 1).Detach(), false);
    list.AddMru(Item("/x/two.kvr", 2).Detach(), false);
    list.AddMru(Item("/x/ONE.kvr", 3).Detach(), false); // another file: letter case counts
    ASSERT_EQ(list.Count(), 3);
    // New items went to the front, so the order is ONE, two, one. Adding one.kvr again puts date 9
    // in at index 2 and does not re-sort by date.
    list.AddMru(Item("/x/one.kvr", 9).Detach(), false);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(2)->JobFilename, "/x/one.kvr");
    EXPECT_EQ(list.GetItem(2)->FileDate, 9);
    list.UpdateMruDate("/x/one.kvr");
    EXPECT_EQ(list.GetItem(0)->JobFilename, "/x/one.kvr");
    EXPECT_GT(list.GetItem(0)->FileDate, 40000);
    int32_t index = 5;
    EXPECT_EQ(list.FindMruItem("/x/none.kvr", index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list.GetItem(7), nullptr);
    list.AddMru(nullptr, true);
    EXPECT_EQ(list.Count(), 3);
}

TEST(RecentFiles, PreviewOutsideThumbsIsNeverDeleted)
{
    QTemporaryDir dir;
    TMruList list(dir.filePath("RecentFiles"));
    const QString job = dir.filePath("missing.kvr"); // does not exist: dropped on load
    const QString precious = dir.filePath("precious.txt");
    // As text this path begins with the thumbs folder, but its two ".." steps climb out again. A
    // plain prefix comparison would accept it and delete the file.
    const QString escape = list.ThumbsDir() + "/../../precious.txt";
    Touch(precious);
    const QString text = "<MRU_Item>\nJobFilename=" + job + "\nPrevFilename=" + precious +
                         "\n</MRU_Item>\n<MRU_Item>\nJobFilename=" + job + "2\nPrevFilename=" + escape +
                         "\n</MRU_Item>\n";
    Touch(list.MruFilename(), text.toUtf8());
    list.LoadRecentFileList();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(QFile::exists(precious));
    // A preview inside "thumbs" of a vanished file goes with it.
    const QString thumb = list.ThumbsDir() + "/old_0123.jpg";
    Touch(thumb);
    Touch(list.MruFilename(),
          ("<MRU_Item>\nJobFilename=" + job + "\nPrevFilename=" + thumb + "\n</MRU_Item>\n").toUtf8());
    list.LoadRecentFileList();
    EXPECT_FALSE(QFile::exists(thumb));
}

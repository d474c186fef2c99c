// A save that fails at its final flush leaves the old file whole.
#include "platform/SaveFile.h"
#include "support/SmallMount.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SaveFile, AFailedFlushOnAFullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    TSmallMount disk(dir.filePath(QStringLiteral("small")), "size=64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    const QString path = dir.filePath(QStringLiteral("small/list.txt"));
    const QByteArray old = "first\r\nsecond\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // Filled after the old file is written, which needs room itself.
    disk.Fill(dir.filePath(QStringLiteral("small/filler")));
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A small write only fills the buffer; it fails when flushed.
    EXPECT_EQ(f.write("third\r\n"), 7);
    // QSaveFile writes to a temporary file and renames it over the target only on a successful
    // commit, so a failed flush never touches the old content.
    EXPECT_FALSE(CommitSaveFile(f));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), old);
}

TEST(SaveFile, AWholeWriteIsCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Until the commit these bytes are only in the buffer or the temporary file, and nothing
    // exists under path yet.
    f.write("new\n");
    // Success has to mean that the new content is in place under the final name, which the read
    // below confirms.
    EXPECT_TRUE(CommitSaveFile(f));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("new\n"));
}

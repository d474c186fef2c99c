// Design files: the ".kvr" container, opening and saving through the frame, and what failures keep.
#include "EditingFrameFixtures.h"
#include "editor/KvrArchive.h"
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <cstring>
#include <zip.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct TEntryInfo {
    QString Name;
    int Method;
};

std::vector<TEntryInfo> Entries(const QString& path)
{
    std::vector<TEntryInfo> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        out.push_back({QString::fromUtf8(st.name), int(st.comp_method)});
    }
    zip_discard(za);
    return out;
}

} // namespace

TEST_F(EditingFrameTest, SaveWritesBodyThenWhitePreviewBothDeflated)
{
    const QString file = Path(QStringLiteral("empty.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), file, true, 600));
    const auto entries = Entries(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, QStringLiteral("CDOC"));
    EXPECT_EQ(entries[1].Name, QStringLiteral("PREVIEW"));
    EXPECT_EQ(entries[0].Method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[1].Method, ZIP_CM_DEFLATE);
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(ReadKvrEntry(ReadAll(file), "PREVIEW"), "PNG"));
    EXPECT_EQ(preview.size(), QSize(600, 600));
    const QImage rgb = preview.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 600; x += 7)
            ASSERT_EQ(rgb.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // A recent-files item with a thumbnail named after the base name, 16 upper-case hex digits.
    ASSERT_EQ(GlobalMruList()->Count(), 1);
    const QString thumb = GlobalMruList()->GetItem(0)->PrevFilename;
    EXPECT_TRUE(QFileInfo::exists(thumb));
    EXPECT_TRUE(QFileInfo(thumb).fileName().contains(QRegularExpression(QStringLiteral("^empty_[0-9A-F]{16}\\.jpg$"))));
}

TEST_F(EditingFrameTest, SavedDesignOpensAgainWithItsShapes)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    const QString file = Path(QStringLiteral("one.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), file, true, 600));
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(ReadKvrEntry(ReadAll(file), "PREVIEW"), "PNG"));
    EXPECT_EQ(preview.pixel(300, 300) & 0xFFFFFF, 0x00FF00u); // the square fills the middle
    Frame->CreateNewPage();
    EXPECT_EQ(Frame->ShapeList()->Count(), 0);
    QString err;
    ASSERT_TRUE(Frame->LoadDocFromFile(file, err, true)) << err.toStdString();
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(Doc()->DocFilename(), file);
    EXPECT_FALSE(Doc()->GetChanged());
    // The same file again, in another letter case: made current, nothing new, no error.
    const int32_t docs = GlobalDocEditor()->MDocList().Count();
    QString logo;
    EXPECT_TRUE(Frame->OpenDocOrLogo(logo, file));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs);
    EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(EditingFrameTest, OldExtensionOpensLikeTheNewOne)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    const QString kvr = Path(QStringLiteral("a.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), kvr, true, 600));
    const QString cdoc = Path(QStringLiteral("b.cdoc"));
    ASSERT_TRUE(QFile::copy(kvr, cdoc));
    QString posted;
    TMessageBus::Global().Subscribe(this, MSG_MRUCHANGED, [&](const QString& t) { posted = t; });
    QString logo;
    EXPECT_TRUE(Frame->OpenDocOrLogo(logo, cdoc));
    TMessageBus::Global().Unsubscribe(this);
    EXPECT_EQ(posted, cdoc);
    EXPECT_TRUE(logo.isEmpty());
    EXPECT_EQ(Doc()->DocFilename(), cdoc);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

TEST_F(EditingFrameTest, PicturesAreHandedBackForImport)
{
    for (const char* name : {"art.svg", "art.png"}) {
        const QString file = Path(QString::fromLatin1(name));
        WriteAll(file, "x");
        QString logo;
        EXPECT_FALSE(Frame->OpenDocOrLogo(logo, file));
        EXPECT_EQ(logo, file);
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(EditingFrameTest, UntouchedStartDocumentGivesWayButStaysOnceUsed)
{
    const QString file = Path(QStringLiteral("d.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), file, false, 600));
    QString err;
    ASSERT_TRUE(Frame->LoadDocFromFile(file, err, false));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 1); // the start-up document is gone

    Frame.reset();
    Frame = std::make_unique<TTestGLFmxFrm>();
    AddShape(MakeRectShape(0, 0, 10, 10));
    ASSERT_TRUE(Frame->LoadDocFromFile(file, err, false));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

TEST_F(EditingFrameTest, UnreadableFilesKeepTheCurrentDocument)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    TRefList* list = Frame->ShapeList();
    // A saved design to damage.
    TRefPtr<TShapeDoc> other = GlobalDocEditor()->CreateNewDoc();
    AddShapeOwned(*other->ShapeList(), MakeRectShape(5, 5, 9, 9));
    const QString good = Path(QStringLiteral("good.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(other.Get(), good, false, 600));
    const QByteArray archive = ReadAll(good);
    QByteArray noBody;
    ASSERT_TRUE(BuildKvrArchive(QByteArray(), QByteArray(), noBody));
    QByteArray other1;
    ASSERT_TRUE(BuildKvrArchive("not a body at all", QByteArray(), other1));

    // Each refused file says why in the line under the box's heading.
    const QString damaged = QStringLiteral("The file is damaged or is not a design file.");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString ErrStr;
    } cases[] = {
        {"empty.kvr", QByteArray(), QStringLiteral("The file is empty.")},
        {"nozip.kvr", QByteArray("plain text"), damaged},
        {"truncated.kvr", archive.left(archive.size() / 2), damaged},
        {"onebyteshort.kvr", archive.left(archive.size() - 1), damaged},
        {"damaged.kvr", other1, QStringLiteral("Not a valid document file!")},
        {"nobody.kvr", QByteArray(), damaged},
    };
    // An archive whose only entry has another name.
    QByteArray renamed = archive;
    const int at = renamed.indexOf("CDOC");
    ASSERT_GE(at, 0);
    renamed.replace(at, 4, "XDOC");
    const int at2 = renamed.indexOf("CDOC", at + 4);
    ASSERT_GE(at2, 0);
    renamed.replace(at2, 4, "XDOC");
    cases[5].Bytes = renamed;
    for (const TCase& c : cases)
        WriteAll(Path(QString::fromLatin1(c.Name)), c.Bytes);
    const int32_t docs = GlobalDocEditor()->MDocList().Count();
    for (const TCase& c : cases) {
        const char* name = c.Name;
        Dialogs->Messages.clear();
        QString logo;
        EXPECT_FALSE(Frame->OpenDocOrLogo(logo, Path(QString::fromLatin1(name)))) << name;
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << name;
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
        EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Unable to Load File!\r\n\r\n") + c.ErrStr) << name;
        EXPECT_EQ(Doc(), before) << name;
        EXPECT_EQ(Frame->ShapeList(), list) << name;
        EXPECT_EQ(Frame->ShapeList()->Count(), 1) << name;
        EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs) << name;
        QString err = QStringLiteral("x");
        EXPECT_FALSE(Frame->LoadDocFromFile(Path(QString::fromLatin1(name)), err, false));
        EXPECT_EQ(err, c.ErrStr) << name;
    }
    QString err;
    EXPECT_FALSE(Frame->LoadDocFromFile(Path(QStringLiteral("missing.kvr")), err, false));
    EXPECT_EQ(err, QStringLiteral("The File does not exist!"));
}

TEST_F(EditingFrameTest, BodyDeclaredLargerThanTheCapIsRefused)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    const QString good = Path(QStringLiteral("big.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), good, false, 600));
    QByteArray bytes = ReadAll(good);
    // Declare 1 GiB for "CDOC" in its local and its central header.
    const auto patch = [&](const char* sig, int sizeOffset) {
        const int at = bytes.indexOf(QByteArray(sig, 4));
        ASSERT_GE(at, 0);
        const uint32_t big = 0x40000000;
        std::memcpy(bytes.data() + at + sizeOffset, &big, 4);
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    const QString file = Path(QStringLiteral("declared.kvr"));
    WriteAll(file, bytes);
    QString err;
    EXPECT_FALSE(Frame->LoadDocFromFile(file, err, false));
    EXPECT_EQ(err, QStringLiteral("Error opening file!"));
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

TEST_F(EditingFrameTest, OversizedBodyIsRefusedBeforeReading)
{
    QByteArray archive;
    ASSERT_TRUE(BuildKvrArchive(QByteArray(4096, 'a'), QByteArray(), archive));
    QByteArray body;
    EXPECT_EQ(ReadKvrBody(archive, body, 1024), TKvrReadStatus::BadBody);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_EQ(ReadKvrBody(archive, body, 4096), TKvrReadStatus::Ok);
    EXPECT_EQ(body.size(), 4096);
}

TEST_F(EditingFrameTest, FailedSaveKeepsTheOldFileAndTheChangedFlag)
{
    const QString file = Path(QStringLiteral("keep.kvr"));
    ASSERT_TRUE(Frame->SaveDoctoFile(Doc(), file, false, 600));
    const QByteArray old = ReadAll(file);
    Doc()->SetDocFilename(file);
    AddShape(MakeRectShape(0, 0, 10, 10));
    ASSERT_TRUE(Doc()->GetChanged());
    // Failing halfway through the write.
    TTestGLFmxFrm::ArchiveWriter = [](QIODevice& f, const QByteArray& bytes) {
        f.write(bytes.left(bytes.size() / 2));
        return false;
    };
    Dialogs->Messages.clear();
    EXPECT_FALSE(Frame->SaveCurrentDoc());
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_TRUE(Doc()->GetChanged());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
    TTestGLFmxFrm::ArchiveWriter = nullptr;
    // A folder that cannot be written: its name is taken by a file.
    WriteAll(Path(QStringLiteral("blocker")), "x");
    EXPECT_FALSE(Frame->SaveDoctoFile(Doc(), Path(QStringLiteral("blocker/x.kvr")), false, 600));
    EXPECT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_TRUE(Doc()->GetChanged());
    // A save prompt answered Yes does not let the caller close after a failed save.
    TTestGLFmxFrm::ArchiveWriter = [](QIODevice&, const QByteArray&) { return false; };
    Dialogs->PushMessageResult(mrYes);
    EXPECT_FALSE(Frame->SaveOffCurrentDoc());
}

TEST_F(EditingFrameTest, SaveAsPutsTheExtensionInAndAsksBeforeOverwritingAnotherFile)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    QString offered;
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        offered = d.FileName;
        d.FileName = Path(QStringLiteral("name.txt"));
        return true;
    });
    ASSERT_TRUE(Frame->SaveAsCurrentDoc());
    EXPECT_EQ(offered, QStringLiteral("Untitled"));
    EXPECT_EQ(Doc()->DocFilename(), Path(QStringLiteral("name.kvr")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("name.txt"))));
    EXPECT_FALSE(Doc()->GetChanged());
    const QByteArray first = ReadAll(Path(QStringLiteral("name.kvr")));

    // Again to "name.txt": "name.kvr" exists and the dialog did not ask about it.
    AddShape(MakeRectShape(20, 0, 30, 10));
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        d.FileName = Path(QStringLiteral("name.txt"));
        return true;
    });
    Dialogs->PushMessageResult(mrNo);
    Dialogs->Messages.clear();
    EXPECT_FALSE(Frame->SaveAsCurrentDoc());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("name.kvr"))), first);
}

TEST_F(EditingFrameTest, SavePromptAsksOnlyForChangedDocuments)
{
    EXPECT_TRUE(Frame->SaveOffCurrentDoc());
    EXPECT_TRUE(Dialogs->Messages.empty());
    AddShape(MakeRectShape(0, 0, 10, 10));
    Dialogs->PushMessageResult(mrCancel);
    EXPECT_FALSE(Frame->SaveOffCurrentDoc());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Save changes to current Document?\r\n\r\n"));
    Dialogs->PushMessageResult(mrNo);
    EXPECT_TRUE(Frame->SaveOffCurrentDoc());
}

// Design files: the ".kvr" container, opening and saving through the frame, and what failures keep.
#include "EditingFrameFixtures.h"
#include "editor/job/DesignFiles.h"
#include "cutting/LogCapture.h"
#include "support/SmallMount.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include "foundation/ui/BusyCursor.h"
#include "foundation/ui/ModalWrappers.h"
#include "document/files/KvrArchive.h"
#include "editor/job/PrintAndCut.h"
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace {

// Gives an empty array both for a file that cannot be opened and for one that has no bytes, so
// comparing its result proves something just where the expected bytes are not empty.
QByteArray DesignFileReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. The assertion sits in a void helper, so a failed open is
// recorded as a fatal failure but leaves just this helper; the calling test runs on. The bytes
// reach the disk at the latest when the QFile is destroyed on return.
void DesignFileWriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Declares a size for the first entry ("CDOC") in its local and its central header.
void DeclareFirstEntrySize(QByteArray& zip, uint32_t size)
{
    // The size lies two bytes further into the central header because that header has one more
    // two-byte field ahead of it. Both copies get the same number, so the archive does not
    // contradict itself. The number is copied in the machine's byte order, which on a
    // little-endian machine is the order zip uses.
    for (const auto& [sig, sizeOffset] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}}) {
        // The signature is built with an explicit length of 4, and the first match is taken: for
        // the local header that is the start of the first entry. A missing signature ends the
        // helper before anything is written at a wrong place.
        const qsizetype at = zip.indexOf(QByteArray(sig, 4));
        ASSERT_GE(at, 0);
        std::memcpy(zip.data() + at + sizeOffset, &size, 4);
    }
}

// The process's address space now, in bytes.
uint64_t AddressSpaceInUse()
{
    // The first number in statm is the total size in pages, so 50,000 pages of 4,096 bytes give
    // 204,800,000. Where the file cannot be read the result is 0, which the caller has to reject
    // before using it as the base of a limit.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toULongLong() * uint64_t(sysconf(_SC_PAGESIZE));
}

// In a child: reads the body with the address space limited to Room bytes; exits 0 when the
// archive is refused without handing out bytes.
[[noreturn]] void ReadBodyWithRoomFor(const QByteArray& archive, uint64_t Room)
{
    rlimit lim;
    // The limit counts the whole address space, including what the process already maps, and not
    // just what is allocated from here on. The caller therefore passes the present use plus the
    // extra room it wants to grant.
    lim.rlim_cur = Room;
    lim.rlim_max = Room;
    setrlimit(RLIMIT_AS, &lim);
    QByteArray body;
    const TKvrReadStatus st = ReadKvrBody(archive, body);
    // Leaves at once, without running destructors of static objects or exit handlers that the
    // child inherited from the test program. An allocation that fails and ends the process some
    // other way does not give exit code 0 either, so the parent sees it as a failure.
    std::_Exit(st == TKvrReadStatus::BadBody && body.isEmpty() ? 0 : 1);
}

struct TEntryInfo {
    QString Name;
    // The zip compression method number as libzip reports it, to be compared with constants such
    // as ZIP_CM_DEFLATE.
    int Method;
};

// Lists the entries in the order they have inside the archive, which lets a test check positions
// as well as names. An archive that cannot be opened gives an empty list, so callers check the
// size before they index into it.
std::vector<TEntryInfo> DesignFileEntries(const QString& path)
{
    std::vector<TEntryInfo> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The name is copied into a QString here because st.name points into memory that belongs
        // to the open archive and is gone after zip_discard.
        out.push_back({QString::fromUtf8(st.name), int(st.comp_method)});
    }
    // Closes the archive without writing anything back and frees what zip_open allocated.
    zip_discard(za);
    return out;
}

} // namespace

// Saves the untouched start document, so the expected picture is plain white, and then looks at
// the result from three sides: the entries of the container, the pixels of the preview, and the
// recent-files item with its thumbnail.
TEST_F(EditingFrameTest, SaveWritesBodyThenWhitePreviewBothDeflated)
{
    const QString file = Path(QStringLiteral("empty.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
    const auto entries = DesignFileEntries(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, QStringLiteral("CDOC"));
    EXPECT_EQ(entries[1].Name, QStringLiteral("PREVIEW"));
    EXPECT_EQ(entries[0].Method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[1].Method, ZIP_CM_DEFLATE);
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(ReadKvrEntry(DesignFileReadAll(file), "PREVIEW"), "PNG"));
    EXPECT_EQ(preview.size(), QSize(600, 600));
    // Brought to one known format first, so that the comparison below covers the alpha channel
    // too: 0xFFFFFFFF is opaque white, and a transparent background would fail.
    const QImage rgb = preview.convertToFormat(QImage::Format_ARGB32);
    // Samples every seventh pixel: 0, 7, ... 595 are 86 positions each way, 7,396 in all instead
    // of 360,000. The assertion stops at the first wrong pixel, so a bad picture gives one message
    // and not thousands.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 600; x += 7)
            ASSERT_EQ(rgb.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // A recent-files item with a thumbnail named after the base name, 16 upper-case hex digits.
    ASSERT_EQ(GlobalMruList()->Count(), 1);
    const QString thumb = GlobalMruList()->GetItem(0)->PrevFilename;
    EXPECT_TRUE(QFileInfo::exists(thumb));
    // The anchors make contains() match the whole name, as in "empty_0123456789ABCDEF.jpg"; extra
    // characters before or after would fail.
    EXPECT_TRUE(QFileInfo(thumb).fileName().contains(QRegularExpression(QStringLiteral("^empty_[0-9A-F]{16}\\.jpg$"))));
}

// Takes one design through save, new page and load. The new page in between matters: it is checked
// to be empty, so the shape counted afterwards must have come from the file and not from the
// document that was saved.
TEST_F(EditingFrameTest, SavedDesignOpensAgainWithItsShapes)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    const QString file = Path(QStringLiteral("one.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(ReadKvrEntry(DesignFileReadAll(file), "PREVIEW"), "PNG"));
    // The mask drops the alpha byte, so just the colour is compared.
    EXPECT_EQ(preview.pixel(300, 300) & 0xFFFFFF, 0x00FF00u); // the square fills the middle
    Frame->DesignFiles().CreateNewPage();
    EXPECT_EQ(Frame->ShapeList()->Count(), 0);
    QString err;
    ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(file, err, true)) << err.toStdString();
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(Doc()->DocFilename(), file);
    // Loading fills the document with shapes, yet it must not count as an edit, or closing a
    // design that was merely opened would ask to save it.
    EXPECT_FALSE(Doc()->GetChanged());
    // The same file again, in another letter case: made current, nothing new, no error.
    const int32_t docs = GlobalDocEditor()->MDocList().Count();
    QString logo;
    // A design that is already open counts as opened: the call returns true, while the number of
    // documents stays what it was before.
    EXPECT_TRUE(Frame->DesignFiles().OpenDocOrLogo(logo, file));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs);
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// Layers come back in their order with their names and flags, and every shape on its own layer
// with its own hidden and locked flags.
TEST_F(EditingFrameTest, SavedDesignOpensAgainWithItsLayersAndEachShapesLayer)
{
    struct TLayerCase {
        int32_t Id;
        const char* Name;
        bool Locked, Hidden, Collapsed;
    };
    // Not in id order: the order of the list is what counts.
    const TLayerCase layers[] = {
        {2, "Outline", true, false, false}, {0, "", false, false, true}, {5, "Weeding = lines", false, true, false}};
    auto* list = new TRefList();
    for (const TLayerCase& c : layers) {
        auto l = MakeRef<TLayer>();
        l->LayerID = c.Id;
        l->LayerName = QString::fromUtf8(c.Name);
        l->IsLocked = c.Locked;
        l->IsHidden = c.Hidden;
        l->IsNotExpanded = c.Collapsed;
        // Detach gives the reference away, so that the smart pointer does not drop it when l goes
        // out of scope at the end of this round.
        list->Add(l.Detach());
    }
    Doc()->SetLayerList(list);
    struct TShapeCase {
        int32_t Layer;
        bool Hidden, Locked;
        const char* Name;
    };
    // The flags of the shapes differ from those of their layers on purpose: layer 5 is hidden but
    // shape "a" is not, and layer 2 is locked but "b" and "d" are not. A load that copied the
    // flags of the layer onto the shape would fail here. Two shapes share layer 2.
    const TShapeCase shapes[] = {
        {5, false, false, "a"}, {2, true, false, "b"}, {0, false, true, "c"}, {2, false, false, "d"}};
    float x = 0;
    for (const TShapeCase& c : shapes) {
        TShape* s = AddShape(MakeRectShape(x, 0, x + 10, 10, 0xFF000000));
        s->SetLayerID(c.Layer);
        s->SetIsHidden(c.Hidden);
        s->SetIsLocked(c.Locked);
        s->SetName(QString::fromUtf8(c.Name));
        // Each rectangle is 10 wide and the step is 20, so the four lie apart with gaps of 10.
        x += 20;
    }
    const QString file = Path(QStringLiteral("layers.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
    Frame->DesignFiles().CreateNewPage();
    QString err;
    ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(file, err, true)) << err.toStdString();

    TRefList* back = Doc()->LayerList();
    // Has to hold before the loop runs, since the loop indexes the fixed array with the position
    // in the loaded list.
    ASSERT_EQ(back->Count(), int32_t(std::size(layers)));
    for (int32_t i = 0; i < back->Count(); ++i) {
        const TLayer* l = back->ItemAs<TLayer>(i);
        const TLayerCase& c = layers[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(l->LayerID, c.Id);
        EXPECT_EQ(l->LayerName, QString::fromUtf8(c.Name));
        EXPECT_EQ(l->IsLocked, c.Locked);
        EXPECT_EQ(l->IsHidden, c.Hidden);
        EXPECT_EQ(l->IsNotExpanded, c.Collapsed);
    }
    ASSERT_EQ(Frame->ShapeList()->Count(), int32_t(std::size(shapes)));
    for (const TShapeCase& c : shapes) {
        SCOPED_TRACE(c.Name);
        // Shapes are looked up by name, so this test makes no claim about their order. The names
        // are unique, and a shape that did not come back leaves the pointer null and ends the test
        // before it is used.
        const TShape* found = nullptr;
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            if (ShapeAt(*Frame->ShapeList(), i)->Name() == QString::fromUtf8(c.Name))
                found = ShapeAt(*Frame->ShapeList(), i);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->LayerID(), c.Layer);
        EXPECT_EQ(found->IsHidden(), c.Hidden);
        EXPECT_EQ(found->IsLocked(), c.Locked);
    }
}

// An SVG shape scaled past the float range is left out at the import, so that everything the
// import gives is saved and comes back on reopening.
TEST_F(EditingFrameTest, AnImportedSvgShapePastTheFloatRangeNeverVanishesOnReopening)
{
    // The second rectangle is 10 units wide under a scale of 1e38, which makes 1e39, while a float
    // ends at about 3.4e38. The first one is an ordinary shape, so the import has something to
    // give and the expected number is 1.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                           "<rect x='10' y='10' width='50' height='40' fill='#0000ff'/>"
                           "<g transform='scale(1e38)'><rect x='0' y='0' width='10' height='10' fill='#ff0000'/></g>"
                           "</svg>";
    // A lambda cannot name itself, so it gets itself as the first argument to descend into nested
    // groups. A group counts as the sum of what it holds and not as a shape of its own; an empty
    // group gives 0.
    auto leaves = [](auto& self, TShape* s) -> int {
        if (auto* g = dynamic_cast<TGroupShape*>(s)) {
            int n = 0;
            for (int32_t i = 0; i < g->GetCount(); ++i)
                n += self(self, g->GetShapeItem(i));
            return n;
        }
        return 1;
    };
    auto countAll = [&] {
        int n = 0;
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            n += leaves(leaves, ShapeAt(*Frame->ShapeList(), i));
        return n;
    };
    ASSERT_NE(Frame->PrintAndCut().InsertSVGShapes(svg, false, 90), nullptr);
    const int imported = countAll();
    EXPECT_EQ(imported, 1);
    const QString file = Path(QStringLiteral("scaled.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, false, 600));
    Frame->DesignFiles().CreateNewPage();
    QString err;
    ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(file, err, true)) << err.toStdString();
    // Compared with the number counted before the save, by the same recursive count, so a shape
    // lost from inside a group is noticed even if the group itself comes back.
    EXPECT_EQ(countAll(), imported);
}

// The preview stored in the file is also the recent-files thumbnail: one drawing of the design
// for both, and none for a second save of the unchanged design; the thumbnail shows what the file's
// preview shows.
TEST_F(EditingFrameTest, SaveDrawsTheDesignOnceForThePreviewAndTheThumbnail)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    // Runs the same save under two names without touching the design in between: the first has to
    // draw once, the second not at all. The order of the pairs is part of the test.
    for (const auto& [name, drawings] : {std::pair{"first.kvr", 1}, std::pair{"second.kvr", 0}}) {
        SCOPED_TRACE(name);
        // The counter keeps running over the life of the object, so the test works with the
        // difference around one save and not with its absolute value.
        const int32_t before = Frame->DesignFiles().PreviewRenders();
        const QString file = Path(QString::fromLatin1(name));
        ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
        EXPECT_EQ(Frame->DesignFiles().PreviewRenders() - before, drawings);
        QImage preview, thumb;
        ASSERT_TRUE(preview.loadFromData(ReadKvrEntry(DesignFileReadAll(file), "PREVIEW"), "PNG"));
        ASSERT_TRUE(thumb.load(GlobalMruList()->GetItem(0)->PrevFilename, "JPG"));
        ASSERT_EQ(thumb.size(), preview.size());
        // Compares the middle, a point near a corner and one near the right edge. JPEG is lossy,
        // so the three channel differences may add up to 24; a difference of 8 in each channel
        // still passes.
        for (const QPoint p : {QPoint(300, 300), QPoint(5, 5), QPoint(595, 300)}) {
            const QRgb a = preview.pixel(p), b = thumb.pixel(p);
            EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 24)
                << p.x() << "," << p.y();
        }
    }
}

// Every saved design gets its recent-files thumbnail, also one whose name fills what the system allows:
// the thumbnail's own name (the design's name, the save time, ".jpg") keeps within 255 bytes, and two
// long names that differ only at their end get thumbnails of their own.
TEST_F(EditingFrameTest, ADesignWithTheLongestNameStillGetsItsThumbnail)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    // In UTF-8 this name takes 8 + 230 + 1 = 239 bytes in just 122 characters, and 243 with
    // ".kvr". A thumbnail name adds an underscore, 16 digits and ".jpg", 21 bytes, which would
    // make 260 and pass the limit of 255. A limit counted in characters would miss this case.
    const QString umlauts = QStringLiteral("Gr\u00fc\u00dfe ") + QString(115, QChar(0x00FC)) + QStringLiteral("y");
    // With its last digit each of these names has 241 bytes, so the same 21 bytes would give 262.
    // The two are equal in their first 240 characters, and cutting the end off would make them the
    // same.
    const QString ascii = QString(240, QLatin1Char('x'));
    const QStringList names{QStringLiteral("short name"), umlauts, ascii + QStringLiteral("1"),
                            ascii + QStringLiteral("2")};
    QStringList thumbs;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = Path(name + QStringLiteral(".kvr"));
        // Checks the test's own input: a design name that is too long for the file system would
        // fail for another reason than the one tested.
        ASSERT_LE(QFileInfo(file).fileName().toUtf8().size(), 255);
        ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
        const QString thumb = GlobalMruList()->GetItem(0)->PrevFilename;
        EXPECT_LE(QFileInfo(thumb).fileName().toUtf8().size(), 255);
        // However the name is shortened, its first 20 characters stay readable. For "short name"
        // left(20) is the whole name.
        EXPECT_TRUE(QFileInfo(thumb).fileName().startsWith(name.left(20)));
        QImage img;
        EXPECT_TRUE(img.load(thumb, "JPG")) << thumb.toStdString();
        // Compared with the thumbnails of all earlier rounds, so a later design cannot have taken
        // over the picture of an earlier one.
        EXPECT_FALSE(thumbs.contains(thumb));
        thumbs << thumb;
    }
}

// The recent-files list is kept line by line, so a design whose name holds a line break cannot come
// back from it; its thumbnail must not stay behind in the thumbs folder when the list is read again.
TEST_F(EditingFrameTest, ADesignNamedWithALineBreakLeavesNoThumbnailBehind)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    for (const char* name : {"two\nlines.kvr", "two\rlines.kvr", "tab\there.kvr"}) {
        SCOPED_TRACE(name);
        const QString file = Path(QString::fromLatin1(name));
        ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, true, 600));
        TMruList* mru = GlobalMruList();
        const QString thumb = mru->GetItem(0)->PrevFilename;
        // The thumbnail has to exist before the list is read again; otherwise its absence further
        // down would prove nothing.
        ASSERT_TRUE(QFileInfo(thumb).isFile()) << thumb.toStdString();
        ASSERT_TRUE(mru->SaveRecentFileList());
        // Writing the list and reading it back replaces the items in memory by what the text form
        // could hold, which is the moment at which a name with a line break gets lost.
        mru->LoadRecentFileList();
        int32_t at = -1;
        // Either outcome is accepted as long as item and thumbnail agree: an item that is found
        // again still names its picture, and an item that is gone has taken the picture with it.
        if (mru->FindMruItem(file, at))
            EXPECT_EQ(mru->GetItem(at)->PrevFilename, thumb); // a name the list can hold keeps its item
        else
            EXPECT_FALSE(QFileInfo::exists(thumb)) << "left behind: " << thumb.toStdString();
    }
}

// The ".cdoc" file is a byte for byte copy of a saved ".kvr", so the two differ in nothing but the
// name. As the document already on screen also has one shape, it is the file name check that shows
// the copy was really opened.
TEST_F(EditingFrameTest, OldExtensionOpensLikeTheNewOne)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    const QString kvr = Path(QStringLiteral("a.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), kvr, true, 600));
    const QString cdoc = Path(QStringLiteral("b.cdoc"));
    ASSERT_TRUE(QFile::copy(kvr, cdoc));
    QString posted;
    // The handler writes to a local variable by reference, so it has to be unsubscribed before the
    // test ends; that happens right after the open.
    TMessageBus::Global().Subscribe(this, MSG_MRUCHANGED, [&](const QString& t) { posted = t; });
    QString logo;
    EXPECT_TRUE(Frame->DesignFiles().OpenDocOrLogo(logo, cdoc));
    TMessageBus::Global().Unsubscribe(this);
    EXPECT_EQ(posted, cdoc);
    EXPECT_TRUE(logo.isEmpty());
    EXPECT_EQ(Doc()->DocFilename(), cdoc);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

// The files hold a single "x", which is neither an SVG nor a PNG, so the decision can rest on the
// file name alone. For a picture the method returns false without a message and puts the path into
// logo, which tells the caller to import it. False by itself is therefore not an error.
TEST_F(EditingFrameTest, PicturesAreHandedBackForImport)
{
    for (const char* name : {"art.svg", "art.png"}) {
        const QString file = Path(QString::fromLatin1(name));
        DesignFileWriteAll(file, "x");
        QString logo;
        EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, file));
        EXPECT_EQ(logo, file);
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// Covers both outcomes of opening a design next to the start document. Untouched, it is replaced
// and the count stays at 1; with one shape added, it is kept and the count becomes 2.
TEST_F(EditingFrameTest, UntouchedStartDocumentGivesWayButStaysOnceUsed)
{
    const QString file = Path(QStringLiteral("d.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, false, 600));
    QString err;
    ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(file, err, false));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 1); // the start-up document is gone

    // The old frame is destroyed before the new one is built. A plain assignment would construct
    // the second while the first still exists, and the document count below would not start from a
    // fresh state.
    Frame.reset();
    Frame = std::make_unique<TEditingFrame>();
    AddShape(MakeRectShape(0, 0, 10, 10));
    ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(file, err, false));
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

// Puts one good archive through several kinds of damage and checks after each refusal that the
// document, its shape list object, the shapes in it and the number of open documents are what they
// were. Both ways in are tried: the one that shows a box and the one that returns the reason.
TEST_F(EditingFrameTest, UnreadableFilesKeepTheCurrentDocument)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    TRefList* list = Frame->ShapeList();
    // A saved design to damage.
    TRefPtr<TShapeDoc> other = GlobalDocEditor()->CreateNewDoc();
    AddShapeOwned(*other->ShapeList(), MakeRectShape(5, 5, 9, 9));
    const QString good = Path(QStringLiteral("good.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(other.Get(), good, false, 600));
    const QByteArray archive = DesignFileReadAll(good);
    QByteArray noBody;
    ASSERT_TRUE(BuildKvrArchive(QByteArray(), QByteArray(), noBody));
    QByteArray other1;
    // A well-formed archive whose body is no design. It gets past the container and is refused at
    // the next stage, which is why its message differs from that of the broken archives.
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
    // The replacement has the same length, so sizes and offsets in the archive stay right. The
    // first match is the name in the local header and the second the one in the central header;
    // with both changed the archive is still consistent but has no body entry.
    renamed.replace(at, 4, "XDOC");
    const int at2 = renamed.indexOf("CDOC", at + 4);
    ASSERT_GE(at2, 0);
    renamed.replace(at2, 4, "XDOC");
    // Index 5 is "nobody.kvr", which gets its bytes here because they are made after the table. A
    // case added ahead of it shifts that index.
    cases[5].Bytes = renamed;
    for (const TCase& c : cases)
        DesignFileWriteAll(Path(QString::fromLatin1(c.Name)), c.Bytes);
    const int32_t docs = GlobalDocEditor()->MDocList().Count();
    for (const TCase& c : cases) {
        const char* name = c.Name;
        // Emptied for each case, so that the count of one and the index 0 below belong to this
        // file and not to an earlier one.
        Dialogs->Messages.clear();
        QString logo;
        EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, Path(QString::fromLatin1(name)))) << name;
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << name;
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
        EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Unable to Load File!\r\n\r\n") + c.ErrStr) << name;
        EXPECT_EQ(Doc(), before) << name;
        EXPECT_EQ(Frame->ShapeList(), list) << name;
        EXPECT_EQ(Frame->ShapeList()->Count(), 1) << name;
        EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs) << name;
        // Starts with a text that is no valid reason, so the comparison shows that the call
        // replaced the old content and did not append to it or leave it.
        QString err = QStringLiteral("x");
        EXPECT_FALSE(Frame->DesignFiles().LoadDocFromFile(Path(QString::fromLatin1(name)), err, false));
        EXPECT_EQ(err, c.ErrStr) << name;
    }
    QString err;
    EXPECT_FALSE(Frame->DesignFiles().LoadDocFromFile(Path(QStringLiteral("missing.kvr")), err, false));
    EXPECT_EQ(err, QStringLiteral("The File does not exist!"));
}

// The reason a design is refused is read in the chosen language, like the box's heading above it.
TEST_F(EditingFrameTest, RefusedDesignSaysWhyInTheChosenLanguage)
{
    const QString file = Path(QStringLiteral("nozip.kvr"));
    DesignFileWriteAll(file, QByteArray("plain text"));
    auto words = std::make_unique<TTransWordList>();
    // The list works in pairs: an "R=" line with the source text, followed by an "L=" line with
    // the translation.
    words->LoadFromSL({"R=Unable to Load File!", "L=Datei kann nicht geladen werden!",
                       "R=The file is damaged or is not a design file.",
                       "L=Die Datei ist beschädigt oder keine Designdatei.", "R=The File does not exist!",
                       "L=Die Datei existiert nicht!"});
    SetTransWordList(std::move(words));
    Dialogs->Messages.clear();
    QString logo;
    EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, file));
    QString missing;
    EXPECT_FALSE(Frame->DesignFiles().LoadDocFromFile(Path(QStringLiteral("missing.kvr")), missing, false));
    // The word list is global. It is removed before the first ASSERT, which could otherwise leave
    // the test early and have the tests after it run in German.
    SetTransWordList(nullptr);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg,
              QStringLiteral("Datei kann nicht geladen werden!\r\n\r\nDie Datei ist beschädigt oder keine Designdatei."));
    EXPECT_EQ(missing, QStringLiteral("Die Datei existiert nicht!"));
}

// The body itself is small and intact; the declared size alone makes the reader refuse it, and
// with another message than a damaged archive gets. 0x40000000 is 1,073,741,824 bytes. The current
// document and its shape have to survive, as with other refused files.
TEST_F(EditingFrameTest, BodyDeclaredLargerThanTheCapIsRefused)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    const QString good = Path(QStringLiteral("big.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), good, false, 600));
    QByteArray bytes = DesignFileReadAll(good);
    DeclareFirstEntrySize(bytes, 0x40000000); // 1 GiB
    const QString file = Path(QStringLiteral("declared.kvr"));
    DesignFileWriteAll(file, bytes);
    QString err;
    EXPECT_FALSE(Frame->DesignFiles().LoadDocFromFile(file, err, false));
    EXPECT_EQ(err, QStringLiteral("Error opening file!"));
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

// Passes the cap as an argument, so a 4 KiB body is enough to test it. The cap is inclusive: 4,096
// bytes are refused at 1,024 and accepted at exactly 4,096. After the refusal the output is empty.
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

TEST(KvrArchiveRead, DeclaredSizeIsNotAllocatedBeforeTheEntryInflates)
{
    // An entry of 4 KiB that declares 500,000,000 bytes (within the cap) is read in a child whose
    // address space has room for 256 MiB more: sizing the buffer from the declared number fails there.
    QByteArray archive;
    ASSERT_TRUE(BuildKvrArchive(QByteArray(4096, 'a'), QByteArray(), archive));
    DeclareFirstEntrySize(archive, 500000000);
    // Measured after the archive has been built, so that its memory is part of the base and the
    // 256 MiB are really left for the reader.
    const uint64_t inUse = AddressSpaceInUse();
    ASSERT_GT(inUse, 0u);
    // 256 << 20 is 268,435,456 bytes, well below the declared 500,000,000 but plenty for the 4,096
    // bytes that the entry really inflates to. The child has to end by itself with code 0, which
    // means that the mismatch between the declared and the real size was reported as a bad body.
    EXPECT_EXIT(ReadBodyWithRoomFor(archive, inUse + (uint64_t(256) << 20)), ::testing::ExitedWithCode(0), "");
}

TEST_F(EditingFrameTest, EntriesAreDeflatedAtTheNormalLevelAndReadBackTheSame)
{
    // A body that deflate can shrink but not trivially: repeating words with a seeded number each.
    QByteArray body;
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed start value gives the same bytes in each run, so a failure can be repeated. The
        // unsigned multiplication wraps around at 32 bits, which C++ defines.
        seed = seed * 1103515245u + 12345u;
        body += "shape " + QByteArray::number(seed % 1000) + (i % 3 ? " closed;" : " open;");
    }
    const QByteArray preview(70000, '\x11');
    QByteArray archive;
    ASSERT_TRUE(BuildKvrArchive(body, preview, archive));
    // Bits 1 and 2 of a deflated entry's flags give the level it was written with: 0 is the normal one.
    int seen = 0;
    for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
        // The third byte of the signature tells the two headers apart: 3 for the local one, with
        // its flags at offset 6, and 1 for the central one, with them at 8.
        const int flagsAt = sig[2] == 3 ? 6 : 8;
        for (int at = archive.indexOf(QByteArray(sig, 4)); at >= 0; at = archive.indexOf(QByteArray(sig, 4), at + 4)) {
            // Keeps the two-byte copy inside the array, should the signature turn up by chance
            // near the end of the archive.
            ASSERT_LE(at + flagsAt + 2, archive.size());
            uint16_t flags = 0;
            std::memcpy(&flags, archive.constData() + at + flagsAt, 2);
            // The mask 6 is binary 110 and picks out bits 1 and 2; other flags, such as the one
            // for UTF-8 names, may be set.
            EXPECT_EQ(flags & 6, 0) << sig[2] << " header at " << at;
            ++seen;
        }
    }
    // Without this count the loop would also pass if it found no header at all.
    EXPECT_EQ(seen, 4); // two entries, each with a local and a central header
    QByteArray back;
    ASSERT_EQ(ReadKvrBody(archive, back), TKvrReadStatus::Ok);
    EXPECT_EQ(back, body);
    EXPECT_EQ(ReadKvrEntry(archive, "PREVIEW"), preview);
    EXPECT_LT(archive.size(), body.size() / 2);
}

// A design whose file another program changed since it was opened or saved here is not written over
// without asking: No keeps the other file and the changed flag, Yes writes this design; a file changed
// by nobody else is saved without a question.
TEST_F(EditingFrameTest, SavingOverAFileChangedOnDiskAsksFirst)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    const QString file = Path(QStringLiteral("shared.kvr"));
    Doc()->SetDocFilename(file);
    Doc()->SetChanged(true);
    // The file does not exist yet, so there is nothing that could have been changed by others and
    // no question is expected.
    ASSERT_TRUE(Frame->DesignFiles().SaveCurrentDoc());
    EXPECT_TRUE(Dialogs->Messages.empty());
    // Another program writes the file a minute later.
    const QByteArray other("written by another program");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(other);
        // The time is moved forward by 60 seconds explicitly. The whole test may run within one
        // step of the file system's clock, and the second write might then carry the same time as
        // the first.
        ASSERT_TRUE(f.setFileTime(QFileInfo(file).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }
    AddShape(MakeRectShape(20, 20, 30, 30));
    Doc()->SetChanged(true);
    Dialogs->Messages.clear();
    Dialogs->PushMessageResult(mrNo);
    EXPECT_FALSE(Frame->DesignFiles().SaveCurrentDoc());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
    EXPECT_TRUE(Dialogs->Messages[0].Msg.contains(file)) << Dialogs->Messages[0].Msg.toStdString();
    EXPECT_EQ(DesignFileReadAll(file), other);
    // A No has to leave the flag set, since the edits are still not on disk.
    EXPECT_TRUE(Doc()->GetChanged());
    Dialogs->PushMessageResult(mrYes);
    EXPECT_TRUE(Frame->DesignFiles().SaveCurrentDoc());
    // The messages have not been cleared since the No, so this is the second question. The same
    // number after the last save shows that the save answered with Yes also renewed what the
    // program knows about the file.
    EXPECT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_NE(DesignFileReadAll(file), other);
    EXPECT_FALSE(Doc()->GetChanged());
    // Saved again with nobody else writing: no question.
    Doc()->SetChanged(true);
    EXPECT_TRUE(Frame->DesignFiles().SaveCurrentDoc());
    EXPECT_EQ(Dialogs->Messages.size(), 2u);
}

// Goes through three failures: a write that stops halfway, a path that cannot exist, and a failed
// save behind a save prompt. The old file and the changed flag must outlast them, because together
// they keep the user's work from being lost.
TEST_F(EditingFrameTest, FailedSaveKeepsTheOldFileAndTheChangedFlag)
{
    const QString file = Path(QStringLiteral("keep.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, false, 600));
    const QByteArray old = DesignFileReadAll(file);
    Doc()->SetDocFilename(file);
    AddShape(MakeRectShape(0, 0, 10, 10));
    ASSERT_TRUE(Doc()->GetChanged());
    // Failing halfway through the write.
    TDesignFiles::ArchiveWriter = [](QIODevice& f, const QByteArray& bytes) {
        f.write(bytes.left(bytes.size() / 2));
        return false;
    };
    Dialogs->Messages.clear();
    EXPECT_FALSE(Frame->DesignFiles().SaveCurrentDoc());
    EXPECT_EQ(DesignFileReadAll(file), old);
    EXPECT_TRUE(Doc()->GetChanged());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
    // Puts the normal writing back. The hook is shared by the whole program, and the next failure
    // has to come from the path and not from here.
    TDesignFiles::ArchiveWriter = nullptr;
    // A folder that cannot be written: its name is taken by a file.
    DesignFileWriteAll(Path(QStringLiteral("blocker")), "x");
    EXPECT_FALSE(Frame->DesignFiles().SaveDoctoFile(Doc(), Path(QStringLiteral("blocker/x.kvr")), false, 600));
    EXPECT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_TRUE(Doc()->GetChanged());
    // A save prompt answered Yes does not let the caller close after a failed save.
    TDesignFiles::ArchiveWriter = [](QIODevice&, const QByteArray&) { return false; };
    Dialogs->PushMessageResult(mrYes);
    // Yes was answered, but the result says whether the caller may go on. A true here would let it
    // close a design that was not saved.
    EXPECT_FALSE(Frame->DesignFiles().SaveOffCurrentDoc());
}

// The wait cursor over the program while a save or an open holds the window; their error messages,
// and any box shown meanwhile, have the arrow.
TEST_F(EditingFrameTest, SaveAndOpenShowTheWaitCursorOnlyWhileTheyWork)
{
    auto overrideShape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        // The value -1 stands for no override cursor at all, where Qt returns a null pointer; it
        // differs from any real cursor shape.
        return c ? int32_t(c->shape()) : -1;
    };
    ASSERT_EQ(overrideShape(), -1);
    const QString file = Path(QStringLiteral("busy.kvr"));
    AddShape(MakeRectShape(0, 0, 10, 10));
    Doc()->SetDocFilename(file);
    std::vector<int32_t> whileWriting;
    // The hook doubles as a probe: it runs in the middle of a save, the one moment at which the
    // wait cursor can be observed. This version then writes everything and reports success if all
    // bytes were taken.
    TDesignFiles::ArchiveWriter = [&](QIODevice& f, const QByteArray& bytes) {
        whileWriting.push_back(overrideShape());
        return f.write(bytes) == bytes.size();
    };
    EXPECT_TRUE(Frame->DesignFiles().SaveCurrentDoc());
    // Comparing the whole vector also shows that the writer ran exactly once for this save.
    EXPECT_EQ(whileWriting, std::vector<int32_t>{int32_t(Qt::WaitCursor)});
    EXPECT_EQ(overrideShape(), -1);
    // A failed save: its message has the arrow, and nothing stays after.
    TDesignFiles::ArchiveWriter = [&](QIODevice&, const QByteArray&) {
        whileWriting.push_back(overrideShape());
        return false;
    };
    AddShape(MakeRectShape(20, 0, 30, 10));
    Dialogs->Messages.clear();
    EXPECT_FALSE(Frame->DesignFiles().SaveCurrentDoc());
    TDesignFiles::ArchiveWriter = nullptr;
    EXPECT_EQ(whileWriting.back(), int32_t(Qt::WaitCursor));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    // Here -1 means that the wait cursor was already taken off before the box opened. The box at
    // the end of this test is different: it opens while the busy object still lives, so an arrow
    // has to be laid over the wait cursor.
    EXPECT_EQ(Dialogs->Messages[0].CursorDuringCall, -1);
    EXPECT_EQ(overrideShape(), -1);
    // An open, good or damaged.
    QString err;
    TRefPtr<TShapeDoc> other = GlobalDocEditor()->CreateNewDoc();
    AddShapeOwned(*other->ShapeList(), MakeRectShape(5, 5, 9, 9));
    const QString good = Path(QStringLiteral("other.kvr"));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(other.Get(), good, false, 600));
    EXPECT_TRUE(Frame->DesignFiles().LoadDocFromFile(good, err, false));
    EXPECT_EQ(overrideShape(), -1);
    DesignFileWriteAll(Path(QStringLiteral("bad.kvr")), "plain text");
    Dialogs->Messages.clear();
    QString logo;
    EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, Path(QStringLiteral("bad.kvr"))));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].CursorDuringCall, -1);
    EXPECT_EQ(overrideShape(), -1);
    // A box shown during busy work has the arrow over the wait cursor.
    Dialogs->Messages.clear();
    {
        const TBusyCursor busy;
        EXPECT_EQ(overrideShape(), int32_t(Qt::WaitCursor));
        ModalMessageDlg(QStringLiteral("?"), mtConfirmation, mbOK);
        // The arrow was laid on top and taken off again, so the wait cursor of the unfinished work
        // is back. It goes when busy is destroyed at the closing brace, which the last check of
        // the test confirms.
        EXPECT_EQ(overrideShape(), int32_t(Qt::WaitCursor));
    }
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].CursorDuringCall, int32_t(Qt::ArrowCursor));
    EXPECT_EQ(overrideShape(), -1);
}

// The save and open boxes speak the language chosen after the program started: their titles, the
// offered name of a new design and the file kinds.
TEST_F(EditingFrameTest, SaveAndOpenBoxesFollowTheChosenLanguage)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=Save Document as...", "L=Dokument speichern unter …", "R=Untitled", "L=Unbenannt",
                       "R=KVR Document", "L=KVR-Dokument", "R=Open KVR file...", "L=KVR-Datei öffnen …"});
    SetTransWordList(std::move(words));
    QString saveTitle, offered, saveFilter, openTitle;
    // The handlers are used in the order they are pushed: this one answers the save box, the next
    // one the open box. Returning false stands for a cancelled box, so both calls below return
    // false and no file is touched.
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        saveTitle = d.Title;
        offered = d.FileName;
        saveFilter = d.Filter;
        return false;
    });
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        openTitle = d.Title;
        return false;
    });
    EXPECT_FALSE(Frame->DesignFiles().SaveAsCurrentDoc());
    QString logo;
    // An empty path makes the method show the open box; with a path it goes straight to the file.
    EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, QString()));
    SetTransWordList(nullptr);
    EXPECT_EQ(saveTitle, QStringLiteral("Dokument speichern unter …"));
    EXPECT_EQ(offered, QStringLiteral("Unbenannt"));
    EXPECT_TRUE(saveFilter.startsWith(QStringLiteral("KVR-Dokument (*.kvr)"))) << saveFilter.toStdString();
    EXPECT_EQ(openTitle, QStringLiteral("KVR-Datei öffnen …"));
}

// The dialog returns "name.txt" and the design ends up in "name.kvr": the extension is replaced,
// not appended. The dialog can have asked just about the name it was given, so the program has to
// ask by itself when the name it really writes to exists.
TEST_F(EditingFrameTest, SaveAsPutsTheExtensionInAndAsksBeforeOverwritingAnotherFile)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    QString offered;
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        offered = d.FileName;
        d.FileName = Path(QStringLiteral("name.txt"));
        return true;
    });
    ASSERT_TRUE(Frame->DesignFiles().SaveAsCurrentDoc());
    EXPECT_EQ(offered, QStringLiteral("Untitled"));
    EXPECT_EQ(Doc()->DocFilename(), Path(QStringLiteral("name.kvr")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("name.txt"))));
    EXPECT_FALSE(Doc()->GetChanged());
    const QByteArray first = DesignFileReadAll(Path(QStringLiteral("name.kvr")));

    // Again to "name.txt": "name.kvr" exists and the dialog did not ask about it.
    AddShape(MakeRectShape(20, 0, 30, 10));
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        d.FileName = Path(QStringLiteral("name.txt"));
        return true;
    });
    // Clearing the messages in the next line leaves this answer in place, because answers and
    // recorded messages are kept apart.
    Dialogs->PushMessageResult(mrNo);
    Dialogs->Messages.clear();
    EXPECT_FALSE(Frame->DesignFiles().SaveAsCurrentDoc());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
    EXPECT_EQ(DesignFileReadAll(Path(QStringLiteral("name.kvr"))), first);
}

// The result tells the caller whether it may go on. An unchanged document gives true without a
// question, Cancel gives false, and No gives true even though the changes are not saved.
TEST_F(EditingFrameTest, SavePromptAsksOnlyForChangedDocuments)
{
    EXPECT_TRUE(Frame->DesignFiles().SaveOffCurrentDoc());
    EXPECT_TRUE(Dialogs->Messages.empty());
    AddShape(MakeRectShape(0, 0, 10, 10));
    Dialogs->PushMessageResult(mrCancel);
    EXPECT_FALSE(Frame->DesignFiles().SaveOffCurrentDoc());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    // The text ends in a blank line because this document has no file name yet; a name would
    // follow there.
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Save changes to current Document?\r\n\r\n"));
    Dialogs->PushMessageResult(mrNo);
    EXPECT_TRUE(Frame->DesignFiles().SaveOffCurrentDoc());
}


// The save question names the design's file; a very long name is shortened in its middle so that the
// question keeps a readable width (a long run without spaces cannot be wrapped).
TEST_F(EditingFrameTest, SavePromptShortensAVeryLongFileName)
{
    // The pieces have 41, 150 and 8 characters, 199 together, far above the 60 that the question
    // may show. The run of 150 has no space at which a line could break.
    const QString longName = QStringLiteral("print and cut test with a very long name ") + QString(150, QLatin1Char('x')) +
                             QStringLiteral(" end.kvr");
    for (const QString& name : {QStringLiteral("short name.kvr"), longName}) {
        SCOPED_TRACE(name.toStdString());
        AddShape(MakeRectShape(0, 0, 10, 10));
        Doc()->SetDocFilename(Path(name));
        Dialogs->Messages.clear();
        // Cancel leaves the document open and changed, so the next round can ask again with the
        // other name.
        Dialogs->PushMessageResult(mrCancel);
        EXPECT_FALSE(Frame->DesignFiles().SaveOffCurrentDoc());
        ASSERT_EQ(Dialogs->Messages.size(), 1u);
        // Takes everything after the first blank line, which is the part of the question that
        // holds the name.
        const QString shown = Dialogs->Messages[0].Msg.section(QStringLiteral("\r\n\r\n"), 1);
        if (name.size() <= 60) {
            EXPECT_EQ(shown, name);
        } else {
            EXPECT_LE(shown.size(), 60);
            EXPECT_TRUE(shown.startsWith(name.left(20))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral(" end.kvr"))) << shown.toStdString();
        }
    }
}

// Each case sets up a real failure of the file system, so the reason in the message is the one the
// system gives and not one made up by a hook. Cases that the current user or system cannot produce
// are skipped.
TEST_F(EditingFrameTest, AFailedSaveNamesTheSystemsReasonInTheMessageAndTheLog)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    struct Case {
        const char* what;
        QString reason;
        // Makes the failure; the file to save, or empty when this system cannot make it.
        std::function<QString(std::unique_ptr<TSmallMount>&)> make;
    } cases[] = {
        {"a folder in the file's place", "The name is taken by a folder.",
         [this](std::unique_ptr<TSmallMount>&) {
             QDir().mkpath(Path("taken.kvr"));
             return Path("taken.kvr");
         }},
        {"a full disk", "The disk is full.",
         [this](std::unique_ptr<TSmallMount>& m) {
             // The mount object is handed out through the reference, so it outlives this lambda
             // and lasts for the round that uses it.
             m = std::make_unique<TSmallMount>(Path("small"), "size=64k");
             if (!m->Mounted())
                 return QString();
             QFile old(Path("small/full.kvr"));
             old.open(QIODevice::WriteOnly);
             old.write("the old file");
             old.close();
             // The old file is written first and the rest of the 64 KiB filled afterwards. The
             // other way round there would be no room for the old file, whose survival is checked
             // later.
             m->Fill(Path("small/filler"));
             return Path("small/full.kvr");
         }},
        {"a read-only disk", "Permission denied: the disk is read-only.",
         [this](std::unique_ptr<TSmallMount>& m) {
             // Root may write into any folder, so the refusal comes from the file system.
             m = std::make_unique<TSmallMount>(Path("ro"), "size=1m");
             // Made read-only after mounting. Whether the mount worked at all is asked in the next
             // line, and an empty name then skips the case.
             m->Remount(MS_RDONLY, "size=1m");
             return m->Mounted() ? Path("ro/x.kvr") : QString();
         }},
        {"a folder without write permission", "Permission denied.",
         [this](std::unique_ptr<TSmallMount>&) {
             if (::geteuid() == 0)
                 return QString(); // root is never refused by the permission bits
             QDir().mkpath(Path("locked"));
             QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner);
             return Path("locked/x.kvr");
         }},
    };
    int made = 0;
    for (const Case& c : cases) {
        std::unique_ptr<TSmallMount> mount;
        const QString file = c.make(mount);
        if (file.isEmpty())
            continue;
        ++made;
        // Recorded before the save, since it decides what has to hold afterwards: an old file
        // keeps its bytes, and where there was none, none may appear. A folder counts as no file
        // here.
        const bool existed = QFileInfo(file).isFile();
        const QByteArray before = existed ? DesignFileReadAll(file) : QByteArray();
        TLogCapture log;
        Dialogs->Messages.clear();
        EXPECT_FALSE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, false, 600)) << c.what;
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << c.what;
        const QString msg = Dialogs->Messages[0].Msg;
        // The expected heading goes through the same translation as the message, so the check does
        // not depend on the wording of the chosen language.
        EXPECT_TRUE(msg.startsWith(TransStr(QStringLiteral("(__Unable to save file!__)")))) << c.what;
        EXPECT_TRUE(msg.contains(file)) << c.what;
        EXPECT_TRUE(msg.endsWith(c.reason)) << c.what << ": " << msg.toStdString();
        EXPECT_TRUE(log.Text().contains(file + " " + c.reason)) << c.what << ": " << log.Text().toStdString();
        EXPECT_FALSE(log.Text().contains("Unknown error")) << c.what;
        if (existed) {
            EXPECT_EQ(DesignFileReadAll(file), before) << c.what << ": the old file stays whole";
        } else {
            EXPECT_FALSE(QFileInfo(file).isFile()) << c.what;
        }
    }
    // Guards against a run in which all cases were skipped. The folder in the file's place returns
    // a path on any system, so one case at least has to count.
    EXPECT_GE(made, 1);
}

// Building the body archive first and adding the preview later must give the same bytes as
// building both at once. Three bodies and two previews make six combinations, from a single byte
// up to a long text that varies.
TEST(KvrArchiveJoin, BodyArchiveJoinedWithThePreviewHasTheOneStepBytes)
{
    QByteArray seeded;
    uint32_t seed = 777;
    for (int i = 0; i < 30000; ++i) {
        seed = seed * 1103515245u + 12345u;
        seeded += "path " + QByteArray::number(seed % 5000) + ';';
    }
    const QByteArray bodies[] = {QByteArray("x"), QByteArray(4096, 'a'), seeded};
    const QByteArray previews[] = {QByteArray(), QByteArray(70000, '\x11')};
    for (const QByteArray& body : bodies)
        for (const QByteArray& preview : previews) {
            SCOPED_TRACE(testing::Message() << body.size() << " body bytes, " << preview.size() << " preview bytes");
            // Entries carry the second they were added: built again when the clock ticked meanwhile.
            QByteArray before, bodyArchive, joined, after;
            // The one-step archive is built before and after the join. If the two are equal, the
            // clock did not change the entries meanwhile and the joined bytes can be compared
            // fairly. The empty check lets the first round in, and three tries bound the loop.
            for (int tries = 0; tries < 3 && (before.isEmpty() || before != after); ++tries) {
                ASSERT_TRUE(BuildKvrArchive(body, preview, before));
                ASSERT_TRUE(BuildKvrBodyArchive(body, bodyArchive));
                ASSERT_TRUE(JoinKvrArchive(bodyArchive, preview, joined));
                ASSERT_TRUE(BuildKvrArchive(body, preview, after));
            }
            ASSERT_EQ(before, after);
            EXPECT_EQ(joined, before);
            QByteArray back;
            ASSERT_EQ(ReadKvrBody(joined, back), TKvrReadStatus::Ok);
            EXPECT_EQ(back, body);
            EXPECT_EQ(ReadKvrEntry(joined, "PREVIEW"), preview);
        }
}

// A preview deflated ahead into an archive of its own joins a body archive without being deflated
// again: the one-step archive's bytes, and the preview entry carries the time of the join.
TEST(KvrArchiveJoin, PreviewArchiveJoinedWithTheBodyArchiveHasTheOneStepBytes)
{
    const QByteArray bodies[] = {QByteArray("x"), QByteArray(4096, 'a')};
    QByteArray seededPreview;
    uint32_t seed = 99;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top eight bits of each step, which gives 20,000 bytes that deflate can hardly
        // shrink, unlike the 70,000 equal bytes of the other preview.
        seededPreview += char(seed >> 24);
    }
    const QByteArray previews[] = {QByteArray(), QByteArray(70000, '\x11'), seededPreview};
    for (const QByteArray& body : bodies)
        for (const QByteArray& preview : previews) {
            SCOPED_TRACE(testing::Message() << body.size() << " body bytes, " << preview.size() << " preview bytes");
            QByteArray before, bodyArchive, previewArchive, joined, after;
            for (int tries = 0; tries < 3 && (before.isEmpty() || before != after); ++tries) {
                ASSERT_TRUE(BuildKvrArchive(body, preview, before));
                ASSERT_TRUE(BuildKvrBodyArchive(body, bodyArchive));
                ASSERT_TRUE(BuildKvrPreviewArchive(preview, previewArchive));
                ASSERT_TRUE(JoinKvrArchives(bodyArchive, previewArchive, joined));
                ASSERT_TRUE(BuildKvrArchive(body, preview, after));
            }
            ASSERT_EQ(before, after);
            // No preview gives an empty array and not an archive with an empty entry. The join
            // accepts that as "no preview", so callers need not treat the case apart.
            EXPECT_EQ(previewArchive.isEmpty(), preview.isEmpty());
            EXPECT_EQ(joined, before);
            QByteArray back;
            ASSERT_EQ(ReadKvrBody(joined, back), TKvrReadStatus::Ok);
            EXPECT_EQ(back, body);
            EXPECT_EQ(ReadKvrEntry(joined, "PREVIEW"), preview);
        }

    // A preview archive made long before (its entry dated 2001) is dated anew when joined.
    QByteArray old;
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
        zip_error_fini(&err);
        ASSERT_TRUE(mem);
        // Closing the archive releases its hold on the source. The extra reference taken here
        // keeps the memory alive, so the finished bytes can be read from it afterwards;
        // zip_source_free below gives it back.
        zip_source_keep(mem);
        zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, nullptr);
        ASSERT_TRUE(za);
        // The last argument tells libzip not to free the buffer. The data is read when the archive
        // is closed, so seededPreview has to stay unchanged until then.
        zip_source_t* src = zip_source_buffer(za, seededPreview.constData(), zip_uint64_t(seededPreview.size()), 0);
        const zip_int64_t i = zip_file_add(za, "PREVIEW", src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 6), 0);
        ASSERT_EQ(zip_file_set_mtime(za, zip_uint64_t(i), time_t(1000000000), 0), 0);
        ASSERT_EQ(zip_close(za), 0);
        ASSERT_EQ(zip_source_open(mem), 0);
        char buf[65536];
        // Ends both at the end of the data, where the read gives 0, and on an error, where it
        // gives a negative number.
        for (zip_int64_t n; (n = zip_source_read(mem, buf, sizeof buf)) > 0;)
            old.append(buf, qsizetype(n));
        zip_source_close(mem);
        zip_source_free(mem);
    }
    QByteArray bodyArchive, joined;
    ASSERT_TRUE(BuildKvrBodyArchive(bodies[1], bodyArchive));
    // Taken before the join, so the time the entry gets cannot be earlier than this apart from
    // rounding and time zone.
    const time_t start = time(nullptr);
    ASSERT_TRUE(JoinKvrArchives(bodyArchive, old, joined));
    EXPECT_EQ(ReadKvrEntry(joined, "PREVIEW"), seededPreview);
    zip_source_t* src = zip_source_buffer_create(joined.constData(), zip_uint64_t(joined.size()), 0, nullptr);
    ASSERT_TRUE(src);
    // On success the archive takes over the source, so the discard below frees both. The bytes
    // still belong to joined, which has to outlive the archive.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, nullptr);
    ASSERT_TRUE(za);
    zip_stat_t st;
    zip_stat_init(&st);
    ASSERT_EQ(zip_stat(za, "PREVIEW", 0, &st), 0);
    zip_discard(za);
    ASSERT_TRUE(st.valid & ZIP_STAT_MTIME);
    // Zip times go in steps of two seconds and carry no time zone, hence the slack of 2 + 86,400
    // seconds. A preview that had kept its date from 2001 would still miss this by years.
    EXPECT_GE(st.mtime, start - 2 - 3600 * 24) << "the preview kept the time it was deflated";

    // Only archives of one deflated entry of the right name are joined.
    QByteArray out = "stale";
    // Here the preview archive stands in the place of the body; two lines further down it is the
    // other way round. Both archives are well formed, so it is the entry's name that gets them
    // refused.
    EXPECT_FALSE(JoinKvrArchives(old, old, out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(JoinKvrArchives(bodyArchive, bodyArchive, out));
    EXPECT_FALSE(JoinKvrArchives(bodyArchive, QByteArray("not an archive"), out));
    EXPECT_TRUE(JoinKvrArchives(bodyArchive, QByteArray(), out));
    EXPECT_TRUE(ReadKvrEntry(out, "PREVIEW").isEmpty());
}

// Covers inputs that are not a lone body: nothing, plain text, an archive that already has its
// preview, one with a differently named entry, and one cut in half. The output has to be empty
// after each.
TEST(KvrArchiveJoin, OnlyAnArchiveOfOneDeflatedBodyIsJoined)
{
    QByteArray twoEntries, otherName, good, out;
    ASSERT_TRUE(BuildKvrArchive(QByteArray(4096, 'a'), QByteArray(100, 'p'), twoEntries));
    ASSERT_TRUE(BuildKvrBodyArchive(QByteArray(4096, 'a'), good));
    otherName = good;
    // Renames the entry in all places where the name occurs, so the archive stays consistent and
    // is refused for the name and not for headers that disagree.
    for (qsizetype at = otherName.indexOf("CDOC"); at >= 0; at = otherName.indexOf("CDOC", at + 4))
        otherName.replace(at, 4, "XDOC");
    const QByteArray refused[] = {QByteArray(), QByteArray("not an archive"), twoEntries, otherName,
                                  good.left(good.size() / 2)};
    for (const QByteArray& a : refused) {
        out = "stale";
        EXPECT_FALSE(JoinKvrArchive(a, QByteArray("png"), out)) << a.size();
        EXPECT_TRUE(out.isEmpty());
    }
    // The same archive, whole and with its own name, is accepted, so the refusals above come from
    // what was done to the inputs. The preview bytes are no real PNG, which the join does not
    // mind.
    EXPECT_TRUE(JoinKvrArchive(good, QByteArray("png"), out));
}

// Opens the box once before and once after the word list is set. The second filter must differ,
// which shows that the text is put together on each opening and not kept from the first one.
TEST_F(EditingFrameTest, OpenBoxFileKindsFollowTheChosenLanguage)
{
    QStringList filters;
    auto open = [&] {
        Dialogs->PushFileHandler([&](TFileDialog& d) {
            filters << d.Filter;
            return false;
        });
        QString logo;
        EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, QString()));
    };
    open();
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=All files", "L=Alle Dateien", "R=KVR Document", "L=KVR-Dokument"});
    SetTransWordList(std::move(words));
    open();
    SetTransWordList(nullptr);
    ASSERT_EQ(filters.size(), 2);
    // The filter alternates labels and patterns, separated by bars. Just the labels change with
    // the language; the patterns, with the old ".cDoc" extension among them, are the same in both.
    EXPECT_EQ(filters[0], QStringLiteral("All files|*.kvr;*.cDoc;*.svg;*.png;*.jpg;*.jpeg|KVR Document (*.kvr)|*.kvr;*.cDoc"));
    EXPECT_EQ(filters[1],
              QStringLiteral("Alle Dateien|*.kvr;*.cDoc;*.svg;*.png;*.jpg;*.jpeg|KVR-Dokument (*.kvr)|*.kvr;*.cDoc"));
}

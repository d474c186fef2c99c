// Design files under stress: saves that fail at each stage keep the old file, saved designs reopen
// and save to the same entries, nested edits undo and redo to the stored bytes of each step, and
// hostile archives are refused without touching the open document or the disk.
#include "EditingFrameFixtures.h"
#include "editor/job/DesignFiles.h"
#include "document/GroupShape.h"
#include "document/files/KvrArchive.h"
#include "foundation/hub/Datalists.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstring>
#include <random>
#include <stdexcept>
#include <zip.h>

namespace {

using TRng = std::mt19937;

// Both ends are included, so Pick(r, 0, 3) can give 0, 1, 2 or 3, and a must not exceed b. A seed
// repeats its sequence with the same standard library; another library may draw different numbers
// from the same seed.
int Pick(TRng& r, int a, int b) { return std::uniform_int_distribution<int>(a, b)(r); }
float Uni(TRng& r, float a, float b) { return std::uniform_real_distribution<float>(a, b)(r); }

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file. A
// caller that must tell these apart needs a check of its own, such as the isEmpty tests on the
// entries below.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns from this helper alone, so a failed open marks the test as failed but
    // the caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList FilesUnder(const QString& dir)
{
    QStringList out;
    // Hidden and system files are listed too, so a temporary file left under a dot name still
    // shows up in the comparison.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // QDirIterator promises no order; sorting lets two listings of the same folder compare equal
    // as lists.
    out.sort();
    return out;
}

// A shape whose body cannot be written.
class TUnsavableShape : public TBezierShape {
public:
    using TBezierShape::TBezierShape;
    // Throws from inside the writing of the body, so the save breaks before there is a finished
    // archive to put on disk.
    void SaveToStream(TStream&) override { throw std::runtime_error("disk said no"); }
};

// Builds a rectangle, a line, a logo or, while depth is above 0, a group. Each level of grouping
// passes depth - 1, and at 0 the draw stops at 2, so the recursion ends. With depth 2 a group may
// hold groups, whose children are then plain shapes.
TRefPtr<TShape> RandomShape(TRng& r, const ISharedBM& picture, int depth)
{
    const float x = Uni(r, -100, 100), y = Uni(r, -100, 100);
    switch (Pick(r, 0, depth > 0 ? 3 : 2)) {
    case 0: return TRefPtr<TShape>(MakeRectShape(x, y, x + Uni(r, 1, 40), y + Uni(r, 1, 40), r() | 0xFF000000u));
    case 1: return TRefPtr<TShape>(MakeLineShape(x, y, x + Uni(r, 1, 40), y - Uni(r, 1, 40)));
    case 2: {
        auto logo = MakeLogo(picture, Pick(r, 0, 1) == 1);
        // The axes are the unit vectors, so this moves the logo to x, y without turning or scaling
        // it.
        logo->Transform({{x, y}, {1, 0}, {0, 1}});
        return TRefPtr<TShape>(logo.Get());
    }
    default: {
        auto g = MakeRef<TGroupShape>();
        for (int i = Pick(r, 1, 3); i > 0; --i)
            g->AddChild(RandomShape(r, picture, depth - 1));
        // The bounds are worked out after the last child is in, since they depend on the children.
        g->RecalcBounds();
        return TRefPtr<TShape>(g.Get());
    }
    }
}

// One random edit of the working list: move, recolour, add or drop a shape.
void RandomEdit(TRng& r, TRefList& list, const ISharedBM& picture)
{
    const int n = list.Count();
    // An empty list goes straight to the add case: the other three pick an index from 0 to n - 1,
    // which is no valid range when n is 0.
    switch (n == 0 ? 2 : Pick(r, 0, 3)) {
    case 0: ShapeAt(list, Pick(r, 0, n - 1))->Transform({{Uni(r, -5, 5), Uni(r, -5, 5)}, {1, 0}, {0, 1}}); break;
    case 1: ShapeAt(list, Pick(r, 0, n - 1))->SetCol(r() | 0xFF000000u); break;
    case 2: AddShapeOwned(list, RandomShape(r, picture, 1)); break;
    // Extract takes the entry out of the list without dropping its reference, so Release has to
    // give that reference up here.
    default: list.Extract(Pick(r, 0, n - 1))->Release(); break;
    }
}

// A change of the document state a page or layer command makes: a layer, or the page media.
void RandomDocStateEdit(TRng& r, TShapeDoc* doc)
{
    if (Pick(r, 0, 1)) {
        auto l = MakeRef<TLayer>();
        // The ID is asked for while the new layer is still outside the list, and the name is built
        // from it, so repeated calls give layers that can be told apart in the saved body.
        l->LayerID = doc->NextFreeLayerID();
        l->LayerName = QStringLiteral("layer %1").arg(l->LayerID);
        doc->LayerList()->Add(l.Detach());
    } else {
        doc->pSDD()->UsePage = Pick(r, 0, 1) == 1;
        doc->pSDD()->PageWidthMM = Uni(r, 100, 400);
        doc->pSDD()->MarkPaddingMM = Uni(r, 0, 20);
        // Called once the three fields are set, so that the page media is brought into line with
        // all of them together.
        doc->UpdatecurrentPageMedia();
    }
}

// A ZIP in memory with the given entries, written by libzip (names as they stand).
QByteArray MakeZip(const std::vector<std::pair<const char*, QByteArray>>& entries)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    // The archive takes over the source when it opens it, and zip_close gives that reference up.
    // The extra reference taken here keeps the memory readable for the loop below, and
    // zip_source_free returns it at the end.
    zip_source_keep(mem);
    zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the bytes with the caller: libzip does not copy them and
        // reads them during zip_close. The entries must therefore live until then, which they do
        // as the function's argument.
        zip_source_t* s = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is put together here; before the close the source holds nothing to read back.
    zip_close(za);
    QByteArray out;
    zip_source_open(mem);
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(mem, buf, sizeof buf)) > 0)
        out.append(buf, qsizetype(n));
    zip_source_close(mem);
    zip_source_free(mem);
    zip_error_fini(&err);
    return out;
}

// Replaces every occurrence of a 4-byte name (local and central headers).
QByteArray Rename(QByteArray zip, const char* from, const char* to)
{
    for (int at = zip.indexOf(from); at >= 0; at = zip.indexOf(from, at + 4))
        zip.replace(at, 4, to);
    return zip;
}

// Writes a 32-bit field of the first local and central header.
QByteArray Patch(QByteArray zip, int localOffset, int centralOffset, uint32_t v)
{
    const int l = zip.indexOf(QByteArray("PK\x03\x04", 4)), c = zip.indexOf(QByteArray("PK\x01\x02", 4));
    if (l >= 0)
        std::memcpy(zip.data() + l + localOffset, &v, 4);
    if (c >= 0)
        std::memcpy(zip.data() + c + centralOffset, &v, 4);
    return zip;
}

} // namespace

// --- Saving --------------------------------------------------------------------------------------

TEST_F(EditingFrameTest, SaveFailingAtAnyStageLeavesTheOldFileByteForByte)
{
    // The design gets a folder of its own, so that the listing taken before and after shows
    // anything a failed save leaves beside it, and so that the commit stage can move the whole
    // folder away.
    QDir().mkpath(Path(QStringLiteral("sub")));
    const QString file = Path(QStringLiteral("sub/keep.kvr"));
    AddShape(MakeRectShape(0, 0, 10, 10));
    ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), file, false, 600));
    // With the name set, SaveCurrentDoc writes to this same file, which is the one every stage
    // tries to spoil.
    Doc()->SetDocFilename(file);
    const QByteArray old = ReadAll(file);
    const QStringList filesBefore = FilesUnder(Path(QStringLiteral("sub")));

    // Arm sets up one failure just before the save and Disarm takes it away right after, before
    // the checks run.
    struct TStage {
        const char* Name;
        std::function<void()> Arm, Disarm;
    };
    // Declared outside the stages because the lambdas hold it by reference: Arm fills it, and
    // Disarm needs the same pointer to find the shape in the list again.
    TRefPtr<TUnsavableShape> unsavable;
    const QString moved = Path(QStringLiteral("sub-moved"));
    const std::vector<TStage> stages = {
        {"body",
         [&] {
             unsavable = MakeRef<TUnsavableShape>(MakeRectCurve(0, 0, 5, 5));
             AddShapeRef(*Frame->ShapeList(), unsavable.Get());
         },
         [&] {
             Frame->ShapeList()->Extract(Frame->ShapeList()->IndexOf(unsavable.Get()))->Release();
             unsavable = nullptr;
         }},
        {"write",
         [] {
             // Puts a third of the archive on the device and then reports failure, like a disk
             // that fills up midway.
             TDesignFiles::ArchiveWriter = [](QIODevice& f, const QByteArray& b) {
                 f.write(b.left(b.size() / 3));
                 return false;
             };
         },
         [] { TDesignFiles::ArchiveWriter = nullptr; }},
        {"write throws",
         [] {
             // The same break reported by an exception instead of a result; SaveCurrentDoc must
             // turn it into false and one message, as the checks below ask.
             TDesignFiles::ArchiveWriter = [](QIODevice& f, const QByteArray& b) -> bool {
                 f.write(b.left(7));
                 throw std::runtime_error("device gone");
             };
         },
         [] { TDesignFiles::ArchiveWriter = nullptr; }},
        // The folder vanishes between the write and the commit: the rename into place fails.
        {"commit",
         [&, this] {
             TDesignFiles::ArchiveWriter = [&, this](QIODevice& f, const QByteArray& b) {
                 const bool ok = f.write(b) == b.size();
                 // Once the folder is moved, a plain file takes its name. The target path then
                 // runs through something that is not a folder, so the finished data cannot be put
                 // in place.
                 QDir().rename(Path(QStringLiteral("sub")), moved);
                 WriteAll(Path(QStringLiteral("sub")), "blocker");
                 return ok;
             };
         },
         [&, this] {
             TDesignFiles::ArchiveWriter = nullptr;
             // The blocking file has to go first, or the folder could not get its name back and
             // the checks would find no old file.
             QFile::remove(Path(QStringLiteral("sub")));
             QDir().rename(moved, Path(QStringLiteral("sub")));
         }},
    };
    for (const TStage& st : stages) {
        // A new shape for each stage marks the document as changed and makes its content differ
        // from the file, so a save that got through by mistake would show in the bytes.
        AddShape(MakeRectShape(20, 0, 30, 10));
        ASSERT_TRUE(Doc()->GetChanged());
        const int32_t mru = GlobalMruList()->Count();
        Dialogs->Messages.clear();
        st.Arm();
        const bool saved = Frame->DesignFiles().SaveCurrentDoc();
        // Has to come before the checks: after the commit stage the old file is back at its path
        // only once Disarm has run.
        st.Disarm();
        EXPECT_FALSE(saved) << st.Name;
        EXPECT_EQ(ReadAll(file), old) << st.Name;
        EXPECT_EQ(FilesUnder(Path(QStringLiteral("sub"))), filesBefore) << st.Name << ": a temporary file stayed";
        EXPECT_FALSE(QFileInfo::exists(moved)) << st.Name;
        // A failed save must leave the document marked as changed, or the user could close it and
        // lose the edits without being asked.
        EXPECT_TRUE(Doc()->GetChanged()) << st.Name;
        EXPECT_EQ(GlobalMruList()->Count(), mru) << st.Name;
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << st.Name;
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError) << st.Name;
    }
    // Nothing of the failures sticks: the next save goes through.
    EXPECT_TRUE(Frame->DesignFiles().SaveCurrentDoc());
    // The shapes added during the stages are now in the file. This also shows that comparing with
    // the old bytes could have failed.
    EXPECT_NE(ReadAll(file), old);
    EXPECT_FALSE(Doc()->GetChanged());
}

TEST_F(EditingFrameTest, SavedDesignsReopenAndSaveToTheSameEntries)
{
    // The seed is printed with each failure and picks both shapes and picture, so one failing
    // design can be made again by itself.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TRng r(seed);
        const ISharedBM picture = MakePicture(5, 4, int(seed));
        // The design is the current document: the preview pictures the working list.
        Frame->DesignFiles().CreateNewPage();
        if (seed == 1) {
            TRefPtr<TShapeDoc> rich = MakeRichDoc();
            for (int32_t i = 0; i < rich->ShapeList()->Count(); ++i)
                AddShapeRef(*Frame->ShapeList(), ShapeAt(*rich->ShapeList(), i));
        } else {
            for (int i = Pick(r, 0, 6); i > 0; --i)
                AddShapeOwned(*Frame->ShapeList(), RandomShape(r, picture, 2));
        }
        // A fresh document writes each brush kind it was made with; once read back, the design
        // saves, reopens and saves again to the same entries.
        QString prev = Path(QStringLiteral("s%1-0.kvr").arg(seed));
        ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), prev, false, 600)) << seed;
        // Taken from the first save and compared with each later one, so a slow drift over the
        // rounds would show as well as a sudden change.
        const QByteArray firstPreview = ReadKvrEntry(ReadAll(prev), "PREVIEW");
        EXPECT_FALSE(firstPreview.isEmpty()) << seed;
        // Each round loads the last file and saves it under the next name: for seed 3, s3-0 is
        // loaded and saved as s3-1, then s3-1 as s3-2. For seed 1 the bodies are compared from
        // round 2 on.
        for (int round = 1; round <= 2; ++round) {
            QString err;
            ASSERT_TRUE(Frame->DesignFiles().LoadDocFromFile(prev, err, false)) << seed << " " << err.toStdString();
            const QString next = Path(QStringLiteral("s%1-%2.kvr").arg(seed).arg(round));
            ASSERT_TRUE(Frame->DesignFiles().SaveDoctoFile(Doc(), next, false, 600)) << seed;
            // The entries are compared and not the whole files, since a ZIP also carries data of
            // its own, such as times, that may differ between two saves.
            const QByteArray fa = ReadAll(prev), fb = ReadAll(next);
            if (round == 2 || seed > 1) {
                EXPECT_EQ(ReadKvrEntry(fa, "CDOC"), ReadKvrEntry(fb, "CDOC")) << seed;
            }
            EXPECT_FALSE(ReadKvrEntry(fb, "CDOC").isEmpty()) << seed;
            EXPECT_EQ(ReadKvrEntry(fb, "PREVIEW"), firstPreview) << seed << " round " << round;
            prev = next;
        }
    }
}

// --- Undo and redo ---------------------------------------------------------------------------------

TEST_F(EditingFrameTest, EditAfterRedoLeavesTheRedoneStepAsItWasStored)
{
    TActionDatalist actions;
    const auto run = [&](const char* id) {
        // The actions are published anew before each run, because whether undo or redo is on offer
        // depends on the steps done so far.
        Frame->Publish_Actions(&actions, false);
        ASSERT_TRUE(actions.Has(PropNameToID(QString::fromLatin1(id)))) << id;
        actions.GetAction(PropNameToID(QString::fromLatin1(id)))(nullptr);
    };
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF0000FF));
    run("AID_Undo");
    run("AID_Redo");
    // Recolour the shape the redo brought back, as a command does: in place, inside a bracket.
    Frame->ShapeListUndo().BeginChange(false);
    // Changes the very object the redo put in the list. If the stored step shared that object, the
    // step would turn green with it.
    ShapeAt(*Frame->ShapeList(), 0)->SetCol(0xFF00FF00);
    Frame->ShapeListUndo().EndChange(true);
    run("AID_Undo");
    // The first undo goes back to the blue shape and the second to the empty list, so the next
    // redo has to build the shape from the stored step.
    run("AID_Undo");
    run("AID_Redo");
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 0)->Col(), 0xFF0000FFu); // as the first step stored it
    run("AID_Redo");
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 0)->Col(), 0xFF00FF00u);
}

TEST_F(EditingFrameTest, NestedEditsUndoAndRedoToTheStoredBytesOfEachStep)
{
    TActionDatalist actions;
    // The body as a save writes it (the job type is brought up to date first).
    const auto Saved = [this] {
        Frame->UpdateDocJobType();
        return SaveBody(Doc());
    };
    // Each seed starts on a new page with an empty history, so the model and the real undo list
    // both begin at 0.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TRng r(seed);
        Frame->DesignFiles().CreateNewPage();
        const ISharedBM picture = MakePicture(4, 4, int(seed));
        // Per recorded step the bytes before and after it; the first `at` steps are done.
        std::vector<std::pair<QByteArray, QByteArray>> steps;
        // Counts the steps done; the entries from here on can be redone. With three steps done,
        // undo expects steps[2].first and leaves 2, and redo then expects steps[2].second and
        // returns to 3.
        size_t at = 0;
        QByteArray expected = Saved();
        for (int k = 0; k < 40; ++k) {
            // 0 asks for an undo and 1 for a redo. When there is nothing to undo or redo, the move
            // becomes an edit like the other four values.
            const int what = Pick(r, 0, 5);
            if (what == 0 && at > 0) {
                Frame->Publish_Actions(&actions, false);
                ASSERT_TRUE(actions.Has(PropNameToID(QStringLiteral("AID_Undo"))));
                actions.GetAction(PropNameToID(QStringLiteral("AID_Undo")))(nullptr);
                expected = steps[--at].first;
            } else if (what == 1 && at < steps.size()) {
                Frame->Publish_Actions(&actions, false);
                ASSERT_TRUE(actions.Has(PropNameToID(QStringLiteral("AID_Redo"))));
                actions.GetAction(PropNameToID(QStringLiteral("AID_Redo")))(nullptr);
                expected = steps[at++].second;
            } else {
                // Brackets nested one to three deep, an edit at each depth; the outer one records
                // (an unrecorded change stays until an undo or redo replaces the list).
                const QByteArray pre = Saved();
                // The bytes before the edit are stored with the step because they need not match
                // the end of the step before it: an unrecorded change may lie between them.
                const int depth = Pick(r, 1, 3);
                // Four edits in five are recorded. The rest check that an unrecorded bracket adds
                // no step and leaves the redo steps usable.
                const bool record = Pick(r, 0, 4) > 0;
                bool docState = false;
                for (int d = 0; d < depth; ++d) {
                    const bool withState = Pick(r, 0, 1) == 1;
                    // Only the outer bracket at d == 0 can set this; a state asked for by an inner
                    // bracket does not count.
                    docState = docState || (d == 0 && withState);
                    Frame->ShapeListUndo().BeginChange(withState);
                    RandomEdit(r, *Frame->ShapeList(), picture);
                    // Layers and page media change only where the outer bracket took the state and
                    // records (a step without it leaves them as they are).
                    if (docState && record && Pick(r, 0, 1))
                        RandomDocStateEdit(r, Doc());
                }
                // Closes from the inside out. The inner brackets get a random answer, which must
                // make no difference, while the outermost one at d == 0 gets the real one.
                for (int d = depth - 1; d >= 0; --d)
                    Frame->ShapeListUndo().EndChange(d > 0 ? Pick(r, 0, 1) == 1 : record);
                ASSERT_EQ(Frame->ShapeListUndo().OpenBrackets(), 0);
                expected = Saved();
                if (record) {
                    // A recorded edit drops what could still be redone: with at == 2 of 3 steps,
                    // the third goes and the new one takes its place.
                    steps.resize(at);
                    steps.emplace_back(pre, expected);
                    ++at;
                }
            }
            // Checked after each move, so a failure names the first move that went wrong and not a
            // later result of it.
            ASSERT_EQ(Saved(), expected) << "seed " << seed << " move " << k;
            // Bytes alone would miss an additional step that changes nothing; the count of undo
            // steps has to match the model as well.
            ASSERT_EQ(size_t(Doc()->UndoList()->Count()), at) << "seed " << seed << " move " << k;
        }
    }
}

// --- Hostile archives ------------------------------------------------------------------------------

TEST_F(EditingFrameTest, HostileArchivesAreRefusedWithoutTouchingTheDocumentOrTheDisk)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    TRefList* list = Frame->ShapeList();
    const QByteArray beforeBody = SaveBody(before);
    TRefPtr<TShapeDoc> other = GlobalDocEditor()->CreateNewDoc();
    // This shape differs from the one in the open document, so if an archive's content got into
    // that document, its body would no longer equal beforeBody.
    AddShapeOwned(*other->ShapeList(), MakeRectShape(5, 5, 9, 9));
    const QByteArray body = SaveBody(other.Get());
    QByteArray good;
    ASSERT_TRUE(BuildKvrArchive(body, QByteArray(), good));
    const QString work = Path(QStringLiteral("hostile"));
    QDir().mkpath(work);
    // Listed before any case is written. The cases go to the work folder, which is left out of the
    // later listing, so any other difference comes from opening them.
    const QStringList outsideBefore = FilesUnder(Dir.path());
    const int32_t docs = GlobalDocEditor()->MDocList().Count();

    // The first twelve are made by hand: doubled entries, false checksums and sizes in otherwise
    // sound headers, names that lead out of the folder, 48 MiB of zeros that pack very small, and
    // an empty body. Random damage to the sound archive follows.
    std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("dup"), Rename(MakeZip({{"CDOC", body}, {"CDOX", QByteArray("junk")}}), "CDOX", "CDOC")},
        {QStringLiteral("dup-first-junk"),
         Rename(MakeZip({{"CDOX", QByteArray("junk")}, {"CDOC", body}}), "CDOX", "CDOC")},
        {QStringLiteral("crc"), Patch(good, 14, 16, 0xDEADBEEF)},
        {QStringLiteral("huge"), Patch(good, 22, 24, 0x7FFFFFFF)},
        {QStringLiteral("under-cap"), Patch(good, 22, 24, uint32_t(KvrMaxBodySize - 1))},
        {QStringLiteral("zip64-marker"), Patch(good, 22, 24, 0xFFFFFFFF)},
        {QStringLiteral("small"), Patch(good, 22, 24, 3)},
        {QStringLiteral("compressed-huge"), Patch(good, 18, 20, 0x7FFFFFF0)},
        {QStringLiteral("traversal"),
         MakeZip({{"../../evil", body}, {"/tmp/corvane-evil", body}, {"CDOC/../x", body}})},
        {QStringLiteral("traversal-cdoc"), Rename(MakeZip({{"../CDOC", body}}), "../CD", "CDOC/")},
        {QStringLiteral("bomb"), MakeZip({{"CDOC", QByteArray(48 * 1024 * 1024, '\0')}})},
        {QStringLiteral("empty-body"), MakeZip({{"CDOC", QByteArray()}})},
    };
    // The seed is fixed, so the damaged archives are drawn the same way on each run and a name
    // such as mutated12 can be looked up again.
    TRng r(7);
    for (int i = 0; i < 150; ++i) {
        // Starts from the sound archive each time, so damage does not pile up: one to six bytes
        // are overwritten, and about one case in five is cut short as well, possibly to nothing.
        QByteArray m = good;
        for (int k = Pick(r, 1, 6); k > 0; --k)
            m[Pick(r, 0, int(m.size()) - 1)] = char(r());
        if (Pick(r, 0, 4) == 0)
            m.truncate(Pick(r, 0, int(m.size())));
        cases.emplace_back(QStringLiteral("mutated%1").arg(i), m);
    }
    int loaded = 0;
    for (const auto& [name, bytes] : cases) {
        const QString file = work + QLatin1Char('/') + name + QStringLiteral(".kvr");
        WriteAll(file, bytes);
        // Cleared per case, so the count below stands for this archive alone.
        Dialogs->Messages.clear();
        QString logo;
        const bool ok = Frame->DesignFiles().OpenDocOrLogo(logo, file);
        if (ok) {
            // A mutation that left the archive sound: the design opened; go back to the first one.
            ++loaded;
            TShapeDoc* opened = Doc();
            EXPECT_NE(opened, before) << name.toStdString();
            // The first document is made current again before the opened one is removed, so the
            // frame never shows a document that is being taken away and the next case starts from
            // the same state.
            Frame->SetActiveDoc(TRefObj::Borrow(before));
            GlobalDocEditor()->MDocRemDoc(opened);
            continue;
        }
        // One message per refusal: none would leave the user without a reason, and two would mean
        // that two layers both reported it.
        EXPECT_EQ(Dialogs->Messages.size(), 1u) << name.toStdString();
        EXPECT_EQ(Doc(), before) << name.toStdString();
        EXPECT_EQ(Frame->ShapeList(), list) << name.toStdString();
        EXPECT_EQ(SaveBody(Doc()), beforeBody) << name.toStdString();
    }
    // An archive that opens is no failure in itself, as harmless damage may leave it sound. This
    // bound makes sure that the run also goes through refusals.
    EXPECT_LT(loaded, 150);
    // Holds only if refused archives leave no half-loaded document behind, since the opened ones
    // were removed in the loop.
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), docs);
    EXPECT_EQ(Doc(), before);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/corvane-evil")));
    QStringList outsideAfter = FilesUnder(Dir.path());
    outsideAfter.erase(std::remove_if(outsideAfter.begin(), outsideAfter.end(),
                                      [&](const QString& f) { return f.startsWith(work + QLatin1Char('/')); }),
                       outsideAfter.end());
    EXPECT_EQ(outsideAfter, outsideBefore);
    // The entry "../../evil" must not have landed beside or above the work folder; other files of
    // the shared temp folder may carry the word.
    for (const char* up : {"/../evil", "/../../evil"})
        EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(Dir.path() + QLatin1String(up)))) << up;
}

TEST_F(EditingFrameTest, DesignWhosePicturesAreTooLargeInAllIsRefusedWithTheReason)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    TShapeDoc* before = Doc();
    // Forty pictures of 7999 x 8000, each under the per-picture cap, written as runs of one colour.
    TRefPtr<TShapeDoc> other = GlobalDocEditor()->CreateNewDoc();
    // The last argument of MakePicture differs from logo to logo, and the small pictures serve as
    // places for the large ones put in below. The count of 40 further down confirms that each logo
    // stored its own.
    for (int i = 0; i < 40; ++i)
        other->ShapeList()->Add(MakeLogo(MakePicture(3, 3, 10 + i), true).Detach());
    QByteArray body = SaveBody(other.Get());
    QByteArray picture("qoif\x00\x00\x1F\x3F\x00\x00\x1F\x40\x04\x00\xFF\x10\x20\x30\xFF", 19);
    // Fills the picture after its first pixel with runs of up to 62 pixels, one byte each. The
    // 63,991,999 pixels left take 1,032,130 bytes, the last one for a single pixel, so a picture
    // of 64 million pixels needs about 1 MB.
    for (int64_t left = int64_t(7999) * 8000 - 1; left > 0; left -= 62)
        picture += char(0xC0 | int(std::min<int64_t>(left, 62) - 1));
    picture += QByteArray("\0\0\0\0\0\0\0\1", 8);
    int replaced = 0;
    // Works from the end to the front: a replacement moves only what comes after it, so the places
    // still to be visited stay where they are. The bound also ends the loop when nothing more is
    // found and keeps the header inside the body.
    for (qsizetype q = body.lastIndexOf("qoif"); q >= 32; q = body.lastIndexOf("qoif", q - 1)) {
        const qsizetype header = q - 32;
        uint32_t len = 0;
        std::memcpy(&len, body.constData() + header + 12, 4);
        body.replace(q, qsizetype(len), picture);
        const uint32_t n = uint32_t(picture.size());
        // The stored length has to follow the new data, or a reader would cut the picture at its
        // old size and misread whatever comes after it.
        std::memcpy(body.data() + header + 12, &n, 4);
        ++replaced;
    }
    ASSERT_EQ(replaced, 40);
    QByteArray archive;
    ASSERT_TRUE(BuildKvrArchive(body, QByteArray(), archive));
    // About 41 MB of body pack into less than 2 MiB, so the size of the file gives no hint of the
    // roughly 2,560 million pixels it would unpack to.
    EXPECT_LT(archive.size(), 2 * 1024 * 1024);
    const QString file = Path(QStringLiteral("pictures.kvr"));
    WriteAll(file, archive);
    QString logo;
    EXPECT_FALSE(Frame->DesignFiles().OpenDocOrLogo(logo, file));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    // The whole text is compared, with the limit taken from the constant, so the user is told the
    // real reason and a changed limit keeps the test valid.
    EXPECT_EQ(Dialogs->Messages[0].Msg,
              QStringLiteral("Unable to Load File!\r\n\r\nThe design's pictures are too large to open (over %1 "
                             "million pixels in all).")
                  .arg(BodyMaxPicturePixels / 1000000));
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

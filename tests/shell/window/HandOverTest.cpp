// One instance per user, seen from the running window: a second real start of the program with a
// design file makes this window open it and ends with 0 and no window of its own, also while the
// first is still starting; every file handed over under a dialog (a question, the Open dialog, a
// command's own dialog) is opened afterwards, in order; each of several files a start names opens in
// its tab, those that are no file named to the user; a hand-over with another tag, above the size
// cap or without a file opens nothing and asks nothing.
#include "MainWindowFixture.h"
#include "editor/job/DesignFiles.h"

#include "cutting/LogCapture.h"
#include "shell/services/SingleInstance.h"
#include "text/SvgTestUtil.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace {
// Waits (with the event loop running) until Done holds or Ms pass.
bool HandOverWaitFor(const std::function<bool()>& Done, int Ms) { return QTest::qWaitFor(Done, Ms); }

QByteArray HandOverBytes(uint32_t Tag, const QString& Param, uint32_t DeclaredSize = 0)
{
    QByteArray body(reinterpret_cast<const char*>(Param.utf16()), Param.size() * 2);
    body.append(4, '\0');
    QByteArray msg(8, '\0');
    qToLittleEndian<uint32_t>(Tag, msg.data());
    qToLittleEndian<uint32_t>(DeclaredSize ? DeclaredSize : uint32_t(body.size()), msg.data() + 4);
    return msg + body;
}

// A start of the program on the runtime folder given, with Files on its command line.
void StartSecondInstance(QProcess& Second, const QString& Runtime, const QStringList& Files)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), Runtime + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANE_SPLASH_MS"), QStringLiteral("0"));
    Second.setProcessEnvironment(env);
    Second.start(QStringLiteral(CORVANE_BIN), Files);
}
} // namespace

class HandOverTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A design file with one shape, saved by a first session.
        File = Dir.filePath(QStringLiteral("badge.kvr"));
        Open();
        Win->ShowEditor();
        TEditingFrame* f = Win->EditFrame();
        f->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 30, 30));
        AddShapeOwned(*f->ShapeList(), MakeRectShape(40, 0, 70, 30));
        f->ShapeListUndo().EndChange(true);
        ASSERT_TRUE(f->DesignFiles().SaveDoctoFile(GlobalDocEditor()->CurrDoc(), File, false, 0));
        // Back to an empty design and the web face.
        Idle();
        Dialogs->PushMessageResult(mrNo); // should the saved design still count as changed
        GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
        ASSERT_EQ(f->ShapeList()->Count(), 0);
        ASSERT_TRUE(Win->ListenForHandOvers());
    }
    bool Opened() const
    {
        TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
        return doc && doc->DocFilename() == File && Win->EditFrame()->ShapeList()->Count() == 2;
    }
    QString File;
};

TEST_F(HandOverTest, SecondStartHandsItsFileOverAndEnds)
{
    QProcess second;
    StartSecondInstance(second, Dir.path(), {File});
    ASSERT_TRUE(second.waitForStarted(5000));
    // The first instance must keep answering while the second one waits for it.
    ASSERT_TRUE(HandOverWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(HandOverWaitFor([&] { return Opened(); }, 30000));
    EXPECT_TRUE(Win->IsEditMode());
}

TEST_F(HandOverTest, ForeignTagOrOversizedPayloadOpensNothing)
{
    const QByteArray foreign = HandOverBytes(0x12345678u, File);
    const QByteArray oversized = HandOverBytes(KHandOverTag, File, KHandOverMaxBytes + 1);
    for (const QByteArray& bytes : {foreign, oversized}) {
        QLocalSocket s;
        s.connectToServer(HandOverServerName());
        ASSERT_TRUE(s.waitForConnected(2000));
        s.write(bytes);
        ASSERT_TRUE(s.waitForBytesWritten(2000));
        HandOverWaitFor([] { return false; }, 300);
        s.abort();
        HandOverWaitFor([] { return false; }, 100);
        EXPECT_FALSE(Opened());
    }
    // The same file with the right tag is opened.
    QLocalSocket s;
    s.connectToServer(HandOverServerName());
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(HandOverBytes(KHandOverTag, File));
    ASSERT_TRUE(s.waitForBytesWritten(2000));
    EXPECT_TRUE(HandOverWaitFor([&] { return Opened(); }, 30000));
}

namespace {
// Answers every question only after a hand-over of File arrived while it was open.
class HandOverDuringQuestion : public TScriptedDialogService {
public:
    TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t ctx) override
    {
        if (!Payload.isEmpty()) {
            QLocalSocket s;
            s.connectToServer(HandOverServerName());
            if (s.waitForConnected(2000)) {
                s.write(Payload);
                s.waitForBytesWritten(2000);
                HandOverWaitFor([] { return false; }, 500);
            }
            Payload.clear();
            CurrentAfterHandOver = GlobalDocEditor()->CurrDoc()->DocFilename();
        }
        return TScriptedDialogService::MessageDlg(msg, dlgType, buttons, ctx);
    }
    QByteArray Payload;
    QString CurrentAfterHandOver;
};
} // namespace

TEST_F(HandOverTest, FileHandedOverWhileTheSaveQuestionIsOpenWaitsAndYesSavesTheAskedDocument)
{
    // A saved design with an unsaved second rectangle is current.
    const QString work = Dir.filePath(QStringLiteral("work.kvr"));
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 10, 10));
    f->ShapeListUndo().EndChange(true);
    GlobalDocEditor()->CurrDoc()->SetDocFilename(work);
    ASSERT_TRUE(f->DesignFiles().SaveCurrentDoc());
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(20, 0, 30, 10));
    f->ShapeListUndo().EndChange(true);
    ASSERT_TRUE(GlobalDocEditor()->CurrDoc()->GetChanged());
    QByteArray before;
    {
        QFile r(work);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        before = r.readAll();
    }

    auto service = std::make_unique<HandOverDuringQuestion>();
    HandOverDuringQuestion* answers = service.get();
    answers->Payload = HandOverBytes(KHandOverTag, File);
    answers->PushMessageResult(mrYes);
    Dialogs = answers;
    SetDialogService(std::move(service));

    // The hand-over does not open under the question; Yes saves the document asked about.
    EXPECT_TRUE(Win->close());
    EXPECT_EQ(answers->CurrentAfterHandOver, work);
    QFile r(work);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_TRUE(r.readAll() != before) << "the changes answered Yes were not saved";
}

TEST_F(HandOverTest, FileHandedOverWhileTheSaveQuestionIsOpenOpensAfterCancel)
{
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 10, 10));
    f->ShapeListUndo().EndChange(true);
    auto service = std::make_unique<HandOverDuringQuestion>();
    HandOverDuringQuestion* answers = service.get();
    answers->Payload = HandOverBytes(KHandOverTag, File);
    answers->PushMessageResult(mrCancel);
    Dialogs = answers;
    SetDialogService(std::move(service));

    EXPECT_FALSE(Win->close());
    EXPECT_TRUE(answers->CurrentAfterHandOver.isEmpty());
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    Idle();
    EXPECT_TRUE(Opened());
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

namespace {
// Sends a payload as a second start would and lets the window receive it.
void HandOverAndWait(const QByteArray& Payload, const QString& Name = HandOverServerName())
{
    QLocalSocket s;
    s.connectToServer(Name);
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(Payload);
    s.flush();
    ASSERT_TRUE(HandOverWaitFor([&s] { return s.state() == QLocalSocket::UnconnectedState; }, 30000));
    HandOverWaitFor([] { return false; }, 100); // the delivery runs from the event loop
}

QString DocName(int At)
{
    const TReleaseList& docs = GlobalDocEditor()->MDocList();
    return At < docs.Count() ? QFileInfo(docs.ItemAs<TShapeDoc>(At)->DocFilename()).fileName() : QString();
}
} // namespace

TEST_F(HandOverTest, ThreeFilesHandedOverUnderTheOpenDialogAreAllOpenedInOrder)
{
    QStringList files;
    for (const char* n : {"one.kvr", "two.kvr", "three.kvr"}) {
        files << Dir.filePath(QString::fromLatin1(n));
        ASSERT_TRUE(QFile::copy(File, files.back()));
    }
    const int before = GlobalDocEditor()->MDocList().Count();
    Dialogs->PushFileHandler([&files](TFileDialog&) {
        for (const QString& f : files)
            HandOverAndWait(HandOverBytes(KHandOverTag, f));
        return false; // the user cancels the Open dialog
    });
    GlobalPropertyHub().TriggerAction(PropID("AID_OpenDoc"), nullptr);
    ASSERT_EQ(Dialogs->FileDialogsShown, 1);
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), before) << "nothing opens under the dialog";
    Idle();
    Idle();
    ASSERT_EQ(GlobalDocEditor()->MDocList().Count(), before + 3);
    EXPECT_EQ((QStringList{DocName(before), DocName(before + 1), DocName(before + 2)}),
              (QStringList{"one.kvr", "two.kvr", "three.kvr"}));
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), files.back());
}

TEST_F(HandOverTest, AStartWithoutAUsableFileOnlyLogsAndAsksNothing)
{
    TLogCapture log;
    const int before = GlobalDocEditor()->MDocList().Count();
    const QByteArray overLong = EncodeHandOver({QString(40000, QLatin1Char('x'))}); // cut at the cap
    const QByteArray overLongFile = EncodeHandOver({File, QString(40000, QLatin1Char('y'))});
    const QByteArray missing = HandOverBytes(KHandOverTag, Dir.filePath(QStringLiteral("gone.kvr")));
    const QByteArray folder = HandOverBytes(KHandOverTag, Dir.path());
    for (const QByteArray& payload : {overLong, overLongFile, missing, folder}) {
        HandOverAndWait(payload);
        Idle();
    }
    EXPECT_EQ(Dialogs->FileDialogsShown, 0) << "an Open dialog was shown for a name that is no file";
    EXPECT_TRUE(Dialogs->Messages.empty());
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), before);
    EXPECT_EQ(log.Text().count(QStringLiteral("Hand-over refused")), 4) << log.Text().toStdString();
    // A usable one still opens.
    HandOverAndWait(HandOverBytes(KHandOverTag, File));
    EXPECT_TRUE(HandOverWaitFor([&] { return Opened(); }, 30000));
}

// A relative name is read in the second start's folder: a file of that name in this instance's own
// folder is not the one meant, and nothing opens.
TEST_F(HandOverTest, ARelativeNameIsReadInTheSecondStartsFolderNotInTheRunningOnes)
{
    const QString ownFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path())); // this instance's folder holds badge.kvr
    const QString elsewhere = Dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    TLogCapture log;
    QProcess second;
    second.setWorkingDirectory(elsewhere);
    StartSecondInstance(second, Dir.path(), {QFileInfo(File).fileName()});
    ASSERT_TRUE(second.waitForStarted(5000));
    const bool ended = HandOverWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    HandOverWaitFor([&] { return Opened() || log.Text().contains(QStringLiteral("Hand-over refused")); }, 30000);
    QDir::setCurrent(ownFolder);
    ASSERT_TRUE(ended) << "second start did not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(Opened()) << "the running instance's own badge.kvr was opened";
    EXPECT_TRUE(log.Text().contains(QDir(elsewhere).filePath(QStringLiteral("badge.kvr")))) << log.Text().toStdString();
}

// A start that names nothing asks for a file with the Open dialog, as the first start would.
TEST_F(HandOverTest, AStartWithoutParametersAsksForAFile)
{
    HandOverAndWait(EncodeHandOver({}));
    Idle();
    EXPECT_EQ(Dialogs->FileDialogsShown, 1);
}

// Each command's dialog counts as open, whichever way it is shown: a file handed over under it
// opens once it has closed, so the dialog's answer lands on the document it was asked about.
TEST_F(HandOverTest, AFileHandedOverUnderACommandsDialogOpensOnlyAfterItCloses)
{
    Win->ShowEditor();
    TEditingFrame* f = Win->EditFrame();
    // Two colours, both selected: each command below has its dialog to show.
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 30, 30, 0xFFFF0000));
    AddShapeOwned(*f->ShapeList(), MakeRectShape(40, 0, 70, 30, 0xFF00FF00));
    f->ShapeListUndo().EndChange(true);
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    ASSERT_EQ(f->SelCount(), 2);
    TShapeDoc* const work = GlobalDocEditor()->CurrDoc();
    auto setOn = [](const char* Id) {
        return [Id] { GlobalPropertyHub().SetProperty(std::make_unique<TDataBool>(PropID(Id), true), 0); };
    };
    auto trigger = [](const char* Id) { return [Id] { GlobalPropertyHub().TriggerAction(PropID(Id), nullptr); }; };
    const struct {
        const char* Dialog;
        std::function<void()> Show;
    } cases[] = {
        {"custom_polygon", setOn("PID_bEditMode_CustomPoly")}, {"rounded_rectangle", setOn("PID_bEditMode_CustomRect")},
        {"custom_star", setOn("PID_bEditMode_CustomStar")},    {"job_notes", trigger("AID_JobNotes")},
        {"colour_pick", trigger("AID_SelectByColor")},         {"step_and_repeat", trigger("AID_StepRepeat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dialog);
        Idle(); // the commands are offered again for the work document
        ASSERT_EQ(f->SelCount(), 2);
        const QString file = Dir.filePath(QString::fromLatin1(c.Dialog) + QStringLiteral(".kvr"));
        ASSERT_TRUE(QFile::copy(File, file));
        const int shown = Dialogs->FormsShown;
        TShapeDoc* currentUnder = nullptr;
        int docsUnder = 0;
        Dialogs->PushFormHandler([&](QDialog&) {
            HandOverAndWait(HandOverBytes(KHandOverTag, file));
            currentUnder = GlobalDocEditor()->CurrDoc();
            docsUnder = GlobalDocEditor()->MDocList().Count();
            return mrCancel;
        });
        c.Show();
        ASSERT_EQ(Dialogs->FormsShown, shown + 1) << "the dialog was not shown";
        EXPECT_EQ(currentUnder, work) << "the handed-over file became current under the dialog";
        EXPECT_EQ(docsUnder, 1);
        EXPECT_EQ(GlobalDocEditor()->CurrDoc(), work);
        Idle();
        ASSERT_EQ(GlobalDocEditor()->CurrDoc()->DocFilename(), file) << "not opened after the dialog";
        // Back to the work document: the opened one closes without a question.
        GlobalPropertyHub().TriggerAction(PropID("AID_Close"), nullptr);
        ASSERT_EQ(GlobalDocEditor()->CurrDoc(), work);
        Win->EditFrame()->doObjectmode();
    }
}
// A file manager starts the program with each selected file as a parameter, a shell that split a
// name at its blanks with the parts: the parameters joined name one file when that is a file,
// otherwise each names one. Each opens in its own tab, in order; when several were named, those
// that are no file are named to the user once the files opened (never over a dialog).
TEST_F(HandOverTest, EachFileALaterStartNamesOpensInOrderAndTheMissingOnesAreNamed)
{
    auto design = [this](const char* Name) {
        const QString path = Dir.filePath(QString::fromUtf8(Name));
        EXPECT_TRUE(QFile::copy(File, path));
        return path;
    };
    const QString gone = Dir.filePath(QStringLiteral("gone.kvr"));
    design("my badge.kvr");
    const struct {
        const char* Case;
        QStringList Params;
        QStringList Opened; // file names, in tab order
        QStringList Named;  // in the message, in order
        bool UnderOpenDialog;
    } cases[] = {
        {"two files", {design("a.kvr"), design("b.kvr")}, {"a.kvr", "b.kvr"}, {}, false},
        {"a missing one between", {design("c.kvr"), gone, design("d.kvr")}, {"c.kvr", "d.kvr"}, {gone}, false},
        {"a name split at its blank", {Dir.filePath(QStringLiteral("my")), "badge.kvr"}, {"my badge.kvr"}, {}, false},
        {"under the Open dialog", {gone, design("e.kvr"), design("f.kvr")}, {"e.kvr", "f.kvr"}, {gone}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const int before = GlobalDocEditor()->MDocList().Count();
        const size_t asked = Dialogs->Messages.size();
        if (c.UnderOpenDialog) {
            Dialogs->PushFileHandler([&](TFileDialog&) {
                HandOverAndWait(EncodeHandOver(c.Params));
                EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), before) << "opened under the dialog";
                EXPECT_EQ(Dialogs->Messages.size(), asked) << "a message over the dialog";
                return false;
            });
            GlobalPropertyHub().TriggerAction(PropID("AID_OpenDoc"), nullptr);
        } else {
            HandOverAndWait(EncodeHandOver(c.Params));
        }
        Idle();
        Idle();
        QStringList opened;
        for (int i = before; i < GlobalDocEditor()->MDocList().Count(); ++i)
            opened << DocName(i);
        EXPECT_EQ(opened, c.Opened);
        if (c.Named.isEmpty()) {
            EXPECT_EQ(Dialogs->Messages.size(), asked);
        } else {
            ASSERT_EQ(Dialogs->Messages.size(), asked + 1);
            const QString msg = Dialogs->Messages.back().Msg;
            for (const QString& n : c.Named)
                EXPECT_TRUE(msg.contains(n)) << msg.toStdString();
            for (const QString& n : c.Opened)
                EXPECT_FALSE(msg.contains(Dir.filePath(n))) << msg.toStdString();
        }
    }
}

// The real program started a second time by a file manager with two files, by their names in its
// folder: both open here, in order.
TEST_F(HandOverTest, ASecondStartWithTwoFilesOpensBoth)
{
    const QString folder = Dir.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* n : {"first.kvr", "second.kvr"})
        ASSERT_TRUE(QFile::copy(File, QDir(folder).filePath(QString::fromLatin1(n))));
    const int before = GlobalDocEditor()->MDocList().Count();
    QProcess second;
    second.setWorkingDirectory(folder);
    StartSecondInstance(second, Dir.path(), {QStringLiteral("first.kvr"), QStringLiteral("second.kvr")});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(HandOverWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "second start did not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(HandOverWaitFor(
        [&] {
            Idle();
            return GlobalDocEditor()->MDocList().Count() == before + 2;
        },
        30000));
    EXPECT_EQ((QStringList{DocName(before), DocName(before + 1)}), (QStringList{"first.kvr", "second.kvr"}));
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// The real program's first start with two files opens both (its log names each file it opens).
TEST_F(HandOverTest, AFirstStartWithTwoFilesOpensBoth)
{
    QTemporaryDir own; // a runtime and data folder of its own: this start is the first
    ASSERT_TRUE(own.isValid());
    const QString folder = own.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    for (const char* n : {"first.kvr", "second.kvr"}) {
        files << QDir(folder).filePath(QString::fromLatin1(n));
        ASSERT_TRUE(QFile::copy(File, files.back()));
    }
    QProcess first;
    first.setWorkingDirectory(folder);
    StartSecondInstance(first, own.path(), {QStringLiteral("first.kvr"), QStringLiteral("second.kvr")});
    ASSERT_TRUE(first.waitForStarted(5000));
    auto logText = [&own] {
        QString text;
        QDirIterator it(own.filePath(QStringLiteral("data")), {QStringLiteral("*.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    };
    const QString second = QStringLiteral("LoadFile: \"") + files[1] + QLatin1Char('"');
    const bool both = HandOverWaitFor([&] { return logText().contains(second); }, 30000);
    first.kill();
    first.waitForFinished(5000);
    const QString log = logText();
    ASSERT_TRUE(both) << log.toStdString();
    const qsizetype at = log.indexOf(QStringLiteral("LoadFile: \"") + files[0] + QLatin1Char('"'));
    EXPECT_GE(at, 0);
    EXPECT_LT(at, log.indexOf(second));
}

TEST_F(HandOverTest, AFileHandedOverBeforeTheWindowExistsOpensOnceItIsAttached)
{
    // The main block's first step in a runtime folder of its own, before any window would exist.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString name = runtime.filePath(KInstanceMutexName + QLatin1Char('-') + QString::number(::getuid()));
    TSingleInstanceServer early;
    ASSERT_TRUE(early.Claim({}, name, 1000));

    QProcess second;
    StartSecondInstance(second, runtime.path(), {File});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(HandOverWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "second start did not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(early.HeldCount(), 1);
    EXPECT_FALSE(Opened());

    early.Attach(Win.get(), Win->MsgSystem());
    EXPECT_TRUE(HandOverWaitFor([&] { return Opened(); }, 30000));
}

// Two real starts of the program: the second comes while the first is still in its splash (made to
// last), hands its file over and ends with 0; the first keeps running as the one instance.
TEST(HandOverStartUp, ASecondStartDuringTheFirstsSplashHandsOverAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("design.kvr"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANE_SPLASH_MS"), QStringLiteral("600000"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(CORVANE_BIN), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first start has begun: its instance marker is there.
    const QString marker = dir.filePath(KInstanceMutexName + QLatin1Char('-') + QString::number(::getuid()) +
                                        QStringLiteral(".lock"));
    ASSERT_TRUE(HandOverWaitFor([&] { return QFileInfo::exists(marker); }, 20000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(CORVANE_BIN), {file});
    ASSERT_TRUE(second.waitForStarted(5000));
    const bool ended = HandOverWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    EXPECT_TRUE(ended) << "the second start runs as an instance of its own";
    if (ended) {
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    for (QProcess* p : {&second, &first})
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
}

// A file handed over while a design-library insert reads and converts its picture, before any
// progress window shows, opens once the insert is done: the picture lands in the design that was
// current, and the handed-over file opens with the next idle pass.
TEST_F(HandOverTest, AFileHandedOverDuringADesignLibraryInsertOpensAfterIt)
{
    Win->ShowEditor();
    TShapeDoc* const work = GlobalDocEditor()->CurrDoc();
    ASSERT_TRUE(work);
    ASSERT_EQ(work->ShapeList()->Count(), 0);
    const QString svg = Dir.filePath(QStringLiteral("chain.svg"));
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(svgtest::UseChainSvg(13));
    }
    bool handedOver = false;
    TShapeDoc* currentUnder = nullptr;
    int docsUnder = 0;
    QTimer::singleShot(0, Win.get(), [&] {
        HandOverAndWait(HandOverBytes(KHandOverTag, File));
        handedOver = true;
        currentUnder = GlobalDocEditor()->CurrDoc();
        docsUnder = GlobalDocEditor()->MDocList().Count();
    });
    Win->DoDesignLibSVG(svg, QStringLiteral("Chain"));
    ASSERT_TRUE(handedOver) << "the hand-over did not come during the insert";
    EXPECT_EQ(currentUnder, work) << "the handed-over file became current under the insert";
    EXPECT_EQ(docsUnder, 1);
    EXPECT_EQ(GlobalDocEditor()->CurrDoc(), work);
    EXPECT_EQ(work->ShapeList()->Count(), 1) << "the picture did not go into the design that was current";
    Idle();
    EXPECT_TRUE(Opened()) << "not opened after the insert";
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 2);
}

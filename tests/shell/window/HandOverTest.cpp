// One instance per user, seen from the running window: a second real start of the program with a
// design file makes this window open it and ends with 0 and no window of its own, also while the
// first is still starting; every file handed over under a dialog is opened afterwards, in order; a
// hand-over with another tag, above the size cap or without a file opens nothing and asks nothing.
#include "MainWindowFixture.h"
#include "editor/job/DesignFiles.h"

#include "cutting/LogCapture.h"
#include "shell/services/SingleInstance.h"

#include <QLocalSocket>
#include <QProcess>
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

// A second start of the program on the runtime folder given, with File on its command line.
void StartSecondInstance(QProcess& Second, const QString& Runtime, const QString& File)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), Runtime + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANE_SPLASH_MS"), QStringLiteral("0"));
    Second.setProcessEnvironment(env);
    Second.start(QStringLiteral(CORVANE_BIN), {File});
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
        f->BeginShapeListChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 30, 30));
        AddShapeOwned(*f->ShapeList(), MakeRectShape(40, 0, 70, 30));
        f->EndShapeListChange(true);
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
    StartSecondInstance(second, Dir.path(), File);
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
    f->BeginShapeListChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 10, 10));
    f->EndShapeListChange(true);
    GlobalDocEditor()->CurrDoc()->SetDocFilename(work);
    ASSERT_TRUE(f->DesignFiles().SaveCurrentDoc());
    f->BeginShapeListChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(20, 0, 30, 10));
    f->EndShapeListChange(true);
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
    f->BeginShapeListChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(0, 0, 10, 10));
    f->EndShapeListChange(true);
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
    StartSecondInstance(second, Dir.path(), QFileInfo(File).fileName());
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

TEST_F(HandOverTest, AFileHandedOverBeforeTheWindowExistsOpensOnceItIsAttached)
{
    // The main block's first step in a runtime folder of its own, before any window would exist.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString name = runtime.filePath(KInstanceMutexName + QLatin1Char('-') + QString::number(::getuid()));
    TSingleInstanceServer early;
    ASSERT_TRUE(early.Claim({}, name, 1000));

    QProcess second;
    StartSecondInstance(second, runtime.path(), File);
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

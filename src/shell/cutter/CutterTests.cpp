/*
 * Builds command texts for a cutter and sends them through a modal transfer dialog, after asking
 * the user and checking that a port is set. The two blade commands load a pattern file or turn a
 * typed code into a blade offset; the area and force tests derive their text from the current job.
 * Each sending command opens the device and holds a closer object beside it, so the device is
 * closed on return. FPortID is shared by all of them: it points at the host's port or at an own
 * one, and ConfigurePort may change what it points at.
 */
#include "shell/cutter/CutterTests.h"

#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/KestoCuttersClass.h"
#include "cutting/ui/DeviceCheckDlg.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "editor/EditingFrame.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Data.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/cutter/CutterCommands.h"
#include "shell/services/ShellFolders.h"
#include "shell/toolbox/ToolBox.h"
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

// Built at program start, so it holds the raw marked text and each use passes it through TransStr.
const QString KCantOpen = QStringLiteral("(__Can't Open Device - make sure it is turned on and Online!__)");

bool Ask(const QString& Text) { return ModalMessageDlg(Text, mtConfirmation, mbYes | mbNo) == mrYes; }

} // namespace

// --- Input box ----------------------------------------------------------------------------------------

TBladeTestResultDlg::TBladeTestResultDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BladeTestResultDlg"));
    setWindowTitle(QStringLiteral("Enter Blade Test Result"));
    setFixedSize(320, 110);
    lbPrompt = new QLabel(QStringLiteral("Please enter the best value, e.g. \"B2\""), this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setGeometry(12, 10, 296, 20);
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    EditCode->setGeometry(12, 36, 296, 26);
    EditCode->setMaxLength(32);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("dOK"));
    ok->setGeometry(122, 72, 90, 28);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("dCancel"));
    cancel->setGeometry(218, 72, 90, 28);
    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// --- Commands -----------------------------------------------------------------------------------------

TCutterTests::TCutterTests(THost Host) : FHost(std::move(Host))
{
    // Either the host's port or the own one, so FPortID is never null and the commands can
    // dereference it. The class cannot be copied, which keeps the pointer to FOwnPortID valid.
    FPortID = FHost.PortID ? FHost.PortID : &FOwnPortID;
    if (!FHost.Cutters)
        FHost.Cutters = &GlobalCutterList();
    if (!FHost.MakeDevice)
        FHost.MakeDevice = [](const QByteArray& Port) { return CreateIODeviceFromPortID(Port); };
}

TCutterTests::~TCutterTests() = default;

bool TCutterTests::CheckCutterInstalled()
{
    if (FHost.CheckCutterInstalled)
        return FHost.CheckCutterInstalled();
    // The member of the same name hides the free function; without the leading :: this call would
    // not find it.
    return ::CheckCutterInstalled(FHost.Parent, *FHost.Cutters, *FPortID, FHost.ToolBox);
}

void TCutterTests::ConfigurePort()
{
    // Nothing is returned: the user may leave the setup without a port, so callers look at
    // *FPortID again.
    if (FHost.ConfigurePort)
        FHost.ConfigurePort();
    else
        ConfigureCutterPort(FHost.Parent, *FHost.Cutters, *FPortID, FHost.ToolBox);
}

namespace {

// Closes the device on every way out of a test.
struct TDeviceCloser {
    // Borrowed; a unique_ptr in the calling function owns the device. The closer has to be
    // declared after that pointer, so that it is destroyed first and still finds the device alive.
    TIODevice* Dev;
    ~TDeviceCloser()
    {
        if (!Dev)
            return;
        // An exception leaving a destructor would end the program, so a failing close is dropped
        // here.
        try {
            Dev->CloseDevice();
        } catch (...) {
        }
    }
};

// The device for the port, open and connected; null when that fails (closed again). The check runs
// on a worker thread while the window keeps turning.
std::unique_ptr<TIODevice> OpenCutterDevice(QWidget* Parent, const TCutterTests::TDeviceFactory& Make,
                                            const QByteArray& Port)
{
    std::unique_ptr<TIODevice> dev;
    try {
        dev = Make(Port);
    } catch (...) {
        return nullptr;
    }
    // The null test has to come first, since the check takes a reference. The caller gets a device
    // that passed the check, or none.
    if (!dev || !RunDeviceReadyCheck(Parent, *dev))
        return nullptr;
    return dev;
}

// Sending happens while the dialog is shown, so Dev must stay open until ShowFormModal returns.
// Only soFailed is reported to the user; other outcomes end quietly.
void Transfer(QWidget* Parent, TIODevice& Dev, const QByteArray& Text)
{
    TSendCutfileDlg f(Parent);
    TransMan().TranslateForm(&f);
    f.FPltData = Text;
    f.FIODev = &Dev;
    ShowFormModal(&f);
    if (f.Outcome() == soFailed) {
        LogMsg(QStringLiteral("Cutter test: transfer failed after %1 of %2 bytes").arg(f.BytesSent()).arg(Text.size()));
        ModalMessageDlg(TransStr(QStringLiteral("(__The cutter did not receive the whole job!__)")), mtWarning, mbOK);
    }
}

} // namespace

// True means that the device opened, not that all bytes arrived: Transfer reports a failed send
// itself, so callers show the cannot-open message only for false.
bool TCutterTests::SendToDevice(const QByteArray& Text)
{
    std::unique_ptr<TIODevice> dev = OpenCutterDevice(FHost.Parent, FHost.MakeDevice, *FPortID);
    if (!dev)
        return false;
    TDeviceCloser closer{dev.get()};
    Transfer(FHost.Parent, *dev, Text);
    return true;
}

QByteArray TCutterTests::LoadBladeTestPltFile(bool Large) const
{
    const QString path =
        GetResourceFile(Large ? QStringLiteral("BladeCal_Large.plt") : QStringLiteral("BladeCal_Small.plt"));
    const QByteArray text = ReadBladeTestFile(path);
    // The blank test works on a trimmed copy; FlipBladeTestText gets the full text, in which a
    // blank can end a command.
    if (text.trimmed().isEmpty())
        return QByteArray();
    return FlipBladeTestText(text);
}

void TCutterTests::DoBladeTest(bool Large)
{
    if (FPortID->isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Port Not Set!__)")), mtWarning, mbOK);
        return;
    }
    if (!Ask(TransStr(QStringLiteral("(__Perform Blade test?\\n\\nEnsure machine is ready!__)"))))
        return;
    // Loaded before the device is opened, so a missing pattern never involves the cutter.
    const QByteArray text = LoadBladeTestPltFile(Large);
    if (text.isEmpty()) {
        const QString name = Large ? QStringLiteral("BladeCal_Large.plt") : QStringLiteral("BladeCal_Small.plt");
        LogMsg(QStringLiteral("Blade test: the pattern ") + name + QStringLiteral(" is missing or empty"));
        ModalMessageDlg(TransStr(QStringLiteral("(__The blade test pattern is missing or empty:__)")) +
                            QStringLiteral("\r\n") + name,
                        mtWarning, mbOK);
        return;
    }
    if (!SendToDevice(text))
        ModalMessageDlg(TransStr(KCantOpen), mtInformation, mbOK);
}

void TCutterTests::DoEnterBladeTestResult(bool Large)
{
    TBladeTestResultDlg d(FHost.Parent);
    TransMan().TranslateForm(&d);
    if (ShowFormModal(&d) != mrOk)
        return;
    const QString code = d.EditCode->text();
    if (code.isEmpty())
        return;
    const float offset = BladeTestResultToOffset(code, Large);
    // An invalid code gives 0, so a typing error leaves the current offsets as they are, without a
    // message.
    if (!(offset > 0))
        return;
    // The same offset goes out in two units: whole steps of 1/40 mm to the host, mm to the
    // toolbox. 0.25 mm, for example, is 10 steps.
    if (FHost.SetDefBladeOffsetSteps)
        FHost.SetDefBladeOffsetSteps(TCutSettings::MMToSteps(offset));
    if (FHost.ToolBox)
        FHost.ToolBox->SetCustomBladeOffset(double(offset));
}

// Forms the union of the path bounds and hands it to AreaTestText. JobRect is set to zero first,
// so it is defined on the early returns too.
QByteArray TCutterTests::BuildAreaTestPltFile(TBounds2D& JobRect) const
{
    JobRect = MakeBoundsXY(0, 0, 0, 0);
    if (!FHost.Frame)
        return QByteArray();
    std::unique_ptr<TCutJob::TGPPathList> paths;
    if (FHost.Frame->IsArmsJob()) {
        float w = 0, h = 0;
        paths = FHost.Frame->CutJob().BuildGPPathListsArms(w, h);
    } else {
        paths = FHost.Frame->CutJob().BuildGPPathListCutLayer(false);
    }
    if (!paths || paths->empty())
        return QByteArray();
    // Grows with each path's box. Boxes with X 10, width 30 and X 25, width 40 give Min.X 10 and
    // Max.X 65, since a box carries its width and the bounds keep the far edge.
    TBounds2D u = InvalidBounds;
    for (const auto& p : *paths) {
        TGPRectF r;
        p->gpGetBounds(r);
        u.Min.X = std::min(u.Min.X, r.X);
        u.Min.Y = std::min(u.Min.Y, r.Y);
        u.Max.X = std::max(u.Max.X, r.X + r.Width);
        u.Max.Y = std::max(u.Max.Y, r.Y + r.Height);
    }
    JobRect = u;
    return AreaTestText(u);
}

void TCutterTests::DoOnSendAreaTest()
{
    if (!CheckCutterInstalled())
        return;
    TBounds2D job;
    // Built before the port setup and the question, so a job without paths ends before either of
    // them appears.
    const QByteArray text = BuildAreaTestPltFile(job);
    if (text.isEmpty())
        return;
    if (FPortID->isEmpty())
        ConfigurePort();
    const QString size = GlobalWorkSpace().SizeToStr({job.Max.X, job.Max.Y}, udoUnits);
    if (!Ask(TransStr(QStringLiteral("(__Perform Area Test?__)")) + QStringLiteral("\r\n\r\n") + size))
        return;
    if (FPortID->isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Port Not Set!__)")), mtCustom, mbOK);
        return;
    }
    if (!SendToDevice(text))
        ModalMessageDlg(TransStr(KCantOpen), mtWarning, mbOK);
}

QByteArray TCutterTests::BuildForceTestPltFile() const
{
    if (!FHost.Frame || !FHost.ToolBox)
        return QByteArray();
    std::unique_ptr<TCutJob::TGPPathList> list = FHost.Frame->CutJob().BuildGPPathListForceTest();
    if (!list || list->empty())
        return QByteArray();
    TKestoCutMaker m;
    const TCutSettings cs = FHost.ToolBox->CutSettings();
    // Comes before SetForce and SetSpeed, so that the chosen tool's values are the last ones set.
    m.Apply(cs);
    const int32_t tool = FHost.ToolBox->ChosenTool();
    if (tool == 1 || tool == 2) {
        // The chosen tool's values, also when 0 (the cut maker sends no force or speed of 0).
        const bool fold = tool == 1;
        m.SetForce(fold ? cs.Force1 : cs.Force2);
        m.SetSpeed(fold ? cs.Speed1 : cs.Speed2);
    }
    // Borrowed pointers: list owns the paths and has to outlast the call to BuildSimpleCutFileGeo.
    std::vector<const TGPGraphicsPath*> paths;
    for (const auto& p : *list)
        paths.push_back(p.get());
    TCutfileGeoRef geo = m.BuildSimpleCutFileGeo(&paths);
    if (!geo)
        return QByteArray();
    return m.BuildPltFile(geo.Get()) + "U1800,0 !PG;!PG;";
}

// Unlike the other tests, this one opens the device before it asks, so the question appears only
// once the device check has passed. A No returns through the closer, which closes the device with
// nothing sent.
void TCutterTests::DoOnSendForceTest()
{
    if (!CheckCutterInstalled())
        return;
    if (FPortID->isEmpty())
        ConfigurePort();
    LogMsg(QStringLiteral("DoOnSendCutFile - - - - - - - - - - - - - - - - - - - - - - - -\r\n"));
    if (FPortID->isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Port Not Set!\\nPlease set the cutter connection settings!__)")),
                        mtError, mbOK);
        return;
    }
    LogMsg(QStringLiteral("DoSendCutForceTest:\t") + QString::fromLatin1(*FPortID));
    const QByteArray text = BuildForceTestPltFile();
    if (text.isEmpty())
        return;
    LogMsg(QStringLiteral("PLT File:\t") + QString::number(text.size()) + QStringLiteral("\r\n") +
           QString::fromLatin1(text));
    std::unique_ptr<TIODevice> dev = OpenCutterDevice(FHost.Parent, FHost.MakeDevice, *FPortID);
    if (!dev) {
        LogMsg(QStringLiteral("Cant Open Device!"));
        ModalMessageDlg(TransStr(KCantOpen), mtWarning, mbOK);
        return;
    }
    TDeviceCloser closer{dev.get()};

    // ToolBox is not null here: without it BuildForceTestPltFile gives an empty text, and that
    // case has returned above.
    const TCutSettings cs = FHost.ToolBox->CutSettings();
    const int32_t tool = FHost.ToolBox->ChosenTool();
    // The same choice as in BuildForceTestPltFile, for the question's text: tools 1 and 2 have
    // their own pair, other numbers take the general one.
    const int32_t f = tool == 1 ? cs.Force1 : tool == 2 ? cs.Force2 : cs.Force;
    const int32_t s = tool == 1 ? cs.Speed1 : tool == 2 ? cs.Speed2 : cs.Speed;
    QString summary = cs.SummaryToolLine();
    TCutSettings::AddSummaryValue(summary, "Force = ", f);
    TCutSettings::AddSummaryValue(summary, "Speed = ", s);
    if (!Ask(TransStr(QStringLiteral("(__Send Force Test to cutter?\\n\\nEnsure machine is ready!__)")) +
             QStringLiteral("\r\n\r\n") + TCutSettings::ShownSummary(summary)))
        return;
    Transfer(FHost.Parent, *dev, text);
}

// Binds the actions to this object, so it has to outlive their use. The force test is not among
// them.
void TCutterTests::PublishActions(TActionDatalist* Datalist)
{
    if (!Datalist)
        return;
    Datalist->PublishAction(PropID("AID_BladeTest"), TActionProc(this, &TCutterTests::ActBladeTest), true);
    Datalist->PublishAction(PropID("AID_BladeTestLarge"), TActionProc(this, &TCutterTests::ActBladeTestLarge), true);
    Datalist->PublishAction(PropID("AID_UpdateBladeTest"), TActionProc(this, &TCutterTests::ActUpdateBladeTest), true);
    Datalist->PublishAction(PropID("AID_UpdateBladeTestLarge"),
                            TActionProc(this, &TCutterTests::ActUpdateBladeTestLarge), true);
    Datalist->PublishAction(PropID("AID_AreaTest"), TActionProc(this, &TCutterTests::ActAreaTest), true);
}

// These adapters give the commands the signature of an action and fix the pattern size; the
// QObject is ignored.
void TCutterTests::ActBladeTest(QObject*) { DoBladeTest(false); }
void TCutterTests::ActBladeTestLarge(QObject*) { DoBladeTest(true); }
void TCutterTests::ActUpdateBladeTest(QObject*) { DoEnterBladeTestResult(false); }
void TCutterTests::ActUpdateBladeTestLarge(QObject*) { DoEnterBladeTestResult(true); }
void TCutterTests::ActAreaTest(QObject*) { DoOnSendAreaTest(); }

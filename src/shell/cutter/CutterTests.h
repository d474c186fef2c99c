#pragma once
// The cutter tests: the blade calibration pattern (small or large) with the entry of its result,
// the area test (the head travels the job's outline with the pen up) and the force test (a small
// outline cut with the current tool's force and speed). Command texts are bytes, coordinates in
// 1/40 mm with the job's Y first. The calibration files and the typed result code are outside
// input: numbers are range-checked and nothing in them can make a command throw.
#include "shell/cutter/CutterTestText.h"
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QObject;
class TActionDatalist;
class TCutterList;
class TToolBox;
class TIODevice;
class TEditingFrame;

// --- The input box of the blade test result -------------------------------------------------------

class TBladeTestResultDlg : public QDialog {
public:
    explicit TBladeTestResultDlg(QWidget* parent = nullptr);
    QLabel* lbPrompt;
    QLineEdit* EditCode;
};

// --- The commands ---------------------------------------------------------------------------------

class TCutterTests {
public:
    using TDeviceFactory = std::function<std::unique_ptr<TIODevice>(const QByteArray& PortID)>;

    // What the tests use of the main window. Frame and ToolBox are required; the rest has defaults.
    struct THost {
        TEditingFrame* Frame = nullptr;
        TToolBox* ToolBox = nullptr;
        // The main window's port identifier, read and written by the tests. Without it the tests
        // keep their own.
        QByteArray* PortID = nullptr;
        // Default: the program-wide list.
        TCutterList* Cutters = nullptr;
        // The send road's checks; defaults: CheckCutterInstalled and ConfigureCutterPort of
        // CutterCommands.h.
        std::function<bool()> CheckCutterInstalled;
        std::function<void()> ConfigurePort;
        // Takes the blade offset in 1/40 mm (the main window's FDefBladeOffsetSteps); may be empty.
        std::function<void(int32_t)> SetDefBladeOffsetSteps;
        // Default: CreateIODeviceFromPortID.
        TDeviceFactory MakeDevice;
        // Parent of the dialogs and the area the connection dialog covers.
        QWidget* Parent = nullptr;
    };

    explicit TCutterTests(THost Host);
    ~TCutterTests();
    TCutterTests(const TCutterTests&) = delete;
    TCutterTests& operator=(const TCutterTests&) = delete;

    void DoBladeTest(bool Large);
    void DoEnterBladeTestResult(bool Large);
    void DoOnSendAreaTest();
    void DoOnSendForceTest();

    // The pattern text, mirrored; empty when the file is missing or empty.
    QByteArray LoadBladeTestPltFile(bool Large) const;
    // Empty when there is nothing to test; JobRect gets the job's bounds in mm.
    QByteArray BuildAreaTestPltFile(TBounds2D& JobRect) const;
    QByteArray BuildForceTestPltFile() const;

    // Publishes AID_BladeTest, AID_BladeTestLarge, AID_UpdateBladeTest, AID_UpdateBladeTestLarge
    // and AID_AreaTest (the main window calls it in cut mode).
    void PublishActions(TActionDatalist* Datalist);

    const QByteArray& PortID() const { return *FPortID; }
    THost& Host() { return FHost; }

private:
    void ActBladeTest(QObject*);
    void ActBladeTestLarge(QObject*);
    void ActUpdateBladeTest(QObject*);
    void ActUpdateBladeTestLarge(QObject*);
    void ActAreaTest(QObject*);

    bool CheckCutterInstalled();
    void ConfigurePort();
    // Makes the device, opens it, sends Text through the transfer dialog and closes the device.
    // False when the device could not be opened (nothing was sent).
    bool SendToDevice(const QByteArray& Text);

    THost FHost;
    QByteArray FOwnPortID;
    QByteArray* FPortID;
};

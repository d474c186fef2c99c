#pragma once
// The commands around the cutter dialogs as the send road and the cutter tests use them: choosing
// the cutter, setting its connection and making sure one is configured. Each keeps the main
// window's port identifier (passed by reference) in step with the active cutter.
#include <QByteArray>

class QWidget;
class TCutterList;
class TToolBox;

// Runs the select-cutter dialog; then PortID, the program-wide cutter id and the tool box follow
// the active cutter. ToolBox may be null.
void SelectCutter(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox);
// Runs the connection dialog for PortID over Parent's window; on OK PortID becomes the chosen port
// ("x", no usable port, clears it). The active cutter then takes PortID, also after a cancel.
void ConfigureCutterPort(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox);
// True with an active cutter (PortID then is its port); otherwise asks whether to add one and runs
// SelectCutter on Yes.
bool CheckCutterInstalled(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox);

/*
 * Runs the cutter dialogs modally and afterwards brings the caller's port, the global cutter id
 * and the tool box into line with the cutter list. Selecting copies from the list to PortID, while
 * configuring a port copies PortID to the active cutter. The check for an installed cutter falls
 * back on selecting.
 */
#include "shell/cutter/CutterCommands.h"

#include "cutting/KestoCuttersClass.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/cutter/SelKestoCutterDlg.h"
#include "shell/toolbox/ToolBox.h"
#include <QWidget>

void SelectCutter(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox)
{
    {
        TSelectCutterDlg d(Parent, &List);
        if (Parent)
            d.setStyleSheet(Parent->window()->styleSheet());
        TransMan().TranslateForm(&d);
        d.Connect();
        ShowFormModal(&d);
    }
    // Done whatever way the dialog ended, since it works on List directly.
    PortID = List.GetCurrentPortID();
    GlobalCurrentCutterID() = List.GetCurrentCutterTypeID();
    if (ToolBox)
        ToolBox->UpdateCurrentCutter();
}

void ConfigureCutterPort(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox)
{
    {
        TUsbWifiDlg d(Parent);
        TransMan().TranslateForm(&d);
        d.Connect(PortID);
        const QRect area = Parent ? Parent->window()->geometry() : QRect();
        d.SetFormPosFrom(area.left(), area.top(), area.width(), area.height());
        // An empty ConnectionPort leaves PortID as it was, even after OK.
        if (ShowFormModal(&d) == mrOk && !d.ConnectionPort.isEmpty())
            PortID = d.ConnectionPort == "x" ? QByteArray() : d.ConnectionPort;
    }
    if (TKestoCutter* c = List.ActiveCutter()) {
        c->SetPortID(PortID);
        if (ToolBox)
            ToolBox->UpdateCurrentCutter();
    }
}

bool CheckCutterInstalled(QWidget* Parent, TCutterList& List, QByteArray& PortID, TToolBox* ToolBox)
{
    if (List.ActiveCutter()) {
        PortID = List.GetCurrentPortID();
        return true;
    }
    if (ModalMessageDlg(TransStr(QStringLiteral("(__No Cutters installed!\\n\\nWould you like to add one?__)")),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    SelectCutter(Parent, List, PortID, ToolBox);
    // Asked again because the user can leave the dialog without adding a cutter.
    return List.ActiveCutter() != nullptr;
}

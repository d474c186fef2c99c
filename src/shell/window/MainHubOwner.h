#pragma once
// The main window as the hub sees it (owner 0) and as the idle dispatcher calls it. A separate
// object so the hub's shared reference never owns the window.
#include "foundation/hub/PropertyHub.h"
#include "shell/window/MainWindow.h"

class QObject;

class TMainWindow::THubOwner : public IPropPublisher {
public:
    explicit THubOwner(TMainWindow* Form) : FForm(Form) {}
    std::unique_ptr<TData> GetPropData(int32_t) override { return nullptr; }
    bool SetPropData(const TData* D) override { return FForm && FForm->SetProperty(D); }
    void SetPropBatch(const TDataList* Datalist) override { GlobalPropertyHub().LazySetbatchProps(this, Datalist); }
    void Idle(QObject*, bool&)
    {
        if (FForm)
            FForm->DoIdle();
    }
    void Detach() { FForm = nullptr; }

private:
    TMainWindow* FForm;
};

/*
 * Looks each id up in the hub at the moment of use and keeps no state of its own. IsActionID
 * decides between the two kinds: actions are called, while properties are read as Booleans and
 * published back negated. The state update walks the tree's flat item list, root and separators
 * included, and pushes the results through the item setters.
 */
#include "controls/menu/MenuActionBridge.h"
#include "controls/menu/MenuTree.h"
#include "foundation/hub/PropertyHub.h"

bool ExecuteMenuAction(int32_t ID, IPropPublisher* Publisher, TPropertyHub& Hub)
{
    if (ID == 0)
        return false;
    if (IsActionID(ID)) {
        const TDataAction* a = Hub.PeekActionVal(ID);
        if (!a)
            return false;
        const TActionProc handler = a->Value(); // the action may republish (and free) its value
        if (handler)
            handler(nullptr);
        // True means the action is published, even when its handler is empty.
        return true;
    }
    const TData* d = Hub.PeekPublishedData(0, ID);
    bool value = false;
    if (d && d->Get(value) && Publisher) {
        const TDataBool toggled(ID, !value);
        Publisher->SetPropData(&toggled);
    }
    return false;
}

bool ExecuteMenuAction(int32_t ID, IPropPublisher* Publisher)
{
    return ExecuteMenuAction(ID, Publisher, GlobalPropertyHub());
}

void UpdateMenuItemStates(TMenuDataTree& Tree, TPropertyHub& Hub)
{
    if (!Hub.GetPublishedProplist())
        return;
    for (int32_t i = 0; i < Tree.GetMenuDataCount(); ++i) {
        TMenuItemData* md = Tree.GetMenuItemData(i);
        const int32_t id = md->ActionID();
        if (id == 0) {
            md->SetEnabled(true);
        } else if (IsActionID(id)) {
            md->SetEnabled(Hub.PeekActionVal(id) != nullptr);
        } else {
            const TData* d = Hub.PeekPublishedData(0, id);
            md->SetEnabled(d != nullptr);
            // A property that is not a Boolean fails Get and keeps its checked state.
            bool value = false;
            if (d && d->Get(value))
                md->SetChecked(value);
        }
    }
}

void UpdateMenuItemStates()
{
    if (TMenuDataTree* tree = GlobalMenuTree())
        UpdateMenuItemStates(*tree, GlobalPropertyHub());
}

#pragma once
// Menu items and the property and action hub: running what an item stands for (an action is called,
// a Boolean property is toggled through the given publisher) and deriving every item's enabled and
// checked state from what the hub publishes now.
#include <cstdint>

class IPropPublisher;
class TMenuDataTree;
class TPropertyHub;

// ID is an item's action id. An action: called with no sender when published (true), nothing when
// not (false). A property: when published as a Boolean and Publisher is given, Publisher receives
// the negated value under the same id (false). 0 and anything else: false.
bool ExecuteMenuAction(int32_t ID, IPropPublisher* Publisher);
bool ExecuteMenuAction(int32_t ID, IPropPublisher* Publisher, TPropertyHub& Hub);

// Items without an action enabled; actions enabled exactly while published; properties enabled
// while published, Boolean ones also checked by their value. Nothing without a published property
// list. The first form works on the global menu tree and hub.
void UpdateMenuItemStates();
void UpdateMenuItemStates(TMenuDataTree& Tree, TPropertyHub& Hub);

#pragma once
// The editing frame seen through the developer panel's host interface.
#include <memory>

class IDeveloperPanelHost;
class TEditingFrame;

std::unique_ptr<IDeveloperPanelHost> MakeFrameDeveloperHost(TEditingFrame& Frame);

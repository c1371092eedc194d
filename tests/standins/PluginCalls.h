// What the stand-in tests call on the host as a plug-in would.
#pragma once

#include <cstdint>

#include "Host.h"

namespace PluginCalls {

// Fetches the action-control suite into suite, or into a throw-away pointer.
KXErr fetchActionControl(Host& host, const void** suite);
KXErr fetchActionControl(Host& host);

// A notifier for calls whose notifications a test does not look at.
void ignoreNotification(std::uint32_t eventID, _ADsc* descriptor, std::int32_t options, void* userData);

}  // namespace PluginCalls

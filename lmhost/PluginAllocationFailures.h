// Failing allocations of the plug-in, where the build can make them fail.
#pragma once

#include "Session.h"

// Only a build that can tell the plug-in's allocations from lmhost's own
// makes them fail (Linux, through PluginAllocations); elsewhere the session
// refuses `memory fail`.
namespace PluginAllocationFailures {

// The session's `memory fail` actions fail the plug-in's allocations.
void enableFor(Session& session);

}  // namespace PluginAllocationFailures

/*
 * Hands the session a control that fails the plug-in's allocations, but only in builds with the
 * plug-in allocations macro defined; elsewhere the call does nothing.
 */
#include "PluginAllocationFailures.h"

#if defined(QUAYLINE_PLUGIN_ALLOCATIONS)
#include "PluginAllocations.h"
#endif

void PluginAllocationFailures::enableFor([[maybe_unused]] Session& session) {
#if defined(QUAYLINE_PLUGIN_ALLOCATIONS)
    session.controlAllocationsWith(PluginAllocations::controlFor(session));
#endif
}

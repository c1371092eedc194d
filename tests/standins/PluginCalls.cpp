/*
 * Forwards the plug-in's suite request to the host's core suite, and supplies a notifier callback
 * that does nothing.
 */
#include "PluginCalls.h"

#include "KXCoreSuite.h"
#include "LMActionControlProcs.h"

KXErr PluginCalls::fetchActionControl(Host& host, const void** suite) {
    return host.coreSuite().fetchSuite(kLMActionControlSuite, kLMActionControlSuiteVersion, suite);
}

KXErr PluginCalls::fetchActionControl(Host& host) {
    const void* suite = nullptr;
    // The fetched pointer is dropped, so only the error code reaches the caller.
    return fetchActionControl(host, &suite);
}

void PluginCalls::ignoreNotification(std::uint32_t, _ADsc*, std::int32_t, void*) {}

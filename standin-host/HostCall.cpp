/*
 * Maps each HostCallKind to the name the call log shows, and splits the kinds by direction:
 * PluginMain and notify are the host's calls into the plug-in, and every other kind is a call the
 * plug-in makes into the host.
 */
#include "HostCall.h"

const char* nameOf(HostCallKind kind) noexcept {
    switch (kind) {
    case HostCallKind::fetchSuite:
        return "fetchSuite";
    case HostCallKind::returnSuite:
        return "returnSuite";
    case HostCallKind::sameString:
        return "sameString";
    case HostCallKind::lookupEventID:
        return "lookupEventID";
    case HostCallKind::addNotifier:
        return "addNotifier";
    case HostCallKind::removeNotifier:
        return "removeNotifier";
    case HostCallKind::pluginMain:
        return "PluginMain";
    case HostCallKind::notify:
        return "notify";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an
    // out-of-range integer.
    return "unknown";
}

bool isPluginCall(HostCallKind kind) noexcept {
    return kind != HostCallKind::pluginMain && kind != HostCallKind::notify;
}

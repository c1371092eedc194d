#include "PluginSession.h"

#include <stdexcept>
#include <utility>

#include "ConfluxControl.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"

namespace {

constexpr const char* kExtensionApp = "EXTN";

// Absent texts reach the plug-in as null pointers; the pointer lives only as long as the optional.
const char* textOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

PluginSession::PluginSession(const std::string& pluginPath) : plugin(pluginPath) {
    ConfluxControlReset();
    ConfluxControlObserveDispatches(observeDispatch, this);
    ConfluxControlObserveSubscriptions(observeSubscription, this);
}

// The module may have pinned itself: the next session must find it as a new
// process would, with no subscription left that points into it.
PluginSession::~PluginSession() {
    // The bus is reset before the unload, so no subscription outlives the module's code.
    ConfluxControlReset();
    plugin.unload();
    PluginModule::resetPinnedImages();
}

KXPluginMainProc PluginSession::entry() const {
    if (!plugin.isLoaded()) {
        throw std::runtime_error(plugin.error().message);
    }
    return plugin.entryPoint();
}

void PluginSession::apply(const PluginAction& action) {
    switch (action.kind) {
    case PluginAction::Kind::startup:
        startup();
        return;
    case PluginAction::Kind::shutdown:
        shutdown();
        return;
    case PluginAction::Kind::foreignCaller:
        callPluginMain(PluginAction::kForeignCaller, kKXStartupSelector);
        return;
    case PluginAction::Kind::otherSelector:
        callPluginMain(kKXInterfaceCaller, PluginAction::kOtherSelector);
        return;
    case PluginAction::Kind::fire:
        standIn.fireEvent(action.eventID);
        return;
    case PluginAction::Kind::request:
        request(action.busType.c_str(), textOf(action.sender), textOf(action.payload));
        return;
    case PluginAction::Kind::scriptHost:
        standIn.scriptStatuses(action.hostCall, {action.status});
        return;
    case PluginAction::Kind::scriptBus:
        ConfluxControlScriptNextSubscriptions(action.busType.c_str(), 1, action.status);
        return;
    case PluginAction::Kind::notifyInsideAdd:
        // While the next addNotifier is in progress, the host fires that call's own event id.
        standIn.reactDuringNext(HostCallKind::addNotifier,
                                [this](const HostCall& call) { standIn.fireEvent(call.eventID); });
        return;
    case PluginAction::Kind::throwFromBus:
        ConfluxControlThrowFromNext(action.busType.c_str(), 1, action.onSubscription);
        return;
    case PluginAction::Kind::requestDuring:
        stageRequest(action);
        return;
    }
}

bool PluginSession::hookUp() {
    // Each attempt fires idle once and then checks that every request type has at least one
    // subscriber on the bus.
    for (int attempt = 0; attempt < 4; ++attempt) {
        idle();
        bool hooked = true;
        for (const char* type : LMEventCatalogue::kRequests) {
            hooked = hooked && ConfluxControlSubscriberCount(type) > 0;
        }
        if (hooked) {
            return true;
        }
    }
    return false;
}

// A dispatch staged to throw throws at the extension as well. A request may
// go out from inside another one's delivery.
void PluginSession::request(const char* eventType, const char* sender, const char* payload) {
    const cflx::event::Event event{eventType, 0, kExtensionApp, sender, payload};
    // ownRequest marks this event so observeDispatch skips it; the outer value is kept so a
    // request sent from inside another one's delivery restores it.
    const cflx::event::Event* const outer = std::exchange(ownRequest, &event);
    try {
        // The exception is swallowed so that ownRequest is restored below.
        DispatchEvent(&event);
    } catch (...) {
    }
    ownRequest = outer;
}

void PluginSession::stageRequest(const PluginAction& action) {
    // push_back on a deque leaves existing elements in place, so the address handed to the bus
    // stays valid for reactions not yet run.
    stagedRequests.push_back(StagedRequest{this, action.busType, action.sender, action.payload});
    ConfluxControlReactDuringNext(action.trigger.c_str(), false, sendStaged, &stagedRequests.back());
}

void PluginSession::sendStaged(void* context) {
    const auto* staged = static_cast<const StagedRequest*>(context);
    staged->session->request(staged->eventType.c_str(), textOf(staged->sender), textOf(staged->payload));
}

bool PluginSession::isExtensionRecord(const cflx::event::Event* event) const { return event == ownRequest; }

std::optional<std::string> PluginSession::listEvents(const std::string& listener) {
    // The plug-in answered only if it dispatched something during the request; the answer is the
    // last record.
    const std::size_t before = sentRecords.size();
    request(LMEventCatalogue::kListEventsRequest, listener.c_str(), "");
    if (sentRecords.size() == before) {
        return std::nullopt;
    }
    return sentRecords.back().payload;
}

EventBusCallback PluginSession::subscribedHandler(const std::string& eventType) const {
    const auto found = handlers.find(eventType);
    return found == handlers.end() ? nullptr : found->second;
}

void PluginSession::observeDispatch(const cflx::event::Event* event, void* context) {
    auto* session = static_cast<PluginSession*>(context);
    if (event != nullptr && !session->isExtensionRecord(event)) {
        session->sentRecords.push_back(BusRecord::of(*event));
    }
}

void PluginSession::observeSubscription(const char* eventType, EventBusCallback callback, void*,
                                        std::int32_t status, void* context) {
    // Refused subscriptions are not kept; a later successful one of the same type replaces the
    // earlier callback.
    if (eventType != nullptr && status == 0) {
        static_cast<PluginSession*>(context)->handlers[eventType] = callback;
    }
}

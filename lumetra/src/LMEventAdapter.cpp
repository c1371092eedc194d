#include "LMEventAdapter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Conflux.h"
#include "KXCoreSuite.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"
#include "LMEventRegistry.h"
#include "LMNotifyProc.h"
#include "ModulePin.h"
#include "PendingRequests.h"

LMEventRegistry* eventRegistry = nullptr;
KXPlugin* pluginRef = nullptr;
LMActionControlProcs* sLMActionControl = nullptr;
std::uint32_t eventConfluxLoaded = 0;

namespace {

using namespace LMEventCatalogue;

constexpr const char* kIdleEventName = "idle";

using Request = PendingRequests::Request;
using RequestKind = Request::Kind;
using ReturnSuite = decltype(KXCoreSuite::returnSuite);

enum class ShutdownStep { none, waiting, underWay };

// The host and the bus may call back into the plug-in from inside any call it
// makes to them. So the plug-in answers one entry call at a time: whatever
// arrives while one is under way (PluginMain, the bus hook-up or a registry
// request) is part of it. A registry request waits in a queue, a Shutdown is
// marked and waits, a Startup is refused unless the plug-in already runs;
// notifications, pings and a nested hook-up run at once, as they change
// nothing that the call under way relies on.
//
// Beside the four globals, this is all the plug-in keeps. It is constant-
// initialised, so nothing runs at load or unload, and it outlives a Shutdown
// and, once the module is pinned, an unload and a new load.
struct AdapterState {
    // How many bus subscriptions, in table order, are in place. They can
    // never be withdrawn, so each is made once per process, and a retry
    // resumes at the first one missing.
    std::size_t subscribedRequestHandlers = 0;
    bool modulePinned = false;
    // An idle notification that comes from inside the hook-up, its removal of
    // the idle notifier included, does nothing.
    bool hookUpUnderWay = false;
    // Set before the host is asked to install the idle notifier and cleared
    // before it is asked to remove it, since either call may come back with a
    // notification or a Shutdown; a refusal undoes it.
    bool idleNotifierInstalled = false;
    bool callUnderWay = false;
    // A Shutdown needs no memory: it is a mark, applied by the outermost call
    // once everything that arrived before it has been applied.
    ShutdownStep shutdown = ShutdownStep::none;
    // The returnSuite of the core suite that asked for the waiting Shutdown,
    // since its message is gone by the time the Shutdown is applied.
    ReturnSuite returnSuite = nullptr;
    PendingRequests pendingRequests;
};

AdapterState state;

// From a successful fetch until a Shutdown arrives: the suite is ours, and
// requests and notifications count. Everything else is ignored.
bool accepting() {
    return sLMActionControl != nullptr && eventRegistry != nullptr && state.shutdown == ShutdownStep::none;
}

// Bus callbacks and host notifiers return into C code: nothing may escape.
// Running out of memory drops the one request or notification.
template <typename Work>
void dropOnFailure(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

// The bus is a C++ library and may throw (copying the record can run out of
// memory): that one event is lost, exactly like an allocation failure of ours.
void dispatchCFLXEvent(const char* eventType, const char* payload) noexcept {
    const cflx::event::Event event{eventType, 0, kSenderApp, nullptr, payload};
    dropOnFailure([&event] { DispatchEvent(&event); });
}

std::string eventListPayload(const std::vector<std::string>& events) {
    std::string payload = kEventListHead;
    for (const std::string& event : events) {
        payload.append(kEventListItemHead).append(event).append(kEventListItemTail);
    }
    return payload.append(kEventListTail);
}

// Each text is copied once: from the request straight into the registry's
// arguments, or into a queued Request and moved on from there.
template <typename Text>
void apply(RequestKind kind, Text&& event, Text&& listener) {
    switch (kind) {
    case RequestKind::addListener:
        eventRegistry->addEventListener(std::forward<Text>(event), std::forward<Text>(listener));
        return;
    case RequestKind::removeListener:
        eventRegistry->removeEventListener(std::forward<Text>(event), std::forward<Text>(listener));
        return;
    case RequestKind::listEvents: {
        const std::string payload = eventListPayload(eventRegistry->getEventsFor(std::forward<Text>(listener)));
        dispatchCFLXEvent(kListEventsResponse, payload.c_str());
        return;
    }
    }
}

void shutdown() noexcept;

// What arrived during the outermost call: the requests in arrival order, then
// the Shutdown, after which nothing more is let in. Requests wait only while
// the registry is there, and only the Shutdown takes it away.
void applyWhatArrived() noexcept {
    while (!state.pendingRequests.empty()) {
        Request next = state.pendingRequests.pop();
        dropOnFailure([&next] { apply(next.kind, std::move(next.event), std::move(next.listener)); });
    }
    if (state.shutdown == ShutdownStep::waiting) {
        shutdown();
    }
}

template <typename Work>
void inTurn(Work&& work) noexcept {
    if (state.callUnderWay) {
        dropOnFailure(work);
        return;
    }
    state.callUnderWay = true;
    dropOnFailure(work);
    // Nothing came back during the call, the common case: nothing to apply.
    if (!state.pendingRequests.empty() || state.shutdown == ShutdownStep::waiting) {
        applyWhatArrived();
    }
    state.callUnderWay = false;
}

// With nothing under way, the common case, no Request is built: each text is
// copied once, on its way into the registry. Without memory for the queue, a
// request that has to wait is dropped.
void applyInTurn(RequestKind kind, const char* event, const char* listener) {
    if (state.callUnderWay) {
        state.pendingRequests.push(Request{kind, event, listener});
        return;
    }
    inTurn([&] { apply(kind, event, listener); });
}

// The fields of a request that a handler reads; a request without one of
// them, or without a record at all, is ignored.
enum class Reads { nothing, sender, senderAndPayload };

bool carries(const cflx::event::Event* event, Reads reads) {
    if (event == nullptr) {
        return false;
    }
    if (reads != Reads::nothing && event->senderExtension == nullptr) {
        return false;
    }
    return reads != Reads::senderAndPayload || event->payload != nullptr;
}

// Every bus handler runs its work through this: a request counts only while
// the plug-in accepts requests and only with the fields the work reads, and
// nothing escapes back into the bus. Running out of memory drops the request.
template <typename Work>
void guarded(const cflx::event::Event* event, Reads reads, Work work) noexcept {
    if (accepting() && carries(event, reads)) {
        dropOnFailure([event, &work] { work(*event); });
    }
}

void handleAddEventListenerEvent(const cflx::event::Event* event, void*) noexcept {
    guarded(event, Reads::senderAndPayload, [](const cflx::event::Event& request) {
        applyInTurn(RequestKind::addListener, request.payload, request.senderExtension);
    });
}

void handleRemoveEventListenerEvent(const cflx::event::Event* event, void*) noexcept {
    guarded(event, Reads::senderAndPayload, [](const cflx::event::Event& request) {
        applyInTurn(RequestKind::removeListener, request.payload, request.senderExtension);
    });
}

void handlePingRequestEvent(const cflx::event::Event* event, void*) noexcept {
    guarded(event, Reads::nothing, [](const cflx::event::Event&) { dispatchCFLXEvent(kPingResponse, ""); });
}

void handleListEventsRequestEvent(const cflx::event::Event* event, void*) noexcept {
    guarded(event, Reads::sender, [](const cflx::event::Event& request) {
        applyInTurn(RequestKind::listEvents, "", request.senderExtension);
    });
}

// The longest payload has ten digits; built on the stack, it cannot fail.
using EventPayload = std::array<char, sizeof(kEventPayloadHead) + 10 + sizeof(kEventPayloadTail)>;

EventPayload eventPayload(std::uint32_t eventID) {
    EventPayload payload{};
    char* next = std::copy_n(kEventPayloadHead, sizeof(kEventPayloadHead) - 1, payload.data());
    next = std::to_chars(next, payload.data() + payload.size(), eventID).ptr;
    std::copy_n(kEventPayloadTail, sizeof(kEventPayloadTail) - 1, next);
    return payload;
}

void EventHandler(std::uint32_t eventID, _ADsc*, std::int32_t, void*) noexcept {
    if (accepting()) {
        dispatchCFLXEvent(kCppEvent, eventPayload(eventID).data());
    }
}

struct BusSubscription {
    const char* eventType;
    EventBusCallback handler;
};

constexpr BusSubscription kBusSubscriptions[] = {
    {kAddEventListener, handleAddEventListenerEvent},
    {kRemoveEventListener, handleRemoveEventListenerEvent},
    {kPingRequest, handlePingRequestEvent},
    {kListEventsRequest, handleListEventsRequestEvent},
};

// A subscription that throws counts as refused.
bool subscribe(const BusSubscription& subscription) noexcept {
    try {
        return AddEventListener(subscription.eventType, subscription.handler, nullptr) == 0;
    } catch (...) {
        return false;
    }
}

constexpr std::size_t kRequestHandlers = sizeof(kBusSubscriptions) / sizeof(kBusSubscriptions[0]);

bool busHooked() { return state.subscribedRequestHandlers == kRequestHandlers; }

// Pinned before the bus is first handed a callback (a subscription that the
// bus made but reported as failed, or threw from, cannot be withdrawn either),
// and when the host keeps a notifier that it refused to remove.
void pinModuleOnce() noexcept {
    if (!state.modulePinned) {
        state.modulePinned = pinOwnModule();
    }
}

// Resumes at the first subscription not yet in place and stops at the first
// refusal, or when a Shutdown has arrived meanwhile; the next idle
// notification goes on from there.
void subscribeRequestHandlers() noexcept {
    for (; state.subscribedRequestHandlers < kRequestHandlers && accepting(); ++state.subscribedRequestHandlers) {
        if (!subscribe(kBusSubscriptions[state.subscribedRequestHandlers])) {
            return;
        }
    }
}

LMErr removeNotifier(std::uint32_t eventID) noexcept {
    if (sLMActionControl->removeNotifier == nullptr) {
        return static_cast<LMErr>(kQuaylineBadMessage);
    }
    return sLMActionControl->removeNotifier(pluginRef, eventID);
}

// The record goes before the host is asked, so that a Shutdown from inside
// the removal does not ask again; a refusal puts it back. A notifier that the
// host keeps calls into this module, which must then outlive any unload.
void removeIdleNotifier(std::uint32_t eventID) noexcept {
    const bool wasInstalled = std::exchange(state.idleNotifierInstalled, false);
    if (removeNotifier(eventID) != 0) {
        state.idleNotifierInstalled = wasInstalled;
        pinModuleOnce();
    }
}

void hookUp(std::uint32_t eventID) noexcept {
    state.hookUpUnderWay = true;
    pinModuleOnce();
    subscribeRequestHandlers();
    if (busHooked() && accepting()) {
        removeIdleNotifier(eventID);
    }
    state.hookUpUnderWay = false;
}

void TryConfluxEventHandler(std::uint32_t eventID, _ADsc*, std::int32_t, void*) noexcept {
    if (accepting() && !state.hookUpUnderWay) {
        inTurn([eventID] { hookUp(eventID); });
    }
}

bool sameString(const KXCoreSuite& core, KXString value, const char* literal) {
    return core.sameString(value, literal) != 0;
}

std::int32_t lookupIdleEvent() {
    if (sLMActionControl->lookupEventID == nullptr) {
        return kQuaylineBadMessage;
    }
    std::uint32_t idle = 0;
    const LMErr status = sLMActionControl->lookupEventID(kIdleEventName, &idle);
    if (status == 0) {
        eventConfluxLoaded = idle;
    }
    return status;
}

std::int32_t installIdleNotifier() {
    if (sLMActionControl->addNotifier == nullptr) {
        return kQuaylineBadMessage;
    }
    state.idleNotifierInstalled = true;
    const LMErr status = sLMActionControl->addNotifier(pluginRef, eventConfluxLoaded, TryConfluxEventHandler, nullptr);
    if (status != 0) {
        state.idleNotifierInstalled = false;
    }
    return status;
}

std::int32_t fetchActionControl(const KXMessage& message) {
    if (message.coreSuite->fetchSuite == nullptr) {
        return kQuaylineBadMessage;
    }
    const void* suite = nullptr;
    const KXErr fetched = message.coreSuite->fetchSuite(kLMActionControlSuite, kLMActionControlSuiteVersion, &suite);
    if (fetched != 0) {
        return fetched;
    }
    if (suite == nullptr) {
        // Success without a suite: the host counts the suite as held all the same.
        if (message.coreSuite->returnSuite != nullptr) {
            message.coreSuite->returnSuite(kLMActionControlSuite, kLMActionControlSuiteVersion);
        }
        return kQuaylineBadMessage;
    }
    sLMActionControl = static_cast<LMActionControlProcs*>(const_cast<void*>(suite));
    pluginRef = message.plugin;
    return 0;
}

// Everything Startup sets up is in place, the idle notifier waiting for the
// bus or the bus already hooked up, and no Shutdown has arrived.
bool startedUp() { return accepting() && (state.idleNotifierInstalled || busHooked()); }

bool shutdownArrived() { return state.shutdown != ShutdownStep::none; }

// Resumes at the step that failed before. Every call out may let a Shutdown
// in, and then no further step is taken: the Shutdown gives back what the
// steps before it set up.
std::int32_t startupSteps(const KXMessage& message) {
    if (sLMActionControl == nullptr && !shutdownArrived()) {
        const std::int32_t fetched = fetchActionControl(message);
        if (fetched != 0) {
            return fetched;
        }
    }
    if (shutdownArrived()) {
        return kQuaylineCancelled;
    }
    if (eventRegistry == nullptr) {
        eventRegistry = new (std::nothrow) LMEventRegistry(pluginRef, sLMActionControl, EventHandler);
        if (eventRegistry == nullptr) {
            return kQuaylineOutOfMemory;
        }
    }
    const std::int32_t lookedUp = lookupIdleEvent();
    if (lookedUp != 0) {
        return lookedUp;
    }
    return shutdownArrived() ? kQuaylineCancelled : installIdleNotifier();
}

// A repeated Startup changes nothing once the plug-in runs. One that comes
// from inside another call of the plug-in's cannot know how that call ends,
// so it is refused.
std::int32_t startup(const KXMessage& message, bool nested) {
    if (startedUp()) {
        return 0;
    }
    return nested ? kQuaylineCancelled : startupSteps(message);
}

void requestShutdown(ReturnSuite returnSuite) noexcept {
    if (state.shutdown == ShutdownStep::none) {
        state.shutdown = ShutdownStep::waiting;
        state.returnSuite = returnSuite;
    }
}

// Gives everything back to the host: its notifiers, the idle notifier if the
// bus never hooked up, and the suite. Nothing touches the suite afterwards, so
// the registry goes too; a second Shutdown finds nothing to do.
void shutdown() noexcept {
    state.shutdown = ShutdownStep::underWay;
    if (sLMActionControl != nullptr) {
        if (eventRegistry != nullptr) {
            dropOnFailure([] { eventRegistry->unregisterAllListeners(); });
        }
        if (state.idleNotifierInstalled) {
            removeIdleNotifier(eventConfluxLoaded);
        }
        if (state.returnSuite != nullptr) {
            state.returnSuite(kLMActionControlSuite, kLMActionControlSuiteVersion);
        }
        delete eventRegistry;
        eventRegistry = nullptr;
        sLMActionControl = nullptr;
    }
    state.returnSuite = nullptr;
    state.shutdown = ShutdownStep::none;
}

enum class Selector { ignored, startup, shutdown };

// One comparison for a foreign caller, two for Startup, three otherwise.
Selector selectorOf(const KXCoreSuite& core, KXString caller, KXString selector) {
    if (!sameString(core, caller, kKXInterfaceCaller)) {
        return Selector::ignored;
    }
    if (sameString(core, selector, kKXStartupSelector)) {
        return Selector::startup;
    }
    return sameString(core, selector, kKXShutdownSelector) ? Selector::shutdown : Selector::ignored;
}

}  // namespace

extern "C" std::int32_t PluginMain(KXString caller, KXString selector, KXMessage* message) noexcept {
    if (message == nullptr || message->coreSuite == nullptr || message->coreSuite->sameString == nullptr) {
        return kQuaylineBadMessage;
    }
    const bool nested = state.callUnderWay;
    Selector asked = Selector::ignored;
    std::int32_t result = 0;
    inTurn([&] {
        try {
            asked = selectorOf(*message->coreSuite, caller, selector);
            if (asked == Selector::startup) {
                result = startup(*message, nested);
            } else if (asked == Selector::shutdown) {
                requestShutdown(message->coreSuite->returnSuite);
            }
        } catch (...) {
            // Only allocation can throw on these paths.
            result = kQuaylineOutOfMemory;
        }
    });
    // A Shutdown that came from inside this very Startup took the plug-in
    // down again: Startup never answers success for a plug-in that is not running.
    return asked == Selector::startup && result == 0 && !startedUp() ? kQuaylineCancelled : result;
}

#include "ConfluxControl.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "EventBus.h"
#include "StatusGuard.h"

void ConfluxControlObserveDispatches(ConfluxDispatchObserver observer, void* context) {
    EventBus::instance().observeDispatches(observer, context);
}

void ConfluxControlObserveSubscriptions(ConfluxSubscriptionObserver observer, void* context) {
    EventBus::instance().observeSubscriptions(observer, context);
}

std::int32_t ConfluxControlScriptNextSubscriptions(const char* eventType, std::int32_t count, std::int32_t status) {
    if (eventType == nullptr || count < 1) {
        return kConfluxStatusInvalidArgument;
    }
    return guardedStatus([&] {
        EventBus::instance().script().scriptNext(eventType, count, status);
        return 0;
    });
}

std::int32_t ConfluxControlScriptSubscriptionCall(std::int64_t callNumber, std::int32_t status) {
    return guardedStatus([&] {
        // scriptCall answers false for a call number the bus has already reached, and that false
        // becomes kConfluxStatusInvalidArgument; a status scripted this way is stored whatever
        // value it has.
        const bool scripted = EventBus::instance().script().scriptCall(callNumber, status);
        return scripted ? 0 : kConfluxStatusInvalidArgument;
    });
}

std::int32_t ConfluxControlThrowFromNext(const char* eventType, std::int32_t count, bool subscribe) {
    if (eventType == nullptr || count < 1) {
        return kConfluxStatusInvalidArgument;
    }
    return guardedStatus([&] {
        EventBus::instance().throwFromNext(eventType, count, subscribe);
        return 0;
    });
}

std::int32_t ConfluxControlReactDuringNext(const char* eventType, bool subscription, ConfluxReaction reaction,
                                           void* context) {
    if (eventType == nullptr || reaction == nullptr) {
        return kConfluxStatusInvalidArgument;
    }
    return guardedStatus([&] {
        // The reaction and its context are kept together in one BusReaction, so the context
        // pointer must outlive the staging until the reaction runs or the bus is reset.
        EventBus::instance().reactDuringNext(eventType, subscription, BusReaction{reaction, context});
        return 0;
    });
}

void ConfluxControlForgetCallback(EventBusCallback callback) { EventBus::instance().forget(callback); }

void ConfluxControlPause(bool paused) { EventBus::instance().pause(paused); }

void ConfluxControlDropStaging(void) { EventBus::instance().dropStaging(); }

std::int64_t ConfluxControlEscapedExceptions(void) { return EventBus::instance().escapedExceptions(); }

std::int64_t ConfluxControlSubscriptionCallCount(void) { return EventBus::instance().script().callsMade(); }

std::int32_t ConfluxControlSubscriberCount(const char* eventType) {
    // The bus counts in size_t but the C answer is int32, so a larger count is clamped rather than
    // wrapped: 3,000,000,000 subscriptions answer 2147483647.
    constexpr std::size_t most = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::min(EventBus::instance().subscriberCount(eventType), most));
}

void ConfluxControlReset(void) { EventBus::instance().reset(); }

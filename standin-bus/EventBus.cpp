#include "EventBus.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "EventRecordCopy.h"

// A function-local static is built once, on the first call, and its initialisation is thread-safe.
EventBus& EventBus::instance() noexcept {
    static EventBus bus;
    return bus;
}

// Reactions run even for a refused call, and only after the observer has seen the status, so a
// reaction already sees the outcome reported.
std::int32_t EventBus::subscribe(const char* eventType, EventBusCallback callback, void* userData) {
    const std::int32_t status = admit(eventType, callback, userData);
    reportSubscription(eventType, callback, userData, status);
    react(subscriptionReactions, eventType);
    return status;
}

std::int32_t EventBus::admit(const char* eventType, EventBusCallback callback, void* userData) {
    if (eventType == nullptr || callback == nullptr) {
        // A refused call still goes through subscriptionScript.passOver, so that call numbers
        // count it as well.
        subscriptionScript.passOver();
        return kConfluxStatusInvalidArgument;
    }
    Subscription subscription{eventType, Subscriber{callback, userData}};
    // While paused, every valid call subscribes with status 0 and consumes no script. Otherwise
    // decide's answer is used, or 0 when nothing is scripted. Only a status of 0 keeps the
    // subscription.
    const std::int32_t status = stagingPaused ? 0 : subscriptionScript.decide(subscription.eventType).value_or(0);
    if (status == 0) {
        subscriptions.push_back(std::move(subscription));
    }
    return status;
}

void EventBus::reportSubscription(const char* eventType, EventBusCallback callback, void* userData,
                                  std::int32_t status) noexcept {
    if (subscriptionObserver == nullptr) {
        return;
    }
    // The observer's exceptions are swallowed so that this noexcept function cannot terminate the
    // program, and the returned status still tells whether the subscription is in place.
    try {
        subscriptionObserver(eventType, callback, userData, status, subscriptionContext);
    } catch (...) {
    }
}

void EventBus::throwIfStaged(const char* eventType, EventBusCallback callback, void* userData) {
    // The staged throw also counts as a call for the script and is reported as kConfluxStatusThrew
    // before std::bad_alloc leaves, so nothing gets subscribed.
    if (!stagingPaused && throwingSubscriptions.take(eventType)) {
        subscriptionScript.passOver();
        reportSubscription(eventType, callback, userData, kConfluxStatusThrew);
        throw std::bad_alloc();
    }
}

void EventBus::throwIfStaged(const cflx::event::Event* event) {
    // A null record can never take a staged throw, and the observer sees the record before the
    // throw.
    if (!stagingPaused && event != nullptr && throwingDispatches.take(event->eventType)) {
        reportDispatch(event);
        throw std::bad_alloc();
    }
}

void EventBus::throwFromNext(const std::string& eventType, std::int32_t count, bool subscribe) {
    (subscribe ? throwingSubscriptions : throwingDispatches).add(eventType, count);
}

void EventBus::reactDuringNext(const std::string& eventType, bool subscription, BusReaction reaction) {
    (subscription ? subscriptionReactions : dispatchReactions)[eventType].push_back(reaction);
}

void EventBus::forget(EventBusCallback callback) noexcept {
    // Every subscription of callback goes, whatever its type or user data. The generation is left
    // alone, so a dispatch under way keeps working from its own snapshot.
    subscriptions.erase(std::remove_if(subscriptions.begin(), subscriptions.end(),
                                       [callback](const Subscription& subscription) {
                                           return subscription.subscriber.callback == callback;
                                       }),
                        subscriptions.end());
}

std::int32_t EventBus::dispatch(const cflx::event::Event* event) {
    // The observer is told before the record is checked, so it also sees null records and records
    // with a null type.
    const bool observed = reportDispatch(event);
    if (event == nullptr || event->eventType == nullptr) {
        return kConfluxStatusInvalidArgument;
    }
    // With 64 dispatches already nested, the next one is refused before it changes any counter.
    if (nestedDispatches >= kConfluxMaxNestedDispatches) {
        return kConfluxStatusNestedTooDeep;
    }
    ++nestedDispatches;
    // The status stays kConfluxStatusOutOfMemory only if deliverToAll itself throws. If a reaction
    // throws later, the status from delivery is kept.
    std::int32_t status = kConfluxStatusOutOfMemory;
    try {
        status = deliverToAll(*event);
        react(dispatchReactions, event->eventType);
    } catch (...) {
    }
    // The counter is lowered after the catch, so every path that raised it also lowers it.
    --nestedDispatches;
    // A dispatch observer that threw turns even a full delivery into kConfluxStatusDeliveryFailed.
    return observed ? status : kConfluxStatusDeliveryFailed;
}

bool EventBus::reportDispatch(const cflx::event::Event* event) noexcept {
    if (dispatchObserver == nullptr) {
        return true;
    }
    try {
        dispatchObserver(event, dispatchContext);
        return true;
    } catch (...) {
        return false;
    }
}

std::int32_t EventBus::deliverToAll(const cflx::event::Event& event) {
    // The loop runs over a copy, so callbacks that subscribe or forget cannot disturb it.
    // Comparing against generation lets a reset made inside a callback stop the remaining
    // deliveries.
    const std::vector<Subscriber> snapshot = subscribersOf(event.eventType);
    const std::uint64_t snapshotGeneration = generation;
    bool allDelivered = true;
    for (const Subscriber& subscriber : snapshot) {
        if (generation != snapshotGeneration) {
            break;
        }
        // deliver is called before the && so that, after one failure, every later subscriber is
        // still called.
        allDelivered = deliver(subscriber, event) && allDelivered;
    }
    return allDelivered ? 0 : kConfluxStatusDeliveryFailed;
}

// Each subscriber gets a record of the bus's own that dies with the call, so
// a subscriber that keeps a pointer into it is caught by the sanitizers.
bool EventBus::deliver(const Subscriber& subscriber, const cflx::event::Event& event) noexcept {
    std::optional<EventRecordCopy> copy;
    try {
        copy.emplace(event);
    } catch (...) {
        // A record that could not be copied fails this delivery without being counted as an
        // escaped exception.
        return false;
    }
    try {
        subscriber.callback(copy->record(), subscriber.userData);
        return true;
    } catch (...) {
        ++escaped;
        return false;
    }
}

// Taken off the queue first, so that a reaction may stage the next one. The
// call's own guard keeps whatever a reaction throws inside the bus.
void EventBus::react(ReactionQueues& queues, const char* eventType) {
    // A paused bus or a null type runs nothing and leaves the queue as it was.
    if (stagingPaused || eventType == nullptr) {
        return;
    }
    const auto staged = queues.find(eventType);
    if (staged == queues.end()) {
        return;
    }
    // The queue is moved out and erased before any reaction runs, so a reaction that stages
    // another one for this type queues it for the next call, not this one.
    const std::deque<BusReaction> reactions = std::move(staged->second);
    queues.erase(staged);
    for (const BusReaction& reaction : reactions) {
        reaction.reaction(reaction.context);
    }
}

std::vector<EventBus::Subscriber> EventBus::subscribersOf(const char* eventType) const {
    std::vector<Subscriber> found;
    for (const Subscription& subscription : subscriptions) {
        if (subscription.eventType == eventType) {
            found.push_back(subscription.subscriber);
        }
    }
    return found;
}

// Counts the same matches as subscribersOf without building a vector, and answers 0 for a null
// type.
std::size_t EventBus::subscriberCount(const char* eventType) const noexcept {
    if (eventType == nullptr) {
        return 0;
    }
    return static_cast<std::size_t>(
        std::count_if(subscriptions.begin(), subscriptions.end(),
                      [eventType](const Subscription& subscription) { return subscription.eventType == eventType; }));
}

void EventBus::observeDispatches(ConfluxDispatchObserver observer, void* context) noexcept {
    dispatchObserver = observer;
    dispatchContext = context;
}

void EventBus::observeSubscriptions(ConfluxSubscriptionObserver observer, void* context) noexcept {
    subscriptionObserver = observer;
    subscriptionContext = context;
}

void EventBus::dropStaging() noexcept {
    // dropAnswers drops only what is staged. reset later also calls clear, which forgets the rest
    // of the script.
    subscriptionScript.dropAnswers();
    throwingSubscriptions.clear();
    throwingDispatches.clear();
    dispatchReactions.clear();
    subscriptionReactions.clear();
}

void EventBus::reset() noexcept {
    subscriptions.clear();
    dropStaging();
    subscriptionScript.clear();
    observeDispatches(nullptr, nullptr);
    observeSubscriptions(nullptr, nullptr);
    stagingPaused = false;
    escaped = 0;
    // Raising generation is what ends a deliverToAll loop that is running when reset is called.
    ++generation;
}

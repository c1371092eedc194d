// The stand-in bus through its C functions, as the plug-in and tools use it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Conflux.h"
#include "ConfluxControl.h"

namespace {

using cflx::event::Event;

// What one subscriber saw. A subscriber is its userData: a name, the shared
// list it writes to and something to do while it is called.
struct Delivery {
    // Name of the Subscriber whose callback made this delivery; deliveredTo joins it with
    // eventType as "name:type".
    std::string subscriber;
    std::string eventType;
};

// Handed to the bus as userData, so the bus calls back with a pointer to this object; it must stay
// at its address for as long as it is subscribed.
struct Subscriber {
    std::string name;
    // Shared by every subscriber of one test, so a single list holds deliveries to different
    // subscribers in the order the bus made them.
    std::vector<Delivery>* deliveries;
    // Optional action run during the callback; the tests use it to dispatch, subscribe, reset or
    // throw from inside a delivery.
    std::function<void(const Event&)> whileCalled;
};

// The only callback the tests subscribe with. It records the delivery before running whileCalled,
// so a subscriber that throws or dispatches again still has its own delivery listed ahead of
// anything it causes.
void recordDelivery(const Event* event, void* userData) {
    auto* subscriber = static_cast<Subscriber*>(userData);
    subscriber->deliveries->push_back({subscriber->name, event->eventType});
    if (subscriber->whileCalled) {
        subscriber->whileCalled(*event);
    }
}

// Every record gets deliveryMode 0 and the same sender fields; a null type is allowed so that
// refusal can be checked.
Event eventOf(const char* type, const char* payload = "") { return Event{type, 0, "TEST", "test.extension", payload}; }

// Returns DispatchEvent's status; the record lives only for the duration of the call.
std::int32_t dispatch(const char* type) {
    const Event event = eventOf(type);
    return DispatchEvent(&event);
}

// Bus state is global to the process, so it is reset both before and after each test to keep
// subscriptions, scripts, observers and staging from reaching the next test.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override { ConfluxControlReset(); }
    void TearDown() override { ConfluxControlReset(); }

    // Subscribers live in a deque because push_back there never moves existing elements, so
    // references handed out earlier stay valid as userData.
    Subscriber& subscriber(const std::string& name) {
        subscribers.push_back(Subscriber{name, &deliveries, nullptr});
        return subscribers.back();
    }
    // Each subscription uses recordDelivery with the subscriber itself as userData.
    std::int32_t subscribe(const char* type, Subscriber& who) { return AddEventListener(type, recordDelivery, &who); }
    // One more round of a test in a bus of its own.
    void startOver() {
        // Earlier subscribers stay in the deque but are no longer subscribed once the bus is
        // reset, so a new round starts with no deliveries and no subscriptions.
        ConfluxControlReset();
        deliveries.clear();
    }
    // "b", subscribed to the requests that reactions send.
    Subscriber& requestReceiver() {
        // Tests that stage reactions rely on this subscriber so that every request a reaction
        // sends shows up as "b:request".
        Subscriber& b = subscriber("b");
        EXPECT_EQ(subscribe("request", b), 0);
        return b;
    }
    // Turns deliveries into "name:type" strings in delivery order, for example "a:x".
    std::vector<std::string> deliveredTo() const {
        std::vector<std::string> names;
        for (const Delivery& delivery : deliveries) {
            names.push_back(delivery.subscriber + ":" + delivery.eventType);
        }
        return names;
    }

    std::deque<Subscriber> subscribers;
    std::vector<Delivery> deliveries;
};

using Names = std::vector<std::string>;

// a is subscribed to x twice, so it is called twice per dispatch of x, in subscription order: a,
// c, then a again.
TEST_F(BusTest, DeliversToSubscribersOfTheTypeInSubscriptionOrderOncePerSubscription) {
    Subscriber& a = subscriber("a");
    Subscriber& b = subscriber("b");
    Subscriber& c = subscriber("c");
    ASSERT_EQ(subscribe("x", a), 0);
    ASSERT_EQ(subscribe("y", b), 0);
    ASSERT_EQ(subscribe("x", c), 0);
    ASSERT_EQ(subscribe("x", a), 0);

    EXPECT_EQ(dispatch("x"), 0);
    EXPECT_EQ(dispatch("y"), 0);
    // A type that has no subscribers still yields status 0.
    EXPECT_EQ(dispatch("nobody.listens"), 0);

    EXPECT_EQ(deliveredTo(), (Names{"a:x", "c:x", "a:x", "b:y"}));
    // The count is of subscriptions rather than distinct subscribers (a twice plus c gives 3), and
    // types match case-sensitively, so "X" has none.
    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 3);
    EXPECT_EQ(ConfluxControlSubscriberCount("X"), 0);
}

TEST_F(BusTest, SubscriberGetsACopyThatKeepsEveryTextAndEveryNull) {
    // A null senderExtension and an empty payload check that the bus keeps null and empty apart.
    const Event sent{"x", 7, "APP", nullptr, ""};
    Event seen{};
    std::string appSeen;
    Subscriber& a = subscriber("a");
    a.whileCalled = [&](const Event& event) {
        seen = event;
        // The text is read during the call; after it, only the pointers in seen are compared,
        // never the texts they point to.
        appSeen = event.senderApp;
        EXPECT_STREQ(event.payload, "");
    };
    ASSERT_EQ(subscribe("x", a), 0);

    ASSERT_EQ(DispatchEvent(&sent), 0);

    // Different addresses show that the subscriber receives its own copies of the texts rather
    // than the sender's pointers.
    EXPECT_NE(seen.eventType, sent.eventType);
    EXPECT_NE(seen.senderApp, sent.senderApp);
    EXPECT_NE(seen.payload, sent.payload);
    EXPECT_EQ(appSeen, "APP");
    EXPECT_EQ(seen.deliveryMode, 7);
    // A null field arrives as null and is not turned into an empty string.
    EXPECT_EQ(seen.senderExtension, nullptr);
}

TEST_F(BusTest, KeepsItsOwnCopyOfTheSubscribedType) {
    Subscriber& a = subscriber("a");
    std::string type = "x";
    ASSERT_EQ(subscribe(type.c_str(), a), 0);
    // Overwriting the caller's string after subscribing must not change the type the bus matches
    // on.
    type = "overwritten by the caller";

    EXPECT_EQ(dispatch("x"), 0);

    EXPECT_EQ(deliveredTo(), (Names{"a:x"}));
}

// outer dispatches y from inside its call; inner gets y before last gets x, so the nested dispatch
// runs to completion before the outer one continues.
TEST_F(BusTest, NestedDispatchIsDeliveredInsideTheOuterDelivery) {
    Subscriber& outer = subscriber("outer");
    Subscriber& inner = subscriber("inner");
    Subscriber& last = subscriber("last");
    outer.whileCalled = [](const Event&) { EXPECT_EQ(dispatch("y"), 0); };
    ASSERT_EQ(subscribe("x", outer), 0);
    ASSERT_EQ(subscribe("y", inner), 0);
    ASSERT_EQ(subscribe("x", last), 0);

    EXPECT_EQ(dispatch("x"), 0);

    EXPECT_EQ(deliveredTo(), (Names{"outer:x", "inner:y", "last:x"}));
}

// late is subscribed while x is being delivered. The first dispatch therefore reaches early alone;
// the second reaches early and late.
TEST_F(BusTest, SubscriptionMadeDuringADeliveryWaitsForTheNextDispatch) {
    Subscriber& late = subscriber("late");
    Subscriber& early = subscriber("early");
    early.whileCalled = [&](const Event&) { EXPECT_EQ(subscribe("x", late), 0); };
    ASSERT_EQ(subscribe("x", early), 0);

    EXPECT_EQ(dispatch("x"), 0);
    // Cleared so that the second dispatch does not subscribe late a second time.
    early.whileCalled = nullptr;
    EXPECT_EQ(dispatch("x"), 0);

    EXPECT_EQ(deliveredTo(), (Names{"early:x", "early:x", "late:x"}));
}

// Resetting from inside first's call means second is never called, and the dispatch still returns
// 0.
TEST_F(BusTest, ResetDuringADeliveryStopsTheRestOfIt) {
    Subscriber& first = subscriber("first");
    Subscriber& second = subscriber("second");
    first.whileCalled = [](const Event&) { ConfluxControlReset(); };
    ASSERT_EQ(subscribe("x", first), 0);
    ASSERT_EQ(subscribe("x", second), 0);

    EXPECT_EQ(dispatch("x"), 0);

    EXPECT_EQ(deliveredTo(), (Names{"first:x"}));
}

// echo dispatches x again from every call it gets, until the bus refuses. Each nested status is
// pushed only after its dispatch returns, so the innermost, refused status ends up first in the
// list.
TEST_F(BusTest, DispatchLoopIsCutAtTheNestingLimit) {
    Subscriber& echo = subscriber("echo");
    std::vector<std::int32_t> innerStatuses;
    echo.whileCalled = [&](const Event&) { innerStatuses.push_back(dispatch("x")); };
    ASSERT_EQ(subscribe("x", echo), 0);

    EXPECT_EQ(dispatch("x"), 0);

    // Deliveries equal the nesting limit: every accepted level delivers to echo once.
    EXPECT_EQ(deliveries.size(), static_cast<std::size_t>(kConfluxMaxNestedDispatches));
    ASSERT_FALSE(innerStatuses.empty());
    EXPECT_EQ(innerStatuses.front(), kConfluxStatusNestedTooDeep);
}

// A record whose type is null is refused just as a null record is.
TEST_F(BusTest, NullArgumentsAreRefusedAndChangeNothing) {
    Subscriber& a = subscriber("a");
    const Event untyped = eventOf(nullptr);

    EXPECT_EQ(AddEventListener(nullptr, recordDelivery, &a), kConfluxStatusInvalidArgument);
    EXPECT_EQ(AddEventListener("x", nullptr, &a), kConfluxStatusInvalidArgument);
    EXPECT_EQ(DispatchEvent(nullptr), kConfluxStatusInvalidArgument);
    EXPECT_EQ(DispatchEvent(&untyped), kConfluxStatusInvalidArgument);

    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 0);
    EXPECT_EQ(ConfluxControlSubscriberCount(nullptr), 0);
    // Both refused AddEventListener calls still count as subscription calls; dispatches do not.
    EXPECT_EQ(ConfluxControlSubscriptionCallCount(), 2);
}

// thrower's exception does not stop delivery to next; the dispatch returns the delivery-failed
// status instead.
TEST_F(BusTest, ThrowingSubscriberFailsTheDispatchButNotTheOthers) {
    Subscriber& thrower = subscriber("thrower");
    Subscriber& next = subscriber("next");
    thrower.whileCalled = [](const Event&) { throw std::runtime_error("subscriber failed"); };
    ASSERT_EQ(subscribe("x", thrower), 0);
    ASSERT_EQ(subscribe("x", next), 0);

    EXPECT_EQ(dispatch("x"), kConfluxStatusDeliveryFailed);

    EXPECT_EQ(deliveredTo(), (Names{"thrower:x", "next:x"}));
}

// Scripts for one type queue up: two calls answered 7, then one answered 0, then one answered -9.
// Calls for y are not affected.
TEST_F(BusTest, ScriptedStatusesForATypeAnswerItsNextCallsInOrder) {
    Subscriber& a = subscriber("a");
    ASSERT_EQ(ConfluxControlScriptNextSubscriptions("x", 2, 7), 0);
    ASSERT_EQ(ConfluxControlScriptNextSubscriptions("x", 1, 0), 0);
    ASSERT_EQ(ConfluxControlScriptNextSubscriptions("x", 1, -9), 0);

    const std::vector<std::int32_t> answers{subscribe("y", a), subscribe("x", a), subscribe("x", a),
                                            subscribe("x", a), subscribe("x", a), subscribe("x", a)};

    // Traced: y→0, then x→7, 7, 0, -9, and once the script is used up x→0.
    EXPECT_EQ(answers, (std::vector<std::int32_t>{0, 7, 7, 0, -9, 0}));
    // Only the calls answered 0 subscribed, so the two scripted 7s and the -9 added nothing: 2 for
    // x, 1 for y.
    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 2);
    EXPECT_EQ(ConfluxControlSubscriberCount("y"), 1);
}

// Call numbers count every subscription call from 1, the y call included. Call 2 answers 9 and
// leaves the x script for the next x call: y→0, x→9, x→5, x→0.
TEST_F(BusTest, ScriptedCallNumberWinsOverTheTypeScriptAndLeavesIt) {
    Subscriber& a = subscriber("a");
    ASSERT_EQ(ConfluxControlScriptNextSubscriptions("x", 1, 5), 0);
    ASSERT_EQ(ConfluxControlScriptSubscriptionCall(2, 9), 0);

    const std::vector<std::int32_t> answers{subscribe("y", a), subscribe("x", a), subscribe("x", a), subscribe("x", a)};

    EXPECT_EQ(answers, (std::vector<std::int32_t>{0, 9, 5, 0}));
    EXPECT_EQ(ConfluxControlSubscriptionCallCount(), 4);
}

// Call 1 is already past and call 0 never happens, so both are refused. A null type or a count of
// 0 is refused too, and none of them alters the answer to the next subscription.
TEST_F(BusTest, ScriptsThatCouldNeverApplyAreRefused) {
    Subscriber& a = subscriber("a");
    ASSERT_EQ(subscribe("x", a), 0);

    EXPECT_EQ(ConfluxControlScriptSubscriptionCall(1, 5), kConfluxStatusInvalidArgument);
    EXPECT_EQ(ConfluxControlScriptSubscriptionCall(0, 5), kConfluxStatusInvalidArgument);
    EXPECT_EQ(ConfluxControlScriptNextSubscriptions(nullptr, 1, 5), kConfluxStatusInvalidArgument);
    EXPECT_EQ(ConfluxControlScriptNextSubscriptions("x", 0, 5), kConfluxStatusInvalidArgument);
    EXPECT_EQ(subscribe("x", a), 0);
}

// One observed subscription attempt. A null type is stored as "(null)" because a std::string
// cannot be built from a null pointer.
struct SeenSubscription {
    std::string eventType;
    EventBusCallback callback;
    void* userData;
    std::int32_t status;
};

// Subscription observer: context is the vector that was given to
// ConfluxControlObserveSubscriptions.
void recordSubscription(const char* eventType, EventBusCallback callback, void* userData, std::int32_t status,
                        void* context) {
    static_cast<std::vector<SeenSubscription>*>(context)->push_back(
        {eventType == nullptr ? "(null)" : eventType, callback, userData, status});
}

// The observer sees each attempt with the status it got, whether scripted (3), real (0) or refused
// (the null type).
TEST_F(BusTest, SubscriptionObserverSeesEveryAttemptWithItsStatus) {
    std::vector<SeenSubscription> seen;
    ConfluxControlObserveSubscriptions(recordSubscription, &seen);
    Subscriber& a = subscriber("a");
    ASSERT_EQ(ConfluxControlScriptNextSubscriptions("x", 1, 3), 0);

    subscribe("x", a);
    subscribe("x", a);
    AddEventListener(nullptr, recordDelivery, nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].eventType, "x");
    EXPECT_EQ(seen[0].status, 3);
    EXPECT_EQ(seen[1].callback, &recordDelivery);
    EXPECT_EQ(seen[1].userData, &a);
    EXPECT_EQ(seen[1].status, 0);
    EXPECT_EQ(seen[2].eventType, "(null)");
    EXPECT_EQ(seen[2].status, kConfluxStatusInvalidArgument);
}

void throwOnSubscription(const char*, EventBusCallback, void*, std::int32_t, void*) {
    throw std::runtime_error("observer failed");
}

// Even though the observer throws, subscribe returns 0 and the subscription stays counted, so the
// exception does not reach the caller.
TEST_F(BusTest, ThrowingSubscriptionObserverDoesNotUndoTheSubscription) {
    ConfluxControlObserveSubscriptions(throwOnSubscription, nullptr);

    EXPECT_EQ(subscribe("x", subscriber("a")), 0);

    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 1);
}

// The record pointer exactly as it was passed, plus how many deliveries had been made when the
// observer ran.
struct SeenDispatch {
    const Event* record;
    std::size_t deliveriesBefore;
};

struct DispatchWatch {
    std::vector<SeenDispatch> seen;
    const std::vector<Delivery>* deliveries;
};

void recordDispatch(const Event* event, void* context) {
    auto* watch = static_cast<DispatchWatch*>(context);
    watch->seen.push_back({event, watch->deliveries->size()});
}

// The observer gets the caller's own pointer rather than a copy, before any delivery
// (deliveriesBefore is 0), and it is called for an unheard record and for null as well.
TEST_F(BusTest, DispatchObserverSeesEachCallOnceBeforeDeliveryWithTheRecordAsSent) {
    DispatchWatch watch{{}, &deliveries};
    ConfluxControlObserveDispatches(recordDispatch, &watch);
    ASSERT_EQ(subscribe("x", subscriber("a")), 0);
    const Event sent = eventOf("x");
    const Event unheard = eventOf("nobody.listens");

    DispatchEvent(&sent);
    DispatchEvent(&unheard);
    DispatchEvent(nullptr);

    ASSERT_EQ(watch.seen.size(), 3u);
    EXPECT_EQ(watch.seen[0].record, &sent);
    EXPECT_EQ(watch.seen[0].deliveriesBefore, 0u);
    EXPECT_EQ(watch.seen[1].record, &unheard);
    EXPECT_EQ(watch.seen[2].record, nullptr);
}

void throwOnDispatch(const Event*, void*) { throw std::runtime_error("observer failed"); }

// a is still called; the dispatch observer's exception only changes the status to delivery-failed.
TEST_F(BusTest, ThrowingDispatchObserverFailsTheDispatchAfterDelivery) {
    ConfluxControlObserveDispatches(throwOnDispatch, nullptr);
    ASSERT_EQ(subscribe("x", subscriber("a")), 0);

    EXPECT_EQ(dispatch("x"), kConfluxStatusDeliveryFailed);

    EXPECT_EQ(deliveredTo(), (Names{"a:x"}));
}

// After the reset, the type script and the call-3 script would have altered three x subscriptions;
// all of them answer 0, and neither observer is called.
TEST_F(BusTest, ResetForgetsSubscriptionsScriptsObserversAndTheCallCount) {
    std::vector<SeenSubscription> seen;
    DispatchWatch watch{{}, &deliveries};
    Subscriber& a = subscriber("a");
    ASSERT_EQ(subscribe("x", a), 0);
    ConfluxControlScriptNextSubscriptions("x", 1, 5);
    ConfluxControlScriptSubscriptionCall(3, 5);
    ConfluxControlObserveSubscriptions(recordSubscription, &seen);
    ConfluxControlObserveDispatches(recordDispatch, &watch);

    ConfluxControlReset();

    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 0);
    EXPECT_EQ(ConfluxControlSubscriptionCallCount(), 0);
    EXPECT_EQ(subscribe("x", a), 0);
    EXPECT_EQ(subscribe("x", a), 0);
    EXPECT_EQ(subscribe("x", a), 0);
    EXPECT_EQ(dispatch("x"), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(watch.seen.empty());
}

// The last argument picks the kind of call: true stages a throw on the next x subscription, false
// on the next x dispatch.
TEST_F(BusTest, StagedThrowsLeaveTheBusAfterTheObserverSawTheCallWithNothingDone) {
    std::vector<SeenSubscription> seen;
    DispatchWatch watch{{}, &deliveries};
    ConfluxControlObserveSubscriptions(recordSubscription, &seen);
    ConfluxControlObserveDispatches(recordDispatch, &watch);
    Subscriber& a = subscriber("a");
    ASSERT_EQ(subscribe("x", a), 0);
    ASSERT_EQ(ConfluxControlThrowFromNext("x", 1, true), 0);
    ASSERT_EQ(ConfluxControlThrowFromNext("x", 1, false), 0);

    EXPECT_THROW(subscribe("x", a), std::bad_alloc);
    EXPECT_THROW(dispatch("x"), std::bad_alloc);

    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 1);
    EXPECT_TRUE(deliveredTo().empty());
    // The subscription observer saw the thrown call with the threw status, and the dispatch
    // observer saw the thrown dispatch, yet the subscriber count is unchanged and nothing was
    // delivered.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].status, kConfluxStatusThrew);
    EXPECT_EQ(watch.seen.size(), 1u);
    // Each staged throw is used up by one call.
    EXPECT_EQ(subscribe("x", a), 0);
    EXPECT_EQ(dispatch("x"), 0);
    // Two subscriptions of a succeeded, the first and the one after the throw, so the dispatch
    // reaches a twice.
    EXPECT_EQ(deliveredTo(), (Names{"a:x", "a:x"}));
    EXPECT_EQ(ConfluxControlThrowFromNext(nullptr, 1, true), kConfluxStatusInvalidArgument);
    EXPECT_EQ(ConfluxControlThrowFromNext("x", 0, false), kConfluxStatusInvalidArgument);
}

// Whether each staged request went out while the trigger was being delivered.
struct RequestWitness {
    // Set by a's callback, so it tells whether the trigger had already reached a when a reaction
    // ran.
    bool insideTrigger = false;
    std::vector<bool> seenInside;
};

// A reaction dispatches a request as an extension would.
struct StagedRequest {
    Event request;
    RequestWitness* witness;
};

// Records whether the trigger had been delivered at that point, then sends the staged request,
// which reaches b.
void dispatchStaged(void* context) {
    auto* staged = static_cast<StagedRequest*>(context);
    staged->witness->seenInside.push_back(staged->witness->insideTrigger);
    DispatchEvent(&staged->request);
}

// With onSubscription false, both reactions run during the dispatch after a's delivery: a:trigger,
// then b:request twice. With it true, they run during the first subscribe, before any dispatch.
// The second subscribe leaves a subscribed twice, hence the two a:trigger deliveries at the end.
TEST_F(BusTest, ReactionsRunInOrderFromInsideTheNextDispatchOrSubscriptionOfTheirType) {
    for (const bool onSubscription : {false, true}) {
        SCOPED_TRACE(onSubscription ? "subscription" : "dispatch");
        startOver();
        Subscriber& a = subscriber("a");
        requestReceiver();
        RequestWitness witness;
        a.whileCalled = [&](const Event&) { witness.insideTrigger = true; };
        StagedRequest first{eventOf("request", "1"), &witness};
        StagedRequest second{eventOf("request", "2"), &witness};
        ASSERT_EQ(ConfluxControlReactDuringNext("trigger", onSubscription, dispatchStaged, &first), 0);
        ASSERT_EQ(ConfluxControlReactDuringNext("trigger", onSubscription, dispatchStaged, &second), 0);

        ASSERT_EQ(subscribe("trigger", a), 0);
        EXPECT_EQ(dispatch("trigger"), 0);
        witness.insideTrigger = false;
        EXPECT_EQ(subscribe("trigger", a), 0);
        EXPECT_EQ(dispatch("trigger"), 0);

        // On a subscription, the reactions run before any dispatch reached a.
        EXPECT_EQ(witness.seenInside, (std::vector<bool>{!onSubscription, !onSubscription}));
        const Names onDispatch{"a:trigger", "b:request", "b:request", "a:trigger", "a:trigger"};
        const Names onSubscribe{"b:request", "b:request", "a:trigger", "a:trigger", "a:trigger"};
        EXPECT_EQ(deliveredTo(), onSubscription ? onSubscribe : onDispatch);
    }
    // A null reaction or a null type is refused.
    EXPECT_EQ(ConfluxControlReactDuringNext("trigger", false, nullptr, nullptr), kConfluxStatusInvalidArgument);
    EXPECT_EQ(ConfluxControlReactDuringNext(nullptr, true, dispatchStaged, nullptr), kConfluxStatusInvalidArgument);
}

// The staged throw takes the first subscription, so no reaction runs; the reaction stays staged
// and runs on the next subscription instead.
TEST_F(BusTest, ACallThatThrowsRunsNoReaction) {
    Subscriber& b = requestReceiver();
    RequestWitness witness;
    StagedRequest staged{eventOf("request"), &witness};
    ConfluxControlReactDuringNext("trigger", true, dispatchStaged, &staged);
    ConfluxControlThrowFromNext("trigger", 1, true);
    EXPECT_THROW(subscribe("trigger", b), std::bad_alloc);
    EXPECT_TRUE(witness.seenInside.empty());
    EXPECT_EQ(subscribe("trigger", b), 0);
    EXPECT_EQ(witness.seenInside.size(), 1u);
}

// A lambda with no captures converts to a plain function pointer, giving b a different callback
// that outlives the forget.
TEST_F(BusTest, ForgettingACallbackDropsEveryOneOfItsSubscriptions) {
    Subscriber& a = subscriber("a");
    Subscriber& b = subscriber("b");
    ASSERT_EQ(subscribe("x", a), 0);
    ASSERT_EQ(subscribe("y", a), 0);
    ASSERT_EQ(AddEventListener(
                  "x", [](const Event*, void*) {}, &b),
              0);

    // Drops a's subscriptions to x and y, which share recordDelivery, and leaves b's subscription
    // to x in place.
    ConfluxControlForgetCallback(recordDelivery);

    EXPECT_EQ(dispatch("x"), 0);
    EXPECT_EQ(dispatch("y"), 0);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(ConfluxControlSubscriberCount("x"), 1);
}

// A harness looks at the plug-in between steps without using up what the
// steps staged (paused), or ends a run with a bus that behaves (dropped).
TEST_F(BusTest, APausedBusUsesUpNothingStagedAndDroppedStagingIsGone) {
    // Both rounds stage a status of 7 for the next x subscription, plus a throw and a reaction for
    // the next x dispatch.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "paused");
        startOver();
        Subscriber& a = subscriber("a");
        requestReceiver();
        RequestWitness witness;
        StagedRequest staged{eventOf("request"), &witness};
        ConfluxControlScriptNextSubscriptions("x", 1, 7);
        ConfluxControlThrowFromNext("x", 1, false);
        ConfluxControlReactDuringNext("x", false, dispatchStaged, &staged);

        if (drop) {
            ConfluxControlDropStaging();
        } else {
            ConfluxControlPause(true);
        }
        // While paused or after dropping, both calls behave plainly and return 0.
        EXPECT_EQ(subscribe("x", a), 0);
        EXPECT_EQ(dispatch("x"), 0);
        ConfluxControlPause(false);

        EXPECT_TRUE(witness.seenInside.empty());
        // Once unpaused, the staging applies to later calls: the subscription answers 7, the
        // dispatch throws without running the reaction, and the dispatch after that runs it. After
        // a drop, nothing remains.
        EXPECT_EQ(subscribe("x", a), drop ? 0 : 7);
        if (drop) {
            EXPECT_EQ(dispatch("x"), 0);
        } else {
            EXPECT_THROW(dispatch("x"), std::bad_alloc);
            EXPECT_EQ(dispatch("x"), 0);
        }
        EXPECT_EQ(witness.seenInside.size(), drop ? 0u : 1u);
        EXPECT_EQ(ConfluxControlSubscriberCount("request"), 1);
    }
}

// Each dispatch in which a subscriber let an exception out adds one to the count, and a reset sets
// it back to 0.
TEST_F(BusTest, CountsTheExceptionsThatSubscribersLetOut) {
    Subscriber& a = subscriber("a");
    a.whileCalled = [](const Event&) { throw std::runtime_error("escaped"); };
    ASSERT_EQ(subscribe("x", a), 0);

    EXPECT_EQ(dispatch("x"), kConfluxStatusDeliveryFailed);
    EXPECT_EQ(dispatch("x"), kConfluxStatusDeliveryFailed);

    EXPECT_EQ(ConfluxControlEscapedExceptions(), 2);
    ConfluxControlReset();
    EXPECT_EQ(ConfluxControlEscapedExceptions(), 0);
}

// a is also subscribed to "request", so any reaction that ran would show up as a:request; none
// does and nothing throws.
TEST_F(BusTest, ResetDropsStagedThrowsAndReactions) {
    Subscriber& a = subscriber("a");
    RequestWitness witness;
    StagedRequest staged{eventOf("request"), &witness};
    ConfluxControlThrowFromNext("x", 1, true);
    ConfluxControlThrowFromNext("x", 1, false);
    ConfluxControlReactDuringNext("x", false, dispatchStaged, &staged);
    ConfluxControlReactDuringNext("x", true, dispatchStaged, &staged);

    ConfluxControlReset();

    ASSERT_EQ(subscribe("x", a), 0);
    ASSERT_EQ(subscribe("request", a), 0);
    EXPECT_EQ(dispatch("x"), 0);
    EXPECT_EQ(deliveredTo(), (Names{"a:x"}));
    EXPECT_TRUE(witness.seenInside.empty());
}

}  // namespace

#include "ActionDecoder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ActionAlphabet.h"
#include "EventCatalogue.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"

// Each read of the input stands in a statement of its own: compilers
// evaluate the arguments of a call in different orders, and the same bytes
// must decode to the same actions with every one.
namespace {

using LMEventCatalogue::kAddEventListener;
using LMEventCatalogue::kListEventsRequest;
using LMEventCatalogue::kRemoveEventListener;

// What foreign callers and other selectors send.
constexpr const char* kForeignCaller = "Some Other Interface";
constexpr const char* kOtherSelector = "Reload";

// An extension may send the plug-in's own CppEvent too.
const char* const kRequestTypes[] = {kAddEventListener,    kAddEventListener,
                                     kRemoveEventListener, LMEventCatalogue::kPingRequest,
                                     kListEventsRequest,   LMEventCatalogue::kCppEvent};
// Every type that the plug-in or an extension dispatches.
const char* const kDispatchedTypes[] = {LMEventCatalogue::kPingResponse,
                                        LMEventCatalogue::kListEventsResponse,
                                        LMEventCatalogue::kCppEvent,
                                        kAddEventListener,
                                        kRemoveEventListener,
                                        LMEventCatalogue::kPingRequest,
                                        kListEventsRequest};
const HostCallKind kScriptedCalls[] = {
    HostCallKind::fetchSuite,  HostCallKind::returnSuite,    HostCallKind::lookupEventID, HostCallKind::addNotifier,
    HostCallKind::addNotifier, HostCallKind::removeNotifier, HostCallKind::removeNotifier};
const HostCallKind kPluginCalls[] = {HostCallKind::fetchSuite,  HostCallKind::returnSuite,
                                     HostCallKind::sameString,  HostCallKind::lookupEventID,
                                     HostCallKind::addNotifier, HostCallKind::removeNotifier};
// Whole registers of sameString: 0x100 is false in one byte and true in 32 bits.
const std::int32_t kSameStringAnswers[] = {0, 1, 2, 0x100, 0x101};

template <typename Item, std::size_t count>
const Item& pick(ActionBytes& input, const Item (&items)[count]) {
    return items[input.choice(count)];
}

// One choice in sixteen is null; one in sixteen of the event texts is the
// idle event's.
std::optional<std::string> nullableText(ActionBytes& input, bool listener) {
    const std::uint8_t choice = input.byte();
    if (choice % 16 == 15) {
        return std::nullopt;
    }
    if (!listener && choice % 16 == 14) {
        return ActionAlphabet::idleEventText();
    }
    return listener ? ActionAlphabet::listener(choice) : ActionAlphabet::eventText(choice);
}

std::uint32_t firedEvent(ActionBytes& input) {
    const std::uint8_t choice = input.byte();
    return choice % 4 == 0 ? Host::kDefaultIdleEventID
                           : EventCatalogue::eventIDOf(ActionAlphabet::eventText(choice / 4u));
}

// A status that refuses a subscription: the bus counts every non-zero one as
// a refusal, whatever its low half.
std::int32_t busRefusal(ActionBytes& input) {
    const std::int32_t status = ActionAlphabet::status(input.byte());
    return status == 0 ? 1 : status;
}

Action extensionRequest(ActionBytes& input) {
    const char* type = pick(input, kRequestTypes);
    std::optional<std::string> sender = nullableText(input, true);
    return Action::send(type, std::move(sender), nullableText(input, false));
}

Action otherPluginMain(ActionBytes& input) {
    return input.byte() % 2 == 0 ? Action::pluginMain(kForeignCaller, kKXStartupSelector)
                                 : Action::pluginMain(kKXInterfaceCaller, kOtherSelector);
}

// What a host or a bus may do from inside one of its calls.
Action callIntoPlugin(ActionBytes& input) {
    switch (input.choice(6)) {
    case 0:
        return Action::startup();
    case 1:
        return Action::shutdown();
    case 2:
        return otherPluginMain(input);
    case 3:
        return Action::idle();
    case 4:
        return Action::fire(firedEvent(input));
    default:
        return extensionRequest(input);
    }
}

// A suite member that stays null for the rest of the run ends most of what
// the run can do, so it is rare.
Action misbehavingHost(ActionBytes& input) {
    switch (input.choice(8)) {
    case 0: {
        Action action = Action::of(Action::Kind::shapeNextMessage);
        action.messageShape =
            input.byte() % 2 == 0 ? Host::MessageShape::nullMessage : Host::MessageShape::nullCoreSuite;
        return action;
    }
    case 1:
        return Action::of(Action::Kind::fetchNullSuite);
    case 2: {
        Action action = Action::of(Action::Kind::nullHostMember);
        action.hostCall = pick(input, kPluginCalls);
        return action;
    }
    default: {
        Action action = Action::of(Action::Kind::scriptSameString);
        action.status = pick(input, kSameStringAnswers);
        return action;
    }
    }
}

Action pluginAction(ActionBytes& input) {
    switch (input.choice(20)) {
    case 0:
        return Action::startup();
    case 1:
        return Action::shutdown();
    case 2:
        return Action::idle();
    case 3:
        return Action::fire(firedEvent(input));
    case 4: {
        const HostCallKind call = pick(input, kScriptedCalls);
        return Action::scriptHostStatus(call, ActionAlphabet::status(input.byte()));
    }
    case 5: {
        const char* type = pick(input, LMEventCatalogue::kRequests);
        return Action::failSubscription(type, busRefusal(input));
    }
    case 6:
        return otherPluginMain(input);
    case 7: {
        const HostCallKind call = pick(input, kPluginCalls);
        return Action::reactInsideHost(call, callIntoPlugin(input));
    }
    case 8:
        return Action::throwFromBus(pick(input, LMEventCatalogue::kRequests), true);
    case 9:
        return Action::throwFromBus(pick(input, kDispatchedTypes), false);
    case 10: {
        const char* trigger = pick(input, kDispatchedTypes);
        return Action::reactInsideBus(trigger, false, callIntoPlugin(input));
    }
    case 11: {
        const char* trigger = pick(input, LMEventCatalogue::kRequests);
        return Action::reactInsideBus(trigger, true, callIntoPlugin(input));
    }
    case 12:
        return Action::of(input.byte() % 2 == 0 ? Action::Kind::unload : Action::Kind::load);
    case 13:
        return Action::failAllocation(1 + static_cast<long>(input.choice(8)));
    case 14:
        return misbehavingHost(input);
    default:
        return extensionRequest(input);
    }
}

Action listenerRequest(ActionBytes& input, const char* type) {
    const std::string& event = ActionAlphabet::eventText(input.byte());
    return Action::send(type, ActionAlphabet::listener(input.byte()), event);
}

// Half the time the host answers the request's own call as the input says.
void scriptHalfTheTime(ActionBytes& input, HostCallKind kind, std::vector<Action>& step) {
    const std::uint8_t choice = input.byte();
    if (choice % 2 == 0) {
        step.push_back(Action::scriptHostStatus(kind, ActionAlphabet::status(choice / 2u)));
    }
}

}  // namespace

std::vector<Action> ActionDecoder::registryStep(ActionBytes& input) {
    std::vector<Action> step;
    switch (input.choice(8)) {
    case 0:
    case 1:
    case 2:
    case 3:
        scriptHalfTheTime(input, HostCallKind::addNotifier, step);
        step.push_back(listenerRequest(input, kAddEventListener));
        break;
    case 4:
    case 5:
        scriptHalfTheTime(input, HostCallKind::removeNotifier, step);
        step.push_back(listenerRequest(input, kRemoveEventListener));
        break;
    case 6:
        step.push_back(Action::send(kListEventsRequest, ActionAlphabet::listener(input.byte()), ""));
        break;
    default:
        for (std::size_t scripted = input.choice(4); scripted > 0; --scripted) {
            step.push_back(
                Action::scriptHostStatus(HostCallKind::removeNotifier, ActionAlphabet::status(input.byte())));
        }
        step.push_back(Action::shutdown());
        break;
    }
    return step;
}

std::vector<Action> ActionDecoder::pluginStep(ActionBytes& input) { return {pluginAction(input)}; }

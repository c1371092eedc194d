/*
 * Builds Action values through named constructors that set a kind and only the fields that kind
 * uses, and writes any action back as one scenario line. text() switches on the kind and hands the
 * wordier kinds to the helpers in the anonymous namespace. Those helpers quote texts that are not
 * bare words, spell absent optionals as null, and turn catalogue event types back into their short
 * names. A reaction's line is the staging action's words followed by the reaction's own text().
 */
#include "Action.h"

#include <utility>

#include "EventCatalogue.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"
#include "ScenarioQuoting.h"

namespace {

// A text as a scenario reads it back: bare where it can be, quoted elsewhere.
std::string textOf(const std::string& text) {
    return ScenarioQuoting::isBareWord(text) ? text : ScenarioQuoting::quoted(text);
}

// An absent text is written as the word null; a present one goes through textOf.
std::string textOrNull(const std::optional<std::string>& text) { return text ? textOf(*text) : "null"; }

// Catalogue types lose their prefix through EventCatalogue::nameOf, and any other type passes
// through unchanged, before quoting.
std::string typeOf(const std::string& eventType) { return textOf(EventCatalogue::nameOf(eventType)); }

bool isKX(const Action& action, const char* selector) {
    // Caller and selector must both match, so a KX selector sent by a foreign caller is written as
    // a generic call line.
    return action.caller == kKXInterfaceCaller && action.selector == selector;
}

std::string pluginMainText(const Action& action) {
    // Only the KX interface's startup and shutdown get short commands; every other pair is written
    // as call with both texts.
    std::string line = isKX(action, kKXStartupSelector) ? "startup"
                       : isKX(action, kKXShutdownSelector)
                           ? "shutdown"
                           : "call " + textOf(action.caller) + " " + textOf(action.selector);
    // A zero expected result is left out like an absent one, so expectedResult 3 gives `startup ->
    // 3` and 0 gives plain `startup`.
    if (action.expectedResult && *action.expectedResult != 0) {
        line += " -> " + std::to_string(*action.expectedResult);
    }
    return line;
}

// The catalogue's requests in the shape of their own commands, anything else
// as `send`.
std::string sendText(const Action::Request& request) {
    const std::string& type = request.eventType;
    // Comparing with an optional that holds an empty string means a null payload does not count as
    // empty.
    const bool emptyPayload = request.payload == std::string();
    // Add and remove write sender and payload as listener and event, each of which may be null,
    // e.g. `add a null`.
    if (type == LMEventCatalogue::kAddEventListener || type == LMEventCatalogue::kRemoveEventListener) {
        return std::string(type == LMEventCatalogue::kAddEventListener ? "add " : "remove ") +
               textOrNull(request.senderExtension) + " " + textOrNull(request.payload);
    }
    // Ping and list have short forms only with an empty payload; any other payload falls through
    // to send, so it is kept in the line.
    if (type == LMEventCatalogue::kPingRequest && emptyPayload) {
        // A null sender is written as bare ping, with no null argument.
        return request.senderExtension ? "ping " + textOf(*request.senderExtension) : "ping";
    }
    if (type == LMEventCatalogue::kListEventsRequest && emptyPayload) {
        return "list " + textOrNull(request.senderExtension);
    }
    return "send " + typeOf(type) + " " + textOrNull(request.senderExtension) + " " + textOrNull(request.payload);
}

std::string messageText(Host::MessageShape shape) {
    switch (shape) {
    case Host::MessageShape::nullMessage:
        return "host message null";
    case Host::MessageShape::nullCoreSuite:
        return "host message coreSuite null";
    case Host::MessageShape::complete:
        break;
    }
    // The complete shape is the default messageShape; its case breaks out of the switch, and the
    // line it gets starts with #.
    return "# host message complete";
}

}  // namespace

// Every other field keeps its default; the named constructors below fill in only what their kind
// uses.
Action Action::of(Kind kind) {
    Action action;
    action.kind = kind;
    return action;
}

Action Action::pluginMain(std::string caller, std::string selector) {
    Action action = of(Kind::pluginMain);
    action.caller = std::move(caller);
    action.selector = std::move(selector);
    return action;
}

Action Action::startup() { return pluginMain(kKXInterfaceCaller, kKXStartupSelector); }

Action Action::shutdown() { return pluginMain(kKXInterfaceCaller, kKXShutdownSelector); }

Action Action::fire(std::uint32_t eventID) {
    Action action = of(Kind::fire);
    action.eventID = eventID;
    return action;
}

// Idle is a fire of the host's default idle event id, and text() writes that id back as idle.
Action Action::idle() { return fire(Host::kDefaultIdleEventID); }

Action Action::send(std::string eventType, std::optional<std::string> sender, std::optional<std::string> payload) {
    Action action = of(Kind::send);
    action.request = Request{std::move(eventType), std::move(sender), std::move(payload)};
    return action;
}

Action Action::scriptHostStatus(HostCallKind hostCall, std::int32_t status) {
    Action action = of(Kind::scriptHostStatus);
    action.hostCall = hostCall;
    action.status = status;
    return action;
}

Action Action::failSubscription(std::string eventType, std::int32_t status) {
    Action action = of(Kind::failSubscription);
    action.eventType = std::move(eventType);
    action.status = status;
    return action;
}

Action Action::throwFromBus(std::string eventType, bool onSubscription) {
    Action action = of(Kind::throwFromBus);
    action.eventType = std::move(eventType);
    action.onSubscription = onSubscription;
    return action;
}

Action Action::reactInsideHost(HostCallKind hostCall, Action reaction) {
    Action action = of(Kind::reactInsideHost);
    action.hostCall = hostCall;
    // The reaction is moved into a shared const Action, so copies of this action share one staged
    // reaction.
    action.reaction = std::make_shared<const Action>(std::move(reaction));
    return action;
}

Action Action::reactInsideBus(std::string eventType, bool onSubscription, Action reaction) {
    Action action = of(Kind::reactInsideBus);
    action.eventType = std::move(eventType);
    action.onSubscription = onSubscription;
    action.reaction = std::make_shared<const Action>(std::move(reaction));
    return action;
}

Action Action::failAllocation(long count) {
    Action action = of(Kind::failAllocation);
    action.count = count;
    return action;
}

bool Action::callsIntoPlugin() const noexcept {
    // Only these three kinds call into the plug-in; the staging kinds, load and unload do not.
    return kind == Kind::pluginMain || kind == Kind::fire || kind == Kind::send;
}

std::string Action::text() const {
    switch (kind) {
    case Kind::pluginMain:
        return pluginMainText(*this);
    case Kind::fire:
        // Any fire of the default idle id is written as idle, whether it was built by idle() or by
        // fire().
        return eventID == Host::kDefaultIdleEventID ? "idle" : "fire " + std::to_string(eventID);
    case Kind::send:
        return sendText(request);
    case Kind::scriptHostStatus:
        return std::string("host status ") + nameOf(hostCall) + " " + std::to_string(status);
    case Kind::scriptSameString:
        return "host sameString " + std::to_string(status);
    case Kind::nullHostMember:
        return std::string("host null ") + nameOf(hostCall);
    case Kind::shapeNextMessage:
        return messageText(messageShape);
    case Kind::defineHostEvent:
        return "host event " + textOf(eventName) + " " + std::to_string(eventID);
    case Kind::fetchNullSuite:
        return "host suite null";
    case Kind::failSubscription:
        return "bus fail " + typeOf(eventType) + " " + std::to_string(status);
    case Kind::throwFromBus:
        return std::string("bus throw ") + (onSubscription ? "subscribe " : "dispatch ") + typeOf(eventType);
    case Kind::reactInsideHost:
        // The reaction's own text is appended, so nested reactions write recursively, e.g. `host
        // during fetchSuite idle`.
        return std::string("host during ") + nameOf(hostCall) + " " + reaction->text();
    case Kind::reactInsideBus:
        // Only a subscription trigger is marked, with subscribe; a dispatch trigger has no word,
        // unlike throwFromBus, which names both.
        return std::string("bus during ") + (onSubscription ? "subscribe " : "") + typeOf(eventType) + " " +
               reaction->text();
    case Kind::unload:
        return "unload";
    case Kind::load:
        return "load";
    case Kind::failAllocation:
        return "memory fail " + std::to_string(count);
    }
    // Reached only for a kind value outside the enumerators, as every listed kind returns inside
    // the switch.
    return "";
}

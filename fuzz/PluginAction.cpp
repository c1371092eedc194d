/*
 * Builds the actions the plug-in fuzz target replays and names each one for reports. Each factory
 * starts from of(kind) and sets only the fields that kind reads. describe renders any action as
 * one line, so a divergence report can list the steps that led to it.
 */
#include "PluginAction.h"

#include <utility>

#include "Divergence.h"

PluginAction PluginAction::fire(std::uint32_t eventID) {
    PluginAction action = of(Kind::fire);
    action.eventID = eventID;
    return action;
}

PluginAction PluginAction::request(std::string busType, std::optional<std::string> sender,
                                   std::optional<std::string> payload) {
    PluginAction action = of(Kind::request);
    action.busType = std::move(busType);
    action.sender = std::move(sender);
    action.payload = std::move(payload);
    return action;
}

PluginAction PluginAction::scriptHost(HostCallKind hostCall, std::int32_t status) {
    PluginAction action = of(Kind::scriptHost);
    action.hostCall = hostCall;
    action.status = status;
    return action;
}

PluginAction PluginAction::scriptBus(std::string busType, std::int32_t status) {
    PluginAction action = of(Kind::scriptBus);
    action.busType = std::move(busType);
    action.status = status;
    return action;
}

PluginAction PluginAction::throwFromBus(std::string busType, bool onSubscription) {
    PluginAction action = of(Kind::throwFromBus);
    action.busType = std::move(busType);
    action.onSubscription = onSubscription;
    return action;
}

// Takes an already built request, keeping its busType, sender and payload, and only retags its
// kind and attaches the trigger. For example, requestDuring(t, request(b, s, p)) reads "during the
// next t, request b from s with p".
PluginAction PluginAction::requestDuring(std::string trigger, PluginAction request) {
    request.kind = Kind::requestDuring;
    request.trigger = std::move(trigger);
    return request;
}

std::string PluginAction::describe() const {
    switch (kind) {
    case Kind::startup:
        return "startup";
    case Kind::shutdown:
        return "shutdown";
    case Kind::foreignCaller:
        return "PluginMain from a foreign caller";
    case Kind::otherSelector:
        return "PluginMain with another selector";
    case Kind::fire:
        return "fire " + std::to_string(eventID);
    case Kind::request:
        // Sender and payload are optional, and Divergence::quoted writes an absent one as null.
        return "request " + busType + " from " + Divergence::quoted(sender) + " with " + Divergence::quoted(payload);
    case Kind::requestDuring:
        return "during the next " + trigger + ", request " + busType + " from " + Divergence::quoted(sender) +
               " with " + Divergence::quoted(payload);
    case Kind::notifyInsideAdd:
        return "host notifies inside the next addNotifier";
    case Kind::throwFromBus:
        // onSubscription picks which bus call throws: a subscription to busType, or a dispatch of
        // it.
        return std::string("bus throws from the next ") + (onSubscription ? "subscription to " : "dispatch of ") +
               busType;
    case Kind::scriptHost:
        return std::string("host answers the next ") + nameOf(hostCall) + " with " +
               std::to_string(status);
    case Kind::scriptBus:
        return "bus answers the next subscription to " + busType + " with " + std::to_string(status);
    }
    // Reached only by a kind value outside the enumerators listed above, such as one cast from an
    // integer.
    return "unknown action";
}

// One thing that a host, a bus or an extension does to the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Host.h"
#include "HostCall.h"

// A call into the plug-in, or a misbehaviour staged for a later call, at the
// top level or from inside one of the host's or the bus's own calls. Every
// harness drives the plug-in with these: lmhost reads them from scenario
// lines, the fuzz targets decode them from their input, the tests build them.
// An action writes itself as the scenario line that lmhost reads back.
struct Action {
    // A request an extension sends on the bus; its texts may be null.
    struct Request {
        std::string eventType;
        std::optional<std::string> senderExtension;
        std::optional<std::string> payload;
    };

    // Which fields a kind uses is listed with it; the others keep their defaults.
    enum class Kind {
        // caller, selector, and expectedResult where a harness checks it.
        pluginMain,
        // eventID: the host notifies the event.
        fire,
        // request: an extension dispatches it.
        send,
        // hostCall, status: what the next call of that kind answers.
        scriptHostStatus,
        // status: what the next sameString answers in its whole register.
        scriptSameString,
        // hostCall: the suite member becomes a null pointer.
        nullHostMember,
        // messageShape, for the next PluginMain call.
        shapeNextMessage,
        // eventName, eventID: the host knows the event by that name.
        defineHostEvent,
        // The next accepted fetch answers success with a null suite.
        fetchNullSuite,
        // eventType, status: what the bus's next subscription to it answers.
        failSubscription,
        // eventType, onSubscription: the bus's next AddEventListener for the
        // type, or else its next DispatchEvent of it, throws.
        throwFromBus,
        // hostCall, reaction: what the host does from inside its next call of
        // that kind, once it has answered it.
        reactInsideHost,
        // eventType, onSubscription, reaction: the same from inside the bus's
        // next dispatch of, or subscription to, the type.
        reactInsideBus,
        // The host unloads the plug-in after its Shutdown, or loads it again.
        unload,
        load,
        // count: the plug-in's count-th allocation during the next action that
        // calls into it fails, where the harness can make allocations fail.
        failAllocation,
    };

    Kind kind = Kind::pluginMain;
    std::string caller;
    std::string selector;
    std::optional<std::int32_t> expectedResult;
    std::uint32_t eventID = 0;
    std::string eventName;
    Request request;
    HostCallKind hostCall = HostCallKind::fetchSuite;
    std::int32_t status = 0;
    Host::MessageShape messageShape = Host::MessageShape::complete;
    std::string eventType;
    bool onSubscription = false;
    long count = 0;
    // A call into the plug-in: a PluginMain call, a notification or a request.
    // Shared, as a reaction runs long after it was staged.
    std::shared_ptr<const Action> reaction;

    static Action of(Kind kind);
    static Action pluginMain(std::string caller, std::string selector);
    static Action startup();
    static Action shutdown();
    static Action fire(std::uint32_t eventID);
    static Action idle();
    static Action send(std::string eventType, std::optional<std::string> sender, std::optional<std::string> payload);
    static Action scriptHostStatus(HostCallKind hostCall, std::int32_t status);
    static Action failSubscription(std::string eventType, std::int32_t status);
    static Action throwFromBus(std::string eventType, bool onSubscription);
    static Action reactInsideHost(HostCallKind hostCall, Action reaction);
    static Action reactInsideBus(std::string eventType, bool onSubscription, Action reaction);
    static Action failAllocation(long count);

    // Whether the kind calls into the plug-in, and so may be a reaction.
    bool callsIntoPlugin() const noexcept;
    // The scenario line: `add alpha 7`, `host during lookupEventID shutdown`.
    std::string text() const;
};

// The plug-in binary in the host stand-in, beside the bus stand-in, with
// everything that crosses between them recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Action.h"
#include "Host.h"
#include "PluginModule.h"
#include "Transcript.h"

// Every harness drives the plug-in through one: lmhost, the fuzz targets and
// the tests. It carries out actions as a host, a bus and extensions would,
// runs the reactions staged inside the host's and the bus's calls, and keeps
// the host's contract about unloading: after an unload that took the module
// out of the process, whatever the host or the bus still holds of it is a
// violation, reported to the host and dropped.
//
// One session at a time: it owns the process's host and watches its bus.
// Loads the plug-in on construction. Its end is the end of the process as
// far as the plug-in can tell (see ~Session), so that the next session in
// the same process starts afresh.
class Session {
public:
    // What became of an action: PluginMain's result, or why the harness did
    // not carry it out (a PluginMain call while the plug-in is not loaded...).
    struct Outcome {
        std::optional<std::int32_t> result;
        std::string refusal;

        bool refused() const noexcept { return !refusal.empty(); }
    };
    // Sees every action that the host or the bus ran from inside one of their
    // calls, with its outcome. Must not throw.
    using ReactionObserver = std::function<void(const Action& action, const Outcome& outcome)>;
    // What a harness that replaced operator new lets the session do with the
    // plug-in's allocations: make the count-th from now on fail (0 disarms),
    // and hold that count while the harness itself calls the plug-in.
    struct AllocationControl {
        std::function<void(long count)> failAt;
        std::function<void(bool held)> hold;
    };

    explicit Session(const std::string& pluginPath);
    // A plug-in that still runs stays loaded for the rest of the process, as
    // a host never unloads a plug-in that it has not shut down. Otherwise the
    // bus forgets everything, the plug-in is unloaded, and an image that its
    // pin kept in the process is put back as a fresh load finds it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const PluginModule& module() const noexcept { return plugin; }
    Host& host() noexcept { return standIn; }
    // Only of a session whose plug-in loaded: one that did not never touches
    // the bus, whose library may be what it misses.
    Transcript& transcript() noexcept { return *record; }

    Outcome apply(const Action& action);
    void observeReactions(ReactionObserver observer) { reactionObserver = std::move(observer); }
    void controlAllocationsWith(AllocationControl control) { allocations = std::move(control); }
    // The host and the bus stop misbehaving: everything staged is dropped,
    // a failing allocation too, and the host's suites are complete again.
    void dropStaging();
    // While held, nothing that was staged is used up: neither the bus's
    // scripts, throws and reactions nor an armed allocation failure. For a
    // harness that looks at the plug-in between steps.
    void holdStaging(bool held);

    // Idle notifications until the plug-in has subscribed every request, at
    // most `most` of them; false if it had not by then.
    bool hookUp(int most);
    bool busHookedUp() const;
    // A Startup was the last PluginMain call that started or stopped the
    // plug-in: the host owes it a Shutdown before it may unload it.
    bool awaitingShutdown() const noexcept { return startedLast; }

private:
    // A reaction staged with the bus, which keeps only a pointer to it.
    struct BusReaction {
        Session* session;
        std::shared_ptr<const Action> action;
    };

    Outcome carryOut(const Action& action);
    Outcome callPluginMain(const Action& action);
    void send(const Action::Request& request);
    void nullHostMember(HostCallKind member);
    void react(const Action& action) noexcept;
    void reactInsideBus(const Action& action);
    static void runBusReaction(void* context) noexcept;
    Outcome unloadPlugin();
    Outcome loadPlugin();
    void reportWhatReachesUnloadedPlugin();
    Outcome failAllocation(long count);
    static Outcome refused(std::string why);

    Host standIn;
    PluginModule plugin;
    std::optional<Transcript> record;
    Host::MessageShape nextMessage = Host::MessageShape::complete;
    bool startedLast = false;
    std::deque<BusReaction> busReactions;
    ReactionObserver reactionObserver;
    AllocationControl allocations;
    bool allocationFailureArmed = false;
    // How deep apply() is: reactions apply their actions from inside another.
    int depth = 0;
};

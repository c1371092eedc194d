// What must hold of the plug-in after any action, checked from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "LMNotifyProc.h"
#include "Session.h"

// Needs no model of the plug-in: it looks only at what the host and the bus
// see, and asks the plug-in over the bus, with the session's staging held so
// that nothing a step staged is used up. After each top-level action:
// - the host reports no breach of its contract, and no exception escaped
//   into the host or the bus;
// - PluginMain answered 0, one of the plug-in's own results, or the status
//   of the host call that failed, in that call's width;
// - everything the plug-in dispatched is one of its three types, with its
//   fixed members (sender "LMTR", no sender extension, mode 0), and a ping
//   answer has an empty payload;
// - no request type is subscribed more than once, also after an unload and
//   a new load;
// - no event notifier is added or removed from inside another call that the
//   plug-in made to the host: a request that arrives meanwhile waits;
// - while the plug-in runs (the last Startup or Shutdown that it took as
//   such was a Startup that answered 0): the idle notifier stays until every
//   request is subscribed, a ping is answered exactly once if
//   the ping handler is subscribed, and every event notifier that the host
//   holds for the plug-in belongs to an event text that some listener is
//   listed with, and each such text has one, but for the ones whose removal
//   the host refused (the listeners and event texts asked about and read are
//   those that the actions have sent so far);
// - once it is shut down (the last was a Shutdown): nothing answers, nothing
//   of the plug-in is installed but what the host refused to remove when
//   the Shutdown asked, and the suite was given back.
// A Startup that answered anything else leaves the state unknown until the
// next lifecycle call, and nothing of this is checked meanwhile.
class PropertyCheck {
public:
    explicit PropertyCheck(Session& checked) : session(checked) {}

    // The breaches found since the last call; empty when all holds.
    std::vector<std::string> check(const Action& action);
    // The plug-in took a Startup and no Shutdown since, so it may hold what
    // the Startup gave it.
    bool mayHoldWhatStartupGave() const noexcept {
        return lifecycle == Lifecycle::running || lifecycle == Lifecycle::unknown;
    }
    // What the host finds at the end of a run: the suite held, notifiers left
    // after Shutdown. Only where the plug-in took the last lifecycle call for
    // a Shutdown: a host that never got one through (its message or its
    // sameString missing) has not shut it down. A host that took away its own
    // returnSuite or removeNotifier member cannot have them used.
    std::vector<std::string> endOfRun() const;

private:
    enum class Lifecycle { fresh, unknown, running, down };

    void followLifecycle(std::vector<std::string>& found);
    void checkResult(const std::vector<HostCall>& calls, std::size_t place, std::vector<std::string>& found) const;
    void checkOneRequestAtATime(std::vector<std::string>& found);
    bool changesEventNotifier(const HostCall& call) const;
    void checkDispatches(std::vector<std::string>& found);
    void checkNotification(std::uint32_t eventID, std::vector<std::string>& found);
    void noteWhatTheHostDid(const Action& action);
    void checkHostAndBus(std::vector<std::string>& found);
    void checkRunning(std::vector<std::string>& found);
    void checkHookUp(std::vector<std::string>& found) const;
    void checkDown(std::vector<std::string>& found);
    void noteRefusalsAtShutdown(const std::vector<HostCall>& calls, std::size_t firstShutdown);
    void checkAskedAgain(std::vector<std::string>& found) const;
    std::size_t answersTo(const Action& probe, const char* answerType, std::vector<std::string>* payloads);
    std::vector<std::uint32_t> listedIDs(std::vector<std::string>& found);
    bool readList(const std::string& payload, std::vector<std::string>& texts) const;
    void learnIdleNotifier();
    bool excused(const std::string& violation) const;
    bool sharesIdleID(std::uint32_t eventID) const;

    Session& session;
    // Every sender and every payload that an action sent, so that every list
    // can be asked for and read.
    std::set<std::string> listeners;
    std::set<std::string> eventTexts;
    Lifecycle lifecycle = Lifecycle::fresh;
    // How far the host's log and its violations were read.
    std::size_t callsRead = 0;
    std::size_t returnsRead = 0;
    std::size_t violationsRead = 0;
    std::size_t entriesRead = 0;
    std::size_t nestingRead = 0;
    std::size_t shutdownCallsRead = 0;
    // Per event id, the removals that the host refused during a Shutdown.
    std::map<std::uint32_t, int> refusedAtShutdown;
    std::int64_t escapesRead = 0;
    LMNotifyProc idleNotifier = nullptr;
    // An extension listened to the idle event's id: the host then removes
    // the idle notifier's and the event notifier's installations by the one
    // id, and a removal may meet the other's.
    bool idleEventShared = false;
    bool returnSuiteTaken = false;
    bool removeNotifierTaken = false;
};

// Actions applied to a session with the properties checked after each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "PropertyCheck.h"
#include "Session.h"

// The fuzz targets, the fault-injection tests and lmhost's random runs drive
// the plug-in through one. A run stops at the first breach, and the actions
// up to it, written as a scenario, reproduce it.
class CheckedRun {
public:
    explicit CheckedRun(Session& checked);

    // Applies the action, unless a breach was found before, and checks;
    // false once a breach is found.
    bool apply(const Action& action);
    // Ends the run as a host ends its session: the host and the bus stop
    // misbehaving (Session::dropStaging), the plug-in is shut down, and the
    // host's end-of-run checks must hold.
    bool finish();

    const std::vector<std::string>& breaches() const noexcept { return found; }
    // How many actions were applied and not refused.
    std::size_t carriedOut() const noexcept { return applied.size(); }
    // The actions applied and not refused, as lmhost reads them: manual,
    // then one a line.
    std::string scenario() const;
    // The breaches and the scenario, for a report.
    std::string report() const;

private:
    void record(std::vector<std::string> breaches);
    // The action with what its reaction's PluginMain call returned, so that
    // the scenario checks it as lmhost does.
    Action withResults(const Action& action) const;

    Session& session;
    PropertyCheck properties;
    // With the results of their own PluginMain calls.
    std::vector<Action> applied;
    // What each reaction's PluginMain call returned, by the staged action.
    std::map<const Action*, std::int32_t> reactionResults;
    std::set<const Action*> refusedReactions;
    std::vector<std::string> found;
};

// lmhost --random: seeded runs of the actions that the plug-in fuzzer draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Action.h"
#include "FreshProcess.h"
#include "LmhostCommand.h"

// For builds without libFuzzer. Each run draws its steps from a seed of its
// own, SEED, SEED+1 and so on, through the fuzz targets' decoder, and carries
// them out on the plug-in with the properties of PropertyCheck checked after
// every action, as the plug-in fuzzer does. The first run that breaches one
// is cut down to the shortest failing run that can be found, and written as
// a scenario that `lmhost --check` fails on.
//
// Every run of the plug-in, and every scenario run to check what is printed,
// goes in a child process, so that each finds the plug-in as a new process
// does (see FreshProcess) and the result of a seed does not depend on the
// runs before it. The child gets the actions, or the scenario, as text.
class RandomRuns {
public:
    RandomRuns(const LmhostCommand::Options& options, std::string pluginPath);

    // Passing runs are reported on out, the breach on err, its scenario on
    // out or in the file to save it in. Answers the exit status.
    int run(std::ostream& out, std::ostream& err) const;

    // The same seed draws the same actions on every platform.
    static std::vector<Action> actionsOf(std::uint64_t seed, std::size_t steps);

    // The actions as a child process gets them, and back: the scenario lines
    // that lmhost reads.
    static std::string scenarioOf(const std::vector<Action>& actions);
    static std::vector<Action> actionsIn(const std::string& scenario);

    // The work of a child process, forked or started again: a checked run of
    // actions, or a replay of a scenario.
    static std::string answer(const FreshProcess::Work& work);

private:
    // What a checked run of some actions found.
    struct Checked {
        std::vector<std::string> breaches;
        // How many of the actions were applied: up to the one after which a
        // breach was found, or all of them.
        std::size_t applied = 0;
        bool stoppedEarly = false;
        std::size_t carriedOut = 0;
        // The actions carried out, with their results, as lmhost reads them.
        std::string scenario;
        // How the run's process ended if it did not end by itself, as when
        // the plug-in crashed.
        std::string processEnded;
    };

    Checked check(const std::vector<Action>& actions) const;
    static Checked checkHere(const std::string& pluginPath, const std::vector<Action>& actions);
    static std::string recordOf(const Checked& checked);
    static Checked checkedOf(const std::string& record);
    // What `lmhost --check --quiet` reports of the scenario; none when it
    // passes.
    std::optional<std::string> replay(const std::string& scenario) const;
    static std::optional<std::string> replayHere(const std::string& pluginPath, const std::string& name,
                                                 const std::string& scenario);
    bool fails(const std::vector<Action>& actions) const;
    std::vector<Action> shorten(const std::vector<Action>& failing, std::ostream& err) const;
    int reportBreach(std::uint64_t seed, std::size_t run, const Checked& found, const std::vector<Action>& drawn,
                     std::ostream& out, std::ostream& err) const;
    void writeScenario(const std::string& text, std::ostream& out, std::ostream& err) const;
    std::string scenarioName() const;

    std::uint64_t firstSeed;
    std::size_t steps;
    std::size_t runs;
    std::optional<std::string> save;
    bool quiet;
    std::string plugin;
};

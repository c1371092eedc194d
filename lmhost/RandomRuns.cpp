/*
 * Runs seeded sequences of random actions against the plug-in, each in a child process through
 * FreshProcess, and stops at the first run that breaches a property. The parent sends a child a
 * kind of work and its input; answer, run in the child, does the work with checkHere or replayHere
 * and encodes the result as length-prefixed fields that the parent decodes with checkedOf or take.
 * A breaching run is cut to the actions it applied, confirmed to fail when replayed as a scenario,
 * shortened with RunShrinker within an action budget and written to a file or to standard output.
 */
#include "RandomRuns.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "ActionDecoder.h"
#include "CheckedRun.h"
#include "FreshProcess.h"
#include "PluginAllocationFailures.h"
#include "RunShrinker.h"
#include "Scenario.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "SeededBytes.h"
#include "Session.h"
#include "TextRenderer.h"

namespace {

// How the scenario is named in lmhost's messages when it goes to standard
// output.
constexpr const char* kStandardOutputName = "<stdout>";

// The kinds of work that a child process does.
constexpr const char* kCheckWork = "check";
constexpr const char* kReplayWork = "replay";

// How the actions sent to a child process are named if they do not read
// back, which would be lmhost's own fault.
constexpr const char* kActionsName = "<actions of a random run>";

// How many actions the runs that shorten a failing run may try in all.
constexpr std::size_t kMostShorteningActions = 500000;

// Every line of the text behind the prefix.
std::string prefixed(const std::string& prefix, const std::string& text) {
    std::string lines = prefix;
    // The prefix starts the text and follows each newline except a final one, so "a\nb\n" with "
    // " becomes "  a\n  b\n".
    for (std::size_t at = 0; at < text.size(); ++at) {
        lines += text[at];
        if (text[at] == '\n' && at + 1 < text.size()) {
            lines += prefix;
        }
    }
    return lines;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    // counted(1, "step", "steps") gives "1 step"; any other count, zero included, takes the
    // plural.
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Length-prefixed fields, so that texts of any bytes come back from a child
// process whole.
void put(std::string& record, const std::string& field) { record += std::to_string(field.size()) + ":" + field; }

// Reads the digits before the next colon as a length and returns that many bytes after it, leaving
// at just past them; "5:hello2:ok" from 0 returns "hello" with at 7. A missing colon, an empty or
// non-digit length, or a length past the record's end throws.
std::string take(const std::string& record, std::size_t& at) {
    const std::size_t colon = record.find(':', at);
    const std::string length = colon == std::string::npos ? "" : record.substr(at, colon - at);
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(length) > record.size() - colon - 1) {
        throw std::runtime_error("a child process of lmhost ended without its whole answer");
    }
    at = colon + 1 + std::stoul(length);
    return record.substr(colon + 1, std::stoul(length));
}

}  // namespace

// The value_or defaults are never used, since RandomRuns is built only with a seed and
// checkRandomOptions demands --steps alongside one.
RandomRuns::RandomRuns(const LmhostCommand::Options& options, std::string pluginPath)
    : firstSeed(options.randomSeed.value_or(0)),
      steps(options.steps.value_or(0)),
      runs(options.runs()),
      save(options.save),
      quiet(options.quiet),
      plugin(std::move(pluginPath)) {}

std::vector<Action> RandomRuns::actionsOf(std::uint64_t seed, std::size_t steps) {
    // All steps draw from one byte stream, and a step may add several actions, so the result can
    // be longer than steps.
    SeededBytes bytes(seed);
    std::vector<Action> actions;
    for (std::size_t step = 0; step < steps; ++step) {
        for (Action& action : ActionDecoder::pluginStep(bytes)) {
            actions.push_back(std::move(action));
        }
    }
    return actions;
}

int RandomRuns::run(std::ostream& out, std::ostream& err) const {
    // Loading runs nothing of the plug-in, so a child forked from lmhost
    // still finds it as a new process does.
    {
        // The probe is scoped so that its session is gone before any child process starts.
        const Session probe(plugin);
        if (probe.module().error().failed()) {
            err << "lmhost: " << probe.module().error().message << "\n";
            return LmhostCommand::kCannotRun;
        }
    }
    if (!quiet) {
        out << "lmhost: random runs of " << counted(steps, "step", "steps") << " from seed " << firstSeed
            << ", plug-in " << plugin << "\n";
    }
    for (std::size_t run = 0; run < runs; ++run) {
        // Run k uses firstSeed + k, which wraps past the largest seed as unsigned arithmetic does.
        const std::uint64_t seed = firstSeed + run;
        const std::vector<Action> drawn = actionsOf(seed, steps);
        const Checked checked = check(drawn);
        if (!checked.breaches.empty()) {
            return reportBreach(seed, run, checked, drawn, out, err);
        }
        if (!quiet) {
            // std::endl flushes each line, so progress shows during a long series of runs.
            out << "lmhost: seed " << seed << ": " << counted(checked.carriedOut, "action", "actions")
                << " carried out, every property held" << std::endl;
        }
    }
    if (!quiet) {
        out << "lmhost: passed: " << counted(runs, "run", "runs") << " of " << counted(steps, "step", "steps")
            << ", every property held after every action\n";
    }
    return LmhostCommand::kPassed;
}

std::string RandomRuns::scenarioOf(const std::vector<Action>& actions) {
    // The scenario starts with a manual line, then one action per line in the form action.text
    // gives, which actionsIn parses back in the child.
    std::string text = "manual\n";
    for (const Action& action : actions) {
        text += action.text() + "\n";
    }
    return text;
}

std::vector<Action> RandomRuns::actionsIn(const std::string& scenario) {
    std::vector<Action> actions;
    for (Scenario::Command& command : ScenarioParser::parse(kActionsName, scenario).commands) {
        actions.push_back(std::move(command.action));
    }
    return actions;
}

std::string RandomRuns::answer(const FreshProcess::Work& work) {
    // Called in the child: check work answers with recordOf, replay work with two fields, a status
    // and the failure text.
    if (work.kind == kCheckWork) {
        return recordOf(checkHere(work.plugin, actionsIn(work.input)));
    }
    if (work.kind != kReplayWork) {
        throw std::invalid_argument("no such work for a child process: " + work.kind);
    }
    std::size_t at = 0;
    // The replay input is two fields, the scenario's name and then its text, in the order replay
    // puts them.
    const std::string name = take(work.input, at);
    const std::optional<std::string> failures = replayHere(work.plugin, name, take(work.input, at));
    std::string record;
    put(record, failures ? "failed" : "passed");
    put(record, failures.value_or(""));
    return record;
}

RandomRuns::Checked RandomRuns::check(const std::vector<Action>& actions) const {
    const FreshProcess::Ending ending = FreshProcess::run({kCheckWork, plugin, scenarioOf(actions)}, answer);
    // When the child gives no answer, how it ended becomes both processEnded and the only breach,
    // so the run counts as breaching.
    if (!ending.answer) {
        Checked checked;
        checked.processEnded = ending.otherwise;
        checked.breaches.push_back("the run's process ended with " + ending.otherwise);
        return checked;
    }
    return checkedOf(*ending.answer);
}

RandomRuns::Checked RandomRuns::checkHere(const std::string& pluginPath, const std::vector<Action>& actions) {
    Session session(pluginPath);
    PluginAllocationFailures::enableFor(session);
    CheckedRun run(session);
    Checked checked;
    for (const Action& action : actions) {
        // Counted before apply, so an action that stops the run is included; reportBreach keeps
        // exactly this many actions.
        ++checked.applied;
        if (!run.apply(action)) {
            checked.stoppedEarly = true;
            break;
        }
    }
    // finish runs even after an early stop, before breaches, the count and the scenario are read.
    run.finish();
    checked.breaches = run.breaches();
    checked.carriedOut = run.carriedOut();
    checked.scenario = run.scenario();
    return checked;
}

std::string RandomRuns::recordOf(const Checked& checked) {
    // The field order, applied, stoppedEarly, carriedOut, scenario and then any breaches, must
    // match what checkedOf reads.
    std::string record;
    put(record, std::to_string(checked.applied));
    put(record, checked.stoppedEarly ? "1" : "0");
    put(record, std::to_string(checked.carriedOut));
    put(record, checked.scenario);
    for (const std::string& breach : checked.breaches) {
        put(record, breach);
    }
    return record;
}

RandomRuns::Checked RandomRuns::checkedOf(const std::string& record) {
    Checked checked;
    std::size_t at = 0;
    checked.applied = std::stoul(take(record, at));
    checked.stoppedEarly = take(record, at) == "1";
    checked.carriedOut = std::stoul(take(record, at));
    checked.scenario = take(record, at);
    // Every field left after the scenario is a breach; a record that ends there has none.
    while (at < record.size()) {
        checked.breaches.push_back(take(record, at));
    }
    return checked;
}

// A scenario that ends lmhost's process fails under lmhost --check too.
std::optional<std::string> RandomRuns::replay(const std::string& text) const {
    std::string input;
    // The name is the save path or <stdout>, so the failure text names where the scenario is
    // written.
    put(input, scenarioName());
    put(input, text);
    const FreshProcess::Ending ending = FreshProcess::run({kReplayWork, plugin, input}, answer);
    if (!ending.answer) {
        // A child that ends without an answer counts as failing, with how it ended as the failure
        // text.
        return "lmhost's process ended with " + ending.otherwise + "\n";
    }
    std::size_t at = 0;
    if (take(*ending.answer, at) == "passed") {
        return std::nullopt;
    }
    return take(*ending.answer, at);
}

// As lmhost runs a scenario file with --check --quiet. A scenario written by
// CheckedRun that does not read back is lmhost's own fault, and the parser's
// error ends lmhost as an internal error.
std::optional<std::string> RandomRuns::replayHere(const std::string& pluginPath, const std::string& name,
                                                  const std::string& text) {
    const Scenario scenario = ScenarioParser::parse(name, text);
    Session session(pluginPath);
    PluginAllocationFailures::enableFor(session);
    std::ostringstream transcript;
    std::ostringstream failures;
    TextRenderer renderer(transcript, failures, true);
    renderer.start(name, pluginPath);
    // The true argument checks properties after every command; the quiet renderer puts failures in
    // their own stream, which is returned.
    ScenarioRunner runner(session, renderer, true);
    if (runner.run(scenario).passed()) {
        return std::nullopt;
    }
    return failures.str();
}

// A run fails when it breaches a property and its scenario fails under
// lmhost --check too: what is printed must reproduce it there.
bool RandomRuns::fails(const std::vector<Action>& actions) const {
    const Checked checked = check(actions);
    // A run whose process ended is never accepted here, even though check lists a breach for it.
    return checked.processEnded.empty() && !checked.breaches.empty() && replay(checked.scenario).has_value();
}

int RandomRuns::reportBreach(std::uint64_t seed, std::size_t run, const Checked& found,
                             const std::vector<Action>& drawn, std::ostream& out, std::ostream& err) const {
    // out is flushed first so that earlier progress lines come before the report when both streams
    // share a terminal.
    out.flush();
    const std::string which = "lmhost: seed " + std::to_string(seed) + " (run " + std::to_string(run + 1) + " of " +
                              std::to_string(runs) + ")";
    if (!found.processEnded.empty()) {
        err << which << ": the run's process ended with " << found.processEnded
            << "; such a run is not shortened, and lmhost --random " << seed << " --steps " << steps
            << " runs it again\n";
        return LmhostCommand::kFailed;
    }
    err << which << " breached a property "
        << (found.stoppedEarly ? "after action " + std::to_string(found.applied) + " of " + std::to_string(drawn.size())
                               : "at the end of the run, after its " + counted(drawn.size(), "action", "actions"))
        << ":\n";
    for (const std::string& breach : found.breaches) {
        err << prefixed("  ", breach) << "\n";
    }
    const std::string origin = "# Found by lmhost --random " + std::to_string(seed) + " --steps " +
                               std::to_string(steps) + "; lmhost --check reproduces it.\n";
    // Keeps the actions up to and including the one that stopped the run; without an early stop
    // this is every drawn action.
    const std::vector<Action> failing(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(found.applied));
    // A prefix that does not fail on replay is written unshortened, with the scenario CheckedRun
    // recorded.
    if (!fails(failing)) {
        err << "lmhost: lmhost --check does not fail on the scenario of that run, so it was not shortened; here "
               "it is as the run had it\n";
        writeScenario(origin + found.scenario, out, err);
        return LmhostCommand::kFailed;
    }
    const std::vector<Action> shortest = shorten(failing, err);
    // The shortest run is checked again for its own breaches and scenario; each breach becomes "#
    // " comment lines under the origin line.
    const Checked shortened = check(shortest);
    std::string text = origin;
    for (const std::string& breach : shortened.breaches) {
        text += prefixed("# ", "breach: " + breach) + "\n";
    }
    text += shortened.scenario;
    err << "lmhost: the shortest failing run found takes " << shortest.size() << " of those " << failing.size()
        << " actions; lmhost --check reports on its scenario:\n"
        << prefixed("  ", replay(text).value_or(""));
    writeScenario(text, out, err);
    return LmhostCommand::kFailed;
}

// Each try runs the actions twice, so the tries are limited: a long run
// that fails late would take hours to shorten to the last action.
std::vector<Action> RandomRuns::shorten(const std::vector<Action>& failing, std::ostream& err) const {
    std::size_t actionsLeft = kMostShorteningActions;
    bool stopped = false;
    const RunShrinker::Fails stillFails = [this, &actionsLeft, &stopped](const std::vector<Action>& actions) {
        // Once a try would exceed the budget every later try returns false, so the shrinker keeps
        // its current best; with 500000 left, a 300000-action try leaves 200000 and a following
        // 250000-action try stops shortening.
        stopped = stopped || actions.size() > actionsLeft;
        if (stopped) {
            return false;
        }
        actionsLeft -= actions.size();
        return fails(actions);
    };
    // The shortest failing prefix is found first, then actions that are not needed are removed
    // from it.
    std::vector<Action> shortest =
        RunShrinker::withoutNeedlessActions(RunShrinker::shortestFailingPrefix(failing, stillFails), stillFails);
    if (stopped) {
        err << "lmhost: shortening stopped after trying runs of " << kMostShorteningActions
            << " actions in all; a shorter one may fail too\n";
    }
    return shortest;
}

void RandomRuns::writeScenario(const std::string& text, std::ostream& out, std::ostream& err) const {
    if (save) {
        // After close the stream state also covers errors while writing out the file; on failure
        // the text goes to standard output instead.
        std::ofstream file(*save, std::ios::binary);
        file << text;
        file.close();
        if (file) {
            err << "lmhost: the scenario is saved in " << *save << "\n";
            return;
        }
        err << "lmhost: cannot write the scenario to " << *save << "; it follows on standard output instead\n";
    } else {
        err << "lmhost: the scenario follows on standard output\n";
    }
    // err is flushed before the text so the notice comes before the scenario when both reach one
    // terminal.
    err.flush();
    out << text;
}

std::string RandomRuns::scenarioName() const { return save.value_or(kStandardOutputName); }

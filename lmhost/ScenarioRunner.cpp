/*
 * Drives a Session through a scenario's commands and renders each step through a
 * TranscriptRenderer. Each command opens a step that tags the transcript with its line. It then
 * either applies an action and checks its result, or matches an expectation against the entries
 * recorded since the previous block of expectations, using one cursor per stream. Failures pile up
 * in the outcome, and step runs no command once one exists. end shuts the plug-in down when
 * needed, checks the host contract and writes the summary. report follows each step, so entries
 * and failures are rendered once each, in order.
 */
#include "ScenarioRunner.h"

#include <algorithm>
#include <utility>

#include "KXPluginMain.h"

namespace {

// Names a stream in failure messages such as "expected a further bus event"; any stream not listed
// is called a host call.
const char* nounOf(TranscriptStream stream) {
    switch (stream) {
    case TranscriptStream::bus:
        return "bus event";
    case TranscriptStream::subscribe:
        return "subscription";
    case TranscriptStream::sameString:
        return "sameString call";
    default:
        return "host call";
    }
}

using Value = TranscriptEntry::Value;

constexpr char kLeftRunningHint[] =
    ": the scenario is manual and ends without shutting the plug-in down; add 'shutdown' at its end";

// Formats a PluginMain call as the transcript shows it, so a wrong result prints the expected and
// actual calls side by side with only the result differing.
std::string pluginMainLine(const std::string& caller, const std::string& selector, std::int32_t result) {
    return TranscriptEntry::hostCall(TranscriptEntry::HostCallShape::of(HostCallKind::pluginMain),
                                     {Value::text(caller), Value::text(selector)}, Value::number(result))
        .text();
}

}  // namespace

// Starts at the stream's cursor and walks past entries of other streams; returns entries.size()
// when the stream has nothing left. Example: cursor 2 over [host, bus, host, bus], looking for
// bus, gives index 3.
std::size_t ScenarioRunner::ExpectationMatcher::nextIndex(TranscriptStream stream) const noexcept {
    std::size_t index = cursors[slot(stream)];
    while (index < entries.size() && entries[index].stream != stream) {
        ++index;
    }
    return index;
}

const TranscriptEntry* ScenarioRunner::ExpectationMatcher::peek(TranscriptStream stream) const noexcept {
    const std::size_t index = nextIndex(stream);
    return index < entries.size() ? &entries[index] : nullptr;
}

const TranscriptEntry* ScenarioRunner::ExpectationMatcher::take(TranscriptStream stream) noexcept {
    const std::size_t index = nextIndex(stream);
    // Clamped so a miss (index equal to size) leaves the cursor at size; a hit at index 3 of 4
    // entries sets it to 4.
    cursors[slot(stream)] = std::min(index + 1, entries.size());
    return index < entries.size() ? &entries[index] : nullptr;
}

ScenarioRunner::ScenarioRunner(Session& driven, TranscriptRenderer& rendering, bool checkProperties)
    : session(driven), renderer(rendering) {
    if (checkProperties) {
        properties.emplace(session);
    }
    // A reaction's PluginMain call is checked where it runs, against the
    // line that staged it.
    session.observeReactions(
        [this](const Action& action, const Session::Outcome& reacted) { checkOutcome(currentLine, action, reacted); });
}

RunOutcome ScenarioRunner::run(const Scenario& scenario) {
    begin(scenario.manual);
    for (const Scenario::Command& command : scenario.commands) {
        // Stops at the first command that leaves a failure; end still runs.
        if (!step(command)) {
            break;
        }
    }
    return end();
}

void ScenarioRunner::begin(bool manualScenario) {
    manual = manualScenario;
    if (!manual) {
        startAutomatically();
    }
}

bool ScenarioRunner::step(const Scenario::Command& command) {
    if (!outcome.failures.empty()) {
        return false;
    }
    runCommand(command);
    return outcome.failures.empty();
}

void ScenarioRunner::startAutomatically() {
    beginStep(0, "automatic Startup, then idle notifications until the bus hook-up is done");
    const std::optional<std::int32_t> result = session.apply(Action::startup()).result;
    // A missing result also compares unequal to 0, so it fails too and is printed as 0.
    if (result != 0) {
        fail(0, "the automatic Startup returned " + std::to_string(result.value_or(0)) +
                    "; start the scenario with 'manual' to script a Startup that fails");
    } else if (!session.hookUp(kMostIdleNotifications)) {
        fail(0, "the bus hook-up was not done after " + std::to_string(kMostIdleNotifications) + " idle notifications");
    }
    report();
    // Keeps the startup and hook-up calls out of reach of the scenario's first expectations.
    matcher.skipAll();
}

RunOutcome ScenarioRunner::end() {
    shutDownIfRunning();
    if (session.transcript().lostEntries()) {
        fail(0, "lmhost ran out of memory while recording: the transcript misses calls");
        report();
    }
    checkHostContract();
    renderer.summary(outcome);
    return outcome;
}

// A manual scenario shuts the plug-in down itself; one that stopped at a
// failure is cleaned up all the same.
void ScenarioRunner::shutDownIfRunning() {
    const bool failed = !outcome.failures.empty();
    // Nothing to do when no Shutdown is awaited, or when a manual scenario ended without failure;
    // checkHostContract then adds a hint instead.
    if (!session.awaitingShutdown() || (manual && !failed)) {
        return;
    }
    beginStep(0, failed ? "Shutdown after the failure" : "automatic Shutdown");
    const std::optional<std::int32_t> result = session.apply(Action::shutdown()).result;
    // After an earlier failure, a bad Shutdown result adds no further failure.
    if (result != 0 && !failed) {
        fail(0, "the automatic Shutdown returned " + std::to_string(result.value_or(0)));
    }
    report();
}

// The end-of-run checks take the plug-in as shut down: what they find in a
// manual scenario that left it running is the scenario's omission as much as
// the plug-in's, so they say how to fix the scenario.
void ScenarioRunner::checkHostContract() {
    // The first foundDuringRun entries that finishRun returns are taken as those found during the
    // run; only the later ones, found at the end, get the hint when a manual scenario left the
    // plug-in running.
    const std::size_t foundDuringRun = session.host().violations().size();
    const bool leftRunning = manual && session.awaitingShutdown();
    std::vector<std::string> found = session.host().finishRun();
    for (std::size_t at = 0; at < found.size(); ++at) {
        if (leftRunning && at >= foundDuringRun) {
            found[at] += kLeftRunningHint;
        }
        renderer.violation(found[at]);
        outcome.violations.push_back(std::move(found[at]));
    }
}

// Expectations are about the commands since the previous expectation: the
// first command after one passes over whatever nobody expected before it.
void ScenarioRunner::runCommand(const Scenario::Command& command) {
    const bool expectation = command.kind != Scenario::Command::Kind::act;
    // Only the first action after an expectation clears the cursors, so act, act, expect lets the
    // expectation see the entries of both actions.
    if (!expectation && afterExpectation) {
        matcher.skipAll();
    }
    afterExpectation = expectation;
    beginStep(command.line, command.source);
    ++outcome.steps;
    switch (command.kind) {
    case Scenario::Command::Kind::act:
        act(command.line, command.action);
        break;
    case Scenario::Command::Kind::expectEntry:
        expectEntry(command);
        break;
    case Scenario::Command::Kind::expectNothing:
        expectNothing(command);
        break;
    }
    report();
}

void ScenarioRunner::act(std::size_t line, const Action& action) {
    // Set before apply so that reactions staged by this action report this line when they run.
    currentLine = line;
    checkOutcome(line, action, session.apply(action));
    if (properties) {
        for (const std::string& breach : properties->check(action)) {
            fail(line, "a property of the plug-in was breached: " + breach);
        }
    }
}

void ScenarioRunner::checkOutcome(std::size_t line, const Action& action, const Session::Outcome& result) {
    if (result.refused()) {
        fail(line, result.refusal);
        return;
    }
    // An action that names no result is expected to return 0.
    const std::int32_t expected = action.expectedResult.value_or(0);
    // Only PluginMain results are compared; a missing result counts as a mismatch and prints as 0.
    if (action.kind == Action::Kind::pluginMain && result.result != expected) {
        const std::int32_t actual = result.result.value_or(0);
        fail(line, "PluginMain returned " + std::to_string(actual) + " instead of " + std::to_string(expected),
             pluginMainLine(action.caller, action.selector, expected),
             pluginMainLine(action.caller, action.selector, actual));
    }
}

void ScenarioRunner::expectEntry(const Scenario::Command& command) {
    const TranscriptEntry& pattern = command.pattern;
    const std::string noun = nounOf(pattern.stream);
    // take moves the cursor even when the entry does not match, so the stream's next expectation
    // looks at the entry after it.
    const TranscriptEntry* actual = matcher.take(pattern.stream);
    if (actual == nullptr) {
        fail(command.line, "expected a further " + noun + ", but the plug-in made none", pattern.text(), "nothing");
    } else if (!TranscriptEntry::matches(pattern, *actual)) {
        fail(command.line, "the plug-in's next " + noun + " is not the expected one", pattern.text(), actual->text());
    } else {
        ++outcome.expectationsHeld;
    }
}

void ScenarioRunner::expectNothing(const Scenario::Command& command) {
    for (const TranscriptStream stream : kExpectableStreams) {
        // A pattern stream of none means every expectable stream; otherwise only the named one is
        // checked.
        if (command.pattern.stream != TranscriptStream::none && command.pattern.stream != stream) {
            continue;
        }
        // peek leaves the cursor where it is, and the first leftover entry found fails the
        // expectation.
        if (const TranscriptEntry* left = matcher.peek(stream)) {
            fail(command.line, std::string("expected no further ") + nounOf(stream) + ", but the plug-in made one",
                 "nothing", left->text());
            return;
        }
    }
    ++outcome.expectationsHeld;
}

// Only appended here; step and run read the list to decide whether to go on.
void ScenarioRunner::fail(std::size_t line, std::string message, std::string expected, std::string actual) {
    outcome.failures.push_back(RunFailure{line, std::move(message), std::move(expected), std::move(actual)});
}

void ScenarioRunner::beginStep(std::size_t line, const std::string& source) {
    session.transcript().setLine(line);
    renderer.step(line, source);
}

// Entries first, then what went wrong with them.
void ScenarioRunner::report() {
    const std::vector<TranscriptEntry>& entries = session.transcript().entries();
    // The counters remember what was already rendered, so each call renders only new entries, then
    // new failures.
    for (; reportedEntries < entries.size(); ++reportedEntries) {
        renderer.entry(entries[reportedEntries]);
    }
    for (; reportedFailures < outcome.failures.size(); ++reportedFailures) {
        renderer.failure(outcome.failures[reportedFailures]);
    }
}

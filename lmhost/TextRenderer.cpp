/*
 * Writes a run's progress as readable text. Start, steps, transcript entries and the summary go to
 * the output stream and are all left out when quiet. Failures, contract violations, errors and
 * warnings go to the error stream whatever quiet says. Start stores the scenario name that failure
 * later uses to place its message, so start has to come first. Every write to the error stream
 * flushes the output stream before it, so what was already reported appears ahead of the message
 * when both streams reach one terminal.
 */
#include "TextRenderer.h"

#include <iomanip>

namespace {

// As a compiler names a place: the file alone, or the file and the line.
std::string located(const std::string& scenario, std::size_t line) {
    return line == 0 ? scenario : scenario + ":" + std::to_string(line);
}

// Only a count of exactly one takes the singular: counted(0, "step", "steps") gives "0 steps", and
// counted(1, ...) gives "1 step".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

TextRenderer::TextRenderer(std::ostream& output, std::ostream& errors, bool quietly)
    : out(output), err(errors), quiet(quietly) {}

std::string TextRenderer::location(std::size_t line) const { return located(scenario, line); }

void TextRenderer::start(const std::string& scenarioName, const std::string& plugin) {
    scenario = scenarioName;
    if (!quiet) {
        out << "lmhost: scenario " << scenario << ", plug-in " << plugin << "\n";
    }
}

void TextRenderer::step(std::size_t line, const std::string& source) {
    if (quiet) {
        return;
    }
    if (line == 0) {
        out << "-- " << source << "\n";
    } else {
        out << location(line) << "  " << source << "\n";
    }
    out.flush();
}

void TextRenderer::entry(const TranscriptEntry& entry) {
    if (!quiet) {
        // Pads actor names to ten columns so that the texts line up; a longer name is printed
        // whole and pushes its text to the right.
        out << "   " << std::left << std::setw(10) << entry.actorName() << entry.text() << "\n";
        // Someone may be watching a scenario typed line by line.
        out.flush();
    }
}

void TextRenderer::failure(const RunFailure& failure) {
    out.flush();
    err << location(failure.line) << ": " << failure.message << "\n";
    // Only a failure that compares two values fills in expected; when expected is empty, actual is
    // left out too.
    if (!failure.expected.empty()) {
        err << "  expected: " << failure.expected << "\n";
        err << "  actual:   " << failure.actual << "\n";
    }
    err.flush();
}

void TextRenderer::violation(const std::string& message) {
    out.flush();
    err << "lmhost: host contract violated: " << message << "\n";
    err.flush();
}

void TextRenderer::summary(const RunOutcome& outcome) {
    if (quiet) {
        return;
    }
    const std::string run = counted(outcome.steps, "step", "steps") + ", " +
                            counted(outcome.expectationsHeld, "expectation", "expectations") + " held";
    const std::string skipped = counted(outcome.skippedLines, "malformed line", "malformed lines") + " skipped";
    // There are three outcomes: a clean pass, a pass with skipped lines, or failure.
    if (outcome.passedWhole()) {
        out << "lmhost: passed: " << run << ", host contract kept\n";
    } else if (outcome.passed()) {
        // Not "passed": the skipped lines make the exit status 2.
        out << "lmhost: " << skipped << "; the rest passed: " << run << ", host contract kept\n";
    } else {
        out << "lmhost: FAILED: " << counted(outcome.failures.size(), "failure", "failures") << ", "
            << counted(outcome.violations.size(), "host contract violation", "host contract violations") << " (" << run
            << ")" << (outcome.skippedLines == 0 ? "" : "; " + skipped) << "\n";
    }
    out.flush();
}

void TextRenderer::error(const std::string& scenarioName, std::size_t line, const std::string& message) {
    out.flush();
    // With no scenario name there is no place to point at, so the program's own name prefixes the
    // message.
    if (scenarioName.empty()) {
        err << "lmhost: " << message << "\n";
    } else {
        err << located(scenarioName, line) << ": " << message << "\n";
    }
    err.flush();
}

void TextRenderer::warning(const std::string& scenarioName, std::size_t line, const std::string& message) {
    out.flush();
    err << located(scenarioName, line) << ": warning: " << message << "\n";
    err.flush();
}

#include "JsonLinesRenderer.h"

#include "ScenarioQuoting.h"

namespace {

std::string unicodeEscape(unsigned char byte) {
    constexpr char digits[] = "0123456789abcdef";
    return std::string("\\u00") + digits[byte >> 4] + digits[byte & 0x0F];
}

// Null, numbers and booleans read the same in JSON as in a scenario.
std::string valueOf(const TranscriptEntry::Value& value) {
    using Kind = TranscriptEntry::Value::Kind;
    // Text and word values are written as JSON strings of their raw characters; every other kind
    // reuses its scenario spelling as a bare JSON token.
    const bool holdsCharacters = value.kind() == Kind::text || value.kind() == Kind::word;
    return holdsCharacters ? JsonLinesRenderer::quoted(value.characters()) : value.text();
}

// Appends ,"name":json to an object being built without its closing brace.
void add(std::string& object, const std::string& name, const std::string& json) {
    object += "," + JsonLinesRenderer::quoted(name) + ":" + json;
}

void addFields(std::string& object, const std::vector<TranscriptEntry::Field>& fields) {
    for (const TranscriptEntry::Field& field : fields) {
        add(object, field.name, valueOf(field.value));
    }
}

// The kind is pasted in without quoting, so it must be a plain literal such as "call"; the object
// stays open so that add can append fields and write can close it.
std::string record(const char* kind) { return "{\"record\":\"" + std::string(kind) + "\""; }

// A message about a scenario line; scenario and line are null where unknown.
std::string placedMessage(const char* kind, const std::string& scenario, std::size_t line, const std::string& message) {
    std::string object = record(kind);
    add(object, "scenario", scenario.empty() ? "null" : JsonLinesRenderer::quoted(scenario));
    add(object, "line", line == 0 ? "null" : std::to_string(line));
    add(object, "message", JsonLinesRenderer::quoted(message));
    return object;
}

}  // namespace

JsonLinesRenderer::JsonLinesRenderer(std::ostream& output, bool quietly) : out(output), quiet(quietly) {}

std::string JsonLinesRenderer::quoted(const std::string& text) { return ScenarioQuoting::quoted(text, unicodeEscape); }

void JsonLinesRenderer::write(const std::string& object) {
    // Flushed after every record so that a reading tool gets each line as soon as it is written,
    // even while a typed scenario waits for its next line.
    out << object << "}\n";
    out.flush();
}

void JsonLinesRenderer::start(const std::string& scenarioName, const std::string& plugin) {
    // Stored before the quiet check, so failure records still name the scenario in a quiet run.
    scenario = scenarioName;
    if (quiet) {
        return;
    }
    std::string object = record("start");
    add(object, "scenario", quoted(scenario));
    add(object, "plugin", quoted(plugin));
    write(object);
}

void JsonLinesRenderer::step(std::size_t line, const std::string& source) {
    if (quiet) {
        return;
    }
    std::string object = record("step");
    add(object, "line", std::to_string(line));
    add(object, "source", quoted(source));
    write(object);
}

void JsonLinesRenderer::entry(const TranscriptEntry& entry) {
    if (quiet) {
        return;
    }
    std::string object = record("call");
    add(object, "line", std::to_string(entry.line));
    add(object, "from", quoted(entry.actorName()));
    add(object, "to", quoted(entry.calleeName()));
    add(object, "call", quoted(entry.call));
    addFields(object, entry.arguments);
    // A present result is written as one more field after the arguments; wrapping it in a
    // one-element vector lets addFields reuse its loop.
    if (entry.result) {
        addFields(object, {*entry.result});
    }
    addFields(object, entry.details);
    write(object);
}

void JsonLinesRenderer::failure(const RunFailure& failure) {
    std::string object = record("failure");
    add(object, "scenario", quoted(scenario));
    add(object, "line", std::to_string(failure.line));
    add(object, "message", quoted(failure.message));
    // Expected and actual appear together, and only when the failure recorded an expected text.
    if (!failure.expected.empty()) {
        add(object, "expected", quoted(failure.expected));
        add(object, "actual", quoted(failure.actual));
    }
    write(object);
}

void JsonLinesRenderer::violation(const std::string& message) {
    std::string object = record("violation");
    add(object, "message", quoted(message));
    write(object);
}

void JsonLinesRenderer::summary(const RunOutcome& outcome) {
    if (quiet) {
        return;
    }
    std::string object = record("summary");
    // passed is true only when the outcome passedWhole; the fields that follow are raw counts and
    // sizes.
    add(object, "passed", outcome.passedWhole() ? "true" : "false");
    add(object, "steps", std::to_string(outcome.steps));
    add(object, "expectationsHeld", std::to_string(outcome.expectationsHeld));
    add(object, "failures", std::to_string(outcome.failures.size()));
    add(object, "violations", std::to_string(outcome.violations.size()));
    add(object, "skippedLines", std::to_string(outcome.skippedLines));
    write(object);
}

void JsonLinesRenderer::error(const std::string& scenarioName, std::size_t line, const std::string& message) {
    write(placedMessage("error", scenarioName, line, message));
}

void JsonLinesRenderer::warning(const std::string& scenarioName, std::size_t line, const std::string& message) {
    write(placedMessage("warning", scenarioName, line, message));
}

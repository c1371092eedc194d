/*
 * Turns host calls, bus dispatches and subscriptions into TranscriptEntry values, writes them as
 * scenario text, and matches expected entries against recorded ones. A table of shapes gives each
 * host call kind its parameter names, argument kinds and result name, and fromHostCall walks that
 * table to pull values out of a HostCall. Values keep null, text, word, number and boolean apart,
 * so text() writes each one as the scenario parser reads it. matches() compares by value only and
 * checks only the details a pattern lists.
 */
#include "TranscriptEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "LMEventCatalogue.h"
#include "ScenarioQuoting.h"

namespace {

using Value = TranscriptEntry::Value;
using Field = TranscriptEntry::Field;
using Shape = TranscriptEntry::HostCallShape;
using Argument = Shape::Argument;

const std::vector<Shape>& shapes() {
    // Text arguments are taken from call.texts in the order listed here. Only sameString has a
    // boolean result; notify's empty result name means no result is shown.
    static const std::vector<Shape> all = {
        {HostCallKind::fetchSuite, {{"name", Argument::text}, {"version", Argument::version}}, "status", false},
        {HostCallKind::returnSuite, {{"name", Argument::text}, {"version", Argument::version}}, "status", false},
        {HostCallKind::sameString, {{"value", Argument::text}, {"literal", Argument::text}}, "result", true},
        {HostCallKind::lookupEventID, {{"name", Argument::text}}, "status", false},
        {HostCallKind::addNotifier,
         {{"plugin", Argument::plugin},
          {"eventID", Argument::eventID},
          {"notifier", Argument::notifier},
          {"userData", Argument::userData}},
         "status",
         false},
        {HostCallKind::removeNotifier, {{"plugin", Argument::plugin}, {"eventID", Argument::eventID}}, "status", false},
        {HostCallKind::pluginMain, {{"caller", Argument::text}, {"selector", Argument::text}}, "result", false},
        {HostCallKind::notify, {{"eventID", Argument::eventID}, {"notifier", Argument::notifier}}, "", false},
    };
    return all;
}

// PluginMain and notify are the host calling the plug-in; every other kind is the plug-in calling
// the host.
bool isHostsOwnCall(HostCallKind kind) { return kind == HostCallKind::pluginMain || kind == HostCallKind::notify; }

// sameString gets its own stream, apart from the other host calls, and the host's own calls get
// none.
TranscriptStream streamOf(HostCallKind kind) {
    if (isHostsOwnCall(kind)) {
        return TranscriptStream::none;
    }
    return kind == HostCallKind::sameString ? TranscriptStream::sameString : TranscriptStream::host;
}

TranscriptEntry skeleton(TranscriptActor actor, TranscriptStream stream, const char* call) {
    TranscriptEntry entry;
    entry.actor = actor;
    entry.stream = stream;
    entry.call = call;
    return entry;
}

// Shown only when set: the plug-in always subscribes with null.
Field userDataDetail(const void* userData) {
    // The third member only decides whether text() shows the field; matching compares it
    // regardless.
    return {"userData", Value::address(TranscriptEntry::addressOf(userData)), userData != nullptr};
}

// What the shape leaves out but a reader may need: the id a lookup found,
// and whom a notification reached.
std::vector<Field> hostCallDetails(const HostCall& call, const Value& plugin) {
    // A failed lookup gets no eventID detail. notify carries its plugin but never shows it.
    if (call.kind == HostCallKind::lookupEventID && call.status == 0) {
        return {{"eventID", Value::number(call.eventID)}};
    }
    if (call.kind == HostCallKind::notify) {
        return {{"plugin", plugin, false},
                {"userData", Value::address(TranscriptEntry::addressOf(call.userData)), call.userData != nullptr}};
    }
    return {};
}

Value hostCallArgument(const HostCall& call, Argument kind, const Value& plugin, const Value& notifier,
                       std::size_t& nextText) {
    switch (kind) {
    case Argument::text:
        // nextText advances through call.texts across text parameters, and a missing text shows as
        // null. Example: sameString with texts {"a"} gives value "a" and literal null.
        return Value::textOrNull(nextText < call.texts.size() ? call.texts[nextText++] : std::nullopt);
    case Argument::version:
        return Value::number(call.version);
    case Argument::eventID:
        return Value::number(call.eventID);
    case Argument::plugin:
        return plugin;
    case Argument::notifier:
        return notifier;
    case Argument::userData:
        return Value::address(TranscriptEntry::addressOf(call.userData));
    }
    return Value::null();
}

std::optional<Value> hostCallResult(const Shape& shape, std::int32_t status) {
    // An empty result name means the call has no result.
    if (*shape.resultName == '\0') {
        return std::nullopt;
    }
    // Example: a sameString status of 5 shows true and 0 shows false; other calls show the number.
    return shape.booleanResult ? Value::boolean(status != 0) : Value::number(status);
}

bool isSenderApp(const char* senderApp) {
    // A null sender is not the app's, so it is shown as a detail.
    return senderApp != nullptr && std::strcmp(senderApp, LMEventCatalogue::kSenderApp) == 0;
}

}  // namespace

Value Value::textOrNull(const std::optional<std::string>& characters) {
    return characters ? text(*characters) : null();
}

Value Value::textOrNull(const char* characters) { return characters ? text(characters) : null(); }

// A type that reads back as a bare word is written unquoted, anything else quoted, and a null
// pointer as null.
Value Value::name(const char* characters) {
    if (characters != nullptr && ScenarioQuoting::isBareWord(characters)) {
        return word(characters);
    }
    return textOrNull(characters);
}

Value Value::address(std::uintptr_t pointer) {
    if (pointer == 0) {
        return null();
    }
    // Room for "0x", two hex digits per pointer byte and the terminator.
    char digits[2 + 2 * sizeof(pointer) + 1];
    std::snprintf(digits, sizeof(digits), "0x%llx", static_cast<unsigned long long>(pointer));
    return word(digits);
}

std::string Value::text() const {
    switch (valueKind) {
    case Kind::null:
        return "null";
    case Kind::text:
        return ScenarioQuoting::quoted(chars);
    case Kind::word:
        return chars;
    case Kind::number:
        return std::to_string(integer);
    case Kind::boolean:
        return integer != 0 ? "true" : "false";
    }
    return "?";
}

bool Value::operator==(const Value& other) const noexcept {
    // A value holding characters equals only another holding the same characters, whatever their
    // kinds; otherwise kind and integer must both agree.
    if (holdsCharacters() || other.holdsCharacters()) {
        return holdsCharacters() && other.holdsCharacters() && chars == other.chars;
    }
    return valueKind == other.valueKind && integer == other.integer;
}

Value Value::labelled(std::uintptr_t pointer, std::uintptr_t labelledPointer, const char* label) {
    // The label replaces only a non-null pointer equal to the labelled one; a null pointer stays
    // null through address().
    return pointer == labelledPointer && pointer != 0 ? word(label) : address(pointer);
}

Value Value::pluginReference(const KXPlugin* reference, const KXPlugin* hostsOwn) {
    return labelled(TranscriptEntry::addressOf(reference), TranscriptEntry::addressOf(hostsOwn), "plugin");
}

// An unknown kind falls back to the first shape instead of failing.
const Shape& Shape::of(HostCallKind kind) {
    for (const Shape& shape : shapes()) {
        if (shape.kind == kind) {
            return shape;
        }
    }
    return shapes().front();
}

std::vector<const Shape*> Shape::pluginCalls() {
    std::vector<const Shape*> calls;
    for (const Shape& shape : shapes()) {
        if (!isHostsOwnCall(shape.kind)) {
            calls.push_back(&shape);
        }
    }
    return calls;
}

// Searches the plug-in's calls only, so the names of PluginMain and notify give null.
const Shape* Shape::ofPluginCall(const std::string& name) {
    for (const Shape* shape : pluginCalls()) {
        if (name == nameOf(shape->kind)) {
            return shape;
        }
    }
    return nullptr;
}

TranscriptEntry TranscriptEntry::pluginDispatch(const cflx::event::Event* event) {
    TranscriptEntry entry = skeleton(TranscriptActor::plugin, TranscriptStream::bus, "DispatchEvent");
    // A null event is recorded with null fields and a null record detail instead of being
    // dereferenced.
    if (event == nullptr) {
        entry.arguments = {{"eventType", Value::null()}, {"payload", Value::null()}};
        entry.details = {{"record", Value::null()}};
        return entry;
    }
    entry.arguments = {{"eventType", Value::name(event->eventType)}, {"payload", Value::textOrNull(event->payload)}};
    // A detail is shown only where it differs from the usual dispatch: another sender app, a
    // sender extension, or a non-zero mode.
    entry.details = {
        {"senderApp", Value::textOrNull(event->senderApp), !isSenderApp(event->senderApp)},
        {"senderExtension", Value::textOrNull(event->senderExtension), event->senderExtension != nullptr},
        {"deliveryMode", Value::number(event->deliveryMode), event->deliveryMode != 0},
    };
    return entry;
}

TranscriptEntry TranscriptEntry::expectedDispatch(const std::string& eventType,
                                                  const std::optional<std::string>& payload) {
    // Built as the plug-in should dispatch it, so matches() requires the recorded dispatch to
    // carry the same sender app, sender extension and delivery mode details as this record.
    const cflx::event::Event record{eventType.c_str(), 0, LMEventCatalogue::kSenderApp, nullptr,
                                    payload ? payload->c_str() : nullptr};
    return pluginDispatch(&record);
}

TranscriptEntry TranscriptEntry::extensionDispatch(const cflx::event::Event& event) {
    TranscriptEntry entry = skeleton(TranscriptActor::extension, TranscriptStream::none, "DispatchEvent");
    entry.arguments = {{"eventType", Value::name(event.eventType)},
                       {"senderExtension", Value::textOrNull(event.senderExtension)},
                       {"payload", Value::textOrNull(event.payload)}};
    // Neither detail is shown, because the send line states only type, extension and payload.
    entry.details = {{"senderApp", Value::textOrNull(event.senderApp), false},
                     {"deliveryMode", Value::number(event.deliveryMode), false}};
    return entry;
}

TranscriptEntry TranscriptEntry::subscription(const char* eventType, Value handler, const void* userData,
                                              std::int32_t status) {
    TranscriptEntry entry = skeleton(TranscriptActor::plugin, TranscriptStream::subscribe, "AddEventListener");
    entry.arguments = {{"eventType", Value::name(eventType)}};
    entry.result = Field{"status", Value::number(status)};
    entry.details = {{"handler", std::move(handler), false}, userDataDetail(userData)};
    return entry;
}

TranscriptEntry TranscriptEntry::expectedSubscription(const std::string& eventType, std::int32_t status) {
    // Dropping the handler detail lets the pattern match whichever handler subscribed; only a null
    // userData is required.
    TranscriptEntry entry = subscription(eventType.c_str(), Value::null(), nullptr, status);
    entry.details = {userDataDetail(nullptr)};
    return entry;
}

TranscriptEntry TranscriptEntry::hostCall(const HostCallShape& shape, std::vector<Value> arguments,
                                          std::optional<Value> result) {
    const TranscriptActor actor = isHostsOwnCall(shape.kind) ? TranscriptActor::host : TranscriptActor::plugin;
    TranscriptEntry entry = skeleton(actor, streamOf(shape.kind), nameOf(shape.kind));
    // Arguments beyond the shape's parameters are dropped, and a short argument list yields a
    // short entry.
    for (std::size_t at = 0; at < arguments.size() && at < shape.parameters.size(); ++at) {
        entry.arguments.push_back({shape.parameters[at].name, std::move(arguments[at])});
    }
    if (result) {
        entry.result = Field{shape.resultName, std::move(*result)};
    }
    return entry;
}

TranscriptEntry TranscriptEntry::fromHostCall(const HostCall& call, const Value& plugin, const Value& notifier) {
    const Shape& shape = Shape::of(call.kind);
    std::vector<Value> arguments;
    std::size_t nextText = 0;
    for (const Shape::Parameter& parameter : shape.parameters) {
        arguments.push_back(hostCallArgument(call, parameter.kind, plugin, notifier, nextText));
    }
    TranscriptEntry entry = hostCall(shape, std::move(arguments), hostCallResult(shape, call.status));
    entry.details = hostCallDetails(call, plugin);
    return entry;
}

std::string TranscriptEntry::text() const {
    // Example: a sameString with value "a", literal "b" and status 0 writes its keyword, then "a"
    // "b" -> false, then any shown details.
    std::string written = keyword();
    for (const Field& argument : arguments) {
        written += " " + argument.value.text();
    }
    if (result) {
        written += " -> " + result->value.text();
    }
    return written + shownDetails();
}

const char* TranscriptEntry::actorName() const noexcept {
    switch (actor) {
    case TranscriptActor::host:
        return "host";
    case TranscriptActor::extension:
        return "extension";
    case TranscriptActor::plugin:
        return "plug-in";
    }
    return "?";
}

const char* TranscriptEntry::calleeName() const noexcept {
    if (toHost()) {
        return "host";
    }
    // An extension's send goes to the bus, and the host's own calls go to the plug-in.
    return toBus() || actor == TranscriptActor::extension ? "bus" : "plug-in";
}

const char* TranscriptEntry::streamName(TranscriptStream stream) noexcept {
    switch (stream) {
    case TranscriptStream::bus:
        return "bus";
    case TranscriptStream::subscribe:
        return "subscribe";
    case TranscriptStream::host:
        return "host";
    case TranscriptStream::sameString:
        return "sameString";
    case TranscriptStream::none:
        break;
    }
    return "";
}

// The scenario command that a line reads as: `host CALL`, `bus`, `subscribe`,
// `send`, or the host's own call by name.
std::string TranscriptEntry::keyword() const {
    // The host and sameString streams both read as host CALL; bus and subscribe read as their
    // stream names.
    if (toHost()) {
        return "host " + call;
    }
    if (toBus()) {
        return streamName(stream);
    }
    return actor == TranscriptActor::extension ? "send" : call;
}

// The plug-in's calls into the host's suites, and onto the bus.
bool TranscriptEntry::toHost() const noexcept {
    return stream == TranscriptStream::host || stream == TranscriptStream::sameString;
}

bool TranscriptEntry::toBus() const noexcept {
    return stream == TranscriptStream::bus || stream == TranscriptStream::subscribe;
}

std::string TranscriptEntry::shownDetails() const {
    std::string shown;
    for (const Field& detail : details) {
        if (detail.shownInText) {
            // Shown details are joined with commas inside one parenthesis, for example (senderApp
            // null, deliveryMode 2); with none shown there is no suffix.
            shown += (shown.empty() ? "" : ", ") + detail.name + " " + detail.value.text();
        }
    }
    return shown.empty() ? "" : " (" + shown + ")";
}

namespace {

bool sameValues(const std::vector<TranscriptEntry::Field>& expected,
                const std::vector<TranscriptEntry::Field>& actual) {
    // The four-iterator std::equal also requires equal lengths. Field names are not compared, only
    // values in order.
    return std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      [](const TranscriptEntry::Field& left, const TranscriptEntry::Field& right) {
                          return left.value == right.value;
                      });
}

bool sameResult(const std::optional<TranscriptEntry::Field>& expected,
                const std::optional<TranscriptEntry::Field>& actual) {
    // Both absent matches; one present and one absent does not.
    return expected.has_value() == actual.has_value() && (!expected || expected->value == actual->value);
}

bool carries(const std::vector<TranscriptEntry::Field>& details, const TranscriptEntry::Field& required) {
    return std::any_of(details.begin(), details.end(), [&required](const TranscriptEntry::Field& detail) {
        return detail.name == required.name && detail.value == required.value;
    });
}

}  // namespace

bool TranscriptEntry::matches(const TranscriptEntry& pattern, const TranscriptEntry& actual) {
    // Stream and call must agree, and arguments and result must match by value. Details are a
    // subset check: each detail in the pattern must appear by name and value in the actual entry,
    // and extra actual details are ignored.
    return pattern.stream == actual.stream && pattern.call == actual.call &&
           sameValues(pattern.arguments, actual.arguments) && sameResult(pattern.result, actual.result) &&
           std::all_of(pattern.details.begin(), pattern.details.end(),
                       [&actual](const Field& required) { return carries(actual.details, required); });
}

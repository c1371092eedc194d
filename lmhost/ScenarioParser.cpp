#include "ScenarioParser.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "EventCatalogue.h"
#include "EventTypeHint.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"
#include "ScenarioQuoting.h"
#include "StatusScript.h"

namespace {

using Value = TranscriptEntry::Value;

// Event ids span the whole uint32 range; read as int64 so 0xFFFFFFFF fits before the cast.
constexpr std::int64_t kHighestEventID = 0xFFFFFFFF;
// The status 'bus fail TYPE' uses when none is written; it must be non-zero, as busFail enforces.
constexpr std::int32_t kDefaultSubscriptionFailure = 1;
// Upper bound for N in 'memory fail N'.
constexpr std::int64_t kMostAllocations = 1000000;

std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    // Trims spaces and tabs at both ends: "  a b\t" gives "a b"; an all-blank line gives "".
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::string withoutCarriageReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Some editors start a UTF-8 file with one; it is invisible, so a message
// about the word it sticks to would not show the culprit.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string withoutByteOrderMark(const std::string& firstLine) {
    const std::string mark = kByteOrderMark;
    // Only an exact three-byte prefix is removed; anything else is returned unchanged.
    return firstLine.compare(0, mark.size(), mark) == 0 ? firstLine.substr(mark.size()) : firstLine;
}

// Keywords as a reader lists them: "a, b or c".
std::string listed(const std::vector<std::string>& keywords) {
    std::string names;
    for (std::size_t at = 0; at < keywords.size(); ++at) {
        // {"a","b","c"} gives "a, b or c", one keyword gives just it, and none gives "".
        names += (at == 0 ? "" : at + 1 == keywords.size() ? " or " : ", ") + keywords[at];
    }
    return names;
}

std::string pluginCallNames() {
    std::vector<std::string> names;
    for (const TranscriptEntry::HostCallShape* shape : TranscriptEntry::HostCallShape::pluginCalls()) {
        names.emplace_back(nameOf(shape->kind));
    }
    return listed(names);
}

std::string expectableStreamNames() {
    std::vector<std::string> names;
    for (const TranscriptStream stream : kExpectableStreams) {
        names.emplace_back(TranscriptEntry::streamName(stream));
    }
    return listed(names);
}

}  // namespace

std::string ScenarioParser::namesOf(const std::vector<Subcommand>& choices) {
    std::vector<std::string> names;
    for (const Subcommand& choice : choices) {
        names.emplace_back(choice.name);
    }
    return listed(names);
}

const ScenarioParser::Subcommand* ScenarioParser::find(const std::vector<Subcommand>& choices,
                                                       const std::string& keyword) {
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [&keyword](const Subcommand& choice) { return keyword == choice.name; });
    return found == choices.end() ? nullptr : &*found;
}

// What a host or a bus may do from inside one of its own calls: anything
// that calls into the plug-in.
const std::vector<ScenarioParser::Subcommand>& ScenarioParser::reactions() {
    // Built once on first use; the pointers are to the handlers below, called with this by
    // parseLine and reaction.
    static const std::vector<Subcommand> table = {
        {"startup", &ScenarioParser::parseStartup}, {"shutdown", &ScenarioParser::parseShutdown},
        {"call", &ScenarioParser::parseCall},       {"idle", &ScenarioParser::parseIdle},
        {"fire", &ScenarioParser::parseFire},       {"send", &ScenarioParser::parseSend},
        {"add", &ScenarioParser::parseAdd},         {"remove", &ScenarioParser::parseRemove},
        {"ping", &ScenarioParser::parsePing},       {"list", &ScenarioParser::parseList},
    };
    return table;
}

// Every command but `manual`, which is read on its own, in the order the
// documentation gives them: the calls into the plug-in, then the staging.
const std::vector<ScenarioParser::Subcommand>& ScenarioParser::commands() {
    static const std::vector<Subcommand> table = [] {
        // Starts from reactions so every reaction keyword is also a top-level command, then adds
        // the staging and expectation commands that cannot run inside a call.
        std::vector<Subcommand> all = reactions();
        all.insert(all.end(), {
                                  {"host", &ScenarioParser::parseHost},
                                  {"bus", &ScenarioParser::parseBus},
                                  {"unload", &ScenarioParser::parseUnload},
                                  {"load", &ScenarioParser::parseLoad},
                                  {"memory", &ScenarioParser::parseMemory},
                                  {"expect", &ScenarioParser::parseExpect},
                              });
        return all;
    }();
    return table;
}

// idle is bound before any line, so 'idle' and 'fire idle' work from the start. A 'host event idle
// N' line replaces the binding for later lines.
ScenarioParser::ScenarioParser(const std::string& name) : hostEvents{{"idle", Host::kDefaultIdleEventID}} {
    scenario.name = name;
}

Scenario ScenarioParser::parse(const std::string& name, const std::string& text) {
    ScenarioParser parser(name);
    std::size_t number = 1;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (std::optional<Command> command = parser.parseLine(text.substr(start, end - start), number)) {
            parser.scenario.commands.push_back(std::move(*command));
        }
        start = end + 1;
    }
    return std::move(parser.scenario);
}

std::optional<Scenario::Command> ScenarioParser::parseLine(const std::string& text, std::size_t number) {
    const std::string source = withoutCarriageReturn(number == 1 ? withoutByteOrderMark(text) : text);
    // eventType appends here while the handlers run, so the list must start empty for each line.
    lineWarnings.clear();
    ScenarioLexer line(source, number);
    if (line.atEnd()) {
        return std::nullopt;
    }
    const std::string keyword = line.word("a command");
    // manual is a flag on the scenario, not a command, so no Command comes back for it.
    if (keyword == "manual") {
        parseManual(line);
        return std::nullopt;
    }
    const Subcommand* const parser = find(commands(), keyword);
    if (parser == nullptr) {
        line.fail("unknown command '" + keyword + "'; expected manual, " + namesOf(commands()));
    }
    Command command;
    command.line = number;
    command.source = trimmed(source);
    (this->*parser->parser)(line, command);
    // Runs after the handler so any token it left unread is refused, e.g. 'unload now'.
    line.end();
    command.warnings = std::move(lineWarnings);
    // A name is registered only once its line parsed in full, so a line cannot use a name it
    // defines; a later definition of the same name replaces it.
    if (command.action.kind == Action::Kind::defineHostEvent) {
        hostEvents[command.action.eventName] = command.action.eventID;
    }
    // Blank and comment-only lines return before this, so 'manual' may still follow them.
    commandSeen = true;
    return command;
}

void ScenarioParser::parseManual(ScenarioLexer& line) {
    // Refuses both a second 'manual' and one after any command.
    if (scenario.manual || commandSeen) {
        line.fail("'manual' must come before every other command");
    }
    line.end();
    scenario.manual = true;
}

void ScenarioParser::pluginMain(ScenarioLexer& line, Command& command, const char* selector) {
    command.action.kind = Action::Kind::pluginMain;
    command.action.caller = kKXInterfaceCaller;
    command.action.selector = selector;
    // Without '-> STATUS' the call is expected to return 0.
    command.action.expectedResult = line.arrowStatus("the result PluginMain must return").value_or(0);
}

void ScenarioParser::parseStartup(ScenarioLexer& line, Command& command) {
    pluginMain(line, command, kKXStartupSelector);
}

void ScenarioParser::parseShutdown(ScenarioLexer& line, Command& command) {
    pluginMain(line, command, kKXShutdownSelector);
}

void ScenarioParser::parseCall(ScenarioLexer& line, Command& command) {
    const std::string caller = line.text("the caller after 'call'");
    const std::string selector = line.text("the selector after the caller");
    pluginMain(line, command, selector.c_str());
    // pluginMain sets the default caller, so the caller read from the line has to be assigned
    // after it.
    command.action.caller = caller;
}

void ScenarioParser::parseIdle(ScenarioLexer&, Command& command) {
    command.action.kind = Action::Kind::fire;
    // Uses whatever id idle is bound to when this line is parsed; at cannot miss, since the entry
    // is seeded in the constructor.
    command.action.eventID = hostEvents.at("idle");
}

void ScenarioParser::parseFire(ScenarioLexer& line, Command& command) {
    command.action.kind = Action::Kind::fire;
    // Takes either a number or a name defined earlier by 'host event'.
    command.action.eventID = eventID(line, "an event id or host event name after 'fire'");
}

void ScenarioParser::request(Command& command, std::string type, std::optional<std::string> sender,
                             std::optional<std::string> payload) {
    command.action.kind = Action::Kind::send;
    command.action.request = Action::Request{std::move(type), std::move(sender), std::move(payload)};
}

void ScenarioParser::parseSend(ScenarioLexer& line, Command& command) {
    // Sender and payload are each required, and each may be null.
    std::string type = eventType(line.text("the event type after 'send'"));
    std::optional<std::string> sender = line.textOrNull("the sender extension after the event type");
    std::optional<std::string> payload = line.textOrNull("the payload after the sender extension");
    request(command, std::move(type), std::move(sender), std::move(payload));
}

void ScenarioParser::listenerRequest(ScenarioLexer& line, Command& command, const char* type,
                                     const std::string& keyword) {
    std::optional<std::string> sender = line.textOrNull("the sender extension after '" + keyword + "'");
    std::optional<std::string> event = line.textOrNull("the event text after the sender extension");
    request(command, type, std::move(sender), std::move(event));
}

void ScenarioParser::parseAdd(ScenarioLexer& line, Command& command) {
    listenerRequest(line, command, LMEventCatalogue::kAddEventListener, "add");
}

void ScenarioParser::parseRemove(ScenarioLexer& line, Command& command) {
    listenerRequest(line, command, LMEventCatalogue::kRemoveEventListener, "remove");
}

void ScenarioParser::parsePing(ScenarioLexer& line, Command& command) {
    // A bare 'ping' gives a null sender like 'ping null'; the payload is an empty string, not
    // null.
    std::optional<std::string> sender =
        line.atEnd() ? std::nullopt : line.textOrNull("the sender extension after 'ping'");
    request(command, LMEventCatalogue::kPingRequest, std::move(sender), std::string());
}

void ScenarioParser::parseList(ScenarioLexer& line, Command& command) {
    std::optional<std::string> sender = line.textOrNull("the sender extension after 'list'");
    // Unlike ping, list needs a sender token, though it may be null.
    request(command, LMEventCatalogue::kListEventsRequest, std::move(sender), std::string());
}

// `host`, `bus` and `expect` are followed by a word that picks the command.
void ScenarioParser::parseSubcommand(ScenarioLexer& line, Command& command, const std::string& keyword,
                                     const std::vector<Subcommand>& choices) {
    // The same names text serves both the read and the failure message, listing the choices.
    const std::string names = namesOf(choices);
    const std::string what = line.word(names + " after '" + keyword + "'");
    const Subcommand* const choice = find(choices, what);
    if (choice == nullptr) {
        // Reached when the word is read but is not one of the choices, e.g. 'host stat'.
        line.fail("expected " + names + " after '" + keyword + "', found '" + what + "'");
    }
    (this->*choice->parser)(line, command);
}

// The rest of the line is a command of its own, run later from inside a call.
void ScenarioParser::reaction(ScenarioLexer& line, Command& command, const std::string& after) {
    const std::string names = namesOf(reactions());
    const std::string keyword = line.word(names + " after " + after);
    const Subcommand* const choice = find(reactions(), keyword);
    if (choice == nullptr) {
        line.fail("expected " + names + " after " + after + ", found '" + keyword + "'");
    }
    // The nested command's kind and line are discarded and only its action is kept. Its event-type
    // warnings still land in lineWarnings, so they are reported on the outer line.
    Command nested;
    (this->*choice->parser)(line, nested);
    // Only reactions can nest, so a reaction can itself be neither a staging command nor an
    // expectation.
    command.action.reaction = std::make_shared<const Action>(std::move(nested.action));
}

void ScenarioParser::parseUnload(ScenarioLexer&, Command& command) { command.action.kind = Action::Kind::unload; }

void ScenarioParser::parseLoad(ScenarioLexer&, Command& command) { command.action.kind = Action::Kind::load; }

void ScenarioParser::parseMemory(ScenarioLexer& line, Command& command) {
    // Only the exact form 'memory fail N' is accepted.
    if (line.word("fail after 'memory'") != "fail") {
        line.fail("expected 'memory fail N'");
    }
    command.action.kind = Action::Kind::failAllocation;
    // N counts from 1, so 'memory fail 1' targets the plug-in's very next allocation.
    command.action.count = static_cast<long>(
        line.number("which of the plug-in's next allocations fails, counting from 1", 1, kMostAllocations));
}

void ScenarioParser::parseHost(ScenarioLexer& line, Command& command) {
    parseSubcommand(line, command, "host",
                    {{"status", &ScenarioParser::hostStatus},
                     {"null", &ScenarioParser::hostNull},
                     {"message", &ScenarioParser::hostMessage},
                     {"event", &ScenarioParser::hostEvent},
                     {"during", &ScenarioParser::hostDuring},
                     {"suite", &ScenarioParser::hostSuite},
                     {"sameString", &ScenarioParser::hostSameString}});
}

void ScenarioParser::hostStatus(ScenarioLexer& line, Command& command) {
    const Shape& shape = pluginCall(line, "host status");
    const std::string call = nameOf(shape.kind);
    // Calls that answer by comparing take no scripted status; StatusScript decides which.
    if (!StatusScript::isScriptable(shape.kind)) {
        line.fail(call + " answers by comparing and takes no scripted status");
    }
    command.action.kind = Action::Kind::scriptHostStatus;
    command.action.hostCall = shape.kind;
    // status accepts signed or unsigned spelling, so -1 and 0xFFFFFFFF script the same value.
    command.action.status = line.status("the status " + call + " returns next");
}

const TranscriptEntry::HostCallShape& ScenarioParser::pluginCall(ScenarioLexer& line, const std::string& after) {
    const std::string call = line.word("the host call after '" + after + "'");
    // The name must match one of the host calls the plug-in makes, listed in the message.
    const Shape* shape = Shape::ofPluginCall(call);
    if (shape == nullptr) {
        line.fail("expected " + pluginCallNames() + " after '" + after + "', found '" + call + "'");
    }
    return *shape;
}

void ScenarioParser::hostNull(ScenarioLexer& line, Command& command) {
    command.action.kind = Action::Kind::nullHostMember;
    command.action.hostCall = pluginCall(line, "host null").kind;
}

void ScenarioParser::hostMessage(ScenarioLexer& line, Command& command) {
    command.action.kind = Action::Kind::shapeNextMessage;
    const std::string what = line.word("null or coreSuite after 'host message'");
    // 'host message null' and 'host message coreSuite null' are the only two forms.
    if (what == "null") {
        command.action.messageShape = Host::MessageShape::nullMessage;
        return;
    }
    if (what != "coreSuite" || line.word("null after 'host message coreSuite'") != "null") {
        line.fail("expected 'host message null' or 'host message coreSuite null'");
    }
    command.action.messageShape = Host::MessageShape::nullCoreSuite;
}

void ScenarioParser::hostEvent(ScenarioLexer& line, Command& command) {
    const std::string name = line.text("the event name after 'host event'");
    command.action.kind = Action::Kind::defineHostEvent;
    command.action.eventName = name;
    // Read as 0 to 0xFFFFFFFF and cast, so any 32-bit id can be named.
    command.action.eventID = static_cast<std::uint32_t>(line.number("the event id of " + name, 0, kHighestEventID));
}

void ScenarioParser::hostDuring(ScenarioLexer& line, Command& command) {
    const Shape& shape = pluginCall(line, "host during");
    command.action.kind = Action::Kind::reactInsideHost;
    command.action.hostCall = shape.kind;
    // The rest of the line is the reaction, parsed as one of the reaction commands.
    reaction(line, command, std::string("'host during ") + nameOf(shape.kind) + "'");
}

void ScenarioParser::hostSuite(ScenarioLexer& line, Command& command) {
    if (line.word("null after 'host suite'") != "null") {
        line.fail("expected 'host suite null'");
    }
    command.action.kind = Action::Kind::fetchNullSuite;
}

void ScenarioParser::hostSameString(ScenarioLexer& line, Command& command) {
    command.action.kind = Action::Kind::scriptSameString;
    command.action.status = line.status("the value sameString answers next");
}

void ScenarioParser::parseBus(ScenarioLexer& line, Command& command) {
    parseSubcommand(line, command, "bus",
                    {{"fail", &ScenarioParser::busFail},
                     {"throw", &ScenarioParser::busThrow},
                     {"during", &ScenarioParser::busDuring}});
}

void ScenarioParser::busThrow(ScenarioLexer& line, Command& command) {
    const std::string call = line.word("subscribe or dispatch after 'bus throw'");
    // Any word other than subscribe or dispatch is named in the error.
    if (call != "subscribe" && call != "dispatch") {
        line.fail("expected subscribe or dispatch after 'bus throw', found '" + call + "'");
    }
    command.action.kind = Action::Kind::throwFromBus;
    // Records which bus operation throws; the event type follows.
    command.action.onSubscription = call == "subscribe";
    command.action.eventType = eventType(line.text("the event type after 'bus throw " + call + "'"));
}

// `bus during TYPE COMMAND` reacts inside a dispatch of TYPE, `bus during
// subscribe TYPE COMMAND` inside a subscription to it.
void ScenarioParser::busDuring(ScenarioLexer& line, Command& command) {
    std::string trigger = line.text("subscribe or the event type after 'bus during'");
    // The first text decides: exactly 'subscribe', bare or quoted, switches to a subscription
    // trigger, and the event type then follows.
    command.action.onSubscription = trigger == "subscribe";
    if (command.action.onSubscription) {
        trigger = line.text("the event type after 'bus during subscribe'");
    }
    command.action.kind = Action::Kind::reactInsideBus;
    command.action.eventType = eventType(trigger);
    reaction(line, command, "the event type");
}

void ScenarioParser::busFail(ScenarioLexer& line, Command& command) {
    command.action.kind = Action::Kind::failSubscription;
    command.action.eventType = eventType(line.text("the event type after 'bus fail'"));
    // Without a status the default 1 is used. A written 0 is read but then refused below, since a
    // zero status would not be a failure.
    command.action.status = line.atEnd() ? kDefaultSubscriptionFailure : line.status("the failure status");
    if (command.action.status == 0) {
        line.fail("a failing subscription needs a non-zero status");
    }
}

void ScenarioParser::parseExpect(ScenarioLexer& line, Command& command) {
    // Set before dispatch; expectNothing overrides it with its own kind.
    command.kind = Command::Kind::expectEntry;
    parseSubcommand(line, command, "expect",
                    {{"bus", &ScenarioParser::expectBus},
                     {"subscribe", &ScenarioParser::expectSubscribe},
                     {"host", &ScenarioParser::expectHost},
                     {"nothing", &ScenarioParser::expectNothing}});
}

void ScenarioParser::expectBus(ScenarioLexer& line, Command& command) {
    const std::string type = eventType(line.text("the event type after 'expect bus'"));
    const std::optional<std::string> payload = line.textOrNull("the payload after the event type");
    // The payload may be null, which is passed to expectedDispatch as an empty optional.
    command.pattern = TranscriptEntry::expectedDispatch(type, payload);
}

void ScenarioParser::expectSubscribe(ScenarioLexer& line, Command& command) {
    const std::string type = eventType(line.text("the event type after 'expect subscribe'"));
    // The arrow is mandatory here, unlike in PluginMain calls where it is optional.
    line.arrow("the status of the subscription");
    command.pattern = TranscriptEntry::expectedSubscription(type, line.status("the status of the subscription"));
}

void ScenarioParser::expectHost(ScenarioLexer& line, Command& command) {
    const Shape& shape = pluginCall(line, "expect host");
    const std::string call = nameOf(shape.kind);
    std::vector<Value> arguments;
    // Arguments are read in the order of the shape's parameters, one token each.
    for (const Shape::Parameter& parameter : shape.parameters) {
        arguments.push_back(expectedArgument(line, parameter, call));
    }
    line.arrow(std::string("the ") + shape.resultName + " of " + call);
    Value result = Value::null();
    // The shape decides whether the result is true/false or a 32-bit status.
    if (shape.booleanResult) {
        const std::string answer = line.word("true or false");
        if (answer != "true" && answer != "false") {
            line.fail("expected true or false as the result of " + call + ", found '" + answer + "'");
        }
        result = Value::boolean(answer == "true");
    } else {
        result = Value::number(line.status("the status of " + call));
    }
    command.pattern = TranscriptEntry::hostCall(shape, std::move(arguments), std::move(result));
}

TranscriptEntry::Value ScenarioParser::expectedArgument(ScenarioLexer& line, const Shape::Parameter& parameter,
                                                        const std::string& call) {
    const std::string what = std::string("the ") + parameter.name + " argument of " + call;
    switch (parameter.kind) {
    // Text arguments accept null; version is a status and an event id may be a name.
    case Shape::Argument::text:
        return Value::textOrNull(line.textOrNull(what));
    case Shape::Argument::version:
        return Value::number(line.status(what));
    case Shape::Argument::eventID:
        return Value::number(eventID(line, what + " (an id or host event name)"));
    case Shape::Argument::plugin:
    case Shape::Argument::notifier:
    case Shape::Argument::userData:
        // The pointer-like kinds fall through to the word read below.
        break;
    }
    const std::string word = line.word(what + " (plugin, notifierN, null or an address)");
    // Any other word, such as plugin or notifier1, is kept as written for matching.
    return word == "null" ? Value::null() : Value::word(word);
}

std::uint32_t ScenarioParser::eventID(ScenarioLexer& line, const std::string& what) {
    // At the end of the line or at a numeric word the number is read, so a missing id reports the
    // number's range. A quoted "5" is not numeric and is looked up as a name.
    if (line.atEnd() || line.nextIsNumber()) {
        return static_cast<std::uint32_t>(line.number(what, 0, kHighestEventID));
    }
    const std::string name = line.text(what);
    const auto found = hostEvents.find(name);
    if (found == hostEvents.end()) {
        line.fail("unknown host event '" + name + "'; write its id, or name it first with 'host event " + name +
                  " ID'");
    }
    return found->second;
}

std::string ScenarioParser::eventType(const std::string& written) {
    // The hint only adds a warning; the value returned comes from EventCatalogue::typeOf whether
    // or not a hint was found.
    if (const std::optional<std::string> meant = EventTypeHint::likelyMeant(written)) {
        lineWarnings.push_back(ScenarioQuoting::quoted(written) +
                               " is not a type of the plug-in's catalogue, so it is used as written; did you mean " +
                               *meant + "?");
    }
    return EventCatalogue::typeOf(written);
}

void ScenarioParser::expectNothing(ScenarioLexer& line, Command& command) {
    command.kind = Command::Kind::expectNothing;
    // With no stream named, pattern.stream keeps its default, which Scenario documents as every
    // stream.
    if (line.atEnd()) {
        return;
    }
    const std::string names = expectableStreamNames();
    const std::string stream = line.word(names + " after 'expect nothing'");
    // Stream names are matched exactly against the expectable streams only.
    for (const TranscriptStream candidate : kExpectableStreams) {
        if (stream == TranscriptEntry::streamName(candidate)) {
            command.pattern.stream = candidate;
            return;
        }
    }
    line.fail("expected " + names + " after 'expect nothing', found '" + stream + "'");
}

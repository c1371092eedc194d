// Reading scenarios into commands, and the lines the parser refuses.
#include <gtest/gtest.h>

#include <string>

#include "ScenarioLexer.h"
#include "ScenarioParser.h"

namespace {

using Command = Scenario::Command;
using CommandKind = Command::Kind;
using ActionKind = Action::Kind;

// Parses text as a scenario named test.lmh and checks that it holds exactly one command. If it
// holds none, a default Command is returned so the caller can go on without indexing an empty
// vector; if it holds more, the first one is returned.
Command only(const std::string& text) {
    const Scenario scenario = ScenarioParser::parse("test.lmh", text);
    EXPECT_EQ(scenario.commands.size(), 1u) << text;
    return scenario.commands.empty() ? Command{} : scenario.commands.front();
}

// Adds a check that the single command is an action, and returns that action.
Action acted(const std::string& text) {
    const Command command = only(text);
    EXPECT_EQ(command.kind, CommandKind::act) << text;
    return command.action;
}

TEST(ScenarioParserTest, KeepsLineNumbersAndSourcesAndSkipsCommentsAndBlankLines) {
    const Scenario scenario = ScenarioParser::parse("s.lmh", "# intro\n\n  ping alpha  # hello\r\nidle\n");
    EXPECT_EQ(scenario.name, "s.lmh");
    EXPECT_FALSE(scenario.manual);
    ASSERT_EQ(scenario.commands.size(), 2u);
    EXPECT_EQ(scenario.commands[0].line, 3u);
    EXPECT_EQ(scenario.commands[0].source, "ping alpha  # hello");
    EXPECT_EQ(scenario.commands[1].line, 4u);
}

// Only comments and blank lines may come before manual. After a command, or a second time, it is
// refused with the lexer's Error type, which the parser also throws for its own refusals.
TEST(ScenarioParserTest, ManualMustComeFirst) {
    EXPECT_TRUE(ScenarioParser::parse("s.lmh", "# scripted\nmanual\nstartup\n").manual);
    EXPECT_THROW(ScenarioParser::parse("s.lmh", "startup\nmanual\n"), ScenarioLexer::Error);
    EXPECT_THROW(ScenarioParser::parse("s.lmh", "manual\nmanual\n"), ScenarioLexer::Error);
}

// Gathers the request's three optional texts in one vector so each check compares type, sender and
// payload together.
std::vector<std::optional<std::string>> textsOf(const Action::Request& request) {
    return {request.eventType, request.senderExtension, request.payload};
}

TEST(ScenarioParserTest, ExtensionRequestsCarryTheirTypeSenderAndPayload) {
    // The payload 007 stays as written; the event text is not read as a number.
    const Action add = acted("add alpha 007");
    EXPECT_EQ(add.kind, ActionKind::send);
    EXPECT_EQ(textsOf(add.request),
              (std::vector<std::optional<std::string>>{"com.corvane.lumetra.events.AddEventListener", "alpha", "007"}));
    // The bare word null means no sender extension, while the quoted empty text gives an empty
    // payload rather than a missing one.
    EXPECT_EQ(
        textsOf(acted("remove null \"\"").request),
        (std::vector<std::optional<std::string>>{"com.corvane.lumetra.events.RemoveEventListener", std::nullopt, ""}));
    // ping with no arguments has no sender and an empty payload.
    EXPECT_EQ(textsOf(acted("ping").request), (std::vector<std::optional<std::string>>{
                                                  "com.corvane.lumetra.events.PingRequestEvent", std::nullopt, ""}));
    // A quoted "null" is the literal text, unlike the bare word, so it becomes a sender.
    EXPECT_EQ(
        textsOf(acted("list \"null\"").request),
        (std::vector<std::optional<std::string>>{"com.corvane.lumetra.events.ListEventsRequestEvent", "null", ""}));
    // A type outside the catalogue is sent exactly as written, with no prefix added.
    EXPECT_EQ(textsOf(acted("send my.own.Type x y").request),
              (std::vector<std::optional<std::string>>{"my.own.Type", "x", "y"}));
}

// Some editors start a UTF-8 file with a byte order mark, which is invisible;
// typed lines start at line 1 as a file does.
TEST(ScenarioParserTest, PassesOverAByteOrderMarkThatStartsTheScenario) {
    const Scenario scenario = ScenarioParser::parse("s.lmh",
                                                    "\xEF\xBB\xBF"
                                                    "manual\nstartup\n");
    EXPECT_TRUE(scenario.manual);
    ASSERT_EQ(scenario.commands.size(), 1u);
    EXPECT_EQ(scenario.commands[0].source, "startup");

    ScenarioParser typed("<stdin>");
    const std::optional<Command> first = typed.parseLine(
        "\xEF\xBB\xBF"
        "add alpha 7",
        1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->source, "add alpha 7");
}

// A type outside the catalogue is used as written; one a slip away from a
// catalogue name warns, wherever a type is written, and a scenario's own
// types stay quiet.
struct TypeHint {
    // The scenario line, the type as typed in it, and the catalogue name the warning should
    // suggest, or null when no warning is expected.
    const char* line;
    const char* written;
    const char* meant;
};

void PrintTo(const TypeHint& hint, std::ostream* out) { *out << hint.line; }

class TypeHintTest : public testing::TestWithParam<TypeHint> {};

TEST_P(TypeHintTest, NamesTheCatalogueTypeThatWasProbablyMeant) {
    const Command command = only(GetParam().line);
    // When no type is meant, the command must carry no warnings at all.
    if (GetParam().meant == nullptr) {
        EXPECT_EQ(command.warnings, std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(command.warnings,
              std::vector<std::string>{"\"" + std::string(GetParam().written) +
                                       "\" is not a type of the plug-in's catalogue, so it is used as written; did "
                                       "you mean " +
                                       GetParam().meant + "?"});
}

// Short names are checked against short catalogue names and full names against full ones. The
// cases cover each place a type is written: expect bus, expect subscribe, send, bus fail, bus
// throw, bus during with or without subscribe, and a send nested in a reaction. CpEvnt still
// warns, but CpEvn does not.
INSTANTIATE_TEST_SUITE_P(
    Lines, TypeHintTest,
    testing::Values(
        TypeHint{"expect bus CppEvnt \"\"", "CppEvnt", "CppEvent"},
        TypeHint{"expect bus cppevent \"\"", "cppevent", "CppEvent"},
        TypeHint{"expect bus CpEvnt \"\"", "CpEvnt", "CppEvent"},
        TypeHint{"expect subscribe com.corvane.lumetra.events.AddEventListner -> 0",
                 "com.corvane.lumetra.events.AddEventListner", "com.corvane.lumetra.events.AddEventListener"},
        TypeHint{"send pingrequestEvnt x y", "pingrequestEvnt", "PingRequestEvent"},
        TypeHint{"bus fail RemoveEventListenr", "RemoveEventListenr", "RemoveEventListener"},
        TypeHint{"bus throw dispatch ListEventResponseEvent", "ListEventResponseEvent", "ListEventsResponseEvent"},
        TypeHint{"bus during subscribe PingRequstEvent ping", "PingRequstEvent", "PingRequestEvent"},
        TypeHint{"bus during PingResponsEvent ping", "PingResponsEvent", "PingResponseEvent"},
        TypeHint{"bus during CppEvent send ListEventsRequestEvnt x y", "ListEventsRequestEvnt",
                 "ListEventsRequestEvent"},
        // Three edits away, the scenario's own types, and the catalogue's.
        TypeHint{"expect bus CpEvn \"\"", nullptr, nullptr}, TypeHint{"send my.own.Type x y", nullptr, nullptr},
        TypeHint{"expect bus my.own.Type \"\"", nullptr, nullptr},
        TypeHint{"expect bus CppEvent \"\"", nullptr, nullptr},
        TypeHint{"expect subscribe com.corvane.lumetra.events.PingRequestEvent -> 0", nullptr, nullptr},
        TypeHint{"bus during subscribe CppEvent ping", nullptr, nullptr}));

// Which call a reaction is staged for, and what it then does.
struct Reaction {
    // The outer action kind, where the reaction is staged as whereOf writes it, and the nested
    // action's kind and text as whatOf writes it.
    const char* line;
    ActionKind kind;
    std::string where;
    ActionKind nested;
    std::string what;
};

// A host reaction is named by its host call; a bus reaction by subscribe or dispatch followed by
// the full event type.
std::string whereOf(const Action& command) {
    if (command.kind == ActionKind::reactInsideHost) {
        return nameOf(command.hostCall);
    }
    return (command.onSubscription ? "subscribe " : "dispatch ") + command.eventType;
}

std::string whatOf(const Action& command) {
    switch (command.kind) {
    case ActionKind::pluginMain:
        // A missing expected result is shown as 0, which a reaction whose result is not 0 cannot
        // give by accident.
        return command.caller + "/" + command.selector + " -> " + std::to_string(command.expectedResult.value_or(0));
    case ActionKind::fire:
        return std::to_string(command.eventID);
    default:
        // Every other nested kind here is a request, named by its event type.
        return command.request.eventType;
    }
}

TEST(ScenarioParserTest, AReactionCarriesTheCommandThatRunsInsideTheCall) {
    const std::string prefix = "com.corvane.lumetra.events.";
    // A written result such as -128 is kept on the nested call. A call gets no result, so it
    // expects 0. idle becomes a fire of the default idle id. bus during without subscribe stages a
    // dispatch, and short type names gain the catalogue prefix.
    const Reaction reactions[] = {
        {"host during lookupEventID shutdown", ActionKind::reactInsideHost, "lookupEventID", ActionKind::pluginMain,
         "KX Interface/Shutdown -> 0"},
        {"host during returnSuite startup -> -128", ActionKind::reactInsideHost, "returnSuite", ActionKind::pluginMain,
         "KX Interface/Startup -> -128"},
        {"host during sameString call Other Startup", ActionKind::reactInsideHost, "sameString", ActionKind::pluginMain,
         "Other/Startup -> 0"},
        {"host during addNotifier idle", ActionKind::reactInsideHost, "addNotifier", ActionKind::fire,
         std::to_string(Host::kDefaultIdleEventID)},
        {"host during removeNotifier ping", ActionKind::reactInsideHost, "removeNotifier", ActionKind::send,
         prefix + "PingRequestEvent"},
        {"bus during CppEvent add alpha 7", ActionKind::reactInsideBus, "dispatch " + prefix + "CppEvent",
         ActionKind::send, prefix + "AddEventListener"},
        {"bus during subscribe PingRequestEvent shutdown", ActionKind::reactInsideBus,
         "subscribe " + prefix + "PingRequestEvent", ActionKind::pluginMain, "KX Interface/Shutdown -> 0"},
        {"bus during subscribe my.Type fire 9", ActionKind::reactInsideBus, "subscribe my.Type", ActionKind::fire, "9"},
    };
    for (const Reaction& expected : reactions) {
        SCOPED_TRACE(expected.line);
        const Action command = acted(expected.line);
        EXPECT_EQ(command.kind, expected.kind);
        EXPECT_EQ(whereOf(command), expected.where);
        // An ASSERT, because the next two lines dereference the reaction.
        ASSERT_NE(command.reaction, nullptr);
        EXPECT_EQ(command.reaction->kind, expected.nested);
        EXPECT_EQ(whatOf(*command.reaction), expected.what);
    }
    EXPECT_EQ(acted("unload").kind, ActionKind::unload);
    EXPECT_EQ(acted("load").kind, ActionKind::load);
    // memory fail N keeps N as the count: here the 3rd of the plug-in's next allocations is meant
    // to fail.
    EXPECT_EQ(acted("memory fail 3").count, 3);
}

// The fuzz target and checked runs print the actions they applied as a
// scenario: every action must write the line that reads back as itself.
TEST(ScenarioParserTest, AnActionWritesTheLineThatReadsBackAsItself) {
    const std::string prefix = "com.corvane.lumetra.events.";
    // Kinds with no factory are built with Action::of and their fields are set by hand.
    Action nullMember = Action::of(ActionKind::nullHostMember);
    nullMember.hostCall = HostCallKind::removeNotifier;
    Action sameString = Action::of(ActionKind::scriptSameString);
    sameString.status = 0x100;
    Action message = Action::of(ActionKind::shapeNextMessage);
    message.messageShape = Host::MessageShape::nullCoreSuite;
    Action hostEvent = Action::of(ActionKind::defineHostEvent);
    // The name has a blank, so the written line must quote it.
    hostEvent.eventName = "my event";
    hostEvent.eventID = 42;
    Action expectingResult = Action::startup();
    expectingResult.expectedResult = -128;
    // Edge values: the largest 32-bit id, and INT32_MIN written as -2147483647 - 1 because
    // 2147483648 does not fit an int. Senders hold a blank, quotes, ]]>, a broken UTF-8 sequence
    // or nothing. A payload holds raw bytes and a tab. A payload of "null" is text, unlike
    // std::nullopt.
    const Action actions[] = {
        Action::startup(),
        expectingResult,
        Action::pluginMain("Some Other Interface", "Reload"),
        Action::idle(),
        Action::fire(4294967295u),
        Action::send(prefix + "AddEventListener", "alpha", "7"),
        Action::send(prefix + "RemoveEventListener", std::nullopt, "null"),
        Action::send(prefix + "PingRequestEvent", std::nullopt, ""),
        Action::send(prefix + "PingRequestEvent", "a b", "payload"),
        Action::send(prefix + "ListEventsRequestEvent", "\"<]]>", ""),
        Action::send(prefix + "CppEvent", "\xC3(", std::nullopt),
        Action::send("my.own.Type", "", "\xFF\xFE\t"),
        Action::scriptHostStatus(HostCallKind::addNotifier, 0x10000),
        sameString,
        nullMember,
        message,
        hostEvent,
        Action::of(ActionKind::fetchNullSuite),
        Action::failSubscription(prefix + "PingRequestEvent", -2147483647 - 1),
        Action::throwFromBus(prefix + "ListEventsResponseEvent", false),
        Action::throwFromBus(prefix + "AddEventListener", true),
        Action::reactInsideHost(HostCallKind::sameString, expectingResult),
        Action::reactInsideHost(HostCallKind::removeNotifier, Action::send(prefix + "PingRequestEvent", "x", "")),
        Action::reactInsideBus(prefix + "CppEvent", false, Action::shutdown()),
        Action::reactInsideBus(prefix + "PingRequestEvent", true, Action::fire(7)),
        Action::of(ActionKind::unload),
        Action::of(ActionKind::load),
        Action::failAllocation(3),
    };
    for (const Action& action : actions) {
        const std::string line = action.text();
        SCOPED_TRACE(line);
        // The same host event definition is put in front of every line, so the scenario always
        // reads as two commands and the action under test is the last one.
        const Scenario read = ScenarioParser::parse("written.lmh", "host event \"my event\" 42\n" + line + "\n");
        ASSERT_EQ(read.commands.size(), 2u);
        const Action& back = read.commands.back().action;
        EXPECT_EQ(back.kind, action.kind);
        // The round trip holds when the kind matches and the read-back action writes the very same
        // line.
        EXPECT_EQ(back.text(), line);
    }
}

// A scenario line and the signed 32-bit status it must yield.
struct Status {
    const char* line;
    std::int32_t status;
};

class StatusTest : public testing::TestWithParam<Status> {};

TEST_P(StatusTest, ReadsAnyThirtyTwoBitValueSignedOrNot) {
    EXPECT_EQ(acted(GetParam().line).status, GetParam().status);
}

// Any value from -2147483648 to 4294967295 is read and kept as its 32-bit pattern, so 0xFFFFFFFF
// and 4294967295 both give -1 and 0x80000000 gives INT32_MIN. bus fail with no status gives 1, and
// a hex value may carry a minus sign.
INSTANTIATE_TEST_SUITE_P(Values, StatusTest,
                         testing::Values(Status{"host status addNotifier 0", 0},
                                         Status{"host status addNotifier 0x10000", 0x10000},
                                         Status{"host status addNotifier -1", -1},
                                         Status{"host status addNotifier 0xFFFFFFFF", -1},
                                         Status{"host status fetchSuite 0x80000000", INT32_MIN},
                                         Status{"host status fetchSuite -2147483648", INT32_MIN},
                                         Status{"host status fetchSuite 4294967295", -1},
                                         Status{"bus fail CppEvent", 1}, Status{"bus fail CppEvent -0x2", -2}));

TEST(ScenarioParserTest, PluginMainCallsExpectZeroUnlessTold) {
    // startup calls PluginMain with the caller KX Interface and selector Startup, and expects 0.
    const Action startup = acted("startup");
    EXPECT_EQ(startup.kind, ActionKind::pluginMain);
    EXPECT_EQ(startup.caller, "KX Interface");
    EXPECT_EQ(startup.selector, "Startup");
    EXPECT_EQ(startup.expectedResult, 0);
    EXPECT_EQ(acted("shutdown -> 7").expectedResult, 7);
    // A quoted caller can hold a blank, and a hex result is read as a number.
    const Action call = acted("call \"Other Caller\" Reload -> 0xFFFF");
    EXPECT_EQ(call.caller, "Other Caller");
    EXPECT_EQ(call.selector, "Reload");
    EXPECT_EQ(call.expectedResult, 0xFFFF);
}

TEST(ScenarioParserTest, HostEventNamesBecomeIdsFromTheirDefinitionOn) {
    // idle resolves to the default idle id without any definition. copy resolves only from its
    // definition onward, and in an expectation it is written as its id, 42. Used before its
    // definition it is refused.
    const Scenario scenario = ScenarioParser::parse("s.lmh",
                                                    "idle\nfire idle\nhost event copy 42\nfire copy\nfire 4294967295\n"
                                                    "expect host removeNotifier plugin copy -> 0\n");
    ASSERT_EQ(scenario.commands.size(), 6u);
    EXPECT_EQ(scenario.commands[0].action.eventID, Host::kDefaultIdleEventID);
    EXPECT_EQ(scenario.commands[1].action.eventID, Host::kDefaultIdleEventID);
    EXPECT_EQ(scenario.commands[2].action.kind, ActionKind::defineHostEvent);
    EXPECT_EQ(scenario.commands[3].action.eventID, 42u);
    EXPECT_EQ(scenario.commands[4].action.eventID, 4294967295u);
    EXPECT_EQ(scenario.commands[5].pattern.text(), "host removeNotifier plugin 42 -> 0");
    EXPECT_THROW(ScenarioParser::parse("s.lmh", "fire copy\nhost event copy 42\n"), ScenarioLexer::Error);
}

// A scenario line, the pattern text it must read as, and the transcript stream that pattern
// belongs to.
struct Expectation {
    const char* line;
    const char* pattern;
    TranscriptStream stream;
};

void PrintTo(const Expectation& expectation, std::ostream* out) { *out << expectation.line; }

class ExpectationTest : public testing::TestWithParam<Expectation> {};

TEST_P(ExpectationTest, ReadsAsThePatternThatTheTranscriptShows) {
    const Command command = only(GetParam().line);
    EXPECT_EQ(command.kind, CommandKind::expectEntry);
    EXPECT_EQ(command.pattern.stream, GetParam().stream);
    EXPECT_EQ(command.pattern.text(), GetParam().pattern);
}

// Short types gain the prefix and 0xFFFFFFFF is shown as -1. fetchSuite's bare first argument is
// shown quoted and its hex result in decimal. sameString has its own stream apart from host, idle
// becomes the default idle id as a number, and a removeNotifier address stays hex.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExpectationTest,
    testing::Values(
        Expectation{R"(expect bus CppEvent "<![CDATA[<event id=\"7\" />]]>")",
                    R"(bus com.corvane.lumetra.events.CppEvent "<![CDATA[<event id=\"7\" />]]>")",
                    TranscriptStream::bus},
        Expectation{"expect bus my.Type null", "bus my.Type null", TranscriptStream::bus},
        Expectation{"expect subscribe PingRequestEvent -> 0xFFFFFFFF",
                    "subscribe com.corvane.lumetra.events.PingRequestEvent -> -1", TranscriptStream::subscribe},
        Expectation{"expect host fetchSuite bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee 3 -> 0x12345678",
                    "host fetchSuite \"bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee\" 3 -> 305419896", TranscriptStream::host},
        Expectation{"expect host sameString \"Other\" \"KX Interface\" -> false",
                    "host sameString \"Other\" \"KX Interface\" -> false", TranscriptStream::sameString},
        Expectation{"expect host lookupEventID null -> -1", "host lookupEventID null -> -1", TranscriptStream::host},
        Expectation{"expect host addNotifier plugin idle notifier1 null -> 0",
                    "host addNotifier plugin 1768189029 notifier1 null -> 0", TranscriptStream::host},
        Expectation{"expect host removeNotifier 0x1234 7 -> 0", "host removeNotifier 0x1234 7 -> 0",
                    TranscriptStream::host}));

TEST(ScenarioParserTest, NothingNamesOneStreamOrAll) {
    // Without a stream name, expect nothing gets the none stream, which stands for all of them.
    const Command all = only("expect nothing");
    EXPECT_EQ(all.kind, CommandKind::expectNothing);
    EXPECT_EQ(all.pattern.stream, TranscriptStream::none);
    EXPECT_EQ(only("expect nothing sameString").pattern.stream, TranscriptStream::sameString);
    EXPECT_EQ(only("expect nothing subscribe").pattern.stream, TranscriptStream::subscribe);
}

// A malformed scenario text, the line the error must carry, and its exact message.
struct Malformed {
    const char* text;
    std::size_t line;
    const char* message;
};

void PrintTo(const Malformed& malformed, std::ostream* out) { *out << malformed.text; }

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, NamesTheLineAndWhatWasExpected) {
    try {
        ScenarioParser::parse("s.lmh", GetParam().text);
        FAIL() << "accepted";
    } catch (const ScenarioLexer::Error& error) {
        EXPECT_EQ(error.line(), GetParam().line);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// Each message names what was expected, from the list of words accepted there or the number range,
// and quotes what was found, or says the end of the line was reached. A byte order mark that is
// not at the very start stays part of the command word.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MalformedTest,
    testing::Values(
        Malformed{"ping\n\nfrobnicate 3\n", 3,
                  "unknown command 'frobnicate'; expected manual, startup, shutdown, call, idle, fire, send, add, "
                  "remove, ping, list, host, bus, unload, load, memory or expect"},
        Malformed{"\"ping\"", 1, "expected a command, found \"ping\""},
        // Only a byte order mark at the very start is passed over.
        Malformed{"ping\n\xEF\xBB\xBF"
                  "ping\n",
                  2,
                  "unknown command '\xEF\xBB\xBF"
                  "ping'; expected manual, startup, shutdown, call, idle, fire, send, add, remove, ping, list, host, "
                  "bus, unload, load, memory or expect"},
        Malformed{"add alpha", 1,
                  "expected the event text after the sender extension (or null), found the end "
                  "of the line"},
        Malformed{"add alpha 7 8", 1, "unexpected '8' at the end of the line"},
        Malformed{"call Other", 1, "expected the selector after the caller, found the end of the line"},
        Malformed{"call null Startup", 1, "expected the caller after 'call', found 'null'"},
        Malformed{"startup -> x", 1,
                  "expected the result PluginMain must return (a number from -2147483648 to 4294967295), found 'x'"},
        Malformed{"startup 0", 1, "unexpected '0' at the end of the line"},
        Malformed{"fire -1", 1,
                  "expected an event id or host event name after 'fire' (a number from 0 to "
                  "4294967295), found '-1'"},
        Malformed{"fire 4294967296", 1,
                  "expected an event id or host event name after 'fire' (a number from 0 "
                  "to 4294967295), found '4294967296'"},
        Malformed{"fire copy", 1,
                  "unknown host event 'copy'; write its id, or name it first with 'host event "
                  "copy ID'"},
        Malformed{"host status sameString 1", 1, "sameString answers by comparing and takes no scripted status"},
        Malformed{"host status notify 1", 1,
                  "expected fetchSuite, returnSuite, sameString, lookupEventID, addNotifier or removeNotifier "
                  "after 'host status', found 'notify'"},
        Malformed{"host status addNotifier 0x100000000", 1,
                  "expected the status addNotifier returns next (a number from -2147483648 to 4294967295), "
                  "found '0x100000000'"},
        Malformed{"host null PluginMain", 1,
                  "expected fetchSuite, returnSuite, sameString, lookupEventID, addNotifier or removeNotifier "
                  "after 'host null', found 'PluginMain'"},
        Malformed{"host message coreSuite", 1,
                  "expected null after 'host message coreSuite', found the end of "
                  "the line"},
        Malformed{"host reboot", 1,
                  "expected status, null, message, event, during, suite or sameString after 'host', found 'reboot'"},
        Malformed{"host during notify fire 7", 1,
                  "expected fetchSuite, returnSuite, sameString, lookupEventID, addNotifier or removeNotifier after "
                  "'host during', found 'notify'"},
        Malformed{"host during addNotifier expect nothing", 1,
                  "expected startup, shutdown, call, idle, fire, send, add, remove, ping or list after 'host during "
                  "addNotifier', found 'expect'"},
        Malformed{"bus during subscribe PingRequestEvent unload", 1,
                  "expected startup, shutdown, call, idle, fire, send, add, remove, ping or list after the event type, "
                  "found 'unload'"},
        Malformed{"unload now", 1, "unexpected 'now' at the end of the line"},
        Malformed{"memory fail 0", 1,
                  "expected which of the plug-in's next allocations fails, counting from 1 (a number from 1 to "
                  "1000000), found '0'"},
        Malformed{"memory leak 1", 1, "expected 'memory fail N'"},
        Malformed{"bus fail CppEvent 0", 1, "a failing subscription needs a non-zero status"},
        Malformed{"bus drop CppEvent", 1, "expected fail, throw or during after 'bus', found 'drop'"},
        Malformed{"expect bus CppEvent", 1,
                  "expected the payload after the event type (or null), found the end "
                  "of the line"},
        Malformed{"expect subscribe CppEvent 0", 1, "expected -> the status of the subscription, found '0'"},
        Malformed{"expect host addNotifier plugin 7 -> 0", 1,
                  "expected the notifier argument of addNotifier (plugin, notifierN, null or an address), found "
                  "'->'"},
        Malformed{"expect host sameString a b -> 1", 1,
                  "expected true or false as the result of sameString, found '1'"},
        Malformed{"expect host notify 7 notifier1 -> 0", 1,
                  "expected fetchSuite, returnSuite, sameString, lookupEventID, addNotifier or removeNotifier "
                  "after 'expect host', found 'notify'"},
        Malformed{"expect nothing plug-in", 1,
                  "expected bus, subscribe, host or sameString after 'expect nothing', found 'plug-in'"},
        Malformed{"expect result 0", 1, "expected bus, subscribe, host or nothing after 'expect', found 'result'"}));

}  // namespace

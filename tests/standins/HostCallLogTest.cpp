// How the stand-in host calls PluginMain, and its log of every call.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Host.h"
#include "HostString.h"
#include "PluginCalls.h"
#include "TranscriptEntry.h"

namespace {

using PluginCalls::ignoreNotification;

// What recordingEntry saw on its last call; plugin and coreSuite stay null whenever the message is
// null, and caller and selector hold whatever HostString::textOf made of the two strings.
struct SeenEntry {
    bool hasMessage = false;
    KXPlugin* plugin = nullptr;
    const KXCoreSuite* coreSuite = nullptr;
    std::optional<std::string> caller;
    std::optional<std::string> selector;
};

// Global because recordingEntry is a bare function pointer with no user data to carry a target;
// each case resets it before calling.
SeenEntry seenEntry;

// Captures its arguments into seenEntry and returns 17, a value the host would not produce itself,
// so the test can check that callPluginMain hands back the entry's own result.
std::int32_t recordingEntry(KXString caller, KXString selector, KXMessage* message) {
    seenEntry = {message != nullptr, message ? message->plugin : nullptr, message ? message->coreSuite : nullptr,
                 HostString::textOf(caller), HostString::textOf(selector)};
    return 17;
}

TEST(HostEntryTest, MessageCarriesThePluginReferenceAndTheCoreSuiteAsAsked) {
    struct Case {
        const char* name;
        Host::MessageShape shape;
        bool hasMessage;
        bool hasCoreSuite;
    };
    // One case per message shape: complete passes both pointers, nullCoreSuite keeps the message
    // but nulls its suite, nullMessage passes no message at all.
    const Case cases[] = {
        {"complete", Host::MessageShape::complete, true, true},
        {"null core suite", Host::MessageShape::nullCoreSuite, true, false},
        {"null message", Host::MessageShape::nullMessage, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        // Cleared so a case cannot pass on values left by the previous case's host.
        seenEntry = {};

        EXPECT_EQ(host.callPluginMain(recordingEntry, "KX Interface", "Startup", c.shape), 17);

        EXPECT_EQ(seenEntry.hasMessage, c.hasMessage);
        // The plug-in reference can only arrive inside a message, so it is expected to be null
        // exactly when the message is.
        EXPECT_EQ(seenEntry.plugin, c.hasMessage ? host.pluginReference() : nullptr);
        EXPECT_EQ(seenEntry.coreSuite, c.hasCoreSuite ? &host.coreSuite() : nullptr);
        EXPECT_EQ(seenEntry.caller, "KX Interface");
        EXPECT_EQ(seenEntry.selector, "Startup");
    }
}

// A PluginMain that lets a std::runtime_error escape; the test expects the host to catch it, quote
// its what() text in a violation and answer kStatusPluginThrew.
std::int32_t throwingEntry(KXString, KXString, KXMessage*) { throw std::runtime_error("no memory"); }

TEST(HostEntryTest, PluginMainThatThrowsIsAViolationAndGetsItsOwnResult) {
    Host host;

    EXPECT_EQ(host.startup(throwingEntry), Host::kStatusPluginThrew);

    EXPECT_EQ(host.violations(),
              (std::vector<std::string>{"PluginMain for \"Startup\" let an exception out: no memory"}));
    // The logged PluginMain call carries the same status that startup returned.
    EXPECT_EQ(host.calls().back().status, Host::kStatusPluginThrew);
}

TEST(HostEntryTest, NullEntryPointIsRefused) {
    Host host;
    // A null entry point is refused with std::invalid_argument rather than called.
    EXPECT_THROW(host.startup(nullptr), std::invalid_argument);
}

// Starts up as the plug-in does, and makes one faulty call.
std::int32_t startingEntry(KXString caller, KXString, KXMessage* message) {
    // Dereferences message and coreSuite unchecked, so it must be started with the complete
    // message shape that startup is expected to use; every call below yields one transcript line.
    const KXCoreSuite& core = *message->coreSuite;
    core.sameString(caller, "KX Interface");
    const void* suite = nullptr;
    core.fetchSuite(kLMActionControlSuite, kLMActionControlSuiteVersion, &suite);
    const auto* actionControl = static_cast<const LMActionControlProcs*>(suite);
    std::uint32_t idle = 0;
    actionControl->lookupEventID("idle", &idle);
    // The faulty call: a null event name, which the transcript shows answered with -1002.
    actionControl->lookupEventID(nullptr, &idle);
    actionControl->addNotifier(message->plugin, idle, ignoreNotification, nullptr);
    // Event 5 has no installation from this plug-in, so the removal is refused (-1004 in the
    // transcript).
    actionControl->removeNotifier(message->plugin, 5);
    return 0;
}

// One line per logged call in log order; the PluginMain line comes first although its result is
// known last, and the final notify line comes from the later fireIdle reaching the notifier
// installed during startup with the ID that the first lookup returned.
const std::vector<std::string> kStartupTranscript = {
    R"(PluginMain "KX Interface" "Startup" -> 0)",
    R"(host sameString "KX Interface" "KX Interface" -> true)",
    R"(host fetchSuite "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee" 3 -> 0)",
    R"(host lookupEventID "idle" -> 0 (eventID 1768189029))",
    R"(host lookupEventID null -> -1002)",
    R"(host addNotifier plugin 1768189029 notifier null -> 0)",
    R"(host removeNotifier plugin 5 -> -1004)",
    R"(notify 1768189029 notifier)",
};

// The only notifier here is ignoreNotification.
std::string lineOf(Host& host, const HostCall& call) {
    using Value = TranscriptEntry::Value;
    // Compares the call's notifier address with ignoreNotification's so the line can read
    // "notifier" instead of a raw address; the plug-in reference is matched against the host's own
    // reference the same way.
    const Value notifier = Value::labelled(TranscriptEntry::addressOf(call.notifier),
                                           TranscriptEntry::addressOf(&ignoreNotification), "notifier");
    return TranscriptEntry::fromHostCall(call, Value::pluginReference(call.plugin, host.pluginReference()), notifier)
        .text();
}

// Renders the whole log through lineOf, in the order the host recorded the calls.
std::vector<std::string> describedCalls(Host& host) {
    std::vector<std::string> lines;
    for (const HostCall& call : host.calls()) {
        lines.push_back(lineOf(host, call));
    }
    return lines;
}

// Each call is logged when it starts, before the calls it causes.
TEST(HostCallLogTest, LogsEveryCallEitherWayInOrderWithWhatItReturned) {
    Host host;

    host.startup(startingEntry);
    host.fireIdle();

    EXPECT_EQ(describedCalls(host), kStartupTranscript);
    // Index 5 counts PluginMain 0, sameString 1, fetchSuite 2, the two lookups 3 and 4, then
    // addNotifier.
    const HostCall& added = host.calls().at(5);
    EXPECT_EQ(added.kind, HostCallKind::addNotifier);
    EXPECT_EQ(added.plugin, host.pluginReference());
    EXPECT_EQ(added.notifier, &ignoreNotification);
    // Call 4 is the lookup with a null name: its single text argument is kept as nullopt, which
    // keeps a null apart from an empty string.
    EXPECT_EQ(host.calls().at(4).texts, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST(HostCallLogTest, ObserverSeesEachCallAsItIsLogged) {
    Host host;
    std::vector<std::string> live;
    // The observer runs twice per call, once when it is logged (returned false) and once when it
    // returns; the first time the log already holds the call at place, and the slot is reserved
    // because calls it causes take later places before it returns.
    host.observeCalls([&](std::size_t place, const HostCall& call) {
        if (!call.returned) {
            EXPECT_EQ(host.calls().size(), place + 1);
            live.resize(place + 1);
            return;
        }
        // The second visit fills the reserved slot with the finished line, so live must end up
        // equal to the transcript built after the run.
        live.at(place) = lineOf(host, call);
    });

    host.startup(startingEntry);
    host.fireIdle();

    EXPECT_EQ(live, kStartupTranscript);
}

TEST(HostCallLogTest, ClearingTheLogKeepsEverythingElse) {
    Host host;
    host.startup(startingEntry);

    // Only the log is emptied; the suite fetched and the notifier installed by startingEntry stay
    // as they were.
    host.clearCalls();

    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(host.actionControlHeld());
    EXPECT_EQ(host.installedNotifiers().size(), 1u);
}

}  // namespace

// What reaches the plug-in's handlers, however odd: records the bus never
// delivers, markup, bytes that are not UTF-8, 1 MiB texts, 10^5 distinct keys.
// No crash, responses exactly as the catalogue gives them (texts verbatim,
// never escaped), and the plug-in's memory back where it was once every
// listener is removed. Null fields of a record are the scenarios' (see
// tests/scenarios/null-fields.lmh).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BusTraffic.h"
#include "EventCatalogue.h"
#include "ExpectedPayloads.h"
#include "LMEventCatalogue.h"
#include "PluginAllocations.h"
#include "ProcessMemory.h"
#include "Session.h"

namespace {

using BusTraffic::add;
using BusTraffic::listOf;
using BusTraffic::remove;

class HostileInputTest : public testing::Test {
protected:
    void SetUp() override {
        PluginAllocations::watch(session.module());
        ASSERT_EQ(session.apply(Action::startup()).result, 0);
        ASSERT_TRUE(session.hookUp(kMostIdleNotifications));
        baselineBlocks = PluginAllocations::liveBlocks();
        baselineBytes = PluginAllocations::liveBytes();
    }

    void TearDown() override {
        EXPECT_EQ(session.host().violations(), std::vector<std::string>{});
        EXPECT_EQ(session.apply(Action::shutdown()).result, 0);
        EXPECT_EQ(session.host().finishRun(), std::vector<std::string>{});
        EXPECT_EQ(PluginAllocations::liveBlocks(), 0);
        PluginAllocations::stopWatching();
    }

    void expectMemoryAtBaseline() {
        EXPECT_EQ(PluginAllocations::liveBlocks(), baselineBlocks);
        EXPECT_EQ(PluginAllocations::liveBytes(), baselineBytes);
    }

    static constexpr int kMostIdleNotifications = 8;

    Session session{QUAYLINE_PLUGIN_PATH};
    long baselineBlocks = 0;
    std::size_t baselineBytes = 0;
};

EventBusCallback handlerOf(Session& session, const char* requestType) {
    for (const Transcript::Subscription& subscription : session.transcript().subscriptions()) {
        if (subscription.eventType == requestType) {
            return subscription.callback;
        }
    }
    return nullptr;
}

// The bus never delivers a null record; a handler must survive one all the
// same, and neither answer nor call the host.
TEST_F(HostileInputTest, ANullRecordIsIgnoredByEveryHandler) {
    for (const char* type : LMEventCatalogue::kRequests) {
        SCOPED_TRACE(type);
        const EventBusCallback handler = handlerOf(session, type);
        ASSERT_NE(handler, nullptr);
        const std::size_t before = session.transcript().entries().size();
        handler(nullptr, nullptr);
        EXPECT_EQ(session.transcript().entries().size(), before) << "the plug-in answered or called the host";
    }
}

TEST_F(HostileInputTest, TextsAreKeptAndListedByteForByte) {
    const std::string texts[] = {"",
                                 "\"",
                                 "<",
                                 "]]>",
                                 "<\"]]>&'/>",
                                 "\xff\xfe\x80",
                                 "\xc3\x28",
                                 " \t5",
                                 "-1",
                                 "4294967296",
                                 "<event id=\"1\" />",
                                 "\x01\x1f\x7f",
                                 "</events>]]><![CDATA["};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::string sender = "sender " + text;
        session.apply(add(sender, text));
        ASSERT_FALSE(session.host().calls().empty());
        EXPECT_EQ(session.host().calls().back().eventID, EventCatalogue::eventIDOf(text));
        EXPECT_EQ(listOf(session, sender), std::vector<std::string>{ExpectedPayloads::eventListPayload({text})});
        session.apply(remove(sender, text));
        EXPECT_EQ(listOf(session, sender), std::vector<std::string>{ExpectedPayloads::eventListPayload({})});
    }
    EXPECT_TRUE(session.host().installedNotifiers().empty());
    expectMemoryAtBaseline();
}

TEST_F(HostileInputTest, OneMebibytePayloadsAndSenders) {
    const std::string payload = "7" + std::string(1 << 20, '"');
    const std::string sender(1 << 20, '\xfe');
    session.apply(add(sender, payload));
    session.apply(add(sender, "12"));
    EXPECT_EQ(listOf(session, sender), std::vector<std::string>{ExpectedPayloads::eventListPayload({"12", payload})});
    const std::size_t before = session.transcript().entries().size();
    session.apply(Action::fire(7));
    EXPECT_EQ(BusTraffic::answers(session.transcript().entries(), LMEventCatalogue::kCppEvent, before),
              std::vector<std::string>{ExpectedPayloads::eventPayload(7)});
    session.apply(remove(sender, payload));
    session.apply(remove(sender, "12"));
    EXPECT_EQ(listOf(session, sender), std::vector<std::string>{ExpectedPayloads::eventListPayload({})});
    expectMemoryAtBaseline();
}

// The host stand-in keeps its notifiers in a list, which makes 10^5 removals
// quadratic; this table counts installations per id and holds the plug-in to
// the same rules (no removal of what is not installed).
class CountingNotifiers {
public:
    explicit CountingNotifiers(LMActionControlProcs& actionControl) : suite(actionControl), saved(actionControl) {
        misuses = 0;
        suite.addNotifier = add;
        suite.removeNotifier = remove;
    }
    ~CountingNotifiers() {
        suite = saved;
        std::unordered_map<std::uint32_t, int>().swap(installations);
    }
    CountingNotifiers(const CountingNotifiers&) = delete;
    CountingNotifiers& operator=(const CountingNotifiers&) = delete;

    static std::size_t installed() {
        std::size_t total = 0;
        for (const auto& entry : installations) {
            total += static_cast<std::size_t>(entry.second);
        }
        return total;
    }
    static int misuse() { return misuses; }

private:
    static LMErr add(KXPlugin*, std::uint32_t eventID, LMNotifyProc notifier, void*) {
        misuses += notifier == nullptr;
        ++installations[eventID];
        return 0;
    }
    static LMErr remove(KXPlugin*, std::uint32_t eventID) {
        const auto found = installations.find(eventID);
        if (found == installations.end()) {
            ++misuses;
            return -1;
        }
        if (--found->second == 0) {
            installations.erase(found);
        }
        return 0;
    }

    static std::unordered_map<std::uint32_t, int> installations;
    static int misuses;
    LMActionControlProcs& suite;
    LMActionControlProcs saved;
};

std::unordered_map<std::uint32_t, int> CountingNotifiers::installations;
int CountingNotifiers::misuses = 0;

constexpr int kManyKeys = 100000;

// Descending numbers, so the table is filled against its order.
std::string manyText(int i) { return std::to_string(kManyKeys - i); }
std::string manyListener(int i) { return "com.example.extension." + std::to_string(i); }

TEST_F(HostileInputTest, HundredThousandDistinctEventTextsAndListeners) {
    const std::string emptyList = ExpectedPayloads::eventListPayload({});
    std::size_t expectedLength = emptyList.size();
    for (int i = 0; i < kManyKeys; ++i) {
        expectedLength += ExpectedPayloads::eventListPayload({manyText(i)}).size() - emptyList.size();
    }
    // The transcript would keep every request: each is dropped once sent.
    const auto send = [this](const Action& request) {
        session.apply(request);
        session.transcript().clearEntries();
    };
    const auto round = [&] {
        const CountingNotifiers notifiers(session.host().actionControl());
        for (int i = 0; i < kManyKeys; ++i) {
            send(add(manyListener(i), manyText(i)));
            send(add(manyListener(0), manyText(i)));
        }
        EXPECT_EQ(CountingNotifiers::installed(), static_cast<std::size_t>(kManyKeys));
        EXPECT_EQ(listOf(session, manyListener(kManyKeys - 1)),
                  std::vector<std::string>{ExpectedPayloads::eventListPayload({manyText(kManyKeys - 1)})});
        const std::vector<std::string> all = listOf(session, manyListener(0));
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all.front().size(), expectedLength) << "every event text listed once";
        for (int i = kManyKeys - 1; i >= 0; --i) {
            send(remove(manyListener(i), manyText(i)));
            send(remove(manyListener(0), manyText(i)));
        }
        EXPECT_EQ(CountingNotifiers::installed(), 0u);
        EXPECT_EQ(CountingNotifiers::misuse(), 0);
        EXPECT_EQ(listOf(session, manyListener(0)), std::vector<std::string>{emptyList});
        session.transcript().clearEntries();
    };
    // Watching every allocation's stack would take minutes at this volume;
    // the whole process's heap tells whether anything stays behind. The first
    // round grows the stand-ins' own logs to their size, the second must
    // leave the heap where the first did.
    PluginAllocations::stopWatching();
    round();
    const std::size_t heapAfterFirstRound = ProcessMemory::allocatedBytes();
    round();
    EXPECT_LE(ProcessMemory::allocatedBytes(), heapAfterFirstRound + 4096) << "the heap grew with the traffic";
    PluginAllocations::resumeWatching();
    expectMemoryAtBaseline();
}

}  // namespace

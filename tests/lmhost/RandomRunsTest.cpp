// What lmhost --random draws from a seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RandomRuns.h"
#include "SeededBytes.h"

namespace {

std::vector<std::string> textsOf(const std::vector<Action>& actions) {
    std::vector<std::string> texts;
    for (const Action& action : actions) {
        texts.push_back(action.text());
    }
    return texts;
}

// splitmix64's published outputs for the seed 0: the same bytes with every
// compiler and standard library.
TEST(SeededBytesTest, GivesTheGeneratorsOutputsLowestByteFirst) {
    SeededBytes bytes(0);
    for (const std::uint64_t output : {0xE220A8397B1DCDAFu, 0x6E789E6AA1B965F4u}) {
        for (unsigned shift = 0; shift < 64; shift += 8) {
            EXPECT_EQ(bytes.byte(), static_cast<std::uint8_t>(output >> shift)) << std::hex << output;
        }
    }
}

// A seed in a report names one run wherever lmhost runs it again, whichever
// compiler built it: the first actions of the seed 1 are written out, among
// them each kind that reads more than one choice.
TEST(RandomRunsTest, ASeedDrawsTheSameActionsEveryTime) {
    const std::vector<std::string> drawn = textsOf(RandomRuns::actionsOf(1, 200));
    ASSERT_EQ(drawn.size(), 200u);
    EXPECT_EQ(textsOf(RandomRuns::actionsOf(1, 200)), drawn);
    EXPECT_NE(textsOf(RandomRuns::actionsOf(2, 200)), drawn);
    const std::vector<std::string> longer = textsOf(RandomRuns::actionsOf(1, 300));
    EXPECT_EQ(std::vector<std::string>(longer.begin(), longer.begin() + 200), drawn);
    const std::vector<std::string> first = {
        "memory fail 5",
        "idle",
        "remove A 12",
        "bus fail ListEventsRequestEvent 1",
        "idle",
        "shutdown",
        "shutdown",
        "shutdown",
        "send ListEventsRequestEvent A -1",
        "bus during ListEventsRequestEvent fire 2",
        "host during sameString send PingRequestEvent A 1768189029",
        "host status returnSuite 65537",
    };
    EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(first.size())),
              first);
}

std::string textOrNull(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "null"; }

// Every field that the session reads, not through Action::text(): a child
// process gets the actions as scenario lines and must carry out the same
// ones. Only what a PluginMain call returns is left out, which the run fills
// in and the parser reads as 0 where no `->` is written.
std::string fieldsOf(const Action& action) {
    std::ostringstream fields;
    fields << "kind " << static_cast<int>(action.kind) << ", caller '" << action.caller << "', selector '"
           << action.selector << "', event " << action.eventID << " '" << action.eventName << "', request "
           << action.request.eventType << " " << textOrNull(action.request.senderExtension) << " "
           << textOrNull(action.request.payload) << ", host call " << static_cast<int>(action.hostCall) << ", status "
           << action.status << ", message " << static_cast<int>(action.messageShape) << ", type '" << action.eventType
           << "', on subscription " << action.onSubscription << ", count " << action.count;
    if (action.reaction) {
        fields << ", reaction {" << fieldsOf(*action.reaction) << "}";
    }
    return fields.str();
}

// What a child process reads is what was drawn, for every kind of action
// and every odd text the seeds draw.
TEST(RandomRunsTest, DrawnActionsReachAChildProcessAsThemselves) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const std::vector<Action> drawn = RandomRuns::actionsOf(seed, 1000);
        const std::vector<Action> read = RandomRuns::actionsIn(RandomRuns::scenarioOf(drawn));
        ASSERT_EQ(read.size(), drawn.size()) << "seed " << seed;
        for (std::size_t at = 0; at < drawn.size(); ++at) {
            ASSERT_EQ(fieldsOf(read[at]), fieldsOf(drawn[at])) << "seed " << seed << ": " << drawn[at].text();
        }
    }
}

}  // namespace

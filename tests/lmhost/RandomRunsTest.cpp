// What lmhost --random draws from a seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RandomRuns.h"
#include "ScenarioParser.h"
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

// A failing run is printed as a scenario, which lmhost reads back.
TEST(RandomRunsTest, DrawnActionsReadBackAsThemselves) {
    const std::vector<Action> drawn = RandomRuns::actionsOf(1, 5000);
    std::string text = "manual\n";
    for (const Action& action : drawn) {
        text += action.text() + "\n";
    }
    const Scenario scenario = ScenarioParser::parse("drawn.lmh", text);
    ASSERT_EQ(scenario.commands.size(), drawn.size());
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        EXPECT_EQ(scenario.commands[at].action.text(), drawn[at].text());
    }
}

}  // namespace

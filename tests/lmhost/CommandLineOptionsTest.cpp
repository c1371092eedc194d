// The options of lmhost.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "LmhostCommand.h"

namespace {

// The scenario is the one bare argument and may come between options; --plugin takes its value
// either as the next argument or after an equals sign.
TEST(CommandLineOptionsTest, ReadsTheOptionsInAnyOrder) {
    const LmhostCommand::Options options =
        LmhostCommand::Options::parse({"--quiet", "a.lmh", "--plugin", "x/Quayline.so", "--json"});
    EXPECT_EQ(options.scenario, "a.lmh");
    EXPECT_EQ(options.plugin, "x/Quayline.so");
    EXPECT_TRUE(options.json);
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.help);
    EXPECT_EQ(LmhostCommand::Options::parse({"--plugin=y.so"}).plugin, "y.so");
    // Without a scenario argument, scenario stays empty rather than taking a default.
    EXPECT_FALSE(LmhostCommand::Options::parse({}).scenario.has_value());
}

TEST(CommandLineOptionsTest, ReadsTheOptionsOfRandomRuns) {
    const LmhostCommand::Options options = LmhostCommand::Options::parse(
        {"--steps=300", "--random", "7", "--quiet", "--repeat", "20", "--save", "found.lmh"});
    // Both value forms work for the random-run options, and runs() gives the --repeat count.
    EXPECT_EQ(options.randomSeed, 7u);
    EXPECT_EQ(options.steps, 300u);
    EXPECT_EQ(options.runs(), 20u);
    EXPECT_EQ(options.save, "found.lmh");
    EXPECT_TRUE(options.quiet);
    const LmhostCommand::Options widest =
        LmhostCommand::Options::parse({"--random=18446744073709551615", "--steps", "1"});
    // The largest 64-bit seed still parses, and without --repeat runs() is 1.
    EXPECT_EQ(widest.randomSeed, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(widest.runs(), 1u);
    EXPECT_FALSE(LmhostCommand::Options::parse({}).randomSeed.has_value());
}

// lmhost started again for a random run's work: nothing else goes with it,
// and users are not told of it.
TEST(CommandLineOptionsTest, ReadsTheChildOptionOnlyAlone) {
    const std::string child = FreshProcess::kChildOption;
    // The child option is followed by exactly a work name and a plugin path, with nothing before
    // or after them.
    const LmhostCommand::Options options = LmhostCommand::Options::parse({child, "replay", "x/Quayline.so"});
    EXPECT_EQ(options.childWork, "replay");
    EXPECT_EQ(options.plugin, "x/Quayline.so");
    EXPECT_FALSE(LmhostCommand::Options::parse({}).childWork.has_value());
    const std::vector<std::vector<std::string>> refused = {
        {child},
        {child, "check"},
        {child, "check", "x/Quayline.so", "--quiet"},
        {"--quiet", child, "check", "x/Quayline.so"},
        {"--plugin", "x/Quayline.so", child, "check"},
        {child, "check", "x/Quayline.so", "a.lmh"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        EXPECT_THROW(LmhostCommand::Options::parse(arguments), std::invalid_argument)
            << testing::PrintToString(arguments);
    }
    // The child option never appears in usage().
    EXPECT_EQ(std::string(LmhostCommand::Options::usage()).find(child), std::string::npos);
}

TEST(CommandLineOptionsTest, RefusesWhatItCannotUse) {
    // The cases refused here are a missing value, an unknown option, two scenarios, --random
    // without --steps, and seeds that are not plain unsigned decimals or that pass 2^64-1. Also
    // refused: a step count of 0, above 1000000, or with trailing text; a repeat of 0; a scenario,
    // "-" or --json mixed with --random; and --steps, --repeat or --save without --random.
    const std::vector<std::vector<std::string>> refused = {
        {"--plugin"},
        {"--verbose"},
        {"a.lmh", "b.lmh"},
        {"--random"},
        {"--random", "1"},
        {"--random", "x", "--steps", "1"},
        {"--random", "-1", "--steps", "1"},
        {"--random", "+1", "--steps", "1"},
        {"--random", "18446744073709551616", "--steps", "1"},
        {"--random", "1", "--steps", "0"},
        {"--random", "1", "--steps", "1000001"},
        {"--random", "1", "--steps", "1 "},
        {"--random", "1", "--steps", "1", "--repeat", "0"},
        {"--random", "1", "--steps", "1", "a.lmh"},
        {"--random", "1", "--steps", "1", "-"},
        {"--random", "1", "--steps", "1", "--json"},
        {"--steps", "1"},
        {"--repeat", "2"},
        {"--save", "found.lmh"},
    };
    // Each refused argument list is printed, so a failure names the list that parsed.
    for (const std::vector<std::string>& arguments : refused) {
        EXPECT_THROW(LmhostCommand::Options::parse(arguments), std::invalid_argument)
            << testing::PrintToString(arguments);
    }
}

}  // namespace

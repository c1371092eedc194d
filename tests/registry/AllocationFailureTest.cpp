// Every allocation of the registry's operations fails in turn: the host's
// notifiers must still match the table exactly afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "LMEventRegistry.h"
#include "PluginAllocations.h"

namespace {

// A host that allocates nothing, so that only the registry's allocations count.
int installedByID[256];

// Raises the count for that event ID and allocates nothing. A count above 1 or below 0 afterwards
// therefore shows a notifier installed or removed twice.
LMErr addNotifier(KXPlugin*, std::uint32_t eventID, LMNotifyProc, void*) {
    ++installedByID[eventID];
    return 0;
}

LMErr removeNotifier(KXPlugin*, std::uint32_t eventID) {
    --installedByID[eventID];
    return 0;
}

void notifier(std::uint32_t, _ADsc*, std::int32_t, void*) {}

// Long texts, so that every copy of a key allocates.
std::string text(int eventID) { return std::to_string(eventID) + std::string(40, 'x'); }
std::string listener(char name) { return std::string(40, name); }

// Each key in the registry's table should account for exactly one installed notifier under its
// event ID. All 256 slots are compared, so an ID absent from the table must count zero.
void expectHostMatchesTable(const LMEventRegistry& registry) {
    std::map<std::uint32_t, int> expected;
    for (const auto& entry : registry.events()) {
        ++expected[LMEventRegistry::eventIDFromText(entry.first)];
    }
    for (std::uint32_t id = 0; id < 256; ++id) {
        const auto found = expected.find(id);
        EXPECT_EQ(installedByID[id], found == expected.end() ? 0 : found->second) << "event id " << id;
    }
}

// The setup step runs before watching starts, so its allocations never fail. Only the run step is
// put under failing allocations.
struct Operation {
    const char* name;
    std::function<void(LMEventRegistry&)> setup;
    std::function<void(LMEventRegistry&)> run;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

class AllocationFailureTest : public testing::TestWithParam<Operation> {};

// Far more than any one operation makes.
constexpr long kMostAllocationsOfAnOperation = 64;

TEST_P(AllocationFailureTest, NeverLeavesANotifierWithoutItsEntryOrAnEntryWithoutItsNotifier) {
    LMActionControlProcs suite{};
    suite.addNotifier = addNotifier;
    suite.removeNotifier = removeNotifier;
    int failedAllocations = 0;
    bool completed = false;
    // Fails the 1st, 2nd, 3rd and later watched allocation in turn, each time on a fresh registry
    // with zeroed counts. It stops at the first run that finishes without bad_alloc. For example,
    // an operation making 3 allocations throws for failAt 1 to 3 and completes at 4, leaving
    // failedAllocations at 3.
    for (long failAt = 1; failAt <= kMostAllocationsOfAnOperation && !completed; ++failAt) {
        std::fill(std::begin(installedByID), std::end(installedByID), 0);
        LMEventRegistry registry(nullptr, &suite, notifier);
        GetParam().setup(registry);
        // The registry is linked into this binary: every allocation of it counts.
        PluginAllocations::watchCodeAt(reinterpret_cast<const void*>(&notifier));
        // The bad_alloc from the failAt-th allocation must unwind out of run for the loop to count
        // it as failed.
        PluginAllocations::failAt(failAt);
        bool failed = false;
        try {
            GetParam().run(registry);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Watching stops before the check, so the std::map built in expectHostMatchesTable cannot
        // be made to fail.
        PluginAllocations::stopWatching();
        expectHostMatchesTable(registry);
        completed = !failed;
        failedAllocations += failed ? 1 : 0;
    }
    EXPECT_TRUE(completed) << "the operation still failed after " << kMostAllocationsOfAnOperation << " allocations";
    // A run that completes at failAt 1 never allocated under watch, which would make the loop
    // prove nothing.
    EXPECT_GT(failedAllocations, 0) << "the operation should allocate at least once";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AllocationFailureTest,
    testing::Values(Operation{"first_listener", [](LMEventRegistry&) {},
                              [](LMEventRegistry& r) { r.addEventListener(text(1), listener('a')); }},
                    Operation{"second_listener", [](LMEventRegistry& r) { r.addEventListener(text(1), listener('a')); },
                              [](LMEventRegistry& r) { r.addEventListener(text(1), listener('b')); }},
                    Operation{"remove_last_listener",
                              [](LMEventRegistry& r) { r.addEventListener(text(2), listener('a')); },
                              [](LMEventRegistry& r) { r.removeEventListener(text(2), listener('a')); }},
                    Operation{"remove_one_of_two",
                              [](LMEventRegistry& r) {
                                  r.addEventListener(text(3), listener('a'));
                                  r.addEventListener(text(3), listener('b'));
                              },
                              [](LMEventRegistry& r) { r.removeEventListener(text(3), listener('a')); }},
                    Operation{"unregister_all",
                              [](LMEventRegistry& r) {
                                  // Registers five distinct event IDs (1 to 5), so unregistering
                                  // has several notifiers to remove.
                                  for (int id = 1; id < 6; ++id) {
                                      r.addEventListener(text(id), listener('a'));
                                  }
                              },
                              [](LMEventRegistry& r) {
                                  r.unregisterAllListeners();
                                  // Adding a listener after unregisterAllListeners also checks
                                  // that a failure part-way through leaves the registry still able
                                  // to install one.
                                  r.addEventListener(text(9), listener('a'));
                              }}),
    [](const testing::TestParamInfo<Operation>& tested) { return std::string(tested.param.name); });

}  // namespace

// Every host call, every subscription and every allocation of each entry
// point fails in turn, with the properties that must always hold checked
// after each step: nothing escapes, nothing crashes, the host's notifier table
// matches the listed event texts afterwards and Shutdown still cleans up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BusTraffic.h"
#include "CheckedRun.h"
#include "EntryPoint.h"
#include "LMEventCatalogue.h"
#include "PluginAllocations.h"
#include "Session.h"
#include "StatusScript.h"

namespace {

// Refusals in 16 bits (sign and range edges) and values whose low 16 bits
// are zero: success for the action-control members, failure for the suite
// fetch and for the bus.
const std::int32_t kStatuses[] = {1,
                                  -1,
                                  2,
                                  0x7FFF,
                                  0x8000,
                                  0xFFFF,
                                  -108,
                                  0x00010001,
                                  0x10000,
                                  0x7FFF0000,
                                  std::numeric_limits<std::int32_t>::min(),
                                  static_cast<std::int32_t>(0xFFFF0000u),
                                  std::numeric_limits<std::int32_t>::max()};

std::optional<std::int32_t> lastPluginMainResult(const Host& host) {
    const std::vector<HostCall>& calls = host.calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const HostCall& call) { return call.kind == HostCallKind::pluginMain; });
    return last == calls.rend() ? std::nullopt : std::optional<std::int32_t>(last->status);
}

// Ends the run as a host ends its session. A run that found a breach stops
// short of its Shutdown, which the next session needs all the same.
bool finishRun(CheckedRun& run, Session& session) {
    const bool held = run.finish();
    EXPECT_TRUE(held) << run.report();
    if (session.awaitingShutdown()) {
        session.apply(Action::shutdown());
    }
    return held;
}

// Counts the plug-in's allocations from its load on, so that Shutdown can be
// held to leaving none; what the properties ask between steps is left out.
Session::AllocationControl countingEveryAllocation() {
    const auto failAt = [](long count) { PluginAllocations::failAt(count); };
    const auto hold = [](bool held) {
        if (held) {
            PluginAllocations::stopWatching();
        } else {
            PluginAllocations::resumeWatching();
        }
    };
    return Session::AllocationControl{failAt, hold};
}

// What each of an entry point's listeners is told when it asks for its list.
using ListsSeen = std::vector<std::vector<std::string>>;

// A checked run of the plug-in, brought to the state before the entry
// point's call.
class EntryRun {
public:
    explicit EntryRun(const EntryPoint& entry) : checked(session) {
        session.controlAllocationsWith(countingEveryAllocation());
        PluginAllocations::watch(session.module());
        apply(entry.setup);
    }
    ~EntryRun() { PluginAllocations::stopWatching(); }
    EntryRun(const EntryRun&) = delete;
    EntryRun& operator=(const EntryRun&) = delete;

    Host& host() { return session.host(); }

    void apply(const std::vector<Action>& actions) {
        for (const Action& action : actions) {
            checked.apply(action);
        }
    }

    // The idle event holds the idle notifier until the hook-up is done, and
    // never twice.
    void call(const EntryPoint& entry) {
        checked.apply(entry.call);
        const std::vector<NotifierInstallation>& installed = host().installedNotifiers();
        const std::uint32_t idle = host().idleEventID();
        const auto forIdle = [idle](const NotifierInstallation& installation) { return installation.eventID == idle; };
        EXPECT_LE(std::count_if(installed.begin(), installed.end(), forIdle), 1);
    }

    ListsSeen listsOf(const EntryPoint& entry) {
        ListsSeen seen;
        for (const std::string& listener : entry.listeners) {
            seen.push_back(BusTraffic::listOf(session, listener));
        }
        return seen;
    }

    // The end of the run checks that Shutdown leaves no notifier behind but
    // those whose removal the host refused; the plug-in's memory must all be
    // back too.
    void finish() {
        finishRun(checked, session);
        EXPECT_EQ(lastPluginMainResult(host()), 0) << "Shutdown failed";
        EXPECT_EQ(PluginAllocations::liveBlocks(), 0) << "memory of the plug-in left after Shutdown";
    }

private:
    Session session{QUAYLINE_PLUGIN_PATH};
    CheckedRun checked;
};

std::vector<HostCallKind> hostCallsOf(const EntryPoint& entry) {
    EntryRun run(entry);
    const std::size_t before = run.host().calls().size();
    run.call(entry);
    std::vector<HostCallKind> kinds;
    for (std::size_t at = before; at < run.host().calls().size(); ++at) {
        kinds.push_back(run.host().calls()[at].kind);
    }
    run.finish();
    return kinds;
}

void runWithFaults(const EntryPoint& entry, const std::vector<Action>& faults) {
    EntryRun run(entry);
    run.apply(faults);
    run.call(entry);
    run.finish();
}

// The earlier calls of the same kind succeed, so exactly call `index` fails.
std::vector<Action> failingCall(const std::vector<HostCallKind>& kinds, std::size_t index, std::int32_t status) {
    std::vector<Action> faults;
    for (std::size_t at = 0; at < index; ++at) {
        if (kinds[at] == kinds[index]) {
            faults.push_back(Action::scriptHostStatus(kinds[at], 0));
        }
    }
    faults.push_back(Action::scriptHostStatus(kinds[index], status));
    return faults;
}

struct Reference {
    ListsSeen before;
    ListsSeen after;
    long allocations;
};

Reference referenceRun(const EntryPoint& entry) {
    EntryRun run(entry);
    Reference reference{run.listsOf(entry), {}, 0};
    const long before = PluginAllocations::made();
    run.call(entry);
    reference.allocations = PluginAllocations::made() - before;
    reference.after = run.listsOf(entry);
    run.finish();
    return reference;
}

bool isStartup(const Action& action) { return action.text() == Action::startup().text(); }

// A Startup without memory for its registry answers -108 before it installs
// anything, and leaves the suite that it fetched to the Shutdown.
void expectStartupLeftToShutdown(EntryRun& run) {
    EXPECT_EQ(lastPluginMainResult(run.host()), -108);
    EXPECT_TRUE(run.host().actionControlHeld());
    EXPECT_TRUE(run.host().installedNotifiers().empty());
}

void failAllocation(const EntryPoint& entry, const Reference& reference, long failAt) {
    EntryRun run(entry);
    run.apply({Action::failAllocation(failAt)});
    run.call(entry);
    EXPECT_TRUE(PluginAllocations::failureInjected());
    if (isStartup(entry.call)) {
        expectStartupLeftToShutdown(run);
    }
    const ListsSeen seen = run.listsOf(entry);
    EXPECT_TRUE(seen == reference.before || seen == reference.after)
        << "a request that ran out of memory must be dropped whole or done whole";
    run.finish();
}

long injectedHostFaults = 0;
long injectedAllocationFaults = 0;

class FaultInjectionTest : public testing::TestWithParam<EntryPoint> {
protected:
    static void TearDownTestSuite() {
        std::cout << "fault injection: " << injectedHostFaults << " host or bus call faults, "
                  << injectedAllocationFaults << " allocation faults\n";
    }
};

TEST_P(FaultInjectionTest, EveryHostCallFailsInTurnWithEveryKindOfStatus) {
    const std::vector<HostCallKind> kinds = hostCallsOf(GetParam());
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        if (!StatusScript::isScriptable(kinds[index])) {
            continue;
        }
        for (const std::int32_t status : kStatuses) {
            SCOPED_TRACE(std::string(nameOf(kinds[index])) + " #" + std::to_string(index) + " answers " +
                         std::to_string(status));
            runWithFaults(GetParam(), failingCall(kinds, index, status));
            ++injectedHostFaults;
        }
    }
}

TEST_P(FaultInjectionTest, EveryAllocationFailsInTurn) {
    const Reference reference = referenceRun(GetParam());
    EXPECT_EQ(reference.allocations > 0, GetParam().allocates);
    for (long failAt = 1; failAt <= reference.allocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(reference.allocations) +
                     " fails");
        failAllocation(GetParam(), reference, failAt);
        ++injectedAllocationFaults;
    }
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, FaultInjectionTest, testing::ValuesIn(EntryPoint::all()),
                         [](const testing::TestParamInfo<EntryPoint>& tested) { return tested.param.name; });

TEST(BusFaultTest, EverySubscriptionOfTheHookUpFailsInTurn) {
    const auto idle = std::find_if(EntryPoint::all().begin(), EntryPoint::all().end(),
                                   [](const EntryPoint& entry) { return entry.name == "idle_hook_up"; });
    ASSERT_NE(idle, EntryPoint::all().end());
    for (const char* type : LMEventCatalogue::kRequests) {
        for (const std::int32_t status : kStatuses) {
            SCOPED_TRACE(std::string(type) + " answers " + std::to_string(status));
            runWithFaults(*idle, {Action::failSubscription(type, status)});
            ++injectedHostFaults;
        }
    }
}

// Few enough for one session that the checks, which read its whole call log
// after every step, stay quick.
constexpr std::uint32_t kLowHalvesPerSession = 64;

// Startup with the call of the kind answering high | low for each low half
// from the first on, each followed by a Shutdown.
bool startupPassesOnEachStatus(HostCallKind kind, std::uint32_t high, std::uint32_t first) {
    Session session(QUAYLINE_PLUGIN_PATH);
    CheckedRun run(session);
    for (std::uint32_t low = first; low < first + kLowHalvesPerSession; ++low) {
        const auto status = static_cast<std::int32_t>(high | low);
        run.apply(Action::scriptHostStatus(kind, status));
        run.apply(Action::startup());
        const std::optional<std::int32_t> result = lastPluginMainResult(session.host());
        if (!run.apply(Action::shutdown())) {
            break;
        }
        if (result != StatusScript::inActionControlWidth(status)) {
            ADD_FAILURE() << nameOf(kind) << " answered " << status << ", Startup " << testing::PrintToString(result);
            break;
        }
    }
    return finishRun(run, session) && !testing::Test::HasFailure();
}

struct StartupStatuses {
    HostCallKind kind;
    std::uint32_t high;
};

void PrintTo(const StartupStatuses& statuses, std::ostream* out) {
    *out << nameOf(statuses.kind) << " answering 0x" << std::hex << statuses.high << " | low";
}

class StartupStatusTest : public testing::TestWithParam<StartupStatuses> {};

// The two Startup statuses that reach PluginMain's result, over all 65,536
// low halves and two high halves: a zero low half is success whatever the
// high half holds, any other is passed on widened with its sign. One test a
// call and high half, so that they can run side by side.
TEST_P(StartupStatusTest, EveryLowHalfIsPassedOnWidenedWithItsSign) {
    for (std::uint32_t first = 0; first <= 0xFFFFu; first += kLowHalvesPerSession) {
        ASSERT_TRUE(startupPassesOnEachStatus(GetParam().kind, GetParam().high, first));
    }
}

INSTANTIATE_TEST_SUITE_P(CallAndHighHalf, StartupStatusTest,
                         testing::Values(StartupStatuses{HostCallKind::lookupEventID, 0x0000u},
                                         StartupStatuses{HostCallKind::lookupEventID, 0xA5A50000u},
                                         StartupStatuses{HostCallKind::addNotifier, 0x0000u},
                                         StartupStatuses{HostCallKind::addNotifier, 0xA5A50000u}),
                         [](const testing::TestParamInfo<StartupStatuses>& tested) {
                             return std::string(nameOf(tested.param.kind)) +
                                    (tested.param.high == 0 ? "" : "HighHalfSet");
                         });

}  // namespace

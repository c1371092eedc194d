// The plug-in's life inside a host: a thousand load/Startup/traffic/Shutdown/
// unload cycles of the real binary in one process. Repeated Startups and
// Shutdowns, calls after Shutdown and notifiers removed while they run are
// scenarios (lifecycle-repeats, after-shutdown, shutdown-before-hookup and
// removal-during-notification in tests/scenarios).
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "BusTraffic.h"
#include "ConfluxControl.h"
#include "ExpectedPayloads.h"
#include "LMEventCatalogue.h"
#include "PluginAllocations.h"
#include "ProcessMemory.h"
#include "Session.h"

namespace {

using BusTraffic::add;
using BusTraffic::remove;

const std::string kExtension = "com.example.extensions.lifecycle";

// Each cycle loads the plug-in again in the same process, as a host that
// restarts its plug-ins does. The first cycle hooks up to the bus; from then
// on the module stays in the process, so every later load finds it with its
// handlers subscribed, and none is ever subscribed twice.
void runOneCycle(Session& session, int cycle) {
    ASSERT_FALSE(session.apply(Action::of(Action::Kind::load)).refused()) << "cycle " << cycle;
    PluginAllocations::watch(session.module());
    ASSERT_EQ(session.apply(Action::startup()).result, 0) << "cycle " << cycle;
    session.apply(Action::idle());
    for (const char* type : LMEventCatalogue::kRequests) {
        ASSERT_EQ(ConfluxControlSubscriberCount(type), 1) << type << " in cycle " << cycle;
    }
    session.apply(add(kExtension, "12"));
    session.apply(add(kExtension, "000000000000000000000007"));
    session.apply(add("other", "12"));
    session.apply(BusTraffic::ping("other"));
    session.apply(Action::fire(12));
    ASSERT_EQ(BusTraffic::listOf(session, kExtension),
              std::vector<std::string>{ExpectedPayloads::eventListPayload({"000000000000000000000007", "12"})});
    session.apply(remove(kExtension, "12"));
    ASSERT_EQ(session.host().installedNotifiers().size(), 2u) << "cycle " << cycle;
    ASSERT_EQ(session.apply(Action::shutdown()).result, 0);
    ASSERT_TRUE(session.host().installedNotifiers().empty()) << "cycle " << cycle;
    ASSERT_EQ(session.host().finishRun(), std::vector<std::string>{}) << "cycle " << cycle;
    ASSERT_EQ(PluginAllocations::liveBlocks(), 0) << "cycle " << cycle;
    PluginAllocations::stopWatching();
    ASSERT_FALSE(session.apply(Action::of(Action::Kind::unload)).refused()) << "cycle " << cycle;
    ASSERT_TRUE(session.module().resident()) << "cycle " << cycle;
    // The host and the transcript keep a record of every call; only the
    // plug-in's own memory must not grow.
    session.host().clearCalls();
    session.transcript().clearEntries();
}

TEST(LifecycleTest, AThousandLoadCyclesLeaveNothingBehind) {
    constexpr int kCycles = 1000;
    // The first cycles warm up the loader's and the runtime's own caches.
    constexpr int kWarmUp = 20;
    constexpr std::size_t kSlackBytes = 64 * 1024;
    std::size_t baseline = 0;
    Session session(QUAYLINE_PLUGIN_PATH);
    session.apply(Action::of(Action::Kind::unload));
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        runOneCycle(session, cycle);
        if (testing::Test::HasFatalFailure()) {
            if (session.awaitingShutdown()) {
                session.apply(Action::shutdown());
            }
            return;
        }
        if (cycle == kWarmUp) {
            baseline = ProcessMemory::allocatedBytes();
        } else if (cycle > kWarmUp) {
            ASSERT_LE(ProcessMemory::allocatedBytes(), baseline + kSlackBytes)
                << "the process heap grows by load cycle; cycle " << cycle;
        }
    }
    std::cout << "lifecycle: " << kCycles << " load cycles\n";
}

}  // namespace

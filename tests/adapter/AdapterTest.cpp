// What only a test inside the process can stage or see of the plug-in in its
// host: the width in which this build's host answers sameString, memory that
// runs out inside a call that the host makes back into the plug-in, and the
// end of a session as the end of the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Action.h"
#include "ConfluxControl.h"
#include "KXCoreSuite.h"
#include "LMEventCatalogue.h"
#include "PluginAllocations.h"
#include "Session.h"

namespace {

constexpr int kMostIdleNotifications = 8;

class AdapterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.module().isLoaded()) << session.module().error().message; }

    // A plug-in left running would stay in the process for the next test.
    void TearDown() override {
        PluginAllocations::stopWatching();
        if (session.awaitingShutdown()) {
            session.apply(Action::shutdown());
        }
    }

    void startAndHookUp() {
        ASSERT_EQ(session.apply(Action::startup()).result, 0);
        ASSERT_TRUE(session.hookUp(kMostIdleNotifications));
    }

    Session session{QUAYLINE_PLUGIN_PATH};
};

// The plug-in reads as many bytes of sameString's register as the host's
// boolean has: 0x100 is true only where that is more than one byte. Either
// way 2 and 0x101 are true (see tests/scenarios/register-widths.lmh).
TEST_F(AdapterTest, SameStringIsReadInTheHostsBooleanWidth) {
    Action callerAnswer = Action::of(Action::Kind::scriptSameString);
    callerAnswer.status = 0x100;
    session.apply(callerAnswer);
    EXPECT_EQ(session.apply(Action::startup()).result, 0);
    EXPECT_EQ(session.host().actionControlHeld(), sizeof(KXBool) > 1) << "0x100 was read in another width";
}

// A Shutdown that comes while a request is under way is a mark, not a queued
// request: with no memory left it still takes effect once the request is done.
TEST_F(AdapterTest, AShutdownDuringARequestNeedsNoMemory) {
    startAndHookUp();
    PluginAllocations::watch(session.module());
    std::int32_t shutdownResult = -1;
    session.host().reactDuringNext(HostCallKind::addNotifier, [this, &shutdownResult](const HostCall&) {
        PluginAllocations::failAt(1);
        shutdownResult = session.apply(Action::shutdown()).result.value_or(-1);
    });

    session.apply(Action::send(LMEventCatalogue::kAddEventListener, "ext", "7"));

    PluginAllocations::failAt(0);
    EXPECT_EQ(shutdownResult, 0);
    EXPECT_FALSE(session.host().actionControlHeld());
    EXPECT_TRUE(session.host().installedNotifiers().empty());
    EXPECT_EQ(session.host().finishRun(), std::vector<std::string>{});
}

// Once subscribed, the plug-in keeps its module in the process (see
// tests/scenarios/unload-and-reload.lmh). The end of a session is the end of
// the process: the next session finds a fresh plug-in that subscribes again.
TEST(SessionEndTest, TheNextSessionFindsAFreshPlugIn) {
    for (int round = 1; round <= 2; ++round) {
        Session fresh(QUAYLINE_PLUGIN_PATH);
        ASSERT_EQ(fresh.apply(Action::startup()).result, 0) << "session " << round;
        EXPECT_TRUE(fresh.hookUp(kMostIdleNotifications)) << "session " << round;
        EXPECT_EQ(ConfluxControlSubscriptionCallCount(), 4) << "session " << round;
        EXPECT_EQ(fresh.apply(Action::shutdown()).result, 0);
        EXPECT_FALSE(fresh.apply(Action::of(Action::Kind::unload)).refused());
        EXPECT_TRUE(fresh.module().resident()) << "the plug-in did not pin itself";
    }
}

}  // namespace

// The stand-in host's notifier table: installation, removal and firing.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Host.h"
#include "PluginCalls.h"

namespace {

// One call of probeNotifier: which probe ran, the event it got, whether a descriptor pointer was
// passed and the options value.
struct Notification {
    std::string notifier;
    std::uint32_t eventID;
    bool hasDescriptor;
    std::int32_t options;
};

// Every installation uses the same notifier function; its user data tells
// them apart and says what to do while it runs.
struct Probe {
    std::string name;
    std::vector<Notification>* seen;
    std::function<void()> whileNotified;
};

// Records the notification before running whileNotified, so a probe that removes, installs or
// throws is still counted for this firing.
void probeNotifier(std::uint32_t eventID, _ADsc* descriptor, std::int32_t options, void* userData) {
    auto* probe = static_cast<Probe*>(userData);
    probe->seen->push_back({probe->name, eventID, descriptor != nullptr, options});
    if (probe->whileNotified) {
        probe->whileNotified();
    }
}

// SetUp fetches the action-control suite first, because suite calls made before a fetch are
// reported as violations.
class HostNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PluginCalls::fetchActionControl(host), 0); }

    // probes is a deque so references handed out, and used as user data, stay valid when later
    // probes are added; a vector could reallocate and leave them dangling.
    Probe& probe(const std::string& name) {
        probes.push_back(Probe{name, &seen, nullptr});
        return probes.back();
    }
    // The probe itself becomes the user data that probeNotifier casts back.
    LMErr install(std::uint32_t eventID, Probe& who) {
        return host.actionControl().addNotifier(host.pluginReference(), eventID, probeNotifier, &who);
    }
    LMErr remove(std::uint32_t eventID) { return host.actionControl().removeNotifier(host.pluginReference(), eventID); }
    // Formats each notification as "name:eventID" in the order the notifiers ran.
    std::vector<std::string> notified() const {
        std::vector<std::string> names;
        for (const Notification& notification : seen) {
            names.push_back(notification.notifier + ":" + std::to_string(notification.eventID));
        }
        return names;
    }

    Host host;
    std::deque<Probe> probes;
    std::vector<Notification> seen;
};

using Names = std::vector<std::string>;

// Event 5 gets a then b, event 6 only b; firing 5 must call a then b, firing 7 finds nothing, and
// 6 is never fired.
TEST_F(HostNotifierTest, FiringCallsEveryInstallationOfTheIdInInstallationOrder) {
    Probe& a = probe("a");
    Probe& b = probe("b");
    ASSERT_EQ(install(5, a), 0);
    ASSERT_EQ(install(6, b), 0);
    ASSERT_EQ(install(5, b), 0);

    host.fireEvent(5, 3);
    host.fireEvent(7);

    EXPECT_EQ(notified(), (Names{"a:5", "b:5"}));
    // fireEvent(5, 3) is expected to pass a non-null descriptor and the options 3 through
    // unchanged.
    EXPECT_TRUE(seen.at(0).hasDescriptor);
    EXPECT_EQ(seen.at(0).options, 3);
}

TEST_F(HostNotifierTest, EachAddIsOneInstallationAndEachRemoveTakesTheOldest) {
    Probe& first = probe("first");
    Probe& second = probe("second");
    ASSERT_EQ(install(5, first), 0);
    ASSERT_EQ(install(5, second), 0);

    host.fireEvent(5);
    // removeNotifier names only the plug-in and the event, so with two installations for 5 it
    // takes the older one, first.
    ASSERT_EQ(remove(5), 0);
    host.fireEvent(5);

    EXPECT_EQ(notified(), (Names{"first:5", "second:5", "second:5"}));
    ASSERT_EQ(host.installedNotifiers().size(), 1u);
    const NotifierInstallation& left = host.installedNotifiers().front();
    EXPECT_EQ(left.plugin, host.pluginReference());
    EXPECT_EQ(left.eventID, 5u);
    EXPECT_EQ(left.notifier, &probeNotifier);
    // The remaining installation keeps the exact function and user data given to its add.
    EXPECT_EQ(left.userData, &second);
}

TEST_F(HostNotifierTest, NotifierRemovingItselfWhileRunningIsNotCalledAgain) {
    Probe& once = probe("once");
    Probe& stays = probe("stays");
    // Removing 5 from inside its own notification takes the oldest installation for 5, which is
    // once itself.
    once.whileNotified = [this] { EXPECT_EQ(remove(5), 0); };
    ASSERT_EQ(install(5, once), 0);
    ASSERT_EQ(install(5, stays), 0);

    host.fireEvent(5);
    host.fireEvent(5);

    // stays still runs in the same firing; in the second firing only stays is left.
    EXPECT_EQ(notified(), (Names{"once:5", "stays:5", "stays:5"}));
}

TEST_F(HostNotifierTest, InstallationRemovedDuringAFiringIsSkipped) {
    Probe& remover = probe("remover");
    Probe& removed = probe("removed");
    // The first remove takes remover itself, the second takes removed before the firing reaches
    // it, so it must be skipped, not called.
    remover.whileNotified = [this] {
        remove(5);
        remove(5);
    };
    ASSERT_EQ(install(5, remover), 0);
    ASSERT_EQ(install(5, removed), 0);

    host.fireEvent(5);

    EXPECT_EQ(notified(), (Names{"remover:5"}));
    EXPECT_TRUE(host.installedNotifiers().empty());
}

TEST_F(HostNotifierTest, InstallationMadeDuringAFiringWaitsForTheNext) {
    Probe& late = probe("late");
    Probe& early = probe("early");
    // late is installed while early runs; it must not join the current firing, only the next,
    // where it runs after the older early.
    early.whileNotified = [&] { EXPECT_EQ(install(5, late), 0); };
    ASSERT_EQ(install(5, early), 0);

    host.fireEvent(5);
    // Cleared so the second firing does not install late a second time.
    early.whileNotified = nullptr;
    host.fireEvent(5);

    EXPECT_EQ(notified(), (Names{"early:5", "early:5", "late:5"}));
}

TEST_F(HostNotifierTest, AReactionInsideAnAddCanNotifyTheNewInstallation) {
    Probe& removesItself = probe("a");
    removesItself.whileNotified = [this] { EXPECT_EQ(remove(5), 0); };
    // The reaction runs inside the next addNotifier after the host has answered it, so the new
    // installation is already in the table when the event fires and it removes itself.
    host.reactDuringNext(HostCallKind::addNotifier, [this](const HostCall& call) {
        EXPECT_EQ(call.status, 0);
        host.fireEvent(call.eventID);
    });

    EXPECT_EQ(install(5, removesItself), 0);
    EXPECT_TRUE(host.installedNotifiers().empty());
    // The reaction ran only once, so this second add has none, and with no removal it stays
    // installed.
    removesItself.whileNotified = nullptr;
    EXPECT_EQ(install(5, removesItself), 0);

    EXPECT_EQ(notified(), (Names{"a:5"}));
    ASSERT_EQ(host.installedNotifiers().size(), 1u);
    std::vector<std::string> logged;
    for (const HostCall& call : host.calls()) {
        logged.push_back(nameOf(call.kind));
    }
    // Calls are logged as they start: the notification inside the first add comes after it.
    EXPECT_EQ(logged, (Names{"fetchSuite", "addNotifier", "notify", "removeNotifier", "addNotifier"}));
}

// The same probe is installed on the default idle ID and on 42; before defineEvent fireIdle
// reaches the default ID, afterwards it reaches 42.
TEST_F(HostNotifierTest, IdleFiresTheIdOfIdleInTheEventTable) {
    Probe& idle = probe("idle");
    ASSERT_EQ(install(Host::kDefaultIdleEventID, idle), 0);
    ASSERT_EQ(install(42, idle), 0);

    host.fireIdle();
    host.defineEvent("idle", 42);
    host.fireIdle();

    EXPECT_EQ(notified(), (Names{"idle:" + std::to_string(Host::kDefaultIdleEventID), "idle:42"}));
}

TEST(HostNotifierViolationTest, FaultyInstallationsAndRemovalsAreViolations) {
    struct Case {
        const char* name;
        std::function<LMErr(Host&)> call;
        LMErr status;
        std::size_t installed;
        std::string violation;
    };
    int elsewhere = 0;
    // An address the host never handed out as a plug-in reference.
    KXPlugin* const foreign = reinterpret_cast<KXPlugin*>(&elsewhere);
    // Each case expects one status, one installation count and exactly one violation; a foreign
    // reference is still accepted and installed with status 0, but flagged.
    const Case cases[] = {
        {"null notifier",
         [](Host& host) { return host.actionControl().addNotifier(host.pluginReference(), 5, nullptr, nullptr); },
         Host::kStatusBadArgument, 0, "addNotifier for event 5 with a null notifier"},
        {"foreign plug-in reference",
         [foreign](Host& host) { return host.actionControl().addNotifier(foreign, 5, probeNotifier, nullptr); }, 0, 1,
         "addNotifier for event 5 with a plug-in reference that the host did not give"},
        {"remove of nothing installed",
         [](Host& host) { return host.actionControl().removeNotifier(host.pluginReference(), 5); },
         Host::kStatusNoSuchNotifier, 0,
         "removeNotifier for event 5, for which no notifier of this plug-in is installed"},
        {"remove from inside the refused removal of the same notifier",
         [](Host& host) {
             // Installs one notifier, scripts the next removeNotifier to be refused with 1, and
             // from inside that refused call removes the same notifier again; the case expects the
             // scripted 1, no installation left and the nested removal as the violation.
             host.actionControl().addNotifier(host.pluginReference(), 5, probeNotifier, nullptr);
             host.scriptStatuses(HostCallKind::removeNotifier, {1});
             host.reactDuringNext(HostCallKind::removeNotifier, [&host](const HostCall&) {
                 host.actionControl().removeNotifier(host.pluginReference(), 5);
             });
             return host.actionControl().removeNotifier(host.pluginReference(), 5);
         },
         1, 0, "removeNotifier for event 5 from inside a removeNotifier of the same notifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_EQ(PluginCalls::fetchActionControl(host), 0);

        // Each case runs on a fresh host, so violations from one case cannot leak into the next.
        EXPECT_EQ(c.call(host), c.status);

        EXPECT_EQ(host.installedNotifiers().size(), c.installed);
        EXPECT_EQ(host.violations(), (std::vector<std::string>{c.violation}));
    }
}

TEST_F(HostNotifierTest, NotifiersLeftAfterShutdownAreReportedAtTheEnd) {
    Probe& a = probe("a");
    ASSERT_EQ(install(5, a), 0);
    ASSERT_EQ(install(6, a), 0);
    // The suite is returned first so that only leftover notifiers are reported; before Shutdown,
    // finishRun reports nothing about them.
    host.coreSuite().returnSuite(kLMActionControlSuite, kLMActionControlSuiteVersion);
    EXPECT_TRUE(host.finishRun().empty());

    // A PluginMain that does nothing on Shutdown, so both installations outlive it.
    host.shutdown([](KXString, KXString, KXMessage*) -> std::int32_t { return 0; });

    EXPECT_EQ(host.finishRun(),
              (std::vector<std::string>{"the notifier for event 5 is still installed after Shutdown",
                                        "the notifier for event 6 is still installed after Shutdown"}));
}

TEST_F(HostNotifierTest, NotifierThatThrowsIsAViolationAndTheOthersStillRun) {
    Probe& thrower = probe("thrower");
    Probe& next = probe("next");
    // The exception is caught per notifier: next still runs and the failure becomes a violation
    // quoting its message.
    thrower.whileNotified = [] { throw std::runtime_error("notifier failed"); };
    ASSERT_EQ(install(5, thrower), 0);
    ASSERT_EQ(install(5, next), 0);

    host.fireEvent(5);

    EXPECT_EQ(notified(), (Names{"thrower:5", "next:5"}));
    EXPECT_EQ(host.violations(),
              (std::vector<std::string>{"the notifier for event 5 let an exception out: notifier failed"}));
}

}  // namespace

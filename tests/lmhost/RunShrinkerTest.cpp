// Shortening a failing run of actions, with stand-ins for a failing run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "RunShrinker.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// Each action stands for itself by its event id.
std::vector<Action> runOf(const Ids& ids) {
    std::vector<Action> actions;
    for (const std::uint32_t id : ids) {
        actions.push_back(Action::fire(id));
    }
    return actions;
}

Ids idsOf(const std::vector<Action>& actions) {
    Ids ids;
    for (const Action& action : actions) {
        ids.push_back(action.eventID);
    }
    return ids;
}

// A run that fails once it has had these events in this order.
RunShrinker::Fails failsWith(const Ids& needed) {
    return [needed](const std::vector<Action>& actions) {
        std::size_t found = 0;
        for (const Action& action : actions) {
            if (found < needed.size() && action.eventID == needed[found]) {
                ++found;
            }
        }
        return found == needed.size();
    };
}

struct Case {
    const char* name;
    Ids needed;
    Ids run;
    Ids prefix;
    Ids shortest;
};

TEST(RunShrinkerTest, KeepsWhatTheFailureNeedsAndNothingElse) {
    const Case cases[] = {
        {"one action", {7}, {1, 2, 3, 7, 4, 7}, {1, 2, 3, 7}, {7}},
        {"two in order", {7, 9}, {9, 1, 7, 2, 9, 3}, {9, 1, 7, 2, 9}, {7, 9}},
        {"the same action twice", {5, 5}, {5, 1, 2, 5, 5}, {5, 1, 2, 5}, {5, 5}},
        {"the first action", {1}, {1, 2, 3}, {1}, {1}},
        {"the last action", {3}, {1, 2, 3}, {1, 2, 3}, {3}},
        {"no action at all", {}, {1, 2, 3}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunShrinker::Fails fails = failsWith(c.needed);
        const std::vector<Action> prefix = RunShrinker::shortestFailingPrefix(runOf(c.run), fails);
        EXPECT_EQ(idsOf(prefix), c.prefix);
        EXPECT_EQ(idsOf(RunShrinker::withoutNeedlessActions(prefix, fails)), c.shortest);
    }
}

// A breach found only at the end of a run can come and go as the run grows:
// halving then still lands on a prefix that fails.
TEST(RunShrinkerTest, APrefixThatPassesAgainWhenLongerStillGivesOneThatFails) {
    const std::vector<Action> run = runOf({1, 2, 3, 4, 5, 6, 7, 8});
    for (const std::size_t failingLength : {std::size_t{2}, std::size_t{5}, std::size_t{7}}) {
        const RunShrinker::Fails fails = [failingLength](const std::vector<Action>& actions) {
            return actions.size() == failingLength || actions.size() == 8;
        };
        const std::vector<Action> prefix = RunShrinker::shortestFailingPrefix(run, fails);
        EXPECT_TRUE(fails(prefix)) << prefix.size();
        EXPECT_TRUE(fails(RunShrinker::withoutNeedlessActions(prefix, fails)));
    }
}

}  // namespace

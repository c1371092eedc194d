/*
 * Shrinks a failing action sequence by asking the caller's fails predicate about candidate copies,
 * never editing the input. It first binary-searches prefix lengths, then drops contiguous
 * stretches whose length halves on each pass. Finally it drops single actions, repeating until a
 * whole pass removes nothing.
 */
#include "RunShrinker.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

using Difference = std::vector<Action>::difference_type;

std::vector<Action> prefix(const std::vector<Action>& actions, std::size_t length) {
    return std::vector<Action>(actions.begin(), actions.begin() + static_cast<Difference>(length));
}

// Tries leaving out each run of `length` actions in turn, keeping every
// omission after which the rest still fails; true if any was kept.
bool dropRuns(std::vector<Action>& actions, std::size_t length, const RunShrinker::Fails& fails) {
    bool dropped = false;
    for (std::size_t start = 0; start < actions.size();) {
        std::vector<Action> rest = actions;
        // The last stretch may be shorter: with 5 actions and length 2, start 4 removes only the
        // fifth.
        const std::size_t end = std::min(start + length, rest.size());
        rest.erase(rest.begin() + static_cast<Difference>(start), rest.begin() + static_cast<Difference>(end));
        if (fails(rest)) {
            actions = std::move(rest);
            dropped = true;
        } else {
            // After a kept omission start stays put, because later actions have slid into the gap.
            // With 6 actions and length 2, dropping [2,4) retries start 2 on what were actions 4
            // and 5.
            start += length;
        }
    }
    return dropped;
}

}  // namespace

std::vector<Action> RunShrinker::shortestFailingPrefix(const std::vector<Action>& actions, const Fails& fails) {
    std::size_t passing = 0;
    std::size_t failing = actions.size();
    // passing is assumed to pass at 0 and failing to fail at the full length; neither end is
    // asked.
    while (failing - passing > 1) {
        const std::size_t middle = passing + (failing - passing) / 2;
        (fails(prefix(actions, middle)) ? failing : passing) = middle;
    }
    return prefix(actions, failing);
}

std::vector<Action> RunShrinker::withoutNeedlessActions(std::vector<Action> actions, const Fails& fails) {
    // Integer halving: 13 actions try lengths 6 and 3, then stop, leaving length 1 to the loop
    // below.
    for (std::size_t length = actions.size() / 2; length > 1; length /= 2) {
        dropRuns(actions, length, fails);
    }
    while (dropRuns(actions, 1, fails)) {
    }
    return actions;
}

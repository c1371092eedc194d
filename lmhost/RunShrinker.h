// Cuts a run of actions that fails down to a shorter one that still fails.
#pragma once

#include <functional>
#include <vector>

#include "Action.h"

// Whether a run fails is asked of `fails`, which must answer the same for
// the same actions every time; each question is a whole run, so the fewer
// the better.
namespace RunShrinker {

using Fails = std::function<bool(const std::vector<Action>& actions)>;

// The shortest prefix of the failing actions that still fails, found by
// halving; the empty one is not tried. A run that stops at its first breach
// fails for every prefix that reaches the breach, so halving finds the
// shortest; where a longer prefix passes again, it still answers a prefix
// that fails.
std::vector<Action> shortestFailingPrefix(const std::vector<Action>& actions, const Fails& fails);

// Drops runs of actions, halving their length down to single actions, for
// as long as what is left still fails, down to no action at all; then single
// actions again until none can go. The actions must fail.
std::vector<Action> withoutNeedlessActions(std::vector<Action> actions, const Fails& fails);

}  // namespace RunShrinker

#include "CheckedRun.h"

#include <memory>
#include <utility>

CheckedRun::CheckedRun(Session& checked) : session(checked), properties(checked) {
    session.observeReactions([this](const Action& reaction, const Session::Outcome& outcome) {
        if (outcome.refused()) {
            refusedReactions.insert(&reaction);
        } else if (outcome.result) {
            reactionResults[&reaction] = *outcome.result;
        }
    });
}

bool CheckedRun::apply(const Action& action) {
    if (!found.empty()) {
        return false;
    }
    // A host that unloads a plug-in which never took a Shutdown loses what
    // the plug-in holds, in a real process too; a run does not, so that the
    // next one starts from a fresh image with nothing left behind.
    if (action.kind == Action::Kind::unload && properties.mayHoldWhatStartupGave()) {
        return true;
    }
    // An action that the harness refused did nothing, and lmhost would stop
    // at it: it stays out of the scenario.
    const Session::Outcome outcome = session.apply(action);
    if (!outcome.refused()) {
        Action done = action;
        done.expectedResult = outcome.result;
        applied.push_back(std::move(done));
    }
    record(properties.check(action));
    return found.empty();
}

// A host ends its session with a Shutdown; one that unloaded the plug-in
// without getting a Shutdown through has it loaded again for one, as the
// plug-in's memory would otherwise stay behind.
bool CheckedRun::finish() {
    if (!found.empty()) {
        return false;
    }
    session.dropStaging();
    if (!session.module().isLoaded() && session.module().resident()) {
        apply(Action::of(Action::Kind::load));
    }
    if (session.module().isLoaded()) {
        apply(Action::shutdown());
    }
    record(properties.endOfRun());
    return found.empty();
}

Action CheckedRun::withResults(const Action& action) const {
    Action copy = action;
    if (copy.reaction) {
        const auto result = reactionResults.find(copy.reaction.get());
        if (result != reactionResults.end()) {
            Action reaction = *copy.reaction;
            reaction.expectedResult = result->second;
            copy.reaction = std::make_shared<const Action>(std::move(reaction));
        }
    }
    return copy;
}

void CheckedRun::record(std::vector<std::string> breaches) {
    for (std::string& breach : breaches) {
        found.push_back(std::move(breach));
    }
}

std::string CheckedRun::scenario() const {
    std::string text = "manual\n";
    for (const Action& action : applied) {
        // A bus runs every reaction staged for a type in one call, so one
        // that was refused, and did nothing, can go.
        if (refusedReactions.count(action.reaction.get()) == 0) {
            text += withResults(action).text() + "\n";
        }
    }
    return text;
}

std::string CheckedRun::report() const {
    std::string text;
    for (const std::string& breach : found) {
        text += "breach: " + breach + "\n";
    }
    return text + "after " + std::to_string(applied.size()) + " actions; this scenario reproduces them:\n" + scenario();
}

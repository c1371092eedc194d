// Runs the registry's share of the actions (requests, the host's answers and
// the Shutdown that empties it) against LMEventRegistry on the host stand-in
// and against RegistryModel, comparing after every action.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Action.h"
#include "FuzzInput.h"
#include "Host.h"
#include "LMEventRegistry.h"
#include "RegistryModel.h"

class RegistryDifferential {
public:
    RegistryDifferential();

    // Aborts at the first difference in a list, in the host calls made, in
    // the installed notifiers or in the table itself.
    void run(FuzzInput& input);

private:
    void apply(const Action& action);
    void request(const Action::Request& request);
    void listEvents(const std::string& listener);
    void unregisterAll();

    void compareWithModel(std::size_t modelCallsBefore);
    // The host's calls since the last step, one line each, as lmhost shows
    // them; the log is cleared.
    std::string hostCallsOfStep();
    HostCall asLogged(const RegistryModel::HostCall& call);
    std::string lineOf(const HostCall& call);
    std::vector<std::uint32_t> installedIDs();

    Host host;
    LMEventRegistry registry;
    RegistryModel model;
    // The statuses scripted with the host, which the model takes as its
    // answers in the same order.
    std::map<HostCallKind, RegistryModel::Answers> answers;
    std::size_t steps = 0;
};

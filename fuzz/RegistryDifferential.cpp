#include "RegistryDifferential.h"

#include <algorithm>

#include "ActionDecoder.h"
#include "Divergence.h"
#include "LMEventCatalogue.h"
#include "TranscriptEntry.h"

namespace {

// Never called for its effect; only its address is compared.
void registeredNotifier(std::uint32_t, _ADsc*, std::int32_t, void*) {}

// Copies each event's listener pairs in the table's own order.
RegistryModel::Snapshot snapshotOf(const EventRegistry::EventTable& table) {
    RegistryModel::Snapshot snapshot;
    for (const auto& [event, listeners] : table) {
        snapshot.emplace_back(event,
                              std::vector<std::pair<std::string, std::int64_t>>(listeners.begin(), listeners.end()));
    }
    return snapshot;
}

// The suite as a plug-in holds it: fetched through the core suite.
LMActionControlProcs* fetchedActionControl(Host& host) {
    const void* suite = nullptr;
    host.coreSuite().fetchSuite(kLMActionControlSuite, kLMActionControlSuiteVersion, &suite);
    return static_cast<LMActionControlProcs*>(const_cast<void*>(suite));
}

}  // namespace

RegistryDifferential::RegistryDifferential()
    : registry(host.pluginReference(), fetchedActionControl(host), registeredNotifier) {
    // Calls made during construction are dropped, so the first comparison sees only the first
    // step's calls.
    host.clearCalls();
}

void RegistryDifferential::run(FuzzInput& input) {
    while (!input.exhausted()) {
        for (const Action& action : ActionDecoder::registryStep(input)) {
            apply(action);
        }
    }
    // A final PluginMain unregisters everything and is compared like any other step before the
    // suite is returned.
    apply(Action::shutdown());
    host.coreSuite().returnSuite(kLMActionControlSuite, kLMActionControlSuiteVersion);
}

void RegistryDifferential::apply(const Action& action) {
    // Every action is counted, scripted statuses included, so reported step numbers follow the
    // input.
    ++steps;
    const std::size_t modelCallsBefore = model.hostCalls().size();
    switch (action.kind) {
    case Action::Kind::scriptHostStatus:
        // Scripting calls nothing, so there is nothing to compare.
        host.scriptStatuses(action.hostCall, {action.status});
        answers[action.hostCall].push_back(action.status);
        return;
    case Action::Kind::send:
        request(action.request);
        break;
    case Action::Kind::pluginMain:
        unregisterAll();
        break;
    // Other action kinds do nothing and are not compared.
    default:
        return;
    }
    compareWithModel(modelCallsBefore);
}

// The registry alphabet sends no null texts.
void RegistryDifferential::request(const Action::Request& request) {
    const std::string& listener = *request.senderExtension;
    if (request.eventType == LMEventCatalogue::kListEventsRequest) {
        listEvents(listener);
    } else if (request.eventType == LMEventCatalogue::kAddEventListener) {
        registry.addEventListener(*request.payload, listener);
        model.add(*request.payload, listener, answers[HostCallKind::addNotifier]);
    } else {
        registry.removeEventListener(*request.payload, listener);
        model.remove(*request.payload, listener, answers[HostCallKind::removeNotifier]);
    }
}

void RegistryDifferential::listEvents(const std::string& listener) {
    // A list request compares the two listener lists, quoted.
    Divergence::check(steps, ("getEventsFor(" + Divergence::quoted(listener) + ")").c_str(),
                      Divergence::quoted(model.eventsFor(listener)),
                      Divergence::quoted(registry.getEventsFor(listener)));
}

void RegistryDifferential::unregisterAll() {
    registry.unregisterAllListeners();
    // The registry and the model each consume their own copy of the same scripted removal
    // statuses.
    model.unregisterAll(answers[HostCallKind::removeNotifier]);
}

void RegistryDifferential::compareWithModel(std::size_t modelCallsBefore) {
    std::string expectedCalls;
    // Only the calls the model made during this step are compared.
    for (std::size_t i = modelCallsBefore; i < model.hostCalls().size(); ++i) {
        expectedCalls += lineOf(asLogged(model.hostCalls()[i]));
    }
    Divergence::check(steps, "host calls", expectedCalls, hostCallsOfStep());
    Divergence::check(steps, "event table", RegistryModel::describe(model.snapshot()),
                      RegistryModel::describe(snapshotOf(registry.events())));
    const auto ids = [](const std::vector<std::uint32_t>& list) {
        std::string out;
        for (const std::uint32_t id : list) {
            out.append(std::to_string(id)).append(" ");
        }
        return out;
    };
    Divergence::check(steps, "installed notifiers", ids(model.installedIDs()), ids(installedIDs()));
    // Any recorded host violation makes this differ from the empty list.
    Divergence::check(steps, "host contract", "[]", Divergence::quoted(host.violations()));
}

std::string RegistryDifferential::hostCallsOfStep() {
    std::string made;
    for (const HostCall& call : host.calls()) {
        made += lineOf(call);
    }
    // Cleared so that the next step sees only its own calls.
    host.clearCalls();
    return made;
}

// The model's call as the host would log it from the registry: with the
// host's own plug-in reference, the registry's notifier and no user data.
HostCall RegistryDifferential::asLogged(const RegistryModel::HostCall& call) {
    const bool add = call.kind == RegistryModel::CallKind::add;
    HostCall logged{add ? HostCallKind::addNotifier : HostCallKind::removeNotifier, {}};
    logged.eventID = call.eventID;
    logged.status = call.status;
    // The model's call takes the host's plug-in reference and, for an add, the registry's
    // notifier, so a match means the registry passed them.
    logged.plugin = host.pluginReference();
    logged.notifier = add ? registeredNotifier : nullptr;
    logged.returned = true;
    return logged;
}

// A foreign plug-in reference, notifier or user data shows as an address.
std::string RegistryDifferential::lineOf(const HostCall& call) {
    using Value = TranscriptEntry::Value;
    // The registry's notifier is printed by name; any other notifier shows as an address.
    const Value notifier = Value::labelled(TranscriptEntry::addressOf(call.notifier),
                                           TranscriptEntry::addressOf(registeredNotifier), "registeredNotifier");
    const Value plugin = Value::pluginReference(call.plugin, host.pluginReference());
    return TranscriptEntry::fromHostCall(call, plugin, notifier).text() + "; ";
}

std::vector<std::uint32_t> RegistryDifferential::installedIDs() {
    std::vector<std::uint32_t> ids;
    for (const NotifierInstallation& installation : host.installedNotifiers()) {
        // Each installed notifier must be the registry's; the ids are sorted, so only which ids
        // are installed, and how often, is compared.
        Divergence::check(steps, "installed notifier", "registry's",
                          installation.notifier == registeredNotifier ? "registry's" : "foreign");
        ids.push_back(installation.eventID);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

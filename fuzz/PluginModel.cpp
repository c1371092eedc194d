/*
 * Predicts, without running the plug-in, what it should do for each PluginAction. apply either
 * runs PluginMain, a firing or an extension request through the model at once, or queues a
 * scripted host or bus answer, a throw, a notification inside an add or a request staged on a
 * trigger, for later calls to consume in order. Every host call the plug-in would make goes
 * through log, and the host's notifier table is kept in table with serials. Registry requests go
 * to a RegistryModel that exists only while the suite is held. Its add and remove calls come back
 * through answerRegistryCall, and inTurn makes requests that arrive during an operation wait until
 * it ends.
 */
#include "PluginModel.h"

#include <algorithm>
#include <iterator>

#include "ExpectedPayloads.h"
#include "Host.h"
#include "KXPluginMain.h"
#include "LMActionControlProcs.h"
#include "LMEventCatalogue.h"

namespace {

HostCall callOf(HostCallKind kind) { return HostCall{kind, {}}; }

// fetchSuite and returnSuite are both logged with the action-control suite's name and version.
HostCall suiteCall(HostCallKind kind) {
    HostCall call = callOf(kind);
    call.texts = {std::string(kLMActionControlSuite)};
    call.version = kLMActionControlSuiteVersion;
    return call;
}

HostCall notifierCall(HostCallKind kind, std::uint32_t eventID) {
    HostCall call = callOf(kind);
    call.eventID = eventID;
    return call;
}

// A multiset keeps duplicates, so staging the same type twice makes two later calls throw, not
// one; each hit removes one copy.
bool takeOne(std::multiset<std::string>& staged, const std::string& type) {
    const auto found = staged.find(type);
    if (found == staged.end()) {
        return false;
    }
    staged.erase(found);
    return true;
}

// hooked() holds once subscribedRequests has reached this count.
constexpr std::size_t kRequestTypes = std::size(LMEventCatalogue::kRequests);

}  // namespace

// The first six kinds act now; the other five only store what a later call consumes, first in,
// first out per call kind or bus type.
void PluginModel::apply(const PluginAction& action) {
    switch (action.kind) {
    case PluginAction::Kind::startup:
        return pluginMain(kKXInterfaceCaller, kKXStartupSelector);
    case PluginAction::Kind::shutdown:
        return pluginMain(kKXInterfaceCaller, kKXShutdownSelector);
    case PluginAction::Kind::foreignCaller:
        return pluginMain(PluginAction::kForeignCaller, kKXStartupSelector);
    case PluginAction::Kind::otherSelector:
        return pluginMain(kKXInterfaceCaller, PluginAction::kOtherSelector);
    case PluginAction::Kind::fire:
        return fire(action.eventID);
    case PluginAction::Kind::request:
        return request(action);
    case PluginAction::Kind::scriptHost:
        // answer() pops these front first; a call with nothing queued answers 0.
        hostAnswers[action.hostCall].push_back(action.status);
        return;
    case PluginAction::Kind::scriptBus:
        busAnswers[action.busType].push_back(action.status);
        return;
    case PluginAction::Kind::notifyInsideAdd:
        ++notificationsInsideAdd;
        return;
    case PluginAction::Kind::throwFromBus:
        (action.onSubscription ? throwingSubscriptions : throwingDispatches).insert(action.busType);
        return;
    case PluginAction::Kind::requestDuring:
        // Everything staged on a trigger goes out together the next time that type is dispatched.
        stagedRequests[action.trigger].push_back(action);
        return;
    }
}

int PluginModel::subscriptions(const std::string& busType) const {
    const auto found = subscribed.find(busType);
    return found == subscribed.end() ? 0 : found->second;
}

// The host logs a call when it starts and fills in its result when it returns.
void PluginModel::pluginMain(const std::string& caller, const std::string& selector) {
    HostCall call = callOf(HostCallKind::pluginMain);
    call.texts = {caller, selector};
    // Startup and Shutdown log further calls after this one, so the PluginMain entry is found
    // again by its index and gets its result only when the work returns.
    const std::size_t place = calls.size();
    log(call, 0);
    std::int32_t result = 0;
    // Each comparison is itself a logged host call, so the order matters: a foreign caller logs
    // one comparison, Startup two, Shutdown and any other selector three; other selectors leave
    // result at 0.
    inTurn([&] {
        if (sameString(caller, kKXInterfaceCaller)) {
            if (sameString(selector, kKXStartupSelector)) {
                result = startup();
            } else if (sameString(selector, kKXShutdownSelector)) {
                shutdown();
            }
        }
    });
    calls[place].call.status = result;
}

// A repeated Startup resumes at the step that failed, unless the plug-in is
// already waiting for the bus or hooked up.
std::int32_t PluginModel::startup() {
    // A refused fetch returns its status with nothing else changed, so the next Startup fetches
    // again.
    if (!held) {
        const std::int32_t fetched =
            log(suiteCall(HostCallKind::fetchSuite), answer(HostCallKind::fetchSuite));
        if (fetched != 0) {
            return fetched;
        }
        held = true;
    } else if (listeners && (idleInstalled || hooked())) {
        return 0;
    }
    // The registry is created once per held suite and routes its host calls back here, so its adds
    // and removes change table and the log in step with the model's own calls.
    if (!listeners) {
        listeners.emplace();
        listeners->answerThrough(
            [this](RegistryModel::CallKind kind, std::uint32_t eventID, std::int32_t status) {
                return answerRegistryCall(kind, eventID, status);
            });
    }
    HostCall lookup = callOf(HostCallKind::lookupEventID);
    lookup.texts = {std::string("idle")};
    const std::int32_t looked = RegistryModel::asReturned(answer(HostCallKind::lookupEventID));
    // Only a successful lookup carries an event id; idleLoaded keeps it for the install and for
    // later removals.
    if (looked == 0) {
        lookup.eventID = idleEventID;
        idleLoaded = idleEventID;
    }
    if (log(lookup, looked) != 0) {
        return looked;
    }
    // Recorded before the host is asked: it may notify from inside the call.
    idleInstalled = true;
    const std::int32_t installed = installNotifier(idleLoaded, Notifier::idle);
    // On a refusal the flag is cleared again, so the next Startup retries lookup and install.
    if (installed != 0) {
        idleInstalled = false;
    }
    return installed;
}

void PluginModel::shutdown() {
    // Without the suite, Shutdown logs nothing beyond PluginMain and its comparisons.
    if (!held) {
        return;
    }
    // Scripted removeNotifier answers are consumed by the event notifiers first, and only then by
    // the idle notifier's removal.
    listeners->unregisterAll(hostAnswers[HostCallKind::removeNotifier]);
    if (idleInstalled && removeNotifier(idleLoaded)) {
        idleInstalled = false;
    }
    // listeners and held are cleared whatever returnSuite answers.
    log(suiteCall(HostCallKind::returnSuite), answer(HostCallKind::returnSuite));
    listeners.reset();
    held = false;
}

void PluginModel::fire(std::uint32_t eventID) {
    // The matching installations are copied first, so one added during this firing is not called
    // in it.
    std::vector<Installation> firing;
    std::copy_if(table.begin(), table.end(), std::back_inserter(firing),
                 [&](const Installation& installation) { return installation.eventID == eventID; });
    for (const Installation& installation : firing) {
        // Compared by serial rather than id because one id can be installed several times; an
        // installation removed by an earlier notification of this firing is skipped.
        const bool stillInstalled =
            std::any_of(table.begin(), table.end(),
                        [&](const Installation& known) { return known.serial == installation.serial; });
        if (!stillInstalled) {
            continue;
        }
        // An idle notification tries the hook-up; an event notification is forwarded as kCppEvent
        // only while the suite and registry exist.
        log(notifierCall(HostCallKind::notify, eventID), 0, installation.notifier);
        if (installation.notifier == Notifier::idle) {
            tryHookUp(eventID);
        } else if (running()) {
            send(LMEventCatalogue::kCppEvent, ExpectedPayloads::eventPayload(eventID));
        }
    }
}

void PluginModel::tryHookUp(std::uint32_t eventID) {
    if (!running()) {
        return;
    }
    inTurn([&] {
        subscribeRequests();
        // The idle notifier is removed only once every request type is subscribed; a refused
        // removal keeps idleInstalled true, so the next idle firing tries again.
        if (hooked() && removeNotifier(eventID)) {
            idleInstalled = false;
        }
    });
}

bool PluginModel::hooked() const noexcept { return subscribedRequests == kRequestTypes; }

// Resumes at the first request not yet subscribed; a throw counts as a refusal.
void PluginModel::subscribeRequests() {
    // subscribedRequests persists across firings. Example: with one status 5 scripted for the
    // second type, the first idle subscribes type 0 and stops at type 1; the next finds its queue
    // empty and subscribes types 1 to 3.
    for (; subscribedRequests < kRequestTypes; ++subscribedRequests) {
        const char* type = LMEventCatalogue::kRequests[subscribedRequests];
        // A staged throw consumes no scripted bus answer.
        if (takeOne(throwingSubscriptions, type)) {
            return;
        }
        auto& queue = busAnswers[type];
        const std::int32_t status = queue.empty() ? 0 : queue.front();
        if (!queue.empty()) {
            queue.pop_front();
        }
        if (status != 0) {
            return;
        }
        // deliver handles a request once per successful subscription of its type.
        ++subscribed[type];
    }
}

void PluginModel::request(const PluginAction& action) {
    // A throwing dispatch delivers nothing and sends none of the requests staged on its type.
    if (!dispatchThrows(action.busType)) {
        deliver(action);
    }
}

void PluginModel::deliver(const PluginAction& action) {
    for (int delivery = subscriptions(action.busType); delivery > 0; --delivery) {
        handle(action);
    }
    // Staged requests go out after every delivery of the trigger.
    dispatchStaged(action.busType);
}

bool PluginModel::dispatchThrows(const std::string& type) { return takeOne(throwingDispatches, type); }

void PluginModel::dispatchStaged(const std::string& type) {
    const auto staged = stagedRequests.find(type);
    if (staged == stagedRequests.end()) {
        return;
    }
    // Erased before sending, so a staged request of the trigger's own type finds nothing staged
    // and does not repeat.
    const std::vector<PluginAction> requests = std::move(staged->second);
    stagedRequests.erase(staged);
    for (const PluginAction& action : requests) {
        request(action);
    }
}

// The observer sees a dispatch before the bus throws or delivers it.
void PluginModel::send(const char* type, const std::string& payload) {
    sentRecords.push_back(BusRecord::fromPlugin(type, payload));
    if (!dispatchThrows(type)) {
        dispatchStaged(type);
    }
}

void PluginModel::handle(const PluginAction& action) {
    if (!running()) {
        return;
    }
    // Ping is answered whatever its sender and payload.
    if (action.busType == LMEventCatalogue::kPingRequest) {
        send(LMEventCatalogue::kPingResponse, "");
        return;
    }
    const bool listRequest = action.busType == LMEventCatalogue::kListEventsRequest;
    // A request without a sender is ignored; add and remove also need a payload, a list request
    // does not.
    if (action.sender && (listRequest || action.payload)) {
        applyInTurn(action);
    }
}

void PluginModel::applyInTurn(const PluginAction& action) {
    if (insideOperation) {
        pending.push_back(action);
        return;
    }
    inTurn([&] { applyRequest(action); });
}

// The plug-in answers one entry call at a time: requests that arrive during
// PluginMain, the hook-up or another request wait for it to finish.
template <typename Work>
void PluginModel::inTurn(Work&& work) {
    // A nested call runs its work directly; only the outermost call drains.
    if (insideOperation) {
        work();
        return;
    }
    insideOperation = true;
    work();
    // Requests queued while draining are appended and drained by the same loop, in arrival order.
    while (!pending.empty()) {
        const PluginAction next = pending.front();
        pending.pop_front();
        applyRequest(next);
    }
    insideOperation = false;
}

void PluginModel::applyRequest(const PluginAction& action) {
    // listeners is dereferenced below, so a request reaching here without the suite and registry
    // does nothing.
    if (!running()) {
        return;
    }
    const std::string& type = action.busType;
    if (type == LMEventCatalogue::kListEventsRequest) {
        send(LMEventCatalogue::kListEventsResponse,
             ExpectedPayloads::eventListPayload(listeners->eventsFor(*action.sender)));
        return;
    }
    if (type == LMEventCatalogue::kAddEventListener) {
        listeners->add(*action.payload, *action.sender, hostAnswers[HostCallKind::addNotifier]);
    } else {
        listeners->remove(*action.payload, *action.sender, hostAnswers[HostCallKind::removeNotifier]);
    }
}

// Each call is logged and changes the table at once, so a second removal of
// the same id in one operation sees what the first left, and a notification
// from inside an add follows the add.
std::int32_t PluginModel::answerRegistryCall(RegistryModel::CallKind kind, std::uint32_t eventID,
                                             std::int32_t status) {
    if (kind == RegistryModel::CallKind::remove) {
        const std::int32_t removed = removeInstallation(eventID, status);
        log(notifierCall(HostCallKind::removeNotifier, eventID), RegistryModel::asReturned(removed));
        return removed;
    }
    // The add is logged as an event notifier, enters the table only on success, and a staged
    // notification fires even when it was refused.
    log(notifierCall(HostCallKind::addNotifier, eventID), RegistryModel::asReturned(status), Notifier::event);
    if (RegistryModel::asReturned(status) == 0) {
        table.push_back(Installation{eventID, Notifier::event, nextSerial++});
    }
    notifyInsideIfStaged(eventID);
    return status;
}

// The host fires the event of the next addNotifier, whatever it answered,
// before the call returns.
void PluginModel::notifyInsideIfStaged(std::uint32_t eventID) {
    // One staged notification is used per add, refused or not.
    if (notificationsInsideAdd > 0) {
        --notificationsInsideAdd;
        fire(eventID);
    }
}

bool PluginModel::sameString(const std::string& value, const char* literal) {
    HostCall call = callOf(HostCallKind::sameString);
    call.texts = {value, std::string(literal)};
    // Logged with the host's answer, 1 for equal texts and 0 otherwise.
    return log(call, value == literal ? 1 : 0) != 0;
}

std::int32_t PluginModel::answer(HostCallKind kind) {
    auto& queue = hostAnswers[kind];
    if (queue.empty()) {
        return 0;
    }
    const std::int32_t status = queue.front();
    queue.pop_front();
    return status;
}

std::int32_t PluginModel::log(HostCall call, std::int32_t status, Notifier notifier) {
    call.status = status;
    calls.push_back(ExpectedCall{std::move(call), notifier});
    return status;
}

// Logged before whatever the host notifies from inside it.
std::int32_t PluginModel::installNotifier(std::uint32_t eventID, Notifier notifier) {
    const std::int32_t status = RegistryModel::asReturned(answer(HostCallKind::addNotifier));
    log(notifierCall(HostCallKind::addNotifier, eventID), status, notifier);
    if (status == 0) {
        table.push_back(Installation{eventID, notifier, nextSerial++});
    }
    notifyInsideIfStaged(eventID);
    return status;
}

bool PluginModel::removeNotifier(std::uint32_t eventID) {
    // The table is updated before the removal is logged, so the logged status is what
    // removeInstallation returned.
    const std::int32_t status =
        RegistryModel::asReturned(removeInstallation(eventID, answer(HostCallKind::removeNotifier)));
    log(notifierCall(HostCallKind::removeNotifier, eventID), status);
    return status == 0;
}

// The host removes the oldest installation of the id; with none left it
// fails the call unless it was scripted to refuse it anyway.
std::int32_t PluginModel::removeInstallation(std::uint32_t eventID, std::int32_t status) {
    // The table is appended in install order, so the first match is the oldest.
    const auto oldest = std::find_if(table.begin(), table.end(),
                                     [&](const Installation& known) { return known.eventID == eventID; });
    if (oldest == table.end()) {
        ++unmatchedRemovals;
        // Example: removing id 9 with none installed and nothing scripted returns
        // kStatusNoSuchNotifier and counts one unmatched removal; a scripted refusal is returned
        // unchanged.
        return RegistryModel::asReturned(status) == 0 ? Host::kStatusNoSuchNotifier : status;
    }
    // A refused removal leaves the table as it was.
    if (RegistryModel::asReturned(status) == 0) {
        table.erase(oldest);
    }
    return status;
}

/*
 * Plays the host side of a plug-in interface. It calls the plug-in's entry point, fires events to
 * installed notifiers, and answers the plug-in's calls back through two static suite records of C
 * function pointers that reach the one live Host through currentHost. Each call is logged when it
 * starts, may take the next scripted status for its kind, runs the next staged reaction for its
 * kind while still open, and is finished with its status. Breaches found on the way collect as
 * violations, which finishRun joins with the suite-hold check and, after Shutdown, with leftover
 * notifiers.
 */
#include "Host.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "HostString.h"

namespace {

// The plug-in sees a status in the width of the member it called.
template <typename Status>
Status atWidth(std::int32_t status) noexcept;

// The core suite's members see the status as given, at full 32-bit width.
template <>
KXErr atWidth<KXErr>(std::int32_t status) noexcept {
    return status;
}

// Action Control members see the status as StatusScript::inActionControlWidth reduces it.
template <>
LMErr atWidth<LMErr>(std::int32_t status) noexcept {
    return StatusScript::inActionControlWidth(status);
}

LMErr lmStatus(std::int32_t status) noexcept { return atWidth<LMErr>(status); }

// The members of a narrower result are installed with a 32-bit one: the
// plug-in, compiled against the narrow type, must read only its own width of
// the return register. Both x86-64 calling conventions return either in the
// same register, so the call itself is sound.
template <typename Slot, typename Member>
Slot inSlot(Member member) noexcept {
    // Both casts are between function pointer types. The slot's signature differs from the
    // member's only in its result type.
    return reinterpret_cast<Slot>(reinterpret_cast<void (*)()>(member));
}

}  // namespace

// The sanitizer's check of a call's function type would stop exactly the call
// these members are for.
#if defined(__clang__)
#define QUAYLINE_WIDER_THAN_ITS_SLOT __attribute__((no_sanitize("function")))
#else
#define QUAYLINE_WIDER_THAN_ITS_SLOT
#endif

namespace {

// Both the name and the exact version must match. The right name at another version is treated
// like any unknown suite.
bool isActionControl(const char* name, std::int32_t version) noexcept {
    return name != nullptr && std::strcmp(name, kLMActionControlSuite) == 0 && version == kLMActionControlSuiteVersion;
}

// Keeps null apart from the empty string in the logged texts.
std::optional<std::string> textOf(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

HostCall callOf(HostCallKind kind) { return HostCall{kind, {}}; }

std::string eventText(std::uint32_t eventID) { return "event " + std::to_string(eventID); }

}  // namespace

template <typename Status>
std::optional<Status> Host::scriptedRefusal(const std::optional<std::int32_t>& scripted) {
    // A script counts as a refusal only if it is nonzero at the member's width. A value that
    // reduces to 0 lets the host answer the call normally.
    if (!scripted || atWidth<Status>(*scripted) == 0) {
        return std::nullopt;
    }
    return atWidth<Status>(*scripted);
}

template <typename Status>
Status Host::logged(std::size_t place, HostCall call, Status status) {
    // Hands the status back, so callers can finish the log entry and return in one expression.
    call.status = status;
    log.finish(place, std::move(call));
    return status;
}

// A scripted status fills the whole return register, so a 16-bit member may
// answer with a dirty upper half; the host's own statuses are widened with
// their sign, as a compiler would leave them.
template <typename Status>
std::int32_t Host::inRegister(Status status, const std::optional<std::int32_t>& scripted) {
    // Returns the script's full value only when the host's answer equals it at the member's width.
    // For example, a script that reads as 0 at that width, followed by a successful call answering
    // 0, puts the whole scripted value, upper bits included, in the register.
    if (scripted && atWidth<Status>(*scripted) == status) {
        return *scripted;
    }
    return status;
}

// The plug-in's code returns into the host through a C signature: an
// exception that reaches here is a violation, never passed on.
template <typename Work>
void Host::contained(const std::string& caller, Work&& work) {
    // The caller's text names the plug-in code in the violation message. The host's own work goes
    // on after the catch.
    try {
        work();
    } catch (const std::exception& exception) {
        noteViolation(caller + " let an exception out: " + exception.what());
    } catch (...) {
        noteViolation(caller + " let an exception out");
    }
}

template <typename Status, typename Work>
Status Host::onCurrentHost(Status unavailable, Status failed, Work&& work) noexcept {
    // Entries called with no live Host answer `unavailable`. Any exception from the host's
    // handling becomes `failed`, because these functions are reached from plug-in code through C
    // pointers and are noexcept.
    if (currentHost == nullptr) {
        return unavailable;
    }
    try {
        return work(*currentHost);
    } catch (...) {
        return failed;
    }
}

Host* Host::currentHost = nullptr;
// The records are static, so the pointers handed to the plug-in do not depend on a Host's
// lifetime. Each record is filled at load and refilled by every new Host and by dropStaging.
KXCoreSuite Host::coreRecord = Host::completeCoreSuite();
LMActionControlProcs Host::actionControlRecord = Host::completeActionControl();

// "idle" is defined from the start, so idleEventID works without defineEvent. The check throws
// before completeSuites, so a live host's records are left untouched.
Host::Host() : eventIDs{{"idle", kDefaultIdleEventID}} {
    if (currentHost != nullptr) {
        throw std::logic_error("another Host is alive: the suites reach one host at a time");
    }
    // coreSuite() and actionControl() hand the records out mutably. Rebuilding them here undoes
    // any change a previous run made.
    completeSuites();
    currentHost = this;
}

void Host::completeSuites() noexcept {
    coreRecord = completeCoreSuite();
    actionControlRecord = completeActionControl();
}

// From here on, every entry answers kStatusNoHost, or 0 for sameString.
Host::~Host() { currentHost = nullptr; }

Host* Host::current() noexcept { return currentHost; }

KXCoreSuite& Host::coreSuite() noexcept { return coreRecord; }

LMActionControlProcs& Host::actionControl() noexcept { return actionControlRecord; }

// The address of this Host's pluginIdentity is the plug-in reference. checkPlugin accepts only
// this same address in addNotifier.
KXPlugin* Host::pluginReference() noexcept { return reinterpret_cast<KXPlugin*>(&pluginIdentity); }

std::int32_t Host::callPluginMain(KXPluginMainProc entry, const std::string& caller, const std::string& selector,
                                  MessageShape shape) {
    if (entry == nullptr) {
        throw std::invalid_argument("callPluginMain needs the plug-in's entry point");
    }
    // The call is logged before the plug-in runs, so every call it makes back into the host gets
    // this record as its parent.
    HostCall call = callOf(HostCallKind::pluginMain);
    call.texts = {caller, selector};
    const std::size_t place = log.start(call);
    // The HostString values live until the entry returns, so the KXString values passed to it stay
    // valid throughout.
    const HostString callerValue(caller);
    const HostString selectorValue(selector);
    // The shape lets a test send a null message, or a message whose core suite is null.
    KXMessage message{nullptr, pluginReference(), nullptr,
                      shape == MessageShape::nullCoreSuite ? nullptr : &coreRecord};
    const std::int32_t result = invokePluginMain(entry, callerValue.value(), selectorValue.value(),
                                                 shape == MessageShape::nullMessage ? nullptr : &message, selector);
    // Shutdown counts as sent even if the entry threw or failed. finishRun checks for leftover
    // notifiers only after this.
    if (caller == kKXInterfaceCaller && selector == kKXShutdownSelector) {
        shutdownSent = true;
    }
    return logged(place, std::move(call), result);
}

std::int32_t Host::invokePluginMain(KXPluginMainProc entry, KXString caller, KXString selector, KXMessage* message,
                                    const std::string& selectorText) {
    // This value stays the result when the entry lets an exception out.
    std::int32_t result = kStatusPluginThrew;
    contained("PluginMain for \"" + selectorText + "\"", [&] { result = entry(caller, selector, message); });
    return result;
}

std::int32_t Host::startup(KXPluginMainProc entry) {
    return callPluginMain(entry, kKXInterfaceCaller, kKXStartupSelector);
}

std::int32_t Host::shutdown(KXPluginMainProc entry) {
    return callPluginMain(entry, kKXInterfaceCaller, kKXShutdownSelector);
}

void Host::defineEvent(const std::string& name, std::uint32_t eventID) { eventIDs[name] = eventID; }

std::uint32_t Host::idleEventID() const { return eventIDs.at("idle"); }

void Host::fireEvent(std::uint32_t eventID, std::int32_t options) {
    // Every installation that notifiers.fire visits gets the same zeroed 16-byte buffer as its
    // descriptor.
    unsigned char descriptor[16] = {};
    notifiers.fire(eventID, [&](const NotifierInstallation& installation) {
        notify(installation, reinterpret_cast<_ADsc*>(descriptor), options);
    });
}

void Host::fireIdle() { fireEvent(idleEventID()); }

void Host::notify(const NotifierInstallation& installation, _ADsc* descriptor, std::int32_t options) {
    // A notification is logged like the calls it causes: calls the notifier makes nest under this
    // record. Its status is always 0.
    HostCall call = callOf(HostCallKind::notify);
    call.eventID = installation.eventID;
    call.plugin = installation.plugin;
    call.notifier = installation.notifier;
    call.userData = installation.userData;
    const std::size_t place = log.start(call);
    contained("the notifier for " + eventText(installation.eventID),
              [&] { installation.notifier(installation.eventID, descriptor, options, installation.userData); });
    logged(place, std::move(call), 0);
}

const std::vector<NotifierInstallation>& Host::installedNotifiers() const noexcept { return notifiers.installations(); }

void Host::forgetNotifiersOf(KXPlugin* plugin) { notifiers.removeAllOf(plugin); }

void Host::reactDuringNext(HostCallKind kind, Reaction reaction) {
    // Reactions run inside calls the plug-in makes. A kind the host makes itself would never reach
    // reactInside.
    if (!isPluginCall(kind)) {
        throw std::invalid_argument(std::string("the plug-in never calls ") + nameOf(kind) +
                                    ", so nothing can react inside it");
    }
    reactions[kind].push_back(std::move(reaction));
}

// Taken off the queue first, so that the reaction may stage the next one.
void Host::reactInside(const HostCall& call) {
    // Reactions of one kind run in the order they were staged, one per call.
    const auto staged = reactions.find(call.kind);
    if (staged == reactions.end() || staged->second.empty()) {
        return;
    }
    const Reaction reaction = std::move(staged->second.front());
    staged->second.pop_front();
    // The call's record is still open here, so calls the reaction makes are logged as nested
    // inside this one. The reaction sees the status already decided.
    reaction(call);
}

void Host::scriptStatuses(HostCallKind kind, const std::vector<std::int32_t>& statuses) {
    // Each status answers one later call of the kind, in order.
    for (const std::int32_t status : statuses) {
        script.append(kind, status);
    }
}

void Host::scriptSameStringAnswers(const std::vector<std::int32_t>& answers) {
    for (const std::int32_t answer : answers) {
        script.appendSameStringAnswer(answer);
    }
}

std::size_t Host::pendingStatuses(HostCallKind kind) const noexcept { return script.pending(kind); }

void Host::dropStaging() noexcept {
    // Only staged behaviour is dropped. The call log, violations, installed notifiers and
    // refused-removal counts stay as they are.
    script.clear();
    reactions.clear();
    fetchesWithoutSuite = 0;
    completeSuites();
}

const std::vector<HostCall>& Host::calls() const noexcept { return log.calls(); }

void Host::observeCalls(CallLog::Observer observer) { log.observe(std::move(observer)); }

void Host::clearCalls() noexcept { log.clear(); }

const std::vector<std::string>& Host::violations() const noexcept { return violationMessages; }

int Host::refusedRemovals(KXPlugin* plugin, std::uint32_t eventID) const {
    const auto found = refusedRemovalsByID.find({plugin, eventID});
    return found == refusedRemovalsByID.end() ? 0 : found->second;
}

std::vector<std::string> Host::finishRun() const {
    // Violations are copied, so the run's state is left as it was and finishRun can be asked
    // again.
    std::vector<std::string> found = violationMessages;
    if (const std::optional<std::string> suiteKept = hold.checkEndOfRun()) {
        found.push_back(*suiteKept);
    }
    if (!shutdownSent) {
        return found;
    }
    // A notifier whose removal the host itself refused is not the plug-in's fault.
    std::map<std::pair<KXPlugin*, std::uint32_t>, int> excused = refusedRemovalsByID;
    // Each refused removal excuses one installation for the same plug-in and event ID. For
    // example, two refusals for (p, 5) and three installations for (p, 5) leave one reported.
    for (const NotifierInstallation& installation : notifiers.installations()) {
        int& refusals = excused[{installation.plugin, installation.eventID}];
        if (refusals > 0) {
            --refusals;
            continue;
        }
        found.push_back("the notifier for " + eventText(installation.eventID) + " is still installed after Shutdown");
    }
    return found;
}

void Host::noteViolation(std::optional<std::string> violation) {
    // A check that found nothing passes nullopt, which is dropped here.
    if (violation) {
        violationMessages.push_back(std::move(*violation));
    }
}

KXErr Host::fetchSuite(const char* name, std::int32_t version, const void** suite) {
    HostCall call = callOf(HostCallKind::fetchSuite);
    call.texts = {textOf(name)};
    call.version = version;
    const std::size_t place = log.start(call);
    // The script is consumed on every call, even one that the argument checks would refuse.
    const std::optional<std::int32_t> scripted = script.take(HostCallKind::fetchSuite);
    const KXErr status = answerFetch(name, version, suite, scripted);
    call.status = status;
    reactInside(call);
    return logged(place, std::move(call), status);
}

KXErr Host::answerFetch(const char* name, std::int32_t version, const void** suite,
                        const std::optional<std::int32_t>& scripted) {
    const bool actionControl = isActionControl(name, version);
    // Fetching Action Control is checked against the hold before any refusal, so even a refused
    // fetch is judged.
    if (actionControl) {
        noteViolation(hold.checkFetch());
    }
    // A scripted refusal comes before the argument checks, so it wins even with null arguments.
    if (const std::optional<KXErr> refusal = scriptedRefusal<KXErr>(scripted)) {
        return *refusal;
    }
    if (name == nullptr || suite == nullptr) {
        return kStatusBadArgument;
    }
    if (!actionControl) {
        return kStatusUnknownSuite;
    }
    // A fetch answered with a null suite still counts as holding the suite.
    hold.markFetched();
    // Each staged fetch without a suite reports success with a null suite pointer, then the count
    // goes down by one.
    if (fetchesWithoutSuite > 0) {
        --fetchesWithoutSuite;
        *suite = nullptr;
        return 0;
    }
    *suite = &actionControlRecord;
    return 0;
}

KXErr Host::returnSuite(const char* name, std::int32_t version) {
    HostCall call = callOf(HostCallKind::returnSuite);
    call.texts = {textOf(name)};
    call.version = version;
    const std::size_t place = log.start(call);
    const std::optional<std::int32_t> scripted = script.take(HostCallKind::returnSuite);
    const KXErr status = answerReturn(name, version, scripted);
    call.status = status;
    reactInside(call);
    return logged(place, std::move(call), status);
}

KXErr Host::answerReturn(const char* name, std::int32_t version, const std::optional<std::int32_t>& scripted) {
    const bool actionControl = isActionControl(name, version);
    if (actionControl) {
        noteViolation(hold.checkReturn());
    }
    if (const std::optional<KXErr> refusal = scriptedRefusal<KXErr>(scripted)) {
        // A refused return of a held suite is recorded, so the hold can tell it apart from a
        // return that was never made.
        if (actionControl && hold.isHeld()) {
            hold.markReturnRefused();
        }
        return *refusal;
    }
    if (name == nullptr) {
        return kStatusBadArgument;
    }
    if (!actionControl) {
        return kStatusUnknownSuite;
    }
    // A return without a matching fetch is refused and leaves the hold as it was.
    if (!hold.isHeld()) {
        return kStatusNotHeld;
    }
    hold.markReturned();
    return 0;
}

// A scripted answer replaces the comparison and fills the whole register; the
// log shows what the plug-in reads of it in the host's boolean width.
std::int32_t Host::sameString(KXString value, const char* literal) {
    HostCall call = callOf(HostCallKind::sameString);
    call.texts = {HostString::textOf(value), textOf(literal)};
    const std::size_t place = log.start(call);
    // The real comparison is made only when no answer is scripted.
    const std::int32_t answer =
        script.take(HostCallKind::sameString).value_or(HostString::equals(value, literal) ? 1 : 0);
    // Reads the answer as the plug-in would at the host's boolean width. For example, a scripted 2
    // is logged as 1 and returned as 2.
    const std::int32_t seen = static_cast<KXBool>(answer) != 0 ? 1 : 0;
    call.status = seen;
    reactInside(call);
    logged(place, std::move(call), seen);
    return answer;
}

std::int32_t Host::lookupEventID(const char* name, std::uint32_t* eventID) {
    HostCall call = callOf(HostCallKind::lookupEventID);
    call.texts = {textOf(name)};
    const std::size_t place = log.start(call);
    const std::optional<std::int32_t> scripted = script.take(HostCallKind::lookupEventID);
    // The record is passed in, so a successful lookup can note the event ID it found.
    const LMErr status = answerLookup(name, eventID, call, scripted);
    call.status = status;
    reactInside(call);
    return inRegister(logged(place, std::move(call), status), scripted);
}

LMErr Host::answerLookup(const char* name, std::uint32_t* eventID, HostCall& call,
                         const std::optional<std::int32_t>& scripted) {
    // Use of the suite is checked against the hold before the script can refuse, so a refused call
    // is still judged.
    noteViolation(hold.checkUse("lookupEventID"));
    if (const std::optional<LMErr> refusal = scriptedRefusal<LMErr>(scripted)) {
        return *refusal;
    }
    if (name == nullptr || eventID == nullptr) {
        return lmStatus(kStatusBadArgument);
    }
    const auto found = eventIDs.find(name);
    if (found == eventIDs.end()) {
        return lmStatus(kStatusUnknownEvent);
    }
    *eventID = found->second;
    // Only a successful lookup writes *eventID and logs the ID; a refusal leaves both alone.
    call.eventID = found->second;
    return 0;
}

std::int32_t Host::addNotifier(KXPlugin* plugin, std::uint32_t eventID, LMNotifyProc notifier, void* userData) {
    HostCall call = callOf(HostCallKind::addNotifier);
    call.eventID = eventID;
    call.plugin = plugin;
    call.notifier = notifier;
    call.userData = userData;
    const std::size_t place = log.start(call);
    const std::optional<std::int32_t> scripted = script.take(HostCallKind::addNotifier);
    const LMErr status = answerAdd(plugin, eventID, notifier, userData, scripted);
    call.status = status;
    reactInside(call);
    return inRegister(logged(place, std::move(call), status), scripted);
}

LMErr Host::answerAdd(KXPlugin* plugin, std::uint32_t eventID, LMNotifyProc notifier, void* userData,
                      const std::optional<std::int32_t>& scripted) {
    noteViolation(hold.checkUse("addNotifier"));
    // A foreign plug-in reference is reported, but the notifier is still installed under it unless
    // the call is refused.
    noteViolation(checkPlugin(plugin, eventID));
    // A null notifier is reported even when a script refuses the call afterwards.
    if (notifier == nullptr) {
        noteViolation("addNotifier for " + eventText(eventID) + " with a null notifier");
    }
    if (const std::optional<LMErr> refusal = scriptedRefusal<LMErr>(scripted)) {
        return *refusal;
    }
    if (notifier == nullptr) {
        return lmStatus(kStatusBadArgument);
    }
    notifiers.add(plugin, eventID, notifier, userData);
    return 0;
}

std::optional<std::string> Host::checkPlugin(KXPlugin* plugin, std::uint32_t eventID) const {
    if (plugin == reinterpret_cast<const KXPlugin*>(&pluginIdentity)) {
        return std::nullopt;
    }
    return "addNotifier for " + eventText(eventID) + " with a plug-in reference that the host did not give";
}

std::int32_t Host::removeNotifier(KXPlugin* plugin, std::uint32_t eventID) {
    HostCall call = callOf(HostCallKind::removeNotifier);
    call.eventID = eventID;
    call.plugin = plugin;
    const std::size_t place = log.start(call);
    // Runs after start, so this removal's record and its parent chain are in the log.
    noteViolation(checkRemovalInsideRemoval(place));
    const std::optional<std::int32_t> scripted = script.take(HostCallKind::removeNotifier);
    const LMErr status = answerRemove(plugin, eventID, scripted);
    call.status = status;
    reactInside(call);
    return inRegister(logged(place, std::move(call), status), scripted);
}

// A notifier is removed once: asking again from inside its own removal (the
// host called back meanwhile) asks twice for one notifier.
std::optional<std::string> Host::checkRemovalInsideRemoval(std::size_t place) const {
    const std::vector<HostCall>& records = log.calls();
    const HostCall& removal = records[place];
    // Walks outward through the open calls. For example, if a reaction staged on removeNotifier(p,
    // 5) calls removeNotifier(p, 5), the inner record's parent is the outer one, and the check
    // reports it.
    for (std::size_t outer = removal.parent; outer != HostCall::kTopLevel; outer = records[outer].parent) {
        const HostCall& call = records[outer];
        if (call.kind == HostCallKind::removeNotifier && call.plugin == removal.plugin &&
            call.eventID == removal.eventID) {
            return "removeNotifier for " + eventText(removal.eventID) +
                   " from inside a removeNotifier of the same notifier";
        }
    }
    return std::nullopt;
}

LMErr Host::answerRemove(KXPlugin* plugin, std::uint32_t eventID, const std::optional<std::int32_t>& scripted) {
    noteViolation(hold.checkUse("removeNotifier"));
    // Removing a notifier that is not installed is reported whether or not a script then refuses
    // the call.
    if (!notifiers.contains(plugin, eventID)) {
        noteViolation("removeNotifier for " + eventText(eventID) +
                      ", for which no notifier of this plug-in is installed");
    }
    if (const std::optional<LMErr> refusal = scriptedRefusal<LMErr>(scripted)) {
        // Only a refusal that leaves an installed notifier in place is counted. finishRun excuses
        // that notifier after Shutdown.
        if (notifiers.contains(plugin, eventID)) {
            ++refusedRemovalsByID[{plugin, eventID}];
        }
        return *refusal;
    }
    // The host's own answer: 0 if an installation was removed, else kStatusNoSuchNotifier at the
    // member's width.
    return notifiers.remove(plugin, eventID) ? LMErr{0} : lmStatus(kStatusNoSuchNotifier);
}

// The static entries sit in the suite records and forward to whichever Host is live.
KXErr Host::fetchSuiteEntry(const char* name, std::int32_t version, const void** suite) noexcept {
    return onCurrentHost<KXErr>(kStatusNoHost, kStatusHostFailure,
                                [&](Host& host) { return host.fetchSuite(name, version, suite); });
}

KXErr Host::returnSuiteEntry(const char* name, std::int32_t version) noexcept {
    return onCurrentHost<KXErr>(kStatusNoHost, kStatusHostFailure,
                                [&](Host& host) { return host.returnSuite(name, version); });
}

QUAYLINE_WIDER_THAN_ITS_SLOT
std::int32_t Host::sameStringEntry(KXString value, const char* literal) noexcept {
    // No host and a host failure both answer 0, which the plug-in reads as "not equal".
    return onCurrentHost<std::int32_t>(0, 0, [&](Host& host) { return host.sameString(value, literal); });
}

QUAYLINE_WIDER_THAN_ITS_SLOT
std::int32_t Host::lookupEventIDEntry(const char* name, std::uint32_t* eventID) noexcept {
    return onCurrentHost<std::int32_t>(kStatusNoHost, kStatusHostFailure,
                                       [&](Host& host) { return host.lookupEventID(name, eventID); });
}

QUAYLINE_WIDER_THAN_ITS_SLOT
std::int32_t Host::addNotifierEntry(KXPlugin* plugin, std::uint32_t eventID, LMNotifyProc notifier,
                                    void* userData) noexcept {
    return onCurrentHost<std::int32_t>(kStatusNoHost, kStatusHostFailure, [&](Host& host) {
        return host.addNotifier(plugin, eventID, notifier, userData);
    });
}

QUAYLINE_WIDER_THAN_ITS_SLOT
std::int32_t Host::removeNotifierEntry(KXPlugin* plugin, std::uint32_t eventID) noexcept {
    return onCurrentHost<std::int32_t>(kStatusNoHost, kStatusHostFailure,
                                       [&](Host& host) { return host.removeNotifier(plugin, eventID); });
}

KXCoreSuite Host::completeCoreSuite() noexcept {
    // fetchSuite and returnSuite fit their slots as they are. sameString is 32-bit behind a
    // narrower slot.
    return KXCoreSuite{fetchSuiteEntry, returnSuiteEntry, inSlot<decltype(KXCoreSuite::sameString)>(sameStringEntry)};
}

LMActionControlProcs Host::completeActionControl() noexcept {
    using Procs = LMActionControlProcs;
    // Only lookupEventID, addNotifier and removeNotifier are filled; the other members are null.
    // All three answer 32 bits behind LMErr slots, so inRegister decides their upper half.
    return Procs{nullptr,
                 nullptr,
                 inSlot<decltype(Procs::lookupEventID)>(lookupEventIDEntry),
                 nullptr,
                 inSlot<decltype(Procs::addNotifier)>(addNotifierEntry),
                 inSlot<decltype(Procs::removeNotifier)>(removeNotifierEntry)};
}

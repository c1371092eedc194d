#include "PropertyCheck.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "ConfluxControl.h"
#include "EventCatalogue.h"
#include "LMEventCatalogue.h"

namespace {

using LMEventCatalogue::kListEventsRequest;
using LMEventCatalogue::kListEventsResponse;
using LMEventCatalogue::kPingRequest;
using LMEventCatalogue::kPingResponse;

// What PluginMain answers of its own: a message or a suite member missing,
// no memory for the registry, a Startup that cannot run now.
constexpr std::int32_t kOwnResults[] = {-50, -108, -128};

// How the host words a removal of an id that has nothing of the plug-in's,
// and a fetch of the suite that it still counts as held.
const char* const kRemovalOfNothing = "for which no notifier of this plug-in is installed";
const char* const kFetchWhileHeld = "while the plug-in already holds it";

// What the plug-in took a PluginMain call for: the answers of the
// comparisons it made directly inside it, in order.
enum class Taken { other, startup, shutdown };

Taken takenAs(const std::vector<HostCall>& calls, std::size_t place) {
    std::vector<bool> answers;
    for (std::size_t at = place + 1; at < calls.size(); ++at) {
        if (calls[at].parent == place && calls[at].kind == HostCallKind::sameString) {
            answers.push_back(calls[at].status != 0);
        }
    }
    if (answers.size() < 2 || !answers[0]) {
        return Taken::other;
    }
    if (answers[1]) {
        return Taken::startup;
    }
    return answers.size() > 2 && answers[2] ? Taken::shutdown : Taken::other;
}

std::string textOf(const TranscriptEntry& entry, std::size_t argument) {
    return entry.arguments.size() > argument ? entry.arguments[argument].value.characters() : std::string();
}

}  // namespace

std::vector<std::string> PropertyCheck::check(const Action& action) {
    noteWhatTheHostDid(action);
    // Staging a misbehaviour calls nothing: nothing can have changed.
    if (!action.callsIntoPlugin() && action.kind != Action::Kind::unload && action.kind != Action::Kind::load) {
        return {};
    }
    learnIdleNotifier();
    std::vector<std::string> found;
    followLifecycle(found);
    checkOneRequestAtATime(found);
    checkDispatches(found);
    checkHostAndBus(found);
    if (lifecycle == Lifecycle::running) {
        checkRunning(found);
    } else if (lifecycle == Lifecycle::down) {
        checkDown(found);
    }
    return found;
}

// The texts sent, an add of a text that names the idle event, or a suite
// member taken away, at any depth of reactions.
void PropertyCheck::noteWhatTheHostDid(const Action& action) {
    const Action::Request& request = action.request;
    if (action.kind == Action::Kind::send) {
        if (request.senderExtension) {
            listeners.insert(*request.senderExtension);
        }
        if (request.payload) {
            eventTexts.insert(*request.payload);
        }
        idleEventShared =
            idleEventShared || (request.eventType == LMEventCatalogue::kAddEventListener && request.payload &&
                                EventCatalogue::eventIDOf(*request.payload) == session.host().idleEventID());
    }
    if (action.kind == Action::Kind::nullHostMember) {
        returnSuiteTaken = returnSuiteTaken || action.hostCall == HostCallKind::returnSuite;
        removeNotifierTaken = removeNotifierTaken || action.hostCall == HostCallKind::removeNotifier;
    }
    if (action.reaction) {
        noteWhatTheHostDid(*action.reaction);
    }
}

// The plug-in installs the idle notifier before any other: nothing can ask
// it to listen before it has hooked up to the bus.
void PropertyCheck::learnIdleNotifier() {
    if (idleNotifier != nullptr) {
        return;
    }
    for (const HostCall& call : session.host().calls()) {
        if (call.kind == HostCallKind::addNotifier && call.plugin == session.host().pluginReference()) {
            idleNotifier = call.notifier;
            return;
        }
    }
}

// The lifecycle calls in the order they returned: the last one decides.
void PropertyCheck::followLifecycle(std::vector<std::string>& found) {
    const std::vector<HostCall>& calls = session.host().calls();
    if (calls.size() < callsRead) {
        returnsRead = 0;
        shutdownCallsRead = 0;
    }
    callsRead = calls.size();
    std::map<std::size_t, std::size_t> returned;
    for (std::size_t place = 0; place < calls.size(); ++place) {
        if (calls[place].kind == HostCallKind::pluginMain && calls[place].returnOrder > returnsRead) {
            returned[calls[place].returnOrder] = place;
        }
    }
    std::size_t firstShutdown = calls.size();
    for (const auto& [order, place] : returned) {
        returnsRead = order;
        checkResult(calls, place, found);
        switch (takenAs(calls, place)) {
        case Taken::startup:
            lifecycle = calls[place].status == 0 ? Lifecycle::running : Lifecycle::unknown;
            break;
        case Taken::shutdown:
            lifecycle = Lifecycle::down;
            firstShutdown = std::min(firstShutdown, place);
            break;
        case Taken::other:
            break;
        }
    }
    noteRefusalsAtShutdown(calls, firstShutdown);
}

// A failed host call that Startup made itself decides its result; otherwise
// only the plug-in's own results may stand beside 0. Requests that waited
// for the call make theirs inside it too, with the event notifier.
void PropertyCheck::checkResult(const std::vector<HostCall>& calls, std::size_t place,
                                std::vector<std::string>& found) const {
    const std::int32_t result = calls[place].status;
    const HostCall* failed = nullptr;
    for (std::size_t at = place + 1; at < calls.size(); ++at) {
        const HostCall& call = calls[at];
        const bool startupCall = call.kind == HostCallKind::fetchSuite || call.kind == HostCallKind::lookupEventID ||
                                 (call.kind == HostCallKind::addNotifier && call.notifier == idleNotifier);
        if (call.parent == place && startupCall) {
            failed = call.status != 0 ? &call : nullptr;
        }
    }
    const bool ownResult =
        result == 0 || result == kOwnResults[0] || result == kOwnResults[1] || result == kOwnResults[2];
    if (failed != nullptr ? result != failed->status : !ownResult) {
        found.push_back("PluginMain answered " + std::to_string(result) +
                        (failed != nullptr ? " after " + std::string(nameOf(failed->kind)) + " answered " +
                                                 std::to_string(failed->status)
                                           : ", which is neither 0 nor a result of its own"));
    }
}

// The plug-in takes one request at a time: one that arrives while it is
// inside a call of its own to the host waits until that call has returned,
// so no event notifier is added or removed from inside another such call.
void PropertyCheck::checkOneRequestAtATime(std::vector<std::string>& found) {
    const std::vector<HostCall>& calls = session.host().calls();
    for (nestingRead = std::min(nestingRead, calls.size()); nestingRead < calls.size(); ++nestingRead) {
        const HostCall& call = calls[nestingRead];
        if (!changesEventNotifier(call)) {
            continue;
        }
        for (std::size_t outer = call.parent; outer != HostCall::kTopLevel; outer = calls[outer].parent) {
            if (isPluginCall(calls[outer].kind)) {
                found.push_back(std::string(nameOf(call.kind)) + " for event " + std::to_string(call.eventID) +
                                " from inside the plug-in's own " + nameOf(calls[outer].kind));
                break;
            }
        }
    }
}

// The hook-up, which may run from inside another call, installs only the
// idle notifier and removes only by the idle event's id.
bool PropertyCheck::changesEventNotifier(const HostCall& call) const {
    if (call.plugin != session.host().pluginReference()) {
        return false;
    }
    if (call.kind == HostCallKind::addNotifier) {
        return call.notifier != idleNotifier;
    }
    return call.kind == HostCallKind::removeNotifier && call.eventID != session.host().idleEventID();
}

// Everything the plug-in sent since the last look, but what it answered to
// the checks' own questions.
void PropertyCheck::checkDispatches(std::vector<std::string>& found) {
    const std::vector<TranscriptEntry>& entries = session.transcript().entries();
    for (entriesRead = std::min(entriesRead, entries.size()); entriesRead < entries.size(); ++entriesRead) {
        const TranscriptEntry& entry = entries[entriesRead];
        if (entry.actor != TranscriptActor::plugin || entry.stream != TranscriptStream::bus) {
            continue;
        }
        const std::string type = textOf(entry, 0);
        const bool sent = type == kPingResponse || type == kListEventsResponse || type == LMEventCatalogue::kCppEvent;
        const bool wellFormed =
            entry.arguments.size() > 1 && entry.arguments[1].value.kind() != TranscriptEntry::Value::Kind::null &&
            TranscriptEntry::matches(TranscriptEntry::expectedDispatch(type, textOf(entry, 1)), entry);
        if (!sent || !wellFormed || (type == kPingResponse && !textOf(entry, 1).empty())) {
            found.push_back("the plug-in sent " + entry.text());
        }
    }
}

void PropertyCheck::checkHostAndBus(std::vector<std::string>& found) {
    const std::vector<std::string>& violations = session.host().violations();
    for (; violationsRead < violations.size(); ++violationsRead) {
        if (!excused(violations[violationsRead])) {
            found.push_back("host contract: " + violations[violationsRead]);
        }
    }
    const std::int64_t escapes = ConfluxControlEscapedExceptions();
    if (escapes > escapesRead) {
        found.push_back("an exception escaped from a bus handler into the bus");
    }
    escapesRead = escapes;
    for (const char* type : LMEventCatalogue::kRequests) {
        if (ConfluxControlSubscriberCount(type) > 1) {
            found.push_back(std::string(type) + " is subscribed " +
                            std::to_string(ConfluxControlSubscriberCount(type)) + " times");
        }
    }
}

// An extension listened to the idle event's id: the host removes the idle
// notifier's and the event notifier's installations by the one id, so either
// removal may take the other's installation.
bool PropertyCheck::sharesIdleID(std::uint32_t eventID) const {
    return idleEventShared && eventID == session.host().idleEventID();
}

// A removal by the idle event's id may meet the other notifier's
// installation; a plug-in that could not give the suite back may fetch it
// again.
bool PropertyCheck::excused(const std::string& violation) const {
    const bool removalOfIdleEvent = violation.find(kRemovalOfNothing) != std::string::npos &&
                                    violation.find(std::to_string(session.host().idleEventID())) != std::string::npos;
    const bool fetchWhileHeld = violation.find(kFetchWhileHeld) != std::string::npos;
    return (idleEventShared && removalOfIdleEvent) || (returnSuiteTaken && fetchWhileHeld);
}

void PropertyCheck::checkRunning(std::vector<std::string>& found) {
    checkHookUp(found);
    const std::size_t expectedPings = ConfluxControlSubscriberCount(kPingRequest) > 0 ? 1 : 0;
    const std::size_t pings = answersTo(Action::send(kPingRequest, "probe", ""), kPingResponse, nullptr);
    if (pings != expectedPings) {
        found.push_back("a ping to the running plug-in was answered " + std::to_string(pings) + " times");
    }
    if (ConfluxControlSubscriberCount(kListEventsRequest) == 0) {
        return;
    }
    const std::vector<std::uint32_t> listed = listedIDs(found);
    std::map<std::uint32_t, int> excess;
    for (const std::uint32_t eventID : listed) {
        --excess[eventID];
    }
    Host& host = session.host();
    for (const NotifierInstallation& installation : host.installedNotifiers()) {
        if (installation.plugin == host.pluginReference() && installation.notifier != idleNotifier) {
            ++excess[installation.eventID];
        }
    }
    // A notifier that the host refused to remove, or could not be asked to,
    // may stay.
    for (const auto& [eventID, count] : excess) {
        const int mayStay = removeNotifierTaken ? count : host.refusedRemovals(host.pluginReference(), eventID);
        if ((count < 0 || count > mayStay) && !sharesIdleID(eventID)) {
            found.push_back("event " + std::to_string(eventID) + " has " + std::to_string(count) +
                            " notifiers more than the listed event texts that name it");
        }
    }
    const auto notified = std::find_if(listed.begin(), listed.end(), [this](std::uint32_t eventID) {
        return eventID != session.host().idleEventID();
    });
    if (notified != listed.end()) {
        checkNotification(*notified, found);
    }
}

// Every notifier of a listened event forwards its notification once.
void PropertyCheck::checkNotification(std::uint32_t eventID, std::vector<std::string>& found) {
    Host& host = session.host();
    const auto notifiers = std::count_if(host.installedNotifiers().begin(), host.installedNotifiers().end(),
                                         [&](const NotifierInstallation& installed) {
                                             return installed.plugin == host.pluginReference() &&
                                                    installed.eventID == eventID && installed.notifier != idleNotifier;
                                         });
    std::vector<std::string> payloads;
    answersTo(Action::fire(eventID), LMEventCatalogue::kCppEvent, &payloads);
    const std::string expected =
        LMEventCatalogue::kEventPayloadHead + std::to_string(eventID) + LMEventCatalogue::kEventPayloadTail;
    if (std::count(payloads.begin(), payloads.end(), expected) != notifiers ||
        static_cast<std::ptrdiff_t>(payloads.size()) != notifiers) {
        found.push_back("a notification of event " + std::to_string(eventID) + " with " + std::to_string(notifiers) +
                        " notifiers reached the bus " + std::to_string(payloads.size()) + " times");
    }
}

// The idle notifier goes only once every request is subscribed: before, the
// next idle notification is what retries the hook-up. A removal by the idle
// event's id on behalf of an event text may take it too.
void PropertyCheck::checkHookUp(std::vector<std::string>& found) const {
    Host& host = session.host();
    const bool idleNotifierLeft = std::any_of(
        host.installedNotifiers().begin(), host.installedNotifiers().end(), [&](const NotifierInstallation& installed) {
            return installed.plugin == host.pluginReference() && installed.notifier == idleNotifier;
        });
    if (!idleNotifierLeft && !session.busHookedUp() && !idleEventShared) {
        found.push_back("the idle notifier is gone, but not every request is subscribed");
    }
}

// The ids of every event text that some listener is listed with, one per text.
std::vector<std::uint32_t> PropertyCheck::listedIDs(std::vector<std::string>& found) {
    std::set<std::string> texts;
    for (const std::string& listener : listeners) {
        std::vector<std::string> payloads;
        if (answersTo(Action::send(kListEventsRequest, listener, ""), kListEventsResponse, &payloads) != 1) {
            found.push_back("a list request of the running plug-in was answered " + std::to_string(payloads.size()) +
                            " times");
            continue;
        }
        std::vector<std::string> listed;
        if (!readList(payloads.front(), listed)) {
            found.push_back("a list response that names no event text of the run: " + payloads.front());
        } else if (std::adjacent_find(listed.begin(), listed.end(), std::greater_equal<std::string>()) !=
                   listed.end()) {
            found.push_back("a list response that does not name each text once, in byte order: " + payloads.front());
        }
        texts.insert(listed.begin(), listed.end());
    }
    std::vector<std::uint32_t> ids;
    for (const std::string& text : texts) {
        ids.push_back(EventCatalogue::eventIDOf(text));
    }
    return ids;
}

// The texts of a list response. An event text may hold the markers itself,
// so each item is matched against the texts the run has sent.
bool PropertyCheck::readList(const std::string& payload, std::vector<std::string>& texts) const {
    const std::string head = LMEventCatalogue::kEventListHead;
    const std::string itemHead = LMEventCatalogue::kEventListItemHead;
    const std::string itemTail = LMEventCatalogue::kEventListItemTail;
    const std::string tail = LMEventCatalogue::kEventListTail;
    if (payload.compare(0, head.size(), head) != 0) {
        return false;
    }
    std::size_t at = head.size();
    while (payload.compare(at, std::string::npos, tail) != 0) {
        if (at >= payload.size() || payload.compare(at, itemHead.size(), itemHead) != 0) {
            return false;
        }
        at += itemHead.size();
        const auto text = std::find_if(eventTexts.begin(), eventTexts.end(), [&](const std::string& candidate) {
            return payload.compare(at, candidate.size() + itemTail.size(), candidate + itemTail) == 0;
        });
        if (text == eventTexts.end()) {
            return false;
        }
        texts.push_back(*text);
        at += text->size() + itemTail.size();
    }
    return true;
}

std::vector<std::string> PropertyCheck::endOfRun() const {
    std::vector<std::string> found;
    if (lifecycle != Lifecycle::down) {
        return found;
    }
    const std::vector<std::string> atEnd = session.host().finishRun();
    for (std::size_t at = session.host().violations().size(); at < atEnd.size(); ++at) {
        const bool suiteKept = atEnd[at].find("never returned") != std::string::npos;
        if (!(suiteKept ? returnSuiteTaken : removeNotifierTaken)) {
            found.push_back(atEnd[at]);
        }
    }
    return found;
}

// The removals that the host refused from the start of the first Shutdown
// that returned in this step on (one may return from inside another's
// removals): the plug-in asked, and may forget those notifiers.
void PropertyCheck::noteRefusalsAtShutdown(const std::vector<HostCall>& calls, std::size_t firstShutdown) {
    for (std::size_t at = std::max(firstShutdown, shutdownCallsRead); at < calls.size(); ++at) {
        const HostCall& call = calls[at];
        if (call.kind == HostCallKind::removeNotifier && call.plugin == session.host().pluginReference() &&
            call.status != 0) {
            ++refusedAtShutdown[call.eventID];
        }
    }
    shutdownCallsRead = calls.size();
}

// The host excuses a notifier whose removal it once refused. That refusal
// counts only if the Shutdown asked again: before it, the plug-in keeps the
// event text and asks once more when it shuts down.
void PropertyCheck::checkAskedAgain(std::vector<std::string>& found) const {
    Host& host = session.host();
    std::map<std::uint32_t, int> left;
    for (const NotifierInstallation& installation : host.installedNotifiers()) {
        if (installation.plugin == host.pluginReference()) {
            ++left[installation.eventID];
        }
    }
    for (const auto& [eventID, count] : left) {
        const auto refused = refusedAtShutdown.find(eventID);
        const int askedAgain = refused == refusedAtShutdown.end() ? 0 : refused->second;
        const bool excusedByTheHost = count <= host.refusedRemovals(host.pluginReference(), eventID);
        if (count > askedAgain && excusedByTheHost && !removeNotifierTaken && !sharesIdleID(eventID)) {
            found.push_back("after Shutdown: event " + std::to_string(eventID) + " keeps " + std::to_string(count) +
                            " notifiers, and the Shutdown asked to remove only " + std::to_string(askedAgain) +
                            " of them again after the host refused");
        }
    }
}

void PropertyCheck::checkDown(std::vector<std::string>& found) {
    for (const std::string& left : endOfRun()) {
        found.push_back("after Shutdown: " + left);
    }
    checkAskedAgain(found);
    const std::size_t pings = answersTo(Action::send(kPingRequest, "probe", ""), kPingResponse, nullptr);
    if (pings != 0) {
        found.push_back("the plug-in answered a ping after its Shutdown");
    }
}

// Asks with the staging held and the transcript aside; counts the
// plug-in's answers of the type.
std::size_t PropertyCheck::answersTo(const Action& probe, const char* answerType, std::vector<std::string>* payloads) {
    Transcript& transcript = session.transcript();
    session.holdStaging(true);
    transcript.setAside(true);
    session.apply(probe);
    transcript.setAside(false);
    session.holdStaging(false);
    std::size_t answers = 0;
    for (const TranscriptEntry& entry : transcript.asideEntries()) {
        if (entry.actor == TranscriptActor::plugin && entry.stream == TranscriptStream::bus &&
            textOf(entry, 0) == answerType) {
            ++answers;
            if (payloads != nullptr) {
                payloads->push_back(textOf(entry, 1));
            }
        }
    }
    return answers;
}

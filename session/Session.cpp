#include "Session.h"

#include <utility>

#include "ConfluxControl.h"
#include "KXPluginMain.h"
#include "LMEventCatalogue.h"

namespace {

const char* textOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

Session::Session(const std::string& pluginPath) : plugin(pluginPath) {
    // With no loaded plug-in no Transcript is made and the bus is never observed, so transcript()
    // must not be used then.
    if (plugin.isLoaded()) {
        record.emplace(standIn);
    }
}

Session::~Session() {
    if (!record) {
        return;
    }
    // A plug-in still running is kept in the process, and the bus is not reset either.
    if (startedLast && plugin.isLoaded()) {
        plugin.keepLoaded();
        return;
    }
    // The bus forgets its callbacks before the module holding them leaves, and pinned images are
    // put back only after the unload.
    ConfluxControlReset();
    plugin.unload();
    PluginModule::resetPinnedImages();
}

// An allocation failure is armed for the next action that calls into the
// plug-in, and for nothing after it.
Session::Outcome Session::apply(const Action& action) {
    // Only the outermost apply disarms an armed allocation failure, and only after an action for
    // which callsIntoPlugin() is true; nested reactions never disarm it. Example: after
    // failAllocation(3), the next such top-level action ends with failAt(0), whether or not a
    // third allocation happened.
    ++depth;
    const Outcome outcome = carryOut(action);
    if (--depth == 0 && allocationFailureArmed && action.callsIntoPlugin()) {
        allocationFailureArmed = false;
        allocations.failAt(0);
    }
    return outcome;
}

// Staging actions return an empty Outcome; PluginMain, unload, load and failAllocation return
// their own, which may be a refusal.
Session::Outcome Session::carryOut(const Action& action) {
    switch (action.kind) {
    case Action::Kind::pluginMain:
        return callPluginMain(action);
    case Action::Kind::fire:
        standIn.fireEvent(action.eventID);
        break;
    case Action::Kind::send:
        send(action.request);
        break;
    case Action::Kind::scriptHostStatus:
        standIn.scriptStatuses(action.hostCall, {action.status});
        break;
    case Action::Kind::scriptSameString:
        standIn.scriptSameStringAnswers({action.status});
        break;
    case Action::Kind::nullHostMember:
        nullHostMember(action.hostCall);
        break;
    case Action::Kind::shapeNextMessage:
        nextMessage = action.messageShape;
        break;
    case Action::Kind::defineHostEvent:
        standIn.defineEvent(action.eventName, action.eventID);
        break;
    case Action::Kind::fetchNullSuite:
        standIn.fetchWithoutSuiteNext();
        break;
    case Action::Kind::failSubscription:
        ConfluxControlScriptNextSubscriptions(action.eventType.c_str(), 1, action.status);
        break;
    case Action::Kind::throwFromBus:
        ConfluxControlThrowFromNext(action.eventType.c_str(), 1, action.onSubscription);
        break;
    case Action::Kind::reactInsideHost:
        // The lambda shares ownership of the reaction, so the reaction lives until the host runs
        // or drops the callback.
        standIn.reactDuringNext(action.hostCall,
                                [this, reaction = action.reaction](const HostCall&) { react(*reaction); });
        break;
    case Action::Kind::reactInsideBus:
        reactInsideBus(action);
        break;
    case Action::Kind::unload:
        return unloadPlugin();
    case Action::Kind::load:
        return loadPlugin();
    case Action::Kind::failAllocation:
        return failAllocation(action.count);
    }
    return Outcome{};
}

Session::Outcome Session::callPluginMain(const Action& action) {
    if (!plugin.isLoaded()) {
        return refused("the plug-in is not loaded; 'load' it before calling PluginMain");
    }
    // A shaped message applies to this one call; later calls get a complete message unless they
    // are shaped again.
    const Host::MessageShape shape = std::exchange(nextMessage, Host::MessageShape::complete);
    const std::int32_t result = standIn.callPluginMain(plugin.entryPoint(), action.caller, action.selector, shape);
    // startedLast is set whatever the result, so a Startup that failed still counts as started.
    if (action.caller == kKXInterfaceCaller &&
        (action.selector == kKXStartupSelector || action.selector == kKXShutdownSelector)) {
        startedLast = action.selector == kKXStartupSelector;
    }
    return Outcome{result, {}};
}

// Written down by the transcript as the extension's, so that what the
// plug-in sends meanwhile is told apart from it.
void Session::send(const Action::Request& request) {
    // Dereferences the transcript, which only a session whose plug-in loaded has.
    const cflx::event::Event event{request.eventType.c_str(), 0, LMEventCatalogue::kSenderApp,
                                   textOf(request.senderExtension), textOf(request.payload)};
    record->sendFromExtension(event);
}

// PluginMain and notify are calls the host makes itself, so they have no member to null.
void Session::nullHostMember(HostCallKind member) {
    KXCoreSuite& core = standIn.coreSuite();
    LMActionControlProcs& actionControl = standIn.actionControl();
    switch (member) {
    case HostCallKind::fetchSuite:
        core.fetchSuite = nullptr;
        break;
    case HostCallKind::returnSuite:
        core.returnSuite = nullptr;
        break;
    case HostCallKind::sameString:
        core.sameString = nullptr;
        break;
    case HostCallKind::lookupEventID:
        actionControl.lookupEventID = nullptr;
        break;
    case HostCallKind::addNotifier:
        actionControl.addNotifier = nullptr;
        break;
    case HostCallKind::removeNotifier:
        actionControl.removeNotifier = nullptr;
        break;
    case HostCallKind::pluginMain:
    case HostCallKind::notify:
        break;
    }
}

// Runs inside the host's or the bus's call: nothing may escape into it.
void Session::react(const Action& action) noexcept {
    // apply() can throw, for example on allocation. The catch keeps the exception from unwinding
    // into the host's or the bus's frame and marks the transcript as missing entries.
    try {
        const Outcome outcome = apply(action);
        if (reactionObserver) {
            reactionObserver(action, outcome);
        }
    } catch (...) {
        record->markLost();
    }
}

void Session::reactInsideBus(const Action& action) {
    // The bus keeps only this pointer, and a deque keeps elements in place as more are pushed;
    // nothing here removes them.
    busReactions.push_back(BusReaction{this, action.reaction});
    ConfluxControlReactDuringNext(action.eventType.c_str(), action.onSubscription, runBusReaction,
                                  &busReactions.back());
}

void Session::runBusReaction(void* context) noexcept {
    const auto* reaction = static_cast<const BusReaction*>(context);
    reaction->session->react(*reaction->action);
}

Session::Outcome Session::unloadPlugin() {
    if (!plugin.isLoaded()) {
        return refused("the plug-in is not loaded");
    }
    if (startedLast) {
        return refused("the plug-in is still running; shut it down before unloading it");
    }
    plugin.unload();
    // A resident module still has its code, so only a real unload makes leftover callbacks a
    // violation.
    if (!plugin.resident()) {
        reportWhatReachesUnloadedPlugin();
    }
    return Outcome{};
}

Session::Outcome Session::loadPlugin() {
    if (plugin.isLoaded()) {
        return refused("the plug-in is already loaded");
    }
    plugin = PluginModule(plugin.path());
    return plugin.error().failed() ? refused(plugin.error().message) : Outcome{};
}

// The module left the process: what the bus or the host still holds of it
// would call into code that is gone.
void Session::reportWhatReachesUnloadedPlugin() {
    // takeSubscriptions empties the list, and each leftover is reported and then forgotten by the
    // bus, so it is not called and a later load starts clean.
    for (const Transcript::Subscription& left : record->takeSubscriptions()) {
        standIn.reportViolation("the bus still holds " + left.handler + " for " + left.eventType +
                                " of the unloaded plug-in");
        ConfluxControlForgetCallback(left.callback);
    }
    for (const NotifierInstallation& installation : standIn.installedNotifiers()) {
        if (installation.plugin == standIn.pluginReference()) {
            standIn.reportViolation("the notifier for event " + std::to_string(installation.eventID) +
                                    " is still installed after the plug-in was unloaded");
        }
    }
    standIn.forgetNotifiersOf(standIn.pluginReference());
}

Session::Outcome Session::failAllocation(long count) {
    if (!allocations.failAt) {
        return refused("this harness cannot make the plug-in's allocations fail");
    }
    allocations.failAt(count);
    // Only a positive count arms the failure; failAllocation(0) disarms it.
    allocationFailureArmed = count > 0;
    return Outcome{};
}

void Session::dropStaging() {
    standIn.dropStaging();
    ConfluxControlDropStaging();
    nextMessage = Host::MessageShape::complete;
    if (allocations.failAt) {
        allocations.failAt(0);
    }
    allocationFailureArmed = false;
}

void Session::holdStaging(bool held) {
    ConfluxControlPause(held);
    if (allocations.hold) {
        allocations.hold(held);
    }
}

Session::Outcome Session::refused(std::string why) { return Outcome{std::nullopt, std::move(why)}; }

bool Session::hookUp(int most) {
    // Fires idle notifications until every request type has a subscriber or `most` have been
    // fired; a `most` of 0 or less fires none and only reports.
    for (int sent = 0; sent < most && !busHookedUp(); ++sent) {
        standIn.fireIdle();
    }
    return busHookedUp();
}

bool Session::busHookedUp() const {
    for (const char* type : LMEventCatalogue::kRequests) {
        if (ConfluxControlSubscriberCount(type) == 0) {
            return false;
        }
    }
    return true;
}

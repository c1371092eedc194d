/*
 * Records what crosses between plug-in, host and bus by registering observers with both on
 * construction and clearing them on destruction. A host call becomes one entry, appended when the
 * call starts and overwritten when it returns. Bus dispatches and subscriptions arrive through
 * static callbacks that get the transcript as context. Every observer runs its work through
 * recordSafely, so no exception returns into the caller.
 */
#include "Transcript.h"

#include <utility>

#include "ConfluxControl.h"

using Value = TranscriptEntry::Value;

Value Transcript::Labels::labelOf(std::uintptr_t pointer) {
    if (pointer == 0) {
        return Value::null();
    }
    // emplace does nothing for a pointer already seen, so that pointer keeps its first number, and
    // a new pointer gets size()+1. Example: A gets 1, B gets 2, and A again gets 1.
    const std::size_t number = labels.emplace(pointer, labels.size() + 1).first->second;
    return Value::word(prefix + std::to_string(number));
}

Transcript::Transcript(Host& observed) : host(observed) {
    host.observeCalls([this](std::size_t place, const HostCall& call) { hostCallObserved(place, call); });
    ConfluxControlObserveDispatches(dispatchObserved, this);
    ConfluxControlObserveSubscriptions(subscriptionObserved, this);
}

Transcript::~Transcript() {
    ConfluxControlObserveDispatches(nullptr, nullptr);
    ConfluxControlObserveSubscriptions(nullptr, nullptr);
    host.observeCalls(nullptr);
}

// An observer returns into the host or the bus: nothing may escape it.
template <typename Work>
void Transcript::recordSafely(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        lost = true;
    }
}

// A dispatch that the scenario staged to throw throws at the extension too.
void Transcript::sendFromExtension(const cflx::event::Event& event) {
    // Saving and restoring the outer pointer lets a send made during another delivery nest;
    // dispatchObserved compares against it to tell the extension's event from the plug-in's
    // dispatches.
    const cflx::event::Event* const outer = std::exchange(extensionRecord, &event);
    try {
        DispatchEvent(&event);
    } catch (...) {
    }
    extensionRecord = outer;
}

void Transcript::clearEntries() noexcept {
    records.clear();
    asideRecords.clear();
    hostCallEntries.clear();
}

void Transcript::append(TranscriptEntry entry) {
    entry.line = line;
    (keptAside ? asideRecords : records).push_back(std::move(entry));
}

// A host call is appended when it starts and completed when it returns.
void Transcript::hostCallObserved(std::size_t place, const HostCall& call) noexcept {
    // While aside, neither the start nor the return of a host call is recorded.
    if (keptAside) {
        return;
    }
    recordSafely([&] {
        TranscriptEntry entry = hostCallEntry(call);
        if (!call.returned) {
            hostCallEntries[place] = records.size();
            append(std::move(entry));
            return;
        }
        // The returned call replaces its started entry in place and keeps its line. at() throws
        // when no start was recorded, and recordSafely turns that into lost.
        TranscriptEntry& started = records.at(hostCallEntries.at(place));
        entry.line = started.line;
        started = std::move(entry);
    });
}

void Transcript::dispatchObserved(const cflx::event::Event* event, void* context) noexcept {
    auto* transcript = static_cast<Transcript*>(context);
    transcript->recordSafely([&] {
        transcript->append(transcript->isExtensionRecord(event) ? TranscriptEntry::extensionDispatch(*event)
                                                                : TranscriptEntry::pluginDispatch(event));
    });
}

void Transcript::subscriptionObserved(const char* eventType, EventBusCallback callback, void* userData,
                                      std::int32_t status, void* context) noexcept {
    auto* transcript = static_cast<Transcript*>(context);
    transcript->recordSafely([&] {
        const Value handler = transcript->handlers.labelOf(TranscriptEntry::addressOf(callback));
        transcript->append(TranscriptEntry::subscription(eventType, handler, userData, status));
        // Only accepted subscriptions with a type are kept, for the checks made at unload.
        if (status == 0 && eventType != nullptr) {
            transcript->accepted.push_back(Subscription{eventType, callback, handler.text()});
        }
    });
}

TranscriptEntry Transcript::hostCallEntry(const HostCall& call) {
    return TranscriptEntry::fromHostCall(call, Value::pluginReference(call.plugin, host.pluginReference()),
                                         notifiers.labelOf(TranscriptEntry::addressOf(call.notifier)));
}

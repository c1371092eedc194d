/*
 * Keeps events with their listeners and counts in vectors, and the host's installations as a list
 * of ids. add asks the host only for an event that has no entry, and remove asks only when an
 * event's last listener goes. Every such call passes through callHost, which logs it and updates
 * the installed ids. A refused remove keeps the event with no listeners, and a later add for that
 * event records the listener without asking the host.
 */
#include "RegistryModel.h"

#include <algorithm>
#include <limits>

#include "Divergence.h"
#include "EventCatalogue.h"
#include "StatusScript.h"

namespace {

// Counts stop at the largest 32-bit value: a listener at 2147483647 that is added again stays at
// 2147483647.
constexpr std::int64_t kCountLimit = std::numeric_limits<std::int32_t>::max();

template <typename Item>
void sortByFirst(std::vector<Item>& items) {
    std::sort(items.begin(), items.end(), [](const Item& left, const Item& right) { return left.first < right.first; });
}

}  // namespace

// The status is the next scripted answer, or 0 once none is left, then whatever hostSide makes of
// it. With answers {5}, an add logs a status of 5, returns false and installs nothing.
bool RegistryModel::callHost(CallKind kind, const std::string& event, Answers& answers) {
    std::int32_t status = 0;
    if (!answers.empty()) {
        status = answers.front();
        answers.pop_front();
    }
    const std::uint32_t id = EventCatalogue::eventIDOf(event);
    if (hostSide) {
        status = hostSide(kind, id, status);
    }
    calls.push_back(HostCall{kind, id, StatusScript::inActionControlWidth(status)});
    const bool agreed = StatusScript::inActionControlWidth(status) == 0;
    // An id can be listed twice: if unregisterAll's remove for an event was refused, a new add of
    // that event installs the id again.
    if (agreed && kind == CallKind::add) {
        installed.push_back(id);
    } else if (agreed) {
        forgetInstallation(id);
    }
    return agreed;
}

// Drops one occurrence only; an unknown id changes nothing.
void RegistryModel::forgetInstallation(std::uint32_t eventID) {
    const auto found = std::find(installed.begin(), installed.end(), eventID);
    if (found != installed.end()) {
        installed.erase(found);
    }
}

std::vector<RegistryModel::Entry>::iterator RegistryModel::entryOf(const std::string& event) {
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.event == event; });
}

void RegistryModel::add(const std::string& event, const std::string& listener, Answers& answers) {
    const auto entry = entryOf(event);
    if (entry == entries.end()) {
        if (callHost(CallKind::add, event, answers)) {
            entries.push_back(Entry{event, {Listener{listener, 1}}});
        }
        return;
    }
    auto& listeners = entry->listeners;
    const auto found =
        std::find_if(listeners.begin(), listeners.end(), [&](const Listener& known) { return known.name == listener; });
    if (found == listeners.end()) {
        listeners.push_back(Listener{listener, 1});
    } else {
        found->count = std::min(found->count + 1, kCountLimit);
    }
}

void RegistryModel::remove(const std::string& event, const std::string& listener, Answers& answers) {
    const auto entry = entryOf(event);
    if (entry == entries.end()) {
        return;
    }
    auto& listeners = entry->listeners;
    const auto found =
        std::find_if(listeners.begin(), listeners.end(), [&](const Listener& known) { return known.name == listener; });
    if (found == listeners.end()) {
        return;
    }
    // A count of 3 goes to 2, and the host is not asked.
    if (--found->count > 0) {
        return;
    }
    listeners.erase(found);
    // The listener is gone either way; a refusal keeps the event as an entry with no listeners.
    if (listeners.empty() && callHost(CallKind::remove, event, answers)) {
        entries.erase(entry);
    }
}

void RegistryModel::unregisterAll(Answers& answers) {
    // Makes one remove per event, including those with no listeners, in byte order of the event
    // text. The table empties whatever the host answers, while refused ids stay installed.
    for (const auto& [event, listeners] : snapshot()) {
        callHost(CallKind::remove, event, answers);
    }
    entries.clear();
}

std::vector<std::string> RegistryModel::eventsFor(const std::string& listener) const {
    std::vector<std::string> found;
    // Events come in byte order, each once, since a listener's name occurs at most once per event.
    for (const auto& [event, listeners] : snapshot()) {
        for (const auto& entry : listeners) {
            if (entry.first == listener) {
                found.push_back(event);
            }
        }
    }
    return found;
}

RegistryModel::Snapshot RegistryModel::snapshot() const {
    Snapshot table;
    for (const Entry& entry : entries) {
        std::vector<std::pair<std::string, std::int64_t>> listeners;
        for (const Listener& listener : entry.listeners) {
            listeners.emplace_back(listener.name, listener.count);
        }
        sortByFirst(listeners);
        table.emplace_back(entry.event, std::move(listeners));
    }
    // Names are unique at each level, so the unstable sort still gives a single order.
    sortByFirst(table);
    return table;
}

std::vector<std::uint32_t> RegistryModel::installedIDs() const {
    std::vector<std::uint32_t> ids = installed;
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string RegistryModel::describe(const Snapshot& snapshot) {
    std::string out;
    for (const auto& [event, listeners] : snapshot) {
        out.append(Divergence::quoted(event)).append(" {");
        for (const auto& [listener, count] : listeners) {
            out.append(Divergence::quoted(listener)).append("=").append(std::to_string(count)).append(" ");
        }
        out.append("} ");
    }
    return out;
}

/*
 * Keeps a first-in, first-out queue of 32-bit values for each host call kind. The append methods
 * add to the back, take removes from the front, and pending reports how many are left. Only append
 * checks the kind, so sameString values can enter only through appendSameStringAnswer.
 */
#include "StatusScript.h"

#include <stdexcept>
#include <string>

bool StatusScript::isScriptable(HostCallKind kind) noexcept {
    return isPluginCall(kind) && kind != HostCallKind::sameString;
}

LMErr StatusScript::inActionControlWidth(std::int32_t status) noexcept {
    // Example: status 0x0001FFFE keeps its low half 0xFFFE, which is 65534; that is at least
    // 0x8000, so the result is 65534 − 65536 = −2. A status of 5 stays 5.
    const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(status) & 0xFFFFu);
    return static_cast<LMErr>(low >= 0x8000 ? low - 0x10000 : low);
}

void StatusScript::append(HostCallKind kind, std::int32_t status) {
    if (!isScriptable(kind)) {
        throw std::invalid_argument(std::string("the host's answers to ") + nameOf(kind) + " cannot be scripted");
    }
    queues[kind].push_back(status);
}

void StatusScript::appendSameStringAnswer(std::int32_t answer) { queues[HostCallKind::sameString].push_back(answer); }

std::optional<std::int32_t> StatusScript::take(HostCallKind kind) {
    const auto queue = queues.find(kind);
    if (queue == queues.end() || queue->second.empty()) {
        return std::nullopt;
    }
    const std::int32_t status = queue->second.front();
    queue->second.pop_front();
    return status;
}

std::size_t StatusScript::pending(HostCallKind kind) const noexcept {
    const auto queue = queues.find(kind);
    return queue == queues.end() ? 0 : queue->second.size();
}

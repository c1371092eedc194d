/*
 * Binds registry events to the host's notifier service. registerListener and unregisterListener
 * read the event text as a numeric id and ask the suite to add or remove the one notifier given at
 * construction. Each answers false when the suite or that suite member is missing, or when the
 * host returns any nonzero status. The listener text is never passed to the host.
 */
#include "LMEventRegistry.h"

namespace {

bool isCLocaleSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Only the low 16 bits carry the host's status.
bool hostAgreed(LMErr status) { return status == 0; }

}  // namespace

LMEventRegistry::LMEventRegistry(KXPlugin* pluginReference, LMActionControlProcs* actionControl,
                                 LMNotifyProc eventNotifier)
    : plugin(pluginReference), suite(actionControl), notifier(eventNotifier) {}

std::uint32_t LMEventRegistry::eventIDFromText(const std::string& event) noexcept {
    auto next = event.begin();
    while (next != event.end() && isCLocaleSpace(*next)) {
        ++next;
    }
    // The sign is recorded before it is skipped, so "+7" and "7" both give 7.
    const bool negative = next != event.end() && *next == '-';
    if (next != event.end() && (*next == '-' || *next == '+')) {
        ++next;
    }
    std::uint32_t value = 0;
    // Reading stops at the first non-digit, so "12abc" gives 12, and text with no digits gives 0.
    for (; next != event.end() && isDecimalDigit(*next); ++next) {
        value = value * 10u + static_cast<std::uint32_t>(*next - '0');
    }
    // Unsigned arithmetic wraps here: "-5" gives 0 - 5 = 4294967291.
    return negative ? 0u - value : value;
}

bool LMEventRegistry::registerListener(std::string event, std::string) {
    if (suite == nullptr || suite->addNotifier == nullptr) {
        return false;
    }
    return hostAgreed(suite->addNotifier(plugin, eventIDFromText(event), notifier, nullptr));
}

bool LMEventRegistry::unregisterListener(std::string event, std::string) {
    if (suite == nullptr || suite->removeNotifier == nullptr) {
        return false;
    }
    return hostAgreed(suite->removeNotifier(plugin, eventIDFromText(event)));
}

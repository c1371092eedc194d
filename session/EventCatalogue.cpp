/*
 * Maps event names to catalogue types and back through the shared prefix, and converts an event
 * text to a 32-bit id. The conversion skips leading blanks, takes one optional sign, then reads
 * digits, keeping the value modulo 2^32, and a minus sign negates it in that modulus.
 */
#include "EventCatalogue.h"

#include <algorithm>
#include <iterator>

#include "LMEventCatalogue.h"

namespace {

template <std::size_t count>
bool listed(const char* const (&types)[count], const std::string& type) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

constexpr std::uint64_t kIDModulus = 0x100000000u;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool inCatalogue(const std::string& type) {
    return listed(LMEventCatalogue::kRequests, type) || listed(LMEventCatalogue::kSent, type);
}

}  // namespace

std::string EventCatalogue::typeOf(const std::string& name) {
    const std::string type = LMEventCatalogue::kEventTypePrefix + name;
    // Only a prefixed name that the catalogue lists becomes a type; any other name comes back
    // unchanged.
    return inCatalogue(type) ? type : name;
}

std::string EventCatalogue::nameOf(const std::string& type) {
    // sizeof of the prefix array counts its terminating NUL, hence the minus one.
    return inCatalogue(type) ? type.substr(sizeof(LMEventCatalogue::kEventTypePrefix) - 1) : type;
}

std::uint32_t EventCatalogue::eventIDOf(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t value = 0;
    // Reading stops at the first non-digit, so 12abc gives 12, and abc or an empty text gives 0.
    for (; at < text.size() && isDigit(text[at]); ++at) {
        // Reducing at every digit keeps the value in range, so 4294967296 wraps to 0 and twenty
        // nines never overflow.
        value = (value * 10 + static_cast<std::uint64_t>(text[at] - '0')) % kIDModulus;
    }
    if (negative) {
        // Negation modulo 2^32 turns -1 into 4294967295; the outer remainder keeps -0 at 0.
        value = (kIDModulus - value) % kIDModulus;
    }
    return static_cast<std::uint32_t>(value);
}

/*
 * Suggests the catalogue name that a scenario's event type was probably meant to be. A written
 * type that is already a catalogue type gets none. Otherwise each of the seven types is tried in
 * its short and full form, and the closest within kMostEdits wins.
 */
#include "EventTypeHint.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

#include "EventCatalogue.h"
#include "LMEventCatalogue.h"

namespace {

char lowerCase(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

// Levenshtein distance with case ignored; anything above kMostEdits is
// answered as kMostEdits + 1 without comparing, since only the near ones count.
std::size_t editsBetween(const std::string& from, const std::string& to) {
    constexpr std::size_t tooMany = EventTypeHint::kMostEdits + 1;
    const std::size_t lengthGap = from.size() > to.size() ? from.size() - to.size() : to.size() - from.size();
    // Edits are at least the length gap, so for lengths 5 and 9 the answer is 3 without building
    // the table.
    if (lengthGap >= tooMany) {
        return tooMany;
    }
    std::vector<std::size_t> row(to.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t at = 0; at < from.size(); ++at) {
        // One row of the table is kept; diagonal holds the previous row's value at column before
        // that value is overwritten.
        std::size_t diagonal = row[0];
        row[0] = at + 1;
        for (std::size_t column = 0; column < to.size(); ++column) {
            const std::size_t above = row[column + 1];
            const std::size_t substitution = diagonal + (lowerCase(from[at]) == lowerCase(to[column]) ? 0 : 1);
            row[column + 1] = std::min({above + 1, row[column] + 1, substitution});
            diagonal = above;
        }
    }
    return std::min(row.back(), tooMany);
}

std::vector<std::string> catalogueTypes() {
    std::vector<std::string> types(std::begin(LMEventCatalogue::kRequests), std::end(LMEventCatalogue::kRequests));
    types.insert(types.end(), std::begin(LMEventCatalogue::kSent), std::end(LMEventCatalogue::kSent));
    return types;
}

bool isCatalogueType(const std::string& written) {
    // A type counts as a catalogue type, short or full, when typeOf or nameOf gives it back
    // changed.
    return EventCatalogue::typeOf(written) != written || EventCatalogue::nameOf(written) != written;
}

}  // namespace

std::optional<std::string> EventTypeHint::likelyMeant(const std::string& written) {
    if (isCatalogueType(written)) {
        return std::nullopt;
    }
    std::optional<std::string> nearest;
    // Capped distances equal this start value and never win. Because the test is strictly less, a
    // tie keeps the earlier candidate, so the short name wins over the full one.
    std::size_t fewestEdits = kMostEdits + 1;
    for (const std::string& type : catalogueTypes()) {
        for (const std::string& name : {EventCatalogue::nameOf(type), type}) {
            const std::size_t edits = editsBetween(written, name);
            if (edits < fewestEdits) {
                fewestEdits = edits;
                nearest = name;
            }
        }
    }
    return nearest;
}

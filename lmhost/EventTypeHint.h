// Which catalogue type a scenario probably meant by a type that is none.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A type that is not in the plug-in's catalogue is used as written, so a slip
// in `CppEvent` would otherwise pass unnoticed until an expectation fails.
namespace EventTypeHint {

// The most single-character edits, with case ignored, by which a written type
// may differ from a catalogue name and still count as a slip of it.
constexpr std::size_t kMostEdits = 2;

// The catalogue name within kMostEdits of the written type, in the form,
// short or full, that it is closest to; none for a catalogue type itself and
// for a type near none of them.
std::optional<std::string> likelyMeant(const std::string& written);

}  // namespace EventTypeHint

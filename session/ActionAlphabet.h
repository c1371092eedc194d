// The small alphabet that decoded actions pick event texts, listeners and
// host answers from: few enough symbols to collide often, chosen to hit the
// edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ActionAlphabet {

// Texts that convert to the same id in different spellings, ids at the
// 32-bit edges, texts without digits, markup characters, bytes that are
// not UTF-8. None holds a NUL byte, so each also travels over the bus.
const std::vector<std::string>& eventTexts();
const std::vector<std::string>& listeners();
// 32-bit host statuses; about half count as success in 16 bits.
const std::vector<std::int32_t>& statuses();

const std::string& eventText(std::size_t choice);
// The idle event's id spelt as an event text, so that an extension can
// listen to the very event that drives the bus hook-up.
const std::string& idleEventText();
const std::string& listener(std::size_t choice);
std::int32_t status(std::size_t choice);

}  // namespace ActionAlphabet

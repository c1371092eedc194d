/*
 * Draws 64-bit words from the seeded state and hands them out one byte at a time, lowest byte
 * first.
 */
#include "SeededBytes.h"

namespace {

constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15u;
constexpr std::uint64_t kFirstMultiplier = 0xBF58476D1CE4E5B9u;
constexpr std::uint64_t kSecondMultiplier = 0x94D049BB133111EBu;
constexpr unsigned kBytesPerWord = 8;

}  // namespace

std::uint64_t SeededBytes::next() noexcept {
    state += kIncrement;
    std::uint64_t mixed = state;
    mixed = (mixed ^ (mixed >> 30)) * kFirstMultiplier;
    mixed = (mixed ^ (mixed >> 27)) * kSecondMultiplier;
    return mixed ^ (mixed >> 31);
}

std::uint8_t SeededBytes::byte() noexcept {
    // A new object starts with no bytes left, so the first call draws a word, and every ninth call
    // draws the next one.
    if (bytesLeft == 0) {
        word = next();
        bytesLeft = kBytesPerWord;
    }
    const auto value = static_cast<std::uint8_t>(word & 0xFFu);
    word >>= 8;
    --bytesLeft;
    return value;
}

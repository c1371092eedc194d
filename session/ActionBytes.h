// Where the action decoder takes its decisions from, a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// The same bytes decode to the same actions, whatever gives them: a fuzz
// input, or the seeded bytes of lmhost's random runs.
class ActionBytes {
public:
    virtual ~ActionBytes() = default;

    virtual std::uint8_t byte() noexcept = 0;
    // A choice among count alternatives; count must be positive.
    std::size_t choice(std::size_t count) noexcept { return byte() % count; }
};

// An endless run of bytes drawn from a seed.
#pragma once

#include <cstdint>

#include "ActionBytes.h"

// The same seed gives the same bytes with every compiler and standard
// library, so a seed names one sequence of actions on every platform: the
// standard library's distributions differ between libraries, so the
// generator (splitmix64) is written out here. Each 64-bit output gives eight
// bytes, lowest first.
class SeededBytes final : public ActionBytes {
public:
    explicit SeededBytes(std::uint64_t seed) noexcept : state(seed) {}

    std::uint8_t byte() noexcept override;

private:
    std::uint64_t next() noexcept;

    std::uint64_t state;
    std::uint64_t word = 0;
    unsigned bytesLeft = 0;
};

// The bytes of one fuzz input, read from the front one decision at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ActionBytes.h"

// Past the end every read answers 0, so any input decodes to a whole run.
class FuzzInput final : public ActionBytes {
public:
    FuzzInput(const std::uint8_t* bytes, std::size_t length) noexcept : data(bytes), size(length) {}

    bool exhausted() const noexcept { return next >= size; }
    std::uint8_t byte() noexcept override;

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;
};

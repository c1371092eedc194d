/*
 * Decodes the rebase opcode stream into a list of (segment index, offset) pointers that need the
 * load slide added. RebaseState holds the current segment and offset; opcodes either move that
 * position or emit pointers from it. Each emitted pointer is checked against SegmentBounds, and
 * the total count is checked too, before it is stored. Only plain pointer rebases are accepted,
 * and any unknown opcode is refused.
 */
#include "RebaseReader.h"

#include <mach-o/loader.h>

#include <string>

#include "MachORefusal.h"

namespace {

constexpr std::uint64_t kPointerSize = sizeof(std::uint64_t);
constexpr const char* kTable = "rebase information";

class RebaseState {
public:
    RebaseState(const SegmentBounds& segments, std::vector<Rebase>& rebases) : bounds(segments), found(rebases) {}

    void at(std::uint64_t newSegment, std::uint64_t newOffset) {
        segment = newSegment;
        offset = newOffset;
    }
    // Wraps around just as rebase does, so a huge ULEB acts as a step backwards.
    void advance(std::uint64_t distance) { offset += distance; }
    // Rebases count pointers, each followed by a gap of skip bytes.
    void rebase(std::uint64_t count, std::uint64_t skip) {
        for (std::uint64_t done = 0; done < count; ++done) {
            bounds.check(segment, offset, kTable);
            bounds.checkCount(found.size() + 1, kTable);
            found.push_back(Rebase{segment, offset});
            // Offsets wrap around, as dyld's do: that is how a step goes back.
            offset += kPointerSize + skip;
        }
    }

private:
    const SegmentBounds& bounds;
    std::vector<Rebase>& found;
    // Starts as an index that no segment has, so any rebase issued before a segment is set fails
    // bounds.check.
    std::uint64_t segment = ~std::uint64_t{0};
    std::uint64_t offset = 0;
};

}  // namespace

std::vector<Rebase> RebaseReader::read(ByteCursor opcodes, const SegmentBounds& bounds) {
    std::vector<Rebase> found;
    RebaseState state(bounds, found);
    while (!opcodes.atEnd()) {
        const std::uint8_t byte = opcodes.byte();
        const std::uint8_t immediate = byte & REBASE_IMMEDIATE_MASK;
        switch (byte & REBASE_OPCODE_MASK) {
        case REBASE_OPCODE_DONE:
            return found;
        case REBASE_OPCODE_SET_TYPE_IMM:
            if (immediate != REBASE_TYPE_POINTER) {
                throw MachORefusal("rebase type " + MachORefusal::hex(immediate) + " is not supported");
            }
            break;
        case REBASE_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB: {
            const std::uint64_t offset = opcodes.uleb128();
            state.at(immediate, offset);
            break;
        }
        case REBASE_OPCODE_ADD_ADDR_ULEB:
            state.advance(opcodes.uleb128());
            break;
        case REBASE_OPCODE_ADD_ADDR_IMM_SCALED:
            // The immediate counts pointers, so an immediate of 3 moves the position 24 bytes.
            state.advance(immediate * kPointerSize);
            break;
        case REBASE_OPCODE_DO_REBASE_IMM_TIMES:
            // An immediate of 0 emits nothing.
            state.rebase(immediate, 0);
            break;
        case REBASE_OPCODE_DO_REBASE_ULEB_TIMES:
            state.rebase(opcodes.uleb128(), 0);
            break;
        case REBASE_OPCODE_DO_REBASE_ADD_ADDR_ULEB:
            // Emits one pointer and then moves past it and the gap; for example, at offset 16 with
            // a ULEB of 8, the pointer is at 16 and the next position is 32.
            state.rebase(1, opcodes.uleb128());
            break;
        case REBASE_OPCODE_DO_REBASE_ULEB_TIMES_SKIPPING_ULEB: {
            // The count is read before the skip, as the opcode lays them out; a count of 3 and a
            // skip of 8 from offset 0 give 0, 16 and 32.
            const std::uint64_t count = opcodes.uleb128();
            state.rebase(count, opcodes.uleb128());
            break;
        }
        default:
            throw MachORefusal("unknown rebase opcode " + MachORefusal::hex(byte & REBASE_OPCODE_MASK));
        }
    }
    // A stream that ends without REBASE_OPCODE_DONE still yields what was read.
    return found;
}

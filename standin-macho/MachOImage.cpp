/*
 * Turns a parsed Mach-O bundle into runnable memory in fixed steps: one anonymous read-write
 * mapping covers every segment, file bytes are copied in, rebases add the load slide, eager and
 * lazy binds are written with resolved addresses, the segments then get their own protections, and
 * DWARF frames built from __unwind_info are registered. The constructor runs these steps in that
 * order and, if any step throws, calls release so that registered frames are withdrawn and the
 * mapping is unmapped. Offsets handed out by exports and the unwind table count from the mapped
 * header, not from the lowest segment.
 */
#include "MachOImage.h"

#include <mach-o/loader.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "BindReader.h"
#include "CompactUnwindReader.h"
#include "ExportTrie.h"
#include "MachORefusal.h"
#include "RebaseReader.h"

namespace {

// Maps the Mach-O VM_PROT read, write and execute bits one by one onto the mmap PROT bits, so a
// segment asking for none of them gets PROT_NONE.
int protectionOf(std::uint32_t machProtection) {
    int protection = PROT_NONE;
    if ((machProtection & VM_PROT_READ) != 0) {
        protection |= PROT_READ;
    }
    if ((machProtection & VM_PROT_WRITE) != 0) {
        protection |= PROT_WRITE;
    }
    if ((machProtection & VM_PROT_EXECUTE) != 0) {
        protection |= PROT_EXEC;
    }
    return protection;
}

std::uint64_t pageSize() { return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

// The destructor does not run when a constructor throws, so the catch calls release itself before
// rethrowing. Protection is set only after rebasing and binding have written through the
// read-write mapping.
MachOImage::MachOImage(const MachOFile& mapped, LinuxRuntime& bundleRuntime) : file(mapped), runtime(bundleRuntime) {
    try {
        reserve();
        copySegments();
        applyRebases();
        applyBindings();
        protectSegments();
        registerFrames();
    } catch (...) {
        release();
        throw;
    }
}

MachOImage::~MachOImage() { release(); }

// Frames are withdrawn from the unwinder before the memory they describe is unmapped; clearing the
// list and nulling base let release run twice without harm.
void MachOImage::release() noexcept {
    for (const void* frame : registered) {
        runtime.deregisterFrame(frame);
    }
    registered.clear();
    if (base != nullptr) {
        munmap(base, length);
        base = nullptr;
    }
}

// Every segment must start on a page, which, with the page-aligned mmap result, keeps each
// segment's start aligned for mprotect later.
void MachOImage::reserve() {
    const std::vector<MachOSegment>& segments = file.segments();
    if (segments.empty()) {
        throw MachORefusal("the file has no segments");
    }
    lowestAddress = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t highestAddress = 0;
    for (const MachOSegment& segment : segments) {
        if (segment.address % pageSize() != 0) {
            throw MachORefusal("segment " + segment.name + " does not start on a page");
        }
        // The header segment is the one whose file bytes start at offset 0; if more than one
        // qualifies, the last one wins.
        if (segment.fileOffset == 0 && segment.fileSize != 0) {
            headerAddress = segment.address;
            holdsHeader = true;
        }
        lowestAddress = std::min(lowestAddress, segment.address);
        highestAddress = std::max(highestAddress, segment.address + segment.memorySize);
    }
    if (!holdsHeader) {
        throw MachORefusal("no segment maps the Mach-O header");
    }
    // One span from the lowest start to the highest end. For example, segments at 0x0 (size
    // 0x4000) and 0x4000 (size 0x2000) give a length of 0x6000.
    length = static_cast<std::size_t>(highestAddress - lowestAddress);
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw MachORefusal("no memory to map " + std::to_string(length) + " bytes");
    }
    base = static_cast<std::uint8_t*>(mapped);
}

// Only fileSize bytes are copied; the rest of each segment's memorySize stays as the anonymous
// mapping gave it, zero-filled.
void MachOImage::copySegments() {
    for (const MachOSegment& segment : file.segments()) {
        std::memcpy(base + (segment.address - lowestAddress), file.segmentContents(segment),
                    static_cast<std::size_t>(segment.fileSize));
    }
}

std::uint64_t* MachOImage::pointerAt(std::uint64_t segment, std::uint64_t offset) const {
    const MachOSegment& holder = file.segments()[static_cast<std::size_t>(segment)];
    return reinterpret_cast<std::uint64_t*>(base + (holder.address - lowestAddress) + offset);
}

void MachOImage::applyRebases() {
    // Unsigned wrap-around gives the right slide even when base lies below lowestAddress. For
    // example, lowestAddress 0 and base 0x7f0000000000 turn a stored 0x1000 into 0x7f0000001000.
    const std::uint64_t slide = reinterpret_cast<std::uintptr_t>(base) - lowestAddress;
    for (const Rebase& rebase : RebaseReader::read(file.rebaseInfo(), SegmentBounds(file.segments()))) {
        std::uint64_t* pointer = pointerAt(rebase.segment, rebase.offset);
        std::uint64_t value = 0;
        // memcpy reads and writes the pointer without needing it to be 8-byte aligned.
        std::memcpy(&value, pointer, sizeof(value));
        value += slide;
        std::memcpy(pointer, &value, sizeof(value));
    }
}

void MachOImage::applyBindings() {
    const SegmentBounds bounds(file.segments());
    // Any weak bind entry at all refuses the whole image.
    if (!BindReader::read(file.weakBindInfo(), bounds, BindReader::Table::eager).empty()) {
        throw MachORefusal("weak definitions are not supported");
    }
    // Lazy binds are resolved now, like eager ones, so no stub ever has to call back into a
    // binder.
    for (const BindReader::Table table : {BindReader::Table::eager, BindReader::Table::lazy}) {
        const ByteCursor opcodes = table == BindReader::Table::eager ? file.bindInfo() : file.lazyBindInfo();
        for (const Binding& binding : BindReader::read(opcodes, bounds, table)) {
            if (binding.library > file.libraries().size()) {
                throw MachORefusal("symbol " + binding.symbol + " is bound to library ordinal " +
                                   std::to_string(binding.library) + ", which the file does not link");
            }
            // Library ordinals count from 1, so ordinal 1 names libraries()[0].
            const std::string& library = file.libraries()[static_cast<std::size_t>(binding.library - 1)];
            const std::uint64_t value =
                runtime.resolve(library, binding.symbol) + static_cast<std::uint64_t>(binding.addend);
            std::memcpy(pointerAt(binding.segment, binding.offset), &value, sizeof(value));
        }
    }
}

void MachOImage::protectSegments() {
    for (const MachOSegment& segment : file.segments()) {
        const std::uint64_t start = segment.address - lowestAddress;
        if (segment.memorySize != 0 &&
            mprotect(base + start,
                     static_cast<std::size_t>(std::min<std::uint64_t>(segment.memorySize, length - start)),
                     protectionOf(segment.protection)) != 0) {
            throw MachORefusal("segment " + segment.name + " cannot be protected as it asks");
        }
    }
}

// ld64 describes every function's frame in the compact __unwind_info, which
// macOS's unwinder reads first; the Linux unwinder reads DWARF, so each
// function gets a DWARF frame description written from its compact encoding.
// (ld64.lld-14 leaves the addresses in __eh_frame unrelocated; compact
// encodings that would send the unwinder there are refused.)
void MachOImage::registerFrames() {
    const MachOSection* section = file.findSection("__TEXT", "__unwind_info");
    if (section == nullptr) {
        return;
    }
    const auto* const image = static_cast<const std::uint8_t*>(header());
    // Bytes from the header to the end of the mapping; unwind offsets, personality pointers and
    // LSDA offsets are all measured within this span.
    const std::uint64_t imageLength = length - (headerAddress - lowestAddress);
    const CompactUnwindTable table = CompactUnwindReader::read(ByteCursor(
        base + (section->address - lowestAddress), static_cast<std::size_t>(section->size), "__unwind_info section"));
    std::vector<std::uint64_t> personalities;
    ByteCursor memory(image, static_cast<std::size_t>(imageLength), "image");
    // Personalities are read from mapped memory after binding, so each holds the resolved address
    // of its personality routine.
    for (const std::uint64_t pointer : table.personalityPointers) {
        memory.seek(pointer);
        personalities.push_back(memory.u64());
    }
    for (const CompactUnwindEntry& function : table.functions) {
        if (function.end > imageLength || function.lsda >= imageLength) {
            throw MachORefusal("the __unwind_info section describes code outside the image");
        }
    }
    // The frame bytes are kept in the frames member because the unwinder is handed pointers into
    // them, and these must stay valid until release.
    frames = DwarfFrameWriter::write(table, reinterpret_cast<std::uintptr_t>(image), personalities);
    for (const std::size_t entry : frames.entries) {
        runtime.registerFrame(frames.bytes.data() + entry);
        registered.push_back(frames.bytes.data() + entry);
    }
}

bool MachOImage::contains(const void* address) const noexcept {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    // Subtracting before comparing avoids overflow when base + length would pass the top of the
    // address space.
    return at >= start && at - start < length;
}

void* MachOImage::exported(const std::string& symbol) const {
    const std::optional<std::uint64_t> offset = ExportTrie::find(file.exportInfo(), symbol);
    if (!offset) {
        return nullptr;
    }
    const std::uint64_t header = headerAddress - lowestAddress;
    // The export offset counts from the header, so it must lie within the length - header bytes
    // that follow it.
    if (*offset >= length - header) {
        throw MachORefusal("the export of " + symbol + " points outside the image");
    }
    return base + header + *offset;
}

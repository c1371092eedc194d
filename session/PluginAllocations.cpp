/*
 * Replaces the global operator new and delete with malloc-backed blocks, each led by a header
 * holding its size and whether the plug-in made it, so the counts can be lowered whoever frees the
 * block. While watching is active, each allocation walks the stack with the unwinder and skips
 * hook frames. The first frame that lies in the plug-in, executable or bus code decides who made
 * the block. Plug-in allocations raise made and run the armed countdown, which can make one of
 * them throw bad_alloc. watchCodeAt fills the code ranges and resets all state first; stopWatching
 * and resumeWatching only switch the active flag.
 */
#include "PluginAllocations.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "Conflux.h"

// The hooks live in a section of their own, so the stack walk can tell their
// frames from their callers' however the compiler inlined or tail-called.
#define QUAYLINE_ALLOCATION_HOOK __attribute__((section("quayline_allocation_hooks"), noinline))
// Replacements must be seen by the C++ library and the plug-in, whatever the
// default visibility and whether <new> declares the sized forms.
#define QUAYLINE_REPLACEMENT QUAYLINE_ALLOCATION_HOOK __attribute__((visibility("default")))

// Bounds of the hooks' own section, which the linker provides; isHook compares frame addresses
// against them.
extern "C" const char __start_quayline_allocation_hooks[];
extern "C" const char __stop_quayline_allocation_hooks[];

namespace {

// Half-open range; the default {0,0} contains no address.
struct CodeRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;

    bool contains(std::uintptr_t address) const noexcept { return address >= begin && address < end; }
};

// failAt counts down to the failing allocation; injected stays set until a positive failAt
// re-arms.
struct Watch {
    bool active = false;
    CodeRange plugin;
    CodeRange executable;
    CodeRange bus;
    long made = 0;
    long failAt = 0;
    bool injected = false;
    long liveBlocks = 0;
    std::size_t liveBytes = 0;
};

Watch watched;

// Before every block: its size and who made it; 16 bytes keep the alignment
// that operator new promises.
struct alignas(16) BlockHeader {
    // The caller's size, without the header, so that release can subtract it from liveBytes.
    std::size_t size;
    std::uint32_t magic;
    std::uint32_t pluginOwned;
};
// release aborts on a header that lacks this value and clears it before freeing the block.
constexpr std::uint32_t kBlockMagic = 0x51594C4E;

// The executable code of the loaded object that holds address.
CodeRange codeOf(const void* address) {
    struct Search {
        std::uintptr_t address;
        CodeRange found;
    } search{reinterpret_cast<std::uintptr_t>(address), {}};
    // Stops at the first executable PT_LOAD segment that holds the address; if there is none,
    // found stays {0,0}.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* wanted = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                // dlpi_addr is the object's load bias, added to the segment's virtual address.
                const CodeRange range{info->dlpi_addr + segment.p_vaddr,
                                      info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && range.contains(wanted->address)) {
                    wanted->found = range;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

bool isHook(std::uintptr_t address) noexcept {
    return address >= reinterpret_cast<std::uintptr_t>(__start_quayline_allocation_hooks) &&
           address < reinterpret_cast<std::uintptr_t>(__stop_quayline_allocation_hooks);
}

// Who made an allocation: the innermost frame that lies in project code
// decides, so the walk stops there instead of unwinding the whole stack.
enum class Maker { unknown, plugin, other };

// Frames in none of the three ranges, such as the C++ library's, leave the maker unknown, so the
// walk goes on. Example: plug-in -> std::string -> operator new -> allocate: both hook frames are
// skipped, the library frame is unknown, and the plug-in frame sets plugin and ends the walk.
_Unwind_Reason_Code judgeFrame(_Unwind_Context* context, void* verdict) {
    const auto address = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    auto& maker = *static_cast<Maker*>(verdict);
    if (isHook(address)) {
        return _URC_NO_REASON;
    }
    if (watched.plugin.contains(address)) {
        maker = Maker::plugin;
    } else if (watched.executable.contains(address) || watched.bus.contains(address)) {
        maker = Maker::other;
    }
    return maker == Maker::unknown ? _URC_NO_REASON : _URC_END_OF_STACK;
}

QUAYLINE_ALLOCATION_HOOK bool madeByPlugin() noexcept {
    Maker maker = Maker::unknown;
    _Unwind_Backtrace(judgeFrame, &maker);
    return maker == Maker::plugin;
}

// Example: after failAt(3), the first two calls take failAt to 2 and then 1, and the third reaches
// 0 and fails; made counts the failed call too.
QUAYLINE_ALLOCATION_HOOK bool takeInjectedFailure() noexcept {
    ++watched.made;
    if (watched.failAt > 0 && --watched.failAt == 0) {
        watched.injected = true;
        return true;
    }
    return false;
}

QUAYLINE_ALLOCATION_HOOK void* allocate(std::size_t size) {
    const bool pluginOwned = watched.active && madeByPlugin();
    if (pluginOwned && takeInjectedFailure()) {
        throw std::bad_alloc();
    }
    // header + 1 lies sizeof(BlockHeader) bytes past the malloc'd start, which keeps the header's
    // 16-byte alignment.
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) {
        throw std::bad_alloc();
    }
    *header = BlockHeader{size, kBlockMagic, pluginOwned ? 1u : 0u};
    if (pluginOwned) {
        ++watched.liveBlocks;
        watched.liveBytes += size;
    }
    return header + 1;
}

QUAYLINE_ALLOCATION_HOOK void release(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(memory) - 1;
    if (header->magic != kBlockMagic) {
        std::abort();
    }
    if (header->pluginOwned != 0) {
        --watched.liveBlocks;
        watched.liveBytes -= header->size;
    }
    header->magic = 0;
    std::free(header);
}

// Both the injected bad_alloc and a malloc failure become nullptr for the nothrow forms.
QUAYLINE_ALLOCATION_HOOK void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Every form uses the same allocate and release, so any delete form frees any new form's block;
// the sized deletes ignore the size because the header holds it.
QUAYLINE_REPLACEMENT void* operator new(std::size_t size) { return allocate(size); }
QUAYLINE_REPLACEMENT void* operator new[](std::size_t size) { return allocate(size); }
QUAYLINE_REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
QUAYLINE_REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
QUAYLINE_REPLACEMENT void operator delete(void* memory) noexcept { release(memory); }
QUAYLINE_REPLACEMENT void operator delete[](void* memory) noexcept { release(memory); }
QUAYLINE_REPLACEMENT void operator delete(void* memory, std::size_t) noexcept { release(memory); }
QUAYLINE_REPLACEMENT void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
QUAYLINE_REPLACEMENT void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
QUAYLINE_REPLACEMENT void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }

void PluginAllocations::watch(const PluginModule& plugin) {
    watchCodeAt(reinterpret_cast<const void*>(plugin.entryPoint()));
}

void PluginAllocations::watchCodeAt(const void* address) {
    void* frames[1];
    backtrace(frames, 1);  // loads the unwinder now, not inside a hook
    // Resets the counts and disarms any failure before the ranges are recomputed.
    watched = Watch{};
    watched.plugin = codeOf(address);
    // codeOf itself lies in this binary, so its address gives the executable's code;
    // DispatchEvent's address gives the bus's code.
    watched.executable = codeOf(reinterpret_cast<const void*>(&codeOf));
    watched.bus = codeOf(reinterpret_cast<const void*>(&DispatchEvent));
    // Watching is active only if the plug-in address lay in an executable segment.
    watched.active = watched.plugin.end != 0;
}

void PluginAllocations::stopWatching() noexcept { watched.active = false; }

void PluginAllocations::resumeWatching() noexcept { watched.active = watched.plugin.end != 0; }

// A count of 0 or less disarms and keeps injected, so a test can still read failureInjected
// afterwards.
void PluginAllocations::failAt(long count) noexcept {
    if (count > 0) {
        watched.injected = false;
    }
    watched.failAt = count;
}

bool PluginAllocations::armed() noexcept { return watched.failAt > 0; }

bool PluginAllocations::failureInjected() noexcept { return watched.injected; }

long PluginAllocations::made() noexcept { return watched.made; }

long PluginAllocations::liveBlocks() noexcept { return watched.liveBlocks; }

std::size_t PluginAllocations::liveBytes() noexcept { return watched.liveBytes; }

// A positive count calls watch, which resets the counts and ranges before arming. On release, hold
// resumes watching only while a failure is still armed, so stack walks end once the failure
// strikes or is disarmed.
Session::AllocationControl PluginAllocations::controlFor(const Session& session) {
    const auto failAtCount = [&session](long count) {
        if (count > 0) {
            watch(session.module());
            failAt(count);
        } else {
            stopWatching();
        }
    };
    const auto hold = [](bool held) {
        if (held) {
            stopWatching();
        } else if (armed()) {
            resumeWatching();
        }
    };
    return Session::AllocationControl{failAtCount, hold};
}

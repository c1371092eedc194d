// The bundles mapped in this process, kept as macOS keeps its images: one
// image per bundle however often it is opened, unmapped at its last close
// unless the bundle pinned itself, and what libSystem's dladdr and dlopen
// answer about them.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "LinuxRuntime.h"
#include "MachOBundle.h"

// A pinned image stays mapped, state and all, until the process ends or a
// harness calls unmapPinned(). The images are never unmapped at exit, where
// the bus may still hold callbacks into them. One thread at a time, as the
// stand-in host and bus call.
class LoadedBundles {
public:
    // The image already mapped from the bundle folder, opened once more; null
    // if there is none.
    static MachOBundle* reopen(const std::filesystem::path& bundle);
    // Maps the bundle bound to runtime. Refuses (MachORefusal) what it cannot
    // load, and a bundle already mapped, which stays bound to its own runtime.
    static MachOBundle& open(const std::filesystem::path& bundle, std::unique_ptr<LinuxRuntime> runtime);
    // Unmaps the image at its last close unless it is pinned; an image that
    // unmapPinned() took already is no longer known and left alone.
    static void close(const MachOBundle& bundle) noexcept;
    static bool isMapped(const std::filesystem::path& bundle);
    // As if the process had ended: unmaps every pinned image. Only while
    // nothing can call into one any more.
    static void unmapPinned() noexcept;

    // The bundle's own imports, as libSystem answers them on a Mac. dladdr
    // names the bundle whose image holds the address; dlopen only finds a
    // mapped bundle by its executable's path (RTLD_NOLOAD), and pins it with
    // RTLD_NODELETE: it loads nothing. They return into the bundle's C code,
    // so they never throw.
    static int dladdr(const void* address, Dl_info* info) noexcept;
    static void* dlopen(const char* path, int mode) noexcept;
};

#include "PluginModule.h"

#if defined(QUAYLINE_MACHO_LOADER)

#include <cstring>
#include <memory>

#include "LoadedBundles.h"
#include "MachORefusal.h"

PluginLoadError PluginModule::locateBundle() {
    bundle = true;
    return PluginLoadError{};
}

// A bundle that pinned itself is found again, state and all, without a new
// runtime.
PluginLoadError PluginModule::openBundle() {
    bundleImage = LoadedBundles::reopen(file);
    if (bundleImage != nullptr) {
        return PluginLoadError{};
    }
    std::unique_ptr<LinuxRuntime> runtime;
    try {
        runtime = std::make_unique<LinuxRuntime>();
    } catch (const MachORefusal& refusal) {
        return failureOf(PluginLoadFailure::dependencyMissing,
                         std::string("a library or function it needs is missing: ") + refusal.what());
    }
    try {
        bundleImage = &LoadedBundles::open(file, std::move(runtime));
    } catch (const MachORefusal& refusal) {
        return failureOf(PluginLoadFailure::notLoadable,
                         std::string("the Mach-O loader refused it: ") + refusal.what());
    }
    return PluginLoadError{};
}

KXPluginMainProc PluginModule::bundleEntryPoint() const noexcept {
    void* const symbol = bundleImage->entryPoint();
    KXPluginMainProc found = nullptr;
    static_assert(sizeof(found) == sizeof(symbol), "function and object pointers differ");
    std::memcpy(&found, &symbol, sizeof(found));
    return found;
}

void PluginModule::closeBundle() noexcept { LoadedBundles::close(*bundleImage); }

bool PluginModule::bundleResident() const { return LoadedBundles::isMapped(file); }

void PluginModule::resetPinnedBundles() noexcept { LoadedBundles::unmapPinned(); }

#else

#if defined(__APPLE__)

#include "BundleInfo.h"
#include "MachORefusal.h"

// As the host on a Mac loads it: the system's loader opens the executable that
// Info.plist names, and the entry point is the symbol it names, which dlsym
// looks up without macOS's leading underscore.
PluginLoadError PluginModule::locateBundle() {
    try {
        const BundleInfo info = BundleInfo::read(file);
        binary = info.executable().string();
        entryName = info.entrySymbol().substr(1);
    } catch (const MachORefusal& refusal) {
        return failureOf(PluginLoadFailure::notLoadable, refusal.what());
    }
    return PluginLoadError{};
}

#else

PluginLoadError PluginModule::locateBundle() {
    return failureOf(PluginLoadFailure::notLoadable,
                     "macOS bundles load only on a Mac, or where the stand-in Mach-O loader is built "
                     "(x86-64 Linux, with Zig's macOS headers from cmake/toolchains/install-zig.sh)");
}

#endif

// Only the Mach-O loader maps a bundle itself.
PluginLoadError PluginModule::openBundle() { return PluginLoadError{}; }

KXPluginMainProc PluginModule::bundleEntryPoint() const noexcept { return nullptr; }

void PluginModule::closeBundle() noexcept {}

bool PluginModule::bundleResident() const { return false; }

void PluginModule::resetPinnedBundles() noexcept {}

#endif

#include "PluginModule.h"

#if defined(QUAYLINE_MACHO_LOADER)

#include <cstring>
#include <memory>

#include "LoadedBundles.h"
#include "MachORefusal.h"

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

PluginLoadError PluginModule::openBundle() {
    return failureOf(PluginLoadFailure::notLoadable,
                     "macOS bundles load only where the stand-in Mach-O loader is built "
                     "(x86-64 Linux, with Zig's macOS headers from cmake/toolchains/install-zig.sh)");
}

KXPluginMainProc PluginModule::bundleEntryPoint() const noexcept { return nullptr; }

void PluginModule::closeBundle() noexcept {}

bool PluginModule::bundleResident() const { return false; }

void PluginModule::resetPinnedBundles() noexcept {}

#endif

// A plug-in binary loaded into the process, and its entry point.
#pragma once

#include <string>

#include "KXPluginMain.h"
#include "PluginLoadError.h"

class MachOBundle;

// Loads on construction and unloads on destruction or unload(); a load that
// fails leaves nothing loaded and says why in error(). Move-only.
//
// A plug-in may pin itself: an unload then leaves its image in the process,
// and a second load of the same binary finds that image again, state and
// all, as the host's loader would.
//
// The platform part (opening, finding the entry point, closing) lives in
// PluginModulePosix.cpp (dlopen with RTLD_NOW | RTLD_LOCAL, the exported
// PluginMain) and PluginModuleWindows.cpp (the entry point that the "PIPL"
// resource names). A macOS bundle (a folder with Contents/Info.plist) is
// found through its Info.plist in PluginModuleBundle.cpp: on a Mac the
// system's loader then opens its executable, on Linux the stand-in Mach-O
// loader maps it.
class PluginModule {
public:
    explicit PluginModule(std::string path);
    ~PluginModule();
    PluginModule(PluginModule&& other) noexcept;
    PluginModule& operator=(PluginModule&& other) noexcept;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool isLoaded() const noexcept { return library != nullptr || bundleImage != nullptr; }
    // Null unless loaded.
    KXPluginMainProc entryPoint() const noexcept { return entry; }
    const PluginLoadError& error() const noexcept { return failure; }
    const std::string& path() const noexcept { return file; }
    void unload() noexcept;
    // Whether the binary is still in the process: after unload(), only when
    // the plug-in pinned itself.
    bool resident() const;
    // For a harness that runs many sessions in one process: as if the
    // process had ended, every plug-in image that a pin kept in it is put
    // back as a fresh load finds it. Only while nothing can call into one:
    // the bus reset, the plug-in unloaded, no Host alive.
    static void resetPinnedImages() noexcept;
    // Leaves the plug-in loaded for the rest of the process, as a host does
    // with a plug-in it has not shut down.
    void keepLoaded() noexcept;

private:
    void load();
    PluginLoadError checkFile();
    // A bundle folder: sets bundle where the Mach-O loader maps it, or binary
    // and entryName where the system's loader opens it, or refuses it.
    PluginLoadError locateBundle();
    PluginLoadError failureOf(PluginLoadFailure kind, const std::string& reason) const;
    // Lets go of what was loaded without closing it.
    void forgetImage() noexcept;

    // Platform part: sets library or answers why the loader refused.
    PluginLoadError openLibrary();
    KXPluginMainProc findEntryPoint() const noexcept;
    void closeLibrary() noexcept;
    bool libraryResident() const;
    static void resetPinnedLibraries() noexcept;

    // The same for a bundle: sets bundleImage.
    PluginLoadError openBundle();
    KXPluginMainProc bundleEntryPoint() const noexcept;
    void closeBundle() noexcept;
    bool bundleResident() const;
    static void resetPinnedBundles() noexcept;

    std::string file;
    // What the system's loader opens, and the entry point's name there: the
    // file itself and PluginMain, but for a bundle on a Mac, what its
    // Info.plist names.
    std::string binary;
    std::string entryName = kKXPluginMainName;
    // At most one is set, as bundle says: the system loader's handle of a
    // library (what dlopen returns, or the HMODULE on Windows), or the
    // stand-in Mach-O loader's image of a bundle.
    void* library = nullptr;
    const MachOBundle* bundleImage = nullptr;
    KXPluginMainProc entry = nullptr;
    bool bundle = false;
    PluginLoadError failure;
};

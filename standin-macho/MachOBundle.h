// A macOS plug-in bundle loaded as a host on a Mac would: its Info.plist names
// the executable and the entry point, and the executable's own x86-64 code is
// mapped here and bound to the Linux stand-ins for its libraries.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LinuxRuntime.h"
#include "MachOFile.h"
#include "MachOImage.h"

// Only LoadedBundles maps and unmaps one, so that the bundle's own dladdr and
// dlopen calls find every image there is.
class MachOBundle {
public:
    MachOBundle(const MachOBundle&) = delete;
    MachOBundle& operator=(const MachOBundle&) = delete;

    // The entry point that Info.plist names, as the bundle exports it; null
    // if it exports no such symbol.
    void* entryPoint() const noexcept { return entry; }
    // The bundle folder and its executable, as LoadedBundles names them.
    const std::filesystem::path& folder() const noexcept { return location; }
    const std::string& executable() const noexcept { return executablePath; }
    const MachOImage& mapped() const noexcept { return image; }

private:
    friend class LoadedBundles;

    // Refuses (MachORefusal) what it cannot load, naming what it met.
    static std::unique_ptr<MachOBundle> load(const std::filesystem::path& bundle,
                                             std::unique_ptr<LinuxRuntime> runtime);
    MachOBundle(const std::filesystem::path& bundle, const std::filesystem::path& executable,
                std::unique_ptr<LinuxRuntime> runtime);

    std::filesystem::path location;
    std::string executablePath;
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<LinuxRuntime> runtime;
    MachOFile file;
    MachOImage image;
    void* entry = nullptr;
};

/*
 * Loads a plug-in binary in three steps: checkFile inspects the path and its first bytes, the
 * bundle or library opener maps the image, and then the entry point is looked up. The first
 * failing step leaves its PluginLoadError in failure, with nothing loaded. The move operations
 * take over the handles and null them in the source, so only one object closes an image.
 * keepLoaded forgets the handles without closing them, so the image stays in the process.
 */
#include "PluginModule.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

// What a binary for another system is, and what to do with it instead. The
// platform's own kind is left to its loader: a PE on Windows, a Mach-O on a Mac.
const char* foreignBinaryAdvice(std::istream& binary) {
    // Zero-filled, so a file shorter than four bytes compares against zeros; read records how many
    // bytes are real.
    unsigned char head[4] = {};
    binary.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize read = binary.gcount();
#if !defined(_WIN32)
    // Compiled out on Windows, where a DLL is the native kind, and two bytes are enough for this
    // check.
    if (read >= 2 && head[0] == 'M' && head[1] == 'Z') {
        return "a Windows DLL: run lmhost.exe under Wine (see docs/lmhost.md)";
    }
#endif
#if !defined(__APPLE__)
    // 64-bit Mach-O in either byte order, or a universal binary.
    const std::uint32_t magic = std::uint32_t{head[0]} << 24 | std::uint32_t{head[1]} << 16 |
                                std::uint32_t{head[2]} << 8 | std::uint32_t{head[3]};
    // All four bytes must come from the file, so zero padding can never complete a match.
    if (read == sizeof head && (magic == 0xFEEDFACF || magic == 0xCFFAEDFE || magic == 0xCAFEBABE)) {
        return "a macOS executable: pass the bundle folder Quayline.plugin, whose Info.plist names it";
    }
#endif
    // Null covers any file not recognised here, an empty one included; the loader then judges it.
    return nullptr;
}

}  // namespace

// binary(file) reads the member file, which is set first because it is declared first, not the
// moved-from path.
PluginModule::PluginModule(std::string path) : file(std::move(path)), binary(file) { load(); }

PluginModule::~PluginModule() { unload(); }

// Nulling the source's handles makes its destructor's unload close nothing.
PluginModule::PluginModule(PluginModule&& other) noexcept
    : file(std::move(other.file)),
      binary(std::move(other.binary)),
      entryName(std::move(other.entryName)),
      library(std::exchange(other.library, nullptr)),
      bundleImage(std::exchange(other.bundleImage, nullptr)),
      entry(std::exchange(other.entry, nullptr)),
      bundle(other.bundle),
      failure(std::move(other.failure)) {}

PluginModule& PluginModule::operator=(PluginModule&& other) noexcept {
    if (this != &other) {
        // Closes this object's own image before its handles are overwritten; the self-check keeps
        // this from closing the image about to be taken over.
        unload();
        file = std::move(other.file);
        binary = std::move(other.binary);
        entryName = std::move(other.entryName);
        library = std::exchange(other.library, nullptr);
        bundleImage = std::exchange(other.bundleImage, nullptr);
        entry = std::exchange(other.entry, nullptr);
        bundle = other.bundle;
        failure = std::move(other.failure);
    }
    return *this;
}

void PluginModule::keepLoaded() noexcept { forgetImage(); }

void PluginModule::unload() noexcept {
    if (library != nullptr) {
        closeLibrary();
    }
    if (bundleImage != nullptr) {
        closeBundle();
    }
    forgetImage();
}

void PluginModule::forgetImage() noexcept {
    library = nullptr;
    bundleImage = nullptr;
    entry = nullptr;
}

// After unload the handles are null, so the loader's bookkeeping is asked by path; it answers true
// only if a pin kept the image.
bool PluginModule::resident() const {
    if (isLoaded()) {
        return true;
    }
    return bundle ? bundleResident() : libraryResident();
}

void PluginModule::resetPinnedImages() noexcept {
    resetPinnedLibraries();
    resetPinnedBundles();
}

void PluginModule::load() {
    failure = checkFile();
    if (failure.failed()) {
        return;
    }
    // bundle was set by locateBundle during checkFile and picks the opener.
    failure = bundle ? openBundle() : openLibrary();
    if (failure.failed()) {
        return;
    }
    entry = bundle ? bundleEntryPoint() : findEntryPoint();
    if (entry == nullptr) {
        failure = failureOf(PluginLoadFailure::entryPointMissing, "it exports no " + entryName);
        // Closes the image opened just above, so a missing entry point leaves nothing loaded.
        unload();
    }
}

// Checked before the loader is asked, whose messages do not tell a missing
// plug-in from a missing library it needs, nor a binary for another system
// from any other file; also tells a bundle from a file.
PluginLoadError PluginModule::checkFile() {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Checked before error, because status reports a missing path as not_found and also sets the
    // error code.
    if (status.type() == std::filesystem::file_type::not_found) {
        return failureOf(PluginLoadFailure::fileNotFound, "no such file");
    }
    if (error) {
        return failureOf(PluginLoadFailure::fileUnreadable, error.message());
    }
    // A directory counts as a bundle only with Contents/Info.plist; without it, it falls through
    // to the not-a-regular-file refusal.
    if (status.type() == std::filesystem::file_type::directory &&
        std::filesystem::is_regular_file(std::filesystem::path(file) / "Contents" / "Info.plist", error)) {
        return locateBundle();
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return failureOf(PluginLoadFailure::fileUnreadable,
                         "not a regular file, nor a bundle with Contents/Info.plist");
    }
    std::ifstream opened(file, std::ios::binary);
    if (!opened.is_open()) {
        return failureOf(PluginLoadFailure::fileUnreadable, "the file cannot be opened for reading");
    }
    if (const char* advice = foreignBinaryAdvice(opened)) {
        return failureOf(PluginLoadFailure::foreignBinary, advice);
    }
    return PluginLoadError{};
}

PluginLoadError PluginModule::failureOf(PluginLoadFailure kind, const std::string& reason) const {
    // For example, "cannot load the plug-in x.so: no such file".
    return PluginLoadError{kind, "cannot load the plug-in " + file + ": " + reason};
}

#include "PluginModule.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

PluginModule::PluginModule(std::string path) : file(std::move(path)), binary(file) { load(); }

PluginModule::~PluginModule() { unload(); }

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
    failure = bundle ? openBundle() : openLibrary();
    if (failure.failed()) {
        return;
    }
    entry = bundle ? bundleEntryPoint() : findEntryPoint();
    if (entry == nullptr) {
        failure = failureOf(PluginLoadFailure::entryPointMissing, "it exports no " + entryName);
        unload();
    }
}

// Checked before the loader is asked, whose messages do not tell a missing
// plug-in from a missing library it needs; also tells a bundle from a file.
PluginLoadError PluginModule::checkFile() {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return failureOf(PluginLoadFailure::fileNotFound, "no such file");
    }
    if (error) {
        return failureOf(PluginLoadFailure::fileUnreadable, error.message());
    }
    if (status.type() == std::filesystem::file_type::directory &&
        std::filesystem::is_regular_file(std::filesystem::path(file) / "Contents" / "Info.plist", error)) {
        return locateBundle();
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return failureOf(PluginLoadFailure::fileUnreadable,
                         "not a regular file, nor a bundle with Contents/Info.plist");
    }
    if (!std::ifstream(file, std::ios::binary).is_open()) {
        return failureOf(PluginLoadFailure::fileUnreadable, "the file cannot be opened for reading");
    }
    return PluginLoadError{};
}

PluginLoadError PluginModule::failureOf(PluginLoadFailure kind, const std::string& reason) const {
    return PluginLoadError{kind, "cannot load the plug-in " + file + ": " + reason};
}

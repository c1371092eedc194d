#include "PluginModule.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

// Linux alone lets a harness put a pinned image back as it was loaded.
#if defined(__linux__)
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>
#endif

namespace {

// The loader names only the dependency in these messages, so they are told
// apart by their wording: glibc's first, then macOS's.
bool namesMissingDependency(const std::string& loaderMessage) {
    for (const char* wording :
         {"cannot open shared object file", "undefined symbol", "Library not loaded", "Symbol not found"}) {
        if (loaderMessage.find(wording) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string lastLoaderMessage() {
    const char* message = dlerror();
    return message == nullptr ? "the loader gave no reason" : message;
}

// A bare name would be looked up on the library path instead of here.
std::string absolutePath(const std::string& file) {
    std::error_code failed;
    const std::filesystem::path path = std::filesystem::absolute(file, failed);
    return failed ? file : path.string();
}

bool inProcess(const std::string& path) noexcept {
    void* const found = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (found != nullptr) {
        dlclose(found);
    }
    return found != nullptr;
}

#if defined(__linux__)

// The bytes that a plug-in's code can change: its writable segments, less the
// part that the loader makes read-only once it has relocated it.
struct WritableRange {
    std::uintptr_t start;
    std::vector<unsigned char> bytes;
};
using Image = std::vector<WritableRange>;

struct ImageSearch {
    std::uintptr_t base;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
};

std::uintptr_t pageStart(std::uintptr_t address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return address - address % page;
}

int collectWritableRanges(dl_phdr_info* info, std::size_t, void* context) {
    auto* search = static_cast<ImageSearch*>(context);
    if (info->dlpi_addr != search->base) {
        return 0;
    }
    std::uintptr_t readOnlyEnd = 0;
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_GNU_RELRO) {
            readOnlyEnd = pageStart(info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
    }
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_W) != 0) {
            const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
            const std::uintptr_t end = start + header.p_memsz;
            search->ranges.emplace_back(std::max(start, std::min(readOnlyEnd, end)), end);
        }
    }
    return 1;
}

// Through the process's own memory file, so that a sanitizer sees neither the
// reads nor the writes of the plug-in's globals and their red zones.
class ProcessMemory {
public:
    ProcessMemory() : descriptor(open("/proc/self/mem", O_RDWR | O_CLOEXEC)) {}
    ~ProcessMemory() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    ProcessMemory(const ProcessMemory&) = delete;
    ProcessMemory& operator=(const ProcessMemory&) = delete;

    bool read(std::uintptr_t start, std::vector<unsigned char>& bytes) const {
        return pread(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(start)) ==
               static_cast<ssize_t>(bytes.size());
    }
    bool write(const WritableRange& range) const {
        return pwrite(descriptor, range.bytes.data(), range.bytes.size(), static_cast<off_t>(range.start)) ==
               static_cast<ssize_t>(range.bytes.size());
    }

private:
    int descriptor;
};

// The writable bytes of each image as it was loaded fresh, by path.
std::map<std::string, Image>& freshImages() {
    static std::map<std::string, Image> images;
    return images;
}

void rememberFreshImage(const std::string& path, void* library) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return;
    }
    ImageSearch search{map->l_addr, {}};
    dl_iterate_phdr(collectWritableRanges, &search);
    const ProcessMemory memory;
    Image image;
    for (const auto& [start, end] : search.ranges) {
        WritableRange range{start, std::vector<unsigned char>(end - start)};
        if (!memory.read(start, range.bytes)) {
            return;
        }
        image.push_back(std::move(range));
    }
    freshImages()[path] = std::move(image);
}

// An image that left the process needs nothing: its next load is fresh.
void putFreshImagesBack() noexcept {
    const ProcessMemory memory;
    for (auto image = freshImages().begin(); image != freshImages().end();) {
        if (!inProcess(image->first)) {
            image = freshImages().erase(image);
            continue;
        }
        for (const WritableRange& range : image->second) {
            memory.write(range);
        }
        ++image;
    }
}

#else

// No harness elsewhere runs more than one session in a process: lmhost runs
// each random run in a process of its own.
void rememberFreshImage(const std::string&, void*) {}
void putFreshImagesBack() noexcept {}

#endif

}  // namespace

PluginLoadError PluginModule::openLibrary() {
    dlerror();
    const std::string path = absolutePath(binary);
    const bool alreadyLoaded = inProcess(path);
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
        if (!alreadyLoaded) {
            rememberFreshImage(path, library);
        }
        return PluginLoadError{};
    }
    const std::string reason = lastLoaderMessage();
    if (namesMissingDependency(reason)) {
        return failureOf(PluginLoadFailure::dependencyMissing, "a library or function it needs is missing: " + reason);
    }
    return failureOf(PluginLoadFailure::notLoadable, "the loader refused it: " + reason);
}

// dlsym hands out an object pointer; copying its bits is the portable way to
// turn it into the function pointer it stands for.
KXPluginMainProc PluginModule::findEntryPoint() const noexcept {
    void* const symbol = dlsym(library, entryName.c_str());
    KXPluginMainProc found = nullptr;
    static_assert(sizeof(found) == sizeof(symbol), "function and object pointers differ");
    std::memcpy(&found, &symbol, sizeof(found));
    return found;
}

void PluginModule::closeLibrary() noexcept { dlclose(library); }

bool PluginModule::libraryResident() const { return inProcess(absolutePath(binary)); }

void PluginModule::resetPinnedLibraries() noexcept { putFreshImagesBack(); }

/*
 * Keeps one process-wide list of mapped bundles, each entry owning its MachOBundle with an open
 * count and a pinned flag. open adds a bundle under its normalized folder name; reopen and close
 * count opens up and down, and close erases the entry, destroying the bundle, when an unpinned
 * entry's count reaches zero. The bundle's dladdr and dlopen imports search the same list, and
 * dlopen may set the pin, which only unmapPinned undoes by erasing.
 */
#include "LoadedBundles.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "MachORefusal.h"

namespace {

// macOS's Dl_info: dli_fname, dli_fbase, dli_sname and dli_saddr, four
// pointers in that order, as glibc's is.
static_assert(offsetof(Dl_info, dli_fname) == 0 && offsetof(Dl_info, dli_fbase) == sizeof(void*) &&
                  offsetof(Dl_info, dli_sname) == 2 * sizeof(void*) &&
                  offsetof(Dl_info, dli_saddr) == 3 * sizeof(void*) && sizeof(Dl_info) == 4 * sizeof(void*),
              "Dl_info is not laid out as on macOS");

// macOS's values of dlopen's mode bits, which are not Linux's.
constexpr int kMacNoLoad = 0x10;
constexpr int kMacNoDelete = 0x80;

struct LoadedBundle {
    std::unique_ptr<MachOBundle> bundle;
    std::size_t opens = 0;
    bool pinned = false;
};

std::vector<LoadedBundle>& loaded() noexcept {
    // Allocated once and never deleted, so no destructor tears the bundles down at exit.
    static auto* const bundles = new std::vector<LoadedBundle>;
    return *bundles;
}

template <typename Predicate>
LoadedBundle* findLoaded(Predicate&& matches) noexcept {
    std::vector<LoadedBundle>& bundles = loaded();
    const auto found =
        std::find_if(bundles.begin(), bundles.end(), [&](const LoadedBundle& entry) { return matches(*entry.bundle); });
    return found == bundles.end() ? nullptr : &*found;
}

// One name per bundle folder: absolute, without "." or ".." or a trailing
// separator.
std::filesystem::path folderName(const std::filesystem::path& bundle) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(bundle, failed);
    const std::filesystem::path normal = (failed ? bundle : absolute).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

LoadedBundle* loadedFrom(const std::filesystem::path& bundle) {
    const std::filesystem::path folder = folderName(bundle);
    return findLoaded([&](const MachOBundle& candidate) { return candidate.folder() == folder; });
}

}  // namespace

MachOBundle* LoadedBundles::reopen(const std::filesystem::path& bundle) {
    LoadedBundle* const entry = loadedFrom(bundle);
    if (entry == nullptr) {
        return nullptr;
    }
    ++entry->opens;
    return entry->bundle.get();
}

MachOBundle& LoadedBundles::open(const std::filesystem::path& bundle, std::unique_ptr<LinuxRuntime> runtime) {
    // Checked before loading, so a refused open maps nothing.
    if (loadedFrom(bundle) != nullptr) {
        throw MachORefusal("the bundle is mapped already, bound to the runtime it was opened with");
    }
    std::vector<LoadedBundle>& bundles = loaded();
    // Stored under the normalized name so later lookups compare like with like.
    bundles.push_back(LoadedBundle{MachOBundle::load(folderName(bundle), std::move(runtime)), 1, false});
    return *bundles.back().bundle;
}

void LoadedBundles::close(const MachOBundle& bundle) noexcept {
    LoadedBundle* const entry = findLoaded([&](const MachOBundle& candidate) { return &candidate == &bundle; });
    // The count drops only for a known entry; a pinned entry reaching zero stays listed.
    if (entry == nullptr || --entry->opens != 0 || entry->pinned) {
        return;
    }
    std::vector<LoadedBundle>& bundles = loaded();
    // Erasing destroys the MachOBundle, and with it its image and runtime.
    bundles.erase(bundles.begin() + (entry - bundles.data()));
}

bool LoadedBundles::isMapped(const std::filesystem::path& bundle) { return loadedFrom(bundle) != nullptr; }

void LoadedBundles::unmapPinned() noexcept {
    std::vector<LoadedBundle>& bundles = loaded();
    const auto pinned = [](const LoadedBundle& entry) { return entry.pinned; };
    bundles.erase(std::remove_if(bundles.begin(), bundles.end(), pinned), bundles.end());
}

int LoadedBundles::dladdr(const void* address, Dl_info* info) noexcept {
    const LoadedBundle* const entry =
        findLoaded([&](const MachOBundle& candidate) { return candidate.mapped().contains(address); });
    // The symbol fields stay null; no symbol lookup is done.
    if (entry == nullptr || info == nullptr) {
        return 0;
    }
    *info = Dl_info{entry->bundle->executable().c_str(), entry->bundle->mapped().header(), nullptr, nullptr};
    return 1;
}

void* LoadedBundles::dlopen(const char* path, int mode) noexcept {
    // Answers only macOS RTLD_NOLOAD lookups, matching the executable string exactly; no open is
    // counted for the returned handle.
    if (path == nullptr || (mode & kMacNoLoad) == 0) {
        return nullptr;
    }
    LoadedBundle* const entry =
        findLoaded([&](const MachOBundle& candidate) { return candidate.executable() == path; });
    if (entry == nullptr) {
        return nullptr;
    }
    if ((mode & kMacNoDelete) != 0) {
        entry->pinned = true;
    }
    return entry->bundle.get();
}

/*
 * Loads a bundle in two steps: load reads the bundle's info for the executable and entry symbol,
 * constructs the bundle, then looks the entry symbol up among the mapped image's exports.
 */
#include "MachOBundle.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "BundleInfo.h"
#include "MachORefusal.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        throw MachORefusal("the executable " + path.string() + " cannot be read");
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// Members initialize in declaration order, so bytes are filled before file parses them and runtime
// is moved in before image binds against it.
MachOBundle::MachOBundle(const std::filesystem::path& bundle, const std::filesystem::path& executable,
                         std::unique_ptr<LinuxRuntime> linuxRuntime)
    : location(bundle),
      executablePath(executable.string()),
      bytes(fileBytes(executable)),
      runtime(std::move(linuxRuntime)),
      file(bytes),
      image(file, *runtime) {}

std::unique_ptr<MachOBundle> MachOBundle::load(const std::filesystem::path& bundle,
                                               std::unique_ptr<LinuxRuntime> runtime) {
    const BundleInfo info = BundleInfo::read(bundle);
    std::unique_ptr<MachOBundle> loaded(new MachOBundle(bundle, info.executable(), std::move(runtime)));
    loaded->entry = loaded->image.exported(info.entrySymbol());
    return loaded;
}

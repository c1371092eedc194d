// macOS and Linux: the loader's own reference, taken without loading anything
// and marked never to be dropped.
#include "ModulePin.h"

#include <dlfcn.h>

namespace {

// Any address inside the module names it to dladdr.
const char kInsideThisModule = 0;

}  // namespace

bool pinOwnModule() noexcept {
    Dl_info module{};
    if (dladdr(&kInsideThisModule, &module) == 0 || module.dli_fname == nullptr) {
        return false;
    }
    return dlopen(module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

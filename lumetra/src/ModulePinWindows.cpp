// Windows: the module that holds this code, pinned; FreeLibrary then leaves it
// loaded until the process ends.
#include "ModulePin.h"

#include <windows.h>

namespace {

// Any address inside the module names it.
const char kInsideThisModule = 0;

}  // namespace

bool pinOwnModule() noexcept {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&kInsideThisModule), &module) != 0;
}

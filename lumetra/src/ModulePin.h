// Keeping the plug-in's own module in the process until the process ends.
#pragma once

// The bus subscriptions can never be withdrawn, so a module that has handed
// the bus a callback must outlive any unload by the host: an unload then
// leaves it mapped, and a second load finds the same module, with its state
// and its subscriptions. False when the platform refused: nothing is pinned.
bool pinOwnModule() noexcept;

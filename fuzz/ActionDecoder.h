// Fuzz input turned into the actions that every harness speaks.
#pragma once

#include <vector>

#include "Action.h"
#include "FuzzInput.h"

// Both fuzz targets read their input through here, from the one alphabet of
// FuzzAlphabet: the registry target the part of it that reaches the registry,
// the plug-in target all of it. Each step is one or a few actions.
namespace ActionDecoder {

// Extension requests, the host's answers to the registry's calls, and the
// Shutdown that empties the registry.
std::vector<Action> registryStep(FuzzInput& input);

// Every action: the lifecycle, notifications, requests of every kind with
// null and odd texts, every staged misbehaviour of the host and the bus,
// reactions from inside their calls, unload and load, and allocations that
// fail.
std::vector<Action> pluginStep(FuzzInput& input);

}  // namespace ActionDecoder

// Bytes turned into the actions that every harness speaks.
#pragma once

#include <vector>

#include "Action.h"
#include "ActionBytes.h"

// The fuzz targets read their input through here, and lmhost's random runs
// their seeded bytes, all from the one alphabet of ActionAlphabet: the
// registry target the part of it that reaches the registry, the plug-in
// target and the random runs all of it. Each step is one or a few actions.
namespace ActionDecoder {

// Extension requests, the host's answers to the registry's calls, and the
// Shutdown that empties the registry.
std::vector<Action> registryStep(ActionBytes& input);

// Every action: the lifecycle, notifications, requests of every kind with
// null and odd texts, every staged misbehaviour of the host and the bus,
// reactions from inside their calls, unload and load, and allocations that
// fail.
std::vector<Action> pluginStep(ActionBytes& input);

}  // namespace ActionDecoder

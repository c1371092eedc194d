// Fuzzing of the whole plug-in through its real entry points: every input
// runs the built binary afresh, as a new process would, on a sequence of
// actions of every kind, and the properties that need no model of the
// plug-in are checked after each. At the first breach the run prints the
// scenario that reproduces it and aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ActionDecoder.h"
#include "CheckedRun.h"
#include "FuzzInput.h"
#include "PluginAllocations.h"
#include "Session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Session session(QUAYLINE_PLUGIN_PATH);
    session.controlAllocationsWith(PluginAllocations::controlFor(session));
    CheckedRun run(session);
    bool holding = true;
    while (holding && !input.exhausted()) {
        for (const Action& action : ActionDecoder::pluginStep(input)) {
            holding = holding && run.apply(action);
        }
    }
    run.finish();
    PluginAllocations::stopWatching();
    if (!run.breaches().empty()) {
        std::fputs(run.report().c_str(), stderr);
        std::abort();
    }
    return 0;
}

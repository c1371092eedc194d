// A parsed scenario: its commands in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Action.h"
#include "TranscriptEntry.h"

struct Scenario {
    struct Command {
        enum class Kind {
            // action: something the host, the bus or an extension does; a
            // PluginMain call carries the result it must return.
            act,
            // pattern: the next call of its stream must match it.
            expectEntry,
            // pattern.stream; none means every stream.
            expectNothing,
        };

        Kind kind = Kind::act;
        std::size_t line = 0;
        // The line as written, for the transcript.
        std::string source;
        Action action;
        TranscriptEntry pattern;
        // What the line probably means other than it says, such as an event
        // type a slip away from a catalogue type; the line runs as written.
        std::vector<std::string> warnings;
    };

    // Shown in messages before the line number, e.g. "ping.lmh".
    std::string name;
    // Written `manual` first: lmhost then calls neither Startup nor Shutdown
    // and sends no idle notification on its own.
    bool manual = false;
    std::vector<Command> commands;
};

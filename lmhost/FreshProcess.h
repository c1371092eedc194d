// Work done in a process of its own: forked from lmhost, or lmhost started
// again.
#pragma once

#include <optional>
#include <string>

// A plug-in that pinned itself stays in its process for good (and on
// Windows nothing can put its image back), so in one process a run of the
// plug-in finds it as the runs before left it. A child process that has not
// run the plug-in finds it as a new process does, and a plug-in that crashes
// ends only the child.
//
// The work goes to the child as text and its answer comes back as text, so
// that the child does the same work however it was made. On POSIX it is
// forked from lmhost and hands the work to the worker itself. Windows cannot
// fork: there lmhost starts its own executable again with kChildOption, the
// kind of work and the plug-in, writes the input to the child's standard
// input and reads the answer from its standard output; that lmhost hands the
// work to the same worker through serve.
namespace FreshProcess {

// lmhost's own option for a child that it started; not one for users.
constexpr const char* kChildOption = "--fresh-process-child";

struct Work {
    // What to do, in the worker's words.
    std::string kind;
    std::string plugin;
    std::string input;
};

// Does the work in the child and answers; what it throws fails the work.
using Worker = std::string (*)(const Work& work);

struct Ending {
    // What the work answered; none when the child ended otherwise.
    std::optional<std::string> answer;
    // How it ended otherwise, such as "signal 11" or "exception 0xC0000005".
    std::string otherwise;
};

// Runs the work in a child process and waits for it. A child started again
// does its work through serve in lmhost's main, which must hand it to the
// same worker. A forked child writes nothing but the answer, and ends without
// running the exit handlers, so nothing of lmhost's is flushed or torn down
// twice. What the work throws is thrown again here as a std::runtime_error
// with its message.
Ending run(const Work& work, Worker worker);

// The child's side of a process that run started: reads the input from
// standard input to its end, writes the answer on standard output, and
// answers the exit status from which run tells an answer from a failure.
int serve(const std::string& kind, const std::string& plugin, Worker worker);

}  // namespace FreshProcess

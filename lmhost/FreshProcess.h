// Work done in a process of its own, forked from lmhost.
#pragma once

#include <functional>
#include <optional>
#include <string>

// A plug-in that pinned itself stays in its process for good (and on
// Windows nothing can put its image back), so in one process a run of the
// plug-in finds it as the runs before left it. A child forked from a lmhost
// that has not run the plug-in finds it as a new process does, and a plug-in
// that crashes ends only the child. Only where fork exists: not on Windows.
namespace FreshProcess {

bool available() noexcept;

struct Ending {
    // What the work answered; none when the child ended otherwise.
    std::optional<std::string> answer;
    // How it ended otherwise, such as "signal 11".
    std::string otherwise;
};

// Runs the work in a child process and waits for it. The child writes
// nothing but the answer, and ends without running the exit handlers, so
// nothing of lmhost's is flushed or torn down twice. What the work throws is
// thrown again here as a std::runtime_error with its message.
Ending run(const std::function<std::string()>& work);

}  // namespace FreshProcess

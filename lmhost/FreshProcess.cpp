#include "FreshProcess.h"

#include <stdexcept>

#if defined(_WIN32)

bool FreshProcess::available() noexcept { return false; }

FreshProcess::Ending FreshProcess::run(const std::function<std::string()>&) {
    throw std::logic_error("this build cannot fork a process");
}

#else

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

namespace {

constexpr int kAnswered = 0;
constexpr int kThrew = 1;

std::system_error lastError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

void writeAll(int descriptor, const std::string& text) noexcept {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t now = write(descriptor, text.data() + written, text.size() - written);
        if (now < 0 && errno != EINTR) {
            return;
        }
        written += now > 0 ? static_cast<std::size_t>(now) : 0;
    }
}

std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t now = read(descriptor, buffer, sizeof(buffer));
        if (now > 0) {
            text.append(buffer, static_cast<std::size_t>(now));
        } else if (now == 0 || errno != EINTR) {
            return text;
        }
    }
}

[[noreturn]] void answerAndEnd(int descriptor, const std::function<std::string()>& work) noexcept {
    int status = kAnswered;
    try {
        writeAll(descriptor, work());
    } catch (const std::exception& error) {
        writeAll(descriptor, error.what());
        status = kThrew;
    } catch (...) {
        status = kThrew;
    }
    close(descriptor);
    _exit(status);
}

FreshProcess::Ending endingOf(int status, std::string output) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == kAnswered) {
        return {std::move(output), ""};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kThrew) {
        throw std::runtime_error(output.empty() ? "a child process of lmhost failed" : output);
    }
    if (WIFSIGNALED(status)) {
        return {std::nullopt, "signal " + std::to_string(WTERMSIG(status))};
    }
    return {std::nullopt, "exit status " + std::to_string(WEXITSTATUS(status))};
}

}  // namespace

bool FreshProcess::available() noexcept { return true; }

FreshProcess::Ending FreshProcess::run(const std::function<std::string()>& work) {
    int ends[2];
    if (pipe(ends) != 0) {
        throw lastError("cannot make a pipe to a child process");
    }
    // What is buffered would be written again by the child.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        const std::system_error error = lastError("cannot fork a child process");
        close(ends[0]);
        close(ends[1]);
        throw error;
    }
    if (child == 0) {
        close(ends[0]);
        answerAndEnd(ends[1], work);
    }
    close(ends[1]);
    std::string output = readAll(ends[0]);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw lastError("cannot wait for a child process");
        }
    }
    return endingOf(status, std::move(output));
}

#endif

#include "FreshProcess.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// How a child that did its work ends: with the answer on its output, or with
// the message of what the work threw.
constexpr int kAnswered = 0;
constexpr int kThrew = 1;

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

int closeStream(std::FILE* stream) { return std::fclose(stream); }

// The exit status to end with; the answer, or the message, goes in answer.
int doWork(FreshProcess::Worker worker, const FreshProcess::Work& work, std::string& answer) noexcept {
    try {
        answer = worker(work);
        return kAnswered;
    } catch (const std::exception& error) {
        answer = error.what();
    } catch (...) {
        answer.clear();
    }
    return kThrew;
}

std::string readAll(std::FILE* stream) {
    std::string text;
    char buffer[4096];
    for (std::size_t now = 0; (now = std::fread(buffer, 1, sizeof(buffer), stream)) > 0;) {
        text.append(buffer, now);
    }
    return text;
}

// A reader that went away gets what it got.
void writeAll(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// A child that ended by itself with the exit status.
FreshProcess::Ending exitedWith(long long status, std::string output) {
    if (status == kAnswered) {
        return {std::move(output), ""};
    }
    if (status == kThrew) {
        throw std::runtime_error(output.empty() ? "a child process of lmhost failed" : output);
    }
    return {std::nullopt, "exit status " + std::to_string(status)};
}

}  // namespace

int FreshProcess::serve(const std::string& kind, const std::string& plugin, Worker worker) {
#if defined(_WIN32)
    // A plug-in that crashes ends the child at once, with no dialog that
    // nobody would answer.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // The texts cross byte for byte, not as lines ending in CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const Work work{kind, plugin, readAll(stdin)};
    std::string answer;
    const int status = doWork(worker, work, answer);
    writeAll(stdout, answer);
    return status;
}

#if defined(_WIN32)

namespace {

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

std::system_error lastError(const char* what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

Handle owned(HANDLE handle) { return Handle(handle, &CloseHandle); }

// The ends to read and to write, which no child inherits until told.
std::pair<Handle, Handle> newPipe() {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        throw lastError("cannot make a pipe to a child process");
    }
    return {owned(readEnd), owned(writeEnd)};
}

void inheritedByChild(HANDLE end) {
    if (!SetHandleInformation(end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        throw lastError("cannot hand a pipe to a child process");
    }
}

// The stream owns the end from then on.
Stream streamOf(Handle end, int flags, const char* mode) {
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(end.get()), flags | _O_BINARY);
    if (descriptor < 0) {
        throw std::runtime_error("cannot use a pipe to a child process");
    }
    end.release();
    std::FILE* const stream = _fdopen(descriptor, mode);
    if (stream == nullptr) {
        _close(descriptor);
        throw std::runtime_error("cannot use a pipe to a child process");
    }
    return Stream(stream, closeStream);
}

// In the code page in which the child's C runtime reads its arguments back.
std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, converted.data(), length);
    return converted;
}

// As the C runtime splits a command line: backslashes are literal unless a
// double quote follows them, so those before a quote, the quote's own and
// those before the closing quote are doubled.
std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted += character;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

std::wstring ownExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw lastError("cannot find lmhost's own executable");
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(2 * path.size());
    }
}

Handle startChild(const FreshProcess::Work& work, HANDLE input, HANDLE output) {
    const std::wstring program = ownExecutable();
    std::wstring commandLine = quotedArgument(program);
    for (const std::string& argument : {std::string(FreshProcess::kChildOption), work.kind, work.plugin}) {
        commandLine += L' ' + quotedArgument(wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = static_cast<DWORD>(sizeof(startup));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw lastError("cannot start a child process");
    }
    CloseHandle(started.hThread);
    return owned(started.hProcess);
}

// The exit code of a process that an exception ended, such as an access
// violation, has both top bits set; what a program passes to exit seldom has.
bool isExceptionCode(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u; }

std::string exceptionText(DWORD code) {
    std::ostringstream text;
    text << "exception 0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << code;
    return text.str();
}

}  // namespace

FreshProcess::Ending FreshProcess::run(const Work& work, Worker) {
    std::pair<Handle, Handle> input = newPipe();
    std::pair<Handle, Handle> output = newPipe();
    inheritedByChild(input.first.get());
    inheritedByChild(output.second.get());
    const Handle child = startChild(work, input.first.get(), output.second.get());
    // Only the child holds its ends now, so its output ends when it does.
    input.first.reset();
    output.second.reset();
    // A child that ends before it has read its input tells why by its exit
    // code.
    writeAll(streamOf(std::move(input.second), _O_WRONLY, "wb").get(), work.input);
    std::string answer = readAll(streamOf(std::move(output.first), _O_RDONLY, "rb").get());
    DWORD code = 0;
    if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.get(), &code)) {
        throw lastError("cannot wait for a child process");
    }
    if (isExceptionCode(code)) {
        return {std::nullopt, exceptionText(code)};
    }
    return exitedWith(code, std::move(answer));
}

#else

namespace {

std::system_error lastError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

[[noreturn]] void answerAndEnd(int descriptor, FreshProcess::Worker worker, const FreshProcess::Work& work) noexcept {
    std::string answer;
    const int status = doWork(worker, work, answer);
    std::FILE* const stream = fdopen(descriptor, "wb");
    if (stream != nullptr) {
        writeAll(stream, answer);
    }
    _exit(status);
}

// Waits for the child and answers its status.
int endOf(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw lastError("cannot wait for a child process");
        }
    }
    return status;
}

}  // namespace

FreshProcess::Ending FreshProcess::run(const Work& work, Worker worker) {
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
        answerAndEnd(ends[1], worker, work);
    }
    close(ends[1]);
    const Stream fromChild(fdopen(ends[0], "rb"), closeStream);
    if (!fromChild) {
        const std::system_error error = lastError("cannot read from a child process");
        close(ends[0]);
        endOf(child);
        throw error;
    }
    std::string answer = readAll(fromChild.get());
    const int status = endOf(child);
    if (WIFSIGNALED(status)) {
        return {std::nullopt, "signal " + std::to_string(WTERMSIG(status))};
    }
    return exitedWith(WEXITSTATUS(status), std::move(answer));
}

#endif

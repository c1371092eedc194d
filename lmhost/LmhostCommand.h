// The lmhost command: options in, report out, exit status back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace LmhostCommand {

constexpr int kPassed = 0;
// An expectation failed, a property was breached or the host contract was
// violated.
constexpr int kFailed = 1;
// The options, the scenario or the plug-in could not be used.
constexpr int kCannotRun = 2;

// The most steps of a random run, and the most runs.
constexpr std::size_t kMostSteps = 1000000;
constexpr std::size_t kMostRuns = 1000000;

// What lmhost was asked to do.
struct Options {
    std::optional<std::string> plugin;
    // Without one, the built-in demo runs; `-` reads it from standard input.
    std::optional<std::string> scenario;
    bool json = false;
    bool quiet = false;
    // Check the properties of PropertyCheck after every command.
    bool check = false;
    bool help = false;
    // Instead of a scenario: runs of actions drawn from seeds, the first
    // this one, with the properties checked after every action.
    std::optional<std::uint64_t> randomSeed;
    std::optional<std::size_t> steps;
    std::optional<std::size_t> repeat;
    // Where the scenario of a failing random run goes instead of standard
    // output.
    std::optional<std::string> save;
    // The kind of work for which a random run started lmhost again (see
    // FreshProcess); plugin is then the plug-in it is done on.
    std::optional<std::string> childWork;

    bool readsStandardInput() const noexcept { return scenario == std::string("-"); }
    std::size_t runs() const noexcept { return repeat.value_or(1); }

    // Throws std::invalid_argument with a message for the user.
    static Options parse(const std::vector<std::string>& arguments);
    static const char* usage() noexcept;
};

// program is argv[0]; arguments are the rest; `in` is read for the
// scenario `-`.
int run(const std::string& program, const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err);

// The plug-in given on the command line, made absolute against the
// current folder as the user means it (the system loader would search
// its library path for a bare file name), or else pluginBesideLmhost.
std::string pluginPath(const std::optional<std::string>& given, const std::string& program);
// The platform's plug-in file in the folder of the running lmhost, which
// the build puts beside it: Quayline.so, or Quayline.qvl on Windows.
// program is argv[0], used where the system cannot tell the
// executable's own path.
std::string pluginBesideLmhost(const std::string& program);

}  // namespace LmhostCommand

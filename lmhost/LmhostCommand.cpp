/*
 * Turns lmhost's arguments into Options and then dispatches: a child process started for a random
 * run serves its one kind of work, --help prints usage, --random hands off to RandomRuns, and
 * otherwise a renderer is chosen and a scenario runs from a file, the built-in demo or standard
 * input. Option errors are caught in run and reported by refuseOptions, which adds a JSON error
 * record when --json appears anywhere in the arguments. Scenario runs share runOnPlugin, which
 * loads the plug-in, writes the start record and hands a ScenarioRunner to a drive function that
 * decides how commands reach it.
 */
#include "LmhostCommand.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "DemoScenario.h"
#include "FreshProcess.h"
#include "JsonLinesRenderer.h"
#include "PluginAllocationFailures.h"
#include "RandomRuns.h"
#include "RunOutcome.h"
#include "ScenarioLexer.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "Session.h"
#include "TextRenderer.h"
#include "TranscriptRenderer.h"

namespace {

// How a scenario read from standard input is named in messages.
constexpr const char* kStandardInputName = "<stdin>";

constexpr const char* kPluginOption = "--plugin";

#if defined(_WIN32)
// The plug-in file name depends on the platform; pluginBesideLmhost joins it to the folder of the
// running executable.
constexpr const char* kPluginFile = "Quayline.qvl";
#elif defined(__APPLE__)
constexpr const char* kPluginFile = "Quayline.plugin";
#else
constexpr const char* kPluginFile = "Quayline.so";
#endif

constexpr const char* kJsonOption = "--json";
constexpr const char* kRandomOption = "--random";
constexpr const char* kStepsOption = "--steps";
constexpr const char* kRepeatOption = "--repeat";
constexpr const char* kSaveOption = "--save";

bool startsWith(const std::string& text, const std::string& prefix) {
    // A prefix longer than the text never matches, since compare then sees the shorter text and
    // reports a difference.
    return text.compare(0, prefix.size(), prefix) == 0;
}

using Argument = std::vector<std::string>::const_iterator;

// The value of an option written `--name VALUE` or `--name=VALUE`; none when
// the argument is not that option. Moves past the value.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments, Argument& argument,
                                   const std::string& name, const std::string& what) {
    // The exact form takes the next argument as the value and advances the caller's iterator so
    // the parse loop skips it; at the end of the list it throws. Both `--steps 5` and `--steps=5`
    // yield "5", and `--steps=` yields an empty text, which wholeNumber refuses.
    if (*argument == name) {
        if (++argument == arguments.end()) {
            throw std::invalid_argument(name + " needs " + what);
        }
        return *argument;
    }
    if (startsWith(*argument, name + "=")) {
        return argument->substr(name.size() + 1);
    }
    return std::nullopt;
}

// Decimal digits only, from least to most.
std::uint64_t wholeNumber(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    // from_chars reads unsigned decimal digits only, so a sign or leading space fails; a value
    // past the uint64 range sets result_out_of_range, and ptr short of end catches trailing text,
    // as in "12x". With least 1, "--steps 0" is refused as well.
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (text.empty() || read.ec != std::errc() || read.ptr != end || value < least || value > most) {
        throw std::invalid_argument(option + " takes a whole number from " + std::to_string(least) + " to " +
                                    std::to_string(most) + ", not '" + text + "'");
    }
    return value;
}

// What goes only with --random, and what does not go with it.
void checkRandomOptions(const LmhostCommand::Options& options) {
    if (!options.randomSeed) {
        // Without a seed, the first of --steps, --repeat and --save that was given, in that order,
        // is named in the error.
        const char* const alone = options.steps    ? kStepsOption
                                  : options.repeat ? kRepeatOption
                                  : options.save   ? kSaveOption
                                                   : nullptr;
        if (alone != nullptr) {
            throw std::invalid_argument(std::string(alone) + " goes with " + kRandomOption);
        }
        return;
    }
    // With a seed, --steps is required and a scenario or --json is refused; --quiet and --plugin
    // are accepted.
    if (!options.steps) {
        throw std::invalid_argument(std::string(kRandomOption) + " needs " + kStepsOption + " N");
    }
    if (options.scenario) {
        throw std::invalid_argument(std::string(kRandomOption) + " runs no scenario, but was given " +
                                    *options.scenario);
    }
    if (options.json) {
        throw std::invalid_argument(std::string(kJsonOption) + " does not go with " + kRandomOption);
    }
}

// A child process gets the kind of work and the plug-in, and nothing else.
void readChildOption(const std::vector<std::string>& arguments, Argument& argument, LmhostCommand::Options& options) {
    // The child option must be the first argument with exactly two after it, as in [child option,
    // kind, plug-in]; both are consumed, so the parse loop ends after this.
    if (argument != arguments.begin() || arguments.size() != 3) {
        throw std::invalid_argument(std::string(FreshProcess::kChildOption) +
                                    " is lmhost's own, followed by the kind of work and the plug-in only");
    }
    options.childWork = *++argument;
    options.plugin = *++argument;
}

}  // namespace

namespace LmhostCommand {
namespace {

using Drive = std::function<RunOutcome(ScenarioRunner&)>;

// Throws std::runtime_error saying why the file cannot be read.
std::string scenarioText(const std::string& path) {
    std::error_code error;
    // The error_code overloads do not throw; exists tells a missing path from one that is present
    // but not a regular file, such as a folder.
    if (!std::filesystem::is_regular_file(path, error)) {
        const bool missing = !std::filesystem::exists(path, error);
        throw std::runtime_error("cannot read the scenario " + path + ": " +
                                 (missing ? "no such file" : "not a regular file"));
    }
    // Binary mode keeps the scenario's bytes unchanged on every platform.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened or failed while being read is reported even though the
    // regular-file check passed.
    if (!file.is_open() || file.bad()) {
        throw std::runtime_error("cannot read the scenario " + path + ": the file cannot be read");
    }
    return text.str();
}

std::string executablePath(const std::string& program) {
#if defined(_WIN32)
    // On Windows the module path is used only when it fits, since a length of MAX_PATH means the
    // name was cut; on Linux /proc/self/exe is followed; elsewhere, or when either fails, argv[0]
    // is returned as given, which may be relative or a bare name.
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        return std::string(path, length);
    }
#elif defined(__linux__)
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return path.string();
    }
#endif
    return program;
}

std::unique_ptr<TranscriptRenderer> renderer(const Options& options, std::ostream& out, std::ostream& err) {
    // --json selects JSON Lines on out; otherwise the text renderer gets both out and err. Both
    // receive the quiet flag.
    if (options.json) {
        return std::make_unique<JsonLinesRenderer>(out, options.quiet);
    }
    return std::make_unique<TextRenderer>(out, err, options.quiet);
}

// Options that cannot be read still promised JSON if they asked for it.
int refuseOptions(const std::vector<std::string>& arguments, const std::string& message, std::ostream& out,
                  std::ostream& err) {
    // The raw arguments are scanned because Options could not be built; the JSON record has no
    // scenario or line. The message and the usage go to err in both cases.
    if (std::find(arguments.begin(), arguments.end(), kJsonOption) != arguments.end()) {
        JsonLinesRenderer(out, false).error("", 0, message);
    }
    err << "lmhost: " << message << "\n" << Options::usage();
    return kCannotRun;
}

// Before the line runs, so that its transcript follows what may explain it.
void reportWarnings(TranscriptRenderer& renderer, const std::string& scenario, const Scenario::Command& command) {
    // Each warning carries the command's own line number, so the report points at the line that
    // caused it.
    for (const std::string& warning : command.warnings) {
        renderer.warning(scenario, command.line, warning);
    }
}

// Someone typing makes mistakes: a malformed line is reported and skipped.
// The plug-in starts with the first command, so that `manual` can come first.
RunOutcome runLinesAsTheyArrive(ScenarioRunner& runner, TranscriptRenderer& renderer, std::istream& in) {
    // Lines that parse to no command are passed over without starting the plug-in; when the first
    // command arrives, begin is told whether the parser has seen manual so far. begun records that
    // this happened once.
    ScenarioParser parser(kStandardInputName);
    bool begun = false;
    bool running = true;
    std::string line;
    // The loop ends at end of input or when step returns false; number counts every line read,
    // skipped ones included, so messages match the input's lines.
    for (std::size_t number = 1; running && std::getline(in, line); ++number) {
        std::optional<Scenario::Command> command;
        try {
            command = parser.parseLine(line, number);
        } catch (const ScenarioLexer::Error& error) {
            // A malformed line is reported with the line the lexer gives and counted by skipLine,
            // and reading goes on with the next line.
            renderer.error(kStandardInputName, error.line(), error.what());
            runner.skipLine();
            continue;
        }
        if (!command) {
            continue;
        }
        reportWarnings(renderer, kStandardInputName, *command);
        if (!std::exchange(begun, true)) {
            runner.begin(parser.manual());
        }
        running = runner.step(*command);
    }
    // Input with no commands at all, even empty input, still calls begin, so begin always comes
    // before end.
    if (!begun) {
        runner.begin(parser.manual());
    }
    return runner.end();
}

// Loads the plug-in and lets `drive` run the scenario on it.
int runOnPlugin(const Options& options, const std::string& plugin, const std::string& scenario,
                TranscriptRenderer& renderer, const Drive& drive) {
    // A plug-in that cannot be loaded is reported with no scenario or line and ends the run with
    // kCannotRun before any start record.
    Session session(plugin);
    if (session.module().error().failed()) {
        renderer.error("", 0, session.module().error().message);
        return kCannotRun;
    }
    renderer.start(scenario, plugin);
    // Allocation failures are set up before the runner exists, so every command can use them.
    PluginAllocationFailures::enableFor(session);
    ScenarioRunner runner(session, renderer, options.check);
    const RunOutcome outcome = drive(runner);
    // A failed outcome gives kFailed; a passed one that is not passedWhole gives kCannotRun, so
    // only a wholly passed run returns kPassed.
    if (!outcome.passed()) {
        return kFailed;
    }
    return outcome.passedWhole() ? kPassed : kCannotRun;
}

int runFile(const Options& options, const std::string& plugin, TranscriptRenderer& renderer) {
    // Without a scenario the demo's name and text are used; a file is read only when a path was
    // given. The scenario `-` never reaches here, since run sends it to runTyped.
    const std::string name = options.scenario.value_or(DemoScenario::kName);
    Scenario scenario;
    try {
        scenario = ScenarioParser::parse(name, options.scenario ? scenarioText(name) : DemoScenario::text());
    } catch (const ScenarioLexer::Error& error) {
        renderer.error(name, error.line(), error.what());
        return kCannotRun;
    } catch (const std::runtime_error& error) {
        renderer.error("", 0, error.what());
        return kCannotRun;
    }
    // Every warning is reported before the plug-in loads, unlike typed input, where each command's
    // warnings come just before it runs.
    for (const Scenario::Command& command : scenario.commands) {
        reportWarnings(renderer, name, command);
    }
    return runOnPlugin(options, plugin, name, renderer,
                       [&scenario](ScenarioRunner& runner) { return runner.run(scenario); });
}

int runTyped(const Options& options, const std::string& plugin, TranscriptRenderer& renderer, std::istream& in,
             std::ostream& err) {
    // The banner goes to err, and only for a text transcript that is not quiet, so JSON and quiet
    // output carry nothing extra.
    if (!options.json && !options.quiet) {
        err << "lmhost: reading scenario lines from standard input, each run as it arrives; end of input "
               "shuts the plug-in down\n";
    }
    return runOnPlugin(options, plugin, kStandardInputName, renderer,
                       [&renderer, &in](ScenarioRunner& runner) { return runLinesAsTheyArrive(runner, renderer, in); });
}

}  // namespace
}  // namespace LmhostCommand

int LmhostCommand::run(const std::string& program, const std::vector<std::string>& arguments, std::istream& in,
                       std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = Options::parse(arguments);
    } catch (const std::invalid_argument& error) {
        return refuseOptions(arguments, error.what(), out, err);
    }
    // Child work is checked first; readChildOption allows no other argument, so no other option
    // can be set with it.
    if (options.childWork) {
        return FreshProcess::serve(*options.childWork, pluginPath(options.plugin, program), RandomRuns::answer);
    }
    if (options.help) {
        out << Options::usage();
        return kPassed;
    }
    const std::string plugin = pluginPath(options.plugin, program);
    // Random runs are dispatched before any renderer is made; RandomRuns writes its own text to
    // out and err.
    if (options.randomSeed) {
        return RandomRuns(options, plugin).run(out, err);
    }
    const std::unique_ptr<TranscriptRenderer> report = renderer(options, out, err);
    if (options.readsStandardInput()) {
        return runTyped(options, plugin, *report, in, err);
    }
    return runFile(options, plugin, *report);
}

LmhostCommand::Options LmhostCommand::Options::parse(const std::vector<std::string>& arguments) {
    Options options;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        std::optional<std::string> value;
        // Each valueOf call may move the iterator past a value, so the branches are tried in order
        // and the first match wins; a repeated option overwrites the earlier one, so `--steps 3
        // --steps 5` gives 5.
        if ((value = valueOf(arguments, argument, kPluginOption, "the path of the plug-in"))) {
            options.plugin = *value;
        } else if ((value = valueOf(arguments, argument, kRandomOption, "a seed"))) {
            options.randomSeed = wholeNumber(kRandomOption, *value, 0, std::numeric_limits<std::uint64_t>::max());
        } else if ((value = valueOf(arguments, argument, kStepsOption, "the number of steps"))) {
            options.steps = static_cast<std::size_t>(wholeNumber(kStepsOption, *value, 1, kMostSteps));
        } else if ((value = valueOf(arguments, argument, kRepeatOption, "the number of runs"))) {
            options.repeat = static_cast<std::size_t>(wholeNumber(kRepeatOption, *value, 1, kMostRuns));
        } else if ((value = valueOf(arguments, argument, kSaveOption, "the path of the scenario file"))) {
            options.save = *value;
        } else if (*argument == FreshProcess::kChildOption) {
            readChildOption(arguments, argument, options);
        } else if (*argument == kJsonOption) {
            options.json = true;
        } else if (*argument == "--quiet") {
            options.quiet = true;
        } else if (*argument == "--check") {
            options.check = true;
        } else if (*argument == "--help" || *argument == "-h") {
            options.help = true;
        } else if (startsWith(*argument, "-") && *argument != "-") {
            throw std::invalid_argument("unknown option " + *argument);
        } else if (options.scenario) {
            throw std::invalid_argument("one scenario at a time: " + *options.scenario + " and " + *argument);
        } else {
            options.scenario = *argument;
        }
    }
    // The cross-option rules run only after every argument is read, so the order of options on the
    // command line does not matter.
    checkRandomOptions(options);
    return options;
}

const char* LmhostCommand::Options::usage() noexcept {
    return "usage: lmhost [--plugin PATH] [--json] [--quiet] [--check] [SCENARIO | -]\n"
           "       lmhost --random SEED --steps N [--repeat K] [--save FILE] [--plugin PATH] [--quiet]\n"
           "Loads the plug-in into a stand-in host with a stand-in bus, starts it, runs the\n"
           "scenario (the built-in demo without one), shuts the plug-in down, checks the host\n"
           "contract and prints every bus event and host call.\n"
           "  -              read the scenario from standard input and run each line as it\n"
           "                 arrives; a malformed line is reported and skipped\n"
           "  --plugin PATH  the plug-in to load (default: the one built beside lmhost); a\n"
           "                 macOS .plugin bundle runs through the stand-in Mach-O loader\n"
           "  --json         the transcript as JSON Lines\n"
           "  --quiet        print only failures\n"
           "  --check        after every command, also check what must always hold of the\n"
           "                 plug-in (see docs/reliability.md); a breach fails the run\n"
           "  --random SEED  instead of a scenario, N steps of actions drawn from the seed as\n"
           "                 the plug-in fuzzer draws them, checked as with --check; K runs\n"
           "                 (default 1) from the seeds SEED, SEED+1, ... The first breach is\n"
           "                 shortened to a scenario that fails under --check, written to\n"
           "                 FILE, or else to standard output\n"
           "exit status: 0 passed; 1 an expectation failed, a property was breached or the\n"
           "host contract was violated; 2 the options, the plug-in or the scenario could not\n"
           "be used\n";
}

std::string LmhostCommand::pluginPath(const std::optional<std::string>& given, const std::string& program) {
    if (!given) {
        return pluginBesideLmhost(program);
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*given, error);
    // When the path cannot be made absolute, the given text is used as it is.
    return error ? *given : absolute.string();
}

std::string LmhostCommand::pluginBesideLmhost(const std::string& program) {
    const std::filesystem::path folder = std::filesystem::path(executablePath(program)).parent_path();
    return (folder / kPluginFile).string();
}

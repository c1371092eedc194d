// Loading plug-in binaries, the load errors told apart, and a fake plug-in
// driven through both stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ConfluxControl.h"
#include "Host.h"
#include "PluginModule.h"

namespace {

TEST(PluginModuleTest, LoadFailuresAreToldApart) {
    struct Case {
        const char* name;
        std::string path;
        PluginLoadFailure failure;
        std::string explanation;
    };
    const std::string pluginFolder = std::filesystem::path(FAKE_PLUGIN).parent_path().string();
    const Case cases[] = {
        {"missing file", pluginFolder + "/no-such-plugin.so", PluginLoadFailure::fileNotFound, "no such file"},
        {"folder", pluginFolder, PluginLoadFailure::fileUnreadable, "not a regular file"},
        {"not a library", NOT_A_LIBRARY, PluginLoadFailure::notLoadable, "the loader refused it"},
        {"missing dependency", FAKE_PLUGIN_MISSING_DEPENDENCY, PluginLoadFailure::dependencyMissing,
         "libstandin_fake_dependency.so"},
        {"no entry point", FAKE_PLUGIN_WITHOUT_ENTRY, PluginLoadFailure::entryPointMissing, "it exports no PluginMain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);

        const PluginModule module(c.path);

        EXPECT_FALSE(module.isLoaded());
        EXPECT_EQ(module.entryPoint(), nullptr);
        EXPECT_EQ(module.error().kind, c.failure);
        EXPECT_NE(module.error().message.find(c.path), std::string::npos) << module.error().message;
        EXPECT_NE(module.error().message.find(c.explanation), std::string::npos) << module.error().message;
    }
}

// A file with these first bytes, for as long as the test runs.
class BinaryFile {
public:
    explicit BinaryFile(const std::string& head)
        : path((std::filesystem::path(::testing::TempDir()) / ("binary-" + std::to_string(std::random_device()())))
                   .string()) {
        std::ofstream(path, std::ios::binary) << head << std::string(60, '\0');
    }
    ~BinaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    const std::string path;
};

// The loader would say no more than that these are no libraries; the first
// bytes tell what they are and what to do instead. The platform's own kind
// still goes to its loader, which refuses these for their garbage body.
TEST(PluginModuleTest, ABinaryForAnotherSystemSaysWhatToDoInstead) {
    struct Expected {
        PluginLoadFailure failure;
        std::string explanation;
    };
    const Expected refused{PluginLoadFailure::notLoadable, "the loader refused it"};
    const Expected windowsDLL{PluginLoadFailure::foreignBinary,
                              "a Windows DLL: run lmhost.exe under Wine (see docs/lmhost.md)"};
#if defined(__APPLE__)
    const Expected machO = refused;
#else
    const Expected machO{PluginLoadFailure::foreignBinary,
                         "a macOS executable: pass the bundle folder Quayline.plugin, whose Info.plist names it"};
#endif
    const std::pair<const char*, Expected> cases[] = {
        {"MZ\x90", windowsDLL},
        // 64-bit Mach-O as an Intel or Arm Mac stores it, then in big-endian
        // order, then a universal binary.
        {"\xCF\xFA\xED\xFE", machO},
        {"\xFE\xED\xFA\xCF", machO},
        {"\xCA\xFE\xBA\xBE", machO},
        // Too short to tell.
        {"M", refused},
    };
    for (const auto& [head, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(head)));
        const BinaryFile binary(head);

        const PluginModule module(binary.path);

        EXPECT_FALSE(module.isLoaded());
        EXPECT_EQ(module.error().kind, expected.failure);
        EXPECT_EQ(
            module.error().message.rfind("cannot load the plug-in " + binary.path + ": " + expected.explanation, 0), 0u)
            << module.error().message;
    }
}

TEST(PluginModuleTest, LoadedPluginOffersItsEntryPointUntilUnloaded) {
    PluginModule module(FAKE_PLUGIN);
    ASSERT_TRUE(module.isLoaded()) << module.error().message;
    EXPECT_FALSE(module.error().failed());
    EXPECT_NE(module.entryPoint(), nullptr);

    PluginModule moved(std::move(module));
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test.
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.entryPoint(), nullptr);
    ASSERT_TRUE(moved.isLoaded());

    moved.unload();
    EXPECT_FALSE(moved.isLoaded());
    EXPECT_EQ(moved.entryPoint(), nullptr);
    EXPECT_FALSE(moved.resident()) << "the fake plug-in does not pin itself";
}

void recordDispatchedType(const cflx::event::Event* event, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(event->eventType);
}

// The plug-in binds to the bus library the tests use, so both see one bus.
TEST(PluginModuleTest, FakePluginRunsAgainstBothStandIns) {
    ConfluxControlReset();
    std::vector<std::string> dispatched;
    ConfluxControlObserveDispatches(recordDispatchedType, &dispatched);
    const PluginModule module(FAKE_PLUGIN);
    ASSERT_TRUE(module.isLoaded()) << module.error().message;
    Host host;

    EXPECT_EQ(host.startup(module.entryPoint()), 0);
    host.fireIdle();
    const cflx::event::Event ping{"standin.fake.Ping", 0, "TEST", "test.extension", ""};
    EXPECT_EQ(DispatchEvent(&ping), 0);
    EXPECT_EQ(host.shutdown(module.entryPoint()), 0);

    EXPECT_EQ(ConfluxControlSubscriberCount("standin.fake.Ping"), 1);
    EXPECT_EQ(dispatched, (std::vector<std::string>{"standin.fake.Ping", "standin.fake.Pong"}));
    EXPECT_TRUE(host.installedNotifiers().empty());
    EXPECT_EQ(host.finishRun(), std::vector<std::string>{});
    ConfluxControlReset();
}

}  // namespace

// The JSON Lines transcript: one object per line, texts byte for byte.
#include <gtest/gtest.h>

#include <sstream>

#include "JsonLinesRenderer.h"
#include "TextRenderer.h"

namespace {

TEST(JsonLinesRendererTest, WritesEveryByteOfATextAsItsOwnCodePoint) {
    EXPECT_EQ(JsonLinesRenderer::quoted("a\"b\\c\n\t\r\x01\x7F\xC3\xA9"), R"("a\"b\\c\n\t\r\u0001\u007f\u00c3\u00a9")");
}

TEST(JsonLinesRendererTest, WritesACallWithAllItsFields) {
    std::ostringstream out;
    // The second constructor argument is the quiet flag; false keeps every record, so this call
    // record is written.
    JsonLinesRenderer renderer(out, false);
    const cflx::event::Event event{"com.corvane.lumetra.events.CppEvent", 0, "LMTR", nullptr, "<e id=\"7\"/>"};
    // pluginDispatch makes a call record from the plug-in to the bus, and the scenario line is set
    // on it afterwards. The null sender extension comes out as JSON null, not an empty string, and
    // the delivery mode is a bare integer.
    TranscriptEntry entry = TranscriptEntry::pluginDispatch(&event);
    entry.line = 12;
    renderer.entry(entry);
    EXPECT_EQ(out.str(),
              "{\"record\":\"call\",\"line\":12,\"from\":\"plug-in\",\"to\":\"bus\",\"call\":\"DispatchEvent\","
              "\"eventType\":\"com.corvane.lumetra.events.CppEvent\",\"payload\":\"<e id=\\\"7\\\"/>\","
              "\"senderApp\":\"LMTR\",\"senderExtension\":null,\"deliveryMode\":0}\n");
}

// A failure names its scenario as an error does, also when quiet has left
// out the start record that names it.
TEST(JsonLinesRendererTest, QuietKeepsOnlyFailuresViolationsWarningsAndErrors) {
    std::ostringstream out;
    // Quiet mode: the start, step and summary records below are dropped, while the warning,
    // failure, violation and error records are kept.
    JsonLinesRenderer renderer(out, true);
    renderer.warning("s.lmh", 2, "it may be a slip");
    renderer.start("s.lmh", "Quayline.so");
    renderer.step(3, "ping");
    renderer.summary(RunOutcome{});
    // A failure takes no scenario argument, yet its record names s.lmh: the renderer keeps the
    // name given to start even though quiet dropped the start record.
    renderer.failure(RunFailure{3, "it failed", "bus x \"\"", "nothing"});
    renderer.violation("the action-control suite was never returned");
    // An empty scenario and a line of 0 are written as JSON null rather than as "" and 0.
    renderer.error("", 0, "cannot load the plug-in x.so: no such file");
    EXPECT_EQ(out.str(),
              "{\"record\":\"warning\",\"scenario\":\"s.lmh\",\"line\":2,\"message\":\"it may be a slip\"}\n"
              "{\"record\":\"failure\",\"scenario\":\"s.lmh\",\"line\":3,\"message\":\"it failed\","
              "\"expected\":\"bus x \\\"\\\"\",\"actual\":\"nothing\"}\n"
              "{\"record\":\"violation\",\"message\":\"the action-control suite was never returned\"}\n"
              "{\"record\":\"error\",\"scenario\":null,\"line\":null,\"message\":\"cannot load the plug-in x.so: no "
              "such file\"}\n");
}

// The summary's passed is what the exit status says: skipped lines make it 2.
TEST(JsonLinesRendererTest, ASummaryWithSkippedLinesHasNotPassed) {
    std::ostringstream out;
    JsonLinesRenderer renderer(out, false);
    RunOutcome outcome;
    outcome.steps = 2;
    // With no failures and no violations, one skipped line is still enough to make passed false in
    // the record below.
    outcome.skippedLines = 1;
    renderer.summary(outcome);
    EXPECT_EQ(out.str(),
              "{\"record\":\"summary\",\"passed\":false,\"steps\":2,\"expectationsHeld\":0,\"failures\":0,"
              "\"violations\":0,\"skippedLines\":1}\n");
}

TEST(TextRendererTest, PutsFailuresOnTheErrorStreamAndQuietDropsTheRest) {
    std::ostringstream out;
    std::ostringstream err;
    // Records are split over two streams, an output and an error stream; true makes the renderer
    // quiet.
    TextRenderer renderer(out, err, true);
    renderer.start("s.lmh", "Quayline.so");
    renderer.step(3, "ping");
    renderer.failure(RunFailure{3, "it failed", "bus x \"\"", "nothing"});
    renderer.violation("the suite was never returned");
    renderer.error("s.lmh", 4, "unknown command 'pong'");
    renderer.error("", 0, "cannot load the plug-in x.so: no such file");
    renderer.warning("s.lmh", 5, "it may be a slip");
    renderer.summary(RunOutcome{});
    // Everything quiet keeps goes to the error stream, so the output stream gets nothing at all.
    EXPECT_EQ(out.str(), "");
    // A failure is prefixed scenario:line, with its expected and actual texts indented and lined
    // up. A violation and an error without a scenario get the lmhost: prefix, and a warning adds
    // warning: after its location.
    EXPECT_EQ(err.str(),
              "s.lmh:3: it failed\n  expected: bus x \"\"\n  actual:   nothing\n"
              "lmhost: host contract violated: the suite was never returned\n"
              "s.lmh:4: unknown command 'pong'\n"
              "lmhost: cannot load the plug-in x.so: no such file\n"
              "s.lmh:5: warning: it may be a slip\n");
}

}  // namespace

// The streaming trace writer leaves a whole document however the session
// ends: finished while other threads still write, finished twice, or only
// destroyed; and it says so when its file cannot be made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/tools/TraceChecker.h"
#include "tests/tools/TraceFile.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace {

using KivTest::TraceFile;
using nlohmann::json;

// Four threads write to one writer while the main thread finishes it, and the file must still
// parse and keep the rules.
TEST_F(TraceFile, FinishedWhileThreadsWriteIsAWholeTraceThatKeepsTheRules)
{
    KivNodeSim::TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file, &error)) << error;
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string track = "host " + std::to_string(256 + t);
            // Each thread has its own track, and a slice lasts 600'000 of a 1'000'000 step, so
            // slices on a track never overlap and a breach would come from the writer.
            for (KivNodeSim::Clock at = 0; at < 400'000'000; at += 1'000'000) {
                writer.Complete(track, "process request", "request", at, at + 600'000, {{"frame", at}});
                writer.Instant(track, "flush", "mark", at + 700'000);
                writer.Counter(track, "node own time " + std::to_string(256 + t), "us", at + 600'000, 1.5);
                ++written;
            }
        });
    }
    // Waits until 100 rounds are written so that Finish has events to close over. The threads have
    // 1600 rounds in all, so the count is sure to be reached.
    while (written < 100) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(writer.Finish(&error)) << error;
    for (std::thread& thread : threads) {
        thread.join();
    }
    const json trace = Parsed();
    // Parsed does not throw on broken JSON but returns a discarded value, so a truncated file
    // shows up here.
    ASSERT_FALSE(trace.is_discarded());
    EXPECT_GE(trace["traceEvents"].size(), 100u);
    EXPECT_EQ(KivTest::TraceBreaches(trace), std::vector<std::string>{});
    // Finished is finished: again is harmless and writes nothing more.
    EXPECT_TRUE(writer.Finish(&error));
    writer.Complete("host 256", "late", "request", 0, 1);
    // The late event must leave the parsed document unchanged.
    EXPECT_EQ(Parsed(), trace);
}

TEST_F(TraceFile, DestroyedUnfinishedIsAWholeTrace)
{
    {
        KivNodeSim::TraceWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(file, &error)) << error;
        // The writer's clock runs a thousand times finer than the file's: 1'000 to 9'000 is read
        // back below as ts 1 and dur 8.
        writer.Complete("host control", "stream on", "host", 1'000, 9'000);
    }
    const json trace = Parsed();
    ASSERT_FALSE(trace.is_discarded());
    EXPECT_EQ(KivTest::TraceBreaches(trace), std::vector<std::string>{});
    ASSERT_EQ(trace["traceEvents"].back()["name"], "stream on");
    EXPECT_EQ(trace["traceEvents"].back()["ts"], 1);
    EXPECT_EQ(trace["traceEvents"].back()["dur"], 8);
}

TEST_F(TraceFile, AFileThatCannotBeMadeIsAnError)
{
    KivNodeSim::TraceWriter writer;
    std::string error;
    const std::string missing = (file.parent_path() / "no-such-folder" / "trace.json").string();
    EXPECT_FALSE(writer.Open(missing, &error));
    // rfind from position 0 tests for a prefix, so the message must begin with the path, and what
    // follows it is left open.
    EXPECT_EQ(error.rfind(missing + ": cannot be written", 0), 0u) << error;
    EXPECT_FALSE(writer.IsOpen());
}

} // namespace

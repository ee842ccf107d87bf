// Which sinks take a node message: the host log's switch for its level
// decides whether it is written at all, the system-log switch and the
// Android log's own priority filter whether "ChiX" takes it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature/node/KIVNode/KIVNodeLog.h"
#include "sim/host/SimHostLog.h"
#include "tests/support/NodeLog.h"

namespace {

using KivTest::NodeLevel;

struct SinkCase {
    const char* name;
    uint32_t levels;
    uint32_t systemLog;
    int androidMinimum; // the Android log's minimum priority
    int android;        // "ChiX" lines expected for one INFO message
    int host;           // "ChiHost" lines
};

void WriteOneInfo()
{
    KIV_LOG_INFO("message %d of %s", 7, "seven");
}

TEST(KIVNodeLogTest, AMessageGoesToTheSinksThatTakeItAndToNoOther)
{
    const SinkCase cases[] = {
        {"every level on", ChiLogAllLevels, 1, ANDROID_LOG_VERBOSE, 1, 1},
        {"as a phone ships: info off", ChiLogShippedLevels, 1, ANDROID_LOG_VERBOSE, 0, 0},
        {"system log off", ChiLogAllLevels, 0, ANDROID_LOG_VERBOSE, 0, 1},
        {"the Android log keeps warnings only", ChiLogAllLevels, 1, ANDROID_LOG_WARN, 0, 0},
    };
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        KivTest::LogCapture capture;
        const uint32_t levels    = KivSim::SimHostLog::SetLevels(c.levels);
        const uint32_t systemLog = g_enableSystemLog;
        __atomic_store_n(&g_enableSystemLog, c.systemLog, __ATOMIC_RELAXED);
        (void)__android_log_set_minimum_priority(c.androidMinimum);
        WriteOneInfo();
        __atomic_store_n(&g_enableSystemLog, systemLog, __ATOMIC_RELAXED);
        KivSim::SimHostLog::SetLevels(levels);

        const KivTest::NodeLogCount count =
            KivTest::CountNodeLog(capture, NodeLevel::Info, "WriteOneInfo", "message 7 of seven");
        EXPECT_EQ(count.android, c.android);
        EXPECT_EQ(count.host, c.host);
        EXPECT_EQ(capture.All().size(), static_cast<size_t>(c.android + c.host));
    }
}

// The function a helper reports for, known only when the line runs.
const char* HiddenOperation()
{
    const char* name = "OnBehalf";
    asm volatile("" : "+r"(name));
    return name;
}

struct LineCase {
    const char* name;
    std::string message;
    bool asCaller;  // written under HiddenOperation() instead of its own function
    bool withWidth; // behind a conversion with width and precision: "  3.14 <message>"
};

void WriteOneWarn(const LineCase& c)
{
    if (c.withWidth) {
        KIV_LOG_WARN("%6.2f %s", 3.14159, c.message.c_str());
    } else if (c.asCaller) {
        KIV_LOG_WARN_AS(HiddenOperation(), "%s", c.message.c_str());
    } else {
        KIV_LOG_WARN("%s", c.message.c_str());
    }
}

// What each sink keeps of "<start><message>": the message cut at 1023
// characters of its own, then the whole line, line feed included, at 1023.
std::string Cut(const std::string& start, const std::string& message, const char* end)
{
    return (start + message.substr(0, 1023) + end).substr(0, 1023);
}

TEST(KIVNodeLogTest, BothSinksReadTheMessageUnderTheirOwnStartCutWhereTheAndroidLogCutsALine)
{
    const LineCase cases[] = {
        {"short", "frame 12 of 30", false, false},
        {"under a caller's name", "frame 12 of 30", true, false},
        {"just under the cut", std::string(960, 'a'), false, false},
        {"longer than a line", std::string(1100, 'b') + "tail", false, false},
        {"a format the formatter leaves to vsnprintf", "frame 12 of 30", false, true},
        {"the same, longer than a line", std::string(1100, 'c'), false, true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        KivTest::NodeLogCapture capture;
        WriteOneWarn(c);
        const std::vector<KivTest::LogLine> android = capture.WithTag("ChiX");
        const std::vector<KivTest::LogLine> host    = capture.WithTag("ChiHost");
        ASSERT_EQ(android.size(), 1u);
        ASSERT_EQ(host.size(), 1u);
        EXPECT_EQ(android[0].priority, ANDROID_LOG_WARN);
        EXPECT_EQ(host[0].priority, ANDROID_LOG_WARN);

        // Both name the same place: "[ChiNode] <file>:<line> ".
        const std::string& chiX = android[0].message;
        const size_t placeEnd   = chiX.find(' ', chiX.find(':'));
        ASSERT_NE(placeEnd, std::string::npos);
        const std::string place    = chiX.substr(7, placeEnd + 1 - 7);
        const std::string function = c.asCaller ? "OnBehalf" : "WriteOneWarn";
        EXPECT_TRUE(KivTest::IsNodeLine(place, "[ChiNode] ", " ")) << place;
        const std::string message = c.withWidth ? "  3.14 " + c.message : c.message;
        EXPECT_EQ(chiX, Cut("[ WARN]" + place + function + "() ", message, "\n"));
        EXPECT_EQ(host[0].message, Cut("W " + place + function + "() ", message, ""));
    }
}

TEST(KIVNodeLogTest, TheHostLogStartsWithWhatAPhoneShips)
{
    EXPECT_EQ(KivSim::SimHostLog::Levels(), ChiLogLevelError | ChiLogLevelWarn);
    uint32_t levels = 0;
    ASSERT_TRUE(KivSim::LevelsFromName("info", &levels));
    EXPECT_EQ(levels, ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo);
    EXPECT_FALSE(KivSim::LevelsFromName("loud", &levels));
}

} // namespace

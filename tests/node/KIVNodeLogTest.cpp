// Which sinks take a node message: the host log's switch for its level
// decides whether it is written at all, the system-log switch and the
// Android log's own priority filter whether "ChiX" takes it too.
#include <gtest/gtest.h>

#include <string>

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

TEST(KIVNodeLogTest, TheHostLogStartsWithWhatAPhoneShips)
{
    EXPECT_EQ(KivSim::SimHostLog::Levels(), ChiLogLevelError | ChiLogLevelWarn);
    uint32_t levels = 0;
    ASSERT_TRUE(KivSim::LevelsFromName("info", &levels));
    EXPECT_EQ(levels, ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo);
    EXPECT_FALSE(KivSim::LevelsFromName("loud", &levels));
}

} // namespace

// The observer the node's weak reference resolves to in every process that
// loads the stand-in framework.
#include "sim/framework/SimWaitPoints.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/KivThreadSafety.h"

namespace KivSim {

namespace {

// One condition variable serves all points, so a waiter can be woken by a report of some other
// point and must check its own count again.
struct WaitPointRecord {
    KivMutex mutex;
    std::condition_variable changed;
    std::map<std::string, uint32_t> counts KIV_GUARDED_BY(mutex);
};

WaitPointRecord& Record()
{
    static WaitPointRecord record;
    return record;
}

} // namespace

// Uses find so that asking about a point never reported adds no entry.
uint32_t SimWaitPoints::Reached(const std::string& point)
{
    WaitPointRecord& record = Record();
    KivLock lock(record.mutex);
    const auto found = record.counts.find(point);
    return found != record.counts.end() ? found->second : 0;
}

bool SimWaitPoints::WaitReached(const std::string& point, uint32_t count, std::chrono::milliseconds limit)
{
    WaitPointRecord& record = Record();
    // Fixed once, before the loop, so wakeups for other points do not stretch the limit.
    const auto deadline     = std::chrono::steady_clock::now() + limit;
    KivLock lock(record.mutex);
    while (record.counts[point] < count) {
        if (record.changed.wait_until(lock.Native(), deadline) == std::cv_status::timeout) {
            // The last report may arrive just as the wait times out, so the count decides, not the
            // timeout.
            return record.counts[point] >= count;
        }
    }
    return true;
}

void SimWaitPoints::Clear()
{
    WaitPointRecord& record = Record();
    KivLock lock(record.mutex);
    record.counts.clear();
}

} // namespace KivSim

extern "C" void KivSimReachedWaitPoint(const char* point)
{
    KivSim::WaitPointRecord& record = KivSim::Record();
    {
        KivLock lock(record.mutex);
        ++record.counts[point];
    }
    // Sent after the lock is released, so woken threads need not wait for this one. It must reach
    // all waiters, as they may wait for different points or counts.
    record.changed.notify_all();
}

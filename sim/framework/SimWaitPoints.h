#pragma once
// SimWaitPoints: the observer of the node's wait points (platform/KivWaitPoint.h).
// The node reports a point when one of its threads is about to wait where no
// stand-in is called (for stream on, for the request slot, for a frame's
// holder) or when a monitored transform has outlasted its limit; tests wait
// here for the point instead of for a log line, then take the step that the
// wait is for. It lives in libkivfw-sim.so, which every node library and
// test links, so one record serves the node, the frame and the tests.
//
// API (namespace KivSim, all static, thread-safe)
//   SimWaitPoints::Reached(point)                how often the point was reported
//   SimWaitPoints::WaitReached(point, count, limit)
//                                                true once it was reported `count` times
//                                                since the last Clear; false after `limit`
//                                                (a guard against a hung test, not a timing)
//   SimWaitPoints::Clear()                       forgets every count (SimFramework::Reset does)
//
// The points the node reports:
//   "stream-on wait"        a request is about to wait for stream on, holding m_streamMutex
//   "request slot wait"     a request is about to wait for the one in progress, holding
//                           m_processMutex
//   "monitored transform late"  a monitored transform outlasted its limit; the pool's flush
//                           that waits for it comes next
//   "frame invalidation wait"   an invalidation is about to wait for the frame's holder,
//                           holding the frame's control mutex
#include <chrono>
#include <cstdint>
#include <string>

namespace KivSim {

class SimWaitPoints {
public:
    static uint32_t Reached(const std::string& point);
    static bool WaitReached(const std::string& point, uint32_t count = 1,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    static void Clear();
};

} // namespace KivSim

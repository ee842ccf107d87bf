#pragma once
// One ordered record of a session across both stand-ins and the node's log:
// every call of the host's function table and every host callback into the
// node (stand-in host), every call the node makes into the framework, the
// database, the extension module and the camera-buffer library, every
// callback the framework makes into the node (stand-in framework), and every
// line the node writes to the Android log. Entries take their place under
// one mutex, so their order is the order in which they happened, whichever
// thread they came from; a test can check an order across the two stand-ins.
//
// Off by default: while off, a call site costs one atomic load and records
// nothing. It lives in libkivfw-sim.so, so the host (a static library of the
// test or tool) and the framework share the one instance of the process.
//
// API (namespace KivSim, all static, thread-safe)
//   SimTimeline::Start()          clears, switches recording on and installs an
//                                 Android logger that records the node's lines
//                                 (tag "ChiX"; other tags are dropped); the logger
//                                 replaces any other, so a test uses either this or
//                                 a LogCapture
//   SimTimeline::Stop()           switches recording off and gives the Android log
//                                 back to its default stderr logger and to the
//                                 minimum priority Start found
//   SimTimeline::Entries()        what was recorded, in order
//   SimTimeline::Note(source, format, ...)   records one entry (call sites in the stand-ins)
//
// Entry texts: "<component>.<Operation> <arguments>", for example
// "host.GetMetadata tag=0x8000e0010 number=5 found=1", "framework.bridge.TransformFrame
// instance=256 frame=1005", "framework.db.SetUint32 key=0x8431"; node log lines are
// kept as the node wrote them.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace KivSim {

struct TimelineEntry {
    enum class Source { Host, Framework, NodeLog };
    uint64_t sequence = 0;
    Source source     = Source::Host;
    std::thread::id thread;
    std::string text;
};

class SimTimeline {
public:
    static void Start();
    static void Stop();
    static bool Recording() { return s_recording.load(std::memory_order_relaxed); }
    static std::vector<TimelineEntry> Entries();

    static void Note(TimelineEntry::Source source, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void NoteText(TimelineEntry::Source source, std::string text);

private:
    static std::atomic<bool> s_recording;
};

} // namespace KivSim

// Call-site helpers: the arguments are not evaluated while the timeline is off.
#define KIVSIM_NOTE_HOST(...)                                                                                \
    do {                                                                                                     \
        if (::KivSim::SimTimeline::Recording()) {                                                            \
            ::KivSim::SimTimeline::Note(::KivSim::TimelineEntry::Source::Host, __VA_ARGS__);                 \
        }                                                                                                    \
    } while (0)
#define KIVSIM_NOTE_FRAMEWORK(...)                                                                           \
    do {                                                                                                     \
        if (::KivSim::SimTimeline::Recording()) {                                                            \
            ::KivSim::SimTimeline::Note(::KivSim::TimelineEntry::Source::Framework, __VA_ARGS__);            \
        }                                                                                                    \
    } while (0)

#include "sim/framework/SimTimeline.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/KivThreadSafety.h"
#include "platform/android/Android.h"

namespace KivSim {

namespace {

// m_mutex guards every field; entries are appended in the order the mutex is taken.
struct TimelineState {
    KivMutex mutex;
    uint64_t next KIV_GUARDED_BY(mutex) = 0;
    std::vector<TimelineEntry> entries KIV_GUARDED_BY(mutex);
};

TimelineState& Timeline()
{
    // Never destroyed: framework threads may still note something while the process exits.
    static TimelineState* state = new TimelineState();
    return *state;
}

void RecordNodeLine(const struct __android_logger_data* data, const char* message)
{
    if (data == nullptr || data->tag == nullptr || std::strcmp(data->tag, "ChiX") != 0 ||
        message == nullptr) {
        return;
    }
    std::string line(message);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    SimTimeline::NoteText(TimelineEntry::Source::NodeLog, std::move(line));
}

} // namespace

std::atomic<bool> SimTimeline::s_recording{false};

namespace {
// What Start found, so that Stop leaves the process's log threshold as it was.
std::atomic<int32_t> g_priorityBeforeStart{ANDROID_LOG_DEFAULT};
} // namespace

void SimTimeline::Start()
{
    {
        KivLock lock(Timeline().mutex);
        Timeline().entries.clear();
        Timeline().next = 0;
    }
    const int32_t before = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    if (!s_recording.load()) {
        g_priorityBeforeStart.store(before);
    }
    __android_log_set_logger(&RecordNodeLine);
    s_recording.store(true);
}

void SimTimeline::Stop()
{
    s_recording.store(false);
    __android_log_set_logger(&__android_log_stderr_logger);
    __android_log_set_minimum_priority(g_priorityBeforeStart.load());
}

std::vector<TimelineEntry> SimTimeline::Entries()
{
    KivLock lock(Timeline().mutex);
    return Timeline().entries;
}

void SimTimeline::NoteText(TimelineEntry::Source source, std::string text)
{
    if (!Recording()) {
        return;
    }
    KivLock lock(Timeline().mutex);
    TimelineEntry entry;
    entry.sequence = Timeline().next++;
    entry.source   = source;
    entry.thread   = std::this_thread::get_id();
    entry.text     = std::move(text);
    Timeline().entries.push_back(std::move(entry));
}

void SimTimeline::Note(TimelineEntry::Source source, const char* format, ...)
{
    if (!Recording()) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // A longer text is cut at the buffer; the entry still takes its place.
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NoteText(source, text);
}

} // namespace KivSim

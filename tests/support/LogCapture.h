#pragma once
// The test boundary of the Android log: records every line written while an
// instance is alive. Only one capture may be active at a time; the logger is
// process-wide. Suites that need a parsed view (node lines, frame lines)
// build it on top of this one.
//
// Thread-safe: lines may arrive from any thread; Mutex() guards Lines().
// Tests read the lines after the fact and never wait for one: what a test
// waits for is what the stand-ins record.
#include <mutex>
#include <string>
#include <vector>

#include "platform/android/Android.h"

namespace KivTest {

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

class LogCapture {
public:
    LogCapture()
    {
        Clear();
        m_previousMinimum = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        __android_log_set_logger(&LogCapture::Record);
    }
    ~LogCapture()
    {
        __android_log_set_logger(&__android_log_stderr_logger);
        __android_log_set_minimum_priority(m_previousMinimum);
    }
    LogCapture(const LogCapture&)            = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line, in order.
    std::vector<LogLine> All() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }

    // The lines written under one tag, in order.
    std::vector<LogLine> WithTag(const std::string& tag) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<LogLine> found;
        for (const LogLine& line : Lines()) {
            if (line.tag == tag) {
                found.push_back(line);
            }
        }
        return found;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }

private:
    static void Record(const struct __android_logger_data* data, const char* message)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Guarded by Mutex().
    static std::vector<LogLine>& Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }

    int m_previousMinimum = ANDROID_LOG_DEFAULT;
};

} // namespace KivTest

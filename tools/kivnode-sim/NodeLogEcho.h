#pragma once
// What of the node's log the tool prints on stderr. The node writes each
// message twice, to the host log ("ChiHost") and to the Android log ("ChiX");
// the tool prints the Android line only, so every message appears once. Lines
// of the frame library ("KivFrame") are printed by the same rule.
//
// Thread-safe: node, framework and pool threads log concurrently.
#include <cstdint>
#include <mutex>

#include "platform/android/Android.h"

namespace KivNodeSim {

enum class EchoMode {
    Quiet,     // nothing
    Problems,  // warnings and errors: the first kShownPerLevel of each, then a count at the end
    Everything // every line the host's log switches let through
};

class NodeLogEcho {
public:
    static constexpr uint32_t kShownPerLevel = 5;

    static void Configure(EchoMode mode);

    // Prints the line if the mode wants it.
    static void Offer(int priority, const char* tag, const char* message);

    // A logger for __android_log_set_logger that only prints, for the
    // commands that keep no record of the node's lines.
    static void Logger(const struct __android_logger_data* data, const char* message);

    // One line saying how many warnings and errors were not shown, if any.
    static void PrintHeldBack();

private:
    static NodeLogEcho& Instance();

    std::mutex m_mutex;
    EchoMode m_mode     = EchoMode::Problems;
    uint32_t m_warnings = 0; // seen in Problems mode
    uint32_t m_errors   = 0;
};

} // namespace KivNodeSim

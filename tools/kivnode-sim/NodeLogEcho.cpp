/*
 * Filters log lines on their way to stderr through one process-wide object. Offer decides by mode,
 * tag and priority whether a line is printed, and counts warnings and errors in Problems mode.
 * PrintHeldBack later reports the surplus from those counters, so it belongs after the last
 * logging and before the next Configure, which sets them to zero.
 */
#include "tools/kivnode-sim/NodeLogEcho.h"

#include <cstdio>
#include <cstring>

namespace KivNodeSim {

NodeLogEcho& NodeLogEcho::Instance()
{
    // Never destroyed: node threads may still log while the process exits.
    static NodeLogEcho* echo = new NodeLogEcho();
    return *echo;
}

void NodeLogEcho::Configure(EchoMode mode)
{
    NodeLogEcho& echo = Instance();
    std::lock_guard<std::mutex> lock(echo.m_mutex);
    echo.m_mode     = mode;
    echo.m_warnings = 0;
    echo.m_errors   = 0;
}

void NodeLogEcho::Offer(int priority, const char* tag, const char* message)
{
    if (message == nullptr || (tag != nullptr && std::strcmp(tag, "ChiHost") == 0)) {
        return;
    }
    NodeLogEcho& echo = Instance();
    {
        std::lock_guard<std::mutex> lock(echo.m_mutex);
        if (echo.m_mode == EchoMode::Quiet) {
            return;
        }
        if (echo.m_mode == EchoMode::Problems) {
            if (priority < ANDROID_LOG_WARN) {
                return;
            }
            // Fatal lines count as errors too. Counting goes on past the limit: of 8 warnings 5
            // are printed, and PrintHeldBack reports the other 3.
            uint32_t& seen = priority >= ANDROID_LOG_ERROR ? echo.m_errors : echo.m_warnings;
            if (++seen > kShownPerLevel) {
                return;
            }
        }
    }
    // Printing happens after the lock is released, so a slow stderr does not hold up other threads
    // at the mutex. A newline is added only where the message lacks one.
    const size_t length = std::strlen(message);
    (void)std::fprintf(stderr, "%s: %s%s", tag != nullptr ? tag : "", message,
                       (length != 0 && message[length - 1] == '\n') ? "" : "\n");
}

void NodeLogEcho::Logger(const struct __android_logger_data* data, const char* message)
{
    // A null record gets priority 0, which Problems mode drops.
    Offer(data != nullptr ? data->priority : 0, data != nullptr ? data->tag : nullptr, message);
}

void NodeLogEcho::PrintHeldBack()
{
    NodeLogEcho& echo = Instance();
    std::lock_guard<std::mutex> lock(echo.m_mutex);
    const uint32_t warnings = echo.m_warnings > kShownPerLevel ? echo.m_warnings - kShownPerLevel : 0;
    const uint32_t errors   = echo.m_errors > kShownPerLevel ? echo.m_errors - kShownPerLevel : 0;
    if (warnings + errors != 0) {
        (void)std::fprintf(stderr,
                           "kivnode-sim: %u further node warning and %u further error lines not shown "
                           "(--verbose shows every line)\n",
                           warnings, errors);
    }
}

} // namespace KivNodeSim

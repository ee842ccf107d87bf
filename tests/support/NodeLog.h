#pragma once
// Matching the node's messages in both of its sinks: the Android log under
// "ChiX" ("[ERROR][ChiNode] <file>:<line> Function() message\n") and the host
// log, which the stand-in host writes under "ChiHost"
// ("E [ChiNode] <file>:<line> Function() message"). A message is matched by
// its level, the function name it is written under and its text; where the
// code sits (file and line) is not part of what the node promises, so it is
// only checked to be there.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/chi/ChiLog.h"
#include "sim/host/SimHostLog.h"
#include "tests/support/LogCapture.h"

namespace KivTest {

// Every level of the host's log switched on for as long as it lives, so that
// a test sees the node's lines of every level; the levels before it come back
// afterwards.
class AllNodeLevels {
public:
    AllNodeLevels() : m_levels(KivSim::SimHostLog::SetLevels(ChiLogAllLevels)) {}
    ~AllNodeLevels() { KivSim::SimHostLog::SetLevels(m_levels); }
    AllNodeLevels(const AllNodeLevels&)            = delete;
    AllNodeLevels& operator=(const AllNodeLevels&) = delete;

private:
    uint32_t m_levels;
};

// A capture of the Android log that sees the node's lines of every level.
class NodeLogCapture : public LogCapture {
private:
    AllNodeLevels m_levels;
};

enum class NodeLevel { Error, Warn, Info, Debug, Verbose };

struct NodeLevelForm {
    const char* prefix;
    const char* letter;
    int priority;
};

inline NodeLevelForm FormOf(NodeLevel level)
{
    switch (level) {
    case NodeLevel::Error:
        return {"[ERROR]", "E", 6};
    case NodeLevel::Warn:
        return {"[ WARN]", "W", 5};
    case NodeLevel::Info:
        return {"[ INFO]", "I", 4};
    case NodeLevel::Debug:
        return {"[DEBUG]", "D", 3};
    case NodeLevel::Verbose:
        return {"[VERBOSE]", "V", 4};
    }
    return {"", "", 0};
}

inline bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool StartsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// "<head><file>:<line><tail>", where the file is a base name: no folder, no spaces.
inline bool IsNodeLine(const std::string& text, const std::string& head, const std::string& tail)
{
    if (text.size() < head.size() + tail.size() || !StartsWith(text, head) || !EndsWith(text, tail)) {
        return false;
    }
    const std::string place = text.substr(head.size(), text.size() - head.size() - tail.size());
    const size_t colon      = place.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == place.size() ||
        place.find(' ') != std::string::npos || place.find('/') != std::string::npos) {
        return false;
    }
    for (size_t i = colon + 1; i < place.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(place[i])) == 0) {
            return false;
        }
    }
    return true;
}

// How many times the message was written in each sink, with the exact level
// form, function and text.
struct NodeLogCount {
    int android = 0;
    int host    = 0;
};

inline NodeLogCount CountNodeLog(const LogCapture& capture, NodeLevel level, const std::string& function,
                                 const std::string& message)
{
    const NodeLevelForm form = FormOf(level);
    NodeLogCount count;
    const std::string tail = " " + function + "() " + message;
    for (const LogLine& line : capture.WithTag("ChiX")) {
        if (line.priority == form.priority &&
            IsNodeLine(line.message, std::string(form.prefix) + "[ChiNode] ", tail + "\n")) {
            ++count.android;
        }
    }
    for (const LogLine& line : capture.WithTag("ChiHost")) {
        if (line.priority == form.priority &&
            IsNodeLine(line.message, std::string(form.letter) + " [ChiNode] ", tail)) {
            ++count.host;
        }
    }
    return count;
}

// True when the message went exactly once to each sink.
inline bool LoggedOnceInBothSinks(const LogCapture& capture, NodeLevel level, const std::string& function,
                                  const std::string& message)
{
    const NodeLogCount count = CountNodeLog(capture, level, function, message);
    return count.android == 1 && count.host == 1;
}

} // namespace KivTest

#pragma once
// Matching the node's messages in both of its sinks: the Android log under
// "ChiX" ("[ERROR][ChiNode] File.cpp:123 Function() message\n") and the host
// log, which the stand-in host writes under "ChiHost"
// ("E [ChiNode] File.cpp:123 Function() message").
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace KivTest {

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

// How many times the message was written in each sink, with the exact level
// form, file, function and text (the line number is not compared).
struct NodeLogCount {
    int android = 0;
    int host    = 0;
};

inline NodeLogCount CountNodeLog(const LogCapture& capture, NodeLevel level, const std::string& file,
                                 const std::string& function, const std::string& message)
{
    const NodeLevelForm form = FormOf(level);
    NodeLogCount count;
    const std::string tail = " " + function + "() " + message;
    for (const LogLine& line : capture.WithTag("ChiX")) {
        if (line.priority == form.priority &&
            StartsWith(line.message, std::string(form.prefix) + "[ChiNode] " + file + ":") &&
            EndsWith(line.message, tail + "\n")) {
            ++count.android;
        }
    }
    for (const LogLine& line : capture.WithTag("ChiHost")) {
        if (line.priority == form.priority &&
            StartsWith(line.message, std::string(form.letter) + " [ChiNode] " + file + ":") &&
            EndsWith(line.message, tail)) {
            ++count.host;
        }
    }
    return count;
}

// True when the message went exactly once to each sink.
inline bool LoggedOnceInBothSinks(const LogCapture& capture, NodeLevel level, const std::string& file,
                                  const std::string& function, const std::string& message)
{
    const NodeLogCount count = CountNodeLog(capture, level, file, function, message);
    return count.android == 1 && count.host == 1;
}

} // namespace KivTest

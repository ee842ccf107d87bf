#pragma once
// The rules of the trace-event format that a trace viewer's importer relies
// on to keep every event, checked on a parsed trace file:
// - the JSON object form, with the events in "traceEvents";
// - every event has name, cat, ph, ts, pid and tid of the right kinds;
// - complete events ("X") have a duration of zero or more;
// - on one thread, begin/end events ("B"/"E") are balanced and nest, and any
//   two slices (complete events and begin/end pairs) are either disjoint or
//   one inside the other: a slice that ends after the one it started in is
//   what importers drop;
// - every thread that has events is named by a "thread_name" metadata event;
// - flow events ("s", "t", "f", matched by category, name and id) have one
//   start and one end, steps in between in time, and each lies in a slice of
//   its thread it can bind to (the enclosing one; for an end without
//   "bp":"e", the next one to begin);
// - counter events ("C") carry numbers only;
// - an argument name has one type across the file.
// Answers one line per breach; none for a trace that keeps them all.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace KivTest {

std::vector<std::string> TraceBreaches(const nlohmann::json& trace);

} // namespace KivTest

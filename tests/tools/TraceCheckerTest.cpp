// The trace checker catches each breach of the trace-event rules on a small
// hand-made trace: one valid trace, and a table of changes that each break
// one rule and must yield exactly that one breach.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "tests/tools/TraceChecker.h"

namespace {

using nlohmann::json;

// Fills in all the fields the checker demands. The pid is fixed at 1, so threads in these traces
// differ by tid alone.
json Event(const char* name, const char* phase, int tid, double ts)
{
    return {{"name", name}, {"cat", "test"}, {"ph", phase}, {"ts", ts}, {"pid", 1}, {"tid", tid}};
}

json Complete(const char* name, int tid, double ts, double dur)
{
    json event   = Event(name, "X", tid, ts);
    event["dur"] = dur;
    return event;
}

// Name, category and id are constant, so all points made here belong to one flow. The end is
// marked to bind to the slice around it, not to the next one to begin.
json Flow(const char* phase, int tid, double ts)
{
    json event  = Event("request", phase, tid, ts);
    event["id"] = 7;
    if (std::string(phase) == "f") {
        event["bp"] = "e";
    }
    return event;
}

// The time of 0 is there because the checker wants a "ts" on metadata events too.
json Named(int tid, const char* name)
{
    json event    = Event("thread_name", "M", tid, 0);
    event["args"] = {{"name", name}};
    return event;
}

// Two named threads: a request with a step inside it on one, a begin/end
// pair on the other, a flow between them, a counter.
json ValidTrace()
{
    // The times are chosen to touch the edges of the rules. The request spans 0 to 100, its set-up
    // 10 to 30, and the empty step sits at 30 where the set-up ends. The flow starts at 15 and
    // steps at 20 within the set-up, then ends at 30 inside the transform, which runs from 25 to
    // 40 on the other thread.
    json parent     = Complete("process request", 1, 0, 100);
    parent["args"]  = {{"frame", 5}};
    json counter    = Event("node own time", "C", 1, 100);
    counter["args"] = {{"us", 12.5}};
    return {
        {"traceEvents",
         {Named(1, "host 257"), Named(2, "framework 257"), parent, Complete("request set-up", 1, 10, 20),
          Complete("empty step", 1, 30, 0), Event("transform", "B", 2, 25), Event("transform", "E", 2, 40),
          Flow("s", 1, 15), Flow("t", 1, 20), Flow("f", 2, 30), counter}}};
}

TEST(TraceChecker, AValidTraceHasNoBreach)
{
    EXPECT_EQ(KivTest::TraceBreaches(ValidTrace()), std::vector<std::string>{});
}

// The change edits the event array of a fresh valid trace in place; breach is a part of the text
// expected back.
struct BadTrace {
    const char* what;
    std::function<void(json& events)> change;
    const char* breach;
};

// GoogleTest finds this by its name and argument type and prints the description; otherwise it
// would fall back to dumping the struct's bytes.
void PrintTo(const BadTrace& c, std::ostream* out)
{
    *out << c.what;
}

class TraceCheckerCatches : public ::testing::TestWithParam<BadTrace> {};

TEST_P(TraceCheckerCatches, ExactlyTheBrokenRule)
{
    json trace = ValidTrace();
    GetParam().change(trace["traceEvents"]);
    const std::vector<std::string> breaches = KivTest::TraceBreaches(trace);
    // Stops on any other count, because the next line reads breaches[0]. The whole list is
    // printed, which shows which second rule a change has upset.
    ASSERT_EQ(breaches.size(), 1u) << json(breaches).dump(1);
    EXPECT_NE(breaches[0].find(GetParam().breach), std::string::npos) << breaches[0];
}

// The index of the first event named `name` with phase `phase`.
size_t Find(const json& events, const char* name, const char* phase)
{
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i]["name"] == name && events[i]["ph"] == phase) {
            return i;
        }
    }
    // A function that returns a value cannot use the ASSERT macros, so the failure is recorded and
    // index 0 returned to let the caller go on.
    ADD_FAILURE() << name << " (" << phase << ") is not in the trace";
    return 0;
}

// Each change has to leave the other rules intact. Moving the flow end to 45 puts it past the
// transform's end at 40 but still after the flow's start at 15, so only the binding fails. Moving
// the step to 5 puts it before that start yet inside the request, so only the order fails.
// Spoiling the set-up removes its slice, but the request still encloses the flow points at 15 and
// 20.
INSTANTIATE_TEST_SUITE_P(
    OneBreachEach, TraceCheckerCatches,
    ::testing::Values(
        BadTrace{"partial overlap", [](json& e) { e.push_back(Complete("outputs and copy", 1, 90, 20)); },
                 "\"outputs and copy\" starts inside \"process request\" on thread 1 and ends after it"},
        BadTrace{"an end that began nothing", [](json& e) { e.push_back(Event("transform", "E", 2, 50)); },
                 "ends nothing that began"},
        BadTrace{"a begin that never ends", [](json& e) { e.push_back(Event("deliver", "B", 2, 60)); },
                 "\"deliver\" (B) on thread 2 never ends"},
        BadTrace{"an end of another name", [](json& e) { e[Find(e, "transform", "E")]["name"] = "detect"; },
                 "\"detect\" (E) ends \"transform\" (B)"},
        BadTrace{"negative duration", [](json& e) { e[Find(e, "request set-up", "X")]["dur"] = -5; },
                 "\"request set-up\" (X) has a negative duration"},
        BadTrace{"unnamed thread", [](json& e) { e.push_back(Complete("detect", 3, 0, 10)); },
                 "thread 3 of \"detect\" (X) has no thread_name"},
        BadTrace{
            "mixed argument type",
            [](json& e) {
                // The slice from 40 to 45 fits inside the request, so the string "5" against the
                // request's integer 5 is the one thing wrong.
                json step    = Complete("publication", 1, 40, 5);
                step["args"] = {{"frame", "5"}};
                e.push_back(step);
            },
            "argument \"frame\" is integer in \"process request\" (X) and string in \"publication\" (X)"},
        BadTrace{"dangling flow", [](json& e) { e.erase(Find(e, "request", "f")); },
                 "has 1 start(s) and 0 end(s)"},
        BadTrace{"flow step before its start", [](json& e) { e[Find(e, "request", "t")]["ts"] = 5; },
                 "has a point outside its start and end in time"},
        BadTrace{"flow end in no slice", [](json& e) { e[Find(e, "request", "f")]["ts"] = 45; },
                 "has a point (f) in no slice of thread 2"},
        BadTrace{"event without a category", [](json& e) { e[Find(e, "request set-up", "X")].erase("cat"); },
                 "\"request set-up\" (X) has no string \"cat\""},
        BadTrace{"event without a thread", [](json& e) { e[Find(e, "request set-up", "X")].erase("tid"); },
                 "has no integer \"tid\""},
        BadTrace{"counter of a string",
                 [](json& e) { e[Find(e, "node own time", "C")]["args"]["us"] = "12.5"; },
                 "counts \"us\" with no number"}),
    [](const ::testing::TestParamInfo<BadTrace>& param) {
        // GoogleTest allows only letters, digits and underscores in these names, so "partial
        // overlap" becomes partial_overlap. The descriptions must stay distinct after this
        // replacement, as duplicate names are refused. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(TraceChecker, WantsTheObjectForm)
{
    // Hands over the bare event array. The checker gives up at once on this form, hence a single
    // breach.
    const std::vector<std::string> breaches = KivTest::TraceBreaches(ValidTrace()["traceEvents"]);
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_NE(breaches[0].find("not the JSON object form"), std::string::npos) << breaches[0];
}

} // namespace

/*
 * Checks a parsed trace in two stages and collects a line of text for each broken rule. Events are
 * first read one by one: those with sound basic fields are sorted into per-thread and per-flow
 * tables, while argument types are compared on the way. Once all events are in, the tables are
 * judged as a whole, because pairing, nesting, thread names and flows cannot be decided from a
 * single event or from file order. Begin/end pairs must be closed first, since they become slices
 * that the overlap and flow checks then read together with the complete events.
 */
#include "tests/tools/TraceChecker.h"

#include <algorithm>
#include <map>
#include <set>

namespace KivTest {
namespace {

using nlohmann::json;
using Thread = std::pair<int64_t, int64_t>; // pid, tid

// A closed stretch of time on one thread, in the unit of "ts". It comes either from a complete
// event or from a matched begin/end pair, and later checks do not tell the two apart.
struct Slice {
    double start = 0, end = 0;
    std::string name;
};

// Names an event in a breach text, with "?" for a missing name or phase. The event must be an
// object, since value() throws on other kinds; Fields therefore reports a non-object through
// dump().
std::string Where(const json& event)
{
    return "\"" + event.value("name", std::string("?")) + "\" (" + event.value("ph", std::string("?")) + ")";
}

// Signed and unsigned integers share one answer, because the JSON library stores a parsed 5 as
// unsigned and -5 as signed. An integer and a real stay different types, so 5 and 5.0 under one
// argument name are a breach.
const char* TypeOf(const json& value)
{
    switch (value.type()) {
    case json::value_t::string:
        return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer";
    case json::value_t::number_float:
        return "real";
    case json::value_t::boolean:
        return "boolean";
    case json::value_t::object:
        return "object";
    case json::value_t::array:
        return "array";
    default:
        return "null";
    }
}

// Holds the tables of one trace and never clears them, so one instance serves one Check call.
class Checker {
public:
    std::vector<std::string> Check(const json& trace)
    {
        // The order of the tests matters: operator[] on a const object needs the key to exist, so
        // contains() has to come first.
        if (!trace.is_object() || !trace.contains("traceEvents") || !trace["traceEvents"].is_array()) {
            Breach("not the JSON object form with a \"traceEvents\" array");
            return m_breaches;
        }
        for (const json& event : trace["traceEvents"]) {
            // Take reads name, cat, ph, ts, pid and tid without checking them again, so an event
            // that fails Fields must not reach it.
            if (Fields(event)) {
                Take(event);
            }
        }
        // Has to run before Overlaps and Flows, as it adds the begin/end pairs to m_slices.
        // Without it a flow end inside a "B"/"E" pair would find no slice to bind to.
        CloseBeginEnd();
        Overlaps();
        Names();
        Flows();
        return m_breaches;
    }

private:
    void Breach(const std::string& what) { m_breaches.push_back(what); }

    // The fields every event has; false when the event cannot be read further.
    bool Fields(const json& event)
    {
        // Phases accepted as known. Those that Take has no branch for get no further check beyond
        // these fields, their arguments and the name of their thread.
        static const std::set<std::string> kPhases = {"B", "E", "X", "i", "I", "C", "b", "n",
                                                      "e", "s", "t", "f", "P", "N", "O", "D",
                                                      "M", "V", "v", "R", "c", "(", ")"};
        if (!event.is_object()) {
            Breach("an event that is not an object: " + event.dump());
            return false;
        }
        // Checking goes on after the first missing field, so one event can yield several breaches.
        bool ok = true;
        for (const char* key : {"name", "cat", "ph"}) {
            if (!event.contains(key) || !event[key].is_string()) {
                Breach(Where(event) + " has no string \"" + key + "\"");
                ok = false;
            }
        }
        if (!event.contains("ts") || !event["ts"].is_number()) {
            Breach(Where(event) + " has no numeric \"ts\"");
            ok = false;
        }
        for (const char* key : {"pid", "tid"}) {
            if (!event.contains(key) || !event[key].is_number_integer()) {
                Breach(Where(event) + " has no integer \"" + key + "\"");
                ok = false;
            }
        }
        // The phase is looked up only while ok holds, which guarantees that "ph" exists and is a
        // string.
        if (ok && kPhases.count(event["ph"].get<std::string>()) == 0) {
            Breach(Where(event) + " has an unknown phase");
            ok = false;
        }
        // Runs even when ok is false, so the arguments of an otherwise unreadable event still
        // count towards the types seen.
        if (event.contains("args")) {
            Args(event);
        }
        return ok;
    }

    void Args(const json& event)
    {
        if (!event["args"].is_object()) {
            Breach(Where(event) + " has \"args\" that are not an object");
            return;
        }
        for (const auto& arg : event["args"].items()) {
            const char* type = TypeOf(arg.value());
            // emplace leaves an existing entry alone, so the first event to use an argument name
            // sets its type and later ones are measured against it. With "frame" first seen as 5,
            // a later "5" is reported as string against integer.
            auto seen        = m_argTypes.emplace(arg.key(), std::make_pair(type, Where(event)));
            if (std::string(seen.first->second.first) != type) {
                Breach("argument \"" + arg.key() + "\" is " + seen.first->second.first + " in " +
                       seen.first->second.second + " and " + type + " in " + Where(event));
            }
        }
    }

    void Take(const json& event)
    {
        const std::string phase = event["ph"];
        const Thread thread{event["pid"].get<int64_t>(), event["tid"].get<int64_t>()};
        const double ts = event["ts"].get<double>();
        // Metadata leaves before m_used is filled, so a thread that has nothing but metadata needs
        // no name. The name may also come after the thread's events, as it is looked up at the
        // end.
        if (phase == "M") {
            if (event["name"] == "thread_name" && event.contains("args") && event["args"].contains("name") &&
                event["args"]["name"].is_string()) {
                m_named.insert(thread);
            }
            return;
        }
        m_used.emplace(thread, Where(event));
        if (phase == "X") {
            if (!event.contains("dur") || !event["dur"].is_number()) {
                Breach(Where(event) + " has no numeric \"dur\"");
            } else if (event["dur"].get<double>() < 0) {
                // A slice with a negative duration is reported here and kept out of m_slices, so
                // it does not also show up as an overlap.
                Breach(Where(event) + " has a negative duration");
            } else {
                m_slices[thread].push_back({ts, ts + event["dur"].get<double>(), event["name"]});
            }
        } else if (phase == "B" || phase == "E") {
            // Only stored for now: pairing needs the marks in time order, and the file need not
            // list them that way.
            m_beginEnd[thread].push_back({ts, phase == "B", event["name"]});
        } else if (phase == "C") {
            if (!event.contains("args") || !event["args"].is_object() || event["args"].empty()) {
                Breach(Where(event) + " is a counter without values");
            } else {
                for (const auto& value : event["args"].items()) {
                    if (!value.value().is_number()) {
                        Breach(Where(event) + " counts \"" + value.key() + "\" with no number");
                    }
                }
            }
        } else if (phase == "s" || phase == "t" || phase == "f") {
            if (!event.contains("id")) {
                Breach(Where(event) + " is a flow event without an id");
                return;
            }
            // Category, name and id together identify a flow, for example test/request/7. dump()
            // keeps the quotes of a string id, so 7 and "7" are different flows.
            const std::string key = event["cat"].get<std::string>() + "/" + event["name"].get<std::string>() +
                                    "/" + event["id"].dump();
            m_flows[key].push_back({phase[0], ts, thread, event.value("bp", std::string()) == "e"});
        }
    }

    // Pairs each end with the innermost open begin of its thread, using a stack. An end with no
    // open begin and a begin left over are breaches, and neither makes a slice.
    void CloseBeginEnd()
    {
        for (auto& thread : m_beginEnd) {
            std::vector<Mark>& marks = thread.second;
            // The sort is stable so that a begin and an end at the same time keep their file
            // order; swapped, an empty pair would look like an end without a begin.
            std::stable_sort(marks.begin(), marks.end(),
                             [](const Mark& a, const Mark& b) { return a.ts < b.ts; });
            std::vector<const Mark*> open;
            for (const Mark& mark : marks) {
                if (mark.begin) {
                    open.push_back(&mark);
                } else if (open.empty()) {
                    Breach("\"" + mark.name + "\" (E) on thread " + std::to_string(thread.first.second) +
                           " ends nothing that began");
                } else {
                    // An end with an empty name closes whatever is open. A wrong name is reported
                    // but still closes the begin, so one mistake does not unbalance the rest of
                    // the thread.
                    if (!mark.name.empty() && mark.name != open.back()->name) {
                        Breach("\"" + mark.name + "\" (E) ends \"" + open.back()->name + "\" (B)");
                    }
                    m_slices[thread.first].push_back({open.back()->ts, mark.ts, open.back()->name});
                    open.pop_back();
                }
            }
            for (const Mark* mark : open) {
                Breach("\"" + mark->name + "\" (B) on thread " + std::to_string(thread.first.second) +
                       " never ends");
            }
        }
    }

    void Overlaps()
    {
        for (auto& thread : m_slices) {
            std::vector<Slice>& slices = thread.second;
            // At equal starts the longer slice goes first, so 0 to 100 is on the stack before 0 to
            // 10 and the shorter counts as its child.
            std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) {
                return a.start != b.start ? a.start < b.start : a.end > b.end;
            });
            std::vector<const Slice*> open;
            for (const Slice& slice : slices) {
                // Slices that only touch are disjoint: one that ends at 30 is popped before one
                // that starts at 30.
                while (!open.empty() && open.back()->end <= slice.start) {
                    open.pop_back();
                }
                // What is still open ends after this slice starts, so a later end means partial
                // overlap. A slice from 90 to 110 inside one from 0 to 100 is reported because 110
                // exceeds 100.
                if (!open.empty() && slice.end > open.back()->end) {
                    Breach("\"" + slice.name + "\" starts inside \"" + open.back()->name + "\" on thread " +
                           std::to_string(thread.first.second) + " and ends after it (at " +
                           std::to_string(slice.start) + ")");
                }
                open.push_back(&slice);
            }
        }
    }

    void Names()
    {
        for (const auto& used : m_used) {
            if (m_named.count(used.first) == 0) {
                Breach("thread " + std::to_string(used.first.second) + " of " + used.second +
                       " has no thread_name");
            }
        }
    }

    // Both edges count as inside, so a point at 30 binds to a slice from 25 to 30 and even to an
    // empty one at 30.
    bool Encloses(const Thread& thread, double ts) const
    {
        auto it = m_slices.find(thread);
        return it != m_slices.end() && std::any_of(it->second.begin(), it->second.end(), [&](const Slice& s) {
                   return s.start <= ts && ts <= s.end;
               });
    }

    // Used for a flow end without "bp":"e". A slice that begins at the very time of the point is
    // good enough.
    bool BeginsAfter(const Thread& thread, double ts) const
    {
        auto it = m_slices.find(thread);
        return it != m_slices.end() && std::any_of(it->second.begin(), it->second.end(),
                                                   [&](const Slice& s) { return s.start >= ts; });
    }

    void Flows()
    {
        for (const auto& flow : m_flows) {
            const std::vector<FlowPoint>& points = flow.second;
            const auto count                     = [&](char phase) {
                return std::count_if(points.begin(), points.end(),
                                                         [&](const FlowPoint& p) { return p.phase == phase; });
            };
            // Without exactly one start and one end there is no time span to hold the points
            // against, so the flow is reported once and skipped.
            if (count('s') != 1 || count('f') != 1) {
                Breach("flow " + flow.first + " has " + std::to_string(count('s')) + " start(s) and " +
                       std::to_string(count('f')) + " end(s)");
                continue;
            }
            double start = 0, end = 0;
            for (const FlowPoint& p : points) {
                if (p.phase == 's') {
                    start = p.ts;
                } else if (p.phase == 'f') {
                    end = p.ts;
                }
            }
            // A second pass, because the points are in file order and a step may be listed before
            // the start or end that bounds it.
            for (const FlowPoint& p : points) {
                if (p.ts < start || p.ts > end) {
                    Breach("flow " + flow.first + " has a point outside its start and end in time");
                }
                const bool bound =
                    p.phase == 'f' && !p.enclosing ? BeginsAfter(p.thread, p.ts) : Encloses(p.thread, p.ts);
                if (!bound) {
                    Breach("flow " + flow.first + " has a point (" + std::string(1, p.phase) +
                           ") in no slice of thread " + std::to_string(p.thread.second));
                }
            }
        }
    }

    struct Mark {
        double ts  = 0;
        bool begin = false;
        std::string name;
    };
    // One event of a flow. The enclosing flag records "bp":"e" and matters only for the end;
    // starts and steps need an enclosing slice either way.
    struct FlowPoint {
        char phase = 's';
        double ts  = 0;
        Thread thread;
        bool enclosing = false;
    };

    std::vector<std::string> m_breaches;
    // The type pointer is one of TypeOf's string literals, so nothing has to own it.
    std::map<std::string, std::pair<const char*, std::string>> m_argTypes; // type, first event
    std::set<Thread> m_named;
    std::map<Thread, std::string> m_used; // a thread with events, and its first one
    std::map<Thread, std::vector<Slice>> m_slices;
    std::map<Thread, std::vector<Mark>> m_beginEnd;
    std::map<std::string, std::vector<FlowPoint>> m_flows;
};

} // namespace

std::vector<std::string> TraceBreaches(const json& trace)
{
    return Checker().Check(trace);
}

} // namespace KivTest

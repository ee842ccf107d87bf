#include "tools/kivnode-sim/TraceWriter.h"

#include <fstream>
#include <map>

namespace KivNodeSim {
namespace {

using nlohmann::json;

constexpr int kProcessId = 1;

double Micros(Clock at)
{
    return static_cast<double>(at) / 1000.0;
}

// The request steps between the boundaries the host and framework saw.
void AddRequestSteps(const RequestRecord& r, const std::map<std::string, int>& tids, json& events)
{
    auto tid = tids.find(r.hostThread);
    if (tid == tids.end() || r.calls.empty()) {
        return;
    }
    Clock invalidate = -1, transformStart = -1, transformEnd = -1, clean = -1;
    for (const StepSpan& step : r.steps) {
        if (step.name == "cache invalidate" && invalidate < 0) {
            invalidate = step.start;
        } else if (step.name == "transform start" && transformStart < 0) {
            transformStart = step.start;
        } else if (step.name == "transform end") {
            transformEnd = step.start;
        } else if (step.name == "cache clean") {
            clean = step.start;
        }
    }
    Clock firstPublish = -1, lastPublish = -1;
    for (const PublishedValue& v : r.published) {
        firstPublish = firstPublish < 0 ? v.at : firstPublish;
        lastPublish  = v.at;
    }
    const Clock serveStart = r.calls.back().start;
    const Clock serveEnd   = r.end;
    std::vector<std::pair<std::string, std::pair<Clock, Clock>>> steps;
    if (invalidate >= 0) {
        steps.push_back({"request set-up", {serveStart, invalidate}});
        steps.push_back(
            {"input conversion and frame", {invalidate, transformStart >= 0 ? transformStart : clean}});
    }
    if (transformStart >= 0) {
        steps.push_back({"transform", {transformStart, transformEnd}});
        steps.push_back({"transform wait", {transformEnd, clean >= 0 ? clean : transformEnd}});
    }
    if (clean >= 0 && firstPublish >= 0) {
        steps.push_back({"wait for processed frame", {clean, firstPublish}});
    }
    if (firstPublish >= 0) {
        steps.push_back({"publication", {firstPublish, lastPublish}});
        steps.push_back({"outputs and copy", {lastPublish, serveEnd}});
    }
    for (const auto& step : steps) {
        if (step.second.first < 0 || step.second.second < step.second.first) {
            continue;
        }
        events.push_back({{"name", step.first},
                          {"cat", "request step"},
                          {"ph", "X"},
                          {"pid", kProcessId},
                          {"tid", tid->second},
                          {"ts", Micros(step.second.first)},
                          {"dur", Micros(step.second.second - step.second.first)},
                          {"args", {{"frame", r.frame}, {"instance", r.instance}}}});
    }
}

} // namespace

json TraceJson(const SessionRecord& record)
{
    json events = json::array();
    std::map<std::string, int> tids;
    int next = 1;
    for (const std::string& track : record.tracks) {
        if (tids.emplace(track, next).second) {
            events.push_back({{"name", "thread_name"},
                              {"ph", "M"},
                              {"pid", kProcessId},
                              {"tid", next},
                              {"args", {{"name", track}}}});
            events.push_back({{"name", "thread_sort_index"},
                              {"ph", "M"},
                              {"pid", kProcessId},
                              {"tid", next},
                              {"args", {{"sort_index", next}}}});
            ++next;
        }
    }
    events.push_back(
        {{"name", "process_name"}, {"ph", "M"}, {"pid", kProcessId}, {"args", {{"name", "kivnode-sim"}}}});
    auto tidOf = [&](const std::string& track) {
        auto inserted = tids.emplace(track, next);
        if (inserted.second) {
            events.push_back({{"name", "thread_name"},
                              {"ph", "M"},
                              {"pid", kProcessId},
                              {"tid", next},
                              {"args", {{"name", track}}}});
            ++next;
        }
        return inserted.first->second;
    };
    for (const TrackSpan& span : record.spans) {
        json args = json::object();
        for (const auto& arg : span.args) {
            args[arg.first] = arg.second;
        }
        events.push_back({{"name", span.name},
                          {"ph", "X"},
                          {"pid", kProcessId},
                          {"tid", tidOf(span.track)},
                          {"ts", Micros(span.start)},
                          {"dur", Micros(span.end - span.start)},
                          {"args", args}});
    }
    for (const RequestRecord& r : record.requests) {
        AddRequestSteps(r, tids, events);
    }
    for (const TrackMark& mark : record.marks) {
        events.push_back({{"name", mark.name},
                          {"ph", "i"},
                          {"s", "t"},
                          {"pid", kProcessId},
                          {"tid", tidOf(mark.track)},
                          {"ts", Micros(mark.at)}});
    }
    return json{{"traceEvents", events}, {"displayTimeUnit", "ms"}};
}

bool WriteTrace(const std::string& file, const SessionRecord& record, std::string* error)
{
    std::ofstream out(file);
    if (!out) {
        *error = file + ": cannot be written";
        return false;
    }
    out << TraceJson(record).dump() << "\n";
    return static_cast<bool>(out) || (*error = file + ": writing failed", false);
}

} // namespace KivNodeSim

#pragma once
// What a fuzz target asserts beyond "no crash". A broken promise prints its
// reason and aborts, so libFuzzer keeps the input as a crash reproducer.
//
// NodeWarnings keeps the node's WARN and ERROR lines (its Android sink,
// "ChiX") and the frame library's ("KivFrame") written since the last
// Clear(): a refusal must leave one. Lower
// levels are switched off in the node's log switches, which keeps the
// targets fast. One per process (the logger is process-wide); lines may
// arrive on framework threads, m_mutex guards m_lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/android/Android.h"
#include "platform/chi/ChiLog.h"
#include "sim/host/SimHost.h"

#define KIV_FUZZ_CHECK(condition, ...)                                                                       \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s: ", #condition);                                     \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fprintf(stderr, "\n");                                                                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace KivFuzz {

class NodeWarnings {
public:
    static NodeWarnings& Get()
    {
        static NodeWarnings warnings;
        return warnings;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }
    bool Contains(const char* text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& line : m_lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    NodeWarnings()
    {
        g_enableChxLogs   = ChiLogLevelError | ChiLogLevelWarn;
        g_enableSystemLog = 1;
        __android_log_set_minimum_priority(ANDROID_LOG_WARN);
        __android_log_set_logger(&NodeWarnings::Record);
    }

    static void Record(const struct __android_logger_data* data, const char* message)
    {
        if (data->tag == nullptr ||
            (std::strcmp(data->tag, "ChiX") != 0 && std::strcmp(data->tag, "KivFrame") != 0) ||
            data->priority < ANDROID_LOG_WARN) {
            return;
        }
        NodeWarnings& self = Get();
        std::lock_guard<std::mutex> lock(self.m_mutex);
        // A target that never clears must not grow without bound.
        if (self.m_lines.size() < kMaxLines) {
            self.m_lines.emplace_back(message != nullptr ? message : "");
        }
    }

    static constexpr size_t kMaxLines = 4096;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines; // guarded by m_mutex
};

// No tag of the node's own catalogue is published with more values than it
// was registered with. A framework event may name a tag outside the
// catalogue (another component's, or a usecase property); the node knows no
// count for those and bounds them by the event's own list only.
inline void CheckPublishedCounts(KivSim::SimHost& host)
{
    std::map<uint32_t, std::pair<std::string, uint64_t>> catalogue;
    for (const auto& section : host.VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent)) {
        for (const auto& tag : section.tags) {
            catalogue[tag.id] = {tag.name, tag.count};
        }
    }
    for (const KivSim::SimMetadataStore::SetMetadataCall& call : host.Metadata().SetMetadataCalls()) {
        for (const KivSim::SimMetadataStore::PublishedTag& tag : call.tags) {
            const auto known = catalogue.find(tag.tagId & ~ChiTagPoolMask);
            KIV_FUZZ_CHECK(
                known == catalogue.end() || tag.count <= known->second.second,
                "tag 0x%08x (%s) published with %llu values, %llu registered", tag.tagId,
                known != catalogue.end() ? known->second.first.c_str() : "",
                static_cast<unsigned long long>(tag.count),
                static_cast<unsigned long long>(known != catalogue.end() ? known->second.second : 0));
        }
    }
}

} // namespace KivFuzz

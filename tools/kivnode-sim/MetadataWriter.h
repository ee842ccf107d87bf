#pragma once
// `--metadata FILE`: every tag of every set-metadata call the node made, one
// JSON object per line, written as each frame completes: the request id the
// node gave, the instance and frame the host was serving (none for a call
// from a thread that served no request), tag name, host id, type, count and
// the values. Thread-bound: the session's control thread.
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/StreamedFile.h"

namespace KivNodeSim {

nlohmann::json MetadataLine(const PublishedValue& value, uint32_t frame, uint32_t instance);
// A published value's values as its type reads them (numbers; a rational as
// numerator, denominator pairs): what a metadata line holds under "values",
// and what a recording keeps of a small one.
nlohmann::json PublishedValues(const PublishedValue& value);
// How many values PublishedValues answers for `value`, without decoding them.
size_t PublishedValueCount(const PublishedValue& value);

class MetadataWriter : public FrameSink {
public:
    // False, with the file and the reason in *error, when it cannot be made.
    bool Open(const std::string& file, std::string* error);
    void OnFrame(const CompletedFrame& frame) override;
    // Flushes and closes; false when anything failed to reach the file.
    bool Close(std::string* error);

private:
    StreamedFile m_file{"--metadata"};
};

} // namespace KivNodeSim

#pragma once
// `--frames FILE`: one row per request as the session goes, so that a long
// session never holds its rows. The format follows the file's extension:
// ".jsonl" or ".ndjson" write one JSON object per line, anything else CSV
// with a header line. Boxes are active-array pixels; cells of what a request
// does not have (a box of a preview request) are empty in CSV and null in
// JSON. Thread-bound: the session's control thread writes.
#include <string>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/StreamedFile.h"

namespace KivNodeSim {

class FrameRowWriter : public FrameSink {
public:
    enum class Format { Csv, JsonLines };
    static Format FormatOf(const std::string& file);

    // False, with the file and the reason in *error, when it cannot be made.
    bool Open(const std::string& file, std::string* error);
    void OnFrame(const CompletedFrame& frame) override;
    // Flushes and closes; false when anything failed to reach the file.
    bool Close(std::string* error);

private:
    void Write(const FrameRow& row);

    Format m_format = Format::Csv;
    StreamedFile m_file{"--frames"};
};

} // namespace KivNodeSim

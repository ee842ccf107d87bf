/*
 * Streams the rows of each completed frame to a file, as CSV or as JSON lines. Open picks the
 * format from the file name and writes the CSV header; OnFrame then passes the rows one by one to
 * Write, and Close passes on the file's final result. Open has to come first, since OnFrame drops
 * its rows while no file is open.
 */
#include "tools/kivnode-sim/FrameRowWriter.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace KivNodeSim {
namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

nlohmann::json BoxJson(const std::optional<Rect>& box)
{
    return box ? nlohmann::json::array({box->left, box->top, box->right, box->bottom}) : nlohmann::json();
}

void CsvBox(std::ostream& out, const std::optional<Rect>& box)
{
    if (box) {
        out << ',' << box->left << ',' << box->top << ',' << box->right << ',' << box->bottom;
    } else {
        // Every cell brings its own leading comma, so four commas keep the later columns in place
        // when there is no box.
        out << ",,,,";
    }
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    (void)std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

} // namespace

FrameRowWriter::Format FrameRowWriter::FormatOf(const std::string& file)
{
    // The comparison is case-sensitive: a name ending in .JSONL gets CSV.
    return EndsWith(file, ".jsonl") || EndsWith(file, ".ndjson") ? Format::JsonLines : Format::Csv;
}

bool FrameRowWriter::Open(const std::string& file, std::string* error)
{
    m_format = FormatOf(file);
    if (!m_file.Open(file, error)) {
        return false;
    }
    if (m_format == Format::Csv) {
        m_file.Out() << "frame,instance,path,node_own_us,wall_us,transform_ms,monitored,timed_out,"
                        "truth_left,truth_top,truth_right,truth_bottom,"
                        "published_left,published_top,published_right,published_bottom,error\n";
    }
    return true;
}

void FrameRowWriter::OnFrame(const CompletedFrame& frame)
{
    if (!m_file.IsOpen()) {
        return;
    }
    for (const FrameRow& row : frame.rows) {
        Write(row);
    }
}

void FrameRowWriter::Write(const FrameRow& row)
{
    std::ostream& out = m_file.Out();
    if (m_format == Format::JsonLines) {
        // A json object sorts its keys by default, so they come out alphabetically and not in this
        // order; the times are not rounded here, unlike in the CSV.
        const nlohmann::json line = {{"frame", row.frame},
                                     {"instance", row.instance},
                                     {"path", PathName(row.path)},
                                     {"nodeOwnUs", row.nodeOwnUs},
                                     {"wallUs", row.wallUs},
                                     {"transformMs", row.transformMs},
                                     {"monitored", row.monitored},
                                     {"timedOut", row.timedOut},
                                     {"truth", BoxJson(row.truth)},
                                     {"published", BoxJson(row.published)},
                                     {"error", row.error ? nlohmann::json(*row.error) : nlohmann::json()}};
        out << line.dump() << '\n';
        return;
    }
    out << row.frame << ',' << row.instance << ',' << PathName(row.path) << ',' << Fixed(row.nodeOwnUs, 1)
        << ',' << Fixed(row.wallUs, 1) << ',' << Fixed(row.transformMs, 3) << ',' << (row.monitored ? 1 : 0)
        << ',' << (row.timedOut ? 1 : 0);
    CsvBox(out, row.truth);
    CsvBox(out, row.published);
    // The comma is written even without an error, so that each row has the header's 17 columns.
    out << ',';
    if (row.error) {
        out << *row.error;
    }
    out << '\n';
}

bool FrameRowWriter::Close(std::string* error)
{
    return m_file.Close(error);
}

} // namespace KivNodeSim

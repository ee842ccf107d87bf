#pragma once
// `--report DIR`: one HTML page, DIR/report.html, that a person opens from
// the folder or a bug attachment with nothing else: the summary, the checks,
// the plots and the snapshots are all inside it. The plots are drawn by
// uPlot, which the build copies into the page with its licence; the
// snapshots are PNG data URIs.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionSnapshots.h"

namespace KivNodeSim {

inline constexpr const char* kReportFileName = "report.html";

std::string ReportHtml(const nlohmann::json& summary, const nlohmann::json& series,
                       const std::vector<Snapshot>& snapshots);
bool WriteReport(const std::string& folder, const std::string& html, std::string* error);
std::string Base64(const std::vector<uint8_t>& bytes);

} // namespace KivNodeSim

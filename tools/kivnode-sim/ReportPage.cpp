#include "tools/kivnode-sim/ReportPage.h"

#include <filesystem>
#include <fstream>

#include "tools/kivnode-sim/ReportAssets.h"

namespace KivNodeSim {
namespace {

// JSON inside a <script> element: "</" would close the element early and
// "<!--" would open a comment, so both are written with an escaped slash or
// character, which JSON reads back as the same text.
std::string ScriptJson(const nlohmann::json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) {
            out += "\\u003c";
        } else {
            out += text[i];
        }
    }
    return out;
}

// A text file's content inside a <script> or <style> element, as it is: the
// embedded files are checked at build time to hold no closing tag.
void Append(std::string& page, std::string_view text)
{
    page.append(text.data(), text.size());
}

} // namespace

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t n  = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

std::string ReportHtml(const nlohmann::json& summary, const nlohmann::json& series,
                       const std::vector<Snapshot>& snapshots)
{
    nlohmann::json pictures = nlohmann::json::array();
    for (const Snapshot& s : snapshots) {
        pictures.push_back(
            {{"frame", s.frame}, {"caption", s.caption}, {"src", "data:image/png;base64," + Base64(s.png)}});
    }
    const nlohmann::json data = {{"summary", summary}, {"series", series}, {"snapshots", pictures}};
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing leaves the page: no request to any address, whatever the data holds.
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
    page += "<title>kivnode-sim report</title>\n";
    // Before anything else runs: every error of the page is kept for the status line.
    page += "<script>window.kivErrors=[];"
            "addEventListener('error',function(e){kivErrors.push(e.message||('could not load '+"
            "(e.target&&(e.target.src||e.target.href))))},true);"
            "addEventListener('unhandledrejection',function(e){kivErrors.push(String(e.reason))});"
            "['error','warn'].forEach(function(k){var f=console[k];console[k]=function(){"
            "kivErrors.push(k+': '+Array.prototype.join.call(arguments,' '));f.apply(console,arguments)}})"
            "</script>\n";
    page += "<style>\n";
    Append(page, kUplotCss);
    page += "\n";
    Append(page, kReportPageCss);
    page += "</style>\n</head>\n<body>\n<main id=\"report\"></main>\n";
    page += "<pre id=\"report-status\"></pre>\n";
    page += "<script id=\"report-data\" type=\"application/json\">" + ScriptJson(data) + "</script>\n";
    // The charting library's licence travels with its copy.
    page += "<script id=\"uplot-licence\" type=\"text/plain\">\n";
    Append(page, kUplotLicence);
    page += "</script>\n<script>\n";
    Append(page, kUplotJs);
    page += "\n</script>\n<script>\n";
    Append(page, kReportPageJs);
    page += "</script>\n</body>\n</html>\n";
    return page;
}

bool WriteReport(const std::string& folder, const std::string& html, std::string* error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = folder + ": " + made.message();
        return false;
    }
    const std::string file = (std::filesystem::path(folder) / kReportFileName).string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    if (!out) {
        *error = file + ": the report could not be written";
        return false;
    }
    return true;
}

} // namespace KivNodeSim

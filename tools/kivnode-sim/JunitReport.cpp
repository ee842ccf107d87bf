/*
 * Builds the whole report as one string and then writes it to the file. JunitXml counts the
 * outcomes first, because the suite elements carry the totals ahead of the cases, and passes names
 * and details through XmlEscaped. XmlEscaped relies on Utf8Length to tell which bytes above ASCII
 * can be copied and which must be replaced.
 */
#include "tools/kivnode-sim/JunitReport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace KivNodeSim {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `at`, 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t at)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative.
    const auto byte          = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length            = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form of a two-byte character.
        low    = lead == 0xE0 ? 0xA0 : 0x80;
        high   = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // 0xF0 has the same overlong limit, and 0xF4 followed by more than 0x8F would pass
        // U+10FFFF, the last code point.
        low    = lead == 0xF0 ? 0x90 : 0x80;
        high   = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test must come first: it keeps the byte reads here and in the loop inside the text
    // when a sequence is cut off at its end.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    // U+FFFE and U+FFFF are not XML characters either.
    if (length == 3 && lead == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE) {
        return 0;
    }
    return length;
}

} // namespace

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    // Only a starting size: escapes and replacements are longer than the byte they stand for, so
    // the string may still grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                out += kReplacement;
                // Only one byte is skipped, so that valid text right after a broken sequence
                // survives: E2 82 41 gives two replacements and then the letter A.
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // c is promoted to int for std::to_string, so a newline becomes the reference with the
        // decimal number 10.
        case '\t':
        case '\n':
        case '\r':
            // Kept as references so that attribute values keep them too.
            out += "&#" + std::to_string(c) + ";";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += kReplacement;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out;
}

std::string JunitXml(const JunitSuite& suite, const std::vector<CheckResult>& checks)
{
    uint32_t failures = 0, skipped = 0;
    for (const CheckResult& check : checks) {
        failures += check.status == CheckStatus::Fail ? 1 : 0;
        skipped += check.status == CheckStatus::NotApplicable ? 1 : 0;
    }
    // snprintf cuts a longer number to fit this buffer instead of writing past it.
    char seconds[32];
    (void)std::snprintf(seconds, sizeof(seconds), "%.3f", suite.seconds);
    const std::string name      = XmlEscaped(suite.name);
    const std::string className = XmlEscaped(suite.scenario);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"" << name << "\" tests=\"" << checks.size() << "\" failures=\"" << failures
        << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n"
        << "  <testsuite name=\"" << name << "\" tests=\"" << checks.size() << "\" failures=\"" << failures
        << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n";
    for (const CheckResult& check : checks) {
        // Escaped once for both uses: the failure case puts the same text in an attribute and in
        // the element body.
        const std::string detail = XmlEscaped(check.detail);
        // The checks judge the session as a whole: their time is the suite's.
        xml << "    <testcase name=\"" << XmlEscaped(check.name) << "\" classname=\"" << className
            << "\" time=\"0\"";
        switch (check.status) {
        case CheckStatus::Pass:
            xml << ">\n      <system-out>" << detail << "</system-out>\n    </testcase>\n";
            break;
        case CheckStatus::Fail:
            xml << ">\n      <failure message=\"" << detail << "\" type=\"check\">" << detail
                << "</failure>\n    </testcase>\n";
            break;
        case CheckStatus::NotApplicable:
            xml << ">\n      <skipped message=\"" << detail << "\"/>\n    </testcase>\n";
            break;
        }
    }
    xml << "  </testsuite>\n</testsuites>\n";
    return xml.str();
}

bool WriteJunit(const std::string& file, const JunitSuite& suite, const std::vector<CheckResult>& checks,
                std::string* error)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << JunitXml(suite, checks);
    // Closing flushes what is still buffered, so the test below also catches a write that fails
    // only now, as well as a failed open.
    out.close();
    if (!out) {
        *error = file + ": the JUnit report could not be written";
        return false;
    }
    return true;
}

} // namespace KivNodeSim

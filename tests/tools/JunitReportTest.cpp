// The JUnit report as a CI server's parser reads it: well-formed XML whose
// counts, names and failure messages are the checks', whatever characters
// the details hold.
#include <tinyxml2.h>

#include <gtest/gtest.h>

#include "tools/kivnode-sim/JunitReport.h"

namespace {

using KivNodeSim::CheckResult;
using KivNodeSim::CheckStatus;
using KivNodeSim::JunitSuite;

// Writes check results as JUnit XML and reads them back with tinyxml2, so the tests judge what a
// parser sees rather than the exact markup. One test sends awkward text through every place a
// check's words appear; the other holds the suite's counts against the outcome of its test cases.
struct TextCase {
    const char* name;
    std::string text;
    std::string readBack; // what an XML parser gives back
};

class XmlText : public ::testing::TestWithParam<TextCase> {};

TEST_P(XmlText, ReadsBackFromAFailureMessageAndBody)
{
    const TextCase c = GetParam();
    // The same text goes into the check's title and its detail, and below into the scenario, so
    // one case covers the name, classname and message attributes and the element body, which have
    // different escaping needs.
    const std::vector<CheckResult> checks{{"check", "check " + c.text, CheckStatus::Fail, c.text}};
    const std::string xml = KivNodeSim::JunitXml(JunitSuite{"suite", "scenario " + c.text, 1.5}, checks);
    tinyxml2::XMLDocument doc;
    // Stops here on malformed XML, since the lookups below need a parsed tree; the report is
    // printed with the failure.
    ASSERT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
    const tinyxml2::XMLElement* testcase =
        doc.FirstChildElement("testsuites")->FirstChildElement("testsuite")->FirstChildElement("testcase");
    ASSERT_NE(testcase, nullptr) << xml;
    EXPECT_EQ(std::string(testcase->Attribute("name")), "check " + c.readBack);
    EXPECT_EQ(std::string(testcase->Attribute("classname")), "scenario " + c.readBack);
    const tinyxml2::XMLElement* failure = testcase->FirstChildElement("failure");
    ASSERT_NE(failure, nullptr) << xml;
    EXPECT_EQ(std::string(failure->Attribute("message")), c.readBack);
    // GetText gives null for an element without text, and a std::string must not be built from
    // null.
    EXPECT_EQ(std::string(failure->GetText() != nullptr ? failure->GetText() : ""), c.readBack);
}

// Text that XML can carry must come back unchanged, including quotes, which matter in attributes,
// and the closing mark of a CDATA section, which may not stand raw in a body. What it cannot carry
// becomes U+FFFD, the bytes EF BF BD, one for each bad byte: the cut sequence E2 80 gives two, the
// lone FF one. The zero byte is appended as a character because a string built from a plain
// literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Details, XmlText,
    ::testing::Values(TextCase{"markup", "a <b> & \"c\" 'd'", "a <b> & \"c\" 'd'"},
                      TextCase{"closing", "]]> </failure>", "]]> </failure>"},
                      TextCase{"lines", "first\nsecond\ttab", "first\nsecond\ttab"},
                      TextCase{"utf8", "5 \xC2\xB5s \xE2\x80\x94 ok", "5 \xC2\xB5s \xE2\x80\x94 ok"},
                      // XML 1.0 cannot carry these at all, not even as references.
                      TextCase{"control", std::string("bell\x07 nul") + '\0' + "!",
                               "bell\xEF\xBF\xBD nul\xEF\xBF\xBD!"},
                      TextCase{"brokenUtf8", "cut \xE2\x80 and \xFF lone",
                               "cut \xEF\xBF\xBD\xEF\xBF\xBD and \xEF\xBF\xBD lone"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// A check that does not apply is reported as skipped, yet still counts among the tests: 4 in all,
// less 2 failures and 1 skip, leaves the single pass.
TEST(JunitReport, CountsFailuresAndSkipsAsTheChecksHold)
{
    const std::vector<CheckResult> checks{{"held", "held", CheckStatus::Pass, "fine"},
                                          {"broken", "broken", CheckStatus::Fail, "frame 40: off"},
                                          {"idle", "idle", CheckStatus::NotApplicable, "no flush"},
                                          {"broken-too", "broken too", CheckStatus::Fail, "frame 50: late"}};
    const std::string xml = KivNodeSim::JunitXml(JunitSuite{"kivnode-sim run", "short", 0.25}, checks);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
    const tinyxml2::XMLElement* suite = doc.FirstChildElement("testsuites")->FirstChildElement("testsuite");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->IntAttribute("tests"), 4);
    EXPECT_EQ(suite->IntAttribute("failures"), 2);
    EXPECT_EQ(suite->IntAttribute("skipped"), 1);
    // A check that fails is a failure in JUnit's terms, not an error, so this count stays zero.
    EXPECT_EQ(suite->IntAttribute("errors"), 0);
    EXPECT_DOUBLE_EQ(suite->DoubleAttribute("time"), 0.25);
    std::vector<std::string> outcome;
    for (const tinyxml2::XMLElement* c = suite->FirstChildElement("testcase"); c != nullptr;
         c                             = c->NextSiblingElement("testcase")) {
        // A pass has no element of its own: it is a test case with neither a failure nor a skipped
        // child.
        const char* kind = c->FirstChildElement("failure")   ? "failure"
                           : c->FirstChildElement("skipped") ? "skipped"
                                                             : "pass";
        outcome.push_back(std::string(c->Attribute("name")) + ": " + kind);
    }
    // Test cases keep the order of the checks and carry the title, not the identifier: "broken
    // too", not "broken-too".
    EXPECT_EQ(outcome, (std::vector<std::string>{"held: pass", "broken: failure", "idle: skipped",
                                                 "broken too: failure"}));
}

} // namespace

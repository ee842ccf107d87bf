#pragma once
// `--junit FILE`: the checks of a session as a JUnit XML report, the format
// CI servers read test results from. One test suite, one test case per check;
// a failed check is a <failure> with its detail, a check the scenario gave
// nothing to look at is <skipped>.
#include <string>
#include <vector>

#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {

struct JunitSuite {
    std::string name;     // the suite, e.g. "kivnode-sim run"
    std::string scenario; // the class name of each case
    double seconds = 0;
};

std::string JunitXml(const JunitSuite& suite, const std::vector<CheckResult>& checks);
bool WriteJunit(const std::string& file, const JunitSuite& suite, const std::vector<CheckResult>& checks,
                std::string* error);
// Text as XML 1.0 character data or an attribute value: the five markup
// characters escaped, characters XML cannot carry at all (controls other
// than tab, newline and return; broken UTF-8) replaced by U+FFFD.
std::string XmlEscaped(const std::string& text);

} // namespace KivNodeSim

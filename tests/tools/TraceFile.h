#pragma once
// The trace-file boundary of the tool's own tests: a scratch file per test
// for a TraceWriter to write, read back as JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace KivTest {

class TraceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-'); // a parameterised test's name
        file = std::filesystem::temp_directory_path() /
               ("kivnode-sim-trace-" + std::to_string(getpid()) + "-" + name + ".json");
    }
    void TearDown() override { std::filesystem::remove(file); }

    nlohmann::json Parsed() const
    {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }

    std::filesystem::path file;
};

} // namespace KivTest

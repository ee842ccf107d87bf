#pragma once
// The command-line boundary: runs the built kivnode-sim with arguments, in a
// scratch folder of its own, and hands back its exit code, stdout and stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace KivTest {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ToolRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps apart runs of one suite from several builds at once.
        folder =
            std::filesystem::temp_directory_path() / (std::string("kivnode-sim-") + std::to_string(getpid()) +
                                                      "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        if (!HasFailure()) {
            std::filesystem::remove_all(folder);
        }
    }

    static std::string Tool()
    {
        const char* dir = std::getenv("KIV_BUILD_DIR");
        return std::string(dir != nullptr ? dir : KIV_BUILD_DIR) + "/kivnode-sim";
    }

    // The shell words that start the tool: a cross build's tool runs under
    // the emulator ctest names in KIV_EMULATOR.
    static std::string ToolCommand()
    {
        const char* emulator   = std::getenv("KIV_EMULATOR");
        const std::string tool = "'" + Tool() + "'";
        return emulator != nullptr && *emulator != '\0' ? std::string(emulator) + " " + tool : tool;
    }

    ToolResult Run(const std::string& arguments) const
    {
        const std::filesystem::path out = folder / "stdout.txt";
        const std::filesystem::path err = folder / "stderr.txt";
        const std::string command = "cd '" + folder.string() + "' && " + ToolCommand() + " " + arguments +
                                    " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        ToolResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out      = Read(out);
        result.err      = Read(err);
        return result;
    }

    // Ctrl-C mid-session: the tool runs in the background with `arguments`
    // (which stream rows to rows.jsonl with --frames) and is interrupted once
    // its first rows reached that file. The exit code is the tool's.
    ToolResult RunInterruptedOnceRowsWritten(const std::string& arguments) const
    {
        const std::string script = "cd '" + folder.string() + "' && (" + ToolCommand() + " " + arguments +
                                   " > out.json 2> err.txt & pid=$!; i=0; "
                                   "while [ ! -s rows.jsonl ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); "
                                   "done; kill -INT $pid; wait $pid; echo $? > rc.txt)";
        ToolResult result;
        if (std::system(script.c_str()) != 0) {
            result.err = "the shell could not run: " + script;
            return result;
        }
        const std::string code = Read(folder / "rc.txt");
        result.exitCode        = code.empty() ? -1 : std::atoi(code.c_str());
        result.out             = Read(folder / "out.json");
        result.err             = Read(folder / "err.txt");
        return result;
    }

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = folder / name;
        std::ofstream(file) << content;
        return file.string();
    }

    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
};

} // namespace KivTest

// How a replay walks a recording without holding it: the scanner must cut
// a JSON text into the same values the parser reads, whatever the strings
// inside them hold, find the top object's members as the parser keeps them,
// and end, not loop, on a file cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/JsonScanner.h"

namespace {

using KivNodeSim::JsonScanner;
using nlohmann::json;

class JsonScannerTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_file); }

    const std::string& Write(const std::string& text)
    {
        std::ofstream(m_file, std::ios::binary) << text;
        return m_file;
    }

private:
    std::string m_file = (std::filesystem::temp_directory_path() /
                          ("kivnode-sim-json-scanner-" + std::to_string(getpid()) + ".json"))
                             .string();
};

TEST_F(JsonScannerTest, CutsAnArrayIntoTheElementsTheParserReads)
{
    const char* const arrays[] = {
        "[]",
        " [ \n ] ",
        "[1]",
        "[1,-2.5e3,0,true,false,null]",
        R"([ "a,]\"}" , "\\", "\\\"[" ])",
        R"([{"k": [1, {"x": "]"}], "s": "{\"}"}, [[], [[]]], {}])",
        "[\n  {\"frame\": 1},\n  {\"frame\": 2}\n]\n",
    };
    for (const char* text : arrays) {
        SCOPED_TRACE(text);
        JsonScanner scanner;
        ASSERT_TRUE(scanner.Open(Write(text), std::string(text).find('[')));
        json elements = json::array();
        json element;
        while (scanner.NextElement(&element)) {
            elements.push_back(element);
        }
        EXPECT_EQ(elements, json::parse(text));
        EXPECT_FALSE(scanner.NextElement(&element)) << "the end stays the end";
    }
}

TEST_F(JsonScannerTest, FindsTheTopMembersAsTheParserKeepsThem)
{
    // Of equal names the last; a name written with an escape is the name it spells.
    const std::string text =
        R"({"a": 1, "b": {"c": "}\"", "d": [1, 2]}, "a": ["x", {"y": null}], "\u0065": 3.5})";
    const std::string file = Write(text);
    JsonScanner scanner;
    ASSERT_TRUE(scanner.Open(file));
    const std::map<std::string, uint64_t> members = scanner.TopMembers();
    const json parsed                             = json::parse(text);
    ASSERT_EQ(members.size(), parsed.size());
    for (const auto& member : members) {
        SCOPED_TRACE(member.first);
        JsonScanner at;
        ASSERT_TRUE(at.Open(file, member.second));
        std::string value;
        at.ReadValue(&value);
        EXPECT_EQ(json::parse(value), parsed.at(member.first));
    }
    JsonScanner notAnObject;
    ASSERT_TRUE(notAnObject.Open(Write("[1, 2]")));
    EXPECT_TRUE(notAnObject.TopMembers().empty());
}

TEST_F(JsonScannerTest, AFileCutShortEndsTheArray)
{
    for (const char* text : {R"([{"a": 1}, {"b": )", R"([{"a": 1}, "open)", R"([{"a": 1}, )"}) {
        SCOPED_TRACE(text);
        JsonScanner scanner;
        ASSERT_TRUE(scanner.Open(Write(text), 0));
        json element;
        ASSERT_TRUE(scanner.NextElement(&element));
        EXPECT_EQ(element, json::parse(R"({"a": 1})"));
        size_t more = 0;
        while (scanner.NextElement(&element) && more < 3) {
            EXPECT_TRUE(element.is_discarded()) << element.dump();
            ++more;
        }
        EXPECT_LE(more, 1u);
    }
}

} // namespace

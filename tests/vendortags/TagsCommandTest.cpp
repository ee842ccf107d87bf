// `kivnode-sim tags`: what it prints is the host's registration of the node's
// catalogue, complete, in registration order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "tests/vendortags/JsonValue.h"
#include "tests/vendortags/ReferenceCatalogue.h"
#include "tools/kivnode-sim/TagsCommand.h"

namespace {

using KivSim::SimHost;
using KivSim::SimVendorTagRegistry;
using KivTest::JsonValue;

// The registration a host of its own makes of the same library; the command
// runs its own host, and the numbering depends only on registration order.
std::vector<SimVendorTagRegistry::Section> Registered()
{
    // The sections come back by value, so they stay valid after this host is destroyed on return.
    SimHost host;
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(host.LoadNode()) << host.LastError();
    return host.VendorTags().SectionsOf(SimHost::kNodeComponent);
}

TEST(TagsCommandTest, JsonIsTheWholeCatalogueExactlyAsRegistered)
{
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunTagsCommand(true, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    JsonValue document;
    // The message shows just the first 400 characters, since the whole output holds well over a
    // thousand tags.
    ASSERT_TRUE(KivTest::JsonReader::Parse(out.str(), &document)) << out.str().substr(0, 400);
    ASSERT_EQ(document.kind, JsonValue::Kind::Array);

    const std::vector<SimVendorTagRegistry::Section> registered = Registered();
    // Two sources are compared with the printed document: the registration supplies section names,
    // bases and host ids, the reference supplies tag names, types and counts. The size checks are
    // fatal because the loops below use one index for all three.
    const std::vector<KivTest::ReferenceSection> reference      = KivTest::ReferenceCatalogue();
    ASSERT_EQ(document.items.size(), registered.size());
    ASSERT_EQ(document.items.size(), reference.size());
    size_t tags = 0;
    for (size_t s = 0; s < registered.size(); ++s) {
        SCOPED_TRACE(s);
        const JsonValue& section = document.items[s];
        ASSERT_EQ(section.kind, JsonValue::Kind::Object);
        // Fatal, since members[0] to members[2] are read next. Reading them by position also pins
        // the key order, which a lookup by name would not notice.
        ASSERT_EQ(section.members.size(), 3u);
        EXPECT_EQ(section.members[0].first, "name");
        EXPECT_EQ(section.members[1].first, "base");
        EXPECT_EQ(section.members[2].first, "tags");
        EXPECT_EQ(section.Member("name")->text, registered[s].name);
        // Host ids read as they do in `run --metadata`.
        EXPECT_EQ(section.Member("base")->text, KivSim::SimHostIdText(registered[s].base));
        const JsonValue& list = *section.Member("tags");
        ASSERT_EQ(list.kind, JsonValue::Kind::Array);
        ASSERT_EQ(list.items.size(), registered[s].tags.size());
        ASSERT_EQ(list.items.size(), reference[s].tags.size());
        // The checks on a tag are fatal, so one missing or extra tag stops the test at the first
        // difference instead of failing again for every tag after it.
        for (size_t k = 0; k < list.items.size(); ++k) {
            const JsonValue& tag = list.items[k];
            ASSERT_EQ(tag.members.size(), 4u);
            ASSERT_EQ(tag.Member("name")->text, reference[s].tags[k].name);
            ASSERT_EQ(tag.Member("type")->text, KivSim::SimTagTypeName(reference[s].tags[k].type))
                << reference[s].tags[k].name;
            ASSERT_EQ(tag.Member("count")->number, reference[s].tags[k].count) << reference[s].tags[k].name;
            ASSERT_EQ(tag.Member("hostId")->text, KivSim::SimHostIdText(registered[s].tags[k].id))
                << reference[s].tags[k].name;
            // Host ids run on without gaps inside a section: the tag at k = 2 must carry base + 2.
            ASSERT_EQ(tag.Member("hostId")->text,
                      KivSim::SimHostIdText(registered[s].base + static_cast<uint32_t>(k)));
        }
        tags += list.items.size();
    }
    // Pins the total. If the registration and the reference both lost the same tag, the
    // comparisons above would still agree.
    EXPECT_EQ(tags, 1637u);
}

TEST(TagsCommandTest, TextListsSectionsAndTagsWithPositionTypeCountAndHostId)
{
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunTagsCommand(false, out, err), 0) << err.str();

    const std::vector<SimVendorTagRegistry::Section> registered = Registered();
    // Fatal because registered[9] is read below.
    ASSERT_EQ(registered.size(), 12u);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // A newline at the end of the output adds no empty element here, which the exact line count at
    // the end of the test relies on.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "zid.ire.zuri.kiv: 12 vendor tag sections, 1637 tags");

    char sectionLine[128];
    char firstTagLine[128];
    // The expected text is built from the registered base, so the test does not depend on which
    // number the host hands out.
    std::snprintf(sectionLine, sizeof(sectionLine),
                  "section 9 \"com.zentavo.capture.metadata\" base 0x%08X, 8 tags", registered[9].base);
    // The first tag is at position 0, so its host id is the section's base itself.
    std::snprintf(firstTagLine, sizeof(firstTagLine),
                  "     0  0x%08X  3 int64          1  zq-capture-timestamp", registered[9].base);
    bool sawSection = false;
    // Written as i + 2 < size so that lines[i + 2] stays in range and output of fewer than two
    // lines cannot wrap an unsigned subtraction.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] == sectionLine) {
            sawSection = true;
            EXPECT_EQ(lines[i + 1], "   pos  host id     type         count  name");
            EXPECT_EQ(lines[i + 2], firstTagLine);
        }
    }
    EXPECT_TRUE(sawSection) << out.str().substr(0, 600);

    // One line per tag besides the headers: 1 + 12 * (blank, section, column titles).
    EXPECT_EQ(lines.size(), 1u + 12u * 3u + 1637u);
}

TEST(TagsCommandTest, ANodeThatCannotBeLoadedIsAnErrorWithItsReason)
{
    std::ostringstream out;
    std::ostringstream err;
    // 3 is kExitEnvironment in ExitCode.h. The path is passed in place of the default library, and
    // standard output must stay empty even though JSON was asked for.
    EXPECT_EQ(RunTagsCommand(true, out, err, "/nonexistent/zid.ire.zuri.kiv.so"), 3)
        << "the environment failed";
    EXPECT_EQ(out.str(), "");
    // rfind with position 0 can match only at the start, so this is a prefix test; the loader's
    // own reason after the last colon is left open.
    EXPECT_EQ(err.str().rfind(
                  "kivnode-sim tags: cannot load the node: dlopen /nonexistent/zid.ire.zuri.kiv.so: ", 0),
              0u)
        << err.str();
}

} // namespace

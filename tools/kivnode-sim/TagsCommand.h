#pragma once
// `kivnode-sim tags [--json] [--section NAME] [--name TAG]`: loads the node
// into the stand-in host, lets the host register the node's vendor-tag
// catalogue through the node's vendor-tag callback, and prints what the host
// registered, or the sections and tags the filters name.
#include <iostream>
#include <ostream>
#include <string>

// Only the section of this name, and only the tags of this name (either
// empty: all); exact names, as the host registered them.
struct TagsFilter {
    std::string section;
    std::string name;
};

// Prints every section the host registered for the node, in registration
// order, with its name and host base, and every tag with its position, name,
// type, count and host id (the host id and the type read as they do in
// `run --metadata`: "0x%08X" and the type's name); as one JSON document when
// json is set. Answers 0; 2 when the filters match nothing; 3 after writing
// the reason to err when the node could not be loaded or registered nothing.
// An empty nodePath means the host's default.
int RunTagsCommand(bool json, std::ostream& out, std::ostream& err = std::cerr,
                   const std::string& nodePath = "", const TagsFilter& filter = {});

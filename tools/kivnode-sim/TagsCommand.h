#pragma once
// `kivnode-sim tags [--json]`: loads the node into the stand-in host, lets
// the host register the node's vendor-tag catalogue through the node's
// vendor-tag callback, and prints what the host registered.
#include <iostream>
#include <ostream>
#include <string>

// Prints every section the host registered for the node, in registration
// order, with its name and host base, and every tag with its position, name,
// type code, count and host id; as one JSON document when json is set.
// Answers 0, or 3 after writing the reason to err when the node could not be
// loaded or registered nothing. An empty nodePath means the host's default.
int RunTagsCommand(bool json, std::ostream& out, std::ostream& err = std::cerr,
                   const std::string& nodePath = "");

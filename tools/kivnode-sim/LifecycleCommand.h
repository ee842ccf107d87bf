#pragma once
// The default job of kivnode-sim: load the node, create one node of each
// known instance id through the callback table, destroy them again and
// report what the node did to the host and to the framework.
#include <iostream>
#include <ostream>
#include <string>

// Answers 0 when every node was created and destroyed, 1 otherwise, 3 when
// the node could not be loaded (the reason on err). An empty nodePath means the host's default.
int RunLifecycleCommand(bool json, std::ostream& out, std::ostream& err = std::cerr,
                        const std::string& nodePath = "");

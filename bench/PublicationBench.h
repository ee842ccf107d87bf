#pragma once
// PublishMetaData on the small-image instance, registered into the request
// benchmark so that the request path's figures come from one program.
#include <vector>

#include "bench/FigureReporter.h"

namespace Bench {

void RegisterPublicationBenchmarks();

// Typical / NoEvents, after the request table.
void PrintPublicationRatio(const std::vector<RunFigures>& runs);

} // namespace Bench

#pragma once
// Photo-like pictures for the benchmark's shows: fine texture, hard edges and grain, as camera JPEGs of a few MB.
#include <string>
#include <vector>

namespace windowbench {

// DIR/photoNN.jpg for NN below `count`, written where missing (so a folder serves many runs); their paths, or an
// empty list with `error` set.
std::vector<std::string> makePhotos(const std::string& dir, int count, int width, int height, std::string& error);

} // namespace windowbench

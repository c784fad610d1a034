// The first inputs of the program's fuzz targets, made by the program's own writers: a document with an element of
// every common kind, credits of two such pages, a project with every kind of item, the Ken Burns templates the
// program ships, an HTTP answer of each transfer form. The packages and language files are the ones the build makes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace programfuzz {

// Named inputs of the target (its name as in the fuzz programs: "document", "project_file", ...); folder receives
// the files the inputs refer to (a picture).
std::vector<std::pair<std::string, std::string>> makeSeeds(const std::string& target, const std::string& folder);

} // namespace programfuzz

// The folders and programs the build names for a test program: its private home, the data folders of the sources
// and the build, the helper programs its cases start. They are written into one unit of the test program's own, so
// that no other unit's command line holds an absolute path.
#pragma once

#include <string>

namespace lumetta::test {

// The path the build names `name` for this test program; empty when it names none.
std::string path(const char* name);

} // namespace lumetta::test

// The body of the unit the build writes for each test program (see lumetta_test_paths in cmake/Lumetta.cmake):
// its entries stand between the two markers, one {"name", R"lumetta(path)lumetta"} each.
#include "cmake/test_main/test_paths.h"

#include <cstring>

// Opens an unnamed namespace, the entry type and the array's initialiser, and leaves all three for
// the end marker to close, so only entries separated by commas may stand between the two. The raw
// string form of the paths keeps quotes and backslashes as they are.
#define LUMETTA_TEST_PATHS_BEGIN                                                                                       \
    namespace {                                                                                                        \
    struct TestPath                                                                                                    \
    {                                                                                                                  \
        const char* name;                                                                                              \
        const char* path;                                                                                              \
    };                                                                                                                 \
    const TestPath kTestPaths[] = {
// Closes the table and defines the lookup declared in test_paths.h. Its qualified name requires
// the markers to stand at global scope, and in one unit only, or the program would hold two
// definitions. The search compares whole names in table order, so the first of two equal names
// wins, and an unknown name gives an empty string; name must not be null. An entry {"A", "/b"}
// makes path("A") return "/b".
#define LUMETTA_TEST_PATHS_END                                                                                         \
    }                                                                                                                  \
    ;                                                                                                                  \
    }                                                                                                                  \
    std::string lumetta::test::path(const char* name)                                                                  \
    {                                                                                                                  \
        for (const TestPath& entry : kTestPaths)                                                                       \
            if (std::strcmp(entry.name, name) == 0)                                                                    \
                return entry.path;                                                                                     \
        return {};                                                                                                     \
    }

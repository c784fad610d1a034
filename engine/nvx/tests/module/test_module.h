// What the loader-test module shares with the tests through its plug-ins' user data.
#pragma once

#include <cstdint>

struct TestModuleInfo
{
    char path[4096] = {};  // file this copy of the module was loaded from
    int32_t initCalls = 0; // nvx_moduleInit calls on this copy
};

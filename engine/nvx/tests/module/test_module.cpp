// Plug-in module for the loader tests: registers test.source, test.pass and test.sink. Each plug-in's user data
// tells the test which file was loaded and how often this copy's init ran.
#include "engine/nvx/tests/module/test_module.h"
#include "engine/include/nvx.h"

#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

namespace {

TestModuleInfo info;

int32_t passWork(NVXGraph, NVXId, void*) noexcept
{
    return 1;
}

NVXId createNode(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    return nvx_graphNewNode(graph, nodeName, nullptr, passWork, nullptr);
}

} // namespace

extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    if (!info.path[0]) {
        Dl_info dl{};
        if (dladdr(reinterpret_cast<void*>(&createNode), &dl) && dl.dli_fname)
            std::strncpy(info.path, dl.dli_fname, sizeof info.path - 1);
    }
    ++info.initCalls;
    for (const char* name : {"test.source", "test.pass", "test.sink"}) {
        NVXPlugin plugin = nvx_newPlugin(ctx, name);
        if (!plugin)
            return 0;
        nvx_pluginSetUserData(plugin, &info);
        nvx_pluginSetCreateNodeCallback(plugin, createNode);
        int32_t added = nvx_addPlugin(ctx, plugin);
        nvx_release(plugin);
        if (!added)
            return 0;
    }
    return 1;
}

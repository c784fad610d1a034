// Plug-in registry, module loader and codec table.
#include "engine/include/nvx.h"
#include "engine/nvx/tests/module/test_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test a context of its own and destroys it afterwards, so plug-ins registered by one
// test are not seen through the context of another. A failed ASSERT in SetUp skips the test body,
// but TearDown still runs.
class NvxPlugins : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nvx_create(&ctx), 1); }
    void TearDown() override { nvx_destroy(ctx); }

    // The text is copied before the engine string is released, because the returned pointer
    // belongs to that string.
    std::string lastError()
    {
        NVXString e = nvx_getLastError(ctx);
        std::string s = nvx_stringGetValue(e);
        nvx_release(e);
        return s;
    }
    // Returns the record the module attached to its "test.source" plug-in, or nullptr when that
    // plug-in is not registered. The caller does not own the pointer. It is read after the found
    // reference has been given up, so use it only while the context that loaded the module is
    // alive.
    TestModuleInfo* moduleInfo()
    {
        NVXPlugin p = nvx_findPluginWithName(ctx, "test.source");
        if (!p)
            return nullptr;
        auto* info = static_cast<TestModuleInfo*>(nvx_pluginGetUserData(p));
        nvx_release(p);
        return info;
    }

    NVXContext ctx = nullptr;
};

// A successful find hands out a reference, which has to be given back here. After the release p is
// only compared with nullptr and not dereferenced.
bool hasPlugin(NVXContext ctx, const char* name)
{
    NVXPlugin p = nvx_findPluginWithName(ctx, name);
    nvx_release(p);
    return p != nullptr;
}

} // namespace

TEST_F(NvxPlugins, BuiltInsAreRegisteredInEveryContext)
{
    EXPECT_TRUE(hasPlugin(ctx, "filewriter"));
    EXPECT_TRUE(hasPlugin(ctx, "framerateconvert"));
}

TEST_F(NvxPlugins, TestModuleRegistersItsPluginsOnceWhenLoadedTwice)
{
    ASSERT_EQ(nvx_loadPluginModule(ctx, "zvk_nvxtest.dll"), 1) << lastError();
    for (const char* name : {"test.source", "test.pass", "test.sink"})
        EXPECT_TRUE(hasPlugin(ctx, name)) << name;
    TestModuleInfo* info = moduleInfo();
    ASSERT_NE(info, nullptr);
    // The count is taken as a baseline instead of being compared with 1, because the module's
    // counter is shared by contexts and may already include loads from earlier tests in the same
    // process.
    int32_t calls = info->initCalls;
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_nvxtest.dll"), 1);
    // The ".so" spelling must lead to the module already loaded as ".dll", so neither repeat may
    // run init again.
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_nvxtest.so"), 1);
    EXPECT_EQ(info->initCalls, calls) << "init ran again for the same context";

    // A second context gets the module's plug-ins too.
    NVXContext other = nullptr;
    ASSERT_EQ(nvx_create(&other), 1);
    EXPECT_EQ(nvx_loadPluginModule(other, "zvk_nvxtest.dll"), 1);
    EXPECT_TRUE(hasPlugin(other, "test.sink"));
    // The record was reached through ctx but also counts the init for the second context. If calls
    // was 1, it stays 1 after the repeats and becomes 2 here.
    EXPECT_EQ(info->initCalls, calls + 1);
    nvx_destroy(other);
}

TEST_F(NvxPlugins, UnknownOrFailingModulesReturnZero)
{
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_doesnotexist.dll"), 0);
    // The message has to carry the name as the caller gave it, with ".dll", not the name it was
    // mapped to.
    EXPECT_NE(lastError().find("zvk_doesnotexist.dll"), std::string::npos) << lastError();
    EXPECT_EQ(nvx_loadPluginModule(ctx, ""), 0);
    // A valid module still loads after two failures, so a failed load must leave the context
    // usable.
    EXPECT_EQ(nvx_loadPluginModule(ctx, "zvk_m2tsmux.dll"), 1) << lastError();
    EXPECT_TRUE(hasPlugin(ctx, "m2tsmux"));
}

TEST_F(NvxPlugins, EngineDirComesFirstInTheSearchOrder)
{
    // The same file name beside the executable and in $ZVK_ENGINE_DIR: the latter wins, and ".DLL" maps too.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvxmodXXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr) << templ;
    fs::path dir(buf.data());

    char exe[4096];
    // readlink does not terminate what it writes, so the string below is built from the returned
    // length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    fs::path bin = fs::path(std::string(exe, static_cast<size_t>(n))).parent_path();
    fs::copy_file(bin / "zvk_nvxtest.so", dir / "zvk_nvxtest.so");

    // The variable is set for this one load and cleared before the result is asserted. A failing
    // ASSERT returns at once and would otherwise leave it set for later tests.
    setenv("ZVK_ENGINE_DIR", dir.c_str(), 1);
    int32_t loaded = nvx_loadPluginModule(ctx, "zvk_nvxtest.DLL");
    unsetenv("ZVK_ENGINE_DIR");
    ASSERT_EQ(loaded, 1) << lastError();
    TestModuleInfo* info = moduleInfo();
    ASSERT_NE(info, nullptr);
    // Both copies have the same content, so only the path recorded by the module shows which one
    // was loaded.
    EXPECT_EQ(fs::path(info->path).parent_path(), dir);
    fs::remove_all(dir);
}

TEST_F(NvxPlugins, RegistryFindAddRemove)
{
    static int destroyed = 0;
    // The static keeps its value for the life of the process, so the reset lets a repeated run
    // count from zero again.
    destroyed = 0;
    NVXPlugin p = nvx_newPlugin(ctx, "status.1");
    nvx_pluginSetDestroyCallback(p, [](NVXPlugin, void* user) noexcept { ++*static_cast<int*>(user); });
    nvx_pluginSetUserData(p, &destroyed);
    ASSERT_EQ(nvx_addPlugin(ctx, p), 1);
    // From here the registry's reference alone keeps the plug-in alive, which is why destroyed is
    // still 0 further down.
    nvx_release(p);

    NVXPlugin twin = nvx_newPlugin(ctx, "status.1");
    EXPECT_EQ(nvx_addPlugin(ctx, twin), 0) << "name taken";
    nvx_release(twin);
    EXPECT_EQ(destroyed, 0);

    NVXPlugin found = nvx_findPluginWithName(ctx, "status.1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(nvx_pluginGetUserData(found), &destroyed);
    // Removal itself runs the destroy callback, although found still holds a reference. That
    // reference keeps the object valid for the two refused calls that follow.
    EXPECT_EQ(nvx_removePlugin(ctx, found), 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(nvx_findPluginWithName(ctx, "status.1"), nullptr);
    EXPECT_EQ(nvx_removePlugin(ctx, found), 0) << "already removed";
    EXPECT_EQ(nvx_addPlugin(ctx, found), 0) << "a removed plug-in stays removed";
    nvx_release(found);
    EXPECT_EQ(destroyed, 1) << "destroy runs once";
}

TEST(NvxPluginLifetime, DestroyCallbacksRunWhenTheContextDies)
{
    static int destroyed = 0;
    destroyed = 0;
    NVXContext ctx = nullptr;
    ASSERT_EQ(nvx_create(&ctx), 1);
    auto count = [](NVXPlugin, void* user) noexcept { ++*static_cast<int*>(user); };
    NVXPlugin added = nvx_newPlugin(ctx, "added");
    nvx_pluginSetUserData(added, &destroyed);
    nvx_pluginSetDestroyCallback(added, count);
    nvx_addPlugin(ctx, added);
    nvx_release(added);
    NVXPlugin loose = nvx_newPlugin(ctx, "loose"); // never added: holds the context
    nvx_pluginSetUserData(loose, &destroyed);
    nvx_pluginSetDestroyCallback(loose, count);

    nvx_destroy(ctx);
    EXPECT_EQ(destroyed, 0) << "the loose plug-in keeps the context alive";
    // Releasing the last outside holder runs its own callback and lets the context go, which in
    // turn runs the callback of the added plug-in. The count therefore goes from 0 to 2 in one
    // step.
    nvx_release(loose);
    EXPECT_EQ(destroyed, 2);
}

TEST(NvxCodecs, FormatNamesGiveTheirCodecs)
{
    struct Case
    {
        const char *format, *video, *audio;
    };
    const Case cases[] = {
        {"mux.avi", "mpeg4.video", "mp3.audio"},
        {"mux.mpeg1", "mpeg1.video", "mp2.audio"},
        {"mux.mpeg2", "mpeg2.video", "mp2.audio"},
        {"mux.mpeg2.ac3", "mpeg2.video", "ac3.audio"},
        {"mux.m2ts.mpeg2.lpcm", "mpeg2.video", "lpcm.audio"},
        {"mux.m2ts.h264.lpcm", "h264.video", "lpcm.audio"},
    };
    for (const Case& c : cases) {
        const char* video = nullptr;
        const char* audio = nullptr;
        ASSERT_EQ(nvx_formatGetCodecs(c.format, &video, &audio), 1) << c.format;
        EXPECT_STREQ(video, c.video) << c.format;
        EXPECT_STREQ(audio, c.audio) << c.format;
    }
    const char* video = "unchanged";
    // A failed lookup must not write to its outputs, so callers can preset a default. Either
    // output may be nullptr, as here for audio.
    EXPECT_EQ(nvx_formatGetCodecs("mux.unknown", &video, nullptr), 0);
    EXPECT_STREQ(video, "unchanged");
    EXPECT_EQ(nvx_formatGetCodecs(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nvx_formatGetCodecs("mux.avi", nullptr, nullptr), 1);
}

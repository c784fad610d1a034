// The engine's binary contract: header layouts in C and C++, and the entry points every shared object exports.
#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"
#include "engine/include/tests/abi_layout.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Returns the folder of the running test binary, without a trailing slash: for /a/bin/abi_test it
// gives /a/bin, so callers add "/" and the file name. The shared objects must therefore lie next
// to the test executable, and the current directory plays no part. If the link can't be read, the
// path is empty, rfind finds nothing and the result is empty as well; the dlopen that follows then
// looks in the root folder.
std::string binFolder()
{
    char exe[4096];
    // readlink writes no terminating null and returns the byte count or -1, so the string below is
    // built from pointer and length, with -1 turned into length 0.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// Looked up one by one with dlsym, so each entry must be the exact unmangled name. The test only
// finds names that are listed here and missing from the library; a new entry point is not covered
// until it is added.
const std::vector<const char*> kNvxNames = {"nvx_create",
                                            "nvx_destroy",
                                            "nvx_loadPluginModule",
                                            "nvx_getVersion",
                                            "nvx_addRef",
                                            "nvx_release",
                                            "nvx_objectGetContext",
                                            "nvx_asValue",
                                            "nvx_stringGetValue",
                                            "nvx_getLastError",
                                            "nvx_setLastError",
                                            "nvx_getLog",
                                            "nvx_logGetText",
                                            "nvx_logWrite",
                                            "nvx_setThreadLogContext",
                                            "nvx_logBindObject",
                                            "nvx_logUnbindObject",
                                            "nvx_setProcessLogSink",
                                            "nvx_newTable",
                                            "nvx_tableSetString",
                                            "nvx_tableSetInt",
                                            "nvx_tableSetDouble",
                                            "nvx_tableSetFract",
                                            "nvx_tableSet",
                                            "nvx_tableSetData",
                                            "nvx_tableRemove",
                                            "nvx_tableHas",
                                            "nvx_tableGetInt",
                                            "nvx_tableGetDouble",
                                            "nvx_tableGetFract",
                                            "nvx_tableGetString",
                                            "nvx_tableGetTable",
                                            "nvx_tableGetData",
                                            "nvx_tableClone",
                                            "nvx_tableGetKeyCount",
                                            "nvx_tableGetKeyAt",
                                            "nvx_tableToXMLString",
                                            "nvx_newData",
                                            "nvx_wrapData",
                                            "nvx_dataGetPointer",
                                            "nvx_dataGetSize",
                                            "nvx_newList",
                                            "nvx_listPushBack",
                                            "nvx_listPopFront",
                                            "nvx_listPeekFront",
                                            "nvx_listGetCount",
                                            "nvx_listGetCapacity",
                                            "nvx_listSetCapacity",
                                            "nvx_listGetAt",
                                            "nvx_newPlugin",
                                            "nvx_pluginSetUserData",
                                            "nvx_pluginGetUserData",
                                            "nvx_pluginSetDestroyCallback",
                                            "nvx_pluginSetCreateNodeCallback",
                                            "nvx_addPlugin",
                                            "nvx_findPluginWithName",
                                            "nvx_removePlugin",
                                            "nvx_formatGetCodecs",
                                            "nvx_newGraph",
                                            "nvx_graphDirectCreateNode",
                                            "nvx_graphDirectCreateNodeInBox",
                                            "nvx_graphFindNode",
                                            "nvx_graphFindNodePort",
                                            "nvx_graphCreateConnection",
                                            "nvx_graphAddNewStaticCommandNode",
                                            "nvx_nodeGetID",
                                            "nvx_graphGetFinishedForNow",
                                            "nvx_graphWork",
                                            "nvx_graphToXMLString",
                                            "nvx_graphGetStatusTable",
                                            "nvx_graphNewNode",
                                            "nvx_nodeSetCommandCallback",
                                            "nvx_nodeGetUserData",
                                            "nvx_nodeSetFinishedForNow",
                                            "nvx_nodeGetFinishedForNow",
                                            "nvx_graphSetAllFinishedForNow",
                                            "nvx_nodeReportWaiting",
                                            "nvx_graphDoNodeCommand",
                                            "nvx_nodeAddPort",
                                            "nvx_portGetFormats",
                                            "nvx_portSetFormats",
                                            "nvx_portGetConnectionCount",
                                            "nvx_portGetPeer",
                                            "nvx_portGetQueue",
                                            "nvx_portFindDownstreamFormat",
                                            "nvx_portSetDemand",
                                            "nvx_portHasDownstreamDemand"};

// The length of this list is checked as well, so adding or removing a name means changing the
// expected count in the export test.
const std::vector<const char*> kKestrelNames = {
    "Kestrel_createContext",        "Kestrel_createMessage",       "Kestrel_getAnimationExtractor",
    "Kestrel_getAudioExtractor",    "Kestrel_getAnimationNVXNode", "Kestrel_getAudioNVXNode",
    "Kestrel_readMediaInfoEx",      "Kestrel_queryDisplayInfo",    "Kestrel_enumerateFileTypes",
    "Kestrel_getValidExtensions",   "Kestrel_getGraphicsInfo",     "Kestrel_setGraphicsAdapter",
    "Kestrel_checkGraphicsAdapter", "Kestrel_setFocusWindow",      "Kestrel_getDecodeInfoStoreXMLDebugInfo",
    "Kestrel_getLastError",         "Kestrel_setHostServices",     "Kestrel_getInterfaceVersion"};

// Shared by the three module objects in the export test, which are all held to this one entry
// point.
const std::vector<const char*> kModuleNames = {"nvx_moduleInit"};

} // namespace

// The same headers are measured by one function built as C and one built as C++, each writing its
// numbers into an array in the same order. A type whose size or member positions differ between
// the languages shows up as a differing entry, reported by its index.
TEST(EngineAbi, HeadersGiveTheSameLayoutInCAndCpp)
{
    size_t c[64], cpp[64];
    size_t nc = engineAbiLayoutC(c, 64);
    size_t ncpp = engineAbiLayoutCpp(cpp, 64);
    // Has to stop the test: with unequal counts the loop would compare entries that one side never
    // wrote.
    ASSERT_EQ(nc, ncpp);
    // Keeps the loop inside the two arrays of 64 entries. When more layout entries are added than
    // fit, both the arrays and the capacities passed above have to grow.
    ASSERT_LE(nc, 64u);
    for (size_t i = 0; i < nc; ++i)
        EXPECT_EQ(c[i], cpp[i]) << "layout entry " << i;
    EXPECT_EQ(c[0], 64u); // sizeof(KestrelMediaInfoRequest), the size the engine checks
}

// Loads each object as a host would at run time, by path and without linking to it, then asks for
// its entry points by name.
TEST(EngineAbi, EverySharedObjectOpensAndExportsItsEntryPoints)
{
    struct Case
    {
        const char* file;
        const std::vector<const char*>* names;
        // Null skips the check. Otherwise it is the mangled name, because dlsym knows symbols only
        // as the linker wrote them.
        const char* hiddenSymbol; // an internal C++ symbol that must stay hidden
    };
    const Case cases[] = {
        {"libzvk_nvx.so", &kNvxNames, "_ZN3nvx8kindNameENS_4KindE"},
        {"kestrelplugin.so", &kKestrelNames, nullptr},
        {"zvk_ffmpeg05.so", &kModuleNames, nullptr},
        {"zvk_wmf.so", &kModuleNames, nullptr},
        {"zvk_m2tsmux.so", &kModuleNames, nullptr},
    };
    // Catches a name dropped from the list by accident, which the lookups below could not notice
    // because they only try what is listed.
    EXPECT_EQ(kKestrelNames.size(), 16u + 2u);
    for (const Case& c : cases) {
        std::string path = binFolder() + "/" + c.file;
        // RTLD_NOW resolves undefined functions during the load, so a missing dependency fails
        // here and not at some later call. RTLD_LOCAL keeps the object's symbols from satisfying
        // those of objects loaded after it, so one library can't hide what another lacks.
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Ends the whole test at the first object that fails to load, because the lookups need a
        // valid handle. The lookups themselves use EXPECT, so one run lists all the missing names
        // of an object.
        ASSERT_NE(h, nullptr) << c.file << ": " << dlerror();
        for (const char* name : *c.names)
            EXPECT_NE(dlsym(h, name), nullptr) << c.file << " lacks " << name;
        if (c.hiddenSymbol) {
            // A lookup through a handle also searches the libraries the object depends on, so null
            // means that none of those exports the symbol either.
            EXPECT_EQ(dlsym(h, c.hiddenSymbol), nullptr) << c.file << " exports " << c.hiddenSymbol;
        }
    }
}

// Follows one failure across the boundary: the call returns null, the error object is fetched
// separately, and the caller releases it.
TEST(EngineAbi, EngineAnswersAFailureWithAnErrorObject)
{
    std::string path = binFolder() + "/kestrelplugin.so";
    // If the export test ran earlier in this process the object is already loaded, and dlopen just
    // returns the same handle again.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    // decltype takes the function type from the header without evaluating the name, so the test
    // needs no link to the engine and the cast follows the header when a signature changes.
    auto createContext = reinterpret_cast<decltype(&Kestrel_createContext)>(dlsym(h, "Kestrel_createContext"));
    auto getLastError = reinterpret_cast<decltype(&Kestrel_getLastError)>(dlsym(h, "Kestrel_getLastError"));
    // Both pointers are checked before either is called, since calling a null one would crash the
    // test program instead of failing the test.
    ASSERT_TRUE(createContext && getLastError);
    // 7 is the context kind, one the engine does not know; the same number has to come back in the
    // error text.
    EXPECT_EQ(createContext(0, 7), nullptr);
    kestrel::IError* e = getLastError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getCode(), KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_STREQ(e->getString(), "Kestrel_createContext: unknown context kind 7");
    // Compared as a whole string, so attribute order, the empty detail element and the absence of
    // whitespace are all part of what is fixed here. The code attribute is the number behind the
    // error constant checked above.
    EXPECT_STREQ(e->getXML(),
                 "<kestrel-error code=\"1\" what=\"InvalidArgument\" additional=\"0\"><message>"
                 "Kestrel_createContext: unknown context kind 7</message><detail></detail></kestrel-error>");
    // Comes last because the strings checked above were obtained from this object.
    e->release();
}

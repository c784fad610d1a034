/*
 * Checks how the engine plug-in is loaded and how the handler built on it behaves. One test sends
 * the loader to broken libraries through a path function that reads a shared global string, and
 * expects a load error for each. The others rely on the default path and the process-wide handler,
 * so the override has to be removed before they run.
 */
#include "render/encode/kestrel_handler.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// testPath is a plain function and captures nothing, so the path reaches it through this global.
std::string g_path;

std::string testPath()
{
    return g_path;
}

// Points the loader at a library of the test's choice for one test.
struct PluginPath
{
    explicit PluginPath(const std::string& path)
    {
        g_path = path;
        kestrel::setPluginPathFunction(&testPath);
    }
    // Null takes the override away at the end of the scope, also when an exception leaves it.
    ~PluginPath() { kestrel::setPluginPathFunction(nullptr); }
};

struct BrokenLibraryCase
{
    const char* file;
    const char* text;
};

TEST(KestrelPluginLoading, BrokenLibrariesRaiseCodeNineWithTheProgramsTexts)
{
    const std::string bin = kestrel::getProgramFolder();
    // The expected texts are fixed and name the dll whatever file was tried. A library that loads
    // but answers version 2 gives the same text as a missing one.
    const BrokenLibraryCase cases[] = {
        {"/no-such-folder/kestrelplugin.so", "Could not load kestrelplugin.dll"},
        {"render_encode_noentry_plugin.so", "Could not find function in dll: Functionname: Kestrel_getInterfaceVersion"},
        {"render_encode_version2_plugin.so", "Could not load kestrelplugin.dll"},
    };
    for (const BrokenLibraryCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A leading slash marks a path used as it stands; other names are looked up in the
        // program's folder.
        PluginPath path(c.file[0] == '/' ? std::string(c.file) : bin + "/" + c.file);
        try {
            kestrel::wx::handler::CKestrelHandler handler;
            // ADD_FAILURE does not leave the test, so the remaining libraries are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const kestrel::CPluginLoadError& e) {
            EXPECT_EQ(e.getCode(), 9);
            EXPECT_EQ(e.getText().str(), c.text);
        }
    }
}

TEST(KestrelPluginLoading, TheDefaultPathIsTheEngineBesideTheProgram)
{
    EXPECT_EQ(kestrel::getPluginPath(), kestrel::getProgramFolder() + "/kestrelplugin.so");
}

TEST(KestrelHandler, TheRealEngineAnswersThroughTheProcessWideHandler)
{
    peru::P<kestrel::wx::handler::CKestrelHandler> handler = kestrel::getPluginLoader();
    ASSERT_TRUE(handler);
    // Two calls must yield the same object, not two handlers.
    EXPECT_EQ(handler.get(), kestrel::getPluginLoader().get());

    kestrel::IContext* context = handler->createContext(2);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->kind(), 2);
    context->release();

    kestrel::IMessage* message = handler->createMessage(1);
    ASSERT_NE(message, nullptr);
    message->release();

    handler->setFocusWindow(42);
    EXPECT_EQ(handler->getFocusWindow(), 42u);

    try {
        kestrel::findEntry(kestrel::openPlugin(), "Kestrel_noSuchEntry");
        ADD_FAILURE() << "found";
    } catch (const kestrel::CPluginLoadError& e) {
        EXPECT_EQ(e.getText().str(), "Could not find function in dll: Functionname: Kestrel_noSuchEntry");
    }
}

TEST(KestrelHandler, ARefusedContextRaisesTheEnginesError)
{
    peru::P<kestrel::wx::handler::CKestrelHandler> handler = kestrel::getPluginLoader();
    try {
        handler->createContext(7);
        FAIL() << "no error";
    } catch (const kestrel::wx::handler::CKestrelError& e) {
        EXPECT_NE(e.getCode(), 0);
        EXPECT_NE(e.getString().str().find("unknown context kind 7"), std::string::npos);
        EXPECT_FALSE(e.getXML().str().empty());
        // The copy must carry the engine's XML along with it.
        const kestrel::wx::handler::CKestrelError copy(e);
        EXPECT_EQ(copy.getXML().str(), e.getXML().str());
    }
}

} // namespace

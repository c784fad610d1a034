/*
 * Exercises the system object: its registry of sub systems, the Windows version it claims, process
 * and file information, and the opening of URIs. Expected values are taken from the platform
 * itself where possible, through calls such as uname, stat and readlink. The registry, the
 * os-release path and the toolkit's hooks are shared by the whole process, so a test that changes
 * one of them puts it back before it ends. Files go into one fixed folder under TMPDIR, which is
 * created on the first write.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "framework/core/data/enum.h"
#include "framework/core/error/error.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/os_info.h"
#include "framework/platform/system.h"

namespace {

using peru::P;
using peru::String;

// Hands out the process-wide pointer by reference, so no test owns the system.
P<peru::ISystem>& systemSys()
{
    return peru::getSystem();
}

peru::win32::IWin32System& systemWin32()
{
    return *peru::checkedInterfaceCast<peru::win32::IWin32System>(systemSys().get());
}

// Only names the folder. It exists once systemWriteFile() has run, and tests that need a missing
// file do not depend on it.
std::string testFolder()
{
    return std::string(std::getenv("TMPDIR")) + "/system_test";
}

// The result of mkdir is ignored because the folder usually exists from an earlier call. Writing
// the same name again replaces the content.
std::string systemWriteFile(const std::string& name, const std::string& content)
{
    ::mkdir(testFolder().c_str(), 0700);
    const std::string path = testFolder() + "/" + name;
    std::ofstream(path) << content;
    return path;
}

P<peru::IURI> systemFileURI(const std::string& path)
{
    return systemSys()->pathToURI(String(path));
}

// One type may have several objects. Lookup ignores case and returns the one registered first;
// removal needs both the type and the object, so the second takes over once the first is gone.
TEST(System, SubSystemsAreFoundByTypeWhateverTheCase)
{
    P<peru::CObject> first(new peru::CObject, peru::adopt);
    P<peru::CObject> second(new peru::CObject, peru::adopt);
    systemSys()->registerSubSystem("Test.Codec", first.get());
    systemSys()->registerSubSystem("TEST.CODEC", second.get());
    // The registry hands back IBase pointers, so the expected object is converted to the same base
    // before the addresses are compared.
    EXPECT_EQ(systemSys()->findSubSystem("test.codec").get(), static_cast<peru::IBase*>(first.get()));
    EXPECT_EQ(systemSys()->getSubSystem("Test.CODEC").get(), static_cast<peru::IBase*>(first.get()));
    P<peru::IEnum> both = systemSys()->enumSubSystems("test.Codec");
    EXPECT_EQ(both->getCount(), 2);

    EXPECT_TRUE(systemSys()->unregisterSubSystem("test.codec", first.get()));
    EXPECT_FALSE(systemSys()->unregisterSubSystem("test.codec", first.get()));
    EXPECT_EQ(systemSys()->findSubSystem("Test.Codec").get(), static_cast<peru::IBase*>(second.get()));
    // Takes the last test object out of the shared registry, so that later tests do not find it.
    EXPECT_TRUE(systemSys()->unregisterSubSystem("test.codec", second.get()));

    EXPECT_TRUE(systemSys()->findSubSystem("Never.Registered").isNull());
    EXPECT_EQ(systemSys()->enumSubSystems("Never.Registered")->getCount(), 0);
    // findSubSystem() answers an unknown type with null, whereas getSubSystem() throws and quotes
    // the type as the caller spelled it.
    try {
        systemSys()->getSubSystem("Never.Registered");
        ADD_FAILURE() << "no error";
    } catch (const peru::CNoSuchObjectError& error) {
        EXPECT_EQ(error.getText().str(), "No sub system of type Never.Registered was found.");
    }
}

TEST(System, OperatingSystemTextFromARedirectedOsRelease)
{
    utsname names{};
    ::uname(&names);
    const std::string suffix = std::string(" (kernel ") + names.release + "), 64-bit";
    struct Case
    {
        const char* content;
        const char* name;
    };
    // The value may stand in double quotes, in single quotes or bare. Escaped quotes inside double
    // quotes lose their backslash, and a file without PRETTY_NAME falls back to "Linux".
    for (const Case& c : {Case{"NAME=\"Test\"\nPRETTY_NAME=\"Testix GNU/Linux 12 (quiet)\"\nID=testix\n",
                               "Testix GNU/Linux 12 (quiet)"},
                          Case{"PRETTY_NAME='Single \"quoted\"'\n", "Single \"quoted\""},
                          Case{"PRETTY_NAME=Bare\n", "Bare"},
                          Case{"PRETTY_NAME=\"Escaped \\\"name\\\"\"\n", "Escaped \"name\""},
                          Case{"NAME=Nothing pretty\n", "Linux"}}) {
        // The same file is rewritten on each pass, so the text must be read anew after the path is
        // set and not kept from the pass before.
        peru::win32::setOsReleasePath(systemWriteFile("os-release", c.content));
        EXPECT_EQ(systemSys()->getOSInfo().str(), c.name + suffix);
    }
    peru::win32::setOsReleasePath(testFolder() + "/missing");
    EXPECT_EQ(systemSys()->getOSInfo().str(), "Linux" + suffix);
    peru::win32::setOsReleasePath(systemWriteFile("os-release", "PRETTY_NAME=\"Testix 12\"\n"));
    peru::OSVersion version;
    version.servicePackMajor = 77;
    systemSys()->getOSVersion(version);
    // The numbers stay at 6.1 whatever os-release says; only the description comes from the real
    // system.
    EXPECT_EQ(version.majorVersion, 6u);
    EXPECT_EQ(version.minorVersion, 1u);
    EXPECT_EQ(version.platformId, 2u);
    EXPECT_TRUE(version.isNT);
    EXPECT_EQ(version.description.str(), "Testix 12" + suffix);
    // The path is global, so the redirection must not reach other tests.
    peru::win32::setOsReleasePath("");
}

TEST(System, VersionTestsAnswerAsWindows7)
{
    peru::win32::IWin32System& w = systemWin32();
    EXPECT_TRUE(w.isWindowsNT());
    EXPECT_TRUE(w.isWindows2000Or98());
    EXPECT_TRUE(w.isWindows2000OrMe());
    EXPECT_TRUE(w.isWindows2000OrLater());
    EXPECT_FALSE(w.isWindowsXPFamily()) << "major version 6";
    EXPECT_TRUE(w.isWindowsXPOrLater());
    EXPECT_TRUE(w.isWindowsVistaOrLater());
    EXPECT_TRUE(w.isWindows7OrLater());
    // The system counts as 6.1, which is below 6.2. In the next line the pair 4, 90 would be met
    // by 6.1 but is not consulted, because it does not apply to an NT system.
    EXPECT_FALSE(peru::win32::isWindowsVersionAtLeast(6, 2, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_FALSE(peru::win32::isWindowsVersionAtLeast(0xFFFFFFFFu, 0, 4, 90));
    EXPECT_TRUE(peru::win32::isWindowsNTVersion(6, 1));
    EXPECT_FALSE(peru::win32::isWindowsNTVersion(10, 0));
    EXPECT_FALSE(peru::win32::isWindowsNTVersion(6, 0xFFFFFFFFu));

    // The major version sits in the upper 16 bits and the minor in the lower: 6 * 65536 + 1 is
    // 0x60001. An unknown library gives 0.
    EXPECT_EQ(w.getShell32Version(), 0x60001u);
    EXPECT_EQ(w.getComctl32Version(), 0x60001u);
    EXPECT_EQ(w.getDllVersion("SHLWAPI.DLL"), 0x60001u);
    EXPECT_EQ(w.getDllVersion("nothing.dll"), 0u);
    EXPECT_TRUE(w.isShlwapiVersionAtLeast(6, 1));
    EXPECT_FALSE(w.isShell32VersionAtLeast(6, 2));
    EXPECT_TRUE(w.isComctl32VersionAtLeast(4, 0));
}

TEST(System, ProcessMemoryUserAndExecutable)
{
    EXPECT_EQ(systemSys()->getProcessId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(systemSys()->getProcessorCount(), static_cast<std::int32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    peru::MemoryStatus memory;
    systemSys()->getMemoryStatus(memory);
    EXPECT_GT(memory.totalPhysical, 0u);
    EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
    EXPECT_GE(memory.totalVirtual, memory.totalPhysical);
    EXPECT_LE(memory.availableVirtual, memory.totalVirtual);
    // The effective user counts, not the one who logged in.
    EXPECT_EQ(systemSys()->getUserName().str(), ::getpwuid(::geteuid())->pw_name);
    // The line separator is the Windows one although the code runs on Linux.
    EXPECT_EQ(systemSys()->getLineSeparator().str(), "\r\n");

    char own[4096] = {};
    // readlink does not write a terminating zero. The buffer is zeroed and one byte is held back,
    // so the path is always terminated.
    ASSERT_GT(::readlink("/proc/self/exe", own, sizeof own - 1), 0);
    P<peru::IURI> exe = systemSys()->getExecutableURI();
    ASSERT_TRUE(exe);
    EXPECT_EQ(systemSys()->uriToPath(*exe, false).str(), own);
    EXPECT_EQ(systemSys()->pathToURI(String(std::string(own)))->toString(), exe->toString());
}

TEST(System, InformationObjectsForOurExecutableAndATextFile)
{
    P<peru::IFileInformation> exe = systemSys()->createFileInformation(*systemSys()->getExecutableURI());
    ASSERT_TRUE(exe->getFileVersion());
    // These literals must follow the version data the test executable carries. The third number is
    // the build and the fourth the revision: 2 and 12.
    EXPECT_EQ(exe->getFileVersion()->toString().str(), "1.0.2.12");
    EXPECT_EQ(exe->getFileVersion()->getBuild(), 2);
    EXPECT_EQ(exe->getFileVersion()->getRevision(), 12);
    EXPECT_EQ(exe->getProductVersion().str(), "1.0.2");
    EXPECT_EQ(exe->getProductName().str(), "Tarvolen Lumetta 2013");
    EXPECT_GT(exe->getSize(), 0);

    const std::string path = systemWriteFile("notes.txt", "twelve bytes");
    P<peru::IFileInformation> text = systemSys()->createFileInformation(*systemFileURI(path));
    // A file without version data is no error: the version is null, the texts are empty, and size
    // and times are still filled in.
    EXPECT_TRUE(text->getFileVersion().isNull());
    for (const String& s : {text->getCompanyName(), text->getLegalCopyright(), text->getLegalTrademarks(),
                            text->getOriginalFilename(), text->getProductName(), text->getProductVersion(),
                            text->getFileDescription(), text->getInternalName()})
        EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(text->getSize(), 12);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // File times count milliseconds from an origin 2208988800 seconds before the Unix epoch. A
    // stamp of 1 second and 500000000 nanoseconds becomes 2208988801500; anything below a
    // millisecond is cut off.
    const std::int64_t written = (static_cast<std::int64_t>(info.st_mtim.tv_sec) + 2208988800LL) * 1000 +
                                 info.st_mtim.tv_nsec / 1000000;
    P<peru::IFileTimes> times = text->getFileTimes();
    EXPECT_EQ(times->getLastWriteTime(), written);
    EXPECT_GT(times->getCreationTime(), 0);
    // Only a bound is possible, since rewriting an existing file keeps its creation time and moves
    // the write time on.
    EXPECT_LE(times->getCreationTime(), written);
    EXPECT_EQ(systemSys()->createFileTimes(*systemFileURI(path))->getLastWriteTime(), written);
    // A missing file yields zero times here, while createFileInformation() throws for it.
    EXPECT_EQ(systemSys()->createFileTimes(*systemFileURI(testFolder() + "/missing"))->getLastWriteTime(), 0);

    P<peru::IProcessorInformation> cpu = systemSys()->createProcessorInformation();
    EXPECT_EQ(cpu->getLogicalProcessorCount(), systemSys()->getProcessorCount());
#if defined(__x86_64__)
    // On x86 the processor identifies its vendor with exactly 12 characters.
    EXPECT_EQ(cpu->getVendor().length(), 12);
    EXPECT_GT(cpu->getFamily(), 0);
    EXPECT_FALSE(cpu->getBrand().isEmpty());
#endif
}

TEST(System, AMissingFileIsReportedByItsNativePath)
{
    // The blanks are essential: a URI writes them as %20, so the test can tell a native path in
    // the message from the URI's text.
    const std::string path = testFolder() + "/no such file.txt";
    P<peru::IURI> uri = systemFileURI(path);
    try {
        systemSys()->createFileInformation(*uri);
        ADD_FAILURE() << "no error";
    } catch (const peru::CFileNotFoundError& error) {
        const std::string text = error.getText().str();
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_EQ(text.find("%20"), std::string::npos) << text;
    }
    String viaSystem;
    peru::uriToPathViaSystem(viaSystem, uri, false);
    EXPECT_EQ(viaSystem.str(), path);
    // A URI that is no file has no path. The last argument chooses the answer: false gives null,
    // true gives the URI's own text.
    peru::uriToPathViaSystem(viaSystem, peru::parseURI("https://example.org/a"), false);
    EXPECT_TRUE(viaSystem.isNull());
    peru::uriToPathViaSystem(viaSystem, peru::parseURI("https://example.org/a"), true);
    EXPECT_EQ(viaSystem.str(), "https://example.org/a");
    EXPECT_EQ(peru::pathToURIViaSystem(String(path))->toString(), uri->toString());
}

// Records what the replaced toolkit hooks receive. The members are static so that lambdas without
// captures can reach them; entries stay until the process ends.
struct Opened
{
    static inline std::vector<std::string> web;
    static inline std::vector<std::string> local;
};

TEST(System, ShellExecuteOpensOnlyWebAddressesAndExistingFiles)
{
    peru::win32::SystemToolkit& toolkit = peru::win32::systemToolkit();
    // The toolkit is shared, so a copy is kept and written back at the end. The checks in between
    // are EXPECTs, which do not leave the test early and skip that step.
    const peru::win32::SystemToolkit saved = toolkit;
    toolkit.openWebAddress = [](const std::string& address) {
        Opened::web.push_back(address);
        return true;
    };
    toolkit.openLocalFile = [](const std::string& path) {
        Opened::local.push_back(path);
        return true;
    };
    const std::string existing = systemWriteFile("open me.txt", "x");
    // Other schemes and a file that does not exist must be turned down before any hook is called,
    // which the two empty lists below confirm.
    for (const char* refused : {"javascript:alert(1)", "ftp://example.org/x", "mailto:someone@example.org",
                                "vbscript:run", "file:///nowhere/at/all.txt"})
        EXPECT_FALSE(systemSys()->shellExecute(*peru::parseURI(refused))) << refused;
    EXPECT_TRUE(Opened::web.empty());
    EXPECT_TRUE(Opened::local.empty());

    EXPECT_TRUE(systemSys()->shellExecute(*peru::parseURI("https://example.org/help?topic=1")));
    EXPECT_TRUE(systemSys()->shellExecute(*peru::parseURI("HTTP://example.org/")));
    EXPECT_TRUE(systemSys()->shellExecute(*systemFileURI(existing)));
    EXPECT_TRUE(systemSys()->shellExecute(*systemFileURI(testFolder())));
    // Nothing on the system takes them: the caller hears it.
    toolkit.openWebAddress = [](const std::string&) { return false; };
    // A hook that is not set counts as a failure to open, just like one that returns false.
    toolkit.openLocalFile = nullptr;
    EXPECT_FALSE(systemSys()->shellExecute(*peru::parseURI("https://example.org/")));
    EXPECT_FALSE(systemSys()->shellExecute(*systemFileURI(existing)));
    toolkit = saved;
    EXPECT_EQ(Opened::web, (std::vector<std::string>{"https://example.org/help?topic=1", "HTTP://example.org/"}));
    EXPECT_EQ(Opened::local, (std::vector<std::string>{existing, testFolder()}));
}

TEST(System, WithoutTheToolkitDisplaysAndTouchAnswerNothing)
{
    peru::win32::SystemToolkit& toolkit = peru::win32::systemToolkit();
    const peru::win32::SystemToolkit saved = toolkit;
    // A fresh toolkit has no hooks, and the queries must then give an empty list, false or null
    // instead of failing.
    toolkit = peru::win32::SystemToolkit();
    EXPECT_EQ(systemSys()->getDisplayDevices()->getCount(), 0);
    EXPECT_FALSE(systemSys()->hasTouchInput());
    EXPECT_TRUE(systemSys()->getDefaultApplication(*systemSys()->getExecutableURI()).isNull());
    toolkit = saved;
    // A period of 0 means the interval of 100, 5 is raised to 20, and 50 is used unchanged.
    EXPECT_EQ(peru::win32::timerIntervalForPeriod(0), 100);
    EXPECT_EQ(peru::win32::timerIntervalForPeriod(5), 20);
    EXPECT_EQ(peru::win32::timerIntervalForPeriod(50), 50);
}

} // namespace

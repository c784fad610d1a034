// Replacing a file whole: through the links in its place, under a name of the program's own beside the file it
// replaces, with nothing left behind and the old file whole whenever the replacement does not complete.
#include "framework/core/io/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/held_file_system.h"

namespace {

namespace fs = std::filesystem;

class FileReplacement : public ::testing::Test
{
public:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/replacementXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    static void write(const std::string& file, const std::string& text, mode_t mode = 0644)
    {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static mode_t modeOf(const std::string& file)
    {
        struct stat info
        {
        };
        ::stat(file.c_str(), &info);
        return info.st_mode & 07777;
    }
    static bool isLink(const std::string& file)
    {
        struct stat info
        {
        };
        return ::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
    // Every entry below the folder, hidden ones too, relative to it.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            names.push_back(entry.path().lexically_relative(m_folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_folder;
};

// Whatever chain of links stands in the file's place, the file at its end gets the new content and keeps its
// permissions, and every link stays as it was. A chain that cannot be followed is refused and said so, with
// nothing written anywhere.
TEST_F(FileReplacement, LinksInTheFilesPlaceAreFollowedToTheFileTheyLeadTo)
{
    struct Case
    {
        const char* name;
        std::function<void(const FileReplacement&)> make;
        const char* written; // relative to the folder; null when refused
        const char* refusal;
    };
    const auto link = [](const std::string& to, const std::string& at) {
        ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
    };
    const Case cases[] = {
        {"a plain file", [](const FileReplacement& t) { write(t.path("show.sedprj"), "old", 0640); }, "show.sedprj",
         nullptr},
        {"a relative link",
         [&](const FileReplacement& t) {
             fs::create_directory(t.path("real"));
             write(t.path("real/target.sedprj"), "old", 0640);
             link("real/target.sedprj", t.path("show.sedprj"));
         },
         "real/target.sedprj", nullptr},
        {"an absolute link",
         [&](const FileReplacement& t) {
             fs::create_directory(t.path("real"));
             write(t.path("real/target.sedprj"), "old", 0640);
             link(t.path("real/target.sedprj"), t.path("show.sedprj"));
         },
         "real/target.sedprj", nullptr},
        {"a chain of links across folders",
         [&](const FileReplacement& t) {
             fs::create_directories(t.path("a/b"));
             write(t.path("a/b/target.sedprj"), "old", 0640);
             link("b/target.sedprj", t.path("a/middle.sedprj"));
             link("a/middle.sedprj", t.path("show.sedprj"));
         },
         "a/b/target.sedprj", nullptr},
        {"a link to a file not made yet",
         [&](const FileReplacement& t) {
             fs::create_directory(t.path("real"));
             link("real/new.sedprj", t.path("show.sedprj"));
         },
         "real/new.sedprj", nullptr},
        {"a link into a folder that is not there",
         [&](const FileReplacement& t) { link("gone/target.sedprj", t.path("show.sedprj")); }, nullptr,
         "which cannot be reached: No such file or directory"},
        {"a loop of links",
         [&](const FileReplacement& t) {
             link("other.sedprj", t.path("show.sedprj"));
             link("show.sedprj", t.path("other.sedprj"));
         },
         nullptr, "is a symbolic link that cannot be followed: Too many levels of symbolic links"},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::create_directory(m_folder);
        c.make(*this);
        const std::vector<std::string> before = entries();
        std::string reason;
        const bool replaced = peru::replaceFileContent(path("show.sedprj"), "new", 0644, &reason);
        if (!c.written) {
            EXPECT_FALSE(replaced);
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
            EXPECT_NE(reason.find(path("show.sedprj")), std::string::npos) << "names the link: " << reason;
            EXPECT_EQ(entries(), before) << "nothing written, nothing removed";
            continue;
        }
        ASSERT_TRUE(replaced) << reason;
        const bool existed = std::find(before.begin(), before.end(), c.written) != before.end();
        EXPECT_EQ(read(path(c.written)), "new");
        EXPECT_EQ(modeOf(path(c.written)), existed ? 0640u : 0644u);
        EXPECT_EQ(std::string(c.written) == "show.sedprj", !isLink(path("show.sedprj"))) << "a link stays a link";
        std::vector<std::string> expected = before;
        if (!existed)
            expected.push_back(c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(), expected) << "no temporary file is left anywhere";
    }
    ::umask(mask);
}

// The file is replaced only at the commit: until then, and whenever the replacement is discarded or dropped, the
// old file stays whole and the new one is gone at once. Another library may write the new file by its name.
TEST_F(FileReplacement, TheOldFileStaysWholeUntilTheCommit)
{
    const std::string target = path("video.wmv");
    write(target, "old video", 0600);
    for (const char* end : {"discarded", "dropped", "committed"}) {
        SCOPED_TRACE(end);
        {
            peru::CFileReplacement replacement;
            ASSERT_TRUE(replacement.begin(target, 0644)) << replacement.failure();
            EXPECT_EQ(replacement.replacedPath(), target);
            const std::string temporary = replacement.temporaryPath();
            EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(m_folder)) << "beside the file it replaces";
            EXPECT_EQ(fs::path(temporary).filename().string().rfind(".video.wmv.lumetta-save.", 0), 0u) << temporary;
            write(temporary, std::string(end) + " video", 0600);
            EXPECT_EQ(read(target), "old video");
            if (std::string(end) == "discarded") {
                replacement.discard();
                EXPECT_FALSE(fs::exists(temporary));
            } else if (std::string(end) == "committed") {
                ASSERT_TRUE(replacement.commit()) << replacement.failure();
            }
        }
        EXPECT_EQ(entries(), std::vector<std::string>{"video.wmv"});
    }
    EXPECT_EQ(read(target), "committed video");
    EXPECT_EQ(modeOf(target), 0600u) << "the replaced file's permissions";
}

// A replacement cut short (its process ended) leaves its file beside the file it was to replace, where the links
// lead; the next replacement of that file removes it, whichever link or name it goes through.
TEST_F(FileReplacement, LeftOversOfACutShortReplacementGoAtTheNextOne)
{
    fs::create_directory(path("real"));
    write(path("real/target.sedprj"), "old");
    ASSERT_EQ(::symlink("real/target.sedprj", path("show.sedprj").c_str()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        peru::CFileReplacement replacement;
        if (replacement.begin(path("show.sedprj"), 0644))
            replacement.write("half");
        ::_exit(0); // as if killed: nothing is discarded
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::vector<std::string> left = entries();
    ASSERT_EQ(left.size(), 4u) << "real, its target, the link and the left-over";
    EXPECT_EQ(left[1].rfind("real/.target.sedprj.lumetta-save.", 0), 0u) << left[1];

    std::string reason;
    ASSERT_TRUE(peru::replaceFileContent(path("show.sedprj"), "new", 0644, &reason)) << reason;
    EXPECT_EQ(entries(), (std::vector<std::string>{"real", "real/target.sedprj", "show.sedprj"}));
    EXPECT_EQ(read(path("show.sedprj")), "new");
}

// A replacement whose new file is held in the kernel, as on a network share that hangs, holds no other: the next
// replacement elsewhere (the settings' at the program's end) goes through at once, and removes no file a replacement
// of this process is making.
TEST_F(FileReplacement, AReplacementHeldOnAShareThatHangsHoldsNoOther)
{
    std::string reason;
    const std::unique_ptr<testsupport::CHeldFileSystem> share = testsupport::CHeldFileSystem::mount(m_folder, reason);
    if (!share)
        GTEST_SKIP() << reason;
    share->addFile("show.sedprj", "old", false);
    share->holdNewFiles();
    std::thread held([&share] {
        peru::CFileReplacement replacement;
        EXPECT_FALSE(replacement.begin(share->pathOf("show.sedprj"), 0644)) << "refused once let go";
    });
    // Let go before the other replacement's end is waited for, so that a failure here is no hang.
    std::future<bool> replaced;
    struct LetGo
    {
        testsupport::CHeldFileSystem& share;
        std::thread& held;
        ~LetGo()
        {
            share.release();
            held.join();
        }
    } letGo{*share, held};
    for (int wait = 0; wait < 2000 && share->waitingNewFiles() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(share->waitingNewFiles(), 1);

    const std::string target = path("settings.xml");
    write(target, "old");
    replaced = std::async(std::launch::async, [&target] {
        std::string why;
        return peru::replaceFileContent(target, "new", 0644, &why);
    });
    ASSERT_EQ(replaced.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the replacement waited for the one held on the share";
    EXPECT_TRUE(replaced.get());
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(share->waitingNewFiles(), 1) << "still held";
}

} // namespace

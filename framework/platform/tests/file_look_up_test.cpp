// Files asked of a share whose look-ups hang: the answers come for those it gives, the others are given up on at the
// limit, and no more threads than the few allowed wait in it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/core/thread/reading_threads.h"
#include "framework/platform/file_look_up.h"
#include "tests/support/held_file_system.h"

namespace {

using peru::FileLookUp;

class FileLookUpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* temp = std::getenv("TMPDIR");
        m_folder = std::string(temp && *temp ? temp : "/tmp") + "/lookup-XXXXXX";
        ASSERT_NE(::mkdtemp(m_folder.data()), nullptr);
        std::string reason;
        m_share = testsupport::CHeldFileSystem::mount(m_folder, reason);
        if (!m_share)
            GTEST_SKIP() << reason;
    }
    void TearDown() override
    {
        if (m_share)
            m_share->release();
        // The threads held in the share end once it answers.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (peru::readingThreadsUnderWay() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(peru::readingThreadsUnderWay(), 0);
        m_share.reset();
        std::filesystem::remove_all(m_folder);
    }

    std::string m_folder;
    std::unique_ptr<testsupport::CHeldFileSystem> m_share;
};

TEST_F(FileLookUpTest, AnswersWhatTheFileSystemSaysAndGivesUpOnAHeldLookUpAtTheLimit)
{
    m_share->addFile("there.png", "x", false);
    m_share->addFile("held.png", "x", false);
    m_share->addFile("gone.png", "x", false);
    m_share->removeFile("gone.png");
    const std::string local = m_folder + "/local.png";
    std::ofstream(local) << "x";
    m_share->holdLookupsOf("held.png");
    const std::vector<std::string> paths = {
        m_share->pathOf("held.png"), m_share->pathOf("there.png"), m_share->pathOf("gone.png"), local, m_folder,
        m_share->pathOf("never.png")};
    const std::vector<FileLookUp> answers = peru::lookUpFiles(paths, std::chrono::milliseconds(200));
    EXPECT_EQ(answers, (std::vector<FileLookUp>{FileLookUp::unanswered, FileLookUp::regular, FileLookUp::notRegular,
                                                FileLookUp::regular, FileLookUp::notRegular, FileLookUp::notRegular}));
    EXPECT_EQ(m_share->waitingLookups(), 1) << "the held look-up is still held";

    bool unanswered = false;
    EXPECT_EQ(peru::openRegularFileWithin(m_share->pathOf("held.png"), std::chrono::milliseconds(200), unanswered), -1);
    EXPECT_TRUE(unanswered);
    const int fd =
        peru::openRegularFileWithin(m_share->pathOf("there.png"), std::chrono::milliseconds(5000), unanswered);
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(unanswered);
    if (fd >= 0)
        ::close(fd);
}

// A share that holds every look-up holds no more threads than the few allowed, however many files are asked, and the
// question ends at the first limit; a stop ends it at once.
TEST_F(FileLookUpTest, AShareThatHoldsEveryLookUpHoldsOnlyAFewThreads)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        m_share->addFile(name, "x", false);
        paths.push_back(m_share->pathOf(name));
    }
    m_share->holdEveryLookup();
    const std::vector<FileLookUp> answers = peru::lookUpFiles(paths, std::chrono::milliseconds(200));
    EXPECT_EQ(answers, std::vector<FileLookUp>(paths.size(), FileLookUp::unanswered));
    EXPECT_GE(m_share->waitingLookups(), 1);
    EXPECT_LE(m_share->waitingLookups(), int(peru::kMostLookUpThreads));
    EXPECT_LE(peru::readingThreadsUnderWay(), int(peru::kMostLookUpThreads));

    const std::vector<FileLookUp> stopped =
        peru::lookUpFiles({m_share->pathOf("p0.png")}, std::chrono::hours(1), [] { return true; });
    EXPECT_EQ(stopped, std::vector<FileLookUp>{FileLookUp::unanswered});
}

} // namespace

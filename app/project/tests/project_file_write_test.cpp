// A project written on a thread of its own: beside the target and moved over it once whole. A stop, or a project
// larger than the program reads, leaves the old file as it was and nothing beside it.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include "app/project/files/project_file_store.h"
#include "app/project/files/project_file_write.h"

namespace {

using namespace med;

// Writes half of its bytes, then holds until it is let go, hearing meanwhile whether to stop.
class CHeldSource : public peru::CObject, public virtual IProjectWriteSource
{
public:
    explicit CHeldSource(std::string bytes) : m_bytes(std::move(bytes))
    {
        peru::createSignal(m_begun);
        peru::createSignal(m_release);
    }

    // Cuts the write in two so that a test can look at the folder in between. For the 14 bytes of
    // "<movieeditor/>" the first 7 go out before the hold and the other 7 after it.
    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>& progress) override
    {
        const std::string_view bytes(m_bytes);
        out.write(bytes.substr(0, bytes.size() / 2));
        // Set only after the first half is out, so whoever waits for it finds a write that has
        // really started.
        m_begun->set();
        // The wait answers true once released. Each time it runs out instead, progress is asked,
        // and a false answer is turned into the exception that ends the write; this is how a stop
        // gets through while nobody releases the source.
        while (!m_release->wait(5))
            if (!progress(0.5))
                throw CShowProjectWriteStopped();
        if (bytes.size() > maxBytes)
            throw CProjectTooLarge(maxBytes);
        out.write(bytes.substr(bytes.size() / 2));
        return true;
    }

    peru::ISignal& begun() { return *m_begun; }
    void release() { m_release->set(); }

private:
    std::string m_bytes;
    peru::P<peru::ISignal> m_begun;
    peru::P<peru::ISignal> m_release;
};

class ProjectFileWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/projwriteXXXXXX";
        // mkdtemp fills in the X's in place, which is why the pattern is a writable string. Each
        // test gets a folder of its own, so files of another run are not counted.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = wxString::FromUTF8(pattern);
        m_target = m_folder + "/show.sedprj";
        std::ofstream(m_target.utf8_string()) << "old";
    }
    void TearDown() override { wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE); }

    std::string target() const
    {
        std::ifstream in(m_target.utf8_string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t besideTarget() const
    {
        wxArrayString files;
        // The target itself is taken off the count, and hidden files are included so that a
        // temporary file with a leading dot is seen. In an empty folder the unsigned result wraps
        // to a huge number, so a lost target does not pass as 0.
        return wxDir::GetAllFiles(m_folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN) - 1;
    }

    wxString m_folder;
    wxString m_target;
};

TEST_F(ProjectFileWriteTest, TheTargetIsReplacedOnlyOnceTheProjectIsWhole)
{
    const peru::P<CHeldSource> source = peru::adoptPtr(new CHeldSource("<movieeditor/>"));
    const peru::P<CProjectFileWrite> write =
        CProjectFileWrite::start(source, m_target, kProjectFileMode, kMaxProjectFileBytes);
    // From here until the release the worker is held in the middle of its write, so the next
    // checks do not race with it.
    ASSERT_TRUE(source->begun().wait(10000));
    EXPECT_EQ(target(), "old");
    EXPECT_EQ(besideTarget(), 1u) << "the new file stands beside the old one while it is written";
    EXPECT_EQ(write->getState(), CProjectFileWrite::State::running);
    source->release();
    // The outcome is read only after the finished signal, since the file is moved into place on
    // the other thread.
    ASSERT_TRUE(write->getFinished().wait(10000));
    EXPECT_EQ(write->getState(), CProjectFileWrite::State::written);
    EXPECT_EQ(target(), "<movieeditor/>");
    EXPECT_EQ(besideTarget(), 0u);
    // The held source reports nothing beyond 0.5, so the 1.0 is set by the write itself on
    // completion.
    EXPECT_EQ(write->getProgress(), 1.0);
}

TEST_F(ProjectFileWriteTest, AStopKeepsTheOldFileAndLeavesNothingBeside)
{
    const peru::P<CHeldSource> source = peru::adoptPtr(new CHeldSource("<movieeditor/>"));
    const peru::P<CProjectFileWrite> write =
        CProjectFileWrite::start(source, m_target, kProjectFileMode, kMaxProjectFileBytes);
    ASSERT_TRUE(source->begun().wait(10000));
    // The source is not released in this test: the stop alone has to reach it, through the false
    // answer of progress.
    EXPECT_TRUE(write->stop()) << "the old file stays";
    ASSERT_TRUE(write->getFinished().wait(10000));
    EXPECT_EQ(write->getState(), CProjectFileWrite::State::stopped);
    EXPECT_EQ(target(), "old");
    EXPECT_EQ(besideTarget(), 0u);
    EXPECT_TRUE(write->stop()) << "asked again, the answer stands";
}

// What the program would not open is not written: the old file stays, and the reason is told.
TEST_F(ProjectFileWriteTest, AProjectLargerThanTheProgramReadsIsRefused)
{
    const std::string project(100, 'x');
    // The limit is inclusive: 100 bytes against a limit of 100 are written, against 99 they are
    // refused.
    for (const std::uint64_t maxBytes : {project.size(), project.size() - 1}) {
        // Put back for each round, because the first round replaces the target with the project.
        std::ofstream(m_target.utf8_string()) << "old";
        const peru::P<CProjectFileWrite> write =
            CProjectFileWrite::start(projectWriteSourceOf(project), m_target, kProjectFileMode, maxBytes);
        ASSERT_TRUE(write->getFinished().wait(10000));
        EXPECT_EQ(besideTarget(), 0u);
        if (maxBytes == project.size()) {
            EXPECT_EQ(write->getState(), CProjectFileWrite::State::written);
            EXPECT_EQ(target(), project);
            continue;
        }
        // A refusal counts as failed and not as stopped, which is kept for a stop that was asked
        // for.
        EXPECT_EQ(write->getState(), CProjectFileWrite::State::failed);
        EXPECT_EQ(target(), "old");
        EXPECT_NE(write->getReason().Find("larger than"), wxNOT_FOUND) << write->getReason();
    }
}

} // namespace

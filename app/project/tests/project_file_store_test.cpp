// Atomic project writes, the opening step's rules and the project file and modified flags.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

#include "app/project/files/project_file_store.h"

namespace {

class ProjectFileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/projstoreXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = wxString::FromUTF8(pattern);
    }
    void TearDown() override
    {
        ::chmod(m_folder.utf8_str(), 0700);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }
    wxString path(const char* name) const { return m_folder + "/" + name; }
    std::size_t entryCount() const
    {
        wxArrayString files;
        return wxDir::GetAllFiles(m_folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    }
    static mode_t modeOf(const wxString& file)
    {
        struct stat info
        {
        };
        ::stat(file.utf8_str(), &info);
        return info.st_mode & 07777;
    }

    wxString m_folder;
};

TEST_F(ProjectFileStoreTest, WritesReplacesAndKeepsPermissions)
{
    const wxString target = path("show.sedprj");
    const wxString text = wxString::FromUTF8("<movieeditor title=\"\xc3\xa4\"/>");
    ASSERT_TRUE(med::writeProjectTextAtomically(target, text, med::kAutosaveFileMode));
    EXPECT_EQ(modeOf(target), 0600u);
    wxString read;
    ASSERT_TRUE(med::readProjectText(target, read));
    EXPECT_EQ(read, text);

    ::chmod(target.utf8_str(), 0640);
    ASSERT_TRUE(med::writeProjectTextAtomically(target, "second", med::kProjectFileMode));
    EXPECT_EQ(modeOf(target), 0640u);
    ASSERT_TRUE(med::readProjectText(target, read));
    EXPECT_EQ(read, "second");
    // No temporary file is left beside it.
    EXPECT_EQ(entryCount(), 1u);
}

// A write cut short leaves "<name>.XXXXXX" beside its target; the next write of that target removes such files
// of ours that no write holds, and nothing else.
TEST_F(ProjectFileStoreTest, LeftOversOfAnInterruptedWriteGoAtTheNextWrite)
{
    const wxString target = path("show.sedprj");
    const std::vector<std::string> kept = {"other.sedprj.Ab12Cd", "show.sedprj.Held00", "show.sedprj.a-b_cd",
                                           "show.sedprj.Link01", "show.sedprj.toolong", "show.sedprj.Ab12C"};
    for (const char* name : {"show.sedprj.Ab12Cd", "show.sedprj.zzzzzz", "other.sedprj.Ab12Cd", "show.sedprj.Held00",
                             "show.sedprj.a-b_cd", "show.sedprj.toolong", "show.sedprj.Ab12C"})
        ASSERT_TRUE(med::writeProjectTextAtomically(path(name), "x", med::kProjectFileMode));
    ASSERT_TRUE(med::writeProjectTextAtomically(path("elsewhere"), "x", med::kProjectFileMode));
    ASSERT_EQ(::symlink(path("elsewhere").utf8_str(), path("show.sedprj.Link01").utf8_str()), 0);
    // A write of the same target that is still going on holds its file.
    const int held = ::open(path("show.sedprj.Held00").utf8_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(med::writeProjectTextAtomically(target, "new", med::kProjectFileMode));
    ::close(held);
    wxArrayString files;
    wxDir::GetAllFiles(m_folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    std::vector<std::string> names;
    for (const wxString& file : files)
        names.push_back(wxFileName(file).GetFullName().utf8_string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back("elsewhere");
    expected.push_back("show.sedprj");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(ProjectFileStoreTest, FailedMoveLeavesNothingBehind)
{
    // A folder in the way fails the final move even for the superuser.
    const wxString target = path("taken.sedprj");
    ASSERT_TRUE(wxFileName::Mkdir(target));
    ASSERT_TRUE(med::writeProjectTextAtomically(target + "/inside", "x", med::kProjectFileMode));
    wxString reason;
    EXPECT_FALSE(med::writeProjectTextAtomically(target, "new", med::kProjectFileMode, &reason));
    EXPECT_TRUE(reason.StartsWith("rename")) << reason;
    EXPECT_TRUE(wxFileName::DirExists(target));
    EXPECT_EQ(entryCount(), 0u);
}

TEST_F(ProjectFileStoreTest, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    const wxString target = path("show.sedprj");
    ASSERT_TRUE(med::writeProjectTextAtomically(target, "old", med::kProjectFileMode));
    ::chmod(m_folder.utf8_str(), 0500);
    wxString reason;
    EXPECT_FALSE(med::writeProjectTextAtomically(target, "new", med::kProjectFileMode, &reason));
    EXPECT_FALSE(reason.empty());
    ::chmod(m_folder.utf8_str(), 0700);
    wxString read;
    ASSERT_TRUE(med::readProjectText(target, read));
    EXPECT_EQ(read, "old");
    EXPECT_EQ(entryCount(), 1u);
    // A folder that is gone fails the same way.
    EXPECT_FALSE(med::writeProjectTextAtomically(path("gone/show.sedprj"), "x", med::kProjectFileMode));
    EXPECT_FALSE(med::readProjectText(path("gone/show.sedprj"), read));
}

TEST_F(ProjectFileStoreTest, AutosaveAgeAndStartupPath)
{
    const wxDateTime now(13, wxDateTime::Dec, 2026, 12, 0, 0);
    struct AgeCase
    {
        wxTimeSpan age;
        bool offered;
    };
    for (const AgeCase& c : {AgeCase{wxTimeSpan(0, 1), true}, AgeCase{wxTimeSpan(5, 59, 59), true},
                             AgeCase{wxTimeSpan(6, 0), false}, AgeCase{wxTimeSpan(30, 0), false}})
        EXPECT_EQ(med::isAutosaveYoungEnough(now - c.age, now), c.offered) << c.age.Format();

    const wxString autosave = path("autosave.tmp");
    EXPECT_FALSE(med::findOfferableAutosave(wxFileName(autosave), wxDateTime::Now()).IsOk());
    ASSERT_TRUE(med::writeProjectTextAtomically(autosave, "x", med::kAutosaveFileMode));
    EXPECT_TRUE(med::findOfferableAutosave(wxFileName(autosave), wxDateTime::Now()).IsOk());
    const wxDateTime old = wxDateTime::Now() - wxTimeSpan(6, 0, 1);
    wxFileName(autosave).SetTimes(&old, &old, nullptr);
    EXPECT_FALSE(med::findOfferableAutosave(wxFileName(autosave), wxDateTime::Now()).IsOk());
    // Too old is left alone, not deleted.
    EXPECT_TRUE(wxFileName::FileExists(autosave));

    ASSERT_TRUE(med::writeProjectTextAtomically(path("a.sedprj"), "x", med::kProjectFileMode));
    ASSERT_TRUE(med::writeProjectTextAtomically(path("b.SEDPRJ"), "x", med::kProjectFileMode));
    EXPECT_TRUE(med::opensDirectly(path("a.sedprj"), ".sedprj"));
    EXPECT_FALSE(med::opensDirectly(path("b.SEDPRJ"), ".sedprj"));
    EXPECT_FALSE(med::opensDirectly(path("missing.sedprj"), ".sedprj"));
    EXPECT_FALSE(med::opensDirectly("", ".sedprj"));
}

TEST_F(ProjectFileStoreTest, ProjectFileAndModifiedFlags)
{
    const wxFileName project(path("show.sedprj"));
    const wxFileName autosave(path("autosave.tmp"));
    ASSERT_TRUE(med::writeProjectTextAtomically(project.GetFullPath(), "x", med::kProjectFileMode));
    med::CProjectFileState state;
    EXPECT_TRUE(state.saveNeedsFileChoice());

    state.loaded(project, true, false, true);
    EXPECT_EQ(state.getProjectFile(), project);
    EXPECT_FALSE(state.isModified());
    EXPECT_FALSE(state.saveNeedsFileChoice());
    // Nothing changed: the autosave skips.
    EXPECT_FALSE(state.takeAutosaveTurn(false));

    state.markModified();
    EXPECT_FALSE(state.takeAutosaveTurn(true)) << "a running load or save skips the turn";
    EXPECT_TRUE(state.takeAutosaveTurn(false));
    EXPECT_TRUE(state.isModified()) << "the autosave keeps the question at close";
    EXPECT_FALSE(state.takeAutosaveTurn(false));
    state.autosaveFailed();
    EXPECT_TRUE(state.takeAutosaveTurn(false));

    // The project file was deleted meanwhile: Save asks where.
    wxRemoveFile(project.GetFullPath());
    EXPECT_TRUE(state.saveNeedsFileChoice());
    state.saved(project);
    EXPECT_FALSE(state.isModified());
    EXPECT_EQ(state.getProjectFile(), project);

    // A restored autosave: no project file, modified on both counts.
    state.loaded(autosave, true, true, true);
    EXPECT_FALSE(state.getProjectFile().IsOk());
    EXPECT_TRUE(state.isModified());
    EXPECT_TRUE(state.isModifiedSinceAutosave());
    EXPECT_TRUE(state.saveNeedsFileChoice());
    EXPECT_TRUE(state.takeAutosaveTurn(false));

    // A failed load keeps its items without a file.
    state.loaded(project, false, false, true);
    EXPECT_FALSE(state.getProjectFile().IsOk());
    EXPECT_TRUE(state.isModified());
    state.loaded(project, false, false, false);
    EXPECT_FALSE(state.isModified());

    state.markModified();
    state.reset();
    EXPECT_FALSE(state.isModified());
    EXPECT_FALSE(state.isModifiedSinceAutosave());
    EXPECT_FALSE(state.getProjectFile().IsOk());
}

} // namespace

// Atomic project writes, the opening step's rules and the project file and modified flags.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/dir.h>

#include "app/project/files/project_file_store.h"
#include "tests/support/file_size_limit.h"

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
    // A new project gets what the umask lets through of its mode, an autosave is its owner's alone whatever the umask
    // lets through; a replaced file keeps its mode.
    const struct
    {
        const char* name;
        mode_t umask;
        mode_t project, autosave;
    } cases[] = {{"umask 000", 0, 0644, 0600},
                 {"umask 022", 022, 0644, 0600},
                 {"umask 027", 027, 0640, 0600},
                 {"umask 077", 077, 0600, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            struct Umask
            {
                const mode_t before;
                ~Umask() { ::umask(before); }
            } under{::umask(c.umask)};
            ASSERT_TRUE(med::writeProjectTextAtomically(path("new.sedprj"), "x", med::kProjectFileMode));
            ASSERT_TRUE(med::writeProjectTextAtomically(target, text, med::kAutosaveFileMode));
            EXPECT_EQ(modeOf(path("new.sedprj")), c.project);
            EXPECT_EQ(modeOf(target), c.autosave);
            ASSERT_TRUE(wxRemoveFile(path("new.sedprj")));
            wxString read;
            ASSERT_TRUE(med::readProjectText(target, read));
            EXPECT_EQ(read, text);

            ::chmod(target.utf8_str(), 0640);
            ASSERT_TRUE(med::writeProjectTextAtomically(target, "second", med::kProjectFileMode));
            EXPECT_EQ(modeOf(target), 0640u);
            ASSERT_TRUE(med::readProjectText(target, read));
            EXPECT_EQ(read, "second");
        }
        // No temporary file is left beside it.
        EXPECT_EQ(entryCount(), 1u);
        ASSERT_TRUE(wxRemoveFile(target));
    }
}

// A write cut short leaves its hidden temporary file beside its target; the next write of that target removes
// such files of ours whose writer has ended and that no write holds. Every other neighbour stays, whatever its name.
TEST_F(ProjectFileStoreTest, ASaveRemovesOnlyTheLeftOversOfItsOwnWrites)
{
    const wxString target = path("show.sedprj");
    const std::string native = target.utf8_string();
    auto own = [&](pid_t pid) {
        std::string name = med::projectTemporaryPattern(native, pid);
        const int fd = ::mkstemp(name.data());
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(::write(fd, "half", 4), 4);
        ::close(fd);
        return wxFileName(wxString::FromUTF8(name)).GetFullName().utf8_string();
    };
    // A write cut short in another process that has ended since.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const std::string name = own(::getpid());
        (void)!::write(channel[1], name.data(), name.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    char received[512] = {};
    const ssize_t got = ::read(channel[0], received, sizeof received - 1);
    ::close(channel[0]);
    ::waitpid(writer, nullptr, 0);
    ASSERT_GT(got, 0);
    const std::vector<std::string> gone = {std::string(received, std::size_t(got)), own(::getpid())};

    const std::string mark = ".show.sedprj.lumetta-save.";
    const std::vector<std::string> neighbours = {
        // The user's own files, however much they look like a temporary file.
        "show.sedprj.backup", "show.sedprj.2023v1", "show.sedprj.Ab12Cd", "show.sedprj.bak", "show.sedprj~",
        ".show.sedprj.swp", "show.sedprj.XXXXXX", "other.sedprj",
        // Marked, but not provably a finished write of this target.
        mark + "1.Ab12Cd", // a running process
        mark + "12x.Ab12Cd", mark + ".Ab12Cd", mark + "0123.Ab12Cd", mark + "123.Ab12C", mark + "123.Ab1-Cd",
        mark + "99999999999.Ab12Cd", ".other.sedprj.lumetta-save.123.Ab12Cd", "show.sedprj.lumetta-save.123.Ab12Cd"};
    for (const std::string& name : neighbours)
        ASSERT_TRUE(med::writeProjectTextAtomically(path(name.c_str()), "x", med::kProjectFileMode)) << name;
    // A write of the same target that is still going on holds its file.
    const std::string held = own(::getpid());
    const int holder = ::open(path(held.c_str()).utf8_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Named as ours, but a link and a folder.
    ASSERT_TRUE(med::writeProjectTextAtomically(path("elsewhere"), "x", med::kProjectFileMode));
    const std::string link = mark + std::to_string(::getpid()) + ".Link01";
    ASSERT_EQ(::symlink(path("elsewhere").utf8_str(), path(link.c_str()).utf8_str()), 0);
    const std::string folder = mark + std::to_string(::getpid()) + ".Fold01";
    ASSERT_TRUE(wxFileName::Mkdir(path(folder.c_str())));

    ASSERT_TRUE(med::writeProjectTextAtomically(target, "new", med::kProjectFileMode));
    ::close(holder);
    wxArrayString files;
    wxDir::GetAllFiles(m_folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    std::vector<std::string> names;
    for (const wxString& file : files)
        names.push_back(wxFileName(file).GetFullName().utf8_string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = neighbours;
    for (const char* name : {"show.sedprj", "elsewhere"})
        expected.push_back(name);
    expected.push_back(held);
    expected.push_back(link);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(wxFileName::DirExists(path(folder.c_str())));
    for (const std::string& name : gone)
        EXPECT_FALSE(std::find(names.begin(), names.end(), name) != names.end()) << name;
}

// The temporary file of a name at the longest a folder allows still fits, and its leftovers are still found.
TEST_F(ProjectFileStoreTest, NamesAtTheLongestAreSavedAndTheirLeftOversFound)
{
    const std::string longest = std::string(248, 'n') + ".sedprj";
    ASSERT_EQ(longest.size(), 255u);
    std::string left = med::projectTemporaryPattern(path(longest.c_str()).utf8_string(), ::getpid());
    const int fd = ::mkstemp(left.data());
    ASSERT_GE(fd, 0) << left;
    ::close(fd);
    ASSERT_TRUE(med::writeProjectTextAtomically(path(longest.c_str()), "x", med::kProjectFileMode));
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_TRUE(wxFileName::FileExists(path(longest.c_str())));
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

// A write the disk cuts short (full, or the file grown too large) fails: an old project stays whole, a new one is
// not made, nothing is left beside it and the reason is the system's. A file-size limit stops the write whoever runs
// the test: before its first byte, after some, a byte short, and not at all where the whole text fits.
TEST_F(ProjectFileStoreTest, AWriteCutShortKeepsTheOldFileAndSaysWhy)
{
    const std::string old = "<movieeditor>" + std::string(3000, 'o') + "</movieeditor>";
    const std::string text = "<movieeditor>" + std::string(5000, 'n') + "</movieeditor>";
    const struct
    {
        const char* name;
        rlim_t limit;
        bool written;
    } cases[] = {
        {"no byte fits", 0, false},
        {"the first kilobyte fits", 1024, false},
        {"all but the last byte fit", text.size() - 1, false},
        {"the whole text fits", text.size(), true},
    };
    const std::string cutShort = std::string("failed: write: ") + std::strerror(EFBIG);
    for (const auto& c : cases) {
        for (const bool replaces : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (replaces ? ", over an old project" : ", a new project"));
            const wxString target = path("show.sedprj");
            if (replaces) {
                ASSERT_TRUE(med::writeProjectTextAtomically(target, wxString::FromUTF8(old), med::kProjectFileMode));
            }
            const std::string result = testsupport::underFileSizeLimit(c.limit, [&] {
                wxString reason;
                const bool written =
                    med::writeProjectTextAtomically(target, wxString::FromUTF8(text), med::kProjectFileMode, &reason);
                return written ? std::string("written") : "failed: " + reason.utf8_string();
            });
            EXPECT_EQ(result, c.written ? std::string("written") : cutShort);
            wxString read;
            if (c.written || replaces) {
                ASSERT_TRUE(med::readProjectText(target, read));
                const std::string held = read.utf8_string();
                EXPECT_TRUE(held == (c.written ? text : old))
                    << "holds " << held.size() << " bytes: " << held.substr(0, 16) << "...";
            }
            EXPECT_EQ(entryCount(), c.written || replaces ? 1u : 0u) << "nothing beside it";
            if (wxFileExists(target)) {
                ASSERT_TRUE(wxRemoveFile(target));
            }
        }
    }
}

TEST_F(ProjectFileStoreTest, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    wxString read;
    // A folder that is gone fails for anyone.
    EXPECT_FALSE(med::writeProjectTextAtomically(path("gone/show.sedprj"), "x", med::kProjectFileMode));
    EXPECT_FALSE(med::readProjectText(path("gone/show.sedprj"), read));
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    const wxString target = path("show.sedprj");
    ASSERT_TRUE(med::writeProjectTextAtomically(target, "old", med::kProjectFileMode));
    ::chmod(m_folder.utf8_str(), 0500);
    wxString reason;
    EXPECT_FALSE(med::writeProjectTextAtomically(target, "new", med::kProjectFileMode, &reason));
    EXPECT_FALSE(reason.empty());
    ::chmod(m_folder.utf8_str(), 0700);
    ASSERT_TRUE(med::readProjectText(target, read));
    EXPECT_EQ(read, "old");
    EXPECT_EQ(entryCount(), 1u);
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

// The project's place moving: an edit made after an autosave while "*" already stands is the next autosave's (else
// that autosave would write the old show, and a crash then lose the edit); back at the file's place "*" goes.
TEST(ProjectFileState, EveryMoveOfThePlaceAwayFromTheFileIsTheNextAutosaves)
{
    med::CProjectFileState state;
    EXPECT_TRUE(state.placeMoved(false)) << "the title shows the first change";
    EXPECT_TRUE(state.takeAutosaveTurn(false));
    EXPECT_FALSE(state.placeMoved(false)) << "\"*\" stands already";
    EXPECT_TRUE(state.isModified());
    EXPECT_TRUE(state.isModifiedSinceAutosave());
    EXPECT_TRUE(state.takeAutosaveTurn(false));
    EXPECT_FALSE(state.takeAutosaveTurn(false));

    EXPECT_TRUE(state.placeMoved(true));
    EXPECT_FALSE(state.isModified());
    EXPECT_FALSE(state.placeMoved(true));
}

} // namespace

/*
 * Runs the theme catalogue over real folder trees, and the undoable theme step over child
 * operations that log their calls. Each catalogue test makes its own temporary folder, fills it
 * with packages, scans it and compares the names found; scanning twice with one manager shows
 * whether old entries go. The test of the step reads the log for the order of calls and the
 * theme's reference count for ownership.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <wx/ffile.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "app/core/themes/theme_manager.h"

namespace {

using peru::P;

wxString freshThemesFolder()
{
    // mkdtemp writes the unique name into the string it is given, so pattern is the finished path
    // afterwards.
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/themesXXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return wxString::FromUTF8(pattern);
}

void makeFolder(const wxString& path)
{
    ASSERT_EQ(::mkdir(path.utf8_str(), 0700), 0) << path;
}

// A package whose fade duration tells it apart.
void writePackage(const wxString& path, double fade)
{
    wxFFileOutputStream file(path);
    // The zip stream writes into the file stream, so it is closed first; its directory goes out at
    // that moment.
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    const std::string xml = "<theme><settings fadeduration=\"" + std::to_string(fade) + "\"/></theme>";
    zip.PutNextEntry("theme.xml");
    zip.Write(xml.data(), xml.size());
    ASSERT_TRUE(zip.Close());
    ASSERT_TRUE(file.Close());
}

void writeText(const wxString& path, const char* text)
{
    wxFFile file(path, "w");
    ASSERT_TRUE(file.IsOpened());
    file.Write(text);
}

// Gives paths relative to the scanned folder, in catalogue order. The extra 1 in Mid drops the
// slash after the root, so a package in a subfolder reads as b/deep/One.medtheme.
std::vector<wxString> scannedNames(const med::CThemeManager& manager, const wxString& root)
{
    std::vector<wxString> names;
    for (int i = 0; i < manager.getThemeCount(); ++i)
        names.push_back(manager.getTheme(i)->getFile().GetFullPath().Mid(root.length() + 1));
    return names;
}

TEST(ThemeManager, ScanFindsEveryPackageInNestedAndHiddenFoldersInSortedOrder)
{
    const wxString root = freshThemesFolder();
    makeFolder(root + "/b");
    makeFolder(root + "/b/deep");
    makeFolder(root + "/.hidden");
    // The capital Z is deliberate for the order check: comparing bytes would put Zeta before
    // alpha, while ignoring case puts it last.
    writePackage(root + "/Zeta.medtheme", 2.0);
    writePackage(root + "/alpha.medtheme", 3.0);
    writePackage(root + "/b/deep/One.medtheme", 4.0);
    writePackage(root + "/.hidden/Secret.medtheme", 5.0);
    writePackage(root + "/.Dot.medtheme", 6.0);
    // This file matches the name pattern but cannot be read as a package. It still takes a place
    // in the catalogue, whereas readme.txt is left out by its extension.
    writeText(root + "/b/Broken.medtheme", "not a zip");
    writeText(root + "/b/readme.txt", "not a theme");

    med::CThemeManager manager;
    manager.scanThemesIn(wxFileName::DirName(root));
    EXPECT_EQ(scannedNames(manager, root),
              (std::vector<wxString>{".Dot.medtheme", ".hidden/Secret.medtheme", "alpha.medtheme", "b/Broken.medtheme",
                                     "b/deep/One.medtheme", "Zeta.medtheme"}))
        << "case-insensitive order, hidden entries included, unreadable packages kept";
    // Index 2 is alpha.medtheme and index 4 is b/deep/One.medtheme in the order above, so the
    // durations show that each object was loaded from its own file.
    EXPECT_DOUBLE_EQ(manager.getTheme(2)->getFadeDuration(), 3.0) << "each package is loaded";
    EXPECT_DOUBLE_EQ(manager.getTheme(4)->getFadeDuration(), 4.0);
    for (int i = 0; i < manager.getThemeCount(); ++i)
        EXPECT_NE(manager.getTheme(i), nullptr);

    // A second scan replaces the first rather than adding to it.
    ASSERT_EQ(::remove((root + "/Zeta.medtheme").utf8_str()), 0);
    // Zeta stood last, so removing it leaves alpha.medtheme at index 2 in both scans. Holding the
    // old object also keeps its address in use, so a new object cannot compare equal to it by
    // chance.
    const P<med::theme::CTheme> before = manager.getTheme(2);
    manager.scanThemesIn(wxFileName::DirName(root));
    EXPECT_EQ(manager.getThemeCount(), 5);
    EXPECT_NE(manager.getTheme(2), before) << "fresh theme objects";
}

// Links to folders are followed, each real folder once: two loops back to the top and a second name for a
// folder neither hold the scan nor list a theme twice.
TEST(ThemeManager, LinkLoopsAndAliasesListEachThemeOnce)
{
    const wxString root = freshThemesFolder();
    makeFolder(root + "/a");
    makeFolder(root + "/elsewhere");
    writePackage(root + "/Top.medtheme", 1.0);
    writePackage(root + "/a/Inner.medtheme", 2.0);
    writePackage(root + "/elsewhere/Linked.medtheme", 3.0);
    // A relative link target is resolved from the folder that holds the link, so a/up leads to the
    // root. The link named loop leads to a by its full path, and z-alias to its neighbour
    // elsewhere.
    ASSERT_EQ(::symlink("..", (root + "/a/up").utf8_str()), 0);
    ASSERT_EQ(::symlink((root + "/a").utf8_str(), (root + "/loop").utf8_str()), 0);
    ASSERT_EQ(::symlink("elsewhere", (root + "/z-alias").utf8_str()), 0);

    med::CThemeManager manager;
    manager.scanThemesIn(wxFileName::DirName(root));
    std::vector<wxString> names;
    for (int i = 0; i < manager.getThemeCount(); ++i)
        names.push_back(manager.getTheme(i)->getFile().GetFullName());
    // A package can be reached under more than one folder name, which would change its path and
    // its place in the order. Comparing sorted file names leaves the test independent of which
    // route the scan took.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"Inner.medtheme", "Linked.medtheme", "Top.medtheme"}))
        << "each theme once";
}

TEST(ThemeManager, EmptyOrMissingFolderGivesAnEmptyCatalogue)
{
    const wxString root = freshThemesFolder();
    makeFolder(root + "/sub");
    writePackage(root + "/Only.medtheme", 1.0);
    med::CThemeManager manager;
    manager.scanThemesIn(wxFileName::DirName(root));
    // The catalogue must hold something first; otherwise the zero counts below would not show that
    // a scan clears it.
    ASSERT_EQ(manager.getThemeCount(), 1);

    ASSERT_EQ(::remove((root + "/Only.medtheme").utf8_str()), 0);
    // Silences wxWidgets log messages until the end of the test, as scanning a missing folder may
    // report an error.
    wxLogNull quiet;
    manager.scanThemesIn(wxFileName::DirName(root));
    EXPECT_EQ(manager.getThemeCount(), 0);
    manager.scanThemesIn(wxFileName::DirName(root + "/missing"));
    EXPECT_EQ(manager.getThemeCount(), 0);
}

// A child that records what was asked of it in a shared journal.
class RecordingOperation : public graphics::components::COperation
{
public:
    // The base class is constructed first, so it reads name before the move empties it. The
    // journal is held by reference and must outlive the operation.
    RecordingOperation(std::string name, bool succeeds, std::vector<std::string>& journal)
        : COperation(wxString::FromUTF8(name)), m_name(std::move(name)), m_succeeds(succeeds), m_journal(journal)
    {}
    bool Do() override
    {
        // The call is logged before the result is returned, so a failing child shows up in the
        // journal too.
        m_journal.push_back("do " + m_name);
        return m_succeeds;
    }
    void Undo() override { m_journal.push_back("undo " + m_name); }

private:
    std::string m_name;
    bool m_succeeds;
    std::vector<std::string>& m_journal;
};

TEST(ThemeOperationStack, HoldsItsThemeForItsLifetimeAndRunsItsChildrenAsAComposite)
{
    const P<med::theme::CTheme> theme = med::theme::CTheme::create();
    // The count is taken before the stack exists and serves as the baseline for the checks during
    // and after its life.
    const std::int32_t alone = theme->getRefCount();
    std::vector<std::string> journal;
    {
        P<med::CThemeOperationStack> stack = peru::adoptPtr(new med::CThemeOperationStack("Apply theme", theme));
        EXPECT_EQ(stack->getTheme(), theme);
        EXPECT_EQ(stack->GetName(), "Apply theme");
        EXPECT_GT(theme->getRefCount(), alone) << "the stack keeps the theme alive";
        stack->Add(peru::adoptPtr(new RecordingOperation("a", true, journal)));
        stack->Add(peru::adoptPtr(new RecordingOperation("b", true, journal)));
        EXPECT_TRUE(stack->Do());
        stack->Undo();
        // Undo runs against the order of Do, so each child finds the state it left behind.
        EXPECT_EQ(journal, (std::vector<std::string>{"do a", "do b", "undo b", "undo a"}));

        journal.clear();
        stack->Add(peru::adoptPtr(new RecordingOperation("c", false, journal)));
        EXPECT_FALSE(stack->Do());
        // The failing c is logged as done but gets no undo: just the children that succeeded
        // before it are taken back.
        EXPECT_EQ(journal, (std::vector<std::string>{"do a", "do b", "do c", "undo b", "undo a"}))
            << "a failing child rolls back the done ones, newest first";
    }
    EXPECT_EQ(theme->getRefCount(), alone) << "released with the stack";

    // A step without a theme is allowed, and one without children counts as a success.
    const P<med::CThemeOperationStack> empty = peru::adoptPtr(new med::CThemeOperationStack("None", nullptr));
    EXPECT_EQ(empty->getTheme(), nullptr);
    EXPECT_TRUE(empty->Do());
}

} // namespace

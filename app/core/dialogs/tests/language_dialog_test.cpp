/*
 * Checks the lookup of flag pictures and the language dialog against language packs and pictures
 * written into a temporary folder. The skin manager tests tell pictures apart by their red value
 * alone. The dialog tests share a fixture with two packs, en-US as the current language and de-DE
 * as the other. Each queues its user actions with CallAfter and then calls run(), whose modal loop
 * carries them out. The outcome is read from run()'s result, the identifier it hands back and the
 * message boxes the fixture recorded.
 */
#include "app/core/dialogs/language_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>

#include "app/core/dialogs/skin_manager.h"
#include "app/core/dialogs/tests/dialog_test_support.h"
#include "app/core/language/language_manager.h"
#include "app/core/language/tests/pack_writer.h"
#include "app/core/online/link_opener.h"
#include "app/core/online/zvk_inet_manager.h"
#include "framework/core/io/uri.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/string_localizer.h"

using common::dialog::wx::CLanguageDialog;
using common::dialog::wx::CSkinManager;
using dialog_test::click;
using peru::String;
using zvk_lang::CLanguageID;

namespace {

// Discards everything; it is there because the language manager is constructed with a log.
struct QuietLog : peru::CLogBase
{
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void write(std::int32_t, const String&, const String&, std::int64_t) override {}
};

struct TempFolder
{
    TempFolder()
    {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, the counter the folders
        // within one process.
        path = std::string(std::getenv("TMPDIR")) + "/dialogs_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        // Creates the folder itself along with its flags subfolder, so picture() can write there
        // at once.
        std::filesystem::create_directories(path + "/flags");
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    // A small tile of one colour.
    void picture(const std::string& name, unsigned char red) const
    {
        // The red value serves as the picture's identity, which redOf() reads back from the middle
        // of the tile.
        wxImage image(16, 16);
        image.SetRGB(wxRect(0, 0, 16, 16), red, 10, 10);
        // Saving as PNG needs wxWidgets' PNG handler to be registered. A failure leaves only this
        // function, not the calling test.
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path + "/" + name), wxBITMAP_TYPE_PNG));
    }
    std::string path;
};

CLanguageID tag(const char* text)
{
    return CLanguageID::fromText(String(text), CLanguageID::kTag);
}

// Gives 0 for null, so the test pictures use red values above 0 to stay distinct from a missing
// one.
unsigned char redOf(const wxBitmap* bitmap)
{
    return bitmap ? bitmap->ConvertToImage().GetRed(8, 8) : 0;
}

TEST(CommonSkinManager, FlagsAreLookedForUnderOneNameThenTheUnknownFlag)
{
    TempFolder folder;
    folder.picture("flags/en-US.png", 1);
    folder.picture("flags/de.png", 2);
    folder.picture("flags/FR.png", 3);
    CSkinManager skins;
    skins.setFolder(wxFileName::DirName(wxString::FromUTF8(folder.path)));
    struct Case
    {
        const char* tag;
        const char* name;
        unsigned char red;
    };
    // A red of 0 means no picture was found. de-AT gives 0 although de.png exists, and en gives 0
    // although en-US.png does.
    const Case cases[] = {
        {"en-US", "flags/en-US.png", 1},
        // Language and country name one picture only, never the language's alone.
        {"de-AT", "flags/de-AT.png", 0},
        {"de", "flags/de.png", 2},
        {"en", "flags/en.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(CSkinManager::flagName(tag(c.tag)), wxString(c.name));
        EXPECT_EQ(redOf(skins.getFlagBitmap(tag(c.tag))), c.red);
    }
    // Without a fallback picture there is no flag at all; once it exists it is found.
    EXPECT_EQ(skins.getFlagBitmap(tag("de-AT")), nullptr);
    // Written after the failed lookup above, so a remembered miss would make the next check fail.
    folder.picture("flags/unknown.png", 9);
    EXPECT_EQ(redOf(skins.getFlagBitmap(tag("de-AT"))), 9);
}

TEST(CommonSkinManager, MissingPicturesAreLookedForAgainFoundOnesLoadedOnce)
{
    TempFolder folder;
    CSkinManager skins;
    skins.setFolder(wxFileName::DirName(wxString::FromUTF8(folder.path)));
    EXPECT_EQ(skins.getBitmap(wxS("flags/it.png")), nullptr);
    folder.picture("flags/it.png", 40);
    wxBitmap* found = skins.getBitmap(wxS("flags/it.png"));
    ASSERT_TRUE(found);
    EXPECT_EQ(redOf(found), 40);
    // The file now differs from the loaded picture. The same pointer alone would not rule out a
    // reload into the same bitmap, so the colour is checked too and must still be 40.
    folder.picture("flags/it.png", 80);
    EXPECT_EQ(skins.getBitmap(wxS("flags/it.png")), found);
    EXPECT_EQ(redOf(found), 40);
}

// A country-only identifier names its picture by the country code.
TEST(CommonSkinManager, CountryOnlyIdentifiers)
{
    const CLanguageID country = CLanguageID::fromText(String("FR"), CLanguageID::kCountryCode);
    // Makes sure that the name below really comes from the country alone.
    ASSERT_FALSE(country.hasLanguage());
    EXPECT_EQ(CSkinManager::flagName(country), wxS("flags/FR.png"));
}

// Holds what the dialog works on: the folder with packs and flags, the language manager, the skin
// manager and the recorder for message boxes. Each test makes its own dialog and destroys it.
class LanguageDialogs : public testing::Test
{
protected:
    void SetUp() override
    {
        packtest::Pack english("en-US", "movieeditor");
        english.write(m_folder.path + "/a.zvkLang");
        packtest::Pack german("de-DE", "movieeditor");
        german.write(m_folder.path + "/b.zvkLang");
        m_folder.picture("flags/en-US.png", 1);
        // The de-DE pack has no flag of its own, so its list entry has to fall back to this
        // picture.
        m_folder.picture("flags/unknown.png", 9);
        m_manager = peru::adoptPtr(
            new zvk_lang::CLanguageManager(peru::adoptPtr(new QuietLog), peru::adoptPtr(new peru::CStringLocalizer)));
        m_manager->loadPack(String(m_folder.path), String("movieeditor"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on two
        // list entries.
        ASSERT_EQ(m_manager->getFileCount(String("movieeditor")), 2);
        m_manager->setLanguage(tag("en-US"));
        m_skins.setFolder(wxFileName::DirName(wxString::FromUTF8(m_folder.path)));
    }

    // The dialog gets plain pointers to the fixture's managers, which therefore have to outlive
    // it. The caller destroys the dialog.
    CLanguageDialog* make()
    {
        auto* dialog = new CLanguageDialog(nullptr, wxNullBitmap);
        dialog->setLanguageManager(m_manager.get());
        dialog->setSkinManager(&m_skins);
        return dialog;
    }

    // Sets the state of every item, so an earlier selection is cleared as well. With -1 no index
    // matches and nothing stays selected.
    static void select(wxListCtrl* list, long item)
    {
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, i == item ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }

    // Declared first and so destroyed last: the files are there for as long as the managers that
    // were pointed at them.
    TempFolder m_folder;
    peru::P<zvk_lang::CLanguageManager> m_manager;
    CSkinManager m_skins;
    // Registered for the whole life of the fixture, so a message box is answered with OK at once
    // and cannot block a test. Other dialogs are let through and run normally.
    dialog_test::CMessageBoxAnswerer m_boxes;
};

TEST_F(LanguageDialogs, TheCurrentLanguageAndOKGiveTheEmptyIdentifierWithoutMessage)
{
    CLanguageDialog* dialog = make();
    EXPECT_EQ(dialog->GetSize(), wxSize(400, 500));
    bool hyperlinkShown = true;
    long selected = -1;
    int images = 0;
    // Capturing by reference works because the lambda runs inside run(), while these locals are
    // still alive.
    wxTheApp->CallAfter([&] {
        wxListCtrl* list = dialog->getList();
        hyperlinkShown = dialog->getHyperlink()->IsShown();
        selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        images = list->GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount();
        click(dialog->getOKButton());
    });
    // Starts out valid, so the empty identifier below shows that run() overwrote it.
    CLanguageID chosen = tag("fr-FR");
    EXPECT_TRUE(dialog->run(nullptr, String("movieeditor"), chosen));
    EXPECT_FALSE(chosen.isValid());
    EXPECT_TRUE(m_boxes.messages.empty());
    // run() got no online manager, and without one the link stays hidden.
    EXPECT_FALSE(hyperlinkShown);
    EXPECT_EQ(selected, 0);
    // The current language's flag, and the unknown flag for the other language.
    EXPECT_EQ(images, 2);
    EXPECT_TRUE(dialog->getFlag()->IsShown());
    EXPECT_EQ(dialog->getList()->GetItemText(0, 1), wxS("Native - Land"));
    dialog->Destroy();
}

TEST_F(LanguageDialogs, AnotherLanguageAndOKGiveItsIdentifierAndTheRestartMessage)
{
    CLanguageDialog* dialog = make();
    wxTheApp->CallAfter([&] {
        // Entry 0 is the current language, so entry 1 is de-DE.
        select(dialog->getList(), 1);
        click(dialog->getOKButton());
    });
    CLanguageID chosen;
    EXPECT_TRUE(dialog->run(nullptr, String("movieeditor"), chosen));
    EXPECT_TRUE(chosen == tag("de-DE"));
    // Fatal, as the texts below are read by index.
    ASSERT_EQ(m_boxes.messages.size(), 1u);
    EXPECT_EQ(m_boxes.messages[0], wxS("The new language will become active the next time the program is started."));
    EXPECT_EQ(m_boxes.titles[0], wxS("Information"));
    dialog->Destroy();
}

TEST_F(LanguageDialogs, CancelGivesFalseAndTheEmptyIdentifier)
{
    CLanguageDialog* dialog = make();
    wxTheApp->CallAfter([&] {
        select(dialog->getList(), 1);
        click(dialog->getCancelButton());
    });
    // Preset to the very language that is selected before Cancel. Neither the old value nor the
    // selection may come through.
    CLanguageID chosen = tag("de-DE");
    EXPECT_FALSE(dialog->run(nullptr, String("movieeditor"), chosen));
    EXPECT_FALSE(chosen.isValid());
    EXPECT_TRUE(m_boxes.messages.empty());
    dialog->Destroy();
}

TEST_F(LanguageDialogs, OKWithoutSelectionAsksForOneAndKeepsTheDialogOpen)
{
    CLanguageDialog* dialog = make();
    bool stillOpen = false;
    bool listFocused = false;
    wxTheApp->CallAfter([&] {
        dialog->Raise();
        select(dialog->getList(), -1);
        // Moves the focus off the list, so finding it there later proves that the dialog put it
        // back.
        dialog->getOKButton()->SetFocus();
        click(dialog->getOKButton());
        // click() returns only after the dialog has handled it, the message box included, so this
        // shows whether OK closed the dialog.
        stillOpen = dialog->IsModal();
        // The focus change may reach the program only through later window events, hence the
        // bounded wait.
        listFocused = dialog_test::yieldUntil([&] { return wxWindow::FindFocus() == dialog->getList(); });
        // Needed to end run(), since the refused OK leaves the dialog open.
        click(dialog->getCancelButton());
    });
    CLanguageID chosen;
    EXPECT_FALSE(dialog->run(nullptr, String("movieeditor"), chosen));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(listFocused);
    ASSERT_EQ(m_boxes.messages.size(), 1u);
    EXPECT_EQ(m_boxes.messages[0], wxS("Please choose one language from the list"));
    dialog->Destroy();
}

TEST_F(LanguageDialogs, WithTheOnlineManagerTheHyperlinkOpensTheTranslationLink)
{
    // The openers record instead of showing anything.
    const zvk_manager2::LinkOpeners saved = zvk_manager2::linkOpeners();
    std::vector<std::string> opened;
    zvk_manager2::linkOpeners() = zvk_manager2::LinkOpeners{[&](const peru::IURI& book) {
                                                                opened.push_back("book " + book.toString().str());
                                                                return true;
                                                            },
                                                            [&](const peru::IURI& address) {
                                                                opened.push_back("web " + address.toString().str());
                                                                return true;
                                                            }};
    const peru::P<zvk_manager2::CZvkInetManager> online = peru::adoptPtr(
        new zvk_manager2::CZvkInetManager(0, String("Lumetta"), String("0666"), String("1.0.2"), String(""),
                                          String("Software\\Lumetta"), String("en-US"), String(m_folder.path), false));
    CLanguageDialog* dialog = make();
    bool hyperlinkShown = false;
    wxTheApp->CallAfter([&] {
        wxHyperlinkCtrl* link = dialog->getHyperlink();
        hyperlinkShown = link->IsShown();
        // This local hides the click() helper, which is why the call below is written with its
        // namespace.
        wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
        link->ProcessWindowEvent(click);
        dialog_test::click(dialog->getCancelButton());
    });
    CLanguageID chosen;
    EXPECT_FALSE(dialog->run(online, String("movieeditor"), chosen));
    // Put back before the first fatal check: an early return would leave openers behind that refer
    // to the destroyed local list.
    zvk_manager2::linkOpeners() = saved;
    EXPECT_TRUE(hyperlinkShown);
    ASSERT_EQ(opened.size(), 1u);
    // rfind() with position 0 matches only at the start. The entry must therefore come from the
    // book opener and carry a local file address, not from the web opener.
    EXPECT_EQ(opened[0].rfind("book file:", 0), 0u) << opened[0];
    dialog->Destroy();
}

} // namespace

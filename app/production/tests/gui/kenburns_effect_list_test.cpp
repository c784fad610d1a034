/*
 * Checks the list control for Ken Burns templates from the outside: its rows, icons, parameters
 * and the user file it leaves behind. Each test starts from three default templates registered as
 * an application service and a user file with one template, then builds the list in a frame.
 * Saving happens while the list is being closed, so the tests destroy the frame, pump the event
 * loop and then read the file back. The last part drives the name dialog through wxWidgets' modal
 * expectations, with no user present.
 */
#include "app/production/kenburns_effect_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "tests/support/program_folder.h"

namespace {

using med::CKenBurnsEffectList;
using med::CKenBurnsEffectListLoader;
using med::CKenBurnsEffectListLoaderItem;
using peru::P;

// Reads in binary so that a test can compare the bytes exactly. A file that can't be opened gives
// an empty string, which then fails the searches for saved text.
std::string readKenBurnsFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KenBurnsEffectList : public testing::Test
{
protected:
    // The asserts stop the suite early if the program folder or the resource file can't be had.
    // wxPATH_MKDIR_FULL creates missing parents and accepts a user folder that is already there.
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
        wxFileName::Mkdir(med::getMovieEditorApp()->getUserFolder().GetPath(), 0700, wxPATH_MKDIR_FULL);
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }

    void SetUp() override
    {
        // Two complete defaults around one without an icon.
        P<CKenBurnsEffectListLoader> defaults = CKenBurnsEffectListLoader::create();
        const char* file = R"(<movieeditor><effects>
<effect textid="kb.test.in" text="In" img="48x48_kenburns_zoomin_centre.png"/>
<effect text="No icon"/>
<effect textid="kb.test.out" text="Out" img="48x48_kenburns_zoomout_centre.png"/>
</effects></movieeditor>)";
        const wxString defaultsPath = wxFileName::CreateTempFileName(wxS("kbdefaults"));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before load() opens it.
        std::ofstream(defaultsPath.fn_str()) << file;
        ASSERT_TRUE(defaults->load(defaultsPath));
        // The service has to be in place before the list is built below, since the list takes its
        // first rows from it.
        med::getMovieEditorApp()->setService(med::AppService::kenBurnsTemplates, defaults);
        // Written afresh for each test, because a closing list saves to this same path and the
        // next test would otherwise start with its leftovers.
        std::ofstream(CKenBurnsEffectList::userFilePath().fn_str())
            << R"(<movieeditor><effects><effect text="Mine"/></effects></movieeditor>)";
        m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(600, 400));
        // The frame is the parent and so owns the list; destroying the frame deletes the list too,
        // and m_list then dangles until it is set again.
        m_list = new CKenBurnsEffectList(m_frame, 6486);
        m_frame->Show();
    }

    void TearDown() override
    {
        // Null when the test has already destroyed the frame itself; a test that does so must
        // clear the pointer or hand over a new frame.
        if (m_frame)
            m_frame->Destroy();
        // Destroy() on a frame only schedules the deletion. These rounds let the application
        // delete it, and with it the list, before the next test begins.
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    // The index is that of the image list; it may be used as a row number because expectRows()
    // checks that the two agree.
    wxImage imageOf(int index) const
    {
        return m_list->GetImageList(wxIMAGE_LIST_NORMAL)->GetBitmap(index).ConvertToImage();
    }

    // Rows and images must stay in step: as many images as rows, and row n showing image n. A
    // fatal assert here leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void expectRows(const std::vector<wxString>& names)
    {
        ASSERT_EQ(m_list->GetItemCount(), static_cast<int>(names.size()));
        ASSERT_EQ(m_list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), static_cast<int>(names.size()));
        for (int row = 0; row < static_cast<int>(names.size()); ++row) {
            EXPECT_EQ(m_list->GetItemText(row), names[row]);
            wxListItem item;
            // GetItem() looks up the row by the id and fills in the fields named by the mask, so
            // both are set first.
            item.SetId(row);
            item.SetMask(wxLIST_MASK_IMAGE);
            ASSERT_TRUE(m_list->GetItem(item));
            EXPECT_EQ(item.GetImage(), row);
        }
    }

    wxFrame* m_frame = nullptr;
    CKenBurnsEffectList* m_list = nullptr;
};

TEST_F(KenBurnsEffectList, DefaultsThenUserTemplatesWithTheirIcons)
{
    ASSERT_NO_FATAL_FAILURE(expectRows({"In", "No icon", "Out", "Mine"}));
    EXPECT_EQ(m_list->getTemplateCount(), 4u);
    // Rows 0 to 2 are the defaults, so the first user template is row 3.
    EXPECT_FALSE(m_list->isUserTemplate(2));
    EXPECT_TRUE(m_list->isUserTemplate(3));
    EXPECT_EQ(imageOf(0).GetWidth(), 48);
    // The placeholder is grey with a light centre; the drawn icons are not.
    EXPECT_EQ(imageOf(1).GetRed(24, 24), 240);
    EXPECT_EQ(imageOf(1).GetRed(2, 2), 200);
    EXPECT_NE(imageOf(0).GetRed(2, 24), imageOf(1).GetRed(2, 24));
    const wxImage user = imageOf(3);
    EXPECT_EQ(user.GetRed(24, 6), 250); // the sheet of the user icon
    // Compares addresses: for a default the list hands out the very parameters object of the
    // application's template, not a copy.
    EXPECT_EQ(m_list->getTemplateParams(0).get(),
              med::getMovieEditorApp()->getKenBurnsTemplates()->getItem(0)->getParams().get());
}

TEST_F(KenBurnsEffectList, AddAndRemoveRefreshRowsAndImagesAndAreSavedOnClose)
{
    P<med::CKenBurnsParams> motion = med::CKenBurnsParams::create(1);
    motion->setStart(0.1, 0.05, 0.15);
    motion->setEnd(0, 0, 0);
    // "Mine" is already in the user file; a second one is added as a row of its own, giving 3
    // defaults + 1 from the file + 2 added = 6 rows.
    m_list->addTemplate("Mine", *motion);
    m_list->addTemplate("Second", *motion);
    ASSERT_NO_FATAL_FAILURE(expectRows({"In", "No icon", "Out", "Mine", "Mine", "Second"}));
    EXPECT_EQ(imageOf(5).GetRed(24, 6), 250);
    EXPECT_DOUBLE_EQ(m_list->getTemplateParams(5)->getStartZ(), 0.15);
    // The parameters came from create(1), yet the stored template reports type 4. Together with
    // the address check below, this shows that the list keeps an object of its own and leaves the
    // caller's alone.
    EXPECT_EQ(m_list->getTemplateParams(5)->getType(), 4);
    EXPECT_NE(m_list->getTemplateParams(5).get(), motion.get());

    m_list->removeTemplate(0); // a default: nothing goes
    // Row 3 is the first user template. Once it is gone "Second" moves from row 5 to row 4, which
    // is where its start x of 0.1 is looked up.
    m_list->removeTemplate(3);
    ASSERT_NO_FATAL_FAILURE(expectRows({"In", "No icon", "Out", "Mine", "Second"}));
    EXPECT_DOUBLE_EQ(m_list->getTemplateParams(4)->getStartX(), 0.1);

    m_frame->Destroy();
    // Cleared so that TearDown() doesn't destroy the frame a second time.
    m_frame = nullptr;
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    const std::string saved = readKenBurnsFile(CKenBurnsEffectList::userFilePath());
    // The tag must end in ">" and not "/>". SetUp() wrote the self-closing form, so a match proves
    // that the list rewrote the file.
    EXPECT_NE(saved.find(R"(<effect text="Mine">)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(<effect text="Second">)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(<float name="startx" value="0.100000"/>)"), std::string::npos) << saved;
}

// A user file of more templates than the list shows is shown in part and never saved over: what the list did not
// read would be lost.
TEST_F(KenBurnsEffectList, AUserFileBeyondTheListIsShownInPartAndKeptOnClose)
{
    // The list of SetUp writes its file as it goes.
    m_frame->Destroy();
    // The first list must be completely gone before the file is prepared, or its save would
    // replace the text written below.
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    std::string file = "<movieeditor><effects>";
    // Two more than the limit: T0 up to T(limit + 1), of which the list reads the first ones up to
    // T(limit - 1).
    for (std::size_t i = 0; i < med::kMaxKenBurnsTemplates + 2; ++i)
        file += "<effect text=\"T" + std::to_string(i) + "\"/>";
    file += "</effects></movieeditor>";
    std::ofstream(CKenBurnsEffectList::userFilePath().fn_str(), std::ios::binary) << file;
    m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(600, 400));
    m_list = new CKenBurnsEffectList(m_frame, 6486);
    EXPECT_EQ(m_list->getTemplateCount(), 3 + med::kMaxKenBurnsTemplates);
    // Three defaults come first, so Ti stands at row 3 + i and the last one read, T(limit - 1), at
    // row 2 + limit.
    EXPECT_EQ(m_list->GetItemText(static_cast<long>(2 + med::kMaxKenBurnsTemplates)),
              "T" + std::to_string(med::kMaxKenBurnsTemplates - 1));
    // A change makes the case stricter: even a list with something new to save must leave the
    // longer file as it was.
    m_list->addTemplate("Added", *med::CKenBurnsParams::create(1));

    m_frame->Destroy();
    m_frame = nullptr;
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    EXPECT_TRUE(readKenBurnsFile(CKenBurnsEffectList::userFilePath()) == file) << "the file was written over";
}

// Another copy of the program running beside this one may save the templates while this list is open: a list left
// unchanged writes only over the file it read, so what the other copy saved stays; a list the user changed is written
// as they left it.
TEST_F(KenBurnsEffectList, AnUnchangedListLeavesTemplatesAnotherCopySavedMeanwhile)
{
    // "Mine" is looked for with an open tag, which the self-closing text written at the start of
    // each case doesn't contain. The first case therefore passes only if the list saved on
    // closing.
    const struct
    {
        const char* name;
        bool added;
        bool savedElsewhere;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"unchanged, file as it was read: written again", false, false, {"<effect text=\"Mine\">"}, {}},
        {"unchanged, saved elsewhere meanwhile",
         false,
         true,
         {"<effect text=\"Mine\">", "<effect text=\"Theirs\">"},
         {}},
        {"added here, saved elsewhere meanwhile",
         true,
         true,
         {"<effect text=\"Mine\">", "<effect text=\"Added\">"},
         {"Theirs"}},
    };
    const wxString path = CKenBurnsEffectList::userFilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case this closes the list of SetUp(); later cases find the pointer already
        // null. The pumping below comes before the file is reset, since a closing list may write
        // it.
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        std::ofstream(path.fn_str()) << R"(<movieeditor><effects><effect text="Mine"/></effects></movieeditor>)";
        m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(600, 400));
        m_list = new CKenBurnsEffectList(m_frame, 6486);
        if (c.added)
            m_list->addTemplate("Added", *med::CKenBurnsParams::create(1));
        if (c.savedElsewhere) {
            // What the other copy's list writes when it closes after an addition.
            P<CKenBurnsEffectListLoader> theirs = CKenBurnsEffectListLoader::create();
            // Done while the list is open, so the file on disk now differs from the one the list
            // read when it was built.
            ASSERT_TRUE(theirs->load(path));
            P<CKenBurnsEffectListLoaderItem> item = CKenBurnsEffectListLoaderItem::create();
            item->setText("Theirs");
            theirs->append(item);
            ASSERT_TRUE(theirs->save(path));
        }
        m_frame->Destroy();
        m_frame = nullptr;
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        const std::string saved = readKenBurnsFile(path);
        for (const char* text : c.present)
            EXPECT_NE(saved.find(text), std::string::npos) << text << " in\n" << saved;
        for (const char* text : c.absent)
            EXPECT_EQ(saved.find(text), std::string::npos) << text << " in\n" << saved;
    }
}

// Clicks OK on an empty name (the message box answers), then accepts a name of blanks.
class ExpectKenBurnsName : public wxExpectModalBase<med::CKenBurnsNameDialog>
{
protected:
    int OnInvoked(med::CKenBurnsNameDialog* dialog) const override
    {
        auto* edit = XRCCTRL(*dialog, "NameEdit", wxTextCtrl);
        EXPECT_EQ(edit->GetValue(), "Old");
        edit->SetValue("");
        auto* ok = XRCCTRL(*dialog, "OkButton", wxButton);
        // ProcessEvent() runs the dialog's handler before it returns, so the message box for the
        // empty name has been opened and answered by the time the blanks are entered.
        wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
        edit->SetValue("   ");
        return wxID_OK;
    }
};

class ExpectMissingName : public wxExpectModalBase<wxMessageDialog>
{
public:
    // Mutable because OnInvoked() is const; the test reads both texts after the dialogs have
    // closed.
    mutable wxString caption;
    mutable wxString message;

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        caption = dialog->GetCaption();
        message = dialog->GetMessage();
        return wxID_OK;
    }
};

TEST_F(KenBurnsEffectList, NameDialogRefusesAnEmptyNameAndAcceptsBlanks)
{
    auto* dialog = new med::CKenBurnsNameDialog(nullptr);
    wxString name = "Old";
    bool accepted = false;
    ExpectMissingName missing;
    // Expectations are met in the order given: first the name dialog, then the message box that
    // opens from inside it.
    wxTEST_DIALOG(accepted = dialog->run(name), ExpectKenBurnsName(), missing);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(name, "   ");
    EXPECT_EQ(missing.caption, "Missing templatename");
    EXPECT_EQ(missing.message, "Please enter a name for the template.");
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
}

} // namespace

/*
 * Drives the two transition-choosing dialogs against a small catalogue of descriptors in a
 * temporary program folder, and checks which rows they list, what they return and which preview
 * they ask for. The suite set-up writes the descriptors before the plugin manager loads them, and
 * the tests then fetch the loaded items by name. A recording subclass stands in for playback, so
 * preview texts are read back from a vector. Running a dialog blocks, so a CModalRun created
 * beforehand carries out the steps inside the modal loop and presses the closing button; most
 * checks follow once the run has returned.
 */
#include "app/production/transition_picker_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include <wx/checklst.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/tests/gui/transition_picker_support.h"
#include "render/preview/overlay_panel.h"

namespace {

using effect_dialog_test::clickButton;
using effect_dialog_test::CModalRun;
using med::CPluginItem;
using peru::P;
using Transitions = std::vector<P<CPluginItem>>;

// The two colours differ in red and green, so one painted pixel tells which icon it came from. PNG
// stores them without loss, which the exact comparisons in the painting test depend on.
const wxColour kAlphaIconColour(255, 0, 255);
const wxColour kGammaIconColour(0, 255, 255);

void writeText(const wxString& path, const std::string& text)
{
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the manager reads the folder.
    std::ofstream(path.utf8_str().data()) << text;
}

// A descriptor in a folder of its own, with an icon of one colour when one is given.
void writeTransition(const wxString& animations, const std::string& name, int specialUse, int useOnly,
                     const wxColour* icon)
{
    const wxString folder = animations + wxS("/") + wxString::FromUTF8(name);
    // Makes one level only: the animations folder must already exist, as it does after
    // makeProgramFolder.
    wxFileName::Mkdir(folder);
    std::string iconElement;
    if (icon) {
        wxImage picture(12, 12);
        picture.SetRGB(wxRect(0, 0, 12, 12), icon->Red(), icon->Green(), icon->Blue());
        // Needs the PNG handler registered by the suite set-up. A failure leaves only this helper,
        // before the descriptor is written, so the transition would be absent from the catalogue.
        ASSERT_TRUE(picture.SaveFile(folder + wxS("/icon.png"), wxBITMAP_TYPE_PNG));
        iconElement = "<icon src=\"icon.png\"/>";
    }
    // For alpha this writes alpha/transition_alpha.xml, which names alpha.kseq as its sequence. No
    // sequence file is created: the preview test only looks for the transition's name in a track's
    // src.
    writeText(folder + wxS("/transition_") + wxString::FromUTF8(name) + wxS(".xml"),
              "<transitionfile><name text=\"" + name + "\" specialuse=\"" + std::to_string(specialUse) +
                  "\" useonly=\"" + std::to_string(useOnly) + "\"/><sequence src=\"" + name + ".kseq\"/>" +
                  iconElement + "<params hide=\"false\"/></transitionfile>");
}

// Plays nothing: keeps what the panel would have been asked to play.
template <class Dialog> class CRecordingDialog : public Dialog
{
public:
    using Dialog::Dialog;
    // One entry for each request, in the order made, so the preview asked for on opening comes
    // before those caused by selections.
    std::vector<med::CTransitionPreview> played;

protected:
    void playPreview(const med::CTransitionPreview& preview) override { played.push_back(preview); }
};

struct TrackSeen
{
    double start;
    double duration;
    // Taken from the track's first child element; empty when there is no child or it has no src.
    std::string src;
    // The whole track printed back as XML, so a file name can be found at any depth and shown when
    // a check fails.
    std::string text;
};

// The tracks of one list of a description text; none when the list is missing.
std::vector<TrackSeen> tracksOf(const wxString& text, const char* list)
{
    TiXmlDocument document;
    document.Parse(text.utf8_str().data(), nullptr, TIXML_ENCODING_UTF8);
    std::vector<TrackSeen> tracks;
    const TiXmlElement* root = document.RootElement();
    // A text without a root element gives the same empty result as a missing list. Emptiness alone
    // therefore doesn't prove that the text was parsed; the preview test also counts the video
    // tracks of the same text.
    const TiXmlElement* tracklist = root ? root->FirstChildElement(list) : nullptr;
    for (const TiXmlElement* track = tracklist ? tracklist->FirstChildElement("track") : nullptr; track;
         track = track->NextSiblingElement("track")) {
        // The braces zero both numbers, because querying a missing attribute leaves its target
        // untouched.
        TrackSeen seen{};
        track->QueryDoubleAttribute("start", &seen.start);
        track->QueryDoubleAttribute("duration", &seen.duration);
        if (const TiXmlElement* item = track->FirstChildElement())
            seen.src = item->Attribute("src") ? item->Attribute("src") : "";
        TiXmlPrinter printer;
        track->Accept(&printer);
        seen.text = printer.CStr();
        tracks.push_back(seen);
    }
    return tracks;
}

// The catalogue: the still-picture sequence, "alpha" (use only 0), "beta" (1) and "gamma" (2).
class TransitionPicker : public testing::Test
{
protected:
    // The order is fixed: the folders come first, then the PNG handler, then the descriptors, and
    // only then loadAll, which could not find descriptors written later. The manager is shared by
    // all tests of the suite.
    static void SetUpTestSuite()
    {
        const wxString program = effect_dialog_test::makeProgramFolder();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        const wxString animations = program + wxS("/animations");
        writeTransition(animations, "still", 2, 0, nullptr);
        writeTransition(animations, "alpha", 0, 0, &kAlphaIconColour);
        writeTransition(animations, "beta", 0, 1, nullptr);
        writeTransition(animations, "gamma", 0, 2, &kGammaIconColour);
        P<med::CPluginManager> manager = peru::adoptPtr(new med::CPluginManager());
        manager->loadAll();
        med::getMovieEditorApp()->setService(med::AppService::pluginManager, manager);
    }
    void TearDown() override
    {
        for (wxDialog* dialog : m_dialogs)
            dialog->Destroy();
        // Destroy only queues a top-level window for deletion; the idle rounds here delete the
        // dialogs before the next test starts.
        effect_dialog_test::settleToolkit();
    }

    template <class Dialog> CRecordingDialog<Dialog>* make()
    {
        auto* dialog = new CRecordingDialog<Dialog>(nullptr);
        // Called on the finished object, so virtual calls made from init reach the recording
        // override. During the base constructor they would not.
        dialog->init();
        m_dialogs.push_back(dialog);
        return dialog;
    }

    // Returns the item held by the application's manager, since the tests compare these pointers
    // with the ones the dialogs list and return.
    static P<CPluginItem> transition(const char* name)
    {
        const P<med::CPluginManager> manager = med::getMovieEditorApp()->getPluginManager();
        return manager->getTransition(manager->findByName(wxString::FromUTF8(name)));
    }

    static std::vector<wxString> namesOf(const Transitions& transitions)
    {
        std::vector<wxString> names;
        for (const P<CPluginItem>& item : transitions)
            names.push_back(item->getName());
        // Sorted so that expectations don't depend on the order in which the dialog lists its
        // entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A row chosen as the user does: the selection and its event.
    static void selectRow(med::CSelectTransitionsDialogBase& dialog, const P<CPluginItem>& item)
    {
        const auto& listed = dialog.getTransitions();
        // The item must be listed: one that isn't found gives a row just past the last. The index
        // is used directly as the control's row, as both keep the same order.
        const int row = int(std::find(listed.begin(), listed.end(), item) - listed.begin());
        wxControlWithItems* list = dialog.getListControl();
        // Setting the selection from code sends no event, so without the one built below the
        // dialog would not react.
        list->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetInt(row);
        list->GetEventHandler()->ProcessEvent(event);
    }

    // Filled by make and emptied with the fixture, which the test framework builds anew for each
    // test. Dialogs made in a loop stay alive until TearDown.
    std::vector<wxDialog*> m_dialogs;
};

TEST_F(TransitionPicker, ListsOnlyTransitionsForGeneralUse)
{
    auto* dialog = make<med::CSelectRandomTransitionsDialog>();
    // Of the four descriptors, still drops out with special use 2 and beta with use only 1; alpha
    // (0) and gamma (2) remain.
    EXPECT_EQ(namesOf(dialog->getTransitions()), (std::vector<wxString>{wxS("alpha"), wxS("gamma")}));
    wxControlWithItems* list = dialog->getListControl();
    ASSERT_NE(wxDynamicCast(list, wxCheckListBox), nullptr);
    EXPECT_EQ(list->GetId(), med::CSelectTransitionsDialogBase::kListId);
    ASSERT_EQ(list->GetCount(), 2u);
    for (unsigned row = 0; row < 2; ++row)
        EXPECT_EQ(list->GetString(row), dialog->getTransitions()[row]->getName());
    EXPECT_NE(wxDynamicCast(make<med::CSelectSingleTransitionsDialog>()->getListControl(), wxListBox), nullptr);
}

TEST_F(TransitionPicker, RandomDialogTicksAndReturnsTheChosenSet)
{
    const P<CPluginItem> alpha = transition("alpha"), beta = transition("beta"), gamma = transition("gamma");
    struct Case
    {
        const char* what;
        Transitions given;
        std::vector<wxString> ticked;
        const char* button;
        bool confirmed;
        Transitions after;
        // Besides the expected number of message boxes, a value above zero makes the steps press
        // OK once before the closing button.
        std::size_t messages;
    };
    // In the second case beta is not listed, so only gamma gets a tick and OK hands back {gamma},
    // dropping beta. In the third nothing is ticked: OK brings up the message, and the abort that
    // follows leaves {beta} as it was.
    const Case cases[] = {
        {"an empty list ticks all", {}, {wxS("alpha"), wxS("gamma")}, "OkButton", true, {alpha, gamma}, 0},
        {"the listed entries are ticked", {gamma, beta}, {wxS("gamma")}, "OkButton", true, {gamma}, 0},
        {"unlisted entries tick nothing and OK refuses", {beta}, {}, "AbortButton", false, {beta}, 1},
        {"abort leaves the list", {}, {wxS("alpha"), wxS("gamma")}, "AbortButton", false, {}, 0},
    };
    for (const Case& c : cases) {
        auto* dialog = make<med::CSelectRandomTransitionsDialog>();
        std::vector<wxString> ticked;
        // Must exist before the run below, since its constructor registers the hook that schedules
        // these steps.
        CModalRun run(
            [&](wxDialog& shown) {
                auto* list = wxDynamicCast(dialog->getListControl(), wxCheckListBox);
                for (unsigned row = 0; row < list->GetCount(); ++row)
                    if (list->IsChecked(row))
                        ticked.push_back(list->GetString(row));
                // An OK that is refused leaves the dialog open for the closing button.
                if (c.messages)
                    clickButton(shown, "OkButton");
            },
            c.button);
        // A copy, because run writes the chosen set into the list it is given.
        Transitions list = c.given;
        EXPECT_EQ(dialog->run(list), c.confirmed) << c.what;
        std::sort(ticked.begin(), ticked.end());
        EXPECT_EQ(ticked, c.ticked) << c.what;
        EXPECT_EQ(list, c.after) << c.what;
        // Stops the test on a wrong count, so that reading the first message below can't go past
        // the end.
        ASSERT_EQ(run.messages.size(), c.messages) << c.what;
        if (c.messages) {
            EXPECT_EQ(run.messages[0], wxS("Please select at least one transition."));
            EXPECT_EQ(run.captions[0], wxS("Error"));
        }
    }
}

TEST_F(TransitionPicker, SingleDialogPreselectsAndReturnsTheChosenOrTheCurrentTransition)
{
    const P<CPluginItem> alpha = transition("alpha"), beta = transition("beta"), gamma = transition("gamma");
    struct Case
    {
        const char* what;
        P<CPluginItem> current;
        P<CPluginItem> preselected;
        // Null leaves the selection as the dialog opened with it.
        P<CPluginItem> choose;
        const char* button;
        P<CPluginItem> returned;
        std::size_t messages;
    };
    const Case cases[] = {
        {"OK keeps the preselected current", gamma, gamma, nullptr, "OkButton", gamma, 0},
        {"OK returns the chosen row", gamma, gamma, alpha, "OkButton", alpha, 0},
        {"abort returns the current", gamma, gamma, alpha, "AbortButton", gamma, 0},
        {"an unlisted current selects nothing and OK refuses", beta, nullptr, nullptr, "AbortButton", beta, 1},
    };
    for (const Case& c : cases) {
        auto* dialog = make<med::CSelectSingleTransitionsDialog>();
        P<CPluginItem> preselected;
        CModalRun run(
            [&](wxDialog& shown) {
                const int row = dialog->getListControl()->GetSelection();
                // With no selection, preselected stays null, which is what the case with the
                // unlisted beta expects.
                if (row != wxNOT_FOUND)
                    preselected = dialog->getTransitions()[std::size_t(row)];
                if (c.choose)
                    selectRow(*dialog, c.choose);
                if (c.messages)
                    clickButton(shown, "OkButton");
            },
            c.button);
        EXPECT_EQ(dialog->run(c.current), c.returned) << c.what;
        EXPECT_EQ(preselected, c.preselected) << c.what;
        ASSERT_EQ(run.messages.size(), c.messages) << c.what;
        if (c.messages) {
            EXPECT_EQ(run.messages[0], wxS("Please select a transition."));
            EXPECT_EQ(run.captions[0], wxS("Error"));
        }
    }
    auto* dialog = make<med::CSelectSingleTransitionsDialog>();
    // This dialog is never run, so both texts must already be in place after make.
    EXPECT_EQ(XRCCTRL(*dialog, "FirstTextLabel", wxStaticText)->GetLabel(), wxS("Select transition"));
    EXPECT_EQ(XRCCTRL(*dialog, "SecondTextLabel", wxStaticText)->GetLabel(),
              wxS("Please select a new transition from the list."));
}

TEST_F(TransitionPicker, PreviewPlaysTheSamplePicturesAroundTheTransition)
{
    const P<CPluginItem> gamma = transition("gamma");
    auto* dialog = make<med::CSelectSingleTransitionsDialog>();
    auto* none = make<med::CSelectSingleTransitionsDialog>();
    {
        // One hook serves both runs: each dialog that opens schedules its own steps and its own
        // abort.
        CModalRun run([](wxDialog&) {}, "AbortButton");
        dialog->run(gamma);
        none->run(nullptr);
    }
    ASSERT_EQ(dialog->played.size(), 1u);
    ASSERT_EQ(none->played.size(), 1u);

    const med::CTransitionPreview& preview = dialog->played[0];
    EXPECT_EQ(preview.size, wxSize(400, 225));
    EXPECT_TRUE(preview.animationsFolderUri.StartsWith(wxS("file:"))) << preview.animationsFolderUri;
    EXPECT_TRUE(preview.animationsFolderUri.Contains(wxS("animations"))) << preview.animationsFolderUri;
    EXPECT_TRUE(preview.filterFolderUri.Contains(wxS("filter")));
    EXPECT_TRUE(preview.themesFolderUri.Contains(wxS("themes")));

    const std::vector<TrackSeen> video = tracksOf(preview.videoText, "videotracklist");
    ASSERT_EQ(video.size(), 3u) << preview.videoText;
    int pictures = 0;
    // Tracks are recognised by content, not position. The first picture runs from 0 to 4 and the
    // second from 1 to 5; their overlap, 1 to 4, is the transition's start of 1 and duration of 3.
    for (const TrackSeen& track : video) {
        if (track.src.find("gamma") != std::string::npos) {
            EXPECT_DOUBLE_EQ(track.start, 1.0);
            EXPECT_DOUBLE_EQ(track.duration, 3.0);
            continue;
        }
        ++pictures;
        const bool first = track.text.find("preview_transition_first_image.jpg") != std::string::npos;
        const bool second = track.text.find("preview_transition_second_image.jpg") != std::string::npos;
        // Exactly one of the two names must occur; a track with both or neither fails.
        EXPECT_NE(first, second) << track.text;
        EXPECT_DOUBLE_EQ(track.start, first ? 0.0 : 1.0) << track.text;
        EXPECT_DOUBLE_EQ(track.duration, 4.0) << track.text;
    }
    EXPECT_EQ(pictures, 2);
    EXPECT_TRUE(tracksOf(preview.videoText, "audiotracklist").empty());
    // An empty audio list would also pass the check above, so the raw text is searched for the
    // element's name.
    EXPECT_EQ(preview.videoText.Find(wxS("audiotracklist")), wxNOT_FOUND) << preview.videoText;
    EXPECT_EQ(preview.audioText.Find(wxS("videotracklist")), wxNOT_FOUND) << preview.audioText;

    // Without a transition the pictures play alone.
    EXPECT_EQ(tracksOf(none->played[0].videoText, "videotracklist").size(), 2u) << none->played[0].videoText;
}

TEST_F(TransitionPicker, TheSelectedRowsIconIsPaintedInsideTheBottomRightCorner)
{
    const P<CPluginItem> alpha = transition("alpha"), gamma = transition("gamma");
    auto* dialog = make<med::CSelectSingleTransitionsDialog>();
    auto paint = [&] {
        kestrel::wx::preview::CwxOverlayPreviewPanel* panel = dialog->getPreviewPanel();
        wxBitmap bitmap(panel->GetClientSize());
        {
            // The inner scope ends the device context, which releases the bitmap before it is
            // converted.
            wxMemoryDC dc(bitmap);
            panel->paintTo(dc);
        }
        return bitmap.ConvertToImage();
    };
    auto colourAt = [](const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    wxImage before, afterAlpha, afterGamma;
    CModalRun run(
        [&](wxDialog&) {
            // Painted before any selection event, to show that preselecting a row doesn't bring up
            // its icon.
            before = paint();
            selectRow(*dialog, alpha);
            afterAlpha = paint();
            selectRow(*dialog, gamma);
            afterGamma = paint();
        },
        "AbortButton");
    dialog->run(gamma);
    ASSERT_TRUE(before.IsOk() && afterAlpha.IsOk() && afterGamma.IsOk());
    // The picture area lies inside the panel's 2-pixel frame; the 12-pixel icon ends 10 pixels
    // inside its bottom-right corner.
    const int right = before.GetWidth() - 2, bottom = before.GetHeight() - 2;
    // With a client width of 404, right is 402 and the icon covers columns 380 to 391. The points
    // then lie at 391 and 380 on the icon's opposite corners, and at 392 and 379 one pixel beyond
    // them.
    const wxPoint inside(right - 10 - 1, bottom - 10 - 1), corner(right - 10 - 12, bottom - 10 - 12);
    const wxPoint outside(right - 10, bottom - 10), beyond(right - 10 - 13, bottom - 10 - 13);
    EXPECT_NE(colourAt(before, inside.x, inside.y), kGammaIconColour) << "the preselected row shows no icon";
    EXPECT_EQ(colourAt(afterAlpha, inside.x, inside.y), kAlphaIconColour);
    EXPECT_EQ(colourAt(afterAlpha, corner.x, corner.y), kAlphaIconColour);
    EXPECT_NE(colourAt(afterAlpha, outside.x, outside.y), kAlphaIconColour);
    EXPECT_NE(colourAt(afterAlpha, beyond.x, beyond.y), kAlphaIconColour);
    EXPECT_EQ(colourAt(afterGamma, inside.x, inside.y), kGammaIconColour);
    EXPECT_EQ(dialog->played.size(), 3u) << "the opening preview and one per selection";
}

} // namespace

// The disc status dialog: the animations and messages of its phases, and a run that writes nothing.
#include "app/production/disc/kestrel_encode_status_dialog.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <wx/dir.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "graphics/document/animation/animation.h"
#include "graphics/editor/animation_control.h"
#include "render/discmenu/content.h"
#include "tests/support/program_folder.h"

namespace {

using DiscStatusDialog = med::CKestrelEncodeStatusDialog;
using graphics::animation::CAnimation;
using graphics::components::CAnimationControl;

// The skin hands out one shared object per name, so the tests can tell which animation a panel
// shows by comparing pointers.
peru::P<CAnimation> discSkinAnimation(const char* name)
{
    // The delay counts only for the first request of a name.
    return med::getSkinManager()->getAnimation(wxString::FromUTF8(name), 1);
}

// One tick of the control's frame timer, as the timer gives it.
void discTick(CAnimationControl& control)
{
    // The timer is not started; it lends its id to the event. ProcessEvent() handles the tick at
    // once, so frames advance without waiting.
    wxTimer timer(&control, CAnimationControl::kFrameTimerId);
    wxTimerEvent tick(timer);
    control.GetEventHandler()->ProcessEvent(tick);
}

wxString discMessage(DiscStatusDialog& dialog)
{
    return XRCCTRL(dialog, "MessageLabel", wxStaticText)->GetLabel();
}

class KestrelEncodeStatusDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin({"default"}).empty());
        // A skin of its own, given back at the end: an animation keeps the delay of its first request, which an
        // earlier suite may have made.
        s_savedSkin = med::getSkinManager();
        // getSkinManager() returns a reference to the holder, so this assignment replaces the
        // manager for the whole application until TearDownTestSuite() puts the old one back.
        med::getSkinManager() = peru::adoptPtr(new med::CSkinManager());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    static void TearDownTestSuite()
    {
        med::getSkinManager() = s_savedSkin;
        // Lets go of the extra reference, so this static doesn't keep the manager alive after the
        // suite.
        s_savedSkin = nullptr;
    }
    void SetUp() override { dialog = new DiscStatusDialog(nullptr); }
    // Deleted directly and not through Destroy(), so the dialog is gone at once and no event loop
    // has to run.
    void TearDown() override { delete dialog; }

    // The pointers don't own anything and serve for identity checks. A panel whose animation is of
    // another type gives null, which matches no expected entry.
    std::vector<CAnimation*> shown() const
    {
        std::vector<CAnimation*> animations;
        for (int i = 0; i < 3; ++i)
            animations.push_back(dynamic_cast<CAnimation*>(dialog->getAnimationControl(i)->GetAnimation().get()));
        return animations;
    }

    DiscStatusDialog* dialog = nullptr;
    static peru::P<med::CSkinManager> s_savedSkin;
};

peru::P<med::CSkinManager> KestrelEncodeStatusDialog::s_savedSkin;

TEST_F(KestrelEncodeStatusDialog, StartsIdleAfterTheFailureAnimationAndOnlyTheResultPanelPlaysOnce)
{
    // The failure animation was asked for first, with its frame delay.
    EXPECT_EQ(discSkinAnimation("burnfailed.anm")->GetDelay(), 125);
    const peru::P<CAnimation> idle = discSkinAnimation("inactive.anm");
    EXPECT_EQ(idle->GetDelay(), 1000);
    // With a single frame the first and last index would be the same, and stopping couldn't be
    // told from repeating.
    ASSERT_GT(idle->GetFrameCount(), 1);
    EXPECT_EQ(shown(), std::vector<CAnimation*>(3, idle.get()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(dialog->getAnimationControl(i)->IsTimerRunning()) << i;
        EXPECT_EQ(dialog->getAnimationControl(i)->GetParent()->GetName(), wxString::Format("AnimationPanel%d", i + 1));
    }
    EXPECT_EQ(discMessage(*dialog), wxString());

    // The panels share the idle animation: the third stops at its last frame, the first starts it again.
    const int last = idle->GetFrameCount() - 1;
    // This makes last + 2 ticks. With 3 frames, last is 2 and the index goes 1, 2, 2, 2: the two
    // extra ticks must not move it.
    for (int i = 0; i <= last + 1; ++i)
        discTick(*dialog->getAnimationControl(2));
    EXPECT_EQ(idle->GetCurrentIndex(), last);
    discTick(*dialog->getAnimationControl(0));
    EXPECT_EQ(idle->GetCurrentIndex(), 0);
    // These ticks lead from frame 0 to the last one, and the single tick after the loop must wrap
    // to 0.
    for (int i = 0; i < last; ++i)
        discTick(*dialog->getAnimationControl(1));
    discTick(*dialog->getAnimationControl(1));
    EXPECT_EQ(idle->GetCurrentIndex(), 0) << "the second panel repeats too";
    // An animation that loops by itself repeats in the third panel as well.
    idle->SetLoop(true);
    // One tick more than is needed to reach the last frame, so a looping animation ends at 0 where
    // the third panel stopped before.
    for (int i = 0; i <= last; ++i)
        discTick(*dialog->getAnimationControl(2));
    EXPECT_EQ(idle->GetCurrentIndex(), 0);
    // The animation belongs to the suite's skin and is shared with the other tests, so its flag
    // has to be reset.
    idle->SetLoop(false);
}

TEST_F(KestrelEncodeStatusDialog, EachStateShowsItsAnimationsAndMessage)
{
    struct Case
    {
        int state;
        const char* panels[3];
        const char* message; // null: the message before stays
    };
    // The order matters, because each row starts from the message of the row before. State 2
    // leaves the message alone: after 3 it stays "writing disc", after 7 it stays empty. State 6
    // is repeated ahead of 7 so that there is a text for 7 to clear.
    const Case cases[] = {
        {1, {"preparing.anm", "inactive.anm", "inactive.anm"}, "preparing"},
        {3, {"inactive.anm", "burn.anm", "inactive.anm"}, "writing disc"},
        {2, {"inactive.anm", "preparing.anm", "inactive.anm"}, nullptr},
        {4, {"inactive.anm", "inactive.anm", "burndone.anm"}, "burning successful"},
        {6, {"inactive.anm", "erase_disc.anm", "inactive.anm"}, "erasing disc"},
        {5, {"inactive.anm", "inactive.anm", "burnfailed.anm"}, "burning failed"},
        {0, {"inactive.anm", "inactive.anm", "inactive.anm"}, ""},
        {6, {"inactive.anm", "erase_disc.anm", "inactive.anm"}, "erasing disc"},
        {7, {"inactive.anm", "inactive.anm", "inactive.anm"}, ""},
        {2, {"inactive.anm", "preparing.anm", "inactive.anm"}, ""},
        {-1, {"inactive.anm", "inactive.anm", "inactive.anm"}, ""},
    };
    wxString before = discMessage(*dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The same dialog goes through every row, so panels left over from the previous state
        // would show up in the comparison.
        dialog->setState(c.state);
        std::vector<CAnimation*> expected;
        for (const char* name : c.panels)
            expected.push_back(discSkinAnimation(name).get());
        EXPECT_EQ(shown(), expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(dialog->getAnimationControl(i)->IsTimerRunning()) << i;
        EXPECT_EQ(discMessage(*dialog), c.message ? wxString::FromUTF8(c.message) : before);
        // Taken from the dialog and not from the table, so a null entry is compared with what was
        // really shown.
        before = discMessage(*dialog);
    }
    // Every phase animation came with the skin.
    for (const char* name : {"inactive.anm", "preparing.anm", "burn.anm", "erase_disc.anm", "burndone.anm"})
        EXPECT_FALSE(discSkinAnimation(name)->IsEmpty()) << name;
}

TEST_F(KestrelEncodeStatusDialog, APanelAlreadyShowingItsAnimationGoesOnWhereItIs)
{
    dialog->setState(1);
    const peru::P<CAnimation> preparing = discSkinAnimation("preparing.anm");
    // More than two frames are needed, otherwise the two steps below would wrap around and index 2
    // couldn't be reached.
    ASSERT_GT(preparing->GetFrameCount(), 2);
    preparing->NextFrame();
    preparing->NextFrame();
    // Setting the same state again must keep the frame index at 2.
    dialog->setState(1);
    EXPECT_EQ(shown()[0], preparing.get());
    EXPECT_EQ(preparing->GetCurrentIndex(), 2) << "not restarted";

    // Going to the next panel is a new start there.
    dialog->setState(2);
    EXPECT_EQ(shown()[1], preparing.get());
    EXPECT_EQ(preparing->GetCurrentIndex(), 0);
}

TEST_F(KestrelEncodeStatusDialog, RunWritesNothingAndShowsNothing)
{
    const wxString work = med::getMovieEditorApp()->getTempFolder().GetFullPath();
    // Collects the files of the temporary folder and its subfolders; a folder that doesn't exist
    // counts as empty.
    const auto files = [&] {
        std::set<wxString> names;
        wxArrayString found;
        if (wxDir::Exists(work))
            wxDir::GetAllFiles(work, &found, wxEmptyString, wxDIR_DEFAULT);
        names.insert(found.begin(), found.end());
        return names;
    };
    const std::set<wxString> before = files();
    // A state other than the idle one gives run() something to disturb: the animations and the
    // "writing disc" message must be the same afterwards.
    dialog->setState(3);
    const std::vector<CAnimation*> animations = shown();
    for (const bool bluray : {false, true}) {
        SCOPED_TRACE(bluray ? "Blu-ray" : "DVD");
        // The content as the producers make it: display settings and the slideshow's input.
        namespace discxml = brm::discmenuxml;
        const peru::P<discxml::CContent> content = discxml::CContent::create();
        const peru::P<discxml::CDisplaySettings> display = content->getDisplaySettings();
        display->setFormat(bluray ? discxml::CDisplaySettings::kBluray : discxml::CDisplaySettings::kDvd);
        display->setAspect(discxml::CDisplaySettings::kAspect169);
        display->setWidth(bluray ? 1920 : 720);
        display->setHeight(bluray ? 1080 : 576);
        const peru::P<discxml::CInfile> infile = discxml::CInfile::create();
        infile->setId(peru::String("slideshow"));
        infile->setSubtype(discxml::CInfile::kSubSlideshow);
        content->getInfiles()->addInfile(infile);
        const peru::String text = content->toXmlText();

        // The same dialog runs once for DVD and once for Blu-ray, and both calls must return
        // false.
        EXPECT_FALSE(dialog->run(0, 4.0, content, wxS("HOLIDAY"), bluray));
        // wxTopLevelWindows is the toolkit's list of top-level windows, so this covers the dialog
        // itself as well as any progress or message window that might have been opened.
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_FALSE(window->IsShown()) << window->GetName();
        EXPECT_EQ(files(), before);
        EXPECT_EQ(shown(), animations);
        EXPECT_EQ(discMessage(*dialog), wxS("writing disc"));
        // The text taken before the call shows that run() leaves the caller's content unchanged.
        EXPECT_EQ(content->toXmlText().str(), text.str());
    }
}

} // namespace

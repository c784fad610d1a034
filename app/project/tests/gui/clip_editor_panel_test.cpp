#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/project/clip_editor/video_editor_panel.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/tests/clip_editor_fake_frames.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "render/enginelink/kestrel_handler.h"
#include "engine/tests/media_gen/media_gen.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin_manager.h"
#include "tests/support/program_folder.h"

using namespace med;
using clipeditortest::CFakeCutFrames;
using peru::P;

namespace {

// Lets the toolkit run (timers, posted events) until the condition holds or a generous bound passes.
template <class Condition> bool clipEditorPumpUntil(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return condition();
}

class ClipEditorWindow : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics"});
        ASSERT_FALSE(program.empty());
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
        ASSERT_TRUE(getMovieEditorApp()->loadXrc());
    }
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "clip editor", wxDefaultPosition, wxSize(640, 420));
        frame->Show();
        peru::createSignal(entered);
        peru::createSignal(gate);
    }
    void TearDown() override
    {
        gate->set();
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    P<CTrackListBoxVideoClipItem> clip(double start, double end)
    {
        return peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/v/none.mp4"), start, end));
    }
    // A panel on a 100-s clip at 10 s whose searches read the fake frames.
    template <class Panel> Panel* searchPanel()
    {
        auto* panel = new Panel(frame, nullptr);
        panel->SetSize(frame->GetClientSize());
        panel->setFrameSourceFactory(frames.factory());
        panel->setItems({clip(0, 100)});
        panel->setPosition(10);
        return panel;
    }
    // The next window waits until the test opens the gate.
    void holdWindows()
    {
        frames.beforeWindow = [this] {
            entered->set();
            gate->wait(10000);
        };
    }

    wxFrame* frame = nullptr;
    CDynamicRowListBoxRowImpl row;
    CFakeCutFrames frames;
    P<peru::ISignal> entered;
    P<peru::ISignal> gate;
};

TEST_F(ClipEditorWindow, EscapeReturnsToTheStartAndHidesTheHint)
{
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    holdWindows();
    panel->searchNextCut();
    ASSERT_TRUE(entered->wait(10000));
    EXPECT_TRUE(panel->isCutSearchRunning());
    EXPECT_TRUE(panel->isHintShown());
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_TRUE(panel->getView()->GetHintText().Contains("img[KEY_ESC]"));

    // The finder's latest frame is shown by the timer.
    panel->onProgress(nullptr, 10.2, clipeditortest::flatCutImage(*wxRED, 50, 28));
    const auto shownWidth = [&] {
        const P<graphics::CGraphicDocument> shown = panel->getBackgroundDocument();
        auto* image = shown && shown->GetCount() == 1
                          ? dynamic_cast<graphics::CGraphicImage*>(shown->GetElement(0).get())
                          : nullptr;
        return image && image->GetBitmap() ? image->GetBitmap()->GetWidth() : 0;
    };
    EXPECT_TRUE(clipEditorPumpUntil([&] { return shownWidth() == 50; }));

    panel->abortCutSearch();
    EXPECT_FALSE(panel->isTimerRunning());
    gate->set();
    ASSERT_TRUE(clipEditorPumpUntil([&] { return !panel->isCutSearchRunning() && !panel->isHintShown(); }));
    EXPECT_DOUBLE_EQ(panel->getPosition(), 10);
    EXPECT_FALSE(panel->isTimerRunning());
}

TEST_F(ClipEditorWindow, AFoundCutMovesThePositionAndTellsTheListener)
{
    struct Listener : IVideoCutDetectorFinishListener
    {
        std::vector<double> times;
        void onFinish(double time) override { times.push_back(time); }
    } listener;
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    panel->setFinishListener(&listener);
    frames.colourAt = [](double t) { return t < 12.0 - 1e-9 ? *wxBLACK : *wxWHITE; };
    panel->searchNextCut();
    ASSERT_TRUE(clipEditorPumpUntil([&] { return !listener.times.empty(); }));
    EXPECT_NEAR(listener.times[0], 12.0, 1e-9);
    EXPECT_NEAR(panel->getPosition(), 12.0, 1e-9);
    EXPECT_FALSE(panel->isHintShown());
}

TEST_F(ClipEditorWindow, DestroyingThePanelWaitsForTheSearch)
{
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    holdWindows();
    panel->searchPreviousCut();
    ASSERT_TRUE(entered->wait(10000));
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->set();
    });
    delete panel;
    EXPECT_EQ(frames.windowsDone(), 1) << "the window the thread was in has been finished";
    opener.join();
}

TEST_F(ClipEditorWindow, AFailingGrabberEndsAtTheStart)
{
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    frames.failOpening = true;
    panel->searchNextCut();
    ASSERT_TRUE(clipEditorPumpUntil([&] { return !panel->isCutSearchRunning() && !panel->isHintShown(); }));
    EXPECT_DOUBLE_EQ(panel->getPosition(), 10);
    EXPECT_FALSE(panel->isTimerRunning());
}

TEST_F(ClipEditorWindow, ASecondRequestWhileOneRunsIsRefused)
{
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    holdWindows();
    panel->searchNextCut();
    ASSERT_TRUE(entered->wait(10000));
    panel->searchPreviousCut();
    panel->abortCutSearch();
    gate->set();
    ASSERT_TRUE(clipEditorPumpUntil([&] { return !panel->isCutSearchRunning() && !panel->isHintShown(); }));
    EXPECT_EQ(frames.ranges().size(), 1u) << "only one search opened a grabber";
}

TEST_F(ClipEditorWindow, SearchesNeedAClipAsTheLastItem)
{
    auto* panel = searchPanel<CVideoEditorPanelEditor>();
    P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 0, 5));
    panel->setItems({clip(0, 100), subtitle});
    panel->searchNextCut();
    EXPECT_FALSE(panel->isCutSearchRunning());
    EXPECT_FALSE(panel->isHintShown());
    EXPECT_TRUE(frames.ranges().empty());
}

TEST_F(ClipEditorWindow, PositionAndEmptyItems)
{
    auto* panel = searchPanel<CSlideshowVideoEditorPanelEditor>();
    panel->setPosition(-1);
    EXPECT_DOUBLE_EQ(panel->getPosition(), 0);

    panel->setItems({});
    panel->refresh();
    ASSERT_TRUE(panel->getView()->GetDocument());
    EXPECT_EQ(panel->getView()->GetDocument()->GetCount(), 0);
    EXPECT_FALSE(panel->getScreenControls()) << "no picture was shown";
}

struct ClipEditorButtonCase
{
    int id;
    std::int32_t alignment;
    bool visible;
};

TEST_F(ClipEditorWindow, OnScreenButtonsAfterTheFirstPicture)
{
    auto* panel = new CSlideshowVideoEditorPanelEditor(frame, nullptr);
    panel->SetSize(frame->GetClientSize());
    // Before any picture nothing exists to show or hide.
    panel->showKenBurnsButton(true);
    panel->showRotateButtons(false);
    wxBitmap icon(16, 16);
    panel->setTransitionIcon(&icon);
    EXPECT_FALSE(panel->getScreenControls());

    panel->setTransitionIcon(nullptr);
    const wxBitmap picture(wxImage(64, 36, true));
    panel->setBackgroundBitmap(&picture);
    const P<graphics::components::CGraphicScreenControls> controls = panel->getScreenControls();
    ASSERT_TRUE(controls);
    const ClipEditorButtonCase expected[] = {
        {6212, 0x14, true}, {6213, 0x14, true}, {6203, 5, true}, {6204, 5, true},
        {6205, 5, true},    {6215, 6, false},   {6216, 6, false},
    };
    ASSERT_EQ(controls->GetCount(), 7);
    std::map<int, P<graphics::components::CGraphicScreenControl>> byId;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const P<graphics::components::CGraphicScreenControl> control = controls->GetControl(i);
        EXPECT_EQ(control->GetCommandId(), expected[i].id);
        EXPECT_EQ(control->GetAlignment(), expected[i].alignment);
        EXPECT_EQ(control->IsVisible(), expected[i].visible);
        byId[expected[i].id] = control;
    }
    EXPECT_EQ(byId[6203]->GetSize().width, 80);

    graphics::components::CEditor* editor = panel->getEditor();
    EXPECT_EQ(editor->GetOperationHistory()->GetLimit(), 20) << "the titles keep their last 20 steps";
    const auto rect = [&](int id) {
        const graphics::CDoublePoint at = editor->GetControlPosition(*byId[id]);
        const graphics::CDoublePoint size = editor->GetControlSize(*byId[id]);
        return graphics::CDoubleRect(at.x, at.y, size.x, size.y);
    };
    EXPECT_NEAR(rect(6213).x - (rect(6212).x + rect(6212).width), 10, 1) << "5 pixels either side of the middle";
    EXPECT_NEAR(rect(6212).y, rect(6213).y, 1e-9);
    EXPECT_NEAR(rect(6204).y, rect(6203).y + rect(6203).height + 5, 1e-9);
    EXPECT_NEAR(rect(6205).y, rect(6204).y + rect(6204).height + 5, 1e-9);

    panel->showRotateButtons(false);
    panel->showKenBurnsButton(true);
    panel->setTransitionIcon(&icon);
    EXPECT_FALSE(byId[6212]->IsVisible());
    EXPECT_FALSE(byId[6213]->IsVisible());
    EXPECT_TRUE(byId[6216]->IsVisible());
    EXPECT_TRUE(byId[6215]->IsVisible());
    const wxPoint anchor = panel->getTransitionButtonAnchor();
    EXPECT_NEAR(anchor.y, rect(6215).y + rect(6215).height, 1);

    panel->setBackgroundBitmap(&picture);
    EXPECT_EQ(panel->getScreenControls().get(), controls.get()) << "made once";
    EXPECT_FALSE(byId[6212]->IsVisible()) << "a new picture keeps the buttons as they were";
}

TEST_F(ClipEditorWindow, EditingASubtitleTextUpdatesItsLabel)
{
    auto* panel = new CSlideshowVideoEditorPanelEditor(frame, nullptr);
    P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, document, 0, 5));
    P<graphics::CGraphicElement> owned = graphics::CGraphicText::Create();
    P<graphics::CGraphicElement> loose = graphics::CGraphicText::Create();
    owned->setOwnerItem(subtitle.get());
    document->AddElement(owned);
    document->AddElement(loose);
    panel->setDocument(document);

    dynamic_cast<graphics::CGraphicText&>(*owned).SetText("Harbour at dawn", false);
    graphics::components::CNotifyEvent changed;
    panel->getEditor()->GetElementChangedEventHub()->Dispatch(changed);
    EXPECT_EQ(subtitle->getLabel(), "Harbour at dawn");

    panel->getEditor()->SelectElement(owned, true);
    EXPECT_EQ(panel->getSelectedSubtitle(0), subtitle.get());
    EXPECT_EQ(panel->highlightSelectedSubtitles(), 1);
    EXPECT_TRUE(subtitle->isHighlighted());
    panel->clearSelection();
    EXPECT_EQ(panel->getSelectionCount(), 0);
    panel->selectSubtitleElements(subtitle.get());
    EXPECT_EQ(panel->getSelectionCount(), 1);
}

// Records which of its operations was called, by position.
struct ClipEditorRecordingTarget : IVideoEditorPanelEditorListenerBridge
{
    std::vector<int> calls;
    bool allow = true;
    void paintEditor(graphics::components::IView*, graphics::CPaintContext&) override { calls.push_back(0); }
    void onEditorElementAdded(graphics::CGraphicElement*) override { calls.push_back(1); }
    bool onEditorBeforeOperation(graphics::components::COperation*, bool, bool) override
    {
        calls.push_back(2);
        return allow;
    }
    void onEditorAfterOperation(graphics::components::COperation*, bool, bool) override { calls.push_back(3); }
    void onEditorEditElement(P<graphics::components::COperation>&, graphics::CGraphicElement*, bool&) override
    {
        calls.push_back(4);
    }
    void onEditorBuildInsertMenu(wxMenu*) override { calls.push_back(5); }
    void onEditorBuildSelectionMenu(wxMenu*) override { calls.push_back(6); }
    void onEditorSelectionChanged() override { calls.push_back(7); }
    void onEditorImageFileChosen(int, const wxFileName&) override { calls.push_back(8); }
};

TEST_F(ClipEditorWindow, TheBridgeForwardsEditorCallsByTheirTable)
{
    ClipEditorRecordingTarget target;
    auto* panel = new CSlideshowVideoEditorPanelEditor(frame, &target);
    graphics::components::IEditorListener* listener = panel->getEditor()->GetListener();
    ASSERT_TRUE(listener);
    auto* painter = dynamic_cast<graphics::components::IPainter*>(listener);
    ASSERT_TRUE(painter);

    wxMenu menu;
    P<graphics::components::COperation> out;
    bool handled = false;
    graphics::CPaintContext context(nullptr, nullptr);
    struct Call
    {
        const char* what;
        std::function<void()> call;
        std::vector<int> expected;
    };
    const Call calls[] = {
        {"editor call 0", [&] { listener->OnBuildInsertMenu(&menu); }, {5}},
        {"editor call 1", [&] { listener->OnBuildSelectionMenu(&menu); }, {6}},
        {"editor call 2", [&] { listener->OnElementAdded(nullptr); }, {1}},
        {"editor call 3", [&] { EXPECT_TRUE(listener->OnBeforeOperation(nullptr, false, false)); }, {2}},
        {"editor call 4", [&] { listener->OnAfterOperation(nullptr, true, false); }, {3}},
        {"editor call 5", [&] { listener->OnMakeEditOperation(out, nullptr, handled); }, {4}},
        {"editor call 6", [&] { listener->OnSelectionChanged(); }, {7}},
        {"editor call 7, a drag", [&] { listener->OnDragStarted(); }, {}},
        {"editor call 8", [&] { listener->OnImageFileChosen(0, wxFileName("/pictures/")); }, {8}},
        {"painter", [&] { painter->Paint(panel->getEditor(), context); }, {0}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        target.calls.clear();
        c.call();
        EXPECT_EQ(target.calls, c.expected);
    }

}

// ---- real media through the engine ----------------------------------------------------------------------------

class ClipEditorRealMedia : public ClipEditorWindow
{
protected:
    static void SetUpTestSuite()
    {
        ClipEditorWindow::SetUpTestSuite();
        namespace gen = kestrel::media::testgen;
        s_folder = new std::string(gen::makeTempFolder("clip_editor_cuts"));
        // 6 s at 25 fps, dark blue until 3.0 s and orange from then on.
        std::vector<std::uint32_t> change(150, 0x203060);
        std::fill(change.begin() + 75, change.end(), 0xF08020);
        gen::writeFullRangeColourClip(*s_folder + "/change.mp4", change.data(), 150, 64, 36);
        const std::vector<std::uint32_t> still(75, 0x508050);
        gen::writeFullRangeColourClip(*s_folder + "/still.mp4", still.data(), 75, 64, 36);
        s_engine = new CKestrelHandler;
    }
    static void TearDownTestSuite()
    {
        s_engine->release();
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    static P<CVideoCutDetector> engineDetector()
    {
        P<CVideoCutDetector> detector = peru::adoptPtr(new CVideoCutDetector);
        detector->setFrameSourceFactory([](const wxFileName& file) { return openVideoCutGrabber(file, *s_engine); });
        return detector;
    }
    P<CTrackListBoxVideoClipItem> realClip(const char* name, double start, double end)
    {
        return peru::adoptPtr(new CTrackListBoxVideoClipItem(
            nullptr, &row, wxFileName(wxString::FromUTF8(*s_folder + "/" + name)), start, end));
    }
    static std::string* s_folder;
    static CKestrelHandler* s_engine;
};
std::string* ClipEditorRealMedia::s_folder = nullptr;
CKestrelHandler* ClipEditorRealMedia::s_engine = nullptr;

TEST_F(ClipEditorRealMedia, CutsOfAGeneratedClipInPanelTime)
{
    // The file's 1.0 to 1.5 is removed, so the clip is 5.5 s long and the change shows at 2.5 s.
    P<CTrackListBoxVideoClipItem> clip = realClip("change.mp4", 0, 5.5);
    clip->setCuts({{1.0, 1.5}});
    const auto find = [&](double position, bool forward) {
        return clipEditorFindCut(*engineDetector(), *clip, position, forward);
    };
    EXPECT_NEAR(find(1.5, true), 2.5, 0.04 + 1e-6);
    EXPECT_NEAR(find(4.0, false), 2.46, 0.04 + 1e-6) << "one frame before the cut";

    P<CTrackListBoxVideoClipItem> still = realClip("still.mp4", 0, 3);
    const ClipEditorSearchBounds bounds = clipEditorSearchBounds(*still, 1.0);
    EXPECT_DOUBLE_EQ(engineDetector()->searchNextCut(*still, bounds.position, bounds.lower, bounds.upper), 3);
    EXPECT_DOUBLE_EQ(engineDetector()->searchPreviousCut(*still, 2.5, bounds.lower, bounds.upper), 0);
}

} // namespace

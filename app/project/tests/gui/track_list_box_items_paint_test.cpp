/*
 * Paints track list items and rows into memory bitmaps and checks single pixels, and follows the
 * background reads that supply their pictures and media data. A paint test puts an item in a row,
 * builds a context from a scale and a visible size, and samples the image it gets back. Where
 * workers take part, their results come back as events on the window's thread, so a test has to
 * pump events before it can see them. Fixtures end the workers before the objects those results
 * refer to go away. Some fixtures also change application-wide folders or services and undo that
 * at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/core/language/app_log.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/project/tests/gui/clip_item_media.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "engine/tests/media_gen/media_gen.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"
#include "render/model/credits_wizard_result.h"
#include "tests/support/bytes_read.h"
#include "tests/support/held_picture_reads.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;

namespace {

namespace gen = kestrel::media::testgen;

// Stands in for the track list: hands resolved frames to their items and keeps the other notifications.
class ItemsPaintSink : public wxEvtHandler
{
public:
    ItemsPaintSink()
    {
        Bind(EVT_MED_NOTIFICATION, [this](wxCommandEvent& event) {
            // Results go to the item they name, on the thread that pumps events. An item that is
            // not a video item is passed over, since onResolved is called through that type.
            if (event.GetId() == kNotifyItemResolved) {
                auto& resolved = static_cast<CTrackListBoxItemResolverCommandEvent&>(event);
                if (auto* item = dynamic_cast<CTrackListBoxVideoItem*>(resolved.getItem()))
                    item->onResolved(resolved);
            } else {
                // The client data is kept as a bare address, to be compared with an item and not
                // used to reach it.
                notifications.emplace_back(event.GetId(), event.GetClientData());
            }
        });
    }
    std::vector<std::pair<int, void*>> notifications;
};

// Pumps the GUI thread's events until the condition holds; a generous cap keeps a broken run from hanging.
bool itemsPaintPumpUntil(const std::function<bool()>& condition)
{
    // 3000 rounds of 10 ms give up after about 30 s. Events are handled before the condition is
    // asked, so what was already posted counts in the first round.
    for (int i = 0; i < 3000; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

CDynamicRowListBoxPaintContext itemsPaintContext(double pixelsPerSecond, const wxSize& visible)
{
    CDynamicRowListBoxPaintContext context;
    // Time 0 lies at x = 0 and nothing is scrolled. The scale and the visible end must agree: 200
    // pixels at 20 pixels a second show 0 to 10 s.
    context.transform = graphics::CMatrix::Scale(pixelsPerSecond, 1);
    context.clipRect = wxRect(wxPoint(0, 0), visible);
    context.visibleStart = 0;
    context.visibleEnd = visible.x / pixelsPerSecond;
    return context;
}

// Paints the item as its row does, onto a bitmap of the visible size filled with the background.
wxImage itemsPaintItem(CDynamicRowListBoxRowItem& item, const CDynamicRowListBoxPaintContext& context,
                       const wxColour& background = *wxBLACK)
{
    wxBitmap target(context.clipRect.GetSize());
    {
        // The DC has to be gone before the bitmap is converted, as a bitmap still selected into it
        // may not hold the drawing yet; the block sees to that.
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        // The context passed in is the row's; paint is given the item's own, which is derived from
        // it here.
        item.paint(dc, CDynamicRowListBoxRowImpl::contextForItem(context, item));
    }
    return target.ConvertToImage();
}

void itemsPaintExpectColour(const wxColour& actual, const wxColour& expected, int tolerance, const std::string& where)
{
    // The tolerance holds for each channel on its own, and 0 asks for the exact colour.
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    EXPECT_TRUE(near(actual.Red(), expected.Red()) && near(actual.Green(), expected.Green()) &&
                near(actual.Blue(), expected.Blue()))
        << where << ": " << actual.GetAsString(wxC2S_CSS_SYNTAX).ToStdString() << " for "
        << expected.GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
}

// Gives each test suite one temporary folder, made before its first test and removed after its
// last. The path is static because every test gets a fixture object of its own; a file written by
// one test is therefore still there for the next in the suite. A derived fixture with its own
// suite set-up has to call this one first, since path() reads the folder's name.
class ItemsPaintFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_folder = new std::string(gen::makeTempFolder("app_project_items_paint")); }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
        s_folder = nullptr;
    }
    static wxString path(const std::string& name) { return wxString::FromUTF8(*s_folder + "/" + name); }

    static std::string* s_folder;
};
std::string* ItemsPaintFiles::s_folder = nullptr;

class PicturePaint : public ItemsPaintFiles
{
protected:
    void SetUp() override
    {
        m_row.setHeight(60);
        m_resolver = peru::adoptPtr(new CTrackListBoxVideoItemResolver(&m_sink));
        m_resolver->setStartDelay(0);
    }
    void TearDown() override
    {
        // The queue is emptied first, so the join waits for at most the work in hand. Once the
        // worker has ended it can post nothing more, and the last pump handles what it left while
        // the sink and the row still exist.
        m_resolver->clear();
        m_resolver->joinWorker();
        wxTheApp->ProcessPendingEvents();
    }
    P<CTrackListBoxPictureItem> picture(const wxString& file)
    {
        P<CTrackListBoxPictureItem> item =
            peru::adoptPtr(new CTrackListBoxPictureItem(&m_sink, &m_row, wxFileName(file), 0, 5, m_resolver));
        item->requestThumbnail();
        return item;
    }

    // Declared before the resolver, which was given the sink's address, and so destroyed after it.
    ItemsPaintSink m_sink;
    CDynamicRowListBoxRowImpl m_row;
    P<CTrackListBoxVideoItemResolver> m_resolver;
};

TEST_F(PicturePaint, GreyBoxUntilTheResolvedPictureShowsItsColour)
{
    const wxColour colour(30, 160, 220);
    wxImage photo(64, 48);
    photo.SetRGB(wxRect(0, 0, 64, 48), colour.Red(), colour.Green(), colour.Blue());
    ASSERT_TRUE(photo.SaveFile(path("beach.jpg"), wxBITMAP_TYPE_JPEG));

    // While the resolver is paused, the jobs stay in the queue and their order can be checked.
    m_resolver->pause();
    P<CTrackListBoxPictureItem> first = picture(path("beach.jpg"));
    P<CTrackListBoxPictureItem> second = picture(path("beach.jpg"));
    P<CTrackListBoxPictureItem> third = picture(path("beach.jpg"));
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(200, 60));

    const wxImage waiting = itemsPaintItem(*third, context);
    itemsPaintExpectColour(testsupport::pixelAt(waiting, 50, 30), wxColour(80, 80, 80), 0,
                           "a grey box until the picture comes");
    EXPECT_LT(testsupport::pixelAt(waiting, 0, 0).Red(), 20) << "the box's outline";
    itemsPaintExpectColour(testsupport::pixelAt(waiting, 150, 30), *wxBLACK, 0, "right of the 100-pixel item");
    using Queue = std::vector<CTrackListBoxVideoItem*>;
    // Painting the third item moved its job ahead of the second's, yet behind the first, which
    // keeps its place at the head. Painting the second item then swaps the two again.
    EXPECT_EQ(m_resolver->getQueuedItems(), (Queue{first.get(), third.get(), second.get()}));
    itemsPaintItem(*second, context);
    EXPECT_EQ(m_resolver->getQueuedItems(), (Queue{first.get(), second.get(), third.get()}))
        << "every paint moves the job up";
    EXPECT_TRUE(third->isThumbnailWanted());

    m_resolver->resume();
    ASSERT_TRUE(itemsPaintPumpUntil([&] { return third->hasThumbnailPicture(); }));
    const wxImage shown = itemsPaintItem(*third, context);
    // JPEG does not keep colours exactly, hence the tolerance of 8.
    itemsPaintExpectColour(testsupport::pixelAt(shown, 50, 30), colour, 8, "the box's centre");
    EXPECT_FALSE(third->isThumbnailWanted()) << "a drawn picture jumps the queue no more";
}

TEST_F(PicturePaint, AnUnreadablePictureIsFilledRedAndReported)
{
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the item reads it.
    std::ofstream(path("broken.jpg").ToStdString()) << "this is no picture";
    P<CTrackListBoxPictureItem> broken = picture(path("broken.jpg"));
    ASSERT_TRUE(itemsPaintPumpUntil([&] { return !m_sink.notifications.empty(); }));
    // The notification carries the item's address as client data, which tells the receiver which
    // picture failed.
    EXPECT_EQ(m_sink.notifications[0], (std::pair<int, void*>(kNotifyPictureUnreadable, broken.get())));
    EXPECT_TRUE(broken->isUnreadable());
    const wxImage painted = itemsPaintItem(*broken, itemsPaintContext(20, wxSize(200, 60)));
    itemsPaintExpectColour(testsupport::pixelAt(painted, 50, 30), *wxRED, 0, "the red fill");
    itemsPaintExpectColour(testsupport::pixelAt(painted, 150, 30), *wxBLACK, 0, "150, 30");
}

class TransitionPaint : public ItemsPaintFiles
{
protected:
    void SetUp() override
    {
        m_row.setHeight(40);
        // A red 24 x 24 icon; the descriptor's translucent copy of it is drawn.
        wxImage icon(24, 24);
        icon.SetRGB(wxRect(0, 0, 24, 24), 255, 0, 0);
        ASSERT_TRUE(icon.SaveFile(path("icon.png"), wxBITMAP_TYPE_PNG));
        // The icon is named relative to the descriptor, so both files go into the same folder. The
        // sequence file is named but not written; load succeeds without it.
        std::ofstream(path("fade.xml").ToStdString())
            << R"(<transitionfile><name text="Fade"/><sequence src="fade.seq"/><icon src="icon.png"/>)"
            << R"(<params hide="false"/></transitionfile>)";
        m_effect = peru::adoptPtr(new CAnimationItem);
        ASSERT_TRUE(m_effect->load(path("fade.xml")));
        ASSERT_NE(m_effect->getDimmedIcon(), nullptr);
    }
    P<CTrackListBoxVideoTransitionItem> transition(double start, double end, bool withEffect = true)
    {
        P<CTrackListBoxVideoTransitionItem> item =
            peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&m_row, start, end));
        if (withEffect)
            item->setTransition(m_effect);
        return item;
    }

    CDynamicRowListBoxRowImpl m_row;
    P<CPluginItem> m_effect;
};

TEST_F(TransitionPaint, TheBoxIsTranslucentWithItsIconWhenWideEnough)
{
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(400, 40));
    const wxColour fill = getSkinManager()->getColour(3);
    // The fill covers 170 / 255, two thirds, and lets a third of the background through: a channel
    // of 90 becomes (90 * 170) / 255 = 60 over black and (90 * 170 + 255 * 85) / 255 = 145 over
    // white.
    const auto over = [&](int background, int value) { return (value * 170 + background * 85) / 255; };
    P<CTrackListBoxVideoTransitionItem> wide = transition(0, 10);
    for (int background : {0, 255}) {
        SCOPED_TRACE(background);
        // Has the box drawn afresh for each background, not taken from the pass before.
        wide->clearCache();
        const wxImage painted = itemsPaintItem(*wide, context, wxColour(background, background, background));
        itemsPaintExpectColour(
            testsupport::pixelAt(painted, 20, 20),
            wxColour(over(background, fill.Red()), over(background, fill.Green()), over(background, fill.Blue())), 2,
            "the fill");
        // The box is 200 pixels wide, so its 24-pixel icon covers about 88 to 112, and the fill
        // was sampled clear of it at 20. The icon is translucent too, so the test asks for a
        // surplus of red, not for pure red.
        const wxColour icon = testsupport::pixelAt(painted, 100, 20);
        EXPECT_GT(icon.Red() - icon.Green(), 60) << "the icon in the middle";
    }
    // One second at 20 pixels a second is 20 pixels, too little for the icon of 24.
    const struct
    {
        const char* what;
        P<CTrackListBoxVideoTransitionItem> item;
    } plain[] = {
        {"narrower than its icon", transition(0, 1)},
        {"without an effect", transition(0, 10, false)},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.what);
        const wxImage painted = itemsPaintItem(*c.item, context);
        // The duration times 10 is half the width at 20 pixels a second: 10 for the short box, 100
        // for the long one. Equal red and green there mean no icon, and the brightness shows that
        // the box itself was drawn over the black.
        const wxColour middle = testsupport::pixelAt(painted, c.item->getDuration() * 10, 20);
        EXPECT_EQ(middle.Red(), middle.Green());
        EXPECT_GT(middle.Red(), 100);
    }
}

TEST_F(TransitionPaint, ABoxPartlyLeftOfTheViewShowsItsVisiblePart)
{
    // 200 pixels wide, starting 50 pixels left of the view: its middle, and so its icon, is at 50.
    P<CTrackListBoxVideoTransitionItem> item = transition(-2.5, 7.5);
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(400, 40));
    const wxImage painted = itemsPaintItem(*item, context);
    const wxColour icon = testsupport::pixelAt(painted, 50, 20);
    EXPECT_GT(icon.Red() - icon.Green(), 60);
    const wxColour right = testsupport::pixelAt(painted, 100, 20);
    EXPECT_EQ(right.Red(), right.Green()) << "no icon right of the middle";
    const wxColour left = testsupport::pixelAt(painted, 0, 20);
    EXPECT_EQ(left, right) << "the box's left outline lies outside the view";
    // The box ends at 7.5 * 20 = 150; the pixels on both sides of that are checked.
    EXPECT_NE(testsupport::pixelAt(painted, 149, 20), *wxBLACK) << "the box goes on to its end";
    itemsPaintExpectColour(testsupport::pixelAt(painted, 151, 20), *wxBLACK, 0, "151, 20");
}

// Makes credits without pages. A background other than bt_singlecolor is made transparent.
P<CCreditsWizardResult> itemsPaintCredits(std::int32_t background, std::int32_t position, double duration)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    if (background == CCreditsWizardResult::bt_singlecolor)
        credits->setBackgroundColour(*wxRED);
    else
        credits->setBackgroundTransparent();
    credits->setPosition(position);
    credits->setDuration(duration);
    return credits;
}

// Links the two items that show one set of credits: the credits item in the main row and its
// partner in the credits row. The rows come first as members, so they outlive the items that are
// given their addresses.
struct PaintedCredits
{
    PaintedCredits(std::int32_t background, std::int32_t position, double start, double end)
    {
        mainRow.setHeight(60);
        creditsRow.setHeight(36);
        partner = peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&creditsRow, start, end));
        credits = peru::adoptPtr(new CTrackListBoxCreditsItem(
            nullptr, &mainRow, partner, itemsPaintCredits(background, position, end - start), start, end));
        // The link back can be made only now, because the partner had to exist before the credits
        // item was created.
        partner->setCreditsItem(credits.get());
    }
    CDynamicRowListBoxRowImpl mainRow;
    CDynamicRowListBoxRowImpl creditsRow;
    P<CTrackListBoxSubtitleCreditsItem> partner;
    P<CTrackListBoxCreditsItem> credits;
};

// A program folder of its own whose skin holds the pictures the build drew; the application's folders are given
// back at the end, since this one goes and holds only two pictures.
class CreditsPaint : public ItemsPaintFiles
{
protected:
    static void SetUpTestSuite()
    {
        ItemsPaintFiles::SetUpTestSuite();
        s_formerProgram = getMovieEditorApp()->getProgramFolder();
        const std::filesystem::path program = *s_folder + "/program";
        for (const char* folder : {"skins/default", "animations", "profile", "filter", "lang", "themes"})
            std::filesystem::create_directories(program / folder);
        // The skin's pictures are taken from beside the test program. copy_file throws when one is
        // missing, so the suite fails here and not later at a puzzling pixel.
        const std::filesystem::path built =
            std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().ToStdString()).parent_path() /
            "skins/default";
        for (const char* name : {"subtitle.png", "timelinerow_background.png"})
            std::filesystem::copy_file(built / name, program / "skins/default" / name);
        getMovieEditorApp()->formFolders(wxFileName::DirName(wxString::FromUTF8(program.string())));
    }
    static void TearDownTestSuite()
    {
        // The application must stop using the temporary folder before the base removes it. The
        // name is unset if the set-up broke off before saving it.
        if (s_formerProgram.IsOk())
            getMovieEditorApp()->formFolders(s_formerProgram);
        ItemsPaintFiles::TearDownTestSuite();
    }

    static wxFileName s_formerProgram;
};
wxFileName CreditsPaint::s_formerProgram;

TEST_F(CreditsPaint, TransparentClosingCreditsShowOnlyInTheCreditsRow)
{
    PaintedCredits pair(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_end, 0, 10);
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(300, 60));
    const wxImage main = itemsPaintItem(*pair.credits, context, *wxBLUE);
    // One point near each end and one in the middle, so a leftover outline or fill would show.
    for (int x : {2, 100, 198})
        itemsPaintExpectColour(testsupport::pixelAt(main, x, 30), *wxBLUE, 0, std::to_string(x));
    CDynamicRowListBoxPaintContext hovered = CDynamicRowListBoxRowImpl::contextForItem(context, *pair.credits);
    // Even with the item marked as hovered, the overlay must leave the corner untouched.
    hovered.hoveredItem = pair.credits.get();
    wxBitmap overlay(300, 60);
    {
        wxMemoryDC dc(overlay);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        pair.credits->paintOverlay(dc, hovered);
    }
    itemsPaintExpectColour(testsupport::pixelAt(overlay.ConvertToImage(), 0, 0), *wxBLUE, 0, "no frame either");

    // The credits row: the item spans 200 pixels; the grips lie in the middle band of the 36-pixel row.
    const CDynamicRowListBoxPaintContext rowContext = CDynamicRowListBoxRowImpl::contextForItem(context, *pair.partner);
    // The result is -1 at the start's grip, 1 at the end's and 0 where there is none: closing
    // credits can be dragged at their start, x = 3, and not at their end, x = 197. Opening credits
    // in the next test answer the other way round.
    EXPECT_EQ(pair.partner->hitTestEdge(3, 18, 10, rowContext), -1);
    EXPECT_EQ(pair.partner->hitTestEdge(197, 18, 10, rowContext), 0);
    EXPECT_TRUE(pair.partner->isResizable());
    const wxImage row = itemsPaintItem(*pair.partner, context, *wxBLUE);
    // y = 3 lies above the band of the grips, so what shows is the background.
    EXPECT_NE(testsupport::pixelAt(row, 100, 3), *wxBLUE) << "the background is drawn";
    itemsPaintExpectColour(testsupport::pixelAt(row, 250, 3), *wxBLUE, 0, "250, 3");
}

TEST_F(CreditsPaint, OpeningCreditsGiveWayAtTheirEndAndShowTheirBackground)
{
    PaintedCredits pair(CCreditsWizardResult::bt_singlecolor, CCreditsWizardResult::cp_begin, 0, 10);
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(300, 60));
    const CDynamicRowListBoxPaintContext rowContext = CDynamicRowListBoxRowImpl::contextForItem(context, *pair.partner);
    EXPECT_EQ(pair.partner->hitTestEdge(3, 18, 10, rowContext), 0);
    EXPECT_EQ(pair.partner->hitTestEdge(197, 18, 10, rowContext), 1);
    const wxImage main = itemsPaintItem(*pair.credits, context, *wxBLUE);
    const wxColour middle = testsupport::pixelAt(main, 100, 40);
    // The limits are loose: red must prevail and the blue behind must be covered, while the exact
    // shade is left open.
    EXPECT_GT(middle.Red(), 150);
    EXPECT_LT(middle.Blue(), 60);
    itemsPaintExpectColour(testsupport::pixelAt(main, 250, 40), *wxBLUE, 0, "250, 40");
}

TEST_F(CreditsPaint, CreditsWithoutPagesAreLabelledWithTheirDuration)
{
    PaintedCredits pair(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_begin, 0, 12);
    EXPECT_EQ(pair.partner->getCreditsText(), wxString());
    const wxBitmap label = pair.partner->makeLabel(240);
    const wxBitmap expected = createDurationLabelBitmap(12.0, 200, wxString(), 0);
    EXPECT_EQ(label.GetSize(), expected.GetSize());
    // A label with a text is wider, so the narrower one shows that none was added. Sizes are
    // compared, not pixels.
    EXPECT_LT(label.GetWidth(), createDurationLabelBitmap(12.0, 200, wxS("Cast"), 240).GetWidth())
        << "the duration alone";
}

// Keeps what the program writes to its log.
class ItemsPaintLog : public peru::CObject, public wxutil::ILogManager
{
public:
    // The area goes in front of the text, so a test can check both in one string.
    void logMessage(const wxString& area, const wxString& text) override { messages.push_back(area + ": " + text); }
    void logException(const wxString&, const wxString&) override {}
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }
    std::vector<wxString> messages;
};

class ClipItem : public ItemsPaintFiles
{
protected:
    void SetUp() override
    {
        m_log = peru::adoptPtr(new ItemsPaintLog);
        m_engine = peru::adoptPtr(new CKestrelHandler);
        getMovieEditorApp()->setService(AppService::kestrelHandler, m_engine);
        getMovieEditorApp()->setLogManager(m_log);
        m_row.setHeight(60);
        // Made last, when the engine and the log are already registered with the application.
        m_workers = std::make_unique<clip_item_test::Workers>();
    }
    void TearDown() override
    {
        // The workers end first. The events they left are handled while the log and the engine are
        // still registered, and then both are taken out, so the application does not carry them
        // into the next test.
        m_workers.reset();
        clip_item_test::runWindowEvents(2);
        getMovieEditorApp()->setLogManager(nullptr);
        getMovieEditorApp()->setService(AppService::kestrelHandler, nullptr);
    }

    P<ItemsPaintLog> m_log;
    P<CKestrelHandler> m_engine;
    std::unique_ptr<clip_item_test::Workers> m_workers;
    CDynamicRowListBoxRowImpl m_row;
};

// Until the list's workers have read the file the item stands in with the file's name; the window's thread then
// gives it what was read.
TEST_F(ClipItem, ReadsItsFileOnceMadeAndOpensItsGrabber)
{
    gen::ClipSpec spec;
    spec.seconds = 6;
    spec.tone.seconds = 6;
    gen::writeClip(path("holiday.mp4").ToStdString(), spec);
    const std::uint64_t probesBefore = m_engine->getProbeCount();
    P<CTrackListBoxVideoClipItem> clip = peru::adoptPtr(
        new CTrackListBoxVideoClipItem(nullptr, &m_row, wxFileName(path("holiday.mp4")), 0, 6, m_workers->resolver));
    // This holds even if a worker has finished already: its result reaches the item when this
    // thread handles events, and none has been handled yet.
    EXPECT_FALSE(clip->hasMedia());
    EXPECT_EQ(clip->getShortInfoText(), "holiday.mp4\nReading the file...");
    EXPECT_EQ(clip->getLabel(), clip->getShortInfoText());
    EXPECT_FALSE(clip->getGrabber());
    ASSERT_TRUE(clip_item_test::waitForClipMedia(*clip));
    EXPECT_EQ(clip->getInfoText(), "Filename: holiday.mp4\nVideosize: 160x90\nAspectratio: 16:9");
    EXPECT_EQ(clip->getShortInfoText(), "holiday.mp4\n160x90\n16:9");
    EXPECT_EQ(clip->getLabel(), clip->getInfoText());
    EXPECT_NEAR(clip->getMediaDuration(), 6, 0.1);
    EXPECT_TRUE(clip->hasAudio());
    EXPECT_EQ(clip->getVideoSize(), wxSize(160, 90));
    ASSERT_TRUE(clip->getGrabber());
    EXPECT_TRUE(clip->getGrabber()->isOpen());
    ASSERT_TRUE(clip->getPreviewGrabber());
    EXPECT_FALSE(clip->getPreviewGrabber()->isOpen());
    EXPECT_EQ(m_engine->getProbeCount() - probesBefore, 1u) << "the grabbers took what was read";
    ASSERT_EQ(m_log->messages.size(), 1u);
    EXPECT_TRUE(m_log->messages[0].StartsWith("med: Videofile opened: " + path("holiday.mp4") +
                                              "\nDecoders used (Video/Audio): "))
        << m_log->messages[0];
    EXPECT_TRUE(m_log->messages[0].EndsWith("\nInfos (Width/Height/Aspect): 160/90/16:9")) << m_log->messages[0];

    // A clip given what a load read of its file knows it at once and reads it no more: the workers only open its
    // grabbers, and its strip's frames are grabbed with it too.
    const std::uint64_t probesMeasured = m_engine->getProbeCount();
    P<CTrackListBoxVideoClipItem> measured = peru::adoptPtr(new CTrackListBoxVideoClipItem(
        nullptr, &m_row, wxFileName(path("holiday.mp4")), 0, 6, m_workers->resolver, clip->getMediaInfo()));
    EXPECT_TRUE(measured->hasMedia());
    EXPECT_EQ(measured->getShortInfoText(), "holiday.mp4\n160x90\n16:9");
    EXPECT_NEAR(measured->getMediaDuration(), 6, 0.1);
    ASSERT_TRUE(clip_item_test::waitForClipMedia(*measured));
    ASSERT_TRUE(measured->getGrabber());
    EXPECT_TRUE(measured->getGrabber()->isOpen());
    wxBitmap bitmap(300, 60);
    {
        wxMemoryDC dc(bitmap);
        measured->paint(dc, itemsPaintContext(50, wxSize(300, 60)));
    }
    // Waits for a first frame and for an empty queue, so that the probe count below is taken after
    // the work is over and not in the middle of it.
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] {
            wxTheApp->ProcessPendingEvents();
            return measured->getFrameCount() > 0 && m_workers->resolver->getPendingCount() == 0;
        },
        1000));
    EXPECT_EQ(m_engine->getProbeCount(), probesMeasured) << "nothing probed the file again";
}

TEST_F(ClipItem, AnUnreadFileShowsAnUnknownAspect)
{
    P<CTrackListBoxVideoClipItem> clip = peru::adoptPtr(
        new CTrackListBoxVideoClipItem(nullptr, &m_row, wxFileName(path("gone.mp4")), 0, 6, m_workers->resolver));
    // The wait ends for a file that does not exist too. The failed read leaves a size of 0 x 0, no
    // grabber and no line in the log.
    ASSERT_TRUE(clip_item_test::waitForClipMedia(*clip));
    EXPECT_EQ(clip->getShortInfoText(), "gone.mp4\n0x0\nunknown");
    EXPECT_FALSE(clip->getGrabber());
    EXPECT_TRUE(m_log->messages.empty());
}

// What the workers read reaches the window's thread later: an item that left its list before takes nothing, and
// when the list goes, nothing reaches the item.
TEST_F(ClipItem, WhatWasReadFindsNoItemOrListThatWent)
{
    gen::ClipSpec spec;
    gen::writeClip(path("short.mp4").ToStdString(), spec);
    for (const bool listGoes : {false, true}) {
        SCOPED_TRACE(listGoes ? "the list goes" : "the item goes");
        // Workers of the test's own, apart from the fixture's, so that it can destroy them while
        // the clip lives on.
        auto workers = std::make_unique<clip_item_test::Workers>();
        P<CTrackListBoxVideoClipItem> clip = peru::adoptPtr(
            new CTrackListBoxVideoClipItem(nullptr, &m_row, wxFileName(path("short.mp4")), 0, 1, workers->resolver));
        // The read of a short clip ends well within this; what it hands back waits for the window's thread, which
        // handles no event meanwhile.
        for (int i = 0; i < 1000 && workers->resolver->hasItem(clip.get()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The worker has let go of the item within the 10 s or so allowed, and its result is still
        // waiting in the event queue, as the loop above pumps nothing.
        ASSERT_FALSE(workers->resolver->hasItem(clip.get()));
        if (listGoes) {
            // Destroys the resolver with the result still undelivered; the events handled below
            // must not bring it to the clip.
            workers.reset();
        } else {
            // As the list lets go of an item.
            clip->onRemovedFromRow();
            workers->resolver->cancelItem(clip.get());
        }
        clip_item_test::runWindowEvents(20);
        EXPECT_FALSE(clip->hasMedia());
        EXPECT_FALSE(clip->getGrabber());
        EXPECT_TRUE(m_log->messages.empty());
        // Drops the reference held here, then handles events once more, so that one still under
        // way would meet an item that is gone.
        clip = nullptr;
        clip_item_test::runWindowEvents(5);
    }
}

// A file the engine can only measure by reading it through (hundreds of gigabytes, sparse) is read by the list's
// workers while the window handles its events; however many clips wait, no more are read at once than there are
// workers, and clips that leave the list stop their reads and leave no thread behind.
TEST_F(ClipItem, ASlowFileIsReadWhileTheWindowAnswersAndStopsWhenTheItemGoes)
{
    // 2000 hours, given in seconds; far more than is meant to be read during the test.
    const gen::RecordingSpec endless = gen::unfinishedAdpcmRecording(2000 * 3600.0);
    gen::writeRecording(path("slow.wav").ToStdString(), endless);
    // The baselines are taken after the file is written, so making it does not count.
    const int threadsBefore = clip_item_test::processThreads();
    const std::int64_t readBefore = testsupport::bytesReadByThisProcess();
    const std::uint64_t probesBefore = m_engine->getProbeCount();
    std::vector<P<CTrackListBoxVideoClipItem>> clips;
    for (int i = 0; i < 50; ++i)
        clips.push_back(peru::adoptPtr(
            new CTrackListBoxVideoClipItem(nullptr, &m_row, wxFileName(path("slow.wav")), 0, 6, m_workers->resolver)));
    EXPECT_FALSE(clips.front()->hasMedia());
    // The window handles an event posted once the reads are well under way, and the items still stand in.
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return testsupport::bytesReadByThisProcess() - readBefore > (std::int64_t(256) << 20); }, 1000));
    // More than 256 MiB (256 << 20 bytes) have been read by now, so the reads are in full swing.
    ASSERT_TRUE(clip_item_test::aPostedEventIsHandled());
    const int workers = m_workers->resolver->getWorkerLimit();
    // A worker waits for its probe on the probe's own thread, so that a read that never returns holds only that one.
    EXPECT_LE(clip_item_test::processThreads() - threadsBefore, 2 * workers)
        << "a thread a worker and one its probe, not a clip";
    // With a limit of 4, for example, at most 4 of the 50 clips may have been probed; the others
    // wait in the queue.
    EXPECT_LE(m_engine->getProbeCount() - probesBefore, std::uint64_t(workers));
    for (const P<CTrackListBoxVideoClipItem>& clip : clips) {
        EXPECT_FALSE(clip->hasMedia());
        EXPECT_EQ(clip->getShortInfoText(), "slow.wav\nReading the file...");
    }

    // The clips leave their list, as the list lets go of them, the last queued first: a read that waits behind
    // others leaves the queue as one under way does.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip) {
        (*clip)->onRemovedFromRow();
        m_workers->resolver->cancelItem(clip->get());
        // The difference gives the clip's place from the front: 50 for the first one cancelled, 1
        // for the last.
        ASSERT_FALSE(m_workers->resolver->hasItem(clip->get())) << "clip " << (clips.rend() - clip);
    }
    clips.clear();
    // Joined before the final count is taken, so that no worker adds to it afterwards.
    m_workers->resolver->joinWorker();
    const std::int64_t readAtEnd = testsupport::bytesReadByThisProcess();
    // Less than a hundredth of the file was read, so the reads were broken off and did not run to
    // the end.
    EXPECT_LT(readAtEnd - readBefore, std::int64_t(endless.fileBytes / 100)) << "the reads stopped";
    EXPECT_TRUE(clip_item_test::threadsDownTo(threadsBefore)) << "the workers ended";
    // Nothing is read after the items went, and what a worker would have handed back finds no item.
    clip_item_test::runWindowEvents(20);
    // Up to 1 MiB is allowed, since the count covers the whole process and not the workers alone.
    EXPECT_LT(testsupport::bytesReadByThisProcess() - readAtEnd, 1 << 20);
    EXPECT_TRUE(m_log->messages.empty());
}

// The toolkit smooths lines: a red line's pixels are red mixed with a little of what lies under them.
int itemsPaintRedPixels(const wxImage& image, int x)
{
    // Counts the red rows in one column: an upright mark gives many, a red spot or a line across
    // just a few.
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 40 && image.GetBlue(x, y) < 40)
            ++count;
    return count;
}

TEST(ClipPaint, StripsShowCellsTextAndCutMarks)
{
    CDynamicRowListBoxRowImpl row;
    row.setHeight(60);
    P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/v/a.mp4"), 0, 10));
    clip->setFileOffset(1);
    // Cuts are in file time. The item starts at file time 1, so the cut at 2 shows as a mark at
    // item time 2 - 1 = 1. After it the item goes on from file time 3, and the cut at 5 comes 2 s
    // later, at item time 3.
    clip->setCuts({{2, 3}, {5, 7}});
    // A green frame for the first cell's time.
    CTrackListBoxItemResolverCommandEvent event(clip.get());
    wxImage frame(50, 50);
    frame.SetRGB(wxRect(0, 0, 50, 50), 0, 255, 0);
    event.addFrame(3.5, frame);
    clip->onResolved(event);
    // 35 / 1.5 pixels per second put the first cell's middle at item time 1.5, file time 3.5.
    const double pixelsPerSecond = 35 / 1.5;
    const wxImage painted = itemsPaintItem(*clip, itemsPaintContext(pixelsPerSecond, wxSize(400, 60)));
    itemsPaintExpectColour(testsupport::pixelAt(painted, 35, 30), *wxGREEN, 0, "35, 30");
    for (double markTime : {1.0, 3.0}) {
        // 35 / 1.5 is about 23.3 pixels a second, which puts the first mark in column 23.
        const int x = static_cast<int>(markTime * pixelsPerSecond);
        EXPECT_GT(itemsPaintRedPixels(painted, x), 20) << "a cut mark at " << markTime;
    }
    EXPECT_EQ(itemsPaintRedPixels(painted, 100), 0);
    // No frame was given for this part of the strip, so the grey of a missing frame shows.
    itemsPaintExpectColour(testsupport::pixelAt(painted, 150, 58), wxColour(80, 80, 80), 0, "150, 58");
}

TEST(SubtitlePaint, EachSubtitleFillsItsLaneInItsColour)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    P<CTrackListBoxSubtitleItem> plain = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 10));
    P<CTrackListBoxSubtitleItem> special = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 10));
    P<CTrackListBoxSubtitleItem> marked = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 10));
    special->setSpecialUse(1);
    marked->setHighlighted(true);
    // All three cover the same 10 s, so each goes to a lane of its own, in the order they are
    // added.
    for (const auto& subtitle : {plain, special, marked})
        row->addItem(subtitle.get());
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(300, 36));
    wxBitmap target(300, 36);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        // The visible time range leaves the subtitles out; the row paints them all the same.
        CDynamicRowListBoxPaintContext late = context;
        late.visibleStart = 50;
        late.visibleEnd = 60;
        row->paint(dc, late);
    }
    const wxImage painted = target.ConvertToImage();
    // Four lanes share the 36 pixels, 9 each, and the points lie in their middles: 4, 13, 22 and
    // 31.
    itemsPaintExpectColour(testsupport::pixelAt(painted, 100, 4), getSkinManager()->getColour(20), 0, "lane 0");
    itemsPaintExpectColour(testsupport::pixelAt(painted, 100, 13), getSkinManager()->getColour(21), 0, "lane 1");
    itemsPaintExpectColour(testsupport::pixelAt(painted, 100, 22), *wxRED, 0, "lane 2, highlighted");
    itemsPaintExpectColour(testsupport::pixelAt(painted, 100, 31), *wxBLUE, 0, "lane 3 is free");
    itemsPaintExpectColour(testsupport::pixelAt(painted, 250, 4), *wxBLUE, 0, "right of the subtitles");
    row->clearHighlights();
    EXPECT_FALSE(marked->isHighlighted());
}

} // namespace

// A background picture on a share that hangs never holds the window: the credits are drawn at once without it, and
// with it once its read has come.
TEST_F(CreditsPaint, ABackgroundPictureIsReadWithoutTheWindowWaitingForIt)
{
    const wxString path = wxString::FromUTF8(*s_folder + "/green.png");
    wxImage green(64, 36);
    green.SetRGB(wxRect(0, 0, 64, 36), 20, 200, 40);
    ASSERT_TRUE(green.SaveFile(path, wxBITMAP_TYPE_PNG));
    PaintedCredits pair(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_begin, 0, 10);
    pair.credits->getCredits()->setBackgroundImage(wxFileName(path));
    const CDynamicRowListBoxPaintContext context = itemsPaintContext(20, wxSize(300, 60));
    const auto isGreen = [](const wxColour& c) { return c.Green() > 150 && c.Red() < 80 && c.Blue() < 80; };
    // Stands before the first paint, so that a read started by it is held.
    const testsupport::CHeldPictureReads held;
    const wxColour before = testsupport::pixelAt(itemsPaintItem(*pair.credits, context), 100, 40);
    EXPECT_FALSE(isGreen(before)) << "the window waited for the picture: " << before.GetAsString();

    testsupport::holdTheDoor(false);
    // Each round paints the item afresh, as an image made earlier cannot change when the picture
    // arrives.
    EXPECT_TRUE(testsupport::yieldAndPumpUntil(
        [&] { return isGreen(testsupport::pixelAt(itemsPaintItem(*pair.credits, context), 100, 40)); }, 1000))
        << "the picture did not come";
}

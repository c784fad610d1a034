/*
 * Drives a movie animation step by step against a fake engine and a runner that holds work back.
 * Play() queues the making of an extractor, and the tests call drain() to let the queued work run,
 * so they can look at the state both before and after the hand-over. From then on NextFrame()
 * takes frames from the fake extractor, whose times, counters and reference count the tests
 * compare. Stop() and the end of the animation queue the release in the same way, so those tests
 * drain once more before they count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/rawbmp.h>
#include <wx/xml/xml.h>

#include "authoring/data/movie_animation.h"
#include "authoring/tests/fake_engine.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "render/description/infile.h"

using namespace authed::data;
using authoring_test::FakeEngine;
using authoring_test::FakeEngineScope;
using authoring_test::FakeExtractor;
using authoring_test::QueuedRunner;

namespace {

// Plain ints, so a failed comparison prints numbers and not characters.
struct Pixel
{
    int r, g, b;
};

Pixel pixelAt(const wxBitmap& bitmap, int x, int y)
{
    wxAlphaPixelData data(const_cast<wxBitmap&>(bitmap));
    wxAlphaPixelData::Iterator it(data);
    // Moves from the top left corner; x and y have to lie inside the bitmap.
    it.Offset(data, x, y);
    return {it.Red(), it.Green(), it.Blue()};
}

// Keeps what the log is given.
class RecordingLog : public peru::CLogBase
{
public:
    // Levels and areas are ignored, so whatever reaches write() is recorded, whatever its level.
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void write(std::int32_t level, const peru::String& area, const peru::String& text, std::int64_t) override
    {
        records.push_back({level, area.str(), text.str()});
    }
    struct Record
    {
        std::int32_t level;
        std::string area;
        std::string text;
    };
    std::vector<Record> records;
};

// Puts the fake engine and the queued runner in place for each test through scope, and holds what
// the animations are built from.
class MovieAnimationTest : public testing::Test
{
protected:
    MovieAnimationTest() : engine(peru::adoptPtr(new FakeEngine())), runner(peru::adoptPtr(new QueuedRunner())),
                           scope(engine, runner)
    {
        thumbnail = wxBitmap(16, 9, 32);
        // The hand-over takes the frame at 0.0, so the first NextFrame() shows the one at 0.5 and
        // the next the one at 0.54.
        extractor.times = {0.0, 0.5, 0.54, 0.58};
        // The engine gives out the fixture's own extractor. The test keeps one reference to it
        // throughout, which is why a finished animation leaves refs at 1.
        engine->extractors = {&extractor};
    }

    peru::P<CMovieAnimation> makeAnimation(bool plainFile = false, double startTime = 0,
                                           const peru::P<kestrel::infilexml::CInfile>& infile = {})
    {
        // The braces zero the fields not set below, which is how cachePath comes to be null.
        kestrel::CAnimationRequest request{};
        request.width = 600;
        request.height = 338;
        // Both pointers lead into strings of the fixture, so a test can change the text behind
        // them after the animation has been built.
        request.infileText = requestText.c_str();
        request.filterBaseUri = folderText.c_str();
        return peru::adoptPtr(new CMovieAnimation(600, &thumbnail, plainFile, request, infile, 0, 1280, 720,
                                                  startTime, 0));
    }

    // Members are destroyed in reverse order: scope goes before the runner and the engine it was
    // built from, and the extractor, declared first, outlasts them all. Moving these lines changes
    // that.
    FakeExtractor extractor;
    peru::P<FakeEngine> engine;
    peru::P<QueuedRunner> runner;
    FakeEngineScope scope;
    wxBitmap thumbnail;
    std::string requestText = "<infile/>";
    std::string folderText = "file:///C:/";
};

TEST_F(MovieAnimationTest, ShowsTheThumbnailUntilTheHandOverThenTheExtractorsFrames)
{
    peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    peru::P<kestrel::infilexml::CInfile> nested = kestrel::infilexml::CInfile::create();
    // The context has to receive the nested description under this id.
    nested->setId(peru::String("movie7"));
    infile->addDependent(nested);
    peru::P<CMovieAnimation> animation = makeAnimation(true, 0, infile);

    animation->Play();
    // Without an extractor there is no size to report, the delay is the preset 40, and only the
    // thumbnail can be shown.
    EXPECT_EQ(animation->GetWidth(), -1);
    EXPECT_EQ(animation->GetHeight(), -1);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetCurrentFrame(), nullptr);
    ASSERT_NE(animation->GetFirstFrame(), nullptr);
    EXPECT_EQ(animation->GetFirstFrame()->GetSize(), wxSize(16, 9));
    EXPECT_EQ(animation->GetDelay(), 40);
    // The context is already there and filled although nothing queued has run: Play() makes it
    // itself.
    ASSERT_EQ(engine->contexts.size(), 1u);
    ASSERT_EQ(engine->contexts[0]->infiles.size(), 1u);
    EXPECT_EQ(engine->contexts[0]->infiles[0].first, "movie7");
    EXPECT_TRUE(engine->contexts[0]->plain);

    runner->drain();
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_EQ(animation->GetWidth(), 8);
    EXPECT_EQ(animation->GetHeight(), 4);
    EXPECT_EQ(extractor.frameDrop, 0.5);
    EXPECT_EQ(extractor.messages, 1);
    EXPECT_EQ(extractor.index, 0); // the first frame taken at the hand-over
    // Still the fake's starting value, because a start time of 0 asks for no seek.
    EXPECT_EQ(extractor.seekedTo, -1);

    ASSERT_TRUE(animation->NextFrame());
    const wxBitmap* frame = animation->GetCurrentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), wxSize(8, 4));
    // Engine pixels are B, G, R in memory: red and blue trade places on the way into the bitmap.
    const Pixel first = pixelAt(*frame, 7, 3);
    EXPECT_EQ(first.r, 200);
    // The fake's green value rises with the frame, 21 for index 1 and 22 for index 2, so it tells
    // which frame was drawn.
    EXPECT_EQ(first.g, 21);
    EXPECT_EQ(first.b, 10);
    ASSERT_TRUE(animation->NextFrame());
    EXPECT_EQ(pixelAt(*animation->GetCurrentFrame(), 0, 0).g, 22);
}

TEST_F(MovieAnimationTest, TheDelayIsMeasuredOnceFromTwoFrames)
{
    // The delay is the gap between the second and third frame in milliseconds: 0.54 - 0.5 gives
    // 40, and 1.0333 - 1.0 gives 33.3, kept as 33.
    const struct
    {
        double second;
        double third;
        std::int32_t delay;
    } cases[] = {{0.5, 0.54, 40}, {1.0, 1.0333, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        FakeExtractor own;
        own.times = {0.0, c.second, c.third, c.third + 1.0};
        engine->extractors = {&own};
        // Sends the fake engine back to the start of its list, which now holds this round's
        // extractor.
        engine->next = 0;
        peru::P<CMovieAnimation> animation = makeAnimation();
        animation->Play();
        runner->drain();
        ASSERT_TRUE(animation->NextFrame());
        EXPECT_EQ(animation->GetDelay(), 40); // not measured yet
        ASSERT_TRUE(animation->NextFrame());
        EXPECT_EQ(animation->GetDelay(), c.delay);
        ASSERT_TRUE(animation->NextFrame());
        EXPECT_EQ(animation->GetDelay(), c.delay); // a later, longer gap changes nothing
        EXPECT_FALSE(animation->NextFrame());      // the end of the show
        // own lives only for this round, so the animation has to let go of it here, and that
        // happens in drain().
        animation->Stop();
        runner->drain();
    }
}

TEST_F(MovieAnimationTest, StopReleasesTheExtractorOnAWorker)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    runner->drain();
    ASSERT_TRUE(animation->IsPlaying());

    animation->Stop();
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetWidth(), -1);
    EXPECT_EQ(animation->GetCurrentFrame(), nullptr);
    // The visible state is cleared at once, but the shutdown waits as one job for a worker; the
    // count stays at 0 until the queue is drained.
    EXPECT_EQ(runner->workerCount(), 1u);
    EXPECT_EQ(extractor.shutdowns, 0);
    runner->drain();
    EXPECT_EQ(extractor.shutdowns, 1);
    EXPECT_EQ(extractor.refs, 1); // only the test's own reference is left
}

TEST_F(MovieAnimationTest, StopBeforeTheHandOverStaysIdle)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    EXPECT_TRUE(animation->isCreating());
    animation->Stop();
    EXPECT_FALSE(animation->isCreating());
    // The creation queued by Play() still runs. Its extractor is not taken over but shut down and
    // released.
    runner->drain();
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetWidth(), -1);
    EXPECT_EQ(extractor.shutdowns, 1);
    EXPECT_EQ(extractor.refs, 1);
}

TEST_F(MovieAnimationTest, ACreationEndingAfterTheAnimationWentReleasesItsExtractor)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    // Drops the animation while its creation is still queued, so the job ends with nobody to hand
    // the extractor to.
    animation = nullptr;
    runner->drain();
    EXPECT_EQ(extractor.shutdowns, 1);
    EXPECT_EQ(extractor.refs, 1);
}

TEST_F(MovieAnimationTest, AFailedCreationStaysIdleWithTheThumbnail)
{
    // With a null entry the engine has no extractor to give, and the creation fails on the worker.
    engine->extractors = {nullptr};
    peru::P<RecordingLog> log(peru::adoptPtr(new RecordingLog()));
    peru::getLogManager()->addLog(peru::String("authed"), log.get());
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    runner->drain();
    // Taken out before the checks, because a failed ASSERT returns at once and the log object ends
    // with this function.
    peru::getLogManager()->removeLog(peru::String("authed"), log.get());
    // What the worker caught is kept as a warning.
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_EQ(log->records[0].level, 3);
    // The record names both the type of the exception and its message.
    EXPECT_NE(log->records[0].text.find("std::exception"), std::string::npos);
    EXPECT_NE(log->records[0].text.find("no extractor"), std::string::npos);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_FALSE(animation->isCreating());
    EXPECT_EQ(animation->GetWidth(), -1);
    EXPECT_FALSE(animation->NextFrame());
    ASSERT_NE(animation->GetFirstFrame(), nullptr);
}

TEST_F(MovieAnimationTest, TheRequestKeepsItsOwnTexts)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    // The texts the request was filled from change before the worker reads them.
    requestText.assign(requestText.size(), 'x');
    // Assigning the same number of characters normally writes over the old buffer, so a pointer
    // kept to it would now read the new letters.
    folderText.assign(folderText.size(), 'y');
    animation->Play();
    runner->drain();
    ASSERT_EQ(engine->requestTexts.size(), 1u);
    EXPECT_EQ(engine->requestTexts[0], "<infile/>");
    EXPECT_STREQ(animation->getRequest().filterBaseUri, "file:///C:/");
    // A text that was null stays null and does not turn into an empty one.
    EXPECT_EQ(animation->getRequest().cachePath, nullptr);
    EXPECT_EQ(engine->requests[0].width, 600);
}

TEST_F(MovieAnimationTest, AStartTimeSeeksBeforeTheHandOver)
{
    peru::P<CMovieAnimation> animation = makeAnimation(false, 12.5);
    animation->Play();
    runner->drain();
    EXPECT_EQ(extractor.seekedTo, 12.5);
    EXPECT_EQ(extractor.frameDrop, -1); // only plain files drop frames
}

TEST_F(MovieAnimationTest, AFrameAfterRewindGetsANewBitmap)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    runner->drain();
    animation->Rewind();
    // Rewinding drops the current frame, so there is none to show until NextFrame() makes one.
    EXPECT_EQ(animation->GetCurrentFrame(), nullptr);
    ASSERT_TRUE(animation->NextFrame());
    ASSERT_NE(animation->GetCurrentFrame(), nullptr);
    EXPECT_EQ(animation->GetCurrentFrame()->GetSize(), wxSize(8, 4));
}

TEST_F(MovieAnimationTest, ASecondHandOverReplacesAndReleasesTheFirstExtractor)
{
    FakeExtractor second;
    second.times = {0.0, 1.0};
    engine->extractors = {&extractor, &second};
    peru::P<CMovieAnimation> animation = makeAnimation();
    animation->Play();
    // A second Play() without a Stop() queues a second creation. Both hand-overs run in drain(),
    // and the later one pushes out the first extractor.
    animation->Play();
    runner->drain();
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_EQ(extractor.shutdowns, 1);
    EXPECT_EQ(extractor.refs, 1);
    // One reference for the test and one for the animation.
    EXPECT_EQ(second.refs, 2);
    animation = nullptr;
    // The last release is queued too, and it has to run while second, a local object, still
    // exists.
    runner->drain();
    EXPECT_EQ(second.refs, 1);
}

TEST_F(MovieAnimationTest, CloneIsEmptyAndWriteStoresOnlyTheWidth)
{
    peru::P<CMovieAnimation> animation = makeAnimation();
    peru::P<graphics::animation::IAnimation> clone = animation->NewInstance();
    auto* empty = dynamic_cast<CMovieAnimation*>(clone.get());
    ASSERT_NE(empty, nullptr);
    // The clone starts from the defaults and takes over neither the width of 600 nor the
    // thumbnail.
    EXPECT_EQ(empty->getRequestedWidth(), 400);
    EXPECT_EQ(empty->GetFirstFrame(), nullptr);
    EXPECT_EQ(empty->getAspectRatio(), 1);
    EXPECT_EQ(empty->GetTypeName(), "movie");
    EXPECT_FALSE(empty->IsEmpty());
    EXPECT_FALSE(empty->IsLooping());

    wxXmlNode node(wxXML_ELEMENT_NODE, "animation");
    animation->Write(&node, nullptr);
    ASSERT_NE(node.GetAttributes(), nullptr);
    EXPECT_EQ(node.GetAttributes()->GetName(), "max-width");
    EXPECT_EQ(node.GetAttributes()->GetValue(), "600");
    // One attribute and no children: neither the request nor the picture is stored.
    EXPECT_EQ(node.GetAttributes()->GetNext(), nullptr);
    EXPECT_EQ(node.GetChildren(), nullptr);
    // Reading changes the clone's width from its default 400 to the stored 600.
    empty->Read(&node, nullptr);
    EXPECT_EQ(empty->getRequestedWidth(), 600);
}

} // namespace

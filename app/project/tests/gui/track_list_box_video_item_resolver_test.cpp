/*
 * Checks how a resolver loads thumbnails and clip frames on worker threads, using fake media so
 * that no real file is read. A test queues items, the workers call into FakeMedia, and their
 * results come back as events that reach RecordingSink only when the test handles pending events.
 * A gate in the fake stops a worker inside a chosen call, so that the test can change the queue at
 * a known point and then let the worker go. Most cases are rows of a scenario table, run one by
 * one on a fresh ResolverTest; thread of destruction, large batches and event cloning have tests
 * of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/timer.h>

#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;

namespace {

// Pictures and frames by file name: "bad.jpg" is unreadable, "throw.jpg" makes the reader raise, "dated.jpg"
// carries a date, "broken.mp4" cannot be opened, and a negative time has no frame. One read or frame call can
// be held until the test lets it go.
class FakeMedia
{
public:
    FakeMedia()
    {
        peru::createSignal(entered);
        peru::createSignal(release);
    }

    // Calls are counted from 0 for each name, so holdCall("c.mp4", 2) stops the third one. There
    // is one gate, and a second call here replaces the first. Set it before queuing work, because
    // gate() reads both fields without taking m_lock.
    void holdCall(const std::string& name, int call)
    {
        m_gateName = name;
        m_gateCall = call;
    }
    // Counts reads of a picture or frames asked of a clip; opening a clip is not counted. A name
    // that was never read gives 0, since the map lookup creates a zero entry.
    int callsOf(const std::string& name)
    {
        std::lock_guard lock(m_lock);
        return m_calls[name];
    }

    CTrackListBoxResolverMedia media()
    {
        // The callbacks capture this, so the fake must outlive any worker that may still call
        // them.
        CTrackListBoxResolverMedia media;
        media.displayAspect = [] { return 2.0; };
        media.loadPicture = [this](const wxString& path, double, std::int32_t width, double aspect) {
            // Only the file name selects the behaviour and the counter; the folder is dropped.
            const std::string name = wxFileName(path).GetFullName().ToStdString();
            // The gate comes before the failure cases so that a failing read is counted too, which
            // lets a test check that a bad file is not read twice.
            gate(name);
            if (name == "throw.jpg")
                throw std::runtime_error("broken reader");
            CPictureWithDate result;
            // The height is the width divided by the aspect: 512 wide at 2.0 gives 256. For
            // "bad.jpg" the picture stays as constructed, without raising.
            if (name != "bad.jpg")
                result.picture = wxImage(width, static_cast<int>(width / aspect), true);
            if (name == "dated.jpg")
                result.date = wxDateTime(24, wxDateTime::Dec, 2012, 18, 30);
            return result;
        };
        media.openGrabber = [this](const wxFileName& file,
                                   const P<CKestrelHandlerMovieInfo>&) -> P<ITrackListBoxFrameGrabber> {
            // Raised before a grabber exists, so this file never reaches the gate and its count
            // stays 0.
            if (file.GetFullName() == "broken.mp4")
                throw std::runtime_error("no decoder");
            return peru::adoptPtr(new Grabber(*this, file.GetFullName().ToStdString()));
        };
        return media;
    }

    // A held worker sets this one and then waits on the other, which the test sets to let it go
    // on.
    P<peru::ISignal> entered;
    P<peru::ISignal> release;

private:
    class Grabber : public peru::CObject, public ITrackListBoxFrameGrabber
    {
    public:
        Grabber(FakeMedia& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
        // Passes the gate before looking at the time, so a missing frame uses up a call number as
        // well. For times 1, -1, 3, 4 the calls are 0 to 3, and call 2 is the one for time 3.
        wxImage getFrame(double seconds) override
        {
            m_owner.gate(m_name);
            return seconds < 0 ? wxImage() : wxImage(90, 60, true);
        }
        void close() override {}

    private:
        FakeMedia& m_owner;
        std::string m_name;
    };

    // Runs on the worker's thread. The number is taken under the lock, but the wait happens after
    // the lock is released; otherwise a held worker would block callsOf() and the other workers'
    // calls.
    void gate(const std::string& name)
    {
        int call = 0;
        {
            std::lock_guard lock(m_lock);
            // The old value is kept, so the first call for a name has number 0.
            call = m_calls[name]++;
        }
        if (name == m_gateName && call == m_gateCall) {
            entered->set();
            release->wait(20000);
        }
    }

    std::mutex m_lock;
    std::map<std::string, int> m_calls;
    std::string m_gateName;
    // Call numbers start at 0, so -1 matches none and nothing is held until holdCall() is used.
    int m_gateCall = -1;
};

// Collects the notifications in the order they are handled. The handler runs on the thread that
// processes pending events, which is the test's own, so the lists need no lock.
class RecordingSink : public wxEvtHandler
{
public:
    struct Frame
    {
        // Used only to compare identity; the item may already be gone when the list is read, so it
        // must not be dereferenced.
        CDynamicRowListBoxRowItem* item;
        double time;
        wxSize size;
        wxDateTime date;
    };

    RecordingSink() { Bind(EVT_MED_NOTIFICATION, &RecordingSink::onNotification, this); }

    std::vector<Frame> frames;
    std::vector<void*> unreadable;
    int finished = 0;
    // How many frames had come when the last worker's end was told.
    std::size_t framesWhenFinished = 0;

    // Keeps the order of arrival, so comparing the result with a list checks both the times and
    // their order. It is empty if the item got no result.
    std::vector<double> timesOf(CDynamicRowListBoxRowItem* item) const
    {
        std::vector<double> times;
        for (const Frame& frame : frames)
            if (frame.item == item)
                times.push_back(frame.time);
        return times;
    }

private:
    // The three kinds share one event type and differ by id, so the id must be checked before the
    // cast to the resolver's event class.
    void onNotification(wxCommandEvent& event)
    {
        if (event.GetId() == kNotifyItemResolved) {
            const auto& resolved = static_cast<const CTrackListBoxItemResolverCommandEvent&>(event);
            // A picture's event carries its thumbnail, a clip's one frame.
            if (const auto& picture = resolved.getPicture()) {
                EXPECT_EQ(resolved.getFrameCount(), 0);
                frames.push_back({resolved.getItem(), 0.0, picture->imageSize, resolved.getDate()});
                return;
            }
            // Stops here on a wrong count, since the lines below read frame 0.
            ASSERT_EQ(resolved.getFrameCount(), 1);
            frames.push_back(
                {resolved.getItem(), resolved.getTime(0), resolved.getImage(0).GetSize(), resolved.getDate()});
        } else if (event.GetId() == kNotifyPictureUnreadable) {
            unreadable.push_back(event.GetClientData());
        } else if (event.GetId() == kNotifyResolverFinished) {
            ++finished;
            framesWhenFinished = frames.size();
        }
    }
};

// Holds a resolver wired to the fake media and the recording sink. Items and the resolver post to
// the same sink, so the order of thumbnails and finish notices can be compared.
class ResolverTest
{
public:
    ResolverTest() : resolver(peru::adoptPtr(new CTrackListBoxVideoItemResolver(&sink)))
    {
        resolver->setMedia(fake.media());
        resolver->setStartDelay(0);
        // The queue's rules, one worker at a time; the several-worker cases set their own number.
        resolver->setWorkerLimit(1);
        resolver->setFinishedListener(&sink);
    }
    // The order matters. Releasing first frees a worker still held at the gate, for instance after
    // a failed assertion, so that the join can return. Clearing drops the waiting jobs, and the
    // last step handles events already posted while the sink is still alive.
    ~ResolverTest()
    {
        fake.release->set();
        resolver->clear();
        resolver->joinWorker();
        wxTheApp->ProcessPendingEvents();
    }

    P<CTrackListBoxPictureItem> picture(const wxString& name)
    {
        return peru::adoptPtr(new CTrackListBoxPictureItem(&sink, &row, wxFileName("/media/" + name), 0, 5, resolver));
    }
    P<CTrackListBoxVideoClipItem> clip(const wxString& name)
    {
        return peru::adoptPtr(
            new CTrackListBoxVideoClipItem(&sink, &row, wxFileName("/media/" + name), 0, 5, resolver));
    }

    // Handles events before each check of the condition, as results become visible only that way.
    // It gives up after 4000 turns of at least 5 ms, about 20 seconds, and then returns false.
    bool pumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 4000; ++i) {
            wxTheApp->ProcessPendingEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Until the given number of workers have ended and the last one has returned.
    void waitForWorkerEnds(int count)
    {
        // The count is the total since the fixture was made, so a second round waits for 2, not
        // for 1 more. Events are handled again after the join, so that a surplus finish notice
        // would show up in the exact comparison.
        ASSERT_TRUE(pumpUntil([&] { return sink.finished >= count; }));
        resolver->joinWorker();
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(sink.finished, count);
    }
    // On return the worker is inside the gated call, so its job is certainly in progress. A
    // failure here ends only this helper, not the calling scenario.
    void waitUntilHeld() { ASSERT_TRUE(fake.entered->wait(20000)); }

    // Members are destroyed in reverse order: the resolver reference goes first, while the row,
    // the sink and the fake it works with still exist.
    FakeMedia fake;
    RecordingSink sink;
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoItemResolver> resolver;
};

using Items = std::vector<CTrackListBoxVideoItem*>;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Scenario
{
    const char* name;
    std::function<void(ResolverTest&)> run;
};

// Found by GoogleTest through the argument's namespace; failure messages then show the name
// instead of the object's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

const Scenario kScenarios[] = {
    {"ResubmittedBeforeStartKeepsOneJobWithTheNewTimes",
     [](ResolverTest& t) {
         const auto clip = t.clip("a.mp4");
         // Pausing keeps a worker from taking the job between the two calls. The second call
         // replaces the times, so 1 is pending rather than 3.
         t.resolver->pause();
         t.resolver->addItem(clip.get(), {1, 2});
         t.resolver->addItem(clip.get(), {7});
         EXPECT_EQ(t.resolver->getQueuedItems(), Items{clip.get()});
         EXPECT_EQ(t.resolver->getPendingCount(), 1);
         EXPECT_FALSE(t.resolver->hasWorker());
         t.resolver->resume();
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.sink.timesOf(clip.get()), (std::vector<double>{7}));
         // The fake frame is 90 by 60, so this also shows that the frame is resized before it is
         // sent.
         EXPECT_EQ(t.sink.frames.at(0).size, wxSize(50, 50));
     }},
    {"ResubmittedInProgressDropsTheOldResultsAndWorksTheNewTimes",
     [](ResolverTest& t) {
         const auto clip = t.clip("a.mp4");
         t.fake.holdCall("a.mp4", 0);
         t.resolver->addItem(clip.get(), {1, 2});
         t.waitUntilHeld();
         EXPECT_TRUE(t.resolver->isHeadInProgress());
         // The worker is inside the frame for time 1 at this moment. New times put the job back to
         // waiting, so that frame is thrown away when it comes, and the same worker then does 5, 6
         // and 7.
         t.resolver->addItem(clip.get(), {5, 6, 7});
         EXPECT_FALSE(t.resolver->isHeadInProgress());
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.sink.timesOf(clip.get()), (std::vector<double>{5, 6, 7}));
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
     }},
    {"CancelReachesOnlyTheHead",
     [](ResolverTest& t) {
         const auto first = t.clip("a.mp4");
         const auto second = t.clip("b.mp4");
         t.resolver->pause();
         t.resolver->addItem(first.get(), {1});
         t.resolver->addItem(second.get(), {2});
         // The second job is neither at the head nor held by a worker, so the call changes
         // nothing.
         t.resolver->cancelItem(second.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), (Items{first.get(), second.get()}));
         t.resolver->cancelItem(first.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), Items{second.get()});
         t.resolver->resume();
         t.waitForWorkerEnds(1);
         EXPECT_TRUE(t.sink.timesOf(first.get()).empty());
         EXPECT_EQ(t.sink.timesOf(second.get()), (std::vector<double>{2}));
     }},
    {"PrioritizeMovesAWaitingJobBehindTheHead",
     [](ResolverTest& t) {
         const auto a = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         const auto c = t.picture("c.jpg");
         t.resolver->pause();
         for (const auto& item : {a, b, c})
             t.resolver->addItem(item.get(), {0});
         // The job is taken out and put back at the second place, even if it was the head: a, b, c
         // becomes b, a, c. Prioritizing c then gives b, c, a.
         t.resolver->prioritizeItem(a.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), (Items{b.get(), a.get(), c.get()}));
         t.resolver->prioritizeItem(c.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), (Items{b.get(), c.get(), a.get()}));
         t.resolver->clear();
         t.resolver->addItem(a.get(), {0});
         t.resolver->prioritizeItem(a.get());
         // A single job stays where it is, and an item that is not queued is not added by being
         // prioritized.
         t.resolver->prioritizeItem(b.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), Items{a.get()});
     }},
    {"PrioritizeLeavesAJobInProgress",
     [](ResolverTest& t) {
         const auto a = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         t.fake.holdCall("a.jpg", 0);
         t.resolver->addItem(a.get(), {0});
         t.resolver->addItem(b.get(), {0});
         t.waitUntilHeld();
         // Unlike the waiting head in the previous scenario, a head that a worker has taken keeps
         // its place.
         t.resolver->prioritizeItem(a.get());
         EXPECT_EQ(t.resolver->getQueuedItems(), (Items{a.get(), b.get()}));
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         ASSERT_EQ(t.sink.frames.size(), 2u);
         EXPECT_EQ(t.sink.frames[0].item, a.get());
         EXPECT_EQ(t.sink.frames[1].item, b.get());
     }},
    {"ClearDuringAClipJobStopsAfterTheCurrentFrame",
     [](ResolverTest& t) {
         const auto clip = t.clip("a.mp4");
         t.fake.holdCall("a.mp4", 0);
         t.resolver->addItem(clip.get(), {1, 2, 3});
         t.waitUntilHeld();
         t.resolver->clear();
         EXPECT_TRUE(t.resolver->getQueuedItems().empty());
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         // Only the held call was made; times 2 and 3 were never asked for, and the frame that did
         // come was dropped.
         EXPECT_EQ(t.fake.callsOf("a.mp4"), 1);
         EXPECT_TRUE(t.sink.frames.empty());
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
     }},
    {"ClearDuringAPictureJobLetsItFinishAndDropsTheThumbnail",
     [](ResolverTest& t) {
         const auto picture = t.picture("a.jpg");
         const auto next = t.picture("b.jpg");
         t.fake.holdCall("a.jpg", 0);
         picture->requestThumbnail();
         next->requestThumbnail();
         t.waitUntilHeld();
         t.resolver->clear();
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         EXPECT_TRUE(t.sink.frames.empty());
         EXPECT_EQ(t.fake.callsOf("b.jpg"), 0);
         // A dropped result is not a failed one, so the item is not marked.
         EXPECT_FALSE(picture->isUnreadable());
     }},
    {"PauseEndsTheWorkerAfterItsJobAndResumeStartsAnother",
     [](ResolverTest& t) {
         const auto a = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         t.fake.holdCall("a.jpg", 0);
         a->requestThumbnail();
         b->requestThumbnail();
         t.waitUntilHeld();
         t.resolver->pause();
         t.fake.release->set();
         // One job is still queued, yet the worker ends and tells it. The second worker's end
         // after resuming makes the total 2.
         t.waitForWorkerEnds(1);
         EXPECT_FALSE(t.resolver->hasWorker());
         EXPECT_EQ(t.sink.timesOf(a.get()), (std::vector<double>{0}));
         EXPECT_EQ(t.resolver->getQueuedItems(), Items{b.get()});
         EXPECT_EQ(t.resolver->getCurrentFileName(), "");
         t.resolver->resume();
         t.waitForWorkerEnds(2);
         EXPECT_EQ(t.sink.timesOf(b.get()), (std::vector<double>{0}));
         EXPECT_TRUE(t.resolver->getQueuedItems().empty());
     }},
    {"PendingCountsTimesLessDeliveredFrames",
     [](ResolverTest& t) {
         const auto picture = t.picture("a.jpg");
         const auto clip = t.clip("c.mp4");
         t.fake.holdCall("c.mp4", 2);
         t.resolver->pause();
         picture->requestThumbnail();
         t.resolver->addItem(clip.get(), {1, -1, 3, 4});
         // One time for the picture and four for the clip, the missing frame at -1 included.
         EXPECT_EQ(t.resolver->getPendingCount(), 5);
         t.resolver->resume();
         t.waitUntilHeld();
         // The picture is done, the clip delivered its first frame; the missing one never counts as delivered.
         EXPECT_EQ(t.resolver->getPendingCount(), 3);
         EXPECT_EQ(t.resolver->getCurrentFileName(), "c.mp4");
         t.fake.release->set();
         // The remaining count still falls to 0, because the finished job leaves the queue
         // together with its missing frame.
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
         EXPECT_EQ(t.sink.timesOf(clip.get()), (std::vector<double>{1, 3, 4}));
     }},
    {"EveryWorkerEndPostsFinishedAlsoWithoutFailures",
     [](ResolverTest& t) {
         const auto a = t.picture("a.jpg");
         a->requestThumbnail();
         t.waitForWorkerEnds(1);
         EXPECT_TRUE(t.resolver->takeFailedFiles().IsEmpty());
         const auto b = t.picture("b.jpg");
         b->requestThumbnail();
         t.waitForWorkerEnds(2);
         t.resolver->addFailedFile("x.jpg");
         // Taking the list also empties it, so the second call finds nothing.
         EXPECT_EQ(t.resolver->takeFailedFiles().size(), 1u);
         EXPECT_TRUE(t.resolver->takeFailedFiles().IsEmpty());
     }},
    {"UnreadablePicturesAreReported",
     [](ResolverTest& t) {
         const auto bad = t.picture("bad.jpg");
         const auto raising = t.picture("throw.jpg");
         const auto dated = t.picture("dated.jpg");
         // Queued before the worker starts, so one worker takes all three.
         t.resolver->pause();
         bad->requestThumbnail();
         raising->requestThumbnail();
         dated->requestThumbnail();
         t.resolver->resume();
         t.waitForWorkerEnds(1);
         // An exception from the reader is reported just like an unreadable picture, and the
         // worker goes on to the next job.
         EXPECT_EQ(t.sink.unreadable, (std::vector<void*>{bad.get(), raising.get()}));
         EXPECT_TRUE(bad->isUnreadable());
         EXPECT_TRUE(raising->isUnreadable());
         EXPECT_FALSE(dated->isUnreadable());
         EXPECT_TRUE(t.sink.timesOf(bad.get()).empty());
         // Neither leaves a thumbnail; both are counted as done.
         ASSERT_EQ(t.sink.frames.size(), 1u);
         EXPECT_EQ(t.sink.frames[0].item, dated.get());
         EXPECT_EQ(t.sink.frames[0].size, wxSize(512, 256));
         EXPECT_TRUE(t.sink.frames[0].date.IsValid());
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
     }},
    {"PicturesOfOneFileAreReadOnceAndShareTheirThumbnail",
     [](ResolverTest& t) {
         const auto a1 = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         const auto a2 = t.picture("a.jpg");
         const auto bad1 = t.picture("bad.jpg");
         const auto bad2 = t.picture("bad.jpg");
         t.resolver->pause();
         for (const auto& item : {a1, b, a2, bad1, bad2})
             item->requestThumbnail();
         t.resolver->resume();
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.fake.callsOf("a.jpg"), 1);
         EXPECT_EQ(t.fake.callsOf("b.jpg"), 1);
         EXPECT_EQ(t.fake.callsOf("bad.jpg"), 1) << "an unreadable file is not read again either";
         EXPECT_EQ(t.sink.unreadable, (std::vector<void*>{bad1.get(), bad2.get()}));
         ASSERT_EQ(t.sink.frames.size(), 3u);
         // Three files give three entries, so the unreadable one is remembered as well. The three
         // frames above are a1, b and a2.
         EXPECT_EQ(t.resolver->getThumbnailCache()->getCount(), 3u);
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
     }},
    {"SeveralWorkersTakeTheFirstJobsNoneHasAndEndTogether",
     [](ResolverTest& t) {
         t.resolver->setWorkerLimit(2);
         const auto a = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         const auto c = t.picture("c.jpg");
         t.fake.holdCall("a.jpg", 0);
         t.resolver->pause();
         for (const auto& item : {a, b, c})
             item->requestThumbnail();
         t.resolver->resume();
         t.waitUntilHeld();
         // While one worker is held in a.jpg, the other works the rest.
         ASSERT_TRUE(t.pumpUntil([&] { return t.sink.frames.size() == 2; }));
         EXPECT_EQ(t.sink.frames[0].item, b.get());
         EXPECT_EQ(t.sink.frames[1].item, c.get());
         // A job stays in the queue until it is done, so the held one is still listed while b and
         // c have left.
         EXPECT_EQ(t.resolver->getQueuedItems(), Items{a.get()});
         EXPECT_TRUE(t.resolver->hasWorker());
         EXPECT_EQ(t.sink.finished, 0) << "the finish comes when the last worker ends";
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.sink.timesOf(a.get()), (std::vector<double>{0}));
         EXPECT_EQ(t.resolver->getPendingCount(), 0);
     }},
    {"OneClipAtATimeWhileOtherWorkersGoOnWithPictures",
     [](ResolverTest& t) {
         // With room for three workers, each job could have its own. That the second clip still
         // waits is therefore due to the rule for clips, not to a lack of workers.
         t.resolver->setWorkerLimit(3);
         const auto first = t.clip("a.mp4");
         const auto second = t.clip("b.mp4");
         const auto picture = t.picture("p.jpg");
         t.fake.holdCall("a.mp4", 0);
         t.resolver->pause();
         t.resolver->addItem(first.get(), {1});
         t.resolver->addItem(second.get(), {2});
         picture->requestThumbnail();
         t.resolver->resume();
         t.waitUntilHeld();
         ASSERT_TRUE(t.pumpUntil([&] { return !t.sink.timesOf(picture.get()).empty(); }));
         EXPECT_EQ(t.fake.callsOf("b.mp4"), 0) << "the second clip waits for the first one's grabber";
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         EXPECT_EQ(t.sink.timesOf(first.get()), (std::vector<double>{1}));
         EXPECT_EQ(t.sink.timesOf(second.get()), (std::vector<double>{2}));
     }},
    {"CancellingAJobAWorkerHasDropsItsResult",
     [](ResolverTest& t) {
         t.resolver->setWorkerLimit(2);
         const auto a = t.picture("a.jpg");
         const auto b = t.picture("b.jpg");
         const auto c = t.picture("c.jpg");
         t.fake.holdCall("b.jpg", 0);
         t.resolver->pause();
         for (const auto& item : {a, b, c})
             item->requestThumbnail();
         t.resolver->resume();
         t.waitUntilHeld();
         // The other worker may or may not have finished a.jpg by now, so b.jpg need not be the
         // head. A job that a worker has can be cancelled in either position.
         t.resolver->cancelItem(b.get());
         t.fake.release->set();
         t.waitForWorkerEnds(1);
         EXPECT_TRUE(t.sink.timesOf(b.get()).empty());
         EXPECT_EQ(t.sink.timesOf(a.get()), (std::vector<double>{0}));
         EXPECT_EQ(t.sink.timesOf(c.get()), (std::vector<double>{0}));
         EXPECT_TRUE(t.resolver->getQueuedItems().empty());
     }},
    {"AClipThatCannotBeOpenedLeavesLaterJobsWorked",
     [](ResolverTest& t) {
         const auto broken = t.clip("broken.mp4");
         const auto later = t.clip("c.mp4");
         t.resolver->pause();
         t.resolver->addItem(broken.get(), {1, 2});
         t.resolver->addItem(later.get(), {3});
         t.resolver->resume();
         // One finish notice shows that the failed opening did not end the worker; it went on to
         // the next clip.
         t.waitForWorkerEnds(1);
         EXPECT_TRUE(t.sink.timesOf(broken.get()).empty());
         EXPECT_EQ(t.sink.timesOf(later.get()), (std::vector<double>{3}));
         EXPECT_TRUE(t.resolver->getQueuedItems().empty());
     }},
};

class ResolverScenario : public testing::TestWithParam<Scenario>
{
};

TEST_P(ResolverScenario, Runs)
{
    // A new fixture for each scenario, so counts, gate and queue start afresh.
    ResolverTest test;
    GetParam().run(test);
}

INSTANTIATE_TEST_SUITE_P(Resolver, ResolverScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Records the thread its destructor runs on. The target must be set before the item dies and must
// outlive it.
class DyingClip : public CTrackListBoxVideoClipItem
{
public:
    using CTrackListBoxVideoClipItem::CTrackListBoxVideoClipItem;
    ~DyingClip() override { *diedOn = std::this_thread::get_id(); }
    std::thread::id* diedOn = nullptr;
};

TEST(Resolver, AnItemLeftOnlyToItsJobDiesOnTheGuiThread)
{
    ResolverTest t;
    std::thread::id diedOn;
    {
        P<DyingClip> clip =
            peru::adoptPtr(new DyingClip(&t.sink, &t.row, wxFileName("/media/d.mp4"), 0, 5, t.resolver));
        clip->diedOn = &diedOn;
        // The second time has no frame, so no event holds the item once the first frame was handled.
        t.fake.holdCall("d.mp4", 1);
        t.resolver->addItem(clip.get(), {1, -1});
        t.waitUntilHeld();
        // Handling the first frame's event ends that event's hold on the item. When the scope
        // closes, only the job held at the second time still keeps it alive.
        ASSERT_TRUE(t.pumpUntil([&] { return t.sink.frames.size() == 1; }));
    }
    // A default thread id stands for no thread, so the item has not been destroyed yet.
    EXPECT_EQ(diedOn, std::thread::id());
    t.fake.release->set();
    t.waitForWorkerEnds(1);
    EXPECT_EQ(diedOn, std::this_thread::get_id());
}

// Thousands of thumbnails made at once (a large project's pictures of a few files) reach the window in turns: what
// the program and the toolkit have for the window between them is handled between turns, not after the last
// thumbnail. Nothing is lost, the order holds, and the workers' end is told after what they made.
TEST(Resolver, ManyThumbnailsReachTheWindowInTurnsWithItsOwnEventsBetween)
{
    ResolverTest t;
    constexpr std::size_t kPictures = 3000;
    std::vector<P<CTrackListBoxPictureItem>> pictures;
    t.resolver->pause();
    for (std::size_t i = 0; i < kPictures; ++i) {
        // Two file names alternate, b.jpg for even numbers and a.jpg for odd ones, so the
        // thumbnails are many but the files few.
        pictures.push_back(t.picture(i % 2 ? "a.jpg" : "b.jpg"));
        t.resolver->addItem(pictures.back().get(), {0});
    }
    t.resolver->resume();
    // All made before the window looks: the worker ends once the queue is empty.
    for (int i = 0; i < 4000 && t.resolver->getPendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // No events were handled while waiting, so the count falls as the workers make thumbnails, not
    // as the window receives them.
    ASSERT_EQ(t.resolver->getPendingCount(), 0);
    t.resolver->joinWorker();
    ASSERT_TRUE(t.sink.frames.empty());

    // The program's own next event, and the toolkit's next timer.
    std::size_t atPosted = kPictures + 1;
    // One more than the possible number of frames, so it means "not run yet"; the wait below
    // relies on that when it compares with kPictures.
    std::size_t atTimer = kPictures + 1;
    // Posted after the thumbnails were made, so handling everything strictly in one go would run
    // it with all 3000 already received.
    wxTheApp->CallAfter([&] { atPosted = t.sink.frames.size(); });
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { atTimer = t.sink.frames.size(); });
    timer.StartOnce(1);
    // The fixture's pumpUntil() handles only pending events, while the timer also needs the
    // toolkit's own event processing.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return t.sink.finished == 1 && atTimer <= kPictures; }, 2000));

    // A value of 3000 would mean that it ran only after the last thumbnail.
    EXPECT_LT(atPosted, kPictures);
    EXPECT_LT(atTimer, kPictures);
    ASSERT_EQ(t.sink.frames.size(), kPictures);
    for (std::size_t i = 0; i < kPictures; ++i)
        ASSERT_EQ(t.sink.frames[i].item, pictures[i].get()) << i;
    EXPECT_EQ(t.sink.framesWhenFinished, kPictures);
}

TEST(ResolverEvent, CloneCopiesFramesAndKeepsAMissingOneMissing)
{
    CDynamicRowListBoxRowImpl row;
    // No handler and no resolver are given, as the event only needs an item to refer to.
    P<CTrackListBoxPictureItem> picture =
        peru::adoptPtr(new CTrackListBoxPictureItem(nullptr, &row, wxFileName("/p/a.jpg"), 0, 5));
    CTrackListBoxItemResolverCommandEvent event(picture.get());
    EXPECT_EQ(event.GetEventType(), EVT_MED_NOTIFICATION);
    EXPECT_EQ(event.GetId(), kNotifyItemResolved);
    EXPECT_FALSE(event.getDate().IsValid());
    wxImage first(4, 3, true);
    event.addFrame(1.5, first);
    // An invalid image still takes a slot. If it were skipped, index 1 would hold time 3.5 and the
    // frame count would be 2.
    event.addFrame(2.5, wxImage());
    event.addFrame(3.5, wxImage(2, 2, true));
    event.setDate(wxDateTime(1, wxDateTime::Feb, 2010));
    // Clone() returns an object the caller owns. wxWidgets queues a clone when an event is posted,
    // so what the copy loses would never reach the window.
    std::unique_ptr<wxEvent> copy(event.Clone());
    const auto& clone = static_cast<const CTrackListBoxItemResolverCommandEvent&>(*copy);
    ASSERT_EQ(clone.getFrameCount(), 3);
    EXPECT_EQ(clone.getItem(), picture.get());
    EXPECT_EQ(clone.getDate(), event.getDate());
    EXPECT_DOUBLE_EQ(clone.getTime(1), 2.5);
    EXPECT_FALSE(clone.getImage(1).IsOk());
    EXPECT_EQ(clone.getImage(0).GetSize(), wxSize(4, 3));
    EXPECT_EQ(clone.getImage(2).GetSize(), wxSize(2, 2));
    // No shared pixels: changing the source leaves the clone as it was.
    first.SetRGB(0, 0, 255, 0, 0);
    // The image was created cleared, so this pixel was 0 before the source was set to 255.
    EXPECT_EQ(clone.getImage(0).GetRed(0, 0), 0);
}

} // namespace

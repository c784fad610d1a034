// The show's one history without a window: steps of the show and steps beside it in the order made, what a recording
// keeps, what the views keep with a step, the history's place as the project's clean index, and its limits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/show/show.h"
#include "app/show/show_history.h"

using namespace med;
using peru::P;

namespace {

CShowItem historyPicture(const char* file)
{
    CShowItem item;
    item.kind = ShowItemKind::picture;
    item.file = wxFileName(file);
    item.length = 4;
    return item;
}

std::string historyFiles(const CShow& show)
{
    std::string files;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        files += item.file->GetName().utf8_string() + (item.rotation != 0 ? "*" : "");
    return files;
}

// A step beside the show's edits, as the clip editor's is: it writes its mark on a log.
class LoggedStep : public CShowOutsideStep
{
public:
    LoggedStep(const wxString& name, std::string& log) : CShowOutsideStep(name), m_log(log) {}
    void undo() override { m_log += "-" + getName().utf8_string(); }
    void redo() override { m_log += "+" + getName().utf8_string(); }

private:
    std::string& m_log;
};

// Views that keep, for each step, the ids they were asked for.
class KeptIds : public peru::CObject
{
public:
    explicit KeptIds(std::unordered_set<std::uint64_t> ids) : ids(std::move(ids)) {}
    const std::unordered_set<std::uint64_t> ids;
};

struct HistoryViews : IShowStepViews
{
    int begun = 0;
    int ended = 0;
    std::vector<std::unordered_set<std::uint64_t>> offered;
    void stepBegins() override { ++begun; }
    P<peru::IBase> stepEnds(bool kept, const std::unordered_set<std::uint64_t>& ids) override
    {
        ++ended;
        return kept ? peru::adoptPtr(new KeptIds(ids)) : nullptr;
    }
    void offer(const P<peru::IBase>& kept) override
    {
        const auto* ids = dynamic_cast<const KeptIds*>(kept.get());
        offered.push_back(ids ? ids->ids : std::unordered_set<std::uint64_t>{});
    }
};

class ShowHistoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* file : {"a", "b", "c"})
            m_show->appendItem(ShowTrack::main, historyPicture(file));
    }
    bool turn(std::size_t index)
    {
        return m_history.record("Turn", [index](CShow& show) {
            show.changeItem(ShowTrack::main, index, [](CShowItem& item) { item.rotation += 1.5; });
        });
    }

    P<CShow> m_show = CShow::create(nullptr);
    CShowHistory m_history{m_show};
};

} // namespace

// Steps of the show and steps beside them are taken back in the order made and done again in the order undone,
// named by what undo and redo would take.
TEST_F(ShowHistoryTest, StepsOfTheShowAndBesideItAreTakenInTheOrderMade)
{
    std::string log;
    ASSERT_TRUE(turn(0));
    m_history.outsideStepBegins();
    m_history.record(peru::adoptPtr(new LoggedStep("Title", log)));
    ASSERT_TRUE(turn(2));
    EXPECT_EQ(historyFiles(*m_show), "a*bc*");
    wxString name;
    ASSERT_TRUE(m_history.nextStep(false, &name));
    EXPECT_EQ(name, "Turn");
    EXPECT_FALSE(m_history.nextStep(true));

    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(historyFiles(*m_show), "a*bc");
    ASSERT_TRUE(m_history.nextStep(false, &name));
    EXPECT_EQ(name, "Title");
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::outsideStep);
    EXPECT_EQ(log, "-Title");
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(historyFiles(*m_show), "abc");
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::nothing);

    for (int i = 0; i < 3; ++i)
        m_history.step(true);
    EXPECT_EQ(historyFiles(*m_show), "a*bc*");
    EXPECT_EQ(log, "-Title+Title");
    // A new step drops those that could be done again.
    m_history.step(false);
    m_history.step(false);
    ASSERT_TRUE(turn(1));
    EXPECT_FALSE(m_history.nextStep(true));
    EXPECT_EQ(m_history.getStepCount(), 2);
}

// A step is only taken back while the show is as it left it: a change no step holds is never lost to an undo.
TEST_F(ShowHistoryTest, AStepWaitsForTheShowItLeft)
{
    ASSERT_TRUE(turn(1));
    m_show->changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 3; });
    EXPECT_FALSE(m_history.nextStep(false));
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::nothing);
    m_show->changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 1.5; });
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(historyFiles(*m_show), "abc");
}

// What a recording lives through is one step, an edit recorded inside it included; one that changed nothing is none.
// A recording ended by an exception puts the show back and is no step, and the edits after it are steps again.
TEST_F(ShowHistoryTest, ARecordingIsOneStepAndOneEndedByAnExceptionLeavesTheHistoryWorking)
{
    int told = 0;
    m_history.setStepListener([&told] { ++told; });
    {
        CShowHistory::Recording dialog = m_history.record("Durations");
        m_show->removeItem(ShowTrack::main, 0);
        EXPECT_TRUE(turn(0)) << "part of the recording's step";
        EXPECT_EQ(told, 0);
    }
    EXPECT_EQ(m_history.getStepCount(), 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(historyFiles(*m_show), "b*c");
    {
        CShowHistory::Recording nothing = m_history.record("Nothing");
    }
    EXPECT_EQ(m_history.getStepCount(), 1);

    EXPECT_THROW(
        {
            CShowHistory::Recording failing = m_history.record("Failing");
            m_show->removeItem(ShowTrack::main, 0);
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_EQ(historyFiles(*m_show), "b*c") << "the show as it was";
    EXPECT_EQ(m_history.getStepCount(), 1);
    EXPECT_THROW(m_history.record("Failing too",
                                  [](CShow& show) {
                                      show.removeItem(ShowTrack::main, 0);
                                      throw std::runtime_error("refused");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(historyFiles(*m_show), "b*c");

    ASSERT_TRUE(turn(1));
    EXPECT_EQ(m_history.getStepCount(), 2) << "the next edit is a step of its own";
    EXPECT_EQ(told, 2);
    EXPECT_EQ(m_history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(historyFiles(*m_show), "b*c");
}

// The views keep with a step what drew the items one side has and the other lacks, and get it back before the step is
// taken; an edit that is no step keeps nothing.
TEST_F(ShowHistoryTest, TheViewsKeepWithAStepWhatDrewTheItemsItTakesOut)
{
    HistoryViews views;
    m_history.setViews(&views);
    const std::uint64_t b = m_show->getItem(ShowTrack::main, 1).id;
    ASSERT_TRUE(m_history.record("Delete", [](CShow& show) { show.removeItem(ShowTrack::main, 1); }));
    EXPECT_FALSE(m_history.record("Nothing", [](CShow&) {}));
    EXPECT_EQ(views.begun, 2);
    EXPECT_EQ(views.ended, 2);
    m_history.step(false);
    ASSERT_EQ(views.offered.size(), 1u);
    EXPECT_EQ(views.offered[0], (std::unordered_set<std::uint64_t>{b}));
    m_history.step(true);
    EXPECT_EQ(views.offered.size(), 2u);
    EXPECT_EQ(historyFiles(*m_show), "ac");
}

// The history's place is the project's clean index: back to where a save took it, the history stands there again, by
// undo or redo; a change no step holds moves it for good; a clear gives a place of its own.
TEST_F(ShowHistoryTest, ThePlaceIsWhereASaveTookItOnlyThroughStepsBackToIt)
{
    const CShowHistory::Place opened = m_history.markPlace();
    ASSERT_TRUE(turn(0));
    EXPECT_NE(m_history.getPlace(), opened);
    m_history.step(false);
    EXPECT_EQ(m_history.getPlace(), opened);
    m_history.step(true);
    const CShowHistory::Place saved = m_history.markPlace();
    std::string log;
    m_history.outsideStepBegins();
    m_history.record(peru::adoptPtr(new LoggedStep("Title", log)));
    EXPECT_NE(m_history.getPlace(), saved);
    m_history.step(false);
    EXPECT_EQ(m_history.getPlace(), saved);

    // Changed outside the steps: the place moves, through undo and redo around it, until it is taken again.
    m_show->changeItem(ShowTrack::main, 2, [](CShowItem& item) { item.autoResizable = false; });
    EXPECT_NE(m_history.getPlace(), saved);
    m_history.step(true);
    m_history.step(false);
    EXPECT_NE(m_history.getPlace(), saved);
    const CShowHistory::Place again = m_history.markPlace();
    EXPECT_EQ(m_history.getPlace(), again);
    m_show->changeFoundOfItem(ShowTrack::main, 2, [](CShowItem& item) { item.imageSize = wxSize(3, 2); });
    EXPECT_EQ(m_history.getPlace(), again) << "what the program found of a file is no change of the project";
    // An edit that leaves the show as it was is no step.
    ASSERT_FALSE(m_history.record("Back and forth", [](CShow& show) {
        show.changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 1; });
        show.changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 0; });
    }));
    m_history.clear();
    EXPECT_NE(m_history.getPlace(), again);
    EXPECT_NE(m_history.getPlace(), opened);
}

// The history keeps the newest twenty steps of each kind: the oldest goes with the steps made before it.
TEST_F(ShowHistoryTest, TheHistoryKeepsTheNewestTwentyStepsOfEachKind)
{
    std::string log;
    m_history.record(peru::adoptPtr(new LoggedStep("Before", log)));
    for (int i = 0; i < CShowHistory::kShowStepLimit + 1; ++i)
        ASSERT_TRUE(turn(std::size_t(i % 3)));
    EXPECT_EQ(m_history.getStepCount(), CShowHistory::kShowStepLimit);
    for (int i = 0; i < CShowHistory::kOutsideStepLimit + 1; ++i)
        m_history.record(peru::adoptPtr(new LoggedStep("Title", log)));
    EXPECT_EQ(m_history.getStepCount(), CShowHistory::kOutsideStepLimit);
    int taken = 0;
    while (m_history.step(false) != CShowHistory::Taken::nothing)
        ++taken;
    EXPECT_EQ(taken, CShowHistory::kOutsideStepLimit);
    EXPECT_EQ(log.find("Before"), std::string::npos);
}

// Once a step more than the history keeps pushes the oldest out, undoing every step left does not bring the project
// back to the place it was opened at: the first edit is still in the show, so it stays changed (and Quit asks).
TEST_F(ShowHistoryTest, UndoingEveryStepLeftAfterTheOldestWentIsNoReturnToTheOpenedFile)
{
    const CShowHistory::Place opened = m_history.markPlace();
    for (int i = 0; i < CShowHistory::kShowStepLimit + 1; ++i)
        ASSERT_TRUE(turn(std::size_t(i % 3)));
    int taken = 0;
    while (m_history.step(false) != CShowHistory::Taken::nothing)
        ++taken;
    EXPECT_EQ(taken, CShowHistory::kShowStepLimit);
    EXPECT_EQ(historyFiles(*m_show), "a*bc") << "the first turn is still in the show";
    EXPECT_NE(m_history.getPlace(), opened);
    // Done again and undone again, it still is not.
    m_history.step(true);
    m_history.step(false);
    EXPECT_NE(m_history.getPlace(), opened);
}

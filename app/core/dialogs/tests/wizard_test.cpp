/*
 * Exercises the wizard's navigation, labels, modified marker, page sizes, cancelling and finishing
 * on real windows, with two small subclasses. The test wizard answers the cancel question from a
 * flag, and the test pages write their hooks into a log shared through the fixture, so a test can
 * compare the exact order of calls. Modal runs queue their clicks with CallAfter before RunWizard,
 * because that call returns only when the dialog ends. Other tests call ShowPage directly and look
 * at the wizard without a modal loop.
 */
#include "app/core/dialogs/wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/dialogs/tests/dialog_test_support.h"

using common::dialog::wx::CWizard;
using common::dialog::wx::CWizardPageBase;
using dialog_test::click;
using dialog_test::settle;

namespace {

// Steers the cancel question by a flag and counts onModified, which comes once for each
// setModified(true) that no lock holds back.
class CTestWizard : public CWizard
{
public:
    explicit CTestWizard(long extraStyle = wxWIZARD_EX_HELPBUTTON, const wxString& title = wxS("Wizard"))
    {
        // Must precede Create, which reads the extra style while it builds the optional Help and
        // Finish buttons; set later, it would add neither.
        SetExtraStyle(extraStyle);
        Create(nullptr, 4711, title);
    }
    bool allowCancel = true;
    int modifiedCalls = 0;

    bool mayCancel(bool) override { return allowCancel; }
    void onModified() override { ++modifiedCalls; }
};

// Logs its hooks and lets a test steer the answers by flags. It overrides the older hook names, so
// the forwarding from the newer ones is exercised too.
class CTestPage : public CWizardPageBase
{
public:
    CTestPage(CWizard* wizard, std::vector<std::string>& log, const char* name)
        : CWizardPageBase(wizard), m_log(log), m_name(name)
    {
        // Smaller than the default page area of 270 by 270, so a page influences the size only
        // where a test raises this minimum.
        SetMinSize(wxSize(200, 100));
    }
    bool complete = true;
    bool leavable = true;
    bool valid = true;

    void onEntered(bool forward) override { note("entered", forward); }
    void onLeaving(bool forward) override { note("leaving", forward); }
    bool mayLeave(bool forward) override
    {
        note("mayLeave", forward);
        return leavable;
    }
    // Leaves no log entry: UI updates may ask at any time, which would make exact comparisons of
    // the log unstable.
    bool isComplete() override { return complete; }
    // Replaces the validation of child controls altogether; the entry shows whether a button got
    // as far as validating.
    bool Validate() override
    {
        m_log.push_back(m_name + ":validate");
        return valid;
    }

private:
    // For page "a", "mayLeave" and true the entry is "a:mayLeave(1)"; 1 means forward, 0 means
    // back or cancelled.
    void note(const char* what, bool flag) { m_log.push_back(m_name + ":" + what + (flag ? "(1)" : "(0)")); }

    std::vector<std::string>& m_log;
    std::string m_name;
};

// Both links matter: Next follows GetNext, which also decides the Finish label, and Back follows
// GetPrev, which also enables it. Neither page may be null.
void chain(CWizardPageBase* first, CWizardPageBase* second)
{
    first->SetNext(second);
    second->SetPrev(first);
}

class Wizards : public testing::Test
{
protected:
    void TearDown() override
    {
        // The pages are child windows and go with their wizard. wxWidgets delays the deletion of a
        // top-level window, so a wizard may still exist when this loop ends.
        for (CWizard* wizard : m_wizards)
            wizard->Destroy();
        settle();
    }
    CTestWizard* make(long extraStyle = wxWIZARD_EX_HELPBUTTON, const wxString& title = wxS("Wizard"))
    {
        auto* wizard = new CTestWizard(extraStyle, title);
        m_wizards.push_back(wizard);
        return wizard;
    }
    // The wizard owns the page as its parent window, so a test must not delete it. The page keeps
    // a reference to the log.
    CTestPage* page(CWizard* wizard, const char* name) { return new CTestPage(wizard, log, name); }
    bool contains(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    std::vector<std::string> log;
    std::vector<CWizard*> m_wizards;
};

TEST_F(Wizards, NextReadsFinishOnTheLastPageAndTheNextLabelAgainAfterBack)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    CTestPage* last = page(wizard, "b");
    chain(first, last);
    EXPECT_EQ(wizard->getPages().size(), 2u);
    ASSERT_TRUE(wizard->getHelpButton());

    std::vector<wxString> labels;
    // Queued first, then run by the modal loop inside RunWizard. Capturing locals by reference
    // works because RunWizard does not return before the final Cancel click has closed the dialog.
    wxTheApp->CallAfter([&] {
        labels.push_back(wizard->getNextButton()->GetLabel());
        click(wizard->getNextButton());
        labels.push_back(wizard->getNextButton()->GetLabel());
        click(wizard->getBackButton());
        labels.push_back(wizard->getNextButton()->GetLabel());
        EXPECT_EQ(wizard->GetCurrentPage(), first);
        EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
        click(wizard->getCancelButton());
    });
    EXPECT_FALSE(wizard->RunWizard(first));
    EXPECT_EQ(labels, (std::vector<wxString>{wxS("&Next >"), wxS("&Finish"), wxS("&Next >")}));
    // Replaced labels are used from then on.
    wizard->setFinishLabel(wxS("Done"));
    // This wizard has no Finish button, so "Done" is merely stored until ShowPage reaches the last
    // page, while the Next label goes onto its button at once.
    wizard->setNextLabel(wxS("On"));
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), wxS("On"));
    EXPECT_TRUE(wizard->ShowPage(last, true));
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), wxS("Done"));
}

TEST_F(Wizards, AnIncompletePageKeepsNextDisabledAlsoAfterNavigationIsEnabledAgain)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    chain(first, page(wizard, "b"));
    first->complete = false;
    ASSERT_TRUE(wizard->ShowPage(first, true));
    wxButton* next = wizard->getNextButton();
    // Sends by hand the update event that idle processing would send; through it the page's
    // isComplete reaches the button.
    next->UpdateWindowUI();
    EXPECT_FALSE(next->IsEnabled());
    wizard->disableNavigation(false);
    // Enabling the navigation has just enabled the button directly; the update event brings the
    // page's answer back.
    next->UpdateWindowUI();
    EXPECT_FALSE(next->IsEnabled());
    first->complete = true;
    next->UpdateWindowUI();
    EXPECT_TRUE(next->IsEnabled());

    wizard->disableNavigation(true);
    EXPECT_FALSE(next->IsEnabled());
    EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
}

TEST_F(Wizards, TheTitleMarkerFollowsTheModifiedStateUnlessLocked)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    first->setModified(true);
    // Repeating the call adds no second "*", yet onModified is called again, hence the count of 2.
    first->setModified(true);
    EXPECT_EQ(wizard->GetTitle(), wxS("Wizard*"));
    EXPECT_EQ(wizard->modifiedCalls, 2);
    first->setModified(false);
    EXPECT_EQ(wizard->GetTitle(), wxS("Wizard"));
    EXPECT_FALSE(wizard->isModified());

    wizard->lockModified();
    // A change made under a lock is dropped, not postponed: releasing the lock does not bring the
    // marker back.
    first->setModified(true);
    EXPECT_EQ(wizard->GetTitle(), wxS("Wizard"));
    EXPECT_FALSE(wizard->isModified());
    EXPECT_EQ(wizard->unlockModified(), 0);
    // One unlock too many returns -1 but leaves the stored count at 0, so the next suspend and
    // resume pair balances again.
    EXPECT_EQ(wizard->unlockModified(), -1);
    EXPECT_EQ(wizard->getModifiedLockCount(), 0);
    wizard->suspendModified();
    EXPECT_EQ(wizard->resumeModified(), 0);
    first->setModified(true);
    EXPECT_EQ(wizard->GetTitle(), wxS("Wizard*"));

    CTestWizard* untitled = make(wxWIZARD_EX_HELPBUTTON, wxString());
    page(untitled, "c")->setModified(true);
    EXPECT_EQ(untitled->GetTitle(), wxString());
    EXPECT_TRUE(untitled->isModified());
}

TEST_F(Wizards, SizesAndBorderAreFrozenOnceStarted)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    EXPECT_EQ(wizard->GetPageSize(), wxSize(270, 270));
    wizard->SetPageSize(wxSize(300, 280));
    wizard->SetBorder(-5);
    EXPECT_EQ(wizard->GetPageSize(), wxSize(300, 280));
    // FitToPage merges the page into the size set before: the width becomes the larger of 300 and
    // 320.
    first->SetMinSize(wxSize(320, 100));
    wizard->FitToPage(first);
    EXPECT_EQ(wizard->GetPageSize().x, 320);

    // A negative border is refused by the sizer; the wizard lays the page out without one.
    ASSERT_TRUE(wizard->ShowPage(first, true));
    EXPECT_TRUE(wizard->isStarted());
    const wxSize started = wizard->GetPageSize();
    wizard->SetPageSize(wxSize(900, 900));
    wizard->SetBorder(12);
    first->SetMinSize(wxSize(800, 800));
    wizard->FitToPage(first);
    EXPECT_EQ(wizard->GetPageSize(), started);
    // The negative value is kept as it was set, and ShowPage merely lays out with 0 instead. The
    // 12 came after the start and was ignored.
    EXPECT_EQ(wizard->getBorder(), -5);
}

TEST_F(Wizards, PagesInThePageAreaSizeTheWizardToTheLargest)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    CTestPage* second = page(wizard, "b");
    chain(first, second);
    second->SetMinSize(wxSize(400, 310));
    // Adding pages here makes the wizard measure them: the largest width and height among 270x270,
    // 200x100 and 400x310 give 400x310.
    wizard->GetPageAreaSizer()->Add(first);
    wizard->GetPageAreaSizer()->Add(second);
    EXPECT_EQ(wizard->GetPageSize(), wxSize(400, 310));
    ASSERT_TRUE(wizard->ShowPage(first, true));
    EXPECT_TRUE(first->IsShown());
    EXPECT_FALSE(second->IsShown());
    EXPECT_GE(first->GetSize().x, 400);
}

TEST_F(Wizards, CancelObeysTheSwitchAndTheWizardsAnswer)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    wizard->disableCancel(true);
    EXPECT_FALSE(wizard->getCancelButton()->IsEnabled());
    wizard->disableCancel(false);
    EXPECT_TRUE(wizard->getCancelButton()->IsEnabled());

    wizard->allowCancel = false;
    bool stillOpen = false;
    wxTheApp->CallAfter([&] {
        // mayCancel answers false, so the cancel event is vetoed and the modal loop goes on.
        click(wizard->getCancelButton());
        settle();
        stillOpen = wizard->IsModal() && wizard->GetCurrentPage() == first;
        wizard->allowCancel = true;
        click(wizard->getCancelButton());
    });
    EXPECT_FALSE(wizard->RunWizard(first));
    EXPECT_TRUE(stillOpen);
    // The refused attempt leaves no entry, and cancelling does not ask mayLeave. The one
    // "leaving(0)" comes from RunWizard after the modal loop has ended.
    EXPECT_EQ(log, (std::vector<std::string>{"a:entered(1)", "a:leaving(0)"}));
}

TEST_F(Wizards, NextOnTheLastPageAsksThePageAndFinishes)
{
    CTestWizard* wizard = make();
    CTestPage* only = page(wizard, "a");
    wxTheApp->CallAfter([&] { click(wizard->getNextButton()); });
    EXPECT_TRUE(wizard->RunWizard(only));
    // Validation comes before the question to the page. "leaving" appears once, because finishing
    // clears the current page and RunWizard then has none left to report.
    EXPECT_EQ(log, (std::vector<std::string>{"a:entered(1)", "a:validate", "a:mayLeave(1)", "a:leaving(1)"}));
    EXPECT_EQ(wizard->GetCurrentPage(), nullptr);
    EXPECT_FALSE(wizard->RunWizard(nullptr));
}

TEST_F(Wizards, ASeparateFinishButtonEndsAtOnceWithoutValidating)
{
    CTestWizard* wizard = make(wxWIZARD_EX_HELPBUTTON | common::dialog::wx::kWizardExFinishButton);
    CTestPage* first = page(wizard, "a");
    CTestPage* last = page(wizard, "b");
    chain(first, last);
    // An invalid last page would stop Next, so the run can return true only if Finish skips
    // validation.
    last->valid = false;
    ASSERT_TRUE(wizard->getFinishButton());
    bool nextOnLast = true;
    wxTheApp->CallAfter([&] {
        click(wizard->getNextButton());
        nextOnLast = wizard->getNextButton()->IsEnabled();
        click(wizard->getFinishButton());
    });
    EXPECT_TRUE(wizard->RunWizard(first));
    EXPECT_FALSE(nextOnLast);
    EXPECT_FALSE(contains("b:validate"));
    EXPECT_TRUE(contains("b:leaving(1)"));
}

TEST_F(Wizards, APageThatCannotBeLeftStaysBothWays)
{
    CTestWizard* wizard = make();
    CTestPage* first = page(wizard, "a");
    CTestPage* middle = page(wizard, "b");
    chain(first, middle);
    chain(middle, page(wizard, "c"));
    ASSERT_TRUE(wizard->ShowPage(middle, true));
    // The page still validates but refuses to go; each direction asks it with its own flag.
    middle->leavable = false;
    click(wizard->getNextButton());
    EXPECT_EQ(wizard->GetCurrentPage(), middle);
    click(wizard->getBackButton());
    EXPECT_EQ(wizard->GetCurrentPage(), middle);
    EXPECT_TRUE(contains("b:mayLeave(1)"));
    EXPECT_TRUE(contains("b:mayLeave(0)"));
    EXPECT_FALSE(contains("b:leaving(1)"));

    // A page that fails validation stays as well, without being asked.
    middle->leavable = true;
    middle->valid = false;
    // Drops the entries of the earlier clicks, so the exact comparison covers the next one alone.
    log.clear();
    click(wizard->getNextButton());
    EXPECT_EQ(wizard->GetCurrentPage(), middle);
    EXPECT_EQ(log, (std::vector<std::string>{"b:validate"}));
}

} // namespace

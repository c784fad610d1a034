/*
 * Sends notify events through an event hub to listeners that append tag, id and value to one
 * shared journal, so a single string comparison shows who was called, in what order and with what.
 * Events enter the hub either by a direct Dispatch or through a wxEvtHandler that the hub is
 * attached to. The fixture empties the journal before each test. The last test uses no hub and
 * checks a cloned event.
 */
#include <gtest/gtest.h>

#include <string>

#include <wx/frame.h>

#include "graphics/editor/event_hub.h"

using namespace graphics::components;

namespace {

// One string for all listeners, because separate ones would lose the order of calls between them.
std::string g_journal;

class CListener : public wxEvtHandler
{
public:
    explicit CListener(std::string tag) : m_tag(std::move(tag)) {}
    void OnNotify(CNotifyEvent& event)
    {
        g_journal += m_tag + ":" + std::to_string(event.GetId()) + ":" + std::to_string(event.GetValue()) + " ";
    }

private:
    std::string m_tag;
};

class EventHubs : public testing::Test
{
protected:
    void SetUp() override { g_journal.clear(); }
};

TEST_F(EventHubs, EntriesAreCalledInConnectionOrderForTheirIds)
{
    peru::P<CCustomEventHub> hub = CreateCustomEventHub();
    CNotifyEvent unheard;
    hub->Dispatch(unheard);
    EXPECT_EQ(g_journal, "");

    CListener first("first"), second("second");
    hub->Connect(&CListener::OnNotify, &first);
    hub->Connect(&CListener::OnNotify, &second);
    EXPECT_EQ(hub->GetEntryCount(), 2);
    CNotifyEvent added(0, 1234);
    hub->Dispatch(added);
    // Mouse-hub events carry the control's command id: entries of id -1 hear every id.
    CNotifyEvent pressed(17, 5);
    hub->Dispatch(pressed);
    EXPECT_EQ(g_journal, "first:0:1234 second:0:1234 first:17:5 second:17:5 ");
    EXPECT_EQ(added.GetEventType(), wxEVT_NULL);
    EXPECT_EQ(added.GetExtra(), 0);
}

TEST_F(EventHubs, ADestroyedTargetIsSkipped)
{
    peru::P<CCustomEventHub> hub = CreateCustomEventHub();
    CListener kept("kept");
    {
        // Connected first and destroyed at the end of this block while the hub lives on, so the
        // dispatch has to get past the dead entry to reach the other one.
        CListener gone("gone");
        hub->Connect(&CListener::OnNotify, &gone);
        hub->Connect(&CListener::OnNotify, &kept);
    }
    CNotifyEvent event;
    hub->Dispatch(event);
    EXPECT_EQ(g_journal, "kept:0:0 ");
}

// A hub on a window relays the window's events of its type to entries of its id.
class CRelayHub : public CEventHub
{
public:
    CRelayHub(wxEventType type, wxEvtHandler* window) : CEventHub(type, window) {}
    using CEventHub::SetId;
};

wxDEFINE_EVENT(TEST_NOTIFY, CNotifyEvent);

TEST_F(EventHubs, AHubOnAWindowRelaysItsEventsOnce)
{
    wxEvtHandler window;
    CListener listener("relayed");
    {
        peru::P<CRelayHub> hub = peru::adoptPtr(new CRelayHub(TEST_NOTIFY, &window));
        hub->Connect(&CListener::OnNotify, &listener);
        hub->Connect(&CListener::OnNotify, &listener);
        CNotifyEvent event(3, 9);
        // ProcessEvent picks handlers by event type, and an event built from id and value alone
        // has wxEVT_NULL, so without this line the hub would not be reached.
        event.SetEventType(TEST_NOTIFY);
        window.ProcessEvent(event);
        // Two entries, but the window's events are connected once.
        EXPECT_EQ(g_journal, "relayed:3:9 relayed:3:9 ");
    }
    // The hub is gone: the window no longer calls into it.
    g_journal.clear();
    CNotifyEvent event(3, 9);
    event.SetEventType(TEST_NOTIFY);
    window.ProcessEvent(event);
    EXPECT_EQ(g_journal, "");
}

TEST_F(EventHubs, AnEntryOfASpecificIdHearsOnlyThatId)
{
    peru::P<CRelayHub> hub = peru::adoptPtr(new CRelayHub(0, nullptr));
    CListener any("any"), only("only");
    hub->Connect(&CListener::OnNotify, &any);
    // The id applies to entries connected from here on; the earlier one keeps -1. Id 17 therefore
    // reaches both listeners, while 18 reaches the first alone.
    hub->SetId(17);
    hub->Connect(&CListener::OnNotify, &only);
    for (int id : {17, 18}) {
        CNotifyEvent event(id);
        hub->Dispatch(event);
    }
    EXPECT_EQ(g_journal, "any:17:0 only:17:0 any:18:0 ");
}

TEST_F(EventHubs, ClonedEventsKeepTheirValues)
{
    CNotifyEvent event(4, 77, 2);
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto* notify = dynamic_cast<CNotifyEvent*>(copy.get());
    // Stops the test here if the clone lost its class, before the null pointer is used below.
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->GetValue(), 77);
    EXPECT_EQ(notify->GetExtra(), 2);
    EXPECT_EQ(notify->GetId(), 4);
}

} // namespace

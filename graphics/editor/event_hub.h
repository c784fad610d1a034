#pragma once
// Event hubs: the editor and the view announce changes to any number of windows by calling the
// connected handlers synchronously, in connection order. A hub may also relay the wx events of a
// source window to its entries.
#include <map>
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/weakref.h>

#include "framework/core/object/object.h"

namespace graphics::components {

// Never queued: handlers get it straight from the hub that fires it.
class CNotifyEvent : public wxEvent
{
public:
    explicit CNotifyEvent(int id = 0, wxIntPtr value = 0, int extra = 0)
        : wxEvent(id, wxEVT_NULL), m_extra(extra), m_value(value)
    {}
    wxEvent* Clone() const override { return new CNotifyEvent(*this); }

    int GetExtra() const { return m_extra; }
    void SetExtra(int extra) { m_extra = extra; }
    wxIntPtr GetValue() const { return m_value; }
    void SetValue(wxIntPtr value) { m_value = value; }

private:
    int m_extra;
    wxIntPtr m_value;
};

template <class Event> class CEventHubBase : public peru::CObject
{
public:
    using Handler = void (wxEvtHandler::*)(Event&);

    // An event type of 0 or below relays nothing from the window.
    CEventHubBase(wxEventType eventType, wxEvtHandler* window)
        : m_window(window), m_connector(std::make_unique<CHubConnector>(this))
    {
        if (eventType > 0)
            m_eventTypes.push_back(eventType);
    }
    ~CEventHubBase() override
    {
        // The window may outlive the hub: it must not call into a destroyed connector.
        if (m_window) {
            for (const auto& [id, connected] : m_connected)
                for (wxEventType type : m_eventTypes)
                    m_window->Unbind(wxEventTypeTag<wxEvent>(type), &CHubConnector::OnEvent, m_connector.get(), id, id);
        }
    }

    // Entries are never removed; a target destroyed meanwhile is skipped.
    template <class Target> void Connect(void (Target::*handler)(Event&), Target* target)
    {
        ConnectWindow();
        m_entries.push_back(Entry{static_cast<Handler>(handler), wxWeakRef<wxEvtHandler>(target), m_id});
    }
    void ConnectWindow()
    {
        if (!m_window || m_connected[m_id])
            return;
        for (wxEventType type : m_eventTypes)
            m_window->Bind(wxEventTypeTag<wxEvent>(type), &CHubConnector::OnEvent, m_connector.get(), m_id, m_id);
        m_connected[m_id] = true;
    }
    // Every entry whose id is the event's or -1, in connection order.
    void Dispatch(Event& event)
    {
        // By index: a handler may connect further entries (they are not called this time).
        const std::size_t count = m_entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Entry entry = m_entries[i];
            wxEvtHandler* target = entry.target.get();
            if (entry.handler && target && (entry.id == -1 || entry.id == event.GetId()))
                (target->*entry.handler)(event);
        }
    }
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }

protected:
    // The id entries connected from now on answer to, and under which the window's events are
    // connected; -1 is every id.
    void SetId(int id) { m_id = id; }

private:
    class CHubConnector : public wxEvtHandler
    {
    public:
        explicit CHubConnector(CEventHubBase* hub) : m_hub(hub) {}
        void OnEvent(wxEvent& event)
        {
            if (auto* typed = dynamic_cast<Event*>(&event))
                m_hub->Dispatch(*typed);
            else
                event.Skip();
        }

    private:
        CEventHubBase* m_hub;
    };
    struct Entry
    {
        Handler handler;
        wxWeakRef<wxEvtHandler> target;
        int id;
    };

    wxWeakRef<wxEvtHandler> m_window;
    std::vector<Entry> m_entries;
    std::vector<wxEventType> m_eventTypes;
    int m_id = -1;
    std::map<int, bool> m_connected;
    std::unique_ptr<CHubConnector> m_connector;
};

class CEventHub : public CEventHubBase<CNotifyEvent>
{
public:
    using CEventHubBase::CEventHubBase;
};

// A hub without a source window, fired only by code.
class CCustomEventHub : public CEventHub
{
public:
    CCustomEventHub() : CEventHub(0, nullptr) {}
};

peru::P<CCustomEventHub> CreateCustomEventHub();

} // namespace graphics::components

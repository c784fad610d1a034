#include "framework/core/toolkit/close_stand_in.h"

#include <algorithm>
#include <dlfcn.h>
#include <vector>

#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace peru {

namespace {

struct HeldClose
{
    const CCloseStandIn* owner;
    // Turns null when the window is destroyed, so an entry may outlive its window.
    wxWeakRef<wxTopLevelWindow> window;
};

// Newest last.
std::vector<HeldClose>& heldCloses()
{
    static std::vector<HeldClose> list;
    return list;
}

// The toolkit's own symbols, already loaded with it: no development headers needed.
struct ToolkitCloseCalls
{
    unsigned long (*connect)(void* instance, const char* signal, void (*handler)(), void* data, void* destroyData,
                             int flags) = nullptr;
    void* (*getData)(void* object, const char* key) = nullptr;
    void (*setData)(void* object, const char* key, void* data) = nullptr;
    bool found() const { return connect && getData && setData; }
};

const ToolkitCloseCalls& closeCalls()
{
    static const ToolkitCloseCalls calls = [] {
        ToolkitCloseCalls found;
        found.connect = reinterpret_cast<decltype(found.connect)>(::dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
        found.getData = reinterpret_cast<decltype(found.getData)>(::dlsym(RTLD_DEFAULT, "g_object_get_data"));
        found.setData = reinterpret_cast<decltype(found.setData)>(::dlsym(RTLD_DEFAULT, "g_object_set_data"));
        return found;
    }();
    return calls;
}

constexpr int kToolkitDeleteEvent = 0;
constexpr const char* kConnectedMark = "lumetta-close-stand-in";

// The widget's "event" comes before its "delete-event", whose handler drops the close of a disabled window.
int onWindowEvent(void* widget, void* event, void*)
{
    // The toolkit's event begins with its int type, so this much can be read without its headers.
    if (!event || *static_cast<const int*>(event) != kToolkitDeleteEvent)
        return 0;
    std::vector<HeldClose>& list = heldCloses();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        wxTopLevelWindow* window = it->window.get();
        if (!window || window->GetHandle() != widget || window->IsBeingDeleted())
            continue;
        window->Close();
        // Marks the event as handled, so the toolkit's own delete-event does not follow the Close.
        return 1;
    }
    return 0;
}

} // namespace

CCloseStandIn::CCloseStandIn(wxTopLevelWindow& window)
{
    const ToolkitCloseCalls& calls = closeCalls();
    if (void* widget = window.GetHandle(); widget && calls.found() && !calls.getData(widget, kConnectedMark)) {
        calls.connect(widget, "event", reinterpret_cast<void (*)()>(&onWindowEvent), nullptr, nullptr, 0);
        calls.setData(widget, kConnectedMark, widget);
    }
    heldCloses().push_back({this, &window});
}

CCloseStandIn::~CCloseStandIn()
{
    std::vector<HeldClose>& list = heldCloses();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const HeldClose& entry) { return entry.owner == this; }),
               list.end());
}

} // namespace peru

#include "framework/core/toolkit/key_stand_in.h"

#include <algorithm>
#include <dlfcn.h>
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

namespace peru {

namespace {

struct StandIn
{
    const CKeyStandIn* owner;
    wxWeakRef<wxWindow> disabled;
    wxWeakRef<wxWindow> taker;
};

// Newest last: the innermost work's progress takes the keys.
std::vector<StandIn>& standIns()
{
    static std::vector<StandIn> list;
    return list;
}

// The head of the toolkit's key event, as it lays it out: the part the stand-in reads.
struct KeyEventHead
{
    int type;
    void* window;
    signed char sendEvent;
    unsigned time;
    unsigned state;
    unsigned keyval;
    int length;
    char* string;
    unsigned short hardwareKeycode;
};
constexpr int kKeyPress = 8;
constexpr int kKeyRelease = 9;

// The keys whose press went to a progress, until their release: the release goes where the press went, even once the
// window the key was typed into is enabled again, and is dropped once that progress is gone.
struct HandedKey
{
    unsigned short keycode;
    wxWeakRef<wxWindow> taker;
};

std::vector<HandedKey>& handedKeys()
{
    static std::vector<HandedKey> keys;
    return keys;
}

bool takesKeys(const ToolkitKeyCalls& toolkit, wxWindow* taker)
{
    return taker && !taker->IsBeingDeleted() && taker->IsShown() && taker->GetHandle() &&
           toolkit.sensitive(taker->GetHandle());
}

int handKeyOn(void* grabWidget, void* event, void*)
{
    const ToolkitKeyCalls& toolkit = toolkitKeyCalls();
    if (!toolkit.found() || !event)
        return 0;
    const auto& key = *static_cast<const KeyEventHead*>(event);
    std::vector<HandedKey>& handed = handedKeys();
    const auto held = std::find_if(handed.begin(), handed.end(),
                                   [&key](const HandedKey& entry) { return entry.keycode == key.hardwareKeycode; });
    if (held != handed.end()) {
        wxWindow* taker = held->taker.get();
        handed.erase(held);
        if (key.type == kKeyRelease) {
            if (takesKeys(toolkit, taker))
                toolkit.send(taker->GetHandle(), event);
            return 1;
        }
        // A key held down repeats its press: it goes where a press goes now.
    }
    const std::vector<StandIn>& list = standIns();
    if (list.empty() || !grabWidget || key.type != kKeyPress)
        return 0;
    void* target = toolkit.toplevelOf(grabWidget);
    if (!target || toolkit.sensitive(target))
        return 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        wxWindow* disabled = it->disabled.get();
        wxWindow* taker = it->taker.get();
        if (!disabled || disabled->GetHandle() != target)
            continue;
        if (!takesKeys(toolkit, taker))
            return 0;
        handed.push_back({key.hardwareKeycode, taker});
        toolkit.send(taker->GetHandle(), event);
        return 1;
    }
    return 0;
}

} // namespace

const ToolkitKeyCalls& toolkitKeyCalls()
{
    static const ToolkitKeyCalls calls = [] {
        ToolkitKeyCalls found;
        found.toplevelOf = reinterpret_cast<void* (*)(void*)>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
        found.sensitive = reinterpret_cast<int (*)(void*)>(::dlsym(RTLD_DEFAULT, "gtk_widget_is_sensitive"));
        found.send = reinterpret_cast<int (*)(void*, void*)>(::dlsym(RTLD_DEFAULT, "gtk_widget_event"));
        found.focusOf = reinterpret_cast<void* (*)(void*)>(::dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
        return found;
    }();
    return calls;
}

bool installKeySnooper(KeySnooper snooper)
{
    using Install = unsigned (*)(KeySnooper, void*);
    static std::vector<KeySnooper> installed;
    if (std::find(installed.begin(), installed.end(), snooper) != installed.end())
        return true;
    const auto install = reinterpret_cast<Install>(::dlsym(RTLD_DEFAULT, "gtk_key_snooper_install"));
    if (!install || install(snooper, nullptr) == 0)
        return false;
    installed.push_back(snooper);
    return true;
}

CKeyStandIn::CKeyStandIn(wxWindow& disabled, wxWindow& taker)
{
    installKeySnooper(&handKeyOn);
    standIns().push_back({this, &disabled, &taker});
}

CKeyStandIn::~CKeyStandIn()
{
    std::vector<StandIn>& list = standIns();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const StandIn& entry) { return entry.owner == this; }),
               list.end());
}

} // namespace peru

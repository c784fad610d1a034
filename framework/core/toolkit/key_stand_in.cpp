#include "framework/core/toolkit/key_stand_in.h"

#include <algorithm>
#include <dlfcn.h>
#include <optional>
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

// Where a stand-in's work ended, by the X server's clock, per window it stood in for. A key typed into the window
// while the work held it may reach the program only after the work's end (it waited in the connection while the
// window's thread was busy): by its time, it is still one typed during the work.
struct EndedWork
{
    wxWeakRef<wxWindow> window;
    unsigned serverTime;
};

std::vector<EndedWork>& endedWorks()
{
    static std::vector<EndedWork> ended;
    return ended;
}

// The X server's time now; none where the toolkit cannot be asked.
std::optional<unsigned> serverTimeOf(wxWindow& window)
{
    using GetWindow = void* (*)(void*);
    using ServerTime = unsigned (*)(void*);
    static const auto getWindow = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto serverTime = reinterpret_cast<ServerTime>(::dlsym(RTLD_DEFAULT, "gdk_x11_get_server_time"));
    void* native = getWindow && serverTime && window.GetHandle() ? getWindow(window.GetHandle()) : nullptr;
    if (!native)
        return std::nullopt;
    return serverTime(native);
}

// Ctrl+Q, the program's Quit, acts whenever it was typed.
bool isQuit(const KeyEventHead& key)
{
    constexpr unsigned kControlMask = 1u << 2;
    constexpr unsigned kLowerQ = 0x071, kUpperQ = 0x051;
    return (key.state & kControlMask) != 0 && (key.keyval == kLowerQ || key.keyval == kUpperQ);
}

// Whether the press was typed into the top-level widget before a work that held it ended.
bool typedDuringEndedWork(const KeyEventHead& key, void* target)
{
    std::vector<EndedWork>& ended = endedWorks();
    ended.erase(std::remove_if(ended.begin(), ended.end(), [](const EndedWork& work) { return !work.window; }),
                ended.end());
    for (const EndedWork& work : ended)
        // The server's clock wraps after some 49 days: the difference tells which came first. A key of the very
        // millisecond the work ended counts as typed during it.
        if (work.window->GetHandle() == target && static_cast<int>(work.serverTime - key.time) >= 0)
            return true;
    return false;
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
    if (!grabWidget || key.type != kKeyPress)
        return 0;
    void* target = toolkit.toplevelOf(grabWidget);
    if (!target)
        return 0;
    if (!isQuit(key) && typedDuringEndedWork(key, target)) {
        // Dropped, and its release with it.
        handed.push_back({key.hardwareKeycode, nullptr});
        return 1;
    }
    const std::vector<StandIn>& list = standIns();
    if (list.empty() || toolkit.sensitive(target))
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
    for (const StandIn& entry : list)
        if (wxWindow* disabled = entry.disabled.get(); entry.owner == this && disabled)
            if (const std::optional<unsigned> now = serverTimeOf(*disabled)) {
                std::vector<EndedWork>& ended = endedWorks();
                const auto same = std::find_if(ended.begin(), ended.end(),
                                               [disabled](const EndedWork& work) { return work.window == disabled; });
                if (same != ended.end())
                    same->serverTime = *now;
                else
                    ended.push_back({disabled, *now});
            }
    list.erase(std::remove_if(list.begin(), list.end(), [this](const StandIn& entry) { return entry.owner == this; }),
               list.end());
}

} // namespace peru

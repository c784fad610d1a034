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

int handKeyOn(void* grabWidget, void* event, void*)
{
    const ToolkitKeyCalls& toolkit = toolkitKeyCalls();
    const auto sensitive = toolkit.sensitive;
    const auto send = toolkit.send;
    const std::vector<StandIn>& list = standIns();
    if (list.empty() || !toolkit.found() || !grabWidget)
        return 0;
    void* target = toolkit.toplevelOf(grabWidget);
    if (!target || sensitive(target))
        return 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        wxWindow* disabled = it->disabled.get();
        wxWindow* taker = it->taker.get();
        if (!disabled || disabled->GetHandle() != target)
            continue;
        if (!taker || taker->IsBeingDeleted() || !taker->IsShown() || !taker->GetHandle() ||
            !sensitive(taker->GetHandle()))
            return 0;
        send(taker->GetHandle(), event);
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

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

// The toolkit's key snooper sees every key before a disabled window drops it. The toolkit is reached through the
// symbols the program already has loaded, so no development headers of it are needed.
int handKeyOn(void* grabWidget, void* event, void*)
{
    using Widget = void* (*)(void*);
    using Test = int (*)(void*);
    using Send = int (*)(void*, void*);
    static const auto toplevelOf = reinterpret_cast<Widget>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
    static const auto sensitive = reinterpret_cast<Test>(::dlsym(RTLD_DEFAULT, "gtk_widget_is_sensitive"));
    static const auto send = reinterpret_cast<Send>(::dlsym(RTLD_DEFAULT, "gtk_widget_event"));
    const std::vector<StandIn>& list = standIns();
    if (list.empty() || !toplevelOf || !sensitive || !send || !grabWidget)
        return 0;
    void* target = toplevelOf(grabWidget);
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

void installKeySnooper()
{
    using Snooper = int (*)(void*, void*, void*);
    using Install = unsigned (*)(Snooper, void*);
    static const bool installed = [] {
        const auto install = reinterpret_cast<Install>(::dlsym(RTLD_DEFAULT, "gtk_key_snooper_install"));
        return install && install(&handKeyOn, nullptr) != 0;
    }();
    (void)installed;
}

} // namespace

CKeyStandIn::CKeyStandIn(wxWindow& disabled, wxWindow& taker)
{
    installKeySnooper();
    standIns().push_back({this, &disabled, &taker});
}

CKeyStandIn::~CKeyStandIn()
{
    std::vector<StandIn>& list = standIns();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const StandIn& entry) { return entry.owner == this; }),
               list.end());
}

} // namespace peru

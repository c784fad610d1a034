#include "framework/core/error/error_hooks.h"

#include <atomic>

#include "framework/core/io/uri.h"

namespace peru {

namespace {
String defaultLocalize(const String&, const String& defaultText)
{
    return defaultText;
}

String defaultUriToText(IURI* uri)
{
    return uri ? uri->toString() : String::null();
}

std::atomic<LocalizeHook> g_localize{&defaultLocalize};
std::atomic<UriToTextHook> g_uriToText{&defaultUriToText};
} // namespace

void setLocalizeHook(LocalizeHook hook) noexcept
{
    g_localize.store(hook ? hook : &defaultLocalize);
}

LocalizeHook getLocalizeHook() noexcept
{
    return g_localize.load();
}

void setUriToTextHook(UriToTextHook hook) noexcept
{
    g_uriToText.store(hook ? hook : &defaultUriToText);
}

UriToTextHook getUriToTextHook() noexcept
{
    return g_uriToText.load();
}

String localize(const String& key, const String& defaultText)
{
    return g_localize.load()(key, defaultText);
}

String uriToText(IURI* uri)
{
    return g_uriToText.load()(uri);
}

String replacePlaceholder(const String& text, const char* what, const String& by)
{
    String result;
    text.replaceTo(result, String(what), by);
    return result;
}

} // namespace peru

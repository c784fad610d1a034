#pragma once
// Two services the error texts need before the services that own them exist: the string
// localizer and the system's URI-to-path conversion. Both are plain function pointers that those
// services install when they start; until then the English default and the URI's own text serve.
#include "framework/core/object/object.h"

namespace peru {

struct IURI;

// (key, English default) -> the text for the current language.
using LocalizeHook = String (*)(const String& key, const String& defaultText);
// URI -> its native file path, or its own text when it is not a local file.
using UriToTextHook = String (*)(IURI* uri);

// A null hook restores the default.
void setLocalizeHook(LocalizeHook hook) noexcept;
LocalizeHook getLocalizeHook() noexcept;
void setUriToTextHook(UriToTextHook hook) noexcept;
UriToTextHook getUriToTextHook() noexcept;

// The visible text for a dotted key, or the English default when the language has none.
String localize(const String& key, const String& defaultText);
// The URI as the error texts show it (the system's native path for a local file).
String uriToText(IURI* uri);
// The text with every `what` (a placeholder such as "%FILE%") replaced by `by`.
String replacePlaceholder(const String& text, const char* what, const String& by);

} // namespace peru

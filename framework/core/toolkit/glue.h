#pragma once
// Localized texts, paths and URIs between the framework's types and the toolkit's.
#include <vector>
#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/text/string.h"

namespace peru {

// The text for the current language, or the default when the key has none.
void localizeInto(String& out, const String& key, const String& defaultText);
wxString localizeWx(const String& key, const String& defaultText);
// The native path of a "file" URI text; empty for any other URI.
wxString uriTextToPathWx(const wxString& uriText);
wxString pathToURIWxString(const wxString& path);
// Makes the toolkit turn file names into text and back as the program does (native_path.h),
// whatever the locale or G_FILENAME_ENCODING says; runs once the toolkit has started.
void useNativePathConversion();

} // namespace peru

namespace med {

// A backslash is an ordinary name character here, so paths are returned as they are.
wxString toForwardSlashPath(const wxString& path);
// Every "/" as "\" (the form relative effect paths are written in).
wxString toBackslashPath(const wxString& path);
// 'app.log' gives 'app.1.log'; without an extension the name followed by ".1.".
wxFileName makeBackupFileName(const wxFileName& file);
// count values: from, then each previous one plus (to - from) / count; `to` itself is not included.
void fillLinearSteps(double from, double to, int count, std::vector<double>& out);

} // namespace med

namespace graphics::components {

// The text stored under "id:" + text in the language packs, else the text itself.
wxString translateText(const char* text);

} // namespace graphics::components

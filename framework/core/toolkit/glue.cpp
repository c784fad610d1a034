#include "framework/core/toolkit/glue.h"

#include <wx/strconv.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/io/uri.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"

namespace peru {

void localizeInto(String& out, const String& key, const String& defaultText)
{
    out = localize(key, defaultText);
}

wxString localizeWx(const String& key, const String& defaultText)
{
    return toWxString(localize(key, defaultText));
}

wxString uriTextToPathWx(const wxString& uriText)
{
    String path;
    uriToPathViaSystem(path, parseURI(fromWxString(uriText)), false);
    return toWxString(path);
}

wxString pathToURIWxString(const wxString& path)
{
    // A project's writers name each picture twice in a row (its entry and its render description): the last
    // conversion is kept, on each thread.
    thread_local wxString lastPath;
    thread_local wxString lastUri;
    if (!path.empty() && path == lastPath)
        return lastUri;
    P<IURI> uri = pathToURIViaSystem(fromWxString(path));
    wxString converted = uri ? toWxString(uri->toString()) : wxString();
    lastPath = path;
    lastUri = converted;
    return converted;
}

void useNativePathConversion()
{
    // Invalid bytes become U+100000 + byte and go back as themselves: the same mapping as ours.
    static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &conversion;
}

} // namespace peru

namespace med {

wxString toForwardSlashPath(const wxString& path)
{
    return path;
}

wxString toBackslashPath(const wxString& path)
{
    wxString out = path;
    out.Replace(wxT("/"), wxT("\\"));
    return out;
}

wxFileName makeBackupFileName(const wxFileName& file)
{
    wxFileName backup = file;
    backup.SetFullName(file.GetName() + wxT(".1.") + file.GetExt());
    return backup;
}

void fillLinearSteps(double from, double to, int count, std::vector<double>& out)
{
    out.clear();
    if (count <= 0)
        return;
    const double step = (to - from) / count;
    double value = from;
    for (int i = 0; i < count; ++i) {
        out.push_back(value);
        value += step;
    }
}

} // namespace med

namespace graphics::components {

wxString translateText(const char* text)
{
    const peru::String original = peru::fromWxString(wxString::FromUTF8(text ? text : ""));
    return peru::localizeWx(peru::String("id:") + original, original);
}

} // namespace graphics::components

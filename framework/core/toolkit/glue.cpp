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

namespace {

// An absolute path the URI carries as it stands: letters, digits, "-", "_", "." and "/", without empty, "." or ".."
// parts. A long project's save spent most of its printing of the items on this conversion.
bool isPlainAbsolutePath(const wxString& path)
{
    if (path.length() < 2 || path[0] != '/' || path.Last() == '/')
        return false;
    // The length of the part so far, and how many of its characters are dots.
    std::size_t part = 0, dots = 0;
    for (std::size_t i = 1; i <= path.length(); ++i) {
        const wxUniChar c = i < path.length() ? path[i] : wxUniChar('/');
        if (c == '/') {
            if (part == 0 || (dots == part && part <= 2))
                return false;
            part = dots = 0;
            continue;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain)
            return false;
        ++part;
        if (c == '.')
            ++dots;
    }
    return true;
}

} // namespace

wxString pathToURIWxString(const wxString& path)
{
    // A project's writers name each picture twice in a row (its entry and its render description): the last
    // conversion is kept, on each thread.
    thread_local wxString lastPath;
    thread_local wxString lastUri;
    if (!path.empty() && path == lastPath)
        return lastUri;
    if (isPlainAbsolutePath(path))
        return wxS("file://") + path;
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

/*
 * Corrects a typed target path by rewriting its characters and completing a relative one, and
 * separately tests whether a file name can be used as a target.
 */
#include "app/production/valid_file_name.h"

#include <wx/utils.h>

#include "app/shell/movie_editor_app.h"

namespace med {

bool makeValidFileName(const wxString& text, const wxFileName& lastFolder, wxFileName& out)
{
    wxString path;
    path.reserve(text.length());
    for (const wxUniChar c : text)
        if (c != '/' || path.empty() || path.Last() != '/')
            path += c;

    // Only the part after the last slash is altered; folder names keep their characters. With the
    // folder "/home/x", "a//b:c" becomes "/home/x/a/b_c" and the result is false.
    const size_t nameStart = path.rfind('/') == wxString::npos ? 0 : path.rfind('/') + 1;
    for (size_t i = nameStart; i < path.length(); ++i) {
        const wxUniChar c = path[i];
        if (c == '<' || c == '>' || c == '?' || c == '"' || c == '|' || c == ':')
            path[i] = '_';
    }

    if (!path.StartsWith(wxS("/"))) {
        wxString folder = lastFolder.GetPath();
        if (folder.empty())
            folder = wxGetHomeDir();
        if (!folder.EndsWith(wxS("/")))
            folder += '/';
        path = folder + path;
    }
    out.Assign(path);
    return path == text;
}

bool makeValidFileName(const wxString& text, wxFileName& out)
{
    // Without an application the empty wxFileName has an empty path, which leads to the home
    // folder.
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    return makeValidFileName(text, app ? app->getLastEncodedFileSaveDir() : wxFileName(), out);
}

bool isValidTargetFileName(const wxFileName& file)
{
    const wxString name = file.GetFullName();
    if (!file.IsOk() || name.empty() || name == wxS(".") || name == wxS(".."))
        return false;
    return name.find_first_of(wxS("*?\\")) == wxString::npos;
}

} // namespace med

#pragma once
// The application object of the list tests: program folders of its own under the test's temporary
// folder, with the skin folder the lists read their modules from.
#include <string>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "app/shell/movie_editor_app.h"

namespace creditstest {

inline wxFileName programFolder()
{
    return wxFileName::DirName(wxFileName::GetTempDir() + wxT("/credits-program"));
}

// The folders the application object insists on, made once; the skin folder's modules file is
// replaced by the given text (or removed for an empty one).
inline void useSkinModules(const std::string& xml)
{
    const wxFileName root = programFolder();
    for (const char* sub : {"skins/default", "animations", "profile", "filter", "lang", "themes"})
        wxFileName::Mkdir(root.GetPath() + wxT("/") + wxString::FromUTF8(sub), 0700, wxPATH_MKDIR_FULL);
    med::getMovieEditorApp()->formFolders(root);
    wxFileName file = med::getMovieEditorApp()->getSkinFolder();
    file.SetFullName(wxT("creditsmodules.xml"));
    if (xml.empty()) {
        if (file.FileExists())
            wxRemoveFile(file.GetFullPath());
        return;
    }
    wxFFile out(file.GetFullPath(), wxT("wb"));
    out.Write(xml.data(), xml.size());
}

// Sets the production's aspect for one test and restores 16:9 after it.
class AspectScope
{
public:
    explicit AspectScope(int kind) { med::getMovieEditorApp()->setAspectRatio(kind); }
    ~AspectScope() { med::getMovieEditorApp()->setAspectRatio(1); }
};

} // namespace creditstest

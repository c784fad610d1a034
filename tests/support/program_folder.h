#pragma once
// A private program folder for window tests: the folders the application object expects, with skins linked to
// the ones drawn beside the test program at build time. Header only: the toolkit and the application object
// come with the test program that includes it.
#include <initializer_list>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/shell/movie_editor_app.h"

namespace testsupport {

// Forms the application's folders on a new program folder and answers its path; empty when a skin could not
// be linked.
inline wxString formProgramFolderWithBuiltSkin(std::initializer_list<const char*> skins = {"default"})
{
    const wxString program = wxFileName::CreateTempFileName(wxS("program"));
    wxRemoveFile(program);
    for (const char* folder : {"", "/skins", "/animations", "/profile", "/filter", "/lang", "/themes"})
        wxFileName::Mkdir(program + wxString::FromUTF8(folder));
    const wxString built = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/");
    for (const char* skin : skins) {
        if (symlink((built + skin).utf8_str(), (program + wxS("/skins/") + skin).utf8_str()) != 0)
            return wxString();
    }
    med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
    return program;
}

} // namespace testsupport

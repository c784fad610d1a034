#pragma once
// A private program folder for window tests: the folders the application object expects, with the default
// skin linked to the one drawn beside the test program at build time. Header only: the toolkit and the
// application object come with the test program that includes it.
#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/shell/movie_editor_app.h"

namespace testsupport {

// Forms the application's folders on a new program folder; false when the skin could not be linked.
inline bool formProgramFolderWithBuiltSkin()
{
    const wxString program = wxFileName::CreateTempFileName(wxS("program"));
    wxRemoveFile(program);
    for (const char* folder : {"", "/skins", "/animations", "/profile", "/filter", "/lang", "/themes"})
        wxFileName::Mkdir(program + wxString::FromUTF8(folder));
    const wxString skin = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default");
    if (symlink(skin.utf8_str(), (program + wxS("/skins/default")).utf8_str()) != 0)
        return false;
    med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
    return true;
}

} // namespace testsupport

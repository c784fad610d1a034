#pragma once
// A private program folder for window tests: the folders the application object expects, with skins linked to
// the ones drawn beside the test program at build time. Header only: the toolkit and the application object
// come with the test program that includes it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/shell/movie_editor_app.h"

namespace testsupport {

// Forms the application's folders on a new program folder and answers its path; empty when a skin could not
// be linked. The preview's skin is always linked: the preview context, made anew from these folders, takes its
// pictures from it.
inline wxString formProgramFolderWithBuiltSkin(std::initializer_list<const char*> skins = {"default"})
{
    const wxString program = wxFileName::CreateTempFileName(wxS("program"));
    wxRemoveFile(program);
    for (const char* folder : {"", "/skins", "/animations", "/profile", "/filter", "/lang", "/themes"})
        wxFileName::Mkdir(program + wxString::FromUTF8(folder));
    const wxString built = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/");
    std::vector<std::string> linked(skins.begin(), skins.end());
    if (std::find(linked.begin(), linked.end(), "wxpreview") == linked.end())
        linked.push_back("wxpreview");
    for (const std::string& skin : linked) {
        const wxString name = wxString::FromUTF8(skin);
        if (symlink((built + name).utf8_str(), (program + wxS("/skins/") + name).utf8_str()) != 0)
            return wxString();
    }
    med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
    // A preview context made before took the folders formed before.
    med::getMovieEditorApp()->setService(med::AppService::previewContext, peru::P<peru::IBase>());
    return program;
}

} // namespace testsupport

#pragma once
// A private program folder for window tests: the folders the program expects, with skins linked to the ones drawn
// beside the test program at build time. Header only: the toolkit comes with the test program that includes it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace testsupport {

// A new program folder with the folders the program expects; empty when a skin could not be linked. The preview's
// skin is always linked: a preview context made from these folders takes its pictures from it.
inline wxString makeProgramFolderWithBuiltSkin(std::initializer_list<const char*> skins = {"default"})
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
    return program;
}

} // namespace testsupport

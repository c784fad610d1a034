#pragma once
// A private program folder for window tests, formed as the application object's folders (see
// built_skin_folder.h). Header only: the toolkit and the application object come with the test program that
// includes it.
#include <initializer_list>

#include <wx/filename.h>

#include "app/shell/movie_editor_app.h"
#include "tests/support/built_skin_folder.h"

namespace testsupport {

// Forms the application's folders on a new program folder and answers its path; empty when a skin could not
// be linked.
inline wxString formProgramFolderWithBuiltSkin(std::initializer_list<const char*> skins = {"default"})
{
    const wxString program = makeProgramFolderWithBuiltSkin(skins);
    if (program.empty())
        return program;
    med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
    // A preview context made before took the folders formed before.
    med::getMovieEditorApp()->setService(med::AppService::previewContext, peru::P<peru::IBase>());
    return program;
}

} // namespace testsupport

#pragma once
// The program folder of the project file window tests: the built skins, and a descriptor catalogue with
// every dedicated transition and filter the show's render description needs, plus one general transition.
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "engine/tests/media_gen/media_gen.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "tests/support/program_folder.h"

namespace project_file_test {

inline void writeDescriptor(const wxString& path, const std::string& text)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream(path.utf8_string()) << text;
}

// The descriptors of the catalogue under the folder's "animations" and "filter": the dedicated ones, "crossfade"
// and a general transition of each of the other names.
inline void writeCatalogue(const wxString& program, const std::vector<std::string>& otherTransitions = {})
{
    const std::string fadeIn = "<params hide=\"false\"><param range=\"0,1\" default=\"1\">fadein</param></params>";
    auto transition = [](const std::string& name, int use, const std::string& params) {
        return "<transitionfile><name text=\"" + name + "\" specialuse=\"" + std::to_string(use) +
               "\"/><sequence src=\"" + name + ".kseq\"/><icon-menu src=\"none.png\"/>" + params + "</transitionfile>";
    };
    auto filter = [](const std::string& name, int use) {
        return "<filterfile><name text=\"" + name + "\" specialuse=\"" + std::to_string(use) + "\"/><filter src=\"" +
               name + ".kfilter\"/><icon-menu src=\"none.png\"/><params hide=\"false\"/></filterfile>";
    };
    const std::string none = "<params hide=\"false\"/>";
    for (const auto& [name, use] : {std::pair<const char*, int>{"blend", 1}, {"still", 2}, {"kenburns", 3}})
        writeDescriptor(program + "/animations/" + name + "/transition_" + name + ".xml", transition(name, use, none));
    writeDescriptor(program + "/animations/crossfade/transition_crossfade.xml", transition("crossfade", 0, fadeIn));
    for (const std::string& name : otherTransitions)
        writeDescriptor(program + "/animations/" + name + "/transition_" + name + ".xml", transition(name, 0, none));
    writeDescriptor(program + "/filter/fade/filter_fade.xml",
                    "<filterfile><name text=\"fade\" specialuse=\"100\"/><filter src=\"fade.kfilter\"/>"
                    "<icon-menu src=\"none.png\"/>" +
                        fadeIn + "</filterfile>");
    for (const auto& [name, use] :
         {std::pair<const char*, int>{"subtitle", 101}, {"special", 102}, {"overlay", 103}, {"mask", 105}})
        writeDescriptor(program + "/filter/" + name + "/filter_" + name + ".xml", filter(name, use));
}

// Forms the folder once per process and gives the application its catalogue; false when the skins could not
// be linked or a descriptor is missing.
inline bool prepareProgram()
{
    static peru::P<med::CPluginManager> catalogue;
    static const bool prepared = [] {
        const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics", "wxpreview"});
        if (program.empty())
            return false;
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
        writeCatalogue(program);
        if (!med::getMovieEditorApp()->loadXrc())
            return false;
        // Its own folders: other suites of the process may point the application at another program folder.
        catalogue = peru::adoptPtr(new med::CPluginManager(wxFileName::DirName(program + "/animations"),
                                                           wxFileName::DirName(program + "/filter")));
        return catalogue->loadAll();
    }();
    if (!prepared)
        return false;
    med::getMovieEditorApp()->setService(med::AppService::pluginManager, catalogue);
    med::getMovieEditorApp()->setService(med::AppService::kestrelHandler, peru::adoptPtr(new med::CKestrelHandler));
    return true;
}

// Later suites of the same process find the application as they expect it.
inline void releaseProgram()
{
    med::getMovieEditorApp()->setService(med::AppService::pluginManager, nullptr);
    med::getMovieEditorApp()->setService(med::AppService::kestrelHandler, nullptr);
}

// A suite's own folder of small media, made once the program is prepared: 64 x 36 pictures of those names and
// colours, and "song.wav", a tone that long. Empty when the program could not be prepared.
inline std::string openSuiteMedia(const std::string& name,
                                  const std::vector<std::pair<std::string, std::uint32_t>>& pictures,
                                  double songSeconds)
{
    namespace gen = kestrel::media::testgen;
    if (!prepareProgram())
        return {};
    const std::string folder = gen::makeTempFolder(name);
    gen::PictureSpec picture;
    picture.width = 64;
    picture.height = 36;
    for (const auto& [file, rgb] : pictures) {
        picture.rgb = rgb;
        gen::writePicture(folder + "/" + file, picture);
    }
    gen::writeWav(folder + "/song.wav", gen::ToneSpec{8000, 1, 440.0, 0.3, songSeconds});
    return folder;
}

// At the suite's end: the program released and the folder removed.
inline void closeSuiteMedia(const std::string& folder)
{
    releaseProgram();
    if (!folder.empty())
        wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE);
}

} // namespace project_file_test

// outside_files_bench <kind> <file>
// Starts the real program (its main window and data folders as built beside this program, user folders of its own
// under TMPDIR, the null audio device) and, once the main window is up, hands the file to one of the program's ways
// in for pictures and packages, as the user's action hands it; prints how long that took and how far the peak
// resident memory grew meanwhile, then ends. Kinds:
//   tracklist  dropped on the track list, until the add and the thumbnail are done or a message shows
//   editor     the graphic editor's picture loader, as its insert and edit commands call it
//   preview    selected in a picture chooser with the program's preview, until the preview has been asked for
//   acquire    the acquire-image dialog's From file, the chooser answered with the file
//   credits    the credits background's preview of a picture
//   engine     rendered by the engine as a still and as a pan-and-zoom picture (its first frame)
//   theme      a theme package: its header, then its documents, as the theme list and the theme page read them
//   menutheme  a disc-menu theme package, as the disc menus read it
//   skin       a skin package, as the skin catalogue reads it
// Needs an X server (xvfb-run -a -s "-screen 0 1280x1024x24").
// outside_files_bench --write <folder> [<built skin package>]
// Writes the crafted files measured with it: PNGs of 16384 x 16384 and 30000 x 30000 in 1 and 2.6 MB, GIFs of 1000
// frames of 1000 x 1000 and 3000 x 1000, theme packages of 8,000 thumbnails, of a repeated and of an entity-expanded
// description, and a skin package whose skins and picture are repeated and enlarged from the built one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/production/pictures/track_item_pictures.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/startup/startup.h"
#include "authoring/data/theme.h"
#include "authoring/themes/theme.h"
#include "engine/tests/fuzz/fuzz_targets.h"
#include "graphics/dialogs/acquire/acquire_image_dialog.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/picture_preview.h"
#include "graphics/document/skin/skin_packages.h"
#include "graphics/document/toolkit_helpers.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/drop_files.h"
#include "tests/support/private_user_folders.h"
#include "tests/support/zip_bytes.h"

// The GTK calls the chooser is driven with (no GTK development headers are installed).
extern "C" {
int gtk_file_chooser_select_filename(void* chooser, const char* name);
char* gtk_file_chooser_get_preview_filename(void* chooser);
void g_free(void* memory);
}

namespace {

using Clock = std::chrono::steady_clock;

std::string g_kind;
wxString g_file;
med::CSlideshowMovieEditorFrame* g_frame = nullptr;

// The user at the modal dialogs: message boxes noted and confirmed, file choosers answered with the file.
class CBenchUser : public wxModalDialogHook
{
public:
    CBenchUser() { Register(); }
    ~CBenchUser() override { Unregister(); }
    std::vector<std::string> boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back(box->GetMessage().utf8_string());
            return box->HasFlag(wxYES_NO) ? wxID_NO : wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            files->SetPath(g_file);
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (files->GetPath() != g_file && Clock::now() < until)
                graphics::DispatchPendingEvents();
            return wxID_OK;
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

bool benchWait(const std::function<bool()>& done, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What became of the file, in a few words.
std::string benchAction(CBenchUser& user)
{
    if (g_kind == "tracklist") {
        med::CSlideshowTrackListBox* list = g_frame->getTrackList();
        wxArrayString files;
        files.Add(g_file);
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = testsupport::dropFilesEvent(files, g_frame->ScreenToClient(inList));
        g_frame->GetEventHandler()->ProcessEvent(drop);
        // Done once a message tells of the picture, or its thumbnail has been made (its size is known then).
        const auto thumbnailMade = [&] {
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    if (picture->getImageSize().GetWidth() > 0)
                        return true;
            return false;
        };
        const bool done = benchWait(
            [&] {
                if (g_frame->isAddingFiles())
                    return false;
                if (!user.boxes.empty())
                    return true;
                if (list->getResolver() && list->getResolver()->getPendingCount() != 0)
                    return false;
                return thumbnailMade();
            },
            600);
        return std::string(done ? "" : "(not done in 600 s) ") + std::to_string(list->countPictures()) +
               " picture(s) in the list";
    }
    if (g_kind == "editor") {
        wxImage image;
        return graphics::LoadPictureFile(g_file, image)
                   ? "loaded " + std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight())
                   : "refused";
    }
    if (g_kind == "preview") {
        wxFileDialog dialog(g_frame, "Open image", wxFileName(g_file).GetPath(), wxString(), "*.*", wxFD_OPEN);
        graphics::AddPicturePreview(dialog);
        void* chooser = dialog.GetHandle();
        dialog.Show();
        graphics::DispatchPendingEvents();
        if (!gtk_file_chooser_select_filename(chooser, g_file.utf8_str()))
            return "not selected";
        const bool asked = benchWait(
            [&] {
                char* previewed = gtk_file_chooser_get_preview_filename(chooser);
                const bool there = previewed && wxString::FromUTF8(previewed) == g_file;
                g_free(previewed);
                return there;
            },
            600);
        for (int i = 0; i < 20; ++i)
            graphics::DispatchPendingEvents();
        dialog.Hide();
        return asked ? "previewed" : "no preview asked for in 600 s";
    }
    if (g_kind == "acquire") {
        auto* dialog = new graphics::components::CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, g_frame);
        dialog->Show();
        graphics::DispatchPendingEvents();
        wxWindow* button = dialog->GetButton(graphics::components::CAcquireImageDialog::kFileButton);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        const wxBitmap* picture = dialog->GetPicture();
        const std::string shown = picture && picture->IsOk() ? "shown " + std::to_string(picture->GetWidth()) + " x " +
                                                                   std::to_string(picture->GetHeight())
                                                             : "nothing shown";
        dialog->Destroy();
        return shown;
    }
    if (g_kind == "credits") {
        const wxBitmap preview = med::createBackgroundPreviewBitmap(0, 16.0 / 9.0, g_file, *wxBLACK);
        return preview.IsOk()
                   ? "preview " + std::to_string(preview.GetWidth()) + " x " + std::to_string(preview.GetHeight())
                   : "no preview";
    }
    if (g_kind == "engine") {
        const std::string program = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string();
        if (!enginefuzz::setUp(program))
            return "no engine";
        const std::string uri = "file://" + g_file.utf8_string();
        const std::string text =
            "<infile><videotracklist duration=\"2\" id=\"\">"
            "<track duration=\"1\" start=\"0\" index=\"-100000\" enabled=\"1\"><picture id=\"still\">"
            "<parameter rotation=\"0\" uri=\"" +
            uri +
            "\" shadow=\"false\"/></picture></track>"
            "<track duration=\"1\" start=\"1\" index=\"-99999\" enabled=\"1\"><picture id=\"moving\">"
            "<parameter rotation=\"0\" uri=\"" +
            uri +
            "\" shadow=\"false\">"
            "<start x=\"0.1\" z=\"0.2\"/><end x=\"-0.1\" y=\"0.05\" z=\"-0.3\"/></parameter></picture></track>"
            "</videotracklist></infile>";
        enginefuzz::description(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return "rendered (a picture it refuses shows black)";
    }
    if (g_kind == "theme") {
        const peru::P<med::theme::CTheme> theme = med::theme::CTheme::create();
        theme->loadFrom(wxFileName(g_file));
        theme->lockContent();
        int thumbnails = 0;
        for (int f = 0; f < theme->getFormatCount(); ++f)
            for (int i = 0; i < 3; ++i)
                thumbnails += theme->getFormat(f)->getThumbnail(i) ? 1 : 0;
        theme->unlockContent();
        return std::to_string(thumbnails) + " thumbnail(s)";
    }
    if (g_kind == "menutheme") {
        const peru::P<authed::data::CTheme> theme = authed::data::CTheme::create();
        const bool loaded = theme->load(graphics::skin::CPackages::Create(), wxFileName(g_file), false);
        return loaded ? "loaded" : "refused";
    }
    if (g_kind == "skin") {
        const peru::P<graphics::skin::CPackage> package = graphics::skin::CPackage::Create();
        package->Load(wxFileName(g_file));
        return std::to_string(package->GetSkinCount()) + " skin(s)";
    }
    return "unknown kind";
}

void benchRun()
{
    CBenchUser user;
    for (int i = 0; i < 50; ++i)
        graphics::DispatchPendingEvents();
    const long before = testsupport::residentPeakKiB(true);
    const auto start = Clock::now();
    std::string outcome;
    try {
        outcome = benchAction(user);
    } catch (const std::exception& error) {
        outcome = std::string("raised: ") + error.what();
    } catch (...) {
        outcome = "raised";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peak = testsupport::residentPeakKiB(false);
    std::string boxes;
    for (const std::string& box : user.boxes)
        boxes += " [box: " + box.substr(0, 80) + "]";
    std::printf("%s %s: %.2f s, peak growth %.1f MB, %s%s\n", g_kind.c_str(),
                wxFileName(g_file).GetFullName().utf8_string().c_str(), seconds, (peak - before) / 1024.0,
                outcome.c_str(), boxes.c_str());
    std::fflush(stdout);
    // The measurement is all this run is for: the program's own ending has nothing to add to it.
    std::_Exit(0);
}

// The entries of a zip file, in order.
std::vector<std::pair<wxString, std::string>> benchEntries(const wxString& path)
{
    std::vector<std::pair<wxString, std::string>> entries;
    wxFileInputStream in(path);
    wxZipInputStream zip(in, wxConvUTF8);
    while (wxZipEntry* next = zip.GetNextEntry()) {
        std::unique_ptr<wxZipEntry> entry(next);
        std::string bytes;
        char chunk[65536];
        while (zip.Read(chunk, sizeof chunk).LastRead() > 0)
            bytes.append(chunk, zip.LastRead());
        entries.emplace_back(entry->GetName(wxPATH_UNIX), bytes);
    }
    return entries;
}

int benchWrite(const std::string& folder, const std::string& skinPackage)
{
    wxInitializer toolkit;
    wxInitAllImageHandlers();
    using testsupport::writeBytes;
    writeBytes(folder + "/square.png", testsupport::blackPng(16384, 16384, 6));
    writeBytes(folder + "/vast.png", testsupport::blackPng(30000, 30000, 2));
    writeBytes(folder + "/frames-1000x1000.gif", testsupport::solidFramesGif(1000, 1000, 1000));
    writeBytes(folder + "/frames-3000x1000.gif", testsupport::solidFramesGif(3000, 1000, 1000));
    const std::string picture = testsupport::blackPng(2048, 2048, 6);
    std::string thumbnails = "<theme><formats><format_43><thumbnails>";
    for (int i = 0; i < 8000; ++i)
        thumbnails += R"(<thumbnail index="0"><imagedata name="t.png"/></thumbnail>)";
    thumbnails += "</thumbnails></format_43></formats></theme>";
    writeBytes(folder + "/thumbnails.medtheme", testsupport::zipBytes({{"theme.xml", thumbnails}, {"t.png", picture}}));
    std::string repeated = "<theme><formats><format_43><tags>";
    for (int i = 0; i < 3000000; ++i)
        repeated += R"(<tag name="x"/>)";
    repeated += "</tags></format_43></formats></theme>";
    writeBytes(folder + "/repeated.medtheme", testsupport::zipBytes({{"theme.xml", repeated}}));
    // Expanded about 90 times: within what the XML parser's own guard lets through.
    std::string entities =
        "<!DOCTYPE theme [<!ENTITY a \"" + std::string(10000, 'a') + "\">]><theme><formats><format_43><tags>";
    for (int i = 0; i < 2500; ++i)
        entities += R"(<tag name="&a;"/>)";
    entities += "</tags></format_43></formats></theme>";
    writeBytes(folder + "/entities.medtheme", testsupport::zipBytes({{"theme.xml", entities}}));
    if (!skinPackage.empty()) {
        std::vector<std::pair<wxString, std::string>> entries = benchEntries(wxString::FromUTF8(skinPackage));
        for (auto& [name, bytes] : entries) {
            if (name == "package.xml") {
                const std::size_t body = bytes.find('>', bytes.find("<project")) + 1, end = bytes.rfind("</project>");
                const std::string skins = bytes.substr(body, end - body);
                std::string many = bytes.substr(0, body);
                for (int i = 0; i < 200; ++i)
                    many += skins;
                bytes = many + "</project>";
            } else if (name.Lower().EndsWith(".png")) {
                bytes = picture;
            }
        }
        writeBytes(folder + "/crafted.grskn", testsupport::zipBytes(entries));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--write") == 0)
        return benchWrite(argv[2], argc > 3 ? argv[3] : "");
    if (argc != 3) {
        std::fprintf(stderr, "usage: outside_files_bench <kind> <file>\n");
        return 2;
    }
    g_kind = argv[1];
    g_file = wxString::FromUTF8(argv[2]);
    if (!std::getenv("TMPDIR")) {
        char folder[] = "/tmp/outside_files_XXXXXX";
        if (!::mkdtemp(folder))
            return 1;
        ::setenv("TMPDIR", folder, 1);
    }
    const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
    // The program folder: the data folders built beside this program.
    const std::string programFolder = folders.root + "/program";
    ::mkdir(programFolder.c_str(), 0700);
    char executable[4096] = "";
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return 1;
    const std::string built = std::string(executable, static_cast<std::size_t>(length));
    const std::string builtFolder = built.substr(0, built.rfind('/'));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(builtFolder, error))
        if (entry.is_directory())
            ::symlink(entry.path().c_str(), (programFolder + "/" + entry.path().filename().string()).c_str());
    med::ProgramParts parts = med::defaultProgramParts();
    parts.programFolder = wxFileName::DirName(wxString::FromUTF8(programFolder));
    // No wizard and no project: the main window as it opens empty, then the one action.
    parts.openInitialProject = [](med::CSlideshowMovieEditorFrame& frame, bool, bool, const wxString&) {
        g_frame = &frame;
        frame.CallAfter([] { benchRun(); });
        return true;
    };
    parts.launchProblemReport = [](const peru::IURI&) { return true; };
    char word[] = "lumetta";
    char* programArgv[] = {word, nullptr};
    return med::runProgram(1, programArgv, parts);
}

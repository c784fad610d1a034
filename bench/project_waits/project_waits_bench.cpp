// project_waits_bench: what a user waits for when a project opens and when photos go in, measured through the real
// program under an X server with a window manager (openbox is started when none runs), each run a program of its
// own started as a child with the cores it may use.
//
//   project_waits_bench --make-fixture DIR
//       DIR/a.jpg, DIR/b.jpg: two detailed 12-megapixel photos; DIR/photos/p000.jpg .. p199.jpg: 200 more;
//       DIR/p400.sedprj (the 200 photos twice), DIR/p10000.sedprj and DIR/p100000.sedprj (a.jpg and b.jpg in turn).
//   project_waits_bench --make-titles DIR
//       Beside DIR/a.jpg and DIR/b.jpg (made as by --make-fixture when missing): DIR/t1000.sedprj and
//       DIR/t5000.sedprj, titles one after another (each touching the next) over pictures that carry them, and
//       DIR/t1000o.sedprj and DIR/t5000o.sedprj, titles piled over one another on a dozen pictures; about 1 KB each.
//   project_waits_bench --open PROJECT [--runs 5] [--cores 2|all] [--limit-mb M] [--timeout S]
//       File > Load of the project in a fresh main window: the time from the chooser's OK until the load is done,
//       until every picture on the screen shows its photo (the window is usable), and until no thumbnail is left
//       to make; the peak memory of the program. After the load: the processor time of the window's thread and of
//       the whole program until the last thumbnail, the longest the window took to answer (a ping every 50 ms
//       from another thread) and when it last took longer than half a second (answers_s: from then on it answers).
//   project_waits_bench --cancel PROJECT --previous PROJECT [--runs 5] [--cores 2|all] [--abort-after S]
//       The previous project is open; Load of the other one shows its progress, Abort is pressed S seconds (1 by
//       default) after the progress shows: how long the abort takes, where the bar stood then (its range tells the
//       step: the file's megabytes, the reader's seven steps, the records, the rows, the three steps after the rows)
//       and whether the previous project is back. With --abort-at-bar RANGE[:VALUE] (here and for --start), Abort is
//       pressed instead once the bar shows that range (and value): 3:0 while the rows are laid out, 3:2 at the last
//       step.
//   project_waits_bench --add FOLDER [--runs 5] [--cores 2|all]
//       The folder's pictures dropped on the empty track list of a new project: the time until the last one is in,
//       and until every thumbnail is made and every picture on the screen shows its photo; the program's processor
//       time over all of it.
//   project_waits_bench --start PROJECT [--runs 5] [--cores 2|all] [--abort-after S]
//       The program started with "-open PROJECT": from the program's start, when the load's progress shows, when
//       the load is done and when the window is usable, as for --open; with --abort-after, Abort is pressed S seconds
//       after the progress shows, and how long the abort takes, where the bar stood then and what the window holds
//       afterwards are told. Also where the progress stands on the screen, once it stands still, against the main
//       window (progress_off_x/y: its middle from the main window's middle, as the X server has them), and the
//       longest the window took to answer while the load ran (a ping every 50 ms from another thread).
//   project_waits_bench --make-music DIR
//       Beside DIR/a.jpg and DIR/b.jpg (made as by --make-fixture when missing): DIR/music10h.wav, ten hours of 44.1
//       kHz stereo whose RIFF and data sizes were never written (6.35 GB, sparse: no disk is used), and
//       DIR/music10h.sedprj, the two photos with that music; DIR/musicread.wav, 100 hours of IMA ADPCM whose sizes
//       were never written either (16 GB, sparse), which no header measures so that the engine reads it through, and
//       DIR/musicread.sedprj with that music.
//   project_waits_bench --edit PROJECT [--runs 5] [--cores 2|all]
//       File > Load of the project, then, once every thumbnail is made, 20 pictures deleted one after another (each
//       clicked, then the Delete key) and 20 x Ctrl+Z: for each kind the median and longest time the key held the
//       window, the window thread's processor time in the 2 s after it (less that of 2 s without an edit), and the heap
//       each kept (in use once the program's idle heap is given back); the longest the window took to answer while
//       the load ran (a ping every 50 ms from another thread), after it until the last thumbnail, and over the edits.
//   project_waits_bench --autosave-edits PROJECT [--runs 5] [--cores 2|all]
//       File > Load of the project, then, once every thumbnail is made, for 3 minutes a picture deleted every 2 s
//       (the third clicked, then the Delete key) while the autosave's turn comes every minute: for each turn the
//       time until its file is written (-1 where it never is, its temporary's size then), the longest a delete held
//       the window and the longest the window took to answer over the 3 minutes.
//   project_waits_bench --save PROJECT [--runs 5] [--cores 2|all]
//       A copy of the project, opened by File > Load through a symbolic link to it, then File > Save twice: how long
//       each save takes and the program's processor time meanwhile (saved_cpu_s: against the time taken, what the
//       cores gave it), the size of the file written and whether the link is still a link; the longest the window
//       took to answer during the saves (a ping every 50 ms from another thread) and the most resident memory over
//       that of the loaded project; then a change and the autosave's turn: how long the turn held the window, when
//       the autosave file was written, the longest answer and the memory over the project meanwhile. With
//       --abort-after S, Abort is pressed S seconds after the save's progress shows instead: how long it took, and
//       whether the old file, the project's "modified" and nothing beside the file stayed. With PROJECT_WAITS_STALLS
//       set, each time the window answered late (0.3 s or more) is printed on stderr with the stacks of its thread.
//   project_waits_bench --produce-kill FOLDER [--kill-at F]
//       A project of the first twelve photos of FOLDER produced as WMV 720p at the best quality through the
//       production wizard; the program is killed (SIGKILL) once the production's bar passes F (0.5 by default), and
//       what is left where the video was to be is listed; then a new start of the program produces the same file to
//       its end, and the folder is listed again.
//   project_waits_bench --make-large DIR
//       Projects just under the program's size limit, of the two photos of the fixture in DIR: comment120.sedprj
//       (a comment of 120 MB), spaces127.sedprj (127 MB of spaces between its items) and attribute40.sedprj (an
//       attribute of 40 MB on an element before the items, which the reader passes over).
//
// Each figure is the median of the runs with its range; the machine's load is printed beside them. A run whose
// program passes the memory limit (8 GiB by default) or the timeout (300 s) is ended and reported as such. The
// photos carry a magenta middle, so a picture "shows" when the middle of its box on the screen is magenta.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"

#include "app/production/encode_status_dialog.h"
#include "app/production/encode_wizard.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/new_project_wizard.h"
#include "app/production/select_file_order_dialog.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/startup/startup.h"
#include "tests/support/drop_files.h"
#include "tests/support/program_user.h"
#include "tests/support/screen_shot.h"
#include "tests/support/window_manager.h"

// Last: its stand-ins for the system's types would make the toolkit's headers take this for Windows.
#include <FreeImage.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------------
// The fixture

std::uint32_t nextRandom(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A 4000 x 3000 photo with fine texture and grain, magenta in its middle fifth; JPEG quality 92.
bool writePhoto(const std::string& path, int index)
{
    const int width = 4000, height = 3000;
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (!bitmap)
        return false;
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(index + 11);
    const double hue = index * 0.9;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        const double v = static_cast<double>(y) / height;
        const bool middleRow = y > height * 2 / 5 && y < height * 3 / 5;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const std::uint32_t grain = nextRandom(seed);
            const int texture = static_cast<int>(grain % 61) - 30;
            const bool shade = std::sin(hue + 40 * u + 9 * std::sin(7 * v + hue)) > 0.6;
            const double light = shade ? 0.6 : 1.0;
            int r = static_cast<int>(light * (110 + 60 * std::sin(hue + 3 * u + v))) + texture;
            int g = static_cast<int>(light * (130 + 60 * std::sin(hue + 2 + 2 * v - u))) + texture;
            int b = static_cast<int>(light * (100 + 60 * std::sin(hue + 4 + 5 * u * v))) + texture / 2;
            if (middleRow && x > width * 2 / 5 && x < width * 3 / 5) {
                r = 210 + texture / 2;
                g = 40 + texture / 2;
                b = 170 + texture / 2;
            }
            const auto clip = [](int c) { return static_cast<BYTE>(std::clamp(c, 0, 255)); };
            row[x * 3 + FI_RGBA_RED] = clip(r);
            row[x * 3 + FI_RGBA_GREEN] = clip(g);
            row[x * 3 + FI_RGBA_BLUE] = clip(b);
        }
    }
    const bool written = FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), 92) != 0;
    FreeImage_Unload(bitmap);
    return written;
}

std::string fileUrl(const std::string& path)
{
    return "file://" + path;
}

struct TitleSpan
{
    double from;
    double duration;
};

bool writeProject(const std::string& path, const std::vector<std::string>& pictures, int count,
                  const std::vector<TitleSpan>& titles = {})
{
    // One bold line of text, as the title editor writes it.
    static const char* const kRichText =
        "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4KPHJpY2h0ZXh0IHZlcnNpb249IjEuMC4wLjAiIHhtbG5zPSJodHRwOi8v"
        "d3d3Lnd4d2lkZ2V0cy5vcmciPgogIDxwYXJhZ3JhcGhsYXlvdXQgdGV4dGNvbG9yPSIjMDAwMDAwIiBmb250cG9pbnRzaXplPSIxMCIgZm9u"
        "dHN0eWxlPSI5MCIgZm9udHdlaWdodD0iNDAwIiBmb250dW5kZXJsaW5lZD0iMCIgZm9udGZhY2U9IlNhbnMiIGxlZnRpbmRlbnQ9IjAiIGxl"
        "ZnRzdWJpbmRlbnQ9IjAiIHJpZ2h0aW5kZW50PSIwIiBwYXJzcGFjaW5nYWZ0ZXI9IjAiIHBhcnNwYWNpbmdiZWZvcmU9IjAiIGxpbmVzcGFj"
        "aW5nPSIwIiBidWxsZXRzdHlsZT0iMCIgYnVsbGV0bnVtYmVyPSIwIiBwYXJzdHlsZT0iTm9ybWFsIiB0YWJzPSIiPgogICAgPHBhcmFncmFw"
        "aD4KICAgICAgPHRleHQgZm9udHdlaWdodD0iNzAwIj5TdW1tZXIgMjAxMzwvdGV4dD4KICAgIDwvcGFyYWdyYXBoPgogIDwvcGFyYWdyYXBo"
        "bGF5b3V0Pgo8L3JpY2h0ZXh0Pgo";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieeditor slideshow=\"true\" version=\"2\">\n"
           " <title default=\"My Movie\" name=\"\"/>\n <display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n"
           " <tracks>\n";
    for (int i = 0; i < count; ++i)
        out << "  <picture filename=\"" << fileUrl(pictures[static_cast<std::size_t>(i) % pictures.size()])
            << "\" duration=\"5.000000\" index=\"" << i << "\" rotation=\"0.000000\" autoresizable=\"true\"/>\n";
    out << " </tracks>\n";
    if (!titles.empty()) {
        out << " <subtitles>\n";
        for (std::size_t k = 0; k < titles.size(); ++k)
            out << "  <subtitle fromposition=\"" << titles[k].from << "\" duration=\"" << titles[k].duration
                << "\" fadeduration=\"0.500000\" specialuse=\"0\" order=\"" << k
                << "\">\n   <documentdata version=\"1\">\n    <bounding-box x=\"-25\" y=\"-1\" width=\"103\" "
                   "height=\"57\"/>\n    <text unique=\""
                << 10000000000ull + k
                << "\" type=\"text\" coloured=\"true\" rotation=\"0\" visible=\"true\">\n     <center x=\"5\" "
                   "y=\"5\"/>\n     <size width=\"60\" height=\"12\"/>\n     <attachment-richtextbuffer><![CDATA["
                << kRichText << "]]></attachment-richtextbuffer>\n    </text>\n   </documentdata>\n  </subtitle>\n";
        out << " </subtitles>\n";
    }
    out << "</movieeditor>\n";
    return static_cast<bool>(out);
}

// The folder's full path and its two photos a.jpg and b.jpg, made as by --make-fixture when missing; false, said on
// stderr, when there is no such folder or the photos cannot be written.
bool twoPhotosIn(const std::string& dir, std::string& root, std::vector<std::string>& two)
{
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved)) {
        std::fprintf(stderr, "no folder %s\n", dir.c_str());
        return false;
    }
    root = resolved;
    two = {root + "/a.jpg", root + "/b.jpg"};
    struct stat status;
    if (::stat(two[0].c_str(), &status) == 0 && ::stat(two[1].c_str(), &status) == 0)
        return true;
    FreeImage_Initialise(FALSE);
    const bool made = writePhoto(two[0], 0) && writePhoto(two[1], 1);
    FreeImage_DeInitialise();
    if (!made)
        std::fprintf(stderr, "cannot write the photos in %s\n", root.c_str());
    return made;
}

// Titles one after another, each touching the next, or piled up over one another, and enough pictures under them.
int makeTitles(const std::string& dir)
{
    std::string root;
    std::vector<std::string> two;
    if (!twoPhotosIn(dir, root, two))
        return 1;
    for (const int count : {1000, 5000}) {
        std::vector<TitleSpan> after, piled;
        for (int k = 0; k < count; ++k) {
            after.push_back({2.0 * k, 2.0});
            // Starts every 0.1 s within a minute, lasting 3 to 9 s: dozens over any time.
            piled.push_back({0.1 * (k % 600), 3.0 + (k * 7) % 7});
        }
        const std::string name = root + "/t" + std::to_string(count);
        if (!writeProject(name + ".sedprj", two, count * 2 / 3 + 2, after) ||
            !writeProject(name + "o.sedprj", two, 24, piled)) {
            std::fprintf(stderr, "cannot write the title projects in %s\n", root.c_str());
            return 1;
        }
    }
    std::printf("titles in %s: t1000.sedprj, t5000.sedprj (one after another), t1000o.sedprj, t5000o.sedprj (piled)\n",
                root.c_str());
    return 0;
}

int makeFixture(const std::string& dir)
{
    ::mkdir(dir.c_str(), 0755);
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved)) {
        std::fprintf(stderr, "cannot make %s\n", dir.c_str());
        return 1;
    }
    const std::string root = resolved;
    ::mkdir((root + "/photos").c_str(), 0755);
    FreeImage_Initialise(FALSE);
    std::vector<std::string> paths = {root + "/a.jpg", root + "/b.jpg"};
    std::vector<std::string> photos;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photos/p%03d.jpg", i);
        photos.push_back(root + name);
    }
    paths.insert(paths.end(), photos.begin(), photos.end());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (std::size_t k; ok && (k = next++) < paths.size();)
                if (!writePhoto(paths[k], static_cast<int>(k)))
                    ok = false;
        });
    for (std::thread& worker : workers)
        worker.join();
    FreeImage_DeInitialise();
    const std::vector<std::string> two = {root + "/a.jpg", root + "/b.jpg"};
    if (!ok || !writeProject(root + "/p400.sedprj", photos, 400) ||
        !writeProject(root + "/p10000.sedprj", two, 10000) || !writeProject(root + "/p100000.sedprj", two, 100000)) {
        std::fprintf(stderr, "cannot write the fixture in %s\n", root.c_str());
        return 1;
    }
    std::printf("fixture in %s: 202 photos, p400.sedprj, p10000.sedprj, p100000.sedprj\n", root.c_str());
    return 0;
}

// The two photos of the fixture, with a ten-hour recording as their music.
int makeMusic(const std::string& dir)
{
    std::string root;
    std::vector<std::string> two;
    if (!twoPhotosIn(dir, root, two))
        return 1;
    // The sizes a recorder leaves until it closes the file: 44.1 kHz stereo, 16-bit PCM or IMA ADPCM in blocks of
    // 2048 bytes.
    const auto recording = [&root, &two](const std::string& name, bool adpcm, double hours) {
        const std::string wav = root + "/" + name + ".wav";
        const unsigned block = adpcm ? 2048 : 4, rate = adpcm ? 44100 * 2048 / 2041 : 44100 * 4;
        {
            std::ofstream out(wav, std::ios::binary | std::ios::trunc);
            const auto u16 = [&out](unsigned v) { out.put(char(v & 0xFF)).put(char((v >> 8) & 0xFF)); };
            const auto u32 = [&u16](unsigned v) {
                u16(v & 0xFFFF);
                u16(v >> 16);
            };
            out << "RIFF";
            u32(0xFFFFFFFFu);
            out << "WAVEfmt ";
            u32(adpcm ? 20 : 16), u16(adpcm ? 0x11 : 1), u16(2), u32(44100), u32(rate), u16(block), u16(adpcm ? 4 : 16);
            if (adpcm)
                u16(2), u16(2041);
            out << "data";
            u32(0xFFFFFFFFu);
        }
        std::filesystem::resize_file(wav, (adpcm ? 48 : 44) + static_cast<std::uint64_t>(hours * 3600 * rate));
        const std::string project = root + "/" + name + ".sedprj";
        if (!writeProject(project, two, 2))
            return false;
        std::string text;
        {
            std::ifstream in(project);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        text.replace(text.rfind("</movieeditor>"), std::string::npos,
                     " <musicitems>\n  <music filename=\"" + fileUrl(wav) +
                         "\" duration=\"1.000000\" index=\"2\"/>\n </musicitems>\n</movieeditor>\n");
        std::ofstream(project, std::ios::trunc) << text;
        return true;
    };
    if (!recording("music10h", false, 10) || !recording("musicread", true, 100)) {
        std::fprintf(stderr, "cannot write the music projects in %s\n", root.c_str());
        return 1;
    }
    std::printf("music10h.wav (6.35 GB), musicread.wav (16 GB), both sparse, and their projects in %s\n", root.c_str());
    return 0;
}

// Two pictures with `inside` between them, as a project the program reads; `inside` is written in pieces.
int makeLargeProjects(const std::string& dir)
{
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved)) {
        std::fprintf(stderr, "no fixture in %s\n", dir.c_str());
        return 1;
    }
    const std::string root = resolved;
    struct Large
    {
        const char* name;
        const char* before;
        char fill;
        std::size_t megabytes;
        const char* after;
        // Elsewhere it stands between the two pictures.
        bool beforeTracks;
    };
    const Large larges[] = {{"comment120.sedprj", "<!--", 'c', 120, "-->", false},
                            {"spaces127.sedprj", "", ' ', 127, "", false},
                            {"attribute40.sedprj", "<note text=\"", 'a', 40, "\"/>", true}};
    for (const Large& large : larges) {
        std::ofstream out(root + "/" + large.name);
        const auto fill = [&] {
            out << large.before;
            const std::string piece(std::size_t(1) << 20, large.fill);
            for (std::size_t i = 0; i < large.megabytes; ++i)
                out << piece;
            out << large.after << "\n";
        };
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieeditor slideshow=\"true\" version=\"2\">\n"
               " <title default=\"My Movie\" name=\"\"/>\n <display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n ";
        if (large.beforeTracks)
            fill();
        out << " <tracks>\n  <picture filename=\"" << fileUrl(root + "/a.jpg") << "\" duration=\"5.000000\"/>\n  ";
        if (!large.beforeTracks)
            fill();
        out << "  <picture filename=\"" << fileUrl(root + "/b.jpg")
            << "\" duration=\"5.000000\"/>\n </tracks>\n</movieeditor>\n";
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", large.name);
            return 1;
        }
    }
    std::printf("comment120.sedprj, spaces127.sedprj, attribute40.sedprj in %s\n", root.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The child: one start of the program, driven as a user

const Clock::time_point g_childStart = Clock::now();

struct ChildPlan
{
    std::string mode; // open, cancel, add
    std::string path;
    std::string previous;
    double abortAfter = 1.0;
    // With a range, Abort is pressed instead once the bar shows that range (and value, when it is not negative).
    int abortBarRange = 0, abortBarValue = -1;
};

// The user at the modal dialogs.
class CBenchUser : public wxModalDialogHook
{
public:
    CBenchUser() { Register(); }
    ~CBenchUser() override { Unregister(); }

    std::vector<std::string> seen;
    wxString nextFile;
    int boxAnswer = wxID_NO;
    // When the last file dialog was confirmed.
    Clock::time_point chosenAt;
    // The file the production wizard is told to write, and when the production said it was done.
    wxString productionTarget;
    Clock::time_point producedAt{};

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* wizard = dynamic_cast<med::CNewProjectWizard*>(dialog)) {
            seen.push_back("wizard");
            testsupport::chooseNewWideProject(*wizard);
            return wxID_OK;
        }
        if (dynamic_cast<med::CSelectFileOrderDialog*>(dialog)) {
            seen.push_back("order");
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            if (m_typing.typingInto(files))
                return wxID_NONE;
            seen.push_back("file");
            if (nextFile.empty())
                return wxID_CANCEL;
            const wxString path = nextFile;
            nextFile.clear();
            return m_typing.type(files, path, [this](bool, const wxString&) { chosenAt = Clock::now(); });
        }
        if (auto* production = dynamic_cast<med::CEncodeWizard*>(dialog)) {
            seen.push_back("production");
            if (!testsupport::answerProductionWizard(*production, productionTarget))
                seen.push_back("the production wizard led elsewhere");
            return wxID_NONE;
        }
        if (dynamic_cast<med::CFinishedEncodingDialog*>(dialog)) {
            seen.push_back("finished");
            producedAt = Clock::now();
            dialog->CallAfter([dialog] { dialog->Close(); });
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back("box: " + box->GetMessage().utf8_string());
            return boxAnswer;
        }
        seen.push_back("other: " + dialog->GetTitle().utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog* dialog) override { m_typing.exited(dialog); }

private:
    testsupport::CFileChooserTyping m_typing{20, 400};
};

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With PROJECT_WAITS_STALLS set, the pinger also looks at what the window's thread is doing while an answer is late:
// every 20 ms once a ping has waited 0.15 s, a signal makes that thread note its own stack, and the stalls are printed
// (on stderr) with their stacks when the pinger stops.
namespace stalls {
struct Sample
{
    double at = 0; // seconds since the pinger began
    int stall = 0; // which late ping it was taken for
    int depth = 0;
    void* frames[48] = {};
};
constexpr int kCapacity = 3000;
Sample g_samples[kCapacity];
std::atomic<int> g_count{0};
std::atomic<int> g_stall{0};
std::atomic<double> g_since{0};

double monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void onSignal(int)
{
    const int index = g_count.load();
    if (index >= kCapacity)
        return;
    Sample& sample = g_samples[index];
    sample.at = monotonicNow() - g_since.load();
    sample.stall = g_stall.load();
    sample.depth = ::backtrace(sample.frames, 48);
    g_count.store(index + 1);
}

bool wanted()
{
    static const bool on = std::getenv("PROJECT_WAITS_STALLS") != nullptr;
    return on;
}

void begin()
{
    void* warm[4];
    ::backtrace(warm, 4); // loads the unwinder outside the handler
    g_count.store(0);
    g_since.store(monotonicNow());
    struct sigaction action
    {
    };
    action.sa_handler = &onSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGPROF, &action, nullptr);
}

std::string frameName(void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_sname) {
        char text[64];
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    int status = 0;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : info.dli_sname;
    std::free(plain);
    // Template arguments and parameter lists make the stacks unreadable.
    std::string shortName;
    int depth = 0;
    for (const char c : name) {
        if (c == '<' || c == '(')
            ++depth;
        if (depth == 0)
            shortName += c;
        if ((c == '>' || c == ')') && depth > 0)
            --depth;
    }
    return shortName;
}

// Each stall of `minimum` seconds or more: when it was, and its stacks (innermost first) with how many samples each.
void print(const char* phase, double minimum)
{
    const int count = std::min(g_count.load(), kCapacity);
    int first = 0;
    while (first < count) {
        int last = first;
        while (last + 1 < count && g_samples[last + 1].stall == g_samples[first].stall)
            ++last;
        const double length = g_samples[last].at - g_samples[first].at + 0.15;
        if (length >= minimum) {
            std::fprintf(stderr, "stall %s: from %.3f s, about %.2f s, %d samples\n", phase, g_samples[first].at - 0.15,
                         length, last - first + 1);
            std::vector<std::pair<std::string, int>> stacks;
            for (int i = first; i <= last; ++i) {
                std::string stack;
                for (int f = 2; f < std::min(g_samples[i].depth, 40); ++f)
                    stack += (f > 2 ? " < " : "") + frameName(g_samples[i].frames[f]);
                auto found = std::find_if(stacks.begin(), stacks.end(), [&](auto& s) { return s.first == stack; });
                if (found == stacks.end())
                    stacks.emplace_back(stack, 1);
                else
                    ++found->second;
            }
            for (const auto& [stack, times] : stacks)
                std::fprintf(stderr, "  %dx %s\n", times, stack.c_str());
        }
        first = last + 1;
    }
    std::fflush(stderr);
}
} // namespace stalls

// Asks the window every 50 ms from a thread of its own and notes how long each answer took: the longest wait, and
// the last time a wait passed half a second (seconds after `since`).
class CPinger
{
public:
    CPinger(wxEvtHandler& window, Clock::time_point since, const char* phase = "")
        : m_since(since), m_phase(phase), m_windowThread(static_cast<pid_t>(::syscall(SYS_gettid)))
    {
        if (stalls::wanted())
            stalls::begin();
        m_thread = std::thread([this, &window] {
            std::vector<Clock::time_point> asks;
            Clock::time_point sampled{};
            while (!m_stop.load()) {
                const Clock::time_point now = Clock::now();
                if (asks.empty() || now - asks.back() >= std::chrono::milliseconds(50)) {
                    const Clock::time_point asked = now;
                    const int number = static_cast<int>(asks.size());
                    asks.push_back(asked);
                    window.CallAfter([this, asked, number] {
                        const double took = secondsSince(asked);
                        m_longest = std::max(m_longest, took);
                        if (took > 0.5)
                            m_lastSlow = std::chrono::duration<double>(Clock::now() - m_since).count();
                        m_answered.store(number + 1);
                    });
                }
                const int waiting = m_answered.load();
                if (stalls::wanted() && waiting < static_cast<int>(asks.size()) &&
                    now - asks[static_cast<std::size_t>(waiting)] >= std::chrono::milliseconds(150) &&
                    now - sampled >= std::chrono::milliseconds(20)) {
                    sampled = now;
                    stalls::g_stall.store(waiting);
                    ::syscall(SYS_tgkill, ::getpid(), m_windowThread, SIGPROF);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~CPinger() { stop(); }
    // On the window's thread, after its last wait.
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
            if (stalls::wanted())
                stalls::print(m_phase, 0.3);
        }
    }
    double longest() const { return m_longest; }
    double answersAfter() const { return m_lastSlow; }

private:
    Clock::time_point m_since;
    const char* m_phase;
    pid_t m_windowThread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
    // Touched on the window's thread only.
    double m_longest = 0;
    double m_lastSlow = 0;
};

// The program's largest resident memory while it lives, looked at every 10 ms from a thread of its own.
class CRssWatch
{
public:
    CRssWatch()
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                std::ifstream status("/proc/self/status");
                for (std::string line; std::getline(status, line);)
                    if (line.rfind("VmRSS:", 0) == 0)
                        m_peak.store(std::max(m_peak.load(), std::atol(line.c_str() + 6)));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~CRssWatch() { stop(); }
    long peakKb()
    {
        stop();
        return m_peak.load();
    }

private:
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

class CBenchChild
{
public:
    explicit CBenchChild(ChildPlan plan) : m_plan(std::move(plan)) {}

    int run(const std::string& programFolder)
    {
        std::vector<std::string> arguments;
        if (m_plan.mode == "start")
            arguments = {"-open", m_plan.path};
        return testsupport::runProgramThen(
            programFolder, arguments,
            [this](med::CSlideshowMovieEditorFrame& frame) {
                m_frame = &frame;
                steps();
            },
            [this](med::CSlideshowMovieEditorFrame& frame) {
                if (m_plan.mode == "start") {
                    m_frame = &frame;
                    watchProgress(m_plan.abortAfter, m_plan.abortBarRange, m_plan.abortBarValue);
                    m_loadPinger = std::make_unique<CPinger>(frame, Clock::now());
                }
            });
    }

private:
    // Lets the program work until the condition holds, asked every 40 ms at most (a look at the screen costs a few
    // milliseconds, which on two cores the program would miss); false when it never did within the time.
    bool waitFor(const std::function<bool()>& condition, double seconds)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        Clock::time_point asked{};
        for (;;) {
            if (Clock::now() - asked >= std::chrono::milliseconds(40)) {
                asked = Clock::now();
                if (condition())
                    return true;
            }
            if (Clock::now() > until)
                return false;
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    static bool magenta(const wxImage& shot, int x, int y)
    {
        if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
            return false;
        const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
        return r > g + 80 && b > g + 60;
    }

    static bool boxGrey(const wxImage& shot, int x, int y)
    {
        if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
            return false;
        const auto near = [](int value) { return value >= 78 && value <= 82; };
        return near(shot.GetRed(x, y)) && near(shot.GetGreen(x, y)) && near(shot.GetBlue(x, y));
    }

    // Every picture whose middle is on the screen shows its photo there: none shows the grey of a box still
    // waiting, and all but two at most (under the list's own buttons) show magenta. Counts what it saw.
    bool visiblePicturesShown(int& visible, int& shown)
    {
        visible = shown = 0;
        int waiting = 0;
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        if (!list || !list->IsShownOnScreen())
            return false;
        const wxImage shot = testsupport::screenShotOf(list);
        if (!shot.IsOk())
            return false;
        med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
        const int top = list->getRowTop(med::CTrackListBox::kMainRow) + row.getHeight() / 2;
        const wxSize client = list->GetClientSize();
        for (int i = 0; i < row.getItemCount(); ++i) {
            const peru::P<med::CDynamicRowListBoxRowItem> item = row.getItem(i);
            if (!dynamic_cast<med::CTrackListBoxPictureItem*>(item.get()))
                continue;
            const std::vector<graphics::CDoublePoint> at =
                list->getTimePositions((item->getStart() + item->getEnd()) / 2);
            if (at.empty())
                continue;
            const int x = static_cast<int>(at.front().x);
            const int y = static_cast<int>(at.front().y) + top;
            if (y >= client.y)
                break;
            if (y < 0 || x < 0 || x >= client.x)
                continue;
            ++visible;
            if (magenta(shot, x, y) || magenta(shot, x + 3, y) || magenta(shot, x - 3, y))
                ++shown;
            else if (boxGrey(shot, x, y))
                ++waiting;
            if (std::getenv("PROJECT_WAITS_TRACE") && !magenta(shot, x, y))
                std::fprintf(stderr, "trace: item %d at %d,%d shows %d,%d,%d pending %d\n", i, x, y, shot.GetRed(x, y),
                             shot.GetGreen(x, y), shot.GetBlue(x, y), pendingThumbnails());
        }
        return shown > 0 && waiting == 0 && shown + 2 >= visible;
    }

    // Thumbnails still to make, and one more while what was made has not all reached the window.
    std::int32_t pendingThumbnails()
    {
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        if (!list || !list->getResolver())
            return 0;
        const peru::P<med::CTrackListBoxVideoItemResolver>& resolver = list->getResolver();
        return resolver->getPendingCount() + (resolver->isDelivering() ? 1 : 0);
    }

    int pictureCount()
    {
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        return list ? list->countPictures() : 0;
    }

    static long currentRssKb()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0;
    }

    static long peakRssKb()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    void report(const std::string& text)
    {
        std::printf("result %s rss_now_kb=%ld rss_peak_kb=%ld seen=%zu\n", text.c_str(), currentRssKb(), peakRssKb(),
                    m_user.seen.size());
        for (const std::string& line : m_user.seen)
            std::printf("note %s\n", line.substr(0, 200).c_str());
        std::fflush(stdout);
    }

    // Loads the project through File > Load and its chooser; the answer is when the chooser was confirmed.
    Clock::time_point load(const std::string& path)
    {
        m_user.nextFile = wxString::FromUTF8(path);
        command(med::CSlideshowMovieEditorFrame::kLoadProjectId);
        return m_user.chosenAt;
    }

    static void trace(const char* what)
    {
        if (std::getenv("PROJECT_WAITS_TRACE"))
            std::fprintf(stderr, "trace: %s\n", what);
    }

    void steps()
    {
        trace("steps");
        m_frame->Raise();
        waitFor([this] { return m_frame->IsShownOnScreen(); }, 20);
        m_user.seen.clear();
        m_user.boxAnswer = wxID_OK;
        char text[512];
        if (m_plan.mode == "open") {
            const Clock::time_point chosen = load(m_plan.path);
            trace("loaded");
            const double loaded = secondsSince(chosen);
            const Clock::time_point loadEnd = Clock::now();
            const double threadCpuAtLoad = threadCpuSeconds(), cpuAtLoad = processCpuSeconds();
            // Told at once: a run ended at its limit still shows how long the load took.
            std::snprintf(text, sizeof text, "loaded_s=%.3f pictures=%d", loaded, pictureCount());
            report(text);
            CPinger pinger(*m_frame, loadEnd);
            int visible = 0, shown = 0;
            const bool usable = waitFor([&] { return visiblePicturesShown(visible, shown); }, 600);
            const double onScreen = secondsSince(chosen);
            const long peakAtUsable = peakRssKb();
            const bool checked = waitFor([&] { return pendingThumbnails() == 0; }, 600);
            const double allMade = secondsSince(chosen);
            // The events the last thumbnails sent are handled too.
            waitFor([] { return false; }, 0.5);
            const double windowCpu = threadCpuSeconds() - threadCpuAtLoad, cpu = processCpuSeconds() - cpuAtLoad;
            pinger.stop();
            std::snprintf(text, sizeof text,
                          "loaded_s=%.3f usable_s=%.3f%s all_thumbnails_s=%.3f%s pictures=%d visible=%d shown=%d "
                          "peak_at_usable_kb=%ld window_cpu_s=%.3f program_cpu_s=%.3f "
                          "longest_answer_s=%.3f answers_s=%.3f",
                          loaded, onScreen, usable ? "" : "(never)", allMade, checked ? "" : "(never)", pictureCount(),
                          visible, shown, peakAtUsable, windowCpu, cpu, pinger.longest(), pinger.answersAfter());
            report(text);
        } else if (m_plan.mode == "edit") {
            edits();
        } else if (m_plan.mode == "autosave-edits") {
            autosaveWhileDeleting();
        } else if (m_plan.mode == "cancel") {
            load(m_plan.previous);
            waitFor([&] { return pendingThumbnails() == 0; }, 600);
            const int before = pictureCount();
            // The abort is pressed from a timer: the load holds the main loop while it runs.
            watchProgress(m_plan.abortAfter, m_plan.abortBarRange, m_plan.abortBarValue);
            const Clock::time_point chosen = load(m_plan.path);
            const Clock::time_point returned = Clock::now();
            m_watch->Stop();
            const Clock::time_point progressAt = m_progressAt, abortAt = m_abortAt;
            const int after = pictureCount();
            std::snprintf(
                text, sizeof text,
                "progress_shown_s=%.3f abort_pressed=%s abort_took_s=%.3f pictures_before=%d "
                "pictures_after=%d load_returned_s=%.3f abort_bar_value=%d abort_bar_range=%d",
                progressAt == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(progressAt - chosen).count(),
                abortAt == Clock::time_point{} ? "no" : "yes",
                abortAt == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(returned - abortAt).count(),
                before, after, std::chrono::duration<double>(returned - chosen).count(), m_abortBar.x, m_abortBar.y);
            report(text);
        } else if (m_plan.mode == "start") {
            // The opening step, and with it the load, has ended.
            const Clock::time_point returned = Clock::now();
            if (m_watch)
                m_watch->Stop();
            if (m_loadPinger)
                m_loadPinger->stop();
            std::snprintf(text, sizeof text,
                          "load_longest_answer_s=%.3f progress_off_x=%d progress_off_y=%d progress_at=%d,%d,%dx%d "
                          "main_at=%d,%d,%dx%d",
                          m_loadPinger ? m_loadPinger->longest() : -1.0, progressOffset().x, progressOffset().y,
                          m_progressPlace.x, m_progressPlace.y, m_progressPlace.width, m_progressPlace.height,
                          m_mainPlace.x, m_mainPlace.y, m_mainPlace.width, m_mainPlace.height);
            report(text);
            const auto since = [](Clock::time_point at) {
                return at == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(at - g_childStart).count();
            };
            std::snprintf(text, sizeof text, "progress_shown_s=%.3f abort_pressed=%s loaded_s=%.3f pictures=%d",
                          since(m_progressAt), m_abortAt == Clock::time_point{} ? "no" : "yes", since(returned),
                          pictureCount());
            report(text);
            if (m_abortAt != Clock::time_point{}) {
                std::snprintf(text, sizeof text,
                              "abort_took_s=%.3f pictures_after=%d enabled=%d abort_bar_value=%d abort_bar_range=%d",
                              std::chrono::duration<double>(returned - m_abortAt).count(), pictureCount(),
                              m_frame->IsEnabled() ? 1 : 0, m_abortBar.x, m_abortBar.y);
            } else {
                int visible = 0, shown = 0;
                const bool usable =
                    pictureCount() > 0 && waitFor([&] { return visiblePicturesShown(visible, shown); }, 600);
                std::snprintf(text, sizeof text, "usable_s=%.3f%s pictures=%d peak_at_usable_kb=%ld",
                              secondsSince(g_childStart), usable ? "" : "(never)", pictureCount(), peakRssKb());
            }
            report(text);
        } else if (m_plan.mode == "save") {
            // A copy beside the program's own folders, opened through a link to it as a user's project may be:
            // the saves replace the copy and keep the link.
            const std::string root = std::getenv("TMPDIR");
            const std::string copy = root + "/real/saved.sedprj";
            const std::string link = root + "/show.sedprj";
            std::filesystem::create_directory(root + "/real");
            {
                std::ifstream in(m_plan.path, std::ios::binary);
                std::ofstream out(copy, std::ios::binary);
                out << in.rdbuf();
            }
            std::filesystem::create_symlink("real/saved.sedprj", link);
            load(link);
            const int loaded = pictureCount();
            const long loadedRssKb = currentRssKb();
            const auto fileText = [](const std::string& file) {
                std::ifstream in(file, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            };
            const std::string original = fileText(copy);
            if (m_plan.abortAfter >= 0) {
                // Abort pressed in the "Saving project" progress: the old file stays, and the project unsaved.
                watchProgress(m_plan.abortAfter);
                CPinger pinger(*m_frame, Clock::now());
                CRssWatch rss;
                const Clock::time_point start = Clock::now();
                command(med::CSlideshowMovieEditorFrame::kSaveProjectId);
                const Clock::time_point returned = Clock::now();
                pinger.stop();
                m_watch.reset();
                std::size_t beside = 0;
                for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root + "/real"))
                    ++beside;
                std::snprintf(
                    text, sizeof text,
                    "abort_pressed=%s abort_at_s=%.3f abort_took_s=%.3f file_kept=%d still_modified=%d "
                    "files_in_folder=%zu save_longest_answer_s=%.3f save_peak_over_mib=%.1f pictures=%d",
                    m_abortAt == Clock::time_point{} ? "no" : "yes",
                    m_abortAt == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(m_abortAt - start).count(),
                    m_abortAt == Clock::time_point{} ? -1.0
                                                     : std::chrono::duration<double>(returned - m_abortAt).count(),
                    fileText(copy) == original ? 1 : 0, m_frame->isModified() ? 1 : 0, beside, pinger.longest(),
                    (rss.peakKb() - loadedRssKb) / 1024.0, loaded);
                report(text);
                return;
            }
            double seconds[2] = {0, 0};
            // The program's processor time over each save: against the time it took, what the cores gave it.
            double cpu[2] = {0, 0};
            double longest = 0;
            long peakKb = 0;
            for (int i = 0; i < 2; ++i) {
                CPinger pinger(*m_frame, Clock::now(), "save");
                CRssWatch rss;
                const Clock::time_point start = Clock::now();
                const double cpuBefore = processCpuSeconds();
                command(med::CSlideshowMovieEditorFrame::kSaveProjectId);
                seconds[i] = secondsSince(start);
                cpu[i] = processCpuSeconds() - cpuBefore;
                pinger.stop();
                longest = std::max(longest, pinger.longest());
                peakKb = std::max(peakKb, rss.peakKb());
            }
            struct stat info
            {
            };
            ::stat(copy.c_str(), &info);
            std::snprintf(text, sizeof text,
                          "saved_s=%.3f saved_again_s=%.3f bytes=%lld pictures=%d link_kept=%d "
                          "save_longest_answer_s=%.3f save_peak_over_mib=%.1f loaded_rss_mib=%.1f saved_cpu_s=%.3f "
                          "saved_again_cpu_s=%.3f",
                          seconds[0], seconds[1], static_cast<long long>(info.st_size), loaded,
                          std::filesystem::is_symlink(link) ? 1 : 0, longest, (peakKb - loadedRssKb) / 1024.0,
                          loadedRssKb / 1024.0, cpu[0], cpu[1]);
            report(text);
            // The autosave's turn after a change: it never holds the window.
            const std::string autosaveFile = med::getMovieEditorApp()->getAutosaveFile().GetFullPath().utf8_string();
            std::filesystem::remove(autosaveFile);
            m_frame->markModified();
            const long beforeAutosaveKb = currentRssKb();
            CPinger pinger(*m_frame, Clock::now(), "autosave");
            CRssWatch rss;
            const Clock::time_point start = Clock::now();
            {
                wxTimer timer(m_frame, med::CSlideshowMovieEditorFrame::kAutosaveTimerId);
                wxTimerEvent tick(timer);
                m_frame->ProcessWindowEvent(tick);
            }
            const double held = secondsSince(start);
            waitFor([&] { return !m_frame->isAutosaveWriting(); }, 300);
            const double autosaved = secondsSince(start);
            pinger.stop();
            struct stat autosaveInfo
            {
            };
            ::stat(autosaveFile.c_str(), &autosaveInfo);
            std::snprintf(text, sizeof text,
                          "autosave_held_s=%.3f autosaved_s=%.3f autosave_bytes=%lld autosave_longest_answer_s=%.3f "
                          "autosave_peak_over_mib=%.1f",
                          held, autosaved, static_cast<long long>(autosaveInfo.st_size), pinger.longest(),
                          (rss.peakKb() - beforeAutosaveKb) / 1024.0);
            report(text);
        } else if (m_plan.mode == "produce") {
            // previous: the video's path; abortAfter: the share of the bar at which the program is killed (none
            // when negative).
            load(m_plan.path);
            m_user.productionTarget = wxString::FromUTF8(m_plan.previous);
            m_user.boxAnswer = wxID_OK;
            const double killAt = m_plan.abortAfter;
            wxTimer watch;
            watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                for (wxWindow* window : wxTopLevelWindows) {
                    auto* status = dynamic_cast<med::CEncodeStatusDialog*>(window);
                    auto* bar = status ? wxDynamicCast(status->FindWindow(XRCID("ProgressBar")), wxGauge) : nullptr;
                    if (!bar || bar->GetRange() <= 0 || killAt < 0)
                        continue;
                    const double share = static_cast<double>(bar->GetValue()) / bar->GetRange();
                    if (share >= killAt) {
                        std::printf("result killed_at=%.3f produce_s=%.3f\n", share, secondsSince(g_childStart));
                        std::fflush(stdout);
                        ::kill(::getpid(), SIGKILL);
                    }
                }
            });
            watch.Start(50);
            const Clock::time_point start = Clock::now();
            command(med::CSlideshowMovieEditorFrame::kProduceFirstId);
            watch.Stop();
            std::snprintf(text, sizeof text, "produced=%d produce_s=%.3f",
                          m_user.producedAt != Clock::time_point{} ? 1 : 0, secondsSince(start));
            report(text);
        } else if (m_plan.mode == "add") {
            wxArrayString files;
            wxDir::GetAllFiles(wxString::FromUTF8(m_plan.path), &files, "*.jpg", wxDIR_FILES);
            files.Sort();
            med::CSlideshowTrackListBox* list = m_frame->getTrackList();
            const wxPoint inList =
                list->GetScreenPosition() + wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y / 2);
            const Clock::time_point start = Clock::now();
            const double cpuAtDrop = processCpuSeconds();
            wxDropFilesEvent drop = testsupport::dropFilesEvent(files, m_frame->ScreenToClient(inList));
            m_frame->GetEventHandler()->ProcessEvent(drop);
            waitFor([&] { return pictureCount() == static_cast<int>(files.size()) && !m_frame->isAddingFiles(); }, 600);
            const double added = secondsSince(start);
            std::snprintf(text, sizeof text, "added_s=%.3f pictures=%d", added, pictureCount());
            report(text);
            int visible = 0, shown = 0;
            const bool all =
                waitFor([&] { return pendingThumbnails() == 0 && visiblePicturesShown(visible, shown); }, 600);
            std::snprintf(text, sizeof text,
                          "added_s=%.3f all_thumbnails_s=%.3f%s pictures=%d visible=%d shown=%d add_cpu_s=%.3f", added,
                          secondsSince(start), all ? "" : "(never)", pictureCount(), visible, shown,
                          processCpuSeconds() - cpuAtDrop);
            report(text);
        }
        // The figures are out: the program ends without its goodbye, which is not measured.
        std::_Exit(0);
    }

    // The heap the program holds, once what its allocator keeps idle is given back to the system.
    static double heapInUseMib()
    {
        ::malloc_trim(0);
        const struct mallinfo2 info = ::mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return std::nan("");
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // The third picture from the left of the first line, clicked as a user would: a press and a release in its middle.
    bool clickThirdPicture()
    {
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
        int pictures = 0;
        for (int i = 0; i < row.getItemCount(); ++i) {
            const peru::P<med::CDynamicRowListBoxRowItem> item = row.getItem(i);
            if (!dynamic_cast<med::CTrackListBoxPictureItem*>(item.get()) || ++pictures < 3)
                continue;
            const std::vector<graphics::CDoublePoint> at =
                list->getTimePositions((item->getStart() + item->getEnd()) / 2);
            if (at.empty())
                return false;
            const wxPoint point(static_cast<int>(at.front().x), static_cast<int>(at.front().y) +
                                                                    list->getRowTop(med::CTrackListBox::kMainRow) +
                                                                    row.getHeight() / 2);
            for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
                wxMouseEvent mouse(type);
                mouse.SetPosition(point);
                mouse.SetLeftDown(type == wxEVT_LEFT_DOWN);
                mouse.SetEventObject(list);
                list->GetEventHandler()->ProcessEvent(mouse);
            }
            const std::vector<peru::P<med::CDynamicRowListBoxRowItem>> selected = list->getSelection();
            return selected.size() == 1 && selected.front() == item;
        }
        return false;
    }

    // A key as the frame takes it before any of its windows does.
    void pressKey(int code, bool control)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetControlDown(control);
        key.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(key);
    }

    void edits()
    {
        char text[1024];
        CPinger loadPinger(*m_frame, Clock::now());
        load(m_plan.path);
        loadPinger.stop();
        const int loaded = pictureCount();
        CPinger afterPinger(*m_frame, Clock::now());
        waitFor([&] { return pendingThumbnails() == 0; }, 600);
        afterPinger.stop();
        // Settled: what the last thumbnails sent is handled.
        waitFor([] { return false; }, 1.0);
        double cpu = threadCpuSeconds();
        waitFor([] { return false; }, 2.0);
        const double idleCpu = threadCpuSeconds() - cpu;

        struct Measure
        {
            std::vector<double> held, heldCpu, cpu, kept;
        };
        Measure deletes, undos;
        int failedClicks = 0;
        CPinger editPinger(*m_frame, Clock::now());
        const auto measure = [&](Measure& into, const std::function<void()>& edit) {
            const double heapBefore = heapInUseMib();
            const Clock::time_point start = Clock::now();
            const double cpuBefore = threadCpuSeconds();
            edit();
            into.held.push_back(secondsSince(start));
            into.heldCpu.push_back(threadCpuSeconds() - cpuBefore);
            waitFor([] { return false; }, 2.0);
            into.cpu.push_back(threadCpuSeconds() - cpuBefore - into.heldCpu.back() - idleCpu);
            into.kept.push_back(heapInUseMib() - heapBefore);
        };
        const double heapAtStart = heapInUseMib();
        trace("edits");
        for (int k = 0; k < 20; ++k) {
            if (!clickThirdPicture())
                ++failedClicks;
            waitFor([] { return false; }, 0.3);
            measure(deletes, [this] { pressKey(WXK_DELETE, false); });
        }
        const int afterDeletes = pictureCount();
        const double heapAfterDeletes = heapInUseMib();
        for (int k = 0; k < 20; ++k)
            measure(undos, [this] { pressKey('Z', true); });
        editPinger.stop();
        const auto longest = [](const std::vector<double>& values) {
            return values.empty() ? std::nan("") : *std::max_element(values.begin(), values.end());
        };
        std::snprintf(text, sizeof text,
                      "pictures=%d after_deletes=%d after_undos=%d missed_clicks=%d delete_s=%.3f delete_max_s=%.3f "
                      "delete_held_cpu_s=%.3f delete_cpu_s=%.3f delete_kept_mib=%.2f undo_s=%.3f undo_max_s=%.3f "
                      "undo_held_cpu_s=%.3f undo_cpu_s=%.3f undo_kept_mib=%.2f deletes_kept_mib=%.1f idle_cpu_s=%.3f "
                      "load_wait_s=%.3f after_load_wait_s=%.3f edit_wait_s=%.3f",
                      loaded, afterDeletes, pictureCount(), failedClicks, median(deletes.held), longest(deletes.held),
                      median(deletes.heldCpu), median(deletes.cpu), median(deletes.kept), median(undos.held),
                      longest(undos.held), median(undos.heldCpu), median(undos.cpu), median(undos.kept),
                      heapAfterDeletes - heapAtStart, idleCpu, loadPinger.longest(), afterPinger.longest(),
                      editPinger.longest());
        report(text);
    }

    void autosaveWhileDeleting()
    {
        char text[1024];
        load(m_plan.path);
        const int loaded = pictureCount();
        waitFor([&] { return pendingThumbnails() == 0; }, 600);
        waitFor([] { return false; }, 1.0);
        const std::string autosaveFile = med::getMovieEditorApp()->getAutosaveFile().GetFullPath().utf8_string();
        std::filesystem::remove(autosaveFile);
        const auto written = [&] {
            struct stat info
            {
            };
            return ::stat(autosaveFile.c_str(), &info) == 0
                       ? std::chrono::nanoseconds(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec)
                       : std::chrono::nanoseconds(0);
        };
        // The largest file beside the autosave, its temporary while one is written.
        const auto temporaryBytes = [&] {
            long long largest = 0;
            std::error_code error;
            const std::filesystem::path folder = std::filesystem::path(autosaveFile).parent_path();
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.path() != autosaveFile && entry.is_regular_file(error))
                    largest = std::max(largest, static_cast<long long>(entry.file_size(error)));
            return largest;
        };
        std::vector<double> landed;
        std::vector<long long> leftBytes;
        double deleteHeld = 0;
        int deletes = 0, failedClicks = 0;
        CPinger pinger(*m_frame, Clock::now(), "autosave-edits");
        const Clock::time_point start = Clock::now();
        Clock::time_point turnAt{};
        std::chrono::nanoseconds turnFile{0};
        int turns = 0;
        for (int tick = 1; tick <= 90; ++tick) {
            // Every 2 s from the start of the edits, the autosave's file looked at meanwhile.
            waitFor(
                [&] {
                    if (turnAt != Clock::time_point{} && written() != turnFile) {
                        landed.push_back(secondsSince(turnAt));
                        leftBytes.push_back(0);
                        turnAt = {};
                    }
                    return secondsSince(start) >= 2.0 * tick;
                },
                2.5);
            if (tick % 30 == 0) {
                if (turnAt != Clock::time_point{}) {
                    landed.push_back(-1);
                    leftBytes.push_back(temporaryBytes());
                }
                m_frame->markModified();
                turnFile = written();
                turnAt = Clock::now();
                ++turns;
                wxTimer timer(m_frame, med::CSlideshowMovieEditorFrame::kAutosaveTimerId);
                wxTimerEvent turn(timer);
                m_frame->ProcessWindowEvent(turn);
            }
            // The program's loop runs what is due between queued keys, so the autosave's slices go on even where
            // the deletes fall behind their 2 s.
            wxTheApp->Yield(true);
            if (!clickThirdPicture())
                ++failedClicks;
            const Clock::time_point pressed = Clock::now();
            pressKey(WXK_DELETE, false);
            deleteHeld = std::max(deleteHeld, secondsSince(pressed));
            ++deletes;
        }
        // The last turn's, begun at the end of the edits: given a minute more without them.
        if (turnAt != Clock::time_point{}) {
            waitFor([&] { return written() != turnFile; }, 60);
            landed.push_back(written() != turnFile ? secondsSince(turnAt) : -1);
            leftBytes.push_back(written() != turnFile ? 0 : temporaryBytes());
        }
        pinger.stop();
        std::string turnsText;
        for (std::size_t i = 0; i < landed.size(); ++i) {
            char one[64];
            std::snprintf(one, sizeof one, "%s%.3f", i ? "," : "", landed[i]);
            turnsText += one;
            if (landed[i] < 0) {
                std::snprintf(one, sizeof one, "(temporary %lld bytes)", leftBytes[i]);
                turnsText += one;
            }
        }
        std::snprintf(text, sizeof text,
                      "pictures=%d after_deletes=%d deletes=%d missed_clicks=%d turns=%d autosave_landed_s=%s "
                      "autosave_exists=%d delete_max_s=%.3f edit_wait_s=%.3f",
                      loaded, pictureCount(), deletes, failedClicks, turns, turnsText.c_str(),
                      written() != std::chrono::nanoseconds(0) ? 1 : 0, deleteHeld, pinger.longest());
        report(text);
    }

    // From a timer, which the load's wait runs while the load holds the main loop: when the load's progress first
    // shows, and Abort pressed abortAfter seconds later (never when negative).
    // Where a top-level window's inside is on the screen as the X server has it; empty while it is not shown.
    static wxRect screenPlace(const wxWindow& window)
    {
        Display* display = testsupport::toolkitDisplay();
        const unsigned long id = testsupport::xWindowOf(window);
        XWindowAttributes attributes;
        if (!display || !id || !XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable)
            return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return wxRect(x, y, attributes.width, attributes.height);
    }

    // The progress's middle from the main window's middle.
    wxPoint progressOffset() const
    {
        if (m_progressPlace.IsEmpty() || m_mainPlace.IsEmpty())
            return wxPoint(-99999, -99999);
        return wxPoint(m_progressPlace.x + m_progressPlace.width / 2 - (m_mainPlace.x + m_mainPlace.width / 2),
                       m_progressPlace.y + m_progressPlace.height / 2 - (m_mainPlace.y + m_mainPlace.height / 2));
    }

    void watchProgress(double abortAfter, int barRange = 0, int barValue = -1)
    {
        m_progressAt = m_abortAt = Clock::time_point{};
        m_watch = std::make_unique<wxTimer>();
        m_watch->Bind(wxEVT_TIMER, [this, abortAfter, barRange, barValue](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* status = dynamic_cast<med::CKestrelStatusFrame*>(window);
                if (!status || !status->IsShownOnScreen())
                    continue;
                if (m_progressAt == Clock::time_point{})
                    m_progressAt = Clock::now();
                // Its place once it has stood still for 100 ms: a manager may move a new window once it appears.
                if (m_stillFor < 5 && m_frame) {
                    const wxRect place = screenPlace(*status);
                    m_stillFor = !place.IsEmpty() && place == m_progressPlace ? m_stillFor + 1 : 0;
                    m_progressPlace = place;
                    m_mainPlace = screenPlace(*m_frame);
                }
                auto* bar = wxDynamicCast(status->FindWindow(XRCID("ProgressBar")), wxGauge);
                const bool due =
                    barRange > 0 ? bar && bar->GetRange() == barRange && (barValue < 0 || bar->GetValue() == barValue)
                                 : abortAfter >= 0 && secondsSince(m_progressAt) >= abortAfter;
                if (due && m_abortAt == Clock::time_point{}) {
                    if (auto* abort = wxDynamicCast(status->FindWindow(XRCID("AbortButton")), wxButton)) {
                        if (bar)
                            m_abortBar = wxPoint(bar->GetValue(), bar->GetRange());
                        m_abortAt = Clock::now();
                        wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
                        click.SetEventObject(abort);
                        abort->GetEventHandler()->ProcessEvent(click);
                    }
                }
            }
        });
        m_watch->Start(20);
    }

    ChildPlan m_plan;
    CBenchUser m_user;
    med::CSlideshowMovieEditorFrame* m_frame = nullptr;
    std::unique_ptr<wxTimer> m_watch;
    std::unique_ptr<CPinger> m_loadPinger;
    Clock::time_point m_progressAt{};
    Clock::time_point m_abortAt{};
    wxPoint m_abortBar{-1, -1};
    wxRect m_progressPlace, m_mainPlace;
    int m_stillFor = 0;
};

int runChild(const ChildPlan& plan)
{
    char executable[4096] = "";
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return 2;
    const std::string folder =
        wxFileName(wxString::FromUTF8(executable, static_cast<std::size_t>(length))).GetPath().utf8_string();
    // Folders of its own, as a first start of the program on the machine.
    // The run's parent made it and removes it when the run has ended, however it ended.
    const char* root = std::getenv("PROJECT_WAITS_ROOT");
    char rootTemplate[] = "/tmp/project_waits.XXXXXX";
    if (!root)
        root = ::mkdtemp(rootTemplate);
    if (!root)
        return 2;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string path = std::string(root) + "/" + name;
        ::mkdir(path.c_str(), 0700);
        ::setenv(name, path.c_str(), 1);
    }
    ::setenv("TMPDIR", root, 1);
    ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);
    // The desktop's settings service is not there; the toolkit keeps its settings in memory.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    CBenchChild child(plan);
    return child.run(folder);
}

// ---------------------------------------------------------------------------------------------
// The parent: runs, cores, limits, medians

struct RunResult
{
    std::string line;   // the child's "result" line, without the word
    long peakRssKb = 0; // the child's own peak, as the kernel counted it
    bool killed = false;
    std::string why;
};

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

long rssOfKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The first `count` cores this process may run on; all of them for 0.
cpu_set_t chosenCores(int count, std::string& described)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    if (count <= 0) {
        described = "all " + std::to_string(CPU_COUNT(&allowed));
        return allowed;
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < count; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &chosen);
            described += (taken ? "," : "") + std::to_string(c);
            ++taken;
        }
    return chosen;
}

RunResult runOnce(const std::vector<std::string>& arguments, const cpu_set_t& cores, long limitKb, double timeout)
{
    RunResult result;
    // The run's folders: at 100,000 pictures its saved projects take a few hundred MB.
    char rootTemplate[] = "/tmp/project_waits.XXXXXX";
    const char* root = ::mkdtemp(rootTemplate);
    if (!root)
        return result;
    const auto removeRoot = [root] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    };
    int out[2];
    if (::pipe(out) != 0) {
        removeRoot();
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("PROJECT_WAITS_ROOT", root, 1);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        sched_setaffinity(0, sizeof cores, &cores);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    std::thread reader([&] {
        char buffer[4096];
        std::string all;
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        std::istringstream lines(all);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("result ", 0) == 0)
                result.line += (result.line.empty() ? "" : " | ") + line.substr(7);
            else if (line.rfind("note ", 0) == 0)
                result.why += (result.why.empty() ? "" : "; ") + line.substr(5);
    });
    const Clock::time_point start = Clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const long rss = rssOfKb(pid);
        if (!result.killed && (rss > limitKb || secondsSince(start) > timeout)) {
            result.killed = true;
            result.why = rss > limitKb ? "ended at " + std::to_string(rss / 1024) + " MiB after " +
                                             std::to_string(static_cast<int>(secondsSince(start))) + " s"
                                       : "ended after the timeout of " + std::to_string(static_cast<int>(timeout)) +
                                             " s at " + std::to_string(rss / 1024) + " MiB";
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reader.join();
    removeRoot();
    result.peakRssKb = usage.ru_maxrss;
    return result;
}

// The number after "key=" in the line; NaN without one.
double field(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(key + "=");
    if (at == std::string::npos)
        return std::nan("");
    return std::atof(line.c_str() + at + key.size() + 1);
}

void printSummary(const std::vector<RunResult>& runs, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        std::vector<double> values;
        for (const RunResult& run : runs)
            if (!std::isnan(field(run.line, key)))
                values.push_back(field(run.line, key));
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        std::printf("  %-22s median %10.3f   range %.3f .. %.3f   (%zu runs)\n", key.c_str(), values[values.size() / 2],
                    values.front(), values.back(), values.size());
    }
    std::vector<double> peaks;
    for (const RunResult& run : runs)
        peaks.push_back(run.peakRssKb / 1024.0);
    std::sort(peaks.begin(), peaks.end());
    if (!peaks.empty())
        std::printf("  %-22s median %10.1f   range %.1f .. %.1f MiB\n", "peak RSS", peaks[peaks.size() / 2],
                    peaks.front(), peaks.back());
}

// The folder's entries with their sizes, hidden ones too.
std::string listFolder(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        const auto size = std::filesystem::file_size(entry.path(), error);
        entries.push_back(entry.path().filename().string() + " (" + (error ? "?" : std::to_string(size)) + " bytes)");
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : ", ") + entry;
    return text.empty() ? "nothing" : text;
}

int produceKilled(const std::string& self, const std::string& photos, double killAt, const cpu_set_t& cores,
                  long limitKb, double timeout)
{
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(photos))
        if (entry.path().extension() == ".jpg")
            pictures.push_back(entry.path().string());
    std::sort(pictures.begin(), pictures.end());
    if (pictures.size() > 12)
        pictures.resize(12);
    char folderTemplate[] = "/tmp/produce_kill.XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (pictures.empty() || !folder) {
        std::fprintf(stderr, "no photos in %s\n", photos.c_str());
        return 1;
    }
    const std::string project = std::string(folder) + "/p12.sedprj";
    const std::string target = std::string(folder) + "/video/show.wmv";
    std::filesystem::create_directory(std::string(folder) + "/video");
    if (!writeProject(project, pictures, static_cast<int>(pictures.size())))
        return 1;
    std::printf("produce %zu photos to %s, killed at %.0f %% of the bar\n", pictures.size(), target.c_str(),
                killAt * 100);
    for (const double kill : {killAt, -1.0}) {
        const double loadBefore = loadAverage();
        const RunResult result =
            runOnce({self, "--child", "produce", project, target, std::to_string(kill)}, cores, limitKb, timeout);
        std::printf("%s (load %.1f): %s peak %.1f MiB%s%s\n", kill >= 0 ? "killed run" : "full run", loadBefore,
                    result.line.empty() ? "no result" : result.line.c_str(), result.peakRssKb / 1024.0,
                    result.why.empty() ? "" : " -- ", result.why.c_str());
        std::printf("  beside the video: %s\n", listFolder(std::string(folder) + "/video").c_str());
        std::fflush(stdout);
    }
    return 0;
}

int runParent(int argc, char** argv)
{
    std::string mode, path, previous;
    int runs = 5, cores = 0;
    long limitMb = 8192;
    double timeout = 300, abortAfter = 1.0, killAt = 0.5;
    bool abortGiven = false;
    std::string abortBar;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if ((a == "--open" || a == "--add" || a == "--cancel" || a == "--start" || a == "--save" || a == "--edit" ||
             a == "--autosave-edits" || a == "--produce-kill") &&
            more) {
            mode = a.substr(2);
            path = argv[++i];
        } else if (a == "--previous" && more) {
            previous = argv[++i];
        } else if (a == "--runs" && more) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cores" && more) {
            const std::string value = argv[++i];
            cores = value == "all" ? 0 : std::max(1, std::atoi(value.c_str()));
        } else if (a == "--limit-mb" && more) {
            limitMb = std::max(64L, std::atol(argv[++i]));
        } else if (a == "--timeout" && more) {
            timeout = std::max(1.0, std::atof(argv[++i]));
        } else if (a == "--kill-at" && more) {
            killAt = std::clamp(std::atof(argv[++i]), 0.0, 1.0);
        } else if (a == "--abort-after" && more) {
            abortAfter = std::max(0.0, std::atof(argv[++i]));
            abortGiven = true;
        } else if (a == "--abort-at-bar" && more) {
            abortBar = argv[++i];
            abortGiven = true;
        } else {
            mode.clear();
            break;
        }
    }
    if (mode.empty() || (mode == "cancel" && previous.empty())) {
        std::fprintf(stderr,
                     "usage: project_waits_bench --make-fixture DIR | --make-large DIR | --make-music DIR | --open "
                     "PROJECT | --add "
                     "FOLDER | --cancel PROJECT --previous PROJECT | --start PROJECT | --save PROJECT | --edit "
                     "PROJECT | --autosave-edits PROJECT [--runs "
                     "N] [--cores 2|all] [--limit-mb M] [--timeout S] [--abort-after S] [--abort-at-bar R[:V]] | "
                     "--produce-kill FOLDER "
                     "[--kill-at F]\n");
        return 2;
    }
    const auto absolute = [](const std::string& p) {
        char resolved[PATH_MAX];
        return ::realpath(p.c_str(), resolved) ? std::string(resolved) : p;
    };
    path = absolute(path);
    if (!previous.empty())
        previous = absolute(previous);
    testsupport::CWindowManager manager;
    const std::string managerProblem = manager.start();
    if (!managerProblem.empty()) {
        std::fprintf(stderr, "project_waits_bench: %s\n", managerProblem.c_str());
        return 1;
    }
    std::string coresText;
    const cpu_set_t set = chosenCores(cores, coresText);
    if (mode == "produce-kill")
        return produceKilled(argv[0], path, killAt, set, limitMb * 1024, timeout);
    std::printf("%s %s, %d runs on cores %s, nproc %u\n", mode.c_str(), path.c_str(), runs, coresText.c_str(),
                std::thread::hardware_concurrency());
    std::vector<std::string> arguments = {argv[0], "--child", mode, path};
    if (mode == "cancel") {
        arguments.push_back(previous);
        arguments.push_back(std::to_string(abortAfter));
    } else if (mode == "start" || mode == "save") {
        arguments.push_back("-");
        arguments.push_back(std::to_string(abortGiven ? abortAfter : -1.0));
    }
    if (!abortBar.empty() && (mode == "cancel" || mode == "start"))
        arguments.push_back(abortBar);
    std::vector<RunResult> results;
    for (int run = 0; run < runs; ++run) {
        const double loadBefore = loadAverage();
        RunResult result = runOnce(arguments, set, limitMb * 1024, timeout);
        std::printf("run %d (load %.1f before, %.1f after): %s peak %.1f MiB%s%s\n", run + 1, loadBefore, loadAverage(),
                    result.line.empty() ? "no result" : result.line.c_str(), result.peakRssKb / 1024.0,
                    result.why.empty() ? "" : " -- ", result.why.c_str());
        std::fflush(stdout);
        results.push_back(result);
    }
    printSummary(results, {"loaded_s",
                           "usable_s",
                           "all_thumbnails_s",
                           "window_cpu_s",
                           "program_cpu_s",
                           "longest_answer_s",
                           "answers_s",
                           "added_s",
                           "add_cpu_s",
                           "progress_shown_s",
                           "abort_took_s",
                           "pictures_after",
                           "saved_s",
                           "saved_again_s",
                           "saved_cpu_s",
                           "bytes",
                           "load_longest_answer_s",
                           "progress_off_x",
                           "progress_off_y",
                           "delete_s",
                           "delete_max_s",
                           "delete_held_cpu_s",
                           "delete_cpu_s",
                           "delete_kept_mib",
                           "undo_s",
                           "undo_max_s",
                           "undo_held_cpu_s",
                           "undo_cpu_s",
                           "undo_kept_mib",
                           "deletes_kept_mib",
                           "load_wait_s",
                           "after_load_wait_s",
                           "edit_wait_s",
                           "save_longest_answer_s",
                           "save_peak_over_mib",
                           "autosave_held_s",
                           "autosaved_s",
                           "autosave_longest_answer_s",
                           "autosave_peak_over_mib"});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0)
        return makeFixture(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--make-large") == 0)
        return makeLargeProjects(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--make-titles") == 0)
        return makeTitles(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--make-music") == 0)
        return makeMusic(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        ChildPlan plan;
        plan.mode = argv[2];
        plan.path = argv[3];
        if (argc >= 6) {
            plan.previous = argv[4];
            plan.abortAfter = std::atof(argv[5]);
        }
        if (argc >= 7) {
            // RANGE or RANGE:VALUE
            plan.abortBarRange = std::atoi(argv[6]);
            if (const char* value = std::strchr(argv[6], ':'))
                plan.abortBarValue = std::atoi(value + 1);
        }
        return runChild(plan);
    }
    return runParent(argc, argv);
}

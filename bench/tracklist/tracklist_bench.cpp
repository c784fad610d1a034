// tracklist_bench [--pictures N] [--runs R] [--width W] [--height H] [--titles T] [--piled 0|1]
// Lays out a slideshow of N pictures (1000 by default) in the track list and times R paints of the whole window
// into a bitmap at the first, fifth and last of the main window's 15 zoom steps; prints the median and range in
// milliseconds. The pictures are no files and their thumbnails are never made: the figures are the list's own
// drawing. With T titles (one after another, each touching the next, over pictures enough to carry them; or with
// --piled 1 heaped over the first minute), it first times, R times each, what a project's load does with them (the
// rows made from the show, the layout) and an edit's layout, which keeps every title over its pictures. Without
// titles it last times the undo history on the pictures: the delete of one picture as a step of the history and the
// heap it keeps, whether it can be taken back, as the tool bar asks on every idle turn (the first ask after the
// delete, then undo's and redo's again with the show unchanged), and the undo itself with the heap it keeps, then the
// heap the history holds once it keeps as many deletes as it can. The pictures are taken as a load hands them over.
// Needs an X server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <malloc.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/show/show.h"
#include "app/show/show_history.h"
#include "cmake/linked_services/linked_services.h"
#include "graphics/document/graphic_container.h"
#include "tests/support/program_folder.h"

namespace {

struct BenchOptions
{
    int pictures = 1000;
    int runs = 20;
    int width = 1280;
    int height = 400;
    int titles = 0;
    int piled = 0;
};

bool benchParse(int argc, char** argv, BenchOptions& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (value < 0 || (value == 0 && std::strcmp(argv[i], "--piled") != 0))
            return false;
        if (!std::strcmp(argv[i], "--pictures"))
            options.pictures = value;
        else if (!std::strcmp(argv[i], "--runs"))
            options.runs = value;
        else if (!std::strcmp(argv[i], "--width"))
            options.width = value;
        else if (!std::strcmp(argv[i], "--height"))
            options.height = value;
        else if (!std::strcmp(argv[i], "--titles"))
            options.titles = value;
        else if (!std::strcmp(argv[i], "--piled"))
            options.piled = value;
        else
            return false;
    }
    return argc % 2 == 1;
}

void benchPrint(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms, range %.1f .. %.1f ms\n", what, times[times.size() / 2], times.front(),
                times.back());
}

double benchMillisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The show a project of titles makes: pictures enough to carry them, then the titles.
peru::P<med::CShow> benchTitleShow(const BenchOptions& options)
{
    const peru::P<med::CShow> show = med::CShow::create(med::createSlideDurationOfApp());
    const int pictures = options.piled ? std::max(options.pictures, 24) : std::max(options.pictures, options.titles);
    for (int i = 0; i < pictures; ++i) {
        med::CShowItem picture;
        picture.file = wxFileName(wxString::Format("/pictures/%05d.jpg", i));
        picture.length = 5;
        show->appendItem(med::ShowTrack::main, picture);
    }
    for (int k = 0; k < options.titles; ++k) {
        med::CShowItem title;
        title.kind = med::ShowItemKind::title;
        title.start = options.piled ? 0.1 * (k % 600) : 2.0 * k;
        title.length = options.piled ? 3.0 + (k * 7) % 7 : 2.0;
        title.document = graphics::CGraphicDocument::Create();
        show->appendItem(med::ShowTrack::titles, title);
    }
    return show;
}

void benchTitles(const BenchOptions& options, med::CSlideshowTrackListBox& list)
{
    const peru::P<med::CShow> show = benchTitleShow(options);
    std::printf("%d titles %s, %zu pictures\n", options.titles, options.piled ? "piled up" : "one after another",
                show->getItems(med::ShowTrack::main).size());
    std::vector<double> rows, loadLayouts, editLayouts;
    for (int run = 0; run < options.runs; ++run) {
        list.clearAllItems();
        // The list takes a loaded show whole: each run loads a copy.
        const peru::P<med::CShow> loaded = med::CShow::create(show->getSettings());
        loaded->restoreTracks(show->getTracks());
        auto start = std::chrono::steady_clock::now();
        list.beginUpdate();
        list.takeShow(*loaded);
        list.endUpdate();
        rows.push_back(benchMillisSince(start));
        start = std::chrono::steady_clock::now();
        list.relayout(false, true);
        loadLayouts.push_back(benchMillisSince(start));
        start = std::chrono::steady_clock::now();
        list.relayout(false, false);
        editLayouts.push_back(benchMillisSince(start));
    }
    benchPrint("rows of the show", rows);
    benchPrint("the load's layout", loadLayouts);
    benchPrint("an edit's layout", editLayouts);
}

// The heap in use, once what the allocator keeps idle is given back.
double benchHeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void benchPrintMib(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.2f MiB, range %.2f .. %.2f MiB\n", what, values[values.size() / 2], values.front(),
                values.back());
}

void benchHistory(const BenchOptions& options, med::CSlideshowTrackListBox& list)
{
    std::vector<double> deletes, deleteKept, firstAsks, laterAsks, undos, undoKept, bare;
    // The list's own part of a delete, without a step: each takes one more picture away.
    for (int run = 0; run < options.runs; ++run) {
        list.setSelection({list.getMainRow().getItem(2)});
        const auto start = std::chrono::steady_clock::now();
        list.deleteSelectedItems();
        bare.push_back(benchMillisSince(start));
    }
    benchPrint("a delete without the history", bare);
    for (int run = 0; run < options.runs; ++run) {
        med::CShowHistory history(list.getShow());
        history.setViews(&list);
        const peru::P<med::CDynamicRowListBoxRowItem> second = list.getMainRow().getItem(2);
        double heap = benchHeapInUse();
        auto start = std::chrono::steady_clock::now();
        history.record("Delete", [&list, &second](med::CShow&) {
            list.setSelection({second});
            list.deleteSelectedItems();
        });
        deletes.push_back(benchMillisSince(start));
        deleteKept.push_back(benchHeapInUse() - heap);
        start = std::chrono::steady_clock::now();
        const bool applies = history.nextStep(false);
        firstAsks.push_back(benchMillisSince(start));
        // Undo's and redo's, as the tool bar asks on every idle turn: with a second delete done and undone, both
        // have a step.
        const peru::P<med::CDynamicRowListBoxRowItem> third = list.getMainRow().getItem(2);
        history.record("Delete", [&list, &third](med::CShow&) {
            list.setSelection({third});
            list.deleteSelectedItems();
        });
        if (history.step(false) != med::CShowHistory::Taken::showStep)
            std::abort();
        start = std::chrono::steady_clock::now();
        for (int ask = 0; ask < 1000; ++ask)
            if (history.nextStep(false) != applies || !history.nextStep(true))
                std::abort();
        laterAsks.push_back(benchMillisSince(start));
        heap = benchHeapInUse();
        start = std::chrono::steady_clock::now();
        if (history.step(false) != med::CShowHistory::Taken::showStep)
            std::abort();
        undos.push_back(benchMillisSince(start));
        undoKept.push_back(benchHeapInUse() - heap);
    }
    benchPrint("a delete as a step", deletes);
    benchPrintMib("heap a delete keeps", deleteKept);
    benchPrint("undo's state, first ask after a delete", firstAsks);
    benchPrint("undo's and redo's state, 1000 asks each of an unchanged show", laterAsks);
    benchPrint("the delete's undo", undos);
    benchPrintMib("heap the undo keeps", undoKept);

    // What the history holds: the heap in use with every delete it keeps, against the same list with none.
    const auto heapInUse = benchHeapInUse;
    const double before = heapInUse();
    med::CShowHistory history(list.getShow());
    history.setViews(&list);
    for (int k = 0; k < med::CShowHistory::kShowStepLimit; ++k) {
        const peru::P<med::CDynamicRowListBoxRowItem> item = list.getMainRow().getItem(2);
        history.record("Delete", [&list, &item](med::CShow&) {
            list.setSelection({item});
            list.deleteSelectedItems();
        });
    }
    const double kept = heapInUse();
    while (history.step(false) == med::CShowHistory::Taken::showStep) {
    }
    history.clear();
    const double after = heapInUse();
    std::printf("the history keeping %d deletes: %.1f MiB of heap (%.1f MiB once they are undone and let go)\n",
                med::CShowHistory::kShowStepLimit, kept - before, after - before);
}

int benchRun(const BenchOptions& options)
{
    if (testsupport::formProgramFolderWithBuiltSkin({"default"}).empty()) {
        std::fprintf(stderr, "tracklist_bench: the built skin is missing beside the program\n");
        return 1;
    }
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "tracklist_bench", wxDefaultPosition, wxSize(options.width, options.height));
    auto* list = new med::CSlideshowTrackListBox(frame, nullptr, med::createSlideDurationOfApp(),
                                                 peru::adoptPtr(new med::CMusicManager));
    list->getResolver()->pause();
    // Pictures of 5 s and transitions of 2 s, whatever the user's last choices were.
    list->getShow()->getSettings()->setPictureDuration(5);
    list->getShow()->getSettings()->setTransitionDuration(2);
    frame->Show();
    wxYield();
    if (options.titles > 0) {
        benchTitles(options, *list);
    } else {
        const peru::P<med::CShow> loaded = med::CShow::create(list->getShow()->getSettings());
        for (int i = 0; i < options.pictures; ++i) {
            med::CShowItem picture;
            picture.file = wxFileName(wxString::Format("/pictures/%05d.jpg", i));
            picture.length = 5;
            loaded->appendItem(med::ShowTrack::main, picture);
        }
        list->beginUpdate();
        list->takeShow(*loaded);
        list->endUpdate();
        list->relayout(false, false);
    }
    std::printf("%d pictures, %.0f s, window %dx%d, %d paints per step\n", options.pictures, list->getTotalLength(),
                options.width, options.height, options.runs);

    const wxSize size = list->GetClientSize();
    wxBitmap canvas(size.x, size.y, 24);
    for (const int step : {0, 4, 14}) {
        list->setTimeScale(2.0 + step * 58.0 / 15.0);
        wxYield();
        std::vector<double> times;
        for (int run = 0; run < options.runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            {
                wxMemoryDC dc(canvas);
                list->paintWindow(dc);
            }
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("zoom step %2d (%5.2f px/s, %d lines): median %.2f ms, range %.2f .. %.2f ms\n", step + 1,
                    list->getTimeScale(), list->getLineCount(), times[times.size() / 2], times.front(), times.back());
    }
    if (options.titles == 0 && options.pictures > 1)
        benchHistory(options, *list);
    frame->Destroy();
    wxYield();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    BenchOptions options;
    if (!benchParse(argc, argv, options)) {
        std::fprintf(stderr, "usage: tracklist_bench [--pictures N] [--runs R] [--width W] [--height H] [--titles T] "
                             "[--piled 0|1]\n");
        return 2;
    }
    // The toolkit would take the bench's own options for unknown ones of its own.
    int toolkitArgc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "tracklist_bench: no display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    const int result = benchRun(options);
    wxEntryCleanup();
    return result;
}

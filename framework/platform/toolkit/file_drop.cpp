#include "framework/platform/toolkit/file_drop.h"

#include <glib-object.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/clipboard_reader.h"

// The toolkit's own GTK, asked without its development headers.
extern "C" {
void gtk_drag_finish(void* context, gboolean success, gboolean del, guint32 time);
int gdk_drag_context_get_actions(void* context);
int gdk_drag_context_get_selected_action(void* context);
void gdk_drag_status(void* context, int action, guint32 time);
}

namespace peru::win32 {

namespace {

constexpr int kDragCopy = 1 << 1; // GDK_ACTION_COPY

// As long as every read of another program's data.
constexpr std::chrono::milliseconds kFileDropAnswerLimit{5000};
const char* const kDropMark = "lumetta-bounded-file-drop";

// One window's drop of files; the window's widget holds it, and the read in flight holds it too.
struct FileDrop
{
    wxWindow* window = nullptr;
    // The window went: a read that ends afterwards finds nobody.
    bool gone = false;
    // The drop being read, held until its end is told.
    void* context = nullptr;
    guint32 time = 0;
    wxCoord x = 0;
    wxCoord y = 0;
    unsigned generation = 0;
    std::shared_ptr<std::atomic<bool>> stop;

    // The dragging program waits for the drop's end.
    void finish(bool taken)
    {
        if (!context)
            return;
        // Never a move: the program takes the files where they lie, and a move has their program delete them. The
        // end names the action, which the drag's motion may have left at a move.
        if (taken && gdk_drag_context_get_selected_action(context) != kDragCopy)
            gdk_drag_status(context, kDragCopy, time);
        gtk_drag_finish(context, taken, FALSE, time);
        g_object_unref(context);
        context = nullptr;
    }
};

using FileDropHolder = std::shared_ptr<FileDrop>;

struct FileDropRead
{
    FileDropHolder drop;
    unsigned generation = 0;
    ClipboardContent content;
};

void tellFileDrop(wxWindow* window, const wxString& text)
{
    wxMessageBox(text, localizeWx("peru.win32.CFileDrop.Information", "Information"), wxOK | wxCENTRE,
                 wxGetTopLevelParent(window));
}

gboolean deliverFileDrop(gpointer data)
{
    const std::unique_ptr<FileDropRead> read(static_cast<FileDropRead*>(data));
    FileDrop& drop = *read->drop;
    if (drop.gone || read->generation != drop.generation || !drop.context)
        return G_SOURCE_REMOVE;
    using Outcome = ClipboardContent::Outcome;
    auto* target = dynamic_cast<wxFileDropTarget*>(drop.window->GetDropTarget());
    wxArrayString names;
    if (read->content.outcome == Outcome::read && target)
        names = droppedFileNames(read->content.bytes.data(), read->content.bytes.size());
    const bool taken = !names.empty() && target->OnDropFiles(drop.x, drop.y, names);
    drop.finish(taken);
    wxWindow* window = drop.window;
    if (read->content.outcome == Outcome::tooLarge)
        tellFileDrop(window,
                     wxString::Format(localizeWx("peru.win32.CFileDrop.TooLong",
                                                 "The dropped files are too many: their names take more than %d "
                                                 "MB. Nothing was added."),
                                      static_cast<int>(kMaxDroppedFileListBytes / (1024 * 1024))));
    else if (read->content.outcome == Outcome::noAnswer)
        tellFileDrop(window, localizeWx("peru.win32.CFileDrop.NoAnswer",
                                        "The program the files were dragged from does not answer. Nothing was added."));
    return G_SOURCE_REMOVE;
}

gboolean onFileDrop(GObject*, void* context, gint x, gint y, guint time, gpointer data)
{
    FileDrop& drop = **static_cast<FileDropHolder*>(data);
    wxDropTarget* target = drop.window->GetDropTarget();
    bool wanted = false;
    // A drag that offers its files only to be moved is refused: taken, they would be deleted where they lie.
    if (target && !drop.context && (gdk_drag_context_get_actions(context) & kDragCopy)) {
        // What the toolkit's own drop asks of its target: whether the drag offers names of files, and whether the
        // target takes them there.
        target->GTKSetDragContext(static_cast<GdkDragContext*>(context));
        const wxDragResult kind =
            target->GTKGetMatchingPair(true) != nullptr ? target->GTKFigureOutSuggestedAction() : wxDragNone;
        wanted = (kind == wxDragCopy || kind == wxDragMove || kind == wxDragLink) && target->OnDrop(x, y);
        target->GTKSetDragContext(nullptr);
    }
    if (!wanted) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    drop.context = g_object_ref(context);
    drop.time = time;
    drop.x = x;
    drop.y = y;
    const unsigned generation = ++drop.generation;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    drop.stop = stop;
    // Left to end on its own, within the limit or a few milliseconds after its stop: nothing waits for it.
    std::thread([holder = *static_cast<FileDropHolder*>(data), generation, stop, time, display = toolkitDisplayName()] {
        auto read = std::make_unique<FileDropRead>();
        read->drop = holder;
        read->generation = generation;
        try {
            CClipboardReader reader(display, kFileDropAnswerLimit, *stop, {"XdndSelection", time});
            read->content = reader.read({{"text/uri-list", kMaxDroppedFileListBytes, true}});
        } catch (const std::exception&) {
            // Out of memory for what the dragging program handed over: as a list too long.
            read->content = ClipboardContent();
            read->content.outcome = ClipboardContent::Outcome::tooLarge;
        }
        if (stop->load())
            return;
        g_idle_add_full(G_PRIORITY_DEFAULT, &deliverFileDrop, read.release(), nullptr);
    }).detach();
    return TRUE;
}

// The window's widget went: its drop is told it was refused, and its read ends.
void fileDropWidgetGone(gpointer data)
{
    auto* holder = static_cast<FileDropHolder*>(data);
    FileDrop& drop = **holder;
    drop.gone = true;
    if (drop.stop)
        drop.stop->store(true);
    drop.finish(false);
    delete holder;
}

} // namespace

wxArrayString droppedFileNames(const unsigned char* bytes, std::size_t size)
{
    // Not the toolkit's reader of the list: it reads on to a zero the dragging program need not send, and takes a
    // list whose lines end in "\n" alone for one name.
    wxArrayString names;
    const std::string_view list(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A zero ends the list, as it ends a C string.
        const std::size_t zero = line.find('\0');
        const bool last = zero != std::string_view::npos;
        if (last)
            line = line.substr(0, zero);
        if (!line.empty() && line.front() != '#') {
            const std::string uri(line);
            gchar* host = nullptr;
            gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
            // A file of another machine is not where its path says here.
            if (file && (!host || g_ascii_strcasecmp(host, "localhost") == 0))
                names.Add(fromNativePathWx(file));
            g_free(file);
            g_free(host);
        }
        if (last)
            break;
    }
    return names;
}

void boundFileDrops(wxWindow* window)
{
    wxDropTarget* target = window ? window->GetDropTarget() : nullptr;
    GtkWidget* widget = window ? window->GetConnectWidget() : nullptr;
    if (!target || !widget || g_object_get_data(G_OBJECT(widget), kDropMark))
        return;
    auto* holder = new FileDropHolder(std::make_shared<FileDrop>());
    (*holder)->window = window;
    g_object_set_data_full(G_OBJECT(widget), kDropMark, holder, &fileDropWidgetGone);
    // The toolkit's handler of the drop gives way to ours; its handlers of the drag's motion stay.
    g_signal_handlers_disconnect_matched(widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         g_signal_lookup("drag-drop", G_OBJECT_TYPE(widget)), 0, nullptr, nullptr,
                                         target);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(onFileDrop), holder);
}

bool fileDropWaits(const wxWindow* window)
{
    GtkWidget* widget = window ? const_cast<wxWindow*>(window)->GetConnectWidget() : nullptr;
    auto* holder = widget ? static_cast<FileDropHolder*>(g_object_get_data(G_OBJECT(widget), kDropMark)) : nullptr;
    return holder && (*holder)->context;
}

} // namespace peru::win32

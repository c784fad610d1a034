#include "framework/platform/toolkit/text_field_paste.h"

#include <glib-object.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/clipboard_reader.h"

// The toolkit's own GTK, asked without its development headers.
extern "C" {
GType gtk_widget_get_type();
GType gtk_entry_get_type();
GType gtk_text_view_get_type();
void* gtk_widget_get_toplevel(void* widget);
gboolean gtk_editable_get_editable(void* editable);
void gtk_editable_delete_selection(void* editable);
gint gtk_editable_get_position(void* editable);
void gtk_editable_insert_text(void* editable, const gchar* text, gint length, gint* position);
void gtk_editable_set_position(void* editable, gint position);
gboolean gtk_text_view_get_editable(void* view);
void* gtk_text_view_get_buffer(void* view);
void gtk_text_view_scroll_mark_onscreen(void* view, void* mark);
void* gtk_text_buffer_get_insert(void* buffer);
gboolean gtk_text_buffer_delete_selection(void* buffer, gboolean interactive, gboolean defaultEditable);
gboolean gtk_text_buffer_insert_interactive_at_cursor(void* buffer, const gchar* text, gint length,
                                                      gboolean defaultEditable);
void gtk_text_buffer_begin_user_action(void* buffer);
void gtk_text_buffer_end_user_action(void* buffer);
gboolean gtk_editable_get_selection_bounds(void* editable, gint* start, gint* end);
void gtk_editable_select_region(void* editable, gint start, gint end);
const gchar* gtk_entry_get_text(void* entry);
void* gtk_entry_get_layout(void* entry);
void gtk_entry_get_layout_offsets(void* entry, gint* x, gint* y);
gint gtk_entry_layout_index_to_text_index(void* entry, gint layoutIndex);
gboolean pango_layout_xy_to_index(void* layout, int x, int y, int* index, int* trailing);
void gtk_text_view_window_to_buffer_coords(void* view, int window, gint windowX, gint windowY, gint* bufferX,
                                           gint* bufferY);
gboolean gtk_text_view_get_iter_at_location(void* view, void* iter, gint x, gint y);
void* gtk_text_buffer_create_mark(void* buffer, const gchar* name, const void* where, gboolean leftGravity);
void gtk_text_buffer_get_iter_at_mark(void* buffer, void* iter, void* mark);
void gtk_text_buffer_delete_mark(void* buffer, void* mark);
gboolean gtk_text_buffer_insert_interactive(void* buffer, void* iter, const gchar* text, gint length,
                                            gboolean defaultEditable);
void gtk_text_buffer_place_cursor(void* buffer, const void* where);
void* gtk_widget_get_window(void* widget);
gboolean gtk_widget_get_has_window(void* widget);
void gtk_widget_get_allocation(void* widget, void* allocation);
void gtk_widget_grab_focus(void* widget);
gboolean gtk_widget_has_focus(void* widget);
void* gtk_widget_get_settings(void* widget);
void gtk_drag_finish(void* context, gboolean success, gboolean del, guint32 time);
int gdk_drag_context_get_selected_action(void* context);
gboolean gdk_event_get_button(const void* event, guint* button);
int gdk_event_get_event_type(const void* event);
gboolean gdk_event_get_root_coords(const void* event, gdouble* x, gdouble* y);
gint gdk_window_get_origin(void* window, gint* x, gint* y);
void gtk_entry_grab_focus_without_selecting(void* entry);
gboolean gdk_event_triggers_context_menu(const void* event);
void gtk_entry_get_text_area(void* entry, void* area);
void* gtk_widget_get_display(void* widget);
void* gdk_event_new(int type);
void gdk_event_free(void* event);
void gtk_main_do_event(void* event);
void* gdk_atom_intern_static_string(const gchar* name);
guint32 gtk_get_current_event_time();
}

namespace peru::win32 {

namespace {

// How long the owner has to hand its text over, as for every paste of the program.
constexpr std::chrono::milliseconds kAnswerLimit{5000};
// The bytes of kMaxPastedFieldCharacters characters at four bytes each, and one more to tell a longer text.
constexpr std::size_t kMostFieldBytes = 4 * kMaxPastedFieldCharacters + 1;
const char* const kLatin1Format = "STRING";
// Set on a field whose paste is ours.
const char* const kBoundMark = "lumetta-bounded-paste";
// GDK's values, as its headers name them.
constexpr int kButtonPress = 4;
constexpr guint kMiddleButton = 2;
constexpr int kTextWindowWidget = 1;
constexpr int kMoveAction = 1 << 2;
// Pango's units to a pixel.
constexpr int kPangoScale = 1024;

enum class Problem { none, cut, noAnswer };

// Where a field's text comes from: the clipboard (Ctrl+V, the menu's Paste), the selection another program holds
// (the middle button), or a drag let go over the field.
enum class Source { clipboard, primary, drop };

// What a read found, on its way to the window's thread.
struct Found
{
    unsigned generation = 0;
    // UTF-8, no more than kMaxPastedFieldCharacters letters.
    std::string text;
    Problem problem = Problem::none;
};

// Room for a GtkTextIter, whose size the toolkit keeps to itself (80 bytes on this platform).
struct TextIter
{
    alignas(8) unsigned char bytes[256];
};

struct Allocation
{
    int x;
    int y;
    int width;
    int height;
};

bool isTextView(gpointer field)
{
    return G_TYPE_CHECK_INSTANCE_TYPE(field, gtk_text_view_get_type());
}

bool editable(gpointer field)
{
    return isTextView(field) ? gtk_text_view_get_editable(field) : gtk_editable_get_editable(field);
}

std::string utf8(const std::u32string& letters)
{
    wxString text;
    text.reserve(letters.size());
    for (const char32_t letter : letters)
        text += wxUniChar(static_cast<wxUint32>(letter));
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// On the read's thread.
Found readText(const std::string& display, const ClipboardSelection& selection, const std::atomic<bool>& stop)
{
    Found found;
    ClipboardContent read;
    {
        CClipboardReader reader(display, kAnswerLimit, stop, selection);
        read = reader.read({{"UTF8_STRING", kMostFieldBytes},
                            {"text/plain;charset=utf-8", kMostFieldBytes},
                            {kLatin1Format, kMostFieldBytes}});
    }
    if (read.outcome == ClipboardContent::Outcome::noAnswer) {
        found.problem = Problem::noAnswer;
    } else if (read.outcome == ClipboardContent::Outcome::read || read.outcome == ClipboardContent::Outcome::tooLarge) {
        bool cut = false;
        const std::u32string letters =
            clipboardLetters(read.bytes, read.format == kLatin1Format, kMaxPastedFieldCharacters, cut);
        found.text = utf8(letters);
        if (!letters.empty() && (cut || read.outcome == ClipboardContent::Outcome::tooLarge))
            found.problem = Problem::cut;
    }
    return found;
}

// A field of one line that is told to keeps only the first line of what is put in.
std::string firstLineIfAsked(gpointer entry, const std::string& text)
{
    gboolean firstLine = FALSE;
    g_object_get(entry, "truncate-multiline", &firstLine, nullptr);
    return firstLine ? text.substr(0, text.find_first_of("\r\n")) : text;
}

// As the toolkit's own paste puts a text in: over the selection, at the caret, the caret after it.
void putIn(gpointer field, const std::string& text)
{
    if (!editable(field))
        return;
    if (isTextView(field)) {
        void* buffer = gtk_text_view_get_buffer(field);
        gtk_text_buffer_begin_user_action(buffer);
        gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
        gtk_text_buffer_insert_interactive_at_cursor(buffer, text.data(), static_cast<gint>(text.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer);
        gtk_text_view_scroll_mark_onscreen(field, gtk_text_buffer_get_insert(buffer));
        return;
    }
    const std::string put = firstLineIfAsked(field, text);
    gtk_editable_delete_selection(field);
    gint at = gtk_editable_get_position(field);
    gtk_editable_insert_text(field, put.data(), static_cast<gint>(put.size()), &at);
    gtk_editable_set_position(field, at);
}

// As the toolkit puts in the selection at the middle button's place, or a drop at the drop's: over the field's
// selection when the place lies within it, else there and the selection left as it is; a paste moves the caret
// after it, a drop does not. `place` is a letter's index in a field of one line, a mark in the text of many.
void putInAt(gpointer field, const std::string& text, gint place, void* mark, bool moveCaret)
{
    if (!editable(field))
        return;
    if (isTextView(field)) {
        void* buffer = gtk_text_view_get_buffer(field);
        TextIter at;
        gtk_text_buffer_get_iter_at_mark(buffer, &at, mark);
        gtk_text_buffer_begin_user_action(buffer);
        gtk_text_buffer_insert_interactive(buffer, &at, text.data(), static_cast<gint>(text.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer);
        if (moveCaret)
            gtk_text_buffer_place_cursor(buffer, &at);
        gtk_text_view_scroll_mark_onscreen(field, gtk_text_buffer_get_insert(buffer));
        return;
    }
    const std::string put = firstLineIfAsked(field, text);
    // The field's text may have changed while the owner was asked.
    const gint length = static_cast<gint>(g_utf8_strlen(gtk_entry_get_text(field), -1));
    gint at = std::clamp(place, 0, length);
    gint start = 0;
    gint end = 0;
    if (gtk_editable_get_selection_bounds(field, &start, &end) && start <= at && at <= end) {
        gtk_editable_delete_selection(field);
        at = start;
    } else if (moveCaret) {
        gtk_editable_select_region(field, at, at);
    }
    gtk_editable_insert_text(field, put.data(), static_cast<gint>(put.size()), &at);
    if (moveCaret)
        gtk_editable_set_position(field, at);
}

// The letter's index of a field of one line at a point of the field's own.
gint entryPlaceAt(gpointer entry, int x, int y)
{
    gint left = 0;
    gint top = 0;
    gtk_entry_get_layout_offsets(entry, &left, &top);
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(gtk_entry_get_layout(entry), (x - left) * kPangoScale, (y - top) * kPangoScale, &index,
                             &trailing);
    const gchar* text = gtk_entry_get_text(entry);
    const gint byte = gtk_entry_layout_index_to_text_index(entry, index);
    const glong length = g_utf8_strlen(text, -1);
    const glong letter =
        g_utf8_pointer_to_offset(text, text + std::clamp<gint>(byte, 0, static_cast<gint>(strlen(text))));
    return static_cast<gint>(std::min<glong>(letter + trailing, length));
}

// A mark in a text of many lines at a point of the field's own; the caller deletes it.
void* viewMarkAt(gpointer view, int x, int y)
{
    gint bufferX = 0;
    gint bufferY = 0;
    gtk_text_view_window_to_buffer_coords(view, kTextWindowWidget, x, y, &bufferX, &bufferY);
    TextIter at;
    gtk_text_view_get_iter_at_location(view, &at, bufferX, bufferY);
    return gtk_text_buffer_create_mark(gtk_text_view_get_buffer(view), nullptr, &at, TRUE);
}

void tell(gpointer field, Source source, Problem problem)
{
    wxString text;
    switch (problem) {
    case Problem::none:
        return;
    case Problem::cut:
        switch (source) {
        case Source::clipboard:
            text = localizeWx("peru.win32.CTextFieldPaste.PasteCut",
                              "The clipboard holds more text than a field takes: only its first %d characters were "
                              "pasted.");
            break;
        case Source::primary:
            text = localizeWx("peru.win32.CTextFieldPaste.SelectionCut",
                              "The selected text is longer than a field takes: only its first %d characters were "
                              "pasted.");
            break;
        case Source::drop:
            text = localizeWx("peru.win32.CTextFieldPaste.DropCut",
                              "The dropped text is longer than a field takes: only its first %d characters were "
                              "dropped.");
            break;
        }
        text = wxString::Format(text, static_cast<int>(kMaxPastedFieldCharacters));
        break;
    case Problem::noAnswer:
        switch (source) {
        case Source::clipboard:
            text = localizeWx("peru.win32.CTextFieldPaste.PasteNoAnswer",
                              "The program that holds the clipboard does not answer. Nothing was pasted.");
            break;
        case Source::primary:
            text = localizeWx("peru.win32.CTextFieldPaste.SelectionNoAnswer",
                              "The program that holds the selected text does not answer. Nothing was pasted.");
            break;
        case Source::drop:
            text = localizeWx("peru.win32.CTextFieldPaste.DropNoAnswer",
                              "The program the text was dragged from does not answer. Nothing was dropped.");
            break;
        }
        break;
    }
    // Over the field's window when it is one of ours (the file chooser's is not).
    wxWindow* parent = nullptr;
    void* top = gtk_widget_get_toplevel(field);
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetHandle() == top)
            parent = window;
    wxMessageBox(text, localizeWx("peru.win32.CTextFieldPaste.Information", "Information"), wxOK | wxCENTRE, parent);
}

// What a field asked for: where from, and where it goes.
struct Ask
{
    Source source = Source::clipboard;
    // The middle button's or the drop's place (a letter's index, or a mark of a text of many lines).
    gint place = 0;
    void* mark = nullptr;
    // The drop, held until its end is told, and its time.
    void* drop = nullptr;
    guint32 time = 0;
};

// The one read of a text field at a time: the field that asked last gets what the read finds; a paste of the
// clipboard as many times as it was asked while it waited. Another ask ends the read before it (a drop's is told
// it was refused). It lives as long as the process: a read may end after the last window.
class CFieldPaste
{
public:
    void ask(GObject* field, const Ask& ask)
    {
        const bool again =
            field == m_field && ask.source == Source::clipboard && m_ask.source == Source::clipboard && m_reading;
        if (!again) {
            forget();
            m_field = field;
            m_ask = ask;
            g_object_weak_ref(field, &CFieldPaste::fieldGone, this);
        }
        ++m_times;
        if (!again)
            start();
    }
    bool waits() const { return m_reading; }

private:
    void start()
    {
        if (m_stop)
            m_stop->store(true);
        m_reading = true;
        const unsigned generation = ++m_generation;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        m_stop = stop;
        ClipboardSelection selection;
        if (m_ask.source == Source::primary)
            selection.name = "PRIMARY";
        if (m_ask.source == Source::drop)
            selection = {"XdndSelection", m_ask.time};
        // Left to end on its own, within the limit or a few milliseconds after its stop: nothing waits for it.
        std::thread([generation, stop, selection, display = toolkitDisplayName()] {
            auto found = std::make_unique<Found>();
            try {
                *found = readText(display, selection, *stop);
            } catch (const std::exception&) {
                // Out of memory for what the owner handed over: nothing is pasted.
                *found = Found();
            }
            if (stop->load())
                return;
            found->generation = generation;
            g_idle_add_full(G_PRIORITY_DEFAULT, &CFieldPaste::deliver, found.release(), nullptr);
        }).detach();
    }

    static gboolean deliver(gpointer data)
    {
        const std::unique_ptr<Found> found(static_cast<Found*>(data));
        instance().take(*found);
        return G_SOURCE_REMOVE;
    }

    void take(const Found& found)
    {
        if (found.generation != m_generation)
            return;
        m_reading = false;
        GObject* field = m_field;
        const int times = m_times;
        const Ask ask = m_ask;
        const bool put = field && !found.text.empty() && editable(field);
        if (ask.drop) {
            // The dragging program waits for the drop's end: told before any word to the user.
            gtk_drag_finish(ask.drop, put, put && gdk_drag_context_get_selected_action(ask.drop) == kMoveAction,
                            ask.time);
            g_object_unref(ask.drop);
            m_ask.drop = nullptr;
        }
        if (put) {
            if (ask.source == Source::clipboard)
                for (int i = 0; i < times; ++i)
                    putIn(field, found.text);
            else
                putInAt(field, found.text, ask.place, ask.mark, ask.source == Source::primary);
        }
        forget();
        if (field)
            tell(field, ask.source, found.problem);
    }

    // Lets the field and its ask go; a drop not yet told its end is told it was refused.
    void forget()
    {
        if (m_ask.drop) {
            gtk_drag_finish(m_ask.drop, FALSE, FALSE, m_ask.time);
            g_object_unref(m_ask.drop);
        }
        if (m_field) {
            if (m_ask.mark)
                gtk_text_buffer_delete_mark(gtk_text_view_get_buffer(m_field), m_ask.mark);
            g_object_weak_unref(m_field, &CFieldPaste::fieldGone, this);
        }
        m_field = nullptr;
        m_ask = Ask();
        m_times = 0;
    }

    // The field went (its window closed) while its read waited: the read ends, and says nothing.
    static void fieldGone(gpointer self, GObject*)
    {
        auto* paste = static_cast<CFieldPaste*>(self);
        paste->m_field = nullptr;
        // The mark went with the field's text.
        paste->m_ask.mark = nullptr;
        paste->forget();
        if (paste->m_stop)
            paste->m_stop->store(true);
        paste->m_reading = false;
        ++paste->m_generation;
    }

public:
    static CFieldPaste& instance()
    {
        static auto* paste = new CFieldPaste();
        return *paste;
    }

private:
    GObject* m_field = nullptr;
    Ask m_ask;
    int m_times = 0;
    bool m_reading = false;
    unsigned m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

void onPaste(GObject* field, gpointer)
{
    // Before the toolkit's own paste, which comes last.
    g_signal_stop_emission_by_name(field, "paste-clipboard");
    if (editable(field))
        CFieldPaste::instance().ask(field, Ask());
}

// Where in the field the text goes: a mark in a text view (it moves with the text), a letter in a one-line field.
void takePlaceAt(Ask& ask, GObject* field, gint x, gint y)
{
    if (isTextView(field))
        ask.mark = viewMarkAt(field, x, y);
    else
        ask.place = entryPlaceAt(field, x, y);
}

// The middle button pastes what another program has selected (where the desktop says so), and the toolkit would
// read all of it on the window's thread: the press is taken here, before the toolkit's own handling of it.
gboolean onButtonPress(GObject* field, const void* event, gpointer)
{
    guint button = 0;
    if (gdk_event_get_event_type(event) != kButtonPress || !gdk_event_get_button(event, &button) ||
        button != kMiddleButton)
        return FALSE;
    gboolean primaryPaste = TRUE;
    g_object_get(gtk_widget_get_settings(field), "gtk-enable-primary-paste", &primaryPaste, nullptr);
    if (!primaryPaste)
        return FALSE;
    // The press's point in the field's own coordinates.
    gdouble rootX = 0;
    gdouble rootY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    gint originX = 0;
    gint originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(field), &originX, &originY);
    int x = static_cast<int>(rootX) - originX;
    int y = static_cast<int>(rootY) - originY;
    if (!gtk_widget_get_has_window(field)) {
        Allocation allocation{};
        gtk_widget_get_allocation(field, &allocation);
        x -= allocation.x;
        y -= allocation.y;
    }
    // A spin button's arrows and an entry's icons lie beside its text, and keep their own use of the button.
    if (!isTextView(field)) {
        Allocation text{};
        gtk_entry_get_text_area(field, &text);
        if (x < text.x || x >= text.x + text.width)
            return FALSE;
    }
    // A text of many lines that takes no typing would still read all of the selection, to put none of it in.
    if (!editable(field))
        return TRUE;
    // As a click gives the focus: a field of one line does not select all of its text for it.
    if (!gtk_widget_has_focus(field)) {
        if (isTextView(field))
            gtk_widget_grab_focus(field);
        else
            gtk_entry_grab_focus_without_selecting(field);
    }
    Ask ask;
    ask.source = Source::primary;
    takePlaceAt(ask, field, x, y);
    CFieldPaste::instance().ask(field, ask);
    return TRUE;
}

// A text dragged from another program and let go over the field: the toolkit would read all of it, however long
// the dragging program takes, before the drop ends.
gboolean onDrop(GObject* field, void* context, gint x, gint y, guint time, gpointer)
{
    g_signal_stop_emission_by_name(field, "drag-drop");
    if (!editable(field)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    Ask ask;
    ask.source = Source::drop;
    ask.drop = g_object_ref(context);
    ask.time = time;
    takePlaceAt(ask, field, x, y);
    CFieldPaste::instance().ask(field, ask);
    return TRUE;
}

// How long a field's menu waits for the clipboard's owner to list what it offers; afterwards it shows without Paste.
constexpr guint kMenuAnswerMilliseconds = 1000;
constexpr int kSelectionNotify = 19;
// Set on a field while its menu waits for the owner.
const char* const kMenuWaitMark = "lumetta-menu-waits";

// GDK's event for a selection's answer, as its headers lay it out.
struct SelectionNotifyEvent
{
    int type;
    void* window;
    gint8 sendEvent;
    void* selection;
    void* target;
    void* property;
    guint32 time;
    void* requestor;
};

// The toolkit's menu of a field asks the clipboard's owner what it offers and shows only once it has the answer, with
// no time limit of its own that a user would wait for. Past the program's, the toolkit's ask is answered as an owner
// that refuses it: the menu shows, its Paste off (Ctrl+V still asks the owner).
gboolean onMenuLate(gpointer data)
{
    auto* weak = static_cast<GWeakRef*>(data);
    GObject* field = static_cast<GObject*>(g_weak_ref_get(weak));
    g_weak_ref_clear(weak);
    delete weak;
    if (!field)
        return G_SOURCE_REMOVE;
    if (g_object_get_data(field, kMenuWaitMark)) {
        g_object_set_data(field, kMenuWaitMark, nullptr);
        // The toolkit asks through its one hidden window of the display for the clipboard.
        auto* asker = static_cast<GObject*>(
            g_object_get_data(static_cast<GObject*>(gtk_widget_get_display(field)), "gtk-clipboard-widget"));
        void* window = asker ? gtk_widget_get_window(asker) : nullptr;
        if (window) {
            auto* refused = static_cast<SelectionNotifyEvent*>(gdk_event_new(kSelectionNotify));
            refused->window = g_object_ref(window);
            refused->sendEvent = TRUE;
            refused->selection = gdk_atom_intern_static_string("CLIPBOARD");
            refused->target = gdk_atom_intern_static_string("TARGETS");
            refused->property = nullptr;
            refused->time = gtk_get_current_event_time();
            gtk_main_do_event(refused);
            gdk_event_free(refused);
        }
    }
    g_object_unref(field);
    return G_SOURCE_REMOVE;
}

void menuAsked(GObject* field)
{
    g_object_set_data(field, kMenuWaitMark, field);
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, field);
    g_timeout_add(kMenuAnswerMilliseconds, &onMenuLate, weak);
}

gboolean onMenuKey(GObject* field, gpointer)
{
    menuAsked(field);
    return FALSE;
}

gboolean onMenuButton(GObject* field, const void* event, gpointer)
{
    if (gdk_event_get_event_type(event) == kButtonPress && gdk_event_triggers_context_menu(event))
        menuAsked(field);
    return FALSE;
}

void onMenuShown(GObject* field, GObject*, gpointer)
{
    g_object_set_data(field, kMenuWaitMark, nullptr);
}

// Every field of the toolkit is realized before it takes a key, a click or a drop, or shows its menu.
gboolean onRealize(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* widget = G_VALUE_HOLDS_OBJECT(values) ? static_cast<GObject*>(g_value_get_object(values)) : nullptr;
    if (widget && !g_object_get_data(widget, kBoundMark) &&
        (G_TYPE_CHECK_INSTANCE_TYPE(widget, gtk_entry_get_type()) || isTextView(widget))) {
        g_object_set_data(widget, kBoundMark, widget);
        g_signal_connect(widget, "paste-clipboard", G_CALLBACK(onPaste), nullptr);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(onButtonPress), nullptr);
        g_signal_connect(widget, "drag-drop", G_CALLBACK(onDrop), nullptr);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(onMenuButton), nullptr);
        g_signal_connect(widget, "popup-menu", G_CALLBACK(onMenuKey), nullptr);
        g_signal_connect(widget, "populate-popup", G_CALLBACK(onMenuShown), nullptr);
    }
    return TRUE;
}

} // namespace

void boundTextFieldPastes()
{
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    // A type's signals are there once its class is.
    g_type_class_unref(g_type_class_ref(gtk_widget_get_type()));
    g_signal_add_emission_hook(g_signal_lookup("realize", gtk_widget_get_type()), 0, &onRealize, nullptr, nullptr);
}

bool textFieldPasteWaits()
{
    return CFieldPaste::instance().waits();
}

} // namespace peru::win32

#include "framework/platform/toolkit/text_field_paste.h"

#include <glib-object.h>

#include <atomic>
#include <chrono>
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

enum class Problem { none, cut, noAnswer };

// What a read found, on its way to the window's thread.
struct Found
{
    unsigned generation = 0;
    // UTF-8, no more than kMaxPastedFieldCharacters letters.
    std::string text;
    Problem problem = Problem::none;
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
Found readText(const std::string& display, const std::atomic<bool>& stop)
{
    Found found;
    const ClipboardContent read = readClipboard(display,
                                                {{"UTF8_STRING", kMostFieldBytes},
                                                 {"text/plain;charset=utf-8", kMostFieldBytes},
                                                 {kLatin1Format, kMostFieldBytes}},
                                                kAnswerLimit, stop);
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
    // A field of one line that is told to keeps only the first line of what is pasted.
    gboolean firstLine = FALSE;
    g_object_get(field, "truncate-multiline", &firstLine, nullptr);
    const std::string put = firstLine ? text.substr(0, text.find_first_of("\r\n")) : text;
    gtk_editable_delete_selection(field);
    gint at = gtk_editable_get_position(field);
    gtk_editable_insert_text(field, put.data(), static_cast<gint>(put.size()), &at);
    gtk_editable_set_position(field, at);
}

void tell(gpointer field, Problem problem)
{
    wxString text;
    switch (problem) {
    case Problem::none:
        return;
    case Problem::cut:
        text = wxString::Format(localizeWx("peru.win32.CTextFieldPaste.PasteCut",
                                           "The clipboard holds more text than a field takes: only its first %d "
                                           "characters were pasted."),
                                static_cast<int>(kMaxPastedFieldCharacters));
        break;
    case Problem::noAnswer:
        text = localizeWx("peru.win32.CTextFieldPaste.PasteNoAnswer",
                          "The program that holds the clipboard does not answer. Nothing was pasted.");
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

// The one paste of a text field at a time: the field that asked last gets what the read finds, as many times as it
// asked while it waited. It lives as long as the process: a read may end after the last window.
class CFieldPaste
{
public:
    void ask(GObject* field)
    {
        if (field != m_field) {
            forget();
            m_field = field;
            g_object_weak_ref(field, &CFieldPaste::fieldGone, this);
        }
        ++m_times;
        if (!m_reading)
            start();
    }
    bool waits() const { return m_reading; }

private:
    void start()
    {
        m_reading = true;
        const unsigned generation = ++m_generation;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        m_stop = stop;
        // Left to end on its own, within the limit or a few milliseconds after its stop: nothing waits for it.
        std::thread([generation, stop, display = toolkitDisplayName()] {
            auto found = std::make_unique<Found>();
            try {
                *found = readText(display, *stop);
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
        forget();
        if (!field)
            return;
        if (!found.text.empty())
            for (int i = 0; i < times; ++i)
                putIn(field, found.text);
        tell(field, found.problem);
    }

    void forget()
    {
        if (m_field)
            g_object_weak_unref(m_field, &CFieldPaste::fieldGone, this);
        m_field = nullptr;
        m_times = 0;
    }

    // The field went (its window closed) while its paste waited: the read ends, and says nothing.
    static void fieldGone(gpointer self, GObject*)
    {
        auto* paste = static_cast<CFieldPaste*>(self);
        paste->m_field = nullptr;
        paste->m_times = 0;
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
        CFieldPaste::instance().ask(field);
}

// Every field of the toolkit is realized before it takes a key or shows its menu.
gboolean onRealize(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* widget = G_VALUE_HOLDS_OBJECT(values) ? static_cast<GObject*>(g_value_get_object(values)) : nullptr;
    if (widget && !g_object_get_data(widget, kBoundMark) &&
        (G_TYPE_CHECK_INSTANCE_TYPE(widget, gtk_entry_get_type()) || isTextView(widget))) {
        g_object_set_data(widget, kBoundMark, widget);
        g_signal_connect(widget, "paste-clipboard", G_CALLBACK(onPaste), nullptr);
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

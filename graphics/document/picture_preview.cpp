#include "graphics/document/picture_preview.h"

#include <memory>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>

#include "framework/core/thread/reading_threads.h"
#include "framework/platform/thread.h"
#include "graphics/document/picture_file.h"

#if defined(__WXGTK3__)
// The few GTK and GLib calls the preview needs, declared here so that building needs no GTK development headers:
// the toolkit links GTK 3 and hands out the dialog's GtkFileChooserDialog as its handle. Booleans are gboolean (int),
// a GType is a gsize.
extern "C" {
unsigned long gtk_file_chooser_get_type();
int g_type_check_instance_is_a(void* instance, unsigned long type);
unsigned long g_signal_connect_data(void* instance, const char* signal, void (*handler)(), void* data,
                                    void (*destroy)(void*, void*), int flags);
void g_free(void* memory);
void* gtk_image_new();
void gtk_image_set_from_pixbuf(void* image, GdkPixbuf* pixbuf);
void gtk_image_clear(void* image);
void gtk_widget_show(void* widget);
void gtk_file_chooser_set_preview_widget(void* chooser, void* widget);
void* gtk_file_chooser_get_preview_widget(void* chooser);
void gtk_file_chooser_set_preview_widget_active(void* chooser, int active);
char* gtk_file_chooser_get_preview_filename(void* chooser);
}
#endif

namespace graphics {

#if defined(__WXGTK3__)
namespace {

// A chooser's preview, shared with its reads: only the read of the file highlighted last shows, and none once the
// chooser has gone. Read and written on the window's thread only.
struct CPreviewState
{
    void* chooser = nullptr;
    unsigned asked = 0;
    bool gone = false;
};

extern "C" void picturePreviewGone(void* data, void*)
{
    auto* state = static_cast<std::shared_ptr<CPreviewState>*>(data);
    (*state)->gone = true;
    delete state;
}

void picturePreviewArrived(const std::shared_ptr<CPreviewState>& state, unsigned asked,
                           const std::shared_ptr<wxImage>& picture)
{
    if (state->gone || asked != state->asked || !picture)
        return;
    void* preview = gtk_file_chooser_get_preview_widget(state->chooser);
    if (!preview)
        return;
    // The image keeps a reference of its own to the bitmap's pixels.
    const wxBitmap bitmap(*picture);
    gtk_image_set_from_pixbuf(preview, bitmap.GetPixbuf());
    gtk_file_chooser_set_preview_widget_active(state->chooser, 1);
}

// The highlighted file is read on a thread of its own: a file on a share whose reads hang would hold the chooser, and
// the window under it, for as long as the share hangs. Nothing shows until the read arrives.
extern "C" void picturePreviewUpdate(void* chooser, void* data)
{
    const std::shared_ptr<CPreviewState> state = *static_cast<std::shared_ptr<CPreviewState>*>(data);
    const unsigned asked = ++state->asked;
    void* preview = gtk_file_chooser_get_preview_widget(chooser);
    char* name = gtk_file_chooser_get_preview_filename(chooser);
    // A copy that shares no buffer with another string: the read may outlive them.
    const wxString path = name ? wxString(wxString::FromUTF8(name).wc_str()) : wxString();
    g_free(name);
    if (preview)
        gtk_image_clear(preview);
    gtk_file_chooser_set_preview_widget_active(chooser, 0);
    if (!preview || path.empty() || !wxTheApp)
        return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    try {
        std::thread([state, asked, path] {
            peru::win32::prepareStartedThread();
            // The program's end does not wait for a read the share holds.
            const peru::CReadingThreadMark mark;
            auto picture = std::make_shared<wxImage>();
            bool read = false;
            {
                wxLogNull quiet;
                read = LoadPicturePreview(path, kPicturePreviewSide, *picture);
            }
            if (!read)
                picture.reset();
            if (wxTheApp)
                wxTheApp->CallAfter([state, asked, picture] { picturePreviewArrived(state, asked, picture); });
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the preview stays empty.
    }
}

} // namespace
#endif

void AddPicturePreview(wxFileDialog& dialog)
{
#if defined(__WXGTK3__)
    void* chooser = dialog.GetHandle();
    if (!chooser || !g_type_check_instance_is_a(chooser, gtk_file_chooser_get_type()))
        return;
    void* preview = gtk_image_new();
    gtk_widget_show(preview);
    gtk_file_chooser_set_preview_widget(chooser, preview);
    auto* state = new std::shared_ptr<CPreviewState>(std::make_shared<CPreviewState>());
    (*state)->chooser = chooser;
    g_signal_connect_data(chooser, "update-preview", reinterpret_cast<void (*)()>(&picturePreviewUpdate), state,
                          &picturePreviewGone, 0);
#else
    (void)dialog;
#endif
}

} // namespace graphics

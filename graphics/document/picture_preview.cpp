#include "graphics/document/picture_preview.h"

#include <wx/bitmap.h>
#include <wx/filedlg.h>
#include <wx/image.h>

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

extern "C" void picturePreviewUpdate(void* chooser, void*)
{
    void* preview = gtk_file_chooser_get_preview_widget(chooser);
    char* name = gtk_file_chooser_get_preview_filename(chooser);
    const wxString path = name ? wxString::FromUTF8(name) : wxString();
    g_free(name);
    wxImage picture;
    if (!preview || path.empty() || !LoadPicturePreview(path, kPicturePreviewSide, picture)) {
        if (preview)
            gtk_image_clear(preview);
        gtk_file_chooser_set_preview_widget_active(chooser, 0);
        return;
    }
    // The image keeps a reference of its own to the bitmap's pixels.
    const wxBitmap bitmap(picture);
    gtk_image_set_from_pixbuf(preview, bitmap.GetPixbuf());
    gtk_file_chooser_set_preview_widget_active(chooser, 1);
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
    g_signal_connect_data(chooser, "update-preview", reinterpret_cast<void (*)()>(&picturePreviewUpdate), nullptr,
                          nullptr, 0);
#else
    (void)dialog;
#endif
}

} // namespace graphics

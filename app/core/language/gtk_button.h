#pragma once
// The few GTK button calls the stock-label helper needs, declared here so that building needs no
// GTK development headers: wxWidgets links GTK 3 already and hands out the GtkButton as the
// button's handle. Booleans are gboolean (int).
extern "C" {
void gtk_button_set_use_stock(void* button, int useStock);
int gtk_button_get_use_stock(void* button);
void gtk_button_set_use_underline(void* button, int useUnderline);
void gtk_button_set_label(void* button, const char* label);
const char* gtk_button_get_label(void* button);
}

// Menu items and tools of the element dialogs: localized labels and pictures from the graphics skin.
#pragma once

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace graphics::components {

// A skin picture; a missing one gives an empty 16x16 square, since a tool bar takes no invalid bitmap.
wxBitmap dialogSkinBitmap(const char* name);

// Appends an item labelled with the localized text, its accelerator after a tab, and the named skin picture.
wxMenuItem* appendDialogMenuItem(wxMenu* menu, int id, const char* key, const char* text, const char* accelerator,
                                 wxItemKind kind, const char* bitmap);

// Adds a tool with the named skin picture and the localized help text.
wxToolBarToolBase* addDialogTool(wxToolBar* bar, int id, const char* bitmap, const char* key, const char* help,
                                 wxItemKind kind);

} // namespace graphics::components

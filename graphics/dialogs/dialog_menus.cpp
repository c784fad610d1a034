/*
 * Two small wx builders that give menu items and tools their texts through localizeWx and their
 * pictures through the skin manager.
 */
#include "graphics/dialogs/dialog_menus.h"

#include "framework/core/toolkit/glue.h"
#include "graphics/document/skin_manager.h"

namespace graphics::components {

wxBitmap dialogSkinBitmap(const char* name)
{
    if (wxBitmap* bitmap = CSkinManager::GetInstance()->GetBitmap(wxString::FromUTF8(name), true))
        if (bitmap->IsOk())
            return *bitmap;
    wxBitmap empty(16, 16, 32);
    empty.UseAlpha();
    return empty;
}

wxMenuItem* appendDialogMenuItem(wxMenu* menu, int id, const char* key, const char* text, const char* accelerator,
                                 wxItemKind kind, const char* bitmap)
{
    wxString label = peru::localizeWx(key, text);
    if (accelerator)
        label << '\t' << accelerator;
    auto* item = new wxMenuItem(menu, id, label, wxEmptyString, kind);
    // The picture is set before Append, since some wx ports build the native item there; from then
    // on the menu owns the item.
    if (bitmap)
        item->SetBitmap(dialogSkinBitmap(bitmap));
    return menu->Append(item);
}

wxToolBarToolBase* addDialogTool(wxToolBar* bar, int id, const char* bitmap, const char* key, const char* help,
                                 wxItemKind kind)
{
    // The label stays empty, wxNullBitmap leaves the greyed picture to wx, and the localized help
    // becomes the tooltip.
    return bar->AddTool(id, wxEmptyString, dialogSkinBitmap(bitmap), wxNullBitmap, kind, peru::localizeWx(key, help));
}

} // namespace graphics::components

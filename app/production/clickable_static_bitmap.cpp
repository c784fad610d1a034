/*
 * Turns a press on a picture into a button event for the picture's parent, and lets XRC layouts
 * create such pictures. Both constructors bind the press handler, so a bitmap made empty and
 * filled by Create later, as the XML handler does it, reacts like one built in a single step.
 */
#include "app/production/clickable_static_bitmap.h"

#include <wx/button.h>
#include <wx/xml/xml.h>

namespace med {

wxIMPLEMENT_DYNAMIC_CLASS(CClickableStaticBitmap, wxGenericStaticBitmap);

CClickableStaticBitmap::CClickableStaticBitmap()
{
    bindClick();
}

CClickableStaticBitmap::CClickableStaticBitmap(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                                               const wxPoint& position, const wxSize& size, long style,
                                               const wxString& name)
    : wxGenericStaticBitmap(parent, id, bitmap, position, size, style, name)
{
    bindClick();
}

void CClickableStaticBitmap::bindClick()
{
    Bind(wxEVT_LEFT_DOWN, &CClickableStaticBitmap::onLeftDown, this);
}

void CClickableStaticBitmap::onLeftDown(wxMouseEvent& event)
{
    // Skipped so that the default handling of the press still runs.
    event.Skip();
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    // Queued, not processed here: the parent's handler runs after this mouse event is over, so it
    // may close the window that holds the picture.
    parent->GetEventHandler()->AddPendingEvent(click);
}

wxIMPLEMENT_DYNAMIC_CLASS(CClickableStaticBitmapXmlHandler, wxXmlResourceHandler);

CClickableStaticBitmapXmlHandler::CClickableStaticBitmapXmlHandler()
{
    AddWindowStyles();
}

bool CClickableStaticBitmapXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, wxS("CClickableStaticBitmap")) ||
           (IsOfClass(node, wxS("wxStaticBitmap")) &&
            node->GetAttribute(wxS("subclass")) == wxS("CClickableStaticBitmap"));
}

wxObject* CClickableStaticBitmapXmlHandler::DoCreateResource()
{
    CClickableStaticBitmap* bitmap = nullptr;
    // An instance handed in by XRC, as for a subclass named in the layout, is filled instead of a
    // new one.
    if (m_instance)
        bitmap = wxStaticCast(m_instance, CClickableStaticBitmap);
    else
        bitmap = new CClickableStaticBitmap();
    bitmap->Create(m_parentAsWindow, GetID(), GetBitmap(wxS("bitmap"), wxART_OTHER, GetSize()), GetPosition(),
                   GetSize(), GetStyle(), GetName());
    SetupWindow(bitmap);
    return bitmap;
}

} // namespace med

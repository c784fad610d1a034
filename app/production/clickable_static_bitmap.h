#pragma once
// A static picture that acts as a button: a left press posts a button click with its id to its parent.
// It is built on the generic static bitmap, since the native one has no window of its own to click on.
#include <wx/generic/statbmpg.h>
#include <wx/xrc/xmlres.h>

namespace med {

class CClickableStaticBitmap : public wxGenericStaticBitmap
{
public:
    CClickableStaticBitmap();
    CClickableStaticBitmap(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                           long style = 0, const wxString& name = wxASCII_STR(wxStaticBitmapNameStr));

private:
    void bindClick();
    void onLeftDown(wxMouseEvent& event);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CClickableStaticBitmap);
};

// Creates "CClickableStaticBitmap" objects of the layouts, also where a layout names it as the subclass
// of a static bitmap.
class CClickableStaticBitmapXmlHandler : public wxXmlResourceHandler
{
public:
    CClickableStaticBitmapXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CClickableStaticBitmapXmlHandler);
};

} // namespace med

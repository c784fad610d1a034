#pragma once
// The preview's skin: pictures loaded once from the preview skin folder, or from the application skin folder where
// that holds a picture of the same name, and the analyser's colours.
#include <map>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace kestrel::wx::preview {

class CSkinManager : public peru::CObject
{
public:
    CSkinManager();

    // The preview context's skin manager; null when there is no application object.
    static peru::P<CSkinManager> getInstance();

    // Raises CwxPreviewError code 2 when the folder name is not valid.
    void setSkinPath(const wxFileName& folder);
    void setOverrideFolder(const wxFileName& folder);
    wxFileName getSkinPath() const { return m_skinFolder; }
    wxFileName getOverrideFolder() const { return m_overrideFolder; }

    // Loads on first request and keeps it. Raises CwxPreviewError code 3 when the preview skin folder has no such
    // file. A file that cannot be decoded gives an invalid bitmap, kept like any other. Call it on the GUI thread.
    const wxBitmap& getImage(const wxString& name);
    // Black for an unknown name.
    wxColour getColour(const wxString& name) const;

private:
    std::map<wxString, wxBitmap> m_images;
    std::map<wxString, wxColour> m_colours;
    wxFileName m_skinFolder;
    wxFileName m_overrideFolder;
};

} // namespace kestrel::wx::preview

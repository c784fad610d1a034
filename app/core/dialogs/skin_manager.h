#pragma once
// The pictures the common dialogs draw themselves, above all the national flags beside the
// languages, read from the "common" folder of the skins and cached once found.
#include <map>
#include <memory>

#include <wx/bitmap.h>
#include <wx/filename.h>

#include "framework/core/object/object.h"

namespace zvk_lang {
class CLanguageID;
}

namespace common::dialog::wx {

class CSkinManager : public peru::CObject
{
public:
    CSkinManager() = default;
    ~CSkinManager() override;

    // The process-wide manager.
    static CSkinManager& getInstance();

    void setFolder(const wxFileName& folder) { m_folder = folder; }
    const wxFileName& getFolder() const { return m_folder; }

    // The picture of the name, a path relative to the folder; null when there is no such file.
    // The manager keeps the bitmap; a missing picture is looked for again on the next call.
    wxBitmap* getBitmap(const wxString& name);
    // The language's flag, else "flags/unknown.png", else null.
    wxBitmap* getFlagBitmap(const zvk_lang::CLanguageID& language);
    // The one name the flag is looked for under; empty for an identifier without codes.
    static wxString flagName(const zvk_lang::CLanguageID& language);

private:
    wxFileName m_folder;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_cache;
};

} // namespace common::dialog::wx

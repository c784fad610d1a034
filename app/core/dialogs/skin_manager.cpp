/*
 * Loads pictures by name from one folder and works out which flag belongs to a language. A flag
 * request turns the language's codes into a relative path and then takes the same cached lookup as
 * other pictures. The pointers handed out stay valid as long as the manager, since nothing is
 * removed from the cache.
 */
#include "app/core/dialogs/skin_manager.h"

#include <wx/image.h>

#include "app/core/language/language_id.h"
#include "framework/core/object/object.h"

namespace common::dialog::wx {

namespace {

wxString skinManagerWx(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

} // namespace

CSkinManager::~CSkinManager() = default;

CSkinManager& CSkinManager::getInstance()
{
    // Lives to the end of the process, as the bitmaps it hands out may.
    static CSkinManager* instance = [] {
        auto* manager = new CSkinManager();
        manager->addRef();
        return manager;
    }();
    return *instance;
}

wxBitmap* CSkinManager::getBitmap(const wxString& name)
{
    // The key is the name without the folder, so the folder is to be set before the first picture
    // is asked for.
    const auto cached = m_cache.find(name);
    if (cached != m_cache.end())
        return cached->second.get();
    const wxString path = m_folder.GetFullPath() + wxFileName::GetPathSeparator() + name;
    if (!wxFileName::FileExists(path))
        return nullptr;
    auto bitmap = std::make_unique<wxBitmap>(path, wxBITMAP_TYPE_ANY);
    if (!bitmap->IsOk())
        return nullptr;
    return m_cache.emplace(name, std::move(bitmap)).first->second.get();
}

// Codes de and AT give "flags/de-AT.png", de alone "flags/de.png" and AT alone "flags/AT.png". The
// three-letter code is used only without a two-letter one.
wxString CSkinManager::flagName(const zvk_lang::CLanguageID& language)
{
    wxString code = skinManagerWx(language.getTwoLetterCode());
    if (code.empty())
        code = skinManagerWx(language.getEffectiveThreeLetterCode());
    const wxString country = skinManagerWx(language.getCountryCode());
    if (!code.empty() && !country.empty())
        return "flags/" + code + "-" + country + ".png";
    if (!code.empty())
        return "flags/" + code + ".png";
    if (!country.empty())
        return "flags/" + country + ".png";
    return wxString();
}

wxBitmap* CSkinManager::getFlagBitmap(const zvk_lang::CLanguageID& language)
{
    const wxString name = flagName(language);
    if (!name.empty())
        if (wxBitmap* flag = getBitmap(name))
            return flag;
    return getBitmap(wxS("flags/unknown.png"));
}

} // namespace common::dialog::wx

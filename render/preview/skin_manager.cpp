/*
 * Turns a picture name into a bitmap by asking the cache, then the skin folder, which must hold
 * the file, then the override folder, whose file of that name is loaded instead. Set both folders
 * before the first request: the setters leave the cache alone, so a name already asked for keeps
 * its picture. Colours come from a table filled in the constructor.
 */
#include "render/preview/skin_manager.h"

#include <wx/log.h>

#include "framework/core/toolkit/trusted_picture.h"
#include "render/preview/preview_app.h"
#include "render/preview/preview_error.h"

namespace kestrel::wx::preview {

CSkinManager::CSkinManager()
{
    m_colours["audio_analyzer_top"] = wxColour(26, 182, 255, 255);
    m_colours["audio_analyzer_bottom"] = wxColour(0, 51, 179, 255);
    m_colours["audio_analyzer_peak"] = wxColour(26, 182, 255, 255);
}

peru::P<CSkinManager> CSkinManager::getInstance()
{
    const peru::P<CApp> app = CApp::getInstance();
    return app ? app->getSkinManager() : peru::P<CSkinManager>();
}

void CSkinManager::setSkinPath(const wxFileName& folder)
{
    if (!folder.IsOk())
        throw CwxPreviewError(CwxPreviewError::invalidSkinManagerPath,
                              wxString::Format("invalid path: %s", folder.GetFullPath()));
    m_skinFolder = folder;
}

void CSkinManager::setOverrideFolder(const wxFileName& folder)
{
    m_overrideFolder = folder;
}

const wxBitmap& CSkinManager::getImage(const wxString& name)
{
    const auto cached = m_images.find(name);
    if (cached != m_images.end())
        return cached->second;

    wxFileName file(m_skinFolder.GetPathWithSep() + name);
    // Checked before the override folder is looked at, so a picture that lies only in the override
    // folder still raises.
    if (!file.FileExists())
        throw CwxPreviewError(CwxPreviewError::invalidSkinFile,
                              wxString::Format("invalid filename: %s", file.GetFullPath()));
    if (m_overrideFolder.IsOk() && m_overrideFolder.DirExists()) {
        const wxFileName override(m_overrideFolder.GetPathWithSep() + name);
        if (override.FileExists())
            file = override;
    }
    // A broken file is the caller's invalid bitmap, not a message box.
    wxBitmap bitmap;
    if (wxImage image; wxutil::LoadTrustedPicture(file.GetFullPath(), image))
        bitmap = wxBitmap(image);
    // A map's entries do not move when others are added, so the reference handed out stays valid
    // across later requests.
    return m_images.emplace(name, bitmap).first->second;
}

wxColour CSkinManager::getColour(const wxString& name) const
{
    const auto found = m_colours.find(name);
    return found != m_colours.end() ? found->second : *wxBLACK;
}

} // namespace kestrel::wx::preview

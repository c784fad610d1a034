/*
 * Fills a table of built-in texts and creates one engine handle and one skin manager, which the
 * getters hand to every caller. getText finds a key in that table before it turns to the
 * localizer.
 */
#include "render/preview/preview_app.h"

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/enginelink/preview_handler.h"
#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

CApp::CApp()
{
    m_texts["kestrel.wx.preview.skip"] = "Skip to %time%";
    m_texts["kestrel.wx.preview.volume"] = "Volume: %volume%%";
    m_texts["kestrel.wx.preview.buffering"] = "Buffering...";
    m_texts["kestrel.wx.preview.menu.InfileEncodeProcessLabel"] = "Creating preview for: %ID%";
    peru::createInto<CKestrelHandler>(m_engineHandle);
    peru::createInto<CSkinManager>(m_skinManager);
}

CApp::~CApp() = default;

wxString CApp::getText(const wxString& key) const
{
    const auto found = m_texts.find(key);
    // A key missing from the table never reaches the localizer, whatever the language holds for
    // it.
    if (found == m_texts.end())
        return "untranslated!";
    return peru::localizeWx(peru::fromWxString(key), peru::fromWxString(found->second));
}

peru::P<CKestrelHandler> CApp::getEngineHandle() const
{
    return m_engineHandle;
}

peru::P<CSkinManager> CApp::getSkinManager() const
{
    return m_skinManager;
}

} // namespace kestrel::wx::preview

#pragma once
// The preview's context, shared by every preview panel: its texts, its engine handle and its skin.
#include <map>

#include <wx/string.h>

#include "framework/core/object/object.h"

namespace kestrel::wx::preview {

class CKestrelHandler;
class CSkinManager;

class CApp : public peru::CObject
{
public:
    CApp();
    ~CApp() override;

    // The application object's preview context, made on first request; null when there is no application object.
    static peru::P<CApp> getInstance();

    // The language's text for a preview key, the built-in text where the language has none, and "untranslated!"
    // for a key the preview does not know.
    wxString getText(const wxString& key) const;
    peru::P<CKestrelHandler> getEngineHandle() const;
    peru::P<CSkinManager> getSkinManager() const;

private:
    std::map<wxString, wxString> m_texts;
    peru::P<CKestrelHandler> m_engineHandle;
    peru::P<CSkinManager> m_skinManager;
};

} // namespace kestrel::wx::preview

#pragma once
// The toolkit's own texts (stock buttons, dialog layouts, _()) in the chosen language: each
// change of language builds a message catalogue from the packs' "id:" texts and installs it as
// the toolkit's translations. Only texts change: the C library's locale is never touched, so
// numbers in files keep their "." whatever the language.
#include <map>

#include <wx/intl.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "app/core/language/language_manager.h"
#include "framework/core/object/object.h"
#include "framework/core/toolkit/glue.h"

class wxWindow;

namespace peru {
struct IStringLocalizer;
}

namespace wxutil {

// The toolkit locale of the chosen language. It is never initialised (that would switch the C
// library's locale); it names the language and answers texts through the language manager.
class CLocale : public wxLocale, public peru::CObject
{
public:
    CLocale(int languageNumber, const wxString& localeName);
    wxString GetString(const wxString& text, const wxString& domain = wxEmptyString) const;
    // 0 when the toolkit does not know the language.
    int getLanguageNumber() const { return m_languageNumber; }
    wxString getLocaleName() const { return m_localeName; }

private:
    int m_languageNumber;
    wxString m_localeName;
};

class CLanguageManager : public peru::CObject, public zvk_lang::ILanguageManagerListener
{
public:
    // Without a source manager or localizer the process-wide ones serve.
    explicit CLanguageManager(zvk_lang::CLanguageManager* source = nullptr,
                              const peru::P<peru::IStringLocalizer>& localizer = nullptr);
    ~CLanguageManager() override;

    static CLanguageManager& getInstance();

    // The pack's text under "id:" + text, else the text itself. Returned by value: a change of
    // language empties the cache while other threads may still hold an answer.
    wxString getText(const wxString& text);
    void languageChanged(const zvk_lang::CLanguageID& language) override;
    peru::P<CLocale> getLocale() const { return m_locale; }

    // "de-de" gives "de_DE", "de" gives "de".
    static wxString toLocaleName(const zvk_lang::CLanguageID& language);

private:
    void installCatalogue();

    zvk_lang::CLanguageManager* m_source;
    peru::P<peru::IStringLocalizer> m_localizer;
    peru::P<CLocale> m_locale;
    std::map<peru::String, wxString> m_cache;
    wxCriticalSection m_lock;
};

// Registers the process-wide toolkit manager with the process-wide language manager; true on the
// call that registered it, false on every later one.
bool registerToolkitLanguageManager();

// GTK draws a standard button whose label is the stock label with GTK's stock item, in the
// system locale's language. This gives such buttons below root (root included) the current
// language's stock text as their own label.
void relabelStockButtons(wxWindow* root);

// A message catalogue in the GNU ".mo" layout, UTF-8, from original and translated texts.
std::string buildMessageCatalogue(const std::map<std::string, std::string>& texts);

} // namespace wxutil

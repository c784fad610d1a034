#pragma once
// The choice of the program's language among the files of one language pack; the choice takes
// effect at the next start.
#include <memory>

#include <wx/dialog.h>

#include "app/core/language/language_id.h"
#include "app/core/online/zvk_inet_manager.h"
#include "framework/core/object/object.h"

class wxButton;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxImageList;
class wxListCtrl;
class wxStaticBitmap;
class wxStaticText;

namespace zvk_lang {
class CLanguageManager;
}

namespace common::dialog::wx {

class CSkinManager;

class CLanguageDialogBase : public wxDialog
{
public:
    CLanguageDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                        const wxSize& size, long style);

protected:
    virtual void onHyperlink(wxHyperlinkEvent& event);
    virtual void onOK(wxCommandEvent& event) { event.Skip(); }
    virtual void onCancel(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_headerPicture;
    wxStaticBitmap* m_flag;
    wxStaticText* m_prompt;
    wxListCtrl* m_list;
    wxHyperlinkCtrl* m_hyperlink;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};

class CLanguageDialog : public CLanguageDialogBase
{
public:
    CLanguageDialog(wxWindow* parent, const wxBitmap& headerPicture);
    ~CLanguageDialog() override;

    // True when closed with OK. language becomes the chosen language when it differs from the
    // current one, else the empty identifier.
    bool run(const peru::P<zvk_manager2::CZvkInetManager>& online, const peru::String& packName,
             zvk_lang::CLanguageID& language);

    // The process-wide managers unless replaced.
    void setLanguageManager(zvk_lang::CLanguageManager* manager) { m_languages = manager; }
    void setSkinManager(CSkinManager* skins) { m_skins = skins; }

    wxListCtrl* getList() const { return m_list; }
    wxHyperlinkCtrl* getHyperlink() const { return m_hyperlink; }
    wxStaticBitmap* getFlag() const { return m_flag; }
    wxButton* getOKButton() const { return m_okButton; }
    wxButton* getCancelButton() const { return m_cancelButton; }

    void fillList(const peru::String& packName);

protected:
    void onHyperlink(wxHyperlinkEvent& event) override;
    void onOK(wxCommandEvent& event) override;
    void onCancel(wxCommandEvent& event) override;

private:
    zvk_lang::CLanguageManager& languages() const;
    CSkinManager& skins() const;

    std::unique_ptr<wxImageList> m_images;
    peru::P<zvk_manager2::CZvkInetManager> m_online;
    zvk_lang::CLanguageManager* m_languages = nullptr;
    CSkinManager* m_skins = nullptr;
};

} // namespace common::dialog::wx

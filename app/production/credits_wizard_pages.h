#pragma once
// The credits wizard's choice pages: position, type and background.
#include <map>
#include <memory>

#include <wx/colour.h>
#include <wx/filename.h>

#include "app/production/credits_wizard.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/xrc_help_wizard_page.h"
#include "framework/platform/file_presence.h"

class wxCommandEvent;
class wxRadioButton;
class wxUpdateUIEvent;

namespace graphics::components {
class CView;
}

namespace med {

class CCreditsWizard::CSelectPositionPage : public CXrcHelpWizardPage, public CCreditsWizard::ICreditsWizardPage
{
public:
    explicit CSelectPositionPage(CCreditsWizard* wizard);

    void storeToResult(CCreditsWizardResult& result) override;
    void loadFromResult(const CCreditsWizardResult& result) override;
    // True when the beginning is not chosen.
    bool isEndChosen() const;

private:
    void onStartBitmap(wxCommandEvent& event);
    void onEndBitmap(wxCommandEvent& event);
};

class CCreditsWizard::CSelectTypePage : public CXrcHelpWizardPage, public CCreditsWizard::ICreditsWizardPage
{
public:
    explicit CSelectTypePage(CCreditsWizard* wizard);

    void storeToResult(CCreditsWizardResult& result) override;
    void loadFromResult(const CCreditsWizardResult& result) override;

private:
    void onScrollingBitmap(wxCommandEvent& event);
    void onFadingBitmap(wxCommandEvent& event);
};

class CCreditsWizard::CSelectBackgroundPage : public CXrcHelpWizardPage, public CCreditsWizard::ICreditsWizardPage
{
public:
    explicit CSelectBackgroundPage(CCreditsWizard* wizard);
    ~CSelectBackgroundPage() override;

    bool validate() override;
    void storeToResult(CCreditsWizardResult& result) override;
    void loadFromResult(const CCreditsWizardResult& result) override;

    // The page shown after this one for a credits type (0 scrolling, 1 fading).
    void setNextPage(int type, wxWizardPage* page) { m_nextPages[type] = page; }
    // The page registered for the type of the last loaded result; none before the first load.
    wxWizardPage* GetNext() const override;

    // 0 image, 1 single colour, 2 gradient, 3 transparent, by the options.
    int getBackgroundKind() const;
    // The picture for an aspect ratio (width / height); invalid when there is none.
    wxBitmap getBackgroundBitmap(double aspect);
    graphics::components::CView* getPreview() const { return m_preview; }
    const wxColour& getColour() const { return m_colour; }
    const wxFileName& getImageFile() const { return m_imageFile; }
    // The picture's preview kept, null while none has come.
    const wxBitmap* getCachedPicture() const { return m_background.kept(); }

private:
    // The colour dialog's answer: true with the chosen colour.
    bool chooseColour(wxColour& colour);
    // The chosen picture files; empty when cancelled.
    wxArrayString choosePictureFiles(const wxString& title, const wxString& filter);
    wxRadioButton* option(const char* name) const;
    void chooseOption(const char* name);
    void onOption(wxCommandEvent& event);
    void onBrowse(wxCommandEvent& event);
    void onColour(wxCommandEvent& event);
    void onUpdateControls(wxUpdateUIEvent& event);
    void rebuildPreview();

    std::map<int, wxWizardPage*> m_nextPages;
    wxColour m_colour;
    wxFileName m_imageFile;
    CBackgroundPreviewRead m_background{[this] { rebuildPreview(); }};
    // Whether a picture typed into the field is there; a late answer changes nothing the page shows.
    peru::CFilePresence m_picturePresence{nullptr};
    peru::P<CCreditsWizardResult> m_resultCopy;
    graphics::components::CView* m_preview = nullptr;
};

} // namespace med

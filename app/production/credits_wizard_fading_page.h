#pragma once
// The credits wizard's page for fading credits: numbered pages, the selected one edited in the
// graphic editor over the credits background; a module can replace a page's content.
#include <memory>

#include <wx/bitmap.h>
#include <wx/timer.h>

#include "app/production/credits_wizard.h"
#include "app/production/editor_painter.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/xrc_help_wizard_page.h"
#include "graphics/document/graphic_container.h"
#include "graphics/editor/editor.h"

class wxListEvent;

namespace graphics::components {
class CNotifyEvent;
}

namespace med {

class CCreditsWizardEditModulesList;
class CCreditsWizardEditPagesList;

class CCreditsWizard::CEditFadingPage : public CXrcHelpWizardPage,
                                        public CCreditsWizard::ICreditsWizardPage,
                                        public IEditorPainterListener
{
public:
    enum : int { kModulesListId = 6491, kPagesListId = 6492, kPreviewTimerId = 6493 };

    CEditFadingPage(CCreditsWizard* wizard, ICreditsWizardImagePreviewListener* imageSource);
    ~CEditFadingPage() override;

    // Menu, update-UI, key and check-box events go to the editor first.
    bool ProcessEvent(wxEvent& event) override;

    void storeToResult(CCreditsWizardResult& result) override;
    void loadFromResult(const CCreditsWizardResult& result) override;
    void paintOverlay(std::int32_t order, graphics::components::IView* view, graphics::CPaintContext& context) override;

    void hideDurationControls();
    void addNewPage();
    void applyModule(int index);
    void showPage(const peru::P<graphics::CGraphicDocument>& document);

    graphics::components::CEditor* getEditor() const { return m_editor; }
    CCreditsWizardEditModulesList* getModulesList() const { return m_modules; }
    CCreditsWizardEditPagesList* getPagesList() const { return m_pages; }
    const peru::P<graphics::CGraphicDocument>& getBackgroundDocument() const { return m_background; }
    const peru::P<graphics::CGraphicDocument>& getCurrentPage() const { return m_currentPage; }
    bool isModified() const { return m_modified; }

private:
    // The picture under the current page; invalid when there is none.
    wxBitmap backgroundPicture(const CCreditsWizardResult& copy);
    void onEditorModified(graphics::components::CNotifyEvent& event);
    void onAddPage(wxCommandEvent& event);
    void onDeletePage(wxCommandEvent& event);
    void onModuleActivated(wxListEvent& event);
    void onPageSelected(wxListEvent& event);
    void onPreviewTimer(wxTimerEvent& event);
    void onNewElement(wxCommandEvent& event);
    void onShowPictureRead();

    graphics::components::CEditor* m_editor = nullptr;
    CCreditsWizardEditModulesList* m_modules = nullptr;
    CCreditsWizardEditPagesList* m_pages = nullptr;
    peru::P<graphics::CGraphicDocument> m_background;
    ICreditsWizardImagePreviewListener* m_imageSource;
    graphics::components::CCommandEventForwarder m_forwarder;
    peru::P<CCreditsWizardResult> m_resultCopy;
    bool m_modified = false;
    std::unique_ptr<wxBitmap> m_cachedBackground;
    std::unique_ptr<wxTimer> m_previewTimer;
    peru::P<graphics::CGraphicDocument> m_currentPage;
    // A background picture is read on a thread of its own; the page is shown again over it once it has come.
    CBackgroundPreviewRead m_backgroundRead{[this] {
        if (m_currentPage)
            showPage(m_currentPage);
    }};
    // The show's pictures under transparent credits, read the same way; the background follows once one has come.
    peru::P<CPreviewPictureReads> m_showPictureReads;
};

} // namespace med

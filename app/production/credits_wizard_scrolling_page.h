#pragma once
// The credits wizard's page for scrolling credits: one long page composed in the graphic editor,
// shown over the credits background in a frame the size of the screen, with templates put above or
// below what is there.
#include <memory>

#include <wx/bitmap.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "app/production/credits_wizard.h"
#include "app/production/editor_painter.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/xrc_help_wizard_page.h"
#include "graphics/document/graphic_container.h"

namespace graphics {
class CGraphicElement;
}

namespace graphics::components {
class CEditor;
class CGraphicScreenButton;
class CNotifyEvent;
} // namespace graphics::components

namespace med {

class CCreditsWizardEditModulesList;

class CCreditsWizard::CEditScrollingPage : public CXrcHelpWizardPage,
                                           public CCreditsWizard::ICreditsWizardPage,
                                           public IEditorPainterListener
{
public:
    enum : int {
        kHoldTimerId = 6202,
        kModulesListId = 6490,
        kTopButtonId = 6494,
        kBottomButtonId = 6495,
        kTopMenuFirstId = 6496,
        kBottomMenuFirstId = 6597,
        kMenuItemCount = 101,
    };

    CEditScrollingPage(CCreditsWizard* wizard, ICreditsWizardImagePreviewListener* imageSource);
    ~CEditScrollingPage() override;

    void storeToResult(CCreditsWizardResult& result) override;
    void loadFromResult(const CCreditsWizardResult& result) override;
    void paintOverlay(std::int32_t order, graphics::components::IView* view, graphics::CPaintContext& context) override;

    // While existing credits are edited their duration stays as it is.
    void hideDurationControls();
    // Moves the content to y = 0 and sizes the extent element; reset shows the top or the end.
    void relayout(bool reset, bool onTop);
    void insertTemplate(int index, bool onTop);
    // The height of the content, the extent element left out.
    double contentHeight() const;
    // The templates by name, with the identifiers of the top or the bottom button's menu.
    void fillTemplateMenu(wxMenu& menu, bool top) const;

    graphics::components::CEditor* getEditor() const { return m_editor; }
    CCreditsWizardEditModulesList* getModulesList() const { return m_modules; }
    const peru::P<graphics::components::CGraphicScreenButton>& getTopButton() const { return m_topButton; }
    const peru::P<graphics::components::CGraphicScreenButton>& getBottomButton() const { return m_bottomButton; }
    const peru::P<graphics::CGraphicElement>& getExtentElement() const { return m_extent; }
    wxTimer* getHoldTimer() const { return m_holdTimer.get(); }
    bool isHolding() const { return m_hold; }
    const wxBitmap* getCachedBackground() const { return m_cachedBackground.get(); }

private:
    void onEditorModified(graphics::components::CNotifyEvent& event);
    void onViewScrolled(graphics::components::CNotifyEvent& event);
    void onHoldTimer(wxTimerEvent& event);
    void onModuleActivated(wxListEvent& event);
    void onTemplateMenu(wxCommandEvent& event);
    void onTemplateButton(wxCommandEvent& event);
    void onNewElement(wxCommandEvent& event);
    void paintBackground(const graphics::CPaintContext& context, double pw, double ph, double x0, double y0);
    void paintFrame(const graphics::CPaintContext& context, double pw, double ph, double x0, double y0);
    void onBackgroundPictureRead();
    void onShowPictureRead();

    graphics::components::CEditor* m_editor = nullptr;
    CCreditsWizardEditModulesList* m_modules = nullptr;
    std::unique_ptr<wxTimer> m_holdTimer;
    peru::P<graphics::CGraphicElement> m_extent;
    ICreditsWizardImagePreviewListener* m_imageSource;
    peru::P<CCreditsWizardResult> m_resultCopy;
    std::unique_ptr<wxBitmap> m_cachedBackground;
    // A background picture is read on a thread of its own; the page is drawn again once it has come.
    CBackgroundPreviewRead m_backgroundRead{[this] { onBackgroundPictureRead(); }};
    // The show's pictures under transparent credits, read the same way; the page is drawn again once one has come.
    peru::P<CPreviewPictureReads> m_showPictureReads;
    bool m_hold = false;
    peru::P<graphics::components::CGraphicScreenButton> m_topButton;
    peru::P<graphics::components::CGraphicScreenButton> m_bottomButton;
};

// The production's aspect ratio (width / height).
double creditsWizardAspect();
// A deep copy of a document.
peru::P<graphics::CGraphicDocument> creditsWizardCloneDocument(const graphics::CGraphicContainer& document);

} // namespace med

#pragma once
// The wizard in which the user creates or edits the credits of a show: their position, whether they
// scroll or fade, their background and the credits pages, composed in the graphic editor. Every page
// copies its controls into a credits result and sets them from one; the wizard decides when.
#include <vector>

#include <wx/bitmap.h>

#include "app/core/dialogs/wizard.h"
#include "framework/core/object/object.h"
#include "render/model/credits_wizard_result.h"

class wxWindow;
class wxWizardEvent;

namespace graphics {
class CGraphicContainer;
}
namespace graphics::components {
class CView;
class CEditor;
}

namespace med {

class CPreviewPictureReads;

// The main window's show, as the credits editing pages see it.
class ICreditsWizardImagePreviewListener
{
public:
    virtual ~ICreditsWizardImagePreviewListener() = default;
    // Seconds.
    virtual double getMovieLength() = 0;
    // The show's picture at that time, owned by the caller; null when there is none. With reads, its pictures are read
    // through them, the window not waiting: one not read yet shows as the show's thumbnail has it (or not at all) until
    // the reads tell it arrived. Without, they are read here.
    virtual wxBitmap* getPreviewImage(double seconds, const peru::P<CPreviewPictureReads>& reads) = 0;
};

class CCreditsWizard : public common::dialog::wx::CWizard
{
public:
    static constexpr int kWizardId = 6241;

    class ICreditsWizardPage
    {
    public:
        virtual ~ICreditsWizardPage() = default;
        // May the page be left.
        virtual bool validate() { return true; }
        virtual void storeToResult(CCreditsWizardResult& result) = 0;
        virtual void loadFromResult(const CCreditsWizardResult& result) = 0;
    };

    class CSelectPositionPage;
    class CSelectTypePage;
    class CSelectBackgroundPage;
    class CEditScrollingPage;
    class CEditFadingPage;

    // The source is handed on to the two editing pages; it must outlive the wizard.
    CCreditsWizard(wxWindow* parent, ICreditsWizardImagePreviewListener* imageSource);
    ~CCreditsWizard() override;

    // begin and end are the credits already standing before and after the show (either may be null).
    // Editing: result is a copy of an existing credits item and the run starts on its editing page.
    // True when the user finished and result was filled; untouched otherwise.
    bool runWizard(const peru::P<CCreditsWizardResult>& begin, const peru::P<CCreditsWizardResult>& end,
                   CCreditsWizardResult& result, bool editing);
    bool runNew(const peru::P<CCreditsWizardResult>& begin, const peru::P<CCreditsWizardResult>& end,
                CCreditsWizardResult& result)
    {
        return runWizard(begin, end, result, false);
    }

    CSelectPositionPage* getPositionPage() const { return m_positionPage; }
    CSelectTypePage* getTypePage() const { return m_typePage; }
    CSelectBackgroundPage* getBackgroundPage() const { return m_backgroundPage; }
    CEditScrollingPage* getScrollingPage() const { return m_scrollingPage; }
    CEditFadingPage* getFadingPage() const { return m_fadingPage; }

protected:
    void onPageChanged(wxWizardEvent& event) override;
    void onPageChanging(wxWizardEvent& event) override;

private:
    void loadAll(const CCreditsWizardResult& result);
    void storeAll(CCreditsWizardResult& result);
    void onWizardHelp(wxWizardEvent& event);

    std::vector<ICreditsWizardPage*> m_pages;
    peru::P<CCreditsWizardResult> m_begin;
    peru::P<CCreditsWizardResult> m_end;
    CSelectPositionPage* m_positionPage = nullptr;
    CSelectTypePage* m_typePage = nullptr;
    CSelectBackgroundPage* m_backgroundPage = nullptr;
    CEditFadingPage* m_fadingPage = nullptr;
    CEditScrollingPage* m_scrollingPage = nullptr;
};

// The whole seconds of a credits page's "DurationTextField" ("," read as "."); 30 when it is no number.
double readCreditsDuration(wxWindow* page);
// The picture of a skin bitmap, or an empty one when the skin lacks it.
wxBitmap creditsWizardSkinBitmap(const wxString& name);
wxColour creditsWizardSkinColour(int index);
// Cross-fades the view from what it shows to the document. The view's own deferred change would
// keep the old document until the next paint, and an edit made before that would land on it.
void creditsWizardFadeTo(graphics::components::CView& view, const peru::P<graphics::CGraphicContainer>& document);
// Adds the element of a new-element button (text, image, otherwise a shape) where the editor places new ones.
void creditsWizardAddElement(graphics::components::CEditor& editor, int buttonId);

} // namespace med

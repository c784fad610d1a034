/*
 * Runs the credits wizard over one set of pages that share their choices through a credits result.
 * The constructor builds and links the pages, with the scrolling and the fading page as the two
 * ways on from the background page. After a page change the choices are stored into a fresh result
 * and loaded back into the pages, except on the way forward to the type page, where the credits
 * already standing at the chosen position are loaded. Only a finished run writes to the caller's
 * result.
 */
#include "app/production/credits_wizard.h"

#include <cmath>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/credits_wizard_fading_page.h"
#include "app/production/credits_wizard_pages.h"
#include "app/production/credits_wizard_scrolling_page.h"
#include "app/production/pictures/new_element_buttons.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/fast_fade_transition.h"
#include "graphics/editor/view.h"

namespace med {

double readCreditsDuration(wxWindow* page)
{
    // The cast also gives null for a window of another class, so a page with something else under
    // this id gets the default as well.
    auto* field = page ? wxDynamicCast(page->FindWindow(XRCID("DurationTextField")), wxTextCtrl) : nullptr;
    if (!field)
        return 30.0;
    wxString text = field->GetValue();
    // "12,7" becomes 12.7 and is then cut to 12 seconds.
    text.Replace(wxS(","), wxS("."));
    try {
        // A length below nothing or past any double keeps the default; a very long one stops at a day.
        return peru::number_rule::duration(std::trunc(peru::parseDouble(peru::String(text.utf8_string()))), 30.0);
    } catch (...) {
        return 30.0; // no number: the default length
    }
}

// Each failure ends in the same empty bitmap: no skin manager, no such name, no picture behind the
// name, or an exception on the way.
wxBitmap creditsWizardSkinBitmap(const wxString& name)
{
    try {
        if (const peru::P<CSkinManager>& skin = getSkinManager())
            if (const peru::P<CSkinManagerBitmap> bitmap = skin->getBitmap(name); bitmap && bitmap->getBitmap())
                return *bitmap->getBitmap();
    } catch (...) {
        // a missing skin picture leaves its place empty
    }
    return wxBitmap();
}

// Black without a skin manager. Unlike the bitmap lookup, this one lets exceptions through to the
// caller.
wxColour creditsWizardSkinColour(int index)
{
    const peru::P<CSkinManager>& skin = getSkinManager();
    return skin ? skin->getColour(index) : wxColour(*wxBLACK);
}

void creditsWizardFadeTo(graphics::components::CView& view, const peru::P<graphics::CGraphicContainer>& document)
{
    // Prepared while the view still holds the old document, which is what the fade starts from.
    view.PrepareTransition(graphics::components::CFastFadeTransitionController::Create(0, 255));
    view.SetDocument(document);
    view.RunTransition();
}

CCreditsWizard::CCreditsWizard(wxWindow* parent, ICreditsWizardImagePreviewListener* imageSource)
{
    // Set before Create, which builds the button row and adds Help only if the style is already
    // there.
    SetExtraStyle(GetExtraStyle() | wxWIZARD_EX_HELPBUTTON);
    Create(parent, kWizardId, peru::localizeWx(u"med.CCreditsWizard.title", u"Create credit pages"), wxNullBitmap,
           wxDefaultPosition, wxDEFAULT_DIALOG_STYLE | wxWANTS_CHARS);
    setNextLabel(peru::localizeWx(u"med.CCreditsWizard.nextbutton", u"&Next >"));
    setBackLabel(peru::localizeWx(u"med.CCreditsWizard.prevbutton", u"< &Back"));
    setHelpLabel(peru::localizeWx(u"med.CCreditsWizard.helpbutton", u"&Help"));
    setCancelLabel(peru::localizeWx(u"med.CCreditsWizard.cancelbutton", u"&Cancel"));
    setFinishLabel(peru::localizeWx(u"med.CCreditsWizard.finishbutton", u"&Create"));
    SetBorder(-5);

    // The order of m_pages is also the order of storing and loading: should two pages write the
    // same field, the later one wins.
    m_positionPage = new CSelectPositionPage(this);
    m_pages.push_back(m_positionPage);
    m_typePage = new CSelectTypePage(this);
    m_pages.push_back(m_typePage);
    m_backgroundPage = new CSelectBackgroundPage(this);
    m_pages.push_back(m_backgroundPage);
    m_scrollingPage = new CEditScrollingPage(this, imageSource);
    m_pages.push_back(m_scrollingPage);
    m_fadingPage = new CEditFadingPage(this, imageSource);
    m_pages.push_back(m_fadingPage);

    m_positionPage->SetNext(m_typePage);
    m_typePage->SetPrev(m_positionPage);
    m_typePage->SetNext(m_backgroundPage);
    m_backgroundPage->SetPrev(m_typePage);
    // The way forward from the background page depends on the credits type, while both editing
    // pages lead back to it.
    m_backgroundPage->setNextPage(CCreditsWizardResult::ct_scrolling, m_scrollingPage);
    m_backgroundPage->setNextPage(CCreditsWizardResult::ct_fading, m_fadingPage);
    m_scrollingPage->SetPrev(m_backgroundPage);
    m_fadingPage->SetPrev(m_backgroundPage);

    Bind(wxEVT_WIZARD_HELP, &CCreditsWizard::onWizardHelp, this, kWizardId);
}

// The pages are child windows and go with the wizard; the results are released by their pointers.
CCreditsWizard::~CCreditsWizard() = default;

void CCreditsWizard::loadAll(const CCreditsWizardResult& result)
{
    for (ICreditsWizardPage* page : m_pages)
        page->loadFromResult(result);
}

void CCreditsWizard::storeAll(CCreditsWizardResult& result)
{
    for (ICreditsWizardPage* page : m_pages)
        page->storeToResult(result);
}

// A new run starts on the position page and loads the pages once the type page is reached. An edit
// starts on an editing page and never passes there, so it loads the pages here.
bool CCreditsWizard::runWizard(const peru::P<CCreditsWizardResult>& begin, const peru::P<CCreditsWizardResult>& end,
                               CCreditsWizardResult& result, bool editing)
{
    m_begin = begin;
    m_end = end;

    wxWizardPage* first = m_positionPage;
    if (editing) {
        loadAll(result);
        // Events queued during the loading are handled before the pages are changed further and
        // shown.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        // Nothing here turns the changes for editing back, so a wizard once run this way keeps its
        // labels, hidden controls and cut links.
        showBackButton(false);
        setFinishLabel(peru::localizeWx(u"med.CCreditsWizard.ok", u"Ok"));
        m_scrollingPage->hideDurationControls();
        m_fadingPage->hideDurationControls();
        m_scrollingPage->SetPrev(nullptr);
        m_fadingPage->SetPrev(nullptr);
        // With a type other than these two the wizard is not shown, and result stays as it was.
        if (result.getType() == CCreditsWizardResult::ct_scrolling)
            first = m_scrollingPage;
        else if (result.getType() == CCreditsWizardResult::ct_fading)
            first = m_fadingPage;
        else
            return false;
    }

    const bool finished = RunWizard(first);
    if (finished)
        storeAll(result);
    return finished;
}

void CCreditsWizard::onPageChanged(wxWizardEvent& event)
{
    CWizard::onPageChanged(event);
    // Forward onto the type page means that the position was just chosen, so the credits standing
    // there replace whatever the pages held. Coming back to the type page takes the path below and
    // keeps the user's choices.
    if (event.GetPage() == m_typePage && event.GetDirection()) {
        const bool atEnd = m_positionPage->isEndChosen();
        peru::P<CCreditsWizardResult> chosen = atEnd ? m_end : m_begin;
        if (!chosen) {
            chosen = CCreditsWizardResult::create();
            // loadAll sets the position page too, so the fresh result must carry the position just
            // chosen.
            chosen->setPosition(atEnd ? CCreditsWizardResult::cp_end : CCreditsWizardResult::cp_begin);
        }
        loadAll(*chosen);
        return;
    }
    // The pages see each other's current choices.
    const peru::P<CCreditsWizardResult> current = CCreditsWizardResult::create();
    storeAll(*current);
    loadAll(*current);
}

void CCreditsWizard::onPageChanging(wxWizardEvent& event)
{
    CWizard::onPageChanging(event);
    // The event's page is the one being left. The check is made going back as well as forward, and
    // is left out when the base class has already vetoed the change.
    if (event.GetPage() == m_backgroundPage && event.IsAllowed() && !m_backgroundPage->validate())
        event.Veto();
}

void CCreditsWizard::onWizardHelp(wxWizardEvent& event)
{
    // Help does nothing on a page that is not a CXrcHelpWizardPage.
    if (auto* page = dynamic_cast<CXrcHelpWizardPage*>(event.GetPage()))
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
            app->showHelpTopic(page->getHelpTopic());
}

void creditsWizardAddElement(graphics::components::CEditor& editor, int buttonId)
{
    switch (buttonId) {
    case kNewTextButtonId:
        editor.AddText(-1, -1, true, wxString());
        break;
    case kNewImageButtonId:
        editor.AddImage(-1, -1, true, nullptr);
        break;
    // A new kind of button needs its own case, or it adds a shape.
    default:
        editor.AddShape(-1, -1, true, 0, nullptr);
        break;
    }
}

} // namespace med

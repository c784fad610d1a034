/*
 * Edits fading credits one page at a time in a graphic editor, over the picture the credits will
 * run on. The page list keeps the documents; showPage hands one of them, not a copy, to the editor
 * and rebuilds the background layer beneath it. An edit only sets flags, and a timer later redraws
 * the thumbnail. The background is worked out from a copy of the result taken in loadFromResult,
 * together with the duration typed at the moment. Pictures read on other threads come in later
 * through callbacks, which replace the background.
 */
#include "app/production/credits_wizard_fading_page.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/production/credits_wizard_edit_modules_list.h"
#include "app/production/credits_wizard_edit_pages_list.h"
#include "app/production/credits_wizard_scrolling_page.h"
#include "app/production/pictures/new_element_buttons.h"
#include "app/production/pictures/track_item_pictures.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/matrix.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/event_hub.h"
#include "graphics/editor/fast_fade_transition.h"

namespace med {

namespace {

// The page is 100 units wide whatever the production, and its height follows from the aspect: 4:3
// gives 75. Positions on the page are in these units, not in pixels.
graphics::CDoubleRect fadingPageBox()
{
    return graphics::CDoubleRect(0.0, 0.0, 100.0, 100.0 / creditsWizardAspect());
}

peru::P<graphics::CGraphicDocument> fadingNewPage()
{
    const peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->SetContentBox(fadingPageBox());
    return page;
}

// Falls back to the wizard page itself when the layout has no such panel, and makes sure there is
// a sizer, so callers can use GetSizer() without a test.
wxWindow* fadingPanel(wxWindow& page, const char* name)
{
    wxWindow* panel = page.FindWindow(XRCID(name));
    if (!panel)
        panel = &page;
    if (!panel->GetSizer())
        panel->SetSizer(new wxBoxSizer(wxVERTICAL));
    return panel;
}

} // namespace

CCreditsWizard::CEditFadingPage::CEditFadingPage(CCreditsWizard* wizard,
                                                 ICreditsWizardImagePreviewListener* imageSource)
    : CXrcHelpWizardPage(wizard, wxS("med.CCreditsWizard.EditFading"), wxS("med_CCreditsWizard_CEditFadingPage")),
      m_imageSource(imageSource)
{
    // Has to come first: the panels looked up below are children of what is loaded here.
    loadPanel(peru::localizeWx(u"med.CCreditsWizard.EditFading.firsttitle", u"Edit credits page"),
              peru::localizeWx(u"med.CCreditsWizard.EditFading.seconddtitle",
                               u"Please edit your credits pages. These pages will faded from one to another during "
                               u"playback."),
              creditsWizardSkinBitmap(wxS("32x32_creditswizard_editscrolling.png")));
    m_background = graphics::CGraphicDocument::Create();

    wxWindow* editorPanel = fadingPanel(*this, "EditorPanel");
    m_editor = new graphics::components::CEditor(editorPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_editor->SetColours(graphics::CColourPair(creditsWizardSkinColour(9), creditsWizardSkinColour(10), 1));
    m_editor->SetScrollBarMode(2);
    // This empty page is not in the page list. It only gives the editor a document until showPage
    // brings in a listed one.
    m_editor->SetDocument(fadingNewPage());
    // The page is the painter's listener and draws the overlay in paintOverlay. The layer numbers
    // in use are -1 for the background, 1 for this painter and 99 for the new element buttons.
    m_editor->AddPainterLayer(1, CEditorPainter::create(this, 1));
    m_editor->GetModifiedEventHub()->Connect(&CEditFadingPage::onEditorModified, this);

    peru::P<graphics::components::CGraphicScreenControls> controls;
    graphics::components::CGraphicScreenControls::Create(controls);
    createNewElementButtons(*controls, this);
    m_editor->AddControlsLayer(99, controls);

    graphics::CMargins padding;
    padding.Set(100, 0, 0, 0);
    m_editor->SetPadding(padding);
    m_editor->SetMinSize(wxSize(750, 500));
    m_editor->UpdateAcceleratorTable();
    editorPanel->GetSizer()->Add(m_editor, 1, wxEXPAND);

    wxWindow* templatePanel = fadingPanel(*this, "TemplatePanel");
    m_modules = new CCreditsWizardEditModulesList(templatePanel, kModulesListId, CCreditsWizardResult::ct_fading);
    m_modules->SetMinSize(wxSize(175, -1));
    templatePanel->GetSizer()->Add(m_modules, 1, wxEXPAND);

    wxWindow* pagesPanel = fadingPanel(*this, "PagesPanel");
    m_pages = new CCreditsWizardEditPagesList(pagesPanel, kPagesListId);
    m_pages->SetMinSize(wxSize(-1, 100));
    pagesPanel->GetSizer()->Add(m_pages, 1, wxEXPAND);

    Bind(wxEVT_BUTTON, &CEditFadingPage::onAddPage, this, XRCID("AddNewPageButton"));
    Bind(wxEVT_BUTTON, &CEditFadingPage::onDeletePage, this, XRCID("DeletePageButton"));
    // Bound to the whole range of ids from the text button to the shape button. The handler passes
    // the id on, and that alone decides which element is made.
    Bind(wxEVT_BUTTON, &CEditFadingPage::onNewElement, this, kNewTextButtonId, kNewShapeButtonId);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CEditFadingPage::onModuleActivated, this, kModulesListId);
    // Selecting and activating lead to the same handler, so a double click on a page that is
    // already selected shows it again.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CEditFadingPage::onPageSelected, this, kPagesListId);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CEditFadingPage::onPageSelected, this, kPagesListId);
    Bind(wxEVT_TIMER, &CEditFadingPage::onPreviewTimer, this, kPreviewTimerId);

    m_cachedBackground.reset();
    m_currentPage = nullptr;
    m_modified = false;
    m_previewTimer = std::make_unique<wxTimer>(this, kPreviewTimerId);
    // Thumbnails trail the edits by up to about a second, and many edits within that time cost a
    // single redraw.
    m_previewTimer->Start(1000);
    m_showPictureReads = CPreviewPictureReads::create([this] { onShowPictureRead(); });
}

CCreditsWizard::CEditFadingPage::~CEditFadingPage()
{
    // The callback given to these reads captures this page, so they are dropped before anything
    // else is taken down.
    m_showPictureReads->drop();
    // Destroying the timer stops it, so no tick reaches a page that is half gone.
    m_previewTimer.reset();
    m_cachedBackground.reset();
}

bool CCreditsWizard::CEditFadingPage::ProcessEvent(wxEvent& event)
{
    // The editor does not exist yet while the panel is being loaded, and events can already arrive
    // then. An event the editor takes ends here and is not seen by the page's own handlers.
    if (m_editor && m_forwarder.Forward(event, m_editor, false))
        return true;
    return CXrcHelpWizardPage::ProcessEvent(event);
}

void CCreditsWizard::CEditFadingPage::hideDurationControls()
{
    // The controls are hidden and not destroyed: loadFromResult still finds the duration field and
    // fills it.
    for (const char* name : {"m_staticText156", "DurationTextField", "m_staticText157"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Hide();
}

wxBitmap CCreditsWizard::CEditFadingPage::backgroundPicture(const CCreditsWizardResult& copy)
{
    const double aspect = creditsWizardAspect();
    const int kind = copy.getBackgroundType();
    // The picture may still be on its way. The bitmap is then invalid, and the callback of
    // m_backgroundRead shows the current page again once it is there.
    if (kind == CCreditsWizardResult::bt_image)
        return m_backgroundRead.get(copy.getBackgroundImage().GetFullPath(), aspect);
    if (kind != CCreditsWizardResult::bt_transparent)
        return createBackgroundPreviewBitmap(kind, aspect, copy.getBackgroundImage().GetFullPath(),
                                             copy.getBackgroundColour());
    if (!m_imageSource)
        return wxBitmap();
    const double length = m_imageSource->getMovieLength();
    const int items = m_pages->GetItemCount();
    // Once every page is deleted there is no share to speak of.
    const double share = items > 0 ? copy.getDuration() / items : 0.0;
    const int selected = static_cast<int>(m_pages->GetFirstSelected());
    const int count = m_pages->pageCount();
    // Finds the moment of the show at which the selected page appears. With a show of length 100,
    // credits of 20 and 4 pages the share is 5: the second page (index 1) is at 5 when the credits
    // are at the beginning and at 100 - 3 * 5 = 85 when they are at the end.
    double t = 0;
    if (copy.getPosition() == CCreditsWizardResult::cp_begin)
        t = selected * share;
    else if (copy.getPosition() == CCreditsWizardResult::cp_end)
        t = length - (count - selected) * share;
    // Without a selection the index is -1, which gives a negative time at the beginning. Credits
    // longer than the show do the same at the end.
    t = std::min(std::max(t, 0.0), length);
    // The bitmap handed back belongs to the caller. Passing the reads along lets a picture that is
    // not ready yet announce itself through onShowPictureRead.
    std::unique_ptr<wxBitmap> shown(m_imageSource->getPreviewImage(t, m_showPictureReads));
    return shown && shown->IsOk() ? *shown : wxBitmap();
}

void CCreditsWizard::CEditFadingPage::onShowPictureRead()
{
    // A read can finish before any page has been shown; there is no background element to fill
    // then.
    if (!m_currentPage || !m_resultCopy || m_background->GetCount() == 0)
        return;
    const peru::P<CCreditsWizardResult> copy = CCreditsWizardResult::createCopy(*m_resultCopy);
    // Pictures of the show matter to transparent credits only. One that comes in after the
    // background has changed to something else is ignored.
    if (copy->getBackgroundType() != CCreditsWizardResult::bt_transparent)
        return;
    copy->setDuration(readCreditsDuration(this));
    // Between two events nobody would hear of a failure: the background stays as it is.
    wxBitmap picture;
    try {
        picture = backgroundPicture(*copy);
    } catch (...) {
        return;
    }
    if (!picture.IsOk())
        return;
    // The page stays as the user left it: only the picture under it changes.
    m_cachedBackground = std::make_unique<wxBitmap>(picture);
    if (auto* image =
            dynamic_cast<graphics::CGraphicImage*>(m_background->GetElement(m_background->GetCount() - 1).get()))
        image->SetBitmap(picture);
    m_editor->Refresh();
}

void CCreditsWizard::CEditFadingPage::showPage(const peru::P<graphics::CGraphicDocument>& document)
{
    // The page being left may have been edited since the last timer tick, so its thumbnail is
    // brought up to date before the editor moves on.
    if (m_currentPage)
        m_pages->updatePagePreview(m_currentPage.get());
    m_currentPage = document;
    // The background layer is taken out while its document is rebuilt and added again below.
    m_editor->RemoveLayer(m_background.get());

    const graphics::CDoubleRect box = fadingPageBox();
    const peru::P<graphics::CGraphicElement> image = graphics::CGraphicImage::Create();
    image->SetSize(box.width, box.height);
    image->SetTopLeft(0, 0);
    if (m_resultCopy) {
        const peru::P<CCreditsWizardResult> copy = CCreditsWizardResult::createCopy(*m_resultCopy);
        // The typed duration goes into a copy, because the time of a transparent background
        // depends on it and m_resultCopy has to stay as it was loaded.
        copy->setDuration(readCreditsDuration(this));
        // Emptied before the new picture is asked for: if none comes, the picture of the page
        // shown before must not remain.
        m_cachedBackground.reset();
        const wxBitmap picture = backgroundPicture(*copy);
        if (picture.IsOk())
            m_cachedBackground = std::make_unique<wxBitmap>(picture);
    }
    auto* element = static_cast<graphics::CGraphicImage*>(image.get());
    element->SetBitmap(m_cachedBackground ? *m_cachedBackground : wxBitmap(100, 100));
    // The picture of the page shown before goes: under a see-through picture it would still show.
    m_background->Clear();
    m_background->AddElement(image);
    m_editor->AddElementsLayer(-1, m_background);

    creditsWizardFadeTo(*m_editor, document);
    // Leaves 10 units free at the left and right, 5 above and 15 below. At a page height of 75 the
    // visible part runs from -5 to 90.
    m_editor->SetVisibleRect(graphics::CDoubleRect(-10.0, -5.0, 120.0, box.height + 20));
}

void CCreditsWizard::CEditFadingPage::addNewPage()
{
    const peru::P<graphics::CGraphicDocument> page = fadingNewPage();
    m_pages->appendPage(page);
    const long selected = m_pages->GetFirstSelected();
    // The list allows several selected items, and the other methods work on the first one. If the
    // old selection stayed, edits to the new page would be booked on the older one.
    if (selected >= 0)
        m_pages->Select(selected, false);
    m_pages->Select(m_pages->GetItemCount() - 1, true);
    showPage(page);
}

void CCreditsWizard::CEditFadingPage::applyModule(int index)
{
    if (index < 0 || index >= m_modules->getModuleCount())
        return;
    // The module is shared with its list, so a clone is used and the template stays as it was.
    const peru::P<graphics::CGraphicDocument> copy = creditsWizardCloneDocument(*m_modules->getModule(index));
    const long selected = m_pages->GetFirstSelected();
    const bool valid = selected >= 0 && selected < m_pages->pageCount();
    // Only a page marked as edited is worth a question. An untouched page, or one that still holds
    // a plain template, is replaced at once.
    if (valid && m_pages->isPageEdited(static_cast<int>(selected))) {
        wxMessageDialog question(
            this,
            peru::localizeWx(u"med.CCreditsWizard.CEditFadingPage.overwrite.message",
                             u"You have modified the page. Should the elements be overwritten by the template you "
                             u"have selected?"),
            peru::localizeWx(u"med.CCreditsWizard.CEditFadingPage.overwrite.caption", u"Overwrite elements"),
            wxYES_NO | wxICON_QUESTION);
        if (question.ShowModal() != wxID_YES)
            return;
    }
    // Not an editor operation: no undo entry and no modified event.
    m_editor->PrepareTransition(graphics::components::CFastFadeTransitionController::Create(0, 255));
    // The document object stays and only its elements are exchanged. This happens between
    // PrepareTransition and RunTransition so that the fade leads from the old content to the new.
    const peru::P<graphics::CGraphicContainer> document = m_editor->GetDocument();
    document->Clear();
    document->AppendElementsOf(*copy);
    m_editor->RunTransition();
    // The content is a plain template again, so choosing another module will not ask.
    if (valid)
        m_pages->setPageEdited(static_cast<int>(selected), false);
    m_editor->Refresh();
}

void CCreditsWizard::CEditFadingPage::onEditorModified(graphics::components::CNotifyEvent&)
{
    // Two records with different lives: m_modified lasts until the next timer tick and asks for a
    // new thumbnail, while the page's edited flag stays and makes applyModule ask before
    // overwriting.
    m_modified = true;
    const long selected = m_pages->GetFirstSelected();
    if (selected >= 0 && selected < m_pages->pageCount())
        m_pages->setPageEdited(static_cast<int>(selected), true);
}

void CCreditsWizard::CEditFadingPage::onAddPage(wxCommandEvent&)
{
    addNewPage();
}

void CCreditsWizard::CEditFadingPage::onDeletePage(wxCommandEvent&)
{
    m_pages->removeSelectedPage();
}

void CCreditsWizard::CEditFadingPage::onModuleActivated(wxListEvent&)
{
    // Without a selection this passes -1, which applyModule turns away.
    applyModule(static_cast<int>(m_modules->GetFirstSelected()));
}

void CCreditsWizard::CEditFadingPage::onPageSelected(wxListEvent&)
{
    const long selected = m_pages->GetFirstSelected();
    if (selected >= 0 && selected < m_pages->pageCount())
        showPage(m_pages->pageAt(static_cast<int>(selected)));
}

void CCreditsWizard::CEditFadingPage::onPreviewTimer(wxTimerEvent&)
{
    if (m_currentPage && m_modified)
        m_pages->updatePagePreview(m_currentPage.get());
    m_modified = false;
}

void CCreditsWizard::CEditFadingPage::onNewElement(wxCommandEvent& event)
{
    creditsWizardAddElement(*m_editor, event.GetId());
}

void CCreditsWizard::CEditFadingPage::paintOverlay(std::int32_t, graphics::components::IView*,
                                                   graphics::CPaintContext& context)
{
    if (!context.target)
        return;
    const wxBitmap overlay = creditsWizardSkinBitmap(wxS("creditsoverlay.png"));
    if (!overlay.IsOk())
        return;
    const graphics::CDoubleRect page = graphics::CMatrix::TransformRect(context.matrix, fadingPageBox());
    // The margins are added after the transformation, so they do not grow with the zoom: 16 at the
    // left, top and right, and 62 below. A page of 400 by 300 at (50, 40) gets a frame of 432 by
    // 378 at (34, 24).
    const graphics::CDoubleRect frame(page.x - 16, page.y - 16, page.width + 32, page.height + 78);
    graphics::CMargins margins;
    margins.Set(20, 20, 20, 64);
    graphics::CImagePainterDC painter(context.target);
    painter.DrawScaled(frame, overlay, margins, 1);
}

void CCreditsWizard::CEditFadingPage::storeToResult(CCreditsWizardResult& result)
{
    if (result.getType() != CCreditsWizardResult::ct_fading)
        return;
    // Cleared first, as storing twice would otherwise add the pages a second time.
    result.clearPages();
    for (int i = 0; i < m_pages->pageCount(); ++i) {
        const peru::P<graphics::CGraphicDocument> page = m_pages->pageAt(i);
        // The box is set to the whole page again, so a stored page has the full frame whatever its
        // elements cover.
        page->SetContentBox(fadingPageBox());
        result.addPage(page);
    }
    result.setDuration(readCreditsDuration(this));
}

void CCreditsWizard::CEditFadingPage::loadFromResult(const CCreditsWizardResult& result)
{
    // Copied before the type is looked at, so the background settings are current even when the
    // credits are not fading ones.
    m_resultCopy = CCreditsWizardResult::createCopy(result);
    if (result.getType() != CCreditsWizardResult::ct_fading)
        return;
    m_pages->removeAllPages();
    for (int i = 0; i < result.getPageCount(); ++i)
        m_pages->appendPage(result.getPage(i));
    // The list never stays empty after loading: there has to be a page to edit, and pageAt(0)
    // below relies on it.
    if (m_pages->pageCount() == 0)
        addNewPage();
    m_pages->Select(0, true);
    // Selecting an item that is selected already sends nothing.
    if (m_currentPage.get() != m_pages->pageAt(0).get())
        showPage(m_pages->pageAt(0));
    // Fractions are cut off, not rounded: 12.7 shows as 12. ChangeValue sends no text event, so
    // loading does not look like typing.
    if (auto* field = wxDynamicCast(FindWindow(XRCID("DurationTextField")), wxTextCtrl))
        field->ChangeValue(wxString::Format(wxS("%d"), static_cast<int>(std::trunc(result.getDuration()))));
}

} // namespace med

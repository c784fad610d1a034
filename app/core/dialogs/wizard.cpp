/*
 * Builds the wizard window, moves along a chain of pages and reports the steps as wizard events.
 * Create lays out the picture, page area and buttons; ShowPage changes the current page, and a
 * null page means that the wizard is finished. Events go to the current page's handler and
 * propagate up to the wizard, which turns them into page hooks and may veto them. Pages stand
 * either singly in the picture row or together in the page area sizer, and showing the first one
 * freezes the page size and border settings. The extra style must be set before Create, which
 * picks the optional buttons from it.
 */
#include "app/core/dialogs/wizard.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statline.h>

#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"

namespace common::dialog::wx {

// ---------------------------------------------------------------------------------------------
// wxWizardSizer

wxWizardSizer::wxWizardSizer(CWizard* owner) : m_owner(owner) {}

wxSizerItem* wxWizardSizer::DoInsert(size_t index, wxSizerItem* item)
{
    // The first item added switches the wizard to sizer mode, in which ShowPage leaves the pages
    // in this sizer instead of adding and detaching them one by one.
    m_owner->m_usingSizer = true;
    // Counted by the layout as shown while the native window stays hidden.
    if (item->IsWindow())
        item->GetWindow()->wxWindowBase::Show();
    return wxSizer::DoInsert(index, item);
}

// Takes back the shown flag that DoInsert set for measuring. If it stayed set, a later Show of the
// page would see no change and leave the native window hidden.
void wxWizardSizer::HidePages()
{
    for (wxSizerItem* item : GetChildren())
        if (item->IsWindow())
            item->GetWindow()->wxWindowBase::Show(false);
}

void wxWizardSizer::RepositionChildren(const wxSize&)
{
    // The pages share one area, so only the current one gets the rectangle. Another page gets it
    // when ShowPage makes it current and lays the sizer out again.
    if (m_owner->m_page)
        m_owner->m_page->SetSize(wxRect(m_position, m_size));
}

wxSize wxWizardSizer::CalcMin()
{
    // GetPageSize may call GetMaxChildSize, which measures the children and not this sizer, so the
    // two do not recurse.
    return m_owner->GetPageSize();
}

wxSize wxWizardSizer::GetMaxChildSize()
{
    if (m_childSize != wxDefaultSize)
        return m_childSize;
    wxSize largest;
    for (wxSizerItem* child : GetChildren()) {
        largest.IncTo(child->CalcMin());
        largest.IncTo(SiblingSize(child));
    }
    // Kept only once the wizard has started. Before that, pages may still be added or resized, so
    // each call measures afresh.
    if (m_owner->m_started)
        m_childSize = largest;
    return largest;
}

// Covers pages that follow the child in its chain without being in this sizer themselves. Only
// followers with a sizer of their own count, and GetPrev is not followed.
wxSize wxWizardSizer::SiblingSize(wxSizerItem* child)
{
    wxSize largest;
    if (!child->IsWindow())
        return largest;
    auto* page = wxDynamicCast(child->GetWindow(), wxWizardPage);
    // A page chain that loops back must not hang the layout.
    int guard = 10000;
    for (wxWizardPage* sibling = page ? page->GetNext() : nullptr; sibling && guard-- > 0; sibling = sibling->GetNext())
        if (sibling->GetSizer())
            largest.IncTo(sibling->GetSizer()->CalcMin());
    return largest;
}

// ---------------------------------------------------------------------------------------------
// CWizard

// clang-format off
wxBEGIN_EVENT_TABLE(CWizard, wxWizardBase)
    EVT_BUTTON(wxID_CANCEL, CWizard::OnCancel)
    EVT_BUTTON(wxID_BACKWARD, CWizard::OnBackOrNext)
    EVT_BUTTON(wxID_FORWARD, CWizard::OnBackOrNext)
    EVT_BUTTON(wxID_HELP, CWizard::OnHelp)
    EVT_BUTTON(wxID_APPLY, CWizard::OnFinish)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, CWizard::onWizardEvent)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, CWizard::onWizardEvent)
    EVT_WIZARD_HELP(wxID_ANY, CWizard::onWizardEvent)
    EVT_WIZARD_CANCEL(wxID_ANY, CWizard::onCancelEvent)
    EVT_WIZARD_FINISHED(wxID_ANY, CWizard::onFinishedEvent)
wxEND_EVENT_TABLE()
// clang-format on

void CWizard::Init()
{
    // Zero is neutral for IncTo, so the default in GetPageSize stands until SetPageSize or
    // FitToPage raises it.
    m_sizePage = wxSize(0, 0);
    m_posWizard = wxDefaultPosition;
    m_page = nullptr;
    m_btnPrev = m_btnNext = m_btnHelp = m_btnCancel = m_btnFinish = nullptr;
    m_statbmp = nullptr;
    m_border = 5;
    m_started = m_wasModal = m_usingSizer = false;
    m_navigationDisabled = m_cancelDisabled = m_modified = false;
    m_modifiedLocks = 0;
    m_sizerBmpAndPage = nullptr;
    m_sizerPage = nullptr;
}

CWizard::~CWizard()
{
    // Never handed to the window's sizers, so nobody else deletes it.
    if (!m_usingSizer || !m_started)
        delete m_sizerPage;
    // The list does not own the pages: they are child windows, which wxWidgets deletes with the
    // wizard.
    m_pages.clear();
}

bool CWizard::isSmallScreen() const
{
    return wxSystemSettings::GetScreenType() <= wxSYS_SCREEN_PDA;
}

bool CWizard::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxBitmap& bitmap,
                     const wxPoint& position, long style)
{
    const bool created = wxDialog::Create(parent, id, title, position, wxDefaultSize, style);
    m_posWizard = position;
    m_bitmap = bitmap;
    m_modified = false;
    m_modifiedLocks = 0;
    // The labels are reset here, so a text passed to one of the label setters before Create is
    // lost.
    m_finishLabel = peru::localizeWx(u"common.dialog.wx.CWizard.finish", u"&Finish");
    m_nextLabel = peru::localizeWx(u"common.dialog.wx.CWizard.next", u"&Next >");
    m_backLabel = peru::localizeWx(u"common.dialog.wx.CWizard.back", u"< &Back");
    m_helpLabel = peru::localizeWx(u"common.dialog.wx.CWizard.help", u"&Help");
    m_cancelLabel = peru::localizeWx(u"common.dialog.wx.CWizard.cancel", u"&Cancel");
    if (created) {
        createControls();
        // Bound after the window exists, because GetId then gives the real id even when wxID_ANY
        // was passed. ShowPage sends its events with the same id.
        Bind(wxEVT_WIZARD_PAGE_CHANGED, &CWizard::onPageChanged, this, GetId());
        Bind(wxEVT_WIZARD_PAGE_CHANGING, &CWizard::onPageChanging, this, GetId());
    }
    return created;
}

void CWizard::createControls()
{
    // The controls exist already; a second call must not build another set.
    if (m_btnPrev)
        return;
    auto* windowSizer = new wxBoxSizer(wxVERTICAL);
    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    windowSizer->Add(mainColumn, 1, isSmallScreen() ? wxEXPAND : (wxALL | wxEXPAND), isSmallScreen() ? 0 : 5);
    addBitmapRow(mainColumn);
    if (wxSystemSettings::GetScreenType() > wxSYS_SCREEN_PDA)
        addStaticLine(mainColumn);
    addButtonRow(mainColumn);
    SetSizer(windowSizer);
}

void CWizard::addBitmapRow(wxBoxSizer* mainColumn)
{
    m_sizerBmpAndPage = new wxBoxSizer(wxHORIZONTAL);
    mainColumn->Add(m_sizerBmpAndPage, 1, wxEXPAND);
    mainColumn->Add(0, 5, 0, wxEXPAND);
    if (m_bitmap.IsOk()) {
        m_statbmp = new wxStaticBitmap(this, wxID_ANY, m_bitmap);
        m_sizerBmpAndPage->Add(m_statbmp, 0, wxALL, 5);
        m_sizerBmpAndPage->Add(5, 0, 0, wxEXPAND);
    }
    // Created but not yet placed in the row. The first ShowPage adds it if pages were put into it;
    // otherwise it stays outside the window's sizers.
    m_sizerPage = new wxWizardSizer(this);
}

void CWizard::addStaticLine(wxBoxSizer* mainColumn)
{
    mainColumn->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);
    mainColumn->Add(0, 5, 0, wxEXPAND);
}

void CWizard::addBackNextPair(wxBoxSizer* buttonRow)
{
    auto* pair = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(pair, 0, wxALL, 5);
    pair->Add(m_btnPrev);
    pair->Add(0, 0);
    pair->Add(m_btnNext);
}

void CWizard::addButtonRow(wxBoxSizer* mainColumn)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // 3.2 refuses a right alignment beside wxEXPAND; the stretching spacer keeps the buttons right.
    mainColumn->Add(row, 0, wxEXPAND);
    createButtons();
    // The update event carries the page's canGoNext to one button. Without a Finish button that is
    // Next; with one it is Finish, and Next depends on the chain and the navigation switch, as set
    // in ShowPage.
    if (!m_btnFinish)
        m_btnNext->Bind(wxEVT_UPDATE_UI, &CWizard::onUpdateNext, this);
    if (m_btnHelp)
        row->Add(m_btnHelp, 0, wxALL, 5);
    row->AddStretchSpacer(1);
    addBackNextPair(row);
    if (m_btnFinish) {
        row->Add(m_btnFinish, 0, wxALL, 5);
        m_btnFinish->Bind(wxEVT_UPDATE_UI, &CWizard::onUpdateNext, this);
    }
    row->Add(m_btnCancel, 0, wxALL, 5);
}

void CWizard::createButtons()
{
    const long fit = isSmallScreen() ? wxBU_EXACTFIT : 0;
    // The creation order is also the Tab order: Next, Cancel, Help, Back, Finish, unlike the order
    // in the row. Help and Finish stay null without their extra style, so their users test the
    // pointers.
    m_btnNext = new wxButton(this, wxID_FORWARD, m_nextLabel);
    m_btnCancel = new wxButton(this, wxID_CANCEL, m_cancelLabel, wxDefaultPosition, wxDefaultSize, fit);
    if (GetExtraStyle() & wxWIZARD_EX_HELPBUTTON)
        m_btnHelp = new wxButton(this, wxID_HELP, m_helpLabel, wxDefaultPosition, wxDefaultSize, fit);
    m_btnPrev = new wxButton(this, wxID_BACKWARD, m_backLabel, wxDefaultPosition, wxDefaultSize, fit);
    if (GetExtraStyle() & kWizardExFinishButton)
        m_btnFinish = new wxButton(this, wxID_APPLY, m_finishLabel, wxDefaultPosition, wxDefaultSize, fit);
}

void CWizard::setFinishLabel(const wxString& text)
{
    // Without a Finish button the text is only stored; ShowPage puts it on Next when the last page
    // comes up.
    m_finishLabel = text;
    if (m_btnFinish) {
        m_btnFinish->SetLabel(text);
        fitContent();
    }
}

void CWizard::setNextLabel(const wxString& text)
{
    m_nextLabel = text;
    if (m_btnNext) {
        m_btnNext->SetLabel(text);
        fitContent();
    }
}

void CWizard::setBackLabel(const wxString& text)
{
    m_backLabel = text;
    if (m_btnPrev) {
        m_btnPrev->SetLabel(text);
        fitContent();
    }
}

void CWizard::setHelpLabel(const wxString& text)
{
    m_helpLabel = text;
    if (m_btnHelp) {
        m_btnHelp->SetLabel(text);
        fitContent();
    }
}

void CWizard::setCancelLabel(const wxString& text)
{
    m_cancelLabel = text;
    if (m_btnCancel) {
        m_btnCancel->SetLabel(text);
        fitContent();
    }
}

// Only ever asks for a larger window: with a window of 500x400 and content needing 620x380, the
// size requested is 620x400, before it is fitted to the display area. Before Create there is no
// sizer and nothing happens.
void CWizard::fitContent()
{
    wxSizer* sizer = GetSizer();
    if (!sizer)
        return;
    // A longer label or a larger page: the window grows when its content no longer fits in it.
    const wxSize needed = ClientToWindowSize(sizer->GetMinSize());
    const wxSize size = GetSize();
    // Within the screen: a page may carry a skin's picture of any size.
    if (needed.x > size.x || needed.y > size.y)
        SetSize(peru::fitSizeInto(wxSize(std::max(needed.x, size.x), std::max(needed.y, size.y)),
                                  peru::displayAreaOf(*this)));
    Layout();
}

void CWizard::disableCancel(bool flag)
{
    m_cancelDisabled = flag;
    if (m_btnCancel)
        m_btnCancel->Enable(!flag);
}

void CWizard::showBackButton(bool show)
{
    if (m_btnPrev)
        m_btnPrev->Show(show);
}

void CWizard::disableNavigation(bool flag)
{
    // Remembered because ShowPage works out the buttons again on each page change. Back also needs
    // a previous page, so lifting the switch does not enable it on the first one.
    m_navigationDisabled = flag;
    if (m_btnNext)
        m_btnNext->Enable(!flag);
    if (m_btnPrev)
        m_btnPrev->Enable(!flag && (!m_page || m_page->GetPrev()));
}

void CWizard::SetPageSize(const wxSize& size)
{
    if (!m_started)
        m_sizePage = size;
}

// Raises the page size to the best size of the pages from firstPage onwards and never shrinks it.
// The guard ends the walk if the chain loops back.
void CWizard::FitToPage(const wxWizardPage* firstPage)
{
    if (m_started)
        return;
    int guard = 10000;
    for (const wxWizardPage* page = firstPage; page && guard-- > 0; page = page->GetNext())
        m_sizePage.IncTo(page->GetBestSize());
}

void CWizard::SetBorder(int border)
{
    if (!m_started)
        m_border = border;
}

// Takes the largest width and height of the default, the size set, the picture's height and, in
// sizer mode, the pages. For example, 300x280 set beside a picture 314 high gives 300x314.
wxSize CWizard::GetPageSize() const
{
    wxSize size(270, 270);
    if (isSmallScreen())
        size = wxSize(wxSystemSettings::GetMetric(wxSYS_SCREEN_X) / 2, wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 2);
    size.IncTo(m_sizePage);
    if (m_statbmp)
        size.IncTo(wxSize(0, m_bitmap.GetHeight()));
    if (m_usingSizer && m_sizerPage)
        size.IncTo(m_sizerPage->GetMaxChildSize());
    return size;
}

// Adding a page to this sizer is what turns sizer mode on. It is null until Create has built the
// controls.
wxSizer* CWizard::GetPageAreaSizer() const
{
    return m_sizerPage;
}

// Leaves the current page, enters the given one and refreshes the buttons; with null it ends the
// run as finished. On a veto it returns false before anything has changed on the page being left.
bool CWizard::ShowPage(wxWizardPage* page, bool goingForward)
{
    // The toolkit refuses negative borders; such a wizard gets none.
    const int border = m_border < 0 ? 0 : m_border;
    const int flags = wxALL | wxEXPAND;
    // Happens once, before the start. The pages were flagged as shown for measuring and are now
    // hidden, so that only the current one appears.
    if (!m_started && m_usingSizer) {
        m_sizerBmpAndPage->Add(m_sizerPage, 1, flags, border);
        m_sizerPage->HidePages();
    }

    if (m_page) {
        wxWizardEvent changing(wxEVT_WIZARD_PAGE_CHANGING, GetId(), goingForward, m_page);
        changing.SetEventObject(this);
        // The event propagates from the page to the wizard, where onPageChanging asks the page and
        // vetoes if it refuses. By the time the event returns allowed, the page's leave hook has
        // run.
        if (m_page->GetEventHandler()->ProcessEvent(changing) && !changing.IsAllowed())
            return false;
        m_page->Hide();
        // Detach takes the page out of the row without destroying it, so it can be shown again
        // later.
        if (!m_usingSizer)
            m_sizerBmpAndPage->Detach(m_page);
    }

    m_page = page;
    if (!m_page) {
        // The run ends before the finished event goes out, and its handlers already find no
        // current page.
        endRun(wxID_OK);
        wxWizardEvent finished(wxEVT_WIZARD_FINISHED, GetId(), false, nullptr);
        finished.SetEventObject(this);
        ProcessWindowEvent(finished);
        return true;
    }

    m_page->TransferDataToWindow();
    if (m_usingSizer) {
        // A page whose content grew since the wizard started gets its room.
        m_sizerPage->ForgetChildSize();
        // Needs m_page to be set already, because RepositionChildren places the current page.
        m_sizerPage->Layout();
    } else {
        m_sizerBmpAndPage->Add(m_page, 1, flags, border);
        m_page->SetMinSize(GetPageSize());
    }

    const bool hasNext = HasNextPage(m_page);
    // Back must stay disabled on the first page: its GetPrev is null, and a null page would finish
    // the wizard instead of going back.
    m_btnPrev->Enable(HasPrevPage(m_page) && !m_navigationDisabled);
    if (m_btnFinish) {
        // With a Finish button of its own the wizard disables Next on the last page; otherwise the
        // same button finishes and just changes its label.
        m_btnNext->Enable(hasNext && !m_navigationDisabled);
        m_btnFinish->Enable(canFinish(m_modified));
    } else {
        // Set on every change, not only when it flips, so a label replaced meanwhile shows too.
        m_btnNext->SetLabel(hasNext ? m_nextLabel : m_finishLabel);
    }
    m_btnNext->SetDefault();

    wxWizardEvent changed(wxEVT_WIZARD_PAGE_CHANGED, GetId(), goingForward, m_page);
    changed.SetEventObject(this);
    // Reaches onPageChanged and so the page's enter hook while the page is still hidden; changes
    // made there are in place before it shows and before fitContent measures.
    m_page->GetEventHandler()->ProcessEvent(changed);
    m_page->Show();
    m_page->SetFocus();
    if (!m_usingSizer)
        m_sizerBmpAndPage->Layout();
    fitContent();

    if (!m_started) {
        m_started = true;
        if (wxSystemSettings::GetScreenType() > wxSYS_SCREEN_PDA) {
            // Fits the window to its content and makes that its minimum size. This is done for the
            // first page only; later pages go through fitContent. An explicit position from Create
            // is kept.
            GetSizer()->SetSizeHints(this);
            if (m_posWizard == wxDefaultPosition)
                peru::centreOnOwner(*this);
        }
    }
    return true;
}

// A modal run is ended through its loop; a wizard shown without one just stores the code and
// hides.
void CWizard::endRun(int code)
{
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

bool CWizard::RunWizard(wxWizardPage* firstPage)
{
    if (!firstPage)
        return false;
    m_modified = false;
    ShowPage(firstPage, true);
    // Tells onWizardEvent not to destroy the wizard on finish or cancel: after a modal run it
    // still belongs to the caller.
    m_wasModal = true;
    const int result = ShowModal();
    // Finishing has already left the page and set m_page to null. After a cancel the page is still
    // current, so its leave hook is called here, with false.
    if (m_page)
        leavePage(m_page, result == wxID_OK);
    return result == wxID_OK;
}

// Both directions validate and store the page's data first, so an invalid page blocks Back as
// well. On the last page GetNext is null, which makes ShowPage finish the wizard.
void CWizard::onBackOrNext(wxCommandEvent& event)
{
    if (!m_page || !m_page->Validate() || !m_page->TransferDataFromWindow())
        return;
    const bool forward = event.GetEventObject() == m_btnNext || event.GetId() == wxID_FORWARD;
    ShowPage(forward ? m_page->GetNext() : m_page->GetPrev(), forward);
}

// Skips Validate and TransferDataFromWindow, but the page can still refuse, because ShowPage sends
// it the changing event.
void CWizard::onFinish(wxCommandEvent&)
{
    ShowPage(nullptr, true);
}

void CWizard::onCancel(wxCommandEvent&)
{
    wxWizardEvent cancel(wxEVT_WIZARD_CANCEL, GetId(), false, m_page);
    cancel.SetEventObject(this);
    wxEvtHandler* handler = m_page ? m_page->GetEventHandler() : GetEventHandler();
    // The run ends unless a handler took the event and vetoed it, as onCancelEvent does when
    // canCancel says no. The page itself is not asked whether it may be left.
    if (!handler->ProcessEvent(cancel) || cancel.IsAllowed())
        endRun(wxID_CANCEL);
}

void CWizard::onHelp(wxCommandEvent&)
{
    if (!m_page)
        return;
    wxWizardEvent help(wxEVT_WIZARD_HELP, GetId(), true, m_page);
    help.SetEventObject(this);
    m_page->GetEventHandler()->ProcessEvent(help);
}

void CWizard::onWizardEvent(wxWizardEvent& event)
{
    // With wxWS_EX_BLOCK_EVENTS the event would stop at this window, so it is handed to the parent
    // here and skipped only if the parent did not take it. Otherwise skipping lets it propagate as
    // usual.
    if (!(GetExtraStyle() & wxWS_EX_BLOCK_EVENTS)) {
        event.Skip();
    } else {
        wxWindow* parent = GetParent();
        if (!parent || !parent->GetEventHandler()->ProcessEvent(event))
            event.Skip();
    }
    const wxEventType type = event.GetEventType();
    // A wizard shown without RunWizard removes itself when it ends. wxWidgets delays the deletion
    // of a top-level window, so code still running in this object can return.
    if (!m_wasModal && event.IsAllowed() && (type == wxEVT_WIZARD_FINISHED || type == wxEVT_WIZARD_CANCEL))
        Destroy();
}

void CWizard::onCancelEvent(wxWizardEvent& event)
{
    if (!canCancel(m_modified)) {
        // Veto alone is not enough: the event must also count as handled, or onCancel would ignore
        // the veto. The parent is not told of a refused cancel.
        event.Veto();
        event.Skip(false);
        return;
    }
    onWizardEvent(event);
}

void CWizard::onFinishedEvent(wxWizardEvent& event)
{
    if (!canFinish(m_modified)) {
        event.Veto();
        event.Skip(false);
        return;
    }
    onWizardEvent(event);
}

void CWizard::onPageChanged(wxWizardEvent& event)
{
    if (event.GetPage())
        enterPage(event.GetPage(), event.GetDirection());
}

void CWizard::onPageChanging(wxWizardEvent& event)
{
    if (!event.GetPage())
        return;
    // Asking and leaving happen in one step, so the leave hook runs only for a page that agreed,
    // and while it is still visible.
    if (canLeavePage(event.GetPage(), event.GetDirection()))
        leavePage(event.GetPage(), event.GetDirection());
    else
        event.Veto();
}

// First link of the enter chain: enterPage, pageEntered, then the page's onPageEntered and
// onEntered. An override that does not call on cuts off the links after it.
void CWizard::enterPage(wxWizardPage* page, bool forward)
{
    pageEntered(page, forward);
}

void CWizard::leavePage(wxWizardPage* page, bool forward)
{
    pageLeaving(page, forward);
}

bool CWizard::canLeavePage(wxWizardPage* page, bool forward)
{
    return mayLeavePage(page, forward);
}

void CWizard::pageEntered(wxWizardPage* page, bool forward)
{
    // A plain wxWizardPage may be used too; it just gets no hooks, and mayLeavePage lets it go
    // without a question.
    if (auto* base = dynamic_cast<CWizardPageBase*>(page)) {
        if (wxWindow* focus = base->getFocusControl())
            focus->SetFocus();
        base->onPageEntered(forward);
    }
}

void CWizard::pageLeaving(wxWizardPage* page, bool forward)
{
    if (auto* base = dynamic_cast<CWizardPageBase*>(page))
        base->onPageLeft(forward);
}

bool CWizard::mayLeavePage(wxWizardPage* page, bool forward)
{
    auto* base = dynamic_cast<CWizardPageBase*>(page);
    return !base || base->canLeavePage(forward);
}

void CWizard::onUpdateNext(wxUpdateUIEvent& event)
{
    onUpdateUI(event);
}

void CWizard::onUpdateUI(wxUpdateUIEvent& event)
{
    if (!m_page)
        return;
    auto* base = dynamic_cast<CWizardPageBase*>(m_page);
    // Asked again at each UI update, so the button follows the page's state without a call from
    // the page. A plain wxWizardPage leaves it enabled.
    event.Enable(!base || base->canGoNext());
}

void CWizard::suspendModified()
{
    lockModified();
}

int CWizard::resumeModified()
{
    return unlockModified();
}

void CWizard::lockModified()
{
    ++m_modifiedLocks;
}

// Returns the unclamped result: from 1 it returns 0, and from 0 it returns -1 while the stored
// count stays 0. Locks nest, so changes count again only after as many unlocks.
int CWizard::unlockModified()
{
    const int result = m_modifiedLocks - 1;
    m_modifiedLocks = result < 0 ? 0 : result;
    return result;
}

bool CWizard::canCancel(bool modified)
{
    return mayCancel(modified);
}

bool CWizard::canFinish(bool modified)
{
    return mayFinish(modified);
}

bool CWizard::mayCancel(bool)
{
    return true;
}

bool CWizard::mayFinish(bool)
{
    return true;
}

void CWizard::onModified() {}

// Brings the title in line with m_modified and may be called repeatedly: "Wizard" becomes
// "Wizard*" once and loses the marker when the state is cleared. An empty title stays empty.
void CWizard::updateTitleMarker()
{
    wxString title = GetTitle();
    if (title.empty())
        return;
    if (m_modified && !title.EndsWith("*"))
        title += "*";
    else if (!m_modified && title.EndsWith("*"))
        title.RemoveLast();
    else
        return;
    SetTitle(title);
}

// ---------------------------------------------------------------------------------------------
// CWizardPageBase

CWizardPageBase::CWizardPageBase(CWizard* wizard, const wxBitmap& bitmap, const wxString& resource) : m_wizard(wizard)
{
    // The toolkit's page creation wants its own wizard class; ours is a plain parent window.
    wxPanel::Create(wizard, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                    resource.empty() ? wxString(wxPanelNameStr) : resource);
    m_bitmap = bitmap;
    // A page stays hidden until the wizard shows it.
    Hide();
    // The list is in order of creation, which need not match the chain made with SetNext and
    // SetPrev.
    wizard->m_pages.push_back(this);
}

void CWizardPageBase::setModified(bool flag)
{
    // Under a lock the request is dropped and not made up for later, which suits filling controls
    // from code.
    if (m_wizard->m_modifiedLocks > 0)
        return;
    m_wizard->m_modified = flag;
    m_wizard->updateTitleMarker();
    // Called for each accepted true, even if the wizard was modified already, and after the title
    // has been updated.
    if (flag)
        m_wizard->onModified();
}

} // namespace common::dialog::wx

// The theme pages beside the clip editor and what activating a theme does, the credits command, and the
// choice of one transition item's effect.
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/themes/theme_list.h"
#include "app/production/credits_wizard.h"
#include "app/production/credits_wizard_edit_modules_list.h"
#include "app/production/transition_picker_dialogs.h"
#include "app/project/main_frame/credits_fit.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/main_frame/theme_apply.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_edits.h"
#include "framework/core/toolkit/glue.h"
#include "render/model/credits_wizard_result.h"

namespace med {

namespace {

// One page of the theme notebook: the category that fillList gets, and the localisation key with
// its English text for the tab.
struct ThemePageCategory
{
    std::int32_t category;
    const char16_t* key;
    const char16_t* title;
};

// The order here is the order of the tabs and of the entries in m_themeLists.
const ThemePageCategory kThemePageCategories[] = {
    {theme::categoryTheme, u"med.theme.CTHemeCategories.theme", u"Theme"},
    {theme::categoryLogo, u"med.theme.CThemeCategories.logo", u"Logos"},
    {theme::categorySubtitle, u"med.theme.CThemeCategories.subtitle", u"Subtitle"},
};

} // namespace

// Fills the layout's ThemePanel with a notebook of one theme list per category, and a link below
// it when the application's flag asks for one. A layout without that panel is left alone. Each
// call adds a new notebook to the panel, while m_themeLists holds only the lists of the latest
// call.
void CSlideshowMovieEditorFrame::createThemeLists()
{
    wxWindow* panel = FindWindow(XRCID("ThemePanel"));
    if (!panel)
        return;
    // A sizer that the layout already gave the panel is kept, since SetSizer would delete it by
    // default.
    if (!panel->GetSizer())
        panel->SetSizer(new wxBoxSizer(wxVERTICAL));
    const peru::P<CSkinManager>& skins = getSkinManager();
    auto* notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
    panel->GetSizer()->Add(notebook, 1, wxEXPAND | wxALL, 5);
    // Without a skin manager the toolkit's own colours stay, here and on the lists below.
    if (skins)
        notebook->SetBackgroundColour(skins->getColour(12));

    m_themeLists.clear();
    for (const ThemePageCategory& page : kThemePageCategories) {
        auto* holder = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        holder->SetSizer(sizer);
        // The lists share one id, so the id can't tell them apart; onThemeActivated goes by the
        // event's object instead.
        auto* list = new CThemeList(holder, kThemeListId);
        list->fillList(page.category);
        if (skins) {
            list->SetForegroundColour(skins->getColour(18));
            list->SetBackgroundColour(skins->getColour(19));
        }
        sizer->Add(list, 1, wxEXPAND, 0);
        // A plain pointer: the list belongs to its holder panel, which the notebook destroys with
        // itself.
        m_themeLists.push_back(list);
        notebook->AddPage(holder, peru::localizeWx(page.key, page.title), false);
    }

    if (m_application && m_application->getMoreThemesFlag()) {
        auto* link = new wxHyperlinkCtrl(panel, kMoreThemesLinkId,
                                         peru::localizeWx(u"CKestrelPreviewDlg.MoreThemes", u"Download More Themes..."),
                                         wxString());
        panel->GetSizer()->Add(link, 0, wxLEFT | wxBOTTOM, 5);
        // The link has no address of its own. The handler doesn't skip the event, so the toolkit
        // doesn't try to open one and openLink alone decides where the click leads.
        link->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
            if (m_application)
                m_application->openLink(wxS("morethemes"));
        });
    }
    // The children were added after the panel was created, so it has to be laid out by hand to
    // give them their sizes.
    panel->Layout();
}

// Leaves both texts empty; CSlideshowEditorFrame has a version that fills them for the message in
// onThemeActivated.
void CSlideshowMovieEditorFrame::getThemeNotPossibleTexts(wxString& title, wxString& text)
{
    title.clear();
    text.clear();
}

// Swaps the theme elements on the clip editor's document for those of the activated theme. It
// takes the theme from the list that sent the event, picks the format for the project's aspect
// ratio, lets makeThemeChange build the step and has the editor execute it. An empty track list
// gives a message; any other missing piece ends the call silently.
void CSlideshowMovieEditorFrame::onThemeActivated(wxListEvent& event)
{
    if (!m_trackList || !m_trackList->hasItems()) {
        wxString title, text;
        getThemeNotPossibleTexts(title, text);
        wxMessageBox(text, title, wxOK | wxICON_INFORMATION, this);
        return;
    }
    auto* list = dynamic_cast<CThemeList*>(event.GetEventObject());
    if (!list)
        return;
    // GetFirstSelected gives -1 when no row is selected.
    const long row = list->GetFirstSelected();
    if (row < 0 || row >= list->GetItemCount())
        return;
    const wxBusyCursor busy;
    const wxString categoryTag = theme::getCategoryTextKey(list->getCategory());
    const peru::P<theme::CTheme> chosen = list->getTheme(row);
    if (!chosen)
        return;
    // The lock has to come before findThemeFormat, which counts a format without elements as
    // missing.
    chosen->lockContent();
    // Unlocks on every way out, the early return below and exceptions included. It is declared
    // before format, source and change, so those are released first and the content is unlocked
    // last.
    struct ContentLock
    {
        theme::CTheme& theme;
        ~ContentLock() { theme.unlockContent(); }
    } const lock{*chosen};

    // Without an application the 16:9 format (kind 1) is used.
    const std::int32_t aspect = m_application ? m_application->getAspectRatio() : 1;
    const peru::P<theme::CThemeFormat> format = findThemeFormat(*chosen, aspect);
    graphics::components::CEditor* editor = getClipEditorEditor();
    if (!format || !editor || !editor->GetDocument())
        return;
    const peru::P<graphics::CGraphicDocument> source = format->getDocument();
    const peru::P<CThemeOperationStack> change =
        makeThemeChange(chosen, categoryTag, editor->GetDocument(), *source,
                        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.themeundo", u"change theme"));
    // The change may delete elements that are selected now, so the selection is dropped before it
    // runs.
    editor->ClearSelection(true);
    editor->ExecuteOperation(change);
}

double CSlideshowMovieEditorFrame::getMovieLength()
{
    return m_trackList ? m_trackList->getTotalLength() : 0.0;
}

wxBitmap* CSlideshowMovieEditorFrame::getPreviewImage(double, const peru::P<CPreviewPictureReads>&)
{
    return nullptr;
}

// Starts the preparation of the credits thumbnails, or starts it over. m_dialogPicturesLeft is 2
// while the scrolling ones are due, 1 while the fading ones are, and 0 when nothing is left. The
// idle handler is bound exactly while the count is above 0, so binding only at 0 keeps it from
// being bound twice.
void CSlideshowMovieEditorFrame::prepareDialogPicturesWhenIdle()
{
    if (m_dialogPicturesLeft == 0)
        Bind(wxEVT_IDLE, &CSlideshowMovieEditorFrame::onPrepareDialogPictures, this);
    // The production's aspect may have changed with the project.
    m_dialogPicturesLeft = 2;
}

// Does one piece of work per idle event. While prepareCreditsModuleThumbnail returns true the
// count stays; a false moves it on, from 2 (scrolling) to 1 (fading) to 0, where the handler
// unbinds itself. When the window is disabled the handler stays bound and goes on at a later idle
// event.
void CSlideshowMovieEditorFrame::onPrepareDialogPictures(wxIdleEvent& event)
{
    event.Skip();
    // Not while a dialog runs (it disables the window): its own idle time is the dialog's.
    if (!IsEnabled())
        return;
    // A thumbnail at a time, so that the user's next click waits for no more than one.
    if (m_dialogPicturesLeft > 0 &&
        !prepareCreditsModuleThumbnail(m_dialogPicturesLeft == 2 ? CCreditsWizardResult::ct_scrolling
                                                                 : CCreditsWizardResult::ct_fading))
        --m_dialogPicturesLeft;
    // Without RequestMore the next idle event would come only after some other event, and the work
    // would stall.
    if (m_dialogPicturesLeft > 0)
        event.RequestMore();
    else
        Unbind(wxEVT_IDLE, &CSlideshowMovieEditorFrame::onPrepareDialogPictures, this);
}

void CSlideshowMovieEditorFrame::onCreditsButton(wxCommandEvent&)
{
    addCredits();
}

// Runs the credits wizard and places its result on the track list. Returns true only when the
// wizard was finished and placeCredits accepted the credits.
bool CSlideshowMovieEditorFrame::addCredits()
{
    if (!m_trackList)
        return false;
    // The wizard starts from the credits standing at the place chosen, at the length the show holds for them.
    const auto standing = [this](std::int32_t position) -> peru::P<CCreditsWizardResult> {
        const CShowItem* item = standingShowCredits(*m_trackList->getShow(), position);
        if (!item)
            return nullptr;
        // The length is set on a copy, so the show's own credits aren't changed by opening the
        // wizard.
        const peru::P<CCreditsWizardResult> copy = CCreditsWizardResult::createCopy(*item->credits);
        copy->setDuration(item->length);
        return copy;
    };
    const peru::P<CCreditsWizardResult> begin = standing(CCreditsWizardResult::cp_begin);
    const peru::P<CCreditsWizardResult> end = standing(CCreditsWizardResult::cp_end);

    const peru::P<CCreditsWizardResult> result = CCreditsWizardResult::create();
    result->setPosition(CCreditsWizardResult::cp_begin);
    auto* wizard = new CCreditsWizard(this, this);
    // Set only while runNew is running; it is cleared before the wizard is destroyed, on the
    // normal way and after an exception, so it never points at a destroyed window.
    m_creditsWizard = wizard;
    bool finished = false;
    try {
        finished = wizard->runNew(begin, end, *result);
    } catch (...) {
        m_creditsWizard = nullptr;
        wizard->Destroy();
        throw;
    }
    m_creditsWizard = nullptr;
    // Credits from an unfinished wizard never reach placeCredits.
    const bool added = finished && placeCredits(result);
    wizard->Destroy();
    return added;
}

// Puts the credits on the show in place of those at the same position. The fitting outcome decides
// whether they are refused, shortened, given a black background or added as they are. Returns
// false, with the show unchanged, for refused or null credits or without a track list.
bool CSlideshowMovieEditorFrame::placeCredits(const peru::P<CCreditsWizardResult>& credits)
{
    if (!m_trackList || !credits)
        return false;
    const auto beginItems = collectCreditsAt(*m_trackList, CCreditsWizardResult::cp_begin);
    const auto endItems = collectCreditsAt(*m_trackList, CCreditsWizardResult::cp_end);

    // Fitted before anything is replaced, so credits that cannot be added leave the standing ones in place.
    const CreditsFitting fitting = fitCreditsToShow(*m_trackList->getShow(), *credits);
    if (fitting.outcome == CreditsFitting::kRefused) {
        wxMessageBox(
            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creditsitemtooshort.message",
                             u"Your credits can't be added."),
            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creditsitemtooshort.title", u"Credits can't be added"),
            wxOK | wxICON_ERROR, this);
        return false;
    }
    // The credits replaced and those added, laid out, are one step of the history.
    CShowHistory::Recording step =
        m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creditsundo", u"Add credits"));
    // Only the first item at the position of the new credits goes; credits at the other end of the
    // show stay.
    if (credits->getPosition() == CCreditsWizardResult::cp_begin && !beginItems.empty())
        m_trackList->removeFromShow({beginItems.front()});
    if (credits->getPosition() == CCreditsWizardResult::cp_end && !endItems.empty())
        m_trackList->removeFromShow({endItems.front()});

    if (fitting.outcome == CreditsFitting::kShortened) {
        // Must be set before addCreditsItem below, which reads the duration from the credits.
        credits->setDuration(fitting.duration);
        wxString text = peru::localizeWx(
            u"med.CSlideshowMovieEditorFrame.creditsitemshortened.message",
            u"Your creditsduration were changed automatically to the maximal possible length of %LENGTH% seconds.");
        // The cast drops the fraction, so a room of 12.7 seconds is shown as 12.
        text.Replace(wxS("%LENGTH%"), wxString::Format("%d", static_cast<int>(fitting.room)));
        wxMessageBox(
            text,
            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creditsitemshortened.title", u"Credits duration changed"),
            wxOK | wxICON_INFORMATION, this);
    } else if (fitting.outcome == CreditsFitting::kOwnBackground) {
        credits->setBackgroundColour(*wxBLACK);
    }
    m_trackList->addCreditsItem(credits, credits->getDuration());
    return true;
}

// Lets the user pick one transition for the item, with the present one as the starting choice. A
// step is recorded only after OK with a transition chosen.
void CSlideshowMovieEditorFrame::editTransitionOfItem(CTrackListBoxVideoTransitionItem* item)
{
    if (!item)
        return;
    const peru::P<CPluginItem> current = item->getTransition();
    auto* dialog = new CSelectSingleTransitionsDialog(this);
    dialog->init();
    const peru::P<CPluginItem> chosen = dialog->run(current);
    // After Cancel the transition stays as it was, free for the random and global choice.
    if (dialog->GetReturnCode() == wxID_OK && chosen) {
        // The edit finds the transition by its show id in the show it is handed. It holds chosen
        // by reference, so it must not outlive this call.
        m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.transitionundo", u"Transition"),
                          [item, &chosen](CShow& show) { chooseShowTransition(show, item->getShowId(), chosen); });
    }
    dialog->Destroy();
    if (m_trackList)
        m_trackList->Refresh(true);
}

// The slideshow window's share.

bool CSlideshowEditorFrame::addCredits()
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return false;
    // The layout that follows the credits is theirs: undone with them.
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creditsundo", u"Add credits"));
    // The recording above stays open across this call, in which placeCredits opens one of its own,
    // and across the layout below.
    const bool added = CSlideshowMovieEditorFrame::addCredits();
    // Runs after a cancelled wizard as well.
    layoutTrackList();
    return added;
}

void CSlideshowEditorFrame::getThemeNotPossibleTexts(wxString& title, wxString& text)
{
    title = peru::localizeWx(u"med.CSlideshowEditorFrame.addtheme.noitems.title", u"Adding not possible");
    text = peru::localizeWx(u"med.CSlideshowEditorFrame.addtheme.noitems",
                            u"Adding themes is only possible if at least one picture is added to the tracklist.");
}

} // namespace med

/*
 * Lets the user put together the background music, listen to it and accept or drop the changes.
 * The list control is the working copy: editMusic fills it from the manager, the buttons change
 * its rows, and only OK writes them back. insertRow and getRowItem translate between items and
 * rows, with m_exactDurations keeping the fractions of a second that a row cannot hold. Added
 * files are measured on a worker thread while the GUI thread goes on dispatching events. Two
 * derived dialogs share the layout, and each hides the part it does not need and supplies its own
 * help topic.
 */
#include "app/production/music/select_music_dialog.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/production/status/file_gathering.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/toolkit/close_stand_in.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/util/random.h"
#include "framework/platform/toolkit/file_drop.h"
#include "graphics/document/toolkit_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

// Null until an opener is registered, so whoever fetches it must check before calling.
SlideDurationOpener g_slideDurationOpener = nullptr;

// Every player control but the big play button.
constexpr std::int32_t kMusicPlayerControls = -9;
// While the worker probes, the GUI thread looks at its signal this often between dispatches.
constexpr std::int64_t kMusicAddPollMs = 10;

wxString musicRowText(const wxListCtrl& list, long row, int column)
{
    return list.GetItemText(row, column);
}

} // namespace

// A later registration replaces the earlier one, and null takes it away.
void registerSlideDurationOpener(SlideDurationOpener opener)
{
    g_slideDurationOpener = opener;
}

SlideDurationOpener getSlideDurationOpener()
{
    return g_slideDurationOpener;
}

// ---- add-files worker -----------------------------------------------------------------------------------------------

CSelectMusicDialog::CAddFilesThread::CAddFilesThread(const peru::P<peru::ISignal>& finished,
                                                     CKestrelStatusFrame* statusFrame, const wxArrayString& paths,
                                                     std::vector<peru::P<CMusicItem>>& result,
                                                     std::vector<wxFileName>& failed)
    : m_finished(finished), m_statusFrame(statusFrame), m_paths(paths), m_result(result), m_failed(failed)
{}

// Runs on the worker thread and fills vectors that belong to addFiles. They need no lock because
// addFiles reads them only after joining the thread.
void CSelectMusicDialog::CAddFilesThread::Entry()
{
    for (const wxString& path : m_paths) {
        // Abort ends the adding: the file whose read it stopped, and those after it, were not measured, so they are
        // neither added nor named as files that cannot be opened.
        if (m_statusFrame && m_statusFrame->isAbortRequested())
            break;
        try {
            const peru::P<CMusicItem> item = CMusicItem::createFromFile(path, m_statusFrame);
            if (item->isPlayable())
                m_result.push_back(item);
            else if (!m_statusFrame || !m_statusFrame->isAbortRequested())
                m_failed.emplace_back(path);
        } catch (...) {
            // A file that breaks the probing is reported like one without sound; the others still go in.
            m_failed.emplace_back(path);
        }
    }
    // Reached after an abort and after failed files too, since exceptions are caught per file.
    // addFiles loops until this signal is set, so leaving without it would keep the dialog waiting
    // for good.
    m_finished->set();
}

// ---- construction ---------------------------------------------------------------------------------------------------

CSelectMusicDialog::CSelectMusicDialog(wxWindow* parent)
{
    // The layout has to be loaded before the lookups below can find its controls. The track list,
    // the second label and the player's host are used without a null check, so the layout must
    // contain them; the icon is optional.
    wxXmlResource::Get()->LoadDialog(this, parent, "med.SelectMusicDialog");
    m_addButton = XRCCTRL(*this, "AddMusicButton", wxButton);
    m_removeButton = XRCCTRL(*this, "RemoveMusicButton", wxButton);
    m_moveUpButton = XRCCTRL(*this, "MoveUpMusicButton", wxButton);
    m_moveDownButton = XRCCTRL(*this, "MoveDownMusicButton", wxButton);
    m_okButton = XRCCTRL(*this, "OKButton", wxButton);
    m_helpButton = XRCCTRL(*this, "HelpButton", wxButton);
    m_trackList = XRCCTRL(*this, "TrackList", wxListCtrl);
    m_secondTextLabel = XRCCTRL(*this, "SecondTextLabel", wxStaticText);

    // The column order is fixed by insertRow and getRowItem, which address title, duration and
    // path as 0, 1 and 2.
    m_trackList->InsertColumn(0, peru::localizeWx("med.CSelectMusicDialog.Title", "Title"), wxLIST_FORMAT_LEFT, 200);
    m_trackList->InsertColumn(1, peru::localizeWx("med.CSelectMusicDialog.Duration", "Duration"), wxLIST_FORMAT_LEFT,
                              100);
    m_trackList->InsertColumn(2, peru::localizeWx("med.CSelectMusicDialog.FilePath", "File Path"), wxLIST_FORMAT_LEFT,
                              200);

    XRCCTRL(*this, "FirstTextLabel", wxStaticText)
        ->SetLabel(peru::localizeWx("med.CSelectMusicDialog.title1", "Musicmanager"));
    m_secondTextLabel->SetLabel(
        peru::localizeWx("med.CSelectMusicDialog.title2", "Please add the background music files for your slideshow."));

    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap)) {
        try {
            const peru::P<CSkinManagerBitmap> picture = getSkinManager()->getBitmap("32x32_movieeditor_settings.png");
            icon->SetBitmap(*picture->getBitmap());
        } catch (const peru::CException&) {
            // A skin without the picture leaves the corner empty.
        }
    }

    wxWindow* playerHost = XRCCTRL(*this, "MusicplayerPanel", wxPanel);
    // As a child window the panel is destroyed together with its parent, which is why the
    // destructor only disconnects and stops it.
    m_previewPanel = new kestrel::wx::preview::CVideoPlayerPreviewPanel(playerHost, -1, kMusicPlayerControls);
    m_previewPanel->initialize(true);
    m_previewPanel->setBorderWidth(2);
    m_previewPanel->setExtractorValue(8);
    m_previewPanel->setControlsAlwaysVisible(false);
    m_previewPanel->setAdaptiveFrameDrop(false);
    m_previewPanel->setPlayerListener(this);
    m_previewPanel->setOverlayPainter(this);
    m_previewPanel->setAspectRatio(1.7777777777777777);
    // Only a host without a sizer gets one, because SetSizer would delete the sizer the layout
    // brought along.
    if (!playerHost->GetSizer())
        playerHost->SetSizer(new wxBoxSizer(wxVERTICAL));
    playerHost->GetSizer()->Add(m_previewPanel, 1, wxEXPAND | wxALL, 0);

    DragAcceptFiles(true);
    peru::win32::boundFileDrops(this);
    m_playingTitle.clear();
    // F1 is sent as a command of the help button, so it ends up in the handler the derived dialogs
    // bind for that id.
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, XRCID("HelpButton"));
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
    // The size is set before centring, as the centred position depends on it.
    SetSize(640, 480);
    peru::centreOnOwner(*this);

    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onOk, this, XRCID("OKButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onCancel, this, XRCID("CancelButton"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("CancelButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onAddMusic, this, XRCID("AddMusicButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onRemove, this, XRCID("RemoveMusicButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onMoveUp, this, XRCID("MoveUpMusicButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onMoveDown, this, XRCID("MoveDownMusicButton"));
    Bind(wxEVT_BUTTON, &CSelectMusicDialog::onShuffle, this, XRCID("RandomButton"));
    // The toolkit sends these update events again and again, so each control's state is worked out
    // afresh from the list and isMusicEnabled, and the code that changes rows need not touch the
    // buttons.
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateMusicEnabled, this, XRCID("AddMusicButton"));
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateMusicEnabled, this, XRCID("TrackList"));
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateRemove, this, XRCID("RemoveMusicButton"));
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateShuffle, this, XRCID("RandomButton"));
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateMoveUp, this, XRCID("MoveUpMusicButton"));
    Bind(wxEVT_UPDATE_UI, &CSelectMusicDialog::onUpdateMoveDown, this, XRCID("MoveDownMusicButton"));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSelectMusicDialog::onItemActivated, this, XRCID("TrackList"));
    Bind(wxEVT_SIZE, &CSelectMusicDialog::onSize, this);
    Bind(wxEVT_DROP_FILES, &CSelectMusicDialog::onDropFiles, this);
}

CSelectMusicDialog::~CSelectMusicDialog()
{
    // The panel calls back into this dialog while it plays.
    if (m_previewPanel) {
        // Both links are cut before stop, so that stopping cannot call into a dialog already being
        // destroyed. The panel itself outlives this destructor's body, since child windows go
        // later.
        m_previewPanel->setPlayerListener(nullptr);
        m_previewPanel->setOverlayPainter(nullptr);
        m_previewPanel->stop();
    }
}

// ---- the list -------------------------------------------------------------------------------------------------------

bool CSelectMusicDialog::editMusic(CMusicManager& music)
{
    // Starting from an empty list lets one dialog be run more than once.
    m_trackList->DeleteAllItems();
    long last = -1;
    // Inserting at the current row count appends, so the rows keep the manager's order.
    for (std::int32_t i = 0; i < music.getCount(); ++i)
        last = insertRow(m_trackList->GetItemCount(), *music.getItem(i));
    deselectAll();
    if (last >= 0)
        m_trackList->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_trackList->Refresh();

    // The box starts ticked only if there is music. Where isMusicEnabled reads it, as in the movie
    // editor's dialog, an empty list opens with the add button disabled until the user ticks it.
    if (auto* enable = XRCCTRL(*this, "EnableMusicCheckBox", wxCheckBox))
        enable->SetValue(music.getCount() > 0);

    // Changing the size by one pixel, say from 640 x 480 to 639 x 479, brings a size event, and
    // onSize then lays the dialog out again.
    const wxSize size = GetSize();
    SetSize(size.GetWidth() - 1, size.GetHeight() - 1);
    peru::makeWindowAtItsPlace(*this);
    const bool ok = ShowModal() == wxID_OK;
    // The player stops whichever way the dialog was left, before the manager's music is changed.
    stopPlayer();
    // A cancel leaves the manager untouched. After OK its music is rebuilt from the rows in their
    // order, and with music disabled it stays empty, so unticking the box and pressing OK removes
    // every track.
    if (ok) {
        music.clear();
        if (isMusicEnabled())
            for (long row = 0; row < m_trackList->GetItemCount(); ++row)
                music.add(getRowItem(row));
    }
    return ok;
}

// Row data takes only whole numbers, so a track of 183.7 s shows and stores 183 while the map
// keeps 183.7 under the full path. Rows of the same file share one map entry. The row returned is
// the one the control really used.
long CSelectMusicDialog::insertRow(long index, const CMusicItem& item)
{
    const long seconds = static_cast<long>(item.getDuration());
    const long row = m_trackList->InsertItem(index, item.getTitle());
    m_trackList->SetItem(row, 1, wxutil::formatDuration(static_cast<int>(seconds)));
    m_trackList->SetItem(row, 2, item.getFile().GetFullPath());
    m_trackList->SetItemData(row, seconds);
    m_exactDurations[item.getFile().GetFullPath()] = item.getDuration();
    return row;
}

// The reverse of insertRow: title and path come from the texts, the duration from the map by path.
// Only a path unknown to the map falls back to the whole seconds of the row data.
peru::P<CMusicItem> CSelectMusicDialog::getRowItem(long row) const
{
    const wxString path = musicRowText(*m_trackList, row, 2);
    const auto exact = m_exactDurations.find(path);
    peru::P<CMusicItem> item;
    peru::createInto<CMusicItem>(item, musicRowText(*m_trackList, row, 0), path,
                                 exact != m_exactDurations.end() ? exact->second
                                                                 : static_cast<double>(m_trackList->GetItemData(row)));
    return item;
}

bool CSelectMusicDialog::isSelected(long row) const
{
    return m_trackList->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
}

int CSelectMusicDialog::selectedCount() const
{
    return m_trackList->GetSelectedItemCount();
}

void CSelectMusicDialog::deselectAll()
{
    for (long row = 0; row < m_trackList->GetItemCount(); ++row)
        m_trackList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

// A row outside the list just clears the selection, so it can be called with 0 on an empty list.
void CSelectMusicDialog::selectOnly(long row)
{
    deselectAll();
    if (row >= 0 && row < m_trackList->GetItemCount())
        m_trackList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// ---- playing --------------------------------------------------------------------------------------------------------

void CSelectMusicDialog::stopPlayer()
{
    if (m_previewPanel)
        m_previewPanel->stop();
}

void CSelectMusicDialog::playRow(long row)
{
    if (row < 0 || row >= m_trackList->GetItemCount())
        return;
    stopPlayer();
    // Kept after the start because onRemove compares it with the remaining rows to decide whether
    // playing may go on.
    m_playingItem = getRowItem(row);
    m_playingTitle = m_playingItem->getTitle();
    // Playing asks a stopped panel's listener to start; this is the start already, and answering would play
    // the selected row instead of this one.
    m_previewPanel->setPlayerListener(nullptr);
    // The exception is logged and not passed on, so the line that puts the listener back is still
    // reached; otherwise the panel's own play button would no longer find this dialog.
    try {
        m_previewPanel->playClip(peru::pathToURIWxString(m_playingItem->getFile().GetFullPath()),
                                 m_playingItem->getDuration());
    } catch (const peru::CException& e) {
        getMovieEditorApp()->logException(wxString::FromUTF8(e.what()));
    }
    m_previewPanel->setPlayerListener(this);
}

// Answers the panel's wish to start with the first selected row. False means that nothing is
// selected and nothing was started.
bool CSelectMusicDialog::startRequested(kestrel::wx::preview::CwxPreviewPanel*)
{
    const long row = m_trackList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return false;
    playRow(row);
    return true;
}

// Plays the activated row itself, which need not be the first selected one that startRequested
// would take.
void CSelectMusicDialog::onItemActivated(wxListEvent& event)
{
    playRow(event.GetIndex());
}

// ---- buttons --------------------------------------------------------------------------------------------------------

void CSelectMusicDialog::onOk(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void CSelectMusicDialog::onCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CSelectMusicDialog::showHelp(const wxString& topic)
{
    getMovieEditorApp()->showHelpTopic(topic);
}

// Goes from the bottom up because a deletion moves the later rows: after row 2 is deleted, the old
// row 3 is row 2, and a loop going down the list would skip it.
void CSelectMusicDialog::onRemove(wxCommandEvent&)
{
    for (long row = m_trackList->GetItemCount() - 1; row >= 0; --row)
        if (isSelected(row))
            m_trackList->DeleteItem(row);
    if (m_playingItem) {
        bool stillListed = false;
        // Compared by URI, so playing goes on while another row of the same file is left.
        for (long row = m_trackList->GetItemCount() - 1; row >= 0 && !stillListed; --row)
            stillListed = getRowItem(row)->getURIText() == m_playingItem->getURIText();
        if (!stillListed) {
            stopPlayer();
            m_playingTitle.clear();
        }
    }
    m_trackList->Refresh();
}

// The sign of step gives the direction and its size the number of places. Moving up starts at the
// top and moving down at the bottom, so that a moved row is not met again. With A, B, C and the
// last two selected, -1 gives B, A, C and then B, C, A; starting at the bottom would carry C to
// the top and leave B behind.
void CSelectMusicDialog::moveSelected(int step)
{
    const long count = m_trackList->GetItemCount();
    const int places = std::abs(step);
    // The target index holds after the deletion, in both directions: moving row 1 of three to 2
    // leaves two rows, and inserting at 2 appends. The inserted row is new and unselected, so its
    // selection is set again.
    const auto moveRow = [this](long from, long to) {
        const peru::P<CMusicItem> item = getRowItem(from);
        m_trackList->DeleteItem(from);
        const long row = insertRow(to, *item);
        m_trackList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    };
    if (step < 0) {
        for (long row = 0; row < count; ++row) {
            if (!isSelected(row))
                continue;
            // Stops at the top even when fewer places than asked for were moved.
            for (long at = row, moved = 0; at > 0 && moved < places; --at, ++moved)
                moveRow(at, at - 1);
        }
    } else {
        for (long row = count - 1; row >= 0; --row) {
            if (!isSelected(row))
                continue;
            // The count taken at the start stays right, as each move deletes one row and inserts
            // one.
            for (long at = row, moved = 0; at < count - 1 && moved < places; ++at, ++moved)
                moveRow(at, at + 1);
        }
    }
}

void CSelectMusicDialog::onMoveUp(wxCommandEvent&)
{
    moveSelected(-1);
    m_trackList->Refresh();
}

void CSelectMusicDialog::onMoveDown(wxCommandEvent&)
{
    moveSelected(1);
    m_trackList->Refresh();
}

void CSelectMusicDialog::onShuffle(wxCommandEvent&)
{
    const peru::P<peru::CMersenneTwisterRandomNumberGenerator> random = getMovieEditorApp()->getRandomNumberGenerator();
    std::vector<peru::P<CMusicItem>> order;
    // All items are read before the list is emptied, since getRowItem takes them from the rows.
    for (long row = 0; row < m_trackList->GetItemCount(); ++row) {
        const std::size_t placed = order.size();
        // The test for 0 also keeps the first row from a division by zero in the remainder.
        // Without a generator each row goes to the front, which reverses the list.
        const std::size_t position = placed == 0 || !random ? 0 : random->nextInt() % placed;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), getRowItem(row));
    }
    m_trackList->DeleteAllItems();
    for (const peru::P<CMusicItem>& item : order)
        insertRow(m_trackList->GetItemCount(), *item);
    selectOnly(0);
}

// Skip passes the event on, so the toolkit's own handling of the new size still takes place.
void CSelectMusicDialog::onSize(wxSizeEvent& event)
{
    Layout();
    event.Skip();
}

// ---- adding files ---------------------------------------------------------------------------------------------------

wxArrayString CSelectMusicDialog::audioExtensions()
{
    wxArrayString extensions;
    // Without an engine handler the extensions stay empty.
    std::int32_t defaults = 0;
    if (const peru::P<CKestrelHandler> handler = getMovieEditorApp()->getKestrelHandler())
        handler->getFileExtensions(0, defaults, extensions);
    return extensions;
}

wxArrayString CSelectMusicDialog::collectAudioFiles(const wxArrayString& paths)
{
    // A name on a share gets as long to answer as the engine gets to read a file.
    const peru::P<CKestrelHandler> engine = getMovieEditorApp()->getKestrelHandler();
    const std::chrono::milliseconds limit = engine ? engine->getProbeTimeLimit() : std::chrono::milliseconds(30000);
    // Remembered because IsModal turns false once the dialog's run ends. A dialog that was modal
    // at the start stops the gathering then; one that was not modal goes on regardless.
    const bool modal = IsModal();
    CGatheringBeside beside;
    beside.goOn = [this, modal] { return !modal || IsModal(); };
    wxArrayString files;
    wxArrayString notInTime;
    {
        // The dialog is disabled meanwhile, and the toolkit would drop its close: the close ends the dialog's run,
        // and an end of the run (a close, or the program asked to end) stops the gathering. Not over the box after
        // it, whose run is the innermost then.
        const peru::CCloseStandIn closes(*this);
        // A gathering that was broken off yields no files at all, not those found so far, and
        // addFiles does nothing with an empty list.
        if (!gatherFilesBeside(*this, paths, audioExtensions(), limit, beside, files, notInTime))
            return {};
    }
    tellFilesNotInTime(*this, notInTime);
    return files;
}

void CSelectMusicDialog::onAddMusic(wxCommandEvent&)
{
    const wxArrayString extensions = audioExtensions();
    const wxString list = wxutil::buildWildcardList(extensions);
    // The pattern list stands in the filter twice, once in the label the user reads and once as
    // the pattern that is applied.
    const wxString wildcard =
        wxString::Format("%s (%s)|%s", peru::localizeWx("med.filetypes.audio", "Audio files"), list, list);
    const wxArrayString chosen = getMovieEditorApp()->runOpenFilesDialog(
        this, peru::localizeWx("med.CSelectMusicDialog.AddMusic", "Select Soundtrack"), wildcard, true, "openMusic");
    if (chosen.IsEmpty())
        return;
    addFiles(collectAudioFiles(chosen));
    // Brings the button states up to date at once instead of at the next idle time.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CSelectMusicDialog::onDropFiles(wxDropFilesEvent& event)
{
    wxArrayString paths;
    // The array of names belongs to the event, so the names are copied before they are used
    // further.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        paths.Add(event.GetFiles()[i]);
    addFiles(collectAudioFiles(paths));
}

void CSelectMusicDialog::addFiles(const wxArrayString& paths)
{
    // A cancelled or empty gathering ends here, before a status window appears.
    if (paths.IsEmpty())
        return;
    auto* status = new CKestrelStatusFrame(this);
    status->setTitleAndPump(peru::localizeWx("med.CSelectMusicDialog.addMusic", "Analyzing files"));
    status->setStatusText2(wxString());
    status->Show();
    // Events are still dispatched while the worker runs, so the dialog is disabled to keep the
    // user from editing the rows or starting a second adding in the meantime.
    Disable();

    // The signal and both vectors live on this stack while the worker refers to them, so the
    // function must not be left before the join below.
    peru::P<peru::ISignal> finished;
    peru::createSignal(finished);
    std::vector<peru::P<CMusicItem>> result;
    std::vector<wxFileName> failed;
    peru::P<CAddFilesThread> worker;
    peru::createInto<CAddFilesThread>(worker, finished, status, paths, result, failed);
    peru::P<peru::IThread> thread;
    peru::getThreadManager()->createThread(thread,
                                           peru::makeThreadFunction(worker.get(), &CAddFilesThread::Entry, true));
    // The worker touches no window; its decoder reports reach the status frame as queued events.
    while (!finished->isSet()) {
        // Without dispatching here, the reports queued for the status frame would not be handled
        // until all files were measured.
        graphics::DispatchPendingEvents();
        finished->wait(kMusicAddPollMs);
    }
    // The signal is set shortly before the thread function returns, so only the join makes sure
    // that the worker is done with the vectors and the status frame.
    thread->join();
    // Reports queued last are delivered while the status frame still exists.
    graphics::DispatchPendingEvents();

    Enable();
    long last = -1;
    for (const peru::P<CMusicItem>& item : result)
        last = insertRow(m_trackList->GetItemCount(), *item);
    // The last file added becomes the only selected row; if none was added, the selection is left
    // empty.
    deselectAll();
    if (last >= 0)
        m_trackList->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_trackList->Refresh();
    // Destroy puts off the deletion until the toolkit has no events left for the frame, where a
    // plain delete could leave some without a target.
    status->Destroy();

    if (!failed.empty())
        wxMessageBox(openFilesErrorMessage(failed),
                     peru::localizeWx("med.openfiles.error.title", "Error while opening"), wxOK | wxICON_INFORMATION,
                     this);
}

// ---- button states --------------------------------------------------------------------------------------------------

void CSelectMusicDialog::onUpdateMusicEnabled(wxUpdateUIEvent& event)
{
    event.Enable(isMusicEnabled());
}

void CSelectMusicDialog::onUpdateRemove(wxUpdateUIEvent& event)
{
    event.Enable(selectedCount() > 0 && isMusicEnabled());
}

void CSelectMusicDialog::onUpdateShuffle(wxUpdateUIEvent& event)
{
    // An order needs two rows before it can be changed.
    event.Enable(m_trackList->GetItemCount() >= 2 && isMusicEnabled());
}

void CSelectMusicDialog::onUpdateMoveUp(wxUpdateUIEvent& event)
{
    // The count is tested first, so row 0 is asked for only when the list has rows. With the first
    // row selected nothing can move up; moveSelected relies on this, because a fixed top row would
    // otherwise be overtaken by a selected row below it.
    event.Enable(selectedCount() > 0 && !isSelected(0) && isMusicEnabled());
}

void CSelectMusicDialog::onUpdateMoveDown(wxUpdateUIEvent& event)
{
    // The mirror of onUpdateMoveUp: a selected last row blocks moving down, and the count test
    // keeps an empty list from asking for row -1.
    event.Enable(selectedCount() > 0 && !isSelected(m_trackList->GetItemCount() - 1) && isMusicEnabled());
}

// ---- the two editors' dialogs ---------------------------------------------------------------------------------------

CMovieeditorSelectMusicDialog::CMovieeditorSelectMusicDialog(wxWindow* parent) : CSelectMusicDialog(parent)
{
    if (wxWindow* adjust = FindWindow(XRCID("AdjustToSlideshowPanel")))
        adjust->Hide();
    // Replaces the slideshow wording that the base constructor has already put there.
    m_secondTextLabel->SetLabel(peru::localizeWx("med.CMovieeditorSelectMusicDialog.title2",
                                                 "Please add the background music files for your movie."));
    // The base class binds nothing to the help button, so this handler serves both the click and
    // F1.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { showHelp("med_CMovieeditorSelectMusicDialog"); }, XRCID("HelpButton"));
}

// A layout without the box counts as music switched off, which disables the buttons and makes OK
// clear the music.
bool CMovieeditorSelectMusicDialog::isMusicEnabled()
{
    const auto* enable = XRCCTRL(*this, "EnableMusicCheckBox", wxCheckBox);
    return enable && enable->GetValue();
}

CSlideshowSelectMusicDialog::CSlideshowSelectMusicDialog(wxWindow* parent) : CSelectMusicDialog(parent)
{
    if (wxWindow* checkbox = FindWindow(XRCID("CheckboxPanel")))
        checkbox->Hide();
    m_slideSettings = nullptr;
    m_pictureCount = 0;
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { showHelp("med_CSlideshowSelectMusicDialog"); }, XRCID("HelpButton"));
    Bind(wxEVT_BUTTON, &CSlideshowSelectMusicDialog::onAdjustToSlideshow, this, XRCID("AdjustToSlideshowButton"));
    Bind(wxEVT_UPDATE_UI, &CSlideshowSelectMusicDialog::onUpdateAdjust, this, XRCID("AdjustToSlideshowButton"));
    Bind(wxEVT_UPDATE_UI, &CSlideshowSelectMusicDialog::onUpdateAdjust, this, XRCID("MusicAdjustLabel"));
}

bool CSlideshowSelectMusicDialog::run(CMusicManager& music, const peru::P<CSlideDuration>& settings, double,
                                      std::int32_t pictureCount)
{
    // Kept for onAdjustToSlideshow, which runs while editMusic shows the dialog. The flag is
    // cleared on each run, so that it tells only whether this run's settings were taken.
    m_slideSettings = settings;
    m_pictureCount = pictureCount;
    m_tookSlideSettings = false;
    return editMusic(music);
}

void CSlideshowSelectMusicDialog::onAdjustToSlideshow(wxCommandEvent&)
{
    double seconds = 0;
    // Adds the whole seconds of the row data, not the exact lengths: tracks of 183.7 s and 200.9 s
    // count as 383.
    for (long row = 0; row < getTrackList()->GetItemCount(); ++row)
        seconds += static_cast<double>(getTrackList()->GetItemData(row));
    // Without a registered opener the button has no effect. The flag is set only when the opener
    // returns true, and a later refusal does not clear it.
    if (const SlideDurationOpener opener = getSlideDurationOpener())
        if (opener(this, seconds, m_pictureCount, m_slideSettings, 2))
            m_tookSlideSettings = true;
}

void CSlideshowSelectMusicDialog::onUpdateAdjust(wxUpdateUIEvent& event)
{
    // An empty list would give a length of 0 to adjust to.
    event.Enable(getTrackList()->GetItemCount() > 0);
}

} // namespace med

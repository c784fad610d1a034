#include "app/project/main_frame/slideshow_movie_editor_frame.h"

#include "app/project/files/project_file_store.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/textentry.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wfstream.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/core/themes/theme_list.h"
#include "app/production/encode_status_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_edits.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/platform/toolkit/file_drop.h"
#include "framework/platform/toolkit/icon.h"
#include "graphics/editor/display_widgets.h"
#include "graphics/editor/operation_history.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

constexpr double kMainFramePi = 3.14159265358979323846;

wxWindow* mainFrameFindWindow(wxWindow* root, const char* name)
{
    return root->FindWindow(wxXmlResource::GetXRCID(name));
}

wxString mainFrameReplace(wxString text, const wxString& placeholder, const wxString& value)
{
    text.Replace(placeholder, value);
    return text;
}

// Whether every element the operation changes belongs to the document (a stack's parts each).
bool mainFrameWorksOn(const graphics::components::COperation& operation,
                      const peru::P<graphics::CGraphicContainer>& document)
{
    if (const auto* elements = dynamic_cast<const graphics::components::COperationElement*>(&operation))
        return document && elements->GetContainer() == document;
    if (const auto* stack = dynamic_cast<const graphics::components::COperationStack*>(&operation)) {
        for (int i = 0; i < stack->GetCount(); ++i)
            if (!mainFrameWorksOn(*stack->GetAt(i), document))
                return false;
        return true;
    }
    return false;
}

} // namespace

const wxString CSlideshowMovieEditorFrame::kProductName = wxS("Tarvolen Lumetta 2013");
const wxString CSlideshowMovieEditorFrame::kVersionText = wxS("1.0.2.12 (0666)");

// clang-format off
wxBEGIN_EVENT_TABLE(CSlideshowMovieEditorFrame, graphics::components::CModalFrame)
    EVT_BUTTON(XRCID("MovieAddButton"), CSlideshowMovieEditorFrame::onAddFilesButton)
    EVT_BUTTON(XRCID("MovieDeleteButton"), CSlideshowMovieEditorFrame::onDeleteButton)
    EVT_BUTTON(CSlideshowMovieEditorFrame::kRotateLeftId, CSlideshowMovieEditorFrame::onRotateButton)
    EVT_BUTTON(CSlideshowMovieEditorFrame::kRotateRightId, CSlideshowMovieEditorFrame::onRotateButton)
    EVT_BUTTON(XRCID("MovieEditorLibFooterPanel_OkButton"), CSlideshowMovieEditorFrame::onFinishButton)
    EVT_BUTTON(XRCID("MovieEditorLibFooterPanel_CancelButton"), CSlideshowMovieEditorFrame::onLibraryCancelButton)
    EVT_BUTTON(CSlideshowMovieEditorFrame::kNewTextId, CSlideshowMovieEditorFrame::onNewElementButton)
    EVT_BUTTON(CSlideshowMovieEditorFrame::kNewImageId, CSlideshowMovieEditorFrame::onNewElementButton)
    EVT_BUTTON(CSlideshowMovieEditorFrame::kNewShapeId, CSlideshowMovieEditorFrame::onNewElementButton)
    EVT_MENU_RANGE(CSlideshowMovieEditorFrame::kOnlineItemFirstId, CSlideshowMovieEditorFrame::kOnlineItemLastId,
                   CSlideshowMovieEditorFrame::onOnlineServicesMenu)
    EVT_MENU(CSlideshowMovieEditorFrame::kProblemReportId, CSlideshowMovieEditorFrame::onSendProblemReport)
    EVT_MENU(CSlideshowMovieEditorFrame::kAboutId, CSlideshowMovieEditorFrame::onAbout)
    EVT_MENU(CSlideshowMovieEditorFrame::kSelectLanguageId, CSlideshowMovieEditorFrame::onSelectLanguage)
    EVT_MENU(CSlideshowMovieEditorFrame::kHelpContentsId, CSlideshowMovieEditorFrame::onHelpContents)
    EVT_MENU(CSlideshowMovieEditorFrame::kNewProjectId, CSlideshowMovieEditorFrame::onNewProject)
    EVT_MENU(CSlideshowMovieEditorFrame::kSaveProjectId, CSlideshowMovieEditorFrame::onSaveProject)
    EVT_MENU(CSlideshowMovieEditorFrame::kSaveProjectAsId, CSlideshowMovieEditorFrame::onSaveProjectAs)
    EVT_MENU(CSlideshowMovieEditorFrame::kLoadProjectId, CSlideshowMovieEditorFrame::onLoadProject)
    EVT_MENU(wxID_EXIT, CSlideshowMovieEditorFrame::onQuit)
    EVT_MENU(CTrackListBox::kMenuZoomIn, CSlideshowMovieEditorFrame::onZoom)
    EVT_MENU(CTrackListBox::kMenuZoomOut, CSlideshowMovieEditorFrame::onZoom)
    EVT_MOUSEWHEEL(CSlideshowMovieEditorFrame::onMouseWheel)
    EVT_CHAR_HOOK(CSlideshowMovieEditorFrame::onCharHook)
    EVT_KEY_DOWN(CSlideshowMovieEditorFrame::onKeyDown)
    EVT_TIMER(CSlideshowMovieEditorFrame::kAutosaveTimerId, CSlideshowMovieEditorFrame::onTimer)
    EVT_TIMER(CSlideshowMovieEditorFrame::kPreviewStatusTimerId, CSlideshowMovieEditorFrame::onTimer)
    EVT_CLOSE(CSlideshowMovieEditorFrame::onClose)
    EVT_DROP_FILES(CSlideshowMovieEditorFrame::onDropFiles)
    EVT_UPDATE_UI_RANGE(6206, 6211, CSlideshowMovieEditorFrame::onUpdateClipCommands)
    EVT_UPDATE_UI(XRCID("MovieEditorLibFooterPanel_OkButton"), CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kNewTextId, CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kNewImageId, CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kNewShapeId, CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(XRCID("MovieEditorFooterPanel_EncodeButton"), CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kProduceId, CSlideshowMovieEditorFrame::onUpdateNeedsItems)
    EVT_UPDATE_UI(XRCID("EditMovieButton"), CSlideshowMovieEditorFrame::onUpdateEditMovie)
    EVT_UPDATE_UI(XRCID("MovieDeleteButton"), CSlideshowMovieEditorFrame::onUpdateDelete)
    EVT_UPDATE_UI(XRCID("VideoPanel"), CSlideshowMovieEditorFrame::onUpdateReadOnly)
    EVT_BUTTON(XRCID("CreditsButton"), CSlideshowMovieEditorFrame::onCreditsButton)
    EVT_LIST_ITEM_ACTIVATED(CSlideshowMovieEditorFrame::kThemeListId, CSlideshowMovieEditorFrame::onThemeActivated)
    EVT_BUTTON(XRCID("MovieEditorFooterPanel_EncodeButton"), CSlideshowMovieEditorFrame::onProduceCommand)
    EVT_MENU_RANGE(CSlideshowMovieEditorFrame::kProduceFirstId, CSlideshowMovieEditorFrame::kProduceLastId,
                   CSlideshowMovieEditorFrame::onProduceCommand)
    EVT_COMMAND_RANGE(6206, 6209, wxEVT_BUTTON, CSlideshowMovieEditorFrame::onStepFramesButton)
    EVT_COMMAND_RANGE(6210, 6211, wxEVT_BUTTON, CSlideshowMovieEditorFrame::onSearchCutButton)
wxEND_EVENT_TABLE()
// clang-format on

CSlideshowMovieEditorFrame::CSlideshowMovieEditorFrame(wxWindow* parent)
{
    buildLayout(parent);
}

void CSlideshowMovieEditorFrame::buildLayout(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadFrame(this, parent, wxS("med.MovieEditorFrameStandalone")))
        throw CError(16, wxS("The main window's layout \"med.MovieEditorFrameStandalone\" is missing"));
    const peru::P<CSkinManager>& skins = getSkinManager();
    if (skins) {
        std::unique_ptr<wxIcon> icon(skins->getAppIcon());
        if (icon && icon->IsOk())
            SetIcon(*icon);
    }

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxBitmap left;
    wxBitmap fill;
    if (skins) {
        left = *skins->getBitmap(wxS("title_fixed.png"))->getBitmap();
        fill = *skins->getBitmap(wxS("title.png"))->getBitmap();
    }
    auto* header =
        new graphics::components::CHeaderWindow(this, wxID_ANY, left, fill, wxDefaultPosition, wxS("HeaderWindow"));
    sizer->Add(header, 0, wxEXPAND | wxALL, 0);
    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_NODIVIDER);
    if (skins)
        m_toolBar->SetBackgroundColour(skins->getColour(13));
    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    sizer->Add(m_toolBar, 0, wxEXPAND);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(this, wxS("med.MovieEditorPanel"));
    wxPanel* footer = wxXmlResource::Get()->LoadPanel(this, wxS("med.MovieEditorFooterPanel"));
    if (!panel || !footer)
        throw CError(16, wxS("The main window's panels are missing from the layout"));
    sizer->Add(panel, 1, wxEXPAND | wxALL, 0);
    sizer->Add(footer, 0, wxEXPAND | wxALL, 0);
    SetSizer(sizer);

    m_statusBar = wxDynamicCast(mainFrameFindWindow(this, "StatusBar"), wxStatusBar);
    if (!m_statusBar)
        m_statusBar = GetStatusBar();
    if (m_statusBar) {
        const int widths[] = {270, 170, 170, 170};
        m_statusBar->SetFieldsCount(4, widths);
    }
    m_interactiveClose = true;
    if (wxWindow* tracklist = mainFrameFindWindow(this, "TracklistPanel"))
        tracklist->SetMinSize(wxSize(-1, 200));

    m_application = getMovieEditorApp();
    m_musicManager = peru::adoptPtr(new CMusicManager);

    m_autosaveTimer = std::make_unique<wxTimer>(this, kAutosaveTimerId);
    m_firstPreviewTick = true;
    m_previewStatusTimer = std::make_unique<wxTimer>(this, kPreviewStatusTimerId);
    m_previewStatusTimer->StartOnce(kPreviewStatusFirstDelay);

    if (m_application) {
        if (const peru::P<CPluginManager> plugins = m_application->getPluginManager(); plugins && !plugins->loadAll())
            throw CError(3, wxS("CPluginManager could not load some of the needed plugins"));
    }

    DragAcceptFiles(true);
    peru::win32::boundFileDrops(this);
    SetFocus();
    m_cutSearchStatus.clear();
    createPreview();
    createThemeLists();

    SetTitle(kProductName);
    m_fileState.reset();
    Centre(wxBOTH);

    if (skins) {
        SetBackgroundColour(skins->getColour(12));
        if (wxWindow* buttons = mainFrameFindWindow(this, "EditorButtonPanel"))
            buttons->SetBackgroundColour(skins->getColour(17));
        if (auto* splitter = wxDynamicCast(mainFrameFindWindow(this, "MainSplitter"), wxSplitterWindow)) {
            splitter->SetMinimumPaneSize(150);
            splitter->SetSashGravity(0.6);
            splitter->SetBackgroundColour(skins->getColour(17));
        }
    }
    keepSplitterPanesWhole();
}

void CSlideshowMovieEditorFrame::keepSplitterPanesWhole()
{
    // The splitter weighs only its panes' own least sizes, not what their content needs: left alone, it gives the
    // track list less than its least height, and the clip editor's buttons less than they need.
    auto* splitter = wxDynamicCast(mainFrameFindWindow(this, "MainSplitter"), wxSplitterWindow);
    if (!splitter || splitter->GetSplitMode() != wxSPLIT_HORIZONTAL)
        return;
    if (wxWindow* bottom = splitter->GetWindow2(); bottom && bottom->GetSizer())
        bottom->SetMinSize(wxSize(-1, bottom->GetSizer()->GetMinSize().y));
    // The preview's place follows the top pane's height, so only the rest of the pane counts.
    wxWindow* top = splitter->GetWindow1();
    if (!top || !top->GetSizer())
        return;
    const wxWindow* place = m_previewPanel ? m_previewPanel->GetParent() : nullptr;
    int least = -1;
    for (wxSizerItem* item : top->GetSizer()->GetChildren())
        if (item->IsShown() && (!place || item->GetWindow() != place)) {
            item->CalcMin();
            least = std::max(least, item->GetMinSizeWithBorder().y);
        }
    top->SetMinSize(wxSize(-1, least));
}

CSlideshowMovieEditorFrame::~CSlideshowMovieEditorFrame()
{
    m_autosaveTimer->Stop();
    endAutosaveWrite();
    if (m_listenedShow)
        m_listenedShow->removeListener(this);
    // The list outlives the frame's members a little: its history keeps no step of the frame's that goes.
    leaveHistory();
    setClipEditor(nullptr);
    storeGeometry();
    if (m_trackList)
        if (const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList->getResolver()) {
            resolver->setFinishedListener(nullptr);
            resolver->setQueuedListener(nullptr);
        }
    m_previewStatusTimer.reset();
    m_autosaveTimer.reset();
}

void CSlideshowMovieEditorFrame::initFrame()
{
    createMenuBar();
    installFileDropTarget();
    const wxSize size = GetSize();
    SetSize(size.x - 1, size.y - 1);
}

void CSlideshowMovieEditorFrame::createMenuBar()
{
    auto text = [](const char* key, const char* fallback) {
        return peru::localizeWx(peru::String(key), peru::String(fallback));
    };
    const peru::P<CSkinManager>& skins = getSkinManager();
    auto entry = [&](wxMenu* menu, int id, const wxString& label, const char* bitmap) {
        auto* item = new wxMenuItem(menu, id, label);
        if (bitmap && skins)
            item->SetBitmap(*skins->getBitmap(wxString::FromUTF8(bitmap))->getBitmap());
        menu->Append(item);
        return item;
    };
    std::map<wxString, wxString> texts;
    getMenuTexts(texts);

    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    entry(file, kNewProjectId, text("med.menu.new", "New"), "16x16_New.png");
    file->AppendSeparator();
    entry(file, kLoadProjectId, text("med.menu.loadproject", "Load project"), "16x16_Open.png");
    entry(file, kSaveProjectId, text("med.menu.saveproject", "Save project"), "16x16_Save.png");
    entry(file, kSaveProjectAsId, text("med.menu.saveprojectas", "Save project as..."), "16x16_Save As.png");
    file->AppendSeparator();
    m_produceMenuItem = entry(file, kProduceId, texts[wxS("med.menu.produce")], "16x16_Save.png");
    file->AppendSeparator();
    entry(file, wxID_EXIT, text("med.menu.quit", "Quit"), "16x16_close.png");
    bar->Append(file, text("med.menu.file", "&File"));
    // The Edit, Insert, Element and View menus have no entries in this window: menus that open empty are left out.

    const peru::P<zvk_manager2::CZvkInetManager> online =
        m_application ? m_application->getZvkInetManager() : peru::P<zvk_manager2::CZvkInetManager>();
    auto* settings = new wxMenu;
    entry(settings, kCommonSettingsId, text("med.menu.commonsettings", "Common"), "16x16_movieeditor_settings.png");
    settings->AppendSeparator();
    entry(settings, kSelectLanguageId, text("med.menu.SelectLanguage", "Language"), "16x16_language_id_tool.png");
    if (online && online->getSettingsMenuItemCount() > 0) {
        settings->AppendSeparator();
        for (std::int32_t i = 0; i < online->getSettingsMenuItemCount(); ++i)
            appendOnlineServicesMenuItem(settings, online->getSettingsMenuItemID(i),
                                         peru::toWxString(online->getSettingsMenuItemText(i)),
                                         online->getSettingsMenuItemImage(i));
    }
    bar->Append(settings, text("med.menu.settings", "Settings"));
    if (online && online->getInternetMenuItemCount() > 0) {
        auto* internet = new wxMenu;
        for (std::int32_t i = 0; i < online->getInternetMenuItemCount(); ++i)
            appendOnlineServicesMenuItem(internet, online->getInternetMenuItemID(i),
                                         peru::toWxString(online->getInternetMenuItemText(i)),
                                         online->getInternetMenuItemImage(i));
        bar->Append(internet, text("med.menu.Internet", "&MyTarvolen"));
    }
    auto* help = new wxMenu;
    entry(help, kHelpContentsId, text("med.menu.HelpMenu", "Contents"), nullptr);
    help->AppendSeparator();
    if (online && online->getHelpMenuItemCount() > 0) {
        for (std::int32_t i = 0; i < online->getHelpMenuItemCount(); ++i)
            appendOnlineServicesMenuItem(help, online->getHelpMenuItemID(i),
                                         peru::toWxString(online->getHelpMenuItemText(i)),
                                         online->getHelpMenuItemImage(i));
        help->AppendSeparator();
    }
    entry(help, kProblemReportId, text("med.menu.SendErrorReport", "Send a Problem Report to Tarvolen"), nullptr);
    entry(help, kAboutId, text("med.menu.About", "About.."), "16x16_about.png");
    bar->Append(help, text("med.menu.Help", "&?"));
    SetMenuBar(bar);
}

void CSlideshowMovieEditorFrame::appendOnlineServicesMenuItem(wxMenu* menu, int itemId, const wxString& text,
                                                              const peru::P<peru::IIcon>& image)
{
    if (itemId == 0) {
        menu->AppendSeparator();
        return;
    }
    auto* item = new wxMenuItem(menu, kOnlineItemFirstId + itemId, text, wxEmptyString, wxITEM_NORMAL);
    // An image without a usable icon leaves the entry without a picture rather than failing the menu.
    if (auto* icon = dynamic_cast<peru::win32::IWin32Icon*>(image.get())) {
        wxIcon source;
        if (peru::win32::findIconHandle(icon->getHandle(), source) && source.IsOk()) {
            wxBitmap bitmap(16, 16, 32);
            bitmap.UseAlpha();
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(*wxTRANSPARENT_BRUSH);
                dc.Clear();
                dc.DrawIcon(source, 0, 0);
            }
            item->SetBitmap(bitmap);
        }
    }
    menu->Append(item);
}

bool CSlideshowMovieEditorFrame::ProcessEvent(wxEvent& event)
{
    if (event.GetEventType() == EVT_MED_NOTIFICATION) {
        switch (event.GetId()) {
        case kNotifyResolverFinished:
            handleResolverFinished();
            return true;
        case kNotifyMainRowLaidOut:
            selectTime(m_clipEditor ? m_clipEditor->getPosition() : 0.0, false);
            break;
        case kGraphicsAdapterId:
            handleGraphicsAdapter();
            break;
        default:
            break;
        }
    }
    if (forwardToEditors(event))
        return true;
    return CModalFrame::ProcessEvent(event);
}

bool CSlideshowMovieEditorFrame::forwardToEditors(wxEvent& event)
{
    if (m_creditsWizard && m_forwarder.Forward(event, m_creditsWizard->GetEventHandler()))
        return true;
    if (graphics::components::CEditor* editor = getClipEditorEditor())
        return m_forwarder.Forward(event, editor->GetEventHandler());
    return false;
}

void CSlideshowMovieEditorFrame::forwardToTrackList(wxEvent& event)
{
    if (!m_trackList || !m_forwarder.Forward(event, m_trackList->GetEventHandler(), true))
        event.Skip();
}

graphics::components::CEditor* CSlideshowMovieEditorFrame::getClipEditorEditor() const
{
    if (auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_clipEditor))
        return editor->getEditor();
    return m_clipEditor ? m_clipEditor->getView() : nullptr;
}

void CSlideshowMovieEditorFrame::handleResolverFinished()
{
    if (!m_trackList || !m_trackList->getResolver())
        return;
    // Each file once, however many of its pictures left.
    wxArrayString failed;
    std::set<wxString> named;
    for (const wxString& name : m_trackList->getResolver()->takeFailedFiles())
        if (named.insert(name).second)
            failed.Add(name);
    if (failed.IsEmpty())
        return;
    const wxString names = wxJoin(failed, '\n', 0);
    const wxString message = mainFrameReplace(
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.erroropeningfiles",
                         u"The folowing images could not be opened and were deleted in the list.\n\n%FILENAMES%"),
        wxS("%FILENAMES%"), names);
    wxMessageBox(message,
                 peru::localizeWx(u"med.CSlideshowMovieEditorFrame.erroropeningfiles.title", u"Error during filecheck"),
                 wxOK | wxICON_INFORMATION, this);
}

void CSlideshowMovieEditorFrame::handleGraphicsAdapter()
{
    Hide();
    // The start-up shows the error text once the main loop has ended.
    m_exitErrorText =
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.nographicsadapter.message",
                         u"Your graphics adapter is not compatible with this program. You need at least a "
                         u"graphics adapter with pixelshader 2.0 support.") +
        wxS("\n") +
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.nographicsadapter.hint",
                         u"Please consult your manual on how to upgrade your graphics driver to the latest "
                         u"version.");
    if (m_application)
        m_application->logError(m_exitErrorText);
    exitMainLoop();
}

void CSlideshowMovieEditorFrame::exitMainLoop()
{
    if (wxTheApp)
        wxTheApp->ExitMainLoop();
}

void CSlideshowMovieEditorFrame::endApplication()
{
    Hide();
    exitMainLoop();
}

void CSlideshowMovieEditorFrame::markModified()
{
    m_fileState.markModified();
    updateTitle();
    if (m_clipEditor)
        m_clipEditor->Refresh();
    Refresh();
}

void CSlideshowMovieEditorFrame::showChanged(const CShowChange& change)
{
    if (change.found)
        return;
    followProjectPlace();
    // The status bar and the preview follow once the change is done: a long add changes the show item by item.
    if (!m_viewsFollowShow) {
        m_viewsFollowShow = true;
        CallAfter([this] {
            m_viewsFollowShow = false;
            followShow();
        });
    }
}

void CSlideshowMovieEditorFrame::followShow()
{
    updateItemCountStatus();
    // What the preview loaded is the show as it was when Play started.
    if (m_previewPanel && !m_previewPanel->isStopped() && m_trackList &&
        m_trackList->getShow()->getProjectEditCount() != m_playedEditCount)
        m_previewPanel->stop();
}

void CSlideshowMovieEditorFrame::followProjectPlace()
{
    if (!m_history || m_projectArriving)
        return;
    // Heard for every item of a long add: the title changes once.
    if (!m_fileState.placeMoved(m_writtenPlace && *m_writtenPlace == m_history->getPlace()))
        return;
    updateTitle();
    if (m_clipEditor)
        m_clipEditor->Refresh();
    Refresh();
}

void CSlideshowMovieEditorFrame::projectWrittenAt(const wxFileName& file, const CShowHistory::Place& place)
{
    m_fileState.saved(file);
    m_writtenPlace = place;
    followProjectPlace();
    updateTitle();
}

void CSlideshowMovieEditorFrame::leaveHistory()
{
    if (!m_history)
        return;
    // Its steps of the clip editor work on this window.
    m_history->setStepListener({});
    m_history->clear();
    m_history = nullptr;
}

void CSlideshowMovieEditorFrame::fitTitlesTo(double time)
{
    // Within the step of the edit that made the show shorter; what a trim without one changes is a step of its own,
    // never a change outside the steps.
    m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.trimundo", u"Trim titles"),
                      [this, time](CShow&) {
                          m_trackList->trimSubtitlesTo(time);
                          m_trackList->fitOverlayCredits();
                      });
}

void CSlideshowMovieEditorFrame::refreshClipEditor(bool keepTime)
{
    if (!m_trackList)
        return;
    const double total = m_trackList->getTotalLength();
    if (m_trackList->hasItems() && total != 0) {
        selectTime(std::min(total, m_clipEditor ? m_clipEditor->getPosition() : 0.0), true);
        if (keepTime)
            fitTitlesTo(total);
        return;
    }
    fitTitlesTo(0);
    if (m_clipEditor) {
        m_clipEditor->setItems({});
        m_clipEditor->refresh();
    }
    m_trackList->setMarker(CTrackListBox::kPlayMarker, -1);
    m_trackList->setMarker(CTrackListBox::kEditMarker, -1);
    setEmptyTrackListHint();
}

void CSlideshowMovieEditorFrame::newProject()
{
    m_fileState.reset();
    clearHistory();
    if (m_trackList)
        if (const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList->getResolver())
            resolver->clear();
    if (m_previewPanel)
        m_previewPanel->stop();
    for (wxListCtrl* list : m_themeLists)
        if (auto* themes = dynamic_cast<CThemeList*>(list))
            themes->fillList(themes->getCategory());
    if (m_trackList)
        m_trackList->clearAllItems();
    selectTime(0, true);
    if (m_musicManager)
        m_musicManager->clear();
    // Emptying the lists counts as no change.
    m_fileState.reset();
    m_writtenPlace = getProjectPlace();
    updateTitle();
    setEmptyTrackListHint();
    promptAddFiles();
}

void CSlideshowMovieEditorFrame::promptAddFiles()
{
    wxMessageDialog question(this, getNewProjectMessage(),
                             peru::localizeWx(u"med.CSlideshowMovieEditorFrame.newproject.message.title", u"Add files"),
                             wxYES_NO | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES)
        return;
    // The add command runs once this handler has returned.
    if (wxWindow* add = FindWindow(XRCID("MovieAddButton"))) {
        wxCommandEvent click(wxEVT_BUTTON, add->GetId());
        click.SetEventObject(add);
        wxPostEvent(this, click);
    }
}

void CSlideshowMovieEditorFrame::updateItemCountStatus()
{
    if (m_statusBar && m_trackList) {
        const int count = m_trackList->countPictures() + m_trackList->countVideoClips();
        m_statusBar->SetStatusText(
            count > 0 ? mainFrameReplace(
                            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.statuscount", u"Itemcount: %COUNT%"),
                            wxS("%COUNT%"), wxString::Format("%d", count))
                      : wxString(),
            1);
    }
    updatePositionStatus();
}

wxString CSlideshowMovieEditorFrame::formatStatusTime(double seconds)
{
    return formatMinutesSeconds(seconds, true);
}

void CSlideshowMovieEditorFrame::updatePositionStatus()
{
    if (!m_statusBar)
        return;
    const double position = m_clipEditor ? m_clipEditor->getPosition() : 0.0;
    const double total = m_trackList ? m_trackList->getTotalLength() : 0.0;
    m_statusBar->SetStatusText(mainFrameReplace(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.statusposition",
                                                                 u"Position: %VIDEOPOSITION%"),
                                                wxS("%VIDEOPOSITION%"), formatStatusTime(position)),
                               2);
    m_statusBar->SetStatusText(mainFrameReplace(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.statusduration",
                                                                 u"Duration: %VIDEODURATION%"),
                                                wxS("%VIDEODURATION%"), formatStatusTime(total)),
                               3);
}

std::int32_t CSlideshowMovieEditorFrame::updatePreviewStatus()
{
    const std::int32_t pending =
        m_trackList && m_trackList->getResolver() ? m_trackList->getResolver()->getPendingCount() : 0;
    if (!m_statusBar)
        return pending;
    m_statusBar->SetStatusText(
        pending != 0 ? mainFrameReplace(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.creatingpreviewstatus",
                                                         u"Creating previews: %COUNT% items left"),
                                        wxS("%COUNT%"), wxString::Format("%d", pending))
                     : wxString(),
        0);
    return pending;
}

void CSlideshowMovieEditorFrame::followPreviewWork()
{
    if (m_previewStatusTimer && !m_firstPreviewTick && !m_previewStatusTimer->IsRunning())
        m_previewStatusTimer->Start(kPreviewStatusPeriod, wxTIMER_CONTINUOUS);
}

void CSlideshowMovieEditorFrame::restartAutosaveTimer()
{
    if (!wxThread::IsMain() || !m_autosaveTimer)
        return;
    const std::int32_t minutes =
        peru::number_rule::autosaveMinutes(m_application ? m_application->getAutosaveInterval() : 0);
    if (minutes < 1) {
        m_autosaveTimer->Stop();
        return;
    }
    m_autosaveTimer->Start(minutes * 60000, wxTIMER_CONTINUOUS);
}

void CSlideshowMovieEditorFrame::stopAutosaveTimer()
{
    if (m_autosaveTimer)
        m_autosaveTimer->Stop();
}

double CSlideshowMovieEditorFrame::nextRotation(double rotation, double delta)
{
    double value = peru::number_rule::radians(peru::number_rule::radians(rotation) + delta);
    if (std::fabs(value) < 0.1)
        value = 0;
    else if (std::fabs(value - kMainFramePi / 2) < 0.1)
        value = kMainFramePi / 2;
    else if (std::fabs(value - kMainFramePi) < 0.1)
        value = kMainFramePi;
    return value;
}

void CSlideshowMovieEditorFrame::rotateShownPicture(double delta)
{
    if (!m_clipEditor)
        return;
    const std::vector<peru::P<CTrackListBoxCommonItem>> items = m_clipEditor->getItems();
    if (items.size() != 1)
        return;
    auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(items.front().get());
    if (!picture)
        return;
    const double rotation = nextRotation(picture->getRotation(), delta);
    // A step on the show the list draws: the list turns its picture when the show tells it of the change.
    m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.turnundo", u"Turn"),
                      [picture, rotation](CShow& show) { turnShowPicture(show, picture->getShowId(), rotation); });
    selectTime(m_clipEditor->getPosition(), true);
    if (m_trackList)
        m_trackList->Refresh();
}

void CSlideshowMovieEditorFrame::setZoomTable(const std::vector<double>& table, int index)
{
    m_zoomTable = table;
    m_zoomIndex = index;
    if (m_trackList && index >= 0 && index < static_cast<int>(m_zoomTable.size()))
        m_trackList->setTimeScale(m_zoomTable[static_cast<std::size_t>(index)]);
}

void CSlideshowMovieEditorFrame::onZoom(wxCommandEvent& event)
{
    const int size = static_cast<int>(m_zoomTable.size());
    if (event.GetId() == CTrackListBox::kMenuZoomIn) {
        if (++m_zoomIndex >= size) {
            m_zoomIndex = size - 1;
            return;
        }
    } else if (--m_zoomIndex < 0) {
        m_zoomIndex = 0;
        return;
    }
    if (m_trackList)
        m_trackList->setTimeScale(m_zoomTable[static_cast<std::size_t>(m_zoomIndex)]);
}

void CSlideshowMovieEditorFrame::onMouseWheel(wxMouseEvent&)
{
    debugOutput(wxS("CSlideshowMovieEditorFrame::onMouseWheel\n"));
}

namespace {

// The key the desktop shows beside a menu entry: its own, else the stock key of its stock id (Quit shows Ctrl+Q,
// which the toolkit's table of stock keys lacks).
wxAcceleratorEntry mainFrameMenuKey(const wxMenuItem& item)
{
    if (const std::unique_ptr<wxAcceleratorEntry> own(item.GetAccel()); own)
        return *own;
    if (item.GetId() == wxID_EXIT)
        return wxAcceleratorEntry(wxACCEL_CTRL, 'Q', wxID_EXIT);
    return wxGetStockAccelerator(item.GetId());
}

} // namespace

wxMenuItem* CSlideshowMovieEditorFrame::menuItemOfKey(const wxKeyEvent& event)
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar || event.GetModifiers() == wxMOD_NONE)
        return nullptr;
    const int code = event.GetKeyCode() < 128 ? static_cast<int>(wxToupper(event.GetKeyCode())) : event.GetKeyCode();
    std::function<wxMenuItem*(wxMenu*)> find = [&](wxMenu* menu) -> wxMenuItem* {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                if (wxMenuItem* found = find(item->GetSubMenu()))
                    return found;
                continue;
            }
            const wxAcceleratorEntry key = mainFrameMenuKey(*item);
            if (key.IsOk() && key.GetFlags() == event.GetModifiers() && key.GetKeyCode() == code)
                return item;
        }
        return nullptr;
    };
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
        if (wxMenuItem* item = find(bar->GetMenu(i)))
            return item;
    return nullptr;
}

bool CSlideshowMovieEditorFrame::runMenuKey(const wxKeyEvent& event)
{
    wxMenuItem* item = menuItemOfKey(event);
    if (!item)
        return false;
    if (item->IsEnabled()) {
        wxCommandEvent command(wxEVT_MENU, item->GetId());
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    }
    return true;
}

void CSlideshowMovieEditorFrame::onCharHook(wxKeyEvent& event)
{
    // A load or save holds the window, and its progress's keys come up here: of the window's keys only Quit may run
    // now, the others are the progress's own (its Abort).
    if (m_projectFileBusy) {
        if (const wxMenuItem* item = menuItemOfKey(event); item && item->GetId() == wxID_EXIT)
            closeFromOutside();
        else
            event.Skip();
        return;
    }
    // Typing in the frame's own fields must reach them.
    if (dynamic_cast<wxTextEntry*>(wxWindow::FindFocus())) {
        event.Skip();
        return;
    }
    // The keys shown beside the menus' entries work wherever the focus is: the clip editor takes every key it is
    // given, so the menu's own shortcut never sees them there.
    if (runMenuKey(event))
        return;
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        if (m_clipEditor)
            m_clipEditor->abortCutSearch();
        break;
    case WXK_DELETE:
        // The track list runs the frame's delete (setTrackList).
        forwardToTrackList(event);
        break;
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
        handleArrowKey(event.GetKeyCode());
        break;
    case WXK_F5:
        // The content box fills the view at zoom 1.
        if (graphics::components::CEditor* editor = getClipEditorEditor())
            editor->SetZoom(1.0);
        break;
    case WXK_F8:
        if (graphics::components::CEditor* editor = getClipEditorEditor())
            editor->ZoomAll();
        break;
    default:
        // Undo and redo of the window's edits also when a click in the track list took the focus; the clip
        // editor with the focus takes its own keys, which reach the same history.
        if (graphics::components::CEditor* editor = getClipEditorEditor();
            event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'Z' || event.GetKeyCode() == 'Y') &&
            !(editor && editor->HasFocus())) {
            if (event.GetKeyCode() == 'Z')
                undoLastEdit();
            else
                redoLastEdit();
            return;
        }
        forwardToTrackList(event);
        break;
    }
}

void CSlideshowMovieEditorFrame::onKeyDown(wxKeyEvent& event)
{
    forwardToTrackList(event);
}

void CSlideshowMovieEditorFrame::onTimer(wxTimerEvent& event)
{
    if (event.GetId() == kAutosaveTimerId) {
        autosave();
        return;
    }
    if (event.GetId() == kPreviewStatusTimerId) {
        const std::int32_t pending = updatePreviewStatus();
        if (m_firstPreviewTick) {
            m_firstPreviewTick = false;
            m_previewStatusTimer->Start(kPreviewStatusPeriod, wxTIMER_CONTINUOUS);
        }
        // With no thumbnail to come the status stays empty: the timer rests until the next job is queued.
        if (pending == 0)
            m_previewStatusTimer->Stop();
        return;
    }
    event.Skip();
}

void CSlideshowMovieEditorFrame::onDeleteButton(wxCommandEvent&)
{
    deleteTrackListSelection();
}

void CSlideshowMovieEditorFrame::setClipEditor(CVideoEditorPanel* panel)
{
    if (graphics::components::CEditor* editor = getClipEditorEditor())
        editor->SetHistoryKeeper(nullptr);
    m_clipEditor = panel;
    if (graphics::components::CEditor* editor = getClipEditorEditor())
        editor->SetHistoryKeeper(this);
}

void CSlideshowMovieEditorFrame::setTrackList(CSlideshowTrackListBox* list)
{
    if (m_listenedShow)
        m_listenedShow->removeListener(this);
    m_listenedShow = nullptr;
    leaveHistory();
    if (m_trackList && m_trackList->getResolver())
        m_trackList->getResolver()->setQueuedListener(nullptr);
    m_trackList = list;
    if (!m_trackList)
        return;
    m_trackList->setDeleteHandler([this] { deleteTrackListSelection(); });
    if (const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList->getResolver())
        resolver->setQueuedListener([this] { followPreviewWork(); });
    // The history is the list's show's: a list of another show has another.
    m_history = &m_trackList->getHistory();
    m_history->setStepListener([this] { followProjectPlace(); });
    m_writtenPlace = getProjectPlace();
    m_listenedShow = m_trackList->getShow();
    m_listenedShow->addListener(this);
}

void CSlideshowMovieEditorFrame::deleteTrackListSelection()
{
    if (!m_trackList)
        return;
    // The step holds the show as the whole command leaves it: the titles and credits cut to the shorter show too.
    m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.deleteundo", u"Delete"), [this](CShow&) {
        m_trackList->deleteSelectedItems();
        refreshClipEditor(true);
    });
}

bool CSlideshowMovieEditorFrame::undoLastEdit()
{
    return takeHistoryStep(false);
}

bool CSlideshowMovieEditorFrame::redoLastEdit()
{
    return takeHistoryStep(true);
}

bool CSlideshowMovieEditorFrame::takeHistoryStep(bool redo)
{
    if (!m_trackList)
        return false;
    switch (m_history->step(redo)) {
    case CShowHistory::Taken::nothing:
        return false;
    case CShowHistory::Taken::showStep:
        afterTrackListHistoryStep();
        break;
    case CShowHistory::Taken::outsideStep:
        break;
    }
    return true;
}

bool CSlideshowMovieEditorFrame::GetStep(bool redo, wxString& name)
{
    return m_history && m_history->nextStep(redo, &name);
}

void CSlideshowMovieEditorFrame::TakeStep(bool redo)
{
    takeHistoryStep(redo);
}

CSlideshowMovieEditorFrame::CClipEditorStep::CClipEditorStep(CSlideshowMovieEditorFrame& frame,
                                                             const peru::P<graphics::components::COperation>& operation)
    : CShowOutsideStep(operation->GetName()), m_frame(frame), m_operation(operation)
{}

void CSlideshowMovieEditorFrame::CClipEditorStep::redo()
{
    m_frame.takeClipEditorStep(*m_operation, true);
}

void CSlideshowMovieEditorFrame::CClipEditorStep::undo()
{
    m_frame.takeClipEditorStep(*m_operation, false);
}

void CSlideshowMovieEditorFrame::takeClipEditorStep(graphics::components::COperation& operation, bool redo)
{
    // As the clip editor's own history would, on the titles' elements the operation holds: the titles come and go
    // with them in the show.
    onOverlayOperation(&operation, !redo, redo, nullptr);
    if (redo)
        operation.Do();
    else
        operation.Undo();
    tellTitlesEdited(operation);
    if (m_trackList)
        m_trackList->Refresh();
    graphics::components::CEditor* editor = getClipEditorEditor();
    if (editor)
        editor->FollowKeptStep();
    // Taken on the page the clip editor shows, the step is shown; else the editor shows the titles at its time as
    // they are now.
    if (!editor || !mainFrameWorksOn(operation, editor->GetDocument()))
        selectTime(m_clipEditor ? m_clipEditor->getPosition() : 0.0, true);
}

void CSlideshowMovieEditorFrame::afterTrackListHistoryStep()
{
    selectTime(m_clipEditor ? m_clipEditor->getPosition() : 0.0, true);
}

void CSlideshowMovieEditorFrame::onRotateButton(wxCommandEvent& event)
{
    rotateShownPicture(event.GetId() == kRotateLeftId ? kMainFramePi / 2 : -kMainFramePi / 2);
}

void CSlideshowMovieEditorFrame::onAddFilesButton(wxCommandEvent&)
{
    addFiles(-1);
}

void CSlideshowMovieEditorFrame::onNewElementButton(wxCommandEvent& event)
{
    if (!m_clipEditor)
        return;
    if (event.GetId() == kNewTextId)
        m_clipEditor->addText();
    else if (event.GetId() == kNewImageId)
        m_clipEditor->addImage();
    else
        m_clipEditor->addShape();
}

void CSlideshowMovieEditorFrame::onFinishButton(wxCommandEvent&)
{
    if (!confirmFinish() || !confirmLeaveModifiedProject())
        return;
    m_interactiveClose = false;
    storeGeometry();
    endApplication();
}

void CSlideshowMovieEditorFrame::onLibraryCancelButton(wxCommandEvent&) {}

void CSlideshowMovieEditorFrame::onSaveProject(wxCommandEvent&)
{
    saveProject();
}

void CSlideshowMovieEditorFrame::onSaveProjectAs(wxCommandEvent&)
{
    saveProjectAs();
}

void CSlideshowMovieEditorFrame::onQuit(wxCommandEvent&)
{
    closeFromOutside();
}

void CSlideshowMovieEditorFrame::closeFromOutside()
{
    // The program would end under the dialog, and what the user confirms there would go into no file.
    if (graphics::components::modalRunUnderWay())
        return;
    if (m_projectFileBusy) {
        holdUntilProjectWorkEnds(AfterProjectWork::quit);
        return;
    }
    if (m_endAnswers)
        keepProjectInAutosave();
    else if (!confirmLeaveModifiedProject())
        return;
    storeGeometry();
    endApplication();
}

namespace {

// How long a save may go on once the end was asked: a short one ends written, a held one is stopped.
constexpr std::chrono::seconds kSaveMomentOnEnd{2};
constexpr int kEndTurnMilliseconds = 50;

} // namespace

// While the program ends without question, a dialog that would come is answered as its Cancel at once.
struct CSlideshowMovieEditorFrame::EndAnswers : wxModalDialogHook
{
    EndAnswers() { Register(); }
    ~EndAnswers() override { Unregister(); }
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

void CSlideshowMovieEditorFrame::endWithoutQuestion()
{
    if (m_endAnswers)
        return;
    if (m_application)
        m_application->logMessage(wxS("the program is asked to end\n"));
    m_endAnswers = std::make_shared<EndAnswers>();
    m_autosaveKept = m_autosaveOffered;
    m_endAsked = std::chrono::steady_clock::now();
    // A turn at a time, on whatever loop runs then: a modal run's, a load's or a save's wait, or the main loop.
    m_endTimer = std::make_unique<wxTimer>();
    m_endTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { continueEnd(); });
    m_endTimer->Start(kEndTurnMilliseconds);
    continueEnd();
}

void CSlideshowMovieEditorFrame::continueEnd()
{
    // The innermost run first: its code goes on once it returns, and may end the next one itself.
    if (graphics::components::endInnermostModalRun())
        return;
    const bool saveHasItsMoment = std::chrono::steady_clock::now() - m_endAsked < kSaveMomentOnEnd;
    bool working = false;
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* progress = dynamic_cast<CStatusFrame*>(window);
            progress && progress->IsShown() && !progress->IsBeingDeleted()) {
            working = true;
            if (!progress->isAbortRequested() && !(saveHasItsMoment && progress == m_saveProgress.get()))
                progress->requestAbort();
        }
        // A production runs its encode from inside the window's handler: ended under it, the window would leave the
        // unfinished video behind. Its Abort removes it, as the user's does; asked before the encode starts, the
        // encode does not start.
        if (auto* production = dynamic_cast<CEncodeStatusDialog*>(window);
            production && !production->IsBeingDeleted()) {
            working = working || production->isEncoding();
            production->requestAbort();
        }
    }
    // Quit's end only from the main loop itself: ended from a wait inside it, the main loop would go on. A production
    // still being made ready or ended waits too: the window would go from under it with nobody left to stop it.
    wxEventLoopBase* const main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
    if (working || m_projectFileBusy || m_fileAddRunning || m_producing || !main ||
        wxEventLoopBase::GetActive() != main)
        return;
    m_endTimer->Stop();
    closeFromOutside();
}

void CSlideshowMovieEditorFrame::holdUntilProjectWorkEnds(AfterProjectWork after)
{
    m_afterProjectWork = after;
    // The load's wait ends at its Abort, whatever its reads do, and gives back the project the window had, which the
    // question then asks about. A save is let end (its Abort ends it whatever its write does): what it writes is what
    // the question would offer to save.
    if (auto* progress = dynamic_cast<CStatusFrame*>(m_loadProgress.get()))
        progress->requestAbort();
}

bool CSlideshowMovieEditorFrame::confirmLeaveModifiedProject()
{
    if (!m_fileState.isModified())
        return true;
    const int answer =
        wxMessageBox(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.quitmodified.message",
                                      u"The project has unsaved changes. Do you want to save them first?"),
                     kProductName, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (answer == wxYES)
        return saveProject();
    return answer == wxNO;
}

void CSlideshowMovieEditorFrame::onClose(wxCloseEvent& event)
{
    // The question would offer a save while one runs, or leave a load half done: the close waits for the work.
    if (m_projectFileBusy && event.CanVeto()) {
        event.Veto();
        holdUntilProjectWorkEnds(AfterProjectWork::close);
        return;
    }
    if (m_interactiveClose) {
        // As Quit: unsaved changes are offered to be saved first; Cancel or a failed save keeps the window.
        if (event.CanVeto() && !confirmLeaveModifiedProject()) {
            event.Veto();
            return;
        }
        if (m_trackList && m_trackList->getResolver())
            m_trackList->getResolver()->clear();
        event.Skip();
        return;
    }
    finishInteractive();
    if (m_interactiveClose)
        event.Veto();
    else
        event.Skip();
}

void CSlideshowMovieEditorFrame::finishInteractive()
{
    const peru::P<CTrackListBoxVideoItemResolver> resolver =
        m_trackList ? m_trackList->getResolver() : peru::P<CTrackListBoxVideoItemResolver>();
    if (!resolver)
        return;
    resolver->resume();
    Disable();
    const std::int32_t total = resolver->getPendingCount();
    if (total > 0) {
        auto* status = new CKestrelStatusFrame(this);
        status->setTitleAndPump(
            peru::localizeWx(u"med.CSlideshowMovieEditorFrame.ImageProcessingFinish.text1", u"Finishing task"));
        status->Show();
        while (resolver->getPendingCount() > 0) {
            status->setStatusText2(
                mainFrameReplace(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.ImageProcessingFinish.checkstatus",
                                                  u"Checking %FILENAME%"),
                                 wxS("%FILENAME%"), resolver->getCurrentFileName()));
            status->setProgress(total - resolver->getPendingCount(), total);
            for (int i = 0; i < 5; ++i) {
                wxMilliSleep(10);
                if (wxTheApp)
                    wxTheApp->ProcessPendingEvents();
                wxYield();
                if (resolver->getPendingCount() == 0)
                    break;
            }
            if (status->isAbortRequested()) {
                // The close is refused: the window stays usable.
                m_interactiveClose = true;
                status->Destroy();
                Enable();
                return;
            }
        }
        status->Destroy();
    }
    // The last thumbnail can be counted before its worker has let go of the queue. The worker's end brings the
    // list of pictures that could not be read, which is told before the window goes; a worker held up in a reader
    // for more than about ten seconds is not waited for.
    for (int wait = 0; wait < 1000 && resolver->hasWorker(); ++wait) {
        wxMilliSleep(10);
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
    }
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

void CSlideshowMovieEditorFrame::onUpdateClipCommands(wxUpdateUIEvent& event)
{
    event.Enable(m_trackList && m_trackList->isSingleVideoClipSelected());
}

void CSlideshowMovieEditorFrame::onUpdateNeedsItems(wxUpdateUIEvent& event)
{
    event.Enable(m_trackList && m_trackList->hasItems());
}

void CSlideshowMovieEditorFrame::onUpdateEditMovie(wxUpdateUIEvent& event)
{
    bool enable = false;
    if (m_trackList) {
        const auto& selection = m_trackList->getSelection();
        enable = selection.size() == 1 && !dynamic_cast<CTrackListBoxPictureItem*>(selection.front().get());
    }
    event.Enable(enable);
}

void CSlideshowMovieEditorFrame::onUpdateDelete(wxUpdateUIEvent& event)
{
    // A video item is a picture or a clip, the kinds the main row holds.
    bool enable = false;
    if (m_trackList)
        for (const auto& item : m_trackList->getSelection())
            if (dynamic_cast<CTrackListBoxVideoItem*>(item.get()) ||
                dynamic_cast<CTrackListBoxSubtitleItem*>(item.get()) ||
                dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(item.get()) ||
                dynamic_cast<CTrackListBoxCreditsItem*>(item.get()))
                enable = true;
    event.Enable(enable);
}

void CSlideshowMovieEditorFrame::onUpdateReadOnly(wxUpdateUIEvent&)
{
    if (graphics::components::CEditor* editor = getClipEditorEditor())
        editor->SetReadOnly(!(m_trackList && m_trackList->hasItems()));
}

void CSlideshowMovieEditorFrame::restoreGeometry()
{
    if (!m_application)
        return;
    // The numbers come from the settings file, which anyone may have edited: the window is held to the screen it
    // shows on, the one at the remembered position or else its own.
    const auto size = m_application->getLastWindowSize();
    const auto position = m_application->getLastWindowPosition();
    const bool placed = position.first > 0 && position.second > 0;
    const wxRect area =
        placed ? peru::displayAreaAt(wxPoint(position.first, position.second)) : peru::displayAreaOf(*this);
    const bool sized = size.first > 0 && size.second > 0;
    // The remembered size is the client area's, as stored: the window manager's frame around it is known only once
    // the manager has framed the window, and the toolkit then keeps the client area's size. The whole window, with
    // what the toolkit knows of the frame so far, is held to the screen.
    if (sized) {
        const wxSize around = GetSize() - GetClientSize();
        const wxSize client = peru::fitSizeInto(wxSize(size.first, size.second), area);
        SetClientSize(peru::fitSizeInto(client + around, area) - around);
    }
    // A window grown to the screen moves onto it as well, wherever it stood.
    if (placed || sized)
        Move(peru::fitRectInto(wxRect(placed ? wxPoint(position.first, position.second) : GetPosition(), GetSize()),
                               area)
                 .GetPosition());
    if (m_application->getWindowMaximized())
        Maximize(true);
    const std::int32_t sash = m_application->getLastSashPosition();
    if (auto* splitter = wxDynamicCast(mainFrameFindWindow(this, "MainSplitter"), wxSplitterWindow);
        splitter && sash > 0) {
        const int extent = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? area.width : area.height;
        splitter->SetSashPosition(std::min<int>(sash, extent), true);
    }
}

void CSlideshowMovieEditorFrame::storeGeometry()
{
    if (!m_application)
        return;
    const wxPoint position = GetPosition();
    // The client area's size: the whole window's would grow by the manager's frame at every start.
    const wxSize size = GetClientSize();
    m_application->setLastWindowPosition(position.x, position.y);
    m_application->setLastWindowSize(size.x, size.y);
    m_application->setWindowMaximized(IsMaximized());
    if (auto* splitter = wxDynamicCast(mainFrameFindWindow(this, "MainSplitter"), wxSplitterWindow))
        m_application->setLastSashPosition(splitter->GetSashPosition());
}

bool CSlideshowMovieEditorFrame::hasAnyExtension(const wxArrayString& extensions, const wxString& name)
{
    const wxString lower = name.Lower();
    for (const wxString& extension : extensions)
        if (lower.EndsWith(extension))
            return true;
    return false;
}

bool CSlideshowMovieEditorFrame::anyHasExtension(const wxArrayString& names, const wxArrayString& extensions)
{
    for (const wxString& name : names)
        if (hasAnyExtension(extensions, name))
            return true;
    return false;
}

// Listener operations.

void CSlideshowMovieEditorFrame::onTimeSelected(CDynamicRowListBox* list, double time, int)
{
    if (m_trackList && (list->isInDoubleClick() || m_trackList->isMouseOverRuler()))
        selectTime(time, true);
}

void CSlideshowMovieEditorFrame::onEditorElementAdded(graphics::CGraphicElement*) {}
void CSlideshowMovieEditorFrame::onEditorAfterOperation(graphics::components::COperation* operation, bool isUndo,
                                                        bool isRedo)
{
    // A step the clip editor has just done joins the window's history as its newest, within reach whatever the
    // editor shows next.
    graphics::components::CEditor* editor = getClipEditorEditor();
    const bool kept = operation && !isUndo && !isRedo && editor && editor->GetUndoOperation().get() == operation;
    // Told before the step is kept, so that the change is the step's. An operation that did nothing is no change.
    if (operation && (kept || isUndo || isRedo))
        tellTitlesEdited(*operation);
    if (kept)
        m_history->record(peru::adoptPtr(new CClipEditorStep(*this, editor->GetUndoOperation())));
    if (m_trackList)
        m_trackList->Refresh();
}
void CSlideshowMovieEditorFrame::onEditorEditElement(peru::P<graphics::components::COperation>&,
                                                     graphics::CGraphicElement*, bool&)
{}
void CSlideshowMovieEditorFrame::onEditorBuildInsertMenu(wxMenu*) {}

void CSlideshowMovieEditorFrame::onEditorBuildSelectionMenu(wxMenu* menu)
{
    auto* item =
        new wxMenuItem(menu, kEditElementId,
                       peru::localizeWx(u"med.CSlideshowMovieEditorFrame.editelementmenu", u"Change display duration"));
    if (const peru::P<CSkinManager>& skins = getSkinManager())
        item->SetBitmap(*skins->getBitmap(wxS("16x16_edit_graphical_element.png"))->getBitmap());
    menu->Append(item);
    menu->AppendSeparator();
}

void CSlideshowMovieEditorFrame::onEditorSelectionChanged() {}
void CSlideshowMovieEditorFrame::onEditorImageFileChosen(int, const wxFileName&) {}
void CSlideshowMovieEditorFrame::onDragStarted(CDynamicRowListBox*, int, int) {}
void CSlideshowMovieEditorFrame::onDragMoved(CDynamicRowListBox*, int, int) {}

void CSlideshowMovieEditorFrame::onDragEnded(CDynamicRowListBox*, int, int, int)
{
    refreshClipEditor(false);
    selectTime(m_clipEditor ? m_clipEditor->getPosition() : 0.0, false);
}

void CSlideshowMovieEditorFrame::onFinish(double)
{
    if (m_trackList && m_clipEditor)
        m_trackList->setMarker(CTrackListBox::kEditMarker, m_clipEditor->getPosition());
    m_cutSearchStatus.clear();
    restartAutosaveTimer();
}

void CSlideshowMovieEditorFrame::onItemSelected(CDynamicRowListBox*, CDynamicRowListBoxRowItem* item)
{
    // The refresh selects what lies at the clip editor's time; the list keeps what the user chose.
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> chosen =
        m_trackList ? m_trackList->getSelection() : std::vector<peru::P<CDynamicRowListBoxRowItem>>();
    // The picture or clip the user picks is the one the clip editor shows and its commands (rotate, Ken Burns)
    // work on: the edit marker moves to its middle, unless the clip editor shows it already.
    const bool keepTime = dynamic_cast<CTrackListBoxVideoClipItem*>(item) != nullptr;
    bool moved = false;
    if (m_trackList && m_clipEditor && dynamic_cast<CTrackListBoxVideoItem*>(item)) {
        const std::vector<peru::P<CDynamicRowListBoxRowItem>> shown =
            m_trackList->getItemsAt(m_clipEditor->getPosition());
        moved = shown.empty() || shown.front().get() != item;
    }
    if (moved) {
        selectTime((item->getStart() + item->getEnd()) / 2, true);
        if (keepTime)
            fitTitlesTo(m_trackList->getTotalLength());
    } else {
        refreshClipEditor(keepTime);
    }
    if (m_trackList)
        m_trackList->setSelection(chosen);
}

void CSlideshowMovieEditorFrame::onItemRemoved(CDynamicRowListBox*, CDynamicRowListBoxRowItem* item)
{
    if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item))
        forgetRemovedSubtitle(subtitle);
    if (!m_clipEditor)
        return;
    std::vector<peru::P<CTrackListBoxCommonItem>> items = m_clipEditor->getItems();
    const auto end = std::remove_if(items.begin(), items.end(), [item](const peru::P<CTrackListBoxCommonItem>& shown) {
        return static_cast<CDynamicRowListBoxRowItem*>(shown.get()) == item;
    });
    if (end != items.end()) {
        items.erase(end, items.end());
        m_clipEditor->setItems(items);
    }
}

void CSlideshowMovieEditorFrame::onResizeStarted(CDynamicRowListBox*, int, int) {}

void CSlideshowMovieEditorFrame::onResizeEnded(CDynamicRowListBox*, int, int, int)
{
    selectTime(m_clipEditor ? m_clipEditor->getPosition() : 0.0, true);
}

void CSlideshowMovieEditorFrame::onEmptyClick(CTrackListBox*)
{
    addFiles(-1);
}

void CSlideshowMovieEditorFrame::contextItemPasted(CDynamicRowListBoxRowItem*) {}

} // namespace med

#pragma once
// The main window's base: layout, menus, status bar, commands, keys, timers, geometry and closing, plus the
// program commands of the Settings and Help menus. The slideshow window derives from it and supplies the
// project-specific operations.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/production/credits_wizard.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/files/project_file_store.h"
#include "app/project/files/project_file_write.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/show/show_history.h"
#include "framework/core/object/object.h"
#include "framework/core/toolkit/close_stand_in.h"
#include "framework/platform/file_presence.h"
#include "framework/platform/icon.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/modal_frame.h"

class wxListEvent;

class wxMenu;
class wxMenuItem;
class wxStatusBar;
class wxToolBar;
class wxDropFilesEvent;

namespace peru {
struct ISignal;
}

namespace kestrel {
struct IDecoderProgress;
}

namespace zvk_manager2 {
class CZvkInetManager;
}

// Producing, the preview link and the clip editor's time.
struct nvx_context;
namespace graphics {
class TEffectGraphicsContext;
}
namespace brm::discmenuxml {
class CContent;
}
namespace kestrel::wx::preview {
class CwxPreviewPanel;
class CVideoPlayerPreviewPanel;
struct IWXMoviePlayerListener;
} // namespace kestrel::wx::preview

namespace med {

namespace theme {
class CTheme;
}
class CCreditsWizardResult;
class CTrackListBoxVideoTransitionItem;
class CMovieEditorApp;
class CMusicManager;
struct ITracklistWriter;
// Producing, the preview link and the clip editor's time.
class CEncodeWizard;
struct ProduceChoice;

class CSlideshowMovieEditorFrame : public graphics::components::CModalFrame,
                                   public IDynamicRowListBoxSelectTimeListener,
                                   public IVideoEditorPanelEditorListenerBridge,
                                   public IDynamicRowListBoxDragListener,
                                   public IVideoCutDetectorFinishListener,
                                   public ITracklistBoxMenuListener,
                                   public IDynamicRowItemChangeListener,
                                   public IDynamicRowListBoxResizeListener,
                                   public ITrackListBoxEmptyClickListener,
                                   public ICreditsWizardImagePreviewListener,
                                   public graphics::components::IHistoryKeeper,
                                   private IShowListener
{
public:
    // ---- Construction, layout and closing ----
    enum Id : int {
        kPreviewStatusTimerId = 6200,
        kAutosaveTimerId = 6201,
        kNewTextId = 6203,
        kNewImageId = 6204,
        kNewShapeId = 6205,
        kRotateLeftId = 6212,
        kRotateRightId = 6213,
        kGraphicsAdapterId = 6217,
        kHelpContentsId = 6218,
        kNewProjectId = 6226,
        kLoadProjectId = 6227,
        kSaveProjectId = 6228,
        kSaveProjectAsId = 6229,
        kProduceId = 6232,
        kOnlineItemFirstId = 6264,
        kOnlineItemLastId = 6364,
        kSelectLanguageId = 6466,
        kProblemReportId = 6467,
        kAboutId = 6468,
        kCommonSettingsId = 6472,
        kEditElementId = 6479,
    };
    static constexpr int kPreviewStatusFirstDelay = 10000;
    static constexpr int kPreviewStatusPeriod = 500;
    static const wxString kProductName;
    static const wxString kVersionText;

    // Loads the layout and builds the window. Throws med::CError code 3 when the plug-ins cannot be loaded.
    explicit CSlideshowMovieEditorFrame(wxWindow* parent);
    ~CSlideshowMovieEditorFrame() override;

    bool ProcessEvent(wxEvent& event) override;

    virtual void initFrame();
    virtual void updateTitle() = 0;
    // Construction steps: the preview panel and the theme lists.
    void createPreview();
    void createThemeLists();
    // Applies the remembered window geometry; the start-up calls it after showing the frame.
    void restoreGeometry();
    void storeGeometry();
    // Quit and the online-services library's close request: asks about unsaved changes, then ends the program. Not
    // offered while a modal dialog is up. A load under way stops first, as at its Abort, and a save ends first.
    void closeFromOutside();
    // The end asked from outside the program (a signal): it ends as Quit does, without the question. Modal runs end
    // as Cancel, and one that comes meanwhile at once; a load, an add of files or a production stops as at its
    // Abort; a save is given a moment before it is stopped, and the old file stays whole then. A changed project is
    // kept in the autosave, which the next start offers.
    void endWithoutQuestion();
    // The end kept the autosave for the next start.
    bool keepsAutosave() const { return m_autosaveKept; }
    // An end without question was asked: a production made ready now stops before its encode starts.
    bool isEndAsked() const { return static_cast<bool>(m_endAnswers); }
    // Why the program ended on its own, for the start-up's error dialog; empty otherwise.
    const wxString& getExitErrorText() const { return m_exitErrorText; }
    bool isInteractiveClose() const { return m_interactiveClose; }
    wxToolBar* getToolBar() const { return m_toolBar; }
    wxStatusBar* getStatusBarWindow() const { return m_statusBar; }
    const wxTimer* getPreviewStatusTimer() const { return m_previewStatusTimer.get(); }
    // Seconds as total minutes and two-digit seconds.
    static wxString formatStatusTime(double seconds);

    // ---- The project and its files ----
    // The project of the text becomes the window's. One that throws (Abort: CProjectLoadCancelled) leaves the
    // project the window had as it was, with its history.
    virtual void loadState(const wxString& text, bool showProgress) = 0;
    // The project file read as loadState reads a text. A frame that can reads the file on its load thread, with the
    // load's progress; here the file is read as text and handed to loadState.
    virtual void loadStateFromFile(const wxString& path, bool showProgress);
    virtual void saveState(wxString& text, bool showProgress) = 0;
    // The project as saveState writes it, as the file's bytes (UTF-8), which Save and the autosave write. A frame that
    // can prints them without the text in between; here they are saveState's text.
    virtual void saveStateBytes(std::string& bytes, bool showProgress);
    // What Save and the autosave write, taken on the window's thread and printed on the write's own. A frame that
    // can hands a snapshot of its show; here it is saveStateBytes' bytes.
    virtual peru::P<IProjectWriteSource> takeProjectWriteSource();
    // How long each slice of copying the show for Save and the autosave takes of the window's time at most; none
    // takes the fewest items a slice takes.
    virtual std::chrono::steady_clock::duration projectTakingSlice() const;
    // A frame with a show of its own takes it a slice at a time between the window's events (a long show's copy held
    // the window for most of a second): the snapshot begun here is made whole before takeProjectWriteSource is asked,
    // which then hands it (takeWholeSnapshot). Null where takeProjectWriteSource takes the project at once. Its items
    // are copied into the room given.
    virtual peru::P<CShowProjectSnapshot> beginProjectSnapshot(CShowSnapshotRoom) { return nullptr; }
    // The room of such a snapshot of the show as it stands, made on a thread of its own (done as there); null where
    // beginProjectSnapshot gives none.
    virtual peru::P<CSnapshotRoomMaking> makeProjectSnapshotRoom(std::function<void()>) { return nullptr; }
    // The snapshot begun by beginProjectSnapshot, once whole; null otherwise. Handed over once.
    peru::P<CShowProjectSnapshot> takeWholeSnapshot() { return std::move(m_wholeSnapshot); }
    virtual wxString getProjectFileDescription() = 0;
    virtual wxString getProjectFileExtension() = 0;
    virtual void newProject();
    // The new project's closing question; Yes starts the add-files command.
    virtual void promptAddFiles();
    virtual bool confirmFinish() = 0;
    virtual wxString getNewProjectMessage() = 0;
    // "Modified" follows the project: the project is modified unless the window's history stands where it stood when
    // the project file was last written or read (every step of the history kept, undone or redone, the clip editor's
    // on the titles too, moves it, and so does every change of the list's show outside a step but what the program
    // found of its files).
    void markModified();
    // Where the project stands, as a save takes it for writing.
    CShowHistory::Place getProjectPlace() { return m_history ? m_history->markPlace() : CShowHistory::Place(); }
    // A save wrote the file with the project as it stood at the place: "*" goes unless it changed since.
    void projectWrittenAt(const wxFileName& file, const CShowHistory::Place& place);
    bool isModified() const { return m_fileState.isModified(); }
    bool isModifiedSinceAutosave() const { return m_fileState.isModifiedSinceAutosave(); }
    const wxFileName& getProjectFile() const { return m_fileState.getProjectFile(); }
    // Whether file is there, asked off the window's thread and waited for no longer than a moment (the project may lie
    // on a hung network share); the last answer, else whenUnknown, when none came. A late answer updates the title.
    bool projectFileExists(const wxFileName& file, bool whenUnknown);
    void setProjectFile(const wxFileName& file) { m_fileState.setProjectFile(file); }
    // Writes the project into the file on a thread of its own, with the "Saving project" progress and its Abort,
    // the window disabled but answering; false, with the error shown, when it cannot be written or was stopped. The
    // old file stays as it was then, and the project stays modified.
    bool saveProjectFile(const wxFileName& file);
    // The box that says the project could not be saved to target, and why.
    void showSaveError(const wxString& target, const wxString& reason);
    // Save: to the project file when it exists, else Save as, after saying why when the project file is a link that
    // leads nowhere. False when cancelled or failed.
    bool saveProject();
    bool saveProjectAs();
    // The question before a modified project is left: true when the caller may go on (saved or discarded).
    bool confirmLeaveModifiedProject();
    // The opening step after the frame is shown: the autosave offer, a project named at start-up, else the
    // new-project wizard (wizardMode 0: its first page, else its new-project page). False only for a cancelled
    // wizard without the autosave offer.
    bool openInitialProject(bool offerAutosave, int wizardMode, const wxString& path);
    // Reads the file through loadState; true when it loaded. Errors are shown; the window stays usable.
    bool loadProjectFile(const wxFileName& file, bool showProgress, bool fromAutosave = false);
    // Load: asks about unsaved changes, then the file to open.
    void loadProject();
    // A load or save is running (its worker is being waited for).
    bool isProjectFileBusy() const { return m_projectFileBusy; }
    wxString getProjectFileWildcard();
    // The autosave timer's turn: writes the autosave file when the project changed since the last one.
    void autosave();
    // An autosave is being written on its thread, or its end is not yet taken in, or the show is still being taken
    // for it.
    bool isAutosaveWriting() const { return m_autosaveWrite || m_autosaveTaking || m_autosaveRoom; }
    void restartAutosaveTimer();
    void stopAutosaveTimer();
    // Autosave timer state, for the commands that restart it.
    bool isAutosaveTimerRunning() const { return m_autosaveTimer && m_autosaveTimer->IsRunning(); }

    // Adding media files: the add run shared by the open dialog and dropped files, one file's item, wildcards.
    class CFileAddRun;
    virtual void getAcceptedMediaKinds(bool& videos, bool& pictures) = 0;
    virtual void addFiles(double time);
    // Called on the GUI thread, once per file of a run; true when the file counts as added. A file that is no
    // picture comes with what the run's thread measured of it (nothing where the window takes no clips).
    virtual bool addFile(const wxString& path, const wxArrayString& pictureExtensions,
                         const wxArrayString& videoExtensions, double pictureDuration, double position,
                         const CVideoClipMeasure& clip);
    // The files are taken, in natural order by name as the gathering leaves them.
    void runFileAdd(wxArrayString& files, const wxArrayString& pictureExtensions, const wxArrayString& videoExtensions,
                    double pictureDuration, double start);
    // Files dropped on the track list window, at a point of its client area.
    void dropFilesOnTrackList(const wxArrayString& paths, const wxPoint& trackListPoint);
    bool isAddingFiles() const { return m_fileAddRunning; }
    static bool hasAnyExtension(const wxArrayString& extensions, const wxString& name);
    static bool anyHasExtension(const wxArrayString& names, const wxArrayString& extensions);

    // ---- The track list ----
    virtual void selectTime(double time, bool flag);
    virtual void handleArrowKey(int keyCode) = 0;
    virtual double getPictureDuration() = 0;
    virtual double getTransitionDuration() = 0;
    virtual void setEmptyTrackListHint() = 0;
    virtual void layoutTrackList() = 0;
    CSlideshowTrackListBox* getTrackList() const { return m_trackList; }
    int getZoomIndex() const { return m_zoomIndex; }
    const peru::P<CMusicManager>& getMusicManager() const { return m_musicManager; }
    void updateItemCountStatus();
    void updatePositionStatus();
    void rotateShownPicture(double delta);
    // Wrapped into (-pi, pi] and snapped to 0, pi/2 and pi within 0.1.
    static double nextRotation(double rotation, double delta);
    // Delete of the key, the button and the track list's menu: the selected items go, and the item count and the
    // clip editor follow.
    void deleteTrackListSelection();
    // Ctrl+Z and Ctrl+Y, and the clip editor's undo and redo: the newest step of the window's one history (the
    // track list's edits and the clip editor's steps on the titles) is taken back or done again. False when there
    // was none that applies.
    bool undoLastEdit();
    bool redoLastEdit();
    // The clip editor's undo and redo take the window's steps.
    bool GetStep(bool redo, wxString& name) override;
    void TakeStep(bool redo) override;
    void onTimeSelected(CDynamicRowListBox* list, double time, int button) override;
    void onDragStarted(CDynamicRowListBox* list, int row, int index) override;
    void onDragMoved(CDynamicRowListBox* list, int row, int index) override;
    void onDragEnded(CDynamicRowListBox* list, int row, int index, int x) override;
    void onFinish(double time) override;
    void onItemSelected(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) override;
    void onItemRemoved(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) override;
    void onResizeStarted(CDynamicRowListBox* list, int row, int index) override;
    void onResizeEnded(CDynamicRowListBox* list, int row, int index, int x) override;
    void onEmptyClick(CTrackListBox* trackList) override;
    void contextItemPasted(CDynamicRowListBoxRowItem* item) override;

    // Themes, credits, overlay edits and the transition of an item.
    static constexpr int kThemeListId = 6214;
    static constexpr int kMoreThemesLinkId = 6473;
    void onThemeActivated(wxListEvent& event);
    // The credits wizard's view of the show: its length, and (in frames that can draw it) its picture at a time.
    double getMovieLength() override;
    wxBitmap* getPreviewImage(double seconds, const peru::P<CPreviewPictureReads>& reads) override;
    // The "CreditsButton" command: true when credits were added.
    virtual bool addCredits();
    // Puts finished credits beside those at the beginning and the end, replacing those at their own place and
    // fitting transparent ones to the show. False, with the error shown and nothing changed, when they cannot
    // be added.
    bool placeCredits(const peru::P<CCreditsWizardResult>& credits);
    // Brings the subtitle items in line with an overlay operation about to be done, undone or redone; never
    // vetoes it. The theme is the one applied by the operation's enclosing theme step, if any.
    bool onOverlayOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo,
                            const peru::P<theme::CTheme>& theme);
    // The titles whose documents an overlay operation just changed, done, undone or redone, are told to the show as
    // changed (the preview, the count and the autosave follow): the owners of its elements, or where it names none
    // (new elements of a group), every title the clip editor shows.
    void tellTitlesEdited(const graphics::components::COperation& operation);
    void editTransitionOfItem(CTrackListBoxVideoTransitionItem* item);
    // The box shown when a theme is activated on an empty track list.
    virtual void getThemeNotPossibleTexts(wxString& title, wxString& text);
    const std::vector<wxListCtrl*>& getThemeLists() const { return m_themeLists; }

    // ---- The preview and the clip editor ----
    static constexpr int kStepFramesFirstId = 6206;
    static constexpr int kSearchPreviousCutId = 6210;
    static constexpr int kSearchNextCutId = 6211;
    CVideoEditorPanel* getClipEditor() const { return m_clipEditor; }
    void refreshClipEditor(bool keepTime);
    // The titles cut at the time and the overlay credits fitted to the show, as a step.
    void fitTitlesTo(double time);
    // The number of thumbnails still to come.
    std::int32_t updatePreviewStatus();
    // A thumbnail job was queued: the status follows it again.
    void followPreviewWork();
    // The preview's play request: true when playing started.
    bool onPreviewPlayRequest(kestrel::wx::preview::CwxPreviewPanel* panel);
    kestrel::wx::preview::CVideoPlayerPreviewPanel* getPreviewPanel() const { return m_previewPanel; }
    // The preview picture's size for the application's aspect ratio.
    static wxSize previewPictureSize(std::int32_t aspectRatioKind);
    // Gives the preview's place the show's shape at the largest size the top area allows; with `layout` the area is
    // laid out again (a size event lays it out itself).
    void fitPreviewToShow(bool layout);
    // Gives the main splitter's panes the least heights their content needs.
    void keepSplitterPanesWhole();
    // Draws the pictures of dialogs (the credits wizard's module thumbnails) in idle time, one at a time, so that
    // the dialogs open without drawing them.
    void prepareDialogPicturesWhenIdle();
    // Steps a shown video clip by frames.
    void stepFrames(int count);
    const wxString& getCutSearchStatus() const { return m_cutSearchStatus; }
    // Fills the part of outer that lies outside inner with the context's brush.
    static void fillOutsideRect(graphics::TEffectGraphicsContext& context, const wxRect& outer, const wxRect& inner);
    void paintEditor(graphics::components::IView* view, graphics::CPaintContext& context) override;
    void onEditorElementAdded(graphics::CGraphicElement* element) override;
    bool onEditorBeforeOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) override;
    void onEditorAfterOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) override;
    void onEditorEditElement(peru::P<graphics::components::COperation>& out, graphics::CGraphicElement* element,
                             bool& handled) override;
    void onEditorBuildInsertMenu(wxMenu* menu) override;
    void onEditorBuildSelectionMenu(wxMenu* menu) override;
    void onEditorSelectionChanged() override;
    void onEditorImageFileChosen(int kind, const wxFileName& folder) override;

    // ---- Producing ----
    static constexpr int kProduceFirstId = 6232;
    static constexpr int kProduceLastId = 6235;
    // Runs a production of the kind (0..3, handed to the production wizard) from the wizard to the finished
    // dialog through the production controller. Errors other than the encode's are logged and shown; the window
    // goes on.
    void produce(int kind);
    virtual peru::P<ITracklistWriter> createTracklistWriter() = 0;
    virtual bool isGlobalFadeInOut() = 0;
    // The video and the audio render description of the project, as the writers give their text.
    virtual void writeRenderDescriptions(wxString& video, wxString& audio);
    // One render description of the whole show, written from the list's show: its tracks, its music and, when the
    // show fades in and out, the two global fades on track 100.
    void getRenderDescriptionText(wxString& text);
    // The production wizard for the kind; null when there is none.
    virtual CEncodeWizard* createEncodeWizard(int kind);
    // Runs the wizard and reads its answers; false when it was cancelled.
    virtual bool runProduceWizard(int kind, ProduceChoice& choice);
    // Loads one plug-in module into the production's media-graph context; a failure shows when the builder is
    // made.
    virtual void loadProduceModule(nvx_context* context, const std::string& name);
    // Hands the disc content to the burn run; its answer.
    virtual bool burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content,
                          const wxString& label, bool bluray);
    wxMenuItem* getProduceMenuItem() const { return m_produceMenuItem; }

    // ---- Menus and help ----
    virtual void getMenuTexts(std::map<wxString, wxString>& texts) = 0;
    void createMenuBar();
    void appendOnlineServicesMenuItem(wxMenu* menu, int itemId, const wxString& text,
                                      const peru::P<peru::IIcon>& image);

protected:
    // ---- Construction, layout and closing ----
    // Hides the frame and ends the main loop.
    void endApplication();
    virtual void exitMainLoop();
    void onFinishButton(wxCommandEvent& event);
    void onLibraryCancelButton(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    // Runs the menu entry whose key the event is; whether one has it.
    bool runMenuKey(const wxKeyEvent& event);
    // The menu entry whose key the event is, else null.
    wxMenuItem* menuItemOfKey(const wxKeyEvent& event);
    // Quit while a load or save holds the window: the load stops as at its Abort, a save ends; then the request goes
    // on with the project the window has.
    enum class AfterProjectWork { nothing, quit, close };
    void holdUntilProjectWorkEnds(AfterProjectWork after);
    void onKeyDown(wxKeyEvent& event);
    void onTimer(wxTimerEvent& event);
    void onClose(wxCloseEvent& event);
    void onUpdateReadOnly(wxUpdateUIEvent& event);

    // ---- The project and its files ----
    void onNewProject(wxCommandEvent& event);
    void onSaveProject(wxCommandEvent& event);
    void onSaveProjectAs(wxCommandEvent& event);
    void onLoadProject(wxCommandEvent& event);
    void clearModified() { m_fileState.clearModified(); }
    // A load gave the window another project: the steps of the one that went are no steps of it.
    void clearHistory()
    {
        if (m_history)
            m_history->clear();
    }
    // Marks a load or save as running; false when one already runs.
    bool beginProjectFileWork();
    // A Quit that came meanwhile follows.
    void endProjectFileWork();
    // The progress of the load under way, which Quit stops as its Abort does; null when none.
    void setLoadProgress(wxWindow* progress) { m_loadProgress = progress; }
    // Holds that mark for its lifetime; CError 16 when another load or save runs.
    class ProjectFileWork
    {
    public:
        explicit ProjectFileWork(CSlideshowMovieEditorFrame& frame);
        ~ProjectFileWork() { m_frame.endProjectFileWork(); }
        ProjectFileWork(const ProjectFileWork&) = delete;
        ProjectFileWork& operator=(const ProjectFileWork&) = delete;

    private:
        CSlideshowMovieEditorFrame& m_frame;
    };
    // While a load hands the window the project it read, the show's changes are the file's, not the user's: the load
    // tells whether the project is changed once it is in.
    void setProjectArriving(bool arriving) { m_projectArriving = arriving; }
    // loadState tells whether the text was read completely, and whether it left out of the project what the file
    // holds.
    void noteProjectLoadResult(bool succeeded, bool leftOut = false)
    {
        m_projectLoadSucceeded = succeeded;
        m_projectLoadLeftOut = leftOut;
    }
    // The file loadProjectFile is reading, for loadState's error box; empty for other loads.
    const wxString& getLoadingProjectFile() const { return m_loadingProjectFile; }
    // Adding media files.
    void onAddFilesButton(wxCommandEvent& event);
    void onDropFiles(wxDropFilesEvent& event);
    void installFileDropTarget();
    void dropFiles(const wxArrayString& paths, double time);
    // The files of the paths (folders opened) that carry one of the extensions, gathered off the window's thread, with
    // a progress once it takes a while; false at Abort or Quit, or while a load or save runs. A name that does not
    // answer in time is left out and told.
    bool gatherFilesToAdd(const wxArrayString& paths, const wxArrayString& extensions, wxArrayString& files);

    // ---- The track list ----
    // The frame's track list; its Delete (key and context menu) runs deleteTrackListSelection.
    void setTrackList(CSlideshowTrackListBox* list);
    void setZoomTable(const std::vector<double>& table, int index);
    void onDeleteButton(wxCommandEvent& event);
    void onRotateButton(wxCommandEvent& event);
    void onZoom(wxCommandEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onUpdateNeedsItems(wxUpdateUIEvent& event);
    void onUpdateDelete(wxUpdateUIEvent& event);

    // ---- The preview and the clip editor ----
    void setClipEditor(CVideoEditorPanel* panel);
    graphics::components::CEditor* getClipEditorEditor() const;
    void onNewElementButton(wxCommandEvent& event);
    void onUpdateClipCommands(wxUpdateUIEvent& event);
    void onUpdateEditMovie(wxUpdateUIEvent& event);
    void onStepFramesButton(wxCommandEvent& event);
    void onSearchCutButton(wxCommandEvent& event);

    // ---- Producing ----
    void onProduceCommand(wxCommandEvent& event);
    // The box telling that nothing on the system could open the file or folder.
    void tellNotOpened(const wxString& path);
    // What the user chose in the finished dialog.
    void runFinishedAction(std::int32_t action, const wxString& target, const wxString& uploadedAddress);

    // ---- Menus and help ----
    void onHelpContents(wxCommandEvent& event);
    void onSelectLanguage(wxCommandEvent& event);
    void onSendProblemReport(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onOnlineServicesMenu(wxCommandEvent& event);

private:
    // Construction, layout and closing.
    void buildLayout(wxWindow* parent);
    void handleResolverFinished();
    // Pictures whose file went away since they were added go as the thumbnail check lets go of unreadable ones,
    // and are named; they would play black.
    void dropPicturesGone();
    void handleGraphicsAdapter();
    bool forwardToEditors(wxEvent& event);
    void forwardToTrackList(wxEvent& event);
    void finishInteractive();
    // The track list: a subtitle item left it, so its overlay elements leave the clip editor.
    void forgetRemovedSubtitle(CTrackListBoxSubtitleItem* subtitle);
    // Themes and credits.
    void onCreditsButton(wxCommandEvent& event);
    void onPrepareDialogPictures(wxIdleEvent& event);
    // Producing: both branches run in the production controller.
    void produceFile(const ProduceChoice& choice);
    void produceDisc(const ProduceChoice& choice);
    // Menus and help.
    void writeProblemReportLog();

    CVideoEditorPanel* m_clipEditor = nullptr;
    CSlideshowTrackListBox* m_trackList = nullptr;
    wxMenuItem* m_produceMenuItem = nullptr;
    // The project file and the two modified flags, with their rules.
    CProjectFileState m_fileState;
    peru::CFilePresence m_projectFilePresence{[this] { CallAfter(&CSlideshowMovieEditorFrame::updateTitle); }};
    wxString m_cutSearchStatus;
    bool m_interactiveClose = true;
    std::int32_t m_zoomIndex = 0;
    std::vector<double> m_zoomTable;
    wxToolBar* m_toolBar = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    peru::P<CMusicManager> m_musicManager;
    peru::P<CMovieEditorApp> m_application;
    std::unique_ptr<wxTimer> m_autosaveTimer;
    bool m_firstPreviewTick = true;
    std::unique_ptr<wxTimer> m_previewStatusTimer;
    std::vector<wxListCtrl*> m_themeLists;
    graphics::components::CCommandEventForwarder m_forwarder;
    wxWindow* m_creditsWizard = nullptr;
    wxString m_exitErrorText;
    // The subtitle row's order before each front or back step, by step, for its undo.
    std::map<const graphics::components::COperation*, std::vector<peru::P<CTrackListBoxSubtitleItem>>>
        m_subtitleOrderBeforeStep;
    // The window no longer works on the list's history: its steps go, and its listener.
    void leaveHistory();
    // The history of the track list's show (the list's own): its edits and the clip editor's steps, in the order made.
    CShowHistory* m_history = nullptr;
    // A step of the clip editor in the window's history: undone and redone on the titles whatever the editor shows.
    class CClipEditorStep : public CShowOutsideStep
    {
    public:
        CClipEditorStep(CSlideshowMovieEditorFrame& frame, const peru::P<graphics::components::COperation>& operation);
        void undo() override;
        void redo() override;

    private:
        CSlideshowMovieEditorFrame& m_frame;
        peru::P<graphics::components::COperation> m_operation;
    };
    void takeClipEditorStep(graphics::components::COperation& operation, bool redo);
    bool takeHistoryStep(bool redo);
    // After a track-list step was taken back or redone: the count and the clip editor; the layout takes the
    // settings the step put back.
    void afterTrackListHistoryStep();
    // Every change of the list's show but what the program found of its files moves the project away from the file,
    // or back to it.
    void showChanged(const CShowChange& change) override;
    // "*" as the history's place says.
    void followProjectPlace();
    // The status bar's count and length follow the show, and the preview stops playing a show that changed since.
    void followShow();
    bool m_viewsFollowShow = false;
    // The show's project edit count when the preview took its description.
    std::uint64_t m_playedEditCount = 0;
    // Where the history stood when the project file last held the project; none when it holds another (a restored
    // autosave, a load that broke).
    std::optional<CShowHistory::Place> m_writtenPlace;
    peru::P<CShow> m_listenedShow;
    // Project files.
    bool m_projectFileBusy = false;
    // A window manager's close of the window while a load or save holds it is held until the work is done.
    std::unique_ptr<peru::CCloseStandIn> m_closeStandIn;
    wxWeakRef<wxWindow> m_loadProgress;
    // What the user asked for while a load or save held the window, carried out once it is done and no box its end
    // shows (an error, the files a load left out) is up any more.
    AfterProjectWork m_afterProjectWork = AfterProjectWork::nothing;
    struct AfterDialogs;
    std::shared_ptr<AfterDialogs> m_afterDialogs;
    void carryOutAfterProjectWork();
    bool m_projectLoadSucceeded = false;
    // The autosave being written, and the link its thread tells its end through (cut when the window goes).
    struct AutosaveLink;
    peru::P<CProjectFileWrite> m_autosaveWrite;
    std::shared_ptr<AutosaveLink> m_autosaveLink;
    // The autosave's end taken in: a failure is logged and its change waits for the next turn.
    void settleAutosave();
    // The window goes: an autosave still being written is stopped and, for a moment, waited for, so that it never
    // comes back after the end deletes it.
    void endAutosaveWrite();
    // The show being taken for the autosave, a slice at a time between the window's events; its write starts once it
    // is whole.
    peru::P<CShowProjectSnapshot> m_autosaveTaking;
    // Before it, the room it copies the show into: made on a thread of its own, so that the slices spend none of the
    // window's time on the system's first touch of that memory.
    peru::P<CSnapshotRoomMaking> m_autosaveRoom;
    void beginAutosaveSlices();
    void takeMoreForAutosave();
    void nextAutosaveSlice();
    std::unique_ptr<wxTimer> m_autosaveSliceTimer;
    // The autosave's write of the snapshot made whole, or of the project taken at once when there is none.
    void startAutosaveWrite(const peru::P<CShowProjectSnapshot>& snapshot);
    // The snapshot made whole for the next takeProjectWriteSource (takeWholeSnapshot).
    peru::P<CShowProjectSnapshot> m_wholeSnapshot;
    // The window's events dispatched meanwhile: the show taken a slice at a time, then the write started by start, then
    // its end, with the progress shown and its Abort heard. False when Abort came before the write was started; a
    // write stopped but held in the kernel is left running, and the target is never replaced.
    bool waitForProjectWrite(const std::function<peru::P<CProjectFileWrite>()>& start,
                             peru::P<CProjectFileWrite>& write);
    bool m_projectLoadLeftOut = false;
    bool m_projectArriving = false;
    // The progress of the save under way, which an end without question stops once the save had its moment.
    wxWeakRef<wxWindow> m_saveProgress;
    // The end without question: what still runs is ended a turn at a time, then Quit's end follows.
    struct EndAnswers;
    std::shared_ptr<EndAnswers> m_endAnswers;
    std::unique_ptr<wxTimer> m_endTimer;
    std::chrono::steady_clock::time_point m_endAsked;
    bool m_autosaveKept = false;
    // The autosave is being offered at the start: an end meanwhile keeps it unanswered.
    bool m_autosaveOffered = false;
    void continueEnd();
    // The project as it stands written into the autosave at once, and waited for a moment.
    void keepProjectInAutosave();
    wxString m_loadingProjectFile;
    // Adding media files.
    bool m_fileAddRunning = false;
    // A production, from its wizard to its finished dialog: an end without question waits for it, having stopped it.
    bool m_producing = false;
    // The preview link.
    kestrel::wx::preview::CVideoPlayerPreviewPanel* m_previewPanel = nullptr;
    // The preview place's width in the layout, which it never goes below.
    int m_previewPlaceLeastWidth = 0;
    // The lists of dialog pictures still to draw in idle time.
    int m_dialogPicturesLeft = 0;
    std::shared_ptr<kestrel::wx::preview::IWXMoviePlayerListener> m_previewListener;

    wxDECLARE_EVENT_TABLE();
};

} // namespace med

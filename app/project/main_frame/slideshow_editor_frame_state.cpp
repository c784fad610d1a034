// The slideshow window's project hooks: the project text from the track list, the music and the slide
// settings, and a project text read back into them. Items go into the writers and come out of the reader's
// records on the GUI thread; the worker only prints or parses.
#include "app/project/main_frame/slideshow_editor_frame.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <wx/msgdlg.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/files/project_file_opening.h"
#include "app/project/files/project_file_reader.h"
#include "app/project/files/project_file_worker.h"
#include "app/project/files/show_project_loader.h"
#include "app/project/files/slideshow_project_settings.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_project.h"
#include "app/show/slide_duration.h"
#include "framework/core/error/app_error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/key_stand_in.h"
#include "graphics/document/toolkit_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/writers/tracklist_writer_base.h"
#include "render/writers/xml_writer.h"

namespace med {

namespace {

// The steps of a load after its rows are drawn, as its bar counts them: the layout, the rows laid out, the time
// selected.
constexpr std::size_t kLoadFinishingSteps = 3;

// The reader's records become a show, and its music a music list of the load's own: the window's project stays as it
// is until the load has read the whole file. The music list reports the files it cannot open.
class CSlideshowStateSink : public CShowProjectSink
{
public:
    CSlideshowStateSink(wxWindow* parent, CShow& show, const peru::P<CMusicManager>& music)
        : CShowProjectSink(show, {}), m_parent(parent), m_show(show), m_music(music)
    {}

    void addMusicFiles(const wxArrayString& files, bool reportAtOnce, wxString& messages) override
    {
        if (!m_music)
            return;
        const std::int32_t before = m_music->getCount();
        m_music->addFiles(m_parent, files, reportAtOnce, messages);
        showMusicFrom(before, files.size());
    }
    void addMeasuredMusicFiles(const wxArrayString& files, const std::vector<double>& lengths, bool reportAtOnce,
                               wxString& messages) override
    {
        if (!m_music)
            return;
        std::vector<peru::P<CMusicItem>> items;
        for (std::size_t i = 0; i < files.size() && i < lengths.size(); ++i) {
            const wxFileName file(files[i]);
            items.push_back(peru::adoptPtr(new CMusicItem(file.GetName(), file.GetFullPath(), lengths[i])));
        }
        const std::int32_t before = m_music->getCount();
        m_music->addItems(m_parent, items, reportAtOnce, messages);
        showMusicFrom(before, items.size());
    }

    // Music of the file that the music list could not take.
    bool leftMusicOut() const { return m_musicLeftOut; }

private:
    void showMusicFrom(std::int32_t first, std::size_t offered)
    {
        for (std::int32_t i = first; i < m_music->getCount(); ++i)
            if (const peru::P<CMusicItem> item = m_music->getItem(i))
                m_show.addMusic({item->getFile(), item->getDuration()});
        m_musicLeftOut = m_musicLeftOut || std::size_t(m_music->getCount() - first) < offered;
    }

    wxWindow* m_parent;
    CShow& m_show;
    peru::P<CMusicManager> m_music;
    bool m_musicLeftOut = false;
};

// The project the window shows, kept aside while a load hands the window the one it read: put back whole at once
// when the drawing of the new one is stopped or breaks, its items with their ids and the row items that drew them
// (the history's steps know them by those), so that the window's undo history still applies to it.
class CShownProject
{
public:
    CShownProject(CSlideshowTrackListBox& list, CSlideDuration& settings)
        : m_list(list), m_settings(settings), m_keptSettings(settings), m_tracks(list.getShow()->getTracks()),
          m_aspect(list.getShow()->getAspectKind()), m_norm(list.getShow()->getVideoNorm()),
          m_rows(list.getRowItemsById())
    {
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp()) {
            m_appAspect = app->getAspectRatio();
            m_appNorm = app->getVideoNorm();
        }
    }
    CShownProject(const CShownProject&) = delete;
    CShownProject& operator=(const CShownProject&) = delete;

    void putBack()
    {
        m_settings = m_keptSettings;
        if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp()) {
            app->setAspectRatio(m_appAspect);
            app->setVideoNorm(m_appNorm);
        }
        const peru::P<CShow>& show = m_list.getShow();
        show->setDisplaySystem(m_aspect, m_norm);
        // The rows are made again from the same row items, at the show's times: no layout and no thumbnail is
        // needed again.
        m_list.offerRowItems(m_rows);
        show->restoreTracks(std::move(m_tracks));
    }

private:
    CSlideshowTrackListBox& m_list;
    CSlideDuration& m_settings;
    const CSlideDuration m_keptSettings;
    CShowTracks m_tracks;
    std::int32_t m_aspect, m_norm;
    std::int32_t m_appAspect = 0, m_appNorm = 0;
    CTrackListBox::RowItemsById m_rows;
};

// Ends the wait's side effects in every case, also when an error leaves the hook. While a load fills the list,
// the thumbnail workers wait: they would take the processor from it, and once the list is laid out the pictures on
// the screen go first.
class CSlideshowStateWork
{
public:
    // update: the list is filled meanwhile; pause: the thumbnails wait (they always do while the list is filled).
    CSlideshowStateWork(CSlideshowEditorFrame& frame, CKestrelStatusFrame* status, bool update, bool pause = false)
        : m_frame(frame), m_status(status), m_update(update)
    {
        m_frame.Disable();
        // The disabled window drops its keys: its progress takes them, for its Abort and the window's Quit.
        if (m_status)
            m_keys.emplace(m_frame, *m_status);
        if (m_update && m_frame.getTrackList())
            m_frame.getTrackList()->beginUpdate();
        if ((m_update || pause) && m_frame.getTrackList()) {
            m_resolver = m_frame.getTrackList()->getResolver();
            if (m_resolver && !m_resolver->isPaused())
                m_resolver->pause();
            else
                m_resolver = nullptr;
        }
    }
    ~CSlideshowStateWork()
    {
        if (m_status)
            m_status->Destroy();
        if (m_update && m_frame.getTrackList())
            m_frame.getTrackList()->endUpdate();
        m_frame.Enable();
        if (m_resolver) {
            try {
                m_resolver->resume();
            } catch (...) {
                // No worker could start: the thumbnails wait for the next job's attempt.
            }
        }
    }
    CSlideshowStateWork(const CSlideshowStateWork&) = delete;
    // The list draws what it holds from now on; the rest waits for the end.
    void endListUpdate()
    {
        if (m_update && m_frame.getTrackList())
            m_frame.getTrackList()->endUpdate();
        m_update = false;
    }
    CSlideshowStateWork& operator=(const CSlideshowStateWork&) = delete;

private:
    CSlideshowEditorFrame& m_frame;
    CKestrelStatusFrame* m_status;
    std::optional<peru::CKeyStandIn> m_keys;
    bool m_update;
    // Paused here, resumed at the end; null when someone else holds it paused.
    peru::P<CTrackListBoxVideoItemResolver> m_resolver;
};

} // namespace

void CSlideshowEditorFrame::saveState(wxString& text, bool showProgress)
{
    std::string bytes;
    saveStateBytes(bytes, showProgress);
    text = wxString::FromUTF8(bytes.data(), bytes.size());
}

void CSlideshowEditorFrame::saveStateBytes(std::string& bytes, bool showProgress)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        throw CError(16, wxS("The main window has no track list"));
    const ProjectFileWork busy(*this);

    // The project and its embedded render description are written from the show the list holds.
    const peru::P<CShow> show = list->getShow();
    const peru::P<CXmlWriter> writer = CXmlWriter::create(true, 2);
    const peru::P<ITracklistWriter> render = createShowRenderWriter(*show);
    const peru::P<CKestrelWriterBase> description(dynamic_cast<CKestrelWriterBase*>(render.get()));
    if (!description)
        throw CError(16, wxS("The slideshow's render writer is of an unexpected kind"));

    auto* status = new CKestrelStatusFrame(this);
    status->setHideProgressText(true);
    status->setTitleAndPump(peru::localizeWx("med.CSlideshowEditorFrame.savestate", "Saving project"));
    status->setStatusText2(wxString());
    status->setProgress(-1, -1);
    if (showProgress)
        status->Show();

    // The worker prints into it; it is read once the worker is done.
    const auto printed = std::make_shared<std::string>();
    {
        // Commands must not change the project while it is written out, and the thumbnails wait: their workers
        // would take the processor from the printing.
        CSlideshowStateWork work(*this, status, false, true);
        writeShowProject(*show, *writer, *render);
        printProjectOnWorker([writer, description, printed]() -> wxString {
            writer->setEmbeddedRenderDescription(description);
            *printed = writer->getXmlBytes();
            return wxString();
        });
    }

    // The autosave (no progress) leaves the flag: its changes stand only in a file a normal end deletes.
    if (showProgress)
        clearModified();
    updateTitle();
    if (list->hasItems())
        list->setEmptyText(wxString());
    bytes.swap(*printed);
}

peru::P<IProjectWriteSource> CSlideshowEditorFrame::takeProjectWriteSource()
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        throw CError(16, wxS("The main window has no track list"));
    // The show as it stands (made whole a slice at a time before, or at once): the write prints it on its own thread
    // while the window goes on.
    if (const peru::P<CShowProjectSnapshot> whole = takeWholeSnapshot(); whole && whole->isWhole())
        return projectWriteSourceOf(whole);
    return projectWriteSourceOf(CShowProjectSnapshot::take(*list->getShow()));
}

peru::P<CShowProjectSnapshot> CSlideshowEditorFrame::beginProjectSnapshot(CShowSnapshotRoom room)
{
    CSlideshowTrackListBox* list = getTrackList();
    return list ? CShowProjectSnapshot::begin(*list->getShow(), std::move(room)) : nullptr;
}

peru::P<CSnapshotRoomMaking> CSlideshowEditorFrame::makeProjectSnapshotRoom(std::function<void()> done)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return nullptr;
    // A few more than now, for what the user adds before the snapshot begins.
    const auto withMore = [](std::size_t count) { return count + count / 16; };
    const CShow& show = *list->getShow();
    return CSnapshotRoomMaking::start(withMore(show.getItems(ShowTrack::main).size()),
                                      withMore(show.getItems(ShowTrack::titles).size()), std::move(done));
}

void CSlideshowEditorFrame::loadState(const wxString& text, bool showProgress)
{
    loadStateWith([&text](CSettingsReader& reader) { reader.setText(text); }, showProgress);
}

void CSlideshowEditorFrame::loadStateFromFile(const wxString& path, bool showProgress)
{
    loadStateWith([&path](CSettingsReader& reader) { reader.setFile(path); }, showProgress);
}

void CSlideshowEditorFrame::loadStateWith(const std::function<void(CSettingsReader&)>& given, bool showProgress)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        throw CError(16, wxS("The main window has no track list"));
    const ProjectFileWork busy(*this);
    noteProjectLoadResult(false);
    // The title shows no change the user did not make while the project comes in, or goes back.
    struct Arriving
    {
        CSlideshowEditorFrame& frame;
        ~Arriving() { frame.setProjectArriving(false); }
    } arriving{*this};
    setProjectArriving(true);

    const peru::P<CMovieEditorApp> app = getMovieEditorApp();
    const peru::P<CPluginManager> transitions = app ? app->getPluginManager() : peru::P<CPluginManager>();
    // The file is read into a show and a music list of its own, in the display system the window has until the file
    // names another; the window's project stays whole until the new one is read.
    const peru::P<CShow> show = CShow::create(m_slideSettings);
    if (app)
        show->setDisplaySystem(app->getAspectRatio(), app->getVideoNorm());
    const peru::P<CMusicManager> music =
        getMusicManager() ? peru::adoptPtr(new CMusicManager) : peru::P<CMusicManager>();
    const peru::P<CSettingsReader> reader = CSettingsReader::create(transitions, showProgress);
    // A file on a share that hangs is given up on as a read of it is.
    if (app && app->getKestrelHandler())
        reader->setLookUpLimit(app->getKestrelHandler()->getProbeTimeLimit());

    CKestrelStatusFrame* status = nullptr;
    if (showProgress) {
        status = new CKestrelStatusFrame(this);
        // Known before its first pump: a Quit taken there stops this load, which a hung share would hold for good.
        setLoadProgress(status);
        status->setTitleAndPump(peru::localizeWx("med.CSlideshowEditorFrame.progresstitle", "Loading project"));
        status->setStatusText2(wxString());
        status->Show();
    }
    reader->setStatusFrame(status);
    setLoadProgress(status);

    // What was read shows how far it is and can be stopped: the frame keeps dispatching events between every few
    // hundred items, and between the steps that follow them until the window is ready.
    const auto progress = [status](std::size_t done, std::size_t total) {
        if (!status)
            return true;
        status->setProgress(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)),
                            static_cast<int>(std::min<std::size_t>(total, INT32_MAX)));
        graphics::DispatchPendingEvents();
        return !status->isAbortRequested();
    };

    wxString failure;
    bool leftOut = false;
    std::optional<CShownProject> shown;
    // Until the window is ready for the user: the progress with its Abort, the window disabled, the thumbnails
    // waiting.
    std::optional<CSlideshowStateWork> work(std::in_place, *this, status, true);
    {
        try {
            given(*reader);
            // The music and the clips are measured on the load's thread too: a file the engine must read for a
            // while holds no window, and Abort stops its read.
            ProjectMediaMeasures measures;
            measures.music = [](const wxString& file, kestrel::IDecoderProgress* sink) {
                return CMusicItem::createFromFile(file, sink)->getDuration();
            };
            measures.clip = [](const wxString& file, double maximumLength, kestrel::IDecoderProgress* sink) {
                const CVideoClipMeasure clip = measureVideoClip(wxFileName(file), maximumLength, sink);
                ProjectClipMeasure measured;
                measured.length = clip.length;
                measured.hasAudio = clip.hasAudio;
                // The clip's row takes what the probe found: the file is read once.
                measured.media = clip.info;
                return measured;
            };
            failure = parseProjectOnWorker(reader, measures);
        } catch (const CProjectLoadCancelled&) {
            throw;
        } catch (const CError& error) {
            if (app)
                app->logError(wxS("reading the project failed: ") + wxString::FromUTF8(error.getMessage()));
            throw;
        }
        reader->setStatusFrame(nullptr);
        if (reader->wasCancelled())
            throw CProjectLoadCancelled();
        // The records make a show, and the show the rows. What was read before a refusal stays.
        CSlideshowStateSink sink(this, *show, music);
        if (!reader->replay(sink, progress))
            throw CProjectLoadCancelled();
        leftOut = reader->leftSomethingOut() || sink.leftMusicOut();
        // Only now does the window's project give way; kept aside, it comes back whole if the drawing is stopped.
        shown.emplace(*list, *m_slideSettings);
        bool taken = false;
        try {
            if (app) {
                app->setAspectRatio(show->getAspectKind());
                app->setVideoNorm(show->getVideoNorm());
            }
            if (music)
                getMusicManager()->getShow()->replaceMusic(music->getShow()->getMusic());
            // The bar goes once over the records as they are read, then once over the rows as they are made.
            taken = list->takeShow(*show, progress);
        } catch (...) {
            shown->putBack();
            throw;
        }
        if (!taken) {
            shown->putBack();
            throw CProjectLoadCancelled();
        }
    }
    if (!failure.empty()) {
        work.reset();
        try {
            // The project may have brought another aspect ratio.
            fitPreviewToShow(true);
        } catch (...) {
            shown->putBack();
            fitPreviewToShow(true);
            throw;
        }
        // The part read before the refusal is the window's project now, which no file holds; the old project's steps
        // go with it.
        clearHistory();
        if (list->hasItems())
            markModified();
        else
            clearModified();
        updateTitle();
        showProjectFileError(
            this, getLoadingProjectFile().empty() ? failure : projectLoadErrorText(getLoadingProjectFile(), failure));
        return;
    }
    // The rows are in and the list draws them while the layout is worked out; the bar counts the steps left.
    work->endListUpdate();
    const auto step = [&progress](std::size_t done) { return progress(done, kLoadFinishingSteps); };
    bool stopped = false;
    try {
        // The project may have brought another aspect ratio.
        fitPreviewToShow(true);
        // Taken whole once read: the settings are never half those of either project.
        CSlideDuration settings = *m_slideSettings;
        readSlideshowSettings(*reader, settings, transitions);
        *m_slideSettings = settings;
        // The titles stand where the file put them: their times belong to the show as it was saved, which this
        // layout makes again. Fitted to the items they lie on before it, they would move with any item the replay
        // has not yet placed (credits, which the layout puts at the beginning or the end).
        stopped = !step(0) || !list->relayoutAside([&step] { return step(0); }) || !step(1);
        if (!stopped) {
            selectTime(0.0, true);
            stopped = !step(2);
        }
    } catch (...) {
        shown->putBack();
        fitPreviewToShow(true);
        throw;
    }
    if (stopped) {
        shown->putBack();
        fitPreviewToShow(true);
        throw CProjectLoadCancelled();
    }
    // The steps of the project that went are no steps of the one that came.
    clearHistory();
    if (list->hasItems())
        list->setEmptyText(wxString());
    clearModified();
    // What the file holds but the load left out (pictures and clips whose file is gone, music or clips it could not
    // read, transitions not installed) is not the window's: its project is not the file's, and a save would write it
    // without them.
    if (leftOut)
        markModified();
    updateTitle();
    noteProjectLoadResult(true, leftOut);
    work.reset();
    // Pictures left out because their file is missing, and music not reported at once.
    if (!reader->getMessages().empty())
        wxMessageBox(reader->getMessages(), peru::localizeWx("med.openfiles.error.title", "Error while opening"),
                     wxOK | wxICON_INFORMATION, this);
}

} // namespace med

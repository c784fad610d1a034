// Adding media files: the open-files command, dropped files and folders, and the run that adds them one by one
// while a status frame shows the progress.
#include "app/project/main_frame/slideshow_movie_editor_frame.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/production/select_file_order_dialog.h"
#include "app/production/status/file_gathering.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/main_frame/file_add_rules.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_edits.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/aside_run.h"
#include "framework/platform/toolkit/file_drop.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

constexpr std::int32_t kFileAddVideoCategory = 1;
constexpr std::int32_t kFileAddPictureCategory = 2;

// Runs the work on the GUI thread and waits until it has run: windows are touched there only. What fails there is
// the run's to report, file by file.
void fileAddCallOnGui(peru::win32::CAsideRun& run, const std::function<void()>& work)
{
    try {
        run.callOnWindow(work);
    } catch (...) {
    }
}

void fileAddFetchExtensions(bool videos, bool pictures, wxArrayString& videoExtensions,
                            wxArrayString& pictureExtensions)
{
    const auto application = getMovieEditorApp();
    if (!application)
        return;
    const peru::P<CKestrelHandler> engine = application->getKestrelHandler();
    if (!engine)
        return;
    std::int32_t defaultCount = 0;
    if (videos)
        engine->getFileExtensions(kFileAddVideoCategory, defaultCount, videoExtensions);
    if (pictures)
        engine->getFileExtensions(kFileAddPictureCategory, defaultCount, pictureExtensions);
}

wxArrayString fileAddExtensions(const wxArrayString& videoExtensions, const wxArrayString& pictureExtensions)
{
    wxArrayString extensions = videoExtensions;
    for (const wxString& entry : pictureExtensions)
        extensions.Add(entry);
    return extensions;
}

// A name on a share gets as long to answer as the engine gets to read a file.
std::chrono::milliseconds fileAddLookUpLimit()
{
    const auto application = getMovieEditorApp();
    const peru::P<CKestrelHandler> engine = application ? application->getKestrelHandler() : nullptr;
    return engine ? engine->getProbeTimeLimit() : std::chrono::milliseconds(30000);
}

// Drops on the track list keep their point there, so that the files go in at the time under it.
class CTrackListFileDropTarget : public wxFileDropTarget
{
public:
    explicit CTrackListFileDropTarget(CSlideshowMovieEditorFrame* frame) : m_frame(frame) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override
    {
        // The run shows dialogs: it starts once the toolkit has finished the drop with its source.
        CSlideshowMovieEditorFrame* frame = m_frame;
        const auto held = std::make_shared<wxArrayString>(paths);
        frame->CallAfter([frame, held, x, y] { frame->dropFilesOnTrackList(*held, wxPoint(x, y)); });
        return true;
    }

private:
    CSlideshowMovieEditorFrame* m_frame;
};

} // namespace

// The body of a run, beside the window: it walks the files, checks Abort and hands every window update to the GUI
// thread. The run waits for its end, so the windows it names stay.
class CSlideshowMovieEditorFrame::CFileAddRun
{
public:
    CFileAddRun(CSlideshowMovieEditorFrame* frame, CKestrelStatusFrame* status, CTrackListBox* trackList,
                const wxArrayString& files, const wxArrayString& pictureExtensions,
                const wxArrayString& videoExtensions, double pictureDuration, double start, const wxString& title)
        : m_title(title), m_frame(frame), m_status(status), m_trackList(trackList), m_files(files),
          m_pictureExtensions(pictureExtensions), m_videoExtensions(videoExtensions),
          m_pictureDuration(pictureDuration), m_start(start)
    {}

    void operator()(peru::win32::CAsideRun& run)
    {
        const std::size_t count = m_files.size();
        for (std::size_t i = 0; i < count; ++i) {
            const wxString path = m_files[i];
            const wxString name = wxFileName(path).GetFullName();
            fileAddCallOnGui(run, [&] {
                m_status->setProgress(static_cast<int>(i), static_cast<int>(count));
                m_status->setTitleAndPump(m_title);
                m_status->setStatusText2(name);
            });
            if (m_status->isAbortRequested())
                break;
            // A JPEG cut short would show as a grey slide: it is refused, and the user told why.
            if (hasAnyExtension(m_pictureExtensions, path) && isJpegFileCutShort(path)) {
                m_cutShort.Add(name);
                continue;
            }
            // A clip is measured here, not on the window's thread: a slow file holds no window, and Abort stops it.
            CVideoClipMeasure clip;
            if (!m_videoExtensions.empty() && !hasAnyExtension(m_pictureExtensions, path))
                clip = measureVideoClip(wxFileName(path), -1, m_status);
            if (m_status->isAbortRequested())
                break;
            bool added = false;
            const double position = fileAddPosition(m_start, i);
            fileAddCallOnGui(run, [&] {
                try {
                    added = m_frame->addFile(path, m_pictureExtensions, m_videoExtensions, m_pictureDuration, position,
                                             clip);
                } catch (...) {
                    added = false;
                }
            });
            // Where the window takes no clips, a file that is no picture is refused for that, not for a codec.
            if (!added && m_videoExtensions.empty() && !hasAnyExtension(m_pictureExtensions, path))
                m_notPictures.Add(name);
            else if (!added)
                m_failures.Add(name);
            if (m_status->isAbortRequested())
                break;
        }
        if (!m_failures.empty())
            fileAddCallOnGui(run, [this] {
                wxMessageBox(formatFileAddFailures(peru::localizeWx("med.openfiles.error.message",
                                                                    "Folowing files couldn't be opened. Either no "
                                                                    "codec is installed or the file is erroneous."),
                                                   m_failures),
                             peru::localizeWx("med.openfiles.error.title", "Error while opening"),
                             wxOK | wxICON_INFORMATION, m_frame);
            });
        if (!m_notPictures.empty())
            fileAddCallOnGui(run, [this] {
                wxMessageBox(formatFileAddFailures(peru::localizeWx("med.openfiles.notpictures.message",
                                                                    "These files are not pictures. A slideshow is "
                                                                    "made of pictures only; videos and other files "
                                                                    "cannot be added."),
                                                   m_notPictures),
                             peru::localizeWx("med.openfiles.notpictures.title", "Not added"),
                             wxOK | wxICON_INFORMATION, m_frame);
            });
        if (!m_cutShort.empty())
            fileAddCallOnGui(run, [this] {
                wxMessageBox(formatFileAddFailures(peru::localizeWx("med.openfiles.cutshort.message",
                                                                    "These pictures are damaged: their data ends "
                                                                    "early, so part of each picture is missing. They "
                                                                    "were not added."),
                                                   m_cutShort),
                             peru::localizeWx("med.openfiles.notpictures.title", "Not added"),
                             wxOK | wxICON_INFORMATION, m_frame);
            });
        fileAddCallOnGui(run, [this] { m_trackList->endUpdate(); });
    }

private:
    const wxString m_title;
    CSlideshowMovieEditorFrame* m_frame;
    CKestrelStatusFrame* m_status;
    CTrackListBox* m_trackList;
    const wxArrayString m_files;
    const wxArrayString m_pictureExtensions;
    const wxArrayString m_videoExtensions;
    const double m_pictureDuration;
    const double m_start;
    wxArrayString m_failures;
    wxArrayString m_notPictures;
    wxArrayString m_cutShort;
};

void CSlideshowMovieEditorFrame::addFiles(double time)
{
    if (m_fileAddRunning)
        return;
    bool videos = false;
    bool pictures = false;
    getAcceptedMediaKinds(videos, pictures);
    wxArrayString videoExtensions;
    wxArrayString pictureExtensions;
    fileAddFetchExtensions(videos, pictures, videoExtensions, pictureExtensions);
    const wxString wildcard =
        buildMediaWildcard(videos, pictures, videoExtensions, pictureExtensions, localizedMediaWildcardTexts());
    if (!m_application)
        return;
    const wxArrayString chosen = m_application->runOpenFilesDialog(
        this, peru::localizeWx("med.choosefile", "Choose a file"), wildcard, true, wxS("addFile"));
    if (chosen.empty())
        return;
    wxArrayString files;
    if (!gatherFilesToAdd(chosen, fileAddExtensions(videoExtensions, pictureExtensions), files) || files.empty())
        return;
    pictureExtensions = lowerCasedExtensions(pictureExtensions);
    double pictureDuration = 0;
    if (anyHasExtension(files, pictureExtensions)) {
        pictureDuration = getPictureDuration();
        if (!(pictureDuration > 0))
            return;
    }
    runFileAdd(files, pictureExtensions, videoExtensions, pictureDuration, time);
}

void CSlideshowMovieEditorFrame::onDropFiles(wxDropFilesEvent& event)
{
    // The event's names are taken, not copied: a drop of a hundred thousand names would hold the window while they
    // are. The event goes to no other handler.
    const auto paths = std::make_shared<wxArrayString>();
    paths->Alloc(static_cast<std::size_t>(std::max(event.GetNumberOfFiles(), 0)));
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        paths->Add(wxString());
        paths->Last().swap(event.GetFiles()[i]);
    }
    // The event's own position, not the pointer's: the global pointer position is unreliable under Wayland.
    const wxPoint point =
        m_trackList ? m_trackList->ScreenToClient(ClientToScreen(event.GetPosition())) : wxPoint(-1, -1);
    // The run shows dialogs: it starts once the toolkit has finished the drop with its source.
    CallAfter([this, paths, point] { dropFilesOnTrackList(*paths, point); });
}

void CSlideshowMovieEditorFrame::dropFilesOnTrackList(const wxArrayString& paths, const wxPoint& trackListPoint)
{
    double time = -1;
    if (m_trackList && wxRect(m_trackList->GetClientSize()).Contains(trackListPoint))
        time = m_trackList->getTimeAt(trackListPoint.x, trackListPoint.y);
    dropFiles(paths, time);
}

void CSlideshowMovieEditorFrame::installFileDropTarget()
{
    if (m_trackList && !m_trackList->GetDropTarget()) {
        m_trackList->SetDropTarget(new CTrackListFileDropTarget(this));
        peru::win32::boundFileDrops(m_trackList);
    }
}

void CSlideshowMovieEditorFrame::dropFiles(const wxArrayString& paths, double time)
{
    if (m_fileAddRunning || paths.empty())
        return;
    bool videos = false;
    bool pictures = false;
    getAcceptedMediaKinds(videos, pictures);
    wxArrayString videoExtensions;
    wxArrayString pictureExtensions;
    fileAddFetchExtensions(videos, pictures, videoExtensions, pictureExtensions);
    wxArrayString files;
    if (!gatherFilesToAdd(paths, fileAddExtensions(videoExtensions, pictureExtensions), files) || files.empty())
        return;
    pictureExtensions = lowerCasedExtensions(pictureExtensions);
    const double pictureDuration = anyHasExtension(files, pictureExtensions) ? getPictureDuration() : 0.0;
    runFileAdd(files, pictureExtensions, videoExtensions, pictureDuration, time);
}

bool CSlideshowMovieEditorFrame::gatherFilesToAdd(const wxArrayString& paths, const wxArrayString& extensions,
                                                  wxArrayString& files)
{
    files.clear();
    if (m_fileAddRunning || m_projectFileBusy)
        return false;
    wxArrayString notInTime;
    {
        // Marked as a load is: Quit, from the keys or the window manager, stops the gathering as it stops a load.
        const ProjectFileWork busy(*this);
        m_fileAddRunning = true;
        const std::unique_ptr<bool, void (*)(bool*)> running(&m_fileAddRunning, [](bool* flag) { *flag = false; });
        CGatheringBeside beside;
        beside.goOn = [this] { return m_afterProjectWork == AfterProjectWork::nothing; };
        beside.progress = [this](CKestrelStatusFrame* status) { setLoadProgress(status); };
        // In the order dialog's first order, so that the dialog shows without sorting them on the window's thread.
        beside.order = [](wxArrayString& gathered) { sortFilesByName(gathered, true, true); };
        if (!gatherFilesBeside(*this, paths, extensions, fileAddLookUpLimit(), beside, files, notInTime))
            return false;
    }
    tellFilesNotInTime(*this, notInTime);
    return true;
}

void CSlideshowMovieEditorFrame::runFileAdd(wxArrayString& files, const wxArrayString& pictureExtensions,
                                            const wxArrayString& videoExtensions, double pictureDuration, double start)
{
    if (m_fileAddRunning || files.empty() || !m_trackList)
        return;
    wxArrayString ordered;
    ordered.swap(files);
    if (ordered.size() >= 2) {
        auto* order = new CSelectFileOrderDialog(this);
        // The gathering put them in the dialog's first order.
        const bool accepted = order->run(ordered, true);
        order->Destroy();
        if (!accepted)
            return;
    }
    // The files that go in and the layout that places them are one step of the history.
    CShowHistory::Recording step =
        m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.addundo", u"Add"));
    m_fileAddRunning = true;
    // Cleared however the run ends, so that a failed run does not lock the commands out for good.
    const std::unique_ptr<bool, void (*)(bool*)> running(&m_fileAddRunning, [](bool* flag) { *flag = false; });
    stopAutosaveTimer();
    // The frame is disabled too, so that nothing is deleted or moved while files go in; it still repaints,
    // and the status frame made afterwards stays usable for its Abort button.
    auto disabler = std::make_unique<wxWindowDisabler>(true);
    auto busy = std::make_unique<wxBusyCursor>();
    // The thumbnail workers go on while files go in: the first pictures show while the rest are still read.
    const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList->getResolver();
    auto* status = new CKestrelStatusFrame(this);
    status->Show();
    m_trackList->beginUpdate();

    // Abort is the body's to heed: the wait ends with it, as the body names the windows.
    try {
        peru::win32::runAside(CFileAddRun(this, status, m_trackList, ordered, pictureExtensions, videoExtensions,
                                          pictureDuration, start,
                                          peru::localizeWx("med.openfiles.statustext", "Opening files...")));
    } catch (...) {
        // The files added so far stay, and the window is given back as after an Abort.
        m_trackList->endUpdate();
        if (m_application)
            m_application->logError(wxS("adding files stopped: the run could not go on"));
    }

    if (m_trackList->hasItems()) {
        m_trackList->setEmptyText(wxString());
        if (m_previewPanel)
            m_previewPanel->stop();
    }
    if (resolver)
        resolver->resume();
    layoutTrackList();
    wxSizeEvent size(m_trackList->GetSize(), m_trackList->GetId());
    m_trackList->onSizeChanged(size);
    if (m_clipEditor)
        m_clipEditor->Refresh();
    Refresh();
    refreshClipEditor(true);

    busy.reset();
    status->Destroy();
    restartAutosaveTimer();
    disabler.reset();
}

bool CSlideshowMovieEditorFrame::addFile(const wxString& path, const wxArrayString& pictureExtensions,
                                         const wxArrayString&, double pictureDuration, double position,
                                         const CVideoClipMeasure& clip)
{
    if (!m_trackList)
        return false;
    // Into the show, within the run's step; the list draws what the show tells it.
    CShow& show = *m_trackList->getShow();
    if (hasAnyExtension(pictureExtensions, path)) {
        insertShowPicture(show, wxFileName(path), pictureDuration, position);
        return true;
    }
    return appendShowClip(show, wxFileName(path), -1, clip.length, clip.hasAudio, clip.info) != 0;
}

wxString CSlideshowMovieEditorFrame::getProjectFileWildcard()
{
    return buildProjectFileWildcard(getProjectFileDescription(), getProjectFileExtension(),
                                    peru::localizeWx("med.CSlideshowMovieEditorFrame.allfiles", "All files"));
}

void CSlideshowEditorFrame::addFiles(double time)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    // The layout that follows the files is the add's: undone with them.
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.addundo", u"Add"));
    CSlideshowMovieEditorFrame::addFiles(time);
    layoutTrackList();
}

bool CSlideshowEditorFrame::addFile(const wxString& path, const wxArrayString& pictureExtensions,
                                    const wxArrayString& videoExtensions, double pictureDuration, double position,
                                    const CVideoClipMeasure& clip)
{
    // Video clips do not belong in a picture slideshow: they end in the failure list.
    if (!hasAnyExtension(pictureExtensions, path))
        return false;
    return CSlideshowMovieEditorFrame::addFile(path, pictureExtensions, videoExtensions, pictureDuration, position,
                                               clip);
}

} // namespace med

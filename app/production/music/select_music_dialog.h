#pragma once
// The dialogs in which the user edits a project's background music: a list of files with title, length
// and path that can be added to (also by dropping files), removed from, reordered and shuffled, and a small
// player to listen to one of them. The dialog works on rows of its own and hands them back as the new list
// only when the user confirms.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "app/production/music/music_manager.h"
#include "app/show/slide_duration.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
// The panel's header leans on these two for its tick source and its listeners.
#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/preview_panel.h"

class wxButton;
class wxDropFilesEvent;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxUpdateUIEvent;

namespace kestrel::wx::preview {
class CVideoPlayerPreviewPanel;
}

namespace med {

class CKestrelStatusFrame;

// Opens the slide-duration dialog over parent for music of the given length and the given number of
// pictures, on the given notebook page; on OK it writes its values into the settings and answers true. The dialog
// lives in a library above this one, which registers the opener; without one, fitting to the music is not available.
using SlideDurationOpener = bool (*)(wxWindow* parent, double musicLength, std::int32_t pictureCount,
                                     const peru::P<CSlideDuration>& settings, std::int32_t page);
void registerSlideDurationOpener(SlideDurationOpener opener);
SlideDurationOpener getSlideDurationOpener();

class CSelectMusicDialog : public wxDialog,
                           public kestrel::wx::preview::IWXMoviePlayerListener,
                           public kestrel::wx::preview::IOverlayPainterListener
{
public:
    // Probes the files of one add step away from the GUI thread; it touches no window, and reports the
    // decoders it tries to the status frame, whose events carry them over.
    class CAddFilesThread : public peru::CObject
    {
    public:
        CAddFilesThread(const peru::P<peru::ISignal>& finished, CKestrelStatusFrame* statusFrame,
                        const wxArrayString& paths, std::vector<peru::P<CMusicItem>>& result,
                        std::vector<wxFileName>& failed);
        void Entry();

    private:
        peru::P<peru::ISignal> m_finished;
        CKestrelStatusFrame* m_statusFrame;
        wxArrayString m_paths;
        std::vector<peru::P<CMusicItem>>& m_result;
        std::vector<wxFileName>& m_failed;
    };

    explicit CSelectMusicDialog(wxWindow* parent);
    ~CSelectMusicDialog() override;

    // Shows the dialog for the list; on OK the list is replaced by the rows. True for OK.
    bool editMusic(CMusicManager& music);
    virtual bool isMusicEnabled() = 0;

    // Probes the files and appends a row for each that has sound; the others are named in one message. Abort on the
    // progress stops the file being read and leaves out those not measured yet.
    void addFiles(const wxArrayString& paths);
    // The audio files among the paths (folders are searched), gathered off the window's thread; none when the
    // gathering was stopped. A name that does not answer in time is left out and named.
    wxArrayString collectAudioFiles(const wxArrayString& paths);
    void playRow(long row);
    // A new item from the row's title, path and whole seconds; no probing.
    peru::P<CMusicItem> getRowItem(long row) const;

    wxListCtrl* getTrackList() const { return m_trackList; }
    kestrel::wx::preview::CVideoPlayerPreviewPanel* getPreviewPanel() const { return m_previewPanel; }
    const peru::P<CMusicItem>& getPlayingItem() const { return m_playingItem; }
    const wxString& getPlayingTitle() const { return m_playingTitle; }

    void positionChanged(kestrel::wx::preview::CwxPreviewPanel*, double, double) override {}
    bool startRequested(kestrel::wx::preview::CwxPreviewPanel* panel) override;
    void playerClosed(kestrel::wx::preview::CwxPreviewPanel*) override {}
    void paintOverPreview(wxDC&, const wxRect&, bool) override {}

protected:
    long insertRow(long index, const CMusicItem& item);
    void showHelp(const wxString& topic);

    wxButton* m_okButton = nullptr;
    wxButton* m_helpButton = nullptr;
    wxButton* m_addButton = nullptr;
    wxButton* m_removeButton = nullptr;
    wxButton* m_moveUpButton = nullptr;
    wxButton* m_moveDownButton = nullptr;
    wxStaticText* m_secondTextLabel = nullptr;

private:
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onAddMusic(wxCommandEvent& event);
    void onRemove(wxCommandEvent& event);
    void onMoveUp(wxCommandEvent& event);
    void onMoveDown(wxCommandEvent& event);
    void onShuffle(wxCommandEvent& event);
    void onItemActivated(wxListEvent& event);
    void onSize(wxSizeEvent& event);
    void onDropFiles(wxDropFilesEvent& event);
    void onUpdateMusicEnabled(wxUpdateUIEvent& event);
    void onUpdateRemove(wxUpdateUIEvent& event);
    void onUpdateShuffle(wxUpdateUIEvent& event);
    void onUpdateMoveUp(wxUpdateUIEvent& event);
    void onUpdateMoveDown(wxUpdateUIEvent& event);

    void moveSelected(int step);
    void selectOnly(long row);
    void deselectAll();
    bool isSelected(long row) const;
    int selectedCount() const;
    void stopPlayer();
    wxArrayString audioExtensions();

    peru::P<CMusicItem> m_playingItem;
    wxListCtrl* m_trackList = nullptr;
    kestrel::wx::preview::CVideoPlayerPreviewPanel* m_previewPanel = nullptr;
    wxString m_playingTitle;
    // Each listed file's probed length: the rows show and keep only whole seconds, but the music handed back must
    // last as long as the files do, or a show fitted to it and saved comes back changed.
    std::map<wxString, double> m_exactDurations;
};

// The movie editor's dialog: a check box switches the music on or off.
class CMovieeditorSelectMusicDialog : public CSelectMusicDialog
{
public:
    explicit CMovieeditorSelectMusicDialog(wxWindow* parent);
    bool isMusicEnabled() override;
};

// The slideshow editor's dialog: a button fits the slide durations to the music.
class CSlideshowSelectMusicDialog : public CSelectMusicDialog
{
public:
    explicit CSlideshowSelectMusicDialog(wxWindow* parent);
    bool run(CMusicManager& music, const peru::P<CSlideDuration>& settings, double musicLength,
             std::int32_t pictureCount);
    bool isMusicEnabled() override { return true; }
    // The slide-duration dialog this one opened wrote new settings, also when this one was then cancelled.
    bool tookSlideSettings() const { return m_tookSlideSettings; }

private:
    void onAdjustToSlideshow(wxCommandEvent& event);
    void onUpdateAdjust(wxUpdateUIEvent& event);

    peru::P<CSlideDuration> m_slideSettings;
    std::int32_t m_pictureCount = 0;
    bool m_tookSlideSettings = false;
};

} // namespace med

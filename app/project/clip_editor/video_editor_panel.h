#pragma once
// The large picture of the main window: the slideshow composed at the current position as the background of a
// graphic view, and the scene-cut search on a video clip. The search runs on a worker thread; every 200 ms the
// panel shows the latest frame the detector looked at, an abort returns it to where it started, and the found
// time comes back as an event that moves the position and is passed on to the finish listener.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "app/production/pictures/track_item_pictures.h"
#include "app/project/clip_editor/video_cut_detector.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/screen_controls.h"

namespace graphics::components {
class CEditor;
}

namespace med {

// The document rectangle of the picture: 160 wide, at the display's aspect ratio.
graphics::CDoubleRect clipEditorReferenceRect();

// Seconds on the clip's stretch of the timeline (panel time) and in its file (file time).
struct ClipEditorSearchBounds
{
    double position = 0;
    double lower = 0;
    double upper = 0;
};
ClipEditorSearchBounds clipEditorSearchBounds(const CTrackListBoxVideoClipItem& clip, double panelPosition);
// The search as the finder thread runs it, in panel time; a result below 0 (a removed part at the file's very
// start) answers the position. Raises the grabber's errors.
double clipEditorFindCut(CVideoCutDetector& detector, const CTrackListBoxVideoClipItem& clip, double panelPosition,
                         bool forward);

class CVideoEditorPanel : public wxPanel, public IVideoCutDetectorProgressListener,
                          public IVideoCutDetectorFinishListener
{
public:
    static constexpr int kTimerId = 6255;
    static constexpr int kTimerPeriod = 200;

    class CFoundCutEvent : public wxCommandEvent
    {
    public:
        explicit CFoundCutEvent(double time)
            : wxCommandEvent(EVT_MED_NOTIFICATION, kNotifySceneCutFound), m_time(time)
        {}
        double getTime() const { return m_time; }
        wxEvent* Clone() const override { return new CFoundCutEvent(*this); }

    private:
        double m_time;
    };

    explicit CVideoEditorPanel(wxWindow* parent);
    ~CVideoEditorPanel() override;
    CVideoEditorPanel(const CVideoEditorPanel&) = delete;
    CVideoEditorPanel& operator=(const CVideoEditorPanel&) = delete;

    virtual void setTransitionIcon(const wxBitmap* icon) { m_transitionIcon = icon; }
    virtual peru::P<graphics::CGraphicElement> addText() { return nullptr; }
    virtual peru::P<graphics::CGraphicElement> addImage() { return nullptr; }
    virtual peru::P<graphics::CGraphicElement> addShape() { return nullptr; }
    virtual void setDocument(const peru::P<graphics::CGraphicContainer>& document);
    virtual void setBackgroundBitmap(const wxBitmap* bitmap);
    virtual void refresh() { updatePreview(); }
    virtual void fillScreenControls(graphics::components::CGraphicScreenControls&) {}
    virtual void updatePreview();

    void setItems(const std::vector<peru::P<CTrackListBoxCommonItem>>& items) { m_items = items; }
    // Whether a picture it shows is still being read (its thumbnail stands in meanwhile).
    bool isReadingPictures() const { return m_pictureReads && m_pictureReads->isReading(); }
    std::vector<peru::P<CTrackListBoxCommonItem>> getItems() const { return m_items; }
    double getPosition() const { return m_position; }
    void setPosition(double time);
    const wxBitmap* getTransitionIcon() const { return m_transitionIcon; }
    void setBackgroundEnabled(bool enabled) { m_backgroundEnabled = enabled; }
    void setCastShadows(bool cast) { m_castShadows = cast; }
    void setBackgroundColour(bool automatic, const wxColour& colour);
    void setFinishListener(IVideoCutDetectorFinishListener* listener) { m_finishListener = listener; }

    // Refused while a search runs: the signals and the progress frame serve one search at a time.
    void searchNextCut() { startCutSearch(true); }
    void searchPreviousCut() { startCutSearch(false); }
    void abortCutSearch();
    bool isCutSearchRunning() const { return m_running->isSet(); }
    bool isHintShown() const { return m_hintShown; }
    bool isTimerRunning() const { return m_timer.IsRunning(); }
    // Where the searches read their frames; the engine's grabber unless replaced.
    void setFrameSourceFactory(VideoCutFrameSourceFactory factory) { m_frameSources = std::move(factory); }

    void onProgress(CVideoCutDetector* detector, double time, const wxImage& image) override;
    void onFinish(double time) override;

    graphics::components::CEditor* getView() const { return m_view; }
    const peru::P<graphics::CGraphicDocument>& getBackgroundDocument() const { return m_backgroundDocument; }
    const peru::P<graphics::components::CGraphicScreenControls>& getScreenControls() const { return m_screenControls; }

protected:
    void setView(graphics::components::CEditor* view) { m_view = view; }

private:
    class CCutFinderThread;

    void startCutSearch(bool forward);
    void onTimer(wxTimerEvent& event);
    void dropProgressFrame();

    graphics::components::CEditor* m_view = nullptr;
    std::vector<peru::P<CTrackListBoxCommonItem>> m_items;
    // The pictures it shows are read without the window waiting; each read that arrives composes the still again.
    peru::P<CPreviewPictureReads> m_pictureReads;
    double m_position = 0;
    const wxBitmap* m_transitionIcon = nullptr;
    IVideoCutDetectorFinishListener* m_finishListener = nullptr;
    peru::P<peru::ISignal> m_running;
    peru::P<peru::ISignal> m_abort;
    bool m_castShadows = false;
    bool m_backgroundEnabled = false;
    bool m_automaticColour = true;
    wxColour m_backgroundColour = *wxBLACK;
    // Taken again by events that the timer dispatches while it holds it.
    std::recursive_mutex m_frameLock;
    std::unique_ptr<wxImage> m_progressFrame;
    wxTimer m_timer;
    peru::P<graphics::components::CGraphicScreenControls> m_screenControls;
    peru::P<graphics::CGraphicDocument> m_backgroundDocument;
    peru::P<graphics::CGraphicDocument> m_frameOverlay;
    bool m_hintShown = false;
    VideoCutFrameSourceFactory m_frameSources = [](const wxFileName& file) { return openVideoCutGrabber(file); };
};

} // namespace med

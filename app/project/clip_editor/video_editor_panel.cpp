/*
 * Shows the slideshow's picture at one position in a graphic view and runs the search for a scene
 * cut on a worker thread. A still goes from updatePreview through setBackgroundBitmap, which
 * empties the view's layers, to setDocument, which puts the outline layer back, so the two are
 * called in that order. A search starts in startCutSearch, leaves its frames through onProgress
 * for the timer to show, and ends with an event that brings the main thread to onFinish. Worker
 * and panel share two signals, one for running and one for abort, and a single progress frame
 * under a lock.
 */
#include "app/project/clip_editor/video_editor_panel.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/project/clip_editor/clip_editor_picture.h"
#include "app/shell/movie_editor_app.h"
#include "render/enginelink/kestrel_handler.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"

namespace med {

namespace {

CutList clipEditorCutsOf(const CTrackListBoxVideoClipItem& clip)
{
    return CutList(clip.getCuts().begin(), clip.getCuts().end());
}

// Resets the running signal however the search ends, so that the panel's destruction never waits forever.
struct ClipEditorRunningGuard
{
    // Held by its own reference, so the signal can still be reset when the panel is already
    // letting go of its copy.
    peru::P<peru::ISignal> signal;
    ~ClipEditorRunningGuard() { signal->reset(); }
};

} // namespace

graphics::CDoubleRect clipEditorReferenceRect()
{
    // Without an application the shape is 16:9, which at 160 wide is 90 high; without an engine
    // the application's own ratio is used.
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return CMovieEditorApp::referenceRectFor(16.0 / 9.0);
    const peru::P<CKestrelHandler> engine = app->getKestrelHandler();
    return CMovieEditorApp::referenceRectFor(engine ? engine->queryDisplayInfo()->getAspectRatio()
                                                    : app->getAspectRatioValue());
}

// The timeline length leaves the removed parts out, so they are added back to reach the end in the
// file. A clip at file offset 5 that shows 10 seconds and has 2 seconds removed gets the bounds 5
// and 5 + 10 + 2 = 17.
ClipEditorSearchBounds clipEditorSearchBounds(const CTrackListBoxVideoClipItem& clip, double panelPosition)
{
    const CutList cuts = clipEditorCutsOf(clip);
    double removed = 0;
    for (const auto& [from, to] : cuts)
        removed += to - from;
    ClipEditorSearchBounds bounds;
    bounds.position = mapTimeOverCuts(panelPosition, clip.getFileOffset(), cuts);
    bounds.lower = clip.getFileOffset();
    bounds.upper = clip.getFileOffset() + (clip.getEnd() - clip.getStart()) + removed;
    return bounds;
}

double clipEditorFindCut(CVideoCutDetector& detector, const CTrackListBoxVideoClipItem& clip, double panelPosition,
                         bool forward)
{
    const ClipEditorSearchBounds bounds = clipEditorSearchBounds(clip, panelPosition);
    const double found = forward ? detector.searchNextCut(clip, bounds.position, bounds.lower, bounds.upper)
                                 : detector.searchPreviousCut(clip, bounds.position, bounds.lower, bounds.upper);
    if (found < 0)
        return panelPosition;
    // The detector answers in file time, so the result goes back over the same cuts that the
    // bounds were made with.
    return unmapTimeOverCuts(found, clip.getFileOffset(), clipEditorCutsOf(clip));
}

// A detached thread deletes itself once it has run, so its pointer must not be used after a
// successful start. The constructor copies what the search needs while still on the main thread;
// afterwards the panel serves as progress listener and as target of the final event.
class CVideoEditorPanel::CCutFinderThread : public wxThread
{
public:
    CCutFinderThread(CVideoEditorPanel* panel, const peru::P<CTrackListBoxVideoClipItem>& clip, double position,
                     bool forward)
        : wxThread(wxTHREAD_DETACHED), m_clip(clip), m_position(position), m_forward(forward), m_panel(panel),
          m_running(panel->m_running), m_abort(panel->m_abort), m_sources(panel->m_frameSources)
    {
        // Set here, on the caller's thread, and not in Entry: a second search request is then
        // refused even before this thread gets to run.
        m_running->set();
    }

protected:
    ExitCode Entry() override
    {
        // Lives until Entry returns, thus past the queuing of the event below. The panel's
        // destructor waits for this reset, so m_panel stays valid for the whole search.
        ClipEditorRunningGuard guard{m_running};
        double result = m_position;
        try {
            peru::P<CVideoCutDetector> detector = peru::adoptPtr(new CVideoCutDetector);
            detector->setAbortSignal(m_abort);
            detector->setProgressListener(m_panel);
            detector->setFrameSourceFactory(m_sources);
            result = clipEditorFindCut(*detector, *m_clip, m_position, m_forward);
        } catch (...) {
            // A clip the engine cannot decode ends the search where it started.
            result = m_position;
        }
        wxQueueEvent(m_panel, new CFoundCutEvent(result));
        return nullptr;
    }

private:
    peru::P<CTrackListBoxVideoClipItem> m_clip;
    double m_position;
    bool m_forward;
    CVideoEditorPanel* m_panel;
    peru::P<peru::ISignal> m_running;
    peru::P<peru::ISignal> m_abort;
    VideoCutFrameSourceFactory m_sources;
};

CVideoEditorPanel::CVideoEditorPanel(wxWindow* parent)
{
    peru::createSignal(m_running);
    peru::createSignal(m_abort);
    if (!wxXmlResource::Get()->LoadPanel(this, parent, wxS("med.VideoEditPanel"))) {
        // Without the layout file the panel still offers the picture's place.
        Create(parent, wxID_ANY);
        // The name matters: the derived editor looks this child up by it to place its view.
        auto* bitmapPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                        wxS("BitmapPanel"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(bitmapPanel, 1, wxEXPAND);
        SetSizer(sizer);
    }
    m_pictureReads = CPreviewPictureReads::create([this] {
        // Between two events nobody would hear of a failure: a still that cannot be made again stays as it is.
        try {
            updatePreview();
        } catch (...) {
        }
    });
    m_timer.SetOwner(this, kTimerId);
    Bind(wxEVT_TIMER, &CVideoEditorPanel::onTimer, this, kTimerId);
    Bind(
        EVT_MED_NOTIFICATION,
        [this](wxCommandEvent& event) {
            if (auto* found = dynamic_cast<CFoundCutEvent*>(&event))
                onFinish(found->getTime());
        },
        kNotifySceneCutFound);
}

// The order counts: the worker calls into this panel, so it is told to abort and waited for before
// the members go. The wait must not hold m_frameLock, because the worker may need it in onProgress
// before it can finish.
CVideoEditorPanel::~CVideoEditorPanel()
{
    m_pictureReads->drop();
    m_timer.Stop();
    m_abort->set();
    while (m_running->isSet())
        wxMilliSleep(10);
    dropProgressFrame();
}

// Shows the given document, or a new empty one for null, and draws a grey outline of the reference
// rectangle on layer 1. The outline is built anew on each call, since the display's aspect ratio
// may have changed.
void CVideoEditorPanel::setDocument(const peru::P<graphics::CGraphicContainer>& document)
{
    if (!m_view)
        return;
    const graphics::CDoubleRect reference = clipEditorReferenceRect();
    peru::P<graphics::CGraphicContainer> edited = document;
    if (!edited)
        edited = graphics::CGraphicDocument::Create();
    edited->SetContentBox(reference);
    // The document shown again is kept as it is, with the view's selection and history.
    if (edited != m_view->GetDocument())
        m_view->SetDocument(edited);
    else
        m_view->Refresh(false);
    if (m_frameOverlay)
        m_view->RemoveLayer(m_frameOverlay.get());
    m_frameOverlay = graphics::CGraphicDocument::Create();
    m_frameOverlay->SetContentBox(reference);
    m_frameOverlay->AddElement(peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicRectangle(reference, wxPen(wxColour(128, 128, 128), 1), *wxTRANSPARENT_BRUSH)));
    m_view->AddElementsLayer(1, m_frameOverlay);
}

void CVideoEditorPanel::setBackgroundBitmap(const wxBitmap* bitmap)
{
    if (!m_view)
        return;
    m_view->ClearLayers();
    // The outline went with the layers; a pointer kept here would make setDocument remove a layer
    // that is no longer in the view.
    m_frameOverlay = nullptr;
    if (!bitmap || !bitmap->IsOk())
        return;
    // The buttons are created with the first valid picture and then reused, so fillScreenControls
    // runs once for the shown set.
    if (!m_screenControls) {
        graphics::components::CGraphicScreenControls::Create(m_screenControls);
        fillScreenControls(*m_screenControls);
    }
    m_view->AddControlsLayer(99, m_screenControls);
    const graphics::CDoubleRect reference = clipEditorReferenceRect();
    m_backgroundDocument = graphics::CGraphicDocument::Create();
    m_backgroundDocument->SetContentBox(reference);
    peru::P<graphics::CGraphicElement> image =
        peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicImage(*bitmap, reference));
    image->SetFlagBit4(false);
    m_backgroundDocument->AddElement(image);
    m_view->AddElementsLayer(-1, m_backgroundDocument);
}

void CVideoEditorPanel::updatePreview()
{
    if (m_items.empty()) {
        setDocument(nullptr);
        return;
    }
    const wxBitmap picture =
        composeClipEditorPicture(m_items, m_position, m_transitionIcon, m_backgroundEnabled, m_automaticColour,
                                 m_castShadows, m_backgroundColour, m_pictureReads);
    // An invalid composition leaves the picture already shown in place.
    if (!picture.IsOk())
        return;
    setBackgroundBitmap(&picture);
    // The overlay shown stays: a new picture under the same titles keeps their editing history.
    setDocument(m_view ? m_view->GetDocument() : nullptr);
}

void CVideoEditorPanel::setPosition(double time)
{
    // Timer and frame go first, or a leftover search frame could cover the new still.
    m_timer.Stop();
    dropProgressFrame();
    m_position = std::max(0.0, time);
    updatePreview();
}

// Stores the choice without redrawing; it shows with the next updatePreview.
void CVideoEditorPanel::setBackgroundColour(bool automatic, const wxColour& colour)
{
    m_automaticColour = automatic;
    m_backgroundColour = colour;
}

void CVideoEditorPanel::startCutSearch(bool forward)
{
    if (m_items.empty())
        return;
    // Only the last item is searched, and it has to be a video clip; otherwise the call does
    // nothing.
    peru::P<CTrackListBoxVideoClipItem> clip(dynamic_cast<CTrackListBoxVideoClipItem*>(m_items.back().get()));
    if (!clip || m_running->isSet())
        return;
    wxString hint = peru::localizeWx(u"med.CVideoEditorPanel.cutabort", u"%ESC% to abort");
    hint.Replace(wxS("%ESC%"), graphics::MakeImageTag(wxS("KEY_ESC")));
    if (m_view) {
        m_view->SetHintText(hint);
        m_view->ShowHintBar(true);
    }
    m_hintShown = true;
    // An earlier abort leaves this signal set, which would end the new search at once. No worker
    // is reading it here, as a running search was refused above.
    m_abort->reset();
    m_timer.Start(kTimerPeriod);

    auto* thread = new CCutFinderThread(this, clip, m_position, forward);
    // A thread that never ran does not delete itself and never resets the running signal, so both
    // are done by hand. The queued event then takes the usual way through onFinish, which hides
    // the hint and stops the timer.
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        m_running->reset();
        wxQueueEvent(this, new CFoundCutEvent(m_position));
    }
}

// Asks the worker to stop and does not wait. The hint bar stays until the worker's event arrives
// in onFinish.
void CVideoEditorPanel::abortCutSearch()
{
    m_timer.Stop();
    dropProgressFrame();
    if (m_running->isSet())
        m_abort->set();
}

// Keeps just the latest frame: of several that arrive between two timer ticks, the last one is
// shown. The deep copy leaves the detector free to go on with its own image.
void CVideoEditorPanel::onProgress(CVideoCutDetector*, double, const wxImage& image)
{
    std::lock_guard lock(m_frameLock);
    m_progressFrame = std::make_unique<wxImage>(image.Copy());
}

void CVideoEditorPanel::onTimer(wxTimerEvent&)
{
    std::lock_guard lock(m_frameLock);
    if (!m_progressFrame || !m_progressFrame->IsOk())
        return;
    const wxBitmap frame(*m_progressFrame);
    setBackgroundBitmap(&frame);
    setDocument(nullptr);
    // The found-cut event may be handled in here, and onFinish then reaches dropProgressFrame,
    // which takes the lock this method still holds.
    graphics::DispatchPendingEvents();
}

void CVideoEditorPanel::onFinish(double time)
{
    if (m_view)
        m_view->ShowHintBar(false);
    m_hintShown = false;
    // Moves the panel before the listener is told, so the listener already finds the new position
    // and picture.
    setPosition(time);
    if (m_finishListener)
        m_finishListener->onFinish(time);
}

void CVideoEditorPanel::dropProgressFrame()
{
    std::lock_guard lock(m_frameLock);
    m_progressFrame.reset();
}

} // namespace med

// The window's two views of the project: the preview panel that plays the whole show, and the clip editor that
// shows it at one time (selectTime, frame steps, the cut-search buttons and the painting over the editor).
#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/draw_rect_through_context.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/error_text.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/editor/editor.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

// The clip editor's grabbers deliver 25 frames a second.
constexpr double kPreviewStepFrameDuration = 1.0 / 25.0;
// The preview panel's margin inside its place.
constexpr int kPreviewMargin = 5;

// Whether the picture's file still opens as a regular file.
bool previewPictureOpens(const wxFileName& file)
{
    // fn_str() gives the path in the form the file system calls expect, so names with accents
    // reach the open call unharmed.
    const int descriptor = peru::openRegularFile(std::string(file.GetFullPath().fn_str()));
    // Descriptor 0 is a valid one, so only a negative value counts as a failed open.
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

// Forwards the preview panel's player calls to the window.
class PreviewListenerBridge : public kestrel::wx::preview::IWXMoviePlayerListener
{
public:
    // The bridge does not own the window. The window keeps the bridge in m_previewListener, while
    // the panel gets a bare pointer to it.
    explicit PreviewListenerBridge(CSlideshowMovieEditorFrame* frame) : m_frame(frame) {}
    virtual ~PreviewListenerBridge() = default;

    // Only the play marker follows the playback. The edit marker stays where the user left it, so
    // the next play starts again from the time being edited.
    void positionChanged(kestrel::wx::preview::CwxPreviewPanel*, double position, double) override
    {
        if (m_frame->getTrackList())
            m_frame->getTrackList()->setMarker(CTrackListBox::kPlayMarker, position);
    }
    // The answer is true only when the playback was really started; an empty show or a failed
    // start gives false.
    bool startRequested(kestrel::wx::preview::CwxPreviewPanel* panel) override
    {
        return m_frame->onPreviewPlayRequest(panel);
    }
    void playerClosed(kestrel::wx::preview::CwxPreviewPanel*) override {}

private:
    CSlideshowMovieEditorFrame* m_frame;
};

} // namespace

// Kind 1 is the wide picture, 320 by 180 (16:9). Every other value falls back to 320 by 240 (4:3),
// so an unknown kind still gives a usable size.
wxSize CSlideshowMovieEditorFrame::previewPictureSize(std::int32_t aspectRatioKind)
{
    return aspectRatioKind == 1 ? wxSize(320, 180) : wxSize(320, 240);
}

// Sets the engine up first (focus window, then graphics adapter) and builds the panel last. If the
// layout has no place for the preview, the method leaves before m_previewPanel is made, which is
// why the other methods here test that pointer before they use it.
void CSlideshowMovieEditorFrame::createPreview()
{
    wxWindow* host = FindWindow(wxXmlResource::GetXRCID(wxS("PreviewPanel")));
    if (!host)
        return;
    // This is the starting value. The ratio of the engine's display replaces it below when the
    // display can be queried, and it stays in force when the query throws.
    double aspect = m_application ? m_application->getAspectRatioValue() : 16.0 / 9.0;
    peru::P<CKestrelHandler> engine;
    if (m_application)
        engine = m_application->getKestrelHandler();
    if (engine) {
        // The window works without the engine's display: the preview then fails when it is asked to play.
        try {
            if (const peru::P<CKestrelHandlerDisplaySystemInfo> display = engine->queryDisplayInfo())
                aspect = display->getAspectRatio();
            // A handle of 0 means that the application has no focus window yet. This window then
            // lends its own handle and stores it in the application, so that later readers of the
            // handle get the same window.
            std::uintptr_t window = m_application->getFocusWindowHandle();
            if (window == 0) {
                window = reinterpret_cast<std::uintptr_t>(GetHandle());
                m_application->setFocusWindowHandle(window);
            }
            engine->setFocusWindow(window);
        } catch (...) {
            m_application->logError(wxS("the preview's display is not available: ") + currentErrorText());
        }
    }
    if (m_application) {
        // Adapter 0 is tried as the hardware one and adapter 1 is the software one. The check
        // comes after the adapter is set because it takes no argument and so tests the current
        // choice.
        if (m_application->getHardwareSupport()) {
            m_application->logMessage(wxS("try to select hardware graphics adapter"));
            bool usable = false;
            if (engine) {
                engine->setGraphicsAdapter(0);
                usable = engine->checkGraphicsAdapter();
            }
            // Without an engine usable stays false, so the fallback is logged here too, although
            // there is no adapter to switch.
            if (!usable) {
                m_application->logMessage(wxS("hardware graphics acceleration not availiable, selecting software"));
                if (engine)
                    engine->setGraphicsAdapter(1);
            }
        } else {
            m_application->logMessage(wxS("forced the use of software graphics acceleration"));
            if (engine)
                engine->setGraphicsAdapter(1);
        }
        m_application->logMessage(engine ? engine->getGraphicsInfo() : wxString());
    }

    m_previewPanel = new kestrel::wx::preview::CVideoPlayerPreviewPanel(host, -1, -10);
    m_previewPanel->initialize(false);
    m_previewPanel->setAdaptiveFrameDrop(false);
    // The panel keeps no share in the listener: it gets the bare pointer on the next line. The
    // shared pointer in the member has to hold the bridge for as long as the panel may call it.
    m_previewListener = std::make_shared<PreviewListenerBridge>(this);
    m_previewPanel->setPlayerListener(m_previewListener.get());
    m_previewPanel->setAspectRatio(aspect);
    m_previewPanel->setControlsAlwaysVisible(false);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_previewPanel, 1, wxEXPAND | wxALL, kPreviewMargin);
    host->SetSizer(sizer);
    host->Layout();
    m_previewPanel->Layout();
    // The place follows the top area's size: a tall narrow place would show the picture as a strip in its middle.
    m_previewPlaceLeastWidth = std::max(host->GetMinSize().x, 1);
    // Bound only when the parent's sizer really holds the place, since fitPreviewToShow would do
    // nothing otherwise. The handler passes false and skips the event: the parent's ordinary size
    // handling then lays out with the new minimum, and a Layout call here would do that work
    // twice.
    if (wxWindow* top = host->GetParent(); top && top->GetSizer() && top->GetSizer()->GetItem(host))
        top->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            fitPreviewToShow(false);
            event.Skip();
        });
}

// Gives the preview's place a minimum size that suits the show's aspect ratio and the room in the
// top area. The sizer does the actual placing, so the new size takes effect at the next layout: at
// once when layout is true, or with the size event that led here.
void CSlideshowMovieEditorFrame::fitPreviewToShow(bool layout)
{
    wxWindow* place = m_previewPanel ? m_previewPanel->GetParent() : nullptr;
    wxWindow* top = place ? place->GetParent() : nullptr;
    wxSizer* sizer = top ? top->GetSizer() : nullptr;
    // Before the panel exists, or when its place is not in the parent's sizer, there is nothing to
    // fit.
    if (!sizer || !sizer->GetItem(place))
        return;
    // The clip editor's margins are known once it is laid out.
    if (auto* editor = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(getClipEditor()))
        if (wxWindow* video = editor->GetParent(); video && video->GetParent() == top)
            video->SetMinSize(wxSize(editor->leastWidth(), video->GetMinSize().y));
    // Items with proportion 0 keep their width and count as fixed; the stretching ones give the
    // least width to leave for the editor. The place itself is left out because its width is the
    // one being worked out, and hidden items take no room.
    int fixedWidth = 0, editorLeastWidth = 0;
    for (const wxSizerItem* item : sizer->GetChildren())
        if (item->IsShown() && item->GetWindow() != place)
            (item->GetProportion() == 0 ? fixedWidth : editorLeastWidth) += item->GetMinSizeWithBorder().x;
    const double aspect = m_application ? m_application->getAspectRatioValue() : 16.0 / 9.0;
    // Margin and border lie on both sides of the picture, hence the factor 2. With a border of 1,
    // for example, the frame takes 2 * (5 + 1) = 12 pixels off each direction.
    const int frame = 2 * (kPreviewMargin + m_previewPanel->getBorderWidth());
    const wxSize wanted = slideshowPreviewPlaceSize(top->GetClientSize(), fixedWidth, m_previewPlaceLeastWidth, aspect,
                                                    frame, editorLeastWidth);
    // Size events come in quick succession while the user drags the window. An unchanged result
    // stops here and costs no further layout.
    if (place->GetMinSize() == wanted)
        return;
    sizer->SetItemMinSize(place, wanted);
    if (layout)
        top->Layout();
}

// Takes the pictures whose files no longer open out of the main row, as one undoable step. It
// works in two passes: the first only collects, so the row is not changed while it is walked by
// index, and the removal follows with the complete list.
void CSlideshowMovieEditorFrame::dropPicturesGone()
{
    const peru::P<CTrackListBoxVideoItemResolver> resolver = m_trackList ? m_trackList->getResolver() : nullptr;
    if (!resolver)
        return;
    // Counted pointers, so the pictures stay alive while they are reported and taken out of the
    // row.
    std::vector<peru::P<CTrackListBoxPictureItem>> gone;
    CDynamicRowListBoxRowImpl& row = m_trackList->getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
            if (!previewPictureOpens(picture->getFile()))
                gone.emplace_back(picture);
    // The same pictures under their base type, which is what removeItems is given in the step
    // below.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> leaving;
    for (const peru::P<CTrackListBoxPictureItem>& picture : gone) {
        // The resolver gets the bare file name without its folder, while the log line below names
        // the full path.
        resolver->addFailedFile(picture->getFile().GetFullName());
        if (m_application)
            m_application->logError(wxS("the picture \"") + picture->getFile().GetFullPath() +
                                    wxS("\" can no longer be opened and was taken out of the show"));
        leaving.emplace_back(picture.get());
    }
    // Leaving before the history is touched keeps a play with no missing files from adding an
    // empty undo step.
    if (gone.empty())
        return;
    // A step like a delete, laid out as a delete is (the show kept a hole with two transitions side by side where
    // the picture was): the pictures come back with their turns and motions should their files return.
    m_history->record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.goneundo", u"Remove missing pictures"),
                      [this, &leaving](CShow&) { m_trackList->removeItems(leaving); });
    // Comes after the recorded step, when the failed names are with the resolver and the pictures
    // are already out of the row.
    handleResolverFinished();
}

// Called by the panel through the listener bridge when the user asks to play. It cleans the show
// of missing pictures, writes the show as two texts, one for video and one for audio, and hands
// both to the panel with the start time. Exceptions from the writing or the start end here as a
// message box and a result of false.
bool CSlideshowMovieEditorFrame::onPreviewPlayRequest(kestrel::wx::preview::CwxPreviewPanel* panel)
{
    // No autosave should come in between while the show is described and started. The timer is
    // started again before either return.
    stopAutosaveTimer();
    // Has to come before the test for items below: when the last items were missing pictures, the
    // list is empty afterwards and there is nothing to play.
    if (m_trackList && panel)
        dropPicturesGone();
    if (!m_trackList || !m_trackList->hasItems() || !panel) {
        restartAutosaveTimer();
        return false;
    }
    // The user cannot edit the show while it is described and started. The matching Enable()
    // stands after the catch block, so it is reached on success and on failure.
    Disable();
    bool started = false;
    wxString failure;
    try {
        wxString video;
        wxString audio;
        writeRenderDescriptions(video, audio);
        // The folder is passed as a URI that keeps its closing separator, so a file name can be
        // put straight behind it.
        const wxString filters =
            m_application ? peru::pathToURIWxString(m_application->getFilterFolder().GetPath(wxPATH_GET_SEPARATOR))
                          : wxString();
        const wxString animations =
            m_application ? peru::pathToURIWxString(m_application->getAnimationsFolder().GetPath(wxPATH_GET_SEPARATOR))
                          : wxString();
        // Playing starts at the edit time; a marker below 0 counts as the start of the show.
        const double start = std::max(0.0, m_trackList->getMarker(CTrackListBox::kEditMarker));
        // Read after the missing pictures were removed, so the number belongs to the show as it is
        // now played and not to the one before that step.
        m_playedEditCount = m_trackList->getShow()->getProjectEditCount();
        panel->playInfileText(video, audio, previewPictureSize(m_application ? m_application->getAspectRatio() : 1),
                              filters, animations, wxString(), start);
        started = true;
    } catch (...) {
        // The text has to be fetched inside the handler, where the exception is still current. The
        // message box waits until the window is enabled again.
        failure = currentErrorText();
        if (m_application)
            m_application->logError(wxS("the preview could not start: ") + failure);
    }
    Enable();
    restartAutosaveTimer();
    if (!started) {
        // Play that does nothing would leave the user guessing.
        wxString text = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.previewerror",
                                         u"The preview could not be started:\n%REASON%");
        text.Replace(wxS("%REASON%"), failure);
        wxMessageDialog box(this, text, peru::localizeWx(u"med.error.error", u"Error"), wxOK | wxICON_ERROR);
        box.ShowModal();
    }
    return started;
}

// Brings the clip editor, the edit marker, the selection and the status line to one time. The
// order is: limit the time, look up what lies there, fill the clip editor (icon, items, position,
// titles), then set the marker and the selection. The flag decides only whether the items found
// are selected.
void CSlideshowMovieEditorFrame::selectTime(double time, bool flag)
{
    if (!m_trackList || !m_clipEditor) {
        updatePositionStatus();
        return;
    }
    // The time is kept 0.01 short of the end so that the lookups below ask for a moment inside the
    // show. With a length of 10, a time of 12 becomes 9.99; with an empty list the limit is -0.01,
    // which the second test raises to 0.
    const double total = m_trackList->getTotalLength();
    double t = time;
    if (t > total - 0.01)
        t = total - 0.01;
    // After the upper limit, so that an empty list gives 0 rather than a negative time.
    if (t < 0)
        t = 0;

    const std::vector<peru::P<CDynamicRowListBoxRowItem>> items = m_trackList->getItemsAt(t);
    const std::vector<peru::P<CTrackListBoxCreditsItem>> credits = m_trackList->getCreditsAt(t);
    const peru::P<CTrackListBoxVideoTransitionItem> transition = m_trackList->findTransitionAt(t);

    // Handed over even when it is null, so that the icon of a transition selected earlier does not
    // stay in the clip editor.
    const wxBitmap* icon = nullptr;
    if (transition)
        if (const peru::P<CPluginItem> descriptor = transition->getTransition())
            icon = descriptor->getIcon();
    m_clipEditor->setTransitionIcon(icon);

    // Main row items that are not of the common type are left out here. The credits are added
    // after them, so they stand at the end of the list.
    std::vector<peru::P<CTrackListBoxCommonItem>> shown;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : items)
        if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item.get()))
            shown.emplace_back(common);
    for (const peru::P<CTrackListBoxCreditsItem>& item : credits)
        shown.emplace_back(item.get());
    m_clipEditor->setItems(shown);
    m_clipEditor->setPosition(std::min(t, total));

    const std::vector<peru::P<CTrackListBoxSubtitleItem>> subtitles = m_trackList->getSubtitlesAt(t);
    // The same titles as shown: the clip editor keeps its document and with it the editing history.
    std::vector<graphics::CGraphicElement*> titleElements;
    // The bare pointers serve only for the comparison below. They are listed in the order of the
    // titles, then of the elements within each title, and a title without a document adds none.
    for (const peru::P<CTrackListBoxSubtitleItem>& subtitle : subtitles)
        if (const peru::P<graphics::CGraphicDocument>& document = subtitle->getDocument())
            for (int i = 0; i < document->GetCount(); ++i)
                titleElements.push_back(document->GetElement(i).get());
    const peru::P<graphics::CGraphicContainer> shownDocument =
        m_clipEditor->getView() ? m_clipEditor->getView()->GetDocument() : nullptr;
    std::vector<graphics::CGraphicElement*> shownElements;
    if (shownDocument)
        for (int i = 0; i < shownDocument->GetCount(); ++i)
            shownElements.push_back(shownDocument->GetElement(i).get());
    // The lists match only with the same elements in the same order: titles holding A, B and C
    // match a document with exactly A, B, C. An empty document also matches a time without titles
    // and is then kept, so null is set only when the shown document is missing or still has
    // elements.
    if (shownDocument && shownElements == titleElements) {
        m_clipEditor->setDocument(shownDocument);
    } else if (subtitles.empty()) {
        m_clipEditor->setDocument(nullptr);
    } else {
        // Gathers the elements of every title at this time into one new document. The elements are
        // shared with the titles and not copied, so the pointer comparison above can recognise
        // them at the next call.
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        // The content box follows the ratio of the engine's display when there is an engine, and
        // otherwise the ratio set in the application.
        if (m_application) {
            const peru::P<CKestrelHandler> engine = m_application->getKestrelHandler();
            document->SetContentBox(CMovieEditorApp::referenceRectFor(
                engine ? engine->queryDisplayInfo()->getAspectRatio() : m_application->getAspectRatioValue()));
        }
        for (const peru::P<CTrackListBoxSubtitleItem>& subtitle : subtitles)
            if (subtitle->getDocument())
                document->AppendElementsOf(*subtitle->getDocument());
        m_clipEditor->setDocument(document);
    }

    // The marker gets the limited time and not the one asked for, so it agrees with the lookups
    // above.
    m_trackList->setMarker(CTrackListBox::kEditMarker, t);
    // A transition wins over the flag and is selected alone, even when the flag is false. Without
    // a transition, a false flag clears the selection.
    if (transition)
        m_trackList->setSelection({peru::P<CDynamicRowListBoxRowItem>(transition.get())});
    else if (flag)
        m_trackList->setSelection(items);
    else
        m_trackList->setSelection({});
    updatePositionStatus();
}

// Moves the edit time by whole frames, backwards for a negative count. It works only when the
// first item at the current position is a video clip. From 2.0, a count of -15 leads to 2.0 - 15 /
// 25 = 1.4; from 0.2 it would lead below zero and stops at 0.
void CSlideshowMovieEditorFrame::stepFrames(int count)
{
    if (!m_clipEditor || !m_trackList)
        return;
    const double current = m_clipEditor->getPosition();
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> items = m_trackList->getItemsAt(current);
    if (items.empty() || !dynamic_cast<CTrackListBoxVideoClipItem*>(items.front().get()))
        return;
    selectTime(std::max(0.0, current + count * kPreviewStepFrameDuration), true);
    // selectTime has set the marker to the time it worked out. This takes the position the clip
    // editor reports afterwards, so marker and picture agree even if the two differ.
    m_trackList->setMarker(CTrackListBox::kEditMarker, m_clipEditor->getPosition());
}

void CSlideshowMovieEditorFrame::onStepFramesButton(wxCommandEvent& event)
{
    // The order has to match the button ids, which count up from kStepFramesFirstId: one frame
    // back, one forward, 15 back, 15 forward. At 25 frames a second, 15 frames are 0.6 seconds.
    static const int kSteps[] = {-1, 1, -15, 15};
    const int index = event.GetId() - kStepFramesFirstId;
    // An id outside the four buttons is ignored instead of reading past the table.
    if (index >= 0 && index < 4)
        stepFrames(kSteps[index]);
}

void CSlideshowMovieEditorFrame::onSearchCutButton(wxCommandEvent& event)
{
    if (!m_clipEditor)
        return;
    stopAutosaveTimer();
    const bool previous = event.GetId() == kSearchPreviousCutId;
    // paintEditor draws this text over the picture for as long as it is not empty, so it must be
    // set before the repaint below.
    m_cutSearchStatus =
        previous ? peru::localizeWx(u"med.CSlideshowMovieEditorFrame.searchprevcut", u"searching for previous cut")
                 : peru::localizeWx(u"med.CSlideshowMovieEditorFrame.searchnextcut", u"searching for next cut");
    // Refresh only marks the editor for painting, and Update paints it at once. Without Update the
    // message would wait for the event loop, which does not run again before the search call below
    // returns.
    m_clipEditor->Refresh();
    m_clipEditor->Update();
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    if (previous)
        m_clipEditor->searchPreviousCut();
    else
        m_clipEditor->searchNextCut();
}

// Fills the part of outer that inner leaves free. For an outer of 0 to 100 and an inner of 10 to
// 90 in both directions, the top band covers 0 to 10 and the bottom one 90 to 100 over the full
// width, and the side bands run only from 10 to 90.
void CSlideshowMovieEditorFrame::fillOutsideRect(graphics::TEffectGraphicsContext& context, const wxRect& outer,
                                                 const wxRect& inner)
{
    const int left = outer.GetLeft();
    const int top = outer.GetTop();
    // Worked out from the width because wxRect::GetRight() names the last pixel inside, one less
    // than the edge needed here.
    const int right = outer.GetLeft() + outer.GetWidth();
    const int bottom = outer.GetTop() + outer.GetHeight();
    // The inner edges are forced into the outer rectangle, and the right and bottom ones also
    // behind the left and top ones. An inner rectangle that sticks out or lies elsewhere therefore
    // gives empty bands, never reversed ones. The outer size must not be negative, as std::clamp
    // needs ordered limits.
    const int innerLeft = std::clamp(inner.GetLeft(), left, right);
    const int innerTop = std::clamp(inner.GetTop(), top, bottom);
    const int innerRight = std::clamp(inner.GetLeft() + inner.GetWidth(), innerLeft, right);
    const int innerBottom = std::clamp(inner.GetTop() + inner.GetHeight(), innerTop, bottom);
    // Four bands that never overlap, so a translucent brush covers each pixel once.
    drawRectThroughContext(context, left, top, right, innerTop);
    drawRectThroughContext(context, left, innerBottom, right, bottom);
    drawRectThroughContext(context, left, innerTop, innerLeft, innerBottom);
    drawRectThroughContext(context, innerRight, innerTop, right, innerBottom);
}

// Draws over the clip editor's picture: first the cut search message, then the safe zone frames.
// The two are independent, so the message appears even when the safe zone is switched off or the
// show is empty.
void CSlideshowMovieEditorFrame::paintEditor(graphics::components::IView* view, graphics::CPaintContext& context)
{
    wxDC* dc = context.target;
    if (!dc)
        return;
    if (!m_cutSearchStatus.empty()) {
        // A copy, so that the larger size does not change the toolkit's shared normal font.
        wxFont font = *wxNORMAL_FONT;
        font.SetPointSize(20);
        const wxBitmap text = wxutil::renderTextToAlphaBitmapDefault(font, 150, m_cutSearchStatus);
        if (text.IsOk()) {
            // Centres the text: in an area 400 wide, a text of 100 starts 150 from the left edge.
            // A text wider than the area sticks out equally on both sides.
            const graphics::CDoubleRect& area = context.deviceRect;
            dc->DrawBitmap(text, static_cast<int>(area.x + (area.width - text.GetWidth()) / 2),
                           static_cast<int>(area.y + (area.height - text.GetHeight()) / 2), true);
        }
    }
    if (!m_application || !m_application->getDisplaySafeZone() || !view || !m_trackList || !m_trackList->hasItems())
        return;
    const peru::P<graphics::CGraphicContainer> document = view->GetDocument();
    if (!document)
        return;
    const peru::P<graphics::TEffectGraphicsContext> graphicsContext = graphics::GetEffectGraphicsContext(dc);
    if (!graphicsContext)
        return;
    // The zones belong to the document and not to the window, so its content box is carried into
    // device coordinates with the matrix used for this painting.
    const graphics::CDoubleRect mapped = graphics::CMatrix::TransformRect(context.matrix, document->GetContentBox());
    const wxRect box(static_cast<int>(mapped.x), static_cast<int>(mapped.y), static_cast<int>(mapped.width),
                     static_cast<int>(mapped.height));
    // A rectangle with the given share of the box and the same centre. For a box 320 wide, 0.9
    // gives 288 with 16 free on each side, and 0.8 gives 256 with 32 free.
    auto centred = [&box](double share) {
        const int width = static_cast<int>(box.GetWidth() * share);
        const int height = static_cast<int>(box.GetHeight() * share);
        return wxRect(box.GetLeft() + (box.GetWidth() - width) / 2, box.GetTop() + (box.GetHeight() - height) / 2,
                      width, height);
    };
    const wxRect outer90 = centred(0.9);
    const wxRect inner80 = centred(0.8);
    // With a visible pen each band would get an outline, and the seams between the bands would
    // show as lines.
    graphicsContext->SetPen(*wxTRANSPARENT_PEN);
    graphicsContext->SetBrush(wxBrush(wxColour(255, 0, 0, 100), wxBRUSHSTYLE_SOLID));
    // Red covers the outermost ring, from the box to its 90 percent rectangle. Yellow then covers
    // the ring from there to the 80 percent rectangle, so the two colours never lie over each
    // other and the middle stays clear.
    fillOutsideRect(*graphicsContext, box, outer90);
    graphicsContext->SetBrush(wxBrush(wxColour(255, 255, 0, 100), wxBRUSHSTYLE_SOLID));
    fillOutsideRect(*graphicsContext, outer90, inner80);
}

// Clears what the window still shows of a subtitle that has been removed: its highlight in the
// track list and its elements in the clip editor's document. The subtitle is read here, so the
// pointer must be valid and the object still alive.
void CSlideshowMovieEditorFrame::forgetRemovedSubtitle(CTrackListBoxSubtitleItem* subtitle)
{
    if (!m_trackList)
        return;
    m_trackList->clearSubtitleHighlights();
    // The cast gives null both for a missing clip editor and for one of another kind; the track
    // list is still repainted at the end.
    if (auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_clipEditor)) {
        // Done before the elements leave the document, so the selection does not go on naming
        // elements that are no longer in it.
        editor->clearSelection();
        if (const peru::P<graphics::CGraphicContainer> document =
                editor->getEditor() ? editor->getEditor()->GetDocument() : nullptr) {
            // The overlay shares the subtitle's elements (selectTime); elements that only name it as owner go too.
            const peru::P<graphics::CGraphicDocument>& own = subtitle->getDocument();
            // Collected first and removed afterwards, because removing inside the index loop would
            // shift the later elements and skip some. The counted pointers also keep each element
            // alive until its removal is done.
            std::vector<peru::P<graphics::CGraphicElement>> owned;
            for (int i = 0; i < document->GetCount(); ++i) {
                const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
                if (element && (element->getOwnerItem() == static_cast<peru::IBase*>(subtitle) ||
                                (own && own->IndexOf(element.get()) >= 0)))
                    owned.push_back(element);
            }
            for (const peru::P<graphics::CGraphicElement>& element : owned)
                document->RemoveElement(element.get());
        }
        editor->highlightSelectedSubtitles();
        editor->Refresh();
    }
    m_trackList->Refresh();
}

} // namespace med

/*
 * Draws a show as rows over one time scale (ruler, main items, credits, titles) and turns mouse
 * gestures into new times. Items of a show become row items tied to it by show id: addRowsOfShow
 * draws a whole show, drawMainItem and drawTitle one item, and followShowRemovals takes out what
 * the show no longer holds. The base list tracks drags and edge drags, while the code here works
 * out the snapped time, pushes neighbours along and keeps titles with the items they lie on.
 * Thumbnail and media work goes to m_resolver, whose news comes back as notification events
 * handled on the window's thread. Row changes belong to that thread, and beginUpdate and endUpdate
 * bracket larger batches.
 */
#include "app/project/tracklist/track_list_box.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_history.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/movie_info.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

// How long a list that goes waits for its thumbnail workers to return.
constexpr std::chrono::milliseconds kWorkerPatience{500};

// The tally's slots of the main row.
enum TrackListTally : int {
    // These values are the slots trackListTallyOf answers and countPictures and countVideoClips
    // read back, so both sides must keep to the same numbers. The answer -1 stands for an item
    // that is not counted.
    kTallyPictures,
    kTallyVideoClips,
};

// Told by its class first: a cast of each of 100,000 items joining the row cost more than the edit.
int trackListTallyOf(const CDynamicRowListBoxRowItem& item)
{
    // typeid names the exact class, so an object of a derived class matches none of the three
    // comparisons and falls through to the slower casts below, which accept derived classes too.
    const std::type_info& kind = typeid(item);
    if (kind == typeid(CTrackListBoxPictureItem))
        return kTallyPictures;
    if (kind == typeid(CTrackListBoxVideoClipItem))
        return kTallyVideoClips;
    // Transitions are answered here because they would otherwise fail both casts below before
    // ending at the same -1.
    if (kind == typeid(CTrackListBoxVideoTransitionItem))
        return -1;
    if (dynamic_cast<const CTrackListBoxPictureItem*>(&item))
        return kTallyPictures;
    if (dynamic_cast<const CTrackListBoxVideoClipItem*>(&item))
        return kTallyVideoClips;
    return -1;
}

// Rows and items belong to the GUI thread: GTK allows window work nowhere else.
void trackListAssertGuiThread()
{
    wxASSERT_MSG(wxIsMainThread(), "track list rows change on the GUI thread only");
}

// A bitmap the skin does not have counts as height 0, which leaves the constructor's spacer rows
// with just their fixed part of 5 or 10 pixels.
int trackListSkinHeight(const wxString& name)
{
    const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(name);
    return bitmap && bitmap->getBitmap() ? bitmap->getBitmap()->GetHeight() : 0;
}

// A missing bitmap is answered as an empty wxBitmap rather than a null pointer, so callers can
// pass the result on without a check of their own.
wxBitmap trackListSkinBitmap(const wxString& name, const wxSize& size = wxSize(-1, -1))
{
    const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(name, false, false, size);
    return bitmap && bitmap->getBitmap() ? *bitmap->getBitmap() : wxBitmap();
}

// White text whose glyphs carry the given alpha.
wxBitmap trackListRenderLabel(const wxString& text, int pointSize, unsigned char alpha)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(pointSize);
    // A memory DC needs a bitmap selected into it before it can measure text, so one pixel serves
    // until the real size is known.
    wxBitmap canvas(1, 1);
    wxSize size;
    {
        wxMemoryDC dc(canvas);
        dc.SetFont(font);
        size = dc.GetTextExtent(text);
    }
    // At least one pixel each way keeps the bitmap valid for an empty text. The measuring DC has
    // gone out of scope by now, so the bitmap is no longer selected anywhere when it is created
    // anew.
    canvas.Create(std::max(size.x, 1), std::max(size.y, 1), 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, 0, 0);
    }
    // The drawing DC ends with its scope before this line, because a bitmap should not be read
    // while it is still selected into a DC.
    wxImage image = canvas.ConvertToImage();
    image.InitAlpha();
    const int count = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < count; ++i) {
        // White text on black makes the red channel the coverage of the glyph, smoothed edges
        // included. With alpha 50 a full pixel gives 255 * 50 / 255 = 50, a half-covered one of
        // 128 gives 25, and the background gives 0. The colour is made white afterwards, so the
        // order of these two lines matters.
        image.GetAlpha()[i] = static_cast<unsigned char>(image.GetData()[3 * i] * alpha / 255);
        image.GetData()[3 * i] = image.GetData()[3 * i + 1] = image.GetData()[3 * i + 2] = 255;
    }
    return wxBitmap(image);
}

// A null item answers false, since dynamic_cast of a null pointer gives null.
bool trackListIsMedia(const CDynamicRowListBoxRowItem* item)
{
    return dynamic_cast<const CTrackListBoxVideoItem*>(item) != nullptr;
}

} // namespace

// The rows are built from top to bottom, and their order has to agree with kRulerRow and kMainRow,
// with which the gesture code compares row indexes. A row put in before the main row would shift
// those indexes.
CTrackListBox::CTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener)
    : CDynamicRowListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "CDynamicRowListBox"),
      m_menuListener(menuListener)
{
    // The base's version is named because the override walks m_mainRow, which is not made yet.
    CDynamicRowListBox::setTimeScale(1.0);
    m_copyBuffer = std::make_unique<CTracklistBoxCopyPaste>();
    m_resolver = peru::adoptPtr(new CTrackListBoxVideoItemResolver(this));

    // Both marker bitmaps are asked for at the size of a rendered time label, so this label has to
    // be measured before them.
    const wxSize labelSize = renderTimeLabel(0).GetSize();
    m_editMarkerBitmap = trackListSkinBitmap("timeline_marking_edit.png", labelSize);
    m_playMarkerBitmap = trackListSkinBitmap("timeline_marking_play.png", labelSize);
    m_subtitleLabel = trackListRenderLabel(peru::localizeWx("med.CTrackListBox.subtitle", "Subtitle"), 16, 50);

    m_messageColour = *wxRED;
    SetMinSize(wxSize(-1, 180));
    m_dragBorderWidth = trackListSkinBitmap("strip_arrows_left.png").GetWidth();

    m_timelineRow = peru::adoptPtr(new CTrackListBoxTimelineRow(this));
    m_mainRow = peru::adoptPtr(new CDynamicRowListBoxRowImpl);
    m_mainRow->setHeight(65);
    // The status bar shows the count after every edit.
    m_mainRow->setTally(trackListTallyOf);
    m_creditsRow = peru::adoptPtr(new CDynamicRowListBoxRowImpl);
    m_creditsRow->setHeight(22);
    m_subtitleRow = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    addRow(m_timelineRow.get());
    addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(trackListSkinHeight("strip_movie_top.png") + 5)).get());
    addRow(m_mainRow.get());
    addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(5)).get());
    addRow(m_creditsRow.get());
    // Read before the subtitle row is added, the row count is the index that row is about to get.
    // Should rows be put in above it, this stays right without a constant to change.
    m_subtitleRowIndex = getRowCount();
    addRow(m_subtitleRow.get());
    addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(trackListSkinHeight("strip_movie_bottom.png") + 10)).get());

    m_buttons = std::make_unique<CTrackListBoxButtonControls>(this);
    // The zoom commands go to the parent window when there is one, otherwise to the list itself.
    wxEvtHandler* commandTarget = parent ? static_cast<wxEvtHandler*>(parent) : this;
    m_buttons->addButton(
        peru::adoptPtr(new CTrackListBoxButton(commandTarget, kMenuZoomIn, trackListSkinBitmap("Zoom_in_normal.png"),
                                               trackListSkinBitmap("Zoom_in_hover.png")))
            .get());
    m_buttons->addButton(
        peru::adoptPtr(new CTrackListBoxButton(commandTarget, kMenuZoomOut, trackListSkinBitmap("Zoom_out_normal.png"),
                                               trackListSkinBitmap("Zoom_out_hover.png")))
            .get());

    Bind(EVT_MED_NOTIFICATION, &CTrackListBox::onNotification, this);
    // This binds the whole id range from kMenuCopy to kMenuPaste, so kMenuCopy must not be the
    // greater of the two. The handler treats an id in the range other than kMenuCopy as a paste,
    // which matters if an id is ever put between them.
    Bind(wxEVT_MENU, &CTrackListBox::onCopyPasteCommand, this, kMenuCopy, kMenuPaste);
    Bind(wxEVT_RIGHT_DOWN, &CTrackListBox::onRightDownPosition, this);
    Bind(wxEVT_LEFT_UP, &CTrackListBox::onLeftUpKeys, this);

    m_timelineRow->setLength(m_mainRow->getLength());
    updateScrollbar();
    // A marker at -1 is not set. getMarker gives the same value for a kind it does not know.
    m_markers[0] = m_markers[1] = m_markers[2] = -1;
    setWrapMode(false);
    m_emptyText = "";
}

CTrackListBox::~CTrackListBox()
{
    // What the worker posts to this window after it went is dropped; a worker held in a read that does not return
    // (a hung network share) is not waited for long, and ends on its own with what it holds.
    if (m_resolver) {
        m_resolver->clear();
        // The wait ends after 500 ms whether or not the worker has returned, so the target has to
        // be forgotten afterwards in either case.
        m_resolver->joinWorkerFor(kWorkerPatience);
        m_resolver->forgetTarget();
    }
    m_contextItem = nullptr;
    m_buttons.reset();
    m_copyBuffer.reset();
}

// ---------------------------------------------------------------------------------------------
// Row list box operations

void CTrackListBox::updateScrollbar()
{
    // The ruler takes the main row's length before the base works out the bar, so both go by the
    // same length. The check lets calls through that come before the constructor has made the
    // rows.
    if (m_timelineRow)
        m_timelineRow->setLength(m_mainRow->getLength());
    CDynamicRowListBox::updateScrollbar();
}

void CTrackListBox::onSizeChanged(wxSizeEvent& event)
{
    m_timelineRow->setLength(m_mainRow->getLength());
    CDynamicRowListBox::onSizeChanged(event);
    // The buttons are laid out last because layoutButtons reads the size of the scroll bar, which
    // the base has just dealt with.
    layoutButtons();
}

// Pairs with endUpdate and may be nested. The subtitle row's lane batch opens along with the
// base's, so titles added in between are sorted into lanes together.
void CTrackListBox::beginUpdate()
{
    CDynamicRowListBox::beginUpdate();
    if (m_subtitleRow)
        m_subtitleRow->beginLaneBatch();
}

void CTrackListBox::endUpdate()
{
    // The lanes are settled before the base ends its batch, so that the work done at that point
    // meets the subtitle row in its final state.
    if (m_subtitleRow)
        m_subtitleRow->endLaneBatch();
    CDynamicRowListBox::endUpdate();
    // Inside a nested batch isUpdating is still true, and m_hasItems waits for the outermost end.
    if (!isUpdating())
        m_hasItems = m_mainRow->getItemCount() > 0;
}

void CTrackListBox::setTimeScale(double pixelsPerSecond)
{
    // An unchanged scale returns before any drawing is thrown away. Otherwise the main row's items
    // would redo their caches for nothing.
    if (pixelsPerSecond == getTimeScale())
        return;
    CDynamicRowListBox::setTimeScale(pixelsPerSecond);
    for (int i = 0; i < m_mainRow->getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = m_mainRow->getItem(i);
        // What an item has cached was drawn for the old width of a second. A clip is also told
        // that its strip is stale, which is separate from the cache of the interface.
        if (auto* cached = dynamic_cast<ITrackListBoxCachedItem*>(item.get()))
            cached->clearCache();
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
            clip->markStripStale();
    }
    Refresh(false);
}

// Takes the main row whole, transitions and credits included. Titles and the partners in the
// credits row are not selected.
void CTrackListBox::selectAllItems()
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    for (int i = 0; i < m_mainRow->getItemCount(); ++i)
        items.push_back(m_mainRow->getItem(i));
    setSelection(items);
    Refresh(false);
}

double CTrackListBox::getTotalLength()
{
    return m_mainRow ? m_mainRow->getLength() : 0.0;
}

void CTrackListBox::computeLine(double start, double end, double& lineStart, double& lineEnd)
{
    // Line breaks follow the main row's items only.
    m_mainRow->computeLine(start, end, lineStart, lineEnd);
    // A line that ends at or before its start would bring a caller no further. The requested span
    // then serves as the line: with start 10, end 25 and an answered lineEnd of 10, the line
    // becomes 10 to 25.
    if (lineEnd <= start) {
        lineStart = start;
        lineEnd = end;
    }
}

// Does the list's own bookkeeping while the item is still in its row, then lets the base remove
// it. Titles skip that part, as they have neither thumbnail jobs nor a say in m_hasItems here.
void CTrackListBox::removeItemAt(int row, int index)
{
    trackListAssertGuiThread();
    if (row != m_subtitleRowIndex) {
        const peru::P<CDynamicRowListBoxRowItem> item = getRow(row)->getItem(index);
        if (dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
            cancelThumbnailJobs(item.get());
        // The item is still counted at this point, so more than one is needed for something to
        // remain: with two items the list keeps content, with one it becomes empty.
        // letGoOfRowItems, which runs after the removal, compares with 0 instead.
        if (trackListIsMedia(item.get()))
            m_hasItems = m_mainRow->getItemCount() > 1;
    }
    CDynamicRowListBox::removeItemAt(row, index);
}

// Credits are two row items, one in the main row and a partner in the credits row. Removing the
// partner has to take the main item along, and other items go straight to the base.
void CTrackListBox::removeItem(CDynamicRowListBoxRowItem* item)
{
    trackListAssertGuiThread();
    auto* partner = dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(item);
    if (partner && partner->getCreditsItem()) {
        // Removing the credits item may drop the last other reference to the partner, which is
        // still needed two lines later.
        const peru::P<CDynamicRowListBoxRowItem> keep(item);
        CTrackListBoxCreditsItem* credits = partner->getCreditsItem();
        // The link is cut on both sides before either item goes. Should the partner come back into
        // this method while the credits leave, it no longer has a credits item and takes the plain
        // path at the end, so the two removals do not call each other in turn.
        credits->setRemovingPartner(true);
        partner->setCreditsItem(nullptr);
        // This is a virtual call, so a derived list removes the credits in its own way, while the
        // partner below is handed directly to the base.
        removeItem(credits);
        CDynamicRowListBox::removeItem(item);
        return;
    }
    CDynamicRowListBox::removeItem(item);
}

// The list's own buttons come first: with the pointer over one of them the base hears nothing of
// the move, so the rows do not react underneath it.
void CTrackListBox::onMouseMove(wxMouseEvent& event)
{
    if (m_buttons->onMouseMove(event.GetPosition())) {
        SetCursor(wxCursor(wxCURSOR_HAND));
        return;
    }
    // The key state of this event holds while the base handles the move, because snapping asks
    // getGestureKeys from within that call. Afterwards the flag falls and the live keyboard counts
    // again.
    m_eventKeys = {event.ControlDown(), event.AltDown(), event.ShiftDown()};
    m_haveEventKeys = true;
    CDynamicRowListBox::onMouseMove(event);
    m_haveEventKeys = false;
    if (!m_hasItems)
        SetCursor(wxCursor(wxCURSOR_HAND));
}

// True means the press belonged to a button and the list must not take it as a click on its rows.
bool CTrackListBox::pressOwnButton(const wxPoint& at)
{
    // The hover is worked out again at the place of the press, since a press need not follow a
    // move to the same spot.
    m_buttons->onMouseMove(at);
    if (!m_buttons->getHovered())
        return false;
    m_buttons->onClick(at);
    return true;
}

void CTrackListBox::onLeftDown(wxMouseEvent& event)
{
    if (pressOwnButton(event.GetPosition()))
        return;
    CDynamicRowListBox::onLeftDown(event);
    // A press on an empty list is offered to the listener after the base has handled it.
    // onMouseMove shows the hand cursor under the same condition.
    if (m_emptyClickListener && !m_hasItems)
        m_emptyClickListener->onEmptyClick(this);
}

void CTrackListBox::onLeftDoubleClick(wxMouseEvent& event)
{
    // The second press of a quick pair arrives as a double click instead of another button-down.
    // Without this test every other quick click on a zoom button would be lost.
    if (pressOwnButton(event.GetPosition()))
        return;
    CDynamicRowListBox::onLeftDoubleClick(event);
}

// ---------------------------------------------------------------------------------------------
// Track list operations

peru::P<CTrackListBoxCreditsItem> CTrackListBox::addCreditsItem(const peru::P<CCreditsWizardResult>& credits,
                                                                double length)
{
    trackListAssertGuiThread();
    // The partner is made first because the credits item takes it in its constructor. The way back
    // is set by setCreditsItem once the credits item exists. Both start at 0, so their real place
    // has to come from the caller or from a layout.
    peru::P<CTrackListBoxSubtitleCreditsItem> partner =
        peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(m_creditsRow.get(), 0, length));
    m_creditsRow->addItem(partner.get());
    m_creditsRow->sortItemsByStart();
    peru::P<CTrackListBoxCreditsItem> item =
        peru::adoptPtr(new CTrackListBoxCreditsItem(this, m_mainRow.get(), partner, credits, 0, length));
    partner->setCreditsItem(item.get());
    m_mainRow->addItem(item.get());
    return item;
}

// Answers the media items at the time in row order, leaving out transitions and credits.
// captureSubtitlePositions relies on that order when it takes the first or the last of them.
std::vector<peru::P<CDynamicRowListBoxRowItem>> CTrackListBox::getItemsAt(double time)
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    for (const int i : m_mainRow->findItemsAt(time)) {
        peru::P<CDynamicRowListBoxRowItem> item = m_mainRow->getItem(i);
        if (trackListIsMedia(item.get()))
            items.push_back(std::move(item));
    }
    return items;
}

void CTrackListBox::copyItem(CDynamicRowListBoxRowItem* item)
{
    m_copyBuffer->copy(item);
}

peru::P<CDynamicRowListBoxRowItem> CTrackListBox::drawMainItem(const CShowItem& item, std::size_t index)
{
    trackListAssertGuiThread();
    // An index at or past the end becomes -1, which appends. With 5 items, index 2 inserts at 2
    // and index 5 appends, as does the std::size_t(-1) that addRowsOfShow passes.
    const int at = index < std::size_t(m_mainRow->getItemCount()) ? int(index) : -1;
    const double end = item.start + item.length;
    if (item.kind == ShowItemKind::picture) {
        const peru::P<CTrackListBoxPictureItem> picture =
            peru::adoptPtr(new CTrackListBoxPictureItem(this, m_mainRow.get(), item.file, item.start, end, m_resolver));
        picture->setShowId(item.id);
        picture->setRotation(item.rotation);
        picture->setAutoresizable(item.autoResizable);
        if (item.kenBurns)
            picture->setKenBurns(item.kenBurns);
        markLinesStale();
        m_mainRow->insertItem(at, picture.get());
        // The thumbnail is requested once the row holds the picture, because onNotification
        // ignores the notice of an unreadable file when the main row does not hold the item.
        picture->requestThumbnail();
        m_hasItems = true;
        return picture;
    }
    // Pictures and clips are the two kinds drawn here. The others get null, which the callers in
    // addRowsOfShow pass through place without harm.
    if (item.kind != ShowItemKind::videoClip)
        return nullptr;
    // The cast yields null when the show's item carries no movie info of this type, and the clip
    // is then made without one.
    const peru::P<CTrackListBoxVideoClipItem> clip = peru::adoptPtr(new CTrackListBoxVideoClipItem(
        this, m_mainRow.get(), item.file, item.start, end, m_resolver,
        peru::P<CKestrelHandlerMovieInfo>(dynamic_cast<CKestrelHandlerMovieInfo*>(item.media.get()))));
    clip->setShowId(item.id);
    if (item.fileOffset > 0)
        clip->setFileOffset(item.fileOffset);
    if (!item.cuts.empty())
        clip->setCuts(item.cuts);
    m_mainRow->insertItem(at, clip.get());
    updateScrollbar();
    Refresh(false);
    m_hasItems = true;
    return clip;
}

// Answers a default measure when there is no engine, when the file gives no info, or when it has
// no video decoder or no duration. A caller tells success by the info, which is set last.
CVideoClipMeasure measureVideoClip(const wxFileName& file, double maximumLength, kestrel::IDecoderProgress* status)
{
    CVideoClipMeasure measured;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const peru::P<CKestrelHandler> engine = app ? app->getKestrelHandler() : peru::P<CKestrelHandler>();
    if (!engine)
        return measured;
    const peru::P<CKestrelHandlerMovieInfo> info = engine->readMediaInfo(file.GetFullPath(), 64, 64, 0.0, 1, status);
    if (!info || info->getVideoDecoder().empty() || info->getVideoDuration() <= 0)
        return measured;
    measured.hasAudio = !info->getAudioDecoder().empty();
    const double length = info->getVideoDuration();
    // A maximum of 0 or less means no limit. A file of 30 seconds gives 30 with maximum 0, 10 with
    // maximum 10, and 30 with maximum 60.
    measured.length = maximumLength > 0 && maximumLength < length ? maximumLength : length;
    measured.info = info;
    return measured;
}

peru::P<CTrackListBoxVideoTransitionItem> CTrackListBox::addTransitionItem(const peru::P<CPluginItem>& transition,
                                                                           double length)
{
    trackListAssertGuiThread();
    // The row's length is read before the item joins, so the transition lies directly after the
    // present content: a row of 12 seconds and a length of 2 give 12 to 14. Callers that know
    // better times set them afterwards. m_hasItems stays as it is, since a transition alone is no
    // content.
    const double end = m_mainRow->getLength();
    peru::P<CTrackListBoxVideoTransitionItem> item =
        peru::adoptPtr(new CTrackListBoxVideoTransitionItem(m_mainRow.get(), end, end + length));
    item->setTransition(transition);
    m_mainRow->addItem(item.get());
    markLinesStale();
    return item;
}

peru::P<CTrackListBoxSubtitleItem>
CTrackListBox::addSubtitleWithDocument(const peru::P<graphics::CGraphicDocument>& document, double start, double length)
{
    trackListAssertGuiThread();
    // The height is noted before the title joins, to tell afterwards whether the title needed a
    // change of lanes.
    const int height = m_subtitleRow->getHeight();
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const peru::P<CKestrelHandler> engine = app->getKestrelHandler();
    // The content box follows the aspect ratio of the engine's display, or the application's own
    // value when no engine is present. It is set before the row item is made from the document.
    document->SetContentBox(CMovieEditorApp::referenceRectFor(engine ? engine->queryDisplayInfo()->getAspectRatio()
                                                                     : app->getAspectRatioValue()));
    peru::P<CTrackListBoxSubtitleItem> item =
        peru::adoptPtr(new CTrackListBoxSubtitleItem(m_subtitleRow.get(), document, start, start + length));
    m_subtitleRow->addItem(item.get());
    m_hasItems = true;
    Refresh(false);
    // When the title changed the height of its row, an empty batch is run for the sake of what
    // endUpdate does at its end, so that the rest of the list takes the new height into account.
    if (m_subtitleRow->getHeight() != height) {
        beginUpdate();
        endUpdate();
    }
    return item;
}

peru::P<CTrackListBoxSubtitleItem> CTrackListBox::drawTitle(const CShowItem& item)
{
    // A title without a document cannot be drawn and gives null. addRowsOfShow does not use the
    // answer and goes on with the next title.
    if (!item.document)
        return nullptr;
    const peru::P<CTrackListBoxSubtitleItem> subtitle = addSubtitleWithDocument(item.document, item.start, item.length);
    subtitle->setShowId(item.id);
    subtitle->setFadeDuration(item.fadeDuration);
    subtitle->setSpecialUse(item.specialUse);
    // The clip editor finds a title's item through its elements.
    for (int i = 0; i < item.document->GetCount(); ++i)
        item.document->GetElement(i)->setOwnerItem(subtitle.get());
    return subtitle;
}

namespace {

// The row item that drew a show's item before, when there was one of the item's kind.
template <class Item>
peru::P<Item> trackListDrawnBefore(const CShowItem& item, const CTrackListBox::RowItemsById* before)
{
    if (!before)
        return nullptr;
    const auto found = before->find(item.id);
    // An id alone is not enough: a row item of another class under the same id fails the cast, and
    // the caller draws the item afresh.
    return peru::P<Item>(found != before->end() ? dynamic_cast<Item*>(found->second.get()) : nullptr);
}

} // namespace

// Covers the main and the subtitle row. Partners in the credits row are left out, as they are
// reached through their credits items.
CTrackListBox::RowItemsById CTrackListBox::getRowItemsById()
{
    RowItemsById items;
    items.reserve(std::size_t(m_mainRow->getItemCount() + m_subtitleRow->getItemCount()));
    for (IDynamicRowListBoxRow* row : {static_cast<IDynamicRowListBoxRow*>(m_mainRow.get()),
                                       static_cast<IDynamicRowListBoxRow*>(m_subtitleRow.get())})
        for (int i = 0; i < row->getItemCount(); ++i) {
            peru::P<CDynamicRowListBoxRowItem> item = row->getItem(i);
            // Id 0 marks a row item not tied to a show's item. If two row items carried the same
            // id, emplace would keep the first one met. The id is read before emplace takes the
            // pointer over, so moving the item in the same call does no damage.
            if (item->getShowId() != 0)
                items.emplace(item->getShowId(), std::move(item));
        }
    return items;
}

// The main row's items come first and the titles after them, including those without a show id.
std::vector<peru::P<CDynamicRowListBoxRowItem>> CTrackListBox::getRowItems()
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    items.reserve(std::size_t(m_mainRow->getItemCount() + m_subtitleRow->getItemCount()));
    for (IDynamicRowListBoxRow* row : {static_cast<IDynamicRowListBoxRow*>(m_mainRow.get()),
                                       static_cast<IDynamicRowListBoxRow*>(m_subtitleRow.get())})
        for (int i = 0; i < row->getItemCount(); ++i)
            items.push_back(row->getItem(i));
    return items;
}

CTrackListBox::RowItemsById CTrackListBox::getRowItemsOf(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items,
                                                         const std::unordered_set<std::uint64_t>& ids)
{
    RowItemsById found;
    if (ids.empty())
        return found;
    // Null entries and items with id 0 are passed over, and of several with the same id the first
    // stays.
    for (const peru::P<CDynamicRowListBoxRowItem>& item : items)
        if (item && item->getShowId() != 0 && ids.count(item->getShowId()) != 0)
            found.emplace(item->getShowId(), item);
    return found;
}

// Looks at the rows through plain pointers and takes a reference just for the matches, which keeps
// a search for a few ids cheap in long rows.
CTrackListBox::RowItemsById CTrackListBox::getRowItemsOf(const std::unordered_set<std::uint64_t>& ids)
{
    RowItemsById found;
    if (ids.empty())
        return found;
    for (CDynamicRowListBoxRowImpl* row :
         {m_mainRow.get(), static_cast<CDynamicRowListBoxRowImpl*>(m_subtitleRow.get())})
        for (int i = 0; i < row->getItemCount(); ++i)
            if (CDynamicRowListBoxRowItem* item = row->itemAt(i);
                item->getShowId() != 0 && ids.count(item->getShowId()))
                found.emplace(item->getShowId(), item);
    return found;
}

// Brings the rows into line with a show that has lost items, keeping the remaining row items and
// their drawings. False means that the rows do not draw this show in its order, and then nothing
// has been changed, so the caller can draw them again.
bool CTrackListBox::followShowRemovals(const CShow& show)
{
    trackListAssertGuiThread();
    // Marks the row items whose show items left: a row that draws the show in its order meets the show's items
    // one after the other.
    const auto markGone = [](CDynamicRowListBoxRowImpl& row, const std::vector<CShowItem>& items,
                             std::vector<bool>& gone) {
        // For example, row ids 1, 2, 3, 4 against show ids 1, 3 mark 2 and 4 as gone and meet both
        // show items, so the answer is true. Against show ids 3, 1 the walk matches 3 but never
        // reaches 1, and the answer is false.
        gone.assign(std::size_t(row.getItemCount()), false);
        std::size_t next = 0;
        for (int r = 0; r < row.getItemCount(); ++r) {
            if (next < items.size() && row.itemAt(r)->getShowId() == items[next].id)
                ++next;
            else
                gone[std::size_t(r)] = true;
        }
        return next == items.size();
    };
    std::vector<bool> mainGone, titlesGone;
    // Both rows are compared before either is touched. That is what lets the method answer false
    // with nothing changed.
    if (!markGone(*m_mainRow, show.getItems(ShowTrack::main), mainGone) ||
        !markGone(*m_subtitleRow, show.getItems(ShowTrack::titles), titlesGone))
        return false;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> gone = m_mainRow->removeItemsAt(mainGone);
    // The partners of leaving credits are first marked and then removed in one pass, as removing
    // them one by one would shift the indexes already found.
    std::vector<bool> partnersGone(std::size_t(m_creditsRow->getItemCount()), false);
    bool partners = false;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : gone)
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(item.get()); credits && credits->getPartner())
            if (const int at = m_creditsRow->findItem(credits->getPartner().get()); at >= 0)
                partners = partnersGone[std::size_t(at)] = true;
    if (partners)
        m_creditsRow->removeItemsAt(partnersGone);
    for (peru::P<CDynamicRowListBoxRowItem>& title : m_subtitleRow->removeItemsAt(titlesGone))
        gone.push_back(std::move(title));
    // The listeners are told after all the rows have let go of their items, so whoever looks at
    // the rows on hearing of one removal finds them complete. The gone vector keeps the items
    // alive until then.
    for (const peru::P<CDynamicRowListBoxRowItem>& item : gone) {
        cancelThumbnailJobs(item.get());
        tellItemRemoved(item.get());
        // Credits leave with their partner in the credits row.
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(item.get()); credits && credits->getPartner())
            tellItemRemoved(credits->getPartner().get());
    }
    // The caller lays the lines out: a layout that follows does it once.
    if (!gone.empty()) {
        // Within a batch m_hasItems is left for endUpdate to set. The one exception is a list
        // whose main and subtitle rows are both empty, which counts as empty at once.
        if (!isUpdating())
            m_hasItems = m_mainRow->getItemCount() > 0;
        else if (m_mainRow->getItemCount() == 0 && m_subtitleRow->getItemCount() == 0)
            m_hasItems = false;
    }
    return true;
}

// Adds the show's items behind what the rows hold; it does not clear them first. False means
// progress asked to stop, and the rows then keep what was drawn up to that item.
bool CTrackListBox::addRowsOfShow(const CShow& show, const RowsProgress& progress, const RowItemsById* drawnBefore)
{
    trackListAssertGuiThread();
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    const std::vector<CShowItem>& titles = show.getItems(ShowTrack::titles);
    const std::size_t total = main.size() + titles.size();
    std::size_t done = 0;
    const auto goOn = [&] {
        ++done;
        // Progress is asked once per 256 items, which keeps its cost low. For 1000 items it hears
        // 256, 512 and 768, and the call at the end reports 1000 of 1000.
        return !progress || done % 256 != 0 || progress(done, total);
    };
    // Passing a map, even an empty one, also means that the row items take the show's own times.
    // Without one they stay where they were appended, one after the other, for a layout to place
    // them.
    const bool atShowTimes = drawnBefore != nullptr;
    const auto place = [atShowTimes](CDynamicRowListBoxRowItem* rowItem, const CShowItem& item, double length) {
        if (!rowItem)
            return;
        rowItem->setShowId(item.id);
        if (!atShowTimes)
            return;
        rowItem->setStartTime(item.start);
        rowItem->setEndTime(item.start + length);
    };
    // An item drawn before comes back with its drawings: it takes its place, its times, its turn and what else the
    // row draws of it (its kind of length, its motion, its transition) from the show, which a step may have put back.
    const auto addAgain = [this, &place](CDynamicRowListBoxRowItem* rowItem, const CShowItem& item) {
        // The order matters: the item joins the row first and takes its id and times afterwards,
        // whatever times it still carries from its earlier place.
        m_mainRow->addItem(rowItem);
        markLinesStale();
        place(rowItem, item, item.length);
        if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(rowItem))
            common->setAutoresizable(item.autoResizable);
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(rowItem))
            picture->setKenBurns(item.kenBurns);
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rowItem)) {
            transition->setTransition(item.transition);
            transition->setManual(item.manual);
        }
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(rowItem)) {
            clip->setFileOffset(item.fileOffset);
            clip->setCuts(item.cuts);
        }
    };
    bool partners = false;
    for (const CShowItem& item : main) {
        switch (item.kind) {
        case ShowItemKind::picture:
            if (const peru::P<CTrackListBoxPictureItem> again =
                    trackListDrawnBefore<CTrackListBoxPictureItem>(item, drawnBefore)) {
                addAgain(again.get(), item);
                m_hasItems = true;
                // The rotation is compared first so that an unturned picture keeps its thumbnail
                // and costs the workers nothing.
                if (again->getRotation() != item.rotation) {
                    again->setRotation(item.rotation);
                    // Turned back, the picture is drawn afresh.
                    if (m_resolver)
                        m_resolver->addItem(again.get(), {});
                }
            } else {
                // A copy goes to the end of the row, so the show's item keeps its own start. place
                // then gives the row item the id, and the show's times where these are wanted.
                CShowItem appended = item;
                appended.start = m_mainRow->getLength();
                place(drawMainItem(appended, std::size_t(-1)).get(), item, item.length);
            }
            break;
        case ShowItemKind::videoClip:
            if (const peru::P<CTrackListBoxVideoClipItem> again =
                    trackListDrawnBefore<CTrackListBoxVideoClipItem>(item, drawnBefore)) {
                addAgain(again.get(), item);
                m_hasItems = true;
            } else if (item.length > 0) {
                // A clip of length 0 gets no row item, yet it still counts as done for the
                // progress. One that was drawn before is taken back whatever its length.
                CShowItem appended = item;
                appended.start = m_mainRow->getLength();
                place(drawMainItem(appended, std::size_t(-1)).get(), item, item.length);
            }
            break;
        case ShowItemKind::transition:
            if (const peru::P<CTrackListBoxVideoTransitionItem> again =
                    trackListDrawnBefore<CTrackListBoxVideoTransitionItem>(item, drawnBefore)) {
                addAgain(again.get(), item);
            } else if (const peru::P<CTrackListBoxVideoTransitionItem> transition =
                           addTransitionItem(item.transition, item.length)) {
                transition->setAutoresizable(item.autoResizable);
                transition->setManual(item.manual);
                place(transition.get(), item, item.length);
            }
            break;
        case ShowItemKind::credits:
            if (const peru::P<CTrackListBoxCreditsItem> again =
                    trackListDrawnBefore<CTrackListBoxCreditsItem>(item, drawnBefore)) {
                // Its removal unlinked it from its partner in the credits row.
                again->setRemovingPartner(false);
                // The partner is tied to its credits again before it rejoins the credits row. That
                // row is sorted once after the loop rather than for each partner.
                if (const peru::P<CTrackListBoxSubtitleCreditsItem>& partner = again->getPartner()) {
                    partner->setCreditsItem(again.get());
                    m_creditsRow->addItem(partner.get());
                    partners = true;
                }
                addAgain(again.get(), item);
            } else {
                // Not the slideshow list's own: that lays the show out, which its caller does once at the end.
                place(CTrackListBox::addCreditsItem(item.credits, item.length).get(), item, item.length);
            }
            break;
        // A title has no place in the main row. Those of the titles track are drawn by the second
        // loop.
        case ShowItemKind::title:
            break;
        }
        if (!goOn())
            return false;
    }
    if (partners)
        m_creditsRow->sortItemsByStart();
    // The titles take their lanes once, when all are in.
    const CSubtitleLaneBatch lanes(*m_subtitleRow);
    for (const CShowItem& item : titles) {
        const peru::P<CTrackListBoxSubtitleItem> again =
            trackListDrawnBefore<CTrackListBoxSubtitleItem>(item, drawnBefore);
        // The earlier row item is used again when it draws the very same document object. If the
        // show now holds another document under this id, drawTitle makes a new row item for it.
        if (again && again->getDocument() == item.document) {
            // Placed before it joins the row, which sorts its titles into lanes by their spans.
            again->setStartTime(item.start);
            again->setEndTime(item.start + item.length);
            again->setFadeDuration(item.fadeDuration);
            again->setSpecialUse(item.specialUse);
            addSubtitleItem(again.get());
        } else {
            drawTitle(item);
        }
        if (!goOn())
            return false;
    }
    // The closing report brings the progress to its full count. Its answer is ignored, since
    // nothing is left to stop.
    if (progress && total > 0)
        progress(total, total);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries and settings

double CTrackListBox::getMarker(int kind) const
{
    return kind >= 0 && kind < 3 ? m_markers[kind] : -1.0;
}

void CTrackListBox::setMarker(int kind, double time)
{
    // A kind outside 0 to 2 is ignored, which keeps the write within the array of three markers.
    if (kind >= 0 && kind < 3)
        m_markers[kind] = time;
    Refresh(false);
}

void CTrackListBox::setMessage(const wxString& text)
{
    m_message = text;
    Refresh(false);
}

void CTrackListBox::setMessageColour(const wxColour& colour)
{
    m_messageColour = colour;
    Refresh(false);
}

void CTrackListBox::setEmptyText(const wxString& text)
{
    m_emptyText = text;
    Refresh(false);
}

void CTrackListBox::setShowSubtitleLabel(bool show)
{
    m_showSubtitleLabel = show;
    Refresh(false);
}

void CTrackListBox::addSubtitleItem(CTrackListBoxSubtitleItem* item)
{
    trackListAssertGuiThread();
    m_hasItems = true;
    m_subtitleRow->addItem(item);
    Refresh(false);
}

void CTrackListBox::removeSubtitleItem(CTrackListBoxSubtitleItem* item)
{
    trackListAssertGuiThread();
    m_subtitleRow->removeItem(item);
    Refresh(false);
}

void CTrackListBox::clearSubtitleHighlights()
{
    if (m_subtitleRow)
        m_subtitleRow->clearHighlights();
}

void CTrackListBox::moveSubtitleToFront(CTrackListBoxSubtitleItem* item)
{
    m_subtitleRow->moveToFront(item);
}

void CTrackListBox::moveSubtitleToBack(CTrackListBoxSubtitleItem* item)
{
    m_subtitleRow->moveToBack(item);
}

void CTrackListBox::clearAllItems()
{
    trackListAssertGuiThread();
    m_hasItems = false;
    // The selection is emptied while the items are still in their rows, so it does not go on
    // holding items that have left.
    setSelection({});
    // A clip's read of its file stops with the clip; its other jobs end as they do.
    for (int i = 0; i < m_mainRow->getItemCount(); ++i)
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(m_mainRow->getItem(i).get());
            clip && clip->isReadingMedia()) {
            clip->onRemovedFromRow();
            if (m_resolver)
                m_resolver->cancelItem(clip);
        }
    m_creditsRow->removeAllItems();
    m_mainRow->removeAllItems();
    m_subtitleRow->removeAllItems();
    recomputeLines(-1, -1);
    updateScrollbar();
    Refresh(false);
}

bool CTrackListBox::isSinglePictureSelected()
{
    const auto selection = getSelection();
    return selection.size() == 1 && dynamic_cast<CTrackListBoxPictureItem*>(selection.front().get());
}

bool CTrackListBox::isSingleVideoClipSelected()
{
    const auto selection = getSelection();
    return selection.size() == 1 && dynamic_cast<CTrackListBoxVideoClipItem*>(selection.front().get());
}

bool CTrackListBox::isSingleSubtitleSelected()
{
    const auto selection = getSelection();
    return selection.size() == 1 && dynamic_cast<CTrackListBoxSubtitleItem*>(selection.front().get());
}

bool CTrackListBox::isMouseOverRuler()
{
    // The pointer's present position is asked from the system, so this also works outside a mouse
    // event.
    const wxPoint pointer = ScreenToClient(wxGetMousePosition());
    return getRowAt(pointer.y) == kRulerRow;
}

int CTrackListBox::countPictures()
{
    // The row keeps the tally as items come and go, by the function given to setTally in the
    // constructor, so no walk over the items is needed here.
    return m_mainRow->getTallied(kTallyPictures);
}

int CTrackListBox::countVideoClips()
{
    return m_mainRow->getTallied(kTallyVideoClips);
}

peru::P<CTrackListBoxVideoTransitionItem> CTrackListBox::findTransitionAt(double time)
{
    for (const int i : m_mainRow->findItemsAt(time))
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(m_mainRow->getItem(i).get()))
            return peru::P<CTrackListBoxVideoTransitionItem>(transition);
    return nullptr;
}

std::vector<peru::P<CTrackListBoxSubtitleItem>> CTrackListBox::getSubtitlesAt(double time)
{
    std::vector<peru::P<CTrackListBoxSubtitleItem>> items;
    for (int i = 0; i < m_subtitleRow->getItemCount(); ++i) {
        auto* subtitle = m_subtitleRow->getSubtitle(i);
        // Both ends count. A title from 2 to 5 is found at 2 and at 5, so of two titles that meet
        // at 5 both are answered there.
        if (subtitle && subtitle->getStart() <= time && time <= subtitle->getEnd())
            items.emplace_back(subtitle);
    }
    return items;
}

std::vector<peru::P<CTrackListBoxCreditsItem>> CTrackListBox::getCreditsAt(double time)
{
    std::vector<peru::P<CTrackListBoxCreditsItem>> items;
    for (const int i : m_mainRow->findItemsAt(time))
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(m_mainRow->getItem(i).get()))
            items.emplace_back(credits);
    return items;
}

// Notes for each title the items its start and end lie on, so that applySubtitlePositions can move
// the titles after those items have changed. It has to run before the change, because it reads the
// times as they are.
std::vector<peru::P<CSubtitlePosition>> CTrackListBox::captureSubtitlePositions()
{
    std::vector<peru::P<CSubtitlePosition>> positions;
    const double total = getTotalLength();
    for (int i = 0; i < m_subtitleRow->getItemCount(); ++i) {
        CTrackListBoxSubtitleItem* subtitle = m_subtitleRow->getSubtitle(i);
        if (!subtitle)
            continue;
        // Where two items share the time, a start hangs on the last and an end on the first. A
        // title that begins where A meets B follows B, and one that ends there follows A. A
        // transition serves as anchor when no media item lies at the time.
        const auto anchorAt = [this](double time, bool last) -> peru::P<CDynamicRowListBoxRowItem> {
            const auto items = getItemsAt(time);
            if (!items.empty())
                return last ? items.back() : items.front();
            return findTransitionAt(time);
        };
        const peru::P<CDynamicRowListBoxRowItem> startAnchor = anchorAt(subtitle->getStart(), true);
        const peru::P<CDynamicRowListBoxRowItem> endAnchor = anchorAt(subtitle->getEnd(), false);
        // A title with an end over neither a media item nor a transition is not captured, so a
        // later apply leaves it in its place.
        if (!startAnchor || !endAnchor)
            continue;
        if (peru::P<CSubtitlePosition> position =
                CSubtitlePosition::capture(total, subtitle, startAnchor.get(), endAnchor.get()))
            positions.push_back(position);
    }
    return positions;
}

void CTrackListBox::applySubtitlePositions(const std::vector<peru::P<CSubtitlePosition>>& positions, bool keepLength)
{
    for (const auto& position : positions)
        position->apply(keepLength);
}

// ---------------------------------------------------------------------------------------------
// Gestures

CTrackListKeys CTrackListBox::getKeyState() const
{
    return {wxGetKeyState(WXK_CONTROL), wxGetKeyState(WXK_ALT), wxGetKeyState(WXK_SHIFT)};
}

CTrackListKeys CTrackListBox::getGestureKeys() const
{
    // While a mouse event is being handled its own keys count, because the live keyboard may have
    // changed since the event was made.
    return m_haveEventKeys ? m_eventKeys : getKeyState();
}

double CTrackListBox::findSnapPoint(IDynamicRowListBoxRow& row, double time, double fallback, double excludedTime,
                                    bool forward)
{
    return findTrackListSnapPoint(row, time, fallback, excludedTime, forward);
}

// Serves both gestures: a move goes by the row dragged in, an edge drag by the row being resized.
// The rule picked from the row, the gesture and the keys decides which starts the time snaps to,
// or that it stays free.
double CTrackListBox::snapDraggedTime(double mouseTime, double fallback, double excludedTime, bool forward)
{
    const bool move = isDragging();
    const int row = move ? getDragRow() : getResizingRow();
    switch (trackListSnapRule(row, !move, getGestureKeys())) {
    case TrackListSnap::mainStarts:
        return findSnapPoint(*m_mainRow, mouseTime, fallback, excludedTime, forward);
    case TrackListSnap::subtitleStarts:
        return findSnapPoint(*m_subtitleRow, mouseTime, fallback, excludedTime, forward);
    case TrackListSnap::editMarker:
        return m_markers[kEditMarker];
    case TrackListSnap::free:
        break;
    }
    double time = mouseTime;
    if (move)
        time += getDragGrabOffset().x / getTimeScale();
    // The free time of a move follows the item's grabbed place instead of the pointer. At 10
    // pixels per second a grab offset of -30 pixels takes off 3 seconds, so a pointer at 12 gives
    // 9. A result before 0 becomes 0.
    return std::max(time, 0.0);
}

void CTrackListBox::onLeftUpKeys(wxMouseEvent& event)
{
    // The drop that the release ends snaps by the keys of this event.
    m_eventKeys = {event.ControlDown(), event.AltDown(), event.ShiftDown()};
    // The flag stays up beyond this handler, because the drop happens in the release handler that
    // Skip lets run next. endDrag and endResize lower it.
    m_haveEventKeys = true;
    event.Skip();
}

double CTrackListBox::getDropTime()
{
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> dragged = sortTrackListByStart(getDraggedItems());
    // With nothing dragged the answer is -1, and the code below can rely on a first item. Sorting
    // by start makes that the earliest of the dragged items.
    if (dragged.empty())
        return -1;
    const wxPoint pointer = getPointerPosition();
    double time = getTimeAt(pointer.x, pointer.y);
    // In the main row the pointer's time is first turned into an aim among the items. Titles may
    // lie anywhere and keep the pointer's own time.
    if (getDragRow() == kMainRow)
        time = trackListDropAim(*m_mainRow, time);
    // The first dragged item's own start counts: with the pointer still over it, it stays where it is.
    return snapDraggedTime(time, dragged.front()->getStart(), dragged.front()->getEnd(), false);
}

void CTrackListBox::endDrag(bool cancelled)
{
    // The drop is carried out before the base ends the drag, because getDropTime and the row test
    // still read the dragged items, the grab offset and the drag row from it. A cancelled drag
    // skips straight to the clean-up.
    if (isDragging() && !cancelled) {
        const std::vector<peru::P<CDynamicRowListBoxRowItem>> dragged = sortTrackListByStart(getDraggedItems());
        // The place the drop marker shows, so the items land in the gap the user saw.
        const double drop = getDropTime();
        if (getDragRow() == kMainRow) {
            dropMainItems(dragged, drop);
            markLinesStale();
        } else if (getDragRow() == m_subtitleRowIndex) {
            dropTitles(dragged, drop);
            m_subtitleRow->assignLanes();
        }
    }
    // Lowered after the drop time has been worked out, since snapping reads the keys of the
    // release event through this flag.
    m_haveEventKeys = false;
    CDynamicRowListBox::endDrag(cancelled);
}

void CTrackListBox::beginResize()
{
    // The titles are captured once, before the edge moves. Each updateResize applies these same
    // positions, so rounding or clamping during the drag does not add up from one move to the
    // next.
    m_capturedSubtitles = captureSubtitlePositions();
    CDynamicRowListBox::beginResize();
}

// Runs for each move of a dragged edge and changes the row items at once. The time is snapped,
// held within the limits and given to the item; a right edge may push the main row's later items
// along.
void CTrackListBox::updateResize()
{
    const peru::P<CDynamicRowListBoxRowItem> item = getResizingItem();
    if (!item)
        return;
    CTrackListResizeLimits limits;
    // Without a listener the limits keep their default values.
    if (IDynamicRowListBoxResizeListener* listener = getResizeListener())
        listener->getResizeLimits(this, getResizingRow(), getResizingIndex(), limits.minimum, limits.maximum);
    const bool leftEdge = isResizingStartEdge();
    const wxPoint pointer = getPointerPosition();
    // The excluded time of -1 matches no place in the rows, so no snap point is left out. The
    // search runs forward for a right edge and backward for a left one.
    double t = snapDraggedTime(getTimeAt(pointer.x, pointer.y), 0.0, -1.0, !leftEdge);
    const double start = item->getStart();
    const double end = item->getEnd();
    const bool inSubtitleRow = getResizingRow() == m_subtitleRowIndex;
    if (leftEdge) {
        // A left edge changes just the item's own start. Its neighbours stay, unlike with the
        // right edge below.
        item->setStartTime(clampTrackListLeftEdge(t, end, limits));
    } else {
        t = clampTrackListRightEdge(t, start, trackListRightEdgeCap(*item, start, inSubtitleRow, getTotalLength()),
                                    limits);
        item->setEndTime(t);
        // The shift is measured against the end as it was before this move, not at the start of
        // the gesture. If the edge goes from 10 to 12 and then to 13, the later items are pushed
        // by 2 and then by 1.
        const double shift = t - end;
        const bool inMainOrCredits =
            item->getOwnerRow() == m_mainRow.get() || item->getOwnerRow() == m_creditsRow.get();
        const auto* partner = dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(item.get());
        // Transparent credits lie over the content instead of taking up time after it, so making
        // their partner longer must not push the main row's items.
        const bool overlayPartner =
            partner && partner->getCreditsItem() && partner->getCreditsItem()->getCredits() &&
            partner->getCreditsItem()->getCredits()->getBackgroundType() == CCreditsWizardResult::bt_transparent;
        if (inMainOrCredits && !overlayPartner) {
            if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item.get()))
                common->clearCache();
            shiftTrackListItemsAfter(*m_mainRow, item.get(), start, shift);
            recomputeLines(-1, -1);
        }
    }
    // Titles follow the items under them, except when a title is itself the one being stretched,
    // which would otherwise be put back to its captured place.
    if (!dynamic_cast<CTrackListBoxSubtitleItem*>(item.get()))
        applySubtitlePositions(m_capturedSubtitles, false);
    updateScrollbar();
    Refresh(false);
}

void CTrackListBox::endResize(bool cancelled)
{
    // The item and its row are read before the base ends the gesture, as the resizing state
    // belongs to the base and is not relied on afterwards.
    const peru::P<CDynamicRowListBoxRowItem> item = getResizingItem();
    const bool subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item.get()) != nullptr;
    const bool inSubtitleRow = item && getResizingRow() == m_subtitleRowIndex;
    m_haveEventKeys = false;
    CDynamicRowListBox::endResize(cancelled);
    // Even with no item the captured positions are dropped, so that they do not reach into the
    // next gesture.
    if (!item) {
        m_capturedSubtitles.clear();
        return;
    }
    if (!cancelled && inSubtitleRow)
        m_subtitleRow->assignLanes();
    // A shorter show may leave titles and overlay credits reaching past its end. They are cut
    // first, and then the titles take their places relative to their anchors. Both calls are
    // virtual, so a derived list can make the cuts in its own way.
    trimSubtitlesTo(getTotalLength());
    fitOverlayCredits();
    if (!subtitle)
        applySubtitlePositions(m_capturedSubtitles, false);
    m_capturedSubtitles.clear();
}

// ---------------------------------------------------------------------------------------------
// Helpers and events

void CTrackListBox::markLinesStale()
{
    recomputeLines(-1, -1);
}

void CTrackListBox::removeFromRow(IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item)
{
    for (int r = 0; r < getRowCount(); ++r) {
        if (getRow(r).get() != &row)
            continue;
        // The removal goes through removeItemAt rather than the row, so that thumbnail jobs and
        // m_hasItems are looked after. An item the row does not hold changes nothing.
        if (const int i = row.findItem(item); i >= 0)
            removeItemAt(r, i);
        return;
    }
}

void CTrackListBox::letGoOfRowItems(CDynamicRowListBoxRowImpl& row, const std::vector<bool>& leaves)
{
    // With nothing marked the row is not touched at all. The lambda's parameter hides the vector
    // of the same name on purpose of the test, being one flag of it.
    if (std::none_of(leaves.begin(), leaves.end(), [](bool leaves) { return leaves; }))
        return;
    letGoOfRowItems(row, row.removeItemsAt(leaves));
}

// Follows up items that have already left the row: the selection drops them, their jobs end and
// the listeners hear of them. The vector keeps the items alive throughout.
void CTrackListBox::letGoOfRowItems(CDynamicRowListBoxRowImpl& row,
                                    const std::vector<peru::P<CDynamicRowListBoxRowItem>>& gone)
{
    if (gone.empty())
        return;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> selection = getSelection();
    // The selection is set again just when it really lost an item, which spares a needless change
    // of selection.
    if (std::erase_if(selection, [&gone](const peru::P<CDynamicRowListBoxRowItem>& item) {
            return std::find(gone.begin(), gone.end(), item) != gone.end();
        }) != 0)
        setSelection(selection);
    for (const peru::P<CDynamicRowListBoxRowItem>& item : gone) {
        item->onRemovedFromRow();
        if (&row != m_subtitleRow.get()) {
            if (dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
                cancelThumbnailJobs(item.get());
            if (trackListIsMedia(item.get()))
                m_hasItems = m_mainRow->getItemCount() > 0;
        }
        tellItemRemoved(item.get());
    }
    // Inside a batch the scroll bar and the repaint are left to its end, so many removals do not
    // lay the list out each time.
    if (!isUpdating()) {
        updateScrollbar();
        Refresh(false);
    }
}

void CTrackListBox::cancelThumbnailJobs(CDynamicRowListBoxRowItem* item)
{
    // Null and items without media fail the cast, so callers can pass any row item.
    if (auto* media = dynamic_cast<CTrackListBoxVideoItem*>(item))
        if (m_resolver)
            m_resolver->cancelItem(media);
}

void CTrackListBox::layoutButtons()
{
    const wxSize client = GetClientSize();
    const wxScrollBar* bar = getScrollBar();
    const wxSize barSize = bar ? bar->GetSize() : wxSize(0, 0);
    // The scroll bar stands at the side in wrap mode and lies at the bottom otherwise. In a window
    // of 800 by 180 with a bar 16 pixels thick, the buttons get 784 by 180 or 800 by 164.
    if (isWrapMode())
        m_buttons->layout(wxSize(client.x - barSize.x, client.y));
    else
        m_buttons->layout(wxSize(client.x, client.y - barSize.y));
}

void CTrackListBox::onNotification(wxCommandEvent& event)
{
    if (event.GetId() == kNotifyPictureUnreadable) {
        // The pointer comes from a posted event and may outlive its item. It is merely compared by
        // findItem at first, and used as an object after the main row has proved to hold it.
        auto* item = static_cast<CDynamicRowListBoxRowItem*>(event.GetClientData());
        // The item may be gone already; only one the list still holds is removed.
        if (item && m_mainRow->findItem(item) >= 0) {
            if (auto* media = dynamic_cast<CTrackListBoxVideoItem*>(item))
                m_resolver->addFailedFile(media->getFile().GetFullName());
            // The workers tell a file's pictures one by one, thousands of them when a large project uses the file
            // throughout: they leave together once the workers have ended (the failed files are listed then), or
            // after the notices already posted when no worker runs.
            if (m_unreadable.empty())
                CallAfter(&CTrackListBox::removeUnreadable);
            // From here on a reference is held, so the item outlives its row until
            // removeUnreadable has run.
            m_unreadable.emplace_back(item);
        }
        return;
    }
    if (event.GetId() == kNotifyWorkersEnded) {
        removeUnreadable();
        return;
    }
    if (event.GetId() == kNotifyItemResolved) {
        if (auto* resolved = dynamic_cast<CTrackListBoxItemResolverCommandEvent*>(&event))
            if (auto* media = dynamic_cast<CTrackListBoxVideoItem*>(resolved->getItem())) {
                media->onResolved(*resolved);
                // The item takes its result first, and the hook for derived lists follows with the
                // item already up to date.
                mediaResolved(media);
            }
        event.Skip();
        return;
    }
    event.Skip();
}

void CTrackListBox::removeUnreadable()
{
    // Called again by the workers' end.
    if (m_unreadable.empty() || (m_resolver && m_resolver->isDelivering()))
        return;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    std::unordered_set<const CDynamicRowListBoxRowItem*> taken;
    // The member is emptied before anything is removed, so a notice that arrives during the
    // removal starts a new collection. Items that have left the row meanwhile, and second notices
    // for the same item, are dropped.
    for (peru::P<CDynamicRowListBoxRowItem>& item : std::exchange(m_unreadable, {}))
        if (m_mainRow->findItem(item.get()) >= 0 && taken.insert(item.get()).second)
            items.push_back(std::move(item));
    if (items.empty())
        return;
    // A step like a delete: should the files come back, so can the pictures.
    getHistory().record(peru::localizeWx(u"med.CTrackListBox.unreadableundo", u"Remove unreadable picture"),
                        [this, &items](CShow&) { removeItems(items); });
}

void CTrackListBox::onCopyPasteCommand(wxCommandEvent& event)
{
    if (!m_contextItem)
        return;
    if (event.GetId() == kMenuCopy) {
        copyItem(m_contextItem.get());
        return;
    }
    // A reference of its own keeps the item for the listener below, even if the paste changes
    // m_contextItem.
    const peru::P<CDynamicRowListBoxRowItem> item = m_contextItem;
    pasteOntoItem(item.get());
    if (m_menuListener)
        m_menuListener->contextItemPasted(item.get());
}

void CTrackListBox::onRightDownPosition(wxMouseEvent& event)
{
    // The position is kept for the context menu, and Skip passes the event on so that the handling
    // of the right button goes ahead.
    m_contextMenuPosition = event.GetPosition();
    event.Skip();
}

} // namespace med

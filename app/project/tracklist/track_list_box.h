#pragma once
// The main window's timeline: its rows draw the pictures, clips, transitions, credits and subtitles of the show. The
// plain track list is abstract: the rows, their gestures and their drawing; the slideshow list draws its show as the
// show tells it and turns the gestures into the show's verbs. Every operation runs on the GUI thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "app/project/dynamic_row_list_box.h"
#include "app/project/tracklist/track_list_box_button.h"
#include "app/project/tracklist/track_list_box_editing.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/project/tracklist/tracklist_box_copy_paste.h"
#include "framework/core/object/object.h"
#include "render/enginelink/movie_info.h"

namespace kestrel {
struct IDecoderProgress;
}

namespace graphics {
class CGraphicDocument;
class CGraphicElement;
} // namespace graphics

namespace med {

class CCreditsWizardResult;
class CPluginItem;
class CShow;
class CShowHistory;
struct CShowItem;
class CSubtitlePosition;
class CTrackListBox;
class CTrackListBoxCreditsItem;
class CTrackListBoxPictureItem;
class CTrackListBoxSubtitleItem;
class CTrackListBoxSubtitleRow;
class CTrackListBoxTimelineRow;
class CTrackListBoxVideoClipItem;
class CTrackListBoxVideoItem;
class CTrackListBoxVideoTransitionItem;
struct ITracklistWriter;

struct ITracklistBoxMenuListener
{
    virtual ~ITracklistBoxMenuListener() = default;
    // "Add" of the context menu, with the time under the pointer where the menu was opened.
    virtual void addAtTime(double time) = 0;
    // "Edit" of the context menu, for the item the menu was opened on.
    virtual void editContextItem(CDynamicRowListBoxRowItem* item) = 0;
    // "Paste" of the context menu gave the item the copied settings.
    virtual void contextItemPasted(CDynamicRowListBoxRowItem* /*item*/) {}
};

// What the engine's probe found of a clip's file.
struct CVideoClipMeasure
{
    // The length of the file's video, capped by a maximum above 0; 0 when the engine finds no playable video.
    double length = 0;
    bool hasAudio = false;
    // The probe's answer, for the row that draws the clip; null with a length of 0.
    peru::P<CKestrelHandlerMovieInfo> info;
};

// Any thread: a load and a file add measure their clips on their own threads, the status (may be null) stopping it.
CVideoClipMeasure measureVideoClip(const wxFileName& file, double maximumLength, kestrel::IDecoderProgress* status);

struct ITrackListBoxEmptyClickListener
{
    virtual ~ITrackListBoxEmptyClickListener() = default;
    virtual void onEmptyClick(CTrackListBox* trackList) = 0;
};

class CTrackListBox : public CDynamicRowListBox
{
public:
    enum MenuId : int {
        kMenuDelete = 1,
        kMenuEditSubtitle = 6257,
        kMenuAdd = 6260,
        kMenuEditTransition = 6261,
        kMenuCopy = 6262,
        kMenuPaste = 6263,
        kMenuZoomIn = 6481,
        kMenuZoomOut = 6482,
    };
    enum MarkerKind : int { kPlayMarker = 0, kEditMarker = 1, kThirdMarker = 2 };
    // The row list, top to bottom.
    enum RowIndex : int {
        kRulerRow = 0,
        kMainRow = 2,
        kCreditsRow = 4,
        kSubtitleRow = 5,
    };

    // The skin's errors (a missing picture) reach the caller.
    CTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener);
    ~CTrackListBox() override;

    // Row list box operations.
    void updateScrollbar() override;
    void onSizeChanged(wxSizeEvent& event) override;
    // While an update lasts the subtitles keep their lanes; its end assigns them once for all that changed.
    void beginUpdate() override;
    void endUpdate() override;
    void setTimeScale(double pixelsPerSecond) override;
    void selectAllItems() override;
    double getTotalLength() override;
    void computeLine(double start, double end, double& lineStart, double& lineEnd) override;
    void removeItemAt(int row, int index) override;
    void removeItem(CDynamicRowListBoxRowItem* item) override;
    // Several items at once, each as removeItem takes one.
    virtual void removeItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items) = 0;
    // The end of a move drag: the main row is reordered, or the dragged subtitles move.
    void endDrag(bool cancelled) override;
    void beginResize() override;
    // One step of an edge drag, within the length limits.
    void updateResize() override;
    void endResize(bool cancelled) override;
    void paintContent(wxDC& dc) override;
    void onMouseMove(wxMouseEvent& event) override;
    void onLeftDown(wxMouseEvent& event) override;
    // A press on one of the list's own buttons (the zoom buttons) goes to that button alone.
    bool pressOwnButton(const wxPoint& at);
    void onLeftDoubleClick(wxMouseEvent& event) override;

    // Track list operations.
    virtual peru::P<CTrackListBoxCreditsItem> addCreditsItem(const peru::P<CCreditsWizardResult>& credits,
                                                             double length);
    // The pictures and clips of the main row whose span holds the time, in row order.
    virtual std::vector<peru::P<CDynamicRowListBoxRowItem>> getItemsAt(double time);
    virtual double getTimeOffset() { return 0.0; }
    virtual void copyItem(CDynamicRowListBoxRowItem* item);
    // What the copy buffer holds goes to the show's item the row item draws, as an edit of the show.
    virtual void pasteOntoItem(CDynamicRowListBoxRowItem* item) = 0;
    virtual void paintMarkers(wxDC& dc);
    // The arrow toward which a drag scrolls the view.
    virtual void paintDragScrollArrow(wxDC& dc);
    // The modifier keys as the keyboard holds them now.
    virtual CTrackListKeys getKeyState() const;

    // Where a time dragged with the mouse lands for the gesture running, by the keys held.
    double snapDraggedTime(double mouseTime, double fallback, double excludedTime, bool forward);
    // Where the items of the move drag running land when released now: the time the drop marker shows.
    double getDropTime();
    double findSnapPoint(IDynamicRowListBoxRow& row, double time, double fallback, double excludedTime, bool forward);

    // Every few hundred items hears how many are done of how many; answering false stops there.
    using RowsProgress = std::function<bool(std::size_t done, std::size_t total)>;
    // Row items by the id of the show's item they draw.
    using RowItemsById = std::unordered_map<std::uint64_t, peru::P<CDynamicRowListBoxRowItem>>;
    // The rows of a show, after the rows there are: the main track's items appended in its order as the add
    // commands make them (a clip the engine cannot play is left out), then each title with its document, whose
    // elements then belong to the new item. Each row item holds its show item's id. False when progress stopped
    // it; what was made until then stays. Given row items drawn before, the items take the show's times instead (a
    // clip no longer than its file), and a show item whose id is among them comes back as that row item, as the
    // user left it, at the show's times and turn. A clip is as long as the show has it: its file was measured when
    // it went in, off the window's thread, and is not read here.
    bool addRowsOfShow(const CShow& show, const RowsProgress& progress = {}, const RowItemsById* drawnBefore = nullptr);
    // The items of the main and the subtitle row that draw an item of the show, by its id.
    RowItemsById getRowItemsById();
    // The same as a list in the rows' order, and only those among ids.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> getRowItems();
    RowItemsById getRowItemsOf(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items,
                               const std::unordered_set<std::uint64_t>& ids);
    // Those of the rows' items among ids.
    RowItemsById getRowItemsOf(const std::unordered_set<std::uint64_t>& ids);
    // After items left the show: their row items leave the rows (a credits' partner the credits row), in one pass
    // over each row, the others keeping their drawings; the list's listener hears of each. False, with the rows as
    // they were, when the rows did not draw the show item for item in its order. The lines are the caller's to lay
    // out.
    bool followShowRemovals(const CShow& show);

    // -1 for a kind other than 0, 1 and 2.
    double getMarker(int kind) const;
    void setMarker(int kind, double time);
    void setMessage(const wxString& text);
    wxString getMessage() const { return m_message; }
    void setMessageColour(const wxColour& colour);
    wxColour getMessageColour() const { return m_messageColour; }
    void setEmptyText(const wxString& text);
    wxString getEmptyText() const { return m_emptyText; }
    void setShowSubtitleLabel(bool show);
    void setEmptyClickListener(ITrackListBoxEmptyClickListener* listener) { m_emptyClickListener = listener; }
    bool hasItems() const { return m_hasItems; }

    void addSubtitleItem(CTrackListBoxSubtitleItem* item);
    void removeSubtitleItem(CTrackListBoxSubtitleItem* item);
    void clearSubtitleHighlights();
    void moveSubtitleToFront(CTrackListBoxSubtitleItem* item);
    void moveSubtitleToBack(CTrackListBoxSubtitleItem* item);
    virtual void clearAllItems();
    // The titles are cut at the time (those that start there or later go).
    virtual void trimSubtitlesTo(double time) = 0;
    bool isSinglePictureSelected();
    bool isSingleVideoClipSelected();
    bool isSingleSubtitleSelected();
    bool isMouseOverRuler();
    int countPictures();
    int countVideoClips();
    peru::P<CTrackListBoxVideoItemResolver> getResolver() const { return m_resolver; }
    peru::P<CTrackListBoxVideoTransitionItem> findTransitionAt(double time);
    std::vector<peru::P<CTrackListBoxSubtitleItem>> getSubtitlesAt(double time);
    std::vector<peru::P<CTrackListBoxCreditsItem>> getCreditsAt(double time);
    // Overlay credits longer than the show's content are cut to it.
    virtual void fitOverlayCredits() = 0;
    std::vector<peru::P<CSubtitlePosition>> captureSubtitlePositions();
    void applySubtitlePositions(const std::vector<peru::P<CSubtitlePosition>>& positions, bool keepLength);

    CDynamicRowListBoxRowImpl& getMainRow() { return *m_mainRow; }
    CDynamicRowListBoxRowImpl& getCreditsRow() { return *m_creditsRow; }
    CTrackListBoxSubtitleRow& getSubtitleRow() { return *m_subtitleRow; }
    CTrackListBoxTimelineRow& getTimelineRow() { return *m_timelineRow; }
    CTracklistBoxCopyPaste& getCopyBuffer() { return *m_copyBuffer; }
    peru::P<CDynamicRowListBoxRowItem> getContextItem() const { return m_contextItem; }
    CTrackListBoxButtonControls& getButtonControls() { return *m_buttons; }

    // The one history of the list's show: every edit of it is a step there (CShowHistory::record), the list's own
    // (a drop, an edge drag, a paste, the removal of a picture that cannot be read) and the window's.
    virtual CShowHistory& getHistory() = 0;

protected:
    void setContextItem(CDynamicRowListBoxRowItem* item) { m_contextItem = item; }
    ITracklistBoxMenuListener* getMenuListener() const { return m_menuListener; }
    // The client position of the last right press, where the context menu opened.
    wxPoint getContextMenuPosition() const { return m_contextMenuPosition; }
    // The line layout follows the main row, once no update is open.
    void markLinesStale();
    // Takes an item out of the row through the list, so that selection and notifications follow.
    void removeFromRow(IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item);
    // The same for the items at the indices marked, in one pass over the row.
    void letGoOfRowItems(CDynamicRowListBoxRowImpl& row, const std::vector<bool>& leaves);
    // What follows when items left the row by another road: the selection lets go of them, each hears that it left
    // and so does the list's listener.
    void letGoOfRowItems(CDynamicRowListBoxRowImpl& row, const std::vector<peru::P<CDynamicRowListBoxRowItem>>& gone);
    void cancelThumbnailJobs(CDynamicRowListBoxRowItem* item);
    // The subtitles' places the edge drag running took at its start, which each of its steps applies.
    const std::vector<peru::P<CSubtitlePosition>>& getResizeSubtitlePositions() const { return m_capturedSubtitles; }
    // A picture or clip of the list took what its thumbnail worker read.
    virtual void mediaResolved(CTrackListBoxVideoItem* /*item*/) {}
    // The main row's part of the end of a move drag: the dragged items dropped at the time.
    virtual void dropMainItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime) = 0;
    // The subtitle row's part of it: the dragged subtitles moved to the drop time.
    virtual void dropTitles(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime) = 0;
    // The row item of a picture or a clip of the show, at that index of the main row (past the end appends) and at
    // the item's times, holding its id; null for another kind.
    peru::P<CDynamicRowListBoxRowItem> drawMainItem(const CShowItem& item, std::size_t index);
    // The row item of a title of the show, last in the subtitle row, holding its id; its elements name it their
    // owner. Null for a title without a document.
    peru::P<CTrackListBoxSubtitleItem> drawTitle(const CShowItem& item);

private:
    // The row item of a transition of the show, last in the main row.
    peru::P<CTrackListBoxVideoTransitionItem> addTransitionItem(const peru::P<CPluginItem>& transition, double length);
    // The row item of a title's document, last in the subtitle row; its content box is set to the output's.
    peru::P<CTrackListBoxSubtitleItem> addSubtitleWithDocument(const peru::P<graphics::CGraphicDocument>& document,
                                                               double start, double length);
    void onNotification(wxCommandEvent& event);
    // The pictures told unreadable leave, as one step, unless the workers are still at work.
    void removeUnreadable();
    void onCopyPasteCommand(wxCommandEvent& event);
    void onRightDownPosition(wxMouseEvent& event);
    void layoutButtons();
    void onLeftUpKeys(wxMouseEvent& event);
    // The keys of the mouse event being handled, else the keyboard's.
    CTrackListKeys getGestureKeys() const;
    // The bottom of the bars: the top of the horizontal scroll bar, or the window's bottom when wrapped.
    int getBarBottom();
    wxBitmap renderBar(const wxColour& colour, bool snapHints);
    void paintFilmStrip(wxDC& dc);
    void paintDropMarker(wxDC& dc);
    void paintHoverTime(wxDC& dc);
    void paintMessageBar(wxDC& dc);
    void paintSnapHintBar(wxDC& dc);
    void paintEmptyText(wxDC& dc);

    bool m_hasItems = false;
    peru::P<CDynamicRowListBoxRowItem> m_contextItem;
    ITracklistBoxMenuListener* m_menuListener;
    double m_markers[3] = {-1, -1, -1};
    peru::P<CTrackListBoxTimelineRow> m_timelineRow;
    peru::P<CDynamicRowListBoxRowImpl> m_mainRow;
    peru::P<CTrackListBoxSubtitleRow> m_subtitleRow;
    peru::P<CDynamicRowListBoxRowImpl> m_creditsRow;
    int m_subtitleRowIndex = kSubtitleRow;
    std::unique_ptr<CTracklistBoxCopyPaste> m_copyBuffer;
    peru::P<CTrackListBoxVideoItemResolver> m_resolver;
    // Pictures told unreadable, waiting for removeUnreadable, which is on its way while any wait.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_unreadable;
    wxBitmap m_editMarkerBitmap;
    wxBitmap m_playMarkerBitmap;
    std::unique_ptr<CTrackListBoxButtonControls> m_buttons;
    wxString m_message;
    wxColour m_messageColour;
    wxString m_emptyText;
    bool m_showSubtitleLabel = false;
    wxBitmap m_subtitleLabel;
    ITrackListBoxEmptyClickListener* m_emptyClickListener = nullptr;
    wxPoint m_contextMenuPosition;
    int m_dragBorderWidth = 0;
    std::vector<peru::P<CSubtitlePosition>> m_capturedSubtitles;
    CTrackListKeys m_eventKeys;
    bool m_haveEventKeys = false;
};

} // namespace med

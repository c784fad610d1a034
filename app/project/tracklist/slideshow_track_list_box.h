#pragma once
// The track list of the slideshow window. It draws one show: after every change of the sequence the show is laid
// out as a slideshow, optionally fitted to the music, and the main row follows it; a change made on the show from
// outside (an undo, a load) makes the rows again. Its row items are found by the ids of the show's items.
#include <cstdint>
#include <functional>

#include "app/project/tracklist/track_list_box.h"
#include "app/show/show.h"
#include "app/show/show_history.h"
#include "app/show/show_layout.h"

namespace med {

class CMusicManager;

class CSlideshowTrackListBox : public CTrackListBox, private IShowListener, public IShowStepViews
{
public:
    CSlideshowTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener,
                           const peru::P<CSlideDuration>& durations, const peru::P<CMusicManager>& music);
    ~CSlideshowTrackListBox() override;

    // Lays the show's main track out by the show's own settings (its fixed or random transitions) at the durations
    // computeDurations gives, and the main row follows; subtitles follow the pictures they lie on unless skipped.
    // The parent is told afterwards (6480).
    void relayout(bool keepSubtitleLengths, bool skipSubtitles);
    // The layout that follows a load, as relayout(false, true) lays the show out: worked out over a copy of the main
    // track on a thread of its own while the window goes on with its events (peru::win32::runAside). waiting is
    // called between the rounds of the wait; once it answers false the wait ends, the show and the rows are left as
    // they were, and so is the answer.
    bool relayoutAside(const std::function<bool()>& waiting);
    // The picture and transition durations the layout gives to the items that resize themselves: the settings' own,
    // or with automatic length those that fit the show to the music.
    void computeDurations(double& pictureDuration, double& transitionDuration);
    // What the show's layout takes of the program: its installed transitions and its random generator.
    CShowLayoutSource getLayoutSource() const;

    // A title of the elements goes into the show, last among its titles, at the start for the length but ending no
    // later than the show, with its fade (-1: the user's usual one) and special use; the row item that then draws
    // it is answered, named by the elements as their owner.
    peru::P<CTrackListBoxSubtitleItem> addTitle(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                double start, double length, double fadeDuration,
                                                std::int32_t specialUse);
    // The clip editor's undo and redo of a title: its item leaves the show, and comes back last among the titles as
    // it left, with its id; the row item goes and comes back with it, keeping its drawings.
    void takeOutTitle(CTrackListBoxSubtitleItem* item);
    void putBackTitle(CTrackListBoxSubtitleItem* item);
    // A title goes last among the show's titles, drawn over those it overlaps, or first, drawn under them.
    void moveTitle(CTrackListBoxSubtitleItem* item, bool last);
    // The selected items but transitions leave the show as Delete takes them out (deleteShowItems: laid out again,
    // the titles and overlay credits cut to the shorter show); the rows follow it.
    void deleteSelectedItems() override;
    // An item the show holds (a picture the thumbnail worker cannot read, say) leaves it as a deleted one does; any
    // other leaves the rows alone.
    void removeItem(CDynamicRowListBoxRowItem* item) override;
    // Those the show holds leave it together, as Delete takes them out; inside a batch of edits (beginUpdate) only
    // removed, the batch laying the show out.
    void removeItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items) override;
    // The rows and the show's items and titles go (its music and settings stay), and the show takes the program's
    // display system: a new project starts from it.
    void clearAllItems() override;
    // A loaded show becomes the list's own: its show takes the loaded one's items and titles with their ids (they
    // leave the loaded show) and its display system (the music it holds already, as the music list read it), and the
    // rows are drawn from it. False when progress stopped the drawing; the show then holds only what was drawn.
    // The loaded clips come measured: the load's thread read their files (the window's thread reads none), and a
    // clip the engine could not play, at length 0, is left out.
    bool takeShow(CShow& loaded, const RowsProgress& progress = {});
    // A picture shown for the first time without a motion of its own takes the default one, in the show; the row
    // item follows. False when the main row does not hold the picture.
    bool giveDefaultMotion(CTrackListBoxPictureItem* picture, const peru::P<CKenBurnsParams>& motion);
    // The show items the row items draw leave the show, a credits' partner standing for its credits and
    // transitions staying (they belong to the layout); the rows follow it, without a layout.
    void removeFromShow(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items);
    // The show's titles are cut at the time (those that start there or later leave it), and overlay credits longer
    // than the show's content are cut to it; the rows follow the show.
    void trimSubtitlesTo(double time) override;
    void fitOverlayCredits() override;
    // A drop and an edge drag end in the show, each one step of the history (a cancelled one changes nothing).
    void endDrag(bool cancelled) override;
    void endResize(bool cancelled) override;
    void fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu* menu, bool& show) override;
    // Credits join the show last on its main track, and the show is laid out, which puts them in their place; the row
    // item that draws them is answered.
    peru::P<CTrackListBoxCreditsItem> addCreditsItem(const peru::P<CCreditsWizardResult>& credits,
                                                     double length) override;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> getItemsAt(double time) override;
    // The show the list draws: saving, producing, the preview and the history take it as it stands.
    const peru::P<CShow>& getShow() const { return m_show; }
    // The history of that show, which keeps with its steps what the list drew of the items they take out.
    CShowHistory& getHistory() override { return m_history; }
    // Row items that drew the show's items before (those a history step holds): the next drawing of the whole show
    // takes them back for the items of their ids.
    void offerRowItems(const RowItemsById& items);
    // The history's steps keep the row items of the items they take out, with their drawings.
    void stepBegins() override;
    peru::P<peru::IBase> stepEnds(bool kept, const std::unordered_set<std::uint64_t>& ids) override;
    void offer(const peru::P<peru::IBase>& kept) override;
    // What the copied item holds (a picture's length and its kind of length, a transition's descriptor too) goes to
    // the show's item that the row item draws, and the show is laid out again: one step of the history. A row item
    // the show does not hold takes nothing.
    void pasteOntoItem(CDynamicRowListBoxRowItem* item) override;

protected:
    void mediaResolved(CTrackListBoxVideoItem* item) override;
    // The dragged items move in the show, which takes their new times; the rows follow it.
    void dropMainItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime) override;
    // The dragged titles move in the show by the drop rule of the rows; their row items follow.
    void dropTitles(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime) override;

private:
    void showChanged(const CShowChange& change) override;
    // A title more, last, or one less, or one moved first or last: the subtitle row follows without being drawn
    // again. False when the change is another.
    bool followTitles(const CShowChange& change);
    // The rows made again from the show, at its times; the parent hears of it as of a layout unless told not to.
    void makeRowsFromShow(bool tellParent = true);
    // The rows took new places: their lines and the scroll bar follow, and the parent hears of it when told.
    void showRowsLaidOut(bool tellParent);
    // A step put its side of the show back: the row items of the items it took out leave, those of the items it
    // brought back (offered by the history) join, and the others take the show's places and keep their drawings.
    // False, with nothing changed, where that does not draw the show (items the list cannot tell apart), for the
    // rows to be made again.
    bool followRemake();
    // Items left the show: their row items leave the rows, the others staying as they are drawn (the rows are made
    // again when they did not draw the show item for item); the parent hears of it as of a layout if told to.
    void followRemovals(bool tellParent);
    // The show items the row items draw leave the show by Delete's verb; the rows follow it.
    void deleteFromShow(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items);
    // The show's main track laid out as relayoutAside does; false when waiting stopped it.
    bool layOutAsideNow(const std::function<bool()>& waiting);
    // After a layout: the main row takes the times and transitions of the show's main track from the first item the
    // layout changed, its items found by their ids: the transitions the layout dropped leave it, those it made join
    // it.
    void drawMainTrack(const CShowChange& layout);
    // The main row's items from the index on take the order of the show's, each drawn, where the layout only moved
    // transitions among the other items, dropped some at the end or made new ones (those of ids above idsBefore);
    // false, with nothing changed, otherwise.
    bool followLayoutOrder(std::size_t from, std::uint64_t idsBefore,
                           const std::function<void(CDynamicRowListBoxRowItem*, const CShowItem&)>& draw);
    // The end of an edge drag of the item: the show takes the times the drag drew (the item's own, those of the
    // main row's items it pushed along, and the titles' that follow their items); a main-row item keeps its length.
    void takeResizedTimes(CDynamicRowListBoxRowItem* resized);
    // The end of an edge drag: the show takes what it drew and is laid out, or the rows draw it again as it was.
    void takeResize(bool cancelled);
    // The paste onto the item, in the show.
    void pasteCopied(CDynamicRowListBoxRowItem* item);
    void onContextCommand(wxCommandEvent& event);

    peru::P<CShow> m_show;
    CShowHistory m_history;
    // Set while items leave the show before a layout, which lays the lines out and tells the parent.
    bool m_layoutFollows = false;
    // A load's show being taken: the rows are drawn as its progress lets them.
    struct DrawingAsLoaded
    {
        const RowsProgress& progress;
        bool stopped = false;
    };
    DrawingAsLoaded* m_drawing = nullptr;
    RowItemsById m_offeredRowItems;
    // The row items that left the rows while a step ran.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_leftInStep;
    // The row item of the title on its way out of the show or back into it.
    CTrackListBoxSubtitleItem* m_titleInTransit = nullptr;
};

} // namespace med

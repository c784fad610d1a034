#include "app/project/tracklist/slideshow_track_list_box.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <wx/menu.h>
#include <wx/thread.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_editing.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_edits.h"
#include "app/show/show_layout.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "framework/platform/toolkit/aside_run.h"
#include "graphics/document/skin_manager.h"
#include "render/model/credits_wizard_result.h"

namespace med {

namespace {

void slideshowMenuAppend(wxMenu* menu, int id, const char* key, const char* english, const wxBitmap* bitmap)
{
    auto* item = new wxMenuItem(menu, id, peru::localizeWx(key, english));
    if (bitmap && bitmap->IsOk())
        item->SetBitmap(*bitmap);
    menu->Append(item);
}

// Sets one of the list's states for as long as it lasts, also when it throws.
class ScopedState
{
public:
    explicit ScopedState(bool& flag, bool value = true) : m_flag(flag) { m_flag = value; }
    ~ScopedState() { m_flag = false; }
    ScopedState(const ScopedState&) = delete;
    ScopedState& operator=(const ScopedState&) = delete;

private:
    bool& m_flag;
};

// A transition's row item, told by its kind alone: cheaper than a cast over a row of 100,000 items.
bool slideshowIsTransition(const CDynamicRowListBoxRowItem* item)
{
    return item && typeid(*item) == typeid(CTrackListBoxVideoTransitionItem);
}

const wxBitmap* slideshowSkinBitmap(const char* name)
{
    const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(name);
    return bitmap ? bitmap->getBitmap() : nullptr;
}

} // namespace

CSlideshowTrackListBox::CSlideshowTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener,
                                               const peru::P<CSlideDuration>& durations,
                                               const peru::P<CMusicManager>& music)
    : CTrackListBox(parent, menuListener), m_show(CShow::create(durations ? durations : createSlideDurationOfApp())),
      m_history(m_show)
{
    m_history.setViews(this);
    m_show->addListener(this);
    m_show->setDisplaySystem(getMovieEditorApp()->getAspectRatio(), getMovieEditorApp()->getVideoNorm());
    // The music list edits the show's own music.
    if (music)
        music->useShow(m_show);
    setTimeScale(25.0);
    setWrapMode(true);
    Bind(wxEVT_MENU, &CSlideshowTrackListBox::onContextCommand, this, kMenuEditSubtitle);
    Bind(wxEVT_MENU, &CSlideshowTrackListBox::onContextCommand, this, kMenuAdd, kMenuEditTransition);
}

CSlideshowTrackListBox::~CSlideshowTrackListBox()
{
    // The row items the steps keep go while the list is whole.
    m_history.clear();
    m_show->removeListener(this);
}

void CSlideshowTrackListBox::relayout(bool keepSubtitleLengths, bool skipSubtitles)
{
    wxASSERT_MSG(wxIsMainThread(), "the show is laid out on the GUI thread only");
    beginUpdate();
    // The rows follow the show's layout and titles as it tells them.
    relayoutShow(*m_show, getLayoutSource(),
                 skipSubtitles         ? ShowTitles::stay
                 : keepSubtitleLengths ? ShowTitles::keepLengths
                                       : ShowTitles::follow);
    endUpdate();
    showRowsLaidOut(true);
}

CShowLayoutSource CSlideshowTrackListBox::getLayoutSource() const
{
    CShowLayoutSource source;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    source.generator = app->getRandomNumberGenerator().get();
    if (const peru::P<CPluginManager> plugins = app->getPluginManager())
        for (std::int32_t i = 0; i < plugins->getTransitionCount(); ++i)
            source.installedTransitions.push_back(plugins->getTransition(i));
    return source;
}

void CSlideshowTrackListBox::showRowsLaidOut(bool tellParent)
{
    recomputeLines(-1, -1);
    updateScrollbar();
    Refresh(false);
    if (wxWindow* parent = GetParent(); parent && tellParent)
        wxQueueEvent(parent, new wxCommandEvent(EVT_MED_NOTIFICATION, kNotifyMainRowLaidOut));
}

bool CSlideshowTrackListBox::relayoutAside(const std::function<bool()>& waiting)
{
    wxASSERT_MSG(wxIsMainThread(), "the show is laid out on the GUI thread only");
    beginUpdate();
    const bool laidOut = layOutAsideNow(waiting);
    endUpdate();
    if (!laidOut)
        return false;
    showRowsLaidOut(true);
    return true;
}

void CSlideshowTrackListBox::computeDurations(double& pictureDuration, double& transitionDuration)
{
    computeShowDurations(*m_show, pictureDuration, transitionDuration);
}

namespace {

// A layout worked out on a thread of its own: the items are a copy of the main track and the generator a copy of the
// program's, so the thread shares nothing the window's thread writes while it waits, and holds all it works on should
// the wait stop before it ends.
struct CAsideLayout
{
    std::vector<CShowItem> items;
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> generator;
    CShowLayoutSource source;
    std::vector<peru::P<CPluginItem>> random;
    peru::P<CPluginItem> transition;
    double pictureDuration = 0, transitionDuration = 0;
    bool laidOut = false;
};

// Notes whether the main track, the music or the settings changed while it listened: a layout worked out on a copy
// from before would undo it or lay out by what went.
class CMainTrackWatch : public IShowListener
{
public:
    explicit CMainTrackWatch(CShow& show) : m_show(show) { m_show.addListener(this); }
    ~CMainTrackWatch() override { m_show.removeListener(this); }
    CMainTrackWatch(const CMainTrackWatch&) = delete;
    CMainTrackWatch& operator=(const CMainTrackWatch&) = delete;

    void showChanged(const CShowChange& change) override
    {
        if (change.track != ShowTrack::titles || change.kind == CShowChange::settings ||
            change.kind == CShowChange::reset)
            m_changed = true;
    }
    bool changed() const { return m_changed; }

private:
    CShow& m_show;
    bool m_changed = false;
};

} // namespace

bool CSlideshowTrackListBox::layOutAsideNow(const std::function<bool()>& waiting)
{
    const CShowLayoutSource source = getLayoutSource();
    const peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator =
        getMovieEditorApp()->getRandomNumberGenerator();
    // The show's settings alone, as saving and producing read them.
    double pictureDuration = 0, transitionDuration = 0;
    computeDurations(pictureDuration, transitionDuration);
    const auto aside = std::make_shared<CAsideLayout>();
    aside->items = m_show->getItems(ShowTrack::main);
    if (generator)
        aside->generator = peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(*generator));
    aside->source.generator = aside->generator.get();
    aside->source.installedTransitions = source.installedTransitions;
    const CSlideDuration& settings = *m_show->getSettings();
    aside->random = settings.getRandomTransitions();
    aside->transition = settings.getTransition();
    aside->pictureDuration = pictureDuration;
    aside->transitionDuration = transitionDuration;
    bool changed = false;
    {
        const CMainTrackWatch watch(*m_show);
        const auto layOut = [aside](peru::win32::CAsideRun&) {
            CAsideLayout& layout = *aside;
            layoutShowItems(layout.items, layout.source, layout.random, layout.transition, layout.pictureDuration,
                            layout.transitionDuration, layout.laidOut);
        };
        if (!peru::win32::runAside(layOut, waiting))
            return false;
        changed = watch.changed();
    }
    // The rows follow the layout as the show tells it.
    if (!changed) {
        // The program's draws go on from where the layout's ended, as if it had drawn them itself.
        if (generator)
            *generator = *aside->generator;
        m_show->layOutMainTrack(
            [&aside](std::vector<CShowItem>& items, const CShow::Replacing& replacing, CShowLayoutRoom&, bool& placed) {
                // Inside a step, every item may have changed: the step's journal keeps them all.
                if (replacing)
                    for (const CShowItem& item : items)
                        replacing(item);
                items.swap(aside->items);
                placed = aside->laidOut;
                return std::size_t(0);
            });
    } else {
        // A picture's size came in meanwhile, say: laid out here, on the track as it now stands.
        layoutSlideshow(*m_show, source, pictureDuration, transitionDuration);
    }
    return true;
}

void CSlideshowTrackListBox::drawMainTrack(const CShowChange& layout)
{
    const bool laidOut = layout.placed;
    const std::size_t from = layout.index;
    CDynamicRowListBoxRowImpl& row = getMainRow();
    const std::vector<CShowItem>& items = m_show->getItems(ShowTrack::main);
    const std::size_t rowCount = std::size_t(row.getItemCount());
    // The rows before the first item the layout changed drew the show's items as they stand: they stay as they are,
    // drawings and all. Where the rows were not drawn from the show (a gesture's), they are drawn from there on.
    const std::size_t common = std::min({from, items.size(), rowCount});
    std::size_t first = 0;
    for (; first < common; ++first) {
        const CDynamicRowListBoxRowItem* rowItem = row.itemAt(int(first));
        const CShowItem& item = items[first];
        if (rowItem->getShowId() != item.id ||
            (laidOut && (rowItem->getStart() != item.start || rowItem->getEnd() != item.start + item.length)))
            break;
        if (item.kind == ShowItemKind::transition) {
            const auto* rowTransition = dynamic_cast<const CTrackListBoxVideoTransitionItem*>(rowItem);
            if (!rowTransition || rowTransition->getTransition() != item.transition)
                break;
        }
    }
    const auto draw = [&](CDynamicRowListBoxRowItem* rowItem, const CShowItem& item) {
        auto* rowTransition =
            slideshowIsTransition(rowItem) ? static_cast<CTrackListBoxVideoTransitionItem*>(rowItem) : nullptr;
        if (rowTransition && rowTransition->getTransition() != item.transition)
            rowTransition->setTransition(item.transition);
        if (!laidOut)
            return;
        // Measured from the old end to the new start, as the drawings were kept until now; the layout gave the item
        // the picture duration.
        const double oldSpan = rowItem->getEnd() - item.start;
        rowItem->setStartTime(item.start);
        rowItem->setEndTime(item.start + item.length);
        if (rowTransition) {
            rowTransition->clearCache();
        } else if (item.kind != ShowItemKind::credits && item.autoResizable &&
                   std::fabs(oldSpan - item.length) >= 0.0001) {
            if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(rowItem))
                common->clearCache();
        }
    };
    // Item for item while the rows follow the show's order.
    std::size_t i = first;
    for (; i < items.size() && i < rowCount && row.itemAt(int(i))->getShowId() == items[i].id; ++i)
        draw(row.itemAt(int(i)), items[i]);
    if ((i < items.size() || i < rowCount) && followLayoutOrder(i, layout.idsBefore, draw))
        i = items.size();
    if (i < items.size() || i < rowCount) {
        // From the first item another than its row's: the transitions the layout dropped leave the row, those it
        // made join it, and the rest are found by their ids.
        std::unordered_set<std::uint64_t> shown;
        for (std::size_t k = i; k < items.size(); ++k)
            shown.insert(items[k].id);
        RowItemsById drawn;
        for (int r = row.getItemCount(); r-- > int(i);) {
            const peru::P<CDynamicRowListBoxRowItem> rowItem = row.getItem(r);
            // Through the list, so that the selection follows.
            if (shown.count(rowItem->getShowId()) == 0 &&
                dynamic_cast<CTrackListBoxVideoTransitionItem*>(rowItem.get()))
                removeFromRow(row, rowItem.get());
            else
                drawn.emplace(rowItem->getShowId(), rowItem);
        }
        for (; i < items.size(); ++i) {
            const CShowItem& item = items[i];
            peru::P<CDynamicRowListBoxRowItem> rowItem;
            if (const auto found = drawn.find(item.id); found != drawn.end()) {
                rowItem = found->second;
            } else if (item.kind == ShowItemKind::transition) {
                // One the layout made.
                const peru::P<CTrackListBoxVideoTransitionItem> created =
                    peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&row, 0.0, 1.0));
                created->setShowId(item.id);
                row.addItem(created.get());
                rowItem = created;
            } else {
                continue;
            }
            draw(rowItem.get(), item);
        }
    }
    if (laidOut)
        row.sortItemsByStart();
}

bool CSlideshowTrackListBox::followLayoutOrder(
    std::size_t from, std::uint64_t idsBefore,
    const std::function<void(CDynamicRowListBoxRowItem*, const CShowItem&)>& draw)
{
    CDynamicRowListBoxRowImpl& row = getMainRow();
    const std::vector<CShowItem>& items = m_show->getItems(ShowTrack::main);
    const std::size_t rowCount = std::size_t(row.getItemCount());
    if (from > items.size() || from > rowCount)
        return false;
    // A layout keeps the order of the transitions and that of the other items, and moves the transitions among them
    // (a picture less, each transition after it joins the next two): the rows are met in two queues.
    std::vector<std::size_t> transitions, others;
    for (std::size_t r = from; r < rowCount; ++r)
        (slideshowIsTransition(row.itemAt(int(r))) ? transitions : others).push_back(r);
    // Matched first, drawn once every item has its row.
    std::vector<std::size_t> rowOf(items.size() - from, rowCount);
    std::vector<bool> dropped(rowCount, false);
    std::size_t t = 0, o = 0;
    for (std::size_t i = from; i < items.size(); ++i) {
        const CShowItem& item = items[i];
        if (item.kind != ShowItemKind::transition) {
            if (o == others.size() || row.itemAt(int(others[o]))->getShowId() != item.id)
                return false;
            rowOf[i - from] = others[o++];
            continue;
        }
        // One the layout made has no row yet.
        if (item.id > idsBefore)
            continue;
        // The transitions the layout dropped are passed.
        while (t < transitions.size() && row.itemAt(int(transitions[t]))->getShowId() != item.id)
            dropped[transitions[t++]] = true;
        if (t == transitions.size())
            return false;
        rowOf[i - from] = transitions[t++];
    }
    if (o != others.size())
        return false;
    for (; t < transitions.size(); ++t)
        dropped[transitions[t]] = true;
    // The row's counts change only by the transitions made and dropped.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> taken = row.takeItemsFrom(from, false);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> placed, made;
    placed.reserve(items.size() - from);
    for (std::size_t i = from; i < items.size(); ++i) {
        if (rowOf[i - from] < rowCount) {
            placed.push_back(std::move(taken[rowOf[i - from] - from]));
        } else {
            // One the layout made.
            placed.push_back(peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&row, 0.0, 1.0)));
            placed.back()->setShowId(items[i].id);
            made.push_back(placed.back());
        }
        draw(placed.back().get(), items[i]);
    }
    row.appendItems(std::move(placed), false);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> gone;
    for (std::size_t r = from; r < rowCount; ++r)
        if (dropped[r])
            gone.push_back(std::move(taken[r - from]));
    row.tallyItems(made, 1);
    row.tallyItems(gone, -1);
    letGoOfRowItems(row, gone);
    markLinesStale();
    return true;
}

peru::P<CTrackListBoxSubtitleItem>
CSlideshowTrackListBox::addTitle(const std::vector<peru::P<graphics::CGraphicElement>>& elements, double start,
                                 double length, double fadeDuration, std::int32_t specialUse)
{
    const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    for (const peru::P<graphics::CGraphicElement>& element : elements)
        document->AddElement(element);
    const std::uint64_t id = addShowTitle(*m_show, document, start, length, fadeDuration, specialUse);
    // The show told the list, which drew the title.
    CTrackListBoxSubtitleRow& row = getSubtitleRow();
    for (int i = row.getItemCount() - 1; i >= 0; --i)
        if (CTrackListBoxSubtitleItem* subtitle = row.getSubtitle(i); subtitle && subtitle->getShowId() == id)
            return peru::P<CTrackListBoxSubtitleItem>(subtitle);
    return nullptr;
}

void CSlideshowTrackListBox::takeOutTitle(CTrackListBoxSubtitleItem* item)
{
    if (m_show->findItem(ShowTrack::titles, item->getShowId()) == CShow::npos)
        return;
    m_titleInTransit = item;
    std::size_t place = CShow::npos;
    CShowItem out = takeOutShowTitle(*m_show, item->getShowId(), &place);
    item->keepTakenOut(out, place);
    m_titleInTransit = nullptr;
}

void CSlideshowTrackListBox::putBackTitle(CTrackListBoxSubtitleItem* item)
{
    const std::unique_ptr<CShowItem> back = item->takeBackTakenOut();
    if (!back)
        return;
    m_titleInTransit = item;
    // At its place: a step taken back puts the titles in the order they had, which the steps before it rely on.
    putBackShowTitle(*m_show, *back, item->getTakenOutPlace());
    m_titleInTransit = nullptr;
}

void CSlideshowTrackListBox::moveTitle(CTrackListBoxSubtitleItem* item, bool last)
{
    moveShowTitle(*m_show, item->getShowId(), last);
}

namespace {

std::vector<std::uint64_t> slideshowShowIdsOf(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items)
{
    std::vector<std::uint64_t> ids;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : items) {
        CDynamicRowListBoxRowItem* drawn = item.get();
        // A credits' partner in the credits row stands for its credits.
        if (auto* partner = dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(drawn))
            drawn = partner->getCreditsItem();
        if (drawn && drawn->getShowId() != 0)
            ids.push_back(drawn->getShowId());
    }
    return ids;
}

} // namespace

void CSlideshowTrackListBox::deleteSelectedItems()
{
    deleteFromShow(getSelection());
}

void CSlideshowTrackListBox::deleteFromShow(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items)
{
    const std::vector<std::uint64_t> ids = slideshowShowIdsOf(items);
    setSelection({});
    {
        // The rows follow as the show tells them; their lines are laid out once, after the trims too.
        const ScopedState layoutFollows(m_layoutFollows);
        beginUpdate();
        try {
            deleteShowItems(*m_show, ids, getLayoutSource());
        } catch (...) {
            endUpdate();
            throw;
        }
        endUpdate();
    }
    showRowsLaidOut(true);
}

void CSlideshowTrackListBox::removeFromShow(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items)
{
    const std::vector<std::uint64_t> ids = slideshowShowIdsOf(items);
    setSelection({});
    // The rows follow as the show tells them.
    removeShowItems(*m_show, ids);
}

void CSlideshowTrackListBox::followRemovals(bool tellParent)
{
    if (!followShowRemovals(*m_show)) {
        makeRowsFromShow(tellParent);
        return;
    }
    setSelection({});
    m_offeredRowItems.clear();
    // The lines are laid out once, by the layout that follows.
    if (!m_layoutFollows) {
        recomputeLines(-1, -1);
        updateScrollbar();
    }
    Refresh(false);
    if (wxWindow* parent = GetParent(); parent && tellParent)
        wxQueueEvent(parent, new wxCommandEvent(EVT_MED_NOTIFICATION, kNotifyMainRowLaidOut));
}

void CSlideshowTrackListBox::removeItem(CDynamicRowListBoxRowItem* item)
{
    removeItems({peru::P<CDynamicRowListBoxRowItem>(item)});
}

void CSlideshowTrackListBox::removeItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items)
{
    // The ids the items stand for, and which of them each track holds: one pass over the show for any number.
    const auto idOf = [](CDynamicRowListBoxRowItem* item) -> std::uint64_t {
        if (auto* partner = dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(item))
            item = partner->getCreditsItem();
        return item ? item->getShowId() : 0;
    };
    std::unordered_set<std::uint64_t> wanted, inMain, inTitles;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : items)
        if (const std::uint64_t id = idOf(item.get()); id != 0)
            wanted.insert(id);
    for (const auto& [track, found] : {std::pair{ShowTrack::main, &inMain}, std::pair{ShowTrack::titles, &inTitles}})
        for (const CShowItem& item : m_show->getItems(track))
            if (wanted.count(item.id) != 0)
                found->insert(item.id);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> shown;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : items) {
        const std::uint64_t id = idOf(item.get());
        if (inMain.count(id) != 0 || inTitles.count(id) != 0)
            shown.push_back(item);
        else
            CTrackListBox::removeItem(item.get());
    }
    if (shown.empty())
        return;
    if (isUpdating()) {
        // Inside a batch of edits, whose end lays the show out.
        removeFromShow(shown);
        Refresh(false);
        return;
    }
    deleteFromShow(shown);
}

void CSlideshowTrackListBox::clearAllItems()
{
    CTrackListBox::clearAllItems();
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    m_show->setDisplaySystem(app->getAspectRatio(), app->getVideoNorm());
    clearShow(*m_show);
}

bool CSlideshowTrackListBox::takeShow(CShow& loaded, const RowsProgress& progress)
{
    const std::int32_t aspect = loaded.getAspectKind(), norm = loaded.getVideoNorm();
    CShowTracks tracks = loaded.takeTracks();
    tracks.music = m_show->getMusic();
    // The loaded items take their places one after the other as the add commands give them (credits at the start,
    // the layout that follows a load putting them in theirs); a clip the engine cannot play is left out.
    std::erase_if(tracks.main,
                  [](const CShowItem& item) { return item.kind == ShowItemKind::videoClip && !(item.length > 0); });
    double end = 0;
    for (CShowItem& item : tracks.main) {
        item.start = item.kind == ShowItemKind::credits ? 0 : end;
        end = std::max(end, item.start + item.length);
    }
    m_show->setDisplaySystem(aspect, norm);
    // The rows are drawn one after the other as the show tells of its new tracks, which gives them the show's times,
    // as far as progress lets them.
    DrawingAsLoaded drawing{progress};
    m_drawing = &drawing;
    try {
        m_show->restoreTracks(std::move(tracks));
    } catch (...) {
        m_drawing = nullptr;
        throw;
    }
    m_drawing = nullptr;
    if (!drawing.stopped)
        return true;
    // Stopped part of the way: the show keeps what the rows draw.
    std::vector<std::uint64_t> undrawn;
    const RowItemsById drawn = getRowItemsById();
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles})
        for (const CShowItem& item : m_show->getItems(track))
            if (drawn.count(item.id) == 0)
                undrawn.push_back(item.id);
    m_show->removeItems(undrawn);
    return false;
}

bool CSlideshowTrackListBox::giveDefaultMotion(CTrackListBoxPictureItem* picture,
                                               const peru::P<CKenBurnsParams>& motion)
{
    const int i = getMainRow().findItem(picture);
    if (i < 0 || std::size_t(i) >= m_show->getItems(ShowTrack::main).size() ||
        m_show->getItem(ShowTrack::main, std::size_t(i)).id != picture->getShowId())
        return false;
    // Runs whenever a picture is shown: one item's edit, its drawing kept, and no change of the project.
    m_show->changeFoundOfItem(ShowTrack::main, std::size_t(i), [&motion](CShowItem& item) { item.kenBurns = motion; });
    return true;
}

void CSlideshowTrackListBox::trimSubtitlesTo(double time)
{
    // Asked of every refresh of the clip editor: the show is edited only when a title runs past the time.
    trimShowTitles(*m_show, time);
}

void CSlideshowTrackListBox::fitOverlayCredits()
{
    fitShowOverlayCredits(*m_show);
}

void CSlideshowTrackListBox::endDrag(bool cancelled)
{
    if (!isDragging() || cancelled) {
        CTrackListBox::endDrag(cancelled);
        return;
    }
    m_history.record(peru::localizeWx(u"med.CTrackListBox.moveundo", u"Move"),
                     [this](CShow&) { CTrackListBox::endDrag(false); });
}

void CSlideshowTrackListBox::dropMainItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged,
                                           double dropTime)
{
    std::vector<std::uint64_t> ids;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : sortTrackListByStart(dragged))
        ids.push_back(item->getShowId());
    beginUpdate();
    dropShowItems(*m_show, ids, dropTime, getLayoutSource());
    endUpdate();
    showRowsLaidOut(true);
}

void CSlideshowTrackListBox::dropTitles(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime)
{
    std::vector<std::uint64_t> ids;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : dragged)
        ids.push_back(item->getShowId());
    moveShowTitles(*m_show, ids, trackListSubtitleDropShift(dragged, dropTime, getTotalLength()));
}

void CSlideshowTrackListBox::endResize(bool cancelled)
{
    if (cancelled || !getResizingItem()) {
        takeResize(cancelled);
        return;
    }
    m_history.record(peru::localizeWx(u"med.CTrackListBox.lengthundo", u"Change length"),
                     [this](CShow&) { takeResize(false); });
}

void CSlideshowTrackListBox::takeResize(bool cancelled)
{
    const peru::P<CDynamicRowListBoxRowItem> resized = getResizingItem();
    // Before the titles are cut at the show's end and its overlay credits fitted, which the show does.
    if (resized && !cancelled)
        takeResizedTimes(resized.get());
    CTrackListBox::endResize(cancelled);
    if (!resized)
        return;
    if (cancelled) {
        // What the drag drew goes: the rows draw the show again, as it was.
        makeRowsFromShow(false);
        return;
    }
    if (resized->getOwnerRow() != &getMainRow())
        return;
    if (auto* media = dynamic_cast<CTrackListBoxVideoItem*>(resized.get()))
        media->clearCache();
    relayout(false, false);
}

void CSlideshowTrackListBox::takeResizedTimes(CDynamicRowListBoxRowItem* resized)
{
    const auto timesOf = [](const CDynamicRowListBoxRowItem& rowItem) {
        return CShowItemTimes{rowItem.getShowId(), rowItem.getStart(), rowItem.getEnd() - rowItem.getStart()};
    };
    if (resized->getOwnerRow() == &getSubtitleRow()) {
        setShowTimes(*m_show, ShowTrack::titles, {timesOf(*resized)});
        return;
    }
    // The drag pushed the items after it along the main row, in the row's order, which is the show's.
    CDynamicRowListBoxRowImpl& row = getMainRow();
    std::vector<CShowItemTimes> times;
    times.reserve(std::size_t(row.getItemCount()));
    for (int i = 0; i < row.getItemCount(); ++i)
        times.push_back(timesOf(*row.getItem(i)));
    setShowTimes(*m_show, ShowTrack::main, times, resized->getShowId());
    // The titles that followed their items while the drag ran.
    std::vector<CShowItemTimes> titles;
    for (const peru::P<CSubtitlePosition>& position : getResizeSubtitlePositions()) {
        double start = 0, end = 0;
        position->place(false, start, end);
        titles.push_back({position->getSubtitle()->getShowId(), start, end - start});
    }
    setShowTimes(*m_show, ShowTrack::titles, titles);
}

void CSlideshowTrackListBox::fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu* menu, bool& show)
{
    CTrackListBox::fillContextMenu(item, menu, show);
    const bool subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item) != nullptr;
    const bool transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(item) != nullptr;
    const bool credits = dynamic_cast<CTrackListBoxCreditsItem*>(item) != nullptr ||
                         dynamic_cast<CTrackListBoxSubtitleCreditsItem*>(item) != nullptr;

    slideshowMenuAppend(menu, kMenuAdd, "med.CMovieEditorTracklistBox.addmenuitem", "Add",
                        slideshowSkinBitmap("16x16_video_add.png"));
    setContextItem(item);
    if (!item) {
        show = true;
        return;
    }
    const char* editKey = "med.CMovieEditorTracklistBox.editmenuitem";
    const char* copyKey = "med.CMovieEditorTracklistBox.copymenuitem";
    const char* pasteKey = "med.CMovieEditorTracklistBox.pastemenuitem";
    if (subtitle) {
        menu->AppendSeparator();
        slideshowMenuAppend(menu, kMenuEditSubtitle, editKey, "Edit", slideshowSkinBitmap("16x16_video_beginend.png"));
    }
    if (transition) {
        const wxBitmap* settings = slideshowSkinBitmap("16x16_transition_settings.png");
        menu->AppendSeparator();
        slideshowMenuAppend(menu, kMenuCopy, copyKey, "Copy", settings);
        if (getCopyBuffer().canPasteOnto(item))
            slideshowMenuAppend(menu, kMenuPaste, pasteKey, "Paste", settings);
        menu->AppendSeparator();
        slideshowMenuAppend(menu, kMenuEditTransition, editKey, "Edit", settings);
    }
    if (credits) {
        menu->AppendSeparator();
        slideshowMenuAppend(menu, kMenuEditSubtitle, editKey, "Edit", slideshowSkinBitmap("16x16_video_beginend.png"));
    }
    if (!transition && !credits) {
        menu->AppendSeparator();
        if (!subtitle) {
            const wxBitmap* settings = slideshowSkinBitmap("16x16_transition_settings.png");
            slideshowMenuAppend(menu, kMenuCopy, copyKey, "Copy", settings);
            if (getCopyBuffer().canPasteOnto(item))
                slideshowMenuAppend(menu, kMenuPaste, pasteKey, "Paste", settings);
            menu->AppendSeparator();
        }
        slideshowMenuAppend(menu, kMenuDelete, "med.CMovieEditorTracklistBox.deletemenuitem", "Delete",
                            graphics::CSkinManager::GetInstance()->GetBitmap("16x16_Remove (Delete).png", true));
    }
    show = true;
}

peru::P<CTrackListBoxCreditsItem> CSlideshowTrackListBox::addCreditsItem(const peru::P<CCreditsWizardResult>& credits,
                                                                         double length)
{
    // The show tells the list, which draws the credits and their place.
    beginUpdate();
    const std::uint64_t id = addShowCredits(*m_show, credits, length, getLayoutSource());
    endUpdate();
    showRowsLaidOut(true);
    const RowItemsById drawn = getRowItemsById();
    const auto found = drawn.find(id);
    return peru::P<CTrackListBoxCreditsItem>(
        found == drawn.end() ? nullptr : dynamic_cast<CTrackListBoxCreditsItem*>(found->second.get()));
}

std::vector<peru::P<CDynamicRowListBoxRowItem>> CSlideshowTrackListBox::getItemsAt(double time)
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items = CTrackListBox::getItemsAt(time);
    CDynamicRowListBoxRowImpl& row = getMainRow();
    for (const int i : row.findItemsAt(time)) {
        if (!dynamic_cast<CTrackListBoxVideoTransitionItem*>(row.getItem(i).get()))
            continue;
        for (const int neighbour : {i - 1, i + 1}) {
            if (neighbour < 0 || neighbour >= row.getItemCount())
                continue;
            const peru::P<CDynamicRowListBoxRowItem> candidate = row.getItem(neighbour);
            if (dynamic_cast<CTrackListBoxVideoItem*>(candidate.get()) &&
                std::find(items.begin(), items.end(), candidate) == items.end())
                items.push_back(candidate);
        }
    }
    return items;
}

void CSlideshowTrackListBox::offerRowItems(const RowItemsById& items)
{
    m_offeredRowItems = items;
}

namespace {

// The row items a step keeps, by the ids of their show items.
class CKeptRowItems : public peru::CObject
{
public:
    explicit CKeptRowItems(CTrackListBox::RowItemsById rows) : rows(std::move(rows)) {}
    const CTrackListBox::RowItemsById rows;
};

} // namespace

void CSlideshowTrackListBox::stepBegins()
{
    m_leftInStep.clear();
    setLeavingItems(&m_leftInStep);
}

peru::P<peru::IBase> CSlideshowTrackListBox::stepEnds(bool kept, const std::unordered_set<std::uint64_t>& ids)
{
    setLeavingItems(nullptr);
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> left = std::exchange(m_leftInStep, {});
    if (!kept)
        return nullptr;
    // The rows of the items the edit took away left the rows while it ran; those of the items it added (or changed)
    // are in the rows.
    RowItemsById rows = getRowItemsOf(ids);
    rows.merge(getRowItemsOf(left, ids));
    return peru::adoptPtr(new CKeptRowItems(std::move(rows)));
}

void CSlideshowTrackListBox::offer(const peru::P<peru::IBase>& kept)
{
    const auto* rows = dynamic_cast<const CKeptRowItems*>(kept.get());
    offerRowItems(rows ? rows->rows : RowItemsById());
}

void CSlideshowTrackListBox::makeRowsFromShow(bool tellParent)
{
    // The thumbnail workers wait until every picture has its turn: a new one asks before it is turned.
    peru::P<CTrackListBoxVideoItemResolver> resolver = getResolver();
    if (resolver && !resolver->isPaused())
        resolver->pause();
    else
        resolver = nullptr;
    setSelection({});
    // The rows' own items come back before those offered.
    RowItemsById drawnBefore = getRowItemsById();
    std::vector<peru::P<CDynamicRowListBoxRowItem>> shownBefore;
    shownBefore.reserve(drawnBefore.size());
    for (const auto& [id, item] : drawnBefore)
        shownBefore.push_back(item);
    drawnBefore.merge(m_offeredRowItems);
    m_offeredRowItems.clear();
    beginUpdate();
    CTrackListBox::clearAllItems();
    addRowsOfShow(*m_show, {}, &drawnBefore);
    endUpdate();
    // The row items whose show items went: their thumbnails are no longer wanted, and the list's listener hears of
    // them as of any item removed.
    std::unordered_set<std::uint64_t> shown;
    shown.reserve(m_show->getItems(ShowTrack::main).size() + m_show->getItems(ShowTrack::titles).size());
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles})
        for (const CShowItem& item : m_show->getItems(track))
            shown.insert(item.id);
    for (const peru::P<CDynamicRowListBoxRowItem>& item : shownBefore)
        if (shown.count(item->getShowId()) == 0) {
            cancelThumbnailJobs(item.get());
            tellItemRemoved(item.get());
            // Credits leave with their partner in the credits row.
            if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(item.get()); credits && credits->getPartner())
                tellItemRemoved(credits->getPartner().get());
        }
    if (resolver) {
        try {
            resolver->resume();
        } catch (...) {
            // No worker could start: the thumbnails wait for the next job's attempt.
        }
    }
    showRowsLaidOut(tellParent);
}

bool CSlideshowTrackListBox::followRemake()
{
    CDynamicRowListBoxRowImpl& row = getMainRow();
    CTrackListBoxSubtitleRow& titleRow = getSubtitleRow();
    const std::vector<CShowItem>& items = m_show->getItems(ShowTrack::main);
    const std::vector<CShowItem>& titles = m_show->getItems(ShowTrack::titles);
    const std::size_t rowCount = std::size_t(row.getItemCount());
    // Credits have partners of their own, and a list without pictures is drawn anew: those are made again whole.
    if (!hasItems() || getCreditsRow().getItemCount() != 0 || std::size_t(titleRow.getItemCount()) != titles.size())
        return false;
    for (std::size_t t = 0; t < titles.size(); ++t)
        if (titleRow.itemAt(int(t))->getShowId() != titles[t].id)
            return false;
    std::size_t first = 0;
    while (first < rowCount && first < items.size() && row.itemAt(int(first))->getShowId() == items[first].id)
        ++first;
    // From the first item another than its row's, transitions and the other items each keep their order but for
    // those the step took out or brought back, which lie between the common start and end of each.
    struct Queue
    {
        std::vector<std::size_t> rows;
        std::vector<std::size_t> items;
    };
    Queue queues[2];
    for (std::size_t r = first; r < rowCount; ++r)
        queues[slideshowIsTransition(row.itemAt(int(r))) ? 1 : 0].rows.push_back(r);
    for (std::size_t i = first; i < items.size(); ++i) {
        if (items[i].kind == ShowItemKind::credits)
            return false;
        queues[items[i].kind == ShowItemKind::transition ? 1 : 0].items.push_back(i);
    }
    // The row index drawing each show item from first on, rowCount for one the row lacks.
    std::vector<std::size_t> rowOf(items.size() - first, rowCount);
    std::vector<bool> used(rowCount - first, false);
    for (const Queue& queue : queues) {
        const auto idOfRow = [&](std::size_t k) { return row.itemAt(int(queue.rows[k]))->getShowId(); };
        const auto idOfItem = [&](std::size_t k) { return items[queue.items[k]].id; };
        const std::size_t shorter = std::min(queue.rows.size(), queue.items.size());
        std::size_t head = 0, tail = 0;
        while (head < shorter && idOfRow(head) == idOfItem(head))
            ++head;
        while (tail < shorter - head &&
               idOfRow(queue.rows.size() - 1 - tail) == idOfItem(queue.items.size() - 1 - tail))
            ++tail;
        std::unordered_map<std::uint64_t, std::size_t> middle;
        for (std::size_t k = head; k + tail < queue.rows.size(); ++k)
            middle.emplace(idOfRow(k), queue.rows[k]);
        for (std::size_t k = 0; k < queue.items.size(); ++k) {
            std::size_t r = rowCount;
            if (k < head) {
                r = queue.rows[k];
            } else if (k + tail >= queue.items.size()) {
                r = queue.rows[queue.rows.size() - (queue.items.size() - k)];
            } else if (const auto found = middle.find(idOfItem(k)); found != middle.end()) {
                r = found->second;
            }
            if (r != rowCount) {
                rowOf[queue.items[k] - first] = r;
                used[r - first] = true;
            }
        }
    }
    // The row items the step brings back are offered with their drawings: without one, the rows are made again.
    const auto offered = [this](const CShowItem& item) -> peru::P<CDynamicRowListBoxRowItem> {
        const auto found = m_offeredRowItems.find(item.id);
        if (found == m_offeredRowItems.end())
            return nullptr;
        CDynamicRowListBoxRowItem* rowItem = found->second.get();
        const bool fits = item.kind == ShowItemKind::transition ? slideshowIsTransition(rowItem)
                          : item.kind == ShowItemKind::picture
                              ? dynamic_cast<CTrackListBoxPictureItem*>(rowItem) != nullptr
                              : dynamic_cast<CTrackListBoxVideoClipItem*>(rowItem) != nullptr;
        return fits ? found->second : nullptr;
    };
    for (std::size_t i = first; i < items.size(); ++i)
        if (rowOf[i - first] == rowCount && !offered(items[i]))
            return false;

    setSelection({});
    // The row's counts change only by the items brought back and those that leave.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> taken = row.takeItemsFrom(first, false);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> placed, back;
    placed.reserve(items.size() - first);
    for (std::size_t i = first; i < items.size(); ++i) {
        if (rowOf[i - first] == rowCount) {
            placed.push_back(offered(items[i]));
            back.push_back(placed.back());
        } else {
            placed.push_back(std::move(taken[rowOf[i - first] - first]));
        }
    }
    row.appendItems(std::move(placed), false);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> gone;
    for (std::size_t r = first; r < rowCount; ++r)
        if (!used[r - first])
            gone.push_back(std::move(taken[r - first]));
    row.tallyItems(back, 1);
    row.tallyItems(gone, -1);
    for (const peru::P<CDynamicRowListBoxRowItem>& item : gone)
        cancelThumbnailJobs(item.get());
    letGoOfRowItems(row, gone);

    // Every item takes the show's times and turn; those the step held whole (brought back, or changed otherwise
    // than in place) what else the row draws of them. A picture that only moved keeps its drawing.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CShowItem& item = items[i];
        CDynamicRowListBoxRowItem* rowItem = row.itemAt(int(i));
        const bool moved = rowItem->getStart() != item.start || rowItem->getEnd() != item.start + item.length;
        const bool lengthChanged = std::fabs(rowItem->getEnd() - rowItem->getStart() - item.length) >= 0.0001;
        const bool held = m_offeredRowItems.count(item.id) != 0;
        const bool transition = slideshowIsTransition(rowItem);
        auto* common = transition ? nullptr : dynamic_cast<CTrackListBoxCommonItem*>(rowItem);
        if (moved) {
            rowItem->setStartTime(item.start);
            rowItem->setEndTime(item.start + item.length);
        }
        if (transition) {
            auto* drawn = static_cast<CTrackListBoxVideoTransitionItem*>(rowItem);
            if (drawn->getTransition() != item.transition)
                drawn->setTransition(item.transition);
            drawn->setManual(item.manual);
            drawn->setAutoresizable(item.autoResizable);
            if (moved || held)
                drawn->clearCache();
            continue;
        }
        if (auto* picture = typeid(*rowItem) == typeid(CTrackListBoxPictureItem)
                                ? static_cast<CTrackListBoxPictureItem*>(rowItem)
                                : nullptr;
            picture && picture->getRotation() != item.rotation) {
            picture->setRotation(item.rotation);
            // Turned, the picture is drawn afresh.
            if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = picture->getResolver())
                resolver->addItem(picture, {});
        }
        if (held) {
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(rowItem))
                picture->setKenBurns(item.kenBurns);
            if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(rowItem)) {
                clip->setFileOffset(item.fileOffset);
                clip->setCuts(item.cuts);
            }
        }
        if (common && common->getAutoresizable() != item.autoResizable) {
            common->setAutoresizable(item.autoResizable);
            common->clearCache();
        } else if (common && lengthChanged) {
            common->clearCache();
        }
    }
    bool titlesMoved = false;
    for (std::size_t t = 0; t < titles.size(); ++t) {
        const CShowItem& item = titles[t];
        CDynamicRowListBoxRowItem* rowItem = titleRow.itemAt(int(t));
        if (rowItem->getStart() != item.start || rowItem->getEnd() != item.start + item.length) {
            rowItem->setStartTime(item.start);
            rowItem->setEndTime(item.start + item.length);
            titlesMoved = true;
        }
        if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(rowItem)) {
            subtitle->setFadeDuration(item.fadeDuration);
            subtitle->setSpecialUse(item.specialUse);
        }
    }
    if (titlesMoved)
        titleRow.assignLanes();
    m_offeredRowItems.clear();
    markLinesStale();
    showRowsLaidOut(true);
    return true;
}

void CSlideshowTrackListBox::showChanged(const CShowChange& change)
{
    if (change.kind == CShowChange::settings || change.kind == CShowChange::music)
        return;
    if (change.kind == CShowChange::laidOut) {
        drawMainTrack(change);
        // An update's end lays the lines out once for everything drawn meanwhile.
        if (isUpdating())
            markLinesStale();
        else
            showRowsLaidOut(true);
        return;
    }
    if (change.kind == CShowChange::reset && m_drawing) {
        // A load's show taken whole: drawn as its progress goes.
        CTrackListBox::clearAllItems();
        m_drawing->stopped = !addRowsOfShow(*m_show, m_drawing->progress);
        return;
    }
    if (change.track == ShowTrack::titles && followTitles(change))
        return;
    if (change.kind == CShowChange::inserted && change.track == ShowTrack::main &&
        std::size_t(getMainRow().getItemCount()) + 1 == m_show->getItems(ShowTrack::main).size()) {
        const CShowItem& item = m_show->getItem(ShowTrack::main, change.index);
        const bool last = change.index + 1 == m_show->getItems(ShowTrack::main).size();
        peru::P<CDynamicRowListBoxRowItem> drawn;
        if (item.kind == ShowItemKind::credits && last) {
            // Drawn last with their partner, as the layout that follows expects them.
            drawn = CTrackListBox::addCreditsItem(item.credits, item.length);
            drawn->setShowId(item.id);
            drawn->setStartTime(item.start);
            drawn->setEndTime(item.start + item.length);
        } else {
            drawn = drawMainItem(item, change.index);
        }
        if (drawn) {
            // One item more: the rest stay as they are drawn.
            Refresh(false);
            return;
        }
    }
    if (change.kind == CShowChange::moved && change.track == ShowTrack::main &&
        std::size_t(getMainRow().getItemCount()) == m_show->getItems(ShowTrack::main).size()) {
        CDynamicRowListBoxRowImpl& row = getMainRow();
        const peru::P<CDynamicRowListBoxRowItem> moved = row.getItem(int(change.index));
        if (moved->getShowId() == m_show->getItem(ShowTrack::main, change.to).id) {
            // The row item moves with its show item and keeps its drawings.
            row.removeItem(moved.get());
            row.insertItem(int(change.to), moved.get());
            markLinesStale();
            Refresh(false);
            return;
        }
    }
    if (change.kind == CShowChange::removed) {
        // Drawn without a word to the parent when a layout follows, which tells it.
        followRemovals(!m_layoutFollows);
        return;
    }
    if (change.kind == CShowChange::remade && followRemake())
        return;
    if (change.kind != CShowChange::changed) {
        makeRowsFromShow();
        return;
    }
    // One item changed in place: its row item takes what the rows show of it, and keeps its drawings otherwise.
    CDynamicRowListBoxRowImpl& row = change.track == ShowTrack::main
                                         ? static_cast<CDynamicRowListBoxRowImpl&>(getMainRow())
                                         : static_cast<CDynamicRowListBoxRowImpl&>(getSubtitleRow());
    if (change.index >= std::size_t(row.getItemCount())) {
        makeRowsFromShow();
        return;
    }
    const CShowItem& item = m_show->getItem(change.track, change.index);
    const peru::P<CDynamicRowListBoxRowItem> rowItem = row.getItem(int(change.index));
    if (item.id != rowItem->getShowId()) {
        makeRowsFromShow();
        return;
    }
    auto* common = dynamic_cast<CTrackListBoxCommonItem*>(rowItem.get());
    // A picture given only a motion keeps its drawing: a picture shown for the first time takes one.
    bool drawnAlike = rowItem->getStart() == item.start && rowItem->getEnd() == item.start + item.length &&
                      (!common || common->getAutoresizable() == item.autoResizable);
    if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(rowItem.get())) {
        drawnAlike = drawnAlike && picture->getRotation() == item.rotation;
        picture->setKenBurns(item.kenBurns);
        if (picture->getRotation() != item.rotation) {
            picture->setRotation(item.rotation);
            // Turned, the picture is drawn afresh.
            if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = picture->getResolver())
                resolver->addItem(picture, {});
        }
    } else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(rowItem.get())) {
        clip->setFileOffset(item.fileOffset);
        clip->setCuts(item.cuts);
    } else if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rowItem.get())) {
        transition->setTransition(item.transition);
        transition->setManual(item.manual);
    } else if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(rowItem.get())) {
        subtitle->setFadeDuration(item.fadeDuration);
        subtitle->setSpecialUse(item.specialUse);
    }
    if (common) {
        common->setAutoresizable(item.autoResizable);
        if (!drawnAlike || !dynamic_cast<CTrackListBoxPictureItem*>(common))
            common->clearCache();
    }
    rowItem->setStartTime(item.start);
    rowItem->setEndTime(item.start + item.length);
    Refresh(false);
}

bool CSlideshowTrackListBox::followTitles(const CShowChange& change)
{
    CTrackListBoxSubtitleRow& row = getSubtitleRow();
    const std::vector<CShowItem>& titles = m_show->getItems(ShowTrack::titles);
    const std::size_t drawn = std::size_t(row.getItemCount());
    switch (change.kind) {
    case CShowChange::inserted:
        if (drawn + 1 != titles.size() || change.index != drawn)
            return false;
        if (m_titleInTransit) {
            // Back in the show: the row item it left takes its place and times again.
            const CShowItem& item = titles.back();
            m_titleInTransit->setShowId(item.id);
            m_titleInTransit->setStartTime(item.start);
            m_titleInTransit->setEndTime(item.start + item.length);
            addSubtitleItem(m_titleInTransit);
        } else if (!drawTitle(titles.back())) {
            return false;
        }
        break;
    case CShowChange::removed:
        if (!m_titleInTransit || drawn != titles.size() + 1 || row.findItem(m_titleInTransit) < 0)
            return false;
        removeSubtitleItem(m_titleInTransit);
        break;
    case CShowChange::moved: {
        if (drawn != titles.size())
            return false;
        const peru::P<CDynamicRowListBoxRowItem> moved = row.getItem(int(change.index));
        if (moved->getShowId() != titles[change.to].id)
            return false;
        if (change.to == 0)
            row.moveToFront(moved.get());
        else if (change.to + 1 == drawn)
            row.moveToBack(moved.get());
        else
            return false;
        break;
    }
    default:
        return false;
    }
    Refresh(false);
    return true;
}

void CSlideshowTrackListBox::mediaResolved(CTrackListBoxVideoItem* item)
{
    auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item);
    if (!picture)
        return;
    // Found by the row's index: a picture read after another must not cost a look over the whole row.
    const int i = getMainRow().findItem(picture);
    if (i < 0)
        return;
    // The rows draw the show item for item: the same index, unless the picture left the show since it was read.
    const std::vector<CShowItem>& items = m_show->getItems(ShowTrack::main);
    const std::size_t index = std::size_t(i);
    if (index >= items.size() || items[index].kind != ShowItemKind::picture ||
        items[index].file.GetFullPath() != picture->getFile().GetFullPath())
        return;
    m_show->changeFoundOfItem(ShowTrack::main, index, [picture](CShowItem& shown) {
        shown.imageSize = picture->getImageSize();
        shown.averageColour = picture->getAverageColour();
    });
}

void CSlideshowTrackListBox::pasteOntoItem(CDynamicRowListBoxRowItem* item)
{
    if (!getCopyBuffer().canPasteOnto(item))
        return;
    m_history.record(peru::localizeWx(u"med.CTrackListBox.pasteundo", u"Paste"),
                     [this, item](CShow&) { pasteCopied(item); });
}

void CSlideshowTrackListBox::pasteCopied(CDynamicRowListBoxRowItem* item)
{
    if (m_show->findItem(ShowTrack::main, item->getShowId()) == CShow::npos)
        return;
    // The copied item may have left the show since it was copied: then what its row item last drew.
    CDynamicRowListBoxRowItem* copied = getCopyBuffer().getItem();
    CShowItem from;
    if (const std::size_t i = m_show->findItem(ShowTrack::main, copied->getShowId()); i != CShow::npos) {
        from = m_show->getItem(ShowTrack::main, i);
    } else {
        from.length = copied->getEnd() - copied->getStart();
        if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(copied))
            from.autoResizable = common->getAutoresizable();
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(copied)) {
            from.transition = transition->getTransition();
            from.manual = transition->isManual();
        }
    }
    beginUpdate();
    pasteOntoShowItem(*m_show, from, item->getShowId(), getLayoutSource());
    endUpdate();
    showRowsLaidOut(true);
}

void CSlideshowTrackListBox::onContextCommand(wxCommandEvent& event)
{
    ITracklistBoxMenuListener* listener = getMenuListener();
    if (!listener)
        return;
    if (event.GetId() == kMenuAdd) {
        const wxPoint position = getContextMenuPosition();
        listener->addAtTime(getTimeAt(position.x, position.y));
    } else if (event.GetId() == kMenuEditSubtitle || event.GetId() == kMenuEditTransition) {
        listener->editContextItem(getContextItem().get());
    } else {
        event.Skip();
    }
}

} // namespace med

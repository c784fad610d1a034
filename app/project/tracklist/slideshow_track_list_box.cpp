#include "app/project/tracklist/slideshow_track_list_box.h"

#include <algorithm>

#include <wx/menu.h>
#include <wx/thread.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/slideshow_layout.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/shell/movie_editor_app.h"
#include "app/production/music/music_manager.h"
#include "app/show/show.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/util/random.h"
#include "graphics/document/skin_manager.h"

namespace med {

namespace {

void slideshowMenuAppend(wxMenu* menu, int id, const char* key, const char* english, const wxBitmap* bitmap)
{
    auto* item = new wxMenuItem(menu, id, peru::localizeWx(key, english));
    if (bitmap && bitmap->IsOk())
        item->SetBitmap(*bitmap);
    menu->Append(item);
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
    : CTrackListBox(parent, menuListener),
      m_currentTransitionDuration(getMovieEditorApp()->getSingleTransitionDuration()),
      m_currentPictureDuration(getMovieEditorApp()->getGlobalPictureDuration()), m_durations(durations), m_music(music)
{
    setTimeScale(25.0);
    setWrapMode(true);
    Bind(wxEVT_MENU, &CSlideshowTrackListBox::onContextCommand, this, kMenuEditSubtitle);
    Bind(wxEVT_MENU, &CSlideshowTrackListBox::onContextCommand, this, kMenuAdd, kMenuEditTransition);
}

CSlideshowTrackListBox::~CSlideshowTrackListBox()
{
    m_music = nullptr;
    m_durations = nullptr;
    m_currentTransition = nullptr;
}

void CSlideshowTrackListBox::relayout(const peru::P<CPluginItem>& transition, double pictureDuration,
                                      double transitionDuration, bool keepSubtitleLengths, bool skipSubtitles)
{
    wxASSERT_MSG(wxIsMainThread(), "the show is laid out on the GUI thread only");
    beginUpdate();
    m_currentTransition = transition;
    m_currentPictureDuration = pictureDuration;
    m_currentTransitionDuration = transitionDuration;
    std::vector<peru::P<CSubtitlePosition>> positions;
    if (!skipSubtitles)
        positions = captureSubtitlePositions();
    layoutSlideshow(transition, pictureDuration, transitionDuration);
    if (!skipSubtitles)
        applySubtitlePositions(positions, keepSubtitleLengths);
    endUpdate();
    recomputeLines(-1, -1);
    updateScrollbar();
    Refresh(false);
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent, new wxCommandEvent(EVT_MED_NOTIFICATION, kNotifyMainRowLaidOut));
}

void CSlideshowTrackListBox::relayoutWithCurrentTransition(double pictureDuration, double transitionDuration,
                                                           bool keepSubtitleLengths, bool skipSubtitles)
{
    relayout(m_currentTransition, pictureDuration, transitionDuration, keepSubtitleLengths, skipSubtitles);
}

void CSlideshowTrackListBox::relayoutWithCurrentValues(bool keepSubtitleLengths)
{
    relayout(m_currentTransition, m_currentPictureDuration, m_currentTransitionDuration, keepSubtitleLengths, false);
}

void CSlideshowTrackListBox::recomputeAutoLength()
{
    if (!m_durations || !m_durations->getAutoLengthEnabled())
        return;
    computeAutoLengthDurations(getMainRow(), *m_durations, m_music ? m_music->getTotalDuration() : 0.0,
                               m_currentPictureDuration, m_currentTransitionDuration);
}

void CSlideshowTrackListBox::layoutSlideshow(const peru::P<CPluginItem>& transition, double pictureDuration,
                                             double transitionDuration)
{
    CSlideshowLayoutSource source;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    source.generator = app->getRandomNumberGenerator().get();
    if (const peru::P<CPluginManager> plugins = app->getPluginManager())
        for (std::int32_t i = 0; i < plugins->getTransitionCount(); ++i)
            source.installedTransitions.push_back(plugins->getTransition(i));
    if (m_durations)
        source.randomTransitions = m_durations->getRandomTransitions();
    layoutSlideshowRow(
        getMainRow(), source, transition, pictureDuration, transitionDuration,
        [this](IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item) { removeFromRow(row, item); });
}

void CSlideshowTrackListBox::deleteSelectedItems()
{
    CTrackListBox::deleteSelectedItems();
    recomputeAutoLength();
    relayoutWithCurrentValues(false);
    Refresh(false);
}

void CSlideshowTrackListBox::removeItemAt(int row, int index)
{
    CTrackListBox::removeItemAt(row, index);
    if (row == kMainRow && !isUpdating()) {
        recomputeAutoLength();
        relayoutWithCurrentValues(false);
        Refresh(false);
    }
}

void CSlideshowTrackListBox::endDrag(bool cancelled)
{
    if (!isDragging()) {
        CTrackListBox::endDrag(cancelled);
        return;
    }
    std::vector<peru::P<CSubtitlePosition>> positions;
    if (getDragRow() == kMainRow)
        positions = captureSubtitlePositions();
    CTrackListBox::endDrag(cancelled);
    if (!cancelled) {
        relayoutWithCurrentValues(true);
        applySubtitlePositions(positions, true);
    }
}

void CSlideshowTrackListBox::endResize(bool cancelled)
{
    const peru::P<CDynamicRowListBoxRowItem> resized = getResizingItem();
    CTrackListBox::endResize(cancelled);
    if (cancelled || !resized || resized->getOwnerRow() != &getMainRow())
        return;
    if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(resized.get()))
        common->setAutoresizable(false);
    if (auto* media = dynamic_cast<CTrackListBoxVideoItem*>(resized.get()))
        media->clearCache();
    recomputeAutoLength();
    relayoutWithCurrentValues(false);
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
    peru::P<CTrackListBoxCreditsItem> item = CTrackListBox::addCreditsItem(credits, length);
    relayoutWithCurrentValues(false);
    return item;
}

std::vector<peru::P<CDynamicRowListBoxRowItem>> CSlideshowTrackListBox::getItemsAt(double time)
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items = CTrackListBox::getItemsAt(time);
    CDynamicRowListBoxRowImpl& row = getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = row.getItem(i);
        if (!dynamic_cast<CTrackListBoxVideoTransitionItem*>(item.get()) || time < item->getStart() ||
            time > item->getEnd())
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

void CSlideshowTrackListBox::writeTo(ITracklistWriter& writer)
{
    CTrackListWriteSettings settings;
    settings.transitionDuration = m_currentTransitionDuration;
    settings.aspectRatio = getMovieEditorApp()->getAspectRatioValue();
    const peru::P<CSlideDuration> durations = m_durations ? m_durations : createSlideDurationOfApp();
    writeTrackListRows(getMainRow(), getSubtitleRow(), *durations, settings, writer);
}

peru::P<CShow> CSlideshowTrackListBox::makeShow()
{
    const peru::P<CShow> show = CShow::create(m_durations ? m_durations : createSlideDurationOfApp());
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    show->setDisplaySystem(app->getAspectRatio(), app->getVideoNorm());
    fillShowFromRows(getMainRow(), getSubtitleRow(), *show);
    if (m_music)
        for (std::int32_t i = 0; i < m_music->getCount(); ++i)
            if (const peru::P<CMusicItem> item = m_music->getItem(i))
                show->addMusic({item->getFile(), item->getDuration()});
    return show;
}

void CSlideshowTrackListBox::pasteOntoItem(CDynamicRowListBoxRowItem* item)
{
    CTrackListBox::pasteOntoItem(item);
    relayoutWithCurrentValues(false);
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

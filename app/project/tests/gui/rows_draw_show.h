#pragma once
// The check the track list's window tests make after every edit and every undo: the rows draw exactly the list's
// show; and a counter of the show's own edits, which tells an edit made on the show from one the show took from the
// rows.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/show/show.h"
#include "app/show/show_edits.h"

namespace projecttest {

// Empty when the rows draw exactly the list's show: the main row its main track item for item (id, kind,
// times, and what the kind draws: file, turn, motion, fixed length, transition, credits), the subtitle row its titles
// (by id, with their documents, times, fades and uses); else what differs.
inline std::string rowsAgainstTheirShow(med::CSlideshowTrackListBox& list)
{
    using namespace med;
    const CShow& show = *list.getShow();
    std::string differences;
    const auto kindOf = [](CDynamicRowListBoxRowItem* item) {
        return dynamic_cast<CTrackListBoxPictureItem*>(item)           ? ShowItemKind::picture
               : dynamic_cast<CTrackListBoxVideoClipItem*>(item)       ? ShowItemKind::videoClip
               : dynamic_cast<CTrackListBoxVideoTransitionItem*>(item) ? ShowItemKind::transition
               : dynamic_cast<CTrackListBoxCreditsItem*>(item)         ? ShowItemKind::credits
                                                                       : ShowItemKind::title;
    };
    // What each kind of row item draws of its item beyond its times.
    const auto sameContent = [](CDynamicRowListBoxRowItem* row, const CShowItem& item) {
        auto* common = dynamic_cast<CTrackListBoxCommonItem*>(row);
        if (common && item.kind != ShowItemKind::title && common->getAutoresizable() != item.autoResizable)
            return false;
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row))
            return picture->getFile() == item.file && picture->getRotation() == item.rotation &&
                   picture->getKenBurns() == item.kenBurns;
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(row))
            return clip->getFile() == item.file && clip->getFileOffset() == item.fileOffset;
        if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(row))
            return transition->getTransition() == item.transition && transition->isManual() == item.manual;
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(row))
            return credits->getCredits() == item.credits;
        if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(row))
            return subtitle->getFadeDuration() == item.fadeDuration && subtitle->getSpecialUse() == item.specialUse;
        return true;
    };
    const auto compare = [&](const char* track, CDynamicRowListBoxRowItem* row, const CShowItem& item) {
        if (row->getShowId() != item.id || kindOf(row) != item.kind || std::fabs(row->getStart() - item.start) > 1e-9 ||
            std::fabs(row->getEnd() - item.start - item.length) > 1e-9 || !sameContent(row, item))
            differences +=
                wxString::Format("%s: row %llu %d %g+%g, show %llu %d %g+%g; ", track,
                                 static_cast<unsigned long long>(row->getShowId()), int(kindOf(row)), row->getStart(),
                                 row->getEnd() - row->getStart(), static_cast<unsigned long long>(item.id),
                                 int(item.kind), item.start, item.length)
                    .ToStdString();
    };
    CDynamicRowListBoxRowImpl& main = list.getMainRow();
    const std::vector<CShowItem>& track = show.getItems(ShowTrack::main);
    if (std::size_t(main.getItemCount()) != track.size())
        return wxString::Format("%d rows for %zu items", main.getItemCount(), track.size()).ToStdString();
    for (std::size_t i = 0; i < track.size(); ++i)
        compare("main", main.getItem(int(i)).get(), track[i]);
    // The counts the status bar shows, kept as rows come and go.
    const auto countOf = [&track](ShowItemKind kind) {
        return int(
            std::count_if(track.begin(), track.end(), [kind](const CShowItem& item) { return item.kind == kind; }));
    };
    if (list.countPictures() != countOf(ShowItemKind::picture) ||
        list.countVideoClips() != countOf(ShowItemKind::videoClip))
        differences +=
            wxString::Format("counted %d pictures and %d clips, the show has %d and %d; ", list.countPictures(),
                             list.countVideoClips(), countOf(ShowItemKind::picture), countOf(ShowItemKind::videoClip))
                .ToStdString();
    CTrackListBoxSubtitleRow& subtitles = list.getSubtitleRow();
    const std::vector<CShowItem>& titles = show.getItems(ShowTrack::titles);
    if (std::size_t(subtitles.getItemCount()) != titles.size())
        return wxString::Format("%d subtitles for %zu titles", subtitles.getItemCount(), titles.size()).ToStdString();
    for (int i = 0; i < subtitles.getItemCount(); ++i) {
        CTrackListBoxSubtitleItem* subtitle = subtitles.getSubtitle(i);
        const std::size_t index = show.findItem(ShowTrack::titles, subtitle ? subtitle->getShowId() : 0);
        if (index == CShow::npos) {
            differences += "a subtitle draws no title; ";
            continue;
        }
        compare("titles", subtitle, titles[index]);
        if (subtitle->getDocument() != titles[index].document)
            differences += "a subtitle draws another document; ";
    }
    return differences;
}

// An edit of the show's item that a row item of the list draws, on either track, as the window's commands make
// them; the row item follows. False when the show holds no item of its id.
inline bool editShowItem(med::CSlideshowTrackListBox& list, med::CDynamicRowListBoxRowItem* rowItem,
                         const std::function<void(med::CShowItem&)>& edit)
{
    using namespace med;
    CShow& show = *list.getShow();
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles})
        if (const std::size_t i = show.findItem(track, rowItem->getShowId()); i != CShow::npos) {
            show.changeItem(track, i, edit);
            return true;
        }
    return false;
}

// The show's settings take the durations of the items that resize themselves, automatic length off, and the
// transition every transition not chosen by hand takes (null: the random ones); the list lays the show out by them.
inline void layOut(med::CSlideshowTrackListBox& list, const peru::P<med::CPluginItem>& transition,
                   double pictureDuration, double transitionDuration, bool keepSubtitleLengths = false,
                   bool skipSubtitles = false)
{
    med::CSlideDuration& settings = *list.getShow()->getSettings();
    settings.setAutoLengthEnabled(false);
    settings.setPictureDuration(pictureDuration);
    settings.setTransitionDuration(transitionDuration);
    settings.setTransition(transition);
    list.relayout(keepSubtitleLengths, skipSubtitles);
}

// Counts the show's own edits of one kind (on one track, or on any) from its making until it stops.
class CShowEditCounter final : public med::IShowListener
{
public:
    CShowEditCounter(const peru::P<med::CShow>& show, med::CShowChange::Kind kind,
                     std::optional<med::ShowTrack> track = std::nullopt)
        : m_show(show), m_kind(kind), m_track(track)
    {
        m_show->addListener(this);
    }
    ~CShowEditCounter() override { stop(); }
    void stop()
    {
        if (m_listening)
            m_show->removeListener(this);
        m_listening = false;
    }
    void showChanged(const med::CShowChange& change) override
    {
        edits += change.kind == m_kind && (!m_track || change.track == *m_track) ? 1 : 0;
    }
    int edits = 0;

private:
    const peru::P<med::CShow> m_show;
    const med::CShowChange::Kind m_kind;
    const std::optional<med::ShowTrack> m_track;
    bool m_listening = true;
};

// Edits the show's item that a row item of the list's main row draws, as a change the program made outside its verbs
// would; false when the show holds no such item.
inline bool editShowItemOf(med::CSlideshowTrackListBox& list, med::CDynamicRowListBoxRowItem* rowItem,
                           const std::function<void(med::CShowItem&)>& edit)
{
    const std::size_t i =
        rowItem ? list.getShow()->findItem(med::ShowTrack::main, rowItem->getShowId()) : med::CShow::npos;
    if (i == med::CShow::npos)
        return false;
    list.getShow()->changeItem(med::ShowTrack::main, i, edit);
    return true;
}

// A picture or a clip put into the list's show as the file-add run puts it (insertShowPicture, appendShowClip), and
// the row item that then draws it; null for a clip the show does not take.
inline peru::P<med::CTrackListBoxPictureItem> addPictureItem(med::CSlideshowTrackListBox& list, const wxFileName& file,
                                                             double duration, double start)
{
    const std::uint64_t id = med::insertShowPicture(*list.getShow(), file, duration, start);
    return peru::P<med::CTrackListBoxPictureItem>(
        dynamic_cast<med::CTrackListBoxPictureItem*>(list.getRowItemsById()[id].get()));
}
inline peru::P<med::CTrackListBoxVideoClipItem> addVideoClipItem(med::CSlideshowTrackListBox& list,
                                                                 const wxFileName& file, double fileOffset,
                                                                 const med::CVideoClipMeasure& measured)
{
    const std::uint64_t id = med::appendShowClip(*list.getShow(), file, fileOffset, measured.length, measured.hasAudio,
                                                 measured.info);
    return peru::P<med::CTrackListBoxVideoClipItem>(
        id == 0 ? nullptr : dynamic_cast<med::CTrackListBoxVideoClipItem*>(list.getRowItemsById()[id].get()));
}

} // namespace projecttest

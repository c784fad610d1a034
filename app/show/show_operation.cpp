#include "app/show/show_operation.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace med {

namespace {

bool showSameMusic(const std::vector<CShowMusic>& a, const std::vector<CShowMusic>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CShowMusic& x, const CShowMusic& y) {
        return x.file == y.file && x.duration == y.duration && x.title == y.title;
    });
}

} // namespace

peru::P<CShowOperation> CShowOperation::create(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
{
    return peru::adoptPtr(new CShowOperation(show, name, std::move(edit), holds));
}

CShowOperation::CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
    : COperation(name), m_show(show), m_edit(std::move(edit)), m_holds(holds)
{}

bool CShowOperation::Do()
{
    if (!m_show)
        return false;
    if (m_done) {
        putBack(m_after);
        return true;
    }
    m_before = m_show->getTracks();
    try {
        m_edit(*m_show);
    } catch (...) {
        m_show->restoreTracks(m_before);
        throw;
    }
    m_after = m_show->getTracks();
    m_musicEdited = !showSameMusic(m_before.music, m_after.music);
    m_done = true;
    return true;
}

void CShowOperation::Undo()
{
    if (m_show && m_done)
        putBack(m_before);
}

void CShowOperation::putBack(const CShowTracks& tracks)
{
    CShowTracks kept{tracks.main, tracks.titles, m_musicEdited ? tracks.music : m_show->getMusic()};
    if (m_holds == Holds::placesTimesAndTurns)
        for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
            const std::vector<CShowItem>& now = m_show->getItems(track);
            std::unordered_map<std::uint64_t, std::size_t> indexOf;
            indexOf.reserve(now.size());
            for (std::size_t i = 0; i < now.size(); ++i)
                indexOf.emplace(now[i].id, i);
            for (CShowItem& item : track == ShowTrack::main ? kept.main : kept.titles)
                if (const auto found = indexOf.find(item.id); found != indexOf.end()) {
                    CShowItem held = now[found->second];
                    held.start = item.start;
                    held.length = item.length;
                    held.rotation = item.rotation;
                    item = std::move(held);
                }
        }
    m_show->restoreTracks(std::move(kept));
}

} // namespace med

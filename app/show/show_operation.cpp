#include "app/show/show_operation.h"

#include <algorithm>

namespace med {

namespace {

bool showSameMusic(const std::vector<CShowMusic>& a, const std::vector<CShowMusic>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CShowMusic& x, const CShowMusic& y) {
        return x.file == y.file && x.duration == y.duration && x.title == y.title;
    });
}

} // namespace

peru::P<CShowOperation> CShowOperation::create(const peru::P<CShow>& show, const wxString& name, Edit edit)
{
    return peru::adoptPtr(new CShowOperation(show, name, std::move(edit)));
}

CShowOperation::CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit)
    : COperation(name), m_show(show), m_edit(std::move(edit))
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
    if (m_musicEdited) {
        m_show->restoreTracks(tracks);
        return;
    }
    CShowTracks kept{tracks.main, tracks.titles, m_show->getMusic()};
    m_show->restoreTracks(kept);
}

} // namespace med

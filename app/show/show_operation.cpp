#include "app/show/show_operation.h"

namespace med {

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
        m_show->restoreTracks(m_after);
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
    m_done = true;
    return true;
}

void CShowOperation::Undo()
{
    if (m_show && m_done)
        m_show->restoreTracks(m_before);
}

} // namespace med

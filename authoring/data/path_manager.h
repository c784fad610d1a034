#pragma once
// The three folders the disc model hands to the media engine and resolves relative paths against.
#include <wx/filename.h>

#include "framework/core/object/object.h"

namespace authed::data {

class CPathManager : public peru::CObject
{
public:
    // The process's one instance, made on first use; threads asking at once get the same object.
    static CPathManager& getInstance();

    // Nothing sets the folders, so each is empty and its users fall back to their defaults.
    wxFileName getFirstFolder() const { return m_first; }
    wxFileName getSecondFolder() const { return m_second; }
    wxFileName getThirdFolder() const { return m_third; }

private:
    friend void createPathManager(peru::P<CPathManager>& out);
    CPathManager() = default;

    wxFileName m_first;
    wxFileName m_second;
    wxFileName m_third;
};

} // namespace authed::data

#pragma once
// The project's background music: files that play one after the other under the show, each with its
// play length as the media engine reports it.
#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"

class wxWindow;

namespace med {

struct ITracklistWriter;

class CMusicItem : public peru::CObject
{
public:
    // Known values, no probing.
    CMusicItem(const wxString& title, const wxString& path, double duration);

    // Probes the file through the application's engine handler; a file the engine cannot read, or one
    // without sound, gets the duration 0. Safe on a worker thread.
    static peru::P<CMusicItem> createFromFile(const wxString& path, kestrel::IDecoderProgress* progress);

    const wxString& getTitle() const { return m_title; }
    const wxString& getURIText() const { return m_uriText; }
    const wxFileName& getFile() const { return m_file; }
    double getDuration() const { return m_duration; }
    bool isPlayable() const { return m_duration > 0; }

private:
    wxString m_title;
    wxString m_uriText;
    wxFileName m_file;
    double m_duration = 0;
};

// The text that introduces a list of files the engine could not open, one name per line after it.
wxString openFilesErrorMessage(const std::vector<wxFileName>& failed);

class CMusicManager : public peru::CObject
{
public:
    std::int32_t getCount() const { return static_cast<std::int32_t>(m_items.size()); }
    // Null outside 0 .. count - 1.
    peru::P<CMusicItem> getItem(std::int32_t index) const;
    void add(const peru::P<CMusicItem>& item) { m_items.push_back(item); }
    void clear() { m_items.clear(); }
    double getTotalDuration() const;
    // Each item's file and length, in list order.
    void write(ITracklistWriter& writer) const;
    // The list into the application's log.
    void dump() const;
    // Appends every file that has sound. The names of the others go into a message: shown over the
    // parent, or else put into message; message keeps its text when every file was taken.
    void addFiles(wxWindow* parent, const wxArrayString& paths, bool showMessage, wxString& message);

private:
    std::vector<peru::P<CMusicItem>> m_items;
};

} // namespace med

#pragma once
// The project's background music: files that play one after the other under the show, each with its
// play length as the media engine reports it. The music is the show's own: the manager reads and edits it there.
#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"

class wxWindow;

namespace med {

class CShow;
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

// The music of one show: a show of its own until it is given the show it serves.
class CMusicManager : public peru::CObject
{
public:
    CMusicManager();
    ~CMusicManager() override;
    // From now on the music is that show's; the music held so far becomes it.
    void useShow(const peru::P<CShow>& show);
    const peru::P<CShow>& getShow() const { return m_show; }

    std::int32_t getCount() const;
    // Null outside 0 .. count - 1; the show's music as an item of the list.
    peru::P<CMusicItem> getItem(std::int32_t index) const;
    void add(const peru::P<CMusicItem>& item);
    void clear();
    double getTotalDuration() const;
    // Each item's file and length, in list order.
    void write(ITracklistWriter& writer) const;
    // The list into the application's log.
    void dump() const;
    // Appends every file that has sound. The names of the others go into a message: shown over the
    // parent, or else put into message; message keeps its text when every file was taken.
    void addFiles(wxWindow* parent, const wxArrayString& paths, bool showMessage, wxString& message);
    // The same for items measured already (createFromFile on a worker): the playable ones go in, the others are named.
    void addItems(wxWindow* parent, const std::vector<peru::P<CMusicItem>>& items, bool showMessage, wxString& message);

private:
    peru::P<CShow> m_show;
};

} // namespace med

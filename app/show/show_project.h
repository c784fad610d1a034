#pragma once
// The project file written from the show: its settings, items and music, and the render description of the show
// embedded beside them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/string.h>

#include "app/show/show.h"
#include "render/writers/xml_writer.h"

namespace med {

// Writes the settings in their file order. The durations are the computed ones the layout gives.
void writeSlideshowSettings(CXmlWriter& writer, const CSlideDuration& settings, double pictureDuration,
                            double transitionDuration);

// The slideshow's render-description writer for the show's background and fades.
peru::P<ITracklistWriter> createShowRenderWriter(const CShow& show);

// Fills a project writer (settings, title, display system, items, music) and the render writer from the show.
void writeShowProject(const CShow& show, CXmlWriter& project, ITracklistWriter& render);

// The video and the audio render description of the show, as producing and the preview hand them to the engine.
void writeShowRenderDescriptions(const CShow& show, wxString& video, wxString& audio);

// The whole project text, the render description embedded: a snapshot's, written at once.
wxString composeShowProjectText(const CShow& show);
std::string composeShowProjectBytes(const CShow& show);

// A write the user stopped: nothing of it is of use.
class CShowProjectWriteStopped : public CError
{
public:
    CShowProjectWriteStopped() : CError(16, wxS("The project's write was stopped")) {}
};

// The memory a snapshot of a show copies its items into, made beforehand on any thread with every page of it
// touched: a long show's items copied into fresh memory spent most of their time on the system's first touch of each
// page, and that on the window's thread. Room for that many items, holding none.
struct CShowSnapshotRoom
{
    std::vector<CShowItem> main;
    std::vector<CShowItem> titles;

    static CShowSnapshotRoom make(std::size_t mainItems, std::size_t titles);
};

// The show as it stands, taken for its project file to be written on another thread while the window goes on: its
// settings, items and music copied, and what only the window's thread may read of them (the documents of titles
// and credits, the program's catalogue and folders) read into the writers at once. Nothing the show holds is
// touched by the write.
class CShowProjectSnapshot : public peru::CObject, private IShowListener
{
public:
    // On the window's thread, at once: about the time of copying the show's items, and of writing its titles' and
    // credits' documents.
    static peru::P<CShowProjectSnapshot> take(const CShow& show, CShowSnapshotRoom room = {});
    // The same in slices (takeMore) between the window's events: copying a long show's items at once held the window
    // for most of a second. The show may change between the slices: the snapshot hears of it, follows what was
    // inserted, removed, moved or laid out among the items taken and takes again what changed, so that it holds the
    // show as it stands when the last slice ends, never a mix, however the user goes on editing.
    // Items beyond the room given are copied into memory of their own.
    static peru::P<CShowProjectSnapshot> begin(CShow& show, CShowSnapshotRoom room = {});
    // On the window's thread: takes more of the show for about that long; true once the snapshot is whole (it then
    // hears the show no more, and write may run).
    bool takeMore(std::chrono::steady_clock::duration slice);
    bool isWhole() const { return !m_source; }

    ~CShowProjectSnapshot() override;

    // What write passes, for its progress.
    std::size_t getItemCount() const;
    // Hears how many of the items are written; answering false stops the write (CShowProjectWriteStopped).
    using Progress = std::function<bool(std::size_t done, std::size_t total)>;
    // Prints the project into out, once, on any thread, once whole. The embedded render description is left out where
    // the project would be larger than maxBytes with it (answers whether it went in); CProjectTooLarge where the
    // project passes maxBytes even without it, CError where it holds a character no project file can.
    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const Progress& progress = {});

private:
    CShowProjectSnapshot() = default;

    // The settings and the writers anew, no item taken yet.
    void restart(const CShow& show);
    // The show's item at that index into the snapshot's, in the same place.
    void takeItem(const CShow& show, ShowTrack track, std::size_t index);
    // The music, and the items into the snapshot's show.
    void finish(const CShow& show);
    // The main track's items taken, made again those of the show from that index on after an edit there.
    void followMainTrack(std::size_t from, std::uint64_t idsBefore);
    void showChanged(const CShowChange& change) override;
    std::vector<CShowItem>& taken(ShowTrack track) { return track == ShowTrack::main ? m_main : m_titles; }

    // The show being taken, while it is; heard as it changes.
    peru::P<CShow> m_source;
    bool m_restart = false;
    std::vector<CShowItem> m_main;
    std::vector<CShowItem> m_titles;
    std::unordered_set<const CPluginItem*> m_resolved;

    peru::P<CShow> m_show;
    peru::P<CSlideDuration> m_renderSettings;
    peru::P<CXmlWriter> m_project;
    peru::P<CKestrelWriterBase> m_render;
    bool m_written = false;
};

} // namespace med

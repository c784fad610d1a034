#pragma once
// The show apart from any window: its items in track order (pictures, clips, transitions and credits on the main
// track, titles on their own), its music and the settings a project keeps. Views listen to it and draw what it
// holds; saving, loading and producing read it. Every change goes through a member that tells the listeners.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>

#include "app/show/slide_duration.h"
#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer.h"

namespace med {

enum class ShowItemKind { picture, videoClip, transition, credits, title };

// A colour held in the item itself: the toolkit's colours live on the heap, shared by reference, and a track of
// 100,000 items moved at an edit would touch each of them.
class CShowColour
{
public:
    CShowColour() = default;
    CShowColour(const wxColour& colour)
        : m_ok(colour.IsOk()), m_red(colour.Red()), m_green(colour.Green()), m_blue(colour.Blue()),
          m_alpha(colour.Alpha())
    {}

    wxColour get() const { return m_ok ? wxColour(m_red, m_green, m_blue, m_alpha) : wxColour(); }
    operator wxColour() const { return get(); }
    bool operator==(const wxColour& other) const { return get() == other; }

private:
    bool m_ok = true;
    unsigned char m_red = 0;
    unsigned char m_green = 0;
    unsigned char m_blue = 0;
    unsigned char m_alpha = wxALPHA_OPAQUE;
};

// An item's file name, which the item's copies share: the toolkit's file names move only by copying every part of the
// path, and a track of 100,000 items is shifted, laid out and kept for undo as a whole. Read as a wxFileName; a name
// assigned replaces the shared one, never changes it.
class CShowFileName
{
public:
    CShowFileName() = default;
    CShowFileName(const wxFileName& name) : m_name(std::make_shared<const wxFileName>(name)) {}
    CShowFileName& operator=(const wxFileName& name)
    {
        m_name = std::make_shared<const wxFileName>(name);
        return *this;
    }

    const wxFileName& get() const { return m_name ? *m_name : empty(); }
    operator const wxFileName&() const { return get(); }
    const wxFileName* operator->() const { return &get(); }
    wxString GetFullPath() const { return get().GetFullPath(); }
    wxString GetFullName() const { return get().GetFullName(); }
    bool operator==(const wxFileName& other) const { return get() == other; }

private:
    static const wxFileName& empty();

    std::shared_ptr<const wxFileName> m_name;
};

// One item. Times are seconds on the show's timeline as the layout placed them; each kind reads only its fields.
struct CShowItem
{
    CShowItem() = default;
    CShowItem(const CShowItem&) = default;
    CShowItem& operator=(const CShowItem&) = default;
    // Declared not to throw, so that a growing track moves its items rather than copying each of them.
    CShowItem(CShowItem&&) noexcept = default;
    CShowItem& operator=(CShowItem&&) noexcept = default;

    ShowItemKind kind = ShowItemKind::picture;
    // The item's own through every edit, undo and redo of the show, and unique in the program: a view finds what
    // draws the item by it. 0 until a show takes the item. No part of the project. Beside the times, which a step
    // reads of every item with it.
    std::uint64_t id = 0;
    double start = 0;
    double length = 0;
    // Takes the show's picture or transition duration at layout; otherwise keeps its own length.
    bool autoResizable = true;

    // Pictures and clips.
    CShowFileName file;
    // Pictures. A null motion is drawn from the show's Ken Burns type over the picture's size.
    double rotation = 0;
    peru::P<CKenBurnsParams> kenBurns;
    // Known once the picture was read: its size for the default motion, its average for the automatic background.
    // Until then the square the track list draws it in.
    wxSize imageSize{512, 512};
    CShowColour averageColour;
    // Clips.
    double fileOffset = 0;
    CutList cuts;
    bool hasAudio = true;
    // What the program's probe found of the clip's file (the engine's movie information), so that the row drawing the
    // clip reads the file no more; null when nothing was read. No part of the project.
    peru::P<peru::IBase> media;
    // Transitions. Manual ones keep their descriptor when the show's transition changes.
    peru::P<CPluginItem> transition;
    bool manual = false;
    // Credits.
    peru::P<CCreditsWizardResult> credits;
    // Titles. A fade of -1 asks for the user's usual fade.
    peru::P<graphics::CGraphicDocument> document;
    double fadeDuration = -1;
    std::int32_t specialUse = 0;
};
// A track of 100,000 items grows by moves only.
static_assert(std::is_nothrow_move_constructible_v<CShowItem> && std::is_nothrow_move_assignable_v<CShowItem>);

struct CShowMusic
{
    CShowMusic() = default;
    CShowMusic(const wxFileName& file, double duration, const wxString& title = wxString())
        : file(file), duration(duration), title(title)
    {}

    wxFileName file;
    double duration = 0;
    // As the music list shows it; empty shows the file's name. No part of the project.
    wxString title;
};

enum class ShowTrack { main, titles };

struct CShowChange
{
    enum Kind {
        inserted,
        removed,
        moved,
        changed,
        // The main track was laid out again: any item's times may have moved.
        laidOut,
        music,
        settings,
        // Everything was replaced (a load, a new project).
        reset,
        // A step put its side back: the items kept their ids; any may have come, gone, moved or changed.
        remade
    };
    Kind kind = changed;
    ShowTrack track = ShowTrack::main;
    // The item concerned; for a move the index it left; -1 for several removed at once; for a layout the first item
    // it changed.
    std::size_t index = 0;
    // For a move, the index it took.
    std::size_t to = 0;
    // What the program found of an item's file (its size, its colour) or gave it by default (a motion): no edit of
    // the project.
    bool found = false;
    // For a layout: whether it placed the items (false when the track held nothing to place and only transitions
    // went), and the last id given before it: the transitions it made have greater ones.
    bool placed = true;
    std::uint64_t idsBefore = 0;
};

struct IShowListener
{
    virtual ~IShowListener() = default;
    // After the change; the show may be read but not changed from here.
    virtual void showChanged(const CShowChange& change) = 0;
};

// The show's tracks and music at one moment, for undo.
struct CShowTracks
{
    std::vector<CShowItem> main;
    std::vector<CShowItem> titles;
    std::vector<CShowMusic> music;
};

// Where an item stands in its track: what a step of places, times and turns holds of it.
struct CShowItemPlace
{
    std::uint64_t id = 0;
    double start = 0;
    double length = 0;
    double rotation = 0;

    bool operator==(const CShowItemPlace&) const = default;
};

// The plumbing of steps and layouts (show_journal.h).
struct CShowJournal;
struct CShowLayoutRoom;
struct CShowStepRoom;

class CShow : public peru::CObject
{
public:
    static peru::P<CShow> create(const peru::P<CSlideDuration>& settings);

    // The global durations, transitions, fades, Ken Burns type, background and title. Changed in place, then
    // announced with settingsChanged.
    const peru::P<CSlideDuration>& getSettings() const { return m_settings; }
    void settingsChanged();
    // 1 = 16:9, 2 = 4:3; 1 = PAL, 2 = NTSC.
    std::int32_t getAspectKind() const { return m_aspectKind; }
    std::int32_t getVideoNorm() const { return m_videoNorm; }
    // Told as a settings change when either changes; 0 or less keeps the one it has.
    void setDisplaySystem(std::int32_t aspectKind, std::int32_t videoNorm);
    // Width over height of the output.
    double getAspectRatio() const { return m_aspectKind == 2 ? 4.0 / 3.0 : 16.0 / 9.0; }

    const std::vector<CShowItem>& getItems(ShowTrack track) const;
    const CShowItem& getItem(ShowTrack track, std::size_t index) const;
    // The index of the item with the id on the track, or npos.
    std::size_t findItem(ShowTrack track, std::uint64_t id) const;
    static constexpr std::size_t npos = std::size_t(-1);
    // An id no item of any show has had; ids are given in increasing order.
    static std::uint64_t newItemId();
    // The last id given: an item made after it has a greater one.
    static std::uint64_t lastItemId();
    // An index past the end appends. The item is a new one: it gets a new id, which is answered.
    std::uint64_t insertItem(ShowTrack track, std::size_t index, const CShowItem& item);
    std::uint64_t appendItem(ShowTrack track, const CShowItem& item)
    {
        return insertItem(track, getItems(track).size(), item);
    }
    // An item an undo or a redo brings back, as insertItem: it keeps its id unless it has none or an item of the
    // show holds it, when it gets a new one. The id is answered.
    std::uint64_t putBackItem(ShowTrack track, std::size_t index, const CShowItem& item);
    void removeItem(ShowTrack track, std::size_t index);
    // Every item with one of the ids goes, from either track, told once for each track that lost items. Ids the
    // show does not hold are passed over.
    void removeItems(const std::vector<std::uint64_t>& ids);
    void moveItem(ShowTrack track, std::size_t from, std::size_t to);
    // edit changes the item in place, its id kept; the listeners hear of it once.
    void changeItem(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit);
    // As changeItem, for what the program found of the item's file or gives it by default; told as found. No step
    // holds it: an open journal's copy of the item takes it too.
    void changeFoundOfItem(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit);
    // What the item holds by reference (a title's document) was changed in place: told as a change of the item, which
    // itself stays as it is. No step's journal takes it: the one who changed the content keeps how to take it back.
    void contentChanged(ShowTrack track, std::size_t index);
    // For the layout: every item of the main track at once, told as one change. The items keep their ids; one
    // without (a transition the layout made) gets a new one. A layout that left every item where it was, with its
    // length and transition, changed nothing and is not told.
    void replaceMainTrack(std::vector<CShowItem> items);
    // For the layout: the main track laid out in place, in the room the show keeps for its layouts. layout answers the
    // first index whose item is another or has other times or another transition (the items before it are as they
    // were; the size when the track only lost its last items), and sets placed false when the track held nothing to
    // place; the listeners hear of a layout from that index, and of nothing when nothing changed. An item without an
    // id (a transition the layout made) gets a new one. The layout hands replacing each item of the track before it
    // changes anything of it but its times or drops it.
    using Replacing = std::function<void(const CShowItem& item)>;
    void layOutMainTrack(const std::function<std::size_t(std::vector<CShowItem>& items, const Replacing& replacing,
                                                         CShowLayoutRoom& room, bool& placed)>& layout);

    const std::vector<CShowMusic>& getMusic() const { return m_music; }
    void addMusic(const CShowMusic& music);
    void removeMusic(std::size_t index);
    // Every piece of music at once, told as one change.
    void replaceMusic(std::vector<CShowMusic> music);
    double getMusicLength() const;

    // Every item and all music go; settings and display system stay.
    void clear();
    // The tracks and music as they are, and put back as they were (told as a reset); ids as in replaceMainTrack.
    CShowTracks getTracks() const { return {m_main, m_titles, m_music}; }
    void restoreTracks(CShowTracks tracks);
    // The tracks and music leave the show, which is left empty (told as a reset): another show takes them whole.
    CShowTracks takeTracks();
    // The tracks handed to remake and taken back as it leaves them, told as remade: a step puts a long track back by
    // moving its items, not copying them. Should remake throw, the show keeps what remake left, told as a reset.
    void remakeTracks(const std::function<void(CShowTracks& tracks)>& remake);

    // Whether a step is open on the show (its journal of what the edits replace).
    bool isJournalOpen() const { return m_journal != nullptr; }

    void addListener(IShowListener* listener);
    void removeListener(IShowListener* listener);
    // Grows with every change the listeners are told of: a show whose count is the same has not changed since.
    std::uint64_t getEditCount() const { return m_editCount; }
    // The same for the changes of the project: every one but what the program found of the items' files.
    std::uint64_t getProjectEditCount() const { return m_projectEditCount; }

    ~CShow() override;

private:
    friend class CShowOperation;

    explicit CShow(const peru::P<CSlideDuration>& settings);

    // A step opens the show's journal as it begins and closes it as it ends: what the edits between replaced
    // (CShowJournal). Only one is open at a time: opening answers false while another is.
    bool openJournal();
    std::unique_ptr<CShowJournal> closeJournal();
    // A closed journal done with: the show keeps its memory, emptied, for the next one it opens.
    void reuseJournal(std::unique_ptr<CShowJournal> journal);
    // The room steps work in.
    CShowStepRoom& getStepRoom() { return *m_stepRoom; }

    std::vector<CShowItem>& itemsOf(ShowTrack track);
    void checkIndex(ShowTrack track, std::size_t index) const;
    std::uint64_t insertWithId(ShowTrack track, std::size_t index, const CShowItem& item, std::uint64_t id);
    void changeItemTold(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit, bool found);
    void tell(const CShowChange& change);
    // An item an edit is about to take out or change, for the open journal.
    void journal(const CShowItem& item);
    void journal(CShowItem&& item);
    void journalAll(std::vector<CShowItem>&& items);

    peru::P<CSlideDuration> m_settings;
    std::int32_t m_aspectKind = 1;
    std::int32_t m_videoNorm = 1;
    std::vector<CShowItem> m_main;
    std::vector<CShowItem> m_titles;
    std::vector<CShowMusic> m_music;
    std::vector<IShowListener*> m_listeners;
    std::uint64_t m_editCount = 0;
    std::uint64_t m_projectEditCount = 0;
    std::unique_ptr<CShowJournal> m_journal;
    std::unique_ptr<CShowJournal> m_spareJournal;
    std::unique_ptr<CShowStepRoom> m_stepRoom;
    std::unique_ptr<CShowLayoutRoom> m_layoutRoom;
};

} // namespace med

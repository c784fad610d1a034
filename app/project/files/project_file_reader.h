#pragma once
// Reads the text of a project file or of the autosave file. parse runs on the project load thread
// and touches no window, bitmap or message box: it checks the document, collects the title, display
// system and settings, and keeps the items as plain records in document order. The GUI thread then
// replays those records into a sink (the track list and the music manager); credits results and
// subtitle documents, which make bitmaps, are only loaded from their XML during that replay.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "app/core/catalogues/plugin_manager.h"
#include "framework/core/error/app_error.h"
#include "framework/core/object/object.h"

class wxXmlNode;

namespace graphics {
class CGraphicElement;
}

namespace kestrel {
struct IDecoderProgress;
}

namespace med {

class CCreditsWizardResult;
class CKenBurnsParams;
class CKestrelStatusFrame;

using ProjectCutList = std::vector<std::pair<double, double>>;

// What the load thread measured of a clip's file.
struct ProjectClipMeasure
{
    // The file's video length, at most the clip's duration; 0 when the engine cannot play it.
    double length = 0;
    bool hasAudio = false;
    // The engine's answer, which the clip's row takes so as not to read the file again; may be null.
    peru::P<peru::IBase> media;
};

// A load the user stopped with Abort: the window goes back to the project it had, without a word.
class CProjectLoadCancelled : public CError
{
public:
    CProjectLoadCancelled() : CError(16, wxS("The project load was cancelled")) {}
};

// What the replay creates. Called on the GUI thread, in the document order of the project file.
class IProjectFileSink
{
public:
    virtual ~IProjectFileSink() = default;

    // 1 = 16:9, 2 = 4:3; 1 = PAL, 2 = NTSC.
    virtual void setDisplaySystem(std::int32_t aspectRatioKind, std::int32_t videoNormKind) = 0;
    virtual void addVideoClipItem(const wxString& file, double startTime, double duration,
                                  const ProjectCutList& cuts) = 0;
    // kenBurns may be null.
    virtual void addPictureItem(const wxString& file, double duration, double rotation, bool autoResizable,
                                const peru::P<CKenBurnsParams>& kenBurns) = 0;
    virtual void addTransitionItem(const peru::P<CPluginItem>& descriptor, double duration, bool autoResizable,
                                   bool manualTransition) = 0;
    virtual void addCreditsItem(const peru::P<CCreditsWizardResult>& credits, double duration) = 0;
    // Files it cannot open are shown at once when reportAtOnce is set, else described in messages.
    virtual void addMusicFiles(const wxArrayString& files, bool reportAtOnce, wxString& messages) = 0;
    // The same for a clip and music files the load thread measured: their lengths need no probe here (a length of 0:
    // the engine cannot play the file). By default as if nothing had been measured.
    virtual void addMeasuredVideoClipItem(const wxString& file, double startTime, double duration,
                                          const ProjectCutList& cuts, const ProjectClipMeasure&)
    {
        addVideoClipItem(file, startTime, duration, cuts);
    }
    virtual void addMeasuredMusicFiles(const wxArrayString& files, const std::vector<double>&, bool reportAtOnce,
                                       wxString& messages)
    {
        addMusicFiles(files, reportAtOnce, messages);
    }
    // Both answer the new subtitle item (null when none was made); its elements are pointed at it.
    virtual peru::P<peru::IBase> addSubtitleWithElement(const peru::P<graphics::CGraphicElement>& element,
                                                        double fromPosition, double duration, double fadeDuration,
                                                        std::int32_t specialUse) = 0;
    virtual peru::P<peru::IBase>
    addSubtitleWithElements(const std::vector<peru::P<graphics::CGraphicElement>>& elements, double fromPosition,
                            double duration, double fadeDuration, std::int32_t specialUse) = 0;
};

struct ProjectDisplaySystemRecord
{
    std::int32_t aspectRatioKind = 0;
    std::int32_t videoNormKind = 0;
};

struct ProjectVideoClipRecord
{
    wxString file;
    double startTime = 0;
    double duration = 0;
    ProjectCutList cuts;
    // Set by measureMedia.
    std::optional<ProjectClipMeasure> measured;
};

struct ProjectPictureRecord
{
    wxString file;
    double duration = 30;
    double rotation = 0;
    bool autoResizable = true;
    peru::P<CKenBurnsParams> kenBurns;
};

struct ProjectTransitionRecord
{
    wxString name;
    double duration = 3;
    bool autoResizable = true;
    bool manualTransition = false;
};

struct ProjectCreditsRecord
{
    double duration = 3;
    // A copy of the "credits" element.
    std::shared_ptr<const wxXmlNode> element;
};

struct ProjectMusicRecord
{
    wxArrayString files;
    // Each file's play length, set by measureMedia (0: the engine cannot play it); empty until then.
    std::vector<double> lengths;
};

// How the load thread measures the media a project names (any thread; the sink reports and may stop the probe).
struct ProjectMediaMeasures
{
    // A music file's play length; 0 when the engine cannot play it.
    std::function<double(const wxString& file, kestrel::IDecoderProgress* sink)> music;
    // A clip's video length, capped by its duration (`maximumLength`) when that is above 0.
    std::function<ProjectClipMeasure(const wxString& file, double maximumLength, kestrel::IDecoderProgress* sink)> clip;
};

struct ProjectSubtitleRecord
{
    double fromPosition = 0;
    double duration = 0;
    double fadeDuration = -1;
    std::int32_t specialUse = 0;
    // A copy of the "documentdata" element.
    std::shared_ptr<const wxXmlNode> documentData;
};

using ProjectFileRecord =
    std::variant<ProjectDisplaySystemRecord, ProjectVideoClipRecord, ProjectPictureRecord, ProjectTransitionRecord,
                 ProjectCreditsRecord, ProjectMusicRecord, ProjectSubtitleRecord>;

class ISettingsReader : public virtual peru::IBase
{
public:
    virtual void setText(const wxString& text) = 0;
    // False when the text is no project of this kind or a required part is missing; the records read
    // until then stay. An unknown element among the tracks throws med::CError code 7. The text is read once:
    // another parse needs it set again.
    virtual bool parse() = 0;
    // Empty for a missing key (which is then entered empty).
    virtual wxString getSetting(const wxString& key) = 0;
};

class CSettingsReader : public peru::CObject, public virtual ISettingsReader
{
public:
    // transitions: the catalogue in which transition names are looked up at replay; null finds none.
    static peru::P<CSettingsReader> create(const peru::P<CPluginManager>& transitions, bool reportAtOnce);

    void setText(const wxString& text) override;
    // The project file to read, in place of a text: parse reads it on its own thread (readProjectBytes), with the
    // status frame's bar showing how far, and Abort stops it.
    void setFile(const wxString& path);
    bool parse() override;
    // How long the file system is waited for about one file the project names, and for the project file's open: a
    // file on a share that hangs is then taken as one that cannot be read (30 s unless set).
    void setLookUpLimit(std::chrono::milliseconds limit) { m_lookUpLimit = limit; }
    wxString getSetting(const wxString& key) override;
    wxArrayString getListSetting(const wxString& key);

    // On the GUI thread, after parse: every record in order. Errors of loading a credits result or a
    // subtitle document, and of the sink, leave it; what was created before stays. Every few hundred records
    // `progress` hears how many are done of how many; when it answers false the replay stops there and answers
    // false (the load was cancelled).
    using ReplayProgress = std::function<bool(std::size_t done, std::size_t total)>;
    bool replay(IProjectFileSink& sink, const ReplayProgress& progress = {});
    // On the load thread, after parse: the length of every music file and clip the records name, so that the replay
    // probes nothing. The status frame shows how far and which file is read; its Abort stops it (wasCancelled).
    void measureMedia(const ProjectMediaMeasures& measures);
    const std::vector<ProjectFileRecord>& getRecords() const { return m_records; }

    wxString getDefaultTitle() const { return m_defaultTitle; }
    wxString getTitleName() const { return m_titleName; }
    // The entries left out because their file is missing, then what the music replay reported.
    wxString getMessages() const { return m_messages; }
    // Whether the parse or the replay left out something the file holds: an entry whose file is missing (named in
    // the messages), a clip the engine cannot play (named too), an entry that cannot be read, a transition that is
    // not installed. The show made of the records is then not the file's.
    bool leftSomethingOut() const { return m_leftOut; }
    std::int32_t getFileVersion() const { return m_fileVersion; }
    std::int32_t getAspectRatioKind() const { return m_aspectRatioKind; }
    std::int32_t getVideoNormKind() const { return m_videoNormKind; }
    // Receives progress 1 to 7 of the parse; null allowed. Its Abort stops the parse among the tracks.
    void setStatusFrame(CKestrelStatusFrame* frame);
    // For a wait that gave up on the load thread (its read held in the kernel): the thread reaches the frame no more
    // once this returns, and hears Abort from then on. The window may then let the frame go.
    void cutStatusFrame();
    // The frame's Abort was pressed. Any thread.
    bool isAbortRequested() const;
    // The parse or the replay stopped at the user's Abort.
    bool wasCancelled() const { return m_cancelled; }

private:
    CSettingsReader(const peru::P<CPluginManager>& transitions, bool reportAtOnce);

    void reportProgress(int step);
    bool readTitle(const wxXmlNode* element);
    bool readDisplaySystem(const wxXmlNode* element);
    bool readSettings(const wxXmlNode* element);
    bool readTracks(const wxXmlNode* element);
    bool readVideo(const wxXmlNode* element);
    static ProjectCutList readCuts(const wxXmlNode* element);
    bool readPicture(const wxXmlNode* element);
    bool readTransition(const wxXmlNode* element);
    bool readCredits(const wxXmlNode* element);
    bool readMusic(const wxXmlNode* element);
    bool readSubtitles(const wxXmlNode* element);
    bool parseRecords();
    // The local path of an entry, or empty (projectEntryToLocalPath), for the last few entries from memory; the file
    // is looked up once the records are read.
    wxString localPathOf(const wxString& entryText);
    // Asks the file system about every file the records name at once, no longer than the limit for each: those that
    // are not there are left out and listed, as are those it did not answer about in time.
    void lookUpRecordFiles();
    void noteMissingFile(const wxString& entryText);

    peru::P<CPluginManager> m_transitions;
    wxString m_text;
    wxString m_file;
    wxString m_defaultTitle;
    wxString m_titleName;
    bool m_expectedSlideshow = true;
    bool m_reportAtOnce;
    // The load thread reaches the frame only under the lock: the window may cut it off while that thread runs on.
    class CStatusLink
    {
    public:
        void set(CKestrelStatusFrame* frame, bool cut);
        bool isSet() const;
        bool isAbortRequested() const;
        void setProgress(int current, int count) const;
        std::int32_t decoderProgress(const char* decoderUtf8, const char* portUtf8) const;
        std::int32_t readProgress(std::int64_t bytesRead, std::int64_t fileBytes) const;

    private:
        mutable std::mutex m_lock;
        CKestrelStatusFrame* m_frame = nullptr;
        bool m_cut = false;
    };
    CStatusLink m_statusFrame;
    bool m_cancelled = false;
    bool m_leftOut = false;
    wxString m_messages;
    std::int32_t m_fileVersion = 0;
    std::map<wxString, wxString> m_settings;
    std::map<wxString, wxArrayString> m_listSettings;
    std::int32_t m_aspectRatioKind = 0;
    std::int32_t m_videoNormKind = 0;
    std::vector<ProjectFileRecord> m_records;
    // Each file entry of the records, in their order, until it is looked up.
    struct NamedFile
    {
        std::size_t record = 0;
        // Which of a music record's files.
        std::size_t file = 0;
        // The entry as written, when it names no local file: the list of missing files shows it.
        wxString entry;
    };
    std::vector<NamedFile> m_namedFiles;
    // Files left out because the file system did not answer about them in time.
    std::vector<wxFileName> m_unanswered;
    std::chrono::milliseconds m_lookUpLimit{30000};
    std::array<std::pair<wxString, wxString>, 8> m_recentFiles;
    std::size_t m_nextRecentFile = 0;
};

} // namespace med

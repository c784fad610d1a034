/*
 * Reads a saved project's XML into a flat list of records and later plays that list into a sink
 * that builds the real items. The source set by setText or setFile is used up by parse, which
 * loads the text, checks it, reads the sections in a fixed order and then drops records whose
 * files are not found. measureMedia may follow, to fill in clip and music lengths, and replay
 * comes last and visits the records in order. The steps share the record list, the left-out flag,
 * the collected messages and the cancelled flag. Progress and Abort go through a locked link to
 * the status frame, which another thread may replace or cut meanwhile.
 */
#include "app/project/files/project_file_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/files/project_file_store.h"
#include "app/project/files/project_path_rule.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/platform/file_look_up.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace number_rule = peru::number_rule;

namespace {

// The highest step that parseRecords reports. A section added there with its own step needs this
// raised too, or the bar would run past its end.
constexpr int kProjectFileReaderSteps = 7;

// Copies the element with its children, because the document it came from is local to parseRecords
// and is gone when replay reads the record.
std::shared_ptr<const wxXmlNode> projectFileReaderCopyOf(const wxXmlNode& element)
{
    return std::make_shared<const wxXmlNode>(element);
}

// The attribute as a number; absent or no number gives the default.
double projectFileReaderNumber(const wxXmlNode* node, const char* name, double defaultValue)
{
    try {
        return wxutil::getDoubleAttribute(node, name, defaultValue);
    } catch (const peru::CParseError&) {
        return defaultValue;
    }
}

// The program turns pictures by quarter turns, and the file keeps six decimals: a half turn comes back as 3.141593,
// a little past it, which would read as its opposite (-3.141592) and be saved so from then on.
double projectFileRotation(double written)
{
    constexpr double pi = std::numbers::pi;
    // Within what the sixth decimal rounds off.
    constexpr double kWritten = 1e-6;
    // With the wrap described above, a written 3.141593 becomes about -3.1415923. That lies 3.5e-7
    // from -pi, inside the tolerance, so the exact pi is returned.
    const double value = number_rule::radians(written);
    if (std::fabs(value + pi) < kWritten)
        return pi;
    // Snaps a rounded turn back to its exact value: 1.570796 is 3.3e-7 short of pi/2 and becomes
    // pi/2, while 1.58 matches no entry and is returned as it is. -pi is missing from the list
    // because the test above has already turned it into pi.
    for (const double turn : {-pi / 2, 0.0, pi / 2, pi})
        if (std::fabs(value - turn) < kWritten)
            return turn;
    return value;
}

// A transition descriptor of exactly that name, the first in the catalogue's order.
peru::P<CPluginItem> projectFileReaderFindTransition(const peru::P<CPluginManager>& catalogue, const wxString& name)
{
    // Without a catalogue no name is found, so replay leaves each transition out instead of
    // failing.
    if (!catalogue)
        return peru::P<CPluginItem>();
    for (std::int32_t i = 0; i < catalogue->getTransitionCount(); ++i) {
        peru::P<CPluginItem> item = catalogue->getTransition(i);
        if (item && item->getName() == name)
            return item;
    }
    return peru::P<CPluginItem>();
}

// The load's status frame as the engine's probe sink: the probe's decoders shown as they are tried, the bar in
// megabytes of a file read through, and Abort stopping the read at once.
template <class Link> class CLoadProbeSink final : public kestrel::IDecoderProgress
{
public:
    // Keeps a reference, so the link must outlive the sink. measureMedia meets this by making the
    // sink on its stack from the reader's own member.
    explicit CLoadProbeSink(const Link& frame) : m_frame(frame) {}
    void probeBegin() noexcept override {}
    void probeEnd() noexcept override {}
    std::int32_t decoderProgress(const char* decoderUtf8, const char* portUtf8) noexcept override
    {
        return m_frame.decoderProgress(decoderUtf8, portUtf8);
    }
    std::int32_t readProgress(std::int64_t bytesRead, std::int64_t fileBytes) noexcept override
    {
        // The override is noexcept, so an exception escaping from the report would end the
        // program. The shift by 20 turns bytes into whole megabytes, 5,000,000 bytes giving 4, and
        // the clamp keeps a huge size within int.
        try {
            m_frame.setProgress(int(std::min<std::int64_t>(bytesRead >> 20, INT32_MAX)),
                                int(std::min<std::int64_t>(fileBytes >> 20, INT32_MAX)));
        } catch (...) {
            // The bar stands still; the read goes on.
        }
        return m_frame.readProgress(bytesRead, fileBytes);
    }

private:
    const Link& m_frame;
};

} // namespace

peru::P<CSettingsReader> CSettingsReader::create(const peru::P<CPluginManager>& transitions, bool reportAtOnce)
{
    return peru::adoptPtr(new CSettingsReader(transitions, reportAtOnce));
}

// The catalogue may be null. reportAtOnce has no effect on the reading itself: replay hands it to
// the sink's music calls.
CSettingsReader::CSettingsReader(const peru::P<CPluginManager>& transitions, bool reportAtOnce)
    : m_transitions(transitions), m_reportAtOnce(reportAtOnce)
{}

// Clearing the file name is what selects the text, since parseRecords reads the file whenever a
// name is set.
void CSettingsReader::setText(const wxString& text)
{
    m_text = text;
    m_file.clear();
}

void CSettingsReader::setFile(const wxString& path)
{
    m_file = path;
    // Swapping with an empty string gives the old text's memory back at once, where clear() could
    // keep the buffer.
    wxString().swap(m_text);
}

// The lookup by [] adds an empty entry for an unknown key, so this call can change the map. Two
// threads must not call it at the same time, and it cannot be made const as it stands.
wxString CSettingsReader::getSetting(const wxString& key)
{
    return m_settings[key];
}

// As with getSetting, an unknown key answers an empty list and leaves an entry for it behind.
wxArrayString CSettingsReader::getListSetting(const wxString& key)
{
    return m_listSettings[key];
}

// Frame and cut change together under the lock, so a reader of the link sees a matching pair. The
// link's calls into the frame are made with the same lock held, so once set returns none of them
// is still using the previous frame.
void CSettingsReader::CStatusLink::set(CKestrelStatusFrame* frame, bool cut)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_frame = frame;
    m_cut = cut;
}

// A cut link counts as set although its frame is null. Otherwise parseRecords would take it for a
// load without a status frame and skip the Abort check.
bool CSettingsReader::CStatusLink::isSet() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_frame || m_cut;
}

// A cut counts as an Abort, so work on the load thread stops even though there is no frame left to
// ask.
bool CSettingsReader::CStatusLink::isAbortRequested() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_cut || (m_frame && m_frame->isAbortRequested());
}

void CSettingsReader::CStatusLink::setProgress(int current, int count) const
{
    // From the load thread the frame only posts the report: the lock is never held across a wait for the window.
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_frame)
        m_frame->setProgress(current, count);
}

// A cut link answers -1 to end the probe, while a link without a frame answers 0 and lets it go
// on. Otherwise the frame's own answer is passed through.
std::int32_t CSettingsReader::CStatusLink::decoderProgress(const char* decoderUtf8, const char* portUtf8) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_cut)
        return -1;
    return m_frame ? m_frame->decoderProgress(decoderUtf8, portUtf8) : 0;
}

std::int32_t CSettingsReader::CStatusLink::readProgress(std::int64_t bytesRead, std::int64_t fileBytes) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_cut)
        return -1;
    return m_frame ? m_frame->readProgress(bytesRead, fileBytes) : 0;
}

// Passing null here means a load without a frame, which runs to its end. It also undoes an earlier
// cut, unlike cutStatusFrame, which makes the load stop.
void CSettingsReader::setStatusFrame(CKestrelStatusFrame* frame)
{
    m_statusFrame.set(frame, false);
}

void CSettingsReader::cutStatusFrame()
{
    m_statusFrame.set(nullptr, true);
}

bool CSettingsReader::isAbortRequested() const
{
    return m_statusFrame.isAbortRequested();
}

void CSettingsReader::reportProgress(int step)
{
    // The frame carries the report over to the GUI thread itself.
    m_statusFrame.setProgress(step, kProjectFileReaderSteps);
}

// Does the whole load up to the looked-up records. False means a refused project or an Abort, and
// isolated elements that could not be read do not make it fail. The CError refusals of
// parseRecords pass straight through, without the look-up.
bool CSettingsReader::parse()
{
    m_unanswered.clear();
    const bool parsed = parseRecords();
    // Runs even when parseRecords gave up part-way, on the records read until then, but not after
    // an Abort. The look-up can itself set m_cancelled, which is why the flag is tested again in
    // the return.
    if (!m_cancelled)
        lookUpRecordFiles();
    // The entries point into m_records by index, and the look-up has just compacted that list, so
    // they are no longer valid.
    m_namedFiles.clear();
    return parsed && !m_cancelled;
}

// Refuses in two ways: false for a document that is not a usable project of the expected kind, and
// a CError with its own text for a file that is too large or unanswered, for too deep nesting and
// for an unknown track element.
bool CSettingsReader::parseRecords()
{
    m_records.clear();
    m_namedFiles.clear();
    m_settings.clear();
    m_listSettings.clear();
    m_messages.clear();
    m_recentFiles = {};
    m_cancelled = false;
    reportProgress(1);
    // While the text is read and parsed, the bar sweeps once over its megabytes: the read is the first half of the
    // work on them, the parse the second. Abort stops either.
    int shownMegabytes = -1;
    // Answers whether to go on. For a text of 10 MB the bar stands at 5 when the read is done, (10
    // + 0) / 2, and at 10 when the parse is done. The frame is told only when the whole megabyte
    // changes, so frequent calls stay cheap, and the start value of -1 lets the zero be shown.
    const auto bytesDone = [this, &shownMegabytes](std::uint64_t read, std::uint64_t parsed, std::uint64_t total) {
        if (!m_statusFrame.isSet())
            return true;
        const int done = int(std::min<std::uint64_t>(((read + parsed) / 2) >> 20, INT32_MAX));
        if (done != shownMegabytes) {
            shownMegabytes = done;
            m_statusFrame.setProgress(done, int(std::min<std::uint64_t>(total >> 20, INT32_MAX)));
        }
        if (!m_statusFrame.isAbortRequested())
            return true;
        m_cancelled = true;
        return false;
    };
    // Declared outside the block below so that the tree outlives the bytes it was parsed from.
    wxXmlDocument document;
    {
        // Read once: the text or the file's bytes are let go before the tree is built, which a large project needs
        // the memory for.
        std::string fileBytes;
        // text is a view into either this buffer or fileBytes, so both stand outside the branches
        // and must stay unchanged until the parse is done.
        wxScopedCharBuffer textBytes;
        std::string_view text;
        if (!m_file.empty()) {
            wxString file;
            // Takes the path out of the member, so a second parse needs a new setFile or setText.
            file.swap(m_file);
            // The file is read here, on the load thread.
            const ProjectReadResult read = readProjectBytes(
                file, fileBytes,
                [&bytesDone](std::uint64_t done, std::uint64_t total) { return bytesDone(done, 0, total); },
                m_lookUpLimit);
            // A stopped read also ends in the return of false below. The flag is what tells an
            // Abort from a file that could not be read.
            if (read == ProjectReadResult::stopped)
                m_cancelled = true;
            // As a file the project names whose read outlasts the time it is given: the load ends with its error box.
            if (read == ProjectReadResult::unanswered)
                throw CError(7, projectFileUnansweredRefusal(m_lookUpLimit));
            // Told here, on the load thread: the file's size is asked of the open file, never on the window's thread,
            // which a hung share would hold.
            if (read == ProjectReadResult::tooLarge)
                throw CError(7, projectFileSizeRefusal(kMaxProjectFileBytes + 1));
            if (read != ProjectReadResult::read)
                return false;
            if (const std::optional<std::string_view> utf8 = peru::xmlBytesAsUtf8(fileBytes)) {
                text = *utf8;
            } else {
                // A project in another encoding is decoded first; nearly every one is UTF-8 and parsed as read.
                wxString decoded;
                if (!peru::decodeXmlText(fileBytes, decoded))
                    return false;
                // Reuses the buffer for the UTF-8 form, so the original bytes are let go here and
                // the view is taken afterwards.
                fileBytes = decoded.utf8_string();
                text = fileBytes;
            }
        } else {
            textBytes = m_text.utf8_str();
            wxString().swap(m_text);
            text = std::string_view(textBytes.data(), textBytes.length());
        }
        // Every element is copied and freed one call per level: a project nested deeper than any the
        // program writes is refused before a tree of it exists.
        if (!peru::isXmlNestingWithin(text))
            throw CError(
                7, wxString::Format("the project nests its elements deeper than %d levels", int(peru::kMaxXmlNesting)));
        // A malformed document must not raise a log window from the load thread. Comments mean nothing to the
        // project: they are left out of the tree.
        wxLogNull quiet;
        // Every text is UTF-8 by now, whatever its declaration says (the file's encoding it was decoded from).
        const std::uint64_t total = text.size();
        // False stands for malformed text as well as for a parse the callback stopped. In the
        // second case bytesDone has already set m_cancelled.
        if (!peru::loadDecodedXmlText(
                document, text, peru::kXmlLeaveOutComments,
                [&bytesDone, total](std::size_t parsed) { return bytesDone(total, parsed, total); }) ||
            !document.GetRoot())
            return false;
        // Brings the bar to its end. The answer is not used, but an Abort seen here still sets
        // m_cancelled, which makes parse skip the look-up and return false.
        bytesDone(total, total, total);
    }
    const wxXmlNode* root = document.GetRoot();
    if (root->GetName() != "movieeditor")
        return false;
    // A missing version reads as 0. Versions from 3 on are refused, as is a number the rule does
    // not accept.
    const std::optional<std::int32_t> version =
        number_rule::versionOrOrder(wxutil::getIntAttribute(root, "version", 0));
    if (!version || *version >= 3)
        return false;
    m_fileVersion = *version;
    // A missing attribute means a movie project. A project of the other kind than the caller
    // expects is refused here, before any record is made.
    const bool slideshow = wxutil::getPropVal(root, "slideshow", "false").Lower() == "true";
    if (slideshow != m_expectedSlideshow)
        return false;

    // The title and the display system are required and their absence refuses the project. The
    // other four sections may be missing.
    const wxXmlNode* title = wxutil::findChildElement(root, "title");
    const wxXmlNode* displaySystem = wxutil::findChildElement(root, "display-system");
    const wxXmlNode* tracks = wxutil::findChildElement(root, "tracks");
    const wxXmlNode* settings = wxutil::findChildElement(root, "settings");
    const wxXmlNode* music = wxutil::findChildElement(root, "musicitems");
    const wxXmlNode* subtitles = wxutil::findChildElement(root, "subtitles");

    reportProgress(2);
    if (!readTitle(title))
        return false;
    reportProgress(3);
    if (!readDisplaySystem(displaySystem))
        return false;
    // Goes in first so that replay sets the display system before it adds items. The records after
    // it are the tracks, the music and then the subtitles.
    m_records.emplace_back(ProjectDisplaySystemRecord{m_aspectRatioKind, m_videoNormKind});
    reportProgress(4);
    if (!readSettings(settings))
        return false;
    reportProgress(5);
    // The result is not needed: readTracks returns false only on an Abort, which the flag below
    // shows.
    readTracks(tracks);
    if (m_cancelled)
        return false;
    reportProgress(6);
    if (!readMusic(music))
        return false;
    reportProgress(7);
    return readSubtitles(subtitles);
}

bool CSettingsReader::readTitle(const wxXmlNode* element)
{
    if (!element)
        return false;
    m_defaultTitle =
        wxutil::getPropVal(element, "default", peru::localizeWx("med.CSettingsReader.defaulttitlte", "My Movie"));
    m_titleName = wxutil::getPropVal(element, "name", wxString());
    return true;
}

bool CSettingsReader::readDisplaySystem(const wxXmlNode* element)
{
    if (!element)
        return false;
    // The codes go unchanged through the record to the sink: 1 is PAL and 2 is NTSC, and below 1
    // is 16:9 and 2 is 4:3. A missing or different value refuses the whole project.
    const wxString norm = wxutil::getPropVal(element, "norm", wxString()).Lower();
    if (norm == "pal")
        m_videoNormKind = 1;
    else if (norm == "ntsc")
        m_videoNormKind = 2;
    else
        return false;
    const wxString aspect = wxutil::getPropVal(element, "aspect-ratio", wxString()).Lower();
    if (aspect == "16:9")
        m_aspectRatioKind = 1;
    else if (aspect == "4:3")
        m_aspectRatioKind = 2;
    else
        return false;
    return true;
}

bool CSettingsReader::readSettings(const wxXmlNode* element)
{
    if (!element)
        return true;
    std::vector<wxXmlNode*> settings;
    wxutil::findChildElements(element, "setting", settings);
    for (const wxXmlNode* setting : settings) {
        // A setting without a key refuses the project. A non-empty count attribute marks a list;
        // its number is not compared with the items found. Lists and single values live in
        // separate maps, so one key can stand in both.
        const wxString key = wxutil::getPropVal(setting, "key", wxString());
        if (key.empty())
            return false;
        // emplace keeps a value already stored: the first setting of a key wins.
        if (!wxutil::getPropVal(setting, "count", wxString()).empty()) {
            std::vector<wxXmlNode*> items;
            wxutil::findChildElements(setting, "item", items);
            wxArrayString list;
            for (const wxXmlNode* item : items)
                list.Add(wxutil::getPropVal(item, "value", wxString()));
            m_listSettings.emplace(key, list);
        } else {
            m_settings.emplace(key, wxutil::getPropVal(setting, "value", wxString()));
        }
    }
    return true;
}

bool CSettingsReader::readTracks(const wxXmlNode* element)
{
    if (!element)
        return true;
    // Counts elements, not the text nodes between them. The Abort check comes at the 64th, 128th
    // and so on, so a shorter list is read through without one.
    std::size_t read = 0;
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        // The frame's flag is atomic: a long list of tracks stops soon after Abort.
        if (++read % 64 == 0 && m_statusFrame.isAbortRequested()) {
            m_cancelled = true;
            return false;
        }
        // In the branches below the read call stands left of the ||, because with m_leftOut first
        // the short circuit would skip reading after the first failure. A transition in a project
        // below version 2 falls through to the unknown-element error.
        const wxString name = child->GetName();
        // An element that cannot be read is left out and the next one is read.
        if (name == "video")
            m_leftOut = !readVideo(child) || m_leftOut;
        else if (name == "picture")
            m_leftOut = !readPicture(child) || m_leftOut;
        else if (name == "transition" && m_fileVersion >= 2)
            m_leftOut = !readTransition(child) || m_leftOut;
        else if (name == "credits")
            m_leftOut = !readCredits(child) || m_leftOut;
        else
            throw CError(7, wxString::Format("CSettingsReader::readTracks unknown field \"%s\" in saved file for "
                                             "fileversion %d",
                                             name, int(m_fileVersion)));
    }
    return true;
}

// Converts a file entry to a local path, with a small ring of recent answers in front. Callers
// refuse an empty entry first, which matters because an unused slot is empty too and would match
// it.
wxString CSettingsReader::localPathOf(const wxString& entryText)
{
    // A show names the same few pictures again and again.
    for (const auto& [entry, file] : m_recentFiles)
        if (entry == entryText)
            return file;
    const wxString file = projectEntryToLocalPath(entryText);
    // Overwrites the slot filled longest ago, whether or not it was used since; a hit does not
    // move an entry forward.
    m_recentFiles[m_nextRecentFile] = {entryText, file};
    m_nextRecentFile = (m_nextRecentFile + 1) % m_recentFiles.size();
    return file;
}

// Adds one line to the message shown for lost files. The heading is written for the first file
// only, which relies on parseRecords having emptied m_messages.
void CSettingsReader::noteMissingFile(const wxString& entryText)
{
    m_leftOut = true;
    if (m_messages.empty())
        m_messages = peru::localizeWx("med.CSettingsReader.missingfiles",
                                      "The following files of the project were not found and were left out:\n\n");
    // The message shows the readable path, or the raw entry when the entry cannot be turned into
    // one.
    const wxString path = peru::uriTextToPathWx(entryText);
    m_messages += (path.empty() ? entryText : path) + "\n";
}

bool CSettingsReader::readVideo(const wxXmlNode* element)
{
    const wxString entry = wxutil::getPropVal(element, "filename", wxString());
    if (entry.empty())
        return false;
    ProjectVideoClipRecord record;
    // -1 serves as the mark for a missing or unusable number. Unlike a picture's duration, these
    // two have no usual value to fall back on, so the clip is left out.
    record.startTime = number_rule::timePosition(projectFileReaderNumber(element, "starttime", -1), -1);
    record.duration = number_rule::duration(projectFileReaderNumber(element, "duration", -1), -1);
    if (record.startTime == -1 || record.duration == -1)
        return false;
    record.file = localPathOf(entry);
    record.cuts = readCuts(wxutil::findChildElement(element, "cuts"));
    // Must come before the record is added: m_records.size() is then the index the record is about
    // to get. The entry text is kept only when no local path came of it, so that the missing-file
    // message still has something to show.
    m_namedFiles.push_back({m_records.size(), 0, record.file.empty() ? entry : wxString()});
    m_records.emplace_back(std::move(record));
    return true;
}

ProjectCutList CSettingsReader::readCuts(const wxXmlNode* element)
{
    ProjectCutList cuts;
    if (!element)
        return cuts;
    std::vector<wxXmlNode*> children;
    wxutil::findChildElements(element, "cut", children);
    for (const wxXmlNode* cut : children) {
        const double from = number_rule::timePosition(projectFileReaderNumber(cut, "from", 0), 0);
        const double to = number_rule::timePosition(projectFileReaderNumber(cut, "to", 0), 0);
        // A cut of no length is dropped, which also covers one with both attributes missing, as
        // they read as 0 and 0.
        if (from != to)
            cuts.emplace_back(from, to);
    }
    return cuts;
}

bool CSettingsReader::readPicture(const wxXmlNode* element)
{
    const wxString entry = wxutil::getPropVal(element, "filename", wxString());
    if (entry.empty())
        return false;
    ProjectPictureRecord record;
    record.file = localPathOf(entry);
    record.duration = number_rule::duration(projectFileReaderNumber(element, "duration", 30), 30);
    record.rotation = projectFileRotation(projectFileReaderNumber(element, "rotation", 0));
    record.autoResizable = wxutil::getBoolAttribute(element, "autoresizable", true);
    // Without this element kenBurns stays unset and is handed to the sink that way.
    if (const wxXmlNode* kenBurns = wxutil::findChildElement(element, "kenburns")) {
        record.kenBurns = CKenBurnsParams::create();
        record.kenBurns->readXml(kenBurns);
    }
    m_namedFiles.push_back({m_records.size(), 0, record.file.empty() ? entry : wxString()});
    m_records.emplace_back(std::move(record));
    return true;
}

bool CSettingsReader::readTransition(const wxXmlNode* element)
{
    ProjectTransitionRecord record;
    // The name alone is stored. Whether such a transition is installed is decided in replay, which
    // looks it up in the catalogue.
    record.name = wxutil::getPropVal(element, "name", wxString());
    if (record.name.empty())
        return false;
    record.duration = number_rule::duration(projectFileReaderNumber(element, "duration", 3), 3);
    record.autoResizable = wxutil::getBoolAttribute(element, "autoresizable", true);
    record.manualTransition = wxutil::getBoolAttribute(element, "manualtransition", false);
    m_records.emplace_back(std::move(record));
    return true;
}

bool CSettingsReader::readCredits(const wxXmlNode* element)
{
    // The element is kept as a copy and turned into a credits object in replay, so its content is
    // not checked here.
    m_records.emplace_back(ProjectCreditsRecord{
        number_rule::duration(projectFileReaderNumber(element, "duration", 3), 3), projectFileReaderCopyOf(*element)});
    return true;
}

// Gathers the whole music section into one record. An entry without a file name refuses the
// project, where a video or picture without one is merely left out.
bool CSettingsReader::readMusic(const wxXmlNode* element)
{
    if (!element)
        return true;
    std::vector<wxXmlNode*> children;
    wxutil::findChildElements(element, "music", children);
    ProjectMusicRecord record;
    wxArrayString entries;
    for (const wxXmlNode* music : children) {
        const wxString entry = wxutil::getPropVal(music, "filename", wxString());
        if (entry.empty())
            return false;
        entries.Add(entry);
        record.files.Add(localPathOf(entry));
    }
    if (record.files.empty())
        return true;
    // The record is added after the loop, so each file gets the same record index and its own
    // position i within the record.
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_namedFiles.push_back({m_records.size(), i, record.files[i].empty() ? entries[i] : wxString()});
    m_records.emplace_back(std::move(record));
    return true;
}

// Asks about the named files in one batch under one time limit, then rebuilds m_records without
// those that were not confirmed as regular files. After an Abort the records stay as they were.
void CSettingsReader::lookUpRecordFiles()
{
    // Returns a reference into m_records, so it must not be used on a record that has been moved
    // away. Music is the last case because only pictures, clips and music make named files.
    const auto pathOf = [this](const NamedFile& named) -> const wxString& {
        ProjectFileRecord& record = m_records[named.record];
        if (const auto* picture = std::get_if<ProjectPictureRecord>(&record))
            return picture->file;
        if (const auto* clip = std::get_if<ProjectVideoClipRecord>(&record))
            return clip->file;
        return std::get<ProjectMusicRecord>(record).files[named.file];
    };
    // Each file once, however often the show names it.
    std::vector<std::string> natives;
    // Maps a path to its place in natives, and questionOf gives that place for each named file.
    // For the files a, b, a the questions are a, b and questionOf holds 0, 1, 0.
    std::map<wxString, std::size_t> asked;
    constexpr std::size_t kNoFile = std::size_t(-1);
    std::vector<std::size_t> questionOf;
    questionOf.reserve(m_namedFiles.size());
    for (const NamedFile& named : m_namedFiles) {
        const wxString& path = pathOf(named);
        // No local path could be made, so there is nothing to ask; keeps treats such a file as
        // missing.
        if (path.empty()) {
            questionOf.push_back(kNoFile);
            continue;
        }
        const auto [at, added] = asked.emplace(path, natives.size());
        if (added)
            natives.push_back(peru::toNativePathWx(path));
        questionOf.push_back(at->second);
    }
    asked.clear();
    const std::vector<peru::FileLookUp> answers =
        peru::lookUpFiles(natives, m_lookUpLimit, [this] { return m_statusFrame.isAbortRequested(); });
    // Checked before the answers are used, because an Abort may have ended the look-up early and
    // files would then be reported missing wrongly.
    if (m_statusFrame.isAbortRequested()) {
        m_cancelled = true;
        return;
    }
    // Whether the named file stays; one that does not is listed, so the user learns why the next save no longer
    // holds it.
    const auto keeps = [&](std::size_t n) {
        const peru::FileLookUp answer =
            questionOf[n] == kNoFile ? peru::FileLookUp::notRegular : answers[questionOf[n]];
        if (answer == peru::FileLookUp::regular)
            return true;
        // A file without an answer in time may well exist, so it is not listed as missing. It is
        // collected for replay, which names it together with the clips that cannot be played.
        if (answer == peru::FileLookUp::unanswered) {
            m_leftOut = true;
            m_unanswered.emplace_back(pathOf(m_namedFiles[n]));
        } else {
            const NamedFile& named = m_namedFiles[n];
            noteMissingFile(named.entry.empty() ? pathOf(named) : named.entry);
        }
        return false;
    };
    std::vector<ProjectFileRecord> kept;
    kept.reserve(m_records.size());
    // One cursor is enough, since the named files were noted in the order of their records. It has
    // to move past each file of record r, kept or not, or later records would be matched with the
    // wrong files.
    std::size_t n = 0;
    for (std::size_t r = 0; r < m_records.size(); ++r) {
        if (auto* music = std::get_if<ProjectMusicRecord>(&m_records[r])) {
            wxArrayString files;
            for (; n < m_namedFiles.size() && m_namedFiles[n].record == r; ++n)
                if (keeps(n))
                    files.Add(music->files[m_namedFiles[n].file]);
            // Music loses just its missing files; the record goes when none is left.
            if (files.empty())
                continue;
            music->files = files;
        } else if (n < m_namedFiles.size() && m_namedFiles[n].record == r) {
            if (!keeps(n++))
                continue;
        }
        // Records that name no file, such as credits and subtitles, arrive here unasked. The move
        // comes after keeps, which still reads the path from the old record.
        kept.push_back(std::move(m_records[r]));
    }
    m_records.swap(kept);
}

// Adds the subtitles in the sequence given by their order attributes. One without a position or
// duration refuses the project, while one without documentdata is just left out.
bool CSettingsReader::readSubtitles(const wxXmlNode* element)
{
    if (!element)
        return true;
    std::vector<wxXmlNode*> subtitles;
    wxutil::findChildElements(element, "subtitle", subtitles);
    const int count = static_cast<int>(subtitles.size());
    std::vector<int> order;
    // A missing, negative or repeated order makes the whole set unusable, and the subtitles are
    // then taken as they stand in the document.
    bool documentOrder = false;
    for (const wxXmlNode* subtitle : subtitles) {
        const int k = wxutil::getIntAttribute(subtitle, "order", -1);
        if (k < 0 || std::find(order.begin(), order.end(), k) != order.end())
            documentOrder = true;
        order.push_back(k);
    }
    if (documentOrder)
        for (int p = 0; p < count; ++p)
            order[std::size_t(p)] = p;
    for (int p = 0; p < count; ++p) {
        // The p-th element's order is the index of the subtitle to add p-th. With A, B, C carrying
        // 2, 0, 1 the result is C, A, B.
        const int k = order[std::size_t(p)];
        // Reached when the orders differ but one is too high: with 0 and 5 on two subtitles, the
        // second place is skipped and the project counts as incomplete.
        if (k < 0 || k >= count) {
            m_leftOut = true;
            continue;
        }
        const wxXmlNode* subtitle = subtitles[std::size_t(k)];
        ProjectSubtitleRecord record;
        record.fromPosition = number_rule::timePosition(projectFileReaderNumber(subtitle, "fromposition", -1), -1);
        record.duration = number_rule::duration(projectFileReaderNumber(subtitle, "duration", -1), -1);
        if (record.fromPosition == -1 || record.duration == -1)
            return false;
        // -1 asks for the user's usual fade.
        record.fadeDuration = number_rule::duration(projectFileReaderNumber(subtitle, "fadeduration", -1), -1);
        record.specialUse = wxutil::getIntAttribute(subtitle, "specialuse", 0);
        const wxXmlNode* documentData = wxutil::findChildElement(subtitle, "documentdata");
        if (!documentData) {
            m_leftOut = true;
            continue;
        }
        record.documentData = projectFileReaderCopyOf(*documentData);
        m_records.emplace_back(std::move(record));
    }
    return true;
}

// Fills in the lengths replay can use in place of the sink's unmeasured calls. Either measure may
// be absent; those files are then neither counted nor touched.
void CSettingsReader::measureMedia(const ProjectMediaMeasures& measures)
{
    // Counts under the same conditions as the loop below, so that the bar's total matches the
    // files measured.
    std::size_t total = 0;
    for (const ProjectFileRecord& record : m_records) {
        if (std::holds_alternative<ProjectVideoClipRecord>(record))
            total += measures.clip ? 1 : 0;
        else if (const auto* music = std::get_if<ProjectMusicRecord>(&record))
            total += measures.music ? music->files.size() : 0;
    }
    CLoadProbeSink<CStatusLink> sink(m_statusFrame);
    std::size_t done = 0;
    // Before each file: the bar counts the files, and Abort ends the measuring (a read under way ends through the
    // sink).
    const auto next = [&] {
        if (m_statusFrame.isAbortRequested()) {
            m_cancelled = true;
            return false;
        }
        // Reports the files finished so far, before the next one: with three files the bar shows
        // 0, 1 and 2 of 3.
        m_statusFrame.setProgress(int(std::min<std::size_t>(done, INT32_MAX)),
                                  int(std::min<std::size_t>(total, INT32_MAX)));
        ++done;
        return true;
    };
    for (ProjectFileRecord& record : m_records) {
        if (auto* clip = std::get_if<ProjectVideoClipRecord>(&record); clip && measures.clip) {
            if (!next())
                return;
            clip->measured = measures.clip(clip->file, clip->duration, &sink);
        } else if (auto* music = std::get_if<ProjectMusicRecord>(&record); music && measures.music) {
            // Starts over so that lengths stays in step with files. An Abort in the middle leaves
            // it shorter, and replay then uses the unmeasured call.
            music->lengths.clear();
            for (const wxString& file : music->files) {
                if (!next())
                    return;
                music->lengths.push_back(measures.music(file, &sink));
            }
        }
    }
    // An Abort during the last file is seen here, as next is not called again after it.
    if (m_statusFrame.isAbortRequested()) {
        m_cancelled = true;
        return;
    }
}

// Hands the records to the sink in order. It returns false only when progress asks to stop, and
// what the sink has received by then is not taken back here.
bool CSettingsReader::replay(IProjectFileSink& sink, const ReplayProgress& progress)
{
    // The visitor for the record variant, with one overload per record type; a new type needs its
    // own here for std::visit to compile.
    struct Replay
    {
        CSettingsReader& reader;
        IProjectFileSink& sink;
        // Files the file system did not answer about in time, then clips the load's probe found the engine cannot
        // play (or could not read in its time).
        std::vector<wxFileName> unplayableClips;

        void operator()(const ProjectDisplaySystemRecord& r)
        {
            sink.setDisplaySystem(r.aspectRatioKind, r.videoNormKind);
        }
        void operator()(const ProjectVideoClipRecord& r)
        {
            if (!r.measured) {
                sink.addVideoClipItem(r.file, r.startTime, r.duration, r.cuts);
                return;
            }
            sink.addMeasuredVideoClipItem(r.file, r.startTime, r.duration, r.cuts, *r.measured);
            // Left out by the sink: named, as the music and pictures that cannot be read are.
            if (!(r.measured->length > 0))
                unplayableClips.emplace_back(r.file);
        }
        void operator()(const ProjectPictureRecord& r)
        {
            sink.addPictureItem(r.file, r.duration, r.rotation, r.autoResizable, r.kenBurns);
        }
        void operator()(const ProjectTransitionRecord& r)
        {
            // A transition whose descriptor is not installed is left out.
            if (peru::P<CPluginItem> descriptor = projectFileReaderFindTransition(reader.m_transitions, r.name))
                sink.addTransitionItem(descriptor, r.duration, r.autoResizable, r.manualTransition);
            else
                reader.m_leftOut = true;
        }
        void operator()(const ProjectCreditsRecord& r)
        {
            peru::P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
            credits->readXml(r.element.get());
            sink.addCreditsItem(credits, r.duration);
        }
        void operator()(const ProjectMusicRecord& r)
        {
            // Collected separately and then appended, so that the missing files noted by parse
            // stay in the message.
            wxString messages;
            // The counts match only when measureMedia got through the whole record, as a music
            // record has at least one file.
            if (r.lengths.size() == r.files.size())
                sink.addMeasuredMusicFiles(r.files, r.lengths, reader.m_reportAtOnce, messages);
            else
                sink.addMusicFiles(r.files, reader.m_reportAtOnce, messages);
            reader.m_messages += messages;
        }
        void operator()(const ProjectSubtitleRecord& r)
        {
            // The cast is needed because the record holds its copy of the element as const, while
            // LoadXml takes a plain pointer.
            peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
            peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
            document->LoadXml(const_cast<wxXmlNode*>(r.documentData.get()), store.get());
            std::vector<peru::P<graphics::CGraphicElement>> elements;
            for (int i = 0; i < document->GetCount(); ++i)
                elements.push_back(document->GetElement(i));
            // Exactly one element goes through the single call. None at all goes through the list
            // call, like several.
            peru::P<peru::IBase> item =
                elements.size() == 1
                    ? sink.addSubtitleWithElement(elements.front(), r.fromPosition, r.duration, r.fadeDuration,
                                                  r.specialUse)
                    : sink.addSubtitleWithElements(elements, r.fromPosition, r.duration, r.fadeDuration, r.specialUse);
            // The elements learn their item only after the sink has made it; when it returns none,
            // they stay without an owner.
            if (item)
                for (const auto& element : elements)
                    element->setOwnerItem(item.get());
        }
    };
    // Starts the list with the files that gave no answer, so they and the unplayable clips end up
    // in one message.
    Replay replayer{*this, sink, m_unanswered};
    const std::size_t total = m_records.size();
    for (std::size_t done = 0; done < total; ++done) {
        // Asks at every 256th record but not before the first: with 600 records at 256 and 512.
        // The closing call with 600 of 600 comes after the loop, and its answer is ignored because
        // nothing is left to stop.
        if (progress && done % 256 == 0 && done > 0 && !progress(done, total)) {
            m_cancelled = true;
            return false;
        }
        std::visit(replayer, m_records[done]);
    }
    m_leftOut = m_leftOut || !replayer.unplayableClips.empty();
    if (!replayer.unplayableClips.empty())
        m_messages +=
            (m_messages.empty() ? wxString() : wxString("\n")) + openFilesErrorMessage(replayer.unplayableClips);
    if (progress && total > 0)
        progress(total, total);
    return true;
}

} // namespace med

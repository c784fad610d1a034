#include "app/show/show_project.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <limits>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/show/show_layout.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/platform/thread.h"
#include "render/writers/slideshow_writer.h"
#include "render/writers/tracklist_writer_base.h"
#include "render/writers/xml_writer.h"

namespace med {

namespace {

wxString showProjectFlag(bool value)
{
    return value ? wxS("true") : wxS("false");
}

// The toolkit's colours share their data by a count without a lock: a colour for another thread has its own.
wxColour showProjectOwnColour(const wxColour& colour)
{
    return colour.IsOk() ? wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()) : wxColour();
}

// One pass of the show's items into a writer: it counts them, and stops once asked.
class CShowProjectPass : public peru::CObject, public virtual ITracklistWriter
{
public:
    // every, when given, is called every few dozen items (on the pass's thread).
    CShowProjectPass(ITracklistWriter& writer, const std::atomic<bool>& stop, std::atomic<std::size_t>& done,
                     std::function<void()> every = {})
        : m_writer(writer), m_stop(stop), m_done(done), m_every(std::move(every))
    {}

    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                    double fade, bool hasSound, const peru::P<IExtraParams>& effect) override
    {
        m_writer.writeVideo(file, cuts, start, inPoint, duration, fade, hasSound, effect);
        counted();
    }
    void writePicture(const wxFileName& file, double pictureDuration, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool shadow, bool autoResizable,
                      const peru::P<IExtraParams>& effect) override
    {
        m_writer.writePicture(file, pictureDuration, start, duration, rotation, background, kenBurns, shadow,
                              autoResizable, effect);
        counted();
    }
    void writeTransition(const peru::P<CPluginItem>& transition, double start, double duration, bool autoResizable,
                         bool manual, std::int32_t index) override
    {
        m_writer.writeTransition(transition, start, duration, autoResizable, manual, index);
        counted();
    }
    void writeMusic(const wxFileName& file, double duration) override
    {
        m_writer.writeMusic(file, duration);
        counted();
    }
    void writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document, double start,
                       double duration, double fadeDuration, std::int32_t order) override
    {
        m_writer.writeSubtitle(specialUse, document, start, duration, fadeDuration, order);
        counted();
    }
    void writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration) override
    {
        m_writer.writeCredits(credits, start, duration);
        counted();
    }
    void resetVideoTracklist(bool) override {}
    void resetAudioTracklist(bool) override {}
    double getCurrentTime() override { return 0; }
    wxString getXml() override { return {}; }
    wxString getInfileText() override { return {}; }
    wxXmlNode* takeInfileElement() override { return nullptr; }

private:
    void counted()
    {
        constexpr std::size_t kItemsBetweenCalls = 64;
        const std::size_t done = m_done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (m_stop.load(std::memory_order_relaxed))
            throw CShowProjectWriteStopped();
        if (m_every && done % kItemsBetweenCalls == 0)
            m_every();
    }

    ITracklistWriter& m_writer;
    const std::atomic<bool>& m_stop;
    std::atomic<std::size_t>& m_done;
    const std::function<void()> m_every;
};

// A project printed into memory.
class CShowProjectBytes : public IXmlBytesOut
{
public:
    void write(std::string_view bytes) override { m_bytes.append(bytes); }
    std::uint64_t written() const override { return m_bytes.size(); }

    std::string m_bytes;
};

} // namespace

void writeSlideshowSettings(CXmlWriter& writer, const CSlideDuration& settings, double pictureDuration,
                            double transitionDuration)
{
    writer.writeSetting("pictureduration", wxutil::formatDouble(pictureDuration));
    writer.writeSetting("transitionduration", wxutil::formatDouble(transitionDuration));
    writer.writeSetting("autolengthenabled", showProjectFlag(settings.getAutoLengthEnabled()));
    if (settings.getAutoLengthEnabled())
        writer.writeSetting("transitionproportion", wxutil::formatDouble(settings.getTransitionProportion()));
    if (settings.getBackgroundEnabled()) {
        writer.writeSetting("background.enabled", "true");
        writer.writeSetting("background.castshadows", showProjectFlag(settings.getBackgroundCastShadows()));
        writer.writeSetting("background.automaticcolor", showProjectFlag(settings.getBackgroundAutomaticColor()));
        if (!settings.getBackgroundAutomaticColor())
            writer.writeSetting("background.color", settings.getBackgroundColor().GetAsString(wxC2S_HTML_SYNTAX));
    }
    writer.writeSetting("globalfadeinout", showProjectFlag(settings.getGlobalFadeInOut()));
    writer.writeSetting("kenburnseffect", showProjectFlag(settings.getKenBurnsEffect()));
    writer.writeSetting("kennburnseffecttype", kenBurnsEffectTypeToString(settings.getKenBurnsEffectType()));
    if (const peru::P<CPluginItem> fixed = settings.getTransition()) {
        writer.writeSetting("transition", fixed->getName());
    } else {
        wxArrayString names;
        for (const peru::P<CPluginItem>& item : settings.getRandomTransitions())
            if (item)
                names.Add(item->getName());
        writer.writeListSetting("randomplugins", names);
    }
}

peru::P<ITracklistWriter> createShowRenderWriter(const CShow& show)
{
    const CSlideDuration& settings = *show.getSettings();
    const peru::P<CTracklistSlideshowXmlWriter> writer = CTracklistSlideshowXmlWriter::create(
        !settings.getBackgroundAutomaticColor(), settings.getBackgroundColor(), settings.getGlobalFadeInOut());
    return peru::P<ITracklistWriter>(writer.get());
}

void writeShowProject(const CShow& show, CXmlWriter& project, ITracklistWriter& render)
{
    const CSlideDuration& settings = *show.getSettings();
    double pictureDuration = 0, transitionDuration = 0;
    computeShowDurations(show, pictureDuration, transitionDuration);
    project.setTitle(settings.getTitle());
    project.setAspectKind(show.getAspectKind());
    project.setVideoNorm(show.getVideoNorm());
    writeSlideshowSettings(project, settings, pictureDuration, transitionDuration);
    // The project's items hold the pictures of its titles: its render description would store each a second time.
    if (auto* base = dynamic_cast<CKestrelWriterBase*>(&render))
        base->setPicturesStoredElsewhere(true);
    for (ITracklistWriter* writer : {static_cast<ITracklistWriter*>(&project), &render}) {
        writeShowTracks(show, transitionDuration, show.getAspectRatio(), *writer);
        for (const CShowMusic& music : show.getMusic())
            writer->writeMusic(music.file, music.duration);
    }
}

void writeShowRenderDescriptions(const CShow& show, wxString& video, wxString& audio)
{
    double pictureDuration = 0, transitionDuration = 0;
    computeShowDurations(show, pictureDuration, transitionDuration);
    {
        const peru::P<ITracklistWriter> writer = createShowRenderWriter(show);
        writeShowTracks(show, transitionDuration, show.getAspectRatio(), *writer);
        writer->resetAudioTracklist(true);
        video = writer->getInfileText();
    }
    const peru::P<ITracklistWriter> writer = createShowRenderWriter(show);
    writeShowTracks(show, transitionDuration, show.getAspectRatio(), *writer);
    writer->resetVideoTracklist(true);
    for (const CShowMusic& music : show.getMusic())
        writer->writeMusic(music.file, music.duration);
    audio = writer->getInfileText();
}

std::string composeShowProjectBytes(const CShow& show)
{
    CShowProjectBytes out;
    CShowProjectSnapshot::take(show)->write(out, std::numeric_limits<std::uint64_t>::max());
    return std::move(out.m_bytes);
}

wxString composeShowProjectText(const CShow& show)
{
    const std::string bytes = composeShowProjectBytes(show);
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

CShowSnapshotRoom CShowSnapshotRoom::make(std::size_t mainItems, std::size_t titles)
{
    CShowSnapshotRoom room;
    // Made as items and let go again, so that every page of it is touched here rather than where the show is copied.
    room.main.resize(mainItems);
    room.titles.resize(titles);
    room.main.clear();
    room.titles.clear();
    return room;
}

void CShowProjectSnapshot::restart(const CShow& show)
{
    const peru::P<CSlideDuration> settings = peru::adoptPtr(new CSlideDuration(*show.getSettings()));
    settings->setBackgroundColor(showProjectOwnColour(settings->getBackgroundColor()));
    m_show = CShow::create(settings);
    m_show->setDisplaySystem(show.getAspectKind(), show.getVideoNorm());
    // The description is made on a thread of its own beside the project's: its settings and colours are its own.
    m_renderSettings = peru::adoptPtr(new CSlideDuration(*settings));
    m_renderSettings->setBackgroundColor(showProjectOwnColour(settings->getBackgroundColor()));
    m_project = CXmlWriter::create(true, 2);
    m_render = CTracklistSlideshowXmlWriter::create(!m_renderSettings->getBackgroundAutomaticColor(),
                                                    showProjectOwnColour(m_renderSettings->getBackgroundColor()),
                                                    m_renderSettings->getGlobalFadeInOut());
    // The project's items hold the pictures of its titles: its render description would store each a second time.
    m_render->setPicturesStoredElsewhere(true);
    m_render->resolveProgramValues();
    m_resolved.clear();
    // Their memory is kept: the room given, or what was made before.
    m_main.clear();
    m_titles.clear();
    // Room for the whole show at once: grown as the slices go, the copy would move every item taken so far inside one
    // slice (at 100,000 pictures, most of a second of the window's, more where the machine is busy).
    m_main.reserve(show.getItems(ShowTrack::main).size());
    m_titles.reserve(show.getItems(ShowTrack::titles).size());
    m_restart = false;
}

void CShowProjectSnapshot::takeItem(const CShow& show, ShowTrack track, std::size_t index)
{
    std::vector<CShowItem>& items = taken(track);
    const CShowItem& from = show.getItem(track, index);
    if (index < items.size())
        items[index] = from;
    else
        items.push_back(from);
    CShowItem& item = items[index];
    // What the program read of a clip is no part of the file, and no reference of it may end on another thread.
    item.media = nullptr;
    if (item.transition && m_resolved.insert(item.transition.get()).second)
        m_render->resolveDescriptor(*item.transition);
    if (item.credits) {
        const peru::P<CCreditsWizardResult> values = CCreditsWizardResult::createValuesCopy(*item.credits);
        m_project->prepareCredits(values.get(), *item.credits);
        m_render->prepareCreditsPages(values.get(), *item.credits);
        item.credits = values;
    }
    if (item.document) {
        if (track == ShowTrack::titles) {
            m_project->prepareTitle(std::int32_t(index), *item.document);
            m_render->prepareTitlePage(std::int32_t(index), *item.document);
        }
        item.document = nullptr;
    }
}

void CShowProjectSnapshot::finish(const CShow& show)
{
    m_show->restoreTracks(CShowTracks{std::move(m_main), std::move(m_titles), show.getMusic()});
    m_main.clear();
    m_titles.clear();
}

peru::P<CShowProjectSnapshot> CShowProjectSnapshot::take(const CShow& show, CShowSnapshotRoom room)
{
    const peru::P<CShowProjectSnapshot> snapshot = peru::adoptPtr(new CShowProjectSnapshot);
    // Copied into the room, in memory already touched.
    snapshot->m_main = std::move(room.main);
    snapshot->m_titles = std::move(room.titles);
    snapshot->restart(show);
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const std::size_t count = show.getItems(track).size();
        for (std::size_t i = 0; i < count; ++i)
            snapshot->takeItem(show, track, i);
    }
    snapshot->finish(show);
    return snapshot;
}

peru::P<CShowProjectSnapshot> CShowProjectSnapshot::begin(CShow& show, CShowSnapshotRoom room)
{
    const peru::P<CShowProjectSnapshot> snapshot = peru::adoptPtr(new CShowProjectSnapshot);
    snapshot->m_main = std::move(room.main);
    snapshot->m_titles = std::move(room.titles);
    snapshot->restart(show);
    snapshot->m_source = &show;
    show.addListener(snapshot.get());
    return snapshot;
}

CShowProjectSnapshot::~CShowProjectSnapshot()
{
    // Only one never made whole still hears the show, on the window's thread.
    if (m_source)
        m_source->removeListener(this);
}

bool CShowProjectSnapshot::takeMore(std::chrono::steady_clock::duration slice)
{
    if (!m_source)
        return true;
    const CShow& show = *m_source;
    if (m_restart)
        restart(show);
    const auto end = std::chrono::steady_clock::now() + slice;
    // The clock is read every few hundred items.
    constexpr std::size_t kItemsBetweenLooks = 256;
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const std::size_t count = show.getItems(track).size();
        // Items added since: room for a few more beside them, so that each addition does not move them all again.
        if (taken(track).capacity() < count)
            taken(track).reserve(count + count / 16);
        while (taken(track).size() < count) {
            const std::size_t stop = std::min(count, taken(track).size() + kItemsBetweenLooks);
            for (std::size_t i = taken(track).size(); i < stop; ++i)
                takeItem(show, track, i);
            if (std::chrono::steady_clock::now() >= end)
                return false;
        }
    }
    finish(show);
    m_source->removeListener(this);
    m_source = nullptr;
    return true;
}

void CShowProjectSnapshot::followMainTrack(std::size_t from, std::uint64_t idsBefore)
{
    // One pass whatever the edit: the items kept in their order with the places the show gives them now, those gone
    // dropped, those the show made since (ids above idsBefore) or put a little further on (a layout moves a
    // transition past its picture) taken afresh. Whatever went further is dropped and taken again in its place.
    const std::vector<CShowItem>& show = m_source->getItems(ShowTrack::main);
    std::vector<CShowItem>& items = m_main;
    if (from >= items.size())
        return;
    constexpr std::size_t kLookAhead = 16;
    std::vector<std::size_t> made;
    std::size_t kept = from;
    std::size_t at = from;
    for (std::size_t i = from; i < items.size(); ++i) {
        while (at < show.size() && show[at].id > idsBefore && show[at].id != items[i].id)
            made.push_back(at++);
        if (at < show.size() && show[at].id != items[i].id) {
            const std::size_t end = std::min(show.size(), at + kLookAhead);
            std::size_t found = at + 1;
            while (found < end && show[found].id != items[i].id)
                ++found;
            if (found == end)
                continue;
            while (at < found)
                made.push_back(at++);
        }
        if (at >= show.size())
            continue;
        CShowItem& item = items[i];
        const CShowItem& now = show[at++];
        item.start = now.start;
        item.length = now.length;
        item.autoResizable = now.autoResizable;
        item.manual = now.manual;
        if (item.transition != now.transition) {
            item.transition = now.transition;
            if (item.transition && m_resolved.insert(item.transition.get()).second)
                m_render->resolveDescriptor(*item.transition);
        }
        if (kept != i)
            items[kept] = std::move(item);
        ++kept;
    }
    // Those made last among the items taken go in from the end, each moving the kept ones after it once.
    items.resize(at);
    std::size_t next = kept;
    for (std::size_t place = at; !made.empty(); --place) {
        if (made.back() == place - 1) {
            takeItem(*m_source, ShowTrack::main, place - 1);
            made.pop_back();
        } else {
            items[place - 1] = std::move(items[--next]);
        }
    }
}

void CShowProjectSnapshot::showChanged(const CShowChange& change)
{
    const auto takenUpTo = [this](ShowTrack track, std::size_t index) {
        std::vector<CShowItem>& items = taken(track);
        if (index < items.size())
            items.erase(items.begin() + std::ptrdiff_t(index), items.end());
    };
    // Under steady edits near the start of a long show, cutting its copy back to each edit kept it from ever reaching
    // the end. The items taken follow the edits instead, and only what an edit made or changed is taken again. The
    // titles' documents, prepared by their places, move with them.
    const bool main = change.track == ShowTrack::main;
    std::vector<CShowItem>& items = taken(change.track);
    // A title taken leaves its place, or one is made for a title to be taken; -1 for neither.
    const auto titleMoved = [this, main](std::size_t from, std::size_t to) {
        if (main)
            return;
        const auto order = [](std::size_t index) { return index == std::size_t(-1) ? -1 : std::int32_t(index); };
        m_project->movePreparedTitle(order(from), order(to));
        m_render->movePreparedTitle(order(from), order(to));
    };
    switch (change.kind) {
    case CShowChange::changed:
        // Taken again in its place; one not taken yet is taken as it is when its turn comes.
        if (change.index < items.size())
            takeItem(*m_source, change.track, change.index);
        break;
    case CShowChange::inserted:
        if (change.index < items.size()) {
            items.insert(items.begin() + std::ptrdiff_t(change.index), CShowItem());
            titleMoved(std::size_t(-1), change.index);
            takeItem(*m_source, change.track, change.index);
        }
        break;
    case CShowChange::laidOut:
        followMainTrack(change.index, change.idsBefore);
        break;
    case CShowChange::removed:
        // -1 for several at once.
        if (main && change.index == std::size_t(-1)) {
            followMainTrack(0, std::uint64_t(-1));
        } else if (change.index == std::size_t(-1)) {
            takenUpTo(change.track, 0);
        } else if (change.index < items.size()) {
            items.erase(items.begin() + std::ptrdiff_t(change.index));
            titleMoved(change.index, std::size_t(-1));
        }
        break;
    case CShowChange::moved:
        if (change.index < items.size() && change.to < items.size()) {
            const auto at = [&items](std::size_t index) { return items.begin() + std::ptrdiff_t(index); };
            if (change.index < change.to)
                std::rotate(at(change.index), at(change.index + 1), at(change.to + 1));
            else
                std::rotate(at(change.to), at(change.index), at(change.index + 1));
            titleMoved(change.index, change.to);
        } else if (change.index < items.size()) {
            items.erase(items.begin() + std::ptrdiff_t(change.index));
            titleMoved(change.index, std::size_t(-1));
        } else if (change.to < items.size()) {
            items.insert(items.begin() + std::ptrdiff_t(change.to), CShowItem());
            titleMoved(std::size_t(-1), change.to);
            takeItem(*m_source, change.track, change.to);
        }
        break;
    case CShowChange::music:
        // Taken as the last slice ends.
        break;
    case CShowChange::settings:
    case CShowChange::reset:
    case CShowChange::remade:
        m_restart = true;
        break;
    }
}

std::size_t CShowProjectSnapshot::getItemCount() const
{
    return m_show->getItems(ShowTrack::main).size() + m_show->getItems(ShowTrack::titles).size() +
           m_show->getMusic().size();
}

bool CShowProjectSnapshot::write(IXmlBytesOut& out, std::uint64_t maxBytes, const Progress& progress)
{
    if (m_source)
        throw CError(16, wxS("A snapshot of the show is written once whole"));
    if (m_written)
        throw CError(16, wxS("A snapshot of the show is written once"));
    m_written = true;
    const CSlideDuration& settings = *m_show->getSettings();
    double pictureDuration = 0, transitionDuration = 0;
    computeShowDurations(*m_show, pictureDuration, transitionDuration);
    CXmlWriter& project = *m_project;
    project.setTitle(settings.getTitle());
    project.setAspectKind(m_show->getAspectKind());
    project.setVideoNorm(m_show->getVideoNorm());
    project.setEmbeddedRenderDescription(m_render);
    project.streamTo(out, maxBytes);
    writeSlideshowSettings(project, settings, pictureDuration, transitionDuration);

    const std::vector<CShowItem>& main = m_show->getItems(ShowTrack::main);
    const std::vector<CShowItem>& titles = m_show->getItems(ShowTrack::titles);
    const std::vector<CShowMusic>& music = m_show->getMusic();
    const double aspectRatio = m_show->getAspectRatio();
    const std::size_t total = getItemCount();
    // The render description is made beside the project, on a thread of its own: the two writers share nothing
    // but the snapshot's items, which neither changes.
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> projectDone{0}, renderDone{0};
    std::promise<void> described;
    std::future<void> describing = described.get_future();
    std::thread renderPass([&] {
        peru::win32::prepareStartedThread();
        try {
            CShowProjectPass pass(*m_render, stop, renderDone);
            writeShowItems(main, titles, *m_renderSettings, transitionDuration, aspectRatio, pass);
            for (const CShowMusic& piece : music)
                pass.writeMusic(piece.file, piece.duration);
            described.set_value();
        } catch (...) {
            described.set_exception(std::current_exception());
        }
    });
    // Whatever ends this pass, the other stops and is waited for before anything it uses goes.
    struct Joined
    {
        std::atomic<bool>& stop;
        std::thread& pass;
        ~Joined()
        {
            stop.store(true);
            pass.join();
        }
    } joined{stop, renderPass};
    const auto report = [&] {
        if (progress && !progress((projectDone.load() + renderDone.load()) / 2, total))
            throw CShowProjectWriteStopped();
    };
    {
        CShowProjectPass pass(project, stop, projectDone, report);
        writeShowItems(main, titles, settings, transitionDuration, aspectRatio, pass);
        for (const CShowMusic& piece : music)
            pass.writeMusic(piece.file, piece.duration);
    }
    // The description may still be on its way.
    while (describing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        report();
    report();
    describing.get();
    return project.finishStream();
}

} // namespace med

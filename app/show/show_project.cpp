#include "app/show/show_project.h"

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
    room.main.resize(mainItems);
    room.titles.resize(titles);
    return room;
}

peru::P<CShowProjectSnapshot> CShowProjectSnapshot::take(const CShow& show, CShowSnapshotRoom room)
{
    const peru::P<CShowProjectSnapshot> snapshot = peru::adoptPtr(new CShowProjectSnapshot);
    const peru::P<CSlideDuration> settings = peru::adoptPtr(new CSlideDuration(*show.getSettings()));
    settings->setBackgroundColor(showProjectOwnColour(settings->getBackgroundColor()));
    snapshot->m_show = CShow::create(settings);
    snapshot->m_show->setDisplaySystem(show.getAspectKind(), show.getVideoNorm());
    // The description is made on a thread of its own beside the project's: its settings and colours are its own.
    snapshot->m_renderSettings = peru::adoptPtr(new CSlideDuration(*settings));
    snapshot->m_renderSettings->setBackgroundColor(showProjectOwnColour(settings->getBackgroundColor()));
    snapshot->m_project = CXmlWriter::create(true, 2);
    const CSlideDuration& renderSettings = *snapshot->m_renderSettings;
    snapshot->m_render = CTracklistSlideshowXmlWriter::create(!renderSettings.getBackgroundAutomaticColor(),
                                                              showProjectOwnColour(renderSettings.getBackgroundColor()),
                                                              renderSettings.getGlobalFadeInOut());
    CXmlWriter& project = *snapshot->m_project;
    CKestrelWriterBase& description = *snapshot->m_render;
    // The project's items hold the pictures of its titles: its render description would store each a second time.
    description.setPicturesStoredElsewhere(true);
    description.resolveProgramValues();

    // Copied over the room's items, in memory already touched.
    CShowTracks tracks{std::move(room.main), std::move(room.titles), show.getMusic()};
    tracks.main.assign(show.getItems(ShowTrack::main).begin(), show.getItems(ShowTrack::main).end());
    tracks.titles.assign(show.getItems(ShowTrack::titles).begin(), show.getItems(ShowTrack::titles).end());
    std::unordered_set<const CPluginItem*> resolved;
    const auto take = [&](CShowItem& item, std::int32_t titleOrder) {
        // What the program read of a clip is no part of the file, and no reference of it may end on another thread.
        item.media = nullptr;
        if (item.transition && resolved.insert(item.transition.get()).second)
            description.resolveDescriptor(*item.transition);
        if (item.credits) {
            const peru::P<CCreditsWizardResult> values = CCreditsWizardResult::createValuesCopy(*item.credits);
            project.prepareCredits(values.get(), *item.credits);
            description.prepareCreditsPages(values.get(), *item.credits);
            item.credits = values;
        }
        if (item.document) {
            if (titleOrder >= 0) {
                project.prepareTitle(titleOrder, *item.document);
                description.prepareTitlePage(titleOrder, *item.document);
            }
            item.document = nullptr;
        }
    };
    for (CShowItem& item : tracks.main)
        take(item, -1);
    for (std::size_t i = 0; i < tracks.titles.size(); ++i)
        take(tracks.titles[i], std::int32_t(i));
    snapshot->m_show->restoreTracks(std::move(tracks));
    return snapshot;
}

std::size_t CShowProjectSnapshot::getItemCount() const
{
    return m_show->getItems(ShowTrack::main).size() + m_show->getItems(ShowTrack::titles).size() +
           m_show->getMusic().size();
}

bool CShowProjectSnapshot::write(IXmlBytesOut& out, std::uint64_t maxBytes, const Progress& progress)
{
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

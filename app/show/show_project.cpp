#include "app/show/show_project.h"

#include "app/show/show_layout.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "render/writers/slideshow_writer.h"
#include "render/writers/tracklist_writer_base.h"
#include "render/writers/xml_writer.h"

namespace med {

namespace {

wxString showProjectFlag(bool value)
{
    return value ? wxS("true") : wxS("false");
}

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

wxString composeShowProjectText(const CShow& show)
{
    const peru::P<CXmlWriter> project = CXmlWriter::create(true, 2);
    const peru::P<ITracklistWriter> render = createShowRenderWriter(show);
    writeShowProject(show, *project, *render);
    project->setEmbeddedRenderDescription(peru::P<CKestrelWriterBase>(dynamic_cast<CKestrelWriterBase*>(render.get())));
    return project->getXml();
}

} // namespace med

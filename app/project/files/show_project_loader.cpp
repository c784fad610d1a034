/*
 * Turns a project's text into a filled show. The loader has a reader parse the text and replay its
 * records into a sink, which appends one show item per record. Main-track items are placed end to
 * end through a running end position that the sink keeps, while titles carry their own start and
 * music goes to a separate list. Settings, durations and the layout follow in that order, and are
 * reached when the parse succeeded.
 */
#include "app/project/files/show_project_loader.h"

#include "app/project/files/slideshow_project_settings.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/graphic_container.h"

namespace med {

CShowProjectSink::CShowProjectSink(CShow& show, ShowMusicProbe probe) : m_show(show), m_probe(std::move(probe)) {}

// Overwrites whatever start the caller set, so the order of calls decides the place. With the end
// at 0, lengths 5, 2 and 4 get starts 0, 5 and 7 and leave the end at 11. A transition takes a
// stretch of its own here too, like a picture.
void CShowProjectSink::append(CShowItem item, double length)
{
    // In the file's order: the layout sorts by start.
    item.start = m_end;
    item.length = length;
    m_end += length;
    m_show.appendItem(ShowTrack::main, item);
}

void CShowProjectSink::setDisplaySystem(std::int32_t aspectRatioKind, std::int32_t videoNormKind)
{
    m_show.setDisplaySystem(aspectRatioKind, videoNormKind);
}

void CShowProjectSink::addVideoClipItem(const wxString& file, double startTime, double duration,
                                        const ProjectCutList& cuts)
{
    CShowItem item;
    item.kind = ShowItemKind::videoClip;
    item.file = wxFileName(file);
    item.fileOffset = startTime;
    item.cuts = cuts;
    append(std::move(item), duration);
}

// The unnamed parameter is the duration passed with the record; the measured length replaces it,
// both for this item and for where the next one starts.
void CShowProjectSink::addMeasuredVideoClipItem(const wxString& file, double startTime, double,
                                                const ProjectCutList& cuts, const ProjectClipMeasure& measured)
{
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    // Nothing is appended and the end stays put, so the next item takes this one's place.
    if (!(measured.length > 0))
        return;
    CShowItem item;
    item.kind = ShowItemKind::videoClip;
    item.file = wxFileName(file);
    item.fileOffset = startTime;
    item.cuts = cuts;
    item.hasAudio = measured.hasAudio;
    item.media = measured.media;
    append(std::move(item), measured.length);
}

void CShowProjectSink::addPictureItem(const wxString& file, double duration, double rotation, bool autoResizable,
                                      const peru::P<CKenBurnsParams>& kenBurns)
{
    CShowItem item;
    item.kind = ShowItemKind::picture;
    item.file = wxFileName(file);
    item.rotation = rotation;
    item.autoResizable = autoResizable;
    item.kenBurns = kenBurns;
    append(std::move(item), duration);
}

void CShowProjectSink::addTransitionItem(const peru::P<CPluginItem>& descriptor, double duration, bool autoResizable,
                                         bool manualTransition)
{
    CShowItem item;
    item.kind = ShowItemKind::transition;
    item.transition = descriptor;
    item.autoResizable = autoResizable;
    item.manual = manualTransition;
    append(std::move(item), duration);
}

void CShowProjectSink::addCreditsItem(const peru::P<CCreditsWizardResult>& credits, double duration)
{
    CShowItem item;
    item.kind = ShowItemKind::credits;
    item.credits = credits;
    // Credits keep their own length.
    item.autoResizable = false;
    append(std::move(item), duration);
}

// The flag and the message string are ignored. The probe runs here once per file, before the next
// is added; without a probe the length is 0.0.
void CShowProjectSink::addMusicFiles(const wxArrayString& files, bool, wxString&)
{
    for (const wxString& file : files)
        m_show.addMusic({wxFileName(file), m_probe ? m_probe(file) : 0.0});
}

peru::P<peru::IBase> CShowProjectSink::addSubtitleWithElement(const peru::P<graphics::CGraphicElement>& element,
                                                              double fromPosition, double duration, double fadeDuration,
                                                              std::int32_t specialUse)
{
    return addSubtitleWithElements({element}, fromPosition, duration, fadeDuration, specialUse);
}

// Bypasses append: a title keeps the position it is given and does not move the main track's end.
peru::P<peru::IBase>
CShowProjectSink::addSubtitleWithElements(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                          double fromPosition, double duration, double fadeDuration,
                                          std::int32_t specialUse)
{
    CShowItem item;
    item.kind = ShowItemKind::title;
    item.start = fromPosition;
    item.length = duration;
    item.fadeDuration = fadeDuration;
    item.specialUse = specialUse;
    item.document = graphics::CGraphicDocument::Create();
    // Uses the aspect ratio the show has at this moment, so the display system has to be set
    // before titles are added; a later change does not resize this box here.
    item.document->SetContentBox(CMovieEditorApp::referenceRectFor(m_show.getAspectRatio()));
    for (const auto& element : elements)
        item.document->AddElement(element);
    m_show.appendItem(ShowTrack::titles, item);
    return nullptr;
}

// The show is emptied before the parse, so a refused text does not bring back its former content.
CShowLoadResult loadShowProjectText(const wxString& text, CShow& show, const peru::P<CPluginManager>& transitions,
                                    const CShowLayoutSource& source, const ShowMusicProbe& probe)
{
    CShowLoadResult result;
    show.clear();
    const peru::P<CSettingsReader> reader = CSettingsReader::create(transitions, false);
    reader->setText(text);
    result.read = reader->parse();
    CShowProjectSink sink(show, probe);
    // Replayed even after a failed parse, so what was read before the refusal still lands in the
    // show.
    reader->replay(sink);
    result.messages = reader->getMessages();
    result.leftOut = reader->leftSomethingOut();
    // The items then keep the sink's end-to-end starts, with no settings applied and no layout
    // done.
    if (!result.read)
        return result;
    readSlideshowSettings(*reader, *show.getSettings(), transitions);
    show.settingsChanged();
    double pictureDuration = 0, transitionDuration = 0;
    // Fills both durations by reference from the show, so it has to follow the settings and
    // precede the layout that takes them.
    computeShowDurations(show, pictureDuration, transitionDuration);
    layoutShow(show, source, pictureDuration, transitionDuration);
    return result;
}

} // namespace med

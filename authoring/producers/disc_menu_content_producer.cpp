/*
 * Turns a project into the content description of a disc menu. produce works through a queue of
 * movies and pages, gives each movie a node and each page a rendered background, and then adds
 * nodes for the descriptions that those movies depend on. Page resources go into one temporary zip
 * archive, whose address finishFilter passes to the engine. The classify and fill methods steer
 * how a page's movie pictures are layered and described. ProduceState carries the queue, the ids
 * and the finished nodes through a run.
 */
#include "authoring/producers/disc_menu_content_producer.h"

#include <memory>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/wx_error.h"
#include "render/description/track_items.h"
#include "render/model/host.h"

namespace authed::data {

namespace ix = ::kestrel::infilexml;
namespace dm = ::brm::discmenuxml;

// Returns -1 for a type without a counterpart, which discProducerSetSubtype takes as a sign to
// leave the node's subtype alone.
std::int32_t infileSubtypeOfMovieType(std::int32_t movieType)
{
    switch (movieType) {
    case kMovieFile:
        return dm::CInfile::kSubMovie;
    case kMovieSlideshow:
        return dm::CInfile::kSubSlideshow;
    case kMovieEdited:
        return dm::CInfile::kSubEditedMovie;
    case kMovieTheme:
        return dm::CInfile::kSubThemeM3d;
    case 4:
        return dm::CInfile::kSubBackground;
    default:
        return -1;
    }
}

namespace {

void discProducerSetSubtype(dm::CInfile& node, std::int32_t movieType)
{
    const std::int32_t subtype = infileSubtypeOfMovieType(movieType);
    if (subtype >= 0)
        node.setSubtype(subtype);
}

} // namespace

CDiscMenuContentProducer::CDiscMenuContentProducer(const peru::P<CProject>& project, const wxFileName& workFolder)
    : m_project(project), m_defaultPageDuration(project->getMenuDuration()),
      // A folder given as a file name is the folder all the same.
      m_workFolder(workFolder.GetFullName().empty() ? workFolder : wxFileName::DirName(workFolder.GetFullPath()))
{
    // Fractions of the menu size are cut off: 720.5 becomes 720.
    const graphics::CDoublePoint size = project->getMenuSize();
    m_pageSize = wxSize(int(size.x), int(size.y));
}

peru::P<CDiscMenuContentProducer> CDiscMenuContentProducer::create(const peru::P<CProject>& project,
                                                                   const wxFileName& workFolder)
{
    return peru::adoptPtr(new CDiscMenuContentProducer(project, workFolder));
}

// The folder path is passed with its closing separator so that its URI names a folder. The system
// service picks the name, and the resulting URI is turned back into a path.
wxFileName CDiscMenuContentProducer::createUniqueFile(const wxString& suffix) const
{
    const peru::P<peru::IURI> folder =
        peru::pathToURIViaSystem(peru::fromWxString(m_workFolder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR)));
    const peru::P<peru::IURI> file =
        peru::getSystem()->createUniqueFile(*folder, peru::String(std::string("authed")), peru::fromWxString(suffix));
    peru::String path;
    peru::uriToPathViaSystem(path, file, false);
    return wxFileName(peru::toWxString(path));
}

// The set remembers each object ever queued in this run, not just those still waiting, so a movie
// or page reached from several places is produced once. Null is ignored.
void CDiscMenuContentProducer::enqueue(ProduceState& state, const peru::P<peru::IBase>& object)
{
    if (object && state.queued.insert(object.get()).second)
        state.queue.push_back(object);
}

// The order of the phases matters: ids are handed out first, then the queue is worked with the
// archive open, then dependents are turned into nodes, and the nodes are put in order last.
peru::P<dm::CContent> CDiscMenuContentProducer::produce()
{
    peru::P<dm::CContent> content = dm::CContent::create();
    ProduceState state;
    state.folderUri = peru::pathToURIWxString(m_workFolder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));

    const graphics::CDoublePoint menuSize = m_project->getMenuSize();
    // A negative width or height means that none was set, and the project's menu size stands in
    // for that side alone.
    state.pageSize = graphics::CDoublePoint(m_pageSize.x < 0 ? menuSize.x : double(m_pageSize.x),
                                            m_pageSize.y < 0 ? menuSize.y : double(m_pageSize.y));

    dm::CDisplaySettings& display = *content->getDisplaySettings();
    display.setWidth(std::int32_t(state.pageSize.x));
    display.setHeight(std::int32_t(state.pageSize.y));
    // A standard that is neither PAL nor NTSC leaves the display format at its default.
    const std::int32_t standard = m_project->getTvStandard();
    if (standard == kTvPal)
        display.setDisplayFormat(dm::CDisplaySettings::kPal);
    else if (standard == kTvNtsc)
        display.setDisplayFormat(dm::CDisplaySettings::kNtsc);
    display.setFormat(isDvd() ? dm::CDisplaySettings::kDvd : dm::CDisplaySettings::kBluray);
    display.setAspect(m_project->getAspectRatio() == kAspect4To3 ? dm::CDisplaySettings::kAspect43
                                                                 : dm::CDisplaySettings::kAspect169);

    state.pages = content->getMenu()->getPages();

    // All ids are fixed before anything is rendered, so a page can refer to a movie or page that
    // has not been produced yet.
    for (const peru::P<CMovie>& movie : m_project->getMovies())
        state.movieIds[movie.get()] = movie->getInfileId();
    const PageList& pages = m_project->getPages();
    // The number is the position in the whole list, the main page included: a main page followed
    // by two others gives "mainpage", "page1" and "page2".
    for (std::size_t i = 0; i < pages.size(); ++i)
        state.pageIds[pages[i].get()] = pages[i]->isMain() ? wxString("mainpage") : wxString::Format("page%d", int(i));

    // Menu first queues the main page alone, so anything else gets in only by being queued while
    // the work goes on. Movies first queues all movies and leaves state.mainPage unset.
    if (!m_project->isMoviesFirst()) {
        for (const peru::P<CPage>& page : pages)
            if (page->isMain()) {
                state.mainPage = page;
                enqueue(state, page);
                break;
            }
    } else {
        for (const peru::P<CMovie>& movie : m_project->getMovies())
            enqueue(state, movie);
    }

    // Chosen before any page is rendered, because finishFilter writes this path into the filters.
    m_resourceArchive = createUniqueFile("tmp.zip");
    {
        // Declared in this order so that the store goes first, then the zip writes its directory and the
        // file closes, also while an error passes.
        wxFFileOutputStream file(m_resourceArchive.GetFullPath(), "wb");
        if (!file.IsOk())
            throw wxutil::CWXError(wxString("Could not open the menu resource archive ") +
                                   m_resourceArchive.GetFullPath());
        wxZipOutputStream zip(file, -1, wxConvUTF8);
        state.store = graphics::CZipResources::Create(&zip);
        state.store->SetForcePng(true);

        // Producing an object may add to the queue, so the loop runs until it is empty. The object
        // is held by its own reference, since taking it off the queue drops the queue's.
        while (!state.queue.empty()) {
            const peru::P<peru::IBase> object = state.queue.front();
            state.queue.pop_front();
            if (CMovie* movie = peru::interfaceCast<CMovie>(object.get())) {
                state.infileNodes[state.movieIds[movie]] = createMovieInfileNode(state, *movie);
            } else if (CPage* page = peru::interfaceCast<CPage>(object.get())) {
                const peru::P<dm::CInfile> background = renderPage(state, *page);
                state.backgroundNodes[peru::toWxString(background->getId())] = background;
            }
        }

        // Waits until the queue is done, so that a movie with a full node of its own takes
        // precedence over a dependent with the same id. Among dependents sharing an id, the first
        // one is used.
        for (const peru::P<ix::CInfile>& dependent : state.dependents) {
            const wxString id = peru::toWxString(dependent->getId());
            if (state.infileNodes.count(id))
                continue;
            state.infileNodes[id] = createDependentInfileNode(dependent);
            // The id now sits on the outer node. It may be cleared only after
            // createDependentInfileNode has copied it from here.
            dependent->setId(peru::String());
        }

        // The store writes through the zip stream, so it is let go before the stream is closed.
        state.store = nullptr;
        // Both are closed by hand because a destructor could not report a failed write. The zip
        // comes first, as closing it still writes its directory to the file.
        if (!zip.Close() || !file.Close())
            throw wxutil::CWXError(wxString("Could not write the menu resource archive ") +
                                   m_resourceArchive.GetFullPath());
    }

    dm::CInfiles& infiles = *content->getInfiles();
    // Project movies come first and in project order. Each is erased once added, so the loop over
    // the remaining nodes does not add it again; page backgrounds follow at the end.
    for (const peru::P<CMovie>& movie : m_project->getMovies()) {
        const auto found = state.infileNodes.find(state.movieIds[movie.get()]);
        if (found == state.infileNodes.end())
            continue;
        infiles.addInfile(found->second);
        state.infileNodes.erase(found);
    }
    for (const auto& [id, node] : state.infileNodes)
        infiles.addInfile(node);
    for (const auto& [id, node] : state.backgroundNodes)
        infiles.addInfile(node);
    return content;
}

// A movie that cannot be described still gets its node with title, size and chapters, just without
// a render description.
peru::P<dm::CInfile> CDiscMenuContentProducer::createMovieInfileNode(ProduceState& state, CMovie& movie)
{
    peru::P<dm::CInfile> node = dm::CInfile::create();
    node->setTitle(peru::fromWxString(movie.getTitle()));
    node->setType(dm::CInfile::kMovie);
    discProducerSetSubtype(*node, movie.getType());
    if (const peru::P<ix::CInfile> description = movie.getInfile(0)) {
        node->setRenderDescription(description);
        // Only collected here; which of them need a node is known once the whole queue has been
        // worked.
        for (std::int32_t i = 0; i < description->getDependentCount(); ++i)
            state.dependents.push_back(description->getDependentAt(i));
    }
    node->setId(peru::fromWxString(state.movieIds[&movie]));
    node->setVideoWidth(movie.getWidth());
    node->setVideoHeight(movie.getHeight());
    for (std::int32_t i = 0; i < movie.getChapterCount(); ++i)
        node->addChapter(movie.getChapter(i)->getTimestamp());
    return node;
}

peru::P<dm::CInfile> CDiscMenuContentProducer::createDependentInfileNode(const peru::P<ix::CInfile>& infile)
{
    peru::P<dm::CInfile> node = dm::CInfile::create();
    node->setType(dm::CInfile::kDependent);
    // The source was set by whoever made the description, a theme for its listed movies or fill
    // for a page's picture, and leads back to the movie.
    const peru::P<peru::IBase> source = infile->getSource();
    if (source) {
        CMovie* movie = peru::checkedInterfaceCast<CMovie>(source.get());
        node->setTitle(peru::fromWxString(movie->getTitle()));
        discProducerSetSubtype(*node, movie->getType());
        node->setVideoWidth(movie->getWidth());
        node->setVideoHeight(movie->getHeight());
    } else {
        // Still handed over, so that whatever refers to it finds it; only its look is unknown.
        if (const med::IHost* host = med::getHost())
            host->logMessage(wxString("Disc menu: the dependent description \"") + peru::toWxString(infile->getId()) +
                             "\" comes from no movie; it is described without title and size.");
    }
    // Dependents are handed over as picture only. This changes the shared description itself, so
    // its other holders lose the audio list too.
    infile->setAudioTracklist(nullptr);
    node->setRenderDescription(infile);
    node->setId(infile->getId());
    return node;
}

// Movie pictures that cover the whole page go to layer 1 and all other elements to layer 0. On a
// page of 160 by 90, a movie picture of that size at 0, 0 goes to layer 1, and one of 80 by 45 to
// layer 0.
void CDiscMenuContentProducer::classify(graphics::kestrel::IInfileCreator*, graphics::CGraphicLayers& layers,
                                        const peru::P<graphics::CGraphicElement>& element,
                                        const graphics::CDoubleRect& contentBox)
{
    if (peru::interfaceCast<CGraphicMovieImage>(element.get())) {
        const graphics::CDoubleRect box = element->GetBoundingRect();
        // The size must match exactly, while the position may lie up to 0.01 to the right or below
        // the corner.
        if (box.width == contentBox.width && box.height == contentBox.height && box.x <= 0.01 && box.y <= 0.01) {
            layers.GetOrAddTopLayer(1)->AddItem(element);
            return;
        }
    }
    layers.GetOrAddTopLayer(0)->AddItem(element);
}

// Puts a movie picture on the page's video list as a track that refers to the movie's description
// by id. False means that nothing was added: the element is no movie picture or has no movie.
bool CDiscMenuContentProducer::fill(graphics::kestrel::IInfileCreator*, const peru::P<ix::CInfile>& infile,
                                    const peru::P<ix::CVideoTracklist>& tracks,
                                    const peru::P<graphics::CGraphicElement>& element, graphics::CMatrixStack&,
                                    double duration, const graphics::CDoublePoint&)
{
    CGraphicMovieImage* image = peru::interfaceCast<CGraphicMovieImage>(element.get());
    if (!image || !image->getMovie())
        return false;
    const peru::P<CMovie> movie = image->getMovie();
    // Made for the page's duration, so a movie shorter than the page is already repeated in its
    // description.
    const peru::P<ix::CInfile> description = movie->createInfile(0, duration);
    // The movie's own dependents are lifted up to the page's description, so that ids used inside
    // the movie are found at the top level.
    for (std::int32_t i = 0; i < description->getDependentCount(); ++i)
        infile->addDependent(description->getDependentAt(i));

    const peru::String id = peru::fromWxString(movie->getInfileId());
    description->setId(id);
    description->setSource(movie);
    // Two pictures of the same movie share one dependent, while each still gets a track of its own
    // below.
    if (!infile->findDependent(id))
        infile->addDependent(description);

    peru::P<ix::CVideo> video = ix::CVideo::create(0, movie->getDuration(), peru::String(std::string()));
    video->setInfileId(id);
    // The current count serves as the index, which places the new track after those already in the
    // list.
    peru::P<ix::CTrack> track = ix::CTrack::create(tracks->getTrackCount(), 0, duration);
    // Receives both the movie's length and the track's, such as 10 and 25, since the two may
    // differ.
    track->setItemLooping(video, movie->getDuration(), duration);
    tracks->addTrack(track);
    return true;
}

void CDiscMenuContentProducer::finishFilter(const peru::P<ix::CAuthoringFilter>& filter,
                                            graphics::IResourceOutputStore*)
{
    // Until produce has chosen an archive the path is empty and not valid, and the filter gets no
    // "attachments" parameter.
    if (m_resourceArchive.IsOk())
        filter->addStringParameter(peru::String(std::string("attachments")),
                                   peru::fromWxString(peru::pathToURIWxString(m_resourceArchive.GetFullPath())));
}

} // namespace authed::data

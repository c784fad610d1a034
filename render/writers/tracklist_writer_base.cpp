// The common part of the render-description writers.
#include "render/writers/tracklist_writer_base.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/error/app_error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/core/toolkit/xml_print.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "render/description/node_text.h"
#include "render/description/render_filters.h"
#include "render/discmenu/content.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/extra_params.h"
#include "render/model/host.h"
#include "render/model/plugin_items.h"

namespace med {

// Spelled out: the library compiles in batches, where a using-directive would reach the next file.
namespace kix = kestrel::infilexml;

namespace {

// Music this short is left out of the audio list.
constexpr double kTracklistWriterShortestMusic = 1.0;

peru::String tracklistWriterText(const wxString& text)
{
    return peru::fromWxString(text);
}

// The program's folders and output settings; descriptions are written only in a program that set them up.
IHost& writerHost()
{
    IHost* host = getHost();
    if (!host)
        throw CError(3, "no host for the render description");
    return *host;
}

// The tracks printed and parsed together when a description becomes the toolkit's tree.
constexpr std::int32_t kTracksPerPiece = 256;

// The infile's printed text parsed into the toolkit's tree, null when it does not parse.
bool parsedInfileText(const kix::CInfile& infile, wxXmlDocument& document)
{
    const std::string bytes = kix::writeNodeAsBytes(infile, "infile");
    wxLogNull quiet;
    return peru::loadXmlText(document, bytes) && document.GetRoot();
}

// The list's element among the children of a parsed infile.
wxXmlNode* parsedListElement(const wxXmlDocument& document, const kix::CTracklist& list)
{
    for (wxXmlNode* child = document.GetRoot()->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == list.getTypeName())
            return child;
    return nullptr;
}

// Takes the lists' tracks out for the time it lives, and gives them back in their order.
class CTracksTakenOut
{
public:
    explicit CTracksTakenOut(const std::vector<peru::P<kix::CTracklist>>& lists) : m_lists(lists)
    {
        for (const peru::P<kix::CTracklist>& list : m_lists) {
            std::vector<peru::P<kix::CTrack>>& tracks = m_tracks.emplace_back();
            for (std::int32_t i = 0; list && i < list->getTrackCount(); ++i)
                tracks.push_back(list->getTrack(i));
            if (list)
                list->clearTracks();
        }
    }
    ~CTracksTakenOut()
    {
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            if (!m_lists[i])
                continue;
            m_lists[i]->clearTracks();
            for (const peru::P<kix::CTrack>& track : m_tracks[i])
                m_lists[i]->addTrack(track);
        }
    }
    CTracksTakenOut(const CTracksTakenOut&) = delete;
    CTracksTakenOut& operator=(const CTracksTakenOut&) = delete;

    const std::vector<peru::P<kix::CTrack>>& tracks(std::size_t list) const { return m_tracks[list]; }

private:
    std::vector<peru::P<kix::CTracklist>> m_lists;
    std::vector<std::vector<peru::P<kix::CTrack>>> m_tracks;
};

// What became of a description made in pieces.
enum class PieceResult {
    done,
    unparsed,
    // The lists printed otherwise than expected: the whole text is parsed instead.
    unexpected
};

// The list's tracks parsed kTracksPerPiece at a time, each piece the infile with those tracks alone, printed as they
// stand in the whole text, so each track's tree is the one the whole text gives. use gets each piece's list element
// (its children the tracks' trees, which it may take) and answers whether it was as expected.
template <typename Use>
PieceResult eachTrackPiece(const kix::CInfile& infile, kix::CTracklist& list,
                           const std::vector<peru::P<kix::CTrack>>& tracks, Use&& use)
{
    for (std::size_t first = 0; first < tracks.size(); first += kTracksPerPiece) {
        const std::size_t end = std::min(tracks.size(), first + std::size_t(kTracksPerPiece));
        for (std::size_t t = first; t < end; ++t)
            list.addTrack(tracks[t]);
        wxXmlDocument piece;
        const bool parsed = parsedInfileText(infile, piece);
        list.clearTracks();
        if (!parsed)
            return PieceResult::unparsed;
        wxXmlNode* const element = parsedListElement(piece, list);
        if (!element || !use(*element))
            return PieceResult::unexpected;
    }
    return PieceResult::done;
}

std::vector<peru::P<kix::CTracklist>> infileLists(const kix::CInfile& infile)
{
    return {infile.getVideoTracklist(), infile.getAudioTracklist()};
}

// The tree the toolkit's reader builds of the infile's printed text, made a few hundred tracks at a time: the
// printer's tree of a whole long show took ten times its text, all of it fresh memory at the first save of a
// session. Anything that does not parse fails the whole, as in one text.
PieceResult infileTreeInPieces(const kix::CInfile& infile, wxXmlNode*& tree)
{
    const std::vector<peru::P<kix::CTracklist>> lists = infileLists(infile);
    const CTracksTakenOut taken(lists);
    wxXmlDocument whole;
    if (!parsedInfileText(infile, whole))
        return PieceResult::unparsed;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        if (!lists[l])
            continue;
        wxXmlNode* const target = parsedListElement(whole, *lists[l]);
        if (!target || target->GetChildren())
            return PieceResult::unexpected;
        wxXmlNode* last = nullptr;
        const PieceResult result = eachTrackPiece(infile, *lists[l], taken.tracks(l), [&](wxXmlNode& from) {
            // The piece's tracks move over to the whole tree, in order.
            wxXmlNode* moved = from.GetChildren();
            from.SetChildren(nullptr);
            if (!moved)
                return true;
            if (last)
                last->SetNext(moved);
            else
                target->SetChildren(moved);
            for (; moved; moved = moved->GetNext()) {
                moved->SetParent(target);
                last = moved;
            }
            return true;
        });
        if (result != PieceResult::done)
            return result;
    }
    tree = whole.DetachRoot();
    return PieceResult::done;
}

wxXmlNode* infileAsToolkitTree(const kix::CInfile& infile)
{
    wxXmlNode* tree = nullptr;
    const PieceResult result = infileTreeInPieces(infile, tree);
    if (result != PieceResult::unexpected)
        return tree;
    wxXmlDocument whole;
    return parsedInfileText(infile, whole) ? whole.DetachRoot() : nullptr;
}

// The infile element printed as printer prints the tree infileAsToolkitTree gives, at that indentation, without
// that tree: a piece of tracks is printed and let go before the next is parsed.
PieceResult printInfileInPieces(const kix::CInfile& infile, int indent, peru::CXmlBytesPrinter& printer)
{
    const std::vector<peru::P<kix::CTracklist>> lists = infileLists(infile);
    const CTracksTakenOut taken(lists);
    wxXmlDocument whole;
    if (!parsedInfileText(infile, whole))
        return PieceResult::unparsed;
    const wxXmlNode& root = *whole.GetRoot();
    const int step = printer.indentStep();
    const int trackIndent = indent + 2 * step;
    printer.openTag(root);
    if (!root.GetChildren()) {
        printer.markup("/>");
        return PieceResult::done;
    }
    printer.markup(">");
    for (const wxXmlNode* child = root.GetChildren(); child; child = child->GetNext()) {
        // An infile holds its two lists alone, and they their tracks alone.
        std::size_t l = 0;
        while (l < lists.size() &&
               !(lists[l] && child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == lists[l]->getTypeName()))
            ++l;
        if (l == lists.size() || child->GetChildren())
            return PieceResult::unexpected;
        if (step >= 0)
            printer.indentation(indent + step);
        printer.openTag(*child);
        if (taken.tracks(l).empty()) {
            printer.markup("/>");
            continue;
        }
        printer.markup(">");
        const PieceResult result = eachTrackPiece(infile, *lists[l], taken.tracks(l), [&](wxXmlNode& from) {
            if (!from.GetChildren())
                return false;
            for (const wxXmlNode* track = from.GetChildren(); track; track = track->GetNext()) {
                if (track->GetType() != wxXML_ELEMENT_NODE)
                    return false;
                if (step >= 0)
                    printer.indentation(trackIndent);
                printer.node(*track, trackIndent);
            }
            return true;
        });
        if (result != PieceResult::done)
            return result;
        if (step >= 0)
            printer.indentation(indent + step);
        printer.closeTag(*child);
    }
    if (step >= 0)
        printer.indentation(indent);
    printer.closeTag(root);
    return PieceResult::done;
}

} // namespace

wxString getPluginSourcePath(const CPluginItem& descriptor)
{
    const IHost& host = writerHost();
    const bool isFilter = dynamic_cast<const CFilterItem*>(&descriptor) != nullptr;
    const wxFileName folder = isFilter ? host.getFilterFolder() : host.getAnimationsFolder();
    wxFileName source = descriptor.getSourceFile();
    source.MakeRelativeTo(folder.GetPath());
    return toBackslashPath(source.GetFullPath());
}

peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse)
{
    const peru::P<IPluginCatalogue> catalogue = writerHost().getPluginCatalogue();
    const peru::P<CPluginItem> item = catalogue ? catalogue->getDedicatedDescriptor(specialUse) : nullptr;
    if (!item)
        throw CError(3, wxString::Format("no descriptor of special use %d", int(specialUse)));
    return item;
}

wxString makeGraphicDocumentPageText(graphics::CGraphicDocument& document, bool withoutPictures)
{
    wxXmlDocument xml;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument");
    xml.SetRoot(root);
    const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    store->SetUseFiles(true);
    store->SetLeaveOutPictures(withoutPictures);
    document.SaveXml(root, store.get());
    wxMemoryOutputStream out;
    xml.Save(out, 1);
    wxMemoryInputStream in(out);
    wxString text;
    wxutil::readStreamToString(in, text);
    return text;
}

wxString descriptionBytesToWxString(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // An identifier in the code page outside ASCII is no UTF-8.
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

CKestrelWriterBase::CKestrelWriterBase() : m_infile(kix::CInfile::create())
{
    m_infile->getVideoTracklist()->setListId("movietrack0");
    m_infile->getAudioTracklist()->setListId("audiotrack0");
}

CKestrelWriterBase::~CKestrelWriterBase() = default;

void CKestrelWriterBase::extendCurrentTime(double end)
{
    m_currentTime = std::max(m_currentTime, end);
}

void CKestrelWriterBase::addVideoTrack(std::int32_t index, double start, double duration,
                                       const peru::P<kix::CTrackItem>& item)
{
    const peru::P<kix::CVideoTracklist> list = m_infile->getVideoTracklist();
    if (!list)
        return;
    const peru::P<kix::CTrack> track = kix::CTrack::create(index, start, duration);
    track->setItem(item);
    list->addTrack(track);
}

void CKestrelWriterBase::addAudioTrack(std::int32_t index, double start, double duration,
                                       const peru::P<kix::CAudio>& item)
{
    const peru::P<kix::CAudioTracklist> list = m_infile->getAudioTracklist();
    if (!list)
        return;
    const peru::P<kix::CTrack> track = kix::CTrack::create(index, start, duration);
    track->setItem(item);
    list->addTrack(track);
    m_lastAudio = item;
}

void CKestrelWriterBase::writeTransition(const peru::P<CPluginItem>& transition, double start, double duration, bool,
                                         bool, std::int32_t index)
{
    if (!transition || isNearlyEqual(duration, 0.0))
        return;
    const peru::P<kix::CFilter> filter =
        kix::CFilter::create(duration, tracklistWriterText(getPluginSourcePath(*transition)));
    if (const peru::P<IExtraParams> params = transition->createDefaultParams())
        params->addToInfileParams(*filter);
    addVideoTrack(index, start, duration, filter);
}

void CKestrelWriterBase::writeMusic(const wxFileName& file, double duration)
{
    m_music.push_back({file, duration});
}

void CKestrelWriterBase::writeSubtitle(std::int32_t, const peru::P<graphics::CGraphicDocument>& document, double start,
                                       double duration, double fadeDuration, std::int32_t)
{
    const std::int32_t n = m_overlayTrackCounter;
    const peru::P<kix::CSubtitleFilter> filter = kix::CSubtitleFilter::create(duration);
    filter->setSrc(tracklistWriterText(getPluginSourcePath(*getDedicatedDescriptor(101))));
    if (document)
        filter->setPluginData(tracklistWriterText(makeGraphicDocumentPageText(*document, m_picturesElsewhere)));
    addVideoTrack(n, start, duration, filter);
    m_overlayTrackCounter = n + 1;
    if (fadeDuration > 0) {
        addAlphaFadeTrack(true, start, fadeDuration);
        addAlphaFadeTrack(false, start + duration - fadeDuration, fadeDuration);
    }
    m_overlayTrackCounter = n + 2;
    addSpecialFilterTrack(start, duration);
    m_overlayTrackCounter = n + 3;
}

void CKestrelWriterBase::writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration)
{
    extendCurrentTime(start + duration);
    if (!credits)
        return;
    const peru::P<kix::CCreditsFilter> filter = kix::CCreditsFilter::create(duration);
    const std::int32_t background = credits->getBackgroundType();
    CExtraParamsImpl params;
    params.add(CExtraParamsURIValue::create(u"skinpath", writerHost().getSkinFolder()));
    params.add(CExtraParamsStringValue::createFromWxString(u"backgroundtype",
                                                           CCreditsWizardResult::backgroundTypeToString(background)));
    params.add(CExtraParamsStringValue::createFromWxString(
        u"type", CCreditsWizardResult::creditsTypeToString(credits->getType())));
    params.add(CExtraParamsStringValue::createFromWxString(
        u"color", credits->getBackgroundColour().GetAsString(wxC2S_HTML_SYNTAX)));
    if (background == CCreditsWizardResult::bt_image)
        params.add(CExtraParamsURIValue::create(u"imagepath", credits->getBackgroundImage()));
    params.addToInfileParams(*filter);
    for (std::int32_t i = 0; i < credits->getPageCount(); ++i) {
        peru::P<graphics::CGraphicDocument> page = credits->getPage(i);
        if (page && !page->HasContentBox()) {
            // Every page is one screen 100 units wide. A scrolling page is kept without that box; painted
            // without it, its text alone would be stretched to the whole screen.
            const peru::P<graphics::CGraphicContainer> copy = page->Clone();
            page = peru::P<graphics::CGraphicDocument>(static_cast<graphics::CGraphicDocument*>(copy.get()));
            const IHost* host = getHost();
            const double aspect = host ? host->getAspectRatioValue() : 16.0 / 9.0;
            page->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 100.0, 100.0 / aspect));
        }
        filter->addPluginData(page ? tracklistWriterText(makeGraphicDocumentPageText(*page, m_picturesElsewhere))
                                   : peru::String(""));
    }
    addVideoTrack(kCreditsTrack, start, duration, filter);
    if (background == CCreditsWizardResult::bt_transparent) {
        addSpecialFilterTrack(start, duration);
    } else if (credits->getFadeInOut() && (credits->getPosition() == CCreditsWizardResult::cp_begin ||
                                           credits->getPosition() == CCreditsWizardResult::cp_end)) {
        addFadeTrack(false, start + duration - 1.0, 1.0);
        addFadeTrack(true, start, 1.0);
    }
}

void CKestrelWriterBase::addFade(bool fadeIn, bool alpha, double start, double duration)
{
    if (!m_infile->getVideoTracklist())
        return;
    const peru::P<kix::CFilter> filter =
        kix::CFilter::create(duration, tracklistWriterText(getPluginSourcePath(*getDedicatedDescriptor(100))));
    filter->addStringParameter("fadein", fadeIn ? "true" : "false");
    filter->addStringParameter("alphafade", alpha ? "true" : "false");
    addVideoTrack(m_overlayTrackCounter, start, duration, filter);
}

void CKestrelWriterBase::addFadeTrack(bool fadeIn, double start, double duration)
{
    addFade(fadeIn, false, start, duration);
}

void CKestrelWriterBase::addAlphaFadeTrack(bool fadeIn, double start, double duration)
{
    addFade(fadeIn, true, start, duration);
}

void CKestrelWriterBase::addSpecialFilterTrack(double start, double duration)
{
    if (!m_infile->getVideoTracklist())
        return;
    const peru::P<kix::CFilter> filter =
        kix::CFilter::create(duration, tracklistWriterText(getPluginSourcePath(*getDedicatedDescriptor(102))));
    addVideoTrack(m_overlayTrackCounter, start, duration, filter);
}

void CKestrelWriterBase::resetVideoTracklist(bool remove)
{
    if (remove)
        m_infile->setVideoTracklist(nullptr);
    else if (const peru::P<kix::CVideoTracklist> list = m_infile->getVideoTracklist())
        list->clearTracks();
}

void CKestrelWriterBase::resetAudioTracklist(bool remove)
{
    if (remove)
        m_infile->setAudioTracklist(nullptr);
    else if (const peru::P<kix::CAudioTracklist> list = m_infile->getAudioTracklist())
        list->clearTracks();
    m_lastAudio = nullptr;
}

void CKestrelWriterBase::buildAudioTracklist()
{
    const peru::P<kix::CAudioTracklist> list = m_infile->getAudioTracklist();
    if (!list)
        return;
    std::erase_if(m_music, [](const MusicEntry& entry) { return entry.duration <= kTracklistWriterShortestMusic; });
    if (m_music.empty()) {
        if (m_silenceFallback)
            addAudioTrack(0, 0.0, m_currentTime, kix::CSilentAudio::create(m_currentTime));
        return;
    }
    list->clearTracks();
    m_lastAudio = nullptr;
    double rest = m_currentTime;
    double position = 0.0;
    std::int32_t index = 0;
    for (std::size_t next = 0; rest > 0; next = (next + 1) % m_music.size()) {
        const MusicEntry& entry = m_music[next];
        const double length = std::min(entry.duration, rest);
        const peru::P<kix::CAudio> audio =
            kix::CAudio::create(0.0, length, tracklistWriterText(peru::pathToURIWxString(entry.file.GetFullPath())));
        audio->setFadeIn(1.0);
        audio->setFadeOut(1.0);
        addAudioTrack(index, position, length, audio);
        position += length;
        ++index;
        rest -= entry.duration;
    }
}

void CKestrelWriterBase::prepareTracklists()
{
    buildAudioTracklist();
    if (const peru::P<kix::CVideoTracklist> video = m_infile->getVideoTracklist())
        video->setDuration(m_currentTime);
    if (const peru::P<kix::CAudioTracklist> audio = m_infile->getAudioTracklist())
        audio->setDuration(m_currentTime);
}

wxString CKestrelWriterBase::getInfileText()
{
    beforeOutput();
    prepareTracklists();
    return descriptionBytesToWxString(kix::writeNodeAsBytes(*m_infile, "infile"));
}

wxXmlNode* CKestrelWriterBase::takeInfileElement()
{
    beforeOutput();
    prepareTracklists();
    return infileAsToolkitTree(*m_infile);
}

CKestrelWriterBase::EmbeddedPrint CKestrelWriterBase::printInfileElement(int indent, peru::CXmlBytesPrinter& printer,
                                                                         wxXmlNode*& tree)
{
    beforeOutput();
    prepareTracklists();
    const PieceResult result = printInfileInPieces(*m_infile, indent, printer);
    if (result == PieceResult::unparsed)
        return EmbeddedPrint::unparsed;
    if (result == PieceResult::done && !printer.failed())
        return EmbeddedPrint::printed;
    tree = preparedInfileElement();
    return tree ? EmbeddedPrint::tree : EmbeddedPrint::unparsed;
}

wxXmlNode* CKestrelWriterBase::preparedInfileElement() const
{
    return infileAsToolkitTree(*m_infile);
}

wxString CKestrelWriterBase::getXml()
{
    beforeOutput();
    prepareTracklists();
    if (m_lastAudio)
        m_lastAudio->setFadeOut(1.0);

    const peru::P<brm::discmenuxml::CContent> content = brm::discmenuxml::CContent::create();
    const peru::P<brm::discmenuxml::CDisplaySettings> display = content->getDisplaySettings();
    const IHost& host = writerHost();
    switch (host.getOutputMode()) {
    case 0:
        display->setFormat(0);
        break;
    case 1:
        display->setFormat(1);
        break;
    default:
        break;
    }
    switch (host.getAspectRatio()) {
    case 1:
        display->setAspect(0);
        break;
    case 2:
        display->setAspect(1);
        break;
    default:
        break;
    }
    switch (host.getVideoNorm()) {
    case 1:
        display->setDisplayFormat(1);
        break;
    case 2:
        display->setDisplayFormat(2);
        break;
    default:
        break;
    }
    const peru::P<brm::discmenuxml::CInfile> entry = brm::discmenuxml::CInfile::create();
    entry->setRenderDescription(m_infile);
    entry->setId("slideshow");
    content->getInfiles()->addInfile(entry);
    return descriptionBytesToWxString(kix::textBytes(content->toXmlText()));
}

} // namespace med

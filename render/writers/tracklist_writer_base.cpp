// The common part of the render-description writers.
#include "render/writers/tracklist_writer_base.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <tinyxml.h>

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
#include "render/description/filter_param.h"
#include "render/description/node_text.h"
#include "render/description/render_filters.h"
#include "render/description/xml_values.h"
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
    // Throws rather than returning null, so callers can use the reference without a check of their
    // own.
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
    // Keeps the toolkit from logging parse errors; the caller learns of a failure from the result
    // alone.
    wxLogNull quiet;
    return peru::loadXmlText(document, bytes) && document.GetRoot();
}

// The list's element among the children of a parsed infile.
wxXmlNode* parsedListElement(const wxXmlDocument& document, const kix::CTracklist& list)
{
    // Matched by the name the list prints itself under. Null means the list left no element in the
    // text, which callers treat as unexpected.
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
            // A null list still gets an empty entry, so the positions in m_tracks and m_lists stay
            // the same.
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
            // Cleared first, because an exception in the middle of a piece can leave that piece's
            // tracks in the list, and they would then stand there twice.
            m_lists[i]->clearTracks();
            for (const peru::P<kix::CTrack>& track : m_tracks[i])
                m_lists[i]->addTrack(track);
        }
    }
    // A copy's destructor would refill the lists while the other object still counts on their
    // being empty.
    CTracksTakenOut(const CTracksTakenOut&) = delete;
    CTracksTakenOut& operator=(const CTracksTakenOut&) = delete;

    // The argument is the list's position in the vector given to the constructor.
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
    // With 600 tracks the pieces are 0 to 255, 256 to 511 and 512 to 599. An empty list makes no
    // piece and counts as done.
    for (std::size_t first = 0; first < tracks.size(); first += kTracksPerPiece) {
        const std::size_t end = std::min(tracks.size(), first + std::size_t(kTracksPerPiece));
        for (std::size_t t = first; t < end; ++t)
            list.addTrack(tracks[t]);
        wxXmlDocument piece;
        const bool parsed = parsedInfileText(infile, piece);
        // Emptied before the result is looked at, so the next piece starts clean and every return
        // leaves the list without tracks.
        list.clearTracks();
        if (!parsed)
            return PieceResult::unparsed;
        wxXmlNode* const element = parsedListElement(piece, list);
        if (!element || !use(*element))
            return PieceResult::unexpected;
    }
    return PieceResult::done;
}

// Video first, then audio. Either may be null once its list was removed by a reset, so users of
// the vector check each entry.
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
    // Its destructor puts the tracks back on every way out, so the infile looks untouched to the
    // caller even after a failure.
    const CTracksTakenOut taken(lists);
    wxXmlDocument whole;
    // With the lists empty, this parse gives the frame: the infile's own attributes and the
    // elements of both lists, into which the pieces are hung below.
    if (!parsedInfileText(infile, whole))
        return PieceResult::unparsed;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        if (!lists[l])
            continue;
        wxXmlNode* const target = parsedListElement(whole, *lists[l]);
        // A list that prints children even without tracks would mix them with the moved ones, so
        // the caller falls back to parsing the whole text.
        if (!target || target->GetChildren())
            return PieceResult::unexpected;
        // Lives across the pieces of one list, so the first track of the second piece is linked
        // behind the last of the first.
        wxXmlNode* last = nullptr;
        const PieceResult result = eachTrackPiece(infile, *lists[l], taken.tracks(l), [&](wxXmlNode& from) {
            // The piece's tracks move over to the whole tree, in order.
            wxXmlNode* moved = from.GetChildren();
            // Cuts the nodes loose from the piece, whose document would otherwise delete them at
            // the end of this round.
            from.SetChildren(nullptr);
            if (!moved)
                return true;
            if (last)
                last->SetNext(moved);
            else
                target->SetChildren(moved);
            // Linking nodes does not change their parent pointers, which still name the piece's
            // element. The walk sets each one and ends with last at the end of the chain.
            for (; moved; moved = moved->GetNext()) {
                moved->SetParent(target);
                last = moved;
            }
            return true;
        });
        if (result != PieceResult::done)
            return result;
    }
    // Detached so that the document does not delete it. This is the only place where tree is set,
    // so it stays null for any other result.
    tree = whole.DetachRoot();
    return PieceResult::done;
}

wxXmlNode* infileAsToolkitTree(const kix::CInfile& infile)
{
    wxXmlNode* tree = nullptr;
    const PieceResult result = infileTreeInPieces(infile, tree);
    // After an unparsed piece the tree is still null and is returned as the failure. Only an
    // unexpected layout is worth a second try with the whole text. The caller owns the result.
    if (result != PieceResult::unexpected)
        return tree;
    wxXmlDocument whole;
    return parsedInfileText(infile, whole) ? whole.DetachRoot() : nullptr;
}

// True for an empty text too.
bool isXmlSpaceOnly(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// What an element holds that its printed text keeps once the toolkit's reader has read it: elements, and texts that
// are not white space alone. False for anything else (a comment), which no description holds.
bool keptChildren(const TiXmlElement& element, std::vector<const TiXmlNode*>& kept)
{
    // The collected pointers belong to the element's tree and hold only as long as it does. A
    // CDATA section is kept even when it is blank, unlike plain text.
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == TiXmlNode::TINYXML_ELEMENT) {
            kept.push_back(child);
        } else if (const TiXmlText* text = child->ToText()) {
            if (text->CDATA() || !isXmlSpaceOnly(text->ValueStr()))
                kept.push_back(child);
        } else {
            return false;
        }
    }
    return true;
}

// The description's element as the toolkit's printer prints the tree that the description's own text of it reads
// into, without that text or that tree; the printer fails where that text would not read back (bytes that are no
// UTF-8, characters XML cannot carry). spliced, when it gives bytes for an element, are printed after its children,
// as more of them.
void printDescriptionElement(const TiXmlElement& element, int indent, peru::CXmlBytesPrinter& printer,
                             const std::function<const std::string*(const TiXmlElement&)>& spliced)
{
    printer.markup("<");
    printer.utf8Text(element.ValueStr());
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        printer.markup(" ");
        printer.utf8Text(attribute->NameTStr());
        printer.markup("=\"");
        printer.utf8Escaped(attribute->ValueStr(), true);
        printer.markup("\"");
    }
    std::vector<const TiXmlNode*> children;
    if (!keptChildren(element, children)) {
        // The failure is kept in the printer, and callers ask failed() after printing; what was
        // printed so far is then of no use.
        printer.fail();
        return;
    }
    const std::string* more = spliced ? spliced(element) : nullptr;
    // Empty bytes count as none, so an element without children still closes itself with "/>"
    // instead of getting an end tag.
    if (more && more->empty())
        more = nullptr;
    if (children.empty() && !more) {
        printer.markup("/>");
        return;
    }
    printer.markup(">");
    // A negative step means no line breaks or indentation at all, so each call of indentation is
    // guarded by it.
    const int step = printer.indentStep();
    bool lastWasText = false;
    for (const TiXmlNode* child : children) {
        if (printer.failed())
            return;
        if (const TiXmlText* text = child->ToText()) {
            if (text->CDATA()) {
                printer.markup("<![CDATA[");
                printer.utf8Text(text->ValueStr());
                printer.markup("]]>");
            } else {
                printer.utf8Escaped(text->ValueStr(), false);
            }
            lastWasText = true;
            continue;
        }
        if (step >= 0)
            printer.indentation(indent + step);
        printDescriptionElement(*child->ToElement(), indent + step, printer, spliced);
        lastWasText = false;
    }
    if (more) {
        // Copied as they are, with no indentation added: the bytes must bring their own line
        // breaks and the indentation of a child.
        printer.bytes(std::string_view(*more));
        lastWasText = false;
    }
    // After a text the end tag follows at once, as in <a>text</a>; a line break there would become
    // part of the text when read back.
    if (step >= 0 && !lastWasText)
        printer.indentation(indent);
    printer.markup("</");
    printer.utf8Text(element.ValueStr());
    printer.markup(">");
}

// The node printed as printDescriptionElement prints it, under an element of that name.
void printDescriptionNode(const kix::IInfileXmlNode& node, const char* name, int indent,
                          peru::CXmlBytesPrinter& printer,
                          const std::function<const std::string*(const TiXmlElement&)>& spliced = {})
{
    // The node writes itself into a temporary TinyXML element first. This works for any node, at
    // the price of a tree that printPlainFilterTrack avoids.
    TiXmlElement element(name);
    node.write(element);
    printDescriptionElement(element, indent, printer, spliced);
}

// ` name="value"` as printDescriptionElement prints an attribute that value was set to.
void printDescriptionAttribute(peru::CXmlBytesPrinter& printer, const char* name, const std::string& value)
{
    printer.markup(" ");
    printer.utf8Text(name);
    printer.markup("=\"");
    printer.utf8Escaped(value, true);
    printer.markup("\"");
}

// A parameter whose element printDescriptionElement would print without a tree, as its write sets it: its type's
// name, then "name" and "value". False, with nothing printed, for a kind that writes more than those.
bool printPlainFilterParam(const kix::CFilterParam& param, peru::CXmlBytesPrinter& printer)
{
    // Compares the exact type, so a class derived from one of these, which may write itself
    // differently, is not printed as its base.
    const std::type_info& kind = typeid(param);
    std::string value;
    if (kind == typeid(kix::CBoolean)) {
        const auto& flag = static_cast<const kix::CBoolean&>(param);
        value = kix::xml::toCodePageBytes(flag.getValue() ? flag.getTrueText() : flag.getFalseText());
    } else if (kind == typeid(kix::CFloat)) {
        value = kix::xml::formatDouble(static_cast<const kix::CFloat&>(param).getValue());
    } else if (kind == typeid(kix::CInteger)) {
        value = std::to_string(static_cast<const kix::CInteger&>(param).getValue());
    } else if (kind == typeid(kix::CUri)) {
        value = kix::xml::toUTF8Bytes(static_cast<const kix::CUri&>(param).getValue());
    } else if (kind == typeid(kix::CString) && !static_cast<const kix::CString&>(param).getBase64()) {
        // A string marked as Base64 falls through to the refusal below, and its track goes the
        // long way through printDescriptionNode.
        value = kix::xml::toUTF8Bytes(static_cast<const kix::CString&>(param).getValue());
    } else {
        return false;
    }
    printer.markup("<");
    printer.utf8Text(param.getTypeName());
    printDescriptionAttribute(printer, "name", kix::xml::toCodePageBytes(param.getName()));
    printDescriptionAttribute(printer, "value", value);
    printer.markup("/>");
    return true;
}

// Whether the track is one printPlainFilterTrack prints: a plain filter of plain parameters, as the show's pictures
// and transitions are.
bool isPlainFilterTrack(const kix::CTrack& track)
{
    // A track without an item is not plain, since printPlainFilterTrack reads the item unchecked.
    // As with the parameters, the filter must be exactly a CFilter; CSubtitleFilter and
    // CCreditsFilter carry page data and are left to the general printer.
    const kix::CTrackItem* item = track.getItem().get();
    if (!item || typeid(*item) != typeid(kix::CFilter))
        return false;
    const auto& filter = static_cast<const kix::CFilter&>(*item);
    for (std::int32_t i = 0; i < filter.getParameterCount(); ++i) {
        const kix::CFilterParam& param = *filter.getParameterAt(i);
        const std::type_info& kind = typeid(param);
        // These kinds must match those of printPlainFilterParam. Its answer is ignored when a
        // track is printed, so a kind accepted only here would vanish from the output without an
        // error.
        if (kind != typeid(kix::CBoolean) && kind != typeid(kix::CFloat) && kind != typeid(kix::CInteger) &&
            kind != typeid(kix::CUri) &&
            !(kind == typeid(kix::CString) && !static_cast<const kix::CString&>(param).getBase64()))
            return false;
    }
    return true;
}

// The track printed as printDescriptionNode prints it, without making the tree its write makes: a long show's
// description has two such tracks for every picture, and their trees took most of the time of its save.
void printPlainFilterTrack(const kix::CTrack& track, int indent, peru::CXmlBytesPrinter& printer)
{
    // As CTrack::write sets them: geometry of 0.001 or less is not set.
    constexpr double kUnset = 0.001;
    const int step = printer.indentStep();
    printer.markup("<track");
    // Attributes come out in the order of these calls, so the order has to follow the one in which
    // the track's own write sets them. An x of 0.001 is left out and 0.002 is printed.
    printDescriptionAttribute(printer, "duration", kix::xml::formatDouble(track.getDuration()));
    if (track.getX() > kUnset)
        printDescriptionAttribute(printer, "x", kix::xml::formatDouble(track.getX()));
    if (track.getY() > kUnset)
        printDescriptionAttribute(printer, "y", kix::xml::formatDouble(track.getY()));
    if (track.getWidth() > kUnset)
        printDescriptionAttribute(printer, "width", kix::xml::formatDouble(track.getWidth()));
    if (track.getHeight() > kUnset)
        printDescriptionAttribute(printer, "height", kix::xml::formatDouble(track.getHeight()));
    printDescriptionAttribute(printer, "start", kix::xml::formatDouble(track.getStart()));
    printDescriptionAttribute(printer, "index", std::to_string(track.getIndex()));
    printDescriptionAttribute(printer, "enabled", track.isEnabled() ? "1" : "0");
    printer.markup(">");
    if (step >= 0)
        printer.indentation(indent + step);
    // The cast is unchecked and holds only for a track that isPlainFilterTrack has accepted.
    const auto& filter = static_cast<const kix::CFilter&>(*track.getItem());
    // The filter sits one step inside the track and its parameters two: with indent 4 and step 1
    // they start at 4, 5 and 6.
    const int inner = indent + step;
    printer.markup("<filter");
    if (const peru::String id = filter.getId(); !id.isEmpty())
        printDescriptionAttribute(printer, "id", kix::xml::toUTF8Bytes(id));
    printDescriptionAttribute(printer, "duration", kix::xml::formatDouble(filter.getDuration()));
    printDescriptionAttribute(printer, "src", kix::xml::toUTF8Bytes(filter.getSrc()));
    // Closes itself without parameters, as printDescriptionElement does for an element without
    // children.
    if (filter.getParameterCount() == 0) {
        printer.markup("/>");
    } else {
        printer.markup(">");
        for (std::int32_t i = 0; i < filter.getParameterCount() && !printer.failed(); ++i) {
            if (step >= 0)
                printer.indentation(inner + step);
            printPlainFilterParam(*filter.getParameterAt(i), printer);
        }
        if (step >= 0)
            printer.indentation(inner);
        printer.markup("</filter>");
    }
    if (step >= 0)
        printer.indentation(indent);
    printer.markup("</track>");
}

} // namespace

wxString getPluginSourcePath(const CPluginItem& descriptor)
{
    const IHost& host = writerHost();
    const bool isFilter = dynamic_cast<const CFilterItem*>(&descriptor) != nullptr;
    const wxFileName folder = isFilter ? host.getFilterFolder() : host.getAnimationsFolder();
    wxFileName source = descriptor.getSourceFile();
    // Makes the path relative to the folder of the item's kind. A source on another volume cannot
    // be made relative and keeps its full path.
    source.MakeRelativeTo(folder.GetPath());
    return toBackslashPath(source.GetFullPath());
}

peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse)
{
    const peru::P<IPluginCatalogue> catalogue = writerHost().getPluginCatalogue();
    const peru::P<CPluginItem> item = catalogue ? catalogue->getDedicatedDescriptor(specialUse) : nullptr;
    // A missing catalogue and an unknown use end in the same error, so the result is never null.
    if (!item)
        throw CError(3, wxString::Format("no descriptor of special use %d", int(specialUse)));
    return item;
}

wxString makeGraphicDocumentPageText(graphics::CGraphicDocument& document, bool withoutPictures)
{
    wxXmlDocument xml;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument");
    // The document owns root from here on and frees it; SaveXml only fills it.
    xml.SetRoot(root);
    const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    store->SetUseFiles(true);
    store->SetLeaveOutPictures(withoutPictures);
    document.SaveXml(root, store.get());
    wxMemoryOutputStream out;
    // The page goes through memory as a complete XML document, declaration included, and is read
    // back as text for the filter's plugin data.
    xml.Save(out, 1);
    wxMemoryInputStream in(out);
    wxString text;
    wxutil::readStreamToString(in, text);
    return text;
}

wxString descriptionBytesToWxString(const std::string& bytes)
{
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. Latin-1 gives every byte
    // a character, so the second try cannot fail: a lone byte 0xE9 becomes é.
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

const CKestrelWriterBase::Resolved& CKestrelWriterBase::resolved(const CPluginItem& descriptor)
{
    // Looked up by the descriptor's address. The entry holds a reference to the descriptor, so the
    // address cannot pass to another one while the cache lives.
    const auto known = m_resolved.find(&descriptor);
    if (known != m_resolved.end())
        return known->second;
    Resolved made;
    made.descriptor = peru::P<CPluginItem>(const_cast<CPluginItem*>(&descriptor));
    made.source = tracklistWriterText(getPluginSourcePath(descriptor));
    // May be null; writeTransition checks before using it.
    made.defaults = descriptor.createDefaultParams();
    return m_resolved.emplace(&descriptor, std::move(made)).first->second;
}

peru::String CKestrelWriterBase::sourceOf(const CPluginItem& descriptor)
{
    return resolved(descriptor).source;
}

peru::P<CPluginItem> CKestrelWriterBase::dedicatedDescriptor(std::int32_t specialUse)
{
    const auto known = m_dedicated.find(specialUse);
    // Stored only when the lookup succeeds. If it throws, nothing is kept and the next call tries
    // again.
    if (known == m_dedicated.end())
        return m_dedicated.emplace(specialUse, getDedicatedDescriptor(specialUse)).first->second;
    // A null entry is the mark resolveProgramValues leaves for a descriptor it could not get. The
    // error is raised here, when the writing really needs it.
    if (!known->second)
        throw CError(3, wxString::Format("no descriptor of special use %d", int(specialUse)));
    return known->second;
}

// Called only for its effect on the cache: the later write of this descriptor finds its source and
// defaults ready.
void CKestrelWriterBase::resolveDescriptor(const CPluginItem& descriptor)
{
    resolved(descriptor);
}

void CKestrelWriterBase::resolveProgramValues()
{
    const IHost* host = getHost();
    // Without a host the writing fails as it comes, as it would have.
    if (!host)
        return;
    // 100, 101 and 102 are the uses that addFade, writeSubtitle and addSpecialFilterTrack ask for.
    for (const std::int32_t use : {2, 3, 100, 101, 102}) {
        try {
            if (const peru::P<CPluginItem> descriptor = dedicatedDescriptor(use))
                resolved(*descriptor);
        } catch (const CError&) {
            // One missing descriptor must not stop the others, and a show that never uses it must
            // still be written, so the failure is only noted.
            m_dedicated[use] = nullptr;
        }
    }
    m_skinFolder = host->getSkinFolder();
    m_aspectRatioValue = host->getAspectRatioValue();
    // Set last, once the folder and the aspect ratio are in place. From then on writeCredits takes
    // both from the members instead of asking the host.
    m_programValuesResolved = true;
}

void CKestrelWriterBase::prepareTitlePage(std::int32_t order, graphics::CGraphicDocument& document)
{
    // Kept under the title's order, where writeSubtitle looks before it turns a document into text
    // itself. Preparing the same order again replaces the page.
    m_titlePages[order] = tracklistWriterText(makeGraphicDocumentPageText(document, m_picturesElsewhere));
}

void CKestrelWriterBase::movePreparedTitle(std::int32_t from, std::int32_t to)
{
    movePreparedTitleOrder(m_titlePages, from, to);
}

peru::String CKestrelWriterBase::creditsPageText(peru::P<graphics::CGraphicDocument> page, double aspectRatio)
{
    // An empty text instead of a skipped page keeps the number and the positions of the pages.
    if (!page)
        return peru::String("");
    if (!page->HasContentBox()) {
        // Every page is one screen 100 units wide. A scrolling page is kept without that box; painted without it,
        // its text alone would be stretched to the whole screen.
        const peru::P<graphics::CGraphicContainer> copy = page->Clone();
        // Works on the clone, because setting the box on the caller's page would change the user's
        // credits.
        page = peru::P<graphics::CGraphicDocument>(static_cast<graphics::CGraphicDocument*>(copy.get()));
        // The height follows from the width of 100: an aspect of 16:9 gives 56.25 and 4:3 gives
        // 75.
        page->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 100.0, 100.0 / aspectRatio));
    }
    return tracklistWriterText(makeGraphicDocumentPageText(*page, m_picturesElsewhere));
}

void CKestrelWriterBase::prepareCreditsPages(const CCreditsWizardResult* key, const CCreditsWizardResult& credits)
{
    const IHost* host = getHost();
    const double aspect = host ? host->getAspectRatioValue() : 16.0 / 9.0;
    // The key must be the very object later given to writeCredits, which looks the pages up by its
    // address; credits may be another object with the same content. Preparing again replaces the
    // earlier pages.
    std::vector<peru::String>& pages = m_creditsPages[key];
    pages.clear();
    for (std::int32_t i = 0; i < credits.getPageCount(); ++i)
        pages.push_back(creditsPageText(credits.getPage(i), aspect));
}

void CKestrelWriterBase::streamVideoTracks(int trackIndent, int indentStep, const wxString& eol)
{
    // An indent of 0 or more makes addVideoTrack print each further track at once instead of
    // adding it to the list. Such tracks reach only printInfileElement and printStreamedInfile,
    // since the other outputs read the list. The indent should be that of a track inside the
    // printed infile, two steps below it.
    m_streamIndent = trackIndent;
    m_streamStep = indentStep;
    m_streamEol = eol;
}

void CKestrelWriterBase::extendCurrentTime(double end)
{
    // Only ever moves forward: after an end of 12, an item ending at 9 leaves it at 12.
    m_currentTime = std::max(m_currentTime, end);
}

void CKestrelWriterBase::addVideoTrack(std::int32_t index, double start, double duration,
                                       const peru::P<kix::CTrackItem>& item)
{
    const peru::P<kix::CVideoTracklist> list = m_infile->getVideoTracklist();
    // After resetVideoTracklist(true) there is no list, and video tracks are dropped without an
    // error, streamed ones included.
    if (!list)
        return;
    const peru::P<kix::CTrack> track = kix::CTrack::create(index, start, duration);
    track->setItem(item);
    if (m_streamIndent < 0) {
        list->addTrack(track);
        return;
    }
    // The track is printed and released on return, so a long show does not hold all its tracks in
    // memory.
    printStreamedTrack(*track, m_streamIndent, m_streamStep, m_streamEol);
}

void CKestrelWriterBase::printStreamedTrack(const kix::CTrack& track, int indent, int indentStep, const wxString& eol)
{
    // One track that cannot be printed spoils the whole stream, so nothing more is collected after
    // it.
    if (m_streamBroken)
        return;
    constexpr std::size_t kStreamPiece = std::size_t(4) << 20;
    // A new piece begins once the last has reached 4 MiB, so a track is never split. The reserve
    // adds a sixteenth, 256 KiB, for the track that crosses the limit; text already written then
    // rarely has to be copied to grow.
    if (m_streamed.empty() || m_streamed.back().size() >= kStreamPiece) {
        m_streamed.emplace_back();
        m_streamed.back().reserve(kStreamPiece + (kStreamPiece >> 4));
    }
    std::string& piece = m_streamed.back();
    const std::size_t before = piece.size();
    peru::CXmlBytesPrinter printer(piece, indentStep, eol);
    printer.setXmlCharactersOnly(true);
    if (indentStep >= 0)
        printer.indentation(indent);
    // Both ways have to give the same bytes; the first merely skips the temporary tree.
    if (isPlainFilterTrack(track))
        printPlainFilterTrack(track, indent, printer);
    else
        printDescriptionNode(track, "track", indent, printer);
    if (printer.failed()) {
        m_streamBroken = true;
        // Swapping with an empty vector gives the memory back, which clear would not promise. The
        // reference to the piece is dead after this, hence the immediate return.
        std::vector<std::string>().swap(m_streamed);
        m_streamedBytes = 0;
        return;
    }
    m_streamedBytes += piece.size() - before;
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
    // Remembered so that getXml can set the fade-out of the final track.
    m_lastAudio = item;
}

void CKestrelWriterBase::writeTransition(const peru::P<CPluginItem>& transition, double start, double duration, bool,
                                         bool, std::int32_t index)
{
    // A transition with almost no length leaves no track. The end of the show is not moved here
    // either; only the item's own track is added.
    if (!transition || isNearlyEqual(duration, 0.0))
        return;
    const Resolved& descriptor = resolved(*transition);
    const peru::P<kix::CFilter> filter = kix::CFilter::create(duration, descriptor.source);
    // The descriptor's default parameters are used, as the call brings no settings of its own.
    if (descriptor.defaults)
        descriptor.defaults->addToInfileParams(*filter);
    addVideoTrack(index, start, duration, filter);
}

void CKestrelWriterBase::writeMusic(const wxFileName& file, double duration)
{
    // Only collected. The tracks are laid out in buildAudioTracklist, when the length of the show
    // is known.
    m_music.push_back({file, duration});
}

void CKestrelWriterBase::writeSubtitle(std::int32_t, const peru::P<graphics::CGraphicDocument>& document, double start,
                                       double duration, double fadeDuration, std::int32_t order)
{
    // Each subtitle takes three indexes: n for the text, n + 1 for both fades and n + 2 for the
    // special filter. From 5 it uses 5, 6 and 7 and leaves the counter at 8; without a fade, 6
    // stays empty.
    const std::int32_t n = m_overlayTrackCounter;
    const peru::P<kix::CSubtitleFilter> filter = kix::CSubtitleFilter::create(duration);
    filter->setSrc(sourceOf(*dedicatedDescriptor(101)));
    // A page prepared under this order wins over the document passed in. With neither, the filter
    // is written without page data.
    if (const auto page = m_titlePages.find(order); page != m_titlePages.end())
        filter->setPluginData(page->second);
    else if (document)
        filter->setPluginData(tracklistWriterText(makeGraphicDocumentPageText(*document, m_picturesElsewhere)));
    addVideoTrack(n, start, duration, filter);
    m_overlayTrackCounter = n + 1;
    if (fadeDuration > 0) {
        addAlphaFadeTrack(true, start, fadeDuration);
        // The fade-out ends with the subtitle: start 10, duration 5 and fade 1 give a fade-in from
        // 10 to 11 and a fade-out from 14 to 15.
        addAlphaFadeTrack(false, start + duration - fadeDuration, fadeDuration);
    }
    m_overlayTrackCounter = n + 2;
    addSpecialFilterTrack(start, duration);
    m_overlayTrackCounter = n + 3;
}

void CKestrelWriterBase::writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration)
{
    // Done before the null check, so missing credits still count towards the length of the show.
    extendCurrentTime(start + duration);
    if (!credits)
        return;
    const peru::P<kix::CCreditsFilter> filter = kix::CCreditsFilter::create(duration);
    const std::int32_t background = credits->getBackgroundType();
    CExtraParamsImpl params;
    params.add(CExtraParamsURIValue::create(u"skinpath",
                                            m_programValuesResolved ? m_skinFolder : writerHost().getSkinFolder()));
    params.add(CExtraParamsStringValue::createFromWxString(u"backgroundtype",
                                                           CCreditsWizardResult::backgroundTypeToString(background)));
    params.add(CExtraParamsStringValue::createFromWxString(
        u"type", CCreditsWizardResult::creditsTypeToString(credits->getType())));
    params.add(CExtraParamsStringValue::createFromWxString(
        u"color", credits->getBackgroundColour().GetAsString(wxC2S_HTML_SYNTAX)));
    if (background == CCreditsWizardResult::bt_image)
        params.add(CExtraParamsURIValue::create(u"imagepath", credits->getBackgroundImage()));
    params.addToInfileParams(*filter);
    // Pages made by prepareCreditsPages are taken as they are; otherwise each page is turned into
    // text now.
    if (const auto prepared = m_creditsPages.find(credits.get()); prepared != m_creditsPages.end()) {
        for (const peru::String& page : prepared->second)
            filter->addPluginData(page);
    } else {
        const IHost* host = m_programValuesResolved ? nullptr : getHost();
        // The stored ratio serves once the program values are resolved, and also when there is no
        // host to ask.
        const double aspect = host ? host->getAspectRatioValue() : m_aspectRatioValue;
        for (std::int32_t i = 0; i < credits->getPageCount(); ++i)
            filter->addPluginData(creditsPageText(credits->getPage(i), aspect));
    }
    addVideoTrack(kCreditsTrack, start, duration, filter);
    // Transparent credits get the special filter and no fades. Others fade only if asked to and if
    // they stand at the beginning or the end of the show.
    if (background == CCreditsWizardResult::bt_transparent) {
        addSpecialFilterTrack(start, duration);
    } else if (credits->getFadeInOut() && (credits->getPosition() == CCreditsWizardResult::cp_begin ||
                                           credits->getPosition() == CCreditsWizardResult::cp_end)) {
        // Both fades last one second: credits from 20 to 28 fade out from 27 to 28 and in from 20
        // to 21. They share the current overlay index, which is not moved on here.
        addFadeTrack(false, start + duration - 1.0, 1.0);
        addFadeTrack(true, start, 1.0);
    }
}

void CKestrelWriterBase::addFade(bool fadeIn, bool alpha, double start, double duration)
{
    // Checked before the descriptor is looked up, since that can throw and would be in vain
    // without a list.
    if (!m_infile->getVideoTracklist())
        return;
    const peru::P<kix::CFilter> filter = kix::CFilter::create(duration, sourceOf(*dedicatedDescriptor(100)));
    // Both flags are passed as the words "true" and "false" in string parameters, not as CBoolean
    // parameters.
    filter->addStringParameter("fadein", fadeIn ? "true" : "false");
    filter->addStringParameter("alphafade", alpha ? "true" : "false");
    // Uses the counter as it stands; the caller sets it to the wanted index beforehand.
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
    const peru::P<kix::CFilter> filter = kix::CFilter::create(duration, sourceOf(*dedicatedDescriptor(102)));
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
    // The remembered track is no longer in any list, so getXml must not touch it.
    m_lastAudio = nullptr;
}

void CKestrelWriterBase::buildAudioTracklist()
{
    const peru::P<kix::CAudioTracklist> list = m_infile->getAudioTracklist();
    if (!list)
        return;
    // Besides leaving out very short pieces, this guarantees that every entry takes more than a
    // second off the rest, so the loop below must end.
    std::erase_if(m_music, [](const MusicEntry& entry) { return entry.duration <= kTracklistWriterShortestMusic; });
    if (m_music.empty()) {
        // Silence as long as the show, and only if the writer asks for it; otherwise a show
        // without music gets no audio track here.
        if (m_silenceFallback)
            addAudioTrack(0, 0.0, m_currentTime, kix::CSilentAudio::create(m_currentTime));
        return;
    }
    // Laid out afresh on each call, so that asking for the output twice does not double the music.
    list->clearTracks();
    m_lastAudio = nullptr;
    double rest = m_currentTime;
    double position = 0.0;
    std::int32_t index = 0;
    // The music repeats from its first entry until the show is filled. Entries of 60 and 40
    // seconds in a show of 130 give 0 to 60, 60 to 100, and the first again from 100 to 130.
    for (std::size_t next = 0; rest > 0; next = (next + 1) % m_music.size()) {
        const MusicEntry& entry = m_music[next];
        // Cuts the last track to what is left, so the audio ends exactly with the show.
        const double length = std::min(entry.duration, rest);
        const peru::P<kix::CAudio> audio =
            kix::CAudio::create(0.0, length, tracklistWriterText(peru::pathToURIWxString(entry.file.GetFullPath())));
        audio->setFadeIn(1.0);
        audio->setFadeOut(1.0);
        addAudioTrack(index, position, length, audio);
        position += length;
        ++index;
        // Takes off the full length, not the cut one: in the example the rest goes 130, 70, 30 and
        // then -30, which ends the loop.
        rest -= entry.duration;
    }
}

void CKestrelWriterBase::prepareTracklists()
{
    // Runs once all items are written, because the audio is fitted to m_currentTime and both lists
    // then get that same duration.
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
    // The caller owns the tree; null means that the description's text did not parse.
    return infileAsToolkitTree(*m_infile);
}

bool CKestrelWriterBase::printInfileElement(int indent, peru::CXmlBytesPrinter& printer)
{
    std::string head, tail;
    // The description goes into separate buffers first, so on failure nothing has reached the
    // caller's printer and another way can still be tried.
    if (!printStreamedInfile(indent, printer.indentStep(), printer.eol(), head, tail))
        return false;
    printer.bytes(head);
    for (const std::string& piece : m_streamed)
        printer.bytes(piece);
    printer.bytes(tail);
    return true;
}

bool CKestrelWriterBase::printStreamedInfile(int indent, int indentStep, const wxString& eol, std::string& head,
                                             std::string& tail)
{
    beforeOutput();
    prepareTracklists();
    const peru::P<kix::CVideoTracklist> video = m_infile->getVideoTracklist();
    // Outlives the printing below: the list must stay empty while the infile is printed around the
    // tracks. It refills the list at every return.
    std::optional<CTracksTakenOut> taken;
    if (m_streamIndent < 0 && video) {
        // The list's tracks printed one by one as a stream prints them: a long show's description is never one tree.
        taken.emplace(std::vector<peru::P<kix::CTracklist>>{video});
        // Drops what an earlier call printed; otherwise the tracks would come out twice, perhaps
        // with another indentation.
        std::vector<std::string>().swap(m_streamed);
        m_streamedBytes = 0;
        m_streamBroken = false;
        for (const peru::P<kix::CTrack>& track : taken->tracks(0))
            printStreamedTrack(*track, indent + 2 * indentStep, indentStep, eol);
    }
    if (m_streamBroken)
        return false;
    std::string printed;
    peru::CXmlBytesPrinter printer(printed, indentStep, eol);
    printer.setXmlCharactersOnly(true);
    // The streamed tracks stand in the video list, printed where its last child would end.
    static const std::string kMark(1, '\0');
    printDescriptionNode(*m_infile, "infile", indent, printer, [&](const TiXmlElement& element) -> const std::string* {
        // Without streamed bytes no mark is given, and an empty list then prints as it would by
        // itself.
        return video && m_streamedBytes > 0 && element.ValueStr() == video->getTypeName() ? &kMark : nullptr;
    });
    if (printer.failed())
        return false;
    const std::size_t at = printed.find('\0');
    // Without a mark the whole text is the head. That is right only if there were no streamed
    // tracks; if some exist but the list is gone, they have no place and the call fails.
    if (at == std::string::npos) {
        head.swap(printed);
        tail.clear();
        return m_streamedBytes == 0;
    }
    head.assign(printed, 0, at);
    // Starts one past the mark, so the null character appears in neither part.
    tail.assign(printed, at + 1, std::string::npos);
    return true;
}

wxXmlNode* CKestrelWriterBase::preparedInfileElement() const
{
    // Takes the infile as it stands: prepareTracklists must have run before, or the music and the
    // list durations are not in it yet.
    return infileAsToolkitTree(*m_infile);
}

wxString CKestrelWriterBase::getXml()
{
    beforeOutput();
    prepareTracklists();
    // Null when no audio track was added since the last reset, for instance in a show without
    // music and without silence.
    if (m_lastAudio)
        m_lastAudio->setFadeOut(1.0);

    const peru::P<brm::discmenuxml::CContent> content = brm::discmenuxml::CContent::create();
    const peru::P<brm::discmenuxml::CDisplaySettings> display = content->getDisplaySettings();
    const IHost& host = writerHost();
    // Modes other than 0 and 1 keep what the display settings were created with, and the same goes
    // for the two switches below.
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
    // The two sides count differently here: the host's 1 becomes 0 and its 2 becomes 1.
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

// The project file's clip and picture entries.
#include "render/writers/xml_writer.h"

#include <optional>
#include <string>
#include <utility>

#include <wx/mstream.h>

#include "framework/core/error/app_error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/core/toolkit/xml_print.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "render/description/node_text.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/extra_params.h"
#include "render/model/kenburns_params.h"
#include "render/model/plugin_items.h"

namespace med {

namespace {

// Appends through AddChild, which walks the siblings to find the end. That suits short lists;
// entry lists that grow long go through CXmlWriter::append, which remembers the end.
wxXmlNode* xmlWriterAppendElement(wxXmlNode* parent, const char* name)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(element);
    return element;
}

// Where the description stands: under "kestrel-xml", under the root.
constexpr int kEmbeddedIndent = 2;
// A streamed project goes to its output in pieces of about this size.
constexpr std::size_t kStreamPiece = std::size_t(1) << 20;

} // namespace

// The shift turns bytes into whole megabytes, rounded down: a limit of 268435456 bytes is told as
// 256 MB.
CProjectTooLarge::CProjectTooLarge(std::uint64_t maxBytes)
    : CError(16, wxString::Format("the project would be larger than %d MB, and the program opens no larger one",
                                  int(maxBytes >> 20)))
{}

// Makes the root and its four lists at once. The document owns them, so the member pointers stay
// good as long as it does. The order counts: "tracks" must stay the first child, since
// finishStream prints the rest of the project by walking on from m_tracks->GetNext().
CXmlWriter::CXmlWriter(bool slideshow, std::int32_t version) : m_version(version)
{
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "movieeditor");
    root->AddAttribute("slideshow", slideshow ? "true" : "false");
    root->AddAttribute("version", wxString::Format("%d", int(version)));
    m_document.SetRoot(root);
    m_tracks = xmlWriterAppendElement(root, "tracks");
    m_settings = xmlWriterAppendElement(root, "settings");
    m_musicItems = xmlWriterAppendElement(root, "musicitems");
    m_subtitles = xmlWriterAppendElement(root, "subtitles");
}

// Takes ownership of child. While the project is streamed, a child of m_tracks is printed and
// deleted on the spot and null comes back, so an entry must have all its attributes and children
// before it is passed here. The other lists stay in the tree even then, until finishStream prints
// them.
wxXmlNode* CXmlWriter::append(wxXmlNode* parent, wxXmlNode* child)
{
    if (m_out && parent == m_tracks) {
        streamTrack(child);
        return nullptr;
    }
    // The last child of each parent is remembered, so that adding a long run of entries doesn't
    // walk the whole list each time. A parent seen for the first time gets a null here and starts
    // from its first child.
    wxXmlNode*& last = m_lastChildren[parent];
    if (!last)
        last = parent->GetChildren();
    // Catches up with siblings that were added behind the remembered one by another way than
    // append.
    while (last && last->GetNext())
        last = last->GetNext();
    if (last)
        parent->InsertChildAfter(child, last);
    else
        parent->AddChild(child);
    last = child;
    return child;
}

// The element comes back still empty, for the caller to fill. That works for settings, music and
// subtitles; under m_tracks a streamed project would have printed it empty already and returned
// null, so track entries are built first and then given to append.
wxXmlNode* CXmlWriter::appendElement(wxXmlNode* parent, const char* name)
{
    return append(parent, new wxXmlNode(wxXML_ELEMENT_NODE, name));
}

// m_embedded is set here only if the tree never went into the document: appendClosingElements
// clears the pointer once the document owns the node, which keeps it from being deleted twice.
CXmlWriter::~CXmlWriter()
{
    delete m_embedded;
}

peru::P<CXmlWriter> CXmlWriter::create(bool slideshow, std::int32_t version)
{
    return peru::adoptPtr(new CXmlWriter(slideshow, version));
}

void CXmlWriter::writeSetting(const wxString& key, const wxString& value)
{
    wxXmlNode* setting = appendElement(m_settings, "setting");
    setting->AddAttribute("key", key);
    setting->AddAttribute("value", value);
}

// The count is written beside the items; an empty array gives a count of 0 and no item elements.
void CXmlWriter::writeListSetting(const wxString& key, const wxArrayString& values)
{
    wxXmlNode* setting = appendElement(m_settings, "setting");
    setting->AddAttribute("key", key);
    setting->AddAttribute("count", wxString::Format("%d", int(values.size())));
    for (const wxString& value : values)
        xmlWriterAppendElement(setting, "item")->AddAttribute("value", value);
}

// Takes ownership of root and deletes the tree held before. A writer set as the source is dropped,
// so that the tree and the source are never both in force.
void CXmlWriter::setEmbeddedRenderDescription(wxXmlNode* root)
{
    m_embeddedSource = nullptr;
    // Giving the same tree again must not delete it and then keep the dangling pointer.
    if (root == m_embedded)
        return;
    delete m_embedded;
    m_embedded = root;
}

// The cast picks the overload for trees, which deletes a held tree and clears m_embeddedSource;
// the new source therefore has to be set after that call. For a streamed project this must come
// before streamTo, which tells the source to stream its video tracks.
void CXmlWriter::setEmbeddedRenderDescription(const peru::P<CKestrelWriterBase>& render)
{
    setEmbeddedRenderDescription(static_cast<wxXmlNode*>(nullptr));
    m_embeddedSource = render;
}

// A transition that is skipped returns before takeNextIndex, so it uses up no index. The streamed
// branch and the element branch must keep the same attributes in the same order, or a project
// would differ by the way it was printed.
void CXmlWriter::writeTransition(const peru::P<CPluginItem>& transition, double, double duration, bool autoResizable,
                                 bool manual, std::int32_t)
{
    // Files of version 1 know no transition entries.
    if (m_version < 2 || !transition)
        return;
    if (m_out) {
        // Printed as the element below prints, without making it: a long show has one between every two pictures.
        peru::CXmlBytesPrinter& printer = beginStreamedTrack();
        printer.markup("<transition");
        printer.attribute("name", transition->getName());
        printer.asciiAttribute("duration", wxutil::formatDoubleBytes(duration));
        printer.asciiAttribute("index", std::to_string(takeNextIndex()));
        printer.asciiAttribute("autoresizable", autoResizable ? "true" : "false");
        printer.asciiAttribute("manualtransition", manual ? "true" : "false");
        printer.markup("/>");
        endStreamedTrack();
        return;
    }
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "transition");
    element->AddAttribute("name", transition->getName());
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    element->AddAttribute("autoresizable", autoResizable ? "true" : "false");
    element->AddAttribute("manualtransition", manual ? "true" : "false");
    append(m_tracks, element);
}

// Takes its index from the same takeNextIndex as the track entries, so the order of the write
// calls matters across both lists. The entry stays in the tree while tracks are streamed.
void CXmlWriter::writeMusic(const wxFileName& file, double duration)
{
    wxXmlNode* element = appendElement(m_musicItems, "music");
    element->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
}

// Uses the page prepareTitle stored under this order, if there is one, and then reads nothing of
// the document. Otherwise the document is saved here; a null document leaves an empty
// "documentdata".
void CXmlWriter::writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document,
                               double start, double duration, double fadeDuration, std::int32_t order)
{
    wxXmlNode* element = appendElement(m_subtitles, "subtitle");
    element->AddAttribute("fromposition", wxutil::formatDouble(start));
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("fadeduration", wxutil::formatDouble(fadeDuration));
    element->AddAttribute("specialuse", wxString::Format("%d", int(specialUse)));
    element->AddAttribute("order", wxString::Format("%d", int(order)));
    if (const auto prepared = m_preparedTitles.find(order); prepared != m_preparedTitles.end() && prepared->second) {
        // The tree takes over the prepared node and the map entry stays behind holding null, which
        // is why the test above looks at the pointer as well as at the entry.
        element->AddChild(prepared->second.release());
        return;
    }
    wxXmlNode* data = xmlWriterAppendElement(element, "documentdata");
    if (document) {
        const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        document->SaveXml(data, store.get());
    }
}

// Finds prepared credits by the address of the object, else asks the credits to write themselves.
// The element goes to append last, because a streamed project prints and deletes it there.
void CXmlWriter::writeCredits(const peru::P<CCreditsWizardResult>& credits, double, double duration)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "credits");
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    if (const auto prepared = m_preparedCredits.find(credits.get()); prepared != m_preparedCredits.end()) {
        // The prepared element's attributes follow the index, and its children move over.
        for (const wxXmlAttribute* attribute = prepared->second->GetAttributes(); attribute;
             attribute = attribute->GetNext())
            element->AddAttribute(attribute->GetName(), attribute->GetValue());
        // The children are taken from the prepared element before they are hung under the new one;
        // otherwise both would own them and delete them. SetChildren moves just the pointer to the
        // first child, so each child's parent is set by hand.
        wxXmlNode* child = prepared->second->GetChildren();
        prepared->second->SetChildren(nullptr);
        element->SetChildren(child);
        for (; child; child = child->GetNext())
            child->SetParent(element);
    } else if (credits) {
        credits->writeXml(element);
    }
    // The length is the show's item's: the credits' own may be one the show has since changed.
    for (wxXmlAttribute* attribute = element->GetAttributes(); attribute; attribute = attribute->GetNext())
        if (attribute->GetName() == "duration")
            attribute->SetValue(CCreditsWizardResult::formatDuration(duration));
    append(m_tracks, element);
}

// Saves the document now, so that writeSubtitle can later do without it. Preparing the same order
// again replaces the page stored before.
void CXmlWriter::prepareTitle(std::int32_t order, graphics::CGraphicDocument& document)
{
    auto data = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "documentdata");
    const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    document.SaveXml(data.get(), store.get());
    m_preparedTitles[order] = std::move(data);
}

// The key is just an address to find the element by and is not read here; the content comes from
// credits. writeCredits must be given the object at that same address.
void CXmlWriter::prepareCredits(const CCreditsWizardResult* key, const CCreditsWizardResult& credits)
{
    auto element = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "credits");
    credits.writeXml(element.get());
    m_preparedCredits[key] = std::move(element);
}

// From here on track entries are printed into m_pending and passed on to out in pieces, until
// finishStream ends the project. The address of out is kept, so it must live until then. The calls
// go in this order: the embedded source, streamTo, the entries, finishStream.
void CXmlWriter::streamTo(IXmlBytesOut& out, std::uint64_t maxBytes)
{
    if (m_out || m_finished)
        throw CError(16, wxS("The project is already being printed"));
    // Items written before would stand in the tree, where no stream prints them.
    if (m_tracks->GetChildren())
        throw CError(16, wxS("The project's tracks were written before it was streamed"));
    m_out = &out;
    m_maxBytes = maxBytes;
    // The printer works on m_pending for the whole stream, while flushStream empties that same
    // string after each piece.
    m_streamPrinter = std::make_unique<peru::CXmlBytesPrinter>(m_pending, 1, m_document.GetEOL());
    m_streamPrinter->setXmlCharactersOnly(true);
    peru::CXmlBytesPrinter& printer = *m_streamPrinter;
    printer.text(wxS("<?xml version=\"") + m_document.GetVersion() + wxS("\" encoding=\"") +
                 m_document.GetFileEncoding() + wxS("\"?>") + m_document.GetEOL());
    printer.openTag(*m_document.GetRoot());
    printer.markup(">");
    printer.indentation(1);
    // Closed by the first entry or by finishStream, when there is none.
    printer.openTag(*m_tracks);
    if (printer.failed())
        failStream();
    // The tracks of the description stand at indentation 4: "kestrel-xml" is at 1, "infile" at 2,
    // its track list at 3.
    if (m_embeddedSource)
        m_embeddedSource->streamVideoTracks(kEmbeddedIndent + 2, 1, m_document.GetEOL());
}

void CXmlWriter::failStream()
{
    throw CError(16, wxS("The project holds a character that cannot be written into a project file"));
}

// Takes ownership of the entry, which is freed even when printing throws. The depth of 2 given to
// node must match the indentation beginStreamedTrack printed.
void CXmlWriter::streamTrack(wxXmlNode* entry)
{
    const std::unique_ptr<wxXmlNode> owned(entry);
    beginStreamedTrack().node(*entry, 2);
    endStreamedTrack();
}

// The first entry closes the start tag of "tracks" that streamTo left open. Each call must be
// paired with endStreamedTrack, which checks the printer and passes the bytes on.
peru::CXmlBytesPrinter& CXmlWriter::beginStreamedTrack()
{
    peru::CXmlBytesPrinter& printer = *m_streamPrinter;
    if (m_streamedTracks++ == 0)
        printer.markup(">");
    printer.indentation(2);
    return printer;
}

// The printer only remembers a failure, so it is asked before flushing: bytes of an entry that
// failed don't reach the output.
void CXmlWriter::endStreamedTrack()
{
    if (m_streamPrinter->failed())
        failStream();
    flushStream(false);
}

// The limit is checked on each call, counting what still waits in m_pending, so a project that
// grows too large stops at the entry that passes the limit. Without all, fewer than 1048576
// waiting bytes are kept back: 600000 stay, 1100000 are written.
void CXmlWriter::flushStream(bool all)
{
    if (m_out->written() + m_pending.size() > m_maxBytes)
        throw CProjectTooLarge(m_maxBytes);
    if (!all && m_pending.size() < kStreamPiece)
        return;
    m_out->write(m_pending);
    m_pending.clear();
}

// Closes the tracks, prints the rest of the tree behind them and puts the render description in if
// it fits. Returns whether the description went in; false still means a complete project.
bool CXmlWriter::finishStream()
{
    if (!m_out || m_finished)
        throw CError(16, wxS("The project is not being printed"));
    peru::CXmlBytesPrinter& printer = *m_streamPrinter;
    if (m_streamedTracks == 0) {
        printer.markup("/>");
    } else {
        printer.indentation(1);
        printer.closeTag(*m_tracks);
    }
    // The description stands apart while the rest is printed.
    const peru::P<CKestrelWriterBase> description = m_embeddedSource;
    // With the source cleared, appendClosingElements doesn't print the description into
    // m_embeddedBytes; it is put in below from its streamed pieces.
    m_embeddedSource = nullptr;
    appendClosingElements();
    wxXmlNode* const root = m_document.GetRoot();
    wxXmlNode* title = nullptr;
    for (const wxXmlNode* child = m_tracks->GetNext(); child; child = child->GetNext()) {
        // The title, last under the root, is held back because the description belongs between
        // "display-system" and it.
        if (child->GetName() == "title" && !child->GetNext()) {
            title = const_cast<wxXmlNode*>(child);
            break;
        }
        printer.indentation(1);
        printer.node(*child, 1);
    }
    std::string end;
    // The end is printed into a string of its own, so that its size is known before the choice
    // about the description is made.
    peru::CXmlBytesPrinter endPrinter(end, 1, m_document.GetEOL());
    endPrinter.setXmlCharactersOnly(true);
    if (title) {
        endPrinter.indentation(1);
        endPrinter.node(*title, 1);
    }
    endPrinter.indentation(0);
    endPrinter.closeTag(*root);
    endPrinter.text(m_document.GetEOL());
    if (printer.failed() || endPrinter.failed())
        failStream();

    std::string head, tail;
    bool described =
        description && description->printStreamedInfile(kEmbeddedIndent, 1, m_document.GetEOL(), head, tail);
    if (described) {
        std::string open;
        peru::CXmlBytesPrinter around(open, 1, m_document.GetEOL());
        around.indentation(1);
        around.markup("<kestrel-xml>");
        around.indentation(kEmbeddedIndent);
        head.insert(0, open);
        // The closing tag goes behind what printStreamedInfile put into tail, as the opening one
        // was put before head.
        peru::CXmlBytesPrinter after(tail, 1, m_document.GetEOL());
        after.indentation(1);
        after.markup("</kestrel-xml>");
    }
    // The project must fit by itself, but the description is dropped when it alone breaks the
    // limit. With a limit of 100, 90 bytes without it and 20 for it make 110: the project is
    // written without it and false is returned. With 101 bytes without it, this throws.
    const std::uint64_t without = m_out->written() + m_pending.size() + end.size();
    const std::uint64_t with = described ? without + head.size() + description->streamedBytes() + tail.size() : without;
    if (without > m_maxBytes)
        throw CProjectTooLarge(m_maxBytes);
    described = described && with <= m_maxBytes;
    if (described) {
        m_pending += head;
        // Everything waiting has to go out first, since the pieces below are written straight to
        // m_out and would otherwise land ahead of it. They pass no check in flushStream; the sum
        // above has already counted them.
        flushStream(true);
        for (const std::string& piece : description->streamedTracks())
            m_out->write(piece);
        m_pending = std::move(tail);
    }
    m_pending += end;
    flushStream(true);
    m_finished = true;
    // The stream printer is kept, and by it getXmlBytes knows that this project was streamed and
    // refuses to print it again.
    m_out = nullptr;
    return described;
}

// Adds what follows the lists and sets m_finished, so that getXmlBytes does this once however
// often it is called. "title" must remain the last element, as finishStream looks for it there.
void CXmlWriter::appendClosingElements()
{
    wxXmlNode* root = m_document.GetRoot();
    m_finished = true;
    wxXmlNode* display = xmlWriterAppendElement(root, "display-system");
    display->AddAttribute("norm", m_videoNorm == 1 ? "pal" : "ntsc");
    display->AddAttribute("aspect-ratio", m_aspectKind == 1 ? "16:9" : "4:3");
    if (m_embeddedSource) {
        peru::CXmlBytesPrinter printer(m_embeddedBytes, 1, m_document.GetEOL());
        // A description that would not read back is left out, as its tree would have been.
        if (m_embeddedSource->printInfileElement(kEmbeddedIndent, printer)) {
            // An empty "infile" element marks the spot in the tree; getXmlBytes prints
            // m_embeddedBytes in its place. Going through m_embedded hands the node to the
            // document below in the same way as a real tree.
            m_embeddedPlace = new wxXmlNode(wxXML_ELEMENT_NODE, "infile");
            m_embedded = m_embeddedPlace;
        } else {
            // A failed print may have left part of the description behind.
            m_embeddedBytes.clear();
        }
    }
    if (m_embedded) {
        xmlWriterAppendElement(root, "kestrel-xml")->AddChild(m_embedded);
        m_embedded = nullptr;
    }
    wxXmlNode* title = xmlWriterAppendElement(root, "title");
    title->AddAttribute("default", "");
    title->AddAttribute("name", m_title);
}

// Prints the tree with the byte printer first, and falls back to the toolkit's Save when that
// gives nothing.
std::string CXmlWriter::getXmlBytes()
{
    // Its tracks went as they were printed.
    if (m_streamPrinter)
        throw CError(16, wxS("The project was streamed"));
    if (!m_finished)
        appendClosingElements();
    // Called for elements as they are printed: false leaves an element to the printer, true says
    // it has been dealt with here.
    const auto printsItself = [this](const wxXmlNode& element, int indent, peru::CXmlBytesPrinter& printer) {
        if (&element != m_embeddedPlace)
            return false;
        // The bytes already carry the line indentation of depth 2, so they fit at no other depth;
        // anywhere else the print is made to fail.
        if (indent == kEmbeddedIndent)
            printer.bytes(m_embeddedBytes);
        else
            printer.fail();
        return true;
    };
    if (std::optional<std::string> printed = peru::printXmlDocument(m_document, 1, printsItself))
        return std::move(*printed);
    // A text of the kind only the toolkit's Save knows how to write, or refuses. The description's tree takes the
    // place of its bytes.
    if (m_embeddedPlace) {
        wxXmlNode* parent = m_embeddedPlace->GetParent();
        // RemoveChild detaches the node without deleting it, hence the delete. Clearing the
        // pointer and the bytes lets a later call print the real tree instead of looking for a
        // node that is gone.
        parent->RemoveChild(m_embeddedPlace);
        delete m_embeddedPlace;
        m_embeddedPlace = nullptr;
        m_embeddedBytes.clear();
        if (wxXmlNode* tree = m_embeddedSource->preparedInfileElement())
            parent->AddChild(tree);
    }
    wxMemoryOutputStream out;
    // A project cut short where Save refused a character would be saved as if whole.
    if (!m_document.Save(out, 1))
        throw CError(16, wxS("The project holds text that cannot be written as UTF-8"));
    std::string bytes(std::size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

wxString CXmlWriter::getXml()
{
    const std::string bytes = getXmlBytes();
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

// Builds the entry as an element whether or not the project is streamed; append prints it in the
// first case. The unnamed parameters are not stored.
void CXmlWriter::writeVideo(const wxFileName& file, const CutList& cuts, double, double inPoint, double duration,
                            double, bool, const peru::P<IExtraParams>& effect)
{
    auto* video = new wxXmlNode(wxXML_ELEMENT_NODE, "video");
    video->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    video->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    video->AddAttribute("starttime", wxutil::formatDouble(inPoint));
    video->AddAttribute("duration", wxutil::formatDouble(duration));
    // A clip without cuts gets no "cuts" element at all, rather than an empty one.
    if (!cuts.empty()) {
        wxXmlNode* list = xmlWriterAppendElement(video, "cuts");
        for (const auto& cut : cuts) {
            wxXmlNode* element = xmlWriterAppendElement(list, "cut");
            element->AddAttribute("from", wxutil::formatDouble(cut.first));
            element->AddAttribute("to", wxutil::formatDouble(cut.second));
        }
    }
    // The effect is written through a temporary filter, whose parameters parseInfile hangs
    // directly under the video, behind any cuts.
    if (effect) {
        const peru::P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
        effect->addToInfileParams(*filter);
        parseInfile(*filter, video);
    }
    append(m_tracks, video);
}

// With kenBurns, an effect is stored just when it is a custom motion, under a "kenburns" element;
// any other is left out. Without kenBurns, an effect's parameters stand directly under the
// picture. The streamed branch must match the element branch in attributes and order.
void CXmlWriter::writePicture(const wxFileName& file, double pictureDuration, double, double, double rotation,
                              const wxColour&, bool kenBurns, bool, bool autoResizable,
                              const peru::P<IExtraParams>& effect)
{
    // The cast gives null for a missing effect as well as for one of another type; both then count
    // as no motion of its own.
    auto* motion = kenBurns ? dynamic_cast<CKenBurnsParams*>(effect.get()) : nullptr;
    // Only a motion of its own is stored; the others are drawn anew or come from the defaults.
    const bool ownMotion = motion && motion->getType() == kbetCustom;
    // True for the pictures that will have no child elements: a motion that isn't custom, or no
    // kenBurns and no effect. The others need the tree, even when streamed.
    if (m_out && (kenBurns ? !ownMotion : !effect)) {
        // An entry of no children is printed as the element below prints, without making it.
        peru::CXmlBytesPrinter& printer = beginStreamedTrack();
        printer.markup("<picture");
        printer.attribute("filename", peru::pathToURIWxString(file.GetFullPath()));
        printer.asciiAttribute("duration", wxutil::formatDoubleBytes(pictureDuration));
        printer.asciiAttribute("index", std::to_string(takeNextIndex()));
        printer.asciiAttribute("rotation", wxutil::formatDoubleBytes(rotation));
        printer.asciiAttribute("autoresizable", autoResizable ? "true" : "false");
        printer.markup("/>");
        endStreamedTrack();
        return;
    }
    auto* picture = new wxXmlNode(wxXML_ELEMENT_NODE, "picture");
    picture->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    picture->AddAttribute("duration", wxutil::formatDouble(pictureDuration));
    picture->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    picture->AddAttribute("rotation", wxutil::formatDouble(rotation));
    picture->AddAttribute("autoresizable", autoResizable ? "true" : "false");
    if (kenBurns) {
        if (ownMotion) {
            auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "kenburns");
            const peru::P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
            motion->addToInfileParams(*filter);
            parseInfile(*filter, element);
            picture->AddChild(element);
        }
    } else if (effect) {
        const peru::P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
        effect->addToInfileParams(*filter);
        parseInfile(*filter, picture);
    }
    append(m_tracks, picture);
}

// Turns the filter into elements by printing it as text, loading that text and copying the
// children of its root into target. Text that doesn't load adds nothing, and the toolkit's log
// messages about it are silenced.
void CXmlWriter::parseInfile(const kestrel::infilexml::CFilter& filter, wxXmlNode* target)
{
    const std::string bytes = kestrel::infilexml::writeNodeAsBytes(filter, "infile");
    wxXmlDocument document;
    {
        wxLogNull quiet;
        if (!peru::loadXmlText(document, bytes) || !document.GetRoot())
            return;
    }
    // The nodes belong to the local document, which deletes them on return, so target gets deep
    // copies.
    for (const wxXmlNode* child = document.GetRoot()->GetChildren(); child; child = child->GetNext())
        target->AddChild(new wxXmlNode(*child));
}

} // namespace med

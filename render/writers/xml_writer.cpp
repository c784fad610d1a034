// The project file's clip and picture entries.
#include "render/writers/xml_writer.h"

#include <optional>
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

wxXmlNode* xmlWriterAppendElement(wxXmlNode* parent, const char* name)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(element);
    return element;
}

} // namespace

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

wxXmlNode* CXmlWriter::append(wxXmlNode* parent, wxXmlNode* child)
{
    wxXmlNode*& last = m_lastChildren[parent];
    if (!last)
        last = parent->GetChildren();
    while (last && last->GetNext())
        last = last->GetNext();
    if (last)
        parent->InsertChildAfter(child, last);
    else
        parent->AddChild(child);
    last = child;
    return child;
}

wxXmlNode* CXmlWriter::appendElement(wxXmlNode* parent, const char* name)
{
    return append(parent, new wxXmlNode(wxXML_ELEMENT_NODE, name));
}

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

void CXmlWriter::writeListSetting(const wxString& key, const wxArrayString& values)
{
    wxXmlNode* setting = appendElement(m_settings, "setting");
    setting->AddAttribute("key", key);
    setting->AddAttribute("count", wxString::Format("%d", int(values.size())));
    for (const wxString& value : values)
        xmlWriterAppendElement(setting, "item")->AddAttribute("value", value);
}

void CXmlWriter::setEmbeddedRenderDescription(wxXmlNode* root)
{
    m_embeddedSource = nullptr;
    if (root == m_embedded)
        return;
    delete m_embedded;
    m_embedded = root;
}

void CXmlWriter::setEmbeddedRenderDescription(const peru::P<CKestrelWriterBase>& render)
{
    setEmbeddedRenderDescription(static_cast<wxXmlNode*>(nullptr));
    m_embeddedSource = render;
}

void CXmlWriter::writeTransition(const peru::P<CPluginItem>& transition, double, double duration, bool autoResizable,
                                 bool manual, std::int32_t)
{
    // Files of version 1 know no transition entries.
    if (m_version < 2 || !transition)
        return;
    wxXmlNode* element = appendElement(m_tracks, "transition");
    element->AddAttribute("name", transition->getName());
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    element->AddAttribute("autoresizable", autoResizable ? "true" : "false");
    element->AddAttribute("manualtransition", manual ? "true" : "false");
}

void CXmlWriter::writeMusic(const wxFileName& file, double duration)
{
    wxXmlNode* element = appendElement(m_musicItems, "music");
    element->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
}

void CXmlWriter::writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document,
                               double start, double duration, double fadeDuration, std::int32_t order)
{
    wxXmlNode* element = appendElement(m_subtitles, "subtitle");
    element->AddAttribute("fromposition", wxutil::formatDouble(start));
    element->AddAttribute("duration", wxutil::formatDouble(duration));
    element->AddAttribute("fadeduration", wxutil::formatDouble(fadeDuration));
    element->AddAttribute("specialuse", wxString::Format("%d", int(specialUse)));
    element->AddAttribute("order", wxString::Format("%d", int(order)));
    wxXmlNode* data = xmlWriterAppendElement(element, "documentdata");
    if (document) {
        const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        document->SaveXml(data, store.get());
    }
}

void CXmlWriter::writeCredits(const peru::P<CCreditsWizardResult>& credits, double, double)
{
    wxXmlNode* element = appendElement(m_tracks, "credits");
    element->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    if (credits)
        credits->writeXml(element);
}

std::string CXmlWriter::getXmlBytes()
{
    // Where the description stands: under "kestrel-xml", under the root.
    constexpr int kEmbeddedIndent = 2;
    wxXmlNode* root = m_document.GetRoot();
    if (!m_finished) {
        m_finished = true;
        wxXmlNode* display = xmlWriterAppendElement(root, "display-system");
        display->AddAttribute("norm", m_videoNorm == 1 ? "pal" : "ntsc");
        display->AddAttribute("aspect-ratio", m_aspectKind == 1 ? "16:9" : "4:3");
        if (m_embeddedSource) {
            peru::CXmlBytesPrinter printer(m_embeddedBytes, 1, m_document.GetEOL());
            wxXmlNode* tree = nullptr;
            const CKestrelWriterBase::EmbeddedPrint printed =
                m_embeddedSource->printInfileElement(kEmbeddedIndent, printer, tree);
            if (printed == CKestrelWriterBase::EmbeddedPrint::printed) {
                m_embeddedPlace = new wxXmlNode(wxXML_ELEMENT_NODE, "infile");
                m_embedded = m_embeddedPlace;
            } else {
                m_embeddedBytes.clear();
                m_embedded = tree;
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
    const auto printsItself = [this](const wxXmlNode& element, int indent, peru::CXmlBytesPrinter& printer) {
        if (&element != m_embeddedPlace)
            return false;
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

void CXmlWriter::writeVideo(const wxFileName& file, const CutList& cuts, double, double inPoint, double duration,
                            double, bool, const peru::P<IExtraParams>& effect)
{
    auto* video = new wxXmlNode(wxXML_ELEMENT_NODE, "video");
    video->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    video->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    video->AddAttribute("starttime", wxutil::formatDouble(inPoint));
    video->AddAttribute("duration", wxutil::formatDouble(duration));
    if (!cuts.empty()) {
        wxXmlNode* list = xmlWriterAppendElement(video, "cuts");
        for (const auto& cut : cuts) {
            wxXmlNode* element = xmlWriterAppendElement(list, "cut");
            element->AddAttribute("from", wxutil::formatDouble(cut.first));
            element->AddAttribute("to", wxutil::formatDouble(cut.second));
        }
    }
    if (effect) {
        const peru::P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
        effect->addToInfileParams(*filter);
        parseInfile(*filter, video);
    }
    append(m_tracks, video);
}

void CXmlWriter::writePicture(const wxFileName& file, double pictureDuration, double, double, double rotation,
                              const wxColour&, bool kenBurns, bool, bool autoResizable,
                              const peru::P<IExtraParams>& effect)
{
    auto* picture = new wxXmlNode(wxXML_ELEMENT_NODE, "picture");
    picture->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    picture->AddAttribute("duration", wxutil::formatDouble(pictureDuration));
    picture->AddAttribute("index", wxString::Format("%d", int(takeNextIndex())));
    picture->AddAttribute("rotation", wxutil::formatDouble(rotation));
    picture->AddAttribute("autoresizable", autoResizable ? "true" : "false");
    if (kenBurns) {
        // Only a motion of its own is stored; the others are drawn anew or come from the defaults.
        auto* motion = dynamic_cast<CKenBurnsParams*>(effect.get());
        if (motion && motion->getType() == kbetCustom) {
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

void CXmlWriter::parseInfile(const kestrel::infilexml::CFilter& filter, wxXmlNode* target)
{
    const std::string bytes = kestrel::infilexml::writeNodeAsBytes(filter, "infile");
    wxXmlDocument document;
    {
        wxLogNull quiet;
        if (!peru::loadXmlText(document, bytes) || !document.GetRoot())
            return;
    }
    for (const wxXmlNode* child = document.GetRoot()->GetChildren(); child; child = child->GetNext())
        target->AddChild(new wxXmlNode(*child));
}

} // namespace med

// The project file's clip and picture entries.
#include "render/description/writers/xml_writer.h"

#include <wx/mstream.h>

#include "app/production/kenburns/kenburns_params.h"
#include "app/shell/catalogues/extra_params.h"
#include "app/shell/language/wx_util.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/description/node_text.h"

namespace med {

namespace {

// AddChild puts the node last under the parent, which then owns it; the pointer returned is only
// for filling it in.
wxXmlNode* xmlWriterAppendElement(wxXmlNode* parent, const char* name)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(element);
    return element;
}

} // namespace

// The document owns the root and, through it, the four lists. The member pointers only borrow
// them, so they hold as long as this root stays in the document.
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

CXmlWriter::~CXmlWriter() = default;

// The entry is built detached and joins the track list at the end. The "starttime" attribute takes
// inPoint; the unnamed start, fade and sound arguments are not stored.
void CXmlWriter::writeVideo(const wxFileName& file, const CutList& cuts, double, double inPoint, double duration,
                            double, bool, const peru::P<IExtraParams>& effect)
{
    auto* video = new wxXmlNode(wxXML_ELEMENT_NODE, "video");
    video->AddAttribute("filename", peru::pathToURIWxString(file.GetFullPath()));
    // Each call moves the shared counter on, so it is made once per entry: the first item gets 0,
    // the next 1, whichever kind it is.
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
    // The effect fills a temporary filter, whose parameter elements are then copied straight under
    // the clip, next to "cuts".
    if (effect) {
        const peru::P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
        effect->addToInfileParams(*filter);
        parseInfile(*filter, video);
    }
    m_tracks->AddChild(video);
}

// Here "duration" is pictureDuration; the second duration, the start, the background and the
// shadow flag are not stored.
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
    // The flag decides where the parameters go: a custom motion gets a "kenburns" element of its
    // own, any other effect is written directly under the picture. With the flag set, an effect
    // that is null or of another type makes the cast give null, and nothing is written.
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
    m_tracks->AddChild(picture);
}

void CXmlWriter::parseInfile(const kestrel::infilexml::CFilter& filter, wxXmlNode* target)
{
    // The stream reads this buffer in place without copying it, so the string has to outlive the
    // loading.
    const std::string bytes = kestrel::infilexml::writeNodeAsBytes(filter, "infile");
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxXmlDocument document;
    {
        // Holds back wxWidgets' log messages until the block ends, so a failed load stays silent
        // and the target is left as it was.
        wxLogNull quiet;
        if (!document.Load(in, "UTF-8") || !document.GetRoot())
            return;
    }
    // The temporary document deletes its own nodes on return, so the target gets deep copies. The
    // root is only a wrapper here: its children go over, its own attributes do not.
    for (const wxXmlNode* child = document.GetRoot()->GetChildren(); child; child = child->GetNext())
        target->AddChild(new wxXmlNode(*child));
}

} // namespace med

/*
 * Holds the settings and pages of a credits sequence and carries them to and from a project's XML.
 * Scalar settings become attributes of the node given, while the pages go into a "documents" child
 * with one "document" element per page. Enumerated settings are stored by name, so the converter
 * pairs must agree on the spelling for a stored file to read back. Reading throws CError when a
 * required attribute or the documents element is missing, but maps unknown names to a default.
 */
#include "render/model/credits_wizard_result.h"

#include <wx/xml/xml.h>

#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"

namespace med {

namespace {

constexpr std::int32_t kXmlErrorCode = 7;

[[noreturn]] void throwXmlError(const char* message)
{
    throw CError(kXmlErrorCode, wxString::FromAscii(message));
}

// Old projects may carry the decimal comma of the locale they were written in.
double parseDuration(wxString text)
{
    // A decimal comma would otherwise not parse as a fraction: "2,5" becomes "2.5" and gives 2.5.
    // Text that is no number at all ends in the catch below and yields 30 seconds instead of
    // failing the whole load.
    text.Replace(wxT(","), wxT("."));
    try {
        return peru::number_rule::duration(peru::parseDouble(peru::fromWxString(text)), 30.0);
    } catch (const peru::CParseError&) {
        return 30.0;
    }
}

// Looks at direct children only and passes over text and comment nodes. The result still belongs
// to the tree of the node given; null means no such element, which the caller has to handle.
const wxXmlNode* firstChildElement(const wxXmlNode* node, const wxString& name)
{
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            return child;
    }
    return nullptr;
}

} // namespace

CCreditsWizardResult::CCreditsWizardResult() : m_backgroundColour(*wxBLACK) {}

CCreditsWizardResult::~CCreditsWizardResult() = default;

peru::P<CCreditsWizardResult> CCreditsWizardResult::create()
{
    return peru::adoptPtr(new CCreditsWizardResult());
}

// Deep copy: pages are cloned, so editing a page in the copy leaves the source alone.
peru::P<CCreditsWizardResult> CCreditsWizardResult::createCopy(const CCreditsWizardResult& other)
{
    peru::P<CCreditsWizardResult> copy = create();
    copy->m_type = other.m_type;
    copy->m_backgroundType = other.m_backgroundType;
    copy->m_backgroundImage = other.m_backgroundImage;
    copy->m_backgroundColour = other.m_backgroundColour;
    copy->m_position = other.m_position;
    copy->m_duration = other.m_duration;
    copy->m_fadeInOut = other.m_fadeInOut;
    for (const auto& page : other.m_pages) {
        const peru::P<graphics::CGraphicContainer> clone = page->Clone();
        // Clone is typed as returning the container base, so this unchecked cast relies on the
        // clone of a document being a document itself.
        copy->m_pages.emplace_back(static_cast<graphics::CGraphicDocument*>(clone.get()));
    }
    return copy;
}

// Copies the settings but no pages; the result starts with an empty page list.
peru::P<CCreditsWizardResult> CCreditsWizardResult::createValuesCopy(const CCreditsWizardResult& other)
{
    peru::P<CCreditsWizardResult> copy = create();
    copy->m_type = other.m_type;
    copy->m_backgroundType = other.m_backgroundType;
    copy->m_backgroundImage = other.m_backgroundImage;
    const wxColour& colour = other.m_backgroundColour;
    // The colour is rebuilt from its channels so that it shares no internal data with the source.
    // An invalid colour has no channels to read and is replaced by a fresh invalid one.
    copy->m_backgroundColour =
        colour.IsOk() ? wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()) : wxColour();
    copy->m_position = other.m_position;
    copy->m_duration = other.m_duration;
    copy->m_fadeInOut = other.m_fadeInOut;
    return copy;
}

// The type changes together with its data, so the two cannot disagree. The colour stays as it was,
// and writeXml stores it for an image background too.
void CCreditsWizardResult::setBackgroundImage(const wxFileName& file)
{
    m_backgroundType = bt_image;
    m_backgroundImage = file;
}

void CCreditsWizardResult::setBackgroundColour(const wxColour& colour)
{
    m_backgroundType = bt_singlecolor;
    m_backgroundColour = colour;
}

void CCreditsWizardResult::setBackgroundGradient(const wxColour& colour, const wxFileName& file)
{
    m_backgroundType = bt_gradient;
    m_backgroundColour = colour;
    m_backgroundImage = file;
}

// The index must lie between 0 and the page count minus 1. Nothing checks it here, and a negative
// value turns into a huge unsigned one.
peru::P<graphics::CGraphicDocument> CCreditsWizardResult::getPage(std::int32_t i) const
{
    return m_pages[static_cast<std::size_t>(i)];
}

void CCreditsWizardResult::addPage(const peru::P<graphics::CGraphicDocument>& document)
{
    m_pages.push_back(document);
}

void CCreditsWizardResult::clearPages()
{
    m_pages.clear();
}

// Six decimals with "." whatever the user's locale: the stored form must read back anywhere.
wxString CCreditsWizardResult::formatDuration(double seconds)
{
    wxString text = wxString::FromCDouble(seconds, 6);
    text.Replace(wxT(","), wxT("."));
    return text;
}

wxString CCreditsWizardResult::creditsTypeToString(std::int32_t type)
{
    return type == ct_fading ? wxT("ct_fading") : wxT("ct_scrolling");
}

wxString CCreditsWizardResult::backgroundTypeToString(std::int32_t type)
{
    switch (type) {
    case bt_image:
        return wxT("bt_image");
    case bt_singlecolor:
        return wxT("bt_singlecolor");
    case bt_gradient:
        return wxT("bt_gradient");
    default:
        return wxT("bt_transparent");
    }
}

wxString CCreditsWizardResult::positionToString(std::int32_t position)
{
    switch (position) {
    case cp_end:
        return wxT("cp_end");
    case cp_timestamp:
        return wxT("cp_timestamp");
    default:
        return wxT("cp_begin");
    }
}

// Unknown text falls back to transparent, the same default that backgroundTypeToString uses for
// unknown values. A new type needs a branch in both, or it is stored and read as transparent.
std::int32_t CCreditsWizardResult::backgroundTypeFromString(const wxString& text)
{
    if (text == wxT("bt_image"))
        return bt_image;
    if (text == wxT("bt_singlecolor"))
        return bt_singlecolor;
    if (text == wxT("bt_gradient"))
        return bt_gradient;
    return bt_transparent;
}

std::int32_t CCreditsWizardResult::positionFromString(const wxString& text)
{
    if (text == wxT("cp_end"))
        return cp_end;
    if (text == wxT("cp_timestamp"))
        return cp_timestamp;
    return cp_begin;
}

// The node should arrive without these attributes, since AddAttribute appends without looking for
// an existing name.
void CCreditsWizardResult::writeXml(wxXmlNode* node) const
{
    node->AddAttribute(wxT("type"), creditsTypeToString(m_type));
    node->AddAttribute(wxT("background"), backgroundTypeToString(m_backgroundType));
    node->AddAttribute(wxT("position"), positionToString(m_position));
    node->AddAttribute(wxT("duration"), formatDuration(m_duration));
    node->AddAttribute(wxT("fadeinout"), m_fadeInOut ? wxT("true") : wxT("false"));
    if (m_backgroundType == bt_image)
        node->AddAttribute(wxT("imageuri"), peru::pathToURIWxString(m_backgroundImage.GetFullPath()));
    if (m_backgroundType == bt_image || m_backgroundType == bt_singlecolor || m_backgroundType == bt_gradient)
        node->AddAttribute(wxT("color"), m_backgroundColour.GetAsString(wxC2S_HTML_SYNTAX));

    auto* documents = new wxXmlNode(wxXML_ELEMENT_NODE, wxT("documents"));
    // The parent takes ownership of the new node, so nothing is deleted here.
    node->AddChild(documents);
    for (const auto& page : m_pages) {
        auto* document = new wxXmlNode(wxXML_ELEMENT_NODE, wxT("document"));
        documents->AddChild(document);
        // Each page gets a resources object of its own, matching readXml, which also creates one
        // per document element.
        const peru::P<graphics::CBase64Resources> resources = graphics::CBase64Resources::Create();
        page->SaveXml(document, resources.get());
    }
}

// Fields are assigned as they are read, so after a throw the object holds a mix of new and earlier
// values. Pages are added behind those already held; start from an object without pages to get
// exactly the stored ones.
void CCreditsWizardResult::readXml(const wxXmlNode* node)
{
    const wxString type = node->GetAttribute(wxT("type"), wxEmptyString);
    // The empty default makes a missing attribute and an empty one fail alike. Any other text
    // passes, and everything but "ct_fading" counts as scrolling.
    if (type.empty())
        throwXmlError("CCreditsWizardResult: no type was set for credits page");
    m_type = type == wxT("ct_fading") ? ct_fading : ct_scrolling;

    m_duration = parseDuration(node->GetAttribute(wxT("duration"), wxT("0.0")));
    m_fadeInOut = node->GetAttribute(wxT("fadeinout"), wxEmptyString) == wxT("true");

    const wxString position = node->GetAttribute(wxT("position"), wxEmptyString);
    if (position.empty())
        throwXmlError("CCreditsWizardResult: no position for credits page");
    m_position = positionFromString(position);

    const wxString background = node->GetAttribute(wxT("background"), wxEmptyString);
    if (background.empty())
        throwXmlError("CCreditsWizardResult: no backgroundtype was set for credits page");
    m_backgroundType = backgroundTypeFromString(background);

    if (m_backgroundType == bt_image) {
        wxString uri;
        // This form of GetAttribute reports whether the attribute exists, so only a missing one
        // throws; an empty value goes on to the path conversion.
        if (!node->GetAttribute(wxT("imageuri"), &uri))
            throwXmlError("CCreditsWizardResult: no imageuri was set for imagetype");
        m_backgroundImage = wxFileName(peru::uriTextToPathWx(uri));
    }
    // The same three types for which writeXml stores a colour. A missing attribute gives black,
    // while a transparent background leaves the current colour untouched.
    if (m_backgroundType == bt_image || m_backgroundType == bt_singlecolor || m_backgroundType == bt_gradient)
        m_backgroundColour = wxColour(node->GetAttribute(wxT("color"), wxT("#000000")));

    const wxXmlNode* documents = firstChildElement(node, wxT("documents"));
    if (!documents)
        throwXmlError("CCreditsWizardResult: do documents node found");
    for (const wxXmlNode* child = documents->GetChildren(); child; child = child->GetNext()) {
        // Whitespace between elements can show up as text nodes, and foreign elements are skipped
        // rather than rejected. An empty documents element is valid and adds no page.
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != wxT("document"))
            continue;
        const peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
        const peru::P<graphics::CBase64Resources> resources = graphics::CBase64Resources::Create();
        page->LoadXml(const_cast<wxXmlNode*>(child), resources.get());
        m_pages.push_back(page);
    }
}

} // namespace med

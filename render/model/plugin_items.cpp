/*
 * Reads one transition or filter descriptor from its XML file and turns the parameter elements
 * into ready effect values. Both load methods go through loadDescriptor, which takes the name,
 * source, pictures and hidden flag and hands each "param" element to CPluginParams::readFrom. That
 * gathers the allowed values, settles the default and ends in applyValues, whose value set
 * createDefaultParams later collects. Parameter descriptions are appended and absent elements
 * leave their fields alone, so a second load of the same item would mix two descriptors. A CError
 * from a bad parameter is not caught here and ends the load.
 */
#include "render/model/plugin_items.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/trusted_picture.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"

namespace med {

namespace {

// Stays as the display name, for filters too, when the descriptor gives no "text", even if it has
// a text id.
const wxString kNoName = "No Transition Name";

// A picture of the descriptor's folder; null when the file is missing or no picture.
std::unique_ptr<wxBitmap> loadPicture(const wxString& folder, const wxString& name)
{
    if (name.empty())
        return nullptr;
    wxFileName file(folder, name);
    if (!file.FileExists())
        return nullptr;
    wxImage image;
    if (!wxutil::LoadTrustedPicture(file.GetFullPath(), image))
        return nullptr;
    return std::make_unique<wxBitmap>(image);
}

// Caps the opacity instead of setting it, so that parts already fainter stay as they are: alpha
// 255 becomes 120, alpha 40 stays 40.
std::unique_ptr<wxBitmap> dimmed(const wxBitmap& icon)
{
    wxImage image = icon.ConvertToImage();
    // Without an alpha channel GetAlpha gives null, and the loop below would write through it.
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        alpha[i] = std::min<unsigned char>(alpha[i], 120);
    return std::make_unique<wxBitmap>(image);
}

} // namespace

CPluginParams::CPluginParams() : m_values(new CExtraParamsImpl, peru::adopt) {}

peru::P<CPluginParams> CPluginParams::create()
{
    return peru::adoptPtr(new CPluginParams);
}

void CPluginParams::readFrom(const wxString& descriptorName, const wxXmlNode& element)
{
    // The name is kept first because the error texts of the steps below quote it.
    m_descriptorName = descriptorName;
    m_kind = element.GetNodeContent();
    (void)wxutil::getPropVal(&element, "rangefloat", "");
    // Both calls append to the same list, so "range" and "values" add up: range "1,4" with values
    // "7" allows 1, 2, 3, 4 and 7. They must come before the default is looked up in that list.
    addRange(wxutil::getPropVal(&element, "range", ""));
    setValidValues(wxutil::getPropVal(&element, "values", ""));
    // A missing "default" reads as 0, which counts only if 0 is among the valid values.
    const std::int32_t wanted = wxutil::getIntAttribute(&element, "default", 0);
    m_defaultValue =
        std::find(m_validValues.begin(), m_validValues.end(), wanted) != m_validValues.end() ? wanted : kNoDefault;
    applyValues();
}

void CPluginParams::addRange(const wxString& text)
{
    wxArrayString parts;
    wxutil::tokenize(text, parts, ",");
    long first = 0;
    long last = 0;
    // Text that is not two decimal integers in rising order is passed over without an error, so
    // "3,3" adds nothing. The upper end is included: "1,4" adds four values.
    if (parts.size() != 2 || !parts[0].ToLong(&first, 10) || !parts[1].ToLong(&last, 10) || first >= last)
        return;
    for (long value = first; value <= last; ++value)
        m_validValues.push_back(static_cast<std::int32_t>(value));
}

// Numbers before the faulty one are already in the list when the error is thrown: "1,2,x" leaves 1
// and 2 behind.
void CPluginParams::setValidValues(const wxString& text)
{
    wxArrayString parts;
    wxutil::tokenize(text, parts, ",");
    for (const wxString& part : parts) {
        long value = 0;
        if (!part.ToLong(&value, 10))
            throw CError(7, wxString::Format("CPluginParams::setValidValues Animation %s Parameterstring could not "
                                             "be converted: %s",
                                             m_descriptorName, text));
        m_validValues.push_back(static_cast<std::int32_t>(value));
    }
}

// Only the kNoDefault mark is checked here. A number given through setDefaultValue is returned
// even when it is not among the valid values.
std::int32_t CPluginParams::getSelectedValue() const
{
    if (m_defaultValue == kNoDefault)
        throw CError(6, wxString::Format("CPluginParams::getSelectedValue Animation %s invalid Default Parameter: %d",
                                         m_descriptorName, kNoDefault));
    return m_defaultValue;
}

// Rebuilds the whole set from kind and default, so it has to run again after setKind or
// setDefaultValue. A kind not listed below leaves the set empty and never asks for the default, so
// it needs none.
void CPluginParams::applyValues()
{
    m_values->clear();
    auto addFloats = [&](const char16_t* a, double x, const char16_t* b, double y) {
        m_values->add(CExtraParamsFloatValue::create(a, x));
        if (b)
            m_values->add(CExtraParamsFloatValue::create(b, y));
    };
    if (m_kind == "fivepoints") {
        const std::int32_t v = getSelectedValue();
        // Values 1 to 4 pick a corner and any other the centre: 2 gives (1, 1), 5 gives (0.5,
        // 0.5).
        const double x[] = {0, 1, 0, 1};
        const double y[] = {1, 1, 0, 0};
        const bool known = v >= 1 && v <= 4;
        addFloats(u"OffsetX", known ? x[v - 1] : 0.5, u"OffsetY", known ? y[v - 1] : 0.5);
    } else if (m_kind == "turn") {
        const std::int32_t v = getSelectedValue();
        const double c[] = {1, -1, -1};
        const double h[] = {1, 0, 1};
        const bool known = v >= 1 && v <= 3;
        addFloats(u"factor_clockwise", known ? c[v - 1] : 1, u"factor_horizontal", known ? h[v - 1] : 0);
    } else if (m_kind == "move") {
        const std::int32_t v = getSelectedValue();
        // The seven pairs and the fallback (1, -1) are the eight directions, each once: 4 gives
        // (-1, 0), 8 gives (1, -1).
        const double x[] = {0, -1, 1, -1, 1, 0, -1};
        const double y[] = {-1, -1, 0, 0, 1, 1, 1};
        const bool known = v >= 1 && v <= 7;
        addFloats(u"factorX", known ? x[v - 1] : 1, u"factorY", known ? y[v - 1] : -1);
    } else if (m_kind == "clock") {
        // Here 1 means -1, while for "turn" the value 1 gives a factor_clockwise of 1.
        addFloats(u"factor_clockwise", getSelectedValue() == 1 ? -1 : 1, nullptr, 0);
    } else if (m_kind == "count") {
        m_values->add(CExtraParamsIntegerValue::create(u"countofitems", getSelectedValue()));
    } else if (m_kind == "size") {
        m_values->add(CExtraParamsIntegerValue::create(u"size", getSelectedValue()));
    } else if (m_kind == "forward") {
        m_values->add(CExtraParamsIntegerValue::create(u"forward", getSelectedValue()));
    } else if (m_kind == "fadein") {
        m_values->add(CExtraParamsStringValue::create(u"fadein", getSelectedValue() != 0 ? u"true" : u"false"));
    }
}

CPluginItem::~CPluginItem() = default;

peru::P<IExtraParams> CPluginItem::createDefaultParams() const
{
    // The set is new on each call, and empty rather than null for a descriptor without parameters.
    peru::P<CExtraParamsImpl> set = peru::adoptPtr(new CExtraParamsImpl);
    for (const peru::P<CPluginParams>& description : m_params)
        set->appendAllFrom(*description->getValues());
    return set;
}

bool CPluginItem::loadDescriptor(const wxString& path, const char* rootName, const char* sourceElement)
{
    m_folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    m_name = kNoName;
    m_source.clear();
    wxXmlDocument document;
    bool rootAccepted = false;
    {
        // A bad file is dropped quietly, never with a message box.
        wxLogNull quiet;
        rootAccepted =
            peru::loadXmlFileWithinNesting(document, path, peru::kMaxDescriptionXmlBytes) && document.GetRoot();
    }
    if (rootAccepted) {
        const wxXmlNode* root = document.GetRoot();
        // Leaves before any field beyond folder, name and source is touched, so a fresh item keeps
        // special use 0.
        if (root->GetName() != rootName)
            return false;
        if (const wxXmlNode* name = wxutil::findChildElement(root, "name")) {
            m_specialUse = wxutil::getIntAttribute(name, "specialuse", 0);
            m_useOnly = wxutil::getIntAttribute(name, "useonly", 0);
            m_textId = wxutil::getPropVal(name, "textid", "");
            m_defaultDuration =
                peru::number_rule::duration(wxutil::getDoubleAttribute(name, "defaultduration", 4.0), 4.0);
            const wxString text = wxutil::getPropVal(name, "text", "");
            if (!m_textId.empty() && !text.empty())
                m_name = peru::toWxString(peru::localize(peru::fromWxString(m_textId), peru::fromWxString(text)));
            else if (m_textId.empty() && !text.empty())
                m_name = text;
        }
        if (const wxXmlNode* source = wxutil::findChildElement(root, sourceElement))
            m_source = wxutil::getPropVal(source, "src", "");
        if (const wxXmlNode* icon = wxutil::findChildElement(root, "icon")) {
            m_icon = loadPicture(m_folder, wxutil::getPropVal(icon, "src", ""));
            if (m_icon)
                m_dimmedIcon = dimmed(*m_icon);
        }
        // A descriptor without the element gets a plain 24 by 24 bitmap, but one that names an
        // unloadable picture gets null.
        if (const wxXmlNode* menu = wxutil::findChildElement(root, "icon-menu"))
            m_menuIcon = loadPicture(m_folder, wxutil::getPropVal(menu, "src", ""));
        else
            m_menuIcon = std::make_unique<wxBitmap>(24, 24);
        if (const wxXmlNode* params = wxutil::findChildElement(root, "params")) {
            // Hidden is the default twice over: m_hidden starts as true for a file without
            // "params", and a "params" element without "hide" reads as true. Only an explicit
            // false value makes the parameters be read.
            m_hidden = wxutil::getBoolAttribute(params, "hide", true);
            if (!m_hidden) {
                std::vector<wxXmlNode*> children;
                wxutil::findChildElements(params, "param", children);
                for (const wxXmlNode* child : children) {
                    peru::P<CPluginParams> description = CPluginParams::create();
                    description->readFrom(m_name, *child);
                    m_params.push_back(description);
                }
            }
        }
    }
    // Formed even when the source is empty; hasSource tells whether a file was really named.
    m_sourceFile = wxFileName(m_folder, m_source);
    return rootAccepted && !m_source.empty() && !m_hidden;
}

bool CAnimationItem::load(const wxString& path)
{
    return loadDescriptor(path, "transitionfile", "sequence");
}

bool CFilterItem::load(const wxString& path)
{
    // The special use is known only after this call, so the result is held back instead of
    // returned. A file with another root element leaves a fresh item at special use 0 and is still
    // refused.
    const bool usable = loadDescriptor(path, "filterfile", "filter");
    // The fade filter is taken whatever its source and hidden flag.
    return usable || getSpecialUse() == 100;
}

} // namespace med

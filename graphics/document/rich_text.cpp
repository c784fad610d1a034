#include "graphics/document/rich_text.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/richtext/richtextstyles.h>
#include <wx/richtext/richtextxml.h>
#include <wx/xml/xml.h>

#include "framework/core/text/checked_number.h"
#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/picture_source.h"
#include "graphics/document/skin_manager.h"

namespace graphics {

namespace {

const wxRichTextParagraphStyleDefinition* normalStyle()
{
    wxRichTextStyleSheet* sheet = CSkinManager::GetInstance()->GetStyleSheet();
    return sheet ? sheet->FindParagraphStyle("Normal") : nullptr;
}

// A size past the bound stops there; one below it is dropped, so the text takes its paragraph's.
void limitFontSize(wxTextAttr& attr)
{
    if (!attr.HasFontSize())
        return;
    const int size = attr.GetFontSize();
    const int limited = peru::number_rule::fontPoints(size, 0);
    if (limited == size)
        return;
    if (limited > 0 && attr.HasFontPixelSize())
        attr.SetFontPixelSize(limited);
    else if (limited > 0)
        attr.SetFontPointSize(limited);
    else
        attr.SetFlags(attr.GetFlags() & ~wxTEXT_ATTR_FONT_SIZE);
}

// A measure in units the toolkit does not know stops it when the text is laid out: it is dropped, so the box takes
// the size it would without it. So is a percentage of a margin, padding, border or shadow, which the toolkit works out
// without the box around to take it of.
void limitDimension(wxTextAttrDimension& dimension, bool percentages)
{
    if (!dimension.IsValid())
        return;
    switch (dimension.GetUnits()) {
    case wxTEXT_ATTR_UNITS_TENTHS_MM:
    case wxTEXT_ATTR_UNITS_PIXELS:
    case wxTEXT_ATTR_UNITS_POINTS:
    case wxTEXT_ATTR_UNITS_HUNDREDTHS_POINT:
        return;
    case wxTEXT_ATTR_UNITS_PERCENTAGE:
        if (percentages)
            return;
        [[fallthrough]];
    default:
        dimension.Reset();
    }
}

void limitDimensions(wxTextAttrDimensions& dimensions, bool percentages)
{
    for (wxTextAttrDimension* dimension : {&dimensions.m_left, &dimensions.m_right, &dimensions.m_top, &dimensions.m_bottom})
        limitDimension(*dimension, percentages);
}

void limitBorders(wxTextAttrBorders& borders)
{
    for (wxTextAttrBorder* border : {&borders.m_left, &borders.m_right, &borders.m_top, &borders.m_bottom})
        limitDimension(border->GetWidth(), false);
}

void limitBoxDimensions(wxTextBoxAttr& box)
{
    limitDimensions(box.GetMargins(), false);
    limitDimensions(box.GetPadding(), false);
    limitDimensions(box.GetPosition(), true);
    limitBorders(box.GetBorder());
    limitBorders(box.GetOutline());
    for (wxTextAttrSize* size : {&box.GetSize(), &box.GetMinSize(), &box.GetMaxSize()}) {
        limitDimension(size->m_width, true);
        limitDimension(size->m_height, true);
    }
    limitDimension(box.GetCornerRadius(), false);
    wxTextAttrShadow& shadow = box.GetShadow();
    for (wxTextAttrDimension* dimension :
         {&shadow.GetOffsetX(), &shadow.GetOffsetY(), &shadow.GetSpread(), &shadow.GetBlurDistance()})
        limitDimension(*dimension, false);
    limitDimension(shadow.GetOpacity(), true);
}

// Takes out of parent, in one pass, the children refused.
template <typename Refused>
bool removeChildren(wxRichTextCompositeObject& parent, Refused refused)
{
    bool removed = false;
    wxRichTextObjectList& children = parent.GetChildren();
    for (wxRichTextObjectList::compatibility_iterator node = children.GetFirst(); node;) {
        wxRichTextObjectList::compatibility_iterator next = node->GetNext();
        if (wxRichTextObject* child = node->GetData(); refused(child)) {
            children.Erase(node);
            delete child;
            removed = true;
        }
        node = next;
    }
    return removed;
}

// The toolkit lays out paragraphs in a text, and runs of text and pictures in a paragraph; a document may nest them
// otherwise (a paragraph in a paragraph, a run beside the paragraphs, a table whose cells do not fill it), which the
// toolkit lays out past the ends of its lists. Only the paragraphs and the runs in them are kept: the program writes
// no boxes, tables or fields.
void keepParagraphsAndRuns(wxRichTextBuffer& buffer)
{
    bool removed =
        removeChildren(buffer, [](wxRichTextObject* child) { return !dynamic_cast<wxRichTextParagraph*>(child); });
    for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
         node = node->GetNext())
        removed |= removeChildren(*static_cast<wxRichTextParagraph*>(node->GetData()), [](wxRichTextObject* child) {
            return dynamic_cast<wxRichTextCompositeObject*>(child) != nullptr;
        });
    if (removed) {
        buffer.UpdateRanges();
        buffer.Invalidate(wxRICHTEXT_ALL);
    }
}

void limitAttributes(wxRichTextAttr& attr)
{
    limitFontSize(attr);
    limitBoxDimensions(attr.GetTextBoxAttr());
}

} // namespace

void LimitRichTextImages(wxRichTextBuffer& buffer)
{
    std::vector<std::pair<wxRichTextCompositeObject*, wxRichTextImage*>> refused;
    std::vector<wxRichTextObject*> pending{&buffer};
    while (!pending.empty()) {
        auto* composite = dynamic_cast<wxRichTextCompositeObject*>(pending.back());
        pending.pop_back();
        if (!composite)
            continue;
        for (wxRichTextObjectList::compatibility_iterator node = composite->GetChildren().GetFirst(); node;
             node = node->GetNext()) {
            if (auto* image = dynamic_cast<wxRichTextImage*>(node->GetData())) {
                wxRichTextImageBlock& block = image->GetImageBlock();
                const std::unique_ptr<CPictureSource> source =
                    CPictureSource::FromMemory(block.GetData(), block.GetDataSize());
                if (PlanPicture(*source).denominator != 1)
                    refused.emplace_back(composite, image);
            } else {
                pending.push_back(node->GetData());
            }
        }
    }
    for (const auto& [parent, image] : refused)
        parent->RemoveChild(image, true);
    if (!refused.empty())
        buffer.Invalidate(wxRICHTEXT_ALL);
}

void LimitRichTextAttributes(wxRichTextBuffer& buffer)
{
    wxRichTextAttr basic = buffer.GetBasicStyle();
    limitAttributes(basic);
    buffer.SetBasicStyle(basic);
    wxRichTextAttr standard = buffer.GetDefaultStyle();
    limitAttributes(standard);
    buffer.SetDefaultStyle(standard);
    // Walked without recursion: nested boxes and tables may go as deep as the document allows.
    std::vector<wxRichTextObject*> pending{&buffer};
    while (!pending.empty()) {
        wxRichTextObject* object = pending.back();
        pending.pop_back();
        limitAttributes(object->GetAttributes());
        if (auto* composite = dynamic_cast<wxRichTextCompositeObject*>(object))
            for (wxRichTextObjectList::compatibility_iterator node = composite->GetChildren().GetFirst(); node;
                 node = node->GetNext())
                pending.push_back(node->GetData());
    }
}

namespace {

bool isAttributeNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// A weight the toolkit takes as it stands, or the nearest it takes (400 for no number).
std::optional<std::string> drawableFontWeight(const std::string& value)
{
    long weight = 0;
    const bool number =
        !value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
    if (number)
        weight = std::stol(value);
    if (number && ((weight >= 90 && weight <= 92) || (weight >= 100 && weight <= 1000 && weight % 100 == 0)))
        return std::nullopt;
    const long nearest = !number || weight <= 0 ? 400 : std::clamp((weight + 50) / 100 * 100, 100L, 1000L);
    return std::to_string(nearest);
}

// The toolkit reads "#" and the next six characters as hex digits in capitals, and stops on anything else; a colour
// name (no "#") it reads or leaves unset by itself. Digits in small letters are written in capitals.
std::optional<std::string> drawableColour(const std::string& value)
{
    if (value.empty() || value[0] != '#')
        return std::nullopt;
    const bool hex = value.size() >= 7 && std::all_of(value.begin() + 1, value.begin() + 7, [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (!hex)
        return std::string("#000000");
    if (std::none_of(value.begin() + 1, value.begin() + 7, [](char c) { return c >= 'a' && c <= 'f'; }))
        return std::nullopt;
    std::string capitals = value;
    std::transform(capitals.begin() + 1, capitals.begin() + 7, capitals.begin() + 1,
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return capitals;
}

// What an attribute's value becomes for the toolkit to take it, or nothing when it takes it as it stands.
std::optional<std::string> drawableValue(const std::string& name, const std::string& value)
{
    if (name == "fontweight")
        return drawableFontWeight(value);
    if (name == "textcolor" || name == "bgcolor" || name.find("colour") != std::string::npos ||
        name.find("color") != std::string::npos)
        return drawableColour(value);
    return std::nullopt;
}

// The same for the values of the read tree, which a document may have written with character references.
void makeTreeDrawable(wxXmlNode* root)
{
    std::vector<wxXmlNode*> pending{root};
    while (!pending.empty()) {
        wxXmlNode* node = pending.back();
        pending.pop_back();
        for (wxXmlAttribute* attribute = node->GetAttributes(); attribute; attribute = attribute->GetNext())
            if (const std::optional<std::string> replacement =
                    drawableValue(attribute->GetName().utf8_string(), attribute->GetValue().utf8_string()))
                attribute->SetValue(wxString::FromUTF8(*replacement));
        for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE)
                pending.push_back(child);
    }
}

} // namespace

void MakeRichTextXmlDrawable(std::vector<unsigned char>& xml)
{
    const std::string text(xml.begin(), xml.end());
    // Written out as it is read, so that replacing values of another length never moves the rest of the text.
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t equals = text.find('='); equals != std::string::npos; equals = text.find('=', equals + 1)) {
        std::size_t nameEnd = equals;
        while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(text[nameEnd - 1])))
            --nameEnd;
        std::size_t nameStart = nameEnd;
        while (nameStart > 0 && isAttributeNameChar(text[nameStart - 1]))
            --nameStart;
        if (nameStart == nameEnd)
            continue;
        std::size_t i = equals + 1;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            continue;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string::npos)
            break;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        const std::string value = text.substr(i + 1, close - i - 1);
        if (const std::optional<std::string> replacement = drawableValue(name, value)) {
            out.append(text, copied, i + 1 - copied);
            out += *replacement;
            // The search goes on after the value, as it would over the replaced one.
            copied = close;
            equals = close;
        }
    }
    if (copied == 0)
        return;
    out.append(text, copied, std::string::npos);
    xml.assign(out.begin(), out.end());
}

namespace {

// The toolkit's reader of rich-text XML, with the tree built in one pass of the parser (peru::loadXmlText).
class CRichTextXmlReader : public wxRichTextXMLHandler
{
public:
    CRichTextXmlReader() : wxRichTextXMLHandler("XML", "xml", wxRICHTEXT_TYPE_XML) {}

    bool read(wxRichTextBuffer& buffer, std::string_view xml)
    {
        m_helper.SetFlags(GetFlags());
        buffer.ResetAndClearCommands();
        buffer.Clear();
        wxXmlDocument document;
        bool ok = peru::loadXmlText(document, xml);
        const wxXmlNode* root = ok ? document.GetRoot() : nullptr;
        if (!ok)
            buffer.ResetAndClearCommands();
        else if (!root || root->GetName() != wxS("richtext"))
            ok = false;
        else {
            makeTreeDrawable(document.GetRoot());
            for (wxXmlNode* child = root->GetChildren(); child; child = child->GetNext())
                if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() != wxS("richtext-version"))
                    ImportXML(&buffer, &buffer, child);
        }
        buffer.UpdateRanges();
        return ok;
    }
};

} // namespace

bool LoadRichTextXml(wxRichTextBuffer& buffer, const std::vector<unsigned char>& xml)
{
    CRichTextXmlReader reader;
    return reader.read(buffer, std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
}

bool ReadOutsideRichText(wxRichTextBuffer& buffer, std::vector<unsigned char> xml)
{
    // The reader builds and frees its tree one call per level.
    if (!peru::isXmlNestingWithin(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size())))
        return false;
    MakeRichTextXmlDrawable(xml);
    wxLogNull quiet;
    if (!LoadRichTextXml(buffer, xml))
        return false;
    keepParagraphsAndRuns(buffer);
    LimitRichTextAttributes(buffer);
    LimitRichTextImages(buffer);
    return true;
}

wxRichTextBuffer* CopyRichTextBuffer(const wxRichTextBuffer* source)
{
    auto* buffer = new wxRichTextBuffer();
    if (source)
        buffer->Copy(*source);
    if (normalStyle())
        buffer->SetBasicStyle(GetNormalTextStyle());
    return buffer;
}

wxRichTextAttr GetNormalTextStyle()
{
    wxRichTextAttr style;
    if (const auto* normal = normalStyle())
        style = normal->GetStyle();
    style.SetTextColour(*wxBLACK);
    return style;
}

} // namespace graphics

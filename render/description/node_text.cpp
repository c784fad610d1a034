/*
 * Converts nodes to printed XML and XML back to a parsed document. Writing builds a temporary
 * element, lets the node fill it and prints it; the string form wraps those bytes, and textBytes
 * undoes the wrapping. Parsing first checks the nesting on the raw text.
 */
#include "render/description/node_text.h"

#include <cstring>

#include "engine/include/kestrel_xml_depth.h"

#include "framework/core/text/istring.h"
#include "render/description/disc_menu_error.h"

namespace kestrel::infilexml {

std::string writeNodeAsBytes(const IInfileXmlNode& node, const char* elementName)
{
    TiXmlElement element(elementName);
    node.write(element);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    element.Accept(&printer);
    return printer.Str();
}

peru::String writeNodeAsText(const IInfileXmlNode& node, const peru::String& elementName)
{
    const std::string name = elementName.str();
    const std::string bytes = writeNodeAsBytes(node, name.c_str());
    return peru::String(bytes.data(), std::int32_t(bytes.size()));
}

std::string textBytes(const peru::String& text)
{
    const peru::String latin1 = peru::toLatin1String(text);
    const peru::IString* string = latin1.get();
    // A null or empty text gives no bytes, which parseDescription then refuses, as TinyXML reports
    // an empty document as an error.
    if (string->isNull() || string->byteLength() <= 0)
        return std::string();
    return std::string(static_cast<const char*>(string->data()), std::size_t(string->byteLength()));
}

void checkTextNestingDepth(const char* bytes, std::size_t length, bool utf8)
{
    if (kestrel::common::tinyXmlDepth(std::string_view(bytes, length), kMaxNestingDepth, utf8) > kMaxNestingDepth)
        throw brm::discmenuxml::CDiscMenuError("render description nested deeper than 256 elements");
}

void parseDescription(TiXmlDocument& document, const std::string& bytes)
{
    checkTextNestingDepth(bytes.data(), bytes.size(), false);
    // The fixed legacy encoding keeps TinyXML from choosing UTF-8 by a byte order mark or
    // declaration. The depth check above is told the same with its false, so both see the same
    // text.
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error()) {
        std::string message = "render description does not parse: ";
        message += document.ErrorDesc() ? document.ErrorDesc() : "";
        throw brm::discmenuxml::CDiscMenuError(peru::String(message));
    }
}

} // namespace kestrel::infilexml

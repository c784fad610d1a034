/*
 * Turns the parameter elements of a filter description into typed objects and back.
 * createFilterParam picks the class by element name but reads nothing; read then fills the object
 * from the element. The read and write bodies here first let CFilterParam handle the name and then
 * deal with their own value, which sits in an attribute or in the element's text. CBoolean and
 * CString also remember which form they read, and write uses that form again.
 */
#include "render/description/filter_param.h"

#include <cstring>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/io/base64.h"
#include "render/description/xml_values.h"

namespace kestrel::infilexml {

void CFilterParam::read(const TiXmlElement& element)
{
    m_name = xml::getTextA(element, "name");
}

void CFilterParam::write(TiXmlElement& element) const
{
    xml::setTextA(element, "name", m_name);
}

// The two texts are what write puts out for true and false until read meets a word form.
peru::P<CBoolean> CBoolean::create()
{
    return peru::adoptPtr(new CBoolean("1", "0"));
}

peru::P<CBoolean> CBoolean::create(const peru::String& name, bool value)
{
    peru::P<CBoolean> param = create();
    param->setName(name);
    param->setValue(value);
    return param;
}

void CBoolean::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    const char* value = element.Attribute("value");
    const std::string text = value ? value : "";
    // Only these two spellings, in lower case, mean true. A missing attribute, "True" or "yes" all
    // read as false.
    m_value = text == "true" || text == "1";
    // Once a word form was read, the parameter answers in words.
    if (text == "true" || text == "false") {
        // Both texts change together, so after reading "false" a value set to true is written as
        // "true". Reading "1" or "0" later does not bring the digits back.
        m_trueText = "true";
        m_falseText = "false";
    }
}

void CBoolean::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    xml::setTextA(element, "value", m_value ? m_trueText : m_falseText);
}

peru::P<CBool> CBool::create()
{
    return peru::adoptPtr(new CBool());
}

peru::P<CFloat> CFloat::create()
{
    return peru::adoptPtr(new CFloat());
}

peru::P<CFloat> CFloat::create(const peru::String& name, double value)
{
    peru::P<CFloat> param = create();
    param->setName(name);
    param->setValue(value);
    return param;
}

void CFloat::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    xml::queryDouble(element, "value", m_value);
}

void CFloat::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    xml::setDouble(element, "value", m_value);
}

peru::P<CInteger> CInteger::create()
{
    return peru::adoptPtr(new CInteger());
}

peru::P<CInteger> CInteger::create(const peru::String& name, std::int32_t value)
{
    peru::P<CInteger> param = create();
    param->setName(name);
    param->setValue(value);
    return param;
}

void CInteger::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    xml::queryInt(element, "value", m_value);
}

void CInteger::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    xml::setInt(element, "value", m_value);
}

peru::P<CString> CString::create()
{
    return peru::adoptPtr(new CString());
}

peru::P<CString> CString::create(const peru::String& name, const peru::String& value)
{
    peru::P<CString> param = create();
    param->setName(name);
    param->setValue(value);
    return param;
}

// The value is either a plain attribute or, with a non-zero "usesmime", base64 in the element's
// text.
void CString::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    std::int32_t usesMime = 0;
    // Set anew on each read, so an object that is read again does not keep the form of the element
    // before.
    m_base64 = xml::queryInt(element, "usesmime", usesMime) && usesMime != 0;
    if (!m_base64) {
        m_value = xml::getTextU(element, "value");
        return;
    }
    // Only the first child is looked at. If there is none, or it is something other than text, the
    // value becomes empty.
    const TiXmlNode* child = element.FirstChild();
    const TiXmlText* text = child ? child->ToText() : nullptr;
    if (!text) {
        m_value = peru::String();
        return;
    }
    const std::string encoded = text->ValueStr();
    peru::P<peru::IMemoryBlock> bytes = peru::base64Decode(encoded.data(), std::int32_t(encoded.size()));
    m_value = peru::fromUTF8Bytes(static_cast<const char*>(bytes->getData()), bytes->getSize());
}

// In the base64 form the text goes in as the last child while read takes the first, so the element
// has to come without children.
void CString::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    if (!m_base64) {
        xml::setTextU(element, "value", m_value);
        return;
    }
    xml::setInt(element, "usesmime", 1);
    std::string utf8 = xml::toUTF8Bytes(m_value);
    // Cuts at the first zero byte, so neither a terminator nor anything behind it gets encoded.
    utf8.resize(std::strlen(utf8.c_str()));
    const std::string encoded = peru::base64Encode(utf8.data(), std::int32_t(utf8.size())).str();
    auto* text = new TiXmlText(encoded);
    text->SetCDATA(true);
    // The element takes over the node and deletes it, so it must not be deleted here.
    element.LinkEndChild(text);
}

peru::P<CUri> CUri::create()
{
    return peru::adoptPtr(new CUri());
}

peru::P<CUri> CUri::create(const peru::String& name, const peru::String& value)
{
    peru::P<CUri> param = create();
    param->setName(name);
    param->setValue(value);
    return param;
}

void CUri::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    m_value = xml::getTextU(element, "value");
}

void CUri::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    xml::setTextU(element, "value", m_value);
}

peru::P<CPassThrough> CPassThrough::create()
{
    return peru::adoptPtr(new CPassThrough());
}

peru::P<CPassThrough> CPassThrough::create(const peru::String& name, const peru::String& data)
{
    peru::P<CPassThrough> param = create();
    param->setName(name);
    param->setValue(data);
    return param;
}

// The data is the element's text, held in code page bytes rather than UTF-8. Without a text as
// first child it becomes empty.
void CPassThrough::read(const TiXmlElement& element)
{
    CFilterParam::read(element);
    const TiXmlNode* child = element.FirstChild();
    const TiXmlText* text = child ? child->ToText() : nullptr;
    m_data = text ? xml::fromCodePageBytes(text->ValueStr()) : peru::String();
}

// Must use the same code page conversion as read. The text is no CDATA section, so TinyXML escapes
// markup characters when it prints it. As with CString, the element has to come without children.
void CPassThrough::write(TiXmlElement& element) const
{
    CFilterParam::write(element);
    element.LinkEndChild(new TiXmlText(xml::toCodePageBytes(m_data)));
}

// Names must match exactly, case included. A null name counts as empty and ends in the throw like
// any unknown one, so the caller does not get a null pointer for it.
peru::P<CFilterParam> createFilterParam(const char* elementName)
{
    const std::string name = elementName ? elementName : "";
    if (name == "string")
        return CString::create();
    if (name == "passthrough")
        return CPassThrough::create();
    if (name == "boolean")
        return CBoolean::create();
    if (name == "bool")
        return CBool::create();
    if (name == "uri")
        return CUri::create();
    if (name == "float")
        return CFloat::create();
    if (name == "integer")
        return CInteger::create();
    throw peru::CError("unknown filter param type", peru::String::null());
}

} // namespace kestrel::infilexml

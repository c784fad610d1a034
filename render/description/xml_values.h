#pragma once
// The value forms of the render description. Numbers are printed and scanned in the "C" locale
// whatever the process locale is (GTK sets it from the environment), so a German desktop still
// writes "2.5". Texts of kind U travel as UTF-8, texts of kind A as code-page (Latin-1) bytes.
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "framework/core/text/string.h"

namespace kestrel::infilexml::xml {

// "%g": at most six significant digits.
std::string formatDouble(double value);
// "%lf": a number at the start of the text (leading blanks allowed, any rest ignored).
bool scanDouble(const char* text, double& out);
// "%d", clamped to the 32-bit range.
bool scanInt(const char* text, std::int32_t& out);

void setDouble(TiXmlElement& element, const char* name, double value);
void setInt(TiXmlElement& element, const char* name, std::int32_t value);
// Each leaves out unchanged and answers false when the attribute is missing or not a number.
bool queryDouble(const TiXmlElement& element, const char* name, double& out);
bool queryInt(const TiXmlElement& element, const char* name, std::int32_t& out);

std::string toUTF8Bytes(const peru::String& text);
std::string toCodePageBytes(const peru::String& text);
peru::String fromUTF8Bytes(const std::string& bytes);
peru::String fromCodePageBytes(const std::string& bytes);

void setTextU(TiXmlElement& element, const char* name, const peru::String& text);
void setTextA(TiXmlElement& element, const char* name, const peru::String& text);
// A missing attribute gives the empty string.
peru::String getTextU(const TiXmlElement& element, const char* name);
peru::String getTextA(const TiXmlElement& element, const char* name);

// Appends a new child element called name and answers it.
TiXmlElement& addChild(TiXmlElement& parent, const char* name);

// Reads every child element called name, each into a new T, in document order.
template <class T, class List> void readChildren(const TiXmlElement& element, const char* name, List& list)
{
    for (const TiXmlElement* child = element.FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        auto item = T::create();
        item->read(*child);
        list.push_back(item);
    }
}

// Writes each item as a child element called name.
template <class List> void writeChildren(TiXmlElement& parent, const char* name, const List& list)
{
    for (const auto& item : list)
        item->write(addChild(parent, name));
}

// Writes each item as a child element named by its own type.
template <class List> void writeChildren(TiXmlElement& parent, const List& list)
{
    for (const auto& item : list)
        item->write(addChild(parent, item->getTypeName()));
}

} // namespace kestrel::infilexml::xml

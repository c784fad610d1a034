#pragma once
// The node pattern of the disc-menu description: a node fills an element that its parent created
// and named, and reads itself from the element its parent found.
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "framework/core/object/object.h"

namespace brm::discmenuxml {

struct IDiscMenuNode : virtual peru::IBase
{
    virtual void read(const TiXmlElement& element) = 0;
    virtual void write(TiXmlElement& element) const = 0;
};

namespace detail {

// The child writes into an element of its own, which is appended as a copy only when the
// child's write succeeded.
void writeChild(TiXmlElement& parent, const char* name, const IDiscMenuNode& child);

// "%2.4f" in the "C" locale, however long the number is.
std::string formatFixed(double value);
// atof in the "C" locale: 0 for a missing or non-numeric text.
double readFixed(const char* text);

struct CodeText
{
    std::int32_t code;
    const char* text;
};

template <std::size_t N> const char* codeToText(const CodeText (&table)[N], std::int32_t code, const char* error);
template <std::size_t N> std::int32_t textToCode(const CodeText (&table)[N], const char* text, const char* error);

[[noreturn]] void raiseError(const char* message);

template <std::size_t N> const char* codeToText(const CodeText (&table)[N], std::int32_t code, const char* error)
{
    for (const CodeText& entry : table)
        if (entry.code == code)
            return entry.text;
    raiseError(error);
}

// Texts compare exactly; a missing attribute is the empty text.
template <std::size_t N> std::int32_t textToCode(const CodeText (&table)[N], const char* text, const char* error)
{
    const std::string value = text ? text : "";
    for (const CodeText& entry : table)
        if (value == entry.text)
            return entry.code;
    raiseError(error);
}

} // namespace detail

} // namespace brm::discmenuxml

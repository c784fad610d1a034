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

} // namespace kestrel::infilexml::xml

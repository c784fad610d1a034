#pragma once
// The toolkit utilities the whole application shares: text and rounded pictures as bitmaps with
// an alpha channel, numbers and truth values as text whatever the locale, durations, string lists,
// XML attribute helpers, cleaning a typed file path and a stream as Base64 text. Framework strings
// become toolkit strings through peru::toWxString (framework/core/text/wx_string.h).
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/stream.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace wxutil {

// The text drawn in the colour; no pixel more opaque than maxAlpha.
wxBitmap renderTextToAlphaBitmap(const wxFont& font, const wxColour& colour, unsigned char maxAlpha,
                                 const wxString& text);
// The text with a one-pixel outline.
wxBitmap renderOutlinedTextToAlphaBitmap(const wxFont& font, unsigned char maxAlpha, const wxString& text,
                                         const wxColour& textColour, const wxColour& outlineColour);
// Black text with a light grey outline.
wxBitmap renderTextToAlphaBitmapDefault(const wxFont& font, unsigned char maxAlpha, const wxString& text);
// A copy whose corners outside a rounded rectangle of the radius are transparent.
wxBitmap roundCorners(const wxBitmap& bitmap, double radius);

// Base 10; the default when the text is no number.
long toLong(const wxString& text, long defaultValue);
// "." or "," as decimal separator; the default for an empty text or one that is no number.
double toDouble(const wxString& text, double defaultValue);
// Six decimals with ".", whatever the locale.
wxString formatDouble(double value);
// The same as its UTF-8 bytes.
std::string formatDoubleBytes(double value);
// The C library's current decimal separator; "." when it has none.
wxString getDecimalSeparator();
// "mm:ss", with "hh:" in front from one hour on.
wxString formatDuration(int seconds);

// The entries of a list of zero-terminated UTF-16 texts ended by an empty one; null gives none.
void splitMultiString(const char16_t* list, wxArrayString& array);
// The tokens of the text split at any of the delimiters.
void tokenize(const wxString& text, wxArrayString& array, const wxString& delimiters);
// "*" and each extension, joined with ";".
wxString buildWildcardList(const wxArrayString& extensions);
// A new array with the UTF-8 text and its zero; freed with delete[].
char* toUTF8CString(const wxString& text);

// The attribute's value, or the default when it is missing.
wxString getPropVal(const wxXmlNode* node, const wxString& name, const wxString& defaultValue);
// True when the value is "true", ignoring case.
bool getBoolAttribute(const wxXmlNode* node, const wxString& name, bool defaultValue);
// The leading number of the value (0 when there is none); the default only when it is missing.
int getIntAttribute(const wxXmlNode* node, const wxString& name, int defaultValue);
// The default when missing; a value that is no number raises peru::CParseError.
double getDoubleAttribute(const wxXmlNode* node, const wxString& name, double defaultValue);
void addBoolProperty(wxXmlNode* node, const wxString& name, bool value);
void addPropertyIfNotEmpty(wxXmlNode* node, const wxString& name, const wxString& value);
// The child becomes the parent's last child.
void appendChild(wxXmlNode* parent, wxXmlNode* child);
// The first element child of that name (case counts), or null.
wxXmlNode* findChildElement(const wxXmlNode* node, const wxString& name);
// Appends every element child of that name, or every element child for an empty name.
void findChildElements(const wxXmlNode* node, const wxString& name, std::vector<wxXmlNode*>& out);

// Makes a typed path usable: "\" becomes "/", the characters < > ? " | and ":" become "_", doubled
// "/" collapse, and a relative text is put under the home folder. True when nothing had to change.
bool sanitizeFilePath(const wxString& text, wxFileName& fileName);
// The whole stream as unpadded Base64 text.
void readStreamToString(wxInputStream& in, wxString& text);

} // namespace wxutil

#pragma once
// The typed XML vocabulary of graphic documents, skins and themes: attributes and child value
// forms exactly as the file format spells them, plus the kind names. Numbers are written with
// "." whatever the locale and read with "." or ",".
#include <cstdint>

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "graphics/document/geometry.h"

class wxTextCtrl;

namespace graphics {

// Case-insensitive; null when none.
wxXmlNode* FindXmlChild(wxXmlNode* node, const wxString& name);
wxXmlNode* NewXmlChild(wxXmlNode* node, const wxString& name);
// An XML 1.0 element name (keys and tags that become element names are checked with it).
bool IsValidXmlName(const wxString& name);

// An empty text removes the attribute and writes nothing.
void SetXmlProperty(wxXmlNode* node, const wxString& name, const wxString& text);
// Whether an XML text can hold every character of the text: no control character but tabs and line breaks, no lone
// surrogate, neither U+FFFE nor U+FFFF.
bool IsXmlText(const wxString& text);
// The text without the characters no XML text can hold.
wxString XmlTextOf(const wxString& text);
bool GetXmlProperty(wxXmlNode* node, const wxString& name, wxString& out);
void SetXmlInt(wxXmlNode* node, const wxString& name, int value);
void SetXmlLong(wxXmlNode* node, const wxString& name, std::int64_t value);
void SetXmlBool(wxXmlNode* node, const wxString& name, bool value);
void SetXmlDouble(wxXmlNode* node, const wxString& name, double value);
// The leading number goes to out; true only when the whole text was a number.
bool GetXmlInt(wxXmlNode* node, const wxString& name, int& out);
// Throws peru::CParseError for text that is not a whole number.
bool GetXmlLong(wxXmlNode* node, const wxString& name, std::int64_t& out);
// Returns the value read, so a present "false" also answers false.
bool GetXmlBool(wxXmlNode* node, const wxString& name, bool& out);
bool GetXmlDouble(wxXmlNode* node, const wxString& name, double& out);
// A position or size in document units, held to the extent rule (at most 1e6 either way: further is clamped).
bool GetXmlExtent(wxXmlNode* node, const wxString& name, double& out);
// A bound of -1 or less is no bound. Unparsable text gives 0 and false.
bool ParseDoubleClamped(const wxString& text, double& out, double minimum = -1, double maximum = -1);
double GetTextCtrlDouble(wxTextCtrl* control, double minimum, double maximum);

// Each writer appends a child named by the caller; each reader answers false without touching
// the value when that child is absent.
void SetXmlColour(wxXmlNode* node, const wxString& name, const wxColour& colour);
bool GetXmlColour(wxXmlNode* node, const wxString& name, wxColour& colour);
void SetXmlBrush(wxXmlNode* node, const wxString& name, const wxBrush& brush);
bool GetXmlBrush(wxXmlNode* node, const wxString& name, wxBrush& brush);
void SetXmlPen(wxXmlNode* node, const wxString& name, const wxPen& pen);
bool GetXmlPen(wxXmlNode* node, const wxString& name, wxPen& pen);
void SetXmlFont(wxXmlNode* node, const wxString& name, const wxFont& font);
bool GetXmlFont(wxXmlNode* node, const wxString& name, wxFont& font);
void SetXmlPoint(wxXmlNode* node, const wxString& name, const wxPoint& point);
bool GetXmlPoint(wxXmlNode* node, const wxString& name, wxPoint& point);
void SetXmlDoublePoint(wxXmlNode* node, const wxString& name, const CDoublePoint& point);
bool GetXmlDoublePoint(wxXmlNode* node, const wxString& name, CDoublePoint& point);
void SetXmlRect(wxXmlNode* node, const wxString& name, const CDoubleRect& rect);
bool GetXmlRect(wxXmlNode* node, const wxString& name, CDoubleRect& rect);
void SetXmlMargins(wxXmlNode* node, const wxString& name, const CMargins& margins);
bool GetXmlMargins(wxXmlNode* node, const wxString& name, CMargins& margins);
// The kind of fill is not part of the form.
void SetXmlColourPair(wxXmlNode* node, const wxString& name, const CColourPair& pair);
bool GetXmlColourPair(wxXmlNode* node, const wxString& name, CColourPair& pair);
void SetXmlFileName(wxXmlNode* node, const wxString& name, const wxFileName& fileName);
bool GetXmlFileName(wxXmlNode* node, const wxString& name, wxFileName& fileName);

// 0 "convex", 1 "concav"; other kinds and names throw wxutil::CWXError.
wxString CircleTypeToXml(int kind);
int CircleTypeFromXml(const wxString& text);
// The localised display name of an arrangement; other kinds throw wxutil::CWXError.
wxString ArrangeTypeToStr(int kind);

} // namespace graphics

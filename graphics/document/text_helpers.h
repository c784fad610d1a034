#pragma once
// Text services shared by elements, editors and skins: placeholders, image tags, the size of
// multi-line text and word wrapping to a width.
#include <functional>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

class wxDC;

namespace graphics {

// "img[name]": the inline picture of hint texts.
wxString MakeImageTag(const wxString& name);
// Widest line and summed line heights; empty lines are skipped.
wxSize MeasureMultilineText(wxDC& dc, const wxString& text);
wxString* StringFrom(const wxString& text);
// Every %name% becomes the value; true when one was replaced.
bool ReplacePlaceholder(wxString& text, const wxString& name, const wxString& value);
bool ReplacePlaceholderInt(wxString& text, const wxString& name, int number);
wxString FormatPlaceholder(const wxString& text, const wxString& name, const wxString& value);

// Breaks a text into lines that fit a width in one font; words are never split.
class CTextWrapper : public peru::CObject
{
public:
    using Measurer = std::function<int(const wxString&)>;

    explicit CTextWrapper(const wxFont& font);
    ~CTextWrapper() override;

    wxDC& GetDC() { return m_dc; }
    // Replaces the DC's measurement (tests measure in characters).
    void SetMeasurer(Measurer measurer) { m_measurer = std::move(measurer); }
    wxString Wrap(const wxString& text, int maxWidth);

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
    Measurer m_measurer;
};

} // namespace graphics

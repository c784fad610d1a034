#pragma once
// Puts texts into template documents: placeholder texts inside the texts of elements (rich texts
// of text elements and table cells) are replaced pair by pair, in the order the pairs were added.
#include <wx/arrstr.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

class wxRichTextBuffer;
class wxRichTextParagraph;

namespace graphics {

class CGraphicContainer;
class CGraphicElement;

class CGraphicElementTextReplacer : public peru::CObject
{
public:
    static peru::P<CGraphicElementTextReplacer> Create();

    void Add(const wxString& search, const wxString& replacement);
    // "*" as the search text replaces the whole text; later pairs see what earlier ones made.
    wxString ReplaceInText(const wxString& text) const;
    // True when some plain-text run had text.
    bool ReplaceInParagraph(wxRichTextParagraph* paragraph) const;
    // Reaches paragraphs inside nested boxes and tables too.
    bool ReplaceInBuffer(wxRichTextBuffer* buffer) const;
    // True when something was treated; kinds without texts answer false.
    bool Apply(CGraphicElement* element) const;

private:
    wxArrayString m_search;
    wxArrayString m_replace;
};

} // namespace graphics

namespace med {

// The theme placeholders and their English defaults become the language's title and subtitle texts.
void addThemeTitlePlaceholders(graphics::CGraphicElementTextReplacer& replacer);
// Replaces the theme placeholders in place, in one element or in every element of a document.
void replaceProjectTexts(graphics::CGraphicElement* element);
void replaceProjectTexts(graphics::CGraphicContainer* document);

} // namespace med

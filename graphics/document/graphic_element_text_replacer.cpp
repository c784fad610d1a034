/*
 * Rewrites the texts of graphic elements in place by running them through an ordered list of
 * search and replacement pairs. Apply picks the route by element type: text elements and table
 * cells go through ReplaceInBuffer, which walks the rich text tree down to ReplaceInParagraph,
 * while a state button's label goes straight to ReplaceInText. The boolean results travel back up
 * and decide whether ranges, layout and names are refreshed. The functions in namespace med fill a
 * replacer with the title and subtitle pairs and then apply it, so pairs have to be added before
 * Apply is called.
 */
#include "graphics/document/graphic_element_text_replacer.h"

#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"

namespace graphics {

namespace {

// Paragraphs directly in the box and inside the boxes, tables and cells that paragraphs hold.
bool replaceInComposite(const CGraphicElementTextReplacer& replacer, wxRichTextCompositeObject* box)
{
    bool any = false;
    for (wxRichTextObjectList::compatibility_iterator node = box->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        // The calls below stand to the left of "|| any" so that they run even after a hit; the
        // other way round, short-circuiting would stop the replacing at the first changed
        // paragraph.
        wxRichTextObject* child = node->GetData();
        if (auto* paragraph = dynamic_cast<wxRichTextParagraph*>(child))
            any = replacer.ReplaceInParagraph(paragraph) || any;
        // Boxes and tables stand inside paragraphs as objects of their own.
        if (auto* composite = dynamic_cast<wxRichTextCompositeObject*>(child))
            any = replaceInComposite(replacer, composite) || any;
    }
    return any;
}

} // namespace

peru::P<CGraphicElementTextReplacer> CGraphicElementTextReplacer::Create()
{
    return peru::adoptPtr(new CGraphicElementTextReplacer());
}

void CGraphicElementTextReplacer::Add(const wxString& search, const wxString& replacement)
{
    // Equal indexes in the two arrays form a pair, so both must grow together.
    m_search.Add(search);
    m_replace.Add(replacement);
}

wxString CGraphicElementTextReplacer::ReplaceInText(const wxString& text) const
{
    wxString result = text;
    // With the pairs "a" to "b" and "b" to "c", the text "ab" becomes "bb" and then "cc". A lone
    // "*" is compared as a whole and is no wildcard inside longer search texts; an empty search
    // text is skipped.
    for (std::size_t i = 0; i < m_search.size(); ++i) {
        if (m_search[i] == "*")
            result = m_replace[i];
        else if (!m_search[i].empty())
            result.Replace(m_search[i], m_replace[i], true);
    }
    return result;
}

// Runs are treated one by one, so a search text that formatting splits over two runs is not found.
// A run counts as treated even if its text comes out the same.
bool CGraphicElementTextReplacer::ReplaceInParagraph(wxRichTextParagraph* paragraph) const
{
    bool any = false;
    for (wxRichTextObjectList::compatibility_iterator node = paragraph->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* run = dynamic_cast<wxRichTextPlainText*>(node->GetData());
        if (!run || run->GetText().empty())
            continue;
        run->SetText(ReplaceInText(run->GetText()));
        any = true;
    }
    // The lines laid out for the old text no longer fit the new one.
    if (any)
        paragraph->ClearLines();
    return any;
}

bool CGraphicElementTextReplacer::ReplaceInBuffer(wxRichTextBuffer* buffer) const
{
    if (!buffer || !replaceInComposite(*this, buffer))
        return false;
    // New texts have new lengths, so the character ranges are counted again from the buffer's
    // start. A run over 0 to 4 that grows from 5 to 8 characters then covers 0 to 7, and what
    // follows moves by 3.
    long end = 0;
    buffer->CalculateRange(buffer->GetOwnRange().GetStart(), end);
    return true;
}

bool CGraphicElementTextReplacer::Apply(CGraphicElement* element) const
{
    if (!element)
        return false;
    const int type = element->GetType();
    if (type == kTypeText || type == kTypeTextCircle) {
        CGraphicText* text = castToGraphicText(element);
        wxRichTextBuffer* buffer = text->GetRichTextBuffer();
        if (!ReplaceInBuffer(buffer))
            return false;
        buffer->Invalidate(wxRICHTEXT_ALL);
        // Read after the replacement, so the element's name shows the new text and not the
        // placeholder.
        text->SetName(text->GetPlainText());
        return true;
    }
    if (type == kTypeTable) {
        auto* table = peru::checkedInterfaceCast<CGraphicTable>(element);
        bool any = false;
        for (int r = 0; r < table->GetRowCount(); ++r)
            for (int c = 0; c < table->GetColCount(); ++c) {
                // GetCell takes the column first, then the row.
                wxRichTextBuffer* buffer = table->GetCell(c, r)->GetRichTextBuffer();
                if (ReplaceInBuffer(buffer)) {
                    buffer->Invalidate(wxRICHTEXT_ALL);
                    any = true;
                }
            }
        // The cells' sizes follow their texts.
        if (any)
            table->SetLayoutDirty(true);
        return any;
    }
    if (type == kTypeStateButton) {
        auto* button = peru::checkedInterfaceCast<CGraphicStateButton>(element);
        if (button->GetLabel().empty())
            return false;
        button->SetLabel(ReplaceInText(button->GetLabel()));
        return true;
    }
    return false;
}

} // namespace graphics

namespace med {

void addThemeTitlePlaceholders(graphics::CGraphicElementTextReplacer& replacer)
{
    const wxString title = peru::toWxString(peru::localize("med.theme.inserttitle", "Click here to edit title"));
    const wxString subtitle =
        peru::toWxString(peru::localize("med.theme.insertsubtitle", "Click here to edit subtitle"));
    // The pairs run in this order on each text. Where the localized title equals the English one,
    // the third pair replaces it by itself. The English title text does not occur inside the
    // English subtitle text, so that pair leaves subtitles alone.
    replacer.Add("$$INSERTTITLE$$", title);
    replacer.Add("$$INSERTSUBTITLE$$", subtitle);
    replacer.Add("Click here to edit title", title);
    replacer.Add("Click here to edit subtitle", subtitle);
}

void replaceProjectTexts(graphics::CGraphicElement* element)
{
    peru::P<graphics::CGraphicElementTextReplacer> replacer = graphics::CGraphicElementTextReplacer::Create();
    addThemeTitlePlaceholders(*replacer);
    replacer->Apply(element);
}

void replaceProjectTexts(graphics::CGraphicContainer* document)
{
    if (!document)
        return;
    // One replacer serves the whole loop, so the texts are localized once. Apply does not descend
    // into containers, and it answers false for a null element.
    peru::P<graphics::CGraphicElementTextReplacer> replacer = graphics::CGraphicElementTextReplacer::Create();
    addThemeTitlePlaceholders(*replacer);
    for (int i = 0; i < document->GetCount(); ++i)
        replacer->Apply(document->GetElement(i).get());
}

} // namespace med

#include "graphics/dialogs/text/rich_text_ctrl.h"

#include <algorithm>
#include <vector>

#include <wx/caret.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "graphics/document/clipboard.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/rich_text.h"

namespace graphics::components {

// clang-format off
wxBEGIN_EVENT_TABLE(CRichTextCtrl, wxRichTextCtrl)
    EVT_PAINT(CRichTextCtrl::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

CRichTextCtrl::CRichTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxRichTextCtrl(parent, id, value, pos, size, style, validator, name)
{}

CRichTextCtrl::~CRichTextCtrl() = default;

void CRichTextCtrl::CopyContentTo(wxRichTextBuffer& target)
{
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryOutputStream out;
    handler.SaveFile(&GetBuffer(), out);
    // Read back in one pass: a long text pasted into the editor is one long token.
    std::vector<unsigned char> bytes(out.GetLength());
    if (!bytes.empty())
        out.CopyTo(bytes.data(), bytes.size());
    graphics::LoadRichTextXml(target, bytes);
}

bool CRichTextCtrl::LoadBuffer(const wxRichTextBuffer& source)
{
    wxRichTextBuffer& buffer = GetBuffer();
    // Init makes a new command processor and does not free the old one.
    delete buffer.GetCommandProcessor();
    buffer.Clear();
    buffer.Init();
    buffer.Copy(source);
    buffer.Invalidate(wxRICHTEXT_ALL);
    DiscardEdits();
    SetInsertionPoint(0);
    LayoutContent(false);
    PositionCaret();
    SetupScrollbars(true);
    Refresh(false);
    return true;
}

bool CRichTextCtrl::MoveCaret(long pos, bool showAtLineStart, wxRichTextParagraphLayoutBox* container)
{
    return wxRichTextCtrl::MoveCaret(std::max(pos, -1L), showAtLineStart, container);
}

bool CRichTextCtrl::CanPaste() const
{
    if (m_pasting)
        return wxRichTextCtrl::CanPaste();
    if (!IsEditable())
        return false;
    // What the toolkit's buffer would paste: a text, its own rich text or a picture.
    CClipboard* clipboard = CClipboard::Get();
    return clipboard->OffersText() || clipboard->OffersBitmap() ||
           clipboard->Offers(wxDataFormat(wxRichTextBufferDataObject::GetRichTextBufferFormatId()));
}

void CRichTextCtrl::Paste()
{
    m_pasting = true;
    try {
        wxRichTextCtrl::Paste();
    } catch (...) {
        m_pasting = false;
        throw;
    }
    m_pasting = false;
}

void CRichTextCtrl::OnPaint(wxPaintEvent&)
{
    // The caret is drawn here, as the toolkit's own painting does: showing or hiding it asks for a paint of its
    // place, and doing that from inside the paint would paint the text again and again for as long as it is shown.
    CEffectPaintDC dc(this);
    dc.SetContrastOutline(true);
    dc.SetReferenceColour(GetBackgroundColour());
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    PrepareDC(dc);
    // Every time: the effect DC caches no font.
    dc.SetFont(GetFont());
    PaintBackground(dc);

    wxRect area(GetUpdateRegion().GetBox());
    area.SetPosition(GetLogicalPoint(area.GetPosition()));
    const wxRect available(GetClientSize());
    wxRichTextDrawingContext context(&GetBuffer());
    if (GetBuffer().IsDirty()) {
        GetBuffer().Layout(dc, context, available, available, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        GetBuffer().Invalidate(wxRICHTEXT_NONE);
        SetupScrollbars(false);
    }
    GetBuffer().Draw(dc, context, GetBuffer().GetOwnRange(), GetSelection(), area, 0, 0);

    wxCaret* caret = GetCaret();
    if (caret && caret->IsVisible()) {
        // Moving the caret asks for one more paint, of its old and new places.
        PositionCaret();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(HasFocus() ? *wxBLACK_BRUSH : *wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(GetLogicalPoint(caret->GetPosition()), caret->GetSize()));
    }
}

} // namespace graphics::components

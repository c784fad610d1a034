#include "graphics/dialogs/text/rich_text_ctrl.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/caret.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/rich_text.h"

namespace graphics::components {

// clang-format off
wxBEGIN_EVENT_TABLE(CRichTextCtrl, wxRichTextCtrl)
    EVT_PAINT(CRichTextCtrl::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

wxString pasteText(const char* key, const char* text)
{
    return peru::localizeWx(key, text);
}

// The toolkit's rich text from the clipboard, read as a document's is, no more than kMaxPastedCharacters long;
// false when it cannot be read. `cut` tells whether it was longer.
bool readPastedRichText(std::vector<unsigned char> xml, wxRichTextBuffer& buffer, bool& cut)
{
    cut = false;
    // The reader builds and frees its tree one call per level.
    if (!peru::isXmlNestingWithin(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size())))
        return false;
    MakeRichTextXmlDrawable(xml);
    {
        wxLogNull quiet;
        if (!LoadRichTextXml(buffer, xml))
            return false;
    }
    LimitRichTextFontSizes(buffer);
    LimitRichTextImages(buffer);
    // Its letters and line breaks lie before the end of its last paragraph.
    const long end = buffer.GetOwnRange().GetEnd();
    if (end > static_cast<long>(kMaxPastedCharacters)) {
        buffer.DeleteRange(wxRichTextRange(static_cast<long>(kMaxPastedCharacters), end - 1));
        cut = true;
    }
    // Its last paragraph goes on in the text after the caret, as a text's last line does.
    buffer.SetPartialParagraph(true);
    return true;
}

// A picture of the rich text from the bytes it was decoded from, which it keeps and draws from.
wxRichTextImageBlock pastedPictureBlock(const std::vector<unsigned char>& bytes)
{
    wxRichTextImageBlock block;
    auto* data = new unsigned char[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    block.SetData(data);
    block.SetDataSize(bytes.size());
    block.SetImageType(wxBITMAP_TYPE_PNG);
    return block;
}

void tellPasteProblem(wxWindow* parent, CPastedContent::Problem problem)
{
    wxString text;
    switch (problem) {
    case CPastedContent::Problem::none:
        return;
    case CPastedContent::Problem::cut:
        text = wxString::Format(pasteText("graphics.CRichTextCtrl.PasteCut", "The clipboard holds more text than a "
                                                                             "title takes: only its first %d "
                                                                             "characters were pasted."),
                                static_cast<int>(kMaxPastedCharacters));
        break;
    case CPastedContent::Problem::tooLarge:
        text = pasteText("graphics.CRichTextCtrl.PasteTooLarge",
                         "What the clipboard holds is larger than a title takes. Nothing was pasted.");
        break;
    case CPastedContent::Problem::unreadable:
        text = pasteText("graphics.CRichTextCtrl.PasteUnreadable",
                         "What the clipboard holds cannot be read. Nothing was pasted.");
        break;
    case CPastedContent::Problem::noAnswer:
        text = pasteText("graphics.CRichTextCtrl.PasteNoAnswer",
                         "The program that holds the clipboard does not answer. Nothing was pasted.");
        break;
    }
    wxMessageBox(text, pasteText("graphics.CStandAloneWizard.Information", "Information"), wxOK | wxCENTRE,
                 wxGetTopLevelParent(parent));
}

} // namespace

CRichTextCtrl::CRichTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxRichTextCtrl(parent, id, value, pos, size, style, validator, name),
      m_paste([this](CPastedContent content) { TakePasted(std::move(content)); })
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
    if (!IsEditable())
        return false;
    // What the toolkit's buffer would paste: a text, its own rich text or a picture.
    CClipboard* clipboard = CClipboard::Get();
    return clipboard->OffersText() || clipboard->OffersBitmap() ||
           clipboard->Offers(wxDataFormat(wxRichTextBufferDataObject::GetRichTextBufferFormatId()));
}

void CRichTextCtrl::Paste()
{
    if (!IsEditable())
        return;
    ++m_pastesAsked;
    m_paste.Start();
}

void CRichTextCtrl::StopPaste()
{
    m_paste.Stop();
    m_pastesAsked = 0;
}

void CRichTextCtrl::TakePasted(CPastedContent content)
{
    const int times = std::exchange(m_pastesAsked, 0);
    CPastedContent::Problem problem = content.problem;
    wxRichTextBuffer rich;
    if (content.kind == CPastedContent::Kind::richText) {
        bool cut = false;
        if (!readPastedRichText(std::move(content.richText), rich, cut)) {
            content.kind = CPastedContent::Kind::nothing;
            problem = CPastedContent::Problem::unreadable;
        } else if (cut) {
            problem = CPastedContent::Problem::cut;
        }
    }
    if (content.kind != CPastedContent::Kind::nothing && IsEditable()) {
        for (int i = 0; i < times; ++i) {
            // As the toolkit's own paste: over the selection, after the caret, one step of the history.
            BeginBatchUndo(_("Paste"));
            long at = m_caretPosition;
            DeleteSelectedContent(&at);
            wxRichTextParagraphLayoutBox* container = GetFocusObject();
            switch (content.kind) {
            case CPastedContent::Kind::text:
                container->InsertTextWithUndo(&GetBuffer(), at + 1, content.text, this,
                                              wxRICHTEXT_INSERT_WITH_PREVIOUS_PARAGRAPH_STYLE);
                ShowPosition(at + static_cast<long>(content.text.length()));
                break;
            case CPastedContent::Kind::richText:
                container->InsertParagraphsWithUndo(&GetBuffer(), at + 1, rich, this, 0);
                ShowPosition(at + rich.GetOwnRange().GetEnd());
                break;
            case CPastedContent::Kind::picture:
                container->InsertImageWithUndo(&GetBuffer(), at + 1, pastedPictureBlock(content.pictureBytes), this, 0,
                                               wxRichTextAttr());
                ShowPosition(at + 1);
                break;
            case CPastedContent::Kind::nothing:
                break;
            }
            EndBatchUndo();
        }
    }
    tellPasteProblem(this, problem);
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

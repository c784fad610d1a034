#pragma once
// The text area of the text editor: the toolkit's rich-text control, painted through an effect DC so
// that text in the control's background colour keeps a visible outline, with buffer copies in and out.
#include <wx/richtext/richtextctrl.h>

namespace graphics::components {

class CRichTextCtrl : public wxRichTextCtrl
{
public:
    CRichTextCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& value = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxRE_MULTILINE, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxTextCtrlNameStr);
    ~CRichTextCtrl() override;

    // Replaces the target's content through the rich-text XML form, the form text elements store.
    void CopyContentTo(wxRichTextBuffer& target);
    // A copy of the source with an empty undo history: the loaded text cannot be undone away.
    bool LoadBuffer(const wxRichTextBuffer& source);
    // Never before the first letter: a click into an empty text asks for the place before the place before it, and
    // letters typed from there would go in ahead of the first one.
    bool MoveCaret(long pos, bool showAtLineStart = false, wxRichTextParagraphLayoutBox* container = nullptr) override;

    // Whether a paste has something to take, for the Paste commands' state, which the window asks on every idle
    // turn: what the clipboard's owner last told (graphics::CClipboard), never a question that waits for the owner.
    bool CanPaste() const override;
    // The paste itself asks the clipboard.
    void Paste() override;

private:
    void OnPaint(wxPaintEvent& event);

    bool m_pasting = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components

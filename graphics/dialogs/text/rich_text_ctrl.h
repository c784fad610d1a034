#pragma once
// The text area of the text editor: the toolkit's rich-text control, painted through an effect DC so
// that text in the control's background colour keeps a visible outline, with buffer copies in and out.
#include <vector>

#include <wx/dnd.h>
#include <wx/richtext/richtextctrl.h>

#include "framework/platform/toolkit/clipboard_reader.h"
#include "graphics/dialogs/text/clipboard_paste.h"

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
    // The paste asks the clipboard's owner off the window's thread (CClipboardPaste) and puts in what it hands over
    // once it has come, at the caret as it then stands: no more than a title holds, with a word to the user when
    // text was left out or nothing could be pasted. Meanwhile the window goes on with its keys; a paste asked for
    // again while one waits puts the same in once more.
    void Paste() override;
    // Whether a paste waits for the clipboard's owner.
    bool IsPasting() const { return m_paste.IsRunning(); }
    // Forgets a paste that waits for the owner: the editor's run has ended.
    void StopPaste();

    // A drop of the toolkit's rich text, from another program or dragged here from the text itself, is read as a
    // paste reads it and goes in where the pointer let go of it, the dragged text leaving its place when it was
    // moved; what cannot be read is refused in the program's words. Its bytes, no more than a paste takes, as the
    // drag handed them over; `tooLarge` when it handed over more.
    wxDragResult TakeDropped(wxDragResult kind, std::vector<unsigned char> xml, bool tooLarge);
    // Moves the caret to where a drop at that point of the window would go in.
    void ShowDropPlace(const wxPoint& point);
    // The drop's data is asked of the dragging program as a paste asks the clipboard's owner (CClipboardWorker, on
    // the drop's selection): off the window's thread, within the paste's time limit and no more than a paste takes.
    // The drag ends once it has come, or the limit has passed; meanwhile the window goes on with its keys. Whether
    // a drop's data is on its way.
    bool IsTakingDrop() const { return m_dropContext != nullptr; }

    // The toolkit's drop, on the window's thread: `context` is GTK's drag, `time` the drop's.
    bool StartDrop(void* context, const wxPoint& point, unsigned time);

private:
    void FinishDrop(peru::win32::ClipboardContent read);
    void OnPaint(wxPaintEvent& event);
    // Starts the drag of the selection, offering it as the program writes a title's rich text and as plain text.
    void OnMouseMove(wxMouseEvent& event);
    void TakePasted(CPastedContent content);

    CClipboardPaste m_paste;
    // How many pastes wait for the read that runs.
    int m_pastesAsked = 0;
    // The text dragged from here while its drag runs: where it came from, for a move that drops it here.
    bool m_draggingOut = false;
    wxRichTextRange m_draggedRange;
    wxRichTextParagraphLayoutBox* m_draggedFrom = nullptr;
    // The drop whose data is asked for: GTK's drag (held until it is told the drop's end), its time and what it
    // asked.
    CClipboardWorker m_drop;
    void* m_dropContext = nullptr;
    unsigned m_dropTime = 0;
    wxDragResult m_dropKind = wxDragNone;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components

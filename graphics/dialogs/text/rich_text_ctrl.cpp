#include "graphics/dialogs/text/rich_text_ctrl.h"

#include <glib-object.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/caret.h>
#include <wx/dataobj.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/rich_text.h"

// The toolkit's own GTK, asked without its development headers.
extern "C" {
void gtk_drag_finish(void* context, gboolean success, gboolean del, guint32 time);
}

namespace graphics::components {

// clang-format off
wxBEGIN_EVENT_TABLE(CRichTextCtrl, wxRichTextCtrl)
    EVT_PAINT(CRichTextCtrl::OnPaint)
    EVT_MOTION(CRichTextCtrl::OnMouseMove)
wxEND_EVENT_TABLE()
// clang-format on

bool ReadPastedRichText(std::vector<unsigned char> xml, wxRichTextBuffer& buffer, bool& cut)
{
    cut = false;
    if (!ReadOutsideRichText(buffer, std::move(xml)))
        return false;
    // Its letters and line breaks lie before the end of its last paragraph.
    const long end = buffer.GetOwnRange().GetEnd();
    if (end > static_cast<long>(kMaxPastedCharacters)) {
        buffer.DeleteRange(wxRichTextRange(static_cast<long>(kMaxPastedCharacters), end - 1));
        // Its ranges as they now stand: the paste's step of the history deletes what they span when undone.
        buffer.UpdateRanges();
        cut = true;
    }
    // Its last paragraph goes on in the text after the caret, as a text's last line does.
    buffer.SetPartialParagraph(true);
    return true;
}

namespace {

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

// In place of the toolkit's target, whose reader of rich text needs a handler the program does not install and
// tells the user so. Its format names what a drop takes; the drop's data itself is asked for by the text
// (CRichTextCtrl::StartDrop), never through the toolkit.
class CRichTextDropTarget : public wxDropTarget
{
public:
    explicit CRichTextDropTarget(CRichTextCtrl* text)
        : wxDropTarget(new wxCustomDataObject(wxDataFormat(kRichTextFormat))), m_text(text)
    {}

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult kind) override
    {
        if (!m_text->IsEditable())
            return wxDragNone;
        m_text->ShowDropPlace(wxPoint(x, y));
        return kind;
    }

private:
    CRichTextCtrl* m_text;
};

gboolean onToolkitDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer text)
{
    return static_cast<CRichTextCtrl*>(text)->StartDrop(context, wxPoint(x, y), time);
}

} // namespace

CRichTextCtrl::CRichTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxRichTextCtrl(parent, id, value, pos, size, style, validator, name),
      m_paste([this](CPastedContent content) { TakePasted(std::move(content)); })
{
    auto* target = new CRichTextDropTarget(this);
    SetDropTarget(target);
    // The toolkit's drop has GTK take all the dragging program hands over, however much and however long it takes,
    // before anything here sees it: its handler of the drop gives way to ours.
    GtkWidget* widget = GetConnectWidget();
    g_signal_handlers_disconnect_matched(widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         g_signal_lookup("drag-drop", G_OBJECT_TYPE(widget)), 0, nullptr, nullptr,
                                         target);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(onToolkitDrop), this);
}

CRichTextCtrl::~CRichTextCtrl()
{
    g_signal_handlers_disconnect_by_func(GetConnectWidget(), reinterpret_cast<gpointer>(&onToolkitDrop), this);
    // A drop whose data has not come is told its end, or the dragging program waits on.
    if (m_dropContext) {
        m_drop.Stop();
        gtk_drag_finish(m_dropContext, FALSE, FALSE, m_dropTime);
        g_object_unref(m_dropContext);
        m_dropContext = nullptr;
    }
}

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
    ClipboardProblem problem = content.problem;
    wxRichTextBuffer rich;
    if (content.kind == CPastedContent::Kind::richText) {
        bool cut = false;
        if (!ReadPastedRichText(std::move(content.richText), rich, cut)) {
            content.kind = CPastedContent::Kind::nothing;
            problem = ClipboardProblem::unreadable;
        } else if (cut) {
            problem = ClipboardProblem::cut;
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
    TellClipboardProblem(this, problem);
}

void CRichTextCtrl::ShowDropPlace(const wxPoint& point)
{
    // As the toolkit's drag shows it where the text was dragged from.
    long position = 0;
    int hit = 0;
    wxRichTextObject* hitObject = nullptr;
    wxRichTextParagraphLayoutBox* container = FindContainerAtPoint(GetUnscaledPoint(point), position, hit, hitObject);
    if (!(hit & wxRICHTEXT_HITTEST_NONE) && container && container->AcceptsFocus()) {
        StoreFocusObject(container);
        SetCaretPositionAfterClick(container, position, hit);
    }
}

wxDragResult CRichTextCtrl::TakeDropped(wxDragResult kind, std::vector<unsigned char> xml, bool tooLarge)
{
    SetPreDrag(false);
    if ((kind != wxDragCopy && kind != wxDragMove) || !IsEditable())
        return wxDragNone;
    // Told once the drop is over: the dragging program waits for its end meanwhile.
    const auto tell = [this](ClipboardProblem problem) {
        CallAfter([this, problem] { TellClipboardProblem(this, problem); });
    };
    if (tooLarge) {
        tell(ClipboardProblem::tooLarge);
        return wxDragNone;
    }
    wxRichTextBuffer rich;
    bool cut = false;
    if (xml.empty() || !ReadPastedRichText(std::move(xml), rich, cut)) {
        tell(ClipboardProblem::unreadable);
        return wxDragNone;
    }
    const long position = GetCaretPosition();
    wxRichTextParagraphLayoutBox* target = GetFocusObject();
    // Only a move of the text dragged from here takes it from its place; another program moves its own.
    const bool moved = kind == wxDragMove && m_draggingOut && m_draggedFrom;
    long placeInOrigin = position;
    if (moved) {
        // The place in the dragged text's own container, when the drop's lies within it.
        bool within = m_draggedFrom == target;
        for (wxRichTextObject* object = target; !within && object; object = object->GetParent())
            if (object->GetParent() == m_draggedFrom) {
                within = true;
                placeInOrigin = object->GetRange().GetStart();
            }
        // Onto itself it does not move.
        if (within && m_draggedRange.Contains(placeInOrigin))
            return wxDragNone;
    }
    // Ahead of the place it goes, the dragged text leaves after the drop: before it, first.
    const bool removeAfter = moved && placeInOrigin > m_draggedRange.GetEnd();
    BeginBatchUndo(_("Drag"));
    if (moved && !removeAfter)
        m_draggedFrom->DeleteRangeWithUndo(m_draggedRange, this, &GetBuffer());
    target->InsertParagraphsWithUndo(&GetBuffer(), position + 1, rich, this, 0);
    ShowPosition(position + rich.GetOwnRange().GetEnd());
    if (removeAfter)
        m_draggedFrom->DeleteRangeWithUndo(m_draggedRange, this, &GetBuffer());
    EndBatchUndo();
    SelectNone();
    Refresh();
    if (cut)
        tell(ClipboardProblem::cut);
    return kind;
}

bool CRichTextCtrl::StartDrop(void* context, const wxPoint& point, unsigned time)
{
    auto* target = GetDropTarget();
    // What the toolkit's own drop asks of it: whether the drag offers our format, and the drop's kind.
    target->GTKSetDragContext(static_cast<GdkDragContext*>(context));
    const bool offered = target->GTKGetMatchingPair(true) != nullptr;
    const wxDragResult kind = offered ? target->GTKFigureOutSuggestedAction() : wxDragNone;
    target->GTKSetDragContext(nullptr);
    if ((kind != wxDragCopy && kind != wxDragMove) || !IsEditable() || m_dropContext) {
        SetPreDrag(false);
        gtk_drag_finish(context, FALSE, FALSE, time);
        return true;
    }
    ShowDropPlace(point);
    g_object_ref(context);
    m_dropContext = context;
    m_dropTime = time;
    m_dropKind = kind;
    const std::string display = peru::win32::toolkitDisplayName();
    m_drop.Start([this, display, time](const std::atomic<bool>& stop) -> std::function<void()> {
        peru::win32::ClipboardContent read;
        try {
            peru::win32::CClipboardReader reader(display, kClipboardAnswerLimit, stop, {"XdndSelection", time});
            read = reader.read({{kRichTextFormat, kMaxPastedRichTextBytes}});
        } catch (const std::exception&) {
            // Out of memory for what the dragging program handed over: nothing is dropped.
            read = peru::win32::ClipboardContent();
            read.outcome = peru::win32::ClipboardContent::Outcome::tooLarge;
        }
        return [this, found = std::move(read)]() mutable { FinishDrop(std::move(found)); };
    });
    return true;
}

void CRichTextCtrl::FinishDrop(peru::win32::ClipboardContent read)
{
    using Outcome = peru::win32::ClipboardContent::Outcome;
    void* context = std::exchange(m_dropContext, nullptr);
    wxDragResult result = wxDragNone;
    switch (read.outcome) {
    case Outcome::read:
        result = TakeDropped(m_dropKind, std::move(read.bytes), false);
        break;
    case Outcome::tooLarge:
        result = TakeDropped(m_dropKind, {}, true);
        break;
    case Outcome::none:
    case Outcome::failed:
        // Nothing of our format came: as a drop that cannot be read.
        result = TakeDropped(m_dropKind, {}, false);
        break;
    case Outcome::noAnswer:
        SetPreDrag(false);
        CallAfter([this] { TellClipboardProblem(this, ClipboardProblem::noAnswer); });
        break;
    case Outcome::stopped:
        SetPreDrag(false);
        break;
    }
    gtk_drag_finish(context, result != wxDragNone, result == wxDragMove, m_dropTime);
    g_object_unref(context);
}

void CRichTextCtrl::OnMouseMove(wxMouseEvent& event)
{
    // The toolkit's own drag offers its rich text through a handler the program does not install, and tells the
    // user so: the drag starts here instead, at the same distance and time from the press.
    const wxPoint from = GetDragStartPoint();
    const int distance = std::abs(from.x - event.GetPosition().x) + std::abs(from.y - event.GetPosition().y);
    if (!GetPreDrag() || !event.Dragging() || distance <= 10 ||
        (wxDateTime::UNow() - GetDragStartTime()).GetMilliseconds() <= 100) {
        event.Skip();
        return;
    }
    SetDragging(false);
    const wxRichTextRange range = GetInternalSelectionRange();
    if (range == wxRICHTEXT_NONE) {
        SetPreDrag(false);
        return;
    }
    const long caret = GetCaretPosition();
    wxRichTextParagraphLayoutBox* focus = GetFocusObject();

    wxRichTextBuffer fragment;
    focus->CopyFragment(range, fragment);
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryOutputStream out;
    handler.SaveFile(&fragment, out);
    wxDataObjectComposite offered;
    offered.Add(new wxTextDataObject(focus->GetTextForRange(range)));
    std::vector<unsigned char> xml(out.GetLength());
    if (!xml.empty())
        out.CopyTo(xml.data(), xml.size());
    auto* rich = new wxCustomDataObject(wxDataFormat(kRichTextFormat));
    rich->SetData(xml.size(), xml.data());
    offered.Add(rich, true);

    m_draggingOut = true;
    m_draggedRange = range;
    m_draggedFrom = focus;
    wxRichTextDropSource source(offered, this);
    BeginBatchUndo(_("Drag"));
    switch (source.DoDragDrop(wxDrag_AllowMove | wxDrag_DefaultMove)) {
    case wxDragMove:
    case wxDragCopy:
        break;
    default:
        // Nothing was dropped: the caret goes back where it was.
        Refresh();
        SetCaretPosition(caret);
        SetFocusObject(focus, false);
        break;
    }
    EndBatchUndo();
    m_draggingOut = false;
    m_draggedFrom = nullptr;
    SetPreDrag(false);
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

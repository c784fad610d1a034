/*
 * Runs a modal rich text editor on a buffer its caller hands over, with an optional live preview
 * of the text element the text belongs to. Edit loads the buffer into the text area, replays the
 * keys that opened the editor, runs the window and writes the buffer back once the run ends with
 * OK. In between, the command handlers change the text area and then call UpdateElement, which
 * grows the window to the text, copies the text into a cloned element and repaints the preview.
 * Command events go to the focused child first and to the event table only if that child leaves
 * them. m_updating marks stretches in which the controls are set by code, so that the colour
 * handler does not take them for a user's choice.
 */
#include "graphics/dialogs/text/edit_text_dialog.h"

#include <algorithm>
#include <cmath>

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>

#include "framework/core/toolkit/choice_fit.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/dialogs/dialog_menus.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/skin_manager.h"

namespace graphics::components {

namespace {

wxString editTextLocalized(const char* key, const char* text)
{
    return peru::localizeWx(key, text);
}

// The insertion point of a text element's last laid-out text under a point of the document: before the letter
// whose left half holds the point, after the one whose right half does, at the end of the nearest line beside or
// below the text. -1 when the point lies outside the element's box or the text was never laid out.
long insertionPointAt(CGraphicText& element, wxDC& measure, const CDoublePoint& point)
{
    wxRichTextBuffer* buffer = element.GetRichTextBuffer();
    const wxRect layout = element.GetLastLayoutRect();
    const CDoubleSize size = element.GetSize();
    // The box's sides are divisors below and an empty layout has nothing to hit, so these cases
    // answer -1 before any arithmetic.
    if (!buffer || layout.IsEmpty() || size.width <= 0 || size.height <= 0)
        return -1;
    // Painting scales the layout's pixels to the box, mirrors and turns it about the box's centre: undone here.
    const CDoublePoint centre = element.GetCenter();
    // Distances are taken from the centre, so that mirroring is a change of sign. With a layout
    // 400 pixels wide on a box 200 wide, a point 30 right of the centre gives 60, or -60 when flag
    // byte 1 is set; flag byte 0 does the same for the vertical.
    const double dx = (point.x - centre.x) * layout.width / size.width * (element.GetFlagByte(1) ? -1 : 1);
    const double dy = (point.y - centre.y) * layout.height / size.height * (element.GetFlagByte(0) ? -1 : 1);
    // The opposite angle undoes the turn, after the mirroring is undone; swapping the two would
    // give another point for an element both turned and mirrored. At 90 degrees the cosine is 0
    // and the sine -1, so x becomes dy and y becomes -dx, each moved by half the layout to count
    // from its top left corner.
    const double angle = -element.GetRotation() * M_PI / 180.0;
    const double x = dx * std::cos(angle) - dy * std::sin(angle) + layout.width / 2.0;
    const double y = dx * std::sin(angle) + dy * std::cos(angle) + layout.height / 2.0;
    // The right and bottom edges are outside, so the coordinates cut to whole pixels below stay
    // within the layout.
    if (x < 0 || y < 0 || x >= layout.width || y >= layout.height)
        return -1;
    wxRichTextDrawingContext context(buffer);
    long position = -1;
    wxRichTextObject* hit = nullptr;
    wxRichTextObject* container = nullptr;
    const int where = buffer->HitTest(measure, context, wxPoint(static_cast<int>(x), static_cast<int>(y)), position,
                                      &hit, &container);
    if (where == wxRICHTEXT_HITTEST_NONE || position < 0)
        return -1;
    // For a hit on the letter at position 4, its left half gives 4 and its right half gives 5.
    return (where & wxRICHTEXT_HITTEST_BEFORE) ? position : position + 1;
}

// The style with what of the font it leaves open filled in as the toolkit fills it in when it draws letters of that
// style: from the font the buffer's font table gives it, not from the text area's own font.
wxRichTextAttr withDrawnFont(wxRichTextAttr style, wxRichTextCtrl& text)
{
    // If the font table finds no usable font the style goes back as it came, so callers may still
    // see open font attributes.
    const wxFont drawn = text.GetBuffer().GetFontTable().FindFont(style);
    if (!drawn.IsOk())
        return style;
    // Each attribute is filled in on its own and only where it is open: a style that names bold
    // but no face keeps its bold and gains the drawn face.
    if (!style.HasFontFaceName())
        style.SetFontFaceName(drawn.GetFaceName());
    // The toolkit counts a size in pixels as a size too, so such a style is not given a point size
    // over it.
    if (!style.HasFontSize())
        style.SetFontPointSize(drawn.GetPointSize());
    if (!style.HasFontWeight())
        style.SetFontWeight(drawn.GetWeight());
    if (!style.HasFontItalic())
        style.SetFontStyle(drawn.GetStyle());
    return style;
}

// The style with the font the letters of the range [start, end) are shown in: each font attribute all of them
// share, none of those they differ in; for an empty range, the font at its start.
wxRichTextAttr withShownFont(wxRichTextAttr style, wxRichTextCtrl& text, const wxRichTextRange& range)
{
    const long start = range.GetStart();
    // The end is at least one past the start, so an empty range such as 5 to 5 still reads the
    // letter at 5.
    const long end = std::max(range.GetEnd(), start + 1);
    wxRichTextAttr shared;
    bool first = true;
    for (long position = start; position < end;) {
        wxRichTextAttr read;
        // A position without a readable style ends the walk; what was gathered up to there still
        // counts.
        if (!text.GetStyle(position, read))
            break;
        const wxRichTextAttr shown = withDrawnFont(read, text);
        if (first) {
            shared = shown;
            first = false;
        } else {
            // A removed flag stays removed, since the test asks for it first. For runs in bold,
            // normal and bold, the second run drops the weight and the third, though equal to the
            // first, does not bring it back.
            if (shared.HasFontFaceName() && shown.GetFontFaceName() != shared.GetFontFaceName())
                shared.RemoveFlag(wxTEXT_ATTR_FONT_FACE);
            if (shared.HasFontPointSize() && shown.GetFontSize() != shared.GetFontSize())
                shared.RemoveFlag(wxTEXT_ATTR_FONT_POINT_SIZE);
            if (shared.HasFontWeight() && shown.GetFontWeight() != shared.GetFontWeight())
                shared.RemoveFlag(wxTEXT_ATTR_FONT_WEIGHT);
            if (shared.HasFontItalic() && shown.GetFontStyle() != shared.GetFontStyle())
                shared.RemoveFlag(wxTEXT_ATTR_FONT_ITALIC);
        }
        // A run of letters in one style is one object: on past its end.
        const wxRichTextObject* run = text.GetFocusObject()->GetLeafObjectAtPosition(position);
        // Ranges of objects include their last position, so a run from 0 to 4 is followed by 5.
        // The maximum keeps the walk moving forward by at least one, whatever range the object
        // reports; without it the loop might not end.
        position = run ? std::max(position + 1, run->GetRange().GetEnd() + 1) : position + 1;
    }
    // Nothing could be read, so the style keeps its own font attributes rather than losing them
    // below.
    if (first)
        return style;
    // Over what the letters' own styles say, which leaves out what they inherit and may mix in their paragraph's.
    style.RemoveFlag(wxTEXT_ATTR_FONT_FACE | wxTEXT_ATTR_FONT_SIZE | wxTEXT_ATTR_FONT_WEIGHT | wxTEXT_ATTR_FONT_ITALIC);
    // Only attributes still shared are written back. One in which the letters differ stays unset,
    // so that the font dialog does not show one letter's value as everyone's.
    if (shared.HasFontFaceName())
        style.SetFontFaceName(shared.GetFontFaceName());
    if (shared.HasFontPointSize())
        style.SetFontPointSize(shared.GetFontSize());
    if (shared.HasFontWeight())
        style.SetFontWeight(shared.GetFontWeight());
    if (shared.HasFontItalic())
        style.SetFontStyle(shared.GetFontStyle());
    return style;
}

} // namespace

void CSymbolPickerDialog::SelectSubsetByName(const wxString& name)
{
    // The name is kept, not just applied: TransferDataToWindow moves the subset when the picker
    // fills its controls, and has to choose this one again afterwards.
    m_subsetName = name;
    applySubset();
}

bool CSymbolPickerDialog::TransferDataToWindow()
{
    const bool done = wxSymbolPickerDialog::TransferDataToWindow();
    // Filling the controls moves the subset to the initial symbol's.
    applySubset();
    return done;
}

// Chooses the remembered subset in the picker's list and makes the picker act on it. It does
// nothing without a name, without a subset control, or when the list has no entry of that name.
void CSymbolPickerDialog::applySubset()
{
    if (m_subsetName.empty() || !m_subsetCtrl)
        return;
    // The search minds upper and lower case, so the name must be written just as the list has it.
    const int index = m_subsetCtrl->FindString(m_subsetName, true);
    if (index == wxNOT_FOUND)
        return;
    m_subsetCtrl->SetSelection(index);
    // Setting a selection by code raises no event in the toolkit. The handler is therefore called
    // directly with an event filled in as a user's choice would be; otherwise the list would name
    // the subset while the symbols stayed where they were.
    wxCommandEvent selected(wxEVT_COMBOBOX, m_subsetCtrl->GetId());
    selected.SetInt(index);
    selected.SetEventObject(m_subsetCtrl);
    OnSubsetSelected(selected);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CEditTextDialog, CModalFrame)
    EVT_MENU(kBold, CEditTextDialog::OnBold)
    EVT_MENU(kItalic, CEditTextDialog::OnItalic)
    EVT_MENU(kUnderline, CEditTextDialog::OnUnderline)
    EVT_MENU_RANGE(kAlignLeft, kAlignRight, CEditTextDialog::OnAlign)
    EVT_MENU_RANGE(kIndentMore, kLineSpacingNormal, CEditTextDialog::OnParagraphStep)
    EVT_MENU(kFont, CEditTextDialog::OnFont)
    EVT_BUTTON(kFont, CEditTextDialog::OnFont)
    EVT_COMBOBOX(kColourBox, CEditTextDialog::OnColour)
    EVT_MENU(kSymbol, CEditTextDialog::OnSymbol)
    EVT_MENU(kUrl, CEditTextDialog::OnUrl)
    EVT_MENU(kConvex, CEditTextDialog::OnCircleType)
    EVT_MENU(kConcave, CEditTextDialog::OnCircleType)
    EVT_BUTTON(kOk, CEditTextDialog::OnOk)
    EVT_MENU(kOk, CEditTextDialog::OnOk)
    EVT_BUTTON(wxID_CANCEL, CEditTextDialog::OnCancel)
    EVT_MENU(wxID_CANCEL, CEditTextDialog::OnCancel)
    EVT_BUTTON(kHelp, CEditTextDialog::OnHelp)
    EVT_MENU(kHelp, CEditTextDialog::OnHelp)
    EVT_TEXT_URL(wxID_ANY, CEditTextDialog::OnTextUrl)
    EVT_TEXT(kTextCtrl, CEditTextDialog::OnTextChanged)
    EVT_CLOSE(CEditTextDialog::OnClose)
    EVT_UPDATE_UI(kBold, CEditTextDialog::OnUpdateBold)
    EVT_UPDATE_UI(kItalic, CEditTextDialog::OnUpdateItalic)
    EVT_UPDATE_UI(kUnderline, CEditTextDialog::OnUpdateUnderline)
    EVT_UPDATE_UI_RANGE(kAlignLeft, kAlignRight, CEditTextDialog::OnUpdateAlign)
    EVT_UPDATE_UI(kConvex, CEditTextDialog::OnUpdateCircleType)
    EVT_UPDATE_UI(kConcave, CEditTextDialog::OnUpdateCircleType)
    EVT_UPDATE_UI(kFont, CEditTextDialog::OnUpdateFont)
wxEND_EVENT_TABLE()
// clang-format on

CEditTextDialog::CEditTextDialog(const peru::P<peru::IHelp>& help, wxWindow* parent, long style, bool withMenuBar,
                                 bool withToolBar, CGraphicElement* element)
    : CModalFrame(parent, wxID_ANY, editTextLocalized("graphics.CEditTextDialog.Title", "Text Editor"),
                  wxDefaultPosition, wxSize(700, 400), style),
      m_help(help)
{
    // The element is optional. When there is one, the edits go into a clone of it, so a cancelled
    // run has nothing to undo in the caller's element; an element that is not a text makes the
    // cast throw, and the constructor with it.
    if (element) {
        const peru::P<CGraphicElement> clone = element->Clone();
        try {
            m_element = peru::P<CGraphicText>(castToGraphicText(clone.get()));
        } catch (...) {
            // The frame exists already: nothing is left behind for a refused element.
            wxFrame::Destroy();
            throw;
        }
    }
    // Whether the text runs on a circle has to be known before the controls are made, as the
    // convex and concave tools exist only then.
    const bool circle = m_element && AsGraphicTextCircle(m_element.get(), false) != nullptr;
    CreateControls(withMenuBar, withToolBar, m_element != nullptr, circle);
}

CEditTextDialog::~CEditTextDialog() = default;

// Builds the window from top to bottom: menu bar, tool bar, text area with or without a preview,
// buttons. The font button and colour box exist only with a tool bar and the preview only with an
// element, so the code that uses them tests for them first.
void CEditTextDialog::CreateControls(bool withMenuBar, bool withToolBar, bool withPreview, bool withCircleTools)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    if (withMenuBar) {
        auto* bar = new wxMenuBar;
        auto* edit = new wxMenu;
        // The undo, clipboard and select-all commands have no entry in this dialog's event table.
        // ProcessEvent passes them to the child with the focus, so they act on the text area while
        // that has it.
        appendDialogMenuItem(edit, wxID_UNDO, "graphics.CEditTextDialog.Undo", "&Undo", "Ctrl+Z", wxITEM_NORMAL,
                           "16x16_Undo.png");
        appendDialogMenuItem(edit, wxID_REDO, "graphics.CEditTextDialog.Redo", "&Redo", "Ctrl+Y", wxITEM_NORMAL,
                           "16x16_Redo.png");
        edit->AppendSeparator();
        appendDialogMenuItem(edit, wxID_CUT, "graphics.CEditTextDialog.Cut", "Cu&t", "Ctrl+X", wxITEM_NORMAL,
                           "16x16_Cut.png");
        appendDialogMenuItem(edit, wxID_COPY, "graphics.CEditTextDialog.Copy", "&Copy", "Ctrl+C", wxITEM_NORMAL,
                           "16x16_Copy.png");
        appendDialogMenuItem(edit, wxID_PASTE, "graphics.CEditTextDialog.Paste", "&Paste", "Ctrl+V", wxITEM_NORMAL,
                           "16x16_Paste from Clipboard.png");
        edit->AppendSeparator();
        appendDialogMenuItem(edit, wxID_SELECTALL, "graphics.CEditTextDialog.SetAllSelected", "Select A&ll", "Ctrl+A",
                           wxITEM_NORMAL, nullptr);
        bar->Append(edit, editTextLocalized("graphics.CEditTextDialog.Edit", "&Edit"));

        auto* format = new wxMenu;
        // Menu items and tools share their ids, so one handler serves both, and one update handler
        // keeps both check marks in step with the text.
        appendDialogMenuItem(format, kBold, "graphics.CEditTextDialog.Bold", "&Bold", "Ctrl+B", wxITEM_CHECK, nullptr);
        appendDialogMenuItem(format, kItalic, "graphics.CEditTextDialog.Italic", "&Italic", "Ctrl+I", wxITEM_CHECK,
                           nullptr);
        appendDialogMenuItem(format, kUnderline, "graphics.CEditTextDialog.Underline", "&Underline", "Ctrl+U",
                           wxITEM_CHECK, nullptr);
        format->AppendSeparator();
        // The event table catches the alignments as one range of ids, from kAlignLeft to
        // kAlignRight, and the paragraph steps as another, from kIndentMore to kLineSpacingNormal.
        // An id moved out of its range would no longer reach its handler.
        appendDialogMenuItem(format, kAlignLeft, "graphics.CEditTextDialog.LeftAlign", "L&eft Align", nullptr,
                           wxITEM_CHECK, nullptr);
        appendDialogMenuItem(format, kAlignRight, "graphics.CEditTextDialog.RightAlign", "&Right Align", nullptr,
                           wxITEM_CHECK, nullptr);
        appendDialogMenuItem(format, kAlignCentre, "graphics.CEditTextDialog.CenterAlign", "&Center", nullptr,
                           wxITEM_CHECK, nullptr);
        format->AppendSeparator();
        appendDialogMenuItem(format, kIndentMore, "graphics.CEditTextDialog.IndentMore", "Indent &More", nullptr,
                           wxITEM_NORMAL, "16x16_indent_more.png");
        appendDialogMenuItem(format, kIndentLess, "graphics.CEditTextDialog.IndentLess", "Indent &Less", nullptr,
                           wxITEM_NORMAL, "16x16_indent_less.png");
        format->AppendSeparator();
        appendDialogMenuItem(format, kParagraphSpacingMore, "graphics.CEditTextDialog.IncreaseParagraph",
                           "Increase Paragraph &Spacing", nullptr, wxITEM_NORMAL, nullptr);
        appendDialogMenuItem(format, kParagraphSpacingLess, "graphics.CEditTextDialog.DecreaseParagraph",
                           "Decrease &Paragraph Spacing", nullptr, wxITEM_NORMAL, nullptr);
        format->AppendSeparator();
        appendDialogMenuItem(format, kLineSpacingNormal, "graphics.CEditTextDialog.NormalLineSpacing",
                           "Normal Line Spacing", nullptr, wxITEM_NORMAL, nullptr);
        appendDialogMenuItem(format, kLineSpacingOneHalf, "graphics.CEditTextDialog.1.5LineSpacing", "1.5x Line Spacing",
                           nullptr, wxITEM_NORMAL, nullptr);
        appendDialogMenuItem(format, kLineSpacingDouble, "graphics.CEditTextDialog.DoubleLineSpacing",
                           "Double Line Spacing", nullptr, wxITEM_NORMAL, nullptr);
        format->AppendSeparator();
        appendDialogMenuItem(format, kFont, "graphics.CEditTextDialog.Font", "&Font...", nullptr, wxITEM_NORMAL,
                           "16x16_font.png");
        bar->Append(format, editTextLocalized("graphics.CEditTextDialog.Format", "F&ormat"));

        // The symbol item has no accelerator of its own: Ctrl+I is Italic's.
        auto* insert = new wxMenu;
        appendDialogMenuItem(insert, kSymbol, "graphics.CEditTextDialog.Symbol", "&Symbol...", nullptr, wxITEM_NORMAL,
                           "16x16_Symbol.png");
        appendDialogMenuItem(insert, kUrl, "graphics.CEditTextDialog.UrlMenu", "&URL...", nullptr, wxITEM_NORMAL,
                           "16x16_url.png");
        bar->Append(insert, editTextLocalized("graphics.CEditTextDialog.Insert", "&Insert"));
        SetMenuBar(bar);
    }

    if (withToolBar) {
        wxToolBar* bar = CreateToolBar(wxNO_BORDER | wxTB_HORIZONTAL, wxID_ANY);
        addDialogTool(bar, wxID_CUT, "16x16_Cut.png", "graphics.CEditTextDialog.ToolCut", "Cut", wxITEM_NORMAL);
        addDialogTool(bar, wxID_COPY, "16x16_Copy.png", "graphics.CEditTextDialog.ToolCopy", "Copy", wxITEM_NORMAL);
        addDialogTool(bar, wxID_PASTE, "16x16_Paste from Clipboard.png", "graphics.CEditTextDialog.ToolPaste",
                        "Paste", wxITEM_NORMAL);
        bar->AddSeparator();
        addDialogTool(bar, kBold, "16x16_bold.png", "graphics.CEditTextDialog.ToolBold", "Bold", wxITEM_CHECK);
        addDialogTool(bar, kItalic, "16x16_italic.png", "graphics.CEditTextDialog.ToolItalic", "Italic",
                        wxITEM_CHECK);
        addDialogTool(bar, kUnderline, "16x16_underline.png", "graphics.CEditTextDialog.ToolUnderline", "Underline",
                        wxITEM_CHECK);
        bar->AddSeparator();
        addDialogTool(bar, kAlignLeft, "16x16_align_left.png", "graphics.CEditTextDialog.ToolAlignLeft", "Align Left",
                        wxITEM_CHECK);
        addDialogTool(bar, kAlignCentre, "16x16_align_center.png", "graphics.CEditTextDialog.ToolAlignCentre",
                        "Centre", wxITEM_CHECK);
        addDialogTool(bar, kAlignRight, "16x16_align_right.png", "graphics.CEditTextDialog.ToolAlignRight",
                        "Align Right", wxITEM_CHECK);
        bar->AddSeparator();
        // The button carries the Font item's id: a click lands in OnFont as the menu item does,
        // and the update events for that id let OnUpdateFont refresh the label, which starts out
        // empty.
        m_fontButton = new wxButton(bar, kFont, wxEmptyString, wxDefaultPosition, wxSize(150, -1), wxBU_LEFT);
        bar->AddControl(m_fontButton);
        m_colourBox = new CColorComboBox(bar, kColourBox, wxDefaultPosition, wxSize(50, -1));
        bar->AddControl(m_colourBox);
        bar->AddSeparator();
        addDialogTool(bar, kSymbol, "16x16_Symbol.png", "graphics.CEditTextDialog.ToolInsertSymbol", "Insert symbol",
                        wxITEM_NORMAL);
        addDialogTool(bar, kUrl, "16x16_url.png", "graphics.CEditTextDialog.ToolInsertUrl", "Insert URL",
                        wxITEM_NORMAL);
        if (withCircleTools) {
            bar->AddSeparator();
            m_convexTool = addDialogTool(bar, kConvex, "16x16_Convex.png", "graphics.CEditTextDialog.ToolCOnvex",
                                           "Convex", wxITEM_CHECK);
            m_concaveTool = addDialogTool(bar, kConcave, "16x16_Concav.png", "graphics.CEditTextDialog.ToolConcav",
                                            "Concav", wxITEM_CHECK);
        }
        // The toolkit lays the tool bar out here, so all tools and controls have to be added
        // before.
        bar->Realize();
    }

    auto* body = new wxBoxSizer(wxVERTICAL);
    // wxWANTS_CHARS lets the text area receive Enter and Tab as typed characters instead of
    // leaving them to keyboard navigation.
    m_text = new CRichTextCtrl(this, kTextCtrl, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS);
    m_text->SetFont(wxFont(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    m_text->GetBuffer().SetStyleSheet(CSkinManager::GetInstance()->GetStyleSheet());
    // A larger font or a new style shows in the preview and may need a taller text area.
    m_text->Bind(wxEVT_RICHTEXT_STYLE_CHANGED, [this](wxRichTextEvent& event) {
        UpdateElement();
        event.Skip();
    });
    if (withPreview) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(m_text, 1, wxEXPAND | wxALL, 5);
        // The preview keeps its width of at least 200 pixels while the text area, with proportion
        // 1, takes all the width gained when the window grows.
        m_preview = new CView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
        m_preview->SetMinSize(wxSize(200, -1));
        // Bound after the view's own handler, so it runs first.
        m_preview->Bind(wxEVT_LEFT_DOWN, &CEditTextDialog::OnPreviewPress, this);
        row->Add(m_preview, 0, wxEXPAND | wxALL, 5);
        body->Add(row, 1, wxEXPAND);
    } else {
        body->Add(m_text, 1, wxEXPAND | wxALL, 5);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (m_help)
        buttons->Add(new wxButton(this, kHelp, editTextLocalized("graphics.CEditTextDialog.Help", "&Help")), 0, wxALL,
                     5);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, kOk, editTextLocalized("graphics.CEditTextDialog.Ok", "&Ok")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, editTextLocalized("graphics.CEditTextDialog.Cancel", "&Cancel")), 0,
                 wxALL, 5);
    body->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(body);
    Layout();
    // While this flag is set OnColour returns at once; it is cleared when all the controls are in
    // place. UpdateFontInfo comes last because it reads the text area to label the font button.
    m_updating = false;
    UpdateFontInfo();
}

// A press on the text in the preview puts the caret of the text area at the same letter, so that
// the user can point at the place to edit in either of the two.
void CEditTextDialog::OnPreviewPress(wxMouseEvent& event)
{
    // Skipped before any return, so that the view's own handler gets the press whether or not it
    // hits the text.
    event.Skip();
    // A text on a circle is not laid out in lines.
    if (!m_element || AsGraphicTextCircle(m_element.get(), false))
        return;
    // The hit test measures letters and needs a device context for it; nothing is drawn through
    // this one.
    wxClientDC window(m_preview);
    CEffectNestedDC measure(window);
    const long point =
        insertionPointAt(*m_element, measure, m_preview->WindowToDocument(CDoublePoint(event.GetX(), event.GetY())));
    // A press beside the text leaves the selection, the caret and the focus as they are.
    if (point < 0)
        return;
    // The working element holds a copy of the text area's text: its positions are the text area's.
    m_text->SelectNone();
    m_text->SetInsertionPoint(std::min(point, m_text->GetLastPosition()));
    m_text->SetFocus();
}

// Offers each command event to the focused child before the dialog's own event table. This is how
// Copy or Undo from the menu reaches the text area. Update events are command events too, so the
// child can also answer for the state of the commands it handles.
bool CEditTextDialog::ProcessEvent(wxEvent& event)
{
    // A child focus event counts as a command event in the toolkit, but it only reports where the
    // focus went; it is not a command for the focused child.
    if (event.IsCommandEvent() && event.GetEventType() != wxEVT_CHILD_FOCUS) {
        wxWindow* focus = wxWindow::FindFocus();
        // The focus may be nowhere, on the dialog itself or in another top-level window, such as a
        // dialog opened from here. In these cases the event takes the ordinary way; only a child
        // of this window gets it first.
        if (focus && focus != this && wxGetTopLevelParent(focus) == this &&
            m_forwarder.Forward(event, focus->GetEventHandler(), true))
            return true;
    }
    return CModalFrame::ProcessEvent(event);
}

// Brings everything that depends on the text up to date; the handlers that change the text or its
// style end here. It does not touch the caller's buffer, which is written only at the end of Edit.
void CEditTextDialog::UpdateElement()
{
    // Done before the test for an element, since the text area has to hold its text in an editor
    // without a preview too.
    FitTextAreaToContent();
    if (!m_element)
        return;
    wxRichTextBuffer copy;
    m_text->CopyContentTo(copy);
    m_element->SetRichTextBuffer(copy);
    if (CGraphicTextCircle* circle = AsGraphicTextCircle(m_element.get(), false)) {
        // The element takes its circle type from m_circleType on each update, so a handler need
        // only set that field and call this. The box of a text on a circle is not grown.
        circle->SetCircleType(m_circleType);
    } else if (m_preview) {
        // The preview shows the box as the page will have it: grown to hold the text.
        const CDoubleRect page = m_background ? m_background->GetContentBox() : CDoubleRect();
        // The page's content box limits the growth. Without a background, or with one whose
        // content box is empty, a limit of 1e6 by 1e6 leaves the text practically free to grow.
        const CDoubleSize held = m_element->GetSizeHoldingText(
            page.width > 0 && page.height > 0 ? CDoubleSize(page.width, page.height) : CDoubleSize(1e6, 1e6));
        // The view is set anew only when the size has changed, so ordinary typing does not shift
        // the preview.
        if (held.width != m_element->GetSize().width || held.height != m_element->GetSize().height) {
            m_element->SetSize(held.width, held.height);
            m_preview->SetVisibleRect(m_element->GetBoundingRect());
        }
    }
    if (m_preview)
        m_preview->Refresh(false);
}

// Makes the window taller when the text no longer fits the text area, as far as the screen allows.
// It never makes it smaller, so deleting lines does not move the buttons under the user's pointer.
void CEditTextDialog::FitTextAreaToContent()
{
    if (!m_text || !IsShown())
        return;
    // The cached size read below is that of the last layout, so the layout has to come first or
    // the height would be that of the text before the change.
    m_text->LayoutContent();
    // The content and a little room for the margins the control keeps around it.
    const int needed = m_text->GetBuffer().GetCachedSize().GetHeight() + 12;
    const int shown = m_text->GetClientSize().GetHeight();
    if (needed <= shown)
        return;
    // A window that is on no display is measured against the first one.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // A content height of 188 needs 200 pixels; with 150 shown the window grows by 50, or by 30 if
    // only that much is left below it. At or past the screen's bottom edge the result is not
    // positive and the size stays.
    const int grow = std::min(needed - shown, screen.GetBottom() - GetRect().GetBottom());
    if (grow <= 0)
        return;
    SetSize(GetSize() + wxSize(0, grow));
    Layout();
}

// Gives the preview a document of its own: the background's elements, if there is a background,
// and then the working element. It is the same element object UpdateElement changes, so a repaint
// is enough to show new text and the document is not rebuilt.
void CEditTextDialog::BuildPreview()
{
    if (!m_preview || !m_element)
        return;
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    if (m_background)
        document->AppendElementsOf(*m_background);
    document->AddElement(peru::P<CGraphicElement>(m_element.get()));
    m_preview->SetDocument(document);
    m_preview->SetViewListener(m_previewPainter);
    m_preview->SetVisibleRect(m_element->GetBoundingRect());
}

// Runs the editor once on the buffer and tells whether it was confirmed. The order matters: the
// window is placed, the text loaded, the caret set to the start, the opening events replayed, and
// only then does the modal run begin. On anything but OK it returns before writing to the buffer.
bool CEditTextDialog::Edit(int mode, wxRichTextBuffer& buffer, const wxRect& screenRect, wxEvent* startEvent,
                           const std::vector<wxKeyEvent>& typedAfter)
{
    BuildPreview();
    // A width of 0 means that no place was asked for, and the window is centred on its owner.
    if (screenRect.width == 0) {
        peru::centreOnOwner(*this);
    } else {
        wxRect rect = screenRect;
        // A small cell is enlarged to a text area one can work in: 120 by 20 becomes 450 by 50,
        // with the same top left corner.
        rect.width = std::max(rect.width, 450);
        rect.height = std::max(rect.height, 50);
        wxPoint offset;
        if (IsShownOnScreen()) {
            offset = m_text->GetParent()->ClientToScreen(m_text->GetPosition()) - GetPosition();
        } else {
            // Before the first show the window system places nothing: what lies between the outer edge and the
            // client area counts as equal borders left, right and below, and caption, menu and tool bar above.
            const wxSize outer = GetSize();
            const wxSize inner = GetClientSize();
            // With an outer size of 700 by 400 and a client area of 692 by 340, the border is 4
            // and the part above the client area is 60 - 4 = 56, so the text area lies at its own
            // position plus (4, 56).
            const int border = (outer.x - inner.x) / 2;
            offset = m_text->GetPosition() + wxPoint(border, outer.y - inner.y - border);
        }
        // The text area starts 4 pixels left of and above the place asked for. OnShownForRun takes
        // off the same 4 pixels; if the two differed, the window would jump after it is shown.
        Move(rect.GetTopLeft() - offset - wxPoint(4, 4));
        // The window's size less the text area's is what surrounds the text. A window of 700 by
        // 400 around a text area of 480 by 300, asked for 450 by 50, becomes 670 by 150.
        SetSize(GetSize() - m_text->GetSize() + rect.GetSize());
        m_textPlace = rect;
    }
    m_text->LoadBuffer(buffer);
    const wxRichTextRange range = buffer.GetOwnRange();
    // Both ends of the range count, so 0 to 4 is five characters.
    if (range.GetEnd() - range.GetStart() + 1 > 0) {
        m_text->SelectAll();
        m_text->MoveEnd(0);
    }
    // The toolkit's caret position n lies after character n: -1 is before the first, where typing starts.
    m_text->MoveCaret(-1, true);
    // The event that opened the editor goes in before the keys typed after it, so that the letters
    // land in the order they were typed.
    if (startEvent) {
        CCommandEventForwarder starter;
        starter.Forward(*startEvent, m_text->GetEventHandler(), true);
    }
    // Each key is copied because it has to be changed: it was typed into another window and is now
    // given the text area as its source and id. Replaying happens before the modal run, so these
    // letters stand ahead of those typed into the editor itself.
    for (wxKeyEvent key : typedAfter) {
        key.SetEventObject(m_text);
        key.SetId(m_text->GetId());
        CCommandEventForwarder forwarder;
        forwarder.Forward(key, m_text->GetEventHandler(), true);
    }
    m_text->SetFocus();
    UpdateWindowUI();

    // Enter alone belongs to the text, so Ctrl+Enter and Alt+S confirm. Accelerators arrive as
    // menu events, which is why the event table lists OK, Cancel and Help both as buttons and as
    // menu commands.
    std::vector<wxAcceleratorEntry> keys{
        {wxACCEL_NORMAL, WXK_ESCAPE, wxID_CANCEL}, {wxACCEL_CTRL, WXK_RETURN, kOk},     {wxACCEL_ALT, 'S', kOk},
        {wxACCEL_NORMAL, WXK_F1, kHelp},           {wxACCEL_CTRL, 'A', wxID_SELECTALL},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    Layout();
    const bool confirmed = ShowModal() == wxID_OK;
    // A paste that still waits for the clipboard's owner has nowhere to go.
    m_text->StopPaste();
    if (!confirmed)
        return false;

    wxString text = m_text->GetBuffer().GetText();
    // Mode 1 gives back a text in a single style, that of its first character: if only the first
    // letter was bold, the whole text comes back bold. An emptied text has no first character to
    // read and takes the other branch, as do all other modes.
    if (mode == 1 && !text.empty()) {
        wxRichTextAttr style;
        m_text->GetBuffer().GetStyle(0, style);
        // Clearing and refilling the buffer leaves no undo steps behind. The call has to be paired
        // with EndSuppressUndo below, so nothing between the two may return.
        buffer.BeginSuppressUndo();
        buffer.Clear();
        // With a content id, the provider's text replaces what stands in the text area, but keeps
        // the style read from it. No provider, or an empty answer, leaves the typed text.
        if (!m_contentId.empty()) {
            if (IContentProvider* provider = GetContentProvider()) {
                const wxString provided = provider->GetContent(m_contentId);
                if (!provided.empty())
                    text = provided;
            }
        }
        buffer.InsertTextWithUndo(0, text, nullptr, 0);
        buffer.EndSuppressUndo();
        buffer.SetStyle(buffer.GetOwnRange(), style, 0);
    } else {
        m_text->CopyContentTo(buffer);
    }
    // The buffer's earlier layout no longer fits its new contents, so all of it is marked to be
    // laid out again.
    buffer.Invalidate(wxRICHTEXT_ALL);
    return true;
}

void CEditTextDialog::OnShownForRun()
{
    // The window manager's frame is known only now: the text area goes where it was asked for, its text over the
    // cell's, and the window stays on the screen.
    if (m_textPlace.IsEmpty())
        return;
    // If the text area should be at (96, 196) but the frame has put it at (101, 220), the shift is
    // (-5, -24) and the whole window moves by it.
    const wxPoint wanted = m_textPlace.GetTopLeft() - wxPoint(4, 4);
    const wxPoint shift = wanted - m_text->GetScreenPosition();
    if (shift == wxPoint())
        return;
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    wxRect place(GetPosition() + shift, GetSize());
    // The right edge is limited first and the left edge last, so a window wider than the screen
    // keeps its left side visible; the same holds for its top. On a screen from 0 to 1919, a
    // window 700 wide at 1500 moves to 1220.
    place.x = std::max(screen.x, std::min(place.x, screen.GetRight() + 1 - place.width));
    place.y = std::max(screen.y, std::min(place.y, screen.GetBottom() + 1 - place.height));
    Move(place.GetTopLeft());
}

// Labels the font button with the face, size and kind of the font at the start of the selection,
// or at the caret when nothing is selected.
void CEditTextDialog::UpdateFontInfo()
{
    if (!m_fontButton)
        return;
    wxRichTextRange range = m_text->GetSelectionRange();
    // A negative start means there is no selection; an empty range at the caret takes its place.
    if (range.GetStart() < 0) {
        const long caret = m_text->GetAdjustedCaretPosition(m_text->GetCaretPosition());
        range = wxRichTextRange(caret, caret);
    }
    // Every way out from here on has to clear the flag again, or the colour box would stop
    // working.
    m_updating = true;
    wxRichTextAttr style;
    if (m_text->GetBuffer().GetChildCount() == 0) {
        // No paragraph yet to read a style from: the letters typed get the buffer's basic and default styles.
        style = m_text->GetBuffer().GetBasicStyle();
        wxRichTextApplyStyle(style, m_text->GetDefaultStyleEx());
    } else if (!m_text->GetStyle(range.GetStart(), style)) {
        m_updating = false;
        return;
    }
    // The font the letters there are drawn in, which typed letters get too.
    style = withDrawnFont(style, *m_text);
    wxString word;
    // Only one word is shown and the first match wins: bold italic letters read "Bold". A weight
    // other than bold counts for nothing here, and a slant that is neither italic nor normal
    // leaves the word empty.
    if (style.GetFontWeight() == wxFONTWEIGHT_BOLD)
        word = editTextLocalized("graphics.CEditTextDialog.Info.Bold", "Bold");
    else if (style.GetFontStyle() == wxFONTSTYLE_ITALIC)
        word = editTextLocalized("graphics.CEditTextDialog.Info.Italic", "Italic");
    else if (style.GetFontStyle() == wxFONTSTYLE_NORMAL)
        word = editTextLocalized("graphics.CEditTextDialog.Info.Normal", "Normal");
    const wxString label = editTextLocalized("graphics.CEditTextDialog.Info.FontButton", "Font:") + " " +
                           wxString::Format("%s, %d, %s", style.GetFontFaceName(), style.GetFontSize(), word);
    // The update events call this again and again, so the label is set only when it differs, which
    // saves repainting the button each time.
    if (label.CmpNoCase(m_fontButton->GetLabel()) != 0)
        m_fontButton->SetLabel(label);
    m_updating = false;
}

void CEditTextDialog::OnBold(wxCommandEvent&)
{
    m_text->ApplyBoldToSelection();
    UpdateElement();
}

void CEditTextDialog::OnItalic(wxCommandEvent&)
{
    m_text->ApplyItalicToSelection();
    UpdateElement();
}

void CEditTextDialog::OnUnderline(wxCommandEvent&)
{
    m_text->ApplyUnderlineToSelection();
    UpdateElement();
}

namespace {

// Maps a command id to an alignment for both the command and its check mark, so the two cannot
// disagree. Left is the default, and kAlignLeft arrives there too.
wxTextAttrAlignment editTextAlignmentOf(int id)
{
    switch (id) {
    case CEditTextDialog::kAlignCentre:
        return wxTEXT_ALIGNMENT_CENTRE;
    case CEditTextDialog::kAlignRight:
        return wxTEXT_ALIGNMENT_RIGHT;
    default:
        return wxTEXT_ALIGNMENT_LEFT;
    }
}

} // namespace

void CEditTextDialog::OnAlign(wxCommandEvent& event)
{
    m_text->ApplyAlignmentToSelection(editTextAlignmentOf(event.GetId()));
    UpdateElement();
}

// One handler for all steps of indent, paragraph spacing and line spacing: it picks the attribute
// from the id, reads its value at the insertion point, works out the new one and sets it on the
// selection. The same value goes to every selected paragraph, even if they differed before.
void CEditTextDialog::OnParagraphStep(wxCommandEvent& event)
{
    const int id = event.GetId();
    // The three line spacing commands keep this flag; the indent and paragraph spacing commands
    // replace it.
    long flag = wxTEXT_ATTR_LINE_SPACING;
    if (id == kIndentMore || id == kIndentLess)
        flag = wxTEXT_ATTR_LEFT_INDENT;
    else if (id == kParagraphSpacingMore || id == kParagraphSpacingLess)
        flag = wxTEXT_ATTR_PARA_SPACING_AFTER;
    wxRichTextAttr attr;
    attr.SetFlags(flag);
    if (m_text->GetStyle(m_text->GetInsertionPoint(), attr)) {
        // Without a selection, an empty range at the insertion point stands for the paragraph
        // there.
        wxRichTextRange range(m_text->GetInsertionPoint(), m_text->GetInsertionPoint());
        if (m_text->HasSelection())
            range = m_text->GetSelectionRange();
        bool change = true;
        switch (id) {
        case kIndentMore:
            // The toolkit counts in tenths of a millimetre, so a step of 100 is one centimetre.
            attr.SetLeftIndent(attr.GetLeftIndent() + 100);
            break;
        case kIndentLess:
            // An indent of 60 goes down to 0 rather than to -40, and one already at 0 leaves the
            // text alone.
            change = attr.GetLeftIndent() > 0;
            if (change)
                attr.SetLeftIndent(std::max(0L, static_cast<long>(attr.GetLeftIndent()) - 100));
            break;
        case kParagraphSpacingMore:
            attr.SetParagraphSpacingAfter(attr.GetParagraphSpacingAfter() + 20);
            break;
        case kParagraphSpacingLess:
            // Spacing goes down by whole steps only: 30 becomes 10, and 10 stays 10 instead of
            // going to 0.
            change = attr.GetParagraphSpacingAfter() >= 20;
            if (change)
                attr.SetParagraphSpacingAfter(attr.GetParagraphSpacingAfter() - 20);
            break;
        case kLineSpacingOneHalf:
            // Line spacing is in tenths of a line, so 15 is one and a half and 20 is double.
            attr.SetLineSpacing(15);
            break;
        case kLineSpacingDouble:
            attr.SetLineSpacing(20);
            break;
        default:
            // Normal spacing is written as 0, not as the toolkit's 10.
            attr.SetLineSpacing(0);
            break;
        }
        if (change) {
            // GetStyle may have filled in more than was asked for. Narrowing the flags to the one
            // attribute keeps the rest of this paragraph's style from being spread over the whole
            // range.
            attr.SetFlags(flag);
            m_text->SetStyle(range, wxRichTextAttr(attr));
        }
    }
    UpdateElement();
}

void CEditTextDialog::OnFont(wxCommandEvent&)
{
    // The range is settled before the dialog opens and used again when it closes. Without a
    // selection the font applies to the whole text.
    wxRichTextRange range = m_text->GetSelectionRange();
    if (!m_text->HasSelection())
        range = m_text->GetBuffer().GetOwnRange();
    wxRichTextFormattingDialog dialog(wxRICHTEXT_FORMAT_FONT, this,
                                      editTextLocalized("graphics.CEditTextDialog.FontDialog", "Font Settings"));
    if (peru::fitChoicesToTheirEntries(dialog))
        dialog.LayoutDialog();
    dialog.GetStyle(m_text, range);
    // The dialog opens on the font the letters are shown in.
    dialog.SetStyle(withShownFont(dialog.GetAttributes(), *m_text, range));
    // The change can be undone and concerns characters only, so the paragraphs keep their
    // alignment, indents and spacing.
    if (dialog.ShowModal() == wxID_OK)
        dialog.ApplyStyle(m_text, range,
                          wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE |
                              wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    UpdateElement();
    // Typing goes on in the text, not on the button that opened the dialog.
    m_text->SetFocus();
}

void CEditTextDialog::OnColour(wxCommandEvent&)
{
    // OnUpdateFont sets the colour box to the selection's colour under this flag; without the
    // test, that could colour the text as if the user had chosen it.
    if (m_updating || !m_colourBox)
        return;
    // Without a selection there is no range to colour.
    if (m_text->HasSelection()) {
        wxRichTextAttr attr;
        // Only the colour is flagged, so letters of different fonts in the selection keep them.
        attr.SetFlags(wxTEXT_ATTR_TEXT_COLOUR);
        attr.SetTextColour(m_colourBox->GetSelectedColour());
        m_text->SetStyleEx(m_text->GetSelectionRange(), attr,
                           wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
    UpdateElement();
}

void CEditTextDialog::OnSymbol(wxCommandEvent&)
{
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_FONT);
    // The style is read before the picker opens: its face is the one the picker starts with, and
    // its font is the base for the symbol's. If the read fails, the symbol is still inserted, but
    // its font is left alone.
    const bool read = m_text->GetStyle(m_text->GetInsertionPoint(), style);
    wxString fontName;
    if (read && style.HasFont() && style.GetFont().IsOk())
        fontName = style.GetFontFaceName();
    CSymbolPickerDialog picker("*", wxEmptyString, fontName, this, wxID_ANY, _("Symbols"), wxDefaultPosition,
                               wxSize(700, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (GetLanguageTag() == "ja-JP")
        picker.SelectSubsetByName("Hiragana");
    if (picker.ShowModal() == wxID_OK && !picker.GetSymbol().empty()) {
        // Writing moves the insertion point, so the symbol's place is noted first and the range of
        // one character, from there to the next position, is restyled after.
        const long at = m_text->GetInsertionPoint();
        m_text->WriteText(picker.GetSymbol());
        if (!picker.GetFontName().empty() && read && style.GetFont().IsOk()) {
            // Size, weight and slant stay those of the text around it; only the face changes to
            // the one the symbol was picked from.
            wxFont font = style.GetFont();
            font.SetFaceName(picker.GetFontName());
            style.SetFont(font, wxTEXT_ATTR_FONT);
            m_text->SetStyle(at, at + 1, style);
        }
    }
    UpdateElement();
}

void CEditTextDialog::OnUrl(wxCommandEvent&)
{
    const wxString address = wxGetTextFromUser(editTextLocalized("graphics.CEditTextDialog.Url", "URL:"),
                                               editTextLocalized("graphics.CEditTextDialog.InsertUrl", "Insert URL"),
                                               wxEmptyString, this, wxDefaultCoord, wxDefaultCoord, true);
    // Cancelling the question gives an empty text as well, so in both cases nothing is inserted.
    if (!address.empty()) {
        wxRichTextAttr attr;
        attr.SetTextColour(*wxBLUE);
        // Narrows the style to colour and underline, so the link keeps the font of the text it
        // stands in.
        attr.SetFlags(wxTEXT_ATTR_TEXT_COLOUR | wxTEXT_ATTR_FONT_UNDERLINE);
        attr.SetFontUnderlined(true);
        // The styles nest: the link is begun inside the blue underlined style and ended before it.
        // The address serves both as the link's target and as its visible text, and letters typed
        // afterwards are free of both.
        m_text->BeginStyle(attr);
        m_text->BeginURL(address, wxEmptyString);
        m_text->WriteText(address);
        m_text->EndURL();
        m_text->EndStyle();
    }
    UpdateElement();
}

void CEditTextDialog::OnCircleType(wxCommandEvent& event)
{
    m_circleType = event.GetId() == kConcave ? 1 : 0;
    // Refreshes the check marks of both tools at once, so that they behave as a pair: checking one
    // unchecks the other.
    UpdateWindowUI();
    UpdateElement();
}

void CEditTextDialog::OnOk(wxCommandEvent&)
{
    // Only ends the run; the text is written back in Edit after ShowModal has returned.
    EndModal(wxID_OK);
}

void CEditTextDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CEditTextDialog::OnHelp(wxCommandEvent&)
{
    if (m_help)
        m_help->showTopic("graphics_edit_text");
}

void CEditTextDialog::OnTextUrl(wxTextUrlEvent&)
{
    // Links are text to edit here, never followed.
}

void CEditTextDialog::OnTextChanged(wxCommandEvent&)
{
    // Typing, pasting and deleting all come through here, so the preview follows each change.
    UpdateElement();
}

void CEditTextDialog::OnClose(wxCloseEvent&)
{
    // The owner destroys the dialog after its run; closing only ends the run.
    Hide();
}

// This and the update handlers below answer the toolkit when it asks for the state of a menu item
// or tool. They are called often, so they only read the text area and change nothing in it.
void CEditTextDialog::OnUpdateBold(wxUpdateUIEvent& event)
{
    event.Check(m_text->IsSelectionBold());
}

void CEditTextDialog::OnUpdateItalic(wxUpdateUIEvent& event)
{
    event.Check(m_text->IsSelectionItalics());
}

void CEditTextDialog::OnUpdateUnderline(wxUpdateUIEvent& event)
{
    event.Check(m_text->IsSelectionUnderlined());
}

void CEditTextDialog::OnUpdateAlign(wxUpdateUIEvent& event)
{
    event.Check(m_text->IsSelectionAligned(editTextAlignmentOf(event.GetId())));
}

void CEditTextDialog::OnUpdateCircleType(wxUpdateUIEvent& event)
{
    // The type is 0 or 1, so exactly one of the two tools shows as checked.
    event.Check(m_circleType == (event.GetId() == kConcave ? 1 : 0));
}

void CEditTextDialog::OnUpdateFont(wxUpdateUIEvent&)
{
    // The colour box follows the first selected letter. Without a selection it keeps the colour it
    // shows, while the font button is brought up to date in either case.
    if (m_colourBox && m_text->HasSelection()) {
        m_updating = true;
        wxRichTextAttr style;
        if (m_text->GetStyle(m_text->GetSelectionRange().GetStart(), style))
            m_colourBox->SelectColour(style.GetTextColour());
        m_updating = false;
    }
    UpdateFontInfo();
}

} // namespace graphics::components

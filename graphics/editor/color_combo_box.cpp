/*
 * Offers a fixed set of colour swatches in a read-only drop-down, followed by an entry that opens
 * the colour dialog. Each item carries its colour in a client data object, and drawing, searching
 * and reading the selection all go through it. A colour picked in the dialog is stored in the
 * chooser entry itself, while one selected from code that isn't in the list yet is appended as a
 * new swatch.
 */
#include "graphics/editor/color_combo_box.h"

#include <chrono>

#include <wx/colordlg.h>
#include <wx/dc.h>

#include "framework/core/toolkit/glue.h"

namespace graphics::components {

namespace {

// The steady clock never goes backwards, so changes to the system time can't upset the interval
// check after the dialog.
std::int64_t monotonicMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// About a tenth lighter; channels that overflow wrap round to a dark value, which keeps light
// swatches visibly framed.
unsigned char borderChannel(unsigned char channel)
{
    // A channel of 200 becomes 220, while 255 becomes 280 and wraps to 25.
    int value = static_cast<int>(channel * 1.1);
    while (value > 255)
        value -= 255;
    return static_cast<unsigned char>(value);
}

const unsigned char kSwatches[][3] = {
    {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {128, 0, 0},   {255, 0, 0},   {128, 128, 0},
    {255, 255, 0},   {0, 128, 0},     {0, 255, 0},     {0, 128, 128},   {0, 255, 255}, {0, 0, 128},   {0, 0, 255},
    {128, 0, 128},   {123, 123, 123}, {128, 128, 64},  {255, 255, 128}, {0, 64, 64},   {0, 255, 128}, {0, 128, 255},
    {128, 255, 255}, {0, 64, 128},    {128, 128, 255}, {128, 0, 255},   {255, 0, 128}, {128, 64, 0},  {255, 128, 64},
};

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CColorComboBox, wxOwnerDrawnComboBox)
    EVT_COMBOBOX(wxID_ANY, CColorComboBox::OnSelected)
wxEND_EVENT_TABLE()
// clang-format on

CColorComboBox::CColorComboBox(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, position, size, 0, nullptr, wxCB_READONLY), m_label("Colorcombo"),
      m_clock(&monotonicMillis)
{
    for (const auto& rgb : kSwatches)
        AppendColour(wxColour(rgb[0], rgb[1], rgb[2]));
    // The entry starts out black, but a search for black stops at the first swatch, which comes
    // before it.
    Append(peru::localizeWx("graphics.CColorComboBox.Select", "Select Color"), new CColorClientData(*wxBLACK, true));
}

int CColorComboBox::AppendColour(const wxColour& colour)
{
    // The control takes ownership of the client object and deletes it along with the item.
    return Append(wxEmptyString, new CColorClientData(colour, false));
}

// The range check turns wxNOT_FOUND into null, so callers can pass GetSelection() directly. The
// cast relies on every item being appended with a CColorClientData.
CColorClientData* CColorComboBox::GetEntry(int item) const
{
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return nullptr;
    return static_cast<CColorClientData*>(GetClientObject(item));
}

// Returns true only if the colour was already listed. The search includes the chooser entry, so a
// colour picked there is found again instead of being added twice.
bool CColorComboBox::SelectColour(const wxColour& colour)
{
    // Text without a colour of its own has none to show.
    if (!colour.IsOk()) {
        SetSelection(wxNOT_FOUND);
        return false;
    }
    const int count = static_cast<int>(GetCount());
    for (int item = 0; item < count; ++item) {
        if (GetEntry(item)->GetColour() == colour) {
            if (GetSelection() != item)
                SetSelection(item);
            return true;
        }
    }
    SetSelection(AppendColour(colour));
    return false;
}

wxColour CColorComboBox::GetSelectedColour() const
{
    if (const CColorClientData* entry = GetEntry(GetSelection()))
        return entry->GetColour();
    // Zero alpha tells an empty selection apart from the opaque black swatch.
    return wxColour(0, 0, 0, 0);
}

void CColorComboBox::SetLabel(const wxString& label)
{
    m_label = label;
    Refresh(true);
}

void CColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    const CColorClientData* entry = GetEntry(item);
    if (!entry)
        return;
    if (entry->IsSelectEntry()) {
        wxOwnerDrawnComboBox::OnDrawItem(dc, rect, item, flags);
        return;
    }
    if (!IsEnabled())
        return;
    // A 100x20 item at the origin gets a 96x16 swatch at (1, 2).
    const wxRect swatch(rect.x + 1, rect.y + 2, rect.width - 4, rect.height - 4);
    const wxColour colour = entry->GetColour();
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(swatch);
    dc.SetPen(
        wxPen(wxColour(borderChannel(colour.Red()), borderChannel(colour.Green()), borderChannel(colour.Blue())), 1));
    // The outline is drawn last and unfilled, so it covers the edge of the swatch and leaves its
    // colour intact.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(swatch);
}

wxCoord CColorComboBox::OnMeasureItem(size_t) const
{
    // A negative value asks the base class for its default size.
    return -1;
}

wxCoord CColorComboBox::OnMeasureItemWidth(size_t) const
{
    return -1;
}

void CColorComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
}

void CColorComboBox::OnSelected(wxCommandEvent& event)
{
    CColorClientData* entry = GetEntry(GetSelection());
    // A second selection event can arrive right after the chooser closed; it must not reopen it.
    if (entry && entry->IsSelectEntry() && (!m_lastDialogTime || m_clock() - *m_lastDialogTime > 500)) {
        wxColourDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK)
            entry->SetColour(dialog.GetColourData().GetColour());
        // Taken after the modal dialog closes, on cancel too, so the 500 ms count from closing and
        // not from opening.
        m_lastDialogTime = m_clock();
    }
    Refresh(false);
    // Lets other handlers receive the selection once any newly picked colour is already stored.
    event.Skip();
}

} // namespace graphics::components

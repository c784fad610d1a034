#pragma once
// A read-only drop-down of colour swatches whose last fixed entry, "Select Color", opens the
// system's colour chooser.
#include <cstdint>
#include <functional>
#include <optional>

#include <wx/clntdata.h>
#include <wx/colour.h>
#include <wx/odcombo.h>

namespace graphics::components {

class CColorClientData : public wxClientData
{
public:
    CColorClientData(const wxColour& colour, bool selectEntry) : m_colour(colour), m_selectEntry(selectEntry) {}

    wxColour GetColour() const { return m_colour; }
    void SetColour(const wxColour& colour) { m_colour = colour; }
    bool IsSelectEntry() const { return m_selectEntry; }

private:
    wxColour m_colour;
    bool m_selectEntry;
};

class CColorComboBox : public wxOwnerDrawnComboBox
{
public:
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<std::int64_t()>;

    CColorComboBox(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    int AppendColour(const wxColour& colour);
    // False when no entry had the colour: it is then appended and selected. No colour selects nothing.
    bool SelectColour(const wxColour& colour);
    // Transparent black when nothing is selected.
    wxColour GetSelectedColour() const;

    // Kept, never shown.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }

    void SetClock(Clock clock) { m_clock = std::move(clock); }

    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    CColorClientData* GetEntry(int item) const;
    void OnSelected(wxCommandEvent& event);

    wxString m_label;
    // When the colour chooser was last closed; none before the first time.
    std::optional<std::int64_t> m_lastDialogTime;
    Clock m_clock;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components

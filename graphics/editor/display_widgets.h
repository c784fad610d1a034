#pragma once
// Small self-painting windows of the dialogs and frames: a picture scaled to fit, a quality bar and
// the header strip of the main frame. Each paints every pixel itself.
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

#include "graphics/editor/modal_frame.h"

namespace graphics::components {

class CImageDisplay : public wxWindow
{
public:
    explicit CImageDisplay(wxWindow* parent);
    ~CImageDisplay() override;

    // An invalid bitmap empties the display.
    void SetBitmap(const wxBitmap& bitmap);
    void SetColour(const wxColour& colour);

protected:
    void PaintTo(wxDC& dc);

private:
    void UpdateDisplayBitmap();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    bool m_centreHorizontally = true;
    bool m_centreVertically = true;
    bool m_drawFrame = true;
    // (-1, -1) fits to the window.
    wxSize m_fitSize{-1, -1};
    std::unique_ptr<wxBitmap> m_source;
    std::unique_ptr<wxBitmap> m_display;
    wxColour m_background;

    wxDECLARE_EVENT_TABLE();
};

class CQualityControlGauge : public wxWindow
{
public:
    CQualityControlGauge(wxWindow* parent, const wxColour& low, const wxColour& high);

    virtual void GetColourPositions(double x, double& k1, double& k2) const;

    // Values above the maximum show as the maximum.
    void SetValue(int value);
    int GetMaximum() const { return m_maximum; }

protected:
    void PaintTo(wxDC& dc);

private:
    wxColour ColourAt(double position) const;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    int m_value = 0;
    int m_maximum = 100;
    wxColour m_low;
    wxColour m_high;

    wxDECLARE_EVENT_TABLE();
};

// Always as high as its fill picture, which is stretched to the width when narrower.
class CHeaderWindow : public CCustomWindow
{
public:
    CHeaderWindow(wxWindow* parent, wxWindowID id, const wxBitmap& left, const wxBitmap& fill,
                  const wxPoint& position = wxDefaultPosition, const wxString& name = wxPanelNameStr);
    ~CHeaderWindow() override;

    void SetTexts(const wxString& title, const wxString& subtitle);
    // An invalid bitmap removes the icon.
    void SetIcon(const wxBitmap& icon);

    void Paint(wxDC& dc) override;

private:
    wxString m_subtitle;
    wxString m_title;
    std::unique_ptr<wxBitmap> m_icon;
    wxBitmap m_fill;
    wxBitmap m_left;
    std::unique_ptr<wxBitmap> m_stretchedFill;
};

} // namespace graphics::components

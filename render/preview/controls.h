#pragma once
// The preview's player controls: light objects the panels draw over the picture and hand their mouse events to,
// not child windows. An operated control posts a CwxControlEvent to its panel through the pending-event queue.
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>

#include "framework/core/object/object.h"

namespace kestrel::wx::preview {

class CSkinManager;

struct IControl : virtual peru::IBase
{
    virtual void setPosition(double x, double y) = 0;
    virtual void getPosition(double& x, double& y) const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual wxSize getSize() const = 0;
    // Opacity 0 to 255.
    virtual void paint(const wxRect& area, wxDC& dc, std::int32_t opacity) = 0;
    virtual void setTag(std::int32_t tag) = 0;
    virtual std::int32_t getTag() const = 0;
    // True when the control took the event.
    virtual bool mouseMove(const wxRect& area, const wxPoint& point) = 0;
    virtual bool leftUp(const wxRect& area, const wxPoint& point) = 0;
    virtual bool leftDown(const wxRect& area, const wxPoint& point) = 0;
};

// Per axis: a coordinate of 1 or more is a pixel offset; below 1 it is a fraction of the area that centres the
// control on that point but keeps it inside the area.
wxRect controlRect(const wxRect& area, double x, double y, const wxSize& size);
wxRect controlRect(const IControl& control, const wxRect& area);

// Draws the image with its alpha lowered to the limit; an image without alpha is given an opaque channel.
void drawImageAlpha(const wxImage& image, const wxPoint& at, wxDC& dc, std::int32_t limit);

class CwxControlEvent;
wxDECLARE_EVENT(EVT_PREVIEW_CONTROL, CwxControlEvent);

class CwxControlEvent : public wxEvent
{
public:
    CwxControlEvent(const peru::P<IControl>& source, std::int32_t command);
    wxEvent* Clone() const override { return new CwxControlEvent(*this); }

    peru::P<IControl> getSource() const { return m_source; }
    std::int32_t getCommand() const { return m_command; }
    double getValue() const { return m_value; }
    void setValue(double value) { m_value = value; }

private:
    peru::P<IControl> m_source;
    std::int32_t m_command;
    double m_value = 0.0;
};

class CBaseControl : public peru::CObject, public virtual IControl
{
public:
    CBaseControl(double x, double y) : m_x(x), m_y(y) {}

    void setPosition(double x, double y) override
    {
        m_x = x;
        m_y = y;
    }
    void getPosition(double& x, double& y) const override
    {
        x = m_x;
        y = m_y;
    }
    void setVisible(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }
    void setTag(std::int32_t tag) override { m_tag = tag; }
    std::int32_t getTag() const override { return m_tag; }
    bool leftUp(const wxRect&, const wxPoint&) override { return false; }
    bool leftDown(const wxRect&, const wxPoint&) override { return false; }

private:
    std::int32_t m_tag = 0;
    double m_x;
    double m_y;
    bool m_visible = true;
};

// An image that cross-fades to its hover image over the fade time when the pointer enters, and back when it
// leaves.
class CHoverImageControl : public CBaseControl
{
public:
    CHoverImageControl(double x, double y, std::uint32_t fadeTime, const wxBitmap& normal, const wxBitmap& hover);

    wxSize getSize() const override { return m_normal.IsOk() ? m_normal.GetSize() : wxSize(0, 0); }
    void paint(const wxRect& area, wxDC& dc, std::int32_t opacity) override;
    bool mouseMove(const wxRect& area, const wxPoint& point) override;

protected:
    bool isHovered() const { return m_hovered; }

private:
    wxImage m_normal;
    wxImage m_hover;
    std::uint32_t m_fadeTime;
    bool m_hovered = false;
    bool m_fading = false;
    std::uint32_t m_fadeStart = 0;
};

class CButtonControl : public CHoverImageControl
{
public:
    // The handler (the panel) is not owned.
    CButtonControl(double x, double y, const wxBitmap& normal, const wxBitmap& hover, wxEvtHandler* handler,
                   std::int32_t command);

    bool mouseMove(const wxRect& area, const wxPoint& point) override;
    bool leftDown(const wxRect& area, const wxPoint& point) override;

private:
    wxEvtHandler* m_handler;
    std::int32_t m_command;
};

class CStaticImageControl : public CBaseControl
{
public:
    CStaticImageControl(double x, double y, const wxBitmap& bitmap);

    // Used while both values are 0 or more; drawn scaled when both are above 0.
    void setExplicitSize(const wxSize& size) { m_explicitSize = size; }
    wxSize getSize() const override;
    void paint(const wxRect& area, wxDC& dc, std::int32_t opacity) override;
    bool mouseMove(const wxRect&, const wxPoint&) override { return false; }

private:
    wxImage m_image;
    wxSize m_explicitSize{-1, -1};
};

// The play position as minutes and seconds.
class CTimeControl : public CBaseControl
{
public:
    CTimeControl(double x, double y);

    void setTimePosition(double seconds) { m_position = seconds; }
    void setTimeLength(double seconds) { m_length = seconds; }
    double getTimePosition() const { return m_position; }
    double getTimeLength() const { return m_length; }
    wxSize getSize() const override { return m_size; }
    void paint(const wxRect& area, wxDC& dc, std::int32_t opacity) override;
    bool mouseMove(const wxRect&, const wxPoint&) override { return false; }

private:
    double m_position = 0.0;
    double m_length = 1.0;
    wxSize m_size;
};

class CSliderControl : public CBaseControl
{
public:
    struct Images
    {
        wxBitmap trackMiddle, trackRight, trackLeft, thumb, thumbHighlight, fillLeft, fillMiddle;
    };

    CSliderControl(double x, double y, wxEvtHandler* handler, std::int32_t command, bool dragEnabled,
                   const Images& images);

    void setSliderValue(double value) { m_value = value; }
    void setSliderMaximum(double maximum) { m_maximum = maximum; }
    void setSliderWidth(std::int32_t width) { m_width = width; }
    double getSliderValue() const { return m_value; }
    double getSliderMaximum() const { return m_maximum; }
    std::int32_t getSliderWidth() const { return m_width; }

    wxSize getSize() const override;
    void paint(const wxRect& area, wxDC& dc, std::int32_t opacity) override;
    bool mouseMove(const wxRect& area, const wxPoint& point) override;
    bool leftDown(const wxRect& area, const wxPoint& point) override;
    bool leftUp(const wxRect& area, const wxPoint& point) override;

    // The left edge of the thumb inside an area.
    std::int32_t thumbX(const wxRect& area) const;

private:
    double valueAt(const wxRect& r, const wxPoint& point) const;
    std::int32_t fadeAlpha() const;
    void drawThreePart(const wxImage* left, const wxImage& middle, const wxImage* right, const wxRect& r, wxDC& dc,
                       std::int32_t limit) const;

    wxImage m_trackMiddle, m_trackRight, m_trackLeft, m_thumb, m_thumbHighlight, m_fillLeft, m_fillMiddle;
    std::int32_t m_command;
    wxEvtHandler* m_handler;
    bool m_hovered = false;
    bool m_fading = false;
    std::uint32_t m_fadeStart = 0;
    bool m_dragging = false;
    bool m_dragEnabled;
    double m_value = 0.0;
    double m_maximum = 1.0;
    std::int32_t m_width = -1;
};

// Command 3; one event per click.
class CTimelineSliderControl : public CSliderControl
{
public:
    CTimelineSliderControl(double x, double y, wxEvtHandler* handler, CSkinManager& skin);
};

// Command 5; one event per motion while dragging.
class CVolumeControl : public CSliderControl
{
public:
    CVolumeControl(double x, double y, wxEvtHandler* handler, CSkinManager& skin);
};

// The controls of one panel: drawn in the order added, the mouse going the other way, so a later control lies
// on top.
class CControlOverlay : public peru::CObject
{
public:
    void addControl(const peru::P<IControl>& control) { m_controls.push_back(control); }
    void drawControls(const wxRect& area, wxDC& dc, std::int32_t opacity);
    void routeMouseMove(const wxRect& area, const wxPoint& point, bool all);
    void routeLeftDown(const wxRect& area, const wxPoint& point);
    void routeLeftUp(const wxRect& area, const wxPoint& point);

private:
    std::vector<peru::P<IControl>> m_controls;
};

} // namespace kestrel::wx::preview

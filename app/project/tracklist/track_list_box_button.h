#pragma once
// Image buttons drawn inside the track list (its zoom buttons) and the set that lays them out in the bottom-right
// corner and routes hover and clicks to them.
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include "framework/core/object/object.h"

namespace med {

struct ITrackListBoxButtonControl : public virtual peru::IBase
{
    virtual void setRect(const wxRect& rect) = 0;
    virtual wxRect getRect() const = 0;
    // Both ends included.
    virtual bool contains(const wxPoint& point) const = 0;
    virtual void draw(wxDC& dc) = 0;
    virtual void drawHover(wxDC& dc) = 0;
    virtual wxSize getSize() const = 0;
    // Posts the menu command to the target.
    virtual void click() = 0;
};

class CTrackListBoxButton : public peru::CObject, public ITrackListBoxButtonControl
{
public:
    CTrackListBoxButton(wxEvtHandler* target, std::int32_t commandId, const wxBitmap& normal, const wxBitmap& hover);

    void setRect(const wxRect& rect) override { m_rect = rect; }
    wxRect getRect() const override { return m_rect; }
    bool contains(const wxPoint& point) const override;
    void draw(wxDC& dc) override;
    void drawHover(wxDC& dc) override;
    wxSize getSize() const override;
    void click() override;

private:
    wxEvtHandler* m_target;
    std::int32_t m_commandId;
    wxBitmap m_normalBitmap;
    wxBitmap m_hoverBitmap;
    wxRect m_rect{0, 0, 0, 0};
};

class CTrackListBoxButtonControls
{
public:
    explicit CTrackListBoxButtonControls(wxWindow* trackList) : m_trackList(trackList) {}

    void addButton(ITrackListBoxButtonControl* button) { m_buttons.emplace_back(button); }
    // The first button in the bottom-right corner, the others to its left, all bottom-aligned.
    void layout(const wxSize& clientSize);
    void draw(wxDC& dc);
    // True when a button is under the point; repaints the list either way.
    bool onMouseMove(const wxPoint& point);
    void onClick(const wxPoint& point);
    ITrackListBoxButtonControl* getHovered() const { return m_hovered.get(); }

private:
    wxWindow* m_trackList;
    std::vector<peru::P<ITrackListBoxButtonControl>> m_buttons;
    peru::P<ITrackListBoxButtonControl> m_hovered;
};

} // namespace med

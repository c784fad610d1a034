#pragma once
// On-canvas controls: objects that live beside a document's elements with a hit test in window
// coordinates, a hint, a command id and a click; and the window-anchored kind whose centre is
// an offset from an edge or the middle of the visible area, whatever the zoom.
#include <cstdint>

#include <wx/string.h>

#include "graphics/document/graphic_element.h"

class wxObject;
class wxDC;
class wxWindow;

namespace graphics::components {

class CGraphicControl : public CGraphicElement
{
public:
    using CGraphicElement::HitTest;

    virtual int GetControlKind() const = 0;
    // Whether the window point lies on the control; the base maps it into the document.
    virtual bool HitTest(double x, double y, CPaintContext& context);
    virtual int GetCommandId() const { return m_commandId; }
    virtual void SetHintText(const wxString& text) { m_hintText = text; }
    virtual void OnClick(wxObject* /*source*/) {}

    wxString GetHint() const override { return m_hintText; }
    // Controls belong to the window that shows them, not to a document: they are neither copied
    // nor stored, and cloning one throws.
    peru::P<CGraphicElement> Clone() const override;
    int GetType() const override { return 0; }

    wxString GetMenuText() const { return m_menuText; }
    void SetMenuText(const wxString& text) { m_menuText = text; }
    bool IsFlag40() const { return (GetFlags() & 0x40) != 0; }
    bool IsFlag80() const { return (GetFlags() & 0x80) != 0; }

protected:
    explicit CGraphicControl(int commandId = 0) : m_commandId(commandId) {}

private:
    int m_commandId;
    wxString m_menuText;
    wxString m_hintText;
};

// The verified cast: null stays null, an object that is no control raises peru::CCastError.
peru::P<CGraphicControl> AsGraphicControl(peru::IBase* object);

// Alignment bits: the centre is an offset from the left (default) or right edge, the top
// (default) or bottom edge, or the horizontal or vertical middle of the visible area.
enum : std::int32_t {
    kAlignLeft = 0x01,
    kAlignRight = 0x02,
    kAlignTop = 0x04,
    kAlignBottom = 0x08,
    kAlignCentreX = 0x10,
    kAlignCentreY = 0x20,
};

// Flag-word bits of screen controls.
enum : std::uint32_t {
    kControlHighlighted = 0x4,
    kControlEnabled = 0x10,
};

class CGraphicScreenControl : public CGraphicControl
{
public:
    virtual std::int32_t GetAlignment() const { return m_alignment; }
    virtual void SetAlignment(std::int32_t alignment) { m_alignment = alignment; }
    // Whether a change of highlight or enabled state fades.
    virtual void SetAnimated(bool animated) { m_animated = animated; }
    bool IsAnimated() const { return m_animated; }

    // Left and top edges inside, right and bottom outside.
    bool HitTest(double x, double y, CPaintContext& context) override;
    // The control's rectangle in the window for that context's visible area.
    CDoubleRect GetScreenRect(const CPaintContext& context) const;

    // The size the control wants, measured on the DC; the base keeps its size.
    virtual CDoublePoint GetBestSize(wxDC& dc);
    // Measured on the window (a width or height above 0 replaces the measured one), then SetSize.
    void UpdateSize(wxWindow* window, double width, double height);

protected:
    explicit CGraphicScreenControl(int commandId = 0) : CGraphicControl(commandId) {}

private:
    bool m_animated = true;
    std::int32_t m_alignment = kAlignLeft | kAlignTop;
};

} // namespace graphics::components

#pragma once
// Controls drawn over a view: each paints its look once into a cached bitmap with alpha and then
// blits it; a change of highlight or enabled state fades from the old look to the new one,
// stepped by painting. The button has a gradient face, a caption and an icon on either side.
#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "graphics/document/animation/transition_controller.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_control.h"

namespace graphics::components {

class CGraphicScreenControl;

class CGraphicScreenControls : public CGraphicContainer
{
public:
    // Replaces what the pointer held with a new, empty container.
    static void Create(peru::P<CGraphicScreenControls>& out);

    // An element of another kind raises peru::CCastError.
    peru::P<CGraphicScreenControl> GetControl(int index) const;
    // The topmost visible control under the window point whose flags share a bit with the mask.
    peru::P<CGraphicScreenControl> ControlAt(double x, double y, CPaintContext& context, std::uint32_t mask) const;

protected:
    CGraphicScreenControls() = default;
};

class CGraphicCachedScreenControl : public CGraphicScreenControl
{
public:
    ~CGraphicCachedScreenControl() override;

    // Keeps the present look; the new one is taken by StartTransition. Null fades.
    virtual void BeginTransition(const peru::P<CTransitionController>& controller);
    virtual void StartTransition();
    virtual std::int32_t GetOpacity() const { return m_opacity; }
    virtual void SetOpacity(std::int32_t opacity);
    // Whether the drawn look carries its own alpha (otherwise the opacity is the alpha).
    virtual bool HasOwnAlpha() const { return false; }
    virtual wxImage MakeImage(const wxBitmap& drawn);
    CDoublePoint GetBestSize(wxDC& dc) override = 0;
    // Draws the look at (0, 0) on the context's DC.
    virtual void PaintControl(CPaintContext& context) = 0;

    void SetCenter(const CDoublePoint& centre) override;
    void SetSize(double width, double height) override;
    void SetFlags(std::uint32_t flags) override;
    void SetAlignment(std::int32_t alignment) override;
    void Paint(CPaintContext& context) override;

    // The look as it stands, built when missing (null for a control without an extent).
    const wxBitmap* GetCache();
    bool HasCache() const { return m_cache != nullptr; }
    const peru::P<CTransitionController>& GetTransition() const { return m_transition; }

protected:
    explicit CGraphicCachedScreenControl(int commandId = 0) : CGraphicScreenControl(commandId) {}
    void DropCache() { m_cache.reset(); }

private:
    void BuildCache();

    std::unique_ptr<wxBitmap> m_cache;
    std::unique_ptr<wxBitmap> m_snapshot;
    std::int32_t m_opacity = 200;
    peru::P<CTransitionController> m_transition;
};

class CGraphicScreenButton : public CGraphicCachedScreenControl
{
public:
    // Kinds: 0 grey, 1 blue, 2 red, 3 flat dark without a frame. Clicks go to the handler.
    static peru::P<CGraphicScreenButton> Create(wxEvtHandler* handler, int commandId, int kind);

    int GetControlKind() const override { return 5; }
    int GetCursor() const override { return m_cursor; }
    // Sends a button command with the control's id, the source and the left-button release.
    void OnClick(wxObject* source) override;
    wxImage MakeImage(const wxBitmap& drawn) override;
    CDoublePoint GetBestSize(wxDC& dc) override;
    void PaintControl(CPaintContext& context) override;

    // 0 icons beside the caption, 1 icons above and below; other modes draw no content.
    void SetLayoutMode(std::int32_t mode);
    void SetCaption(const wxString& caption);
    const wxString& GetCaption() const { return m_caption; }
    // The bitmap is copied; a null one removes the icon.
    void SetLeftIcon(const wxBitmap* icon);
    void SetRightIcon(const wxBitmap* icon);
    int GetKind() const { return m_kind; }

protected:
    CGraphicScreenButton(wxEvtHandler* handler, int commandId, int kind);

private:
    struct Content;
    Content measure(wxDC& dc) const;

    wxEvtHandler* m_handler;
    std::unique_ptr<wxBitmap> m_leftIcon;
    std::unique_ptr<wxBitmap> m_rightIcon;
    wxString m_caption = "Button";
    wxFont m_font;
    wxPen m_framePen{wxColour(160, 160, 160), 1, wxPENSTYLE_SOLID};
    wxColour m_textColour{255, 255, 255};
    CColourPair m_face;
    std::int32_t m_layoutMode = 0;
    std::int32_t m_cursor = 6;
    std::int32_t m_kind;
    double m_hoverFactor = 1.5;
};

} // namespace graphics::components

namespace med {

// The on-screen button of a window: a click arrives at the target as a button command with the id.
peru::P<graphics::components::CGraphicScreenButton> createScreenButton(wxEvtHandler* target, int commandId, int kind);

} // namespace med

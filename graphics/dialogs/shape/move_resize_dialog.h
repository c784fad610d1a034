#pragma once
// The graphic editor's two number dialogs: the position and size of the selection, and the scale margins of an
// image. Numbers show in the user's unit (or in pixels) with the user's decimal separator; what is typed is read
// with that separator or ",", clamped to 0 to 999, and anything that is no number reads as 0. No message is shown.
#include "framework/core/object/object.h"
#include "framework/platform/help.h"
#include "graphics/dialogs/shape/move_resize_dialog_base.h"
#include "graphics/document/geometry.h"

namespace graphics::components {

class CMoveResizeDialog : public CMoveResizeDialogBaseFB
{
public:
    enum { kModeMillimetres = 0, kModePixels = 1 };

    CMoveResizeDialog(const peru::P<peru::IHelp>& help, wxWindow* parent);
    ~CMoveResizeDialog() override;

    // The rectangle (left, top, width, height) is changed only when the user pressed OK. Lengths are millimetres
    // in mode 0 and pixels in mode 1; any other mode shows and reads nothing.
    bool Edit(int mode, CDoubleRect& rect);

protected:
    void OnHelp(wxCommandEvent& event) override;

private:
    peru::P<peru::IHelp> m_help;
    int m_mode = kModeMillimetres;
};

class CScaleMarginsDialog : public CScaleMarginsDialogBaseFB
{
public:
    CScaleMarginsDialog(const peru::P<peru::IHelp>& help, wxWindow* parent);
    ~CScaleMarginsDialog() override;

    // The four margins, in pixels, are changed only when the user pressed OK; the factors never are.
    bool Edit(CMargins& margins);

protected:
    void OnHelp(wxCommandEvent& event) override;

private:
    peru::P<peru::IHelp> m_help;
};

} // namespace graphics::components

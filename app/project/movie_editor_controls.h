#pragma once
// The button and panel classes the dialog layout file names through its "subclass" attribute.
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/panel.h>

#include "framework/core/object/object.h"

namespace med {

class CMovieEditorButton : public wxButton
{
public:
    CMovieEditorButton();
    ~CMovieEditorButton() override;

private:
    // 300 x 200 at screen depth.
    wxBitmap* m_bitmap;
    peru::P<peru::IBase> m_references[4];

    wxDECLARE_DYNAMIC_CLASS(CMovieEditorButton);
};

class CMovieEditorPanel : public wxPanel
{
public:
    CMovieEditorPanel() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CMovieEditorPanel);
};

// Keeps the classes above known to the toolkit by name in every program that calls it; the program does so when it
// starts.
void registerProjectControls();

} // namespace med

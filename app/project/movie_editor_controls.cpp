#include "app/project/movie_editor_controls.h"

// Nothing else refers to these classes: the layout file finds them by name. The program's link
// keeps this object file through the symbol, and with it the class registrations.
extern "C" void lumetta_app_project_controls_anchor() {}

namespace med {

wxIMPLEMENT_DYNAMIC_CLASS(CMovieEditorButton, wxButton);
wxIMPLEMENT_DYNAMIC_CLASS(CMovieEditorPanel, wxPanel);

CMovieEditorButton::CMovieEditorButton() : m_bitmap(new wxBitmap(300, 200, wxBITMAP_SCREEN_DEPTH)) {}

CMovieEditorButton::~CMovieEditorButton()
{
    delete m_bitmap;
}

} // namespace med

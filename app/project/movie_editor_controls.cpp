#include "app/project/movie_editor_controls.h"

// Nothing else refers to these classes: the layout file finds them by name. The program's call of
// registerProjectControls keeps this object file in its link, and with it the class registrations.

namespace med {

wxIMPLEMENT_DYNAMIC_CLASS(CMovieEditorButton, wxButton);
wxIMPLEMENT_DYNAMIC_CLASS(CMovieEditorPanel, wxPanel);

CMovieEditorButton::CMovieEditorButton() : m_bitmap(new wxBitmap(300, 200, wxBITMAP_SCREEN_DEPTH)) {}

CMovieEditorButton::~CMovieEditorButton()
{
    delete m_bitmap;
}

void registerProjectControls()
{
    // The toolkit registers each class when this file is loaded; asking for them keeps the file in the link.
    [[maybe_unused]] const wxClassInfo* const classes[] = {wxCLASSINFO(CMovieEditorButton),
                                                           wxCLASSINFO(CMovieEditorPanel)};
}

} // namespace med

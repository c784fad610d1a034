#pragma once
// The program's toolkit application: it keeps an error that escapes an event handler until the main loop has
// ended (an exception cannot pass through the toolkit's C frames), holds the error text the main window may leave
// for the error dialog, and draws splitter sashes in the skin's colour.
#include <exception>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/renderer.h>

namespace med {

class CWxApp : public wxApp
{
public:
    bool OnInit() override;
    wxAppTraits* CreateTraits() override;
    // Keeps the exception being handled and ends the main loop; rethrowStoredException gives it back.
    bool OnExceptionInMainLoop() override;

    // Runs the main loop, then re-throws what an event handler let escape.
    int runMainLoop();
    void rethrowStoredException();

    const wxString& getErrorText() const { return m_errorText; }
    void setErrorText(const wxString& text) { m_errorText = text; }

private:
    wxString m_errorText;
    std::exception_ptr m_stored;
};

class CwxGUIAppTraits : public wxGUIAppTraits
{
public:
    wxRendererNative* CreateRenderer() override;
};

class CwxMovieEditorRenderer : public wxDelegateRendererNative
{
public:
    explicit CwxMovieEditorRenderer(wxRendererNative& native);

    // A flat 4-pixel bar in skin colour 28 and nothing else.
    void DrawSplitterSash(wxWindow* window, wxDC& dc, const wxSize& size, wxCoord position, wxOrientation orientation,
                          int flags = 0) override;
};

} // namespace med

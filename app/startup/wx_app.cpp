/*
 * Connects the program's error handling and splitter drawing to wxWidgets. An exception that
 * escapes an event handler is stored while the loop is told to stop, and runMainLoop throws it
 * again after OnRun has returned, so its caller can catch it normally. The traits object is the
 * hook through which the toolkit obtains the custom renderer.
 */
#include "app/startup/wx_app.h"

#include <utility>

#include <wx/dc.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/message_fit.h"
#include "framework/platform/toolkit/text_field_paste.h"

namespace med {

bool CWxApp::OnInit()
{
    wxApp::OnInit();
    peru::fitMessageBoxesToScreen();
    peru::win32::boundTextFieldPastes();
    return true;
}

wxAppTraits* CWxApp::CreateTraits()
{
    return new CwxGUIAppTraits;
}

bool CWxApp::OnExceptionInMainLoop()
{
    // The first exception wins: a second one arriving before the loop has ended must not replace
    // the original cause.
    if (!m_stored)
        m_stored = std::current_exception();
    ExitMainLoop();
    return true;
}

int CWxApp::runMainLoop()
{
    const int result = OnRun();
    rethrowStoredException();
    return result;
}

void CWxApp::rethrowStoredException()
{
    // The exchange empties m_stored before the throw, so one error is delivered once and a later
    // loop starts with an empty slot.
    if (std::exception_ptr stored = std::exchange(m_stored, nullptr))
        std::rethrow_exception(stored);
}

wxRendererNative* CwxGUIAppTraits::CreateRenderer()
{
    return new CwxMovieEditorRenderer(wxRendererNative::GetDefault());
}

CwxMovieEditorRenderer::CwxMovieEditorRenderer(wxRendererNative& native) : wxDelegateRendererNative(native) {}

void CwxMovieEditorRenderer::DrawSplitterSash(wxWindow*, wxDC& dc, const wxSize& size, wxCoord position,
                                              wxOrientation orientation, int)
{
    // Without the transparent pen the rectangle would also get an outline in whatever pen the dc
    // held.
    dc.SetPen(*wxTRANSPARENT_PEN);
    const peru::P<CSkinManager>& skins = getSkinManager();
    dc.SetBrush(wxBrush(skins ? skins->getColour(28) : wxColour(*wxLIGHT_GREY), wxBRUSHSTYLE_SOLID));
    if (orientation == wxVERTICAL)
        dc.DrawRectangle(position, 0, 4, size.y);
    else
        dc.DrawRectangle(0, position, size.x, 4);
}

} // namespace med

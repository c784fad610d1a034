/*
 * Builds two progress windows, a dialog and a frame, with the same picture, text, gauge and abort
 * button. The base classes create the controls through one shared builder; the derived
 * constructors then pass them to one shared set-up that hides what is not wanted, creates the
 * abort signal and places the window. Later texts and pictures go through the same growth step.
 * The abort button only sets the signal: ending the work and closing the window are left to the
 * caller. The dialog also disables the application's other windows while it is shown.
 */
#include "app/core/dialogs/status_windows.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/core/language/toolkit_language.h"
#include "framework/core/toolkit/screen_fit.h"

namespace common::dialog::wx {

namespace {

// Plain pointers without ownership: the window the controls are created on destroys them as its
// children.
struct StatusControls
{
    wxStaticBitmap* picture;
    wxStaticText* text;
    wxGauge* gauge;
    wxButton* abort;
};

StatusControls buildStatusControls(wxWindow* window)
{
    const wxColour white(255, 255, 255);
    window->SetBackgroundColour(white);
    StatusControls controls{};
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    controls.picture = new wxStaticBitmap(window, wxID_ANY, wxNullBitmap);
    textRow->Add(controls.picture, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    controls.text = new wxStaticText(window, wxID_ANY, graphics::components::translateText("Status text"));
    controls.text->SetBackgroundColour(white);
    textRow->Add(controls.text, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(textRow, 0, wxEXPAND);
    // The range of 100 holds until setRange() gives another.
    controls.gauge = new wxGauge(window, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 20), wxGA_HORIZONTAL);
    column->Add(controls.gauge, 0, wxEXPAND | wxALL, 5);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    controls.abort = new wxButton(window, wxID_ANY, graphics::components::translateText("Abort"));
    buttonRow->Add(controls.abort, 0, wxALL, 5);
    buttonRow->AddStretchSpacer();
    column->Add(buttonRow, 0, wxEXPAND);
    window->SetSizer(column);
    return controls;
}

// The window keeps its size while its content fits and grows, within the screen, when a longer text or a picture
// needs more room.
void growToContent(wxWindow& window)
{
    // The sizer's minimum covers the client area only, while GetSize() includes the frame, hence
    // the conversion. A window of 278 x 99 that needs 320 x 90 becomes 320 x 99, because IncTo()
    // raises each dimension on its own and lowers neither.
    const wxSize needed = window.ClientToWindowSize(window.GetSizer()->GetMinSize());
    wxSize size = window.GetSize();
    if (needed.x > size.x || needed.y > size.y) {
        size.IncTo(needed);
        const int display = wxDisplay::GetFromWindow(&window);
        // A window that is on no display yet is measured against the first one.
        const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
        // The bound comes after the growth, so on a small screen the screen's size wins over the
        // content's.
        size.DecToIfSpecified(screen.GetSize());
        window.SetSize(size);
    }
    // Needed without growth too, as a new text or a control just shown can move its neighbours.
    window.Layout();
}

// What both windows do the same way once built.
template <class Window>
void setUp(Window& window, bool showGauge, bool cancelable, wxStaticBitmap* picture, wxGauge* gauge, wxButton* abort,
           peru::P<peru::ISignal>& signal)
{
    // Visibility is settled before the growth below, because hidden controls take no room in the
    // sizer's minimum.
    gauge->Show(showGauge);
    abort->Enable(cancelable);
    abort->Show(cancelable);
    picture->Hide();
    // A window that cannot be cancelled gets no signal, which is why onAbort() tests for one.
    if (cancelable)
        peru::createSignal(signal);
    growToContent(window);
    // A window manager's frame takes its room from the window once it frames it.
    peru::keepContentWhole(window);
    // Centring comes last, since the position depends on the final size.
    peru::centreOnOwner(window);
}

} // namespace

CStatusDialogBase::CStatusDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    const StatusControls controls = buildStatusControls(this);
    m_picture = controls.picture;
    m_statusText = controls.text;
    m_gauge = controls.gauge;
    m_abortButton = controls.abort;
    m_abortButton->Bind(wxEVT_BUTTON, &CStatusDialogBase::onAbort, this);
}

CStatusFrameBase::CStatusFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                                   const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style)
{
    const StatusControls controls = buildStatusControls(this);
    m_picture = controls.picture;
    m_statusText = controls.text;
    m_gauge = controls.gauge;
    m_abortButton = controls.abort;
    m_abortButton->Bind(wxEVT_BUTTON, &CStatusFrameBase::onAbort, this);
}

// ---------------------------------------------------------------------------------------------

CStatusDialog::CStatusDialog(wxWindow* parent, bool showGauge, bool cancelable)
    : CStatusDialogBase(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(278, 99), 0)
{
    setUp(*this, showGauge, cancelable, m_picture, m_gauge, m_abortButton, m_abort);
}

CStatusDialog::~CStatusDialog()
{
    // The application's windows come back before this one goes.
    m_disabler.reset();
    m_abort = nullptr;
}

void CStatusDialog::setStatusText(const wxString& text)
{
    m_statusText->SetLabel(text);
    growToContent(*this);
}

// Starts the gauge again at 0 and shows it even if the window was built with it hidden. Values
// given to setProgress() count against this range.
void CStatusDialog::setRange(int range)
{
    m_gauge->SetRange(range);
    m_gauge->SetValue(0);
    m_gauge->Show();
}

void CStatusDialog::setProgress(int value)
{
    m_gauge->SetValue(value);
}

bool CStatusDialog::Show(bool show)
{
    if (show) {
        // A repeated Show(true) keeps the disabler already there. This window is passed as the
        // exception, so its own abort button stays usable.
        if (!m_disabler)
            m_disabler = std::make_unique<wxWindowDisabler>(this);
    } else {
        // The other windows are enabled before this one hides, so that one of them can become
        // active again; a disabled window could not.
        m_disabler.reset();
    }
    const bool changed = CStatusDialogBase::Show(show);
    // The caller keeps the GUI thread busy; the window is painted now or not at all.
    while (wxTheApp && wxTheApp->Pending())
        wxTheApp->Dispatch();
    return changed;
}

void CStatusDialog::onAbort(wxCommandEvent&)
{
    if (m_abort)
        m_abort->set();
}

// ---------------------------------------------------------------------------------------------

CStatusFrame::CStatusFrame(wxWindow* parent, bool showGauge, bool cancelable)
    : CStatusFrameBase(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(235, 101),
                       wxSTAY_ON_TOP | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR |
                           wxTAB_TRAVERSAL)
{
    setUp(*this, showGauge, cancelable, m_picture, m_gauge, m_abortButton, m_abort);
    // With this style the system does not erase the background, so onPaint() has to fill the
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStatusFrame::onPaint, this);
}

CStatusFrame::~CStatusFrame()
{
    m_abort = nullptr;
}

void CStatusFrame::setStatusText(const wxString& text)
{
    m_statusText->SetLabel(text);
    growToContent(*this);
}

void CStatusFrame::setRange(int range)
{
    m_gauge->SetRange(range);
    m_gauge->SetValue(0);
    m_gauge->Show();
}

void CStatusFrame::setProgress(int value)
{
    m_gauge->SetValue(value);
}

void CStatusFrame::setPicture(const wxBitmap& bitmap)
{
    m_picture->SetBitmap(bitmap);
    // Shown before the growth step, because a hidden picture would not count in the size needed.
    m_picture->Show();
    growToContent(*this);
}

void CStatusFrame::onAbort(wxCommandEvent&)
{
    if (m_abort)
        m_abort->set();
}

void CStatusFrame::onPaint(wxPaintEvent&)
{
    // This class of device context requires the background style set in the constructor. The
    // transparent pen keeps an outline off the filled rectangle.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(GetClientRect());
}

} // namespace common::dialog::wx

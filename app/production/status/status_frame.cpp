#include "app/production/status/status_frame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/animation_control.h"

namespace med {

namespace {

peru::P<peru::win32::CTaskbarList> statusFrameDefaultTaskbarList(void* window)
{
    peru::P<peru::win32::CTaskbarList> list;
    peru::createInto<peru::win32::CTaskbarList>(list, window);
    return list;
}

std::atomic<TaskbarListCreator> statusFrameTaskbarCreator{nullptr};

wxString statusFrameNumber(int value)
{
    return wxString::Format(wxS("%d"), value);
}

} // namespace

void vetoCloseEvent(wxCloseEvent& event)
{
    if (event.CanVeto())
        event.Veto();
    else
        event.Skip();
}

peru::P<peru::win32::CTaskbarList> createTaskbarList(void* window)
{
    const TaskbarListCreator creator = statusFrameTaskbarCreator.load();
    return creator ? creator(window) : statusFrameDefaultTaskbarList(window);
}

void setTaskbarListCreator(TaskbarListCreator creator)
{
    statusFrameTaskbarCreator.store(creator);
}

CStatusFrame::CStatusFrame(wxWindow* parent, const wxString& animation)
{
    wxXmlResource::Get()->LoadFrame(this, parent, wxS("med.StatusFrame"));

    auto* animationPanel = XRCCTRL(*this, "AnimationPanel", wxPanel);
    if (!animationPanel->GetSizer())
        animationPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* control = new graphics::components::CAnimationControl(animationPanel);
    animationPanel->GetSizer()->Add(control, 1, wxEXPAND | wxALL, 5);
    control->SetAnimation(getSkinManager()->getAnimation(animation, 100));
    control->SetInitialSize(wxSize(200, 40));
    control->SetAlwaysLoop(true);
    control->Play();
    // Abort is the only control that takes keys: the progress's keyboard focus is on it from the start, whether the
    // progress has the keyboard or the window it stands over hands its keys on, and Tab stays on it.
    animationPanel->SetCanFocus(false);

    XRCCTRL(*this, "ProgressLabel", wxStaticText)->SetLabel(wxString());
    XRCCTRL(*this, "StatusText2", wxStaticText)->SetLabel(wxString());
    XRCCTRL(*this, "StatusText3", wxStaticText)->SetLabel(wxString());

    SetSize(kWidth, kHeight);
    if (parent) {
        centreOnParent();
        // A window just shown or moved learns its place from the window manager a little later, and may hear of
        // its first place after the move it asked for: the progress follows it, so it ends over the window.
        m_followed = parent;
        parent->Bind(wxEVT_MOVE, &CStatusFrame::onParentPlaced, this);
        parent->Bind(wxEVT_SIZE, &CStatusFrame::onParentPlaced, this);
    } else {
        CentreOnScreen();
    }
    // Made now, where it was put: left to the toolkit until it is shown, it comes up at the screen's corner, and a
    // window manager may leave it there.
    peru::makeWindowAtItsPlace(*this);

    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    m_taskbarList = createTaskbarList(top ? static_cast<void*>(top->GetHandle()) : nullptr);

    Bind(wxEVT_BUTTON, &CStatusFrame::onAbort, this, XRCID("AbortButton"));
    Bind(wxEVT_CLOSE_WINDOW, &CStatusFrame::onClose, this);
    Layout();
}

CStatusFrame::~CStatusFrame()
{
    if (wxWindow* parent = m_followed.get()) {
        parent->Unbind(wxEVT_MOVE, &CStatusFrame::onParentPlaced, this);
        parent->Unbind(wxEVT_SIZE, &CStatusFrame::onParentPlaced, this);
    }
    m_taskbarList.reset();
}

void CStatusFrame::centreOnParent()
{
    if (GetParent())
        peru::centreOnOwner(*this);
}

void CStatusFrame::onParentPlaced(wxEvent& event)
{
    // The parent's own handlers see the event too.
    event.Skip();
    if (!IsBeingDeleted())
        centreOnParent();
}

void CStatusFrame::setProgress(int current, int count)
{
    if (!wxThread::IsMain()) {
        CallAfter([this, current, count] { showProgress(current, count); });
        return;
    }
    showProgress(current, count);
}

void CStatusFrame::showProgress(int current, int count)
{
    auto* bar = XRCCTRL(*this, "ProgressBar", wxGauge);
    auto* label = XRCCTRL(*this, "ProgressLabel", wxStaticText);
    if (count <= 0) {
        bar->Pulse();
        label->SetLabel(wxString());
    } else {
        bar->SetRange(count);
        bar->SetValue(current);
        const int percent = static_cast<int>(static_cast<double>(current) * 100.0 / static_cast<double>(count));
        if (m_hideProgressText.load()) {
            label->SetLabel(wxString());
        } else {
            // A negative step count would wrap around in the taskbar's unsigned range.
            if (m_taskbarList && current >= 0)
                m_taskbarList->setProgress(static_cast<std::uint64_t>(current), static_cast<std::uint64_t>(count));
            wxString text =
                peru::localizeWx(u"med.CStatusFrame.progresslabel", u"%CURRENTFILE% of %FILECOUNT% (%PERCENTDONE%%)");
            text.Replace(wxS("%CURRENTFILE%"), statusFrameNumber(current));
            text.Replace(wxS("%FILECOUNT%"), statusFrameNumber(count));
            text.Replace(wxS("%PERCENTDONE%"), statusFrameNumber(percent));
            label->SetLabel(text);
        }
    }
    label->Layout();
    auto* panel = XRCCTRL(*this, "m_panel33", wxPanel);
    panel->Layout();
    if (wxSizer* sizer = panel->GetSizer())
        sizer->Layout();
}

void CStatusFrame::setHideProgressText(bool hide)
{
    m_hideProgressText.store(hide);
}

void CStatusFrame::setTitleAndPump(const wxString& title)
{
    if (!wxThread::IsMain()) {
        CallAfter([this, title] { SetTitle(title); });
        return;
    }
    SetTitle(title);
    graphics::DispatchPendingEvents();
}

void CStatusFrame::setStatusText2(const wxString& text)
{
    if (!wxThread::IsMain()) {
        CallAfter([this, text] { XRCCTRL(*this, "StatusText2", wxStaticText)->SetLabel(text); });
        return;
    }
    XRCCTRL(*this, "StatusText2", wxStaticText)->SetLabel(text);
    graphics::DispatchPendingEvents();
}

void CStatusFrame::setStatusText3(const wxString& text)
{
    XRCCTRL(*this, "StatusText3", wxStaticText)->SetLabel(text);
}

void CStatusFrame::onAbort(wxCommandEvent&)
{
    requestAbort();
}

void CStatusFrame::requestAbort()
{
    if (auto* button = XRCCTRL(*this, "AbortButton", wxButton))
        button->Disable();
    m_abortRequested.store(true);
}

void CStatusFrame::onClose(wxCloseEvent& event)
{
    vetoCloseEvent(event);
}

} // namespace med

/*
 * Adapts the status frame to the interface through which the graphics library reports a download,
 * and registers the function that makes such an adapter. Each adapter creates its own frame and
 * passes the calls on to it, so it must not be used any more once that frame has been destroyed.
 */
#include "app/core/dialogs/services.h"

#include <wx/gauge.h>

#include "app/core/dialogs/status_windows.h"
#include "graphics/document/download_status.h"

namespace common::dialog::wx {

namespace {

// The toolkit owns the frame: whoever shows it destroys it, this only speaks to it.
class CDownloadStatus : public graphics::components::IDownloadStatus
{
public:
    // The flags ask for a visible gauge and a working abort button; the frame's constructor
    // therefore creates the signal before getAbortSignal() can be called.
    explicit CDownloadStatus(wxWindow* parent) : m_frame(new CStatusFrame(parent, true, true)) {}

    wxWindow* getWindow() override { return m_frame; }
    void setPicture(const wxBitmap& bitmap) override { m_frame->setPicture(bitmap); }
    void setStatusText(const wxString& text) override { m_frame->setStatusText(text); }
    void setRange(int range) override { m_frame->setRange(range); }
    void setProgress(int value) override { m_frame->setProgress(value); }
    void pulse() override { m_frame->getGauge()->Pulse(); }
    peru::P<peru::ISignal> getAbortSignal() const override { return m_frame->getAbortSignal(); }

private:
    CStatusFrame* m_frame;
};

std::unique_ptr<graphics::components::IDownloadStatus> makeDownloadStatus(wxWindow* parent)
{
    return std::make_unique<CDownloadStatus>(parent);
}

} // namespace

void registerShellDialogServices()
{
    graphics::components::setDownloadStatusMaker(&makeDownloadStatus);
}

} // namespace common::dialog::wx

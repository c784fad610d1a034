#pragma once
// The status frame of work that probes media files: beside the frame's own progress it shows which
// decoder the engine is trying on which port, and stops the probing once Abort was pressed.
#include <wx/event.h>
#include <wx/string.h>

#include "app/production/status/status_frame.h"
#include "engine/include/kestrel_abi.h"

namespace med {

class CKestrelStatusFrame : public CStatusFrame, public kestrel::IDecoderProgress
{
public:
    static constexpr int kUpdateEventId = 6475;

    // Carries the decoder text from the probing thread to the frame.
    class CUpdateKestrelStatusEvent : public wxCommandEvent
    {
    public:
        explicit CUpdateKestrelStatusEvent(const wxString& text);
        wxEvent* Clone() const override { return new CUpdateKestrelStatusEvent(*this); }
    };

    explicit CKestrelStatusFrame(wxWindow* parent);

    // The engine's probing thread reports here; the text reaches the frame through its event queue.
    // -1 once Abort was pressed, else 0.
    void probeBegin() noexcept override {}
    void probeEnd() noexcept override {}
    std::int32_t decoderProgress(const char* decoderUtf8, const char* portUtf8) noexcept override;
    // -1 once Abort was pressed, so that a long read stops at once.
    std::int32_t readProgress(std::int64_t bytesRead, std::int64_t fileBytes) noexcept override;

private:
    void onUpdateStatus(CUpdateKestrelStatusEvent& event);
};

wxDECLARE_EVENT(EVT_KESTREL_STATUS_UPDATE, CKestrelStatusFrame::CUpdateKestrelStatusEvent);

} // namespace med

/*
 * Turns each decoder report into a line of text and queues it as an event on the frame, whose
 * handler writes it to the third status text. The abort request travels the other way, as the
 * return value of the progress calls.
 */
#include "app/production/status/kestrel_status_frame.h"

#include "framework/core/toolkit/glue.h"

namespace med {

wxDEFINE_EVENT(EVT_KESTREL_STATUS_UPDATE, CKestrelStatusFrame::CUpdateKestrelStatusEvent);

CKestrelStatusFrame::CUpdateKestrelStatusEvent::CUpdateKestrelStatusEvent(const wxString& text)
    : wxCommandEvent(EVT_KESTREL_STATUS_UPDATE, kUpdateEventId)
{
    SetString(text);
}

CKestrelStatusFrame::CKestrelStatusFrame(wxWindow* parent) : CStatusFrame(parent, wxS("fileopenanimation.anm"))
{
    // The id must equal the one the event's constructor sets, or the handler is not called.
    Bind(EVT_KESTREL_STATUS_UPDATE, &CKestrelStatusFrame::onUpdateStatus, this, kUpdateEventId);
}

std::int32_t CKestrelStatusFrame::decoderProgress(const char* decoderUtf8, const char* portUtf8) noexcept
{
    try {
        wxString text = peru::localizeWx(u"med.CStatusFrame.kestrelprogresstext", u"Trying %DECODER% on %PORT%");
        // A null name becomes empty text, giving "Trying  on 0" for a null decoder on port "0".
        text.Replace(wxS("%DECODER%"), wxString::FromUTF8(decoderUtf8 ? decoderUtf8 : ""));
        text.Replace(wxS("%PORT%"), wxString::FromUTF8(portUtf8 ? portUtf8 : ""));
        // Thread-safe: the frame shows the text when the GUI thread handles its events.
        wxQueueEvent(this, new CUpdateKestrelStatusEvent(text));
    } catch (...) {
        // A report that cannot be shown must not end the probing.
    }
    // Reached after a failed report too, so Abort still gets through.
    return isAbortRequested() ? -1 : 0;
}

std::int32_t CKestrelStatusFrame::readProgress(std::int64_t, std::int64_t) noexcept
{
    return isAbortRequested() ? -1 : 0;
}

void CKestrelStatusFrame::onUpdateStatus(CUpdateKestrelStatusEvent& event)
{
    setStatusText3(event.GetString());
}

} // namespace med

#pragma once
// The progress window of producing a video file. The encode runs on the GUI thread: the encoder
// calls onGraphWork between its steps, where the dialog delivers what is pending (position and
// picture events posted by the encode's listener, the user's clicks), so it stays responsive.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <wx/dialog.h>
#include <wx/event.h>

#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"
#include "framework/platform/taskbar_list.h"
#include "render/encode/encoder.h"
#include "render/encode/graph_builder.h"
#include "render/encode/status_node.h"

class wxCloseEvent;

namespace graphics::animation {
class CAnimation;
}
namespace graphics::components {
class CImageDisplay;
}

namespace med {

class CEncodeStatusSetPositionEvent : public wxCommandEvent
{
public:
    static constexpr int kId = 6470;
    // position: 0..1 over all passes; pass: 1 or 2.
    CEncodeStatusSetPositionEvent(double position, std::int32_t pass);
    wxEvent* Clone() const override { return new CEncodeStatusSetPositionEvent(*this); }

    double getPosition() const { return m_position; }
    std::int32_t getPass() const { return m_pass; }

private:
    double m_position;
    std::int32_t m_pass;
};

// A copy of an RGBA picture, rows packed one after the other.
class CEncodeStatusSetPictureEvent : public wxCommandEvent
{
public:
    static constexpr int kId = 6471;
    // Pictures of this many pixels or more are not copied: the event stays empty.
    static constexpr std::size_t kMaxPixels = std::size_t{1} << 30;

    // Copies height rows of width * 4 bytes, advancing the source by stride bytes a row.
    CEncodeStatusSetPictureEvent(std::int32_t width, std::int32_t height, const std::uint8_t* source,
                                 std::size_t stride);
    CEncodeStatusSetPictureEvent(const CEncodeStatusSetPictureEvent& other);
    wxEvent* Clone() const override { return new CEncodeStatusSetPictureEvent(*this); }

    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }
    // Null when the picture was too large or empty.
    const std::uint8_t* getPixels() const { return m_pixels.get(); }

private:
    std::size_t byteCount() const;

    std::int32_t m_width;
    std::int32_t m_height;
    std::unique_ptr<std::uint8_t[]> m_pixels;
};

class CUpdateUploadStatusEvent : public wxEvent
{
public:
    static constexpr int kId = 6476;
    // position: share of the upload done, 0..1; speed: bytes per second.
    CUpdateUploadStatusEvent(double position, double speed);
    wxEvent* Clone() const override { return new CUpdateUploadStatusEvent(*this); }

    double getPosition() const { return m_position; }
    double getSpeed() const { return m_speed; }

private:
    double m_position;
    double m_speed;
};

wxDECLARE_EVENT(EVT_ENCODE_STATUS_SET_POSITION, CEncodeStatusSetPositionEvent);
wxDECLARE_EVENT(EVT_ENCODE_STATUS_SET_PICTURE, CEncodeStatusSetPictureEvent);
wxDECLARE_EVENT(EVT_UPDATE_UPLOAD_STATUS, CUpdateUploadStatusEvent);

// Seconds of a monotonic clock; only differences count.
using EncodeStatusClock = std::int64_t (*)();
// Null restores the steady clock. For tests.
void setEncodeStatusClock(EncodeStatusClock clock);

class CEncodeStatusDialog : public wxDialog, public mge::IGraphWorkListener
{
public:
    explicit CEncodeStatusDialog(wxWindow* parent);
    ~CEncodeStatusDialog() override;

    // Runs the encode while the dialog shows its progress. On failure the dialog shows "encoding aborted"
    // when the user aborted, else "encoding failed" with the reason where one is known, and stays up
    // modally until the user closes it.
    bool runJob(const peru::P<mge::IGraphBuilder>& builder, const peru::P<mge::IEncoder>& encoder,
                const peru::P<peru::IURI>& target, std::int64_t fileSize, bool twoPass, bool upload);

    wxString uploadResultText() const { return m_uploadResultText; }
    bool isAbortRequested() const { return m_abortRequested; }
    // While runJob's encode runs, before its outcome shows.
    bool isEncoding() const { return m_encoding; }
    // As the Abort button: the encode stops at its next question; asked before runJob, the encode does not start.
    // Nothing once its outcome shows.
    void requestAbort();

    void onGraphWork(mge::IEncoder* encoder) override;
    bool ProcessEvent(wxEvent& event) override;

private:
    void onAbort(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onPosition(const CEncodeStatusSetPositionEvent& event);
    void onPicture(const CEncodeStatusSetPictureEvent& event);
    void onUploadStatus(const CUpdateUploadStatusEvent& event);
    void setProgress(double x);
    void estimateTime(double position);
    void setPassLabel(int pass, const wxString& extra);
    // Logs the exception being handled and gives the reason to show for it, empty when none is known.
    wxString reportException();

    graphics::components::CImageDisplay* m_imageDisplay = nullptr;
    peru::P<graphics::animation::CAnimation> m_uploadAnimation;
    bool m_started = false;
    std::int64_t m_startTime = 0;
    std::int32_t m_shownMinutes = -1;
    bool m_abortRequested = false;
    bool m_closeOnAbortButton = false;
    bool m_encoding = false;
    bool m_twoPass = true;
    double m_encodeShare = 1.0;
    std::int32_t m_uploadMinutes = 0;
    wxString m_uploadResultText;
    std::int64_t m_uploadFileSize = 0;
    peru::P<peru::win32::CTaskbarList> m_taskbarList;

    wxDECLARE_EVENT_TABLE();
};

} // namespace med

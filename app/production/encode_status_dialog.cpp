/*
 * Runs an encode behind a progress window and turns what the encode posts into gauge, label and
 * preview updates. runJob passes the dialog to the encoder as its listener; each onGraphWork call
 * dispatches pending events, ProcessEvent routes the position, picture and upload events to their
 * handlers, and those redraw the controls. An exception out of the encoder becomes a log entry and
 * a short reason through reportException, and runJob then shows the outcome modally. Two flags
 * steer the one button: m_abortRequested records the user's wish to stop, and m_closeOnAbortButton
 * turns the same button into Close once a failed run has ended.
 */
#include "app/production/encode_status_dialog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/language/app_log.h"
#include "app/production/status/status_frame.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/display_widgets.h"
#include "render/encode/encode_errors.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/kestrel_error.h"

namespace med {

// The dialog doesn't bind these types: ProcessEvent recognises its events by window id and C++
// class instead.
wxDEFINE_EVENT(EVT_ENCODE_STATUS_SET_POSITION, CEncodeStatusSetPositionEvent);
wxDEFINE_EVENT(EVT_ENCODE_STATUS_SET_PICTURE, CEncodeStatusSetPictureEvent);
wxDEFINE_EVENT(EVT_UPDATE_UPLOAD_STATUS, CUpdateUploadStatusEvent);

namespace {

// A steady clock doesn't jump when the system time is changed, so an elapsed time taken from it
// can't turn negative. Fractions are cut: 30.9 seconds count as 30.
std::int64_t encodeStatusSteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Null means the steady clock is in use. Atomic, so a store on one thread and a load on another
// don't race.
std::atomic<EncodeStatusClock> encodeStatusClock{nullptr};

std::int64_t encodeStatusNow()
{
    // Loaded once into a local, so the pointer that is tested is also the one that is called.
    const EncodeStatusClock clock = encodeStatusClock.load();
    return clock ? clock() : encodeStatusSteadySeconds();
}

wxString encodeStatusText(const char* key, const char* defaultText)
{
    return peru::localizeWx(peru::String(key), peru::String(defaultText));
}

// Takes whole minutes already rounded down by the caller; 0 and negative values share the "less
// than a minute" text.
wxString encodeStatusRemainingText(std::int64_t minutes)
{
    if (minutes <= 0)
        return encodeStatusText("med.CEncodeStatusDialog.lessthanaminute", "less than a minute remaining...");
    if (minutes == 1)
        return encodeStatusText("med.CEncodeStatusDialog.minuteremaining", "one minute remaining...");
    wxString text = encodeStatusText("med.CEncodeStatusDialog.minutesremaining", "%MINUTES% minutes remaining...");
    // The last argument limits the replacement to the first placeholder. The cast makes the value
    // match %lld on platforms where std::int64_t is a plain long.
    text.Replace(wxS("%MINUTES%"), wxString::Format(wxS("%lld"), static_cast<long long>(minutes)), false);
    return text;
}

// The system's reason for a failed write where the text names one, in the system's words ("No space left on
// device"): the engine puts it into its log while the error itself only says which step failed.
wxString encodeStatusSystemReason(const std::string& text)
{
    // The first error in this order whose text occurs wins, so "write: No space left on device"
    // gives the ENOSPC text even if a later entry occurs as well. The match is case-sensitive.
    for (const int error : {ENOSPC, EDQUOT, EROFS, EFBIG, EACCES, EPERM, EIO, ENOENT}) {
        // strerror may reuse its buffer on the next call, so the text is compared and copied
        // before the loop goes on.
        const char* reason = std::strerror(error);
        if (text.find(reason) != std::string::npos)
            return wxString::FromUTF8(reason);
    }
    return wxString();
}

// Does nothing without an application or a log manager, so the callers needn't test for either.
void encodeStatusLog(const wxString& kind, const wxString& text)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return;
    const peru::P<wxutil::ILogManager> log = app->getLogManager();
    if (log)
        log->logException(wxS("CEncodeStatusDialog"), kind + wxS(": ") + text);
}

} // namespace

void setEncodeStatusClock(EncodeStatusClock clock)
{
    // A start time already taken from the previous clock is kept by the dialog, so switch clocks
    // before the first position event of an encode.
    encodeStatusClock.store(clock);
}

// ---- events -----------------------------------------------------------------------------------------------------

CEncodeStatusSetPositionEvent::CEncodeStatusSetPositionEvent(double position, std::int32_t pass)
    : wxCommandEvent(EVT_ENCODE_STATUS_SET_POSITION, kId), m_position(position), m_pass(pass)
{}

// Negative sizes are raised to 0 first; cast to std::size_t unclamped, -1 would become a huge row
// length.
CEncodeStatusSetPictureEvent::CEncodeStatusSetPictureEvent(std::int32_t width, std::int32_t height,
                                                           const std::uint8_t* source, std::size_t stride)
    : wxCommandEvent(EVT_ENCODE_STATUS_SET_PICTURE, kId), m_width(std::max(width, 0)), m_height(std::max(height, 0))
{
    // The limit also bounds the allocation: fewer than 2^30 pixels at four bytes each stay below
    // 2^32 bytes. A 1920 x 1080 picture has 2073600 pixels and takes 8294400 bytes.
    const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    // Such a picture cannot be meant for a preview; asking for it would fail inside the encoder's callback.
    if (pixels == 0 || pixels >= kMaxPixels || !source) {
        // Both sizes go to 0 together with the null pixel pointer, so a reader never sees
        // dimensions without data behind them.
        m_width = 0;
        m_height = 0;
        return;
    }
    // The copy drops any padding between source rows. With width 3 and stride 16, row 1 is read
    // from byte 16 but stored at byte 12.
    const std::size_t row = static_cast<std::size_t>(m_width) * 4;
    m_pixels.reset(new std::uint8_t[byteCount()]);
    for (std::int32_t y = 0; y < m_height; ++y)
        std::memcpy(m_pixels.get() + y * row, source + y * stride, row);
}

// Clone relies on this deep copy when the event is queued: the unique_ptr can't be copied, and the
// original may be gone before the copy is delivered. An empty event stays empty.
CEncodeStatusSetPictureEvent::CEncodeStatusSetPictureEvent(const CEncodeStatusSetPictureEvent& other)
    : wxCommandEvent(other), m_width(other.m_width), m_height(other.m_height)
{
    if (other.m_pixels) {
        m_pixels.reset(new std::uint8_t[byteCount()]);
        std::memcpy(m_pixels.get(), other.m_pixels.get(), byteCount());
    }
}

// Each factor is widened before multiplying; 30000 x 30000 x 4 would already overflow a 32-bit
// int.
std::size_t CEncodeStatusSetPictureEvent::byteCount() const
{
    return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4;
}

// wxEvent takes the id before the type, the reverse of wxCommandEvent above. A plain wxEvent also
// doesn't travel up to parent windows by default, so it has to be sent to the dialog itself.
CUpdateUploadStatusEvent::CUpdateUploadStatusEvent(double position, double speed)
    : wxEvent(kId, EVT_UPDATE_UPLOAD_STATUS), m_position(position), m_speed(speed)
{}

// ---- dialog -----------------------------------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(CEncodeStatusDialog, wxDialog)
    EVT_BUTTON(XRCID("AbortButton"), CEncodeStatusDialog::onAbort)
    EVT_CLOSE(CEncodeStatusDialog::onClose)
wxEND_EVENT_TABLE()
// clang-format on

CEncodeStatusDialog::CEncodeStatusDialog(wxWindow* parent)
{
    // Has to come first: the XRCCTRL lookups below find controls that this call creates.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.EncodeStatusDialog"));

    auto* previewPanel = XRCCTRL(*this, "PreviewPanel", wxPanel);
    // The resource may give the panel no sizer, and the Add below needs one.
    if (!previewPanel->GetSizer())
        previewPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    // A child of the preview panel, which destroys it; the dialog keeps a plain pointer and
    // doesn't delete it.
    m_imageDisplay = new graphics::components::CImageDisplay(previewPanel);
    m_imageDisplay->SetColour(getSkinManager()->getColour(11));
    m_imageDisplay->SetSize(wxSize(-1, -1));
    previewPanel->GetSizer()->Add(m_imageDisplay, 1, wxEXPAND, 0);

    try {
        m_uploadAnimation = getSkinManager()->getAnimation(wxS("fileuploadanimation.anm"), 100);
    } catch (const IError& e) {
        // Only the never-fed upload display would show it.
        encodeStatusLog(wxS("med::IError"), peru::utf8ToWxString(e.getMessage()));
    } catch (const peru::CException& e) {
        encodeStatusLog(wxS("peru::CException"), peru::toWxString(e.getText()));
    }

    // Escape presses Abort (Close once the encode has ended): the toolkit looks for a button of its own Cancel id.
    SetEscapeId(XRCID("AbortButton"));
    if (parent)
        centreWindowOn(*parent, *this);
    // Progress is shown on the taskbar entry of the application's top window, not on one for this
    // dialog. The result may be null and is tested before each use.
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    m_taskbarList = createTaskbarList(top ? top->GetHandle() : nullptr);
    Layout();
}

// Defined here because animation.h makes CAnimation a complete type, while the header only
// forward-declares it for m_uploadAnimation.
CEncodeStatusDialog::~CEncodeStatusDialog() = default;

// A null encoder counts as a failed encode, a null target gives an empty file name, and a null
// builder skips the clean-up calls. The order matters: the encode ends first, then temporary files
// go, then on failure the output files, and only then is the outcome shown.
bool CEncodeStatusDialog::runJob(const peru::P<mge::IGraphBuilder>& builder, const peru::P<mge::IEncoder>& encoder,
                                 const peru::P<peru::IURI>& target, std::int64_t fileSize, bool twoPass, bool upload)
{
    wxString fileLabel = encodeStatusText("med.CEncodeStatusDialog.filelabel", "Creating file \"%FILENAME%\"");
    fileLabel.Replace(wxS("%FILENAME%"), target ? peru::toWxString(target->getPath()) : wxString(), false);
    XRCCTRL(*this, "FilenameLabel", wxStaticText)->SetLabel(fileLabel);
    XRCCTRL(*this, "TimeestimationLabel", wxStaticText)->SetLabel(wxString());
    XRCCTRL(*this, "ProgressLabel", wxStaticText)->SetLabel(wxString());

    m_twoPass = twoPass;
    // m_twoPass must be set before this call: for a one-pass job setPassLabel turns pass 1 into
    // the "(Creating video)" text.
    setPassLabel(1, wxString());

    m_uploadFileSize = fileSize;
    if (upload) {
        const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
        // In kilobytes per second, as the division below shows. Without an application or an
        // earlier upload, 14 is assumed.
        double speed = app ? app->getLastAverageUploadSpeed() : 0.0;
        if (speed <= 0.0)
            speed = 14.0;
        // Whole minutes, added to each estimate while encoding. 8601600 bytes are 8400 kb, which
        // at 14 kb/s take 600 seconds, so 10 minutes.
        m_uploadMinutes = static_cast<std::int32_t>(static_cast<double>(fileSize) / 1024.0 / speed / 60.0);
        // With an upload to follow, the encode fills the first 40 percent of the gauge and
        // onUploadStatus the rest.
        m_encodeShare = 0.4;
    } else {
        m_encodeShare = 1.0;
    }

    bool result = false;
    wxString reason;
    // True only around the encoder's run. The catch-all below lets no exception pass, so the flag
    // is cleared on every path.
    m_encoding = true;
    try {
        // Abort asked before the encode started: nothing is encoded, and what the production made ready goes.
        result = !m_abortRequested && encoder && encoder->run(this);
    } catch (...) {
        // Must be called from inside this handler, because reportException rethrows the current
        // exception to learn its type.
        reason = reportException();
        result = false;
    }
    m_encoding = false;

    // Temporary files go after success as well as after failure.
    if (builder)
        builder->deleteTemporaryFiles();

    if (!result) {
        // What a failed or aborted encode has written so far is not kept as a result.
        if (builder)
            builder->deleteOutputFiles();
        auto* gauge = XRCCTRL(*this, "ProgressBar", wxGauge);
        gauge->SetValue(gauge->GetRange());
        XRCCTRL(*this, "ProgressLabel", wxStaticText)->SetLabel(wxString());
        // "aborted" only when the user asked for it; otherwise the failure and, where known, why.
        wxString label = encodeStatusText("med.CEncodeStatusDialog.encodingaborted", "encoding aborted");
        // After an abort request even an exception is reported as "aborted"; its reason is then
        // found only in the log.
        if (!m_abortRequested) {
            label = encodeStatusText("med.CEncodeStatusDialog.encodingfailed", "encoding failed");
            if (!reason.empty())
                label += wxS(": ") + reason;
        }
        XRCCTRL(*this, "FilenameLabel", wxStaticText)->SetLabel(label);
        XRCCTRL(*this, "TimeestimationLabel", wxStaticText)->SetLabel(wxString());
        XRCCTRL(*this, "PassLabel", wxStaticText)->SetLabel(wxString());
        auto* button = XRCCTRL(*this, "AbortButton", wxButton);
        // requestAbort may have disabled the button. Left disabled, neither the button nor onClose
        // could end the modal loop below.
        button->Enable();
        button->SetLabel(encodeStatusText("med.CEncodeStatusDialog.closebutton", "&Close"));
        // Set before ShowModal: from here onAbort calls EndModal, and requestAbort does nothing.
        m_closeOnAbortButton = true;
        // Modal needs the dialog hidden first when the encode already showed it.
        if (IsShown())
            Hide();
        ShowModal();
        if (m_taskbarList)
            m_taskbarList->clearProgress();
    }
    return result;
}

// Rethrows the exception in flight to sort it by type, so it may only be called while a catch
// handler is active; elsewhere the bare throw would terminate the program.
wxString CEncodeStatusDialog::reportException()
{
    // The system's reason where the error's texts hold one, else the error's own message.
    const auto shown = [](const std::string& message, const std::string& details) {
        // The newline keeps the end of the message and the start of the details from forming a
        // match together.
        const wxString system = encodeStatusSystemReason(message + "\n" + details);
        return system.empty() ? wxString::FromUTF8(message) : system;
    };
    // Handlers are tried from top to bottom, so a derived type has to stand above its base. Each
    // one logs the full detail and returns only the short text for the label.
    try {
        throw;
    } catch (const CKestrelError& e) {
        encodeStatusLog(wxS("med::CKestrelError"), peru::utf8ToWxString(e.getMessage()) + wxS(" / ") +
                                                       peru::utf8ToWxString(e.getCodeName()) + wxS(" / ") +
                                                       peru::utf8ToWxString(e.getDetails()));
        // A std::string can't be built from a null pointer, so missing texts are replaced by empty
        // ones.
        return shown(e.getMessage() ? e.getMessage() : "", e.getDetails() ? e.getDetails() : "");
    } catch (kestrel::IError* e) {
        // Thrown as a pointer, so it can be null; the log then gets the type name alone and no
        // reason is returned.
        encodeStatusLog(wxS("kestrel::IError"), e ? peru::utf8ToWxString(e->getString()) + wxS(" / ") +
                                                        peru::utf8ToWxString(e->getWhat()) + wxS(" / ") +
                                                        peru::utf8ToWxString(e->getXML())
                                                  : wxString());
        return e && e->getString() ? shown(e->getString(), e->getWhat() ? e->getWhat() : "") : wxString();
    } catch (const IError& e) {
        encodeStatusLog(wxS("med::IError"),
                        wxString::Format(wxS("%d "), e.getCode()) + peru::utf8ToWxString(e.getCodeName()) + wxS(" / ") +
                            peru::utf8ToWxString(e.getMessage()) + wxS(" / ") + peru::utf8ToWxString(e.getDetails()));
        return shown(e.getMessage() ? e.getMessage() : "", e.getDetails() ? e.getDetails() : "");
    } catch (const mge::IError& e) {
        encodeStatusLog(wxS("mge::IError"),
                        wxString::Format(wxS("%d "), e.getErrorCode()) + peru::utf8ToWxString(e.getErrorString()) +
                            wxS(" / ") + peru::utf8ToWxString(e.getAdditionalErrorString()) + wxS("\n") +
                            peru::utf8ToWxString(e.getGraphXml()) + wxS("\n") + peru::utf8ToWxString(e.getNvxLog()));
        return shown(e.getAdditionalErrorString(), e.getNvxLog());
    } catch (const brm::filesystem::CEncodeError& e) {
        encodeStatusLog(wxS("brm::filesystem::CEncodeError"), peru::toWxString(e.getType()) + wxS(" / ") +
                                                                  peru::toWxString(e.getText()) + wxS(" / ") +
                                                                  peru::toWxString(e.getInfileId()));
        return shown(e.getText().str(), std::string());
    } catch (const peru::CException& e) {
        encodeStatusLog(wxS("peru::CError"),
                        peru::toWxString(e.getType()) + wxS(" / ") + peru::toWxString(e.getText()));
        return shown(e.getText().str(), std::string());
    } catch (const std::exception& e) {
        encodeStatusLog(wxS("std::exception"), peru::utf8ToWxString(e.what()));
        return shown(e.what(), std::string());
    } catch (...) {
        encodeStatusLog(wxS("error"), wxS("unknown exception"));
    }
    // Reached after an exception of unknown type; runJob then shows "encoding failed" without a
    // reason.
    return wxString();
}

void CEncodeStatusDialog::onGraphWork(mge::IEncoder*)
{
    // The dialog first appears here, on the encoder's first call. An encode that fails earlier
    // leaves it hidden until runJob's ShowModal.
    if (!IsShown())
        Show();
    // An Abort click is handled in here too, so m_abortRequested can change in the middle of the
    // encoder's run.
    graphics::DispatchPendingEvents();
}

// Takes the dialog's own events before the event table sees them. An event with a matching id but
// another class leaves the switch and gets the normal wxDialog handling.
bool CEncodeStatusDialog::ProcessEvent(wxEvent& event)
{
    // The ids alone would also match a child window's event that happens to carry one of them.
    switch (event.GetId()) {
    case CEncodeStatusSetPositionEvent::kId:
        if (auto* position = dynamic_cast<CEncodeStatusSetPositionEvent*>(&event)) {
            onPosition(*position);
            return true;
        }
        break;
    case CEncodeStatusSetPictureEvent::kId:
        if (auto* picture = dynamic_cast<CEncodeStatusSetPictureEvent*>(&event)) {
            onPicture(*picture);
            return true;
        }
        break;
    case CUpdateUploadStatusEvent::kId:
        if (auto* upload = dynamic_cast<CUpdateUploadStatusEvent*>(&event)) {
            onUploadStatus(*upload);
            return true;
        }
        break;
    default:
        break;
    }
    return wxDialog::ProcessEvent(event);
}

void CEncodeStatusDialog::onPosition(const CEncodeStatusSetPositionEvent& event)
{
    // The gauge gets the scaled share, the estimate the raw one. At position 0.5 with an upload to
    // follow the gauge shows 20 percent, while the time is extrapolated from the encode alone.
    setProgress(event.getPosition() * m_encodeShare);
    estimateTime(event.getPosition());
    setPassLabel(event.getPass(), wxString());
}

void CEncodeStatusDialog::setProgress(double x)
{
    auto* gauge = XRCCTRL(*this, "ProgressBar", wxGauge);
    const int range = gauge->GetRange();
    const int value = static_cast<int>(range * x);
    gauge->SetValue(value);
    // Negative values are raised to 0, as they would wrap to huge numbers in the unsigned type.
    if (m_taskbarList)
        m_taskbarList->setProgress(static_cast<std::uint64_t>(std::max(value, 0)),
                                   static_cast<std::uint64_t>(std::max(range, 0)));
    // Replacing %PERCENT% leaves the second percent sign in place: "%PERCENT%% processed" becomes
    // "42% processed".
    wxString text = encodeStatusText("med.CEncodeStatusDialog.percenttext", "%PERCENT%% processed");
    text.Replace(wxS("%PERCENT%"), wxString::Format(wxS("%d"), static_cast<int>(x * 100)), false);
    auto* label = XRCCTRL(*this, "ProgressLabel", wxStaticText);
    label->SetLabel(text);
    if (label->GetParent() && label->GetParent()->GetSizer())
        label->GetParent()->GetSizer()->Layout();
}

// Extrapolates from the time the encode has taken so far. The first call only notes the start, and
// for the first 30 seconds the label stays empty.
void CEncodeStatusDialog::estimateTime(double position)
{
    const std::int64_t now = encodeStatusNow();
    if (!m_started) {
        m_started = true;
        m_startTime = now;
        return;
    }
    auto* label = XRCCTRL(*this, "TimeestimationLabel", wxStaticText);
    const std::int64_t elapsed = now - m_startTime;
    // Without any progress there is nothing to extrapolate from.
    if (elapsed <= 30 || position <= 0.0) {
        label->SetLabel(wxString());
        return;
    }
    // 60 seconds at position 0.25 give a total of 240, so 180 remain: 3 minutes, plus the
    // upload's.
    const auto total = static_cast<std::int64_t>(static_cast<double>(elapsed) / position);
    const std::int64_t remaining = std::max<std::int64_t>(0, total - elapsed);
    std::int32_t minutes = static_cast<std::int32_t>(remaining / 60) + m_uploadMinutes;
    // The shown number doesn't climb: after 3 minutes, an estimate of 5 still shows 3. The initial
    // -1 and a shown 0 set no such limit.
    if (m_shownMinutes > 0 && minutes > m_shownMinutes)
        minutes = m_shownMinutes;
    m_shownMinutes = minutes;
    label->SetLabel(encodeStatusRemainingText(minutes));
}

void CEncodeStatusDialog::setPassLabel(int pass, const wxString& extra)
{
    // A one-pass job has no analysis, so passes 1 and 2 both read "(Creating video)"; 3, the
    // upload, is left alone.
    if (!m_twoPass && pass < 3)
        pass = 2;
    wxString text;
    switch (pass) {
    case 1:
        text = encodeStatusText("med.CEncodeStatusDialog.firstpass", "(Analyzing video)");
        break;
    case 2:
        text = encodeStatusText("med.CEncodeStatusDialog.secondpass", "(Creating video)");
        break;
    case 3:
        text = encodeStatusText("med.CEncodeStatusDialog.uploading", "(Uploading video)") + wxS(" ") + extra;
        break;
    default:
        break;
    }
    auto* label = XRCCTRL(*this, "PassLabel", wxStaticText);
    // Setting the same text again would make the label flicker.
    if (label->GetLabel() != text)
        label->SetLabel(text);
}

void CEncodeStatusDialog::onPicture(const CEncodeStatusSetPictureEvent& event)
{
    const std::uint8_t* pixels = event.getPixels();
    // An empty event keeps the previous preview on screen.
    if (!pixels)
        return;
    const int width = event.getWidth();
    const int height = event.getHeight();
    // The memory isn't cleared, as the loop below writes each byte of it.
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Drops the alpha byte: pixel 2 is read from bytes 8 to 10 and written to bytes 6 to 8.
    for (std::size_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = pixels[i * 4 + 0];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 2];
    }
    m_imageDisplay->SetBitmap(wxBitmap(image, 32));
}

void CEncodeStatusDialog::onUploadStatus(const CUpdateUploadStatusEvent& event)
{
    const double u = event.getPosition();
    const double s = event.getSpeed();
    const double mb = 1024.0 * 1024.0;
    wxString text =
        encodeStatusText("med.CEncodeStatusDialog.uploadprogress", "(%UPLOADED%mb of %FILESIZE%mb (%SPEED% kb/s))");
    text.Replace(wxS("%UPLOADED%"), wxString::Format(wxS("%2.1f"), static_cast<double>(m_uploadFileSize) * u / mb),
                 false);
    text.Replace(wxS("%FILESIZE%"), wxString::Format(wxS("%2.1f"), static_cast<double>(m_uploadFileSize) / mb), false);
    text.Replace(wxS("%SPEED%"), wxString::Format(wxS("%2.2f"), s / 1024.0), false);
    setPassLabel(3, text);
    // Drops the encode's start time, so a later position event would begin a new measurement.
    m_started = false;
    m_startTime = 0;
    // Continues where the encode's share ended: with 0.4, half an upload gives 0.7.
    setProgress(m_encodeShare + u * (1.0 - m_encodeShare));
    // A speed of 0 skips the division and counts as 0 seconds.
    const double seconds = s > 0.0 ? (1.0 - u) * static_cast<double>(m_uploadFileSize) / s : 0.0;
    XRCCTRL(*this, "TimeestimationLabel", wxStaticText)
        ->SetLabel(encodeStatusRemainingText(static_cast<std::int64_t>(seconds / 60.0)));
}

void CEncodeStatusDialog::onAbort(wxCommandEvent&)
{
    // The flag is set just before runJob enters ShowModal, so EndModal has a modal loop to end.
    if (m_closeOnAbortButton) {
        EndModal(wxID_OK);
        return;
    }
    requestAbort();
}

void CEncodeStatusDialog::requestAbort()
{
    if (m_closeOnAbortButton)
        return;
    // Only records the wish and doesn't interrupt the encoder. The disabled button shows that it
    // was taken, and makes onClose ignore further attempts.
    m_abortRequested = true;
    XRCCTRL(*this, "AbortButton", wxButton)->Disable();
}

void CEncodeStatusDialog::onClose(wxCloseEvent& event)
{
    // The window's close is its Abort, or its Close once the encode has ended: the dialog stays until the encode has
    // stopped.
    vetoCloseEvent(event);
    // Only a vetoed close is turned into a button press.
    if (!event.GetVeto())
        return;
    auto* button = XRCCTRL(*this, "AbortButton", wxButton);
    // A disabled button means that an abort is already under way.
    if (!button || !button->IsEnabled())
        return;
    // Sends the button's own click, so closing the window takes the same path through onAbort,
    // with the same choice between aborting and ending the dialog.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

} // namespace med

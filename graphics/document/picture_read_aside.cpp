#include "graphics/document/picture_read_aside.h"

#include <atomic>
#include <memory>
#include <optional>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/key_stand_in.h"
#include "framework/platform/toolkit/aside_run.h"
#include "graphics/document/download_status.h"

namespace graphics {

namespace {

std::atomic<std::int64_t> g_limitForTests{0};

wxString readWords(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// What the read's thread holds: the window's thread reads it only once the read has ended.
struct CHeldRead
{
    wxString path;
    bool keepBytes = false;
    bool ok = false;
    wxImage image;
    CPictureBytes read;
};

} // namespace

void SetPictureReadLimitForTests(std::chrono::milliseconds limit)
{
    g_limitForTests = limit.count();
}

PictureReadOutcome ReadPictureFileAside(wxWindow* parent, const wxString& path, wxImage& image, CPictureBytes* read)
{
    // The handlers are added on this thread: the read would add them on its own, racing the window's.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    const auto held = std::make_shared<CHeldRead>();
    // A copy that shares no buffer with the caller's string: the read may outlive it.
    held->path = wxString(path.wc_str());
    held->keepBytes = read != nullptr;

    const std::int64_t forTests = g_limitForTests;
    const auto limit = forTests > 0 ? std::chrono::milliseconds(forTests) : kPictureReadLimit;
    const auto started = std::chrono::steady_clock::now();
    auto lastPulse = started;
    std::unique_ptr<components::IDownloadStatus> status;
    peru::P<peru::ISignal> cancel;
    std::optional<peru::CKeyStandIn> keys;
    bool cancelled = false;
    bool whole = false;
    {
        // Nothing is edited under the read; the progress made later is not disabled.
        const wxWindowDisabler disabled;
        const auto waiting = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - started >= limit)
                return false;
            if (!status && now - started >= kPictureReadProgressAfter) {
                if (const components::DownloadStatusMaker make = components::getDownloadStatusMaker()) {
                    status = make(parent);
                    wxString text = readWords("graphics.PictureRead.Reading", "Reading %FILE%");
                    text.Replace("%FILE%", wxFileName(held->path).GetFullName());
                    status->setStatusText(text);
                    cancel = status->getAbortSignal();
                    status->getWindow()->CentreOnParent(wxBOTH);
                    status->getWindow()->Show();
                    // The disabled windows drop their keys: the progress takes them, for its Cancel and the Quit.
                    if (wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr)
                        keys.emplace(*top, *status->getWindow());
                }
            }
            if (status && now - lastPulse >= std::chrono::milliseconds(100)) {
                lastPulse = now;
                status->pulse();
            }
            if (cancel && cancel->isSet()) {
                cancelled = true;
                return false;
            }
            return true;
        };
        try {
            whole = peru::win32::runAside(
                [held](peru::win32::CAsideRun&) {
                    // The program's end does not wait for a read the share holds.
                    const peru::CReadingThreadMark mark;
                    // A file that is no picture is told by the caller's box, not the toolkit's log window.
                    wxLogNull quiet;
                    held->ok = held->keepBytes ? LoadPictureFileAsRead(held->path, held->image, held->read)
                                               : LoadPictureFile(held->path, held->image);
                },
                waiting);
        } catch (...) {
            whole = true;
            held->ok = false;
        }
        keys.reset();
        if (status)
            status->getWindow()->Destroy();
    }
    if (!whole)
        return cancelled ? PictureReadOutcome::cancelled : PictureReadOutcome::notInTime;
    if (!held->ok || !held->image.IsOk())
        return PictureReadOutcome::unreadable;
    image = held->image;
    if (read)
        *read = held->read;
    return PictureReadOutcome::read;
}

void TellPictureNotInTime(wxWindow* parent, const wxString& path)
{
    wxString text = readWords("graphics.PictureRead.NotInTime",
                              "The picture %FILE% did not answer in time: it may lie on a network share that does not "
                              "answer. Nothing was changed.");
    text.Replace("%FILE%", path);
    wxMessageBox(text, readWords("graphics.PictureRead.NotInTimeTitle", "Not loaded"), wxOK | wxICON_INFORMATION,
                 parent);
}

} // namespace graphics

namespace graphics::components {

namespace {
std::atomic<DownloadStatusMaker> g_downloadStatusMaker{nullptr};
} // namespace

void setDownloadStatusMaker(DownloadStatusMaker maker)
{
    g_downloadStatusMaker = maker;
}

DownloadStatusMaker getDownloadStatusMaker()
{
    return g_downloadStatusMaker;
}

} // namespace graphics::components

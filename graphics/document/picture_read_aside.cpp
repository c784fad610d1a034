#include "graphics/document/picture_read_aside.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/key_stand_in.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/platform/toolkit/aside_run.h"
#include "graphics/document/download_status.h"

namespace graphics {

namespace {

std::atomic<std::int64_t> g_limitForTests{0};

wxString readWords(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// The waits under way, the innermost last, each with its ask to end as Cancel. The window's thread only.
std::vector<bool*>& readWaits()
{
    static std::vector<bool*> waits;
    return waits;
}

// What a picture's read holds: the window's thread reads it only once the read has ended.
struct CHeldPicture
{
    wxString path;
    bool keepBytes = false;
    wxImage image;
    CPictureBytes read;
};

} // namespace

void SetPictureReadLimitForTests(std::chrono::milliseconds limit)
{
    g_limitForTests = limit.count();
}

PictureReadOutcome ReadFileAside(wxWindow* parent, const wxString& path, std::function<bool()> read)
{
    // The handlers are added on this thread: the read would add them on its own, racing the window's.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    const wxString name = wxFileName(path).GetFullName();

    const std::int64_t forTests = g_limitForTests;
    const auto limit = forTests > 0 ? std::chrono::milliseconds(forTests) : kPictureReadLimit;
    const auto started = std::chrono::steady_clock::now();
    auto lastPulse = started;
    std::unique_ptr<components::IDownloadStatus> status;
    peru::P<peru::ISignal> cancel;
    std::optional<peru::CKeyStandIn> keys;
    bool cancelled = false;
    bool endAsked = false;
    bool whole = false;
    // Set by the read's thread; looked at once it has ended.
    const auto ok = std::make_shared<bool>(false);
    {
        // Nothing is edited under the read; the progress made later is not disabled.
        const wxWindowDisabler disabled;
        readWaits().push_back(&endAsked);
        const auto waiting = [&] {
            if (endAsked) {
                cancelled = true;
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - started >= limit)
                return false;
            if (!status && now - started >= kPictureReadProgressAfter) {
                if (const components::DownloadStatusMaker make = components::getDownloadStatusMaker()) {
                    status = make(parent);
                    wxString text = readWords("graphics.PictureRead.Reading", "Reading %FILE%");
                    text.Replace("%FILE%", name);
                    status->setStatusText(text);
                    cancel = status->getAbortSignal();
                    peru::centreOnOwner(*status->getWindow());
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
                [ok, read = std::move(read)](peru::win32::CAsideRun&) {
                    // The program's end does not wait for a read the share holds.
                    const peru::CReadingThreadMark mark;
                    // A file that is no picture is told by the caller's box, not the toolkit's log window.
                    wxLogNull quiet;
                    *ok = read();
                },
                waiting);
        } catch (...) {
            whole = true;
            *ok = false;
        }
        std::erase(readWaits(), &endAsked);
        keys.reset();
        if (status)
            status->getWindow()->Destroy();
    }
    if (!whole)
        return cancelled ? PictureReadOutcome::cancelled : PictureReadOutcome::notInTime;
    return *ok ? PictureReadOutcome::read : PictureReadOutcome::unreadable;
}

PictureReadOutcome ReadPictureFileAside(wxWindow* parent, const wxString& path, wxImage& image, CPictureBytes* read)
{
    const auto held = std::make_shared<CHeldPicture>();
    // A copy that shares no buffer with the caller's string: the read may outlive it.
    held->path = wxString(path.wc_str());
    held->keepBytes = read != nullptr;
    const PictureReadOutcome outcome = ReadFileAside(parent, path, [held] {
        const bool ok = held->keepBytes ? LoadPictureFileAsRead(held->path, held->image, held->read)
                                        : LoadPictureFile(held->path, held->image);
        return ok && held->image.IsOk();
    });
    if (outcome != PictureReadOutcome::read)
        return outcome;
    image = held->image;
    if (read)
        *read = held->read;
    return outcome;
}

bool CancelFileReadAside()
{
    if (readWaits().empty())
        return false;
    *readWaits().back() = true;
    return true;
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

bool TookFileAside(wxWindow* parent, const wxString& path, PictureReadOutcome outcome,
                   const std::function<void()>& unreadable)
{
    switch (outcome) {
    case PictureReadOutcome::read:
        return true;
    case PictureReadOutcome::unreadable:
        unreadable();
        return false;
    case PictureReadOutcome::notInTime:
        TellPictureNotInTime(parent, path);
        return false;
    case PictureReadOutcome::cancelled:
        return false;
    }
    return false;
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

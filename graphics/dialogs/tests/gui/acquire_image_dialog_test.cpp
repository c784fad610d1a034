// The acquire-image dialog under the virtual X server: the framed part it hands back, turning and flipping, the
// recent pictures, the clipboard, files, addresses (a local server inside the test), scanning through SANE's
// test backend, and its run through the graphic editor's element-dialog slot.
#include "graphics/dialogs/acquire/acquire_image_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

#include "cmake/test_main/test_paths.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "graphics/dialogs/acquire/acquire_limits.h"
#include "graphics/dialogs/acquire/enter_url_dialog.h"
#include "graphics/dialogs/acquire/recent_images.h"
#include "graphics/dialogs/acquire/sane_scanner.h"
#include "graphics/dialogs/tests/gui/paste_checks.h"
#include "graphics/document/download_status.h"
#include "graphics/document/picture_read_aside.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/element_dialogs.h"
#include "sane_test_backend.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/window_checks.h"

// The preview GTK's file chooser shows (no GTK development headers are installed).
extern "C" void* gtk_file_chooser_get_preview_widget(void* chooser);

using namespace graphics;
using namespace graphics::components;

namespace {

// Each pixel tells where it is: red is x, green is y.
wxBitmap acquirePattern(int width, int height)
{
    wxImage image(width, height);
    // The values wrap at 256, so a pixel names its place without doubt only in pictures of up to
    // 256 x 256. The largest pattern the cases use is 200 x 100, which keeps red and green exact
    // coordinates.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, x % 256, y % 256, 77);
    return wxBitmap(image);
}

// One flat colour, for cases that tell pictures apart by size or by a single channel rather than
// by position.
wxBitmap acquireSolid(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, green, blue);
    return wxBitmap(image);
}

// Compares the RGB bytes only, so a difference in transparency does not count.
bool samePixels(const wxBitmap& a, const wxBitmap& b)
{
    const wxImage left = a.ConvertToImage();
    const wxImage right = b.ConvertToImage();
    // The sizes must agree before the bytes are compared: std::equal reads as many bytes from the
    // right picture as the left one holds, three for each pixel, and would run past the end of a
    // smaller one.
    if (left.GetSize() != right.GetSize())
        return false;
    return std::equal(left.GetData(), left.GetData() + left.GetWidth() * left.GetHeight() * 3, right.GetData());
}

// Sends the command event to the window's handlers directly, without a pointer or focus, and
// returns once they have run. A handler that works through to its end, such as a download, is
// therefore finished when the call comes back. The event carries the window's id because the
// handlers of a parent window are picked by it.
void acquireClick(wxWindow* window, wxEventType type = wxEVT_BUTTON)
{
    wxCommandEvent event(type, window->GetId());
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

// A toolbar's tools are not windows, so the event carries the tool's id and names the toolbar as
// its source. It goes up from the toolbar to the dialog as a real press would.
void acquireTool(CAcquireImageDialog& dialog, int id)
{
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(dialog.GetToolBar());
    dialog.GetToolBar()->ProcessWindowEvent(event);
}

// Whether From Clipboard comes to the state once the dialog has heard what the clipboard offers now: it hears of
// every change of the clipboard's owner as the display tells it.
bool clipboardButtonBecomes(CAcquireImageDialog& dialog, bool enabled)
{
    wxButton* button = dialog.GetButton(CAcquireImageDialog::kClipboardButton);
    // Each round both lets waiting events in and asks for the button states anew. Either alone
    // would not do: the news about the clipboard comes as an event, and the button is enabled or
    // disabled by the UI update, which has to recurse to reach the dialog's children.
    return testsupport::yieldAndPumpUntil([&] {
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return button->IsEnabled() == enabled;
    });
}

// Presses From Clipboard and waits, the window's events going on, until the owner has answered or the read gave up.
bool fromClipboard(CAcquireImageDialog& dialog)
{
    // The press comes back while the read is still under way, so the result has to be waited for.
    // A true answer tells only that the read ended, not that a picture came; callers look at
    // GetPicture for that.
    acquireClick(dialog.GetButton(CAcquireImageDialog::kClipboardButton));
    return testsupport::yieldAndPumpUntil([&] { return !dialog.IsReadingClipboard(); });
}

void acquireSettle()
{
    // Handling an event may queue idle work and idle work may queue events, so one pass is not
    // enough. The number of rounds is bounded so that something that posts events without end
    // cannot hold the test. Windows given to Destroy are deleted here too.
    for (int round = 0; round < 5; ++round) {
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The graphics skin drawn beside the test program, for as long as a case runs.
class CBuiltGraphicsSkin
{
public:
    // The skin manager is shared by the whole test program. The directory in use is therefore
    // saved in the initializer, before the body replaces it, and the destructor puts it back for
    // the cases that follow.
    CBuiltGraphicsSkin() : m_previous(CSkinManager::GetInstance()->GetArtDirectory())
    {
        // The skin is looked for from the program's own folder rather than the working directory,
        // so the test finds it wherever it is started from.
        const wxString program = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
        CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
    }
    ~CBuiltGraphicsSkin() { CSkinManager::GetInstance()->SetArtDirectory(m_previous); }

private:
    wxFileName m_previous;
};

// Answers every modal dialog of the kind through the function, without showing it.
template <class Dialog> class CAnswer : public wxModalDialogHook
{
public:
    explicit CAnswer(std::function<int(Dialog&)> answer) : m_answer(std::move(answer)) { Register(); }
    ~CAnswer() override { Unregister(); }
    // Counts only dialogs of the wanted kind, so a case can prove that its button opened the
    // dialog exactly once.
    int calls = 0;

protected:
    // The toolkit calls this before a modal dialog is shown. wxID_NONE lets the dialog run as
    // usual; any other value becomes the result of ShowModal and the dialog never appears. The
    // answer function must therefore set the dialog's fields itself before it returns the code of
    // the button it plays.
    int Enter(wxDialog* dialog) override
    {
        auto* typed = dynamic_cast<Dialog*>(dialog);
        if (!typed)
            return wxID_NONE;
        ++calls;
        return m_answer(*typed);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(Dialog&)> m_answer;
};

// Runs the steps once the acquire dialog's modal run has begun; the steps end it.
class CDuringAcquire : public wxModalDialogHook
{
public:
    // The queued call keeps a pointer to this object, so the object has to outlive the dialog's
    // modal run. The cases declare it before they call Acquire or AcquireImage and keep it in
    // scope until that call has returned.
    explicit CDuringAcquire(std::function<void(CAcquireImageDialog&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~CDuringAcquire() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* acquire = dynamic_cast<CAcquireImageDialog*>(dialog);
        if (!acquire)
            return wxID_NONE;
        // Enter runs before the modal loop exists, so steps taken here could not end it. CallAfter
        // queues them on the dialog, and the loop picks them up once it turns; from then on
        // IsModal holds and Ready or Cancel can close the dialog.
        acquire->CallAfter([this, acquire] {
            m_steps(*acquire);
            // Steps that forget to close the dialog, or whose button did not work, would leave the
            // loop running for ever. The case fails here and the dialog is cancelled, so the rest
            // of the program still runs.
            if (acquire->IsModal()) {
                ADD_FAILURE() << "the dialog stayed open";
                acquire->EndModal(wxID_CANCEL);
            }
        });
        // Unlike CAnswer, this hook lets the dialog really run: its own modal loop is part of what
        // is tested.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CAcquireImageDialog&)> m_steps;
};

// The pointer where a drag step reads it.
class CAcquirePointer : public IInputState
{
public:
    // SetInputState hands back the state it replaces. Keeping it lets the destructor restore it,
    // so the made-up pointer lasts for one drag only.
    CAcquirePointer() { m_previous = SetInputState(this); }
    ~CAcquirePointer() override { SetInputState(m_previous); }
    // No key is held, so the drag is a plain one whatever modifier a drag step asks about.
    bool IsKeyDown(wxKeyCode) override { return false; }
    wxPoint GetPointerPosition() override { return screen; }
    wxPoint screen;

private:
    IInputState* m_previous = nullptr;
};

void acquireMouse(CEditor& editor, CAcquirePointer& pointer, wxEventType type, const wxPoint& at, bool leftDown)
{
    // The place is given twice, in screen coordinates through the input state and in window
    // coordinates in the event, because a handler may read either. Both come from the same point,
    // so they cannot disagree.
    pointer.screen = editor.ClientToScreen(at);
    wxMouseEvent event(type);
    event.SetPosition(at);
    // The button state is set by hand: a motion event has to say that the button is still down to
    // count as a drag, and the release says it is up.
    event.m_leftDown = leftDown;
    event.SetEventObject(&editor);
    event.SetId(editor.GetId());
    editor.ProcessWindowEvent(event);
}

// Uses the preview's current mapping, so layOut must have run since the picture was put on show.
// Rounding to the nearest pixel keeps the error within half a pixel; cutting off the fraction
// could miss by nearly a whole one.
wxPoint acquireWindowPoint(CEditor& editor, double x, double y)
{
    const CDoublePoint p = editor.DocumentToWindow(CDoublePoint(x, y));
    return wxPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// Drags from one document point to another in five steps.
void acquireDrag(CEditor& editor, double fromX, double fromY, double toX, double toY)
{
    CAcquirePointer pointer;
    const wxPoint from = acquireWindowPoint(editor, fromX, fromY);
    const wxPoint to = acquireWindowPoint(editor, toX, toY);
    acquireMouse(editor, pointer, wxEVT_LEFT_DOWN, from, true);
    // The intermediate points are computed from the start, not added up, so rounding does not
    // gather. For a way of 80 pixels they lie at 16, 32, 48, 64 and 80, and the fifth is exactly
    // the end point, where the button is then released.
    for (int step = 1; step <= 5; ++step)
        acquireMouse(editor, pointer, wxEVT_MOTION,
                     from + wxPoint((to.x - from.x) * step / 5, (to.y - from.y) * step / 5), true);
    acquireMouse(editor, pointer, wxEVT_LEFT_UP, to, false);
}

// An HTTP server on 127.0.0.1 inside the test, for one connection: it reads the request head and sends the
// answer and as many zero bytes after it as asked, until the client goes or the test ends. Asked to hold, it stops
// after that many bytes until the client goes; a client still there after 20 s gets the rest.
class CPictureServer
{
public:
    explicit CPictureServer(std::string answer, std::size_t zeros = 0, std::size_t holdAt = 0)
        : m_answer(std::move(answer)), m_zeros(zeros), m_holdAt(holdAt)
    {
        m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The address starts zeroed, so the port is 0 and the system picks a free one; getsockname
        // reads back which. Test programs running side by side then do not fight over a fixed
        // port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Listening begins before the thread starts. A client that connects as soon as the
        // constructor returns is queued by the system and not refused.
        EXPECT_EQ(::listen(m_handle, 4), 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread is started last, when the port and the other members are set. m_thread is
        // also declared last, so the members it uses are already constructed.
        m_thread = std::thread([this] { serve(); });
    }
    ~CPictureServer()
    {
        // The thread still uses the listening socket, so the order is flag, join, close. The
        // accept and hold loops look at the flag about every 50 ms, and the sending loop between
        // two sends.
        m_stop = true;
        m_thread.join();
        ::close(m_handle);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/picture.png"; }
    // The server holds the answer back and waits for the client.
    bool holding() const { return m_holding; }
    // Whether the client went while the answer was held back, once the server has seen it go or given up.
    bool clientLeftWhileHeld()
    {
        // The limit of 60 s is longer than the 20 s a hold can last, so once a hold has begun the
        // wait ends with a real answer. If the answer was never held back, the call returns false
        // after the full minute.
        std::unique_lock lock(m_holdMutex);
        m_holdEnded.wait_for(lock, std::chrono::seconds(60), [this] { return m_holdOver; });
        return m_clientLeft;
    }

private:
    void serve()
    {
        // This limit is for the client to turn up; a connection once accepted has its own limits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_stop && std::chrono::steady_clock::now() < until) {
            // A short poll instead of a blocking accept lets the thread notice m_stop even when no
            // client ever comes.
            pollfd entry{m_handle, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int peer = ::accept(m_handle, nullptr, nullptr);
            if (peer < 0)
                continue;
            std::string request;
            char buffer[1024];
            // The request head ends with an empty line, which may arrive split over several reads,
            // so the search runs over all the bytes gathered so far. Reading also ends at 64 KiB,
            // after 2 s of silence or when the client closes. What was asked is not looked at: any
            // request gets the prepared answer.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd in{peer, POLLIN, 0};
                if (::poll(&in, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::size_t step = 65536;
            // One block of zeros is sent again and again, so a body as large as the download limit
            // costs the test only 64 KiB of memory.
            const std::string zeros(step, '\0');
            const std::size_t total = m_answer.size() + m_zeros;
            std::size_t at = 0;
            while (at < total && !m_stop) {
                // The position must equal the hold point exactly, which the shortened count below
                // makes sure of. When the client stays for the whole hold, the function answers
                // false and the sending goes on from here.
                if (m_holdAt > 0 && at == m_holdAt && waitForTheClientToGo(peer))
                    break;
                // The position runs over the answer first and then over the zeros, and one send
                // never mixes the two. With an answer of 100 bytes and 70000 zeros, full sends
                // carry 100, then 65536, then 4464 bytes.
                const bool head = at < m_answer.size();
                const char* bytes = head ? m_answer.data() + at : zeros.data();
                std::size_t count = std::min(step, (head ? m_answer.size() : total) - at);
                // Stops the send at the hold point. With a hold at 150 in an answer of 250 bytes,
                // 150 go out, the hold follows, and the other 100 are sent only if the client
                // stays.
                if (at < m_holdAt)
                    count = std::min(count, m_holdAt - at);
                // A send cut short by a signal sends the rest next time round.
                const ssize_t sent = ::send(peer, bytes, count, MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR)
                    continue;
                // MSG_NOSIGNAL turns a client that has gone into an error return; without it
                // SIGPIPE would end the whole test program. For the server a client that leaves is
                // an ordinary end.
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
            ::close(peer);
            // One connection is the whole job. Closing the peer just before also tells the client
            // where the body ends in answers sent without a Content-Length.
            return;
        }
    }

    // True once the client closed its end; false when it stayed for 20 s or the test ends.
    bool waitForTheClientToGo(int peer)
    {
        // Read by the test's thread, so that it can press Cancel at a moment when the download is
        // known to be stuck.
        m_holding = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char byte;
        while (!m_stop && std::chrono::steady_clock::now() < until) {
            pollfd in{peer, POLLIN | POLLRDHUP, 0};
            // A client that has gone shows up as a hang-up in the poll or as a read of zero bytes.
            // Bytes it might still send are read one at a time and dropped, so they are not taken
            // for its leaving.
            if (::poll(&in, 1, 50) > 0 &&
                ((in.revents & (POLLRDHUP | POLLHUP | POLLERR)) || ::recv(peer, &byte, 1, MSG_DONTWAIT) == 0)) {
                m_clientLeft = true;
                break;
            }
        }
        m_holding = false;
        {
            // m_clientLeft has its final value before m_holdOver is set, so a waiter that wakes
            // reads the right answer. The flag is set under the mutex because a waiter between its
            // check and its sleep would otherwise miss the notification.
            std::lock_guard lock(m_holdMutex);
            m_holdOver = true;
        }
        m_holdEnded.notify_all();
        return m_clientLeft;
    }

    std::string m_answer;
    std::size_t m_zeros;
    // Counted from the first byte of the answer, the response head included; 0 means no hold.
    std::size_t m_holdAt;
    int m_handle = -1;
    int m_port = 0;
    // The flags are atomic because the server thread and the test's thread read and write them
    // without a lock.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_clientLeft{false};
    std::mutex m_holdMutex;
    std::condition_variable m_holdEnded;
    // Guarded by m_holdMutex, as the condition variable needs.
    bool m_holdOver = false;
    std::thread m_thread;
};

// Read in binary so that the PNG's bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string fileBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program's status frame in small: a gauge and a Cancel button that sets the abort signal.
class CTestStatusFrame : public wxFrame
{
public:
    explicit CTestStatusFrame(wxWindow* parent)
        : wxFrame(parent, wxID_ANY, "status"), gauge(new wxGauge(this, wxID_ANY, 100)),
          abortButton(new wxButton(this, wxID_ANY, "Cancel"))
    {
        // The signal is created before the button's handler is bound, since the handler sets it
        // without checking that it is there.
        peru::createSignal(abort);
        abortButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { abort->set(); });
    }

    wxGauge* gauge;
    wxButton* abortButton;
    peru::P<peru::ISignal> abort;
};

// Shows progress through a real top-level window, so a case can find it in wxTopLevelWindows by
// its class and press its button as a user would.
class CTestDownloadStatus : public graphics::components::IDownloadStatus
{
public:
    // The frame belongs to the parent window as toolkit children do; this object only points to it
    // and does not delete it.
    explicit CTestDownloadStatus(wxWindow* parent) : m_frame(new CTestStatusFrame(parent)) {}
    wxWindow* getWindow() override { return m_frame; }
    void setPicture(const wxBitmap&) override {}
    void setStatusText(const wxString&) override {}
    void setRange(int range) override { m_frame->gauge->SetRange(range); }
    void setProgress(int value) override { m_frame->gauge->SetValue(value); }
    void pulse() override { m_frame->gauge->Pulse(); }
    // Hands out the very signal the Cancel button sets. That shared object is the whole path from
    // the button to the work being watched.
    peru::P<peru::ISignal> getAbortSignal() const override { return m_frame->abort; }

private:
    CTestStatusFrame* m_frame;
};

// A plain function, because setDownloadStatusMaker is given its address.
std::unique_ptr<graphics::components::IDownloadStatus> makeTestDownloadStatus(wxWindow* parent)
{
    return std::make_unique<CTestDownloadStatus>(parent);
}

// SetUp prepares the environment, an owner window and two files; the dialog itself is left to each
// case. Cases that look at an open dialog call make, while cases that run it modally construct it
// themselves and let Acquire show it. A dialog stored in the dialog member is destroyed by
// TearDown.
class AcquireImageDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any dialog exists, so downloads and file reads report to the small frame
        // above.
        graphics::components::setDownloadStatusMaker(&makeTestDownloadStatus);
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may leave the pointer from getenv
            // dangling. An unset variable is kept as nullopt, so it stays distinct from one set to
            // an empty text.
            m_proxies.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        // The chosen scanner is a setting of the class, not of one dialog. It is cleared here and
        // again in TearDown so that a case does not inherit another's choice.
        CSaneScanner::SetDefaultSource("");
        frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(20, 20), wxSize(700, 560));
        ASSERT_TRUE(testsupport::showOnScreen(*frame));
        const wxString folder = wxString::FromUTF8(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pngPath = folder + "/acquire-picture.png";
        // Named like a PNG although it holds text, so the cases show that the content decides and
        // not the file's name.
        textPath = folder + "/acquire-text.png";
        acquireSolid(30, 20, 0, 200, 0).SaveFile(pngPath, wxBITMAP_TYPE_PNG);
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(textPath.utf8_string()) << "not a picture";
        acquireSettle();
    }
    void TearDown() override
    {
        // Null when the case never made a dialog or has destroyed it itself. The dialog goes
        // before the frame, its parent, which would otherwise take it along.
        if (dialog)
            dialog->Destroy();
        frame->Destroy();
        // Destroy only marks a top-level window for deletion; the deletion happens while events
        // and idle work are handled, and should not spill over into the next case.
        acquireSettle();
        for (auto& [name, value] : m_proxies)
            if (value)
                ::setenv(name, value->c_str(), 1);
        CSaneScanner::SetDefaultSource("");
    }

    // For cases that need the dialog on screen but not modal. It gets no help object, so its Help
    // button stays hidden.
    CAcquireImageDialog* make()
    {
        dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, frame);
        wxSize size(600, 450);
        // Each side grows on its own to what the contents need. With a best size of 640 x 400 the
        // dialog becomes 640 x 450.
        size.IncTo(dialog->GetBestSize());
        dialog->SetSize(size);
        EXPECT_TRUE(testsupport::showOnScreen(*dialog));
        acquireSettle();
        return dialog;
    }
    // The preview laid out for the picture on show, so document points map to window points.
    void layOut()
    {
        dialog->Layout();
        acquireSettle();
        CEditor* preview = dialog->GetPreview();
        // The preview is painted into a bitmap as large as its client area, so the case need not
        // wait for the display to ask for a repaint. Without this step a drag would start from the
        // mapping of the picture before.
        wxBitmap bitmap(preview->GetClientSize().x, preview->GetClientSize().y, 24);
        wxMemoryDC dc(bitmap);
        static_cast<CView*>(preview)->Paint(dc);
    }
    // Runs "From Internet" with the address answered.
    void download(const wxString& address)
    {
        // The hook lives only inside this function and types the address into the dialog without
        // showing it.
        CAnswer<CEnterURLDialog> answer([&](CEnterURLDialog& entry) {
            entry.GetTextCtrl()->SetValue(address);
            // The code EnterURL takes as a confirmed entry; with another one, such as 5101, it
            // leaves the address as it was and nothing would be downloaded.
            return 5100;
        });
        // Returns when the download has ended, well or not, so callers check the picture and the
        // messages straight after.
        acquireClick(dialog->GetButton(CAcquireImageDialog::kInternetButton));
        EXPECT_EQ(answer.calls, 1);
    }
    // Both rectangles are in the preview's document coordinates. The picture need not start at
    // 0,0, so cases measure from its corner.
    CDoubleRect frameRect() const { return dialog->GetFrameElement()->GetBoundingRect(); }
    CDoubleRect pictureRect() const { return dialog->GetImageElement()->GetBoundingRect(); }

    CBuiltGraphicsSkin skin;
    // A member, so it is in place before SetUp runs and stays until the dialog is gone.
    sanetest::CSaneTestBackend backend;
    // Message boxes are answered at once with OK and their texts kept in order. A box nobody
    // expected then shows up as an extra entry instead of stopping the test.
    CAnswer<wxMessageDialog> boxes{[this](wxMessageDialog& box) {
        messages.push_back(box.GetMessage());
        return wxID_OK;
    }};
    std::vector<wxString> messages;
    wxFrame* frame = nullptr;
    CAcquireImageDialog* dialog = nullptr;
    wxString pngPath;
    wxString textPath;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_proxies;
};

// Compared as a whole text, so a change of the dialog's wording has to be made here as well.
const wxString kCouldNotLoad = "Image could not be loaded from the given location.";

} // namespace

// ---- tables ----

TEST(RecentImages, ThumbnailsAreFittedIntoTheFramedBackground)
{
    CBuiltGraphicsSkin skin;
    struct Case
    {
        int width, height;
        // The part of the entry the picture covers. Both values fit an area of 124 x 92 at 2,2:
        // 800 x 600 is scaled by 92/600 to 122.7 x 92, cut to 122, and centred at x = 3; 10 x 7 is
        // scaled by 12.4 to 124 x 86.8, cut to 86, and centred at y = 5.
        wxRect expected;
    } cases[] = {
        {800, 600, wxRect(3, 2, 122, 92)},
        // Small pictures are enlarged.
        {10, 7, wxRect(2, 5, 124, 86)},
    };
    for (const Case& c : cases) {
        const wxImage entry = MakeRecentImageThumbnail(acquireSolid(c.width, c.height, 250, 0, 0)).ConvertToImage();
        ASSERT_EQ(entry.GetSize(), wxSize(128, 96));
        // Grows into the bounding box of the red pixels; the first one found replaces the empty
        // rectangle. The colour limits leave some room for the smoothing that scaling brings.
        wxRect red;
        for (int y = 0; y < entry.GetHeight(); ++y)
            for (int x = 0; x < entry.GetWidth(); ++x)
                if (entry.GetRed(x, y) > 200 && entry.GetGreen(x, y) < 50 && entry.GetBlue(x, y) < 50)
                    red = red.IsEmpty() ? wxRect(x, y, 1, 1) : red.Union(wxRect(x, y, 1, 1));
        EXPECT_EQ(red, c.expected) << c.width << "x" << c.height;
        // The background's clear border stays clear.
        ASSERT_TRUE(entry.HasAlpha());
        EXPECT_EQ(entry.GetAlpha(0, 0), 0);
        EXPECT_EQ(entry.GetAlpha(64, 48), 255);
    }
}

// More pictures than are kept: the oldest go, and the rows read newest first.
TEST(RecentImages, RowsReadNewestFirstAndOnlyTheLastFewAreKept)
{
    // The manager is one for the whole program and may already hold pictures from other cases.
    // Adding more than it can keep pushes them all out, so the result does not depend on what ran
    // before.
    const peru::P<CRecentImagesManager> recent = CRecentImagesManager::GetInstance();
    const int kept = CRecentImagesManager::kMaxImages;
    const int added = kept + 3;
    // The width is each picture's name: the first one is 10 wide, the next 11 and so on.
    for (int i = 0; i < added; ++i)
        recent->AddImage(acquireSolid(10 + i, 10, 0, 0, 0));
    ASSERT_EQ(recent->GetCount(), kept);
    ASSERT_EQ(recent->GetImageList()->GetImageCount(), kept);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "recent");
    auto* list = new CRecentImagesList(frame, 1001, wxDefaultPosition, wxSize(198, 300));
    ASSERT_EQ(list->GetItemCount(), kept);
    for (int row = 0; row < kept; ++row) {
        EXPECT_EQ(list->GetItemText(row), wxString::Format("Image %d", kept - row));
        const int index = list->OnGetItemImage(row);
        EXPECT_EQ(index, kept - 1 - row);
        // Rows and indexes run in opposite directions. Row 0 is index kept - 1, the last one
        // added, with width 10 + added - 1. The last row is index 0 with width 13, because the
        // three pictures of widths 10, 11 and 12 were dropped.
        EXPECT_EQ(recent->GetImage(index).GetWidth(), 10 + added - 1 - row);
        // Each picture keeps its own thumbnail.
        EXPECT_TRUE(
            samePixels(recent->GetImageList()->GetBitmap(index), MakeRecentImageThumbnail(recent->GetImage(index))))
            << row;
    }
    frame->Destroy();
    DispatchPendingEvents();
}

TEST(ScannedPictures, KeptUpTo3000PixelsElseFittedProportionally)
{
    const struct
    {
        // The longer side is brought to 3000 and the other follows, cut to whole pixels: 6000 x
        // 4000 is halved, and for 3001 x 10 the height becomes 9.997, so 9. A side of exactly 3000
        // is still kept, and small pictures are not enlarged.
        wxSize scanned, kept;
    } cases[] = {
        {{3000, 3000}, {3000, 3000}}, {{6000, 4000}, {3000, 2000}}, {{4000, 6000}, {2000, 3000}},
        {{3001, 10}, {3000, 9}},      {{20, 10}, {20, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitScannedSize(c.scanned), c.kept) << c.scanned.x << "x" << c.scanned.y;
}

// ---- the dialog ----

TEST_F(AcquireImageDialog, ReadyWithTheFrameUntouchedReturnsThePictureItself)
{
    // Earlier cases may have left pictures in the shared manager, so the check below works from
    // this count and not from zero. When the list is already full the count stays the same, hence
    // the min.
    const int before = CRecentImagesManager::GetInstance()->GetCount();
    dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, frame);
    CDuringAcquire steps([](CAcquireImageDialog& shown) {
        // The second argument tells whether the picture comes from the recent ones. With false,
        // Ready adds it to them.
        shown.ShowImage(acquirePattern(200, 100), false);
        acquireClick(shown.GetButton(CAcquireImageDialog::kReadyButton));
    });
    wxBitmap* result = dialog->Acquire();
    ASSERT_TRUE(result);
    // The same object, not merely equal pixels: with the frame untouched no copy is made. The
    // bitmap is the dialog's own, so it is looked at before the dialog is destroyed.
    EXPECT_EQ(result, dialog->GetPicture());
    EXPECT_TRUE(samePixels(*result, acquirePattern(200, 100)));
    const peru::P<CRecentImagesManager> recent = CRecentImagesManager::GetInstance();
    EXPECT_EQ(recent->GetCount(), std::min(before + 1, int(CRecentImagesManager::kMaxImages)));
    EXPECT_TRUE(samePixels(recent->GetImage(recent->GetCount() - 1), acquirePattern(200, 100))) << "the newest";
    EXPECT_TRUE(messages.empty());
}

TEST_F(AcquireImageDialog, MovedAndShrunkFrameReturnsExactlyItsPixels)
{
    dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, frame);
    // Filled in by the steps while the modal run goes on and read after Acquire has returned.
    CDoubleRect kept;
    CDuringAcquire steps([&](CAcquireImageDialog&) {
        dialog->ShowImage(acquirePattern(200, 100), false);
        layOut();
        CEditor& preview = *dialog->GetPreview();
        const CDoubleRect picture = pictureRect();
        // The bottom-right handle up and left, then the centre handle right and down.
        acquireDrag(preview, picture.x + 200, picture.y + 100, picture.x + 120, picture.y + 70);
        const CDoubleRect shrunk = frameRect();
        // The centre of that frame is at about 60,35, and moving it by 40,20 puts its corner at
        // about 40,20. Pointer positions are whole pixels, so the real values may differ a little,
        // and the limits checked below are wide.
        acquireDrag(preview, shrunk.x + shrunk.width / 2, shrunk.y + shrunk.height / 2,
                    shrunk.x + shrunk.width / 2 + 40, shrunk.y + shrunk.height / 2 + 20);
        kept = frameRect();
        // Made relative to the picture's corner, because the expected part is cut from a fresh
        // pattern that starts at 0,0.
        kept.x -= picture.x;
        kept.y -= picture.y;
        acquireClick(dialog->GetButton(CAcquireImageDialog::kReadyButton));
    });
    wxBitmap* result = dialog->Acquire();
    ASSERT_TRUE(result);
    // A smaller frame has to give a new bitmap; the dialog's own picture stays whole.
    EXPECT_NE(result, dialog->GetPicture());
    EXPECT_LT(kept.width, 150);
    EXPECT_GT(kept.x, 20);
    // The fractions are cut off, not rounded. The pattern gives each pixel its own colour, so a
    // result shifted by a single pixel would fail the comparison.
    const wxRect part(static_cast<int>(kept.x), static_cast<int>(kept.y), static_cast<int>(kept.width),
                      static_cast<int>(kept.height));
    EXPECT_TRUE(samePixels(*result, acquirePattern(200, 100).GetSubBitmap(part)))
        << part.x << "," << part.y << " " << part.width << "x" << part.height;
}

TEST_F(AcquireImageDialog, FrameStaysOnThePictureAndAboveAQuarterOfIt)
{
    make()->ShowImage(acquirePattern(200, 100), false);
    layOut();
    CEditor& preview = *dialog->GetPreview();
    const CDoubleRect picture = pictureRect();
    // Far past the top-left corner: the frame keeps a quarter of the picture.
    acquireDrag(preview, picture.x + 200, picture.y + 100, picture.x - 50, picture.y - 50);
    // A quarter is meant for each side: 200 / 4 = 50 and 100 / 4 = 25. The small allowance covers
    // rounding in floating-point arithmetic.
    EXPECT_GE(frameRect().width, 50 - 1e-6);
    EXPECT_GE(frameRect().height, 25 - 1e-6);
    // Far out to the bottom right: the frame stays on the picture.
    const CDoubleRect small = frameRect();
    // The target at 400,300 lies well outside the 200 x 100 picture, so the frame can only end at
    // its edge.
    acquireDrag(preview, small.x + small.width / 2, small.y + small.height / 2, picture.x + 400, picture.y + 300);
    const CDoubleRect moved = frameRect();
    // Shows that the drag moved the frame at all; one that stayed where it was would pass the
    // limits below as well.
    EXPECT_GT(moved.x, small.x);
    EXPECT_LE(moved.x + moved.width, picture.x + picture.width + 1e-6);
    EXPECT_LE(moved.y + moved.height, picture.y + picture.height + 1e-6);
    EXPECT_GE(moved.x, picture.x - 1e-6);
}

TEST_F(AcquireImageDialog, TurningOrFlippingShowsTheNewPictureWithTheFrameOverAllOfIt)
{
    make();
    const wxImage original = acquirePattern(200, 100).ConvertToImage();
    struct Case
    {
        int tool;
        wxSize size;
        // Where the new top-left pixel was.
        wxPoint from;
    } cases[] = {
        {CAcquireImageDialog::kRotateLeft, {100, 200}, {199, 0}},
        {CAcquireImageDialog::kRotateRight, {100, 200}, {0, 99}},
        {CAcquireImageDialog::kFlipVertical, {200, 100}, {0, 99}},
        {CAcquireImageDialog::kFlipHorizontal, {200, 100}, {199, 0}},
    };
    for (const Case& c : cases) {
        // Each case starts again from the same picture, so the turns do not add up, and marks it
        // as a recent one for the last check.
        dialog->ShowImage(wxBitmap(original), true);
        // The frame is made smaller first; otherwise it would cover the picture anyway and the
        // checks below would prove nothing.
        dialog->GetFrameElement()->SetSize(120, 60);
        acquireTool(*dialog, c.tool);
        ASSERT_TRUE(dialog->GetPicture());
        const wxImage turned = dialog->GetPicture()->ConvertToImage();
        EXPECT_EQ(turned.GetSize(), c.size) << c.tool;
        EXPECT_EQ(turned.GetRed(0, 0), original.GetRed(c.from.x, c.from.y)) << c.tool;
        EXPECT_EQ(turned.GetGreen(0, 0), original.GetGreen(c.from.x, c.from.y)) << c.tool;
        const CDoubleRect frame = frameRect();
        const CDoubleRect picture = pictureRect();
        EXPECT_NEAR(frame.width, c.size.x, 1e-6) << c.tool;
        EXPECT_NEAR(frame.height, c.size.y, 1e-6) << c.tool;
        EXPECT_NEAR(frame.x, picture.x, 1e-6) << c.tool;
        EXPECT_NEAR(frame.y, picture.y, 1e-6) << c.tool;
        // A recent picture stays one when turned.
        EXPECT_TRUE(dialog->IsFromRecent()) << c.tool;
    }
}

TEST_F(AcquireImageDialog, RecentPictureTurnedOrNotIsNotAddedAgain)
{
    const peru::P<CRecentImagesManager> recent = CRecentImagesManager::GetInstance();
    recent->AddImage(acquirePattern(60, 40));
    // Taken after the picture was added, so a second entry made by Ready would show as a
    // difference unless the list is full.
    const int count = recent->GetCount();
    for (bool turn : {false, true}) {
        // A new dialog for each pass, held locally and destroyed at the end of the loop; the
        // fixture's own pointer stays null.
        auto* run = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, frame);
        CDuringAcquire steps([&](CAcquireImageDialog& shown) {
            wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, CAcquireImageDialog::kRecentList);
            // Row 0 is the newest picture, which is the one just added.
            activate.SetIndex(0);
            activate.SetEventObject(shown.GetRecentList());
            shown.GetRecentList()->ProcessWindowEvent(activate);
            if (turn)
                acquireTool(shown, CAcquireImageDialog::kRotateRight);
            acquireClick(shown.GetButton(CAcquireImageDialog::kReadyButton));
        });
        wxBitmap* result = run->Acquire();
        ASSERT_TRUE(result) << turn;
        // The right turn swaps the sides, which proves that the tool worked before Ready was
        // pressed.
        EXPECT_EQ(result->GetSize(), turn ? wxSize(40, 60) : wxSize(60, 40));
        EXPECT_EQ(recent->GetCount(), count) << turn;
        run->Destroy();
    }
}

TEST_F(AcquireImageDialog, WithoutAPictureOnlyReadyAndTheToolsWait)
{
    make();
    // Button and tool states are set by UI update events, so they are asked for here instead of
    // waiting for idle time.
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog->GetButton(CAcquireImageDialog::kReadyButton)->IsEnabled());
    EXPECT_FALSE(dialog->GetToolBar()->GetToolEnabled(CAcquireImageDialog::kRotateLeft));
    EXPECT_TRUE(dialog->GetButton(CAcquireImageDialog::kSourceButton)->IsEnabled());
    EXPECT_TRUE(dialog->GetButton(CAcquireImageDialog::kFileButton)->IsEnabled());
    // Without a help object there is no Help button.
    EXPECT_FALSE(dialog->GetButton(CAcquireImageDialog::kHelpButton)->IsShown());
    // The Source button has to work without a picture too. It asks through a choice dialog, which
    // is cancelled so that nothing else changes.
    CAnswer<wxSingleChoiceDialog> choice([](wxSingleChoiceDialog&) { return wxID_CANCEL; });
    acquireClick(dialog->GetButton(CAcquireImageDialog::kSourceButton));
    EXPECT_EQ(choice.calls, 1);
    dialog->ShowImage(acquirePattern(20, 10), false);
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dialog->GetButton(CAcquireImageDialog::kReadyButton)->IsEnabled());
    EXPECT_TRUE(dialog->GetToolBar()->GetToolEnabled(CAcquireImageDialog::kRotateLeft));
}

TEST_F(AcquireImageDialog, ClosingTheDialogDuringAScanEndsIt)
{
    // Large and slow on purpose: the scan has to be under way still when the timer fires.
    sanetest::TestScan slow;
    slow.widthMm = 200;
    slow.heightMm = 100;
    slow.picture = "Solid black";
    slow.delay = 200000;
    backend.write(slow);
    dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, frame);
    // Both start as false, so a timer that never fired during the scan makes the checks below
    // fail.
    bool scanning = false;
    bool sourcesWaited = false;
    wxTimer timer;
    // Runs inside the scan, because the dialog goes on handling events while it waits for the
    // scanner. The states are noted before Close, which ends the scan they describe.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        scanning = dialog->IsScanning();
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        sourcesWaited = !dialog->GetButton(CAcquireImageDialog::kFileButton)->IsEnabled() &&
                        !dialog->GetButton(CAcquireImageDialog::kSourceButton)->IsEnabled();
        dialog->Close();
    });
    CDuringAcquire steps([&](CAcquireImageDialog& shown) {
        // Started before the click, since the click comes back only when the scan is over.
        timer.StartOnce(300);
        acquireClick(shown.GetButton(CAcquireImageDialog::kScannerButton));
    });
    // A dialog closed during the scan gives no picture, and the user's own closing brings no error
    // box.
    EXPECT_EQ(dialog->Acquire(), nullptr);
    EXPECT_TRUE(scanning);
    EXPECT_TRUE(sourcesWaited);
    EXPECT_FALSE(dialog->IsScanning());
    EXPECT_FALSE(dialog->GetPicture());
    EXPECT_TRUE(messages.empty());
}

TEST_F(AcquireImageDialog, ScannedPictureIsShown)
{
    make();
    acquireClick(dialog->GetButton(CAcquireImageDialog::kScannerButton));
    ASSERT_TRUE(dialog->GetPicture());
    // The size of the scan the test backend gives when a case has not described another one.
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(40, 30));
    EXPECT_FALSE(dialog->IsFromRecent());
    EXPECT_TRUE(dialog->GetButton(CAcquireImageDialog::kSourceButton)->IsEnabled());
    // Scanned pictures above 3000 pixels are fitted.
    wxBitmap wide = acquireSolid(3001, 10, 1, 2, 3);
    // Handed to the handler directly, so the fitting is tested without a real scan of that size.
    dialog->OnImageScanned(&wide);
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(3000, 9));
}

TEST_F(AcquireImageDialog, AddressesLoadOrKeepThePicture)
{
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    // The served bytes are those of the file, so the file address and the server must lead to the
    // same picture of 30 x 20.
    const std::string png = fileBytes(pngPath);
    const std::string page = "<html><body>Not here</body></html>";
    const struct
    {
        wxString address; // empty: the local server's
        std::string served;
        wxSize shown;
        bool message;
    } cases[] = {
        {"file://" + pngPath, "", wxSize(30, 20), false},
        {"", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n" + png, wxSize(30, 20),
         false},
        // Whatever is no picture keeps the picture and says so.
        {"file://" + textPath, "", wxSize(8, 8), true},
        {"", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page, wxSize(8, 8), true},
        {"", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n" + page, wxSize(8, 8), true},
        {"", "HTTP/1.1 301 Moved Permanently\r\nLocation: https://127.0.0.1/picture.png\r\n\r\n" + page, wxSize(8, 8),
         true},
        {"", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", wxSize(8, 8), true},
        {"http://127.0.0.1:1/picture.png", "", wxSize(8, 8), true},
        {"file:///no/such/picture.png", "", wxSize(8, 8), true},
    };
    for (const auto& c : cases) {
        // Lives for one pass only: its destructor stops and joins the server thread before the
        // next case begins.
        std::optional<CPictureServer> server;
        if (!c.served.empty())
            server.emplace(c.served);
        const wxString address = server ? wxString::FromUTF8(server->address()) : c.address;
        // The trace names the case by its address or, for the local server, by the status line of
        // the answer, since the port changes with each run.
        SCOPED_TRACE(c.served.empty() ? address.utf8_string() : c.served.substr(0, c.served.find('\r')));
        // Back to the 8 x 8 picture each time. A picture left by the case before could otherwise
        // pass for one that was loaded or kept.
        dialog->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
        messages.clear();
        download(address);
        ASSERT_TRUE(dialog->GetPicture());
        EXPECT_EQ(dialog->GetPicture()->GetSize(), c.shown);
        EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
        // The count above is only an expectation, so the list may be empty here even when a
        // message was due.
        if (c.message && !messages.empty()) {
            EXPECT_EQ(messages[0], kCouldNotLoad);
        }
    }
}

TEST_F(AcquireImageDialog, DownloadsAboveTheLimitAreRefused)
{
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    const std::string png = fileBytes(pngPath);
    const struct
    {
        const char* name;
        std::string head;
        std::size_t zeros;
    } cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxAcquiredImageBytes + 1) + "\r\n\r\n",
         0},
        {"sent", "HTTP/1.1 200 OK\r\n\r\n", static_cast<std::size_t>(kMaxAcquiredImageBytes) + 1 - png.size()},
    };
    for (const auto& c : cases) {
        messages.clear();
        CPictureServer server(c.head + png, c.zeros);
        download(server.address());
        EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8)) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], kCouldNotLoad);
    }
    // One that fits arrives.
    CPictureServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n" + png);
    // The same server and PNG with a true length: it shows that the refusals above were about the
    // size and not about the way the picture was served.
    download(server.address());
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(30, 20));
}

TEST_F(AcquireImageDialog, CancelEndsASlowDownload)
{
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    // Half of a picture, then nothing more until the client goes: only a download that ends on Cancel leaves.
    const std::string png = fileBytes(pngPath);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n";
    // The hold point counts from the start of the answer, so the length of the head is added to
    // half of the PNG.
    CPictureServer server(head + png, 0, head.size() + png.size() / 2);
    bool pressed = false;
    wxTimer timer;
    // Fires every 20 ms while the download keeps the events going. It does nothing until the
    // server holds, so Cancel comes when part of the picture has arrived, and pressed keeps it
    // from clicking twice.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (pressed || !server.holding())
            return;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* status = dynamic_cast<CTestStatusFrame*>(window)) {
                acquireClick(status->abortButton);
                pressed = true;
            }
    });
    timer.Start(20);
    download(server.address());
    timer.Stop();
    EXPECT_TRUE(pressed);
    // The end of the download alone would not be enough: it could also end after the server gave
    // up holding. This is true only if the client closed its connection during the hold.
    EXPECT_TRUE(server.clientLeftWhileHeld());
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8));
    // Cancelling is the user's wish and not a failure, so no box appears.
    EXPECT_TRUE(messages.empty());
}

TEST_F(AcquireImageDialog, FilesLoadOrKeepThePictureWithAMessage)
{
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    const struct
    {
        wxString path;
        wxSize shown;
        bool message;
    } cases[] = {
        {pngPath, wxSize(30, 20), false},
        {textPath, wxSize(8, 8), true},
    };
    for (const auto& c : cases) {
        dialog->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
        messages.clear();
        CAnswer<wxFileDialog> choose([&](wxFileDialog& files) {
            // The program's bounded preview, never the toolkit's own.
            EXPECT_FALSE(files.HasFlag(wxFD_PREVIEW));
            EXPECT_NE(gtk_file_chooser_get_preview_widget(files.GetHandle()), nullptr);
            // The chooser is never shown, but the dialog reads the path from it after OK. The path
            // is set here and then waited for, since returning too early would hand back an older
            // one.
            files.SetPath(c.path);
            // GTK's chooser takes the path on in its own time.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Events have to be handled for the chooser to move on, and the time limit turns a
            // path it does not accept into a failed check instead of an endless loop.
            while (files.GetPath() != c.path && std::chrono::steady_clock::now() < until)
                DispatchPendingEvents();
            EXPECT_EQ(files.GetPath(), c.path);
            return wxID_OK;
        });
        acquireClick(dialog->GetButton(CAcquireImageDialog::kFileButton));
        EXPECT_EQ(choose.calls, 1);
        EXPECT_EQ(dialog->GetPicture()->GetSize(), c.shown) << c.path;
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u) << c.path;
        if (c.message) {
            EXPECT_EQ(messages[0], kCouldNotLoad);
        }
    }
}

// A file chosen on a share whose reads never return, as a hung network share's (the chooser is left out: its preview
// reads the file too): the dialog goes on with its events while the read is held; Cancel on the progress, or the time
// limit with a box naming the file, keeps the picture there was, and a read let go in time shows the file's.
TEST_F(AcquireImageDialog, AFileWhoseReadIsHeldEndsAtCancelOrTheTimeLimitKeepingThePicture)
{
    enum class End { cancel, limit, letGo };
    // Filled by mount when it cannot work on this machine; the case is then skipped with that text
    // and does not fail.
    std::string reason;
    std::unique_ptr<testsupport::CHeldFileSystem> share =
        testsupport::CHeldFileSystem::mount(wxFileName(pngPath).GetPath().utf8_string(), reason);
    if (!share)
        GTEST_SKIP() << reason;
    // The limit holds for the whole program. A destructor puts it back on any way out, including
    // the early return of a failed ASSERT.
    const struct Restore
    {
        ~Restore() { SetPictureReadLimitForTests(std::chrono::milliseconds(0)); }
    } restore;
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    for (const End end : {End::cancel, End::limit, End::letGo}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Each ending gets a file of its own, because a read that was given up may still be
        // waiting on the one before.
        const std::string name = "held" + std::to_string(static_cast<int>(end)) + ".png";
        share->addFile(name, fileBytes(pngPath), true);
        const wxString path = wxString::FromUTF8(share->pathOf(name));
        // Only the limit case shortens the time. Zero does not mean no time at all: the other two
        // endings wait well past it while the read is held.
        SetPictureReadLimitForTests(end == End::limit ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(0));
        messages.clear();
        // Ticks only while the dialog's thread dispatches: once the read is held it acts as the user would.
        int ticksWhileHeld = 0;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (share->waitingReads() < 1)
                return;
            ++ticksWhileHeld;
            if (end == End::cancel)
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* status = dynamic_cast<CTestStatusFrame*>(window); status && status->IsShown())
                        acquireClick(status->abortButton);
            // Tested for equality so that the share is released once only. At 20 ms a tick this
            // comes after about 100 ms, when more than the three ticks asked for below have been
            // seen.
            if (end == End::letGo && ticksWhileHeld == 5)
                share->release();
        });
        user.Start(20);
        {
            // A dialog held by the read fails here instead of hanging: the share lets go by itself.
            const testsupport::CHeldShareGuard guard(*share, std::chrono::seconds(8));
            // Returns only when the read has ended in one of the three ways; the timer plays the
            // user meanwhile.
            dialog->ReadChosenFile(path);
            user.Stop();
            EXPECT_FALSE(guard.released()) << "the dialog waited for the held read";
        }
        // The ticks come through the same thread the dialog runs on, so a dialog blocked in the
        // read would show none.
        EXPECT_GE(ticksWhileHeld, 3) << "the dialog did not answer while the read was held";
        EXPECT_EQ(dialog->GetPicture()->GetSize(), end == End::letGo ? wxSize(30, 20) : wxSize(8, 8));
        if (end == End::limit) {
            ASSERT_EQ(messages.size(), 1u);
            // The box has to name the file, so the user knows which one did not answer.
            EXPECT_TRUE(messages[0].Contains(path)) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_TRUE(dialog->IsEnabled()) << "the dialog stayed disabled";
        dialog->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    }
    // Reads given up earlier may still be waiting in their threads. They are let go and counted
    // down to none before the share goes away at the end of the case.
    share->release();
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }))
        << "the reads ended once they were let go";
}

// Pictures beyond the pixel budget, from a file, an address or the clipboard, keep the picture there was, in little
// memory: a PNG of 16384 x 16384 pixels in 1 MB and a GIF of 200 frames of a million pixels in 400 KB. A FIFO named
// like a picture is refused at once, where an ordinary open would wait for ever (the alarm ends the test program
// instead).
TEST_F(AcquireImageDialog, PicturesBeyondTheBudgetAndFifosKeepThePictureInLittleMemory)
{
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    const wxString folder = wxFileName(pngPath).GetPath();
    // One name for each kind of trouble: too many pixels in one picture, too many over all the
    // frames, and a file that is no ordinary file.
    const wxString square = folder + "/acquire-square.png", frames = folder + "/acquire-frames.gif",
                   fifo = folder + "/acquire-fifo.png";
    // 16384 x 16384 are about 268 million pixels, or 768 MiB at three bytes each, far above the
    // 100 MiB allowed below. The check thus tells whether the picture was refused before its
    // pixels were unpacked.
    testsupport::writeBytes(square.utf8_string(), testsupport::blackPng(16384, 16384, 6));
    // 200 frames of 1000 x 1000 are 200 million pixels, though one frame alone is modest. The
    // bytes are kept for the clipboard part further down.
    const std::string gif = testsupport::solidFramesGif(1000, 1000, 200);
    testsupport::writeBytes(frames.utf8_string(), gif);
    ::unlink(fifo.utf8_str());
    // mkfifo fails on a name that exists, so one left by an interrupted run is removed just
    // before.
    ASSERT_EQ(::mkfifo(fifo.utf8_str(), 0600), 0);
    ::alarm(120);
    for (const wxString& path : {square, frames, fifo}) {
        SCOPED_TRACE(path.utf8_string());
        messages.clear();
        const long before = testsupport::residentPeakKiB(true);
        CAnswer<wxFileDialog> choose([&](wxFileDialog& files) {
            files.SetPath(path);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (files.GetPath() != path && std::chrono::steady_clock::now() < until)
                DispatchPendingEvents();
            return wxID_OK;
        });
        acquireClick(dialog->GetButton(CAcquireImageDialog::kFileButton));
        EXPECT_EQ(choose.calls, 1);
        EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], kCouldNotLoad);
        // The same bytes from an address change nothing either, and say so, as bytes that are no picture do.
        messages.clear();
        download("file://" + path);
        EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8));
        ASSERT_EQ(messages.size(), 1u);
        // For the FIFO only the number of messages is checked here, not the wording.
        if (path != fifo) {
            EXPECT_EQ(messages[0], kCouldNotLoad);
        }
        // The peak is compared and not the present use, because memory taken and given back during
        // the read would no longer show.
        EXPECT_LT(testsupport::residentPeakKiB(false) - before, 100 * 1024);
    }
    ::alarm(0);

    // The GIF's bytes on the clipboard, as another program may put them there.
    ASSERT_TRUE(wxTheClipboard->Open());
    // The raw GIF bytes are put under the bitmap format, so the dialog has to judge the content
    // itself; a bitmap data object would have needed the decoded picture first.
    auto* data = new wxCustomDataObject(wxDataFormat(wxDF_BITMAP));
    data->SetData(gif.size(), gif.data());
    // The clipboard takes over the data object, so the test does not delete it.
    wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
    // The button has to offer the picture before it can be pressed: the dialog learns of the new
    // clipboard content by an event.
    ASSERT_TRUE(clipboardButtonBecomes(*dialog, true));
    const long before = testsupport::residentPeakKiB(true);
    EXPECT_TRUE(fromClipboard(*dialog));
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8));
    EXPECT_LT(testsupport::residentPeakKiB(false) - before, 100 * 1024);
    // Cleared so that the large GIF is not still on offer to the cases that follow.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    for (const wxString& path : {square, frames, fifo})
        wxRemoveFile(path);
}

TEST_F(AcquireImageDialog, PictureOnTheClipboardEnablesFromClipboardAndLoads)
{
    make();
    // Starts from an empty clipboard, so the button is first seen disabled and its later change
    // must come from the picture.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    EXPECT_TRUE(clipboardButtonBecomes(*dialog, false));

    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxBitmapDataObject(acquireSolid(24, 12, 10, 20, 250)));
    wxTheClipboard->Close();
    EXPECT_TRUE(clipboardButtonBecomes(*dialog, true));
    EXPECT_TRUE(fromClipboard(*dialog));
    ASSERT_TRUE(dialog->GetPicture());
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(24, 12));
    // The blue value differs clearly from red and green, so swapped channels would be noticed.
    EXPECT_EQ(dialog->GetPicture()->ConvertToImage().GetBlue(5, 5), 250);

    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
}

// Another program tells it holds a picture and then never hands it over: the dialog goes on with its buttons while
// From Clipboard waits, and left alone the read gives up at its time limit with a word to the user; through the
// editor, Cancel ends the dialog at once. The owner stays silent throughout; should the dialog not come back, the
// test ends the owner after a while and fails.
TEST_F(AcquireImageDialog, AnOwnerThatNeverHandsThePictureOverHoldsNeitherTheDialogNorCancel)
{
    // The owner is a separate program. Within one process the toolkit could hand the data over
    // directly, and nobody would be there to stay silent.
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    // Declared after the owner, so it is destroyed first and cannot act on an owner that is gone.
    // Its 40 s bound the whole case, both halves included.
    CPatience patience(owner, std::chrono::seconds(40));
    make()->ShowImage(acquireSolid(8, 8, 9, 9, 9), false);
    ASSERT_TRUE(owner.takeAndStall());
    ASSERT_TRUE(clipboardButtonBecomes(*dialog, true));
    // Must return while the owner is still silent; the checks right after tell that from a press
    // that waited.
    acquireClick(dialog->GetButton(CAcquireImageDialog::kClipboardButton));
    EXPECT_FALSE(patience.ranOut()) << "From Clipboard came back only once the owner had gone";
    EXPECT_TRUE(dialog->IsReadingClipboard());
    // The button is disabled while the read is under way, so a second read cannot be started on
    // top of it.
    EXPECT_TRUE(clipboardButtonBecomes(*dialog, false)) << "From Clipboard is offered again while it waits";
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !messages.empty(); }, 1000)) << "the read did not give up";
    EXPECT_FALSE(patience.ranOut()) << "the read gave up only once the owner had gone";
    EXPECT_FALSE(dialog->IsReadingClipboard());
    // The read that gave up leaves the picture as it was, and exactly one box tells the user.
    EXPECT_EQ(dialog->GetPicture()->GetSize(), wxSize(8, 8));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].Find("does not answer"), wxNOT_FOUND) << messages[0];
    dialog->Destroy();
    // Set to null because TearDown would otherwise destroy the dialog a second time.
    dialog = nullptr;

    auto* editor = new CEditor(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->SetContentBox(CDoubleRect(0, 0, 400, 300));
    editor->SetDocument(document);
    // The editor opens the dialog through this slot; without it AcquireImage would have nothing to
    // run and the steps would never be reached.
    ASSERT_TRUE(GetElementDialogs());
    std::chrono::steady_clock::duration cancelled{};
    CDuringAcquire steps([&](CAcquireImageDialog& shown) {
        acquireClick(shown.GetButton(CAcquireImageDialog::kClipboardButton));
        EXPECT_TRUE(shown.IsReadingClipboard());
        // Only the press of Cancel is timed, with the read already waiting, so the second allowed
        // below measures nothing but how fast the dialog lets go.
        const auto before = std::chrono::steady_clock::now();
        acquireClick(shown.GetButton(CAcquireImageDialog::kCancelButton));
        cancelled = std::chrono::steady_clock::now() - before;
    });
    EXPECT_FALSE(editor->AcquireImage(true));
    EXPECT_FALSE(patience.ranOut()) << "Cancel closed the dialog only once the owner had gone";
    EXPECT_LT(cancelled, std::chrono::seconds(1));
    // A cancelled run must leave no element behind in the document.
    EXPECT_EQ(document->GetCount(), 0);
}

// Left alone, the dialog asks the clipboard's owner, another program, nothing: its From Clipboard button keeps what
// the owner told when it took the clipboard.
TEST_F(AcquireImageDialog, LeftAloneItAsksTheClipboardsOwnerNothing)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    // Text and no picture, so the button settles in the disabled state.
    ASSERT_TRUE(owner.offerText("no picture"));
    make();
    EXPECT_TRUE(clipboardButtonBecomes(*dialog, false));
    // Counted only after the button has settled: the requests made when the clipboard changed
    // hands are allowed, and just the later ones would be a fault of the idle dialog.
    const long asked = owner.answeredRequests();
    // A loop of its own lets timers, idle work and UI updates run for 3 s, as when the user leaves
    // the window open. Asking the owner from an update handler would show in the count.
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(3000);
    loop.Run();
    EXPECT_EQ(owner.answeredRequests(), asked);
}

TEST_F(AcquireImageDialog, ThroughTheEditorReadyInsertsOneImageAndCancelNothing)
{
    auto* editor = new CEditor(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->SetContentBox(CDoubleRect(0, 0, 400, 300));
    editor->SetDocument(document);
    ASSERT_TRUE(GetElementDialogs());
    {
        // The block ends this hook before the next one is registered. With both in place, the
        // Cancel steps would be queued for the second dialog too.
        CDuringAcquire steps(
            [](CAcquireImageDialog& shown) { acquireClick(shown.GetButton(CAcquireImageDialog::kCancelButton)); });
        EXPECT_FALSE(editor->AcquireImage(true));
        EXPECT_EQ(document->GetCount(), 0);
        // Cancel leaves no undo step either.
        EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    }
    CDuringAcquire steps([](CAcquireImageDialog& shown) {
        shown.ShowImage(acquirePattern(50, 40), false);
        acquireClick(shown.GetButton(CAcquireImageDialog::kReadyButton));
    });
    const peru::P<CGraphicElement> inserted = editor->AcquireImage(true);
    ASSERT_TRUE(inserted);
    ASSERT_EQ(document->GetCount(), 1);
    // The insertion is a single step in the history, so one undo takes it back.
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    CGraphicImage* image = AsGraphicImage(inserted.get());
    // Both are asserted because the comparison below dereferences the image and its bitmap.
    ASSERT_TRUE(image && image->GetBitmap());
    EXPECT_TRUE(samePixels(*image->GetBitmap(), acquirePattern(50, 40)));
}

namespace {

// Stands in for the program's help and notes the topics asked for, in order, without opening
// anything.
class CTopics : public peru::CObject, public peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { topics.push_back(peru::toWxString(topic)); }
    std::vector<wxString> topics;
};

} // namespace

TEST(EnterURLDialog, OkHandsTheTextBackAnythingElseKeepsIt)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    const struct
    {
        wxString typed;
        // 5100 confirms the entry; 5101 stands for leaving the dialog another way.
        int button;
        bool entered;
        wxString after;
    } cases[] = {
        {"http://example.test/a.png", 5100, true, "http://example.test/a.png"},
        {"", 5100, true, ""},
        {"http://example.test/b.png", 5101, false, "start"},
    };
    for (const auto& c : cases) {
        // Safe on the stack because EnterURL runs modally and the hook answers it before it
        // returns.
        CEnterURLDialog entry(peru::P<peru::IHelp>(), frame);
        EXPECT_FALSE(entry.GetHelpButton()->IsShown());
        CAnswer<CEnterURLDialog> answer([&](CEnterURLDialog& shown) {
            // The text handed in must be in the field already, so the user edits the present
            // address and does not start from nothing.
            EXPECT_EQ(shown.GetTextCtrl()->GetValue(), "start");
            shown.GetTextCtrl()->SetValue(c.typed);
            return c.button;
        });
        // Goes in and comes out through the same variable. An empty entry that is confirmed
        // replaces it, while a typed address that is not confirmed leaves it as "start".
        wxString text = "start";
        EXPECT_EQ(entry.EnterURL(text), c.entered) << c.typed;
        EXPECT_EQ(text, c.after) << c.typed;
    }
    frame->Destroy();
    DispatchPendingEvents();
}

TEST(EnterURLDialog, HelpShowsEachDialogsTopic)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    const peru::P<CTopics> help = peru::adoptPtr(new CTopics());
    // With a help object the Help button is shown. Neither dialog is run here; they are only
    // constructed, and the click reaches the handler all the same.
    auto* entry = new CEnterURLDialog(peru::P<peru::IHelp>(help.get()), frame);
    EXPECT_TRUE(entry->GetHelpButton()->IsShown());
    acquireClick(entry->GetHelpButton());
    auto* acquire = new CAcquireImageDialog(peru::P<peru::IHelp>(help.get()), nullptr, frame);
    EXPECT_TRUE(acquire->GetButton(CAcquireImageDialog::kHelpButton)->IsShown());
    acquireClick(acquire->GetButton(CAcquireImageDialog::kHelpButton));
    // One topic for each press, in the order of the two clicks; it also shows that the dialogs do
    // not share a topic.
    EXPECT_EQ(help->topics, (std::vector<wxString>{"graphics_enter_url", "graphics_acquire_image"}));
    // Both dialogs go before the frame that is their parent, and the events handled last carry out
    // the deletions.
    entry->Destroy();
    acquire->Destroy();
    frame->Destroy();
    DispatchPendingEvents();
}

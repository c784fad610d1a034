#pragma once
// What a paste takes from the display's clipboard. Its owner is any program on the display, so it is asked on a
// thread of the read's own (peru::win32::CClipboardReader), within a time limit, and no more is taken of what it
// offers than the program keeps of a paste: the window's thread goes on with its keys, Escape and Quit among them,
// whatever the owner does.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/resource_store.h"

class wxWindow;

namespace peru::win32 {
class CClipboardReader;
}

namespace graphics {

class CGraphicDocument;

// How long the owner has to hand over what it holds.
inline constexpr std::chrono::milliseconds kClipboardAnswerLimit{5000};
// The most characters of a pasted text: more than a full-HD frame shows at a size still read (about 160 a line, 55
// lines), and what a title's text still lays out between two keys.
inline constexpr std::size_t kMaxClipboardTextCharacters = 10000;
// The most bytes of a pasted picture, as of any acquired picture (a scan, a download).
inline constexpr std::size_t kMaxClipboardPictureBytes = 52428800;
// The most bytes of the program's own document format (kGraphicDocumentFormatId): as much as a project file holds,
// which keeps its titles, pictures and all, as this format does.
inline constexpr std::size_t kMaxClipboardDocumentBytes = std::size_t(128) << 20;

// Text from the clipboard's bytes: UTF-8 (bytes that are not skipped) or, for the display's STRING, Latin-1. It ends
// at a zero byte, line breaks of any kind become '\n', and `cut` tells whether it was longer than
// kMaxClipboardTextCharacters (it then holds the first of them).
wxString ClipboardText(const std::vector<unsigned char>& bytes, bool latin1, bool& cut);

// What kept a paste from taking all the clipboard held.
enum class ClipboardProblem {
    none,
    // Text beyond kMaxClipboardTextCharacters was left out.
    cut,
    // More than a paste takes: nothing is pasted.
    tooLarge,
    // What the owner handed over cannot be read: nothing is pasted.
    unreadable,
    // The owner did not hand anything over in time.
    noAnswer,
};

// The user's word on the problem, in a box over the parent's window; nothing for none.
void TellClipboardProblem(wxWindow* parent, ClipboardProblem problem);

// What a paste of graphic content wants of the clipboard.
enum ClipboardKind : unsigned {
    kClipboardDocument = 1,
    kClipboardPicture = 2,
    kClipboardText = 4,
};

// What the clipboard held of the kinds a paste wanted.
struct CClipboardContent
{
    ClipboardProblem problem = ClipboardProblem::none;
    // The program's own document, its bytes whole (ClipboardDocument reads them). When the owner offers one, the
    // other kinds are not asked for.
    std::vector<unsigned char> document;
    // A picture decoded within the pixel budget, and the bytes a document keeps of it (LoadPictureBytesAsRead).
    wxImage picture;
    CPictureBytes pictureBytes;
    // No more than kMaxClipboardTextCharacters, its line breaks '\n'.
    wxString text;

    bool HasDocument() const { return !document.empty(); }
    bool IsEmpty() const { return document.empty() && !picture.IsOk() && text.empty(); }
};

// On the read's thread: the kinds (ClipboardKind bits) the owner offers, the document first. A picture or a text
// that cannot be taken whole (too large, unreadable) leaves the content empty with its problem; a text longer than a
// paste takes is cut, and says so.
CClipboardContent ReadClipboardContent(peru::win32::CClipboardReader& reader, unsigned kinds);

// The document of the program's own format, read on the window's thread as a document of another process is read:
// null when it holds none or cannot be read (logged), nothing of it half-read.
peru::P<CGraphicDocument> ClipboardDocument(const std::vector<unsigned char>& bytes);

// One read of the clipboard at a time, on a thread of its own; what it found is handed to the window's thread.
// Stopping it, or destroying it, ends the read within a few milliseconds and drops its result.
class CClipboardWorker
{
public:
    // Runs on the read's thread, told to stop by the flag; what it gives back runs on the window's thread.
    using Work = std::function<std::function<void()>(const std::atomic<bool>& stop)>;

    CClipboardWorker() = default;
    ~CClipboardWorker();
    CClipboardWorker(const CClipboardWorker&) = delete;
    CClipboardWorker& operator=(const CClipboardWorker&) = delete;

    // Starts the work; false while a read runs.
    bool Start(Work work);
    // A read of the kinds (ClipboardKind bits) through a reader of the toolkit's display, within
    // kClipboardAnswerLimit; `done` gets what it found.
    bool StartRead(unsigned kinds, std::function<void(CClipboardContent)> done);
    bool IsRunning() const { return m_running; }
    void Stop();

private:
    void Finish(unsigned generation, const std::function<void()>& result);

    // The window thread's end of the read: what a read found waits here, and goes with it.
    wxEvtHandler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    // Which read a result belongs to; one that was stopped finds a newer number.
    unsigned m_generation = 0;
};

} // namespace graphics

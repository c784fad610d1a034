#pragma once
// What a paste into the text editor takes from the clipboard. The clipboard's owner is any program on the display:
// it is asked on a thread of the paste's own (peru::win32::readClipboard), within a time limit, and no more is taken
// of what it offers than a title holds, so that the editor goes on answering its keys, Escape among them, whatever
// the owner does.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

namespace graphics::components {

// The most characters a paste puts into a title: more than a full-HD frame shows at a size still read (about 160 a
// line, 55 lines), and what the editor still lays out between two keys.
inline constexpr std::size_t kMaxPastedCharacters = 10000;
// The most bytes taken of the toolkit's rich-text form (its XML): a title of kMaxPastedCharacters in many styles
// and paragraphs, and a few pictures.
inline constexpr std::size_t kMaxPastedRichTextBytes = std::size_t(2) << 20;
// How long the owner has to hand over what it holds.
inline constexpr std::chrono::milliseconds kClipboardAnswerLimit{5000};

struct CPastedContent
{
    enum class Kind {
        nothing,
        text,
        richText,
        picture,
    };
    enum class Problem {
        none,
        // Text beyond kMaxPastedCharacters was left out.
        cut,
        // More than a paste takes: nothing is pasted.
        tooLarge,
        // What the owner handed over cannot be read: nothing is pasted.
        unreadable,
        // The owner did not hand anything over in time.
        noAnswer,
    };
    Kind kind = Kind::nothing;
    Problem problem = Problem::none;
    // Kind::text: no more than kMaxPastedCharacters, its line breaks '\n'.
    wxString text;
    // Kind::richText: the toolkit's XML as the owner handed it over.
    std::vector<unsigned char> richText;
    // Kind::picture: a PNG that decodes within the pixel budget.
    std::vector<unsigned char> pictureBytes;
};

// Text from the clipboard's bytes: UTF-8 (bytes that are not skipped) or, for the display's STRING, Latin-1. It ends
// at a zero byte, line breaks of any kind become '\n', and `cut` tells whether it was longer than kMaxPastedCharacters
// (it then holds the first of them).
wxString PastedText(const std::vector<unsigned char>& bytes, bool latin1, bool& cut);

// One read of the clipboard at a time, off the window's thread; `done` gets what it found on the window's thread.
// Stopping it, or destroying it, ends the read at once and drops its result.
class CClipboardPaste
{
public:
    explicit CClipboardPaste(std::function<void(CPastedContent)> done);
    ~CClipboardPaste();
    CClipboardPaste(const CClipboardPaste&) = delete;
    CClipboardPaste& operator=(const CClipboardPaste&) = delete;

    // Starts a read; false while one runs.
    bool Start();
    bool IsRunning() const { return m_running; }
    void Stop();

private:
    void Finish(unsigned generation, CPastedContent content);

    std::function<void(CPastedContent)> m_done;
    // The window thread's end of the read: what a read found waits here, and goes with it.
    wxEvtHandler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    // Which read a result belongs to; one that was stopped finds a newer number.
    unsigned m_generation = 0;
};

} // namespace graphics::components

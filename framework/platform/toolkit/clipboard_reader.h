#pragma once
// The display's clipboard read over a connection to the display of its own, on a thread that is not the window's.
// Its owner is any program on the display: one that is slow, one that never answers, one that offers more than a
// paste takes. The toolkit's own reading waits on the window's thread, and for all the owner sends; this read ends
// at a time limit or when asked to stop, whatever the owner does, and takes no more of a format than its caller
// names.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace peru::win32 {

struct ClipboardFormat
{
    // The format's name on the display ("UTF8_STRING", "image/png", ...).
    std::string name;
    // The most bytes taken of it.
    std::size_t mostBytes = 0;
    // Only the whole is of use (a drop's list of files): an owner that says it hands over more in parts is refused at
    // once, with no bytes, instead of read part by part for as long as it takes.
    bool wholeOnly = false;
};

struct ClipboardContent
{
    enum class Outcome {
        // `bytes` holds the whole of `format`.
        read,
        // The owner offers more of `format` than its mostBytes: `bytes` holds its first mostBytes.
        tooLarge,
        // Nobody owns the clipboard, or its owner offers none of the formats.
        none,
        // The owner did not answer within the time limit.
        noAnswer,
        // The read was asked to stop.
        stopped,
        // The display cannot be reached.
        failed,
    };
    Outcome outcome = Outcome::none;
    std::string format;
    std::vector<unsigned char> bytes;
};

// The selection a read asks of: the clipboard, or what another program offers in a drag it let go over one of our
// windows ("XdndSelection", asked at the time its drop named).
struct ClipboardSelection
{
    std::string name = "CLIPBOARD";
    // The time the owner is asked at; 0: the server's time when the read begins.
    std::uint32_t time = 0;
};

class CSelectionRead;

// One conversation with the clipboard's owner, on the thread that holds it: the owner is asked once what it offers,
// and then for as many of its formats as the reads want, all within one time limit. Each call blocks for no longer
// than what is left of `limit`, and for a few milliseconds at most once `stop` is set; once the limit has passed,
// the owner stopped answering or the stop was set, every further call ends at once with that outcome. `display`
// names the display (empty: DISPLAY's).
class CClipboardReader
{
public:
    CClipboardReader(const std::string& display, std::chrono::milliseconds limit, const std::atomic<bool>& stop,
                     const ClipboardSelection& selection = {});
    ~CClipboardReader();
    CClipboardReader(const CClipboardReader&) = delete;
    CClipboardReader& operator=(const CClipboardReader&) = delete;

    // The first of the formats, in the order given, that the owner offers.
    ClipboardContent read(const std::vector<ClipboardFormat>& formats);
    // The names of the formats the owner lists, the first `most` of them: Outcome::read with the names, or why there
    // are none (Outcome::none also for an owner that lists nothing).
    ClipboardContent::Outcome offered(std::vector<std::string>& names, std::size_t most);

private:
    std::unique_ptr<CSelectionRead> m_read;
};

// The first of the formats, in the order given, that the clipboard's owner offers: one conversation of one read.
ClipboardContent readClipboard(const std::string& display, const std::vector<ClipboardFormat>& formats,
                               std::chrono::milliseconds limit, const std::atomic<bool>& stop);

// The letters of a text from the clipboard's bytes: UTF-8 (bytes that are not are skipped) or, for the display's
// STRING, Latin-1. It ends at a zero byte, line breaks of any kind become '\n', the characters no project file can
// hold (control characters other than tabs and line breaks, U+FFFE, U+FFFF, lone surrogates) are left out, and no more
// than `most` letters are taken: `cut` tells whether there were more.
std::u32string clipboardLetters(const std::vector<unsigned char>& bytes, bool latin1, std::size_t most, bool& cut);

// The name of the display the toolkit shows its windows on, for readClipboard; empty when it has none. Called on the
// window's thread.
std::string toolkitDisplayName();

} // namespace peru::win32

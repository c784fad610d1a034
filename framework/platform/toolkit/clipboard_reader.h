#pragma once
// The display's clipboard read over a connection to the display of its own, on a thread that is not the window's.
// Its owner is any program on the display: one that is slow, one that never answers, one that offers more than a
// paste takes. The toolkit's own reading waits on the window's thread, and for all the owner sends; this read ends
// at a time limit or when asked to stop, whatever the owner does, and takes no more of a format than its caller
// names.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace peru::win32 {

struct ClipboardFormat
{
    // The format's name on the display ("UTF8_STRING", "image/png", ...).
    std::string name;
    // The most bytes taken of it.
    std::size_t mostBytes = 0;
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

// The first of the formats, in the order given, that the clipboard's owner offers. Blocks for at most `limit`, and
// for a few milliseconds at most once `stop` is set. `display` names the display (empty: DISPLAY's).
ClipboardContent readClipboard(const std::string& display, const std::vector<ClipboardFormat>& formats,
                               std::chrono::milliseconds limit, const std::atomic<bool>& stop);

// The name of the display the toolkit shows its windows on, for readClipboard; empty when it has none. Called on the
// window's thread.
std::string toolkitDisplayName();

} // namespace peru::win32

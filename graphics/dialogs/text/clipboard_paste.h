#pragma once
// What a paste into the text editor takes from the clipboard. The clipboard's owner is any program on the display:
// it is asked on a thread of the paste's own (graphics::CClipboardWorker), within a time limit, and no more is taken
// of what it offers than a title holds, so that the editor goes on answering its keys, Escape among them, whatever
// the owner does.
#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

class wxRichTextBuffer;

#include "graphics/document/clipboard_read.h"

namespace graphics::components {

// The most characters a paste puts into a title.
inline constexpr std::size_t kMaxPastedCharacters = kMaxClipboardTextCharacters;
// The most bytes taken of the toolkit's rich-text form (its XML), from the clipboard or a drop: a title of
// kMaxPastedCharacters in many styles and paragraphs, and a few pictures.
inline constexpr std::size_t kMaxPastedRichTextBytes = std::size_t(2) << 20;
// The toolkit's name of its rich-text form on the clipboard and in a drag.
extern const char* const kRichTextFormat;

struct CPastedContent
{
    enum class Kind {
        nothing,
        text,
        richText,
        picture,
    };
    Kind kind = Kind::nothing;
    ClipboardProblem problem = ClipboardProblem::none;
    // Kind::text: no more than kMaxPastedCharacters, its line breaks '\n'.
    wxString text;
    // Kind::richText: the toolkit's XML as the owner handed it over.
    std::vector<unsigned char> richText;
    // Kind::picture: a PNG that decodes within the pixel budget.
    std::vector<unsigned char> pictureBytes;
};

// The toolkit's rich text another program handed over (pasted or dropped), read as a document's is, no more than
// kMaxPastedCharacters long; false when it cannot be read. `cut` tells whether it was longer.
bool ReadPastedRichText(std::vector<unsigned char> xml, wxRichTextBuffer& buffer, bool& cut);

// One read of the clipboard at a time, off the window's thread; `done` gets what it found on the window's thread.
// Stopping it, or destroying it, ends the read at once and drops its result.
class CClipboardPaste
{
public:
    explicit CClipboardPaste(std::function<void(CPastedContent)> done);
    CClipboardPaste(const CClipboardPaste&) = delete;
    CClipboardPaste& operator=(const CClipboardPaste&) = delete;

    // Starts a read; false while one runs.
    bool Start();
    bool IsRunning() const { return m_read.IsRunning(); }
    void Stop() { m_read.Stop(); }

private:
    std::function<void(CPastedContent)> m_done;
    CClipboardWorker m_read;
};

} // namespace graphics::components

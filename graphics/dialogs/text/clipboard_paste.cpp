#include "graphics/dialogs/text/clipboard_paste.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include <wx/image.h>

#include "framework/core/text/utf8_kernels.h"
#include "framework/platform/toolkit/clipboard_reader.h"
#include "graphics/dialogs/acquire/acquire_limits.h"
#include "graphics/document/picture_file.h"

namespace graphics::components {

namespace {

using peru::win32::ClipboardContent;
using peru::win32::ClipboardFormat;

// The bytes of kMaxPastedCharacters characters at four bytes each, and one more to tell a longer text.
constexpr std::size_t kMaxPastedTextBytes = 4 * kMaxPastedCharacters + 1;

const char* const kRichTextFormat = "wxRichText";
const char* const kLatin1Format = "STRING";
const char* const kPictureFormat = "image/png";

// What the toolkit's own paste takes, in its order: its rich text, a text, a picture.
std::vector<ClipboardFormat> pastedFormats()
{
    return {
        {kRichTextFormat, kMaxPastedRichTextBytes},
        {"UTF8_STRING", kMaxPastedTextBytes},
        {"text/plain;charset=utf-8", kMaxPastedTextBytes},
        {kLatin1Format, kMaxPastedTextBytes},
        {kPictureFormat, static_cast<std::size_t>(kMaxAcquiredImageBytes)},
    };
}

CPastedContent pastedContent(ClipboardContent read)
{
    CPastedContent content;
    switch (read.outcome) {
    case ClipboardContent::Outcome::noAnswer:
        content.problem = CPastedContent::Problem::noAnswer;
        return content;
    case ClipboardContent::Outcome::none:
    case ClipboardContent::Outcome::stopped:
    case ClipboardContent::Outcome::failed:
        return content;
    case ClipboardContent::Outcome::read:
    case ClipboardContent::Outcome::tooLarge:
        break;
    }
    const bool whole = read.outcome == ClipboardContent::Outcome::read;
    if (read.format == kRichTextFormat) {
        // A rich text cut anywhere does not parse.
        if (!whole) {
            content.problem = CPastedContent::Problem::tooLarge;
            return content;
        }
        content.kind = CPastedContent::Kind::richText;
        content.richText = std::move(read.bytes);
    } else if (read.format == kPictureFormat) {
        if (!whole) {
            content.problem = CPastedContent::Problem::tooLarge;
            return content;
        }
        // Decoded here only to know that it decodes within the budget: the text decodes it again when it lays out.
        wxImage decoded;
        if (!LoadPictureBytes(read.bytes.data(), read.bytes.size(), decoded, wxBITMAP_TYPE_PNG)) {
            content.problem = CPastedContent::Problem::unreadable;
            return content;
        }
        content.kind = CPastedContent::Kind::picture;
        content.pictureBytes = std::move(read.bytes);
    } else {
        bool cut = false;
        content.text = PastedText(read.bytes, read.format == kLatin1Format, cut);
        if (cut || !whole)
            content.problem = CPastedContent::Problem::cut;
        content.kind = content.text.empty() ? CPastedContent::Kind::nothing : CPastedContent::Kind::text;
    }
    return content;
}

} // namespace

wxString PastedText(const std::vector<unsigned char>& bytes, bool latin1, bool& cut)
{
    cut = false;
    std::u32string letters;
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    bool afterReturn = false;
    for (std::int32_t at = 0; at < size;) {
        std::uint32_t letter = 0;
        if (latin1) {
            letter = bytes[at++];
        } else {
            const std::int32_t next = peru::utf8DecodeSkipping(letter, bytes.data(), size, at);
            if (next < 0)
                break;
            at = next;
            // A lone surrogate is no character of a text.
            if (letter >= 0xD800 && letter <= 0xDFFF)
                continue;
        }
        if (letter == 0)
            break;
        // "\r\n", "\r" and "\n" are each one line break.
        const bool newLine = letter == '\n' && afterReturn;
        afterReturn = letter == '\r';
        if (newLine)
            continue;
        if (letters.size() == kMaxPastedCharacters) {
            cut = true;
            break;
        }
        letters.push_back(letter == '\r' ? U'\n' : static_cast<char32_t>(letter));
    }
    wxString text;
    text.reserve(letters.size());
    for (const char32_t letter : letters)
        text += wxUniChar(static_cast<wxUint32>(letter));
    return text;
}

CClipboardPaste::CClipboardPaste(std::function<void(CPastedContent)> done) : m_done(std::move(done)) {}

CClipboardPaste::~CClipboardPaste()
{
    Stop();
}

bool CClipboardPaste::Start()
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_stop = false;
    // The picture's reader is chosen on the worker: the toolkit's readers are all there before it starts.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    const unsigned generation = ++m_generation;
    const std::string display = peru::win32::toolkitDisplayName();
    m_thread = std::thread([this, generation, display] {
        CPastedContent content;
        try {
            content =
                pastedContent(peru::win32::readClipboard(display, pastedFormats(), kClipboardAnswerLimit, m_stop));
        } catch (const std::exception&) {
            // Out of memory for what the owner handed over: nothing is pasted.
            content = CPastedContent();
            content.problem = CPastedContent::Problem::tooLarge;
        }
        m_handler.CallAfter(
            [this, generation, found = std::move(content)]() mutable { Finish(generation, std::move(found)); });
    });
    return true;
}

void CClipboardPaste::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    // What the stopped read found may be on its way: it is dropped.
    ++m_generation;
}

void CClipboardPaste::Finish(unsigned generation, CPastedContent content)
{
    if (generation != m_generation)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    m_done(std::move(content));
}

} // namespace graphics::components

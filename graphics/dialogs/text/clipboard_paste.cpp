#include "graphics/dialogs/text/clipboard_paste.h"

#include <algorithm>
#include <string>
#include <utility>

#include <wx/image.h>

#include "framework/platform/toolkit/clipboard_reader.h"
#include "graphics/dialogs/acquire/acquire_limits.h"
#include "graphics/document/picture_file.h"

namespace graphics::components {

const char* const kRichTextFormat = "wxRichText";

namespace {

using peru::win32::ClipboardContent;
using peru::win32::ClipboardFormat;

// The bytes of kMaxPastedCharacters characters at four bytes each, and one more to tell a longer text.
constexpr std::size_t kMaxPastedTextBytes = 4 * kMaxPastedCharacters + 1;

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
        content.problem = ClipboardProblem::noAnswer;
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
            content.problem = ClipboardProblem::tooLarge;
            return content;
        }
        content.kind = CPastedContent::Kind::richText;
        content.richText = std::move(read.bytes);
    } else if (read.format == kPictureFormat) {
        if (!whole) {
            content.problem = ClipboardProblem::tooLarge;
            return content;
        }
        // Decoded here only to know that it decodes within the budget: the text decodes it again when it lays out.
        wxImage decoded;
        if (!LoadPictureBytes(read.bytes.data(), read.bytes.size(), decoded, wxBITMAP_TYPE_PNG)) {
            content.problem = ClipboardProblem::unreadable;
            return content;
        }
        content.kind = CPastedContent::Kind::picture;
        content.pictureBytes = std::move(read.bytes);
    } else {
        bool cut = false;
        content.text = ClipboardText(read.bytes, read.format == kLatin1Format, cut);
        if (cut || !whole)
            content.problem = ClipboardProblem::cut;
        content.kind = content.text.empty() ? CPastedContent::Kind::nothing : CPastedContent::Kind::text;
    }
    return content;
}

} // namespace

CClipboardPaste::CClipboardPaste(std::function<void(CPastedContent)> done) : m_done(std::move(done)) {}

bool CClipboardPaste::Start()
{
    if (m_read.IsRunning())
        return false;
    // The picture's reader is chosen on the worker: the toolkit's readers are all there before it starts.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    const std::string display = peru::win32::toolkitDisplayName();
    return m_read.Start([this, display](const std::atomic<bool>& stop) -> std::function<void()> {
        CPastedContent content;
        try {
            content = pastedContent(peru::win32::readClipboard(display, pastedFormats(), kClipboardAnswerLimit, stop));
        } catch (const std::exception&) {
            // Out of memory for what the owner handed over: nothing is pasted.
            content = CPastedContent();
            content.problem = ClipboardProblem::tooLarge;
        }
        return [this, found = std::move(content)]() mutable { m_done(std::move(found)); };
    });
}

} // namespace graphics::components

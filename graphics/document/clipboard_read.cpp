/*
 * Carries a paste from the clipboard's owner to the window in two halves. On the worker's thread
 * the bytes are fetched under size limits, and pictures and texts are decoded into a
 * CClipboardContent; back on the window's thread the result is delivered, a document's bytes are
 * loaded and a problem is shown. Start, Stop and Finish belong to the window's thread, because the
 * running state and the generation number are plain members; only the stop flag is shared with the
 * running work.
 */
#include "graphics/document/clipboard_read.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/clipboard_reader.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/picture_file.h"

namespace graphics {

namespace {

using peru::win32::ClipboardContent;
using Outcome = ClipboardContent::Outcome;

// The bytes of kMaxClipboardTextCharacters characters at four bytes each, and one more to tell a longer text.
constexpr std::size_t kMaxClipboardTextBytes = 4 * kMaxClipboardTextCharacters + 1;

// Both asked for and compared with the format of the answer, which is how a text is known to need
// Latin-1 decoding.
const char* const kLatin1Format = "STRING";

wxString clipboardWords(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// Whether the read goes on after an outcome; else what the content holds is dropped, the problem kept.
bool goesOn(Outcome outcome, CClipboardContent& content)
{
    // A size overrun or a missing format lets the read go on, because each caller treats these in
    // its own way. A stopped or failed read leaves no problem behind, so the user is told nothing.
    switch (outcome) {
    case Outcome::read:
    case Outcome::tooLarge:
    case Outcome::none:
        return true;
    case Outcome::noAnswer:
        content = CClipboardContent();
        content.problem = ClipboardProblem::noAnswer;
        return false;
    case Outcome::stopped:
    case Outcome::failed:
        content = CClipboardContent();
        return false;
    }
    return false;
}

wxString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const peru::CException*>(&error))
        return peru::toWxString(own->getText());
    return wxString(error.what());
}

// Nothing of the paste, and why.
CClipboardContent refused(ClipboardProblem problem)
{
    CClipboardContent content;
    content.problem = problem;
    return content;
}

} // namespace

wxString ClipboardText(const std::vector<unsigned char>& bytes, bool latin1, bool& cut)
{
    const std::u32string letters = peru::win32::clipboardLetters(bytes, latin1, kMaxClipboardTextCharacters, cut);
    wxString text;
    text.reserve(letters.size());
    for (const char32_t letter : letters)
        text += wxUniChar(static_cast<wxUint32>(letter));
    return text;
}

// The box is modal, so this returns only once the user has closed it; for none it returns before
// any box is made. A null parent is accepted.
void TellClipboardProblem(wxWindow* parent, ClipboardProblem problem)
{
    wxString text;
    switch (problem) {
    case ClipboardProblem::none:
        return;
    case ClipboardProblem::cut:
        text = wxString::Format(clipboardWords("graphics.CClipboard.PasteCut",
                                               "The clipboard holds more text than a title takes: only its first %d "
                                               "characters were pasted."),
                                static_cast<int>(kMaxClipboardTextCharacters));
        break;
    case ClipboardProblem::tooLarge:
        text = clipboardWords("graphics.CClipboard.PasteTooLarge",
                              "What the clipboard holds is larger than a title takes. Nothing was pasted.");
        break;
    case ClipboardProblem::unreadable:
        text = clipboardWords("graphics.CClipboard.PasteUnreadable",
                              "What the clipboard holds cannot be read. Nothing was pasted.");
        break;
    case ClipboardProblem::noAnswer:
        text = clipboardWords("graphics.CClipboard.PasteNoAnswer",
                              "The program that holds the clipboard does not answer. Nothing was pasted.");
        break;
    }
    wxMessageBox(text, clipboardWords("graphics.CStandAloneWizard.Information", "Information"), wxOK | wxCENTRE,
                 parent ? wxGetTopLevelParent(parent) : nullptr);
}

// The kinds are tried in a fixed order, and the first refusal ends the read: a picture that is too
// large means the text is not asked for. A picture that loads does not end it, so picture and text
// may both be filled.
CClipboardContent ReadClipboardContent(peru::win32::CClipboardReader& reader, unsigned kinds)
{
    CClipboardContent content;
    if (kinds & kClipboardDocument) {
        ClipboardContent read = reader.read({{kGraphicDocumentFormatId, kMaxClipboardDocumentBytes}});
        if (!goesOn(read.outcome, content))
            return content;
        // A document cut anywhere does not unpack.
        if (read.outcome == Outcome::tooLarge)
            return refused(ClipboardProblem::tooLarge);
        // No bytes means that no document was offered or that it was empty; the other kinds then
        // get their turn.
        if (!read.bytes.empty()) {
            content.document = std::move(read.bytes);
            return content;
        }
    }
    if (kinds & kClipboardPicture) {
        ClipboardContent read = reader.read({{"image/png", kMaxClipboardPictureBytes}});
        if (!goesOn(read.outcome, content))
            return content;
        if (read.outcome == Outcome::tooLarge)
            return refused(ClipboardProblem::tooLarge);
        if (read.outcome == Outcome::read) {
            // Silences the decoder's own log messages; the unreadable problem stands for them.
            wxLogNull quiet;
            if (!LoadPictureBytesAsRead(read.bytes.data(), read.bytes.size(), content.picture, content.pictureBytes))
                return refused(ClipboardProblem::unreadable);
        }
    }
    if (kinds & kClipboardText) {
        ClipboardContent read = reader.read({{"UTF8_STRING", kMaxClipboardTextBytes},
                                             {"text/plain;charset=utf-8", kMaxClipboardTextBytes},
                                             {kLatin1Format, kMaxClipboardTextBytes}});
        if (!goesOn(read.outcome, content))
            return content;
        if (read.outcome != Outcome::none) {
            bool cut = false;
            content.text = ClipboardText(read.bytes, read.format == kLatin1Format, cut);
            // 12000 ASCII letters fit the 40001 bytes and are read whole, so only the decoding
            // reports the cut; a text beyond the byte limit is known by its outcome. In both cases
            // the shortened text is kept.
            if (!content.text.empty() && (cut || read.outcome == Outcome::tooLarge))
                content.problem = ClipboardProblem::cut;
        }
    }
    return content;
}

// Loads into a fresh document, so that whatever was read before an exception is discarded with it
// and the caller gets null.
peru::P<CGraphicDocument> ClipboardDocument(const std::vector<unsigned char>& bytes)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    try {
        if (!ReadGraphicDocumentBytes(bytes.data(), bytes.size(), *document))
            return {};
    } catch (const std::exception& error) {
        // Another process may have put anything there; a paste must not end the program, nor paste half of it.
        wxLogWarning("The graphic document on the clipboard cannot be read: %s", describe(error));
        return {};
    }
    return document;
}

// The worker

CClipboardWorker::~CClipboardWorker()
{
    // The thread uses this object's flag and handler, and destroying a std::thread that is still
    // joinable would end the program.
    Stop();
}

bool CClipboardWorker::Start(Work work)
{
    if (m_running)
        return false;
    // Assigning a new thread over a joinable one would end the program.
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    // Cleared only when no earlier thread is left, or that one could miss its order to stop.
    m_stop = false;
    const unsigned generation = ++m_generation;
    m_thread = std::thread([this, generation, work = std::move(work)] {
        // The work must let no exception out: leaving the thread's function, it would end the
        // program.
        std::function<void()> result = work(m_stop);
        // The result is only queued here; Finish runs it later from the window thread's event
        // loop.
        m_handler.CallAfter([this, generation, result = std::move(result)] { Finish(generation, result); });
    });
    return true;
}

// When a read is already running, this returns false and done is not called; nor is it called for
// a read that was stopped.
bool CClipboardWorker::StartRead(unsigned kinds, std::function<void(CClipboardContent)> done)
{
    // The picture's reader is chosen on the read's thread: the toolkit's readers are all there before it starts.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    // Taken before the thread starts, so that the work holds its own copy and need not ask the
    // toolkit.
    const std::string display = peru::win32::toolkitDisplayName();
    return Start([kinds, display, done = std::move(done)](const std::atomic<bool>& stop) -> std::function<void()> {
        CClipboardContent content;
        try {
            peru::win32::CClipboardReader reader(display, kClipboardAnswerLimit, stop);
            content = ReadClipboardContent(reader, kinds);
        } catch (const std::exception&) {
            // Out of memory for what the owner handed over: nothing is pasted.
            content = refused(ClipboardProblem::tooLarge);
        }
        // Hands over the content by moving it, so this function is good for one call, which is all
        // Finish makes.
        return [done, found = std::move(content)]() mutable { done(std::move(found)); };
    });
}

// Blocks until the work has noticed the flag and returned. If read 3 has already queued its
// result, the generation becomes 4 here and Finish ignores the 3. Calling it with nothing running
// does no harm, as Start clears the flag again.
void CClipboardWorker::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    // What the stopped read found may be on its way: it is dropped.
    ++m_generation;
}

void CClipboardWorker::Finish(unsigned generation, const std::function<void()>& result)
{
    if (generation != m_generation)
        return;
    // Queuing this call was the thread's last act, so the join hardly waits.
    if (m_thread.joinable())
        m_thread.join();
    // Cleared before the result runs, so that the result itself may start the next read.
    m_running = false;
    if (result)
        result();
}

} // namespace graphics

/*
 * Shortens message texts so that their boxes fit the screen. A modal dialog hook sees each message
 * box before it shows, derives limits from the display and the default font, and replaces the
 * box's texts. The fitting first shortens long words, then counts wrapped rows and, if there are
 * too many, keeps rows from both ends around an ellipsis line. The row count is an estimate from a
 * fixed number of characters per line.
 */
#include "framework/core/toolkit/message_fit.h"

#include <algorithm>
#include <vector>

#include <wx/dcscreen.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "framework/core/toolkit/screen_fit.h"

namespace peru {

namespace {

const wxString kEllipsis = wxString::FromUTF8("\xe2\x80\xa6");

bool isSpace(wxUniChar c)
{
    return c == ' ' || c == '\t';
}

// Words longer than longest keep their first and last characters around the ellipsis.
wxString shortenWords(const wxString& line, std::size_t longest)
{
    wxString out;
    out.reserve(line.length());
    std::size_t at = 0;
    const std::size_t length = line.length();
    while (at < length) {
        std::size_t end = at;
        const bool space = isSpace(line[at]);
        while (end < length && isSpace(line[end]) == space)
            ++end;
        const std::size_t run = end - at;
        if (space || run <= longest) {
            out.append(line, at, run);
        } else {
            // The ellipsis takes one of the longest characters: 100 leaves 99, split into 50 at
            // the start and 49 at the end.
            const std::size_t kept = std::max<std::size_t>(longest, 3) - 1;
            const std::size_t head = (kept + 1) / 2;
            out.append(line, at, head);
            out += kEllipsis;
            out.append(line, end - (kept - head), kept - head);
        }
        at = end;
    }
    return out;
}

std::size_t rowsOf(const wxString& line, std::size_t width)
{
    // Rounds up, so 61 characters at width 60 take 2 rows, and an empty line still takes one.
    return std::max<std::size_t>(1, (line.length() + width - 1) / width);
}

} // namespace

wxString fitMessageText(const wxString& text, const MessageFit& fit)
{
    const std::size_t width = std::max<std::size_t>(fit.lineWidth, 1);
    // Three rows are the least that hold a start, the ellipsis line and an end; the width of at
    // least 1 above keeps rowsOf from dividing by zero.
    const std::size_t most = std::max<std::size_t>(fit.mostLines, 3);
    std::vector<wxString> lines;
    std::size_t rows = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(shortenWords(text.substr(start, end == wxString::npos ? wxString::npos : end - start),
                                     std::max<std::size_t>(fit.longestWord, 3)));
        // Counted after the words are shortened, since that alone may make the text fit.
        rows += rowsOf(lines.back(), width);
        if (end == wxString::npos)
            break;
        start = end + 1;
    }
    auto join = [](const std::vector<wxString>& parts) {
        wxString joined;
        for (std::size_t i = 0; i < parts.size(); ++i)
            joined += (i ? wxS("\n") : wxS("")) + parts[i];
        return joined;
    };
    if (rows <= most)
        return join(lines);

    // Lines from the start and from the end, each half of what the box holds besides the "…" line; a line that
    // does not fit whole gives what fits of it, from its start or its end.
    const std::size_t budget = most - 1;
    // The start gets the odd row: 40 lines leave a budget of 39, 20 for the start and 19 for the
    // end.
    std::size_t headRoom = budget - budget / 2;
    std::size_t tailRoom = budget / 2;
    std::vector<wxString> head;
    std::size_t next = 0;
    for (; next < lines.size() && headRoom > 0; ++next) {
        const std::size_t need = rowsOf(lines[next], width);
        // Leaving without advancing next makes head one longer than next, which is how the cut
        // line is recognised below.
        if (need > headRoom) {
            head.push_back(lines[next].Left(headRoom * width));
            break;
        }
        head.push_back(lines[next]);
        headRoom -= need;
    }
    // The line the start was cut in may give its end as well, past what the start took of it.
    const bool cut = head.size() > next;
    std::vector<wxString> tail;
    for (std::size_t i = lines.size(); i > next && tailRoom > 0; --i) {
        const wxString& line = lines[i - 1];
        const std::size_t need = rowsOf(line, width);
        // For a single line of 3000 characters at width 60 and 40 rows, the start takes 1200, so
        // 1800 are left and the end takes 19 * 60 = 1140 of them. No character is shown twice.
        const std::size_t left = line.length() - (cut && i - 1 == next ? head.back().length() : 0);
        if (need > tailRoom || left < line.length()) {
            tail.insert(tail.begin(), line.Right(std::min(left, tailRoom * width)));
            break;
        }
        tail.insert(tail.begin(), line);
        tailRoom -= need;
    }
    head.push_back(kEllipsis);
    head.insert(head.end(), tail.begin(), tail.end());
    return join(head);
}

MessageFit messageFitForScreen(const wxWindow* window)
{
    const wxRect area = window ? displayAreaOf(*window) : displayAreaAt(wxPoint(0, 0));
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int charWidth = std::max(dc.GetCharWidth(), 1);
    const int lineHeight = std::max(dc.GetCharHeight(), 1);
    MessageFit fit;
    // Room for the box's icon, margins and buttons, and for a font wider than its average character.
    fit.longestWord = std::size_t(std::clamp(area.width / 2 / charWidth, 20, 150));
    // Half the display's height in text lines, kept within 5 to 50; lineWidth stays at its
    // default.
    fit.mostLines = std::size_t(std::clamp(area.height / 2 / lineHeight, 5, 50));
    return fit;
}

namespace {

class CMessageBoxFitting : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        // The limits come from the display of the box's parent, as the box itself is not shown
        // yet.
        MessageFit fit = messageFitForScreen(box->GetParent());
        if (!box->GetExtendedMessage().empty()) {
            // Two texts share the box's height.
            fit.mostLines = std::max<std::size_t>(fit.mostLines / 2, 3);
            box->SetExtendedMessage(fitMessageText(box->GetExtendedMessage(), fit));
        }
        // Uses the halved line limit when there is an extended text, so both together stay near
        // the full one.
        box->SetMessage(fitMessageText(box->GetMessage(), fit));
        // Lets the dialog go on to show as usual; any other id would be taken as its result
        // without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

void fitMessageBoxesToScreen()
{
    static CMessageBoxFitting* hook = nullptr;
    if (hook)
        return;
    // Never deleted, so the hook stays registered until the program ends.
    hook = new CMessageBoxFitting;
    hook->Register();
}

} // namespace peru

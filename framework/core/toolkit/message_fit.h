#pragma once
// Message boxes fitted to the screen. The system's box grows with its text: a word it cannot break (a path of
// thousands of characters) made it wider than any screen, with its buttons out of reach, and a long list of names
// taller than one. Such words and lists are shortened in their middle, so that their start and their end stay.
#include <cstddef>

#include <wx/string.h>

namespace peru {

struct MessageFit
{
    // The longest word (a run without spaces) that stays whole; a longer one keeps its start and end around "…".
    std::size_t longestWord = 100;
    // Characters a line of the box holds before it wraps at a space.
    std::size_t lineWidth = 60;
    // The most lines of the box; the text loses lines in its middle, shown as a line "…", to fit.
    std::size_t mostLines = 40;
};

// The text as a box of that shape shows it whole: unchanged when it fits.
wxString fitMessageText(const wxString& text, const MessageFit& fit);

// The shape that fits the usable area of the display of window (nullptr: the first display), for the toolkit's
// normal font.
MessageFit messageFitForScreen(const class wxWindow* window);

// From now on every message box of the toolkit (wxMessageBox, wxMessageDialog) fits its text to the screen it
// shows on before it is shown. Once is enough; more calls change nothing.
void fitMessageBoxesToScreen();

} // namespace peru

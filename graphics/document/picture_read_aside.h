#pragma once
// A user's picture read for a window on a thread of its own: a file on a network share whose reads hang holds the
// read in the kernel for as long as the share hangs, and the window, its Cancel and its Quit must not wait with it.
#include <chrono>
#include <functional>

#include <wx/image.h>
#include <wx/string.h>

#include "graphics/document/picture_file.h"

class wxWindow;

namespace graphics {

// How long a read may go without answering before it is given up on: as long as the media engine gives a probe.
inline constexpr std::chrono::milliseconds kPictureReadLimit{30000};
// After how long a read still under way shows its progress, with Cancel.
inline constexpr std::chrono::milliseconds kPictureReadProgressAfter{500};
// Tests shorten the limit; zero gives kPictureReadLimit again.
void SetPictureReadLimitForTests(std::chrono::milliseconds limit);

enum class PictureReadOutcome {
    read,
    unreadable,
    // No answer within the limit: the read's thread is left to end on its own.
    notInTime,
    cancelled,
};

// The file read by `read` on a thread of its own, which answers whether the file gave what was asked. It keeps what it
// read in what it holds itself (the read may outlive the wait), and the caller looks at that only after `read`. The
// windows are disabled meanwhile and the window's thread goes on with its events; the progress names the file over
// the parent. Nothing the read makes may be a window's (a bitmap neither): the caller makes those once it has come.
PictureReadOutcome ReadFileAside(wxWindow* parent, const wxString& path, std::function<bool()> read);

// The picture as LoadPictureFileAsRead reads it (as LoadPictureFile does when `read` is null), through ReadFileAside.
// The image and the bytes are set only for a picture read.
PictureReadOutcome ReadPictureFileAside(wxWindow* parent, const wxString& path, wxImage& image, CPictureBytes* read);

// Ends the wait of the innermost read under way as its Cancel, as the program's end asked from outside does (its
// thread is left to end on its own); whether one was under way. The window's thread only.
bool CancelFileReadAside();

// The box that names the file which did not answer in time.
void TellPictureNotInTime(wxWindow* parent, const wxString& path);

// Whether the read gave the file. Otherwise the user is told why not: `unreadable` tells of a file that is no
// picture, the box names a file that did not answer in time, and a Cancel needs no word.
bool TookFileAside(wxWindow* parent, const wxString& path, PictureReadOutcome outcome,
                   const std::function<void()>& unreadable);

} // namespace graphics

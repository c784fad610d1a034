#pragma once
// The window that shows a picture's download or read with its progress and a Cancel button. The program's common status
// frame serves; the program hands the dialogs its maker when it starts.
#include <memory>

#include <wx/bitmap.h>
#include <wx/string.h>

#include "framework/core/thread/thread.h"

class wxWindow;

namespace graphics::components {

struct IDownloadStatus
{
    virtual ~IDownloadStatus() = default;
    // The toolkit window itself: shown, centred, hidden and destroyed by the dialog.
    virtual wxWindow* getWindow() = 0;
    virtual void setPicture(const wxBitmap& bitmap) = 0;
    virtual void setStatusText(const wxString& text) = 0;
    virtual void setRange(int range) = 0;
    virtual void setProgress(int value) = 0;
    // Progress of unknown length.
    virtual void pulse() = 0;
    // Set once Cancel was pressed.
    virtual peru::P<peru::ISignal> getAbortSignal() const = 0;
};

// A new status window over the parent, with a gauge and Cancel.
using DownloadStatusMaker = std::unique_ptr<IDownloadStatus> (*)(wxWindow* parent);
void setDownloadStatusMaker(DownloadStatusMaker maker);
DownloadStatusMaker getDownloadStatusMaker();

} // namespace graphics::components

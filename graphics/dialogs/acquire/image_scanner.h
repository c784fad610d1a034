#pragma once
// Pictures from a scanner or camera: the scanner interface the acquire-image dialog drives, the listener that
// receives the pictures, and the factory that makes a scanner for a window. Everything here runs on the GUI thread.
#include <string>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"

namespace graphics::components {

struct IImageScanner : virtual peru::IBase
{
    class IListener
    {
    public:
        virtual ~IListener() = default;
        // The bitmap stays the scanner's until its next picture or its end; a receiver that keeps it copies it.
        virtual void OnImageScanned(wxBitmap* bitmap) = 0;
    };

    // The scanner library and its entries were found and it started.
    virtual bool IsAvailable() = 0;
    // Lets the user choose the device later scans use; true when one is chosen (or, after a cancelled choice,
    // when there is a default).
    virtual bool SelectSource() = 0;
    // Scans one picture from the chosen device while the toolkit's events keep flowing; returns once the picture
    // was handed to the listener, the scan failed or the signal was set. False when the device cannot be opened
    // or started.
    virtual bool RunMessageLoop(peru::ISignal* cancel) = 0;
    // Not owned; null for none.
    virtual void SetListener(IListener* listener) = 0;
    virtual IListener* GetListener() = 0;
    // A slot no caller uses.
    virtual void Reserved(void* argument) = 0;
    // Offers a native window message to the device; devices here take none.
    virtual bool ProcessEvent(void* message) = 0;
};

class CScanManager : public peru::CObject
{
public:
    static peru::P<CScanManager> GetInstance();

    // A scanner for the window. When scanning is not possible the user is told so, and the scanner comes back
    // all the same (it answers false to everything).
    peru::P<IImageScanner> CreateScanner(wxWindow* window);

    // The scanner library scanners load (tests); empty goes back to the system's.
    static void SetLibraryName(const std::string& name);
    static std::string GetLibraryName();

private:
    static void create(peru::P<CScanManager>& out);
};

} // namespace graphics::components

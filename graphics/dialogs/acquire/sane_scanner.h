#pragma once
// The scanner on Linux: the SANE library, loaded at run time. A scan opens the chosen device (or the first one),
// asks for colour where the device offers it, and reads its frames on a worker thread while the GUI thread keeps
// the toolkit's events flowing and watches the cancel signal. One picture per run.
#include <memory>
#include <string>

#include "framework/platform/toolkit/message_window.h"
#include "graphics/dialogs/acquire/image_scanner.h"

namespace graphics::components {

struct CSaneLibrary;

class CSaneScanner : public peru::CObject,
                     public virtual IImageScanner,
                     public virtual peru::win32::CMessageWindow::IMessageListener
{
public:
    static constexpr const char* kSystemLibrary = "libsane.so.1";
    // The settings value that names the device scans use, standing in for a source manager's default.
    static constexpr const char* kDefaultSourceValue = "med.scansource";

    // Loads the library (once per process) and starts it for as long as a scanner lives.
    CSaneScanner(wxWindow* parent, const std::string& library);
    ~CSaneScanner() override;

    bool IsAvailable() override;
    bool SelectSource() override;
    bool RunMessageLoop(peru::ISignal* cancel) override;
    void SetListener(IListener* listener) override { m_listener = listener; }
    IListener* GetListener() override { return m_listener; }
    void Reserved(void*) override {}
    bool ProcessEvent(void*) override { return false; }
    void onMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override {}

    // The scan mode asked for where the device has a mode option ("Color" unless set).
    void SetPreferredMode(const std::string& mode) { m_mode = mode; }
    // The device the last run opened; empty before one did.
    const std::string& GetLastDevice() const { return m_lastDevice; }

    // The remembered device; empty when none.
    static std::string GetDefaultSource();
    static void SetDefaultSource(const std::string& device);

private:
    void closeDevice();
    void setScanMode(void* handle);
    std::string firstDevice();

    wxWindow* m_parent;
    CSaneLibrary* m_library = nullptr;
    bool m_started = false;
    std::unique_ptr<wxBitmap> m_bitmap;
    IListener* m_listener = nullptr;
    void* m_device = nullptr;
    bool m_sourceChosen = false;
    bool m_scanning = false;
    bool m_done = false;
    std::string m_mode{"Color"};
    std::string m_lastDevice;
};

} // namespace graphics::components
